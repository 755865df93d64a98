// Conversions between RGB and HSL, YUV, YIQ and XYZ, one colour at a time, and the hue palette.
// A colour of another space travels in an RGBQUAD: first component in the red byte, second in
// green, third in blue. Constants and stored intermediates are single precision while the
// arithmetic runs in double precision; results are truncated, so both decide the last level of
// some results (HSL of lightness 128 gives 255, 1, 1 only this way).
#include <algorithm>
#include <cmath>

#include "lmimage.h"

namespace {

// Truncation toward zero, clamped to a level; safe for any real, however far out of range.
BYTE TruncToByte(double v)
{
    if (!(v > 0)) return 0;
    return v >= 255 ? BYTE{255} : static_cast<BYTE>(v);
}

RGBQUAD Quad(BYTE first, BYTE second, BYTE third) { return RGBQUAD{third, second, first, 0}; }

}  // namespace

RGBQUAD LmImage::RGBtoHSL(RGBQUAD c)
{
    const int r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const int lightness = ((mx + mn) * 255 + 255) / 510;
    if (mx == mn) return Quad(170, 0, static_cast<BYTE>(lightness));

    const int sum = mx + mn;
    const int delta = mx - mn;
    const int saturation = lightness <= 127 ? (delta * 255 + sum / 2) / sum
                                            : (delta * 255 + (510 - sum) / 2) / (510 - sum);
    const int rd = ((mx - r) * 42 + delta / 2) / delta;
    const int gd = ((mx - g) * 42 + delta / 2) / delta;
    const int bd = ((mx - b) * 42 + delta / 2) / delta;
    int hue;
    if (r == mx) {
        hue = bd - gd;
    } else if (g == mx) {
        hue = 85 + rd - bd;
    } else {
        hue = 170 + gd - rd;
    }
    if (hue < 0) hue += 256;
    return Quad(static_cast<BYTE>(hue % 256), static_cast<BYTE>(saturation), static_cast<BYTE>(lightness));
}

float LmImage::HueToRGB(float n1, float n2, float hue)
{
    if (hue > 360) hue -= 360;
    if (hue < 0) hue += 360;
    const double low = n1, high = n2;
    if (hue < 60) return static_cast<float>(low + (high - low) * hue * (1.0f / 60));
    if (hue < 180) return n2;
    if (hue < 240) return static_cast<float>(low + (high - low) * (240 - hue) * (1.0f / 60));
    return n1;
}

RGBQUAD LmImage::HSLtoRGB(COLORREF c) { return HSLtoRGB(RGBtoRGBQUAD(c)); }

RGBQUAD LmImage::HSLtoRGB(RGBQUAD c)
{
    const float h = static_cast<float>(c.rgbRed * static_cast<double>(1.4117647f));  // 360 / 255
    const float s = static_cast<float>(c.rgbGreen * static_cast<double>(1.0f / 255));
    const float l = static_cast<float>(c.rgbBlue * static_cast<double>(1.0f / 255));
    const double ld = l, sd = s;
    const float m2 = static_cast<float>(l <= 0.5f ? ld * (1 + sd) : ld + sd - ld * sd);
    const float m1 = static_cast<float>(2 * ld - m2);
    if (s == 0) {
        const BYTE grey = static_cast<BYTE>(ld * 255);
        return RGBQUAD{grey, grey, grey, 0};
    }
    auto level = [](float v) { return TruncToByte(static_cast<double>(v) * 255); };
    return Quad(level(HueToRGB(m1, m2, h + 120)), level(HueToRGB(m1, m2, h)), level(HueToRGB(m1, m2, h - 120)));
}

RGBQUAD LmImage::RGBtoYUV(RGBQUAD c)
{
    const double r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    const double y = std::trunc(0.114f * b + 0.587f * g + 0.299f * r);
    return Quad(TruncToByte(y), TruncToByte((b - y) * 0.565f + 128), TruncToByte((r - y) * 0.713f + 128));
}

RGBQUAD LmImage::YUVtoRGB(RGBQUAD c)
{
    const double y = c.rgbRed, u = c.rgbGreen - 128, v = c.rgbBlue - 128;
    return Quad(TruncToByte(y + 1.403f * v), TruncToByte(y - 0.344f * u - 0.714f * v), TruncToByte(y + 1.77f * u));
}

RGBQUAD LmImage::RGBtoYIQ(RGBQUAD c)
{
    const double r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    return Quad(TruncToByte(0.2992f * r + 0.5868f * g + 0.114f * b),
                TruncToByte(0.596f * r - 0.2742f * g - 0.3219f * b + 128),
                TruncToByte(0.2109f * r - 0.5229f * g + 0.312f * b + 128));
}

RGBQUAD LmImage::YIQtoRGB(RGBQUAD c)
{
    const double y = c.rgbRed, i = c.rgbGreen - 128, q = c.rgbBlue - 128;
    return Quad(TruncToByte(y + 0.956f * i + 0.621f * q), TruncToByte(y - 0.273f * i - 0.647f * q),
                TruncToByte(y - 1.104f * i + 1.701f * q));
}

RGBQUAD LmImage::RGBtoXYZ(RGBQUAD c)
{
    const double r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    // The Z row is scaled by 0.9184837 so that white stays within a byte.
    return Quad(TruncToByte(0.412453f * r + 0.35758f * g + 0.180423f * b),
                TruncToByte(0.212671f * r + 0.71516f * g + 0.072169f * b),
                TruncToByte((0.019334f * r + 0.119193f * g + 0.950227f * b) * 0.9184837f));
}

RGBQUAD LmImage::XYZtoRGB(RGBQUAD c)
{
    const double x = c.rgbRed, y = c.rgbGreen;
    const double z = c.rgbBlue * 1.088751;  // undoes the scaling of RGBtoXYZ
    return Quad(TruncToByte(3.240479f * x - 1.53715f * y - 0.498535f * z),
                TruncToByte(-0.969256f * x + 1.875992f * y + 0.041556f * z),
                TruncToByte(0.055648f * x - 0.204043f * y + 1.057311f * z));
}

void LmImage::HuePalette(float correction)
{
    RGBQUAD* palette = GetPalette();
    const DWORD count = std::min<DWORD>(GetNumColors(), 256);
    if (!palette || count < 2) return;
    const long step = 255 / static_cast<long>(count - 1);
    for (DWORD i = 0; i < count; i++) {
        // A hue far out of range (a huge correction) still wraps; NaN becomes hue 0.
        const double hue = std::fmod(std::trunc(static_cast<double>(step * i) * correction), 256.0);
        const BYTE wrapped = std::isnan(hue) ? BYTE{0} : static_cast<BYTE>(hue < 0 ? hue + 256 : hue);
        SetPaletteColor(static_cast<BYTE>(i), HSLtoRGB(Quad(wrapped, 240, 120)));
    }
}
