// The WBMP codec: the header's multi-byte integers both ways, rows from the top, the writer's
// bytes, round trips of every size, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "lmimage.h"
#include "support/fixtures.h"

namespace {

using fixtures::Bytes;

// Lets malformed headers in the refusal table read as header bytes.
Bytes Header(std::initializer_list<BYTE> bytes) { return Bytes(bytes); }

TEST(WbmpRead, TenByThreeUsesTwoBytesPerRowFromTheTop)
{
    // Rows from the top: 0xFF 0xC0 (all ten white), 0x00 0x3F (black; the low six bits are
    // padding), 0xAA 0x80.
    const Bytes file = {0, 0, 10, 3, 0xFF, 0xC0, 0x00, 0x3F, 0xAA, 0x80};
    // The image stores rows from the bottom, so the file's first row lands at y 2: 0xAA 0x80 is
    // 10101010 1, white at x 0, 2, 4, 6 and 8.
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_WBMP)) << image.GetLastError();
    ASSERT_EQ(image.GetWidth(), 10u);
    ASSERT_EQ(image.GetHeight(), 3u);
    EXPECT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(image.GetPaletteColor(0).rgbRed, 0);
    EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 255);
    for (long x = 0; x < 10; x++) {
        EXPECT_EQ(image.GetPixelIndex(x, 2), 1) << x;
        EXPECT_EQ(image.GetPixelIndex(x, 1), 0) << x;
        EXPECT_EQ(image.GetPixelIndex(x, 0), (x % 2 == 0 && x < 9) ? 1 : 0) << x;
    }
}

TEST(WbmpRead, WidthAndHeightAreMultiByteIntegers)
{
    // 300 = 0x82 0x2C, 2 rows of 38 bytes.
    Bytes file = {0, 0, 0x82, 0x2C, 2};
    file.resize(file.size() + 2 * 38, 0xFF);
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_WBMP)) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 300u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(image.GetPixelIndex(299, 0), 1);
}

TEST(WbmpRead, Refusals)
{
    // A null error accepts any message and only checks the refusal.
    struct Case {
        Bytes file;
        const char* error;
    };
    // The two bytes 0x80 and 4 with no height, and a lone continuing 0x80, end the header early;
    // sides of 0 are refused as corrupt; 0xC0 0x80 0x80 0 is 0x40 << 21 = 2^27.
    const Case cases[] = {
        {Header({0, 0, 4}), "Not a WBMP"},
        {Header({0, 0, 0x80}), "Not a WBMP"},
        {Header({0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}), "Not a WBMP"},  // more than 35 bits
        {Header({0, 0, 0x88, 0x80, 0x80, 0x80, 0, 1}), "Not a WBMP"},  // 2^31: beyond any side
        {Header({1, 0, 4, 4}), "Unsupported WBMP type"},
        {Header({0, 0, 0, 4}), "Corrupted WBMP"},
        {Header({0, 0, 4, 0}), "Corrupted WBMP"},
        // 2^27 x 2^27 declared by a few bytes: refused before anything is allocated.
        {Header({0, 0, 0xC0, 0x80, 0x80, 0, 0xC0, 0x80, 0x80, 0, 0xFF}), nullptr},
    };
    for (const Case& c : cases) {
        LmImage image;
        EXPECT_FALSE(fixtures::Decode(image, c.file, LMIMAGE_FORMAT_WBMP));
        if (c.error) {
            EXPECT_STREQ(image.GetLastError(), c.error);
        }
        EXPECT_FALSE(image.IsValid());
    }
}

TEST(WbmpRead, ShortDataStillLoads)
{
    // An 8 by 4 image needs four bytes of rows but gets one: it loads anyway, with that byte as
    // its top row (y 3).
    const Bytes file = {0, 0, 8, 4, 0xFF};
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_WBMP)) << image.GetLastError();
    EXPECT_EQ(image.GetPixelIndex(0, 3), 1);
}

