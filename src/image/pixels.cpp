// Checked pixel access: reads that fall back to the background outside the image, writes that
// clip, pixel blending, transparency tests, the line drawer and the colour conversions. The
// unchecked Blind forms live inline at the end of lmimage.h; the checked forms validate once and
// then use them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "image/lmimage_internal.h"
#include "lmimage.h"

namespace {

bool PointInside(const BITMAPINFOHEADER& head, long x, long y)
{
    return x >= 0 && y >= 0 && x < static_cast<long>(head.biWidth) && y < static_cast<long>(head.biHeight);
}

// Weight of the new colour in 1/256 steps. Blend factors outside 0..1 (and NaN) are clamped so
// that the float-to-integer conversion stays defined and no channel wraps around.
int BlendWeight(float blend)
{
    if (!(blend > 0.0f)) return 0;
    if (blend >= 1.0f) return 256;
    return static_cast<int>(blend * 256.0f);
}

BYTE BlendChannel(BYTE old, BYTE add, int oldWeight, int addWeight)
{
    return static_cast<BYTE>((old * oldWeight + add * addWeight) >> 8);
}

// A Bresenham walk along the major axis; the minor axis steps whenever the accumulator reaches the
// denominator. Coordinates are 64-bit so that any pair of int end points is walked without overflow.
struct LineWalk {
    int64_t major;
    int64_t minor;
    int64_t majorStep;
    int64_t minorStep;
    uint64_t denominator;
    uint64_t increment;
    uint64_t accumulator;

    void Step()
    {
        accumulator += increment;
        if (accumulator >= denominator) {
            accumulator -= denominator;
            minor += minorStep;
        }
        major += majorStep;
    }

    // The same as `steps` calls of Step(). Only called with steps > 0 on a line longer than one
    // pixel (denominator > 0); steps is at most 2^31 and the increment below 2^32, so the sum fits.
    void Skip(uint64_t steps)
    {
        const uint64_t total = accumulator + steps * increment;
        minor += minorStep * static_cast<int64_t>(total / denominator);
        accumulator = total % denominator;
        major += majorStep * static_cast<int64_t>(steps);
    }
};

// Steps until a walk along one axis enters [0, size); the maximum when it never does.
uint64_t StepsToEnter(int64_t position, int64_t step, int64_t size)
{
    if (position >= 0 && position < size) return 0;
    if (step > 0 && position < 0) return static_cast<uint64_t>(-position);
    if (step < 0 && position >= size) return static_cast<uint64_t>(position - (size - 1));
    return std::numeric_limits<uint64_t>::max();
}

}  // namespace

// ---- Reading ------------------------------------------------------------------------------------

BYTE LmImage::GetPixelIndex(long x, long y)
{
    if (!pDib || head.biClrUsed == 0) return 0;
    if (PointInside(head, x, y)) return BlindGetPixelIndex(x, y);
    if (IsTransparent()) return static_cast<BYTE>(info.nBkgndIndex);
    return PointInside(head, 0, 0) ? BlindGetPixelIndex(0, 0) : BYTE{0};
}

RGBQUAD LmImage::GetPixelColor(long x, long y, bool withAlpha)
{
    if (!pDib || !PointInside(head, x, y)) {
        // Outside the image the background answers: the transparent colour when one is set, else
        // the corner pixel (0, 0).
        if (IsTransparent()) return GetTransColor();
        return pDib && PointInside(head, 0, 0) ? GetPixelColor(0, 0, true) : info.nBkgndColor;
    }
    RGBQUAD c;
    if (head.biClrUsed) {
        c = BlindGetPixelColor(x, y);
    } else {
        const BYTE* p = static_cast<const BYTE*>(BlindGetPixelPointer(x, y));
        c = RGBQUAD{p[0], p[1], p[2], info.nBkgndColor.rgbReserved};
    }
    if (withAlpha && pAlpha) c.rgbReserved = BlindAlphaGet(x, y);
    return c;
}

BYTE LmImage::GetPixelGray(long x, long y) { return lm::GrayLevel(GetPixelColor(x, y, true)); }

// ---- Writing ------------------------------------------------------------------------------------

void LmImage::SetPixelIndex(long x, long y, BYTE i)
{
    if (!pDib || head.biClrUsed == 0 || !PointInside(head, x, y)) return;
    BlindSetPixelIndex(x, y, i);
}

void LmImage::SetPixelColor(long x, long y, RGBQUAD c, bool setAlpha)
{
    if (!pDib || !PointInside(head, x, y)) return;
    BlindSetPixelColor(x, y, c, setAlpha);
}

void LmImage::SetPixelColor(long x, long y, COLORREF c) { SetPixelColor(x, y, RGBtoRGBQUAD(c), false); }

