// Colour depth: grey, negative, threshold, raising and lowering the depth, and the eight
// dithering methods; what each keeps of palette, selection and alpha, and what it refuses.
#include <gtest/gtest.h>

#include "color_fixtures.h"
#include "lmimage.h"

using namespace color_fixtures;

namespace {

// Pixel indices of row y, left to right.
std::vector<int> RowIndices(LmImage& image, long y, long count)
{
    // Collects GetPixelIndex for x from 0 up to count - 1 in row y, so the first few indices of a
    // row can be compared with a literal list in one check.
    std::vector<int> row;
    for (long x = 0; x < count; x++) row.push_back(image.GetPixelIndex(x, y));
    return row;
}

// Sums every pixel index and divides by the pixel count. On a 1-bit image, where indices are 0 or
// 1, this is the share of white pixels: 2048 ones in a 64 x 64 image give 0.5.
double FractionOfOnes(LmImage& image)
{
    long ones = 0;
    for (long y = 0; y < static_cast<long>(image.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(image.GetWidth()); x++) ones += image.GetPixelIndex(x, y);
    }
    return static_cast<double>(ones) / (image.GetWidth() * image.GetHeight());
}

// Takes left, bottom, right, top in that order and places them in RECT's left, top, right, bottom
// fields, so Rect(0, 0, 2, 4) yields left 0, top 4, right 2, bottom 0.
RECT Rect(long left, long bottom, long right, long top)
{
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
}

}  // namespace

TEST(GrayScale, LevelsOfPrimaries)
{
    const struct {
        RGBQUAD colour;
        int level;
    } cases[] = {{Rgb(255, 0, 0), 76}, {Rgb(0, 255, 0), 149}, {Rgb(0, 0, 255), 29}, {Rgb(255, 255, 255), 255},
                 {Rgb(0, 0, 0), 0}};
    // Each expected level is (306 R + 601 G + 117 B) >> 10. Pure red gives 78030 >> 10 = 76, pure
    // green 153255 >> 10 = 149 and pure blue 29835 >> 10 = 29. The weights sum to 1024, so white
    // stays 255.
    for (const auto& c : cases) {
        LmImage image = Solid(3, 2, c.colour);
        ASSERT_TRUE(image.GrayScale());
        EXPECT_EQ(image.GetBpp(), 8);
        EXPECT_TRUE(image.IsGrayScale());
        EXPECT_EQ(image.GetPixelIndex(2, 1), c.level);
    }
}

TEST(GrayScale, EveryPixelTakesItsLevel)
{
    LmImage image = Colourful(101, 9);  // rows long enough for the wide kernels, with a tail
    LmImage grey(image);
    ASSERT_TRUE(grey.GrayScale());
    // Every pixel is checked against the same integer formula, so a weighting or rounding
    // difference anywhere in a row shows with its coordinates.
    for (long y = 0; y < 9; y++) {
        for (long x = 0; x < 101; x++) {
            const RGBQUAD c = image.GetPixelColor(x, y);
            ASSERT_EQ(grey.GetPixelIndex(x, y), (306 * c.rgbRed + 601 * c.rgbGreen + 117 * c.rgbBlue) >> 10) << x << "," << y;
        }
    }
}

TEST(GrayScale, KeepsSelectionAlphaAndBackground)
{
    LmImage image = Solid(40, 30, Rgb(255, 0, 0));  // large enough to be split across threads
    image.AlphaCreate();
    image.AlphaSet(5, 5, 7);
    image.SelectionAddRect(Rect(1, 1, 3, 3));
    ASSERT_TRUE(image.GrayScale());
    // Alpha value 7 and the rectangle around (1, 1) are expected to survive the conversion
    // unchanged.
    EXPECT_EQ(image.AlphaGet(5, 5), 7);
    EXPECT_TRUE(image.SelectionIsInside(1, 1));
    EXPECT_FALSE(image.SelectionIsInside(5, 5));
    EXPECT_EQ(image.GetPixelIndex(5, 5), 76) << "the selection does not limit the conversion";

    // A 4-bit image grows to 8 bits. Palette entry 2, pure green, maps to level 149, and the
    // transparent index moves from 2 to that same 149.
    LmImage four(5, 3, 4);
    four.SetPaletteColor(2, 0, 255, 0);
    four.SetPixelIndex(4, 2, 2);
    four.SetTransIndex(2);
    ASSERT_TRUE(four.GrayScale());
    EXPECT_EQ(four.GetBpp(), 8);
    EXPECT_EQ(four.GetPixelIndex(4, 2), 149);
    EXPECT_EQ(four.GetTransIndex(), 149) << "the background index follows its entry";

    // An 8-bit colour palette is also rebuilt as grey, so entry 9, pure blue, becomes index 29.
    LmImage eight(2, 2, 8);
    eight.SetPaletteColor(9, 0, 0, 255);
    eight.SetPixelIndex(1, 1, 9);
    ASSERT_TRUE(eight.GrayScale());
    EXPECT_EQ(eight.GetBpp(), 8);
    EXPECT_TRUE(eight.IsGrayScale());
    EXPECT_EQ(eight.GetPixelIndex(1, 1), 29);
}

