// The TGA codec: raw and run-length data (packets across row ends), the four origins, colour maps
// of every entry size, 15/16-bit pixels, grey images, the identification field, the writer's
// layouts, round trips, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "lmimage.h"
#include "support/fixtures.h"
#include "support/oracle.h"

namespace {

using fixtures::Bytes;

// Checks the TGA reader and writer of LmImage through whole files built in memory. TgaHeader lays
// out the 18-byte header from its fields, and Build appends whatever follows it: the ID field, the
// map entries and the pixels. DecodeOk passes the result to fixtures::Decode. Reader tests compare
// run-length data with its raw twin and check where origins, colour maps and 15/16-bit pixels
// land, then list the refused inputs with their messages. Writer tests read back the written
// header bytes and decode what was written.
struct TgaHeader {
    BYTE idLength = 0;
    BYTE mapType = 0;
    // Type 2 is uncompressed true colour; with the 2 x 2 size and 24 bits below, the defaults need
    // 12 bytes of pixels.
    BYTE type = 2;
    // WORD fields are written low byte first, so a mapLength of 300 becomes 0x2C, 0x01.
    WORD mapFirst = 0;
    WORD mapLength = 0;
    BYTE mapBits = 0;
    WORD width = 2;
    WORD height = 2;
    BYTE bits = 24;
    // The low four bits give the alpha bits per pixel, and bits 4 and 5 give the horizontal and
    // vertical origin; 0 means no alpha and a bottom-left origin.
    BYTE descriptor = 0;

    Bytes Build(const Bytes& rest) const
    {
        // Bytes 8 to 11, the x and y origin, are always zero; width sits at offset 12, height at
        // 14, depth at 16 and the descriptor at 17.
        const BYTE fields[18] = {idLength, mapType, type, static_cast<BYTE>(mapFirst), static_cast<BYTE>(mapFirst >> 8),
                                 static_cast<BYTE>(mapLength), static_cast<BYTE>(mapLength >> 8), mapBits, 0, 0, 0, 0,
                                 static_cast<BYTE>(width), static_cast<BYTE>(width >> 8), static_cast<BYTE>(height),
                                 static_cast<BYTE>(height >> 8), bits, descriptor};
        Bytes file(std::begin(fields), std::end(fields));
        // The rest is copied unchanged after the header, so it must already hold the ID, the map
        // and the pixels in that order; six bytes give a 24-byte file.
        file.resize(sizeof(fields) + rest.size());
        std::copy(rest.begin(), rest.end(), file.begin() + sizeof(fields));
        return file;
    }
};

LmImage DecodeOk(const Bytes& file)
{
    LmImage image;
    // A failed decode is reported with the codec's message, but the test goes on with the image as
    // it stands.
    EXPECT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_TGA)) << image.GetLastError();
    return image;
}

TEST(TgaRead, RunsAcrossRowEndsDecodeLikeTheRawTwin)
{
    // 3 x 2 pixels of 8 bits (grey): the raw rows 1 1 1 / 1 2 3, as one run of four and a literal
    // packet of two.
    TgaHeader h;
    h.type = 3;
    h.bits = 8;
    h.width = 3;
    LmImage raw = DecodeOk(h.Build({1, 1, 1, 1, 2, 3}));
    h.type = 11;
    // 0x83 has the high bit set, so it is a run of 3 + 1 = 4 copies of the byte 1. 0x01 is a
    // literal of 1 + 1 = 2 bytes, 2 and 3, so the run crosses into the second row.
    LmImage runs = DecodeOk(h.Build({0x83, 1, 0x01, 2, 3}));
    ASSERT_TRUE(runs.IsValid());
    for (long y = 0; y < 2; y++)
        for (long x = 0; x < 3; x++) EXPECT_EQ(runs.GetPixelIndex(x, y), raw.GetPixelIndex(x, y)) << x << ", " << y;
    EXPECT_EQ(runs.GetPixelIndex(2, 1), 3);
    EXPECT_TRUE(runs.IsGrayScale());

    // A literal packet that runs on into the next row.
    LmImage literal = DecodeOk(h.Build({0x80, 1, 0x04, 1, 1, 1, 2, 3}));
    // 0x80 is a run of one pixel of value 1, and 0x04 is a literal of five pixels, 1 1 1 2 3. Its
    // first two finish the first stored row and its last three fill the second.
    for (long x = 0; x < 3; x++) EXPECT_EQ(literal.GetPixelIndex(x, 1), raw.GetPixelIndex(x, 1)) << x;
}