void LmImage::BlendPixelColor(long x, long y, RGBQUAD c, float blend, bool setAlpha)
{
    if (!pDib || !PointInside(head, x, y)) return;
    const int addWeight = BlendWeight(blend);
    const int oldWeight = 256 - addWeight;
    const RGBQUAD old = BlindGetPixelColor(x, y);
    // The reserved byte is not blended: with setAlpha the plane receives c's own alpha.
    const RGBQUAD mixed{BlendChannel(old.rgbBlue, c.rgbBlue, oldWeight, addWeight),
                        BlendChannel(old.rgbGreen, c.rgbGreen, oldWeight, addWeight),
                        BlendChannel(old.rgbRed, c.rgbRed, oldWeight, addWeight), c.rgbReserved};
    SetPixelColor(x, y, mixed, setAlpha);
}

// Both end points are drawn. Only the stretch of the major axis that lies inside the image is
// walked, so far-away end points cost nothing; the pixels set are those of the full walk.
void LmImage::DrawLine(int startX, int endX, int startY, int endY, RGBQUAD c, bool setAlpha)
{
    if (!pDib) return;
    const int64_t dx = std::abs(static_cast<int64_t>(endX) - startX);
    const int64_t dy = std::abs(static_cast<int64_t>(endY) - startY);
    const int64_t sx = endX >= startX ? 1 : -1;
    const int64_t sy = endY >= startY ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int64_t majorLength = xMajor ? dx : dy;
    const int64_t minorLength = xMajor ? dy : dx;
    LineWalk walk{xMajor ? startX : startY,
                  xMajor ? startY : startX,
                  xMajor ? sx : sy,
                  xMajor ? sy : sx,
                  static_cast<uint64_t>(majorLength),
                  static_cast<uint64_t>(minorLength),
                  static_cast<uint64_t>(majorLength / 2)};
    const int64_t majorSize = xMajor ? head.biWidth : head.biHeight;

    uint64_t pixels = static_cast<uint64_t>(majorLength) + 1;
    const uint64_t skipped = StepsToEnter(walk.major, walk.majorStep, majorSize);
    if (skipped >= pixels) return;
    if (skipped > 0) walk.Skip(skipped);
    pixels -= skipped;

    for (; pixels > 0 && walk.major >= 0 && walk.major < majorSize; pixels--) {
        const int64_t x = xMajor ? walk.major : walk.minor;
        const int64_t y = xMajor ? walk.minor : walk.major;
        SetPixelColor(static_cast<long>(x), static_cast<long>(y), c, setAlpha);
        walk.Step();
    }
}

void LmImage::DrawLine(int startX, int endX, int startY, int endY, COLORREF c)
{
    DrawLine(startX, endX, startY, endY, RGBtoRGBQUAD(c), false);
}

// ---- Transparency -------------------------------------------------------------------------------

bool LmImage::IsTransparent(long x, long y)
{
    if (!pDib) return false;
    if (IsTransparent()) {
        if (head.biClrUsed) {
            if (GetPixelIndex(x, y) == info.nBkgndIndex) return true;
        } else {
            const RGBQUAD pixel = GetPixelColor(x, y, false);
            const RGBQUAD& trans = info.nBkgndColor;
            if (pixel.rgbBlue == trans.rgbBlue && pixel.rgbGreen == trans.rgbGreen &&
                pixel.rgbRed == trans.rgbRed)
                return true;
        }
    }
    return pAlpha && AlphaGet(x, y) == 0;
}

RGBQUAD LmImage::GetTransColor()
{
    if (head.biBitCount < 24 && IsTransparent()) {
        const RGBQUAD* palette = GetPalette();
        if (palette && info.nBkgndIndex < static_cast<long>(head.biClrUsed)) return palette[info.nBkgndIndex];
    }
    return info.nBkgndColor;
}

// ---- Colour conversions -------------------------------------------------------------------------

RGBQUAD LmImage::RGBtoRGBQUAD(COLORREF cr) { return RGBQUAD{GetBValue(cr), GetGValue(cr), GetRValue(cr), 0}; }

COLORREF LmImage::RGBQUADtoRGB(RGBQUAD c) { return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue); }

// Only whole 3-byte groups are swapped, so a length that is not a multiple of 3 never reaches past
// the buffer.
void LmImage::RGBtoBGR(BYTE* buffer, int length)
{
    if (!buffer || !pDib || head.biClrUsed != 0 || length <= 0) return;
    const size_t limit = std::min(static_cast<size_t>(length), static_cast<size_t>(info.dwEffWidth));
    for (size_t i = 0; i + 3 <= limit; i += 3) std::swap(buffer[i], buffer[i + 2]);
}
