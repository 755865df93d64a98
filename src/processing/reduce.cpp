// Lowering the bit depth: every pixel takes the nearest entry of the new palette, optionally
// with its error spread onto the pixels not yet visited.
#include <algorithm>
#include <memory>
#include <new>

#include "lmimage.h"
#include "processing/nearestcolor.h"
#include "processing/pointops.h"

namespace {

// Error shares (sixteenths) given to the pixel on the right and to the three on the next row.
// They add up to 14/16: an eighth of each error is deliberately not passed on.
constexpr int kRightShare = 7;
constexpr int kBelowLeftShare = 2;
constexpr int kBelowShare = 4;
constexpr int kBelowRightShare = 1;

BYTE ClampLevel(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

}  // namespace

bool LmImage::DecreaseBpp(DWORD bits, bool errorDiffusion, RGBQUAD* palette, DWORD importantColors)
{
    if (!pDib || (bits != 1 && bits != 4 && bits != 8) || head.biBitCount < bits) return false;
    if (head.biBitCount == bits &&
        (importantColors == 0 || (head.biClrImportant != 0 && head.biClrImportant < importantColors))) {
        return true;
    }

    const long width = static_cast<long>(GetWidth());
    const long height = static_cast<long>(GetHeight());
    LmImage reduced;
    if (!CreateConverted(reduced, GetWidth(), GetHeight(), bits, GetType())) return false;
    if (importantColors != 0) reduced.SetClrImportant(importantColors);
    reduced.SelectionCopy(*this);
    reduced.AlphaCopy(*this);
    if (palette) {
        reduced.SetPalette(palette, DWORD{1} << bits);
    } else if (bits == 1) {
        reduced.SetPaletteColor(0, 0, 0, 0);
        reduced.SetPaletteColor(1, 255, 255, 255);
    } else {
        reduced.SetStdPalette();
    }
    const RGBQUAD* newPalette = reduced.GetPalette();
    // The same entries GetNearestIndex would search: the important ones when there is a limit.
    const DWORD searched = std::min(reduced.head.biClrImportant ? reduced.head.biClrImportant
                                                                : reduced.head.biClrUsed,
                                    reduced.head.biClrUsed);
    std::unique_ptr<lm::NearestColorIndex> finder;
    try {
        finder = std::make_unique<lm::NearestColorIndex>(newPalette, searched);
    } catch (const std::bad_alloc&) {
        SetLastError("LmImage::DecreaseBpp can't allocate memory");
        return false;
    }
    lm::NearestColorIndex& nearest = *finder;

    // The error goes straight into this (source) image, which is replaced at the end anyway. An
    // indexed source stores each corrected colour as its own nearest entry.
    auto reduce = [&](auto readColor, auto writeColor) {
        auto addError = [&](long x, long y, int red, int green, int blue, int share) {
            if (x < 0 || x >= width || y >= height) return;
            RGBQUAD c = readColor(x, y);
            c.rgbRed = ClampLevel(c.rgbRed + red * share / 16);
            c.rgbGreen = ClampLevel(c.rgbGreen + green * share / 16);
            c.rgbBlue = ClampLevel(c.rgbBlue + blue * share / 16);
            writeColor(x, y, c);
        };
        lm::ForEachRowInOrder(height, info.nProgress, info.nEscape, [&](long y) {
            for (long x = 0; x < width; x++) {
                const RGBQUAD c = readColor(x, y);
                const BYTE index = nearest.Find(c.rgbRed, c.rgbGreen, c.rgbBlue);
                reduced.BlindSetPixelIndex(x, y, index);
                if (!errorDiffusion) continue;
                const RGBQUAD q = newPalette[index];
                const int red = c.rgbRed - q.rgbRed;
                const int green = c.rgbGreen - q.rgbGreen;
                const int blue = c.rgbBlue - q.rgbBlue;
                addError(x + 1, y, red, green, blue, kRightShare);
                addError(x - 1, y + 1, red, green, blue, kBelowLeftShare);
                addError(x, y + 1, red, green, blue, kBelowShare);
                addError(x + 1, y + 1, red, green, blue, kBelowRightShare);
            }
        });
    };
    if (head.biClrUsed) {
        reduce([&](long x, long y) { return BlindGetPixelColor(x, y); },
               [&](long x, long y, RGBQUAD c) { BlindSetPixelColor(x, y, c, false); });
    } else {
        auto pixel = [&](long x, long y) { return info.pImage + static_cast<std::size_t>(y) * info.dwEffWidth + 3 * x; };
        reduce([&](long x, long y) {
                   const BYTE* p = pixel(x, y);
                   return RGBQUAD{p[0], p[1], p[2], 0};
               },
               [&](long x, long y, RGBQUAD c) {
                   BYTE* p = pixel(x, y);
                   p[0] = c.rgbBlue;
                   p[1] = c.rgbGreen;
                   p[2] = c.rgbRed;
               });
    }

    if (head.biBitCount == 1) {
        reduced.SetPaletteColor(0, 0, 0, 0);
        reduced.SetPaletteColor(1, 255, 255, 255);
    }
    return Transfer(reduced);
}
