// Machinery shared by the window filters (convolution, rank filters, median, contour): a padded
// copy of an image's levels in which every window position has a value (positions outside the
// image hold the background colour that outside reads return), and the row loop that computes
// the selected pixels of the region into a copy of the image and moves the copy into place. Also
// the per-thread scratch rows that the row loops of the filters, histograms and transforms use.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry_common.h"
#include "lmimage.h"
#include "pointops.h"
#include "rowparallel.h"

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
};

// Prepares padded for windows of windowSize (>= 1): before = windowSize / 2, after = the rest.
// False when the row rings would pass the memory limit or cannot be allocated.
bool BuildPaddedLevels(LmImage& image, LevelLayout layout, long windowSize, PaddedLevels& padded);

// The grey level of every padded position of levels, as padded rows of one channel.
bool BuildPaddedGreys(const PaddedLevels& levels, PaddedLevels& greys);

// Runs computeRow(y, xBegin, xEnd, out) for every row of the image's selected region, out
// receiving ChannelsOf(layout) levels per pixel for xBegin <= x < xEnd, into a new image like
// this one; keeps the values of unselected pixels; moves the result into the image. Rows run in
// parallel except for Palette images, whose nearest-colour search has one shared cache. Returns
// null, or the reason of a failure (the image is then unchanged). A set escape word stops the
// loop; the rows not yet computed keep their values.
template <class ComputeRow>
const char* RunWindowFilter(LmImage& image, LevelLayout layout, LmSharedWord& progress,
                            const LmSharedWord& escape, ComputeRow&& computeRow)
{
    const PixelRegion region = SelectedRegion(image);
    // Without a selection every pixel is computed, so the pixels need not be copied first.
    const bool everyPixel = !region.masked && layout != LevelLayout::Palette;
    LmImage result;
    result.Copy(image, !everyPixel, true, true);
    if (!result.IsValid()) return "can't allocate the filtered image";
    const std::size_t channels = static_cast<std::size_t>(ChannelsOf(layout));
    const std::size_t spanBytes = channels * static_cast<std::size_t>(region.Width());
    std::vector<char> done;
    if (!TryResize(done, static_cast<std::size_t>(image.GetHeight()))) return "can't allocate the filter buffers";

    if (layout == LevelLayout::Palette) {
        std::vector<BYTE> levels;
        if (!region.IsEmpty() && !TryResize(levels, spanBytes)) return "can't allocate the filter buffers";
        ForEachRow(region.bottom, region.top, 0, progress, escape, [&](long y) {
            computeRow(y, region.left, region.right, levels.data());
            const BYTE* p = levels.data();
            for (long x = region.left; x < region.right; x++, p += 3) {
                if (!region.masked || image.SelectionIsInside(x, y)) {
                    result.SetPixelColor(x, y, RGBQUAD{p[0], p[1], p[2], 0}, false);
                }
            }
        });
    } else {
        const std::size_t stride = image.GetEffWidth();
        ForEachRow(region.bottom, region.top, spanBytes, progress, escape, [&](long y) {
            BYTE* row = result.GetBits(static_cast<DWORD>(y));
            BYTE* out = row + channels * region.left;
            computeRow(y, region.left, region.right, out);
            done[y] = 1;
            if (everyPixel) {
                std::memset(row + spanBytes, 0, stride - spanBytes);  // the row's padding
                return;
            }
            // Unselected pixels take back the values the copy had.
            const BYTE* original = image.GetBits(static_cast<DWORD>(y)) + channels * region.left;
            for (long x = region.left; x < region.right; x++, out += channels, original += channels) {
                if (!image.SelectionIsInside(x, y)) std::memcpy(out, original, channels);
            }
        });
        if (everyPixel) {
            for (long y = 0; y < static_cast<long>(image.GetHeight()); y++) {
                if (!done[y]) std::memcpy(result.GetBits(static_cast<DWORD>(y)), image.GetBits(static_cast<DWORD>(y)), stride);
            }
        }
    }
    if (!image.Transfer(result)) return "can't replace the pixels of a borrowed image";
    return nullptr;
}

// A work buffer of the calling thread, at least count elements; null when there is no memory.
// Buffers that are in use at the same time need different slots.
template <class T, int Slot = 0>
T* ThreadScratch(std::size_t count)
{
    thread_local std::vector<T> scratch;
    if (scratch.size() < count && !TryResize(scratch, count)) return nullptr;
    return scratch.data();
}

}  // namespace lm
