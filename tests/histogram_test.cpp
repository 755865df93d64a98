// Histograms and the brightness remappings: counts, the three stretches, equalisation,
// normalisation, the log and root curves, and the exactness of the Y remapping.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "color_fixtures.h"
#include "lmimage.h"

using namespace color_fixtures;

namespace {

// Adds up all 256 counters of one histogram, so a test can check that each counted pixel landed in
// exactly one bin.
long Sum(const long* counts) { return std::accumulate(counts, counts + 256, 0L); }

// An 8-bit grey image whose rows hold the given levels in turn.
LmImage GreyRamp(DWORD width, DWORD height, std::initializer_list<BYTE> levels)
{
    // Starts from an all-zero grey image and writes the levels in row order. The counter i keeps
    // running across rows, so the pattern continues instead of restarting. For example, {50, 75,
    // 100} on a 3 x 1 image gives 50, 75, 100.
    LmImage image = GreyLevel(width, height, 0);
    long i = 0;
    for (long y = 0; y < static_cast<long>(height); y++) {
        for (long x = 0; x < static_cast<long>(width); x++, i++) image.SetPixelIndex(x, y, *(levels.begin() + i % levels.size()));
    }
    return image;
}

// The Y remapping done pixel by pixel with the colour-space conversions.
RGBQUAD RemapY(RGBQUAD c, const BYTE* map)
{
    // Serves as the reference for the library's luminance remappings. Y sits in rgbRed after
    // RGBtoYUV; only Y goes through the map, and U and V pass back unchanged.
    RGBQUAD yuv = LmImage::RGBtoYUV(c);
    yuv.rgbRed = map[yuv.rgbRed];
    return LmImage::YUVtoRGB(yuv);
}

// Histogram returns the largest count among the histograms it fills. For 10, 20, 30 the grey bin
// is (3060 + 12020 + 3510) >> 10 = 18590 >> 10 = 18.
TEST(HistogramTest, CountsEveryCountedPixelOnce)
{
    LmImage uniform = Solid(2, 2, Rgb(10, 20, 30));
    long red[256], green[256], blue[256], grey[256];
    EXPECT_EQ(uniform.Histogram(red, green, blue, grey, LmImage::csRGB), 4);
    EXPECT_EQ(red[10], 4);
    EXPECT_EQ(green[20], 4);
    EXPECT_EQ(blue[30], 4);
    EXPECT_EQ(grey[(306 * 10 + 601 * 20 + 117 * 30) >> 10], 4);

    LmImage busy = Colourful(9, 7);
    for (long space = 0; space <= 4; space++) {
        // Green is null on purpose, so a missing histogram is skipped while the others still count
        // all 63 pixels in every colour space from 0 to 4.
        const long largest = busy.Histogram(red, nullptr, blue, grey, space);
        EXPECT_EQ(Sum(red), 63);
        EXPECT_EQ(Sum(blue), 63);
        EXPECT_EQ(Sum(grey), 63);
        EXPECT_EQ(largest, std::max({*std::max_element(red, red + 256), *std::max_element(blue, blue + 256),
                                     *std::max_element(grey, grey + 256)}));
    }
    const RGBQUAD hsl = LmImage::RGBtoHSL(Rgb(10, 20, 30));
    // In HSL the first histogram counts the first HSL component, so the uniform image puts all 4
    // pixels in the bin of its converted value.
    EXPECT_EQ(uniform.Histogram(red, nullptr, nullptr, nullptr, LmImage::csHSL), 4);
    EXPECT_EQ(red[hsl.rgbRed], 4);

    RECT box{0, 2, 1, 0};
    // With a selection, only the selected pixels are counted, which here is 2 of them.
    ASSERT_TRUE(busy.SelectionAddRect(box));
    busy.Histogram(nullptr, green, nullptr, nullptr);
    EXPECT_EQ(Sum(green), 2);
    // An empty image returns 0 and still clears the arrays: red held counts from the calls above
    // and must sum to 0 afterwards.
    EXPECT_EQ(LmImage().Histogram(red, green, blue, grey), 0);
    EXPECT_EQ(Sum(red), 0);
    EXPECT_EQ(busy.Histogram(nullptr, nullptr, nullptr, nullptr), 0);
}

// A whole image is counted row by row on all cores; a selection of every pixel goes pixel by
// pixel. Both give the same counts at every depth, on images big enough for several threads.
TEST(HistogramTest, WholeImageCountsEqualThoseOfAFullSelection)
{
    // At 1, 4 and 8 bits each palette entry gets a distinct colour, and indices are reduced modulo
    // the palette size. At 24 bits the palette loop does not run. The formula spreads the levels
    // so that many bins are filled.
    for (DWORD bits : {1u, 4u, 8u, 24u}) {
        LmImage image(701, 403, bits);
        for (DWORD i = 0; bits != 24 && i < (1u << bits); i++)
            image.SetPaletteColor(static_cast<BYTE>(i), Rgb(BYTE(37 * i), BYTE(255 - 3 * i), BYTE(i / 2)));
        for (long y = 0; y < 403; y++)
            for (long x = 0; x < 701; x++) {
                const auto v = static_cast<BYTE>((x * 7 + y * 13 + (x * y >> 5)) & 0xFF);
                if (bits == 24) image.SetPixelColor(x, y, Rgb(v, BYTE(v * 3), BYTE(255 - v)));
                else image.SetPixelIndex(x, y, static_cast<BYTE>(v % (1u << bits)));
            }
        long whole[4][256], selected[4][256];
        const long wholeLargest = image.Histogram(whole[0], whole[1], whole[2], whole[3]);
        RECT all{0, 403, 701, 0};
        ASSERT_TRUE(image.SelectionAddRect(all));
        const long selectedLargest = image.Histogram(selected[0], selected[1], selected[2], selected[3]);
        EXPECT_EQ(wholeLargest, selectedLargest) << bits << " bits";
        for (int k = 0; k < 4; k++) {
            // 701 x 403 = 282503 pixels. Each of the four histograms must count every one of them,
            // and then match the selection's counts bin by bin.
            EXPECT_EQ(Sum(whole[k]), 701L * 403) << bits << " bits, histogram " << k;
            for (int v = 0; v < 256; v++) EXPECT_EQ(whole[k][v], selected[k][v]) << bits << " bits, histogram " << k << ", level " << v;
        }
    }
}

TEST(HistogramTest, GreyStretchSpreadsTheIndices)
{
    // With no selection, mode 0 stretches the indices 50..100 over 0..255, so 75 becomes (75 - 50)
    // * 255 / 50 = 127.5, truncated to 127.
    LmImage image = GreyRamp(3, 1, {50, 75, 100});
    ASSERT_TRUE(image.HistogramStretch(0));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 127);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 255);
}

