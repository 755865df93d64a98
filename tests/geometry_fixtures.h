// Small synthetic images for the sampling, geometry and resampling tests: every pixel gets a
// value derived from its position, so a moved pixel betrays where it came from.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "lmimage.h"
#include "support/colours.h"

namespace geometry_fixtures {

using fixtures::Quad;
using fixtures::SameQuad;

// The index or colour pattern value of pixel (x, y) for an image of the given depth.
inline BYTE PatternIndex(long x, long y, int bpp)
{
    const int levels = bpp == 1 ? 2 : (bpp == 4 ? 16 : 256);
    return static_cast<BYTE>((x * 7 + y * 13 + (x * y) % 5) % levels);
}

inline RGBQUAD PatternColour(long x, long y)
{
    return Quad(static_cast<BYTE>(x * 9 + y), static_cast<BYTE>(y * 11 + 3), static_cast<BYTE>(x * y + 5));
}

// A width x height image of the given depth filled with the position pattern; indexed images get
// a grey palette. With alpha, the plane holds (x + 3y) mod 256.
inline LmImage Patterned(DWORD width, DWORD height, WORD bpp, bool alpha = false)
{
    LmImage image(width, height, bpp, LMIMAGE_FORMAT_BMP);
    if (image.IsIndexed()) image.SetGrayPalette();
    for (long y = 0; y < static_cast<long>(height); y++) {
        for (long x = 0; x < static_cast<long>(width); x++) {
            if (image.IsIndexed())
                image.SetPixelIndex(x, y, PatternIndex(x, y, bpp));
            else
                image.SetPixelColor(x, y, PatternColour(x, y));
        }
    }
    if (alpha) {
        image.AlphaCreate();
        for (long y = 0; y < static_cast<long>(height); y++)
            for (long x = 0; x < static_cast<long>(width); x++)
                image.AlphaSet(x, y, static_cast<BYTE>((x + 3 * y) % 256));
    }
    return image;
}

// A 24-bit image of one colour.
inline LmImage Uniform(DWORD width, DWORD height, RGBQUAD colour)
{
    LmImage image(width, height, 24, LMIMAGE_FORMAT_BMP);
    for (long y = 0; y < static_cast<long>(height); y++)
        for (long x = 0; x < static_cast<long>(width); x++) image.SetPixelColor(x, y, colour);
    return image;
}

// Same size, depth, palette, pixel rows (padding included) and alpha plane.
inline ::testing::AssertionResult SameImage(LmImage& a, LmImage& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBpp() != b.GetBpp())
        return ::testing::AssertionFailure()
               << a.GetWidth() << "x" << a.GetHeight() << "x" << a.GetBpp() << " vs " << b.GetWidth()
               << "x" << b.GetHeight() << "x" << b.GetBpp();
    if (a.GetPaletteSize() != b.GetPaletteSize() ||
        (a.GetPalette() && std::memcmp(a.GetPalette(), b.GetPalette(), a.GetPaletteSize()) != 0))
        return ::testing::AssertionFailure() << "palettes differ";
    for (DWORD y = 0; y < a.GetHeight(); y++)
        if (std::memcmp(a.GetBits(y), b.GetBits(y), a.GetEffWidth()) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    if (a.AlphaIsValid() != b.AlphaIsValid()) return ::testing::AssertionFailure() << "alpha presence differs";
    if (a.AlphaIsValid() &&
        std::memcmp(a.AlphaGetPointer(), b.AlphaGetPointer(), static_cast<size_t>(a.GetWidth()) * a.GetHeight()) != 0)
        return ::testing::AssertionFailure() << "alpha planes differ";
    return ::testing::AssertionSuccess();
}

}  // namespace geometry_fixtures
