// The padded level planes that the window filters read.
#include "neighbourhood.h"

#include <algorithm>

#include "lmimage_internal.h"

namespace lm {

LevelLayout LayoutOf(LmImage& image, bool indicesWrittenDirectly)
{
    if (!image.IsIndexed()) return LevelLayout::TrueColour;
    if (image.GetBpp() == 8 && image.IsGrayScale()) {
        const DWORD important = image.GetClrImportant();
        if (indicesWrittenDirectly || important == 0 || important >= 256) return LevelLayout::GreyIndices;
    }
    return LevelLayout::Palette;
}

namespace {

// Writes count pixels of background levels.
void FillOutside(BYTE* p, long count, const PaddedLevels& padded)
{
    for (long i = 0; i < count; i++, p += padded.channels) std::memcpy(p, padded.outside, padded.channels);
}

// The image's levels of row y for the columns 0..width-1.
void CopyImageRow(LmImage& image, LevelLayout layout, long y, BYTE* out)
{
    const long width = static_cast<long>(image.GetWidth());
    if (layout == LevelLayout::TrueColour) {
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

// Sizes padded for the given borders; false past the memory limit or without memory.
bool AllocatePadded(PaddedLevels& padded, long width, long height, int channels, long before, long after)
{
    const uint64_t paddedWidth = static_cast<uint64_t>(width) + before + after;
    const uint64_t paddedHeight = static_cast<uint64_t>(height) + before + after;
    const uint64_t stride = paddedWidth * static_cast<uint64_t>(channels);
    if (paddedHeight != 0 && stride > LMIMAGE_MAX_MEMORY / paddedHeight) return false;
    if (!TryResize(padded.data, static_cast<std::size_t>(stride * paddedHeight))) return false;
    padded.stride = static_cast<std::size_t>(stride);
    padded.channels = channels;
    padded.before = before;
    padded.after = after;
    padded.width = width;
    padded.height = height;
    return true;
}

}  // namespace

bool BuildPaddedLevels(LmImage& image, LevelLayout layout, long windowSize, PaddedLevels& padded)
{
    if (!image.IsValid() || windowSize < 1) return false;
    const long width = static_cast<long>(image.GetWidth());
    const long height = static_cast<long>(image.GetHeight());
    // Borders wider than the limit allows are refused before anything is added up.
    if (windowSize > static_cast<long>(LMIMAGE_MAX_MEMORY)) return false;
    const long before = windowSize / 2;
    const long after = windowSize - before - 1;
    if (!AllocatePadded(padded, width, height, ChannelsOf(layout), before, after)) return false;

    const RGBQUAD background = image.GetPixelColor(-1, -1, true);
    if (layout == LevelLayout::GreyIndices) {
        padded.outside[0] = GrayLevel(background);
    } else {
        padded.outside[0] = background.rgbBlue;
        padded.outside[1] = background.rgbGreen;
        padded.outside[2] = background.rgbRed;
    }

    auto fillRow = [&](long y) {
        BYTE* row = padded.data.data() + static_cast<std::size_t>(y + before) * padded.stride;
        if (y < 0 || y >= height) {
            FillOutside(row, width + before + after, padded);
            return;
        }
        FillOutside(row, before, padded);
        CopyImageRow(image, layout, y, row + static_cast<std::size_t>(before) * padded.channels);
        FillOutside(row + static_cast<std::size_t>(before + width) * padded.channels, after, padded);
    };
    // Palette rows read pixels through the checked accessors, which are safe from several threads.
    UnobservedWords unobserved;
    ForEachRow(-before, height + after, padded.stride, unobserved.progress, unobserved.escape, fillRow);
    return true;
}

bool BuildPaddedGreys(const PaddedLevels& levels, PaddedLevels& greys)
{
    if (!AllocatePadded(greys, levels.width, levels.height, 1, levels.before, levels.after)) return false;
    greys.outside[0] = levels.channels == 1 ? levels.outside[0]
                                            : GrayLevel(levels.outside[2], levels.outside[1], levels.outside[0]);
    const std::size_t count = greys.stride;
    UnobservedWords unobserved;
    ForEachRow(0, levels.height + levels.before + levels.after, levels.stride, unobserved.progress,
               unobserved.escape, [&](long row) {
                   const BYTE* source = levels.data.data() + static_cast<std::size_t>(row) * levels.stride;
                   BYTE* grey = greys.data.data() + static_cast<std::size_t>(row) * greys.stride;
                   if (levels.channels == 1) {
                       std::memcpy(grey, source, count);
                   } else {
                       GreyLevels(source, grey, count);
                   }
               });
    return true;
}

}  // namespace lm
