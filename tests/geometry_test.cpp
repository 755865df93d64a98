// Flips, quarter and free rotations, skew and the circle transforms: where every pixel lands at
// every depth, what happens to alpha and selection, and what bad arguments do.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry_fixtures.h"
#include "lmimage.h"
#include "processing/operations.h"

using namespace geometry_fixtures;

namespace {

// Where result pixel (x, y) comes from, for a source of width w and height h.
struct Move {
    // Label streamed into every failure message.
    const char* name;
    // Performs the move in place and returns the library's success flag.
    bool (*run)(LmImage&);
    // True when the result's width is the source's height and its height the source's width.
    bool swapsSides;
    // Maps result pixel (x, y) to the source pixel it must equal, for a w by h source. For
    // example, RotateLeft of the 13x7 source takes result (0, 0) from source (0, 6).
    void (*source)(long x, long y, long w, long h, long& sx, long& sy);
};

const Move kMoves[] = {
    {"RotateLeft", [](LmImage& i) { return i.RotateLeft(); }, true,
     [](long x, long y, long, long h, long& sx, long& sy) { sx = y, sy = h - 1 - x; }},
    {"RotateRight", [](LmImage& i) { return i.RotateRight(); }, true,
     [](long x, long y, long w, long, long& sx, long& sy) { sx = w - 1 - y, sy = x; }},
    {"Rotate180", [](LmImage& i) { return i.Rotate180(); }, false,
     [](long x, long y, long w, long h, long& sx, long& sy) { sx = w - 1 - x, sy = h - 1 - y; }},
    {"Mirror", [](LmImage& i) { return i.Mirror(); }, false,
     [](long x, long y, long w, long, long& sx, long& sy) { sx = w - 1 - x, sy = y; }},
    {"Flip", [](LmImage& i) { return i.Flip(); }, false,
     [](long x, long y, long, long h, long& sx, long& sy) { sx = x, sy = h - 1 - y; }},
};

// Bits past the last pixel of each stored row of a 1- or 4-bit image must stay clear.
void ExpectClearRowPadding(LmImage& image)
{
    // Bits in a row that hold pixels; 13 pixels at 4 bpp use 52, so every bit from 52 to the end
    // of the stored row must be zero.
    const long usedBits = static_cast<long>(image.GetWidth()) * image.GetBpp();
    for (DWORD y = 0; y < image.GetHeight(); y++) {
        const BYTE* row = image.GetBits(y);
        // Bit 0 is the most significant bit of byte 0, which is why each byte is shifted right by
        // 7 - bit % 8.
        for (long bit = usedBits; bit < static_cast<long>(image.GetEffWidth()) * 8; bit++)
            ASSERT_EQ((row[bit / 8] >> (7 - bit % 8)) & 1, 0) << "row " << y << " bit " << bit;
    }
}

TEST(PixelMoves, EveryDepthOddSizesPixelExact)
{
    for (WORD bpp : {1, 4, 8, 24}) {
        for (const Move& move : kMoves) {
            // Odd sizes make 1- and 4-bit rows end mid-byte, and quarter turns change the row
            // length, so the repacking and the padding are both exercised.
            const long w = 13, h = 7;
            LmImage source = Patterned(w, h, bpp, true);
            // The move runs on a copy so the untouched source can be read back through the
            // mapping.
            LmImage moved(source);
            // A selection is made first so that the test can check every move drops it.
            moved.SelectionCreate();
            ASSERT_TRUE(move.run(moved)) << move.name;
            const long rw = move.swapsSides ? h : w;
            const long rh = move.swapsSides ? w : h;
            ASSERT_EQ(static_cast<long>(moved.GetWidth()), rw) << move.name;
            ASSERT_EQ(static_cast<long>(moved.GetHeight()), rh) << move.name;
            EXPECT_FALSE(moved.SelectionIsValid()) << move.name;
            ASSERT_TRUE(moved.AlphaIsValid()) << move.name;
            for (long y = 0; y < rh; y++) {
                for (long x = 0; x < rw; x++) {
                    long sx = 0, sy = 0;
                    move.source(x, y, w, h, sx, sy);
                    // Indexed images share the source's grey palette, so comparing indices is
                    // enough; only 24-bit images are compared by colour.
                    if (bpp == 24)
                        ASSERT_TRUE(SameQuad(moved.GetPixelColor(x, y), source.GetPixelColor(sx, sy)))
                            << move.name << " " << x << "," << y;
                    else
                        ASSERT_EQ(moved.GetPixelIndex(x, y), source.GetPixelIndex(sx, sy))
                            << move.name << " bpp " << bpp << " at " << x << "," << y;
                    // Alpha must travel with its pixel through the same mapping.
                    ASSERT_EQ(moved.AlphaGet(x, y), source.AlphaGet(sx, sy)) << move.name;
                }
            }
            // Only 1- and 4-bit rows have pixels that end mid-byte, so the padding bits are
            // checked there only.
            if (bpp < 8) ExpectClearRowPadding(moved);
        }
    }
}

TEST(PixelMoves, TurnsUndoEachOther)
{
    LmImage original = Patterned(29, 11, 24, true);
    LmImage image(original);
    ASSERT_TRUE(image.RotateLeft());
    ASSERT_TRUE(image.RotateRight());
    // SameImage also compares row padding and alpha, so a round trip must restore every stored
    // byte.
    EXPECT_TRUE(SameImage(image, original));
    ASSERT_TRUE(image.Rotate180());
    ASSERT_TRUE(image.Rotate180());
    EXPECT_TRUE(SameImage(image, original));
}

TEST(PixelMoves, DestinationLeavesTheSourceAlone)
{
    LmImage image = Patterned(9, 5, 8);
    LmImage copy(image);
    LmImage turned;
    // With a destination the turned image goes there: 9x5 becomes 5 wide, and the source must stay
    // as it was.
    ASSERT_TRUE(image.RotateRight(&turned));
    EXPECT_TRUE(SameImage(image, copy));
    EXPECT_EQ(turned.GetWidth(), 5u);
    LmImage empty;
    // An image with no pixels refuses each move.
    EXPECT_FALSE(empty.RotateLeft());
    EXPECT_FALSE(empty.Rotate180());
}

// A large image crosses the threshold where rows run on several threads.
TEST(PixelMoves, LargeQuarterTurnMatchesTheMapping)
{
    LmImage image = Patterned(611, 403, 24);
    LmImage turned;
    ASSERT_TRUE(image.RotateRight(&turned));
    // RotateRight maps result (x, y) to source (w - 1 - y, x); with w = 611 that is (610 - y, x).
    // Every 37th row and 29th column are sampled.
    for (long y = 0; y < 611; y += 37)
        for (long x = 0; x < 403; x += 29)
            ASSERT_TRUE(SameQuad(turned.GetPixelColor(x, y), image.GetPixelColor(610 - y, x)));
}

// ---- Free rotation ----------------------------------------------------------------------------

TEST(FreeRotation, NearestRotationCanvas)
{
    LmImage image = Patterned(100, 100, 24);
    // Rotate is the nearest-pixel rotation; the expected 142x143 fixes its canvas size for a
    // 45-degree turn of 100x100, which is about 141.4 on each side.
    ASSERT_TRUE(image.Rotate(45));
    EXPECT_EQ(image.GetWidth(), 142u);
    EXPECT_EQ(image.GetHeight(), 143u);
}

TEST(FreeRotation, RightAnglesSnapToExactTurns)
{
    LmImage image = Patterned(15, 9, 24, true);
    LmImage expected;
    ASSERT_TRUE(image.RotateRight(&expected));
    LmImage snapped;
    // With the sixth argument true, an exact 90 gives RotateRight's result byte for byte, even
    // though bicubic interpolation was asked for.
    ASSERT_TRUE(image.Rotate2(90, &snapped, LmImage::imBicubic, LmImage::omBackground, nullptr, true, false));
    EXPECT_TRUE(SameImage(snapped, expected));

    LmImage left, expectedLeft;
    ASSERT_TRUE(image.RotateLeft(&expectedLeft));
    // Default arguments snap too: -90 equals RotateLeft.
    ASSERT_TRUE(image.Rotate2(-90, &left, LmImage::imBilinear));
    EXPECT_TRUE(SameImage(left, expectedLeft));

    LmImage same(image);
    // A near-zero angle with the defaults also snaps and leaves the image unchanged.
    ASSERT_TRUE(same.Rotate2(0.0001f, nullptr, LmImage::imBilinear));
    EXPECT_TRUE(SameImage(same, image));

    LmImage resampled(image);
    // With the sixth argument false the same tiny angle is resampled: the size stays but the
    // pixels no longer match exactly.
    ASSERT_TRUE(resampled.Rotate2(0.0001f, nullptr, LmImage::imBilinear, LmImage::omBackground, nullptr, false));
    EXPECT_EQ(resampled.GetWidth(), image.GetWidth());
    EXPECT_FALSE(SameImage(resampled, image));
}

TEST(FreeRotation, KeepSizeFillsTheCornersByTheOverflowRule)
{
    LmImage image = Uniform(40, 30, Quad(10, 20, 30));
    // With the seventh argument true the canvas keeps 40x30; under omBackground the corners left
    // uncovered come out white, and the centre keeps the uniform colour.
    ASSERT_TRUE(image.Rotate2(45, nullptr, LmImage::imBilinear, LmImage::omBackground, nullptr, true, true));
    EXPECT_EQ(image.GetWidth(), 40u);
    EXPECT_EQ(image.GetHeight(), 30u);
    EXPECT_TRUE(SameQuad(image.GetPixelColor(0, 0), Quad(255, 255, 255)));
    EXPECT_TRUE(SameQuad(image.GetPixelColor(20, 15), Quad(10, 20, 30)));

    LmImage black = Uniform(40, 30, Quad(10, 20, 30));
    RGBQUAD fill = Quad(0, 0, 0);
    // omColor fills uncovered pixels with the given colour, and with the seventh argument false
    // the canvas grows to hold the whole turned image.
    ASSERT_TRUE(black.Rotate2(30, nullptr, LmImage::imBicubic, LmImage::omColor, &fill, true, false));
    EXPECT_TRUE(SameQuad(black.GetPixelColor(0, 0), fill));
    EXPECT_GT(black.GetWidth(), 40u);
}

TEST(FreeRotation, IndexedAndAlphaImages)
{
    LmImage indexed = Patterned(21, 17, 8, true);
    ASSERT_TRUE(indexed.Rotate2(33, nullptr, LmImage::imBicubic2, LmImage::omRepeat));
    // Free rotation of indexed images keeps their depth and their alpha plane, both for Rotate2
    // and for the nearest-pixel Rotate.
    EXPECT_EQ(indexed.GetBpp(), 8);
    EXPECT_TRUE(indexed.AlphaIsValid());
    LmImage nearest = Patterned(21, 17, 4, true);
    ASSERT_TRUE(nearest.Rotate(-20));
    EXPECT_EQ(nearest.GetBpp(), 4);
    EXPECT_TRUE(nearest.AlphaIsValid());
}

TEST(FreeRotation, AnglesThatAreNotFiniteFail)
{
    LmImage image = Patterned(8, 6, 24);
    LmImage copy(image);
    for (float angle : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()}) {
        // NaN and both infinities are refused by all three angle operations, and the image must be
        // left unchanged each time.
        EXPECT_FALSE(image.Rotate(angle));
        EXPECT_FALSE(image.Rotate2(angle));
        EXPECT_FALSE(image.CropRotatedRectangle(1, 1, 3, 3, angle));
        EXPECT_TRUE(SameImage(image, copy));
    }
    // The refusals leave a non-empty error text.
    EXPECT_STRNE(image.GetLastError(), "");
    // Huge but finite angles are ordinary angles.
    EXPECT_TRUE(image.Rotate2(1e20f, nullptr, LmImage::imBilinear));
}

