// The octree quantizer: leaf order, folding to the leaf limit, merging for small palettes, colour
// bits, the depths it reads and refuses, and its palette driving DecreaseBpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "color_fixtures.h"
#include "lmimage.h"
#include "processing/quantizer.h"

using namespace color_fixtures;

namespace {

// A 24-bit image holding colours[i] in count[i] pixels, row by row from the first stored row.
LmImage WithColours(std::initializer_list<std::pair<RGBQUAD, int>> runs)
{
    // The total run length sets the width and every run is written along stored row 0, so the
    // image is a single row; runs of 5, 2 and 1 give an 8 x 1 image.
    int total = 0;
    for (const auto& run : runs) total += run.second;
    LmImage image(static_cast<DWORD>(total), 1, 24);
    long x = 0;
    for (const auto& run : runs) {
        for (int i = 0; i < run.second; i++) image.SetPixelColor(x++, 0, run.first);
    }
    return image;
}

}  // namespace

TEST(Octree, FewColoursComeOutExactlyInBitPatternOrder)
{
    LmImage image = WithColours({{Rgb(255, 0, 0), 5}, {Rgb(0, 255, 0), 2}, {Rgb(0, 0, 255), 1}});
    // The second argument is the colour-bit count that the tests vary between 7 and 8.
    OctreeQuantizer quantizer(256, 8);
    ASSERT_TRUE(quantizer.ProcessImage(image.GetDIB()));
    RGBQUAD palette[256] = {};
    // SetColorTable returns the number of entries it wrote. Three distinct colours give three
    // leaves, and the loop below checks that every entry past the count keeps its zero
    // initialiser.
    EXPECT_EQ(quantizer.SetColorTable(palette), 3u);
    // Child index = red bit << 2 | green bit << 1 | blue bit: blue (1) before green (2) before red (4).
    EXPECT_TRUE(SameRgb(palette[0], Rgb(0, 0, 255)));
    EXPECT_TRUE(SameRgb(palette[1], Rgb(0, 255, 0)));
    EXPECT_TRUE(SameRgb(palette[2], Rgb(255, 0, 0)));
    for (int i = 3; i < 256; i++) ASSERT_TRUE(SameRgb(palette[i], Rgb(0, 0, 0))) << i;
}

TEST(Octree, SmallRequestsMergeLeavesWeightedByPixels)
{
    LmImage image = WithColours({{Rgb(0, 0, 0), 3}, {Rgb(0, 0, 255), 1}, {Rgb(0, 255, 0), 2}, {Rgb(255, 0, 0), 2}});
    OctreeQuantizer quantizer(2, 8);
    ASSERT_TRUE(quantizer.ProcessImage(image.GetDIB()));
    EXPECT_EQ(quantizer.GetLeafCount(), 4u) << "up to 16 leaves grow before any folding";
    RGBQUAD palette[16] = {};
    // Four leaves are merged down to the two requested entries, and each entry is weighted by
    // pixel counts. Integer division truncates: 255 / 4 = 63.75 becomes 63, and 510 / 4 = 127.5
    // becomes 127.
    EXPECT_EQ(quantizer.SetColorTable(palette), 2u);
    EXPECT_TRUE(SameRgb(palette[0], Rgb(0, 0, 63)));     // (3 x black + 1 x blue) / 4
    EXPECT_TRUE(SameRgb(palette[1], Rgb(127, 127, 0)));  // (2 x green + 2 x red) / 4
    // Entry 2 is still zero, so nothing is written past the returned count.
    EXPECT_TRUE(SameRgb(palette[2], Rgb(0, 0, 0)));

    // With many colours, folding stops somewhere between the request and 16 leaves. SetColorTable
    // still merges down to the two requested entries.
    LmImage many = Colourful(40, 40);
    OctreeQuantizer folded(2, 8);
    ASSERT_TRUE(folded.ProcessImage(many.GetDIB()));
    EXPECT_LE(folded.GetLeafCount(), 16u);
    EXPECT_GT(folded.GetLeafCount(), 2u);
    EXPECT_EQ(folded.SetColorTable(palette), 2u);
}

