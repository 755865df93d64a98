// LmImage with its protected members opened to the tests that check the unchecked accessors, the
// ghost and information-block mechanics, and states no public operation produces.
#pragma once

#include <cstddef>

#include "lmimage.h"

namespace fixtures {

class ImageAccess : public LmImage {
public:
    using LmImage::LmImage;
    using LmImage::BlindAlphaGet;
    using LmImage::BlindGetPixelColor;
    using LmImage::BlindGetPixelIndex;
    using LmImage::BlindGetPixelPointer;
    using LmImage::BlindSetPixelColor;
    using LmImage::CompareColors;
    using LmImage::CopyInfo;
    using LmImage::Ghost;
    using LmImage::RGBtoBGR;

    const BITMAPINFOHEADER& Header() const { return head; }
    // A header that announces a size while no pixels exist, as a dimensions-only decode leaves it.
    void MakeDimensionsOnly(LONG width, LONG height, WORD bpp, DWORD colours)
    {
        head.biWidth = width;
        head.biHeight = height;
        head.biBitCount = bpp;
        head.biClrUsed = colours;
    }
    void SetHeaderClrImportant(DWORD n) { head.biClrImportant = n; }
    void SetTransReserved(BYTE alpha) { info.nBkgndColor.rgbReserved = alpha; }
    // Writes a raw mask byte, such as a value other than the 255 the add operations write.
    void SetMaskValue(long x, long y, BYTE v) { pSelection[static_cast<size_t>(y) * GetWidth() + x] = v; }
};

}  // namespace fixtures