TEST(TgaRead, TheFourOriginsGiveOnePicture)
{
    // 2 x 2 of 32 bits; the picture: top row red (alpha 10), blue (20); bottom row green (30),
    // white (40). Rows and pixels stored in the order each origin says.
    const Bytes red = {0, 0, 255, 10}, blue = {255, 0, 0, 20}, green = {0, 255, 0, 30}, white = {255, 255, 255, 40};
    struct Case {
        BYTE descriptor;
        // The pixels in file order: a bottom origin stores the bottom row first, and a right
        // origin stores each row right to left.
        std::vector<Bytes> order;
    };
    // 0x08 gives eight alpha bits; 0x10 adds right-to-left, 0x20 top-to-bottom.
    const Case cases[] = {
        {0x08, {green, white, red, blue}},  // bottom left
        {0x18, {white, green, blue, red}},  // bottom right
        {0x28, {red, blue, green, white}},  // top left
        {0x38, {blue, red, white, green}},  // top right
    };
    for (const Case& c : cases) {
        TgaHeader h;
        h.bits = 32;
        h.descriptor = c.descriptor;
        Bytes data;
        for (const Bytes& p : c.order) data.insert(data.end(), p.begin(), p.end());
        LmImage image = DecodeOk(h.Build(data));
        // The fourth byte becomes an alpha plane. Row 1 is the top row in LmImage, so red at (0,
        // 1) and green at (0, 0) show that each origin was undone.
        ASSERT_TRUE(image.AlphaIsValid());
        EXPECT_EQ(image.GetPixelColor(0, 1, false).rgbRed, 255) << int(c.descriptor);
        EXPECT_EQ(image.GetPixelColor(1, 1, false).rgbBlue, 255) << int(c.descriptor);
        EXPECT_EQ(image.GetPixelColor(1, 1, false).rgbRed, 0) << int(c.descriptor);
        EXPECT_EQ(image.GetPixelColor(0, 0, false).rgbGreen, 255) << int(c.descriptor);
        EXPECT_EQ(image.GetPixelColor(0, 0, false).rgbRed, 0) << int(c.descriptor);
        EXPECT_EQ(image.AlphaGet(0, 1), 10) << int(c.descriptor);
        EXPECT_EQ(image.AlphaGet(1, 1), 20) << int(c.descriptor);
        EXPECT_EQ(image.AlphaGet(0, 0), 30) << int(c.descriptor);
        EXPECT_EQ(image.AlphaGet(1, 0), 40) << int(c.descriptor);
    }
}

TEST(TgaRead, SixteenBitPixels)
{
    TgaHeader h;
    // 0xFF 0x7F is the WORD 0x7FFF, with five bits per channel all set; the 5-bit value 31 comes
    // out as 0xF8 = 248.
    h.bits = 16;
    h.width = 2;
    h.height = 1;
    // 0x7FFF: every channel 0xF8; 0x7C00: red alone.
    LmImage image = DecodeOk(h.Build({0xFF, 0x7F, 0x00, 0x7C}));
    const RGBQUAD white = image.GetPixelColor(0, 0, false);
    EXPECT_EQ(white.rgbRed, 0xF8);
    EXPECT_EQ(white.rgbGreen, 0xF8);
    EXPECT_EQ(white.rgbBlue, 0xF8);
    EXPECT_EQ(image.GetPixelColor(1, 0, false).rgbRed, 0xF8);
    EXPECT_EQ(image.GetPixelColor(1, 0, false).rgbGreen, 0);
    // Type 10 is run-length true colour: 0x81 repeats 0x7FFF for 1 + 1 = 2 pixels, so pixel 1
    // comes from the repeat.
    h.bits = 15;
    h.type = 10;
    LmImage runs = DecodeOk(h.Build({0x81, 0xFF, 0x7F}));
    EXPECT_EQ(runs.GetPixelColor(1, 0, false).rgbBlue, 0xF8);
}

