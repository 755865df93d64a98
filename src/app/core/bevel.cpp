// The bevel walks squares of the larger side, so on a non-square image part of each ring falls
// outside the picture; those positions are skipped rather than clipped to the edge.
#include "app/core/bevel.h"

#include <algorithm>

namespace {

// Each channel moves halfway towards the target level.
void Tint(LmImage& image, long x, long y, int targetRed, int targetGreen, int targetBlue)
{
    if (x < 0 || y < 0 || x >= static_cast<long>(image.GetWidth()) || y >= static_cast<long>(image.GetHeight()))
        return;
    RGBQUAD p = image.GetPixelColor(x, y, false);
    p.rgbRed = static_cast<BYTE>((p.rgbRed + targetRed) / 2);
    p.rgbGreen = static_cast<BYTE>((p.rgbGreen + targetGreen) / 2);
    p.rgbBlue = static_cast<BYTE>((p.rgbBlue + targetBlue) / 2);
    image.SetPixelColor(x, y, p, false);
}

}  // namespace

void DrawBevel(LmImage& image, int thickness, RGBQUAD c)
{
    if (!image.IsValid()) return;
    const long w = static_cast<long>(image.GetWidth());
    const long h = static_cast<long>(image.GetHeight());
    const long m = std::max(w, h);
    const int lightRed = (c.rgbRed + 255) / 2, lightGreen = (c.rgbGreen + 255) / 2, lightBlue = (c.rgbBlue + 255) / 2;
    for (long i = 0; i < thickness && i < m - i; i++) {
        for (long j = i; j <= m - i - 1; j++) {
            Tint(image, i, j, lightRed, lightGreen, lightBlue);
            Tint(image, j, i, lightRed, lightGreen, lightBlue);
        }
    }
    const int darkRed = c.rgbRed / 2, darkGreen = c.rgbGreen / 2, darkBlue = c.rgbBlue / 2;
    for (long k = 0; k < thickness && k < m - k; k++) {
        for (long step = 0, t = w - 1 - k; step < m - 2 * k; step++, t--) {
            Tint(image, w - 1 - k, t + h - w, darkRed, darkGreen, darkBlue);
            Tint(image, t, h - 1 - k, darkRed, darkGreen, darkBlue);
        }
    }
}