TEST(Depth, NewImagesKeepTheResolutionInTheirHeader)
{
    const struct {
        const char* name;
        bool (*run)(LmImage&);
    } cases[] = {{"GrayScale", [](LmImage& i) { return i.GrayScale(); }},
                 {"DecreaseBpp", [](LmImage& i) { return i.DecreaseBpp(4, true); }},
                 {"Dither", [](LmImage& i) { return i.Dither(3); }},
                 {"IncreaseBpp", [](LmImage& i) { return i.DecreaseBpp(8, false) && i.IncreaseBpp(24); }}};
    // Each case rebuilds the pixel data, yet the 300 DPI must still be reported and stored in the
    // header as 300 / 0.0254 = 11811.02, kept as 11811 pixels per metre. The IncreaseBpp case
    // first drops to 8 bits so there is a real conversion to do.
    for (const auto& c : cases) {
        LmImage image = Colourful(5, 5);
        image.SetXDPI(300);
        ASSERT_TRUE(c.run(image)) << c.name;
        EXPECT_EQ(image.GetXDPI(), 300) << c.name;
        // GetDIB points at the start of the DIB, which begins with a BITMAPINFOHEADER.
        const auto* header = static_cast<const BITMAPINFOHEADER*>(image.GetDIB());
        EXPECT_EQ(header->biXPelsPerMeter, 11811) << c.name << ": saved files carry this";
    }
}

TEST(Negative, TrueColourInvertsSelectedPixelsAndAlwaysTheBackground)
{
    // Each channel becomes 255 minus itself, so (10, 20, 30) turns to (245, 235, 225). Rect(0, 0,
    // 2, 4) covers (1, 3), but (2, 0) is expected to stay as it was. The transparent colour (1, 2,
    // 3) becomes (254, 253, 252) whatever the selection.
    LmImage image = Solid(4, 4, Rgb(10, 20, 30));
    image.SetTransColor(Rgb(1, 2, 3));
    image.SelectionAddRect(Rect(0, 0, 2, 4));
    ASSERT_TRUE(image.Negative());
    EXPECT_TRUE(SameRgb(image.GetPixelColor(1, 3), Rgb(245, 235, 225)));
    EXPECT_TRUE(SameRgb(image.GetPixelColor(2, 0), Rgb(10, 20, 30)));
    EXPECT_TRUE(SameRgb(image.GetTransColor(), Rgb(254, 253, 252)));

    // With no selection every pixel is inverted. (2, 0) changes for the first time, while (1, 3)
    // is inverted twice and is back at (10, 20, 30).
    image.SelectionDelete();
    ASSERT_TRUE(image.Negative());
    EXPECT_TRUE(SameRgb(image.GetPixelColor(2, 0), Rgb(245, 235, 225)));
    EXPECT_TRUE(SameRgb(image.GetPixelColor(1, 3), Rgb(10, 20, 30)));
}

