// The sampling layer: where outside positions map (overflow), the colour at an integer position
// inside or outside, the colour at a real position by sixteen interpolation methods, and the
// mean colour of a rectangle. Interior windows of true-colour images are read straight from
// the rows; everything else goes tap by tap through GetPixelColorWithOverflow. Both paths use
// the same weights and the same rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lmimage.h"
#include "processing/sampling.h"

namespace {

// The outside colour used when the caller passes no fill: white, fully transparent (RGBQUAD order
// is blue, green, red, reserved).
constexpr RGBQUAD kWhiteTransparent{255, 255, 255, 0};

// Values outside the range omColor..omMirror become omColor, so the switches below only meet
// methods they name.
LmImage::OverflowMethod NormalisedOverflow(LmImage::OverflowMethod overflow)
{
    return (overflow >= LmImage::omColor && overflow <= LmImage::omMirror) ? overflow
                                                                            : LmImage::omColor;
}

// Values outside imNearest..imCatmullRom become imBilinear.
LmImage::InterpolationMethod NormalisedInterpolation(LmImage::InterpolationMethod interp)
{
    return (interp >= LmImage::imNearest && interp <= LmImage::imCatmullRom) ? interp
                                                                               : LmImage::imBilinear;
}

// The kernel of a 4 x 4 method at distance t (tap position minus sample position).
float KernelOf(LmImage::InterpolationMethod interp, float t)
{
    // Only methods sampled through a kernel window are listed. imNearest and imBilinear return
    // before KernelOf is called, and would get 0 here. Lanczos is evaluated with a radius of 6,
    // the reach ReachOf gives it.
    switch (interp) {
    case LmImage::imBSpline: return LmImage::KernelBSpline(t);
    case LmImage::imBicubic: return LmImage::KernelCubic(t);
    case LmImage::imBicubic2: return LmImage::KernelGeneralizedCubic(t, -0.5f);
    case LmImage::imBox: return LmImage::KernelBox(t);
    case LmImage::imHermite: return LmImage::KernelHermite(t);
    case LmImage::imHamming: return LmImage::KernelHamming(t);
    case LmImage::imSinc: return LmImage::KernelSinc(t);
    case LmImage::imBlackman: return LmImage::KernelBlackman(t);
    case LmImage::imBessel: return LmImage::KernelBessel(t);
    case LmImage::imGaussian: return LmImage::KernelGaussian(t);
    case LmImage::imQuadratic: return LmImage::KernelQuadratic(t);
    case LmImage::imMitchell: return LmImage::KernelMitchell(t);
    case LmImage::imCatmullRom: return LmImage::KernelCatrom(t);
    case LmImage::imLanczos: return LmImage::KernelLanczosSinc(t, 6.0f);
    default: return 0.0f;
    }
}

// How far a method's window reaches before and after the sample's cell.
struct Reach {
    int before;
    int after;
};

// The window runs from cell - before to cell + after, so it has before + after + 1 taps: 2 for
// bilinear, 12 for Lanczos and 4 for every other method, which is why kMaxTaps below is 12.
Reach ReachOf(LmImage::InterpolationMethod interp)
{
    if (interp == LmImage::imBilinear) return {0, 1};
    if (interp == LmImage::imLanczos) return {5, 6};
    return {1, 2};
}

// Running sums of the four channels of a weighted colour sum.
struct ColourSum {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    // Each channel byte is scaled by weight. Nothing is rounded until Clamped.
    void Add(float weight, BYTE b, BYTE g, BYTE r, BYTE a)
    {
        red += weight * r;
        green += weight * g;
        blue += weight * b;
        alpha += weight * a;
    }

    // The same arithmetic as LmImage::AddAveragingCont.
    void Add(float weight, const RGBQUAD& c) { Add(weight, c.rgbBlue, c.rgbGreen, c.rgbRed, c.rgbReserved); }

