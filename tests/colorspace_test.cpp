// Colour spaces and channels: the conversions' fixed points and round trips, splitting and
// combining channel images, and the point adjustments (colourise, hue palette, light, gamma,
// shift, look-up tables, mean, red-eye) with their selection and palette rules.
#include <gtest/gtest.h>

#include <cstdlib>

#include "color_fixtures.h"
#include "lmimage.h"

using namespace color_fixtures;

namespace {

// Components of a converted colour: first, second, third (red, green, blue bytes).
void ExpectComponents(RGBQUAD c, int first, int second, int third)
{
    // For HSL the three bytes carry hue, saturation and lightness in red, green and blue order, as
    // the fixed points below show.
    EXPECT_EQ(c.rgbRed, first);
    EXPECT_EQ(c.rgbGreen, second);
    EXPECT_EQ(c.rgbBlue, third);
}

int LargestChannelError(RGBQUAD a, RGBQUAD b)
{
    // Returns the largest absolute difference over the three colour bytes, ignoring rgbReserved.
    // For example, (10,20,30) against (12,17,30) gives 3.
    return std::max({std::abs(a.rgbRed - b.rgbRed), std::abs(a.rgbGreen - b.rgbGreen),
                     std::abs(a.rgbBlue - b.rgbBlue)});
}

// Yields an 8-bit image with a grey palette, so each pixel index equals its level.
LmImage GreyChannel(DWORD width, DWORD height, BYTE level) { return GreyLevel(width, height, level); }

// Arguments come as left, bottom, right, top and are placed into RECT's left, top, right, bottom
// order. The selection boxes these tests use keep top above bottom.
RECT Rect(long left, long bottom, long right, long top)
{
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
}

}  // namespace

TEST(Conversions, FixedPoints)
{
    // Grey has zero saturation and lightness 128; its hue byte comes out as 170.
    ExpectComponents(LmImage::RGBtoHSL(Rgb(128, 128, 128)), 170, 0, 128);
    ExpectComponents(LmImage::RGBtoHSL(Rgb(255, 0, 0)), 0, 255, 128);
    // Pure red does not come back exact: hue 0, saturation 255 and lightness 128 give 255,1,1.
    ExpectComponents(LmImage::HSLtoRGB(Rgb(0, 255, 128)), 255, 1, 1);
    ExpectComponents(LmImage::HSLtoRGB(Rgb(0, 0, 128)), 128, 128, 128);
    // The RGB() form must agree with the RGBQUAD form two lines up.
    ExpectComponents(LmImage::HSLtoRGB(RGB(0, 255, 128)), 255, 1, 1);
    ExpectComponents(LmImage::RGBtoYUV(Rgb(255, 255, 255)), 255, 128, 128);
    ExpectComponents(LmImage::RGBtoYIQ(Rgb(0, 0, 0)), 0, 128, 128);
    ExpectComponents(LmImage::RGBtoXYZ(Rgb(0, 0, 0)), 0, 0, 0);
    // The conversion clears the reserved byte rather than passing it through.
    EXPECT_EQ(LmImage::RGBtoHSL(Rgb(9, 200, 30)).rgbReserved, 0);
}

TEST(Conversions, RoundTripsStayClose)
{
    // Each space pairs a forward and an inverse conversion with the largest channel error allowed
    // after a round trip. HSL is allowed the most, at 6.
    const struct {
        RGBQUAD (*to)(RGBQUAD);
        RGBQUAD (*back)(RGBQUAD);
        int tolerance;
        const char* name;
    } spaces[] = {{LmImage::RGBtoYUV, LmImage::YUVtoRGB, 3, "YUV"},
                  {LmImage::RGBtoYIQ, LmImage::YIQtoRGB, 3, "YIQ"},
                  {LmImage::RGBtoXYZ, LmImage::XYZtoRGB, 4, "XYZ"},
                  {LmImage::RGBtoHSL, [](RGBQUAD c) { return LmImage::HSLtoRGB(c); }, 6, "HSL"}};
    // The colours cover both extremes, a near-black and a near-grey, where rounding errors tend to
    // show.
    const RGBQUAD colours[] = {Rgb(0, 0, 0),     Rgb(255, 255, 255), Rgb(128, 64, 32), Rgb(20, 200, 90),
                               Rgb(90, 90, 200), Rgb(250, 240, 10),  Rgb(1, 2, 3),     Rgb(140, 141, 139)};
    for (const auto& space : spaces) {
        for (RGBQUAD c : colours) {
            EXPECT_LE(LargestChannelError(space.back(space.to(c)), c), space.tolerance)
                << space.name << " " << int(c.rgbRed) << "," << int(c.rgbGreen) << "," << int(c.rgbBlue);
        }
    }
}