TEST(HistogramTest, ChannelStretches)
{
    // Red already spans 0..255, so the single shared map of mode 1 is the identity and nothing
    // changes.
    LmImage full = Solid(2, 1, Rgb(0, 0, 0));
    full.SetPixelColor(1, 0, Rgb(255, 10, 20));
    const Snapshot before(full);
    ASSERT_TRUE(full.HistogramStretch(1));
    ExpectUnchanged(full, before);

    LmImage image = Solid(2, 1, Rgb(20, 40, 60));
    image.SetPixelColor(1, 0, Rgb(120, 90, 70));
    LmImage separate(image);
    // The lowest channel value is 20 and the highest 120, so v maps to (v - 20) * 255 / 100. That
    // gives 40 -> 51, 60 -> 102, 90 -> 178 and 70 -> 127.
    ASSERT_TRUE(image.HistogramStretch(1));  // one map for 20..120
    EXPECT_TRUE(SameRgb(image.GetPixelColor(0, 0), Rgb(0, 51, 102)));
    EXPECT_TRUE(SameRgb(image.GetPixelColor(1, 0), Rgb(255, 178, 127)));
    // With two pixels, each channel's own range has its minimum in one pixel and its maximum in
    // the other, so the result is black and white.
    ASSERT_TRUE(separate.HistogramStretch(2));  // each channel its own range
    EXPECT_TRUE(SameRgb(separate.GetPixelColor(0, 0), Rgb(0, 0, 0)));
    EXPECT_TRUE(SameRgb(separate.GetPixelColor(1, 0), Rgb(255, 255, 255)));

    // Luminance: grey levels 50..150 spread over 0..255 in Y.
    LmImage grey = Solid(2, 1, Rgb(50, 50, 50));
    grey.SetPixelColor(1, 0, Rgb(150, 150, 150));
    ASSERT_TRUE(grey.HistogramStretch(0));
    EXPECT_EQ(grey.GetPixelColor(0, 0).rgbGreen, 0);
    // The top end goes through the YUV round trip, so it is checked only to be at least 253.
    EXPECT_GE(grey.GetPixelColor(1, 0).rgbGreen, 253);
    LmImage flat = Solid(3, 3, Rgb(90, 90, 90));
    // A single grey level has no range to stretch and is refused.
    EXPECT_FALSE(flat.HistogramStretch(0));
}