TEST(WbmpRead, HeaderTellsTheSizeAlone)
{
    const Bytes file = {0, 0, 0x82, 0x2C, 7};
    // The header of 300 by 7 is read without any row data following.
    LmMemFile stream(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    LmImage image;
    LmImage::HeaderInfo header{};
    ASSERT_TRUE(image.ReadHeader(&stream, LMIMAGE_FORMAT_WBMP, header)) << image.GetLastError();
    EXPECT_EQ(header.width, 300u);
    EXPECT_EQ(header.height, 7u);
    EXPECT_EQ(header.bpp, 1);
}

TEST(WbmpWrite, WritesTheHeaderAndRowsFromTheTop)
{
    LmImage image(10, 2, 1);
    image.SetGrayPalette();
    image.SetPixelIndex(0, 1, 1);  // top left white
    image.SetPixelIndex(9, 0, 1);  // bottom right white
    const Bytes file = fixtures::Encode(image, LMIMAGE_FORMAT_WBMP);
    // The top row (y 1) with x 0 white gives 0x80 0x00; the bottom row with x 9 white sets bit 6
    // of its second byte, giving 0x00 0x40.
    const Bytes want = {0, 0, 10, 2, 0x80, 0x00, 0x00, 0x40};
    EXPECT_EQ(file, want);
}

TEST(WbmpWrite, RoundTripsEverySizeWithMultiByteSides)
{
    // 127 fits in one header byte, 128 and 300 need two, 16385 (2^14 + 1) needs three, and 1 by 1
    // has a single padded byte per row.
    for (const auto& [width, height] : {std::pair<DWORD, DWORD>{1, 1}, {127, 3}, {128, 2}, {300, 129}, {16385, 1}}) {
        LmImage image(width, height, 1);
        image.SetGrayPalette();
        for (DWORD y = 0; y < height; y++)
            for (DWORD x = 0; x < width; x++) image.SetPixelIndex(x, y, static_cast<BYTE>((x * 7 + y * 3) % 5 < 2));
        const Bytes file = fixtures::Encode(image, LMIMAGE_FORMAT_WBMP);
        LmImage back;
        ASSERT_TRUE(fixtures::Decode(back, file, LMIMAGE_FORMAT_WBMP)) << width << ": " << back.GetLastError();
        ASSERT_EQ(back.GetWidth(), width);
        ASSERT_EQ(back.GetHeight(), height);
        for (DWORD y = 0; y < height; y++)
            for (DWORD x = 0; x < width; x++)
                ASSERT_EQ(back.GetPixelIndex(x, y), image.GetPixelIndex(x, y)) << width << ": " << x << ", " << y;
    }
}

// The bits are written as stored and the colours are not, so index 1 comes back white and index 0
// black, whatever the palette said.
TEST(WbmpWrite, BitsAreWrittenAsStoredAndComeBackBlackAndWhite)
{
    LmImage image(8, 1, 1);
    image.SetPaletteColor(0, 255, 0, 0);
    image.SetPaletteColor(1, 0, 0, 255);
    image.SetPixelIndex(3, 0, 1);
    LmImage back;
    ASSERT_TRUE(fixtures::Decode(back, fixtures::Encode(image, LMIMAGE_FORMAT_WBMP), LMIMAGE_FORMAT_WBMP));
    EXPECT_EQ(back.GetPixelIndex(3, 0), 1);
    EXPECT_EQ(back.GetPixelIndex(2, 0), 0);
    EXPECT_EQ(back.GetPaletteColor(1).rgbBlue, 255);
    EXPECT_EQ(back.GetPaletteColor(1).rgbRed, 255);
}

TEST(WbmpWrite, OtherDepthsAreRefused)
{
    // Any depth other than 1 bit is refused with the same message.
    for (DWORD bpp : {4u, 8u, 24u}) {
        LmImage image(4, 4, bpp);
        BYTE* out = nullptr;
        long size = 0;
        EXPECT_FALSE(image.Encode(out, size, LMIMAGE_FORMAT_WBMP)) << bpp;
        EXPECT_STREQ(image.GetLastError(), "Can't save this image as WBMP");
    }
}

}  // namespace