TEST(Split, OnlyRequestedChannelsAreTouched)
{
    LmImage image = Solid(3, 2, Rgb(10, 20, 30));
    // Red and blue are pre-filled at 5x5 with level 99 so that any unwanted write would show;
    // green starts empty.
    LmImage red = GreyChannel(5, 5, 99), green, blue = GreyChannel(5, 5, 99);
    // Only green is requested. It takes the source's 3x2 size as an 8-bit grey image whose index
    // is the green byte, 20.
    ASSERT_TRUE(image.SplitRGB(nullptr, &green, nullptr));
    EXPECT_EQ(green.GetWidth(), 3u);
    EXPECT_EQ(green.GetBpp(), 8);
    EXPECT_TRUE(green.IsGrayScale());
    EXPECT_EQ(green.GetPixelIndex(2, 1), 20);
    EXPECT_EQ(red.GetWidth(), 5u);
    EXPECT_EQ(red.GetPixelIndex(0, 0), 99);
    EXPECT_EQ(image.GetBpp(), 24) << "the source stays as it was";

    // A split with no output requested is refused.
    EXPECT_FALSE(image.SplitRGB(nullptr, nullptr, nullptr));
    LmImage empty;
    // An empty source fails and leaves the given outputs at their old size.
    EXPECT_FALSE(empty.SplitHSL(&red, &green, &blue));
    EXPECT_EQ(red.GetWidth(), 5u);
}

TEST(Split, CmykOfWhiteAndEverySpace)
{
    LmImage white = Solid(2, 2, Rgb(255, 255, 255));
    LmImage c, m, y, k;
    // For white, cyan, magenta and yellow are 0, and the K channel holds 255.
    ASSERT_TRUE(white.SplitCMYK(&c, &m, &y, &k));
    EXPECT_EQ(c.GetPixelIndex(1, 1), 0);
    EXPECT_EQ(m.GetPixelIndex(1, 1), 0);
    EXPECT_EQ(y.GetPixelIndex(1, 1), 0);
    EXPECT_EQ(k.GetPixelIndex(1, 1), 255);

    const RGBQUAD colour = Rgb(200, 100, 50);
    LmImage image = Solid(2, 2, colour);
    const struct {
        bool (LmImage::*split)(LmImage*, LmImage*, LmImage*);
        RGBQUAD expected;
    } cases[] = {{&LmImage::SplitRGB, colour},
                 {&LmImage::SplitYUV, LmImage::RGBtoYUV(colour)},
                 {&LmImage::SplitYIQ, LmImage::RGBtoYIQ(colour)},
                 {&LmImage::SplitXYZ, LmImage::RGBtoXYZ(colour)},
                 {&LmImage::SplitHSL, LmImage::RGBtoHSL(colour)}};
    for (const auto& split : cases) {
        LmImage a, b, d;
        ASSERT_TRUE((image.*split.split)(&a, &b, &d));
        // Channel a is compared with the converted colour's red byte, b with green and d with
        // blue, so each channel image stores one component as its pixel index.
        ExpectComponents(Quad(d.GetPixelIndex(1, 0), b.GetPixelIndex(1, 0), a.GetPixelIndex(1, 0)),
                         split.expected.rgbRed, split.expected.rgbGreen, split.expected.rgbBlue);
    }
}

