// Machinery shared by the window filters (convolution, rank filters, median, contour): a padded
// copy of an image's levels in which every window position has a value (positions outside the
// image hold the background colour that outside reads return), and the row loop that computes
// the selected pixels of the region into a copy of the image and moves the copy into place.
#pragma once

#include <cstddef>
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
// `after` on the right and top.
struct PaddedLevels {
    std::vector<BYTE> data;
    std::size_t stride = 0;  // bytes per padded row
    int channels = 0;
    long before = 0;
    long after = 0;
    long width = 0;  // of the image
    long height = 0;
    BYTE outside[3] = {0, 0, 0};  // the background levels

    // The levels of (x, y); -before <= x < width + after, likewise y.
    const BYTE* At(long x, long y) const
    {
        return data.data() + static_cast<std::size_t>(y + before) * stride +
               static_cast<std::size_t>(x + before) * static_cast<std::size_t>(channels);
    }
};

// Fills padded for windows of windowSize (>= 1): before = windowSize / 2, after = the rest. False
// when the plane would pass the memory limit or cannot be allocated.
bool BuildPaddedLevels(LmImage& image, LevelLayout layout, long windowSize, PaddedLevels& padded);

// The grey level of every padded position, as a padded plane of one channel.
bool BuildPaddedGreys(const PaddedLevels& levels, PaddedLevels& greys);

// Runs computeRow(y, xBegin, xEnd, out) for every row of the image's selected region, out
// receiving ChannelsOf(layout) levels per pixel for xBegin <= x < xEnd, into a full copy of the
// image; keeps the copy's values for unselected pixels; moves the copy into the image. Rows run
// in parallel except for Palette images, whose nearest-colour search has one shared cache.
// Returns null, or the reason of a failure (the image is then unchanged). A set escape word stops
// the loop; the rows not yet computed keep their values.
template <class ComputeRow>
const char* RunWindowFilter(LmImage& image, LevelLayout layout, LmSharedWord& progress,
                            const LmSharedWord& escape, ComputeRow&& computeRow)
{
    LmImage result;
    result.Copy(image, true, true, true);
    if (!result.IsValid()) return "can't allocate the filtered image";
    const PixelRegion region = SelectedRegion(image);
    const std::size_t channels = static_cast<std::size_t>(ChannelsOf(layout));
    const std::size_t spanBytes = channels * static_cast<std::size_t>(region.Width());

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
        ForEachRow(region.bottom, region.top, spanBytes, progress, escape, [&](long y) {
            BYTE* out = result.GetBits(static_cast<DWORD>(y)) + channels * region.left;
            computeRow(y, region.left, region.right, out);
            if (!region.masked) return;
            // Unselected pixels take back the values the copy had.
            const BYTE* original = image.GetBits(static_cast<DWORD>(y)) + channels * region.left;
            for (long x = region.left; x < region.right; x++, out += channels, original += channels) {
                if (!image.SelectionIsInside(x, y)) std::memcpy(out, original, channels);
            }
        });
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
