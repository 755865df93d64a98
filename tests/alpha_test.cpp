// The alpha channel: the plane's life cycle and bounds, flips, copies from planes and grey images,
// palette alpha, compositing over the background (AlphaStrip) and splitting into grey images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lmimage.h"
#include "support/colours.h"
#include "support/image_access.h"

namespace {

using fixtures::Quad;

using Probe = fixtures::ImageAccess;

// The plane read row by row from y = 0.
std::vector<BYTE> Plane(LmImage& img)
{
    // Reads x fastest within each row, so value y * width + x sits at that index and expectations
    // can be written row by row; a point without a plane reads 0, so an image with no plane comes
    // back as all zeros.
    std::vector<BYTE> values;
    for (long y = 0; y < static_cast<long>(img.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(img.GetWidth()); x++) values.push_back(img.AlphaGet(x, y));
    }
    return values;
}

// Gives a w x h image a plane holding 0, 1, 2, ... row by row.
void NumberPlane(LmImage& img)
{
    // AlphaCreate first fills the plane with 255, and the loop then overwrites every value; v is a
    // BYTE and would wrap past 255, but these tests use at most 6 pixels, so the values 0 to 5
    // stay distinct.
    img.AlphaCreate();
    BYTE v = 0;
    for (long y = 0; y < static_cast<long>(img.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(img.GetWidth()); x++) img.AlphaSet(x, y, v++);
    }
}

// A 3 x 2 image has 6 values. The colour type goes from 2 to 4 once a plane exists, and the checks
// pin both numbers.
TEST(AlphaPlane, CreateFillsOpaqueOnceAndKeepsValuesAfterwards)
{
    LmImage img(3, 2, 24);
    EXPECT_FALSE(img.AlphaIsValid());
    EXPECT_EQ(img.GetColorType(), 2);
    img.AlphaCreate();
    ASSERT_TRUE(img.AlphaIsValid());
    EXPECT_EQ(img.GetColorType(), 4);
    EXPECT_EQ(Plane(img), std::vector<BYTE>(6, 255));

    img.AlphaSet(1, 1, 7);
    img.AlphaCreate();
    EXPECT_EQ(img.AlphaGet(1, 1), 7) << "a second create keeps the plane";

    // BYTE{9} picks the overload that fills the whole plane, not the one that takes x, y and a
    // value or the one that reads a grey image.
    img.AlphaSet(BYTE{9});
    EXPECT_EQ(Plane(img), std::vector<BYTE>(6, 9));
    img.AlphaClear();
    EXPECT_EQ(Plane(img), std::vector<BYTE>(6, 0));
    img.AlphaDelete();
    EXPECT_FALSE(img.AlphaIsValid());
}

// The last two points lie far outside the range of int, so a coordinate must be rejected as it is
// and not wrap round into the image.
TEST(AlphaPlane, PointsOutsideReadZeroAndWriteNothing)
{
    LmImage img(4, 3, 8);
    img.AlphaCreate();
    img.AlphaSet(BYTE{50});
    const struct {
        long x, y;
    } outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {-1000000000000L, 1}, {1, 1L << 40}};
    for (const auto& p : outside) {
        img.AlphaSet(p.x, p.y, 7);
        EXPECT_EQ(img.AlphaGet(p.x, p.y), 0) << p.x << "," << p.y;
        EXPECT_EQ(img.AlphaGetPointer(p.x, p.y), nullptr) << p.x << "," << p.y;
    }
    // Every value is still 50, so no rejected write landed anywhere inside the plane.
    EXPECT_EQ(Plane(img), std::vector<BYTE>(12, 50));

    // (3, 2) is the last pixel of a 4 x 3 plane. Writing through its pointer shows that the
    // pointer reaches the stored value and not a copy.
    BYTE* corner = img.AlphaGetPointer(3, 2);
    ASSERT_NE(corner, nullptr);
    *corner = 1;
    EXPECT_EQ(img.AlphaGet(3, 2), 1);
    // Offset 2 * 4 + 3 = 11 is the last of the 12 bytes: rows are width bytes long with nothing
    // between them.
    EXPECT_EQ(corner, img.AlphaGetPointer() + 2 * 4 + 3) << "rows of width bytes from y = 0";
}