TEST(TgaRead, ColourMapsOfEveryEntrySizeAndTheIdentificationField)
{
    struct Case {
        BYTE entryBits;
        Bytes entry;  // the map's one entry: red 0xF8 (as the entry size can say it)
    };
    for (const Case& c : {Case{24, {0, 0, 0xF8}}, Case{32, {0, 0, 0xF8, 0x80}}, Case{16, {0x00, 0x7C}},
                          Case{15, {0x00, 0x7C}}}) {
        TgaHeader h;
        // The three ID bytes 'abc' must be skipped. mapFirst 5 with one entry makes that entry
        // index 5, which the pixel byte 5 selects.
        h.idLength = 3;
        h.mapType = 1;
        h.type = 1;
        h.mapFirst = 5;
        h.mapLength = 1;
        // 24 and 32-bit entries store blue, green, red (then alpha) bytes; 15 and 16-bit entries
        // store the WORD 0x7C00, red's five bits set.
        h.mapBits = c.entryBits;
        h.bits = 8;
        h.width = 1;
        h.height = 1;
        Bytes rest = {'a', 'b', 'c'};
        rest.insert(rest.end(), c.entry.begin(), c.entry.end());
        rest.push_back(5);
        LmImage image = DecodeOk(h.Build(rest));
        // The image stays indexed with the stored index, so the entry was placed at index 5, not
        // at 0.
        EXPECT_EQ(image.GetBpp(), 8);
        EXPECT_EQ(image.GetPixelIndex(0, 0), 5);
        EXPECT_EQ(image.GetPixelColor(0, 0, false).rgbRed, 0xF8) << int(c.entryBits);
        EXPECT_EQ(image.GetPixelColor(0, 0, false).rgbGreen, 0) << int(c.entryBits);
    }
}

TEST(TgaRead, GreyImagesGetTheGreyPaletteDespiteAMap)
{
    TgaHeader h;
    h.mapType = 1;
    h.type = 3;
    // Two 24-bit entries, bytes 1 to 6, come before the pixel 100; the grey type wins, so the
    // pixel reads as level 100.
    h.mapLength = 2;
    h.mapBits = 24;
    h.bits = 8;
    h.width = 1;
    h.height = 1;
    LmImage image = DecodeOk(h.Build({1, 2, 3, 4, 5, 6, 100}));
    EXPECT_TRUE(image.IsGrayScale());
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbGreen, 100);
}

TEST(TgaRead, Refusals)
{
    struct Case {
        TgaHeader header;
        Bytes rest;
        const char* error;
    };
    // Each header breaks a single rule and keeps the other defaults; truncated is the default
    // header with no pixels after it.
    TgaHeader type4, zeroWidth, depth12, bigMap, indexed16, truncated, runsOff, mapType5;
    type4.type = 4;
    zeroWidth.width = 0;
    depth12.bits = 12;
    bigMap.mapType = 1;
    bigMap.mapLength = 300;
    bigMap.mapBits = 24;
    indexed16.type = 1;
    indexed16.bits = 16;
    mapType5.mapType = 5;
    runsOff.type = 10;
    // A run-length header claiming 65535 x 65535 pixels with four data bytes; only the failure is
    // checked, not its message.
    runsOff.width = 65535;
    runsOff.height = 65535;
    const Case cases[] = {
        {type4, {}, "Unknown TGA image type"},
        {zeroWidth, {}, "bad TGA header"},
        {depth12, {}, "bad TGA header"},
        {bigMap, {}, "bad TGA header"},
        {indexed16, {}, "bad TGA header"},
        {mapType5, {}, "bad TGA header"},
        {truncated, {}, "corrupted TGA"},
        // 65535 x 65535 of run-length data in four bytes.
        {runsOff, {0xFF, 1, 2, 3}, nullptr},
    };
    for (const Case& c : cases) {
        LmImage image;
        EXPECT_FALSE(fixtures::Decode(image, c.header.Build(c.rest), LMIMAGE_FORMAT_TGA));
        if (c.error) {
            EXPECT_STREQ(image.GetLastError(), c.error);
        }
        EXPECT_FALSE(image.IsValid());
    }
    LmImage image;
    // Ten bytes are shorter than the 18-byte header.
    EXPECT_FALSE(fixtures::Decode(image, Bytes(10, 0), LMIMAGE_FORMAT_TGA));
    EXPECT_STREQ(image.GetLastError(), "Not a TGA");
    // With escape -1, a complete file still ends in a cancel here, whereas the TIFF reader answers
    // with dimensions.
    image.SetEscape(-1);
    EXPECT_FALSE(fixtures::Decode(image, TgaHeader{}.Build(Bytes(12, 0)), LMIMAGE_FORMAT_TGA));
    EXPECT_STREQ(image.GetLastError(), "Cancelled");
}

