// Inner pieces of the sampling layer, shared by the sampling members and by the geometric
// operations that sample once per destination pixel: defined real-to-integer conversions, byte
// clamping, a raw view of a true-colour image's rows, the integer bilinear interior path, and
// Sampler, which answers exactly what GetPixelColorInterpolated answers but keeps the common
// bilinear interior case inline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lmimage.h"

namespace lm {

// Real positions are converted to integers only after clamping to this distance, so that the
// conversion is always defined; every window that far out lies outside any image.
constexpr long kFarAway = 1L << 62;

// trunc(v), clamped to +-kFarAway; NaN gives -kFarAway.
inline long TruncClamped(double v)
{
    if (!(v > -static_cast<double>(kFarAway))) return -kFarAway;
    if (v >= static_cast<double>(kFarAway)) return kFarAway;
    return static_cast<long>(v);
}

// The cell of v: trunc(v), one less for negative v (so cell(-1.0) is -2).
inline long Cell(float v)
{
    const long t = TruncClamped(v);
    return v < 0.0f ? t - 1 : t;
}

// Clamps to 0..255 and truncates; NaN gives 0.
inline BYTE ClampToByte(float v)
{
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<BYTE>(v);
}

// Read access to the rows and alpha plane of a 24-bit image; bits is null for anything else.
struct TrueColourView {
    const BYTE* bits = nullptr;
    std::size_t stride = 0;
    const BYTE* alpha = nullptr;  // null without an alpha plane
    long width = 0;
    long height = 0;

    const BYTE* Pixel(long x, long y) const
    {
        return bits + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
    }
    const BYTE* AlphaAt(long x, long y) const
    {
        return alpha + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
    }
};

TrueColourView ViewOf(LmImage& image);

// The three bytes of a true-colour pixel as blue | green << 8 | red << 16.
inline uint32_t PackedPixel(const BYTE* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16); }

// The four 8-bit weights of a bilinear sample whose position lies ax / 256 of a pixel right of
// its cell and ay / 256 above it (ax, ay in 0..255). They sum to 256, so no clamping is needed.
struct BilinearWeights {
    uint32_t w00, w10, w01, w11;
};

inline BilinearWeights BilinearWeightsOf(uint32_t ax, uint32_t ay)
{
    const uint32_t w11 = (ax * ay) >> 8;
    const uint32_t w01 = ay - w11;
    return BilinearWeights{256 - w01 - ax, ax - w11, w01, w11};
}

// Blue, green and red of the weighted pixels p00 and p01 and their right neighbours. Blue and
// red are weighted together in two 16-bit lanes of one word: no lane sum exceeds 255 x 256, so
// the lanes never carry into each other.
inline RGBQUAD BilinearBlend(const BYTE* p00, const BYTE* p01, const BilinearWeights& w)
{
    const uint32_t c00 = PackedPixel(p00), c10 = PackedPixel(p00 + 3);
    const uint32_t c01 = PackedPixel(p01), c11 = PackedPixel(p01 + 3);
    constexpr uint32_t kBlueRed = 0x00FF00FF;
    const uint32_t blueRed = (c00 & kBlueRed) * w.w00 + (c10 & kBlueRed) * w.w10 + (c01 & kBlueRed) * w.w01 +
                             (c11 & kBlueRed) * w.w11;
    const uint32_t green = ((c00 >> 8) & 0xFF) * w.w00 + ((c10 >> 8) & 0xFF) * w.w10 + ((c01 >> 8) & 0xFF) * w.w01 +
                           ((c11 >> 8) & 0xFF) * w.w11;
    return RGBQUAD{static_cast<BYTE>(blueRed >> 8), static_cast<BYTE>(green >> 8), static_cast<BYTE>(blueRed >> 24), 0};
}

// The weight (0..255) of the upper or right pixel of a sample at v in cell vi.
inline uint32_t BilinearFraction(float v, long vi) { return static_cast<uint32_t>((v - static_cast<float>(vi)) * 256.0f); }