// Both a default image with no pixels and a 24-bit image with no plane go through every operation;
// grey has no plane either, so copying from it or splitting into it must fail.
TEST(AlphaPlane, EveryOperationIsSafeWithoutPlaneOrPixels)
{
    LmImage empty;
    LmImage grey(2, 2, 8);
    grey.SetGrayPalette();
    LmImage dest(5, 5, 24);
    for (LmImage* img : {&empty, static_cast<LmImage*>(&dest)}) {
        img->AlphaSet(BYTE{3});
        img->AlphaClear();
        img->AlphaInvert();
        img->AlphaSet(0, 0, 1);
        EXPECT_EQ(img->AlphaGet(0, 0), 0);
        EXPECT_EQ(img->AlphaGetPointer(0, 0), nullptr);
        EXPECT_FALSE(img->AlphaFlip());
        EXPECT_FALSE(img->AlphaMirror());
        EXPECT_FALSE(img->AlphaCopy(grey));
        EXPECT_FALSE(img->AlphaSplit(&grey));
        EXPECT_FALSE(img->AlphaPaletteSplit(&grey));
        EXPECT_FALSE(img->AlphaPaletteIsValid());
        img->AlphaPaletteClear();
        img->AlphaStrip();
    }
    // AlphaCreate on an image with no pixels must still leave it without a plane.
    empty.AlphaCreate();
    EXPECT_FALSE(empty.AlphaIsValid()) << "an empty image has no pixels to carry alpha";
    EXPECT_FALSE(empty.AlphaSet(grey));
    EXPECT_EQ(dest.GetBpp(), 24);
    EXPECT_TRUE(grey.IsValid()) << "failed splits leave their destination alone";
}

// Worked through: invert maps v to 255 - v (0 to 255, 5 to 250), and a second invert restores 0 to
// 5; flip swaps the rows {0,1,2} and {3,4,5}; mirror then reverses each row.
TEST(AlphaPlane, InvertFlipAndMirrorRearrangeValues)
{
    LmImage img(3, 2, 24);
    NumberPlane(img);
    img.AlphaInvert();
    EXPECT_EQ(Plane(img), (std::vector<BYTE>{255, 254, 253, 252, 251, 250}));
    img.AlphaInvert();
    EXPECT_EQ(Plane(img), (std::vector<BYTE>{0, 1, 2, 3, 4, 5}));

    ASSERT_TRUE(img.AlphaFlip());
    EXPECT_EQ(Plane(img), (std::vector<BYTE>{3, 4, 5, 0, 1, 2}));
    ASSERT_TRUE(img.AlphaMirror());
    EXPECT_EQ(Plane(img), (std::vector<BYTE>{5, 4, 3, 2, 1, 0}));

    // With three rows {0,1}, {2,3} and {4,5}, the flip swaps the outer two.
    LmImage odd(2, 3, 8);
    NumberPlane(odd);
    ASSERT_TRUE(odd.AlphaFlip());
    EXPECT_EQ(Plane(odd), (std::vector<BYTE>{4, 5, 2, 3, 0, 1})) << "the middle row stays";
}

TEST(AlphaCopy, TakesPlaneAndMaximumFromAnImageOfTheSameSize)
{
    LmImage from(3, 2, 24);
    NumberPlane(from);
    from.AlphaSetMax(77);

    // 2 x 3 has the same 6 pixels as 3 x 2, so the copy is refused for its width and height and
    // not for its byte count; the plane stays at 255 and the maximum at its own 255.
    LmImage other(2, 3, 24);
    other.AlphaCreate();
    EXPECT_FALSE(other.AlphaCopy(from)) << "different size";
    EXPECT_EQ(Plane(other), std::vector<BYTE>(6, 255));
    EXPECT_EQ(other.AlphaGetMax(), 255);

    // The source noPlane has no plane to give, so from keeps its own.
    LmImage noPlane(3, 2, 24);
    EXPECT_FALSE(from.AlphaCopy(noPlane));

    // An 8-bit target with no plane gets one from the copy: the depth of the target does not
    // matter, only its size.
    LmImage to(3, 2, 8);
    ASSERT_TRUE(to.AlphaCopy(from));
    EXPECT_EQ(Plane(to), Plane(from));
    EXPECT_EQ(to.AlphaGetMax(), 77);
    EXPECT_TRUE(from.AlphaCopy(from));
}