TEST(HistogramTest, EqualizeUsesTheCumulativeCounts)
{
    LmImage flat = Solid(4, 4, Rgb(128, 128, 128));
    const Snapshot before(flat);
    // A single level is refused and the image is left as it was, both at mid grey and at black.
    EXPECT_FALSE(flat.HistogramEqualize());
    ExpectUnchanged(flat, before);
    EXPECT_FALSE(Solid(4, 4, Rgb(0, 0, 0)).HistogramEqualize());

    // Levels 0, 100 and 200 once each over three pixels: s = 1, 2, 3 gives 0, 127, 255.
    LmImage grey = GreyRamp(3, 1, {0, 100, 200});
    // The cumulative counts map as (s - s[0]) * 255 / (s[255] - s[0]), for example (2 - 1) * 255 /
    // 2 = 127. On an 8-bit grey image the palette entries change while the indices stay.
    ASSERT_TRUE(grey.HistogramEqualize());
    EXPECT_EQ(grey.GetPaletteColor(0).rgbRed, 0);
    EXPECT_EQ(grey.GetPaletteColor(100).rgbRed, 127);
    EXPECT_EQ(grey.GetPaletteColor(200).rgbRed, 255);
}

TEST(HistogramTest, NormalizeClipsOnePercent)
{
    // 100 x 100: t = 100. 50 pixels at 10, 100 at 20, the rest at 100, 100 at 240 and 50 at 250.
    LmImage image = GreyLevel(100, 100, 100);
    for (long x = 0; x < 50; x++) image.SetPixelIndex(x, 0, 10);
    for (long x = 50; x < 100; x++) image.SetPixelIndex(x, 0, 20);
    for (long x = 0; x < 50; x++) image.SetPixelIndex(x, 1, 20);
    for (long x = 0; x < 50; x++) image.SetPixelIndex(x, 99, 250);
    for (long x = 50; x < 100; x++) image.SetPixelIndex(x, 99, 240);
    for (long x = 0; x < 50; x++) image.SetPixelIndex(x, 98, 240);
    ASSERT_TRUE(image.HistogramNormalize());
    // low = 20 (running count 150 > 100), high = 240: 10 -> 0, 20 -> 0, 240 -> 254, 250 -> 255.
    EXPECT_EQ(image.GetPaletteColor(10).rgbRed, 0);
    EXPECT_EQ(image.GetPaletteColor(20).rgbRed, 0);
    // Between the clip points, v maps to 254 * (v - 20) / 220, so 100 becomes 92. Levels above
    // high go to 255.
    EXPECT_EQ(image.GetPaletteColor(100).rgbRed, 254 * 80 / 220);
    EXPECT_EQ(image.GetPaletteColor(240).rgbRed, 254);
    EXPECT_EQ(image.GetPaletteColor(250).rgbRed, 255);
    // A single level leaves nothing to normalise and is refused.
    EXPECT_FALSE(GreyLevel(10, 10, 7).HistogramNormalize());
}

