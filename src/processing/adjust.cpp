// Point adjustments: colourise, brightness and contrast, gamma, RGB shift, look-up tables, mean
// brightness and red-eye reduction. True-colour images change in their selected pixels,
// indexed images in their palette; brightness, contrast and gamma reduce to one table.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "image/lmimage_internal.h"
#include "lmimage.h"
#include "processing/pointops.h"

namespace {

BYTE ClampLevel(long v) { return static_cast<BYTE>(std::clamp(v, 0L, 255L)); }

// Truncation of a real to a level, for values that may be far out of range or infinite.
BYTE TruncToLevel(double v)
{
    if (!(v > 0)) return 0;
    return v >= 255 ? BYTE{255} : static_cast<BYTE>(v);
}

void MapColorThroughTables(RGBQUAD& c, const BYTE* red, const BYTE* green, const BYTE* blue)
{
    c.rgbRed = red[c.rgbRed];
    c.rgbGreen = green[c.rgbGreen];
    c.rgbBlue = blue[c.rgbBlue];
}

BYTE Lightness(const RGBQUAD& c)
{
    const int mx = std::max({c.rgbRed, c.rgbGreen, c.rgbBlue});
    const int mn = std::min({c.rgbRed, c.rgbGreen, c.rgbBlue});
    return static_cast<BYTE>(((mx + mn) * 255 + 255) / 510);  // as RGBtoHSL computes it
}

}  // namespace

bool LmImage::Colorize(BYTE hue, BYTE saturation, float blend)
{
    if (!pDib) return false;
    if (!(blend >= 0)) blend = 0;  // also NaN
    blend = std::min(blend, 1.0f);

    // Only the lightness of a colour survives, so the new colour of each lightness is computed once.
    RGBQUAD tinted[256];
    for (int l = 0; l < 256; l++) {
        tinted[l] = HSLtoRGB(RGBQUAD{static_cast<BYTE>(l), saturation, hue, 0});
    }

    if (head.biClrUsed) {
        lm::MapPaletteColors(*this, [&](RGBQUAD& c) {
            const RGBQUAD n = tinted[Lightness(c)];
            auto mix = [blend](BYTE old, BYTE tint) {
                return static_cast<BYTE>((1.0 - blend) * old + static_cast<double>(blend) * tint);
            };
            c.rgbRed = mix(c.rgbRed, n.rgbRed);
            c.rgbGreen = mix(c.rgbGreen, n.rgbGreen);
            c.rgbBlue = mix(c.rgbBlue, n.rgbBlue);
        });
        return true;
    }

    const bool replace = blend > 0.999f;
    const int k = static_cast<int>(blend * 256);
    lm::MapSelectedColors(*this, info.nProgress, [&](RGBQUAD& c) {
        const RGBQUAD n = tinted[Lightness(c)];
        if (replace) {
            c = n;
            return;
        }
        c.rgbRed = static_cast<BYTE>((k * n.rgbRed + (256 - k) * c.rgbRed) >> 8);
        c.rgbGreen = static_cast<BYTE>((k * n.rgbGreen + (256 - k) * c.rgbGreen) >> 8);
        c.rgbBlue = static_cast<BYTE>((k * n.rgbBlue + (256 - k) * c.rgbBlue) >> 8);
    });
    return true;
}

bool LmImage::Light(long brightness, long contrast)
{
    // The slope keeps the float rounding of 0.01 (just below 1), so Light(0, 0) is not exact.
    const double slope = (static_cast<double>(contrast) + 100) * static_cast<double>(0.01f);
    BYTE table[256];
    for (int i = -128; i < 128; i++) table[i + 128] = TruncToLevel(i * slope + static_cast<double>(brightness) + 128);
    return Lut(table);
}

bool LmImage::Gamma(float gamma)
{
    if (gamma == 0 || std::isnan(gamma)) return false;
    const double exponent = 1.0 / gamma;
    const double scale = std::pow(255.0, exponent) / 255.0;
    BYTE table[256];
    for (int v = 0; v < 256; v++) table[v] = TruncToLevel(std::pow(static_cast<double>(v), exponent) / scale);
    return Lut(table);
}

