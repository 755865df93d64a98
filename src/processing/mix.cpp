// Mixing a second image into this one pixel by pixel (ten operations: saturating sums and
// differences, bitwise operations, keyed copies and blend by the destination's transparent
// colour, and compositing by the source's alpha), and pasting one image onto another. Every pixel
// goes through the checked accessors, so any depth, offset and selection works and no buffers are
// allocated.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lmimage.h"

namespace {

// Images are far smaller than this, so offsets beyond it act alike; clamping them keeps every sum
// of an offset and a coordinate in range.
constexpr long kFarOffset = 1L << 40;

long ClampOffset(long offset) { return std::clamp(offset, -kFarOffset, kFarOffset); }

bool SameColour(const RGBQUAD& a, const RGBQUAD& b) { return std::memcmp(&a, &b, sizeof(RGBQUAD)) == 0; }

// Applies a byte operation to blue, green and red, and to the reserved (alpha) byte when asked.
template <class ByteOp>
RGBQUAD PerChannel(const RGBQUAD& d, const RGBQUAD& s, bool withAlpha, ByteOp op)
{
    RGBQUAD r = d;
    r.rgbBlue = op(d.rgbBlue, s.rgbBlue);
    r.rgbGreen = op(d.rgbGreen, s.rgbGreen);
    r.rgbRed = op(d.rgbRed, s.rgbRed);
    if (withAlpha) r.rgbReserved = op(d.rgbReserved, s.rgbReserved);
    return r;
}

// Blend of D and S by the distance of D from the transparent colour: S at distance 0, D from 17 on.
RGBQUAD SourceBlend(const RGBQUAD& d, const RGBQUAD& s, const RGBQUAD& t)
{
    if (SameColour(d, t)) return s;
    const int distance = (std::abs(d.rgbRed - t.rgbRed) + std::abs(d.rgbGreen - t.rgbGreen) +
                          std::abs(d.rgbBlue - t.rgbBlue)) / 3;
    if (distance >= 17) return d;
    auto blend = [distance](BYTE dc, BYTE sc) {
        const double v = dc * distance * 0.0625 + sc * (16 - distance) * 0.0625;
        return static_cast<BYTE>(std::clamp(static_cast<int>(v), 0, 255));
    };
    RGBQUAD r = d;  // the blended pixel keeps the destination's alpha
    r.rgbBlue = blend(d.rgbBlue, s.rgbBlue);
    r.rgbGreen = blend(d.rgbGreen, s.rgbGreen);
    r.rgbRed = blend(d.rgbRed, s.rgbRed);
    return r;
}

}  // namespace

void LmImage::Mix(LmImage& source, ImageOpType op, long offsetX, long offsetY, bool mixAlpha)
{
    if (!pDib || !source.IsValid()) return;
    offsetX = ClampOffset(offsetX);
    offsetY = ClampOffset(offsetY);
    const long long w = std::min<long long>(head.biWidth, static_cast<long long>(source.GetWidth()) - offsetX);
    const long long h = std::min<long long>(head.biHeight, static_cast<long long>(source.GetHeight()) - offsetY);
    if (w <= 0 || h <= 0) return;
    const bool withAlpha = mixAlpha && source.AlphaIsValid();
    if (withAlpha && !pAlpha) AlphaCreate();
    const RGBQUAD t = GetTransColor();
    const long height = head.biHeight;

    // Rows and columns before these have no source pixel and stay as they are.
    const long firstX = std::max(0L, -offsetX), firstY = std::max(0L, -offsetY);
    for (long y = firstY; y < h; y++) {
        info.nProgress = static_cast<int32_t>(static_cast<long long>(y) * 100 / height);
        if (info.nEscape != 0) return;
        for (long x = firstX; x < w; x++) {
            const long sx = x + offsetX, sy = y + offsetY;
            if (!SelectionIsInside(x, y) || !source.SelectionIsInside(sx, sy)) continue;
            const RGBQUAD d = GetPixelColor(x, y, true);
            const RGBQUAD s = source.GetPixelColor(sx, sy, true);
            RGBQUAD r;
            switch (op) {
            case OpAdd:
                r = PerChannel(d, s, withAlpha, [](int a, int b) { return static_cast<BYTE>(std::min(255, a + b)); });
                break;
            case OpAnd:
                r = PerChannel(d, s, withAlpha, [](int a, int b) { return static_cast<BYTE>(a & b); });
                break;
            case OpXor:
                r = PerChannel(d, s, withAlpha, [](int a, int b) { return static_cast<BYTE>(a ^ b); });
                break;
            case OpOr:
                r = PerChannel(d, s, withAlpha, [](int a, int b) { return static_cast<BYTE>(a | b); });
                break;
            case OpMask:
                r = (s.rgbBlue || s.rgbGreen || s.rgbRed) ? d : t;
                break;
            case OpSrcCopy:
                r = SameColour(d, t) ? s : d;
                break;
            case OpDstCopy:
                r = SameColour(s, t) ? d : s;
                break;
            case OpSub:
                r = PerChannel(d, s, withAlpha, [](int a, int b) { return static_cast<BYTE>(std::max(0, a - b)); });
                break;
            case OpSrcBlend:
                r = SourceBlend(d, s, t);
                break;
            case OpScreen: {
                int a = 0;
                if (source.IsTransparent(sx, sy)) {
                    r = d;
                } else if (source.AlphaIsValid()) {
                    a = (source.AlphaGet(sx, sy) * (source.AlphaGetMax() + 1)) >> 8;
                    if (a == 0) {
                        r = d;
                    } else if (a == 255) {
                        r = s;
                    } else {
                        r = d;
                        r.rgbBlue = static_cast<BYTE>((s.rgbBlue * a + d.rgbBlue * (255 - a)) >> 8);
                        r.rgbGreen = static_cast<BYTE>((s.rgbGreen * a + d.rgbGreen * (255 - a)) >> 8);
                        r.rgbRed = static_cast<BYTE>((s.rgbRed * a + d.rgbRed * (255 - a)) >> 8);
                    }
                } else {
                    r = s;
                    a = 255;
                }
                if (withAlpha) r.rgbReserved = static_cast<BYTE>((a * (d.rgbReserved + 1)) >> 8);
                break;
            }
            default:
                return;
            }
            SetPixelColor(x, y, r, withAlpha);
        }
    }
}

void LmImage::MixFrom(LmImage& source, long offsetX, long offsetY)
{
    if (!pDib || !source.IsValid()) return;
    offsetX = ClampOffset(offsetX);
    offsetY = ClampOffset(offsetY);
    const RGBQUAD t = source.GetTransColor();
    const long long width = static_cast<long long>(source.GetWidth());
    const long long height = static_cast<long long>(source.GetHeight());
    // Only the source pixels that land inside this image can change it.
    const long long firstX = std::max(0LL, -static_cast<long long>(offsetX));
    const long long lastX = std::min(width, static_cast<long long>(head.biWidth) - offsetX);
    const long long firstY = std::max(0LL, -static_cast<long long>(offsetY));
    const long long lastY = std::min(height, static_cast<long long>(head.biHeight) - offsetY);
    for (long long x = firstX; x < lastX; x++) {
        for (long long y = firstY; y < lastY; y++) {
            const RGBQUAD s = source.GetPixelColor(static_cast<long>(x), static_cast<long>(y), true);
            if (!SameColour(s, t)) SetPixelColor(static_cast<long>(x + offsetX), static_cast<long>(y + offsetY), s, false);
        }
    }
}
