// Small synthetic images for the colour tests (depth, dithering, colour spaces, channels and the
// quantizer), and a byte-exact snapshot to prove that a refused operation changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lmimage.h"
#include "support/colours.h"

namespace color_fixtures {

using fixtures::Quad;
using fixtures::SameRgb;

inline RGBQUAD Rgb(BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; }

// A 24-bit image with every pixel set to c.
inline LmImage Solid(DWORD width, DWORD height, RGBQUAD c)
{
    LmImage image(width, height, 24);
    for (long y = 0; y < static_cast<long>(height); y++) {
        for (long x = 0; x < static_cast<long>(width); x++) image.SetPixelColor(x, y, c);
    }
    return image;
}

// An 8-bit grey image (index = level) with every pixel at level.
inline LmImage GreyLevel(DWORD width, DWORD height, BYTE level)
{
    LmImage image(width, height, 8);
    image.SetGrayPalette();
    image.Clear(level);
    return image;
}

// A 24-bit image whose pixels differ in every channel: gradients plus a little pattern.
inline LmImage Colourful(DWORD width, DWORD height)
{
    LmImage image(width, height, 24);
    for (long y = 0; y < static_cast<long>(height); y++) {
        for (long x = 0; x < static_cast<long>(width); x++) {
            image.SetPixelColor(x, y, Rgb(BYTE(x * 255 / width), BYTE(y * 255 / height), BYTE((x * 7 + y * 13) % 256)));
        }
    }
    return image;
}

// Everything a refused operation must leave alone: header, palette, pixels, planes and depth.
struct Snapshot {
    explicit Snapshot(LmImage& image)
        : width(image.GetWidth()), height(image.GetHeight()), bpp(image.GetBpp()),
          alpha(image.AlphaIsValid()), selection(image.SelectionIsValid())
    {
        if (image.IsValid()) {
            const BYTE* dib = static_cast<const BYTE*>(image.GetDIB());
            bytes.assign(dib, dib + image.GetSize());
        }
    }
    bool operator==(const Snapshot&) const = default;

    DWORD width;
    DWORD height;
    WORD bpp;
    bool alpha;
    bool selection;
    std::vector<BYTE> bytes;
};

inline void ExpectUnchanged(LmImage& image, const Snapshot& before)
{
    EXPECT_TRUE(Snapshot(image) == before);
}

}  // namespace color_fixtures