    // Each channel goes through ClampToByte. Alpha is forced to 0 when the image has no alpha
    // plane, so a stray alpha sum never reaches an image without one.
    RGBQUAD Clamped(bool withAlpha) const
    {
        return RGBQUAD{lm::ClampToByte(blue), lm::ClampToByte(green), lm::ClampToByte(red),
                       withAlpha ? lm::ClampToByte(alpha) : BYTE{0}};
    }

    // Dividing by surface, the covered area, turns the weighted sums into a mean, which is then
    // clamped as in Clamped.
    RGBQUAD Mean(float surface, bool withAlpha) const
    {
        return ColourSum{red / surface, green / surface, blue / surface, alpha / surface}.Clamped(withAlpha);
    }
};

// Integer sums for averages whose weights are all whole numbers.
struct WholeSum {
    // Each field adds weight x channel. AreaSum uses this only when every weight is 0 or 1.
    int64_t red = 0;
    int64_t green = 0;
    int64_t blue = 0;
    int64_t alpha = 0;

    void Add(int weight, const RGBQUAD& c)
    {
        red += weight * c.rgbRed;
        green += weight * c.rgbGreen;
        blue += weight * c.rgbBlue;
        alpha += weight * c.rgbReserved;
    }
};

// Separable kernel window of N x N taps read straight from the rows.
template <int N>
ColourSum KernelWindowInterior(const lm::TrueColourView& view, long x0, long y0, const float* wx,
                               const float* wy)
{
    // Sums row by row, then column by column, with coefficient wy[r] * wx[c]. This is the same
    // order and the same products as the tap-by-tap loop in GetPixelColorInterpolated, so both
    // paths give identical float sums.
    ColourSum sum;
    for (int r = 0; r < N; r++) {
        // Pixels are 3 bytes (blue, green, red), and the alpha plane has 1 byte per pixel. Without
        // an alpha plane the alpha channel sums zeros.
        const BYTE* p = view.Pixel(x0, y0 + r);
        const BYTE* a = view.alpha ? view.AlphaAt(x0, y0 + r) : nullptr;
        for (int c = 0; c < N; c++) {
            const float coeff = wy[r] * wx[c];
            sum.Add(coeff, p[3 * c], p[3 * c + 1], p[3 * c + 2], a ? a[c] : BYTE{0});
        }
    }
    return sum;
}

// Adds the pixels of an averaging rectangle in their fixed order: the four corner pixels, the
// partial bottom and top rows, the partial left and right columns, then the whole inside.
template <class Sum, class Weight, class Fetch>
void AddAreaPixels(Sum& sum, const lm::AreaAxis& ax, const lm::AreaAxis& ay, Weight wa, Weight ha,
                   Weight wb, Weight hb, Fetch&& fetch)
{
    // Float addition is not associative. Because the interior fetch and the overflow fetch share
    // this single order, their results stay equal. Corners take the product of two covered pieces,
    // edge rows and columns take one piece, and inside pixels take 1.
    const long xa = ax.first, xb = ax.last, ya = ay.first, yb = ay.last;
    sum.Add(ha * wa, fetch(xa, ya));
    sum.Add(wb * ha, fetch(xb, ya));
    sum.Add(hb * wa, fetch(xa, yb));
    sum.Add(hb * wb, fetch(xb, yb));
    for (long x = xa + 1; x < xb; x++) {
        sum.Add(ha, fetch(x, ya));
        sum.Add(hb, fetch(x, yb));
    }
    for (long y = ya + 1; y < yb; y++) {
        sum.Add(wa, fetch(xa, y));
        sum.Add(wb, fetch(xb, y));
    }
    for (long y = ya + 1; y < yb; y++)
        for (long x = xa + 1; x < xb; x++) sum.Add(Weight(1), fetch(x, y));
}

// The weighted sums of a rectangle wider and higher than a pixel. The corner weights come from
// the corner pixels' covered pieces, which are empty as a whole when either axis misses.
template <class Fetch>
ColourSum AreaSum(const lm::AreaAxis& ax, const lm::AreaAxis& ay, Fetch&& fetch)
{
    // A missed first pixel on either axis zeroes both wa and ha, which drops the whole first row
    // and first column together. The last row and column behave the same way.
    const bool missA = ax.firstMissed || ay.firstMissed;
    const bool missB = ax.lastMissed || ay.lastMissed;
    const float wa = missA ? 0.0f : ax.firstCover, ha = missA ? 0.0f : ay.firstCover;
    const float wb = missB ? 0.0f : ax.lastCover, hb = missB ? 0.0f : ay.lastCover;
    auto whole = [](float v) { return v == 0.0f || v == 1.0f; };
    // On each axis, last - first + 2 bounds the pixels visited. Each pixel adds at most 255 per
    // channel, so the test admits squares of up to 180 pixels a side: 181 x 181 x 510 = 16708110,
    // just under 2^24.
    const double taps = (ax.last - ax.first + 2.0) * (ay.last - ay.first + 2.0);
    // With whole weights every partial float sum is an integer below 2^24, held exactly, so
    // integer sums give the same result, faster.
    if (whole(wa) && whole(ha) && whole(wb) && whole(hb) && taps * 2 * 255 < 16777216.0) {
        WholeSum sum;
        // The casts are exact because each weight is 0 or 1.
        AddAreaPixels(sum, ax, ay, int(wa), int(ha), int(wb), int(hb), fetch);
        return ColourSum{float(sum.red), float(sum.green), float(sum.blue), float(sum.alpha)};
    }
    ColourSum sum;
    AddAreaPixels(sum, ax, ay, wa, ha, wb, hb, fetch);
    return sum;
}

// Pixel p is the unit square centred on p, the same convention AreaAxisOf's cover lambda uses.
LmRect2 PixelSquare(long x, long y)
{
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    return LmRect2(fx - 0.5f, fy - 0.5f, fx + 0.5f, fy + 0.5f);
}

}  // namespace