TEST(Combine, RoundTripsThroughSplit)
{
    LmImage image = Colourful(23, 17);
    LmImage r, g, b;
    ASSERT_TRUE(image.SplitRGB(&r, &g, &b));
    // Rebuilt starts as a 4x4 8-bit image; Combine replaces it with a 24-bit image of the
    // channels' size, and its type reads 0 afterwards.
    LmImage rebuilt(4, 4, 8);
    ASSERT_TRUE(rebuilt.Combine(&r, &g, &b, nullptr, LmImage::csRGB));
    ASSERT_EQ(rebuilt.GetBpp(), 24);
    EXPECT_EQ(rebuilt.GetType(), 0u);
    for (long y = 0; y < 17; y++) {
        for (long x = 0; x < 23; x++) ASSERT_TRUE(SameRgb(rebuilt.GetPixelColor(x, y), image.GetPixelColor(x, y)));
    }

    ASSERT_TRUE(image.SplitYUV(&r, &g, &b));
    // A YUV split and combine through 8-bit channels keeps within 3 per channel, the same
    // tolerance as the direct round trip.
    ASSERT_TRUE(rebuilt.Combine(&r, &g, &b, nullptr, LmImage::csYUV));
    EXPECT_LE(LargestChannelError(rebuilt.GetPixelColor(7, 9), image.GetPixelColor(7, 9)), 3);
}

TEST(Combine, ResizesSmallerChannelsAndTakesAlpha)
{
    // Green and alpha are smaller than red and blue; Combine resizes those channel images in place
    // to 8x6, and (7,5) is the last pixel of the result.
    LmImage r = GreyChannel(8, 6, 10), g = GreyChannel(4, 3, 20), b = GreyChannel(8, 6, 30), a = GreyChannel(2, 2, 40);
    LmImage image;
    ASSERT_TRUE(image.Combine(&r, &g, &b, &a, LmImage::csRGB));
    EXPECT_EQ(g.GetWidth(), 8u) << "the green channel image itself is resized";
    EXPECT_EQ(a.GetHeight(), 6u);
    EXPECT_TRUE(SameRgb(image.GetPixelColor(7, 5), Rgb(10, 20, 30)));
    ASSERT_TRUE(image.AlphaIsValid());
    EXPECT_EQ(image.AlphaGet(7, 5), 40);
}

TEST(Combine, MissingOrEmptyChannelsChangeNothing)
{
    LmImage r = GreyChannel(4, 4, 1), g = GreyChannel(4, 4, 2), b = GreyChannel(4, 4, 3), empty;
    LmImage image = Colourful(5, 5);
    // The snapshot covers header, palette, pixels, alpha and selection, so each refused call below
    // must leave the image byte-identical.
    const Snapshot before(image);
    EXPECT_FALSE(image.Combine(nullptr, &g, &b));
    EXPECT_FALSE(image.Combine(&r, nullptr, &b));
    EXPECT_FALSE(image.Combine(&r, &g, nullptr));
    EXPECT_FALSE(image.Combine(&empty, &g, &b));
    EXPECT_FALSE(image.Combine(&r, &empty, &b));
    EXPECT_FALSE(image.Combine(&r, &g, &b, &empty));
    ExpectUnchanged(image, before);

    // Here r is both the destination and the red source.
    ASSERT_TRUE(r.Combine(&r, &g, &b)) << "a channel may be the image itself";
    EXPECT_TRUE(SameRgb(r.GetPixelColor(3, 3), Rgb(1, 2, 3)));
}

TEST(Light, SlopeJustBelowOneAndFlatContrast)
{
    // A one-row ramp holding every grey level from 0 to 255.
    LmImage image(256, 1, 24);
    for (long v = 0; v < 256; v++) image.SetPixelColor(v, 0, Rgb(BYTE(v), BYTE(v), BYTE(v)));
    LmImage flat(image);
    ASSERT_TRUE(image.Light(0, 0));
    // With no change asked, values up to 128 stay put and higher ones drop by one; for example,
    // 200 becomes 199.
    for (long v = 0; v < 256; v++) EXPECT_EQ(image.GetPixelColor(v, 0).rgbGreen, v <= 128 ? v : v - 1) << v;
    ASSERT_TRUE(flat.Light(0, -100));
    // Contrast -100 flattens every level to 128; the samples are 0, 51, ..., 255.
    for (long v = 0; v < 256; v += 51) EXPECT_EQ(flat.GetPixelColor(v, 0).rgbRed, 128);
}

