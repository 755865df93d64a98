// The sampling layer: kernel values at chosen points, where outside positions map, the colours
// outside the image, interpolation at borders and far away, and area averaging.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry_fixtures.h"
#include "lmimage.h"

using namespace geometry_fixtures;

namespace {

// One table row: the label streamed on failure, the kernel as a plain one-argument function
// pointer so static members and the wrappers below fit the same column, the sample point, and the
// value expected within 2e-5.
struct KernelCase {
    const char* name;
    float (*kernel)(float);
    float x;
    float expected;
};

// Fixes the parameter of the two-argument generalised cubic at -0.5 so it fits KernelCase; the
// table expects 0.5625 at 0.5 and -0.0625 at 1.5, the same values as the catrom rows.
float BicubicSoft(float x) { return LmImage::KernelGeneralizedCubic(x, -0.5f); }
// Fixes the window at 6; the table expects 0 at the integer 1 and 0 at 7, which lies past the
// window.
float LanczosSix(float x) { return LmImage::KernelLanczosSinc(x, 6.0f); }

// Rows are independent and each failure names its row. Symmetric kernels are checked on both signs
// (bspline ±1 gives 1/6, quadratic ±1 gives 0.125, hermite ±0.5 gives 0.5), while Bessel order 1
// is odd: -10 gives the negated value of 10. The Blackman row at 2 expects 1.0, so this kernel has
// no cut-off of its own.
TEST(Kernels, ValuesAtChosenPoints)
{
    const KernelCase cases[] = {
        {"cubic 0", LmImage::KernelCubic, 0.0f, 1.0f},
        {"cubic 0.5", LmImage::KernelCubic, 0.5f, 0.625f},
        {"cubic 1", LmImage::KernelCubic, 1.0f, 0.0f},
        {"cubic -1.5", LmImage::KernelCubic, -1.5f, -0.125f},
        {"cubic 2", LmImage::KernelCubic, 2.0f, 0.0f},
        {"generalised 0.5", BicubicSoft, 0.5f, 0.5625f},
        {"generalised 1.5", BicubicSoft, 1.5f, -0.0625f},
        {"bspline 0", LmImage::KernelBSpline, 0.0f, 2.0f / 3.0f},
        {"bspline 1", LmImage::KernelBSpline, 1.0f, 1.0f / 6.0f},
        {"bspline -1", LmImage::KernelBSpline, -1.0f, 1.0f / 6.0f},
        {"bspline 2.5", LmImage::KernelBSpline, 2.5f, 0.0f},
        {"linear 0.25", LmImage::KernelLinear, 0.25f, 0.75f},
        {"linear -0.25", LmImage::KernelLinear, -0.25f, 0.75f},
        {"box -0.5", LmImage::KernelBox, -0.5f, 1.0f},
        {"box 0.5", LmImage::KernelBox, 0.5f, 0.0f},
        {"hermite 0.5", LmImage::KernelHermite, 0.5f, 0.5f},
        {"hermite -0.5", LmImage::KernelHermite, -0.5f, 0.5f},
        {"hamming 0.5", LmImage::KernelHamming, 0.5f, 0.54f},
        {"sinc 0", LmImage::KernelSinc, 0.0f, 1.0f},
        {"sinc 0.5", LmImage::KernelSinc, 0.5f, 0.63662f},
        {"blackman 0", LmImage::KernelBlackman, 0.0f, 1.0f},
        {"blackman 0.5", LmImage::KernelBlackman, 0.5f, 0.34f},
        {"blackman 2 (no cut-off)", LmImage::KernelBlackman, 2.0f, 1.0f},
        {"lanczos 0", LanczosSix, 0.0f, 1.0f},
        {"lanczos 0.5", LanczosSix, 0.5f, 0.629367f},
        {"lanczos 1", LanczosSix, 1.0f, 0.0f},
        {"lanczos 7", LanczosSix, 7.0f, 0.0f},
        {"gaussian 0", LmImage::KernelGaussian, 0.0f, 0.797884583f},
        {"quadratic 0", LmImage::KernelQuadratic, 0.0f, 0.75f},
        {"quadratic 1", LmImage::KernelQuadratic, 1.0f, 0.125f},
        {"quadratic -1", LmImage::KernelQuadratic, -1.0f, 0.125f},
        {"quadratic 1.5", LmImage::KernelQuadratic, 1.5f, 0.0f},
        {"mitchell 0", LmImage::KernelMitchell, 0.0f, 8.0f / 9.0f},
        {"mitchell 1", LmImage::KernelMitchell, 1.0f, 1.0f / 18.0f},
        {"mitchell -2", LmImage::KernelMitchell, -2.0f, 0.0f},
        {"catrom 0", LmImage::KernelCatrom, 0.0f, 1.0f},
        {"catrom 0.5", LmImage::KernelCatrom, 0.5f, 0.5625f},
        {"catrom -1.5", LmImage::KernelCatrom, -1.5f, -0.0625f},
        {"catrom 1", LmImage::KernelCatrom, 1.0f, 0.0f},
        {"bessel 0", LmImage::KernelBessel, 0.0f, 0.785398f},
        {"bessel 0.5 = J1(pi/2)", LmImage::KernelBessel, 0.5f, 0.566824f},
        {"bessel order 1 at 2 = J1(2)", LmImage::KernelBessel_Order1, 2.0f, 0.576725f},
        {"bessel order 1 at 10 = J1(10)", LmImage::KernelBessel_Order1, 10.0f, 0.043473f},
        {"bessel order 1 at -10", LmImage::KernelBessel_Order1, -10.0f, -0.043473f},
    };
    // The tolerance is absolute, so expected values rounded to about six digits, such as 0.63662
    // for sinc at 0.5, still pass.
    for (const KernelCase& c : cases) EXPECT_NEAR(c.kernel(c.x), c.expected, 2e-5) << c.name;
}

// ---- Overflow -----------------------------------------------------------------------------------

struct OverflowCase {
    // The method under test, the column fed in and the column expected after mapping; y is fixed
    // at 1 in the loop and must come back unchanged.
    LmImage::OverflowMethod method;
    long x;
    long expected;
};

// Width 10, so valid columns are 0 to 9. Wrap is modulo 10 (-21 gives 9), repeat clamps (-5 gives
// 0, 12 gives 9), mirror reflects (-1 gives 1, 10 gives 9, 11 gives 8). omColor, omBackground and
// the unlisted value 9 leave the coordinate as it is, so the caller still sees it outside.
TEST(Overflow, IntegerMappingAtTheBorders)
{
    LmImage image(10, 4, 24);
    const OverflowCase cases[] = {
        {LmImage::omMirror, -1, 1},   {LmImage::omMirror, -10, 0}, {LmImage::omMirror, 10, 9},
        {LmImage::omMirror, 19, 0},   {LmImage::omMirror, 11, 8},  {LmImage::omWrap, -1, 9},
        {LmImage::omWrap, 10, 0},     {LmImage::omWrap, -21, 9},   {LmImage::omRepeat, -5, 0},
        {LmImage::omRepeat, 12, 9},   {LmImage::omColor, -5, -5},  {LmImage::omBackground, 12, 12},
        {static_cast<LmImage::OverflowMethod>(9), -3, -3},
    };
    for (const OverflowCase& c : cases) {
        long x = c.x, y = 1;
        // Both coordinates are passed by reference and rewritten in place.
        image.OverflowCoordinates(x, y, c.method);
        EXPECT_EQ(x, c.expected) << "method " << c.method << " x " << c.x;
        // Row 1 lies inside the 4-row image, so no method may touch it.
        EXPECT_EQ(y, 1);
    }
    // Inside points never move, whatever the method.
    long x = 3, y = 2;
    image.OverflowCoordinates(x, y, LmImage::omMirror);
    EXPECT_EQ(x, 3);
    // The most negative coordinate maps without overflow.
    x = std::numeric_limits<long>::min();
    y = 0;
    image.OverflowCoordinates(x, y, LmImage::omMirror);
    EXPECT_TRUE(x >= 0 && x < 10);
}

// The float overload: wrap adds or removes whole widths (-0.5 gives 9.5, 12.25 gives 2.25), repeat
// clamps to 0 and to 9 (width - 1, not 10), mirror maps -2.5 to 2.5 and 10.5 to 8.5, and omColor
// leaves -7 as it is.
TEST(Overflow, RealMapping)
{
    LmImage image(10, 4, 24);
    struct RealCase {
        LmImage::OverflowMethod method;
        float x;
        float expected;
    } cases[] = {
        {LmImage::omWrap, -0.5f, 9.5f},   {LmImage::omWrap, 12.25f, 2.25f},
        {LmImage::omRepeat, -2.0f, 0.0f}, {LmImage::omRepeat, 12.3f, 9.0f},
        {LmImage::omMirror, -2.5f, 2.5f}, {LmImage::omMirror, 10.5f, 8.5f},
        {LmImage::omColor, -7.0f, -7.0f},
    };
    for (const RealCase& c : cases) {
        float x = c.x, y = 1.0f;
        image.OverflowCoordinates(x, y, c.method);
        EXPECT_FLOAT_EQ(x, c.expected) << "method " << c.method << " x " << c.x;
    }
}

// omColor gives the replacement colour, or Quad(255, 255, 255, 0) when none is passed.
TEST(Overflow, ColoursOutsideTheImage)
{
    RGBQUAD fill = Quad(1, 2, 3, 4);
    LmImage image = Patterned(6, 5, 24);
    EXPECT_TRUE(SameQuad(image.GetPixelColorWithOverflow(-1, 0, LmImage::omColor, &fill), fill));
    EXPECT_TRUE(SameQuad(image.GetPixelColorWithOverflow(-1, 0, LmImage::omColor, nullptr),
                           Quad(255, 255, 255, 0)));
    // Background without a background index: the replacement colour.
    EXPECT_TRUE(SameQuad(image.GetPixelColorWithOverflow(6, 0, LmImage::omBackground, &fill), fill));
    // Setting a background index on this 24-bit image makes omBackground return the transparent
    // colour instead of the replacement.
    image.SetTransIndex(0);
    image.SetTransColor(Quad(10, 20, 30));
    EXPECT_TRUE(SameQuad(image.GetPixelColorWithOverflow(6, 0, LmImage::omBackground, &fill), Quad(10, 20, 30)));
    // Transparent: the transparent colour, or the replacement with alpha 0 over an alpha plane.
    EXPECT_TRUE(SameQuad(image.GetPixelColorWithOverflow(0, 9, LmImage::omTransparent, &fill), Quad(10, 20, 30)));
    // Once an alpha plane exists, omTransparent returns the replacement colour with alpha forced
    // to 0 instead of the transparent colour.
    image.AlphaCreate();
    EXPECT_TRUE(SameQuad(image.GetPixelColorWithOverflow(0, 9, LmImage::omTransparent, &fill), Quad(1, 2, 3, 0)));
    // Tiling methods read the mapped pixel, alpha included.
    EXPECT_TRUE(SameQuad(image.GetPixelColorWithOverflow(-1, 0, LmImage::omWrap, &fill),
                           image.GetPixelColor(5, 0, true)));
    // Width 6 and height 5: mirror maps (-2, 7) to (2, 2), and the colour includes alpha because
    // the last argument of GetPixelColor is true.
    EXPECT_TRUE(SameQuad(image.GetPixelColorWithOverflow(-2, 7, LmImage::omMirror, &fill),
                           image.GetPixelColor(2, 2, true)));

    // On an 8-bit image the background index names a palette entry, here entry 7.
    LmImage indexed = Patterned(4, 4, 8);
    indexed.SetTransIndex(7);
    EXPECT_TRUE(SameQuad(indexed.GetPixelColorWithOverflow(9, 9, LmImage::omBackground, &fill),
                           indexed.GetPaletteColor(7)));
    // A background index beyond the palette names no entry.
    indexed.SetTransIndex(300);
    // Index 300 exceeds any 8-bit palette, and black is expected instead of the replacement.
    EXPECT_TRUE(SameQuad(indexed.GetPixelColorWithOverflow(9, 9, LmImage::omBackground, &fill), Quad(0, 0, 0)));

    // An empty image has no pixel to map to, so even repeat and bicubic return the replacement
    // colour.
    LmImage empty;
    EXPECT_TRUE(SameQuad(empty.GetPixelColorWithOverflow(0, 0, LmImage::omRepeat, &fill), fill));
    EXPECT_TRUE(SameQuad(empty.GetPixelColorInterpolated(0.5f, 0.5f, LmImage::imBicubic, LmImage::omWrap, &fill), fill));
}

// ---- Interpolation ------------------------------------------------------------------------------

TEST(Interpolation, NearestRoundsHalfUpAfterTruncation)
{
    // Nearest adds 0.5 and truncates toward zero: -0.7 becomes -0.2 and then 0, and 2.5 becomes
    // 3.0 and then 3, while 1.49 becomes 1.99 and then 1.
    LmImage image = Patterned(5, 3, 24);
    RGBQUAD fill = Quad(0, 0, 0);
    // trunc(-0.7 + 0.5) = 0: column 0, not the outside.
    EXPECT_TRUE(SameQuad(image.GetPixelColorInterpolated(-0.7f, 1.0f, LmImage::imNearest, LmImage::omColor, &fill),
                           image.GetPixelColorWithOverflow(0, 1)));
    EXPECT_TRUE(SameQuad(image.GetPixelColorInterpolated(2.5f, 1.49f, LmImage::imNearest, LmImage::omColor, &fill),
                           image.GetPixelColorWithOverflow(3, 1)));
}

TEST(Interpolation, BilinearWeightsInsideAndAtTheBorder)
{
    // Three lit pixels around the corner of cell (0, 0); everything else is black, which also
    // matches the replacement colour below.
    LmImage image(3, 3, 24);
    image.Clear(0);
    image.SetPixelColor(1, 0, Quad(100, 100, 100));
    image.SetPixelColor(0, 1, Quad(200, 200, 200));
    image.SetPixelColor(1, 1, Quad(255, 255, 255));
    RGBQUAD black = Quad(0, 0, 0);
    // Four equal weights of 64/256: (0 + 100 + 200 + 255) / 4 truncated.
    EXPECT_EQ(image.GetPixelColorInterpolated(0.5f, 0.5f, LmImage::imBilinear, LmImage::omColor, &black).rgbRed, 138);
    // Half outside: half the edge pixel, half the replacement colour.
    EXPECT_EQ(image.GetPixelColorInterpolated(-0.5f, 1.0f, LmImage::imBilinear, LmImage::omColor, &black).rgbRed, 100);
    // cell(-1.0) is -2: the window is wholly outside and yields the replacement colour.
    RGBQUAD grey = Quad(7, 7, 7);
    // Every tap lies outside, so the call returns grey unmixed, not a blend with black pixels.
    EXPECT_TRUE(SameQuad(image.GetPixelColorInterpolated(-1.0f, 1.0f, LmImage::imBilinear, LmImage::omColor, &grey), grey));
    // With repeat the same position reads column 0.
    EXPECT_EQ(image.GetPixelColorInterpolated(-1.0f, 1.0f, LmImage::imBilinear, LmImage::omRepeat, &grey).rgbRed, 200);

    // A uniform region returns its colour exactly at any position.
    LmImage uniform = Uniform(8, 8, Quad(37, 99, 201));
    // The expected colour is exact, so bilinear weights summed over a uniform area must lose
    // nothing to rounding.
    for (float p : {0.1f, 2.37f, 5.99f})
        EXPECT_TRUE(SameQuad(uniform.GetPixelColorInterpolated(p, 6.0f - p, LmImage::imBilinear), Quad(37, 99, 201)));
}

// Method values 0, 17 and -3 are expected to sample exactly like imBilinear, which also shows that
// 0 is not imNearest.
TEST(Interpolation, OutOfRangeMethodsSampleBilinearly)
{
    LmImage image = Patterned(9, 7, 24);
    RGBQUAD fill = Quad(9, 8, 7);
    // Positions inside and on both borders, so the fallback is compared on every code path.
    for (int method : {0, 17, -3}) {
        for (float x : {-0.6f, 2.3f, 8.7f}) {
            const RGBQUAD expected = image.GetPixelColorInterpolated(x, 3.4f, LmImage::imBilinear, LmImage::omColor, &fill);
            EXPECT_TRUE(SameQuad(image.GetPixelColorInterpolated(x, 3.4f, static_cast<LmImage::InterpolationMethod>(method),
                                                                   LmImage::omColor, &fill),
                                   expected))
                << method;
            // An out-of-range overflow behaves as omColor.
            EXPECT_TRUE(SameQuad(image.GetPixelColorInterpolated(x, 3.4f, LmImage::imBilinear,
                                                                   static_cast<LmImage::OverflowMethod>(method), &fill),
                                   expected));
        }
    }
}

// At (-50, -50) every tap is outside, and with no background index set omBackground yields the
// replacement colour for every method.
TEST(Interpolation, FarOutsideGivesThePlainOverflowColour)
{
    LmImage image = Patterned(12, 12, 24);
    RGBQUAD fill = Quad(11, 22, 33, 44);
    // The loop takes imNearest and imCatmullRom as the first and last method and assumes the
    // values between them are contiguous.
    for (int method = LmImage::imNearest; method <= LmImage::imCatmullRom; method++) {
        const RGBQUAD c = image.GetPixelColorInterpolated(-50.0f, -50.0f, static_cast<LmImage::InterpolationMethod>(method),
                                                          LmImage::omBackground, &fill);
        EXPECT_TRUE(SameQuad(c, fill)) << "method " << method;
    }
}

TEST(Interpolation, KernelsAreNotNormalised)
{
    // The weights are summed without division: 128 times about 4 saturates at 255, and 128 times
    // 0.7205 is 92.2, truncated to 92.
    LmImage image = Uniform(20, 20, Quad(128, 128, 128));
    // The sixteen Blackman weights at an integer position sum to about 4.
    EXPECT_EQ(image.GetPixelColorInterpolated(10.0f, 10.0f, LmImage::imBlackman).rgbRed, 255);
    // Sinc at a half-integer position sums to about 0.72: 128 x 0.7205.
    EXPECT_EQ(image.GetPixelColorInterpolated(10.5f, 10.5f, LmImage::imSinc).rgbRed, 92);
}

// The interior path reads rows directly, the border path tap by tap: they must agree. An 8-bit
// grey image always takes the tap-by-tap path, a 24-bit grey image the direct one inside.
TEST(Interpolation, DirectAndTapByTapPathsAgree)
{
    // Values follow (37x + 101y) mod 256, which gives neighbouring taps different values, so any
    // weight error shows in the result.
    LmImage grey8(24, 24, 8);
    grey8.SetGrayPalette();
    LmImage grey24(24, 24, 24);
    for (long y = 0; y < 24; y++) {
        for (long x = 0; x < 24; x++) {
            const BYTE v = static_cast<BYTE>((x * 37 + y * 101) % 256);
            grey8.SetPixelIndex(x, y, v);
            grey24.SetPixelColor(x, y, Quad(v, v, v));
        }
    }
    for (int method = LmImage::imBSpline; method <= LmImage::imCatmullRom; method++) {
        for (float p : {6.3f, 11.5f, 12.0f, 17.71f}) {
            const auto m = static_cast<LmImage::InterpolationMethod>(method);
            // Positions p and 24 - p (for example 6.3 and 17.7) sample both halves of the image;
            // only red is compared, since the grey inputs have equal channels.
            const RGBQUAD a = grey8.GetPixelColorInterpolated(p, 24.0f - p, m, LmImage::omRepeat);
            const RGBQUAD b = grey24.GetPixelColorInterpolated(p, 24.0f - p, m, LmImage::omRepeat);
            EXPECT_EQ(a.rgbRed, b.rgbRed) << "method " << method << " at " << p;
        }
    }
}

TEST(Interpolation, AlphaFollowsThePlaneOnly)
{
    // With alpha x + 3y, row 4 holds alpha 14 at column 2 and 15 at column 3; halfway gives 14.5,
    // truncated to 14.
    LmImage image = Patterned(10, 10, 24, true);
    // Alpha (x + 3y) is linear, so bilinear sampling between columns 2 and 3 of row 4 gives 14.5.
    EXPECT_EQ(image.GetPixelColorInterpolated(2.5f, 4.0f, LmImage::imBilinear).rgbReserved, 14);
    LmImage plain = Patterned(10, 10, 24);
    plain.SetTransColor(Quad(1, 1, 1));
    // Without an alpha plane, alpha stays 0 even when a transparent colour is set.
    EXPECT_EQ(plain.GetPixelColorInterpolated(4.5f, 4.5f, LmImage::imBicubic).rgbReserved, 0);
}

TEST(Interpolation, PositionsThatAreNotFinite)
{
    LmImage image = Patterned(10, 10, 24);
    RGBQUAD fill = Quad(5, 6, 7);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int method = LmImage::imNearest; method <= LmImage::imCatmullRom; method++) {
        const auto m = static_cast<LmImage::InterpolationMethod>(method);
        // NaN is expected to count as outside and to return the replacement colour.
        EXPECT_TRUE(SameQuad(image.GetPixelColorInterpolated(nan, 1.0f, m, LmImage::omColor, &fill), fill));
        // Negative infinity is expected to sample like the pixel wrap maps (-1, -1) to.
        EXPECT_TRUE(SameQuad(image.GetPixelColorInterpolated(1.0f, -inf, m, LmImage::omWrap, &fill),
                               image.GetPixelColorWithOverflow(-1, -1, LmImage::omWrap, &fill)));
        // Huge finite positions wrap or clamp like any other.
        EXPECT_TRUE(SameQuad(image.GetPixelColorInterpolated(3e30f, 2.0f, m, LmImage::omColor, &fill), fill));
        // The result is not checked: the call only has to return for a huge position under mirror.
        image.GetPixelColorInterpolated(-3e30f, 1e20f, m, LmImage::omMirror, &fill);
    }
}

