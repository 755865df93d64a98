// The padded level rows that the window filters read, made on demand in per-thread rings.
#include "processing/neighbourhood.h"

#include <algorithm>
#include <climits>
#include <thread>

#include "image/lmimage_internal.h"

namespace lm {

LevelLayout LayoutOf(LmImage& image, bool indicesWrittenDirectly)
{
    if (!image.IsIndexed()) return LevelLayout::TrueColour;
    if (image.GetBpp() == 8 && image.IsGrayScale()) {
        const DWORD important = image.GetClrImportant();
        // A count of 0 or of 256 and more leaves the nearest-colour search over every entry of the
        // grey palette, so each level maps back to its own index.
        if (indicesWrittenDirectly || important == 0 || important >= 256) return LevelLayout::GreyIndices;
    }
    return LevelLayout::Palette;
}

namespace {

// Each padded image gets its own id, so a thread never mistakes another call's ring for its own.
std::atomic<uint64_t> g_nextPaddedId{1};

// The ring slot a thread uses for each padded image it reads, a few images at a time.
struct SlotOfImage {
    // Zero never matches a padded image, since ids start at 1 and Allocate always assigns one.
    uint64_t id = 0;
    long slot = 0;
};
constexpr int kRememberedImages = 4;
// Entries are replaced in turn through t_nextRemembered: a thread reading a fifth padded image
// forgets the oldest, and Row gives it a fresh slot if it reads that image again.
thread_local SlotOfImage t_slots[kRememberedImages];
thread_local int t_nextRemembered = 0;

// Writes count pixels of background levels.
void FillOutside(BYTE* p, long count, int channels, const BYTE* outside)
{
    for (long i = 0; i < count; i++, p += channels) std::memcpy(p, outside, static_cast<std::size_t>(channels));
}

// The image's levels of row y for the columns 0..width-1.
void CopyImageRow(LmImage& image, LevelLayout layout, long y, BYTE* out)
{
    const long width = static_cast<long>(image.GetWidth());
    if (layout == LevelLayout::TrueColour) {
        // TrueColour rows are three bytes per pixel, so the row copies straight; the Palette
        // branch below writes the same blue, green, red order, and the filters see one layout.
        std::memcpy(out, image.GetBits(static_cast<DWORD>(y)), 3 * static_cast<std::size_t>(width));
    } else if (layout == LevelLayout::GreyIndices) {
        std::memcpy(out, image.GetBits(static_cast<DWORD>(y)), static_cast<std::size_t>(width));
    } else {
        const RGBQUAD* palette = image.GetPalette();
        for (long x = 0; x < width; x++, out += 3) {
            const RGBQUAD& c = palette[image.GetPixelIndex(x, y)];
            out[0] = c.rgbBlue;
            out[1] = c.rgbGreen;
            out[2] = c.rgbRed;
        }
    }
}

}  // namespace

bool PaddedLevels::Allocate(long imageWidth, long imageHeight, int levelsPerPixel, long rowsBefore, long rowsAfter)
{
    width = imageWidth;
    height = imageHeight;
    channels = levelsPerPixel;
    before = rowsBefore;
    after = rowsAfter;
    // Computed in 64 bits so the sum cannot overflow long; e.g. width 100, window 5 (before 2,
    // after 2), 3 channels gives (100 + 4) * 3 = 312 bytes.
    m_stride = static_cast<std::size_t>((static_cast<uint64_t>(imageWidth) + rowsBefore + rowsAfter) * levelsPerPixel);
    m_ringRows = rowsBefore + rowsAfter + 1;
    // Every thread ForEachRow may use, and the calling thread.
    m_slots = static_cast<long>(std::min(std::max(1u, std::thread::hardware_concurrency()), 16u)) + 1;
    const uint64_t rows = static_cast<uint64_t>(m_ringRows) * static_cast<uint64_t>(m_slots);
    // Dividing instead of multiplying keeps the check free of overflow; a zero stride would make
    // the division undefined, so it is refused first.
    if (m_stride == 0 || rows > LMIMAGE_MAX_MEMORY / m_stride) return false;
    if (!TryResize(m_rings, static_cast<std::size_t>(rows * m_stride)) ||
        !TryResize(m_held, static_cast<std::size_t>(rows)))
        return false;
    // LONG_MIN is never a requested row, so the first Row call on each entry fills it.
    std::fill(m_held.begin(), m_held.end(), LONG_MIN);
    // A new id for every Allocate keeps slots remembered for an earlier use of this object from
    // applying to the new rings.
    m_id = g_nextPaddedId.fetch_add(1);
    m_nextSlot.store(0);
    return true;
}

bool PaddedLevels::Freeze(long firstY, long count)
{
    // Rows outside the image are background and never change.
    const long first = std::max(firstY, 0L);
    // Clipped to the image; e.g. firstY -2, count 4, height 10 keeps rows 0 and 1 only.
    const long last = std::min(firstY + count, height);
    if (first >= last) return true;
    FrozenRows frozen;
    frozen.first = first;
    frozen.count = last - first;
    const uint64_t rows = static_cast<uint64_t>(frozen.count);
    if (rows > LMIMAGE_MAX_MEMORY / m_stride || !TryResize(frozen.levels, static_cast<std::size_t>(rows * m_stride)))
        return false;
    for (long r = 0; r < frozen.count; r++) {
        // Filled now, so the copies hold the levels from before any filtered row is written back.
        Fill(first + r, frozen.levels.data() + static_cast<std::size_t>(r) * m_stride);
    }
    try {
        m_frozen.push_back(std::move(frozen));
    } catch (...) {
        return false;
    }
    return true;
}

const BYTE* PaddedLevels::Row(long y) const
{
    // Frozen rows win over the ring, so rows on another thread's band edge come from copies even
    // after that thread overwrote the image.
    for (const FrozenRows& frozen : m_frozen) {
        if (y >= frozen.first && y < frozen.first + frozen.count)
            return frozen.levels.data() + static_cast<std::size_t>(y - frozen.first) * m_stride;
    }
    long slot = -1;
    for (const SlotOfImage& remembered : t_slots) {
        if (remembered.id == m_id) slot = remembered.slot;
    }
    if (slot < 0) {
        // ForEachRow runs at most one thread per slot; the clamp only keeps the index in range.
        slot = std::min(m_nextSlot.fetch_add(1), m_slots - 1);
        t_slots[t_nextRemembered] = SlotOfImage{m_id, slot};
        t_nextRemembered = (t_nextRemembered + 1) % kRememberedImages;
    }
    // y >= -before keeps the modulo non-negative; e.g. slot 2, 5 ring rows, before 2, y 7 gives
    // entry 2 * 5 + 9 % 5 = 14, and any 5 consecutive rows use distinct entries.
    const long entry = slot * m_ringRows + (y + before) % m_ringRows;
    BYTE* row = m_rings.data() + static_cast<std::size_t>(entry) * m_stride;
    long& held = m_held[static_cast<std::size_t>(entry)];
    // Only a row not yet in its entry is copied, so stepping down one row refills a single entry.
    if (held != y) {
        Fill(y, row);
        held = y;
    }
    return row;
}

void PaddedLevels::Fill(long y, BYTE* row) const
{
    if (m_levels) {
        // The source row already carries its padding, so the grey view needs no background
        // handling of its own; with three channels GreyLevels derives one grey level per pixel.
        const BYTE* levels = m_levels->Row(y);
        const std::size_t count = m_stride;
        if (m_levels->channels == 1) {
            std::memcpy(row, levels, count);
        } else {
            GreyLevels(levels, row, count);
        }
        return;
    }
    // Rows above or below the image are background across the whole padded width.
    if (y < 0 || y >= height) {
        FillOutside(row, width + before + after, channels, outside);
        return;
    }
    FillOutside(row, before, channels, outside);
    CopyImageRow(*m_image, m_layout, y, row + static_cast<std::size_t>(before) * channels);
    FillOutside(row + static_cast<std::size_t>(before + width) * channels, after, channels, outside);
}

bool BuildPaddedLevels(LmImage& image, LevelLayout layout, long windowSize, PaddedLevels& padded)
{
    if (!image.IsValid() || windowSize < 1 || windowSize > static_cast<long>(LMIMAGE_MAX_MEMORY)) return false;
    // e.g. windowSize 4 gives before 2, after 1; windowSize 5 gives 2 and 2.
    const long before = windowSize / 2;
    const long after = windowSize - before - 1;
    if (!padded.Allocate(static_cast<long>(image.GetWidth()), static_cast<long>(image.GetHeight()),
                         ChannelsOf(layout), before, after))
        return false;
    padded.m_image = &image;
    padded.m_layout = layout;
    padded.m_levels = nullptr;
    // A read outside the image returns the background colour that the padding must repeat.
    const RGBQUAD background = image.GetPixelColor(-1, -1, true);
    if (layout == LevelLayout::GreyIndices) {
        padded.outside[0] = GrayLevel(background);
    } else {
        padded.outside[0] = background.rgbBlue;
        padded.outside[1] = background.rgbGreen;
        padded.outside[2] = background.rgbRed;
    }
    return true;
}

bool BuildPaddedGreys(const PaddedLevels& levels, PaddedLevels& greys)
{
    if (!greys.Allocate(levels.width, levels.height, 1, levels.before, levels.after)) return false;
    greys.m_levels = &levels;
    // outside holds blue, green, red, so index 2 is red.
    greys.outside[0] = levels.channels == 1 ? levels.outside[0]
                                            : GrayLevel(levels.outside[2], levels.outside[1], levels.outside[0]);
    return true;
}

}  // namespace lm