TEST(Negative, GreyIndicesOrColourPalette)
{
    LmImage grey(3, 1, 4);
    // A 16-entry ramp in which entry i is grey level i makes the palette grey. The negative then
    // flips the indices instead, so index 3 becomes 15 - 3 = 12.
    for (int i = 0; i < 16; i++) grey.SetPaletteColor(BYTE(i), BYTE(i), BYTE(i), BYTE(i));
    grey.SetPixelIndex(0, 0, 3);
    ASSERT_TRUE(grey.Negative());
    EXPECT_EQ(grey.GetPixelIndex(0, 0), 12);
    EXPECT_EQ(grey.GetPaletteColor(3).rgbRed, 3) << "the ramp stays";

    // A 1-bit palette that is not grey keeps its indices and has each entry inverted: (200, 100,
    // 0) becomes (55, 155, 255), and entry 0 is expected to turn white.
    LmImage colour(3, 1, 1);
    colour.SetPaletteColor(1, 200, 100, 0);
    colour.SetPixelIndex(2, 0, 1);
    ASSERT_TRUE(colour.Negative());
    EXPECT_EQ(colour.GetPixelIndex(2, 0), 1) << "pixels keep their index";
    EXPECT_TRUE(SameRgb(colour.GetPaletteColor(1), Rgb(55, 155, 255)));
    EXPECT_TRUE(SameRgb(colour.GetPaletteColor(0), Rgb(255, 255, 255)));
}

TEST(Recolouring, SelectionThatCoversNothingChangesNothing)
{
    LmImage image = Colourful(9, 7);
    // SelectionCreate on its own adds no area. Every recolouring below therefore returns true yet
    // must leave each pixel as the snapshot recorded it.
    ASSERT_TRUE(image.SelectionCreate());
    const Snapshot before(image);
    EXPECT_TRUE(image.Negative());
    EXPECT_TRUE(image.ShiftRGB(40, 40, 40));
    EXPECT_TRUE(image.Light(30, 20));
    EXPECT_TRUE(image.Colorize(10, 200, 1));
    EXPECT_TRUE(image.RedEyeRemove());
    ExpectUnchanged(image, before);
}

TEST(Depth, EmptyImagesAndBadBitCountsAreRefused)
{
    LmImage empty;
    EXPECT_FALSE(empty.GrayScale());
    EXPECT_FALSE(empty.Negative());
    EXPECT_FALSE(empty.Threshold(1));
    EXPECT_FALSE(empty.Dither(0));
    EXPECT_FALSE(empty.IncreaseBpp(24));
    EXPECT_FALSE(empty.DecreaseBpp(8, false));

    LmImage image = Colourful(6, 5);
    image.AlphaCreate();
    const Snapshot before(image);
    // DecreaseBpp refuses all of these counts, leaving 1, 4 and 8, and IncreaseBpp refuses its
    // list, leaving 4, 8 and 24. No refusal may alter pixels or alpha.
    for (DWORD bits : {0u, 2u, 3u, 5u, 16u, 24u, 32u}) EXPECT_FALSE(image.DecreaseBpp(bits, true)) << bits;
    for (DWORD bits : {0u, 1u, 2u, 16u, 32u}) EXPECT_FALSE(image.IncreaseBpp(bits)) << bits;
    EXPECT_FALSE(image.IncreaseBpp(8)) << "fewer bits";
    ExpectUnchanged(image, before);

    LmImage four(3, 3, 4);
    const Snapshot fourBefore(four);
    // On a 4-bit image the checks run the other way. Asking DecreaseBpp for more bits fails, while
    // IncreaseBpp to the same depth returns true and changes nothing.
    EXPECT_FALSE(four.DecreaseBpp(8, false)) << "more bits";
    EXPECT_TRUE(four.IncreaseBpp(4));
    ExpectUnchanged(four, fourBefore);
}

TEST(DecreaseBpp, SameDepthWithoutLimitChangesNothing)
{
    // An 8-bit image asked for 8 bits, with no error diffusion, no palette and no colour limit,
    // returns true and stays exactly as it was.
    LmImage image(4, 4, 8);
    image.SetStdPalette();
    image.SetPixelIndex(1, 1, 77);
    const Snapshot before(image);
    EXPECT_TRUE(image.DecreaseBpp(8, false, nullptr, 0));
    ExpectUnchanged(image, before);
}