// GetNumColors is 2, 4-bit 16 and 8-bit 256, and the index pattern (x * 7 + y * 3) mod that count
// reaches every column.
TEST(AlphaSetFromImage, ReadsGreyImagesOfEveryDepthPixelByPixel)
{
    for (DWORD bpp : {1u, 4u, 8u}) {
        SCOPED_TRACE(bpp);
        // 13 pixels wide: the packed rows of 1- and 4-bit sources are much shorter than the width.
        LmImage grey(13, 3, bpp);
        // Entry i is grey level i, so an index and its grey value are the same number and the
        // plane must hold the index itself.
        for (DWORD i = 0; i < grey.GetNumColors(); i++) {
            grey.SetPaletteColor(static_cast<BYTE>(i), BYTE(i), BYTE(i), BYTE(i));
        }
        ASSERT_TRUE(grey.IsGrayScale());
        std::vector<BYTE> expected;
        for (long y = 0; y < 3; y++) {
            for (long x = 0; x < 13; x++) {
                const BYTE index = static_cast<BYTE>((x * 7 + y * 3) % grey.GetNumColors());
                grey.SetPixelIndex(x, y, index);
                expected.push_back(index);
            }
        }
        LmImage img(13, 3, 24);
        ASSERT_TRUE(img.AlphaSet(grey));
        EXPECT_EQ(Plane(img), expected);
    }
}

// A colour palette, a grey image of another height and a true-colour image are each refused, and
// none of them leaves a plane behind.
TEST(AlphaSetFromImage, RefusesColourAndOtherSizes)
{
    LmImage colour(4, 4, 8);
    colour.SetStdPalette();
    LmImage greyOtherSize(4, 5, 8);
    greyOtherSize.SetGrayPalette();
    LmImage trueColour(4, 4, 24);
    for (LmImage* from : {&colour, &greyOtherSize, &trueColour}) {
        LmImage img(4, 4, 24);
        EXPECT_FALSE(img.AlphaSet(*from));
        EXPECT_FALSE(img.AlphaIsValid());
    }
}

// A 4-bit image with the standard palette starts with no entry carrying alpha; a fifth argument to
// SetPaletteColor gives entry 15 an alpha of 40.
TEST(PaletteAlpha, ValidWhenAnyEntryHasAlphaAndClearKeepsColours)
{
    LmImage img(2, 2, 4);
    img.SetStdPalette();
    EXPECT_FALSE(img.AlphaPaletteIsValid());
    img.SetPaletteColor(15, 1, 2, 3, 40);
    EXPECT_TRUE(img.AlphaPaletteIsValid());
    img.AlphaPaletteClear();
    EXPECT_FALSE(img.AlphaPaletteIsValid());
    const RGBQUAD entry = img.GetPaletteColor(15);
    EXPECT_EQ(entry.rgbRed, 1);
    EXPECT_EQ(entry.rgbGreen, 2);
    EXPECT_EQ(entry.rgbBlue, 3);

    // Being enabled is a separate flag: it stayed false while the palette alpha was valid and only
    // changes through AlphaPaletteEnable.
    EXPECT_FALSE(img.AlphaPaletteIsEnabled());
    img.AlphaPaletteEnable(true);
    EXPECT_TRUE(img.AlphaPaletteIsEnabled());
}