TEST(FreeRotation, EscapeStopsButStillDeliversTheCanvas)
{
    LmImage image = Patterned(50, 40, 24);
    // SetEscape(1) asks the rotation to stop; it still returns true with the enlarged canvas.
    image.SetEscape(1);
    ASSERT_TRUE(image.Rotate2(10, nullptr, LmImage::imBilinear));
    EXPECT_GT(image.GetWidth(), 50u);
}

// ---- Skew and circle transforms -----------------------------------------------------------------

TEST(Warps, ZeroSkewChangesNothing)
{
    LmImage image = Patterned(17, 9, 8, true);
    LmImage copy(image);
    // Zero factors must leave every byte, including alpha, unchanged.
    ASSERT_TRUE(image.Skew(0, 0, 0, 0, false));
    EXPECT_TRUE(SameImage(image, copy));
}

TEST(Warps, SkewMovesOnlySelectedPixelsAndKeepsTheSelection)
{
    LmImage image = Patterned(20, 10, 24);
    LmImage copy(image);
    // RECT is left 2, top 8, right 6, bottom 3, so the box spans x 2 to 6 and y 3 to 8; (3, 4) is
    // inside, while (10, 4) and (3, 9) are outside.
    RECT box{2, 8, 6, 3};
    image.SelectionAddRect(box);
    ASSERT_TRUE(image.Skew(1.0f, 0, 0, 0, false));
    EXPECT_TRUE(image.SelectionIsValid());
    // Inside the box, pixel (x, y) comes from (x + y, y); outside it nothing moved.
    EXPECT_TRUE(SameQuad(image.GetPixelColor(3, 4), copy.GetPixelColor(7, 4)));
    EXPECT_TRUE(SameQuad(image.GetPixelColor(10, 4), copy.GetPixelColor(10, 4)));
    EXPECT_TRUE(SameQuad(image.GetPixelColor(3, 9), copy.GetPixelColor(3, 9)));
}

