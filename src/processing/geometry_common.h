// Small helpers shared by the operations that build a result image and move it into place.
#pragma once

#include <cstddef>
#include <exception>
#include <vector>

#include "lmimage.h"
#include "processing/rowparallel.h"

namespace lm {

// Moves a finished result into dst when one is given, else into the image itself.
inline bool StoreResult(LmImage& image, LmImage* dst, LmImage& result)
{
    return (dst ? *dst : image).Transfer(result);
}

// Sizes a work buffer; false instead of an exception when there is no memory for it.
template <class T>
bool TryResize(std::vector<T>& buffer, std::size_t size)
{
    try {
        buffer.resize(size);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The escape word of row loops that always run to the end.
inline const LmSharedWord& NeverEscape()
{
    static const LmSharedWord never(0);
    return never;
}

// Writes colourAt(x, y) into every pixel of result, row by row. A true-colour result takes the
// bytes and, when it has an alpha plane, the alpha byte; its rows run in parallel, so colourAt
// must be safe to call from several threads. An indexed result maps each colour to its nearest
// palette entry through the result's lookup cache, so its rows run in order. Returns false when
// the escape word stopped the loop.
template <class ColourAt>
bool FillFromColours(LmImage& result, std::size_t workPerRow, LmSharedWord& progress,
                     const LmSharedWord& escape, ColourAt&& colourAt)
{
    const long width = static_cast<long>(result.GetWidth());
    const long height = static_cast<long>(result.GetHeight());
    if (result.IsIndexed()) {
        const bool withAlpha = result.AlphaIsValid();
        return ForEachRow(0, height, 0, progress, escape, [&](long y) {
            for (long x = 0; x < width; x++) result.SetPixelColor(x, y, colourAt(x, y), withAlpha);
        });
    }
    BYTE* bits = result.GetBits(0);
    const std::size_t stride = result.GetEffWidth();
    BYTE* alpha = result.AlphaGetPointer(0, 0);
    return ForEachRow(0, height, workPerRow, progress, escape, [&](long y) {
        BYTE* row = bits + static_cast<std::size_t>(y) * stride;
        BYTE* alphaRow = alpha ? alpha + static_cast<std::size_t>(y) * width : nullptr;
        for (long x = 0; x < width; x++) {
            const RGBQUAD c = colourAt(x, y);
            row[3 * x] = c.rgbBlue;
            row[3 * x + 1] = c.rgbGreen;
            row[3 * x + 2] = c.rgbRed;
            if (alphaRow) alphaRow[x] = c.rgbReserved;
        }
    });
}

}  // namespace lm
