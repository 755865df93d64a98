// Y remapping through tables that reproduce RGBtoYUV and YUVtoRGB operation for operation: every
// product of a single-precision coefficient and a level is exact in double precision, so storing
// the products and adding them in the same order gives the same sums.
#include "luminance.h"

#include <cmath>
#include <memory>
#include <new>

#include "pointops.h"

namespace lm {

namespace {

struct LuminanceTables {
    double blueWeight[256], greenWeight[256], redWeight[256];  // the terms of Y
    BYTE u[511], v[511];                                        // indexed by blue - Y (red - Y) + 255
    double uGreen[256], vGreen[256];                            // the U and V terms of green
    BYTE red[256][256];                                         // [Y before mapping][V]
    BYTE blue[256][256];                                        // [Y before mapping][U]
    BYTE mappedY[256];

    explicit LuminanceTables(const BYTE* yMap)
    {
        for (int level = 0; level < 256; level++) {
            blueWeight[level] = 0.114f * static_cast<double>(level);
            greenWeight[level] = 0.587f * static_cast<double>(level);
            redWeight[level] = 0.299f * static_cast<double>(level);
            uGreen[level] = 0.344f * static_cast<double>(level - 128);
            vGreen[level] = 0.714f * static_cast<double>(level - 128);
            mappedY[level] = yMap[level];
        }
        for (int d = -255; d <= 255; d++) {
            u[d + 255] = ClampTrunc(static_cast<double>(d) * 0.565f + 128);
            v[d + 255] = ClampTrunc(static_cast<double>(d) * 0.713f + 128);
        }
        for (int y = 0; y < 256; y++) {
            const double mapped = yMap[y];
            for (int c = 0; c < 256; c++) {
                red[y][c] = ClampTrunc(mapped + 1.403f * static_cast<double>(c - 128));
                blue[y][c] = ClampTrunc(mapped + 1.77f * static_cast<double>(c - 128));
            }
        }
    }

    void Remap(BYTE& b, BYTE& g, BYTE& r) const
    {
        const double yReal = std::trunc(blueWeight[b] + greenWeight[g] + redWeight[r]);
        const BYTE y = ClampTrunc(yReal);
        const int yInt = static_cast<int>(yReal);
        const BYTE uLevel = u[b - yInt + 255];
        const BYTE vLevel = v[r - yInt + 255];
        r = red[y][vLevel];
        g = ClampTrunc(static_cast<double>(mappedY[y]) - uGreen[uLevel] - vGreen[vLevel]);
        b = blue[y][uLevel];
    }
};

}  // namespace

void RemapLuminance(LmImage& image, const BYTE* yMap, LmSharedWord& progress, const LmSharedWord& escape)
{
    const std::unique_ptr<LuminanceTables> tables(new (std::nothrow) LuminanceTables(yMap));
    if (!tables) return;
    if (image.IsIndexed()) {
        MapPaletteColors(image, [&](RGBQUAD& c) { tables->Remap(c.rgbBlue, c.rgbGreen, c.rgbRed); });
        return;
    }
    const long width = static_cast<long>(image.GetWidth());
    ForEachRow(0, static_cast<long>(image.GetHeight()), 3 * static_cast<std::size_t>(width), progress, escape,
               [&](long y) {
                   BYTE* p = image.GetBits(static_cast<DWORD>(y));
                   for (long x = 0; x < width; x++, p += 3) tables->Remap(p[0], p[1], p[2]);
               });
}

}  // namespace lm