namespace lm {

// An image that is not a valid, non-indexed 24-bit image gives the view as default-constructed,
// and callers test view.bits before reading. view.alpha is checked at each use, so an image
// without an alpha plane reads alpha as 0.
TrueColourView ViewOf(LmImage& image)
{
    TrueColourView view;
    if (!image.IsValid() || image.IsIndexed() || image.GetBpp() != 24) return view;
    view.bits = image.GetBits(0);
    view.stride = image.GetEffWidth();
    view.alpha = image.AlphaGetPointer(0, 0);
    view.width = static_cast<long>(image.GetWidth());
    view.height = static_cast<long>(image.GetHeight());
    return view;
}

AreaAxis AreaAxisOf(float low, float high)
{
    AreaAxis axis;
    // first and last are the pixels that hold low and high, with pixel p spanning p - 0.5 to p +
    // 0.5.
    axis.first = TruncClamped(low + 0.5f);
    axis.last = TruncClamped(high + 0.5f);
    axis.extent = high - low;
    // The covered piece of pixel p, measured as LmRect2::CrossSection measures it.
    auto cover = [&](long p, float& covered, bool& missed) {
        const float centre = static_cast<float>(p);
        const float from = std::max(low, centre - 0.5f);
        const float to = std::min(high, centre + 0.5f);
        missed = from > to;
        covered = to - from;
    };
    cover(axis.first, axis.firstCover, axis.firstMissed);
    cover(axis.last, axis.lastCover, axis.lastMissed);
    return axis;
}

RGBQUAD AreaColourInterior(const TrueColourView& view, const AreaAxis& ax, const AreaAxis& ay)
{
    // Reads blue, green and red straight from the row bytes. The caller has checked that every
    // pixel from first to last lies inside the image.
    const ColourSum sum = AreaSum(ax, ay, [&](long x, long y) {
        const BYTE* p = view.Pixel(x, y);
        return RGBQUAD{p[0], p[1], p[2], view.alpha ? *view.AlphaAt(x, y) : BYTE{0}};
    });
    // The divisor is the exact area, extent x extent, which the covered weights add up to, so the
    // result is a true mean.
    return sum.Mean(ay.extent * ax.extent, view.alpha != nullptr);
}

}  // namespace lm