// ---- Area averaging -----------------------------------------------------------------------------

TEST(AreaAverage, SmallAreaIsAPointSampleAndThreeByThreeIsTheMean)
{
    LmImage image = Patterned(9, 9, 24);
    // A 1 x 1 area is expected to equal a plain point sample with the same method.
    EXPECT_TRUE(SameQuad(image.GetAreaColorInterpolated(3.3f, 4.6f, 1.0f, 1.0f, LmImage::imBicubic),
                           image.GetPixelColorInterpolated(3.3f, 4.6f, LmImage::imBicubic)));
    int sum = 0;
    for (long y = 3; y <= 5; y++)
        for (long x = 2; x <= 4; x++) sum += image.GetPixelColor(x, y).rgbBlue;
    // A 3 x 3 area centred at (3, 4) covers columns 2 to 4 and rows 3 to 5; the blue mean is
    // truncated like the integer division here.
    EXPECT_EQ(image.GetAreaColorInterpolated(3.0f, 4.0f, 3.0f, 3.0f, LmImage::imBicubic).rgbBlue, sum / 9);
}

TEST(AreaAverage, AreasThatCannotBeSummedGiveTheOverflowColour)
{
    LmImage image = Patterned(9, 9, 24);
    RGBQUAD fill = Quad(3, 4, 5);
    // The colour wrap gives for (-1, -1) is the fallback expected for areas that cannot be summed.
    const RGBQUAD overflow = image.GetPixelColorWithOverflow(-1, -1, LmImage::omWrap, &fill);
    EXPECT_TRUE(SameQuad(image.GetAreaColorInterpolated(4, 4, 1e30f, 1e30f, LmImage::imBilinear, LmImage::omWrap, &fill), overflow));
    EXPECT_TRUE(SameQuad(image.GetAreaColorInterpolated(4, 4, std::numeric_limits<float>::quiet_NaN(), 5,
                                                          LmImage::imBilinear, LmImage::omWrap, &fill),
                           overflow));
    // A degenerate strip has no surface: no crash, no NaN leaking into a colour.
    image.GetAreaColorInterpolated(4, 4, 0.0f, 5.0f, LmImage::imBilinear, LmImage::omColor, &fill);
}