TEST(Octree, LeafLimitAndColourBits)
{
    LmImage many = Colourful(64, 64);
    // The request of 1000 checks that the leaf limit is capped at 256 rather than taken from the
    // request.
    for (unsigned requested : {16u, 256u, 1000u}) {
        OctreeQuantizer quantizer(requested, 8);
        ASSERT_TRUE(quantizer.ProcessImage(many.GetDIB()));
        EXPECT_LE(quantizer.GetLeafCount(), std::min(requested, 256u));
        RGBQUAD palette[256] = {};
        EXPECT_LE(quantizer.SetColorTable(palette), 256u);
    }

    // 10 and 11 differ only in the lowest bit of each channel. At seven bits that bit is ignored
    // and both pixels share one leaf; at eight bits they split into two.
    LmImage close = WithColours({{Rgb(10, 10, 10), 1}, {Rgb(11, 11, 11), 1}});
    OctreeQuantizer sevenBits(256, 7);
    ASSERT_TRUE(sevenBits.ProcessImage(close.GetDIB()));
    EXPECT_EQ(sevenBits.GetLeafCount(), 1u);
    OctreeQuantizer eightBits(256, 8);
    ASSERT_TRUE(eightBits.ProcessImage(close.GetDIB()));
    EXPECT_EQ(eightBits.GetLeafCount(), 2u);
}

TEST(Octree, IndexedImagesCountWithTheirPaletteColourAndAlpha)
{
    // Only pixel (6, 2) points at palette entry 3. The rest are expected to read as black, giving
    // two leaves, and the entry's fourth value 70 is expected to come out in rgbReserved.
    LmImage image(7, 3, 4);
    image.SetPaletteColor(3, 40, 50, 60, 70);
    image.SetPixelIndex(6, 2, 3);
    OctreeQuantizer quantizer(16, 8);
    ASSERT_TRUE(quantizer.ProcessImage(image.GetDIB()));
    RGBQUAD palette[16] = {};
    ASSERT_EQ(quantizer.SetColorTable(palette), 2u);
    EXPECT_TRUE(SameRgb(palette[0], Rgb(0, 0, 0)));
    EXPECT_TRUE(SameRgb(palette[1], Rgb(40, 50, 60)));
    EXPECT_EQ(palette[1].rgbReserved, 70);
}

TEST(Octree, RefusesWhatItCannotRead)
{
    OctreeQuantizer quantizer(256, 8);
    EXPECT_FALSE(quantizer.ProcessImage(nullptr));

    // A header followed by 16 pixel bytes, laid out the way a packed DIB is read. Each case below
    // changes one field to a value ProcessImage must refuse: depth 32, 16 or 2, a zero or negative
    // width, or 300 colours at 8 bits, which is more than 256.
    struct {
        BITMAPINFOHEADER header;
        BYTE pixels[16];
    } dib = {};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 2;
    dib.header.biHeight = 2;
    dib.header.biPlanes = 1;
    const struct {
        WORD bpp;
        LONG width;
        DWORD colours;
    } cases[] = {{32, 2, 0}, {16, 2, 0}, {2, 2, 0}, {24, 0, 0}, {24, -2, 0}, {8, 2, 300}};
    for (const auto& c : cases) {
        dib.header.biBitCount = c.bpp;
        dib.header.biWidth = c.width;
        dib.header.biClrUsed = c.colours;
        EXPECT_FALSE(quantizer.ProcessImage(&dib)) << c.bpp;
    }
    // Every call so far was refused, so nothing was counted. The 0xAB fill would show any write
    // SetColorTable made while returning 0.
    RGBQUAD palette[256];
    std::memset(palette, 0xAB, sizeof palette);
    EXPECT_EQ(quantizer.SetColorTable(palette), 0u);
    EXPECT_EQ(palette[0].rgbRed, 0xAB) << "the palette stays untouched";
}

TEST(Octree, PaletteDrivesDecreaseBpp)
{
    const RGBQUAD colours[] = {Rgb(12, 200, 40), Rgb(250, 250, 5), Rgb(90, 10, 160), Rgb(3, 3, 3)};
    // The (x + y) % 4 diagonal puts all four colours into the 12 x 9 image.
    LmImage image(12, 9, 24);
    for (long y = 0; y < 9; y++) {
        for (long x = 0; x < 12; x++) image.SetPixelColor(x, y, colours[(x + y) % 4]);
    }
    // The colours lie far apart, so seven bits still keep them in four separate leaves. Each leaf
    // holds pixels of only one colour, so its average is that exact colour.
    OctreeQuantizer quantizer(256, 7);
    ASSERT_TRUE(quantizer.ProcessImage(image.GetDIB()));
    RGBQUAD palette[256] = {};
    const unsigned count = quantizer.SetColorTable(palette);
    ASSERT_EQ(count, 4u);
    // DecreaseBpp is given the exact four-entry palette. The loop below then expects every pixel
    // to map back to its original colour without error.
    ASSERT_TRUE(image.DecreaseBpp(8, true, palette, count));
    for (long y = 0; y < 9; y++) {
        for (long x = 0; x < 12; x++) ASSERT_TRUE(SameRgb(image.GetPixelColor(x, y), colours[(x + y) % 4]));
    }
}