// ---- Overflow ---------------------------------------------------------------------------------

void LmImage::OverflowCoordinates(long& x, long& y, OverflowMethod overflow)
{
    // Empty images and positions already inside are left unchanged. omColor, omBackground and
    // omTransparent fall to default and leave outside positions as they are.
    const long w = head.biWidth;
    const long h = head.biHeight;
    if (w < 1 || h < 1) return;
    if (x >= 0 && x < w && y >= 0 && y < h) return;
    // Negation through unsigned arithmetic stays defined for the most negative long.
    auto magnitude = [](long v) { return 0UL - static_cast<unsigned long>(v); };
    // The % operator truncates toward zero, so a negative remainder is shifted up: x = -1 with w =
    // 10 gives 9.
    auto wrap = [](long v, long size) {
        v %= size;
        return v < 0 ? v + size : v;
    };
    // With a size of 10: below zero, -1 gives 1 and -10 gives 0; at or above size, 10 gives 9 and
    // 12 gives 7.
    auto mirror = [&](long v, long size) {
        if (v < 0) return static_cast<long>(magnitude(v) % static_cast<unsigned long>(size));
        if (v >= size) return size - (v % size) - 1;
        return v;
    };
    switch (overflow) {
    case omWrap:
        x = wrap(x, w);
        y = wrap(y, h);
        break;
    case omRepeat:
        // Clamps each coordinate to the nearest edge pixel.
        x = x < 0 ? 0 : (x >= w ? w - 1 : x);
        y = y < 0 ? 0 : (y >= h ? h - 1 : y);
        break;
    case omMirror:
        x = mirror(x, w);
        y = mirror(y, h);
        break;
    default:
        break;
    }
}

void LmImage::OverflowCoordinates(float& x, float& y, OverflowMethod overflow)
{
    const float w = static_cast<float>(head.biWidth);
    const float h = static_cast<float>(head.biHeight);
    if (!(w >= 1.0f && h >= 1.0f)) return;
    if (x >= 0.0f && x < w && y >= 0.0f && y < h) return;
    // fmod keeps the sign of v, hence the shift: -0.5 with size 10 gives 9.5.
    auto wrap = [](float v, float size) {
        v = std::fmod(v, size);
        return v < 0.0f ? v + size : v;
    };
    // Clamps to 0..size - 1, so 9.5 with size 10 becomes 9. Both axes are mapped whenever either
    // one is outside, so an in-range coordinate between size - 1 and size is clamped too.
    auto repeat = [](float v, float size) {
        if (v <= 0.0f) v = 0.0f;
        if (v >= size - 1.0f) v = size - 1.0f;
        return v;
    };
    // -2.5 becomes 2.5, and 10.5 with size 10 becomes 10 - (0.5 + 1) = 8.5.
    auto mirror = [](float v, float size) {
        if (v < 0.0f) return std::fmod(-v, size);
        if (v >= size) return size - (std::fmod(v, size) + 1.0f);
        return v;
    };
    switch (overflow) {
    case omWrap:
        x = wrap(x, w);
        y = wrap(y, h);
        break;
    case omRepeat:
        x = repeat(x, w);
        y = repeat(y, h);
        break;
    case omMirror:
        x = mirror(x, w);
        y = mirror(y, h);
        break;
    default:
        break;
    }
}

