// Resampling, cropping, expansion and thumbnails: result sizes, exact values where the methods
// make them computable, what carries over, and bad sizes and boxes.
#include <gtest/gtest.h>

#include <climits>

#include "geometry_fixtures.h"
#include "lmimage.h"

using namespace geometry_fixtures;

namespace {

// A width x 1 (or x height) 24-bit image whose blue channel holds the given values per column.
LmImage Columns(std::initializer_list<int> values, DWORD height = 1)
{
    // One column per value, with the value repeated down every row of that column.
    LmImage image(static_cast<DWORD>(values.size()), height, 24);
    long x = 0;
    for (int v : values) {
        for (long y = 0; y < static_cast<long>(height); y++) image.SetPixelColor(x, y, Quad(static_cast<BYTE>(v), 0, 0));
        x++;
    }
    return image;
}

std::vector<int> BlueRow(LmImage& image, long y = 0)
{
    std::vector<int> row;
    // Reads the blue channel of stored row y, one value per column.
    for (long x = 0; x < static_cast<long>(image.GetWidth()); x++) row.push_back(image.GetPixelColor(x, y).rgbBlue);
    return row;
}

TEST(Resample, SameSizeChangesNothing)
{
    // At the same size, all three methods succeed and leave the pixels and alpha identical. The
    // destination form of Resample2 produces an identical copy as well.
    LmImage image = Patterned(7, 5, 8, true);
    LmImage copy(image);
    EXPECT_TRUE(image.Resample(7, 5, 0));
    EXPECT_TRUE(image.Resample2(7, 5, LmImage::imLanczos));
    EXPECT_TRUE(image.QIShrink(7, 5));
    EXPECT_TRUE(SameImage(image, copy));
    LmImage dst;
    EXPECT_TRUE(image.Resample2(7, 5, LmImage::imBicubic, LmImage::omRepeat, &dst));
    EXPECT_TRUE(SameImage(dst, copy));
}

TEST(Resample, BuiltInMethodsExactValues)
{
    // Shrinking a 24-bit image both ways averages blocks in integers: 4 x 4 to 2 x 2.
    LmImage blocks(4, 4, 24);
    // The extra 1 in column 3 tells columns 2 and 3 apart. The lower-left block sums 6 + 16 + 9 +
    // 19 = 50, and 50 / 4 truncates to 12, which shows truncation rather than rounding.
    for (long y = 0; y < 4; y++)
        for (long x = 0; x < 4; x++) blocks.SetPixelColor(x, y, Quad(static_cast<BYTE>(x * 10 + y * 3 + (x == 3 ? 1 : 0)), 0, 0));
    ASSERT_TRUE(blocks.Resample(2, 2, 0));
    EXPECT_EQ(BlueRow(blocks, 0), (std::vector<int>{(0 + 10 + 3 + 13) / 4, (20 + 31 + 23 + 34) / 4}));
    EXPECT_EQ(BlueRow(blocks, 1), (std::vector<int>{(6 + 16 + 9 + 19) / 4, (26 + 37 + 29 + 40) / 4}));

    // Enlarging uses bilinear on pixel corners, even for 24-bit images.
    LmImage wide = Columns({0, 200});
    // Destination x maps to source x * 2 / 4, giving positions 0, 0.5, 1 and 1.5. Position 1.5
    // clamps to the last column, so the row reads 0, 100, 200, 200.
    ASSERT_TRUE(wide.Resample(4, 1, 0));
    EXPECT_EQ(BlueRow(wide), (std::vector<int>{0, 100, 200, 200}));

    // Shrinking one direction only is bilinear too, not an average.
    LmImage narrow = Columns({0, 100, 200, 40}, 2);
    // With the height unchanged, the columns sample at positions 0 and 2 and give 0 and 200, not
    // the pair averages 50 and 120.
    ASSERT_TRUE(narrow.Resample(2, 2, 0));
    EXPECT_EQ(BlueRow(narrow), (std::vector<int>{0, 200}));

    LmImage nearest = Columns({5, 6, 7, 8});
    // Mode 1 takes the pixel at positions 0 and 2, which hold 5 and 7.
    ASSERT_TRUE(nearest.Resample(2, 1, 1));
    EXPECT_EQ(BlueRow(nearest), (std::vector<int>{5, 7}));
}

TEST(Resample, AlphaIsSampledByNearestPixelInEveryMode)
{
    // The scale is 2 in both directions, so result (3, 2) must carry the alpha of source (6, 4)
    // whatever the colour mode. Any selection is expected to be dropped.
    for (int mode : {0, 1, 2}) {
        LmImage image = Patterned(8, 6, 24, true);
        LmImage source(image);
        ASSERT_TRUE(image.Resample(4, 3, mode));
        ASSERT_TRUE(image.AlphaIsValid());
        EXPECT_EQ(image.AlphaGet(3, 2), source.AlphaGet(6, 4)) << mode;
        EXPECT_FALSE(image.SelectionIsValid());
    }
}

TEST(Resample, IndexedSourcesInEveryMode)
{
    // The width shrinks while the height grows from 7 to 12, and the indexed depth must survive in
    // every mode.
    for (WORD bpp : {1, 4, 8}) {
        for (int mode : {0, 1, 2}) {
            LmImage image = Patterned(9, 7, bpp);
            ASSERT_TRUE(image.Resample(5, 12, mode));
            EXPECT_EQ(image.GetBpp(), bpp);
            EXPECT_EQ(image.GetWidth(), 5u);
        }
    }
}

TEST(Resample2, HalfSizeAveragesBlocksExactly)
{
    LmImage image = Patterned(6, 4, 24);
    LmImage source(image);
    // Halving both sides puts each bilinear sample exactly between four pixels, so the green
    // channel equals their sum divided by 4, truncated.
    ASSERT_TRUE(image.Resample2(3, 2, LmImage::imBilinear));
    for (long y = 0; y < 2; y++) {
        for (long x = 0; x < 3; x++) {
            int sum = 0;
            for (long dy = 0; dy < 2; dy++)
                for (long dx = 0; dx < 2; dx++) sum += source.GetPixelColor(2 * x + dx, 2 * y + dy).rgbGreen;
            EXPECT_EQ(image.GetPixelColor(x, y).rgbGreen, sum / 4) << x << "," << y;
        }
    }
}

// Inside the source the rows are averaged directly; the result must be what the public area
// sampler gives at the same rectangle.
TEST(Resample2, ShrinkMatchesTheAreaSampler)
{
    LmImage image = Patterned(37, 29, 24, true);
    LmImage shrunk;
    ASSERT_TRUE(image.Resample2(10, 7, LmImage::imBicubic, LmImage::omRepeat, &shrunk));
    // A destination centre maps to (x + 0.5) * scale - 0.5 in source pixels. With xs = 3.7, column
    // 0 covers source position 1.35.
    const float xs = 37.0f / 10.0f, ys = 29.0f / 7.0f;
    for (long y = 0; y < 7; y++) {
        for (long x = 0; x < 10; x++) {
            const RGBQUAD expected = image.GetAreaColorInterpolated((x + 0.5f) * xs - 0.5f, (y + 0.5f) * ys - 0.5f, xs, ys,
                                                                    LmImage::imBicubic, LmImage::omRepeat);
            EXPECT_TRUE(SameQuad(shrunk.GetPixelColor(x, y, true), expected)) << x << "," << y;
        }
    }
}

// Enlarging samples each result pixel centre; the inline interior path must agree with the
// public sampler everywhere, borders included.
TEST(Resample2, EnlargeMatchesThePointSampler)
{
    for (auto method : {LmImage::imBilinear, LmImage::imBicubic}) {
        for (auto overflow : {LmImage::omColor, LmImage::omMirror}) {
            LmImage image = Patterned(7, 5, 24, true);
            LmImage grown;
            ASSERT_TRUE(image.Resample2(23, 17, method, overflow, &grown));
            // With xs ≈ 0.304, column 0 maps to about -0.348, outside the source. The overflow
            // method therefore decides the border values, and the interior path must match the
            // sampler there too.
            const float xs = 7.0f / 23.0f, ys = 5.0f / 17.0f;
            for (long y = 0; y < 17; y++) {
                for (long x = 0; x < 23; x++) {
                    const RGBQUAD expected = image.GetPixelColorInterpolated((x + 0.5f) * xs - 0.5f, (y + 0.5f) * ys - 0.5f,
                                                                             method, overflow);
                    ASSERT_TRUE(SameQuad(grown.GetPixelColor(x, y, true), expected)) << x << "," << y;
                }
            }
        }
    }
}

TEST(Resample2, PixelCentresAlign)
{
    LmImage image = Columns({10, 90});
    // Unlike Resample's corner mapping, centres map to -0.25, 0.25, 0.75 and 1.25. The nearest
    // pixels are 0, 0, 1 and 1, giving 10, 10, 90, 90.
    ASSERT_TRUE(image.Resample2(4, 1, LmImage::imNearest));
    EXPECT_EQ(BlueRow(image), (std::vector<int>{10, 10, 90, 90}));
}

TEST(Resample2, EveryMethodEnlargesAndShrinksAtEveryKind)
{
    for (WORD bpp : {8, 24}) {
        // Every integer from 0 to 17 is cast to a method and tried both with and without the final
        // flag. The first call widens while shortening; the second shrinks both sides under an
        // overflow method cycled through 0 to 7.
        for (int method = 0; method <= 17; method++) {
            for (bool noAveraging : {false, true}) {
                LmImage image = Patterned(11, 9, bpp, true);
                const auto m = static_cast<LmImage::InterpolationMethod>(method);
                ASSERT_TRUE(image.Resample2(23, 4, m, LmImage::omRepeat, nullptr, noAveraging));
                EXPECT_EQ(image.GetWidth(), 23u);
                EXPECT_EQ(image.GetHeight(), 4u);
                EXPECT_EQ(image.GetBpp(), bpp);
                EXPECT_TRUE(image.AlphaIsValid());
                ASSERT_TRUE(image.Resample2(5, 3, m, static_cast<LmImage::OverflowMethod>(method % 8), nullptr, noAveraging));
            }
        }
    }
}

TEST(Resample2, UniformAlphaSurvivesAveraging)
{
    // Every sample averages pixels of alpha 200, so the test expects exactly 200 back, with no
    // drift from the weighting.
    LmImage image = Uniform(40, 30, Quad(60, 70, 80));
    image.AlphaCreate();
    image.AlphaSet(200);
    ASSERT_TRUE(image.Resample2(10, 10, LmImage::imBicubic));
    EXPECT_TRUE(SameQuad(image.GetPixelColor(4, 4, true), Quad(60, 70, 80, 200)));
}

TEST(ResampleFamily, BadSizesFailAndLeaveTheImage)
{
    LmImage image = Patterned(6, 6, 24);
    LmImage copy(image);
    EXPECT_FALSE(image.Resample(0, 5));
    EXPECT_FALSE(image.Resample(-3, 5));
    EXPECT_FALSE(image.Resample2(5, 0));
    EXPECT_FALSE(image.Resample2(-1, 5));
    EXPECT_FALSE(image.QIShrink(0, 2));
    // A million by a million pixels is refused with the memory-cap message instead of being
    // allocated.
    EXPECT_FALSE(image.Resample2(1000000, 1000000));
    EXPECT_STREQ(image.GetLastError(), "LMIMAGE_MAX_MEMORY exceeded");
    // LONG_MAX as a width or height is refused as well.
    EXPECT_FALSE(image.Resample(LONG_MAX, 5, 0));
    EXPECT_FALSE(image.Resample2(3, LONG_MAX));
    // None of the refused calls may have changed the pixels.
    EXPECT_TRUE(SameImage(image, copy));
    LmImage empty;
    EXPECT_FALSE(empty.Resample(3, 3));
    EXPECT_FALSE(empty.Resample2(3, 3));
    EXPECT_FALSE(empty.QIShrink(1, 1));
}

TEST(ResampleFamily, EscapeStillDeliversTheNewSize)
{
    LmImage image = Patterned(30, 30, 24);
    // With the escape value set before the call, the test still expects success and the requested
    // width.
    image.SetEscape(1);
    ASSERT_TRUE(image.Resample2(60, 45, LmImage::imBicubic));
    EXPECT_EQ(image.GetWidth(), 60u);
}

TEST(QIShrink, GroupsColumnsAndRowsByItsCounters)
{
    LmImage image(8, 8, 24);
    for (long y = 0; y < 8; y++)
        for (long x = 0; x < 8; x++) image.SetPixelColor(x, y, Quad(static_cast<BYTE>(x * 10), static_cast<BYTE>(y * 10), 0));
    ASSERT_TRUE(image.QIShrink(4, 4));
    // Columns group 3, 2, 2, 1 (the counter advances only above the width); rows 2, 2, 2, 2.
    EXPECT_EQ(BlueRow(image, 0), (std::vector<int>{10, 35, 55, 70}));
    // Rows pair up, so green averages (0 + 10) / 2 = 5, then 25, 45 and 65. The first column group
    // averages blue (0 + 10 + 20) / 3 = 10, and the lone last column keeps 70.
    for (long y = 0; y < 4; y++) EXPECT_EQ(image.GetPixelColor(0, y).rgbGreen, 5 + 20 * y);
}

TEST(QIShrink, RefusesToEnlarge)
{
    LmImage image = Patterned(6, 6, 8);
    LmImage copy(image);
    // The width grows from 6 to 7, so the call is refused even though the height shrinks.
    EXPECT_FALSE(image.QIShrink(7, 3));
    EXPECT_STREQ(image.GetLastError(), "QIShrink can't enlarge image");
    EXPECT_TRUE(SameImage(image, copy));
}

TEST(QIShrink, IndexedWithAlphaAndLargeCounts)
{
    LmImage image = Patterned(9, 6, 4, true);
    ASSERT_TRUE(image.QIShrink(2, 3));
    EXPECT_EQ(image.GetBpp(), 4);
    EXPECT_TRUE(image.AlphaIsValid());
    // One result pixel summing a whole 24-bit image of white: no 32-bit overflow of the sums.
    LmImage white = Uniform(4200, 4200, Quad(255, 255, 255));
    ASSERT_TRUE(white.QIShrink(1, 1));
    EXPECT_TRUE(SameQuad(white.GetPixelColor(0, 0), Quad(255, 255, 255)));
}

// ---- Crop ---------------------------------------------------------------------------------------

TEST(Crop, TopDownBoxesAndOrdering)
{
    LmImage image = Patterned(6, 5, 24);
    LmImage cropped;
    // Crop takes left, top, right, bottom with right and bottom exclusive, so 1..3 by 0..2 gives 2
    // x 2.
    ASSERT_TRUE(image.Crop(1, 0, 3, 2, &cropped));
    ASSERT_EQ(cropped.GetWidth(), 2u);
    ASSERT_EQ(cropped.GetHeight(), 2u);
    // Displayed rows 0 and 1 are the top two stored rows, 4 and 3.
    for (long y = 0; y < 2; y++)
        for (long x = 0; x < 2; x++) EXPECT_TRUE(SameQuad(cropped.GetPixelColor(x, y), image.GetPixelColor(x + 1, y + 3)));
    LmImage swapped;
    // Corners given in reverse order give the same crop.
    ASSERT_TRUE(image.Crop(3, 2, 1, 0, &swapped));
    EXPECT_TRUE(SameImage(swapped, cropped));
    RECT box{1, 0, 3, 2};
    LmImage fromRect;
    ASSERT_TRUE(image.Crop(box, &fromRect));
    EXPECT_TRUE(SameImage(fromRect, cropped));
}

TEST(Crop, WholeImageResetsTheInformationBlock)
{
    LmImage image = Patterned(6, 5, 8, true);
    image.SetJpegQuality(50);
    image.SetXDPI(300);
    image.SetTransIndex(4);
    image.SelectionCreate();
    LmImage original(image);
    // Cropping the whole image in place resets JPEG quality to 90, DPI to 96 and the type to BMP,
    // and drops the selection. The transparent index, pixels and alpha stay unchanged.
    ASSERT_TRUE(image.Crop(0, 0, 6, 5));
    EXPECT_EQ(image.GetJpegQuality(), 90);
    EXPECT_EQ(image.GetXDPI(), 96);
    EXPECT_EQ(image.GetTransIndex(), 4);
    EXPECT_EQ(image.GetType(), static_cast<DWORD>(LMIMAGE_FORMAT_BMP));
    EXPECT_FALSE(image.SelectionIsValid());
    original.SelectionDelete();
    EXPECT_TRUE(SameImage(image, original));
}

TEST(Crop, BoxesOutsideEmptyOrHuge)
{
    LmImage image = Patterned(6, 5, 24);
    LmImage copy(image);
    // A zero-width box, and boxes lying wholly to the right or to the left, fail with the message
    // and change nothing.
    EXPECT_FALSE(image.Crop(5, 5, 5, 10));
    EXPECT_STREQ(image.GetLastError(), "LmImage::Crop : the rectangle holds no pixel of the image");
    EXPECT_FALSE(image.Crop(10, 0, 20, 5));
    EXPECT_FALSE(image.Crop(LONG_MIN, 0, -1, 5));
    EXPECT_TRUE(SameImage(image, copy));
    // The box is clamped to the image, giving all 6 columns and displayed rows 0 to 2. The huge
    // extremes must not overflow the width or height arithmetic.
    ASSERT_TRUE(image.Crop(-100, LONG_MIN, LONG_MAX, 3));
    EXPECT_EQ(image.GetWidth(), 6u);
    EXPECT_EQ(image.GetHeight(), 3u);
    LmImage empty;
    EXPECT_FALSE(empty.Crop(0, 0, 1, 1));
}

TEST(Crop, EveryDepthPixelExactWithAlpha)
{
    for (WORD bpp : {1, 4, 8, 24}) {
        LmImage image = Patterned(13, 9, bpp, true);
        LmImage cropped;
        // The bottom edge at displayed row 8 of 9 sits on stored row 1, so cropped stored row y
        // matches source row y + 1 and column x matches x + 3.
        ASSERT_TRUE(image.Crop(3, 2, 12, 8, &cropped));
        ASSERT_EQ(cropped.GetWidth(), 9u);
        ASSERT_EQ(cropped.GetHeight(), 6u);
        ASSERT_TRUE(cropped.AlphaIsValid());
        for (long y = 0; y < 6; y++) {
            for (long x = 0; x < 9; x++) {
                EXPECT_TRUE(SameQuad(cropped.GetPixelColor(x, y, false), image.GetPixelColor(x + 3, y + 1, false))) << bpp;
                EXPECT_EQ(cropped.AlphaGet(x, y), image.AlphaGet(x + 3, y + 1));
            }
        }
    }
}

// ---- Expand and Thumbnail -----------------------------------------------------------------------

TEST(Expand, MarginsAtEveryDepth)
{
    const RGBQUAD pad = Quad(255, 255, 255);
    for (WORD bpp : {1, 4, 8, 24}) {
        LmImage image = Patterned(5, 3, bpp, true);
        LmImage expanded;
        // The margins are left 1, top 2, right 3 and bottom 4, so the canvas is 5 + 1 + 3 = 9 wide
        // and 3 + 2 + 4 = 9 high. The result carries no alpha.
        ASSERT_TRUE(image.Expand(1, 2, 3, 4, pad, &expanded));
        ASSERT_EQ(expanded.GetWidth(), 9u);
        ASSERT_EQ(expanded.GetHeight(), 9u);
        EXPECT_FALSE(expanded.AlphaIsValid());
        // Four canvas rows at the bottom (stored rows 0..3), two at the top (7, 8).
        for (long y = 0; y < 9; y++) {
            for (long x = 0; x < 9; x++) {
                const bool inside = x >= 1 && x < 6 && y >= 4 && y < 7;
                const RGBQUAD expected = inside ? image.GetPixelColor(x - 1, y - 4, false) : pad;
                EXPECT_TRUE(SameQuad(expanded.GetPixelColor(x, y, false), expected)) << bpp << " " << x << "," << y;
            }
        }
    }
}

TEST(Expand, CanvasSizeAndRefusals)
{
    LmImage image = Patterned(5, 3, 24);
    LmImage centred;
    // The three extra columns split 1 to the left and 2 to the right, and the three extra rows
    // split 2 below and 1 above.
    ASSERT_TRUE(image.Expand(8, 6, Quad(0, 0, 0), &centred));
    // The odd extra column goes right and the odd extra row to the bottom: source (0, 0) lands
    // at (1, 2).
    EXPECT_TRUE(SameQuad(centred.GetPixelColor(1, 2), image.GetPixelColor(0, 0)));
    // Each call is refused: a canvas narrower than the image, a negative margin, and margins large
    // enough to overflow the size. The width stays 5 after all of them.
    EXPECT_FALSE(image.Expand(4, 6, Quad(0, 0, 0)));
    EXPECT_FALSE(image.Expand(-1, 0, 0, 0, Quad(0, 0, 0)));
    EXPECT_FALSE(image.Expand(0, 0, LONG_MAX, 0, Quad(0, 0, 0)));
    EXPECT_FALSE(image.Expand(0, 0, 0, 2000000000, Quad(0, 0, 0)));
    EXPECT_EQ(image.GetWidth(), 5u);
}

TEST(Thumbnail, FitsAndPads)
{
    LmImage image = Uniform(400, 200, Quad(10, 20, 30));
    LmImage copy(image);
    LmImage thumb;
    // Writing to a destination leaves the source untouched. 400 x 200 scales by 4 to 100 x 50,
    // centred on a 100 x 100 canvas.
    ASSERT_TRUE(image.Thumbnail(100, 100, Quad(200, 200, 200), &thumb));
    EXPECT_TRUE(SameImage(image, copy));
    ASSERT_EQ(thumb.GetWidth(), 100u);
    ASSERT_EQ(thumb.GetHeight(), 100u);
    // 100 x 50 picture, 25 canvas rows below and above.
    EXPECT_TRUE(SameQuad(thumb.GetPixelColor(50, 24), Quad(200, 200, 200)));
    // Stored rows 0 to 24 are canvas, 25 to 74 picture and 75 to 99 canvas again, as these four
    // probes check at each boundary.
    EXPECT_TRUE(SameQuad(thumb.GetPixelColor(50, 25), Quad(10, 20, 30)));
    EXPECT_TRUE(SameQuad(thumb.GetPixelColor(50, 74), Quad(10, 20, 30)));
    EXPECT_TRUE(SameQuad(thumb.GetPixelColor(50, 75), Quad(200, 200, 200)));
}

TEST(Thumbnail, ThinImagesAndBadSizes)
{
    LmImage line = Patterned(1000, 1, 24);
    // A 1000 x 1 line still yields the full 10 x 10 canvas.
    ASSERT_TRUE(line.Thumbnail(10, 10, Quad(0, 0, 0)));
    EXPECT_EQ(line.GetWidth(), 10u);
    EXPECT_EQ(line.GetHeight(), 10u);
    LmImage small = Patterned(4, 3, 8);
    // A 4 x 3 image is still placed on a 9 x 9 canvas. A zero or negative canvas side is refused.
    ASSERT_TRUE(small.Thumbnail(9, 9, Quad(0, 0, 0)));
    EXPECT_EQ(small.GetWidth(), 9u);
    EXPECT_FALSE(small.Thumbnail(0, 9, Quad(0, 0, 0)));
    EXPECT_FALSE(small.Thumbnail(9, -1, Quad(0, 0, 0)));
}

}  // namespace