TEST(Gamma, OneIsIdentityAndZeroIsRefused)
{
    LmImage image = Colourful(16, 16);
    const Snapshot before(image);
    ASSERT_TRUE(image.Gamma(1));
    ExpectUnchanged(image, before);
    // A gamma of zero is refused, and the snapshot proves nothing was written.
    EXPECT_FALSE(image.Gamma(0));
    ExpectUnchanged(image, before);

    LmImage grey = Solid(2, 2, Rgb(64, 0, 255));
    ASSERT_TRUE(grey.Gamma(2));  // v -> sqrt(v * 255)
    // Worked example: 64 gives sqrt(16320) ≈ 127.7, stored as 127, while 0 and 255 map to
    // themselves.
    EXPECT_TRUE(SameRgb(grey.GetPixelColor(1, 1), Rgb(127, 0, 255)));
}

TEST(Lut, SelectionAndPaletteRules)
{
    BYTE invert[256];
    for (int v = 0; v < 256; v++) invert[v] = BYTE(255 - v);

    LmImage colour(4, 4, 8);
    // This is an 8-bit colour image. Lut rewrites every palette entry even though a selection
    // exists, so entry 255 ends up black.
    colour.SetStdPalette();
    colour.SelectionAddRect(Rect(0, 0, 1, 1));
    ASSERT_TRUE(colour.Lut(invert));
    EXPECT_TRUE(SameRgb(colour.GetPaletteColor(255), Rgb(0, 0, 0))) << "the whole palette is remapped";

    LmImage grey = GreyLevel(4, 4, 10);
    grey.SelectionAddRect(Rect(0, 0, 2, 4));
    // For a grey image the pixel indices are remapped inside the selection only. The selection
    // covers x 0 and 1, so (1,3) becomes 255 - 10 = 245 and (2,3) keeps 10.
    ASSERT_TRUE(grey.Lut(invert));
    EXPECT_EQ(grey.GetPixelIndex(1, 3), 245);
    EXPECT_EQ(grey.GetPixelIndex(2, 3), 10);
    EXPECT_TRUE(grey.IsGrayScale());

    LmImage image = Solid(4, 4, Rgb(10, 20, 30));
    image.AlphaCreate();
    image.SelectionAddRect(Rect(2, 0, 4, 4));
    BYTE same[256];
    for (int v = 0; v < 256; v++) same[v] = BYTE(v);
    // The tables apply to red, green, blue and alpha in that order, inside x 2..3 only. Red 10
    // becomes 245 and alpha 255 becomes 0, while x 1 keeps both.
    ASSERT_TRUE(image.Lut(invert, same, same, invert));
    EXPECT_TRUE(SameRgb(image.GetPixelColor(3, 0), Rgb(245, 20, 30)));
    EXPECT_EQ(image.AlphaGet(3, 0), 0);
    EXPECT_TRUE(SameRgb(image.GetPixelColor(1, 0), Rgb(10, 20, 30)));
    EXPECT_EQ(image.AlphaGet(1, 0), 255);

    // A missing table is refused, whether it is the only one or sits among three.
    EXPECT_FALSE(image.Lut(nullptr));
    EXPECT_FALSE(image.Lut(invert, nullptr, invert));
}