RGBQUAD LmImage::GetPixelColorWithOverflow(long x, long y, OverflowMethod overflow, RGBQUAD* fill)
{
    // pDib is tested before IsInside, so an image without pixels never reaches the blind read.
    if (pDib && IsInside(x, y)) return BlindGetPixelColor(x, y);
    // The caller's fill, or white transparent, is returned by every outside case that has no
    // colour of its own.
    const RGBQUAD c = fill ? *fill : kWhiteTransparent;
    if (!pDib) return c;
    switch (overflow) {
    case omBackground:
        // An nBkgndIndex of -1 means no background is set. Images of 24 bits or more keep the
        // colour itself in nBkgndColor, others look it up in the palette, and an index outside
        // biClrUsed gives transparent black.
        if (info.nBkgndIndex == -1) return c;
        if (head.biBitCount >= 24) return info.nBkgndColor;
        if (info.nBkgndIndex < 0 || info.nBkgndIndex >= static_cast<long>(head.biClrUsed))
            return RGBQUAD{0, 0, 0, 0};  // no such palette entry
        return GetPalette()[info.nBkgndIndex];
    case omTransparent:
        // With an alpha plane, the fill colour is returned with alpha 0. Otherwise the transparent
        // colour is returned when a background index is set, and the fill when none is.
        if (pAlpha) return RGBQUAD{c.rgbBlue, c.rgbGreen, c.rgbRed, 0};
        if (info.nBkgndIndex >= 0) return GetTransColor();
        return c;
    case omWrap:
    case omRepeat:
    case omMirror:
        // The coordinates are mapped into the image before the unchecked read.
        OverflowCoordinates(x, y, overflow);
        return BlindGetPixelColor(x, y);
    default:
        return c;
    }
}

// ---- Point interpolation ------------------------------------------------------------------------