TEST(DecreaseBpp, NearestEntryOfStandardGivenOrBlackAndWhitePalette)
{
    // A red image with one dark pixel at (0, 0), a selection and an alpha plane. Each copy below
    // reduces it in a different way.
    LmImage image = Solid(5, 4, Rgb(250, 10, 10));
    image.SetPixelColor(0, 0, Rgb(20, 20, 20));
    image.SelectionAddRect(Rect(0, 0, 2, 2));
    image.AlphaCreate();
    image.AlphaSet(3, 3, 9);

    LmImage standard(image);
    ASSERT_TRUE(standard.DecreaseBpp(4, false));
    EXPECT_EQ(standard.GetBpp(), 4);
    EXPECT_EQ(standard.GetPixelIndex(3, 3), 9) << "ff0000 is entry 9";
    EXPECT_EQ(standard.AlphaGet(3, 3), 9);
    EXPECT_TRUE(standard.SelectionIsInside(1, 1));
    EXPECT_FALSE(standard.SelectionIsInside(3, 3));

    LmImage bw(image);
    ASSERT_TRUE(bw.DecreaseBpp(1, false));
    EXPECT_EQ(bw.GetPixelIndex(0, 0), 0);
    EXPECT_TRUE(SameRgb(bw.GetPaletteColor(1), Rgb(255, 255, 255)));

    // Entries not set here are black. The squared distance from (20, 20, 20) is 300 to entry 6,
    // (30, 30, 30), but 1200 to black, so entry 6 wins. (250, 10, 10) is 300 from entry 5, (240,
    // 0, 0).
    RGBQUAD palette[16] = {};
    palette[5] = Rgb(240, 0, 0);
    palette[6] = Rgb(30, 30, 30);
    LmImage given(image);
    ASSERT_TRUE(given.DecreaseBpp(4, false, palette, 0));
    EXPECT_EQ(given.GetPixelIndex(4, 3), 5);
    EXPECT_EQ(given.GetPixelIndex(0, 0), 6);

    // A limit of 6 makes entries 0 to 5 the only candidates and sets the important-colour count to
    // 6. The dark pixel therefore drops to black entry 0, while red keeps entry 5.
    LmImage limited(image);
    ASSERT_TRUE(limited.DecreaseBpp(4, false, palette, 6));
    EXPECT_EQ(limited.GetClrImportant(), 6u);
    EXPECT_EQ(limited.GetPixelIndex(4, 3), 5);
    EXPECT_EQ(limited.GetPixelIndex(0, 0), 0) << "entry 6 is beyond the important colours";
}

TEST(DecreaseBpp, PicksWhatGetNearestIndexPicks)
{
    // A palette with clusters and exact duplicates, so that near misses and ties both occur.
    RGBQUAD palette[256];
    // k runs from 0 to 96 and then repeats, so entries i and i + 97 are identical. Green is
    // confined to 100..163, which puts many entries close together.
    for (int i = 0; i < 256; i++) {
        const int k = i % 97;
        palette[i] = Rgb(BYTE(k * 37 % 256), BYTE(k * 11 % 64 + 100), BYTE(255 - k * 3));
    }
    // A 1 x 1 image carrying the same palette answers GetNearestIndex for each source colour.
    // DecreaseBpp must agree with it pixel by pixel, ties included.
    LmImage reference(1, 1, 8);
    reference.SetPalette(palette, 256);
    LmImage image = Colourful(96, 64);
    LmImage reduced(image);
    ASSERT_TRUE(reduced.DecreaseBpp(8, false, palette, 0));
    for (long y = 0; y < 64; y++) {
        for (long x = 0; x < 96; x++) {
            ASSERT_EQ(reduced.GetPixelIndex(x, y), reference.GetNearestIndex(image.GetPixelColor(x, y))) << x << "," << y;
        }
    }
}

TEST(DecreaseBpp, ErrorDiffusionSpreadsSevenSixteenthsToTheRight)
{
    // 128 is nearer white: error -127; the next pixel gets 128 - 55 = 73 (black, error 73),
    // the one after 128 + 31 = 159 (white, error -96), then 128 - 42 = 86 (black).
    LmImage image = Solid(6, 3, Rgb(128, 128, 128));
    ASSERT_TRUE(image.DecreaseBpp(1, true));
    EXPECT_EQ(RowIndices(image, 0, 4), (std::vector<int>{1, 0, 1, 0}));

    LmImage plain = Solid(6, 3, Rgb(128, 128, 128));
    ASSERT_TRUE(plain.DecreaseBpp(1, false));
    EXPECT_EQ(RowIndices(plain, 0, 4), (std::vector<int>{1, 1, 1, 1}));
}

