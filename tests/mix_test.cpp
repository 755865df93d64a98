// Mixing: each of the ten operations on small images, offsets, the selection of both images, the
// alpha rule, and pasting with MixFrom.
#include <gtest/gtest.h>

#include <climits>

#include "color_fixtures.h"
#include "lmimage.h"

using namespace color_fixtures;

namespace {

// One case: the colour filling the whole destination, the colour filling the whole source, and the
// colour that all four destination pixels must have after Mix.
struct MixCase {
    const char* name;
    LmImage::ImageOpType op;
    RGBQUAD destination;
    RGBQUAD source;
    RGBQUAD expected;
};

// Destinations have the transparent colour (10, 20, 30) (red, green, blue) and no alpha plane.
const RGBQUAD kKey = Rgb(10, 20, 30);

// Worked values: and gives 0xF0 & 0x3C = 0x30, xor gives 0xF0 ^ 0x3C = 0xCC, and or gives 0xF0 |
// 0x3C = 0xFC. Add clips 200 + 100 to 255, and sub clips 100 - 200 to 0. SrcCopy replaces only
// pixels equal to the key. DstCopy keeps the destination only where the source is the key. Code
// 10, outside the enumeration, changes nothing.
TEST(MixTest, EachOperationOnOnePixel)
{
    // In the blend cases each destination channel is 8 or 17 above the key. At 8 the results are
    // (18 + 201) / 2 = 109, (28 + 101) / 2 = 64 and (38 + 51) / 2 = 44. At 17 the destination is
    // kept, so the reach of the blend ends between the two.
    const MixCase cases[] = {
        {"add saturates", LmImage::OpAdd, Rgb(200, 10, 0), Rgb(100, 20, 7), Rgb(255, 30, 7)},
        {"and", LmImage::OpAnd, Rgb(0xF0, 0x0F, 0xFF), Rgb(0x3C, 0x3C, 0x00), Rgb(0x30, 0x0C, 0x00)},
        {"xor", LmImage::OpXor, Rgb(0xF0, 0x0F, 0xFF), Rgb(0x3C, 0x3C, 0x00), Rgb(0xCC, 0x33, 0xFF)},
        {"or", LmImage::OpOr, Rgb(0xF0, 0x0F, 0xFF), Rgb(0x3C, 0x3C, 0x00), Rgb(0xFC, 0x3F, 0xFF)},
        {"mask, black source", LmImage::OpMask, Rgb(1, 2, 3), Rgb(0, 0, 0), kKey},
        {"mask, blue 1 keeps", LmImage::OpMask, Rgb(1, 2, 3), Rgb(0, 0, 1), Rgb(1, 2, 3)},
        {"source copy on the key", LmImage::OpSrcCopy, kKey, Rgb(9, 9, 9), Rgb(9, 9, 9)},
        {"source copy elsewhere", LmImage::OpSrcCopy, Rgb(1, 2, 3), Rgb(9, 9, 9), Rgb(1, 2, 3)},
        {"destination copy of a key source", LmImage::OpDstCopy, Rgb(1, 2, 3), kKey, Rgb(1, 2, 3)},
        {"destination copy elsewhere", LmImage::OpDstCopy, Rgb(1, 2, 3), Rgb(9, 9, 9), Rgb(9, 9, 9)},
        {"sub floors", LmImage::OpSub, Rgb(100, 50, 7), Rgb(200, 20, 7), Rgb(0, 30, 0)},
        {"blend on the key", LmImage::OpSrcBlend, kKey, Rgb(200, 100, 50), Rgb(200, 100, 50)},
        // d = 8: the truncated mean of D and S.
        {"blend at distance 8", LmImage::OpSrcBlend, Rgb(18, 28, 38), Rgb(201, 101, 51), Rgb(109, 64, 44)},
        {"blend at distance 17", LmImage::OpSrcBlend, Rgb(27, 37, 47), Rgb(201, 101, 51), Rgb(27, 37, 47)},
        {"screen without alpha copies", LmImage::OpScreen, Rgb(1, 2, 3), Rgb(9, 8, 7), Rgb(9, 8, 7)},
        {"unknown operation", static_cast<LmImage::ImageOpType>(10), Rgb(1, 2, 3), Rgb(9, 8, 7), Rgb(1, 2, 3)},
    };
    for (const MixCase& c : cases) {
        LmImage destination = Solid(2, 2, c.destination);
        destination.SetTransColor(kKey);
        LmImage source = Solid(2, 2, c.source);
        destination.Mix(source, c.op, 0, 0, false);
        for (long y = 0; y < 2; y++) {
            for (long x = 0; x < 2; x++) {
                const RGBQUAD r = destination.GetPixelColor(x, y, false);
                EXPECT_TRUE(SameRgb(r, c.expected)) << c.name << ": " << int(r.rgbRed) << " " << int(r.rgbGreen) << " "
                                                    << int(r.rgbBlue);
            }
        }
    }
}

// Alpha 128 blends white over white to 254, and alpha 0 keeps the destination colour. The
// destination had no alpha plane and gets one carrying the source alpha. With an alpha-less source
// the same last argument creates no plane, and the colours simply add: 1 + 5, 2 + 5, 3 + 5.
TEST(MixTest, ScreenComposesBySourceAlpha)
{
    LmImage destination = Solid(2, 1, Rgb(255, 255, 255));
    LmImage source = Solid(2, 1, Rgb(255, 255, 255));
    source.AlphaCreate();
    source.AlphaSet(0, 0, 128);
    source.AlphaSet(1, 0, 0);
    destination.Mix(source, LmImage::OpScreen, 0, 0, true);
    EXPECT_EQ(destination.GetPixelColor(0, 0).rgbRed, 254);  // (255 x 128 + 255 x 127) >> 8
    ASSERT_TRUE(destination.AlphaIsValid());
    EXPECT_EQ(destination.AlphaGet(0, 0), 128);  // (128 x 256) >> 8
    EXPECT_EQ(destination.AlphaGet(1, 0), 0);    // transparent source pixel
    EXPECT_EQ(destination.GetPixelColor(1, 0).rgbRed, 255);

    LmImage noPlane = Solid(2, 2, Rgb(1, 2, 3));
    LmImage fives = Solid(2, 2, Rgb(5, 5, 5));
    noPlane.Mix(fives, LmImage::OpAdd, 0, 0, true);
    EXPECT_FALSE(noPlane.AlphaIsValid());
    EXPECT_TRUE(SameRgb(noPlane.GetPixelColor(1, 1), Rgb(6, 7, 8)));
}

TEST(MixTest, OffsetsAndSelections)
{
    LmImage source = Solid(10, 4, Rgb(100, 100, 100));
    LmImage shifted = Solid(10, 4, Rgb(1, 1, 1));
    // With x offset -5, only destination columns 5 to 9 receive the source. Columns 0 to 4 stay at
    // 1, and the others become 1 + 100.
    shifted.Mix(source, LmImage::OpAdd, -5, 0, false);
    for (long x = 0; x < 10; x++) EXPECT_EQ(shifted.GetPixelColor(x, 2).rgbRed, x < 5 ? 1 : 101) << x;

    // Offsets of 10 and -10 move a 10-wide source wholly off the destination. LONG_MAX and
    // LONG_MIN check that adding the offset cannot wrap back into range. For 10, Mix shifts along
    // x only, while MixFrom shifts on both axes.
    for (long offset : {10L, -10L, LONG_MAX, LONG_MIN}) {
        LmImage outside = Solid(10, 4, Rgb(1, 1, 1));
        const Snapshot before(outside);
        outside.Mix(source, LmImage::OpAdd, offset, offset == 10 ? 0 : offset, false);
        ExpectUnchanged(outside, before);
        outside.MixFrom(source, offset, offset);
        ExpectUnchanged(outside, before);
    }
    LmImage empty;
    LmImage destination = Solid(3, 3, Rgb(1, 1, 1));
    const Snapshot before(destination);
    destination.Mix(empty, LmImage::OpAdd, 0, 0, true);
    destination.MixFrom(empty, 0, 0);
    ExpectUnchanged(destination, before);
    empty.Mix(destination, LmImage::OpAdd, 0, 0, true);
    EXPECT_FALSE(empty.IsValid());

    // Only pixels selected in both images are combined.
    LmImage selected = Solid(4, 1, Rgb(1, 1, 1));
    // With top 1 and bottom 0, each rectangle covers the single row. Left covers columns 0 to 2
    // and right covers columns 1 to 3. Only columns 1 and 2, selected in both images, become 1 +
    // 10.
    RECT left{0, 1, 3, 0};
    selected.SelectionAddRect(left);
    LmImage partial = Solid(4, 1, Rgb(10, 10, 10));
    RECT right{1, 1, 4, 0};
    partial.SelectionAddRect(right);
    selected.Mix(partial, LmImage::OpAdd, 0, 0, false);
    const int expected[4] = {1, 11, 11, 1};
    for (long x = 0; x < 4; x++) EXPECT_EQ(selected.GetPixelColor(x, 0).rgbRed, expected[x]) << x;
}

TEST(MixTest, IndexedDestinationsTakeTheNearestEntry)
{
    // An 8-bit grey image cleared to index 100. Adding grey 50 gives grey 150, which is stored as
    // the nearest palette entry, index 150, so the palette stays grey.
    LmImage destination(2, 2, 8);
    destination.SetGrayPalette();
    destination.Clear(100);
    LmImage fifties = Solid(2, 2, Rgb(50, 50, 50));
    destination.Mix(fifties, LmImage::OpAdd, 0, 0, false);
    EXPECT_EQ(destination.GetPixelIndex(1, 1), 150);
    EXPECT_TRUE(destination.IsGrayScale());
}

TEST(MixTest, MixFromSkipsTheTransparentColour)
{
    LmImage source = Solid(2, 2, Rgb(255, 255, 255));
    source.SetPixelColor(1, 1, Rgb(7, 8, 9));
    source.SetTransColor(Rgb(255, 255, 255));
    LmImage destination = Solid(4, 4, Rgb(1, 1, 1));
    // The source's one non-transparent pixel, at (1, 1), lands at (1 + 2, 1 + 1) = (3, 2). The
    // three white pixels match the transparent colour and leave the destination's 1s in place.
    destination.MixFrom(source, 2, 1);
    for (long y = 0; y < 4; y++) {
        for (long x = 0; x < 4; x++) {
            const bool pasted = x == 3 && y == 2;
            EXPECT_TRUE(SameRgb(destination.GetPixelColor(x, y), pasted ? Rgb(7, 8, 9) : Rgb(1, 1, 1))) << x << "," << y;
        }
    }
}

}  // namespace