RGBQUAD LmImage::GetPixelColorInterpolated(float x, float y, InterpolationMethod interp,
                                           OverflowMethod overflow, RGBQUAD* fill)
{
    overflow = NormalisedOverflow(overflow);
    interp = NormalisedInterpolation(interp);
    // A missing image or a non-finite coordinate gets the overflow colour of (-1, -1), a position
    // outside every image.
    if (!pDib || !std::isfinite(x) || !std::isfinite(y))
        return GetPixelColorWithOverflow(-1, -1, overflow, fill);
    // Rounds to the nearest pixel by adding 0.5 before TruncClamped.
    if (interp == imNearest)
        return GetPixelColorWithOverflow(lm::TruncClamped(x + 0.5f), lm::TruncClamped(y + 0.5f),
                                         overflow, fill);

    const long w = head.biWidth;
    const long h = head.biHeight;
    long xi = lm::Cell(x);
    long yi = lm::Cell(y);
    // xi and yi are the sample's cells, and the window covers xi - before to xi + after on each
    // axis.
    const Reach reach = ReachOf(interp);
    // Example: Lanczos on a 10-pixel-wide image with xi = 15 has 15 - 5 = 10 >= w, so no tap lands
    // inside.
    if (xi + reach.after < 0 || xi - reach.before >= w || yi + reach.after < 0 ||
        yi - reach.before >= h) {
        // A window wholly outside: the plain overflow colour, not a blend with edge pixels;
        // tiling methods sample at the mapped position instead.
        if (overflow <= omTransparent) return GetPixelColorWithOverflow(-999, -999, overflow, fill);
        // After mapping, the window may still cross an edge. Its outside taps then go through
        // GetPixelColorWithOverflow.
        OverflowCoordinates(x, y, overflow);
        xi = lm::Cell(x);
        yi = lm::Cell(y);
    }
    const bool trueColour = !IsIndexed();

    if (interp == imBilinear) {
        // When both columns xi and xi + 1 and both rows yi and yi + 1 are inside, BilinearInterior
        // reads the rows directly.
        if (trueColour && xi >= 0 && xi + 1 < w && yi >= 0 && yi + 1 < h)
            return lm::BilinearInterior(lm::ViewOf(*this), x, y, xi, yi);
        const float fx = x - static_cast<float>(xi);
        const float fy = y - static_cast<float>(yi);
        // Worked weights: with fx 0.25 and fy 0.5, d is 0.125, w11 is 0.125, w10 is 0.125, w01 is
        // 0.375 and w00 is 1 - 0.25 - 0.375 = 0.375, summing to 1.
        const float d = fx * fy;
        const float w11 = d;
        const float w10 = fx - d;
        const float w01 = fy - d;
        const float w00 = 1.0f - fx - (fy - d);
        // Each corner goes through the overflow method, so a window crossing the edge blends edge
        // pixels with outside colours.
        const RGBQUAD c00 = GetPixelColorWithOverflow(xi, yi, overflow, fill);
        const RGBQUAD c10 = GetPixelColorWithOverflow(xi + 1, yi, overflow, fill);
        const RGBQUAD c01 = GetPixelColorWithOverflow(xi, yi + 1, overflow, fill);
        const RGBQUAD c11 = GetPixelColorWithOverflow(xi + 1, yi + 1, overflow, fill);
        auto mix = [&](BYTE RGBQUAD::*channel) {
            return lm::ClampToByte(w00 * (c00.*channel) + w10 * (c10.*channel) +
                                   w01 * (c01.*channel) + w11 * (c11.*channel));
        };
        // Alpha is blended only when the image has an alpha plane; otherwise it is 0.
        return RGBQUAD{mix(&RGBQUAD::rgbBlue), mix(&RGBQUAD::rgbGreen), mix(&RGBQUAD::rgbRed),
                       pAlpha ? mix(&RGBQUAD::rgbReserved) : BYTE{0}};
    }

    // Kernel methods: the weights are computed once per call, then applied to every tap.
    constexpr int kMaxTaps = 12;
    // 4 taps for most methods and 12 for Lanczos, both within the kMaxTaps arrays.
    const int taps = reach.before + reach.after + 1;
    float wx[kMaxTaps];
    float wy[kMaxTaps];
    const long x0 = xi - reach.before;
    const long y0 = yi - reach.before;
    // Tap k sits at x0 + k, and its weight is the kernel at the signed distance from the sample.
    for (int k = 0; k < taps; k++) {
        wx[k] = KernelOf(interp, static_cast<float>(x0 + k) - x);
        wy[k] = KernelOf(interp, static_cast<float>(y0 + k) - y);
    }
    ColourSum sum;
    // The fast path needs the whole window inside a true-colour image. taps is 4 or 12, as ReachOf
    // allows, matching the two instantiations.
    if (trueColour && x0 >= 0 && xi + reach.after < w && y0 >= 0 && yi + reach.after < h) {
        const lm::TrueColourView view = lm::ViewOf(*this);
        sum = taps == 4 ? KernelWindowInterior<4>(view, x0, y0, wx, wy)
                        : KernelWindowInterior<12>(view, x0, y0, wx, wy);
    } else {
        // Uses the same order and products as KernelWindowInterior, so crossing the edge changes
        // only where taps come from, not the arithmetic.
        for (int r = 0; r < taps; r++) {
            for (int c = 0; c < taps; c++) {
                const RGBQUAD tap = GetPixelColorWithOverflow(x0 + c, y0 + r, overflow, fill);
                sum.Add(wy[r] * wx[c], tap.rgbBlue, tap.rgbGreen, tap.rgbRed, tap.rgbReserved);
            }
        }
    }
    return sum.Clamped(pAlpha != nullptr);
}

// ---- Area averaging -----------------------------------------------------------------------------

void LmImage::AddAveragingCont(const RGBQUAD& color, float weight, float& red, float& green,
                               float& blue, float& alpha)
{
    // Adds a weighted colour to four running sums, with the same arithmetic as ColourSum::Add. The
    // last loop of GetAreaColorInterpolated uses it.
    red += weight * color.rgbRed;
    green += weight * color.rgbGreen;
    blue += weight * color.rgbBlue;
    alpha += weight * color.rgbReserved;
}

