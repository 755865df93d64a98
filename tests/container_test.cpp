// The image container: creation and depth normalisation, strides, clearing, resolution, flags,
// codec options, and who owns what after Copy, Transfer and ghosting.
#include <gtest/gtest.h>

#include <cstring>

#include "lmimage.h"
#include "support/fixtures.h"
#include "support/image_access.h"

namespace {

using Probe = fixtures::ImageAccess;

TEST(Create, NormalisesDepthAndSizesTheBlock)
{
    // Each case gives a width and a requested depth, with the stored depth, palette size and row
    // stride that should result.
    const struct {
        DWORD width, bppAsked;
        WORD bpp;
        DWORD colours, stride;
    } cases[] = {
        {1, 0, 1, 2, 4},     {1, 1, 1, 2, 4},     {33, 1, 1, 2, 8},   {3, 2, 4, 16, 4},
        {9, 4, 4, 16, 8},    {5, 5, 8, 256, 8},   {4, 8, 8, 256, 4},  {3, 9, 24, 0, 12},
        {3, 16, 24, 0, 12},  {3, 24, 24, 0, 12},  {3, 32, 24, 0, 12}, {1, 24, 24, 0, 4},
    };
    // Depths 0 and 1 become 1, 2 to 4 become 4, 5 to 8 become 8, and anything above becomes 24.
    // Rows round up to 4 bytes: 33 px at 1 bit is 5 bytes, stored as 8, and 3 px at 24 bits is 9
    // bytes, stored as 12.
    for (const auto& c : cases) {
        LmImage img;
        ASSERT_NE(img.Create(c.width, 7, c.bppAsked, LMIMAGE_FORMAT_BMP), nullptr);
        EXPECT_EQ(img.GetBpp(), c.bpp) << "asked " << c.bppAsked;
        EXPECT_EQ(img.GetNumColors(), c.colours) << "asked " << c.bppAsked;
        EXPECT_EQ(img.GetEffWidth(), c.stride) << c.width << " px at " << c.bpp;
        // The block is a 40-byte header, 4 bytes per palette entry, then 7 rows. For example, 4 px
        // at 8 bits gives 40 + 1024 + 28 = 1092.
        EXPECT_EQ(img.GetSize(), static_cast<long>(40 + 4 * c.colours + c.stride * 7));
        EXPECT_EQ(img.IsIndexed(), c.colours != 0);
        EXPECT_EQ(img.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
        const auto* header = static_cast<const BITMAPINFOHEADER*>(img.GetDIB());
        EXPECT_EQ(header->biSize, 40u);
        EXPECT_EQ(header->biSizeImage, c.stride * 7);
        EXPECT_EQ(header->biPlanes, 1);
        EXPECT_FALSE(img.AlphaIsValid());
        EXPECT_FALSE(img.SelectionIsValid());
    }
}

TEST(Create, ZeroSizeEmptiesTheImage)
{
    LmImage img(4, 4, 8, 0);
    ASSERT_TRUE(img.IsValid());
    // A zero height fails, sets the message and also empties the image that was valid before.
    EXPECT_EQ(img.Create(10, 0, 8, 1), nullptr);
    EXPECT_STREQ(img.GetLastError(), "LmImage::Create : width and height must be greater than zero");
    EXPECT_FALSE(img.IsValid());
    EXPECT_EQ(img.GetBits(0), nullptr);
}

TEST(Create, MemoryLimit)
{
    LmImage img;
    // 256000000 * 256 / 24 pixels is the largest 24-bit image the limit lets through.
    EXPECT_EQ(img.Create(100000, 100000, 24, 0), nullptr);
    EXPECT_STREQ(img.GetLastError(), "LMIMAGE_MAX_MEMORY exceeded");
    // 0xFFFFFFFF squared would wrap a 32-bit product to a small value; it must still be refused.
    EXPECT_EQ(img.Create(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0), nullptr) << "the product must not wrap";
    EXPECT_STREQ(img.GetLastError(), "LMIMAGE_MAX_MEMORY exceeded");
    // Within the limit, but its row bytes no longer fit the header's 32-bit image size.
    EXPECT_EQ(img.Create(3000000, 3000, 4, 0), nullptr);
    EXPECT_STREQ(img.GetLastError(), "LMIMAGE_MAX_MEMORY exceeded");
    EXPECT_FALSE(img.IsValid());
}

TEST(Create, SuccessKeepsTheLastErrorAndTheResolution)
{
    LmImage img;
    img.Create(0, 1, 8, 0);
    img.SetXDPI(300);
    // A successful Create does not clear the earlier error and keeps the resolution set while
    // empty: 300 dpi / 0.0254 ≈ 11811 ppm.
    ASSERT_NE(img.Create(2, 2, 8, 0), nullptr);
    EXPECT_STREQ(img.GetLastError(), "LmImage::Create : width and height must be greater than zero");
    EXPECT_EQ(img.GetXDPI(), 300);
    EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(img.GetDIB())->biXPelsPerMeter, 11811);
}

TEST(Fresh, StartUpValues)
{
    // Constructing with only a type leaves the image empty but gives its other settings their
    // start-up values.
    LmImage img(LMIMAGE_FORMAT_PNG);
    EXPECT_FALSE(img.IsValid());
    EXPECT_EQ(img.GetType(), DWORD{LMIMAGE_FORMAT_PNG});
    EXPECT_EQ(img.GetJpegQuality(), 90);
    EXPECT_EQ(img.AlphaGetMax(), 255);
    EXPECT_EQ(img.GetTransIndex(), -1);
    EXPECT_TRUE(img.IsEnabled());
    EXPECT_EQ(img.GetXDPI(), 96);
    EXPECT_EQ(img.GetYDPI(), 96);
    EXPECT_STREQ(img.GetLastError(), "");
    EXPECT_STREQ(LmImage::GetVersion(), "LmImage 5.0.0");
    EXPECT_FLOAT_EQ(LmImage::GetVersionNumber(), 5.0f);
    EXPECT_EQ(img.GetDIB(), nullptr);
    EXPECT_EQ(img.GetBits(0), nullptr);
}

TEST(Clear, FillValuesPerDepth)
{
    const struct {
        DWORD bpp;
        BYTE value, stored;
    } cases[] = {{1, 1, 255}, {1, 0, 0}, {1, 0x80, 255}, {4, 0x13, 0x33}, {4, 0xFF, 0xFF},
                 {8, 0x13, 0x13}, {24, 0x7E, 0x7E}};
    for (const auto& c : cases) {
        LmImage img(5, 3, c.bpp, 0);
        img.SetPaletteColor(1, 9, 9, 9);
        img.Clear(c.value);
        const BYTE* bits = img.GetBits(0);
        const size_t bytes = static_cast<size_t>(img.GetEffWidth()) * img.GetHeight();
        // The loop covers the whole padded rows, so the padding bytes must be filled too.
        for (size_t i = 0; i < bytes; i++) ASSERT_EQ(bits[i], c.stored) << "bpp " << c.bpp << " byte " << i;
        if (c.bpp < 24) {
            EXPECT_EQ(img.GetPaletteColor(1).rgbRed, 9) << "the palette is not touched";
        }
    }
    LmImage empty;
    empty.Clear(1);  // nothing to do, nothing to break
}

TEST(Bits, RowAddressing)
{
    LmImage img(3, 4, 24, 0);
    BYTE* row0 = img.GetBits(0);
    ASSERT_NE(row0, nullptr);
    // For 24 bits the rows start right after the 40-byte header, and row y lies y * 12 bytes on
    // for a 3 px width.
    EXPECT_EQ(row0, static_cast<BYTE*>(img.GetDIB()) + 40);
    EXPECT_EQ(img.GetBits(3), row0 + 3 * 12);
    // Any row at or past the height, including the largest DWORD, yields null.
    EXPECT_EQ(img.GetBits(4), nullptr);
    EXPECT_EQ(img.GetBits(0xFFFFFFFFu), nullptr);

    LmImage indexed(3, 4, 8, 0);
    // An 8-bit image places its 256 * 4 = 1024 palette bytes between the header and the rows.
    EXPECT_EQ(indexed.GetBits(0), static_cast<BYTE*>(indexed.GetDIB()) + 40 + 1024);
}

TEST(Info, ResolutionRounding)
{
    const struct {
        long dpi, stored, ppm;
    } cases[] = {{0, 96, 3780}, {-5, 96, 3780}, {96, 96, 3780}, {72, 72, 2835}, {300, 300, 11811},
                 {1, 1, 39}};
    for (const auto& c : cases) {
        Probe img;
        img.SetXDPI(c.dpi);
        img.SetYDPI(c.dpi);
        EXPECT_EQ(img.GetXDPI(), c.stored);
        EXPECT_EQ(img.Header().biXPelsPerMeter, c.ppm) << c.dpi;
        EXPECT_EQ(img.Header().biYPelsPerMeter, c.ppm) << c.dpi;
    }
}

TEST(Info, FlagsLockTheHighHalf)
{
    LmImage img;
    img.SetFlags(0x11170, true);
    // With the second argument true, bits from 0x10000 up are dropped (0x11170 gives 0x1170); with
    // false, all bits are stored.
    EXPECT_EQ(img.GetFlags(), 0x1170u);
    img.SetFlags(0x11170, false);
    EXPECT_EQ(img.GetFlags(), 0x11170u);
}

TEST(Info, CodecOptionsAreBoundedAndDefaultToOwnType)
{
    LmImage img(LMIMAGE_FORMAT_TIF);
    // Index 16 is out of range: reading it yields 0 and writing it is refused.
    EXPECT_EQ(img.GetCodecOption(16), 0u);
    EXPECT_FALSE(img.SetCodecOption(5, 16));
    EXPECT_TRUE(img.SetCodecOption(5, 0)) << "0 stands for the image's own type";
    EXPECT_EQ(img.GetCodecOption(LMIMAGE_FORMAT_TIF), 5u);
    EXPECT_TRUE(img.SetCodecOption(2, LMIMAGE_FORMAT_GIF));
    EXPECT_EQ(img.GetCodecOption(LMIMAGE_FORMAT_GIF), 2u);
    // Index 0 reads the option of the image's own type, TIF, giving 5.
    EXPECT_EQ(img.GetCodecOption(0), 5u);
}

TEST(Info, SimpleFields)
{
    LmImage img;
    long x = 0, y = 0;
    img.SetOffset(3, -4);
    img.GetOffset(&x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -4);
    // The offset query accepts null out-pointers.
    img.GetOffset(nullptr, nullptr);
    img.SetTransColor({1, 2, 3, 4});
    EXPECT_EQ(img.GetTransColor().rgbReserved, 0) << "the reserved byte is not stored";
    // The transparent colour alone does not make the image transparent: the index starts at -1,
    // and setting it to 0 does.
    EXPECT_FALSE(img.IsTransparent());
    img.SetTransIndex(0);
    EXPECT_TRUE(img.IsTransparent());
    img.SetEscape(-1);
    EXPECT_EQ(img.GetEscape(), -1);
    img.SetProgress(42);
    EXPECT_EQ(img.GetProgress(), 42);
}

TEST(ColorType, FollowsAlphaAndDepth)
{
    LmImage indexed(2, 2, 8, 0), rgb(2, 2, 24, 0);
    // The colour type is 1 for indexed images and 2 for 24-bit ones, and becomes 4 once alpha
    // exists.
    EXPECT_EQ(indexed.GetColorType(), 1);
    EXPECT_EQ(rgb.GetColorType(), 2);
    rgb.AlphaCreate();
    EXPECT_EQ(rgb.GetColorType(), 4);
}

void Paint(LmImage& img, BYTE seed)
{
    BYTE* bits = img.GetBits(0);
    // Fills every byte, padding included, with seed + i wrapping at 256, so any two positions can
    // be told apart.
    for (size_t i = 0; i < static_cast<size_t>(img.GetEffWidth()) * img.GetHeight(); i++) bits[i] = static_cast<BYTE>(seed + i);
}

TEST(Copy, FlagsChooseWhatComesAlong)
{
    // The source carries pixels, a palette entry, a resolution, alpha, a one-pixel selection and a
    // non-default type.
    LmImage src(5, 4, 8, LMIMAGE_FORMAT_PCX);
    Paint(src, 7);
    src.SetPaletteColor(3, 10, 20, 30);
    src.SetXDPI(200);
    src.AlphaCreate();
    src.AlphaSet(1, 1, 77);
    src.SelectionCreate();
    src.SelectionAddPixel(2, 2);

    // The copy constructor duplicates the whole DIB into a new block, along with alpha, selection,
    // dpi and type.
    LmImage all(src);
    EXPECT_EQ(std::memcmp(all.GetDIB(), src.GetDIB(), static_cast<size_t>(src.GetSize())), 0);
    EXPECT_NE(all.GetDIB(), src.GetDIB());
    EXPECT_EQ(all.AlphaGet(1, 1), 77);
    EXPECT_TRUE(all.SelectionIsInside(2, 2));
    EXPECT_FALSE(all.SelectionIsInside(1, 1));
    EXPECT_EQ(all.GetXDPI(), 200);
    EXPECT_EQ(all.GetType(), DWORD{LMIMAGE_FORMAT_PCX});

    // All three flags are off: the copy is valid and keeps the palette, but has neither alpha nor
    // selection.
    LmImage bare(src, false, false, false);
    EXPECT_TRUE(bare.IsValid());
    EXPECT_EQ(bare.GetPaletteColor(3).rgbGreen, 20) << "the palette comes even without pixels";
    EXPECT_FALSE(bare.AlphaIsValid());
    EXPECT_FALSE(bare.SelectionIsValid());

    LmImage assigned;
    assigned = src;
    assigned = assigned;  // self-assignment changes nothing
    EXPECT_EQ(assigned.AlphaGet(1, 1), 77);
    // Only the first four rows, the whole image, are compared.
    EXPECT_EQ(std::memcmp(assigned.GetBits(0), src.GetBits(0), src.GetEffWidth() * 4), 0);
}

TEST(Transfer, MovesEverythingAndEmptiesTheSource)
{
    LmImage src(6, 3, 24, LMIMAGE_FORMAT_BMP);
    src.AlphaCreate();
    src.SetTransIndex(4);
    // The block address is kept to prove that Transfer moves ownership rather than copying.
    void* block = src.GetDIB();

    LmImage dst(2, 2, 8, 0);
    ASSERT_TRUE(dst.Transfer(src));
    EXPECT_EQ(dst.GetDIB(), block);
    EXPECT_EQ(dst.GetWidth(), 6u);
    EXPECT_TRUE(dst.AlphaIsValid());
    EXPECT_EQ(dst.GetTransIndex(), 4);

    EXPECT_FALSE(src.IsValid());
    EXPECT_EQ(src.GetWidth(), 0u);
    // After the move the source's settings are zeroed, unlike a fresh image: index 0 instead of
    // -1, quality 0 instead of 90, and disabled.
    EXPECT_EQ(src.GetTransIndex(), 0) << "the source's information is zeroed, not made fresh";
    EXPECT_EQ(src.GetJpegQuality(), 0);
    EXPECT_FALSE(src.IsEnabled());
    EXPECT_FALSE(src.AlphaIsValid());
    EXPECT_TRUE(dst.Transfer(dst)) << "moving an image into itself changes nothing";
    EXPECT_EQ(dst.GetDIB(), block);
}

TEST(Ghost, BorrowsAndNeverFrees)
{
    LmImage owner(4, 4, 24, 0);
    Paint(owner, 1);
    owner.AlphaCreate();
    {
        Probe ghost;
        // The ghost shares the owner's block and alpha. Destroy returns false and Create fails,
        // both leaving the borrowed block in place.
        ghost.Ghost(&owner);
        EXPECT_EQ(ghost.GetDIB(), owner.GetDIB());
        EXPECT_TRUE(ghost.AlphaIsValid());
        EXPECT_FALSE(ghost.Destroy());
        EXPECT_EQ(ghost.Create(2, 2, 8, 0), nullptr) << "a ghost cannot take new storage";
        EXPECT_EQ(ghost.GetDIB(), owner.GetDIB());
    }  // destroying the ghost frees nothing
    // The owner's pixel and alpha bytes survive the ghost; AlphaCreate had filled alpha with 255.
    EXPECT_EQ(owner.GetBits(0)[0], 1);
    EXPECT_EQ(owner.AlphaGet(0, 0), 255);
}

TEST(Ghost, OwnershipNeverTravelsWithTheInformation)
{
    LmImage owner(4, 4, 8, 0);
    Paint(owner, 5);

    // An image copied from a ghost owns its own copy.
    auto* copy = new LmImage;
    {
        Probe ghost;
        ghost.Ghost(&owner);
        // The copy is made while the ghost exists; after the ghost is destroyed the copy still
        // holds its own block, so its Destroy succeeds.
        copy->Copy(ghost);
    }
    EXPECT_NE(copy->GetDIB(), owner.GetDIB());
    EXPECT_TRUE(copy->Destroy()) << "the copy is no ghost";
    delete copy;

    // Copying into a ghost leaves it and the image it borrows from untouched.
    LmImage other(9, 9, 24, 0);
    Probe ghost;
    ghost.Ghost(&owner);
    // Copying into a ghost is ignored: it keeps the owner's 4x4 block, and the owner's first byte
    // stays 5.
    ghost.Copy(other);
    EXPECT_EQ(ghost.GetDIB(), owner.GetDIB());
    EXPECT_EQ(ghost.GetWidth(), 4u);
    EXPECT_EQ(owner.GetBits(0)[0], 5);

    // Storage a ghost borrows cannot be moved out of it...
    LmImage thief;
    EXPECT_FALSE(thief.Transfer(ghost));
    EXPECT_FALSE(thief.IsValid());
    // ...and a ghost cannot take storage over.
    LmImage donor(2, 2, 8, 0);
    EXPECT_FALSE(ghost.Transfer(donor));
    EXPECT_TRUE(donor.IsValid());

    // CopyInfo hands over settings but never the ghost link.
    Probe fresh;
    fresh.CopyInfo(ghost);
    EXPECT_TRUE(fresh.Destroy());
}

TEST(Copy, HeaderCarriesTheCopiedResolution)
{
    LmImage src(3, 2, 24, 0);
    src.SetXDPI(300);
    src.SetYDPI(150);
    // Resolution is copied with and without pixels, and the BMP encoder writes it as 300 dpi →
    // 11811 ppm and 150 dpi → 5906 (150 / 0.0254 = 5905.5).
    for (const bool withPixels : {true, false}) {
        LmImage copy(src, withPixels, false, false);
        EXPECT_EQ(copy.GetXDPI(), 300);
        const fixtures::Bytes file = fixtures::Encode(copy, LMIMAGE_FORMAT_BMP);
        // Offset 14 skips the BMP file header before the 40-byte info header.
        ASSERT_GE(file.size(), 14 + sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;  // the file block has no alignment to offer at offset 14
        std::memcpy(&header, file.data() + 14, sizeof header);
        EXPECT_EQ(header.biXPelsPerMeter, 11811) << "pixels copied: " << withPixels;
        EXPECT_EQ(header.biYPelsPerMeter, 5906) << "pixels copied: " << withPixels;
    }
}

TEST(CopyInfo, OnlyIntoAnEmptyImage)
{
    LmImage src(2, 2, 8, LMIMAGE_FORMAT_GIF);
    src.SetFrame(3);
    src.SetEscape(-1);
    src.SetCodecOption(7, LMIMAGE_FORMAT_TIF);

    Probe empty;
    // Into an empty image, CopyInfo brings frame, escape, codec options and type, but no pixels.
    empty.CopyInfo(src);
    EXPECT_EQ(empty.GetFrame(), 3);
    EXPECT_EQ(empty.GetEscape(), -1);
    EXPECT_EQ(empty.GetCodecOption(LMIMAGE_FORMAT_TIF), 7u);
    EXPECT_EQ(empty.GetType(), DWORD{LMIMAGE_FORMAT_GIF});
    EXPECT_FALSE(empty.IsValid());

    Probe valid(2, 2, 24, LMIMAGE_FORMAT_BMP);
    // Into a valid image CopyInfo does nothing: the frame stays 0 and the type stays BMP.
    valid.CopyInfo(src);
    EXPECT_EQ(valid.GetFrame(), 0);
    EXPECT_EQ(valid.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
}

}  // namespace