// Worked from the expected values, the plane is scaled by the maximum and then blended toward
// white. Plane 128 at maximum 255 over black gives 255 * (255 - 128) / 255 = 127. At maximum 128
// it becomes 128 * 128 / 255 = 64, giving 255 - 64 = 191. Maximum 0 gives alpha 0, so only white
// is left.
TEST(AlphaStrip, CompositesTrueColourOverTheTransparentColour)
{
    const RGBQUAD white = Quad(255, 255, 255);
    const struct {
        const char* name;
        BYTE plane;
        BYTE alphaMax;
        RGBQUAD pixel;
        RGBQUAD expected;
    } cases[] = {
        {"transparent becomes background", 0, 255, Quad(0, 0, 0), white},
        {"opaque stays", 255, 255, Quad(10, 20, 30), Quad(10, 20, 30)},
        {"half", 128, 255, Quad(0, 0, 0), Quad(127, 127, 127)},
        {"alphaMax scales the plane", 128, 128, Quad(0, 0, 0), Quad(191, 191, 191)},
        {"alphaMax 0 hides everything", 255, 0, Quad(9, 9, 9), white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both pixels are set and checked so that the blend must reach every column, not just the
        // first.
        LmImage img(2, 1, 24);
        img.SetTransColor(white);
        img.SetPixelColor(0, 0, c.pixel);
        img.SetPixelColor(1, 0, c.pixel);
        img.AlphaCreate();
        img.AlphaSet(BYTE{c.plane});
        img.AlphaSetMax(c.alphaMax);
        img.SetXDPI(300);
        img.AlphaStrip();
        EXPECT_FALSE(img.AlphaIsValid());
        EXPECT_EQ(img.GetBpp(), 24);
        EXPECT_EQ(img.GetXDPI(), 300) << "a true-colour image keeps its information";
        for (long x = 0; x < 2; x++) {
            const RGBQUAD got = img.GetPixelColor(x, 0, false);
            EXPECT_EQ(got.rgbBlue, c.expected.rgbBlue);
            EXPECT_EQ(got.rgbGreen, c.expected.rgbGreen);
            EXPECT_EQ(got.rgbRed, c.expected.rgbRed);
        }
    }
}

// After the strip everything is new except the size: transparent index -1, type 0, 96 DPI instead
// of 300, and no selection or plane.
TEST(AlphaStrip, IndexedImageWithPaletteAlphaBecomesAFreshTrueColourImage)
{
    LmImage img(3, 2, 8, LMIMAGE_FORMAT_GIF);
    img.SetPaletteColor(0, 10, 20, 30, 0);
    img.SetPaletteColor(1, 200, 100, 50, 128);
    img.SetPaletteColor(2, 1, 2, 3, 255);
    img.Clear(1);
    img.SetPixelIndex(0, 0, 0);
    img.SetPixelIndex(2, 1, 2);
    img.SetTransColor(Quad(255, 255, 255));
    img.SetTransIndex(0);
    img.SetXDPI(300);
    img.SelectionCreate();

    img.AlphaStrip();
    ASSERT_EQ(img.GetBpp(), 24);
    EXPECT_EQ(img.GetWidth(), 3u);
    EXPECT_EQ(img.GetHeight(), 2u);
    EXPECT_EQ(img.GetTransIndex(), -1);
    EXPECT_EQ(img.GetType(), 0u);
    EXPECT_EQ(img.GetXDPI(), 96);
    EXPECT_FALSE(img.SelectionIsValid());
    EXPECT_FALSE(img.AlphaIsValid());

    // Entry 1 over white: (200 * 128 + 255 * 127) / 255 = 227.4, so 227; green 177.2 and blue
    // 152.1 become 177 and 152 the same way.
    const struct {
        long x, y;
        BYTE red, green, blue;
    } pixels[] = {
        {1, 0, 227, 177, 152},  // entry 1 at alpha 128: 128/255 of the way from white
        {0, 0, 255, 255, 255},  // entry 0 has alpha 0: only the background shows
        {2, 1, 1, 2, 3},        // entry 2 is opaque
    };
    for (const auto& p : pixels) {
        const RGBQUAD got = img.GetPixelColor(p.x, p.y, false);
        EXPECT_EQ(got.rgbRed, p.red) << p.x << "," << p.y;
        EXPECT_EQ(got.rgbGreen, p.green) << p.x << "," << p.y;
        EXPECT_EQ(got.rgbBlue, p.blue) << p.x << "," << p.y;
    }
}

TEST(AlphaStrip, IndexedImageMultipliesPlaneAndPaletteAlpha)
{
    // No transparent colour is set here, and the result blends over black.
    LmImage img(1, 1, 8);
    img.SetPaletteColor(0, 255, 255, 255, 128);
    img.Clear(0);
    img.AlphaCreate();
    img.AlphaSet(BYTE{128});
    img.AlphaStrip();
    // a = 128 * 255 / 255 = 128, then 128 * 128 / 255 = 64: (255 * 64) / 255 over black.
    EXPECT_EQ(img.GetPixelColor(0, 0, false).rgbRed, 64);
}

// With neither a plane nor palette alpha the strip changes nothing: depth, format, transparent
// index and pixels all stay, unlike the palette case above.
TEST(AlphaStrip, WithoutAnyAlphaNothingChanges)
{
    LmImage img(2, 2, 8, LMIMAGE_FORMAT_PCX);
    img.SetGrayPalette();
    img.Clear(5);
    img.SetTransIndex(3);
    img.AlphaStrip();
    EXPECT_EQ(img.GetBpp(), 8);
    EXPECT_EQ(img.GetType(), static_cast<DWORD>(LMIMAGE_FORMAT_PCX));
    EXPECT_EQ(img.GetTransIndex(), 3);
    EXPECT_EQ(img.GetPixelIndex(1, 1), 5);
}

// The destination starts 7 x 9, 24-bit, a JPG, with transparent index 4; a split must replace all
// of that with a 3 x 2, 8-bit grey image of type 0.
TEST(AlphaSplit, ReplacesTheDestinationWithAGreyImageOfThePlane)
{
    LmImage img(3, 2, 24);
    NumberPlane(img);
    LmImage dest(7, 9, 24, LMIMAGE_FORMAT_JPG);
    dest.Clear(200);
    dest.SetTransIndex(4);

    EXPECT_FALSE(img.AlphaSplit(nullptr));
    ASSERT_TRUE(img.AlphaSplit(&dest));
    EXPECT_EQ(dest.GetWidth(), 3u);
    EXPECT_EQ(dest.GetHeight(), 2u);
    EXPECT_EQ(dest.GetBpp(), 8);
    EXPECT_EQ(dest.GetType(), 0u);
    EXPECT_EQ(dest.GetTransIndex(), -1);
    EXPECT_TRUE(dest.IsGrayScale());
    for (long y = 0; y < 2; y++) {
        for (long x = 0; x < 3; x++) EXPECT_EQ(dest.GetPixelIndex(x, y), img.AlphaGet(x, y));
    }
    EXPECT_TRUE(img.AlphaIsValid()) << "the source keeps its plane";

    // Splitting into itself works, and the last pixel (2, 1) then holds plane value 1 * 3 + 2 = 5.
    ASSERT_TRUE(img.AlphaSplit(&img)) << "splitting into itself";
    EXPECT_EQ(img.GetBpp(), 8);
    EXPECT_EQ(img.GetPixelIndex(2, 1), 5);
}

// Both pixels start at index 0. The first split fails because no entry has alpha yet. After entry
// 3 is given 99, pixel 1 reads 99, and pixel 0 reads the alpha 0 of entry 0.
TEST(AlphaPaletteSplit, TakesEachPixelsEntryAlpha)
{
    LmImage img(2, 1, 4);
    img.Clear(0);
    LmImage dest;
    EXPECT_FALSE(img.AlphaPaletteSplit(&dest)) << "no palette alpha";
    img.SetPaletteColor(3, 0, 0, 0, 99);
    img.SetPixelIndex(1, 0, 3);
    EXPECT_FALSE(img.AlphaPaletteSplit(nullptr));
    ASSERT_TRUE(img.AlphaPaletteSplit(&dest));
    EXPECT_EQ(dest.GetBpp(), 8);
    EXPECT_EQ(dest.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(dest.GetPixelIndex(1, 0), 99);
}

// The ghost works on the owner's plane: its write shows up in the owner, and its AlphaDelete and
// AlphaStrip leave the plane in place. The owner keeps the plane after the ghost is destroyed.
TEST(AlphaGhost, BorrowedPlaneIsSharedButNeverFreedOrReplaced)
{
    LmImage owner(2, 2, 24);
    owner.AlphaCreate();
    {
        Probe ghost;
        ghost.Ghost(&owner);
        ghost.AlphaSet(1, 1, 42);
        EXPECT_EQ(ghost.BlindAlphaGet(1, 1), 42);
        ghost.AlphaDelete();
        ghost.AlphaStrip();
        EXPECT_TRUE(ghost.AlphaIsValid());
    }
    ASSERT_TRUE(owner.AlphaIsValid());
    EXPECT_EQ(owner.AlphaGet(1, 1), 42) << "the ghost wrote through to the owner";

    LmImage plain(2, 2, 24);
    Probe ghost;
    ghost.Ghost(&plain);
    ghost.AlphaCreate();
    EXPECT_FALSE(ghost.AlphaIsValid()) << "a ghost cannot give its owner a plane";
    EXPECT_FALSE(ghost.AlphaCopy(owner));
}

}  // namespace