RGBQUAD LmImage::GetAreaColorInterpolated(float xc, float yc, float w, float h,
                                          InterpolationMethod interp, OverflowMethod overflow,
                                          RGBQUAD* fill)
{
    overflow = NormalisedOverflow(overflow);
    // A rectangle no bigger than a pixel in both directions becomes a point sample; interp is
    // normalised inside GetPixelColorInterpolated.
    if (w <= 1.0f && h <= 1.0f) return GetPixelColorInterpolated(xc, yc, interp, overflow, fill);

    // The rectangle is centred on (xc, yc).
    const LmRect2 area(xc - w / 2, yc - h / 2, xc + w / 2, yc + h / 2);
    const float corners[] = {area.minCorner.x, area.minCorner.y, area.maxCorner.x, area.maxCorner.y};
    bool finite = pDib != nullptr;
    for (float v : corners) finite = finite && std::isfinite(v);
    // The limit is sixteen times the image's cells, with a margin of two: a 100 x 100 image allows
    // 16 x 102 x 102 = 166464. Larger rectangles, and NaN counts (which fail the <= test), return
    // the overflow colour of (-1, -1) without looping.
    const double cellLimit = 16.0 * (head.biWidth + 2.0) * (head.biHeight + 2.0);
    // Cells the loops below visit, counted before anything is converted to an integer.
    const double cells = (std::fabs(static_cast<double>(area.maxCorner.x) - area.minCorner.x) + 2.0) *
                         (std::fabs(static_cast<double>(area.maxCorner.y) - area.minCorner.y) + 2.0);
    if (!finite || !(cells <= cellLimit)) return GetPixelColorWithOverflow(-1, -1, overflow, fill);

    // When both sides are longer than a pixel, coverage is computed exactly per axis and the two
    // weights multiply.
    if (w > 1.0f && h > 1.0f) {
        const lm::AreaAxis ax = lm::AreaAxisOf(area.minCorner.x, area.maxCorner.x);
        const lm::AreaAxis ay = lm::AreaAxisOf(area.minCorner.y, area.maxCorner.y);
        const lm::TrueColourView view = lm::ViewOf(*this);
        // The fast path needs a 24-bit view with every pixel from first to last inside. Otherwise
        // each pixel goes through the overflow method, with the same weights and the same order.
        if (view.bits && ax.first >= 0 && ay.first >= 0 && ax.last < view.width && ay.last < view.height)
            return lm::AreaColourInterior(view, ax, ay);
        const ColourSum sum = AreaSum(ax, ay, [&](long x, long y) {
            return GetPixelColorWithOverflow(x, y, overflow, fill);
        });
        return sum.Mean(ay.extent * ax.extent, pAlpha != nullptr);
    }

    // One side of at most a pixel: sample each covered piece at its centre.
    const long xa = lm::TruncClamped(area.minCorner.x + 0.5f);
    const long ya = lm::TruncClamped(area.minCorner.y + 0.5f);
    const long xb = lm::TruncClamped(area.maxCorner.x + 0.5f);
    const long yb = lm::TruncClamped(area.maxCorner.y + 0.5f);
    float red = 0, green = 0, blue = 0, alpha = 0;
    // Each pixel that may overlap contributes its overlap with the rectangle, sampled at that
    // piece's centre with the chosen method and weighted by the piece's area. Example: a rectangle
    // 0.5 wide spanning rows 0.5 to 3.5 gives pieces of 0.5 x 1 in rows 1, 2 and 3, each weighted
    // 0.5, over an area of 1.5.
    for (long y = ya; y <= yb; y++) {
        for (long x = xa; x <= xb; x++) {
            const LmRect2 piece = area.CrossSection(PixelSquare(x, y));
            const LmPoint2 centre = piece.Center();
            AddAveragingCont(GetPixelColorInterpolated(centre.x, centre.y, interp, overflow, fill),
                             piece.Surface(), red, green, blue, alpha);
        }
    }
    const ColourSum sum{red, green, blue, alpha};
    // Dividing by the whole rectangle's surface turns the weighted sum into a mean.
    return sum.Mean(area.Surface(), pAlpha != nullptr);
}