TEST(Warps, SkewFactorsThrowingPixelsFarAway)
{
    for (bool smooth : {false, true}) {
        LmImage image = Patterned(12, 8, 24);
        // Transparent index 0 with a colour set gives the colour that samples falling outside the
        // image take.
        image.SetTransIndex(0);
        image.SetTransColor(Quad(1, 2, 3));
        // Factors of +-1e30 send every sample far outside the image, so even pixel (0, 0) gets
        // that colour, with and without smoothing.
        ASSERT_TRUE(image.Skew(1e30f, -1e30f, 3, 4, smooth));
        EXPECT_TRUE(SameQuad(image.GetPixelColor(0, 0), Quad(1, 2, 3))) << smooth;
        // A NaN factor is still reported as success.
        ASSERT_TRUE(image.Skew(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, smooth));
    }
}

TEST(Warps, BathroomAndPunch)
{
    LmImage image = Patterned(64, 64, 24);
    image.SetTransIndex(0);
    image.SetTransColor(Quad(1, 2, 3));
    LmImage copy(image);
    // The three samples show the shift growing away from column 16 on this 64-wide image: -16 at
    // column 0, 0 at column 16, +4 at column 20.
    ASSERT_TRUE(image.CircleTransform(4, 0, 1));
    // Column 0 reads column -16, outside: the background colour; column 16 reads itself.
    EXPECT_TRUE(SameQuad(image.GetPixelColor(0, 32), Quad(1, 2, 3)));
    EXPECT_TRUE(SameQuad(image.GetPixelColor(16, 32), copy.GetPixelColor(16, 32)));
    EXPECT_TRUE(SameQuad(image.GetPixelColor(20, 32), copy.GetPixelColor(24, 32)));

    LmImage punched = Patterned(100, 100, 24);
    punched.SetTransIndex(0);
    punched.SetTransColor(Quad(9, 9, 9));
    LmImage original(punched);
    // Kind 0 with 10: the centre and a pixel 4 away keep image colours, while a pixel 10 from the
    // centre at (50, 50) and the far corner take the set colour.
    ASSERT_TRUE(punched.CircleTransform(0, 10, 0));
    EXPECT_TRUE(SameQuad(punched.GetPixelColor(50, 50), original.GetPixelColor(50, 50)));
    EXPECT_TRUE(SameQuad(punched.GetPixelColor(60, 50), Quad(9, 9, 9)));
    EXPECT_TRUE(SameQuad(punched.GetPixelColor(0, 0), Quad(9, 9, 9)));
    EXPECT_FALSE(SameQuad(punched.GetPixelColor(54, 50), Quad(9, 9, 9)));
}