bool LmImage::ShiftRGB(long r, long g, long b)
{
    if (!pDib) return false;
    // Shifts beyond a full level range act alike; clamping them first keeps the sums in range.
    const long dr = std::clamp(r, -255L, 255L), dg = std::clamp(g, -255L, 255L), db = std::clamp(b, -255L, 255L);
    auto shift = [&](RGBQUAD& c) {
        c.rgbRed = ClampLevel(c.rgbRed + dr);
        c.rgbGreen = ClampLevel(c.rgbGreen + dg);
        c.rgbBlue = ClampLevel(c.rgbBlue + db);
    };
    if (head.biClrUsed) {
        lm::MapPaletteColors(*this, shift);
    } else {
        lm::MapSelectedColors(*this, info.nProgress, shift);
    }
    return true;
}

bool LmImage::Lut(const BYTE* table)
{
    if (!pDib || !table) return false;
    if (head.biClrUsed) {
        if (pSelection && head.biBitCount == 8 && IsGrayScale()) {
            lm::ForEachSelectedPixel(*this, 1, info.nProgress, [table](BYTE* p, long, long) { *p = table[*p]; });
        } else {
            lm::MapPaletteColors(*this, [table](RGBQUAD& c) { MapColorThroughTables(c, table, table, table); });
        }
        return true;
    }
    if (pSelection) {
        lm::MapSelectedColors(*this, info.nProgress,
                              [table](RGBQUAD& c) { MapColorThroughTables(c, table, table, table); });
        return true;
    }
    // Without a selection every byte of the rows is a level: map the rows whole.
    lm::UnobservedWords unstoppable;
    lm::ForEachRow(0, static_cast<long>(GetHeight()), info.dwEffWidth, info.nProgress, unstoppable.escape,
                   [&](long y) { lm::MapBytes(GetBits(static_cast<DWORD>(y)), info.dwEffWidth, table); });
    return true;
}

bool LmImage::Lut(const BYTE* red, const BYTE* green, const BYTE* blue, const BYTE* alpha)
{
    if (!pDib || !red || !green || !blue) return false;
    if (head.biClrUsed) {
        lm::MapPaletteColors(*this, [&](RGBQUAD& c) { MapColorThroughTables(c, red, green, blue); });
        return true;
    }
    BYTE* plane = alpha ? pAlpha : nullptr;
    const std::size_t width = GetWidth();
    lm::ForEachSelectedPixel(*this, 3, info.nProgress, [&](BYTE* p, long x, long y) {
        p[0] = blue[p[0]];
        p[1] = green[p[1]];
        p[2] = red[p[2]];
        if (plane) {
            BYTE& a = plane[static_cast<std::size_t>(y) * width + x];
            a = alpha[a];
        }
    });
    return true;
}

float LmImage::Mean()
{
    if (!pDib) return 0;
    // The box is averaged whole: the shape of the selection inside it does not count.
    const lm::PixelRegion region = lm::SelectedRegion(*this);
    if (region.IsEmpty()) return 0;
    BYTE greys[256];
    lm::PaletteGreyLevels(*this, greys);
    const bool indexed = head.biClrUsed != 0;

    std::atomic<uint64_t> total{0};  // integer sums add up to the same total in any order
    lm::UnobservedWords unstoppable;
    lm::ForEachRow(region.bottom, region.top, 3 * static_cast<std::size_t>(region.Width()), info.nProgress,
                   unstoppable.escape, [&](long y) {
                       uint64_t sum = 0;
                       for (long x = region.left; x < region.right; x++) {
                           sum += indexed ? greys[BlindGetPixelIndex(x, y)] : lm::GrayLevel(BlindGetPixelColor(x, y));
                       }
                       total.fetch_add(sum, std::memory_order_relaxed);
                   });
    return static_cast<float>(static_cast<double>(total.load()) / region.Width() / region.Height());
}

bool LmImage::RedEyeRemove()
{
    if (!pDib) return false;
    if (!head.biClrUsed) {
        lm::MapSelectedColors(*this, info.nProgress,
                              [](RGBQUAD& c) { c.rgbRed = std::min(c.rgbGreen, c.rgbBlue); });
        return true;
    }
    // Indexed pixels take the nearest palette entry one by one (the search has a shared cache).
    const lm::PixelRegion region = lm::SelectedRegion(*this);
    for (long y = region.bottom; y < region.top; y++) {
        for (long x = region.left; x < region.right; x++) {
            if (region.masked && !SelectionIsInside(x, y)) continue;
            RGBQUAD c = BlindGetPixelColor(x, y);
            c.rgbRed = std::min(c.rgbGreen, c.rgbBlue);
            BlindSetPixelColor(x, y, c, false);
        }
    }
    return true;
}