TEST(Adjustments, ColorizeShiftAndRedEye)
{
    LmImage image = Solid(3, 3, Rgb(100, 100, 100));
    // Hue 0 and saturation 255 at full blend give the HSL colour with the grey's own lightness,
    // 100.
    ASSERT_TRUE(image.Colorize(0, 255, 1.0f));
    const RGBQUAD tinted = LmImage::HSLtoRGB(Rgb(0, 255, 100));
    EXPECT_TRUE(SameRgb(image.GetPixelColor(1, 1), tinted));

    LmImage half = Solid(3, 3, Rgb(100, 100, 100));
    ASSERT_TRUE(half.Colorize(0, 255, 0.5f));
    // Half blend uses weights of 128/256 on the tint and on the old value.
    EXPECT_EQ(half.GetPixelColor(1, 1).rgbRed, (128 * tinted.rgbRed + 128 * 100) >> 8);

    LmImage shifted = Solid(2, 2, Rgb(250, 5, 100));
    ASSERT_TRUE(shifted.ShiftRGB(10, -10, 1000000000L));
    // Each channel clamps: 250+10 gives 255, 5-10 gives 0, and 100 plus a huge shift gives 255.
    EXPECT_TRUE(SameRgb(shifted.GetPixelColor(0, 0), Rgb(255, 0, 255)));

    LmImage eye = Solid(2, 2, Rgb(220, 40, 60));
    ASSERT_TRUE(eye.RedEyeRemove());
    EXPECT_TRUE(SameRgb(eye.GetPixelColor(1, 1), Rgb(40, 40, 60)));

    LmImage indexed(2, 2, 1);
    indexed.SetPaletteColor(1, 220, 40, 60);
    indexed.SetPixelIndex(0, 0, 1);
    indexed.SelectionAddRect(Rect(1, 1, 2, 2));
    ASSERT_TRUE(indexed.ShiftRGB(-20, 0, 0));
    // The selection excludes the only pixel that uses index 1, yet the entry still shifts: 220 -
    // 20 = 200.
    EXPECT_TRUE(SameRgb(indexed.GetPaletteColor(1), Rgb(200, 40, 60))) << "palettes ignore the selection";
}

TEST(HuePalette, SpreadsHuesOverThePalette)
{
    LmImage grey = GreyLevel(2, 2, 0);
    // On a 256-entry palette, entry i becomes HSL (i, 240, 120).
    grey.HuePalette(1);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_TRUE(SameRgb(grey.GetPaletteColor(BYTE(i)), LmImage::HSLtoRGB(Rgb(BYTE(i), 240, 120)))) << i;
    }
    LmImage two(2, 2, 1);
    two.HuePalette(1);
    // On a 2-entry palette the last entry still gets hue 255, so the hues stretch over the whole
    // hue range.
    EXPECT_TRUE(SameRgb(two.GetPaletteColor(1), LmImage::HSLtoRGB(Rgb(255, 240, 120))));
    two.HuePalette(1e30f);  // absurd corrections still give a hue
    LmImage rgb(2, 2, 24);
    rgb.HuePalette(1);
    // A 24-bit image has no palette, so the call leaves it without one.
    EXPECT_EQ(rgb.GetPalette(), nullptr);
}

TEST(Mean, AveragesTheSelectionBox)
{
    LmImage image(10, 10, 8);
    image.SetGrayPalette();
    image.Clear(0);
    for (long x = 0; x < 10; x++) image.SetPixelIndex(x, 9, 200);
    // Ten pixels at 200 among 100 pixels give 2000 / 100 = 20.
    EXPECT_FLOAT_EQ(image.Mean(), 20.0f);

    // The ellipse leaves the corners of its box out, but the whole box is averaged.
    image.SelectionAddEllipse(Rect(0, 0, 10, 10));
    RECT box;
    image.SelectionGetBox(box);
    long sum = 0;
    // The box runs from bottom up to top and from left up to right, each upper edge excluded,
    // matching the divisors below.
    for (long y = box.bottom; y < box.top; y++) {
        for (long x = box.left; x < box.right; x++) sum += image.GetPixelIndex(x, y);
    }
    EXPECT_FLOAT_EQ(image.Mean(), float(double(sum) / (box.right - box.left) / (box.top - box.bottom)));

    LmImage empty;
    // An empty image averages to 0 rather than dividing by zero pixels.
    EXPECT_EQ(empty.Mean(), 0.0f);
}
