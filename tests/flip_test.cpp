// Flip and Mirror at every depth: pixels and alpha move together, the row padding of packed
// depths is left alone, the palette and information block stay, and the selection is dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lmimage.h"

namespace {

// An odd-width image (so that packed rows end inside a byte) with a pattern in every pixel, an
// alpha plane, a selection and a palette entry that must survive.
void Fill(LmImage& image, DWORD bpp)
{
    image.Create(13, 5, bpp, LMIMAGE_FORMAT_BMP);
    if (image.IsIndexed()) image.SetPaletteColor(1, 11, 22, 33, 44);
    image.Clear(0xFF);  // padding bits set, so that a stray write into them shows
    image.AlphaCreate();
    for (long y = 0; y < 5; y++) {
        for (long x = 0; x < 13; x++) {
            const BYTE v = static_cast<BYTE>(x * 7 + y * 3);
            if (bpp == 24) {
                image.SetPixelColor(x, y, RGBQUAD{v, static_cast<BYTE>(v + 1), static_cast<BYTE>(v + 2), 0});
            } else {
                image.SetPixelIndex(x, y, static_cast<BYTE>(v % (1u << bpp)));
            }
            image.AlphaSet(x, y, static_cast<BYTE>(x + 20 * y));
        }
    }
    image.SelectionCreate();
    image.SetXDPI(150);
}

bool SamePixel(LmImage& a, long ax, long ay, LmImage& b, long bx, long by)
{
    const RGBQUAD p = a.GetPixelColor(ax, ay, false);
    const RGBQUAD q = b.GetPixelColor(bx, by, false);
    return std::memcmp(&p, &q, sizeof(p)) == 0 && a.GetPixelIndex(ax, ay) == b.GetPixelIndex(bx, by) &&
           a.AlphaGet(ax, ay) == b.AlphaGet(bx, by);
}

// The bits of each stored row that lie beyond its last pixel.
std::vector<BYTE> Padding(LmImage& image)
{
    std::vector<BYTE> bits;
    const DWORD pixelBits = image.GetWidth() * image.GetBpp();
    for (DWORD y = 0; y < image.GetHeight(); y++) {
        const BYTE* row = image.GetBits(y);
        for (DWORD bit = pixelBits; bit < image.GetEffWidth() * 8; bit++) bits.push_back((row[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return bits;
}

class Flips : public testing::TestWithParam<DWORD> {};

TEST_P(Flips, FlipReversesTheRows)
{
    LmImage image, before;
    Fill(image, GetParam());
    before.Copy(image);
    ASSERT_TRUE(image.Flip());
    for (long y = 0; y < 5; y++)
        for (long x = 0; x < 13; x++) ASSERT_TRUE(SamePixel(image, x, y, before, x, 4 - y)) << x << "," << y;
    EXPECT_FALSE(image.SelectionIsValid());
    EXPECT_EQ(image.GetXDPI(), 150);
    if (image.IsIndexed()) {
        EXPECT_EQ(image.GetPaletteColor(1).rgbReserved, 44);
    }
}

TEST_P(Flips, MirrorReversesEveryRowAndKeepsThePadding)
{
    LmImage image, before;
    Fill(image, GetParam());
    before.Copy(image);
    ASSERT_TRUE(image.Mirror());
    for (long y = 0; y < 5; y++)
        for (long x = 0; x < 13; x++) ASSERT_TRUE(SamePixel(image, x, y, before, 12 - x, y)) << x << "," << y;
    EXPECT_EQ(Padding(image), Padding(before));
    EXPECT_FALSE(image.SelectionIsValid());
    EXPECT_EQ(image.GetXDPI(), 150);
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, Flips, testing::Values(1u, 4u, 8u, 24u));

TEST(EmptyImage, FlipAndMirrorFail)
{
    LmImage image;
    EXPECT_FALSE(image.Flip());
    EXPECT_FALSE(image.Mirror());
}

}  // namespace