TEST(Warps, EveryKindRunsAtEveryDepthAndBadKindsFail)
{
    for (WORD bpp : {1, 4, 8, 24}) {
        for (int kind = 0; kind <= 5; kind++) {
            LmImage image = Patterned(23, 19, bpp, true);
            // Every kind from 0 to 5 must succeed at each depth without changing the size; kind 2
            // is given NaN as its third argument and must still succeed.
            EXPECT_TRUE(image.CircleTransform(kind, 0, kind == 2 ? std::numeric_limits<float>::quiet_NaN() : 100));
            EXPECT_EQ(image.GetWidth(), 23u);
        }
    }
    LmImage image = Patterned(10, 10, 8);
    // A negative kind fails, and an empty image fails both transforms.
    EXPECT_FALSE(image.CircleTransform(-1));
    LmImage empty;
    EXPECT_FALSE(empty.CircleTransform(0));
    EXPECT_FALSE(empty.Skew(0.1f, 0));
}

TEST(Warps, CropRotatedRectangle)
{
    LmImage image = Patterned(40, 30, 24);
    LmImage straight;
    // The result has the rectangle's width and height whether or not it is turned.
    ASSERT_TRUE(image.CropRotatedRectangle(5, 4, 10, 8, 0.0001f, &straight));
    EXPECT_EQ(straight.GetWidth(), 10u);
    EXPECT_EQ(straight.GetHeight(), 8u);
    LmImage turned;
    ASSERT_TRUE(image.CropRotatedRectangle(10, 4, 10, 8, 0.3f, &turned));
    EXPECT_EQ(turned.GetWidth(), 10u);
    EXPECT_EQ(turned.GetHeight(), 8u);
    // A corner beyond the image refuses.
    EXPECT_FALSE(image.CropRotatedRectangle(35, 4, 30, 8, 0.3f));
    // An x at the largest long is refused as well, and the image keeps its size.
    EXPECT_FALSE(image.CropRotatedRectangle(std::numeric_limits<long>::max(), 0, 5, 5, 0.3f));
    EXPECT_EQ(image.GetWidth(), 40u);
}

