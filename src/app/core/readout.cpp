// Pixel readout text.
#include "app/core/readout.h"

#include <cstdio>

#include "lmimage.h"

namespace lumora {

namespace {

BYTE PixelAlpha(LmImage& image, long x, long row, BYTE index)
{
    if (image.AlphaIsValid()) return image.AlphaGet(x, row);
    // A true-colour image without an alpha plane is opaque; it has no palette entry to ask.
    if (image.GetNumColors() == 0) return 255;
    return image.GetPaletteColor(index).rgbReserved;
}

}  // namespace

std::string PixelReadout(LmImage& image, long x, long y)
{
    const long row = static_cast<long>(image.GetHeight()) - 1 - y;
    if (!image.IsValid() || !image.IsInside(x, row)) return " ";
    const BYTE index = image.GetPixelIndex(x, row);
    const RGBQUAD colour = image.GetPixelColor(x, row, false);
    char text[96];
    std::snprintf(text, sizeof text, "x: %ld y: %ld  idx: %d  RGBA: (%d, %d, %d, %d)", x, y, index,
                  colour.rgbRed, colour.rgbGreen, colour.rgbBlue, PixelAlpha(image, x, row, index));
    return text;
}

}  // namespace lumora
