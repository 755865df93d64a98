// Machinery shared by the window filters (convolution, rank filters, median, contour): a padded
// copy of an image's levels in which every window position has a value (positions outside the
// image hold the background colour that outside reads return), and the row loop that computes
// the selected pixels of the region in place. Also the per-thread scratch rows that the row loops
// of the filters, histograms and transforms use.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lmimage.h"
#include "processing/geometry_common.h"
#include "processing/pointops.h"
#include "processing/rowparallel.h"

namespace lm {

// How a window filter reads and writes an image's pixels.
enum class LevelLayout {
    TrueColour,   // 24 bits: blue, green, red levels, written back into the rows
    GreyIndices,  // 8 bits with the grey palette: the index is the level, written back as it is
    Palette,      // other indexed images: palette colours, written back as the nearest index
};

// 24 bits -> TrueColour; 8-bit grey -> GreyIndices; else Palette. A grey image whose nearest-colour
// search is limited to fewer entries (important colours) would not map every level to itself, so
// it counts as Palette unless the caller writes indices directly whatever the limit.
LevelLayout LayoutOf(LmImage& image, bool indicesWrittenDirectly);

inline int ChannelsOf(LevelLayout layout) { return layout == LevelLayout::GreyIndices ? 1 : 3; }

// The image's levels with `before` columns and rows of background on the left and bottom and
// `after` on the right and top, as rows made on demand: each thread keeps the last rows it asked
// for in a ring of window-height rows, so that a band of rows processed in order copies every
// source row once and no image-sized buffer is needed. Rows may be asked for from several
// threads at once; a row pointer stays valid until the thread asks for a row a window height
// further on.
class PaddedLevels {
public:
    PaddedLevels() = default;
    PaddedLevels(const PaddedLevels&) = delete;
    PaddedLevels& operator=(const PaddedLevels&) = delete;

    // The levels of (x, y); -before <= x < width + after, likewise y.
    const BYTE* At(long x, long y) const
    {
        return Row(y) + static_cast<std::size_t>(x + before) * static_cast<std::size_t>(channels);
    }
    // Padded row y, starting at x = -before.
    const BYTE* Row(long y) const;
    // Rows firstY .. firstY + count - 1 (count at most a window height), each at x = -before.
    void Rows(long firstY, long count, const BYTE** rows) const
    {
        for (long r = 0; r < count; r++) rows[r] = Row(firstY + r);
    }
    // Keeps rows firstY .. firstY + count - 1 as the image has them now: Row gives these copies
    // from then on, whatever is later written into the image. False when there is no memory.
    bool Freeze(long firstY, long count);
    LevelLayout Layout() const { return m_layout; }

    int channels = 0;
    long before = 0;
    long after = 0;
    long width = 0;  // of the image
    long height = 0;
    BYTE outside[3] = {0, 0, 0};  // the background levels

private:
    friend bool BuildPaddedLevels(LmImage&, LevelLayout, long, PaddedLevels&);
    friend bool BuildPaddedGreys(const PaddedLevels&, PaddedLevels&);

    bool Allocate(long imageWidth, long imageHeight, int levelsPerPixel, long rowsBefore, long rowsAfter);
    void Fill(long y, BYTE* row) const;

    LmImage* m_image = nullptr;
    LevelLayout m_layout = LevelLayout::TrueColour;
    const PaddedLevels* m_levels = nullptr;  // set for a grey view of another padded image
    std::size_t m_stride = 0;                // bytes per padded row
    long m_ringRows = 0;
    long m_slots = 0;
    uint64_t m_id = 0;
    mutable std::vector<BYTE> m_rings;  // one ring of m_ringRows rows per thread slot
    mutable std::vector<long> m_held;   // the row each ring entry holds
    mutable std::atomic<long> m_nextSlot{0};
    struct FrozenRows {
        long first = 0;
        long count = 0;
        std::vector<BYTE> levels;
    };
    std::vector<FrozenRows> m_frozen;
};

// Prepares padded for windows of windowSize (>= 1): before = windowSize / 2, after = the rest.
// False when the row rings would pass the memory limit or cannot be allocated.
bool BuildPaddedLevels(LmImage& image, LevelLayout layout, long windowSize, PaddedLevels& padded);

// The grey level of every padded position of levels, as padded rows of one channel.
bool BuildPaddedGreys(const PaddedLevels& levels, PaddedLevels& greys);

// A work buffer of the calling thread, at least count elements; null when there is no memory.
// Buffers that are in use at the same time need different slots.
template <class T, int Slot = 0>
T* ThreadScratch(std::size_t count)
{
    thread_local std::vector<T> scratch;
    if (scratch.size() < count && !TryResize(scratch, count)) return nullptr;
    return scratch.data();
}

// The per-thread scratch slot of the filtered row (ThreadScratch); the span functions use lower ones.
constexpr int kFilteredRowSlot = 3;

// Runs computeRow(y, xBegin, xEnd, out) for every row of the image's selected region, out
// receiving padded.channels levels per pixel for xBegin <= x < xEnd, and stores the selected
// pixels into the image; the others keep their values. computeRow reads the image only through
// padded (and in the rows of its window), which lets the rows be filtered in place: a thread takes
// each row into its ring before it overwrites it, and the rows next to another thread's band are
// frozen first. Rows run in parallel except for Palette images, whose nearest-colour search has
// one shared cache. Returns null, or the reason of a failure (the image is then unchanged). A set
// escape word stops the loop; the rows not yet computed keep their values. A borrowed image (a
// ghost) is refused, since its pixels belong to another image.
template <class ComputeRow>
const char* RunWindowFilter(LmImage& image, bool borrowed, PaddedLevels& padded, LmSharedWord& progress,
                            const LmSharedWord& escape, ComputeRow&& computeRow)
{
    if (borrowed) return "can't replace the pixels of a borrowed image";
    const PixelRegion region = SelectedRegion(image);
    if (region.IsEmpty()) return nullptr;
    const bool palette = padded.Layout() == LevelLayout::Palette;
    const std::size_t channels = static_cast<std::size_t>(padded.channels);
    const std::size_t spanBytes = channels * static_cast<std::size_t>(region.Width());
    const std::size_t rowWork = palette ? 0 : spanBytes;
    const RowBands bands = SplitRows(region.bottom, region.top, rowWork);
    for (long boundary = bands.begin + bands.size; boundary < bands.end; boundary += bands.size) {
        if (!padded.Freeze(boundary - padded.before, padded.before + padded.after))
            return "can't allocate the filter buffers";
    }
    ForEachRow(region.bottom, region.top, rowWork, progress, escape, [&](long y) {
        BYTE* target = image.GetBits(static_cast<DWORD>(y)) + channels * static_cast<std::size_t>(region.left);
        if (!region.masked && !palette) {
            computeRow(y, region.left, region.right, target);
            return;
        }
        BYTE* out = ThreadScratch<BYTE, kFilteredRowSlot>(spanBytes);
        if (!out) return;  // no memory for this row: it keeps its values
        computeRow(y, region.left, region.right, out);
        for (long x = region.left; x < region.right; x++, out += channels, target += channels) {
            if (region.masked && !image.SelectionIsInside(x, y)) continue;
            if (palette) {
                image.SetPixelColor(x, y, RGBQUAD{out[0], out[1], out[2], 0}, false);
            } else {
                std::memcpy(target, out, channels);
            }
        }
    });
    return nullptr;
}

}  // namespace lm