TEST(Depth, EscapeStillDeliversThePartialResult)
{
    const struct {
        const char* name;
        bool (*run)(LmImage&);
        WORD bpp;
    } cases[] = {{"DecreaseBpp", [](LmImage& i) { return i.DecreaseBpp(8, true); }, 8},
                 {"Dither", [](LmImage& i) { return i.Dither(0); }, 1},
                 {"Dither ordered", [](LmImage& i) { return i.Dither(1); }, 1},
                 {"Threshold", [](LmImage& i) { return i.Threshold(100); }, 1}};
    // Escape is set to 1 before each call. The call is still expected to return true and leave the
    // image at the target depth with the part of the result already done.
    for (const auto& c : cases) {
        LmImage image = Colourful(80, 60);
        image.SetEscape(1);
        EXPECT_TRUE(c.run(image)) << c.name;
        EXPECT_EQ(image.GetBpp(), c.bpp) << c.name;
    }
    LmImage indexed(80, 60, 8);
    indexed.SetEscape(1);
    EXPECT_TRUE(indexed.IncreaseBpp(24));
    EXPECT_EQ(indexed.GetBpp(), 24);
}

TEST(IncreaseBpp, KeepsIndicesOrColours)
{
    // Nine pixels per row make x 8 the first pixel of the second byte of a 1-bit row. Index 1
    // there and 0 at x 7 check the unpacking across a byte edge.
    LmImage bw(9, 2, 1);
    bw.SetPaletteColor(1, 10, 20, 30);
    bw.SetPixelIndex(8, 1, 1);
    ASSERT_TRUE(bw.IncreaseBpp(4));
    EXPECT_EQ(bw.GetBpp(), 4);
    EXPECT_EQ(bw.GetPixelIndex(8, 1), 1);
    EXPECT_EQ(bw.GetPixelIndex(7, 1), 0);
    EXPECT_TRUE(SameRgb(bw.GetPaletteColor(1), Rgb(10, 20, 30)));

    // Entry 4 carries alpha 128. At 24 bits each pixel takes its entry's colour, and the
    // transparent index becomes its colour (1, 2, 3). Palette alpha moves into a new alpha plane:
    // 128 at (2, 1) and 0 at (0, 0).
    LmImage indexed(3, 2, 8);
    indexed.SetPaletteColor(4, 1, 2, 3, 128);
    indexed.SetPixelIndex(2, 1, 4);
    indexed.SetTransIndex(4);
    ASSERT_TRUE(indexed.IncreaseBpp(24));
    EXPECT_EQ(indexed.GetBpp(), 24);
    EXPECT_TRUE(SameRgb(indexed.GetPixelColor(2, 1), Rgb(1, 2, 3)));
    EXPECT_TRUE(SameRgb(indexed.GetTransColor(), Rgb(1, 2, 3)));
    ASSERT_TRUE(indexed.AlphaIsValid()) << "palette alpha needs a plane";
    EXPECT_EQ(indexed.AlphaGet(2, 1), 128);
    EXPECT_EQ(indexed.AlphaGet(0, 0), 0);
}

