// Random noise and random displacement. Both draw from the run-time library's generator in pixel
// order, so they run on one thread: the sequence is shared process-wide and the result depends
// on the order of the draws.
#include <cmath>
#include <cstdlib>

#include "lmimage.h"
#include "processing/pointops.h"

namespace {

// A fresh draw in 0..32767 mapped to -0.5 .. 0.5.
double CentredDraw() { return (std::rand() % 32768) / 32767.0 - 0.5; }

// level + trunc(shift), clamped to 0..255; any shift, infinite or not, is safe.
BYTE ShiftLevel(BYTE level, double shift)
{
    const double v = level + std::trunc(shift);
    return v <= 0 ? BYTE{0} : v >= 255 ? BYTE{255} : static_cast<BYTE>(v);
}

// The coordinate a random shift of up to radius reaches, or -1 when that is off [0, limit).
long JitteredCoordinate(long v, double radius, long limit)
{
    const double moved = v + std::trunc(CentredDraw() * 2 * radius);
    return moved >= 0 && moved < limit ? static_cast<long>(moved) : -1;
}

}  // namespace

bool LmImage::Noise(long level)
{
    if (!pDib) return false;
    const lm::PixelRegion region = lm::SelectedRegion(*this);
    const double strength = static_cast<double>(level);
    for (long y = region.bottom; y < region.top; y++) {
        info.nProgress = static_cast<int32_t>(y * 100 / region.top);
        for (long x = region.left; x < region.right; x++) {
            if (region.masked && !SelectionIsInside(x, y)) continue;
            RGBQUAD c = BlindGetPixelColor(x, y);
            c.rgbRed = ShiftLevel(c.rgbRed, CentredDraw() * strength);
            c.rgbGreen = ShiftLevel(c.rgbGreen, CentredDraw() * strength);
            c.rgbBlue = ShiftLevel(c.rgbBlue, CentredDraw() * strength);
            BlindSetPixelColor(x, y, c, false);
        }
    }
    return true;
}

bool LmImage::Jitter(long radius)
{
    if (!pDib) return false;
    LmImage result;
    result.Copy(*this, true, true, true);
    if (!result.IsValid()) {
        SetLastError("LmImage::Jitter : can't allocate the jittered image");
        return false;
    }
    const lm::PixelRegion region = lm::SelectedRegion(*this);
    const long width = static_cast<long>(GetWidth());
    const long height = static_cast<long>(GetHeight());
    const double reach = static_cast<double>(radius);
    const bool indexed = head.biClrUsed != 0;
    for (long y = region.bottom; y < region.top; y++) {
        info.nProgress = static_cast<int32_t>(y * 100 / height);
        if (info.nEscape != 0) break;
        for (long x = region.left; x < region.right; x++) {
            if (region.masked && !SelectionIsInside(x, y)) continue;
            long nx = JitteredCoordinate(x, reach, width);
            long ny = JitteredCoordinate(y, reach, height);
            if (nx < 0 || ny < 0) {
                nx = x;
                ny = y;
            }
            if (indexed) {
                result.SetPixelIndex(x, y, BlindGetPixelIndex(nx, ny));
            } else {
                result.SetPixelColor(x, y, BlindGetPixelColor(nx, ny), false);
            }
            result.AlphaSet(x, y, AlphaGet(nx, ny));
        }
    }
    if (!Transfer(result)) {
        SetLastError("LmImage::Jitter : can't replace the pixels of a borrowed image");
        return false;
    }
    return true;
}