TEST(HistogramTest, LogAndRootCurves)
{
    LmImage log = Solid(2, 1, Rgb(0, 0, 0));
    log.SetPixelColor(1, 0, Rgb(255, 255, 255));
    // The log curve keeps black at 0 and white at 255.
    ASSERT_TRUE(log.HistogramLog());
    EXPECT_TRUE(SameRgb(log.GetPixelColor(0, 0), Rgb(0, 0, 0)));
    EXPECT_TRUE(SameRgb(log.GetPixelColor(1, 0), Rgb(255, 255, 255)));

    LmImage root = GreyRamp(4, 1, {255, 122, 123, 0});
    ASSERT_TRUE(root.HistogramRoot());
    // The root curve is sqrt(v) * 128 / ln 256. For 122 that is about 254.96, which becomes 254.
    // Level 123 is the first to reach 255.
    const double k = 128 / std::log(256.0);
    EXPECT_EQ(root.GetPaletteColor(122).rgbRed, static_cast<int>(std::sqrt(122.0) * k));
    EXPECT_LT(root.GetPaletteColor(122).rgbRed, 255);
    EXPECT_EQ(root.GetPaletteColor(123).rgbRed, 255);
    EXPECT_EQ(root.GetPaletteColor(0).rgbRed, 0);
}

TEST(HistogramTest, LuminanceRemapEqualsTheColourSpaceRoundTrip)
{
    LmImage image = Colourful(64, 48);
    image.SetPixelColor(0, 0, Rgb(0, 0, 0));
    image.SetPixelColor(1, 0, Rgb(255, 255, 255));
    LmImage source(image);
    ASSERT_TRUE(image.HistogramLog());
    BYTE map[256];
    // k = 255 / ln 256 makes map[255] exactly 255, and map[0] is 0. Black and white were set at
    // (0, 0) and (1, 0) so that both ends of the map are exercised.
    const double k = 255 / std::log(256.0);
    for (int v = 0; v < 256; v++) map[v] = static_cast<BYTE>(std::min(255.0, std::log(v + 1.0) * k));
    for (long y = 0; y < 48; y++) {
        for (long x = 0; x < 64; x++) {
            // The library's result must equal the per-pixel YUV round trip exactly, with no
            // tolerance.
            ASSERT_TRUE(SameRgb(image.GetPixelColor(x, y), RemapY(source.GetPixelColor(x, y), map))) << x << "," << y;
        }
    }
}

TEST(HistogramTest, EqualizeOfABusyImageMapsEveryPixelThroughTheRoundTrip)
{
    // Large enough for the counting and the mapping to be shared among threads, and with colours
    // from all over the cube, whose round trips clamp in every channel.
    LmImage image(512, 384, 24);
    // A linear congruential generator with fixed seed 99 gives reproducible colours. Its top three
    // bytes become red, green and blue.
    uint32_t state = 99;
    long counts[256] = {};
    for (long y = 0; y < 384; y++) {
        for (long x = 0; x < 512; x++) {
            state = state * 1664525u + 1013904223u;
            const RGBQUAD c = Rgb(BYTE(state >> 24), BYTE(state >> 16), BYTE(state >> 8));
            image.SetPixelColor(x, y, c);
            // Uses the same integer grey weights as Histogram, so these counts match the library's
            // own.
            counts[(306 * c.rgbRed + 601 * c.rgbGreen + 117 * c.rgbBlue) >> 10]++;
        }
    }
    double sums[256], running = 0;
    for (int v = 0; v < 256; v++) sums[v] = running += counts[v];
    BYTE map[256];
    // Uses the same cumulative formula as the three-pixel case above, now over 196608 pixels.
    for (int v = 0; v < 256; v++) map[v] = static_cast<BYTE>((sums[v] - sums[0]) * 255 / (sums[255] - sums[0]));
    LmImage source(image);
    ASSERT_TRUE(image.HistogramEqualize());
    for (long y = 0; y < 384; y++) {
        for (long x = 0; x < 512; x++) {
            ASSERT_TRUE(SameRgb(image.GetPixelColor(x, y), RemapY(source.GetPixelColor(x, y), map))) << x << "," << y;
        }
    }
}

TEST(HistogramTest, EmptyImagesAreRefused)
{
    // Every remapping refuses an image with no pixels.
    LmImage empty;
    EXPECT_FALSE(empty.HistogramStretch(0));
    EXPECT_FALSE(empty.HistogramStretch(1));
    EXPECT_FALSE(empty.HistogramEqualize());
    EXPECT_FALSE(empty.HistogramNormalize());
    EXPECT_FALSE(empty.HistogramLog());
    EXPECT_FALSE(empty.HistogramRoot());
}

}  // namespace