TEST(Geometry2D, RectanglesAndPoints)
{
    // Disjoint rectangles: the result reads 0 at minCorner.x and at maxCorner.y.
    const LmRect2 apart = LmRect2(0, 0, 1, 1).CrossSection(LmRect2(2, 2, 3, 3));
    EXPECT_EQ(apart.minCorner.x, 0);
    EXPECT_EQ(apart.maxCorner.y, 0);
    // Sharing only the edge x = 1 gives width 0 and full height 1.
    const LmRect2 touching = LmRect2(0, 0, 1, 1).CrossSection(LmRect2(1, 0, 2, 1));
    EXPECT_EQ(touching.Width(), 0);
    EXPECT_EQ(touching.Height(), 1);
    // The overlap is (1, 0) to (4, 1.5): 3 x 1.5 = 4.5, centre x 2.5.
    const LmRect2 overlap = LmRect2(0, 0, 4, 2).CrossSection(LmRect2(1, -1, 6, 1.5f));
    EXPECT_FLOAT_EQ(overlap.Surface(), 4.5f);
    EXPECT_FLOAT_EQ(overlap.Center().x, 2.5f);
    // Surface is signed: corners given in reverse give (0 - 2) x (3 - 0) = -6.
    EXPECT_FLOAT_EQ(LmRect2(2, 0, 0, 3).Surface(), -6.0f);
    // A 3-4-5 triangle: offsets 3 and 4 give distance 5.
    EXPECT_FLOAT_EQ(LmPoint2(1, 1).Distance(4, 5), 5.0f);
    EXPECT_FLOAT_EQ(LmPoint2(1, 1).Distance(LmPoint2(1, -2)), 3.0f);
}

}  // namespace