TEST(Dither, FloydSteinbergOnUniformGrey)
{
    // At level 128 this method is expected to start with black and alternate, while level 129
    // gives white at once, so 128 itself counts as black here.
    LmImage image = GreyLevel(8, 2, 128);
    ASSERT_TRUE(image.Dither(LmImage::dmFloydSteinberg));
    EXPECT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(RowIndices(image, 0, 5), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_TRUE(SameRgb(image.GetPaletteColor(0), Rgb(0, 0, 0)));
    EXPECT_TRUE(SameRgb(image.GetPaletteColor(1), Rgb(255, 255, 255)));

    LmImage brighter = GreyLevel(3, 1, 129);
    ASSERT_TRUE(brighter.Dither(0));
    EXPECT_EQ(brighter.GetPixelIndex(0, 0), 1);

    // A method number beyond the known ones, 9 here, is expected to give the same pattern as
    // Floyd-Steinberg.
    LmImage outOfRange = GreyLevel(8, 2, 128);
    ASSERT_TRUE(outOfRange.Dither(9));
    EXPECT_EQ(RowIndices(outOfRange, 0, 5), (std::vector<int>{0, 1, 0, 1, 0}));
}

TEST(Dither, DiffusionKernelsKeepTheMeanLevel)
{
    // Methods 1 and 7 are ordered and are tested separately. For each error-diffusion method the
    // share of white should follow the grey level: 64 / 255 = 0.251 and 191 / 255 = 0.749, within
    // 0.06.
    for (long method : {0L, 2L, 3L, 4L, 5L, 6L}) {
        for (BYTE level : {BYTE(64), BYTE(191)}) {
            LmImage image = GreyLevel(64, 64, level);
            ASSERT_TRUE(image.Dither(method));
            EXPECT_NEAR(FractionOfOnes(image), level / 255.0, 0.06) << "method " << method << " level " << int(level);
        }
    }
}

TEST(Dither, OrderedMatrices)
{
    // At level 128 a pixel is expected white exactly where this 4 x 4 matrix, tiled over the
    // image, holds a value below 8, so half of each tile is white.
    const int matrixA[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    LmImage half = GreyLevel(8, 8, 128);
    ASSERT_TRUE(half.Dither(LmImage::dmOrdered));
    for (long y = 0; y < 8; y++) {
        for (long x = 0; x < 8; x++) EXPECT_EQ(half.GetPixelIndex(x, y), matrixA[y % 4][x % 4] < 8 ? 1 : 0);
    }

    const struct {
        long method;
        BYTE level;
        double ones;
    } cases[] = {{1, 255, 1}, {1, 0, 0}, {7, 0, 0}, {7, 255, 1}, {7, 128, 0.5}};
    for (const auto& c : cases) {
        LmImage image = GreyLevel(8, 8, c.level);
        ASSERT_TRUE(image.Dither(c.method));
        EXPECT_EQ(FractionOfOnes(image), c.ones) << "method " << c.method << " level " << int(c.level);
    }
}

TEST(Dither, KeepsSelectionAndAlphaAndLeavesOneBitAlone)
{
    LmImage image = Solid(6, 6, Rgb(200, 200, 200));
    image.AlphaCreate();
    image.SelectionAddRect(Rect(0, 0, 3, 3));
    ASSERT_TRUE(image.Dither(7));
    EXPECT_TRUE(image.AlphaIsValid());
    EXPECT_TRUE(image.SelectionIsValid());

    // An image already at 1 bit is left as it is by both Dither and Threshold, and both still
    // return true.
    LmImage bw(5, 5, 1);
    bw.SetPixelIndex(2, 2, 1);
    const Snapshot before(bw);
    EXPECT_TRUE(bw.Dither(0));
    EXPECT_TRUE(bw.Threshold(10));
    ExpectUnchanged(bw, before);
}

TEST(Threshold, AboveTheLevelIsWhiteAndTheImageStartsAfresh)
{
    // The threshold is exclusive, so 128 goes to 0 and 129 goes to 1. The image is rebuilt, so the
    // transparent index resets to -1, the DPI returns to 96 and the selection is dropped.
    LmImage image = GreyLevel(2, 1, 128);
    image.SetPixelIndex(1, 0, 129);
    image.SetTransIndex(3);
    image.SetXDPI(300);
    image.SelectionAddRect(Rect(0, 0, 1, 1));
    ASSERT_TRUE(image.Threshold(128));
    EXPECT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 1);
    EXPECT_EQ(image.GetTransIndex(), -1);
    EXPECT_EQ(image.GetXDPI(), 96);
    EXPECT_FALSE(image.SelectionIsValid());
}

TEST(Depth, ResultsBeyondTheMemoryLimitAreRefused)
{
    // At 1 bit a row is 7500 bytes, 450,000,000 bytes in all. At 24 bits a row is 180000 bytes,
    // 10.8e9 in all. The refusal must keep the 1-bit image and set this exact error.
    LmImage huge(60000, 60000, 1);  // 450 MB of rows, never touched; 24 bits would exceed the limit
    ASSERT_TRUE(huge.IsValid());
    EXPECT_FALSE(huge.IncreaseBpp(24));
    EXPECT_EQ(huge.GetBpp(), 1);
    EXPECT_STREQ(huge.GetLastError(), "LMIMAGE_MAX_MEMORY exceeded");
}