// ---- Operation table ----------------------------------------------------------------------------

// Runs "NAME:ARGS" through the shared operation table.
bool RunOp(const char* text, LmImage& image)
{
    lm::OperationCall call;
    std::string error;
    // A parse failure stops before RunOperation; error collects the message from either step.
    return lm::ParseOperation(text, call, error) && lm::RunOperation(call, image, error);
}

TEST(OperationTable, GeometryEntriesRunTheLibraryOperations)
{
    LmImage source = Patterned(15, 9, 24);
    LmImage expected;
    ASSERT_TRUE(source.RotateRight(&expected));
    // All three spellings of a quarter turn, including one naming lanczos, must equal RotateRight
    // exactly.
    for (const char* op : {"rotate-right", "rotate:90", "rotate:90,lanczos"}) {
        LmImage image(source);
        ASSERT_TRUE(RunOp(op, image)) << op;
        EXPECT_TRUE(SameImage(image, expected)) << op;
    }
    // expected is reused for the left turn of the same source.
    ASSERT_TRUE(source.RotateLeft(&expected));
    LmImage left(source);
    ASSERT_TRUE(RunOp("rotate-left", left));
    EXPECT_TRUE(SameImage(left, expected));

    LmImage turned(source);
    // A non-right angle enlarges the canvas.
    ASSERT_TRUE(RunOp("rotate:17.5", turned));
    EXPECT_GT(turned.GetWidth(), 15u);

    // Resample takes width, height and an optional filter name; every filter must give exactly
    // 5x4.
    for (const char* op : {"resample:5,4", "resample:5,4,lanczos", "resample:5,4,catmull-rom", "resample:5,4,fast-nearest"}) {
        LmImage image(source);
        ASSERT_TRUE(RunOp(op, image)) << op;
        EXPECT_EQ(image.GetWidth(), 5u) << op;
        EXPECT_EQ(image.GetHeight(), 4u) << op;
    }

    // The text form's four numbers must give what Crop gives for the same numbers.
    ASSERT_TRUE(source.Crop(1, 0, 3, 2, &expected));
    LmImage cropped(source);
    ASSERT_TRUE(RunOp("crop:1,0,3,2", cropped));
    EXPECT_TRUE(SameImage(cropped, expected));
    LmImage outside(source);
    // A rectangle beginning outside the 15x9 source fails.
    EXPECT_FALSE(RunOp("crop:20,0,30,2", outside));
}

}  // namespace