// Bilinear sample with 8-bit integer weights; the caller has checked that (xi, yi) = cells of
// (x, y) and (xi + 1, yi + 1) are inside.
inline RGBQUAD BilinearInterior(const TrueColourView& view, float x, float y, long xi, long yi)
{
    const BilinearWeights w = BilinearWeightsOf(BilinearFraction(x, xi), BilinearFraction(y, yi));
    const BYTE* p00 = view.Pixel(xi, yi);
    RGBQUAD c = BilinearBlend(p00, p00 + view.stride, w);
    if (view.alpha) {
        const BYTE* a00 = view.AlphaAt(xi, yi);
        const BYTE* a01 = a00 + view.width;
        c.rgbReserved = static_cast<BYTE>((a00[0] * w.w00 + a00[1] * w.w10 + a01[0] * w.w01 + a01[1] * w.w11) >> 8);
    }
    return c;
}

// One axis of an averaging rectangle from low to high: the first and last pixel it touches and
// how much of each it covers. A missed pixel is one the rectangle does not reach at all.
struct AreaAxis {
    long first = 0;
    long last = 0;
    float firstCover = 0;
    float lastCover = 0;
    bool firstMissed = false;
    bool lastMissed = false;
    float extent = 0;  // high - low
};

AreaAxis AreaAxisOf(float low, float high);

// The pixel-exact mean colour of the rectangle spanned by two axes (both wider than a pixel)
// lying inside a true-colour image, read straight from its rows. The same sums, in the same
// order, as GetAreaColorInterpolated.
RGBQUAD AreaColourInterior(const TrueColourView& view, const AreaAxis& ax, const AreaAxis& ay);

// Samples one image with fixed method, overflow and fill. Read-only, so any number of threads
// may use one Sampler at the same time while nothing changes the image.
class Sampler {
public:
    Sampler(LmImage& image, LmImage::InterpolationMethod interp, LmImage::OverflowMethod overflow,
            RGBQUAD* fill)
        : m_image(image), m_interp(interp), m_overflow(overflow), m_fill(fill),
          m_view(ViewOf(image)),
          m_bilinearInline(m_view.bits && m_view.width < kExactFloatLimit && m_view.height < kExactFloatLimit &&
                           (interp == LmImage::imBilinear || interp < LmImage::imNearest ||
                            interp > LmImage::imCatmullRom)),
          m_lastX(static_cast<float>(m_view.width - 1)), m_lastY(static_cast<float>(m_view.height - 1)),
          m_width(static_cast<float>(m_view.width)), m_height(static_cast<float>(m_view.height)),
          m_plainOutside(overflow < LmImage::omWrap || overflow > LmImage::omMirror),
          m_outsideColour(image.GetPixelColorWithOverflow(-999, -999, overflow, fill))
    {
    }

    RGBQUAD At(float x, float y) const
    {
        if (m_bilinearInline) {
            // For x >= 0 the cell is trunc(x), and cell(x) + 1 < W exactly when x < W - 1.
            if (x >= 0.0f && y >= 0.0f && x < m_lastX && y < m_lastY)
                return BilinearInterior(m_view, x, y, static_cast<long>(x), static_cast<long>(y));
            // The window lies wholly outside when cell(x) < -1 (x <= -1) or cell(x) >= W (x >= W).
            if (m_plainOutside && (x <= -1.0f || y <= -1.0f || x >= m_width || y >= m_height))
                return m_outsideColour;
        }
        return m_image.GetPixelColorInterpolated(x, y, m_interp, m_overflow, m_fill);
    }

private:
    LmImage& m_image;
    LmImage::InterpolationMethod m_interp;
    LmImage::OverflowMethod m_overflow;
    RGBQUAD* m_fill;
    // Sizes below this are exact as floats, which the inline test relies on.
    static constexpr long kExactFloatLimit = 1L << 24;

    TrueColourView m_view;
    bool m_bilinearInline;
    float m_lastX;
    float m_lastY;
    float m_width;
    float m_height;
    // Methods whose far-outside answer is one colour (not a tiling of the image), and that colour.
    bool m_plainOutside;
    RGBQUAD m_outsideColour;
};

}  // namespace lm