TEST(TgaRead, HeaderTellsSizeDepthAndAlpha)
{
    TgaHeader h;
    h.bits = 32;
    h.width = 300;
    h.height = 7;
    const Bytes file = h.Build({});
    LmMemFile stream(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    LmImage image;
    LmImage::HeaderInfo header{};
    ASSERT_TRUE(image.ReadHeader(&stream, LMIMAGE_FORMAT_TGA, header)) << image.GetLastError();
    EXPECT_EQ(header.width, 300u);
    EXPECT_EQ(header.height, 7u);
    // A 32-bit file is reported as 24 bits plus alpha, as the decoder splits it.
    EXPECT_EQ(header.bpp, 24);
    EXPECT_TRUE(header.alpha);
}

TEST(TgaWrite, Layouts)
{
    struct Case {
        DWORD bpp;
        bool alpha;
        BYTE mapType, type;
        WORD mapLength;
        BYTE mapBits, bits, descriptor;
        size_t size;  // of a 3 x 2 image
    };
    // Size is header + map + pixels. At 8 bits that is 256 entries x 3 bytes = 768, then 6
    // indices, and no alpha is written. At 24 bits the pixels take 3 x 2 x 3 = 18 bytes, or with
    // alpha 24 bytes at 32 bits and descriptor 8.
    for (const Case& c : {Case{8, false, 1, 1, 256, 24, 8, 0, 18 + 768 + 6}, Case{8, true, 1, 1, 256, 24, 8, 0, 18 + 768 + 6},
                          Case{24, false, 0, 2, 0, 0, 24, 0, 18 + 18}, Case{24, true, 0, 2, 0, 0, 32, 8, 18 + 24}}) {
        LmImage image(3, 2, c.bpp);
        if (c.alpha) image.AlphaCreate();
        const Bytes file = fixtures::Encode(image, LMIMAGE_FORMAT_TGA);
        ASSERT_EQ(file.size(), c.size) << c.bpp;
        EXPECT_EQ(file[0], 0);
        EXPECT_EQ(file[1], c.mapType);
        EXPECT_EQ(file[2], c.type);
        EXPECT_EQ(file[5] | file[6] << 8, c.mapLength);
        EXPECT_EQ(file[7], c.mapBits);
        EXPECT_EQ(file[12], 3);
        EXPECT_EQ(file[14], 2);
        EXPECT_EQ(file[16], c.bits);
        EXPECT_EQ(file[17], c.descriptor);
    }
    // Depth 4 is refused; only 8 and 24 bits can be written.
    LmImage small(3, 2, 4);
    BYTE* out = nullptr;
    long size = 0;
    EXPECT_FALSE(small.Encode(out, size, LMIMAGE_FORMAT_TGA));
    EXPECT_STREQ(small.GetLastError(), "Bit depth must be 8 or 24");
}

TEST(TgaWrite, RoundTripsEveryWritableDepth)
{
    // kind 0 is 8-bit indexed with a full palette, 1 is 24-bit, and 2 is 24-bit with alpha.
    for (int kind = 0; kind < 3; kind++) {
        LmImage image(7, 5, kind == 0 ? 8 : 24);
        if (kind == 0) {
            for (int i = 0; i < 256; i++) image.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i), 3, static_cast<BYTE>(255 - i));
        }
        if (kind == 2) image.AlphaCreate();
        for (long y = 0; y < 5; y++) {
            for (long x = 0; x < 7; x++) {
                // Indices reach 6 * 30 + 4 = 184 and alpha reaches 6 * 40 + 4 = 244, so no value
                // wraps in the BYTE cast.
                if (kind == 0) image.SetPixelIndex(x, y, static_cast<BYTE>(x * 30 + y));
                else image.SetPixelColor(x, y, RGBQUAD{static_cast<BYTE>(x * 30), static_cast<BYTE>(y * 50), 77, 0});
                if (kind == 2) image.AlphaSet(x, y, static_cast<BYTE>(x * 40 + y));
            }
        }
        LmImage back;
        ASSERT_TRUE(fixtures::Decode(back, fixtures::Encode(image, LMIMAGE_FORMAT_TGA), LMIMAGE_FORMAT_TGA))
            << back.GetLastError();
        EXPECT_EQ(back.GetBpp(), image.GetBpp());
        // A worst of 0 means every pixel came back exactly; the alpha loop below runs only for
        // kind 2.
        EXPECT_EQ(oracle::Compare(back, image).worst, 0) << kind;
        ASSERT_EQ(back.AlphaIsValid(), kind == 2);
        for (long y = 0; kind == 2 && y < 5; y++)
            for (long x = 0; x < 7; x++) EXPECT_EQ(back.AlphaGet(x, y), image.AlphaGet(x, y));
    }
}

}  // namespace
