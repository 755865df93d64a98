// The BMP codec: files written by other programs decode as those programs see them; bare DIBs,
// header forms, palettes, bit fields and both run-length modes; the writer's layout and round
// trips; and every error branch, which must leave the caller's image as it was.
#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bmp_fixtures.h"
#include "lmimage.h"
#include "support/oracle.h"

namespace {

using fixtures::BmpBuilder;
using fixtures::Bytes;

// One fixture pair: a BMP under bmp/ and a PPM of the same name that holds ImageMagick's reading
// of it. The case also gives the bit depth the decoder must report.
struct FixtureCase {
    const char* name;
    WORD bpp;
    int tolerance;  // 16-bit channels are widened by a shift here, by scaling in ImageMagick
};

// A parameterised suite: each FixtureCase from the instantiation below runs
// DecodeAsImageMagickSeesThem once.
class Fixtures : public testing::TestWithParam<FixtureCase> {};

// None of these files yields an alpha plane, so alpha is left out of the comparison. Only colours
// are matched, within the case's tolerance.
TEST_P(Fixtures, DecodeAsImageMagickSeesThem)
{
    const FixtureCase& c = GetParam();
    const oracle::Image want = oracle::Read(fixtures::Path(std::string("bmp/") + c.name + ".ppm"));

    LmImage image;
    ASSERT_TRUE(image.Load(fixtures::Path(std::string("bmp/") + c.name + ".bmp").c_str(), LMIMAGE_FORMAT_BMP))
        << image.GetLastError();
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
    EXPECT_EQ(image.GetBpp(), c.bpp);
    EXPECT_FALSE(image.AlphaIsValid());
    oracle::ExpectMatches(image, want, oracle::Alpha::Ignored, c.tolerance);
}

// Each test is named after its fixture. rgb32 decodes to 24 bits with no alpha, and the 16-bit
// files rgb555 and rgb565 are given a tolerance of 8.
INSTANTIATE_TEST_SUITE_P(Bmp, Fixtures,
                         testing::Values(FixtureCase{"pal1", 1, 0}, FixtureCase{"pal4", 4, 0},
                                         FixtureCase{"pal8", 8, 0}, FixtureCase{"rle4", 4, 0},
                                         FixtureCase{"rle8", 8, 0}, FixtureCase{"os2", 8, 0},
                                         FixtureCase{"rgb24", 24, 0}, FixtureCase{"topdown24", 24, 0},
                                         FixtureCase{"rgb32", 24, 0}, FixtureCase{"rgb555", 24, 8},
                                         FixtureCase{"rgb565", 24, 8}),
                         [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// Dropping the 14-byte file header leaves a bare DIB. It must decode to a DIB block (header,
// palette and bits) equal byte for byte to the one from the whole file. For that, the decoder has
// to find where the pixels start without the file header's offset field.
TEST(BareDib, DecodesLikeTheFileItCameFrom)
{
    for (const char* name : {"rgb24", "pal8", "rgb565", "rgb32", "os2"}) {
        const Bytes file = fixtures::ReadBytes(fixtures::Path(std::string("bmp/") + name + ".bmp"));
        const Bytes dib(file.begin() + 14, file.end());
        LmImage fromFile, fromDib;
        ASSERT_TRUE(fixtures::Decode(fromFile, file)) << name;
        ASSERT_TRUE(fixtures::Decode(fromDib, dib)) << name << ": " << fromDib.GetLastError();
        ASSERT_EQ(fromFile.GetSize(), fromDib.GetSize()) << name;
        EXPECT_EQ(std::memcmp(fromFile.GetDIB(), fromDib.GetDIB(), fromFile.GetSize()), 0) << name;
    }
}

// An escape of -1 asks for dimensions only. The load succeeds and reports width, height, depth and
// type, but the image stays invalid and the last error says why.
TEST(DimensionsOnly, ReportsTheSizeWithoutPixels)
{
    LmImage image;
    image.SetEscape(-1);
    ASSERT_TRUE(image.Load(fixtures::Path("bmp/rgb565.bmp").c_str(), LMIMAGE_FORMAT_BMP));
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 7u);
    EXPECT_EQ(image.GetHeight(), 5u);
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
    EXPECT_STREQ(image.GetLastError(), "output dimensions returned");

    // A negative height marks a top-down file, and its height is reported as 3. The 12 data bytes
    // are three rows of four one-byte pixels.
    BmpBuilder b;
    b.height = -3;
    b.data.assign(12, 0);
    LmImage topDown;
    topDown.SetEscape(-1);
    ASSERT_TRUE(fixtures::Decode(topDown, b.Build()));
    EXPECT_EQ(topDown.GetHeight(), 3u);

    // Bytes without the magic fail even in this mode and leave the width at 0.
    LmImage notBmp;
    notBmp.SetEscape(-1);
    const Bytes junk(64, 0x11);
    EXPECT_FALSE(fixtures::Decode(notBmp, junk));
    EXPECT_EQ(notBmp.GetWidth(), 0u);
}

// SetXDPI changes only the horizontal value and the writer stores both, so the round trip gives
// 300 across and still 72 down.
TEST(Resolution, ComesFromPixelsPerMetreAndIsWrittenBack)
{
    LmImage image;
    ASSERT_TRUE(image.Load(fixtures::Path("bmp/rle4.bmp").c_str(), LMIMAGE_FORMAT_BMP));
    EXPECT_EQ(image.GetXDPI(), 72);  // 2835 pixels per metre
    EXPECT_EQ(image.GetYDPI(), 72);

    image.SetXDPI(300);
    LmImage back;
    ASSERT_TRUE(fixtures::Decode(back, fixtures::Encode(image, LMIMAGE_FORMAT_BMP)));
    EXPECT_EQ(back.GetXDPI(), 300);
    EXPECT_EQ(back.GetYDPI(), 72);
}

// In the 40-byte info header that follows the 14-byte file header, offset 24 is the horizontal
// pixels-per-metre field and the vertical one comes next. Zeroing 8 bytes clears both, and a zero
// resolution is read as 96 dpi.
TEST(Resolution, FileWithoutOneGetsTheDefault)
{
    LmImage image(4, 2, 24, 0);
    fixtures::Bytes out = fixtures::Encode(image, LMIMAGE_FORMAT_BMP);
    ASSERT_GE(out.size(), 14u + 40);
    std::memset(out.data() + 14 + 24, 0, 8);  // both pixels-per-metre fields
    LmImage back;
    ASSERT_TRUE(fixtures::Decode(back, out));
    EXPECT_EQ(back.GetXDPI(), 96);
    EXPECT_EQ(back.GetYDPI(), 96);
}

// At 4 bits, 5 pixels take 20 bits, which pad to a 4-byte row, so 3 rows are 12 bytes. The palette
// is 16 entries of 4 bytes, so the pixels start at 14 + 40 + 64 = 118. The bytes after the file
// header must equal the image's own DIB block.
TEST(Encode, WritesFileHeaderThenTheDibBlock)
{
    LmImage image(5, 3, 4, LMIMAGE_FORMAT_BMP);
    for (DWORD i = 0; i < 16; i++) image.SetPaletteColor(static_cast<BYTE>(i), BYTE(i), BYTE(i * 2), BYTE(i * 3), 0);
    for (long y = 0; y < 3; y++)
        for (long x = 0; x < 5; x++) image.SetPixelIndex(x, y, static_cast<BYTE>((x + 3 * y) & 15));

    const fixtures::Bytes out = fixtures::Encode(image, LMIMAGE_FORMAT_BMP);
    ASSERT_EQ(out.size(), 14u + 40 + 64 + 12);
    EXPECT_EQ(out[0], 'B');
    EXPECT_EQ(out[1], 'M');
    // Only the low two bytes of the size and offset fields are checked, which is enough for a
    // 130-byte file.
    EXPECT_EQ(out[2] | out[3] << 8, static_cast<int>(out.size()));
    EXPECT_EQ(out[10] | out[11] << 8, 118);
    EXPECT_EQ(std::memcmp(out.data() + 14, image.GetDIB(), image.GetSize()), 0);
}

// The fill covers GetEffWidth × height bytes, padding included, so the whole-block comparison
// requires the padding to survive the round trip too.
TEST(Encode, RoundTripsEveryDepth)
{
    for (DWORD bpp : {1u, 4u, 8u, 24u}) {
        LmImage image(13, 7, bpp, LMIMAGE_FORMAT_BMP);
        for (DWORD i = 0; i < image.GetNumColors(); i++)
            image.SetPaletteColor(static_cast<BYTE>(i), BYTE(i * 7), BYTE(255 - i), BYTE(i ^ 0x55), 0);
        BYTE* bits = image.GetBits();
        for (DWORD i = 0; i < image.GetEffWidth() * image.GetHeight(); i++) bits[i] = static_cast<BYTE>(i * 31 + 7);

        LmImage back;
        ASSERT_TRUE(fixtures::Decode(back, fixtures::Encode(image, LMIMAGE_FORMAT_BMP))) << bpp;
        ASSERT_EQ(back.GetSize(), image.GetSize()) << bpp;
        EXPECT_EQ(std::memcmp(back.GetDIB(), image.GetDIB(), image.GetSize()), 0) << bpp;
    }
}

// The escape stays 0 in every case except the cancelled one, which sets it to 1 before decoding.
struct ErrorCase {
    const char* name;
    Bytes bytes;
    const char* message;
    long escape = 0;
};

// Rows are padded to 4 bytes as (width × bpp + 31) / 32 × 4, so 4 pixels at 24 bits take 12 bytes.
// Depths of 8 or less get a full gradient palette. Every data byte is 0x42, which the Headers test
// looks for at the start of the first row.
BmpBuilder Plain(int32_t width, int32_t height, uint16_t bpp)
{
    BmpBuilder b;
    b.width = width;
    b.height = height;
    b.bpp = bpp;
    if (bpp <= 8) b.extra = fixtures::GradientPalette(1 << bpp);
    b.data.assign(static_cast<size_t>((width * bpp + 31) / 32 * 4) * (height < 0 ? -height : height), 0x42);
    return b;
}

// Each case drives one failure path and names the message it must leave. Thirteen bytes fall short
// of the 14-byte file header. A header size of 20 is not an accepted form. A file cut at 30 bytes
// ends inside the info header.
std::vector<ErrorCase> ErrorCases()
{
    std::vector<ErrorCase> cases;
    cases.push_back({"thirteen bytes", Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "Not a BMP"});
    BmpBuilder b = Plain(4, 2, 24);
    b.headerSize = 20;
    cases.push_back({"header size 20", b.Build(), "Error reading BMP info"});
    Bytes cut = Plain(4, 2, 24).Build();
    cut.resize(30);
    cases.push_back({"header cut short", cut, "Error reading BMP info"});
    b = Plain(4, 2, 16);
    b.headerSize = 108;
    b.compression = 3;
    b.sizeImage = 16;
    // The 108-byte header is padded with zeros, so all of its mask fields are 0.
    cases.push_back({"header 108 with masks of 0", b.Build(), "Invalid BMP bit-field masks"});
    b = Plain(4, 2, 24);
    b.headerSize = 100;
    b.sizeImage = 20;
    cases.push_back({"header 100 with a wrong image size", b.Build(), "Error reading BMP info"});
    // A zero width, a zero height and a negative width all get the same allocation message as a
    // size past the memory limit.
    cases.push_back({"zero width", Plain(0, 2, 8).Build(), "Can't allocate memory"});
    cases.push_back({"zero height", Plain(4, 0, 8).Build(), "Can't allocate memory"});
    cases.push_back({"negative width", Plain(-4, 2, 8).Build(), "Can't allocate memory"});
    b = Plain(4, 2, 8);
    b.width = 1000000;
    b.height = 1000000;
    b.compression = 1;
    cases.push_back({"beyond the memory limit", b.Build(), "Can't allocate memory"});
    b = Plain(4, 2, 24);
    b.width = 30000;
    b.height = 30000;
    // At 24 bits, 30000 × 30000 declares about 2.7 GB of rows against a file of 78 bytes, so the
    // length check refuses it.
    cases.push_back({"gigabytes declared by a tiny file", b.Build(), "BMP file too short for its dimensions"});
    b = Plain(4, 2, 24);
    b.compression = 1;
    // Compression 1 and 2 are the 8-bit and 4-bit run-length modes, and neither is accepted at 24
    // or 32 bits. Bit fields (compression 3) are refused at 8 bits.
    cases.push_back({"24 bits with runs", b.Build(), "unknown compression"});
    b = Plain(4, 2, 32);
    b.compression = 2;
    cases.push_back({"32 bits with runs", b.Build(), "unknown compression"});
    b = Plain(4, 2, 8);
    b.compression = 3;
    cases.push_back({"8 bits with bit fields", b.Build(), "compression type not supported"});
    b = Plain(4, 2, 16);
    b.compression = 3;
    b.extra.assign(12, 0);
    // Twelve zero bytes give three zero masks. In the next case the green mask 0x10000 lies above
    // the 16 bits of a pixel.
    cases.push_back({"zero masks", b.Build(), "Invalid BMP bit-field masks"});
    b = Plain(4, 2, 16);
    b.compression = 3;
    b.extra.clear();
    for (uint32_t mask : {0xF800u, 0x10000u, 0x001Fu}) fixtures::Put32(b.extra, mask);
    cases.push_back({"a mask above 16 bits", b.Build(), "Invalid BMP bit-field masks"});
    cases.push_back({"2 bits per pixel", Plain(4, 2, 2).Build(), "bit depth not supported"});
    cases.push_back({"cancelled", Plain(4, 2, 8).Build(), "Cancelled", 1});
    return cases;
}

// Each case starts from a valid 3 × 2 image typed PNG, with pixel (1, 1) set. After the failure it
// checks that validity, width, type and that pixel are all unchanged.
TEST(DecodeErrors, ExplainAndLeaveTheCallerUnchanged)
{
    // Without the pixel limit, the size checks behind it answer.
    const fixtures::ScopedPixelLimit noLimit(0);
    for (const ErrorCase& c : ErrorCases()) {
        LmImage image(3, 2, 24, LMIMAGE_FORMAT_PNG);
        // RGBQUAD's fields run blue, green, red, so the 30 checked below is the red channel.
        image.SetPixelColor(1, 1, RGBQUAD{10, 20, 30, 0});
        image.SetEscape(c.escape);
        EXPECT_FALSE(fixtures::Decode(image, c.bytes)) << c.name;
        EXPECT_STREQ(image.GetLastError(), c.message) << c.name;
        EXPECT_TRUE(image.IsValid()) << c.name;
        EXPECT_EQ(image.GetWidth(), 3u) << c.name;
        EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_PNG}) << c.name;
        EXPECT_EQ(image.GetPixelColor(1, 1, false).rgbRed, 30) << c.name;
    }
}

// This test covers the 64-byte header, the 124-byte header (whose image size of 24 matches two
// 12-byte rows) and the 12-byte core header, whose palette entries are only 3 bytes. Each must
// find the pixel data, whose first byte is 0x42.
TEST(Headers, OtherAcceptedFormsDecode)
{
    BmpBuilder os2v2 = Plain(4, 2, 8);
    os2v2.headerSize = 64;
    BmpBuilder large = Plain(4, 2, 24);
    large.headerSize = 124;
    large.sizeImage = 24;
    BmpBuilder core = Plain(3, 2, 4);
    core.headerSize = 12;
    core.extra.clear();
    // Core entry i is (i, i + 1, i + 2) as blue, green, red, so entry 5 must read (5, 6, 7) with
    // the fourth byte cleared.
    for (BYTE i = 0; i < 16; i++) core.extra.insert(core.extra.end(), {i, BYTE(i + 1), BYTE(i + 2)});
    for (const BmpBuilder* b : {&os2v2, &large, &core}) {
        LmImage image;
        ASSERT_TRUE(fixtures::Decode(image, b->Build())) << b->headerSize << ": " << image.GetLastError();
        EXPECT_EQ(image.GetBits(0)[0], 0x42) << b->headerSize;
    }
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, core.Build()));
    const RGBQUAD entry = image.GetPaletteColor(5);
    EXPECT_EQ(entry.rgbBlue, 5);
    EXPECT_EQ(entry.rgbGreen, 6);
    EXPECT_EQ(entry.rgbRed, 7);
    EXPECT_EQ(entry.rgbReserved, 0);
}

// Only 256 entries fit an 8-bit palette. Entry 255 must hold the gradient's blue of 255 with its
// 0x7F byte cleared, and pixel 1 must read index 200 from data placed after all 300 entries.
TEST(Palette, ColoursUsedBeyondThePaletteReadWhatFits)
{
    // 300 colours declared for 8 bits, with the pixel data after all of them: in a file whose
    // header gives the offset, and in a bare DIB where only the count tells where pixels start.
    for (bool fileHeader : {true, false}) {
        BmpBuilder b = Plain(4, 1, 8);
        b.fileHeader = fileHeader;
        b.colorsUsed = 300;
        b.extra = fixtures::GradientPalette(300);
        b.data = {0, 200, 255, 7};
        LmImage image;
        ASSERT_TRUE(fixtures::Decode(image, b.Build())) << fileHeader;
        EXPECT_EQ(image.GetPixelIndex(1, 0), 200) << fileHeader;
        EXPECT_EQ(image.GetPaletteColor(255).rgbBlue, 255) << fileHeader;
        EXPECT_EQ(image.GetPaletteColor(255).rgbReserved, 0) << fileHeader;
    }
    // With 2 colours declared, entry 1 is the gradient's (1, 254, 0). Entries from 2 onward are
    // absent from the file and stay black.
    BmpBuilder few = Plain(4, 1, 8);
    few.colorsUsed = 2;
    few.extra = fixtures::GradientPalette(2);
    few.data = {1, 2, 3, 4};
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, few.Build()));
    EXPECT_EQ(image.GetPaletteColor(1).rgbGreen, 254);
    EXPECT_EQ(image.GetPaletteColor(2).rgbGreen, 0) << "entries beyond the file's colours are black";
}

// Without compression a 16-bit pixel is 5-5-5, so 0x7FFF is 31 in each channel, which a 3-bit
// shift widens to 248, not 255. With the 5-6-5 masks green has 6 bits, so 63 becomes 252.
TEST(BitFields, ShiftsFollowTheMasks)
{
    struct Case {
        uint32_t compression;
        std::vector<uint32_t> masks;
        uint16_t word;
        BYTE blue, green, red;
    };
    const Case cases[] = {
        {0, {}, 0x7FFF, 248, 248, 248},
        {0, {}, 0x7C00, 0, 0, 248},
        {0, {}, 0x03E0, 0, 248, 0},
        {3, {0xF800, 0x07E0, 0x001F}, 0xF800, 0, 0, 248},
        {3, {0xF800, 0x07E0, 0x001F}, 0x07E0, 0, 252, 0},
        {3, {0xF800, 0x07E0, 0x001F}, 0x001F, 248, 0, 0},
    };
    for (const Case& c : cases) {
        BmpBuilder b = Plain(1, 1, 16);
        b.compression = c.compression;
        for (uint32_t m : c.masks) fixtures::Put32(b.extra, m);
        // The pixel word is stored low byte first, followed by two padding bytes that complete the
        // 4-byte row.
        b.data = {static_cast<BYTE>(c.word), static_cast<BYTE>(c.word >> 8), 0, 0};
        LmImage image;
        ASSERT_TRUE(fixtures::Decode(image, b.Build())) << std::hex << c.word;
        const RGBQUAD p = image.GetPixelColor(0, 0, false);
        EXPECT_EQ(p.rgbBlue, c.blue) << std::hex << c.word;
        EXPECT_EQ(p.rgbGreen, c.green) << std::hex << c.word;
        EXPECT_EQ(p.rgbRed, c.red) << std::hex << c.word;
    }
}

// Each case replaces the pixel data of a two-row Plain file of the given depth with its stream and
// sets the given compression.
struct RunCase {
    const char* name;
    uint16_t bpp;
    uint32_t compression;
    Bytes stream;
    std::vector<Bytes> rows;  // expected stored rows from the bottom, the first bytes of each
};

// Streams are read in byte pairs. A count followed by a value repeats the value. 0, 0 ends a line;
// 0, 1 ends the bitmap; 0, 2 moves by the next two bytes; 0, n copies n literal pixels, padded to
// an even byte count. In the first case, 3, 9 gives three nines; 0, 3 then copies 1, 2, 3 plus a
// pad byte onto the next row; and the trailing 5, 5 after the end is ignored.
std::vector<RunCase> RunCases()
{
    return {
        {"8-bit runs, absolute run with padding, end of bitmap", 8, 1,
         {3, 9, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1, 5, 5},
         {{9, 9, 9, 0}, {1, 2, 3, 0}}},
        {"8-bit run past the row stops decoding, what came before stays", 8, 1,
         {2, 7, 6, 8, 0, 0, 4, 9},
         {{7, 7, 8, 8}, {0, 0, 0, 0}}},
        {"8-bit absolute run past the row drops the overflow and goes on", 8, 1,
         {0, 2, 3, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 2, 6},
         {{0, 0, 0, 1}, {6, 6, 0, 0}}},
        {"8-bit delta beyond the image drops later runs", 8, 1,
         {1, 4, 0, 2, 0, 9, 3, 5, 0, 1},
         {{4, 0, 0, 0}, {0, 0, 0, 0}}},
        {"8-bit stream that ends without an escape", 8, 1,
         {4, 3, 0, 0, 2},
         {{3, 3, 3, 3}, {0, 0, 0, 0}}},
        {"4-bit run of three from column 1: high, low, high", 4, 2,
         {0, 2, 1, 0, 3, 0xAB, 0, 1},
         {{0x0A, 0xBA, 0, 0}, {0, 0, 0, 0}}},
        {"4-bit run past the row end continues into the next row", 4, 2,
         {0, 2, 7, 0, 3, 0xCD},
         {{0, 0, 0, 0x0C}, {0xDC, 0, 0, 0}}},
        {"4-bit absolute run with padding, then end of line", 4, 2,
         {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 1, 0xEE, 0, 1},
         {{0x12, 0x34, 0x50, 0}, {0xE0, 0, 0, 0}}},
        {"4-bit pixels beyond the last row are dropped", 4, 2,
         {0, 2, 200, 1, 255, 0x77, 0, 1},
         {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
}

// Both 4 pixels at 8 bits and 5 pixels at 4 bits give 4-byte rows. The 4-bit case starting at
// column 1 shows the nibble order: A goes in the low half of byte 0, then B and A fill byte 1 as
// 0xBA.
TEST(RunLength, EveryRunStaysInsideThePixelRows)
{
    for (const RunCase& c : RunCases()) {
        BmpBuilder b = Plain(c.bpp == 8 ? 4 : 5, 2, c.bpp);
        b.compression = c.compression;
        b.data = c.stream;
        LmImage image;
        ASSERT_TRUE(fixtures::Decode(image, b.Build())) << c.name << ": " << image.GetLastError();
        for (size_t y = 0; y < c.rows.size(); y++) {
            const Bytes stored(image.GetBits(static_cast<DWORD>(y)), image.GetBits(static_cast<DWORD>(y)) + c.rows[y].size());
            EXPECT_EQ(stored, c.rows[y]) << c.name << ", row " << y;
        }
    }
}

// These offsets treat a row as 24 bytes, so cutting the last 72 bytes removes three rows, which in
// a bottom-up file are the top ones. The two rows read in full must match the whole decode, and
// the three missing rows must be zero.
TEST(Truncated, MissingRowsStayBlack)
{
    Bytes file = fixtures::ReadBytes(fixtures::Path("bmp/rgb24.bmp"));
    LmImage whole;
    ASSERT_TRUE(fixtures::Decode(whole, file));
    file.erase(file.end() - 3 * 24, file.end());
    LmImage cut;
    ASSERT_TRUE(fixtures::Decode(cut, file)) << cut.GetLastError();
    EXPECT_EQ(std::memcmp(cut.GetBits(0), whole.GetBits(0), 2 * 24), 0);
    const Bytes top(cut.GetBits(2), cut.GetBits(2) + 3 * 24);
    EXPECT_EQ(top, Bytes(3 * 24, 0));
}

// Each case puts 14 to 213 random bytes behind the BM magic. A decode may fail, but if it does it
// must leave a message, and no case may crash.
TEST(RandomBytes, BehindTheMagicNeverCrash)
{
    std::mt19937 random(20240601);
    for (int i = 0; i < 3000; i++) {
        Bytes bytes(14 + random() % 200);
        for (BYTE& v : bytes) v = static_cast<BYTE>(random());
        bytes[0] = 'B';
        bytes[1] = 'M';
        // On odd cases the bytes after the file header start like a 40-byte header, with width and
        // height of 1 to 40 and one plane. The copy is cut to what the buffer holds, which is
        // nothing when the buffer is exactly 14 bytes.
        if (i % 2) {
            // A plausible header keeps the decoder going further.
            const BYTE header[] = {40, 0, 0, 0, static_cast<BYTE>(1 + random() % 40), 0, 0, 0,
                                   static_cast<BYTE>(1 + random() % 40), 0, 0, 0, 1, 0};
            std::memcpy(bytes.data() + 14, header, std::min(sizeof(header), bytes.size() - 14));
        }
        LmImage image;
        if (!fixtures::Decode(image, bytes)) {
            EXPECT_STRNE(image.GetLastError(), "") << i;
        }
    }
}

}  // namespace

namespace {

// Files with Windows' later headers (versions 2 to 5) and bit fields, as ImageMagick writes them
// and as GIMP, SDL and Windows lay them out, decode as Pillow (or, where Pillow refuses them,
// ImageMagick) sees them: colours, and the alpha mask in the alpha plane.
struct LaterHeaderCase {
    // Names a file under bmp/later. Its reference image sits beside it, with .ppm appended or,
    // failing that, .pam.
    const char* name;
    WORD bpp;
    bool alpha;  // the decoded image has an alpha plane
    int tolerance;  // channels narrower than 8 bits are widened by a shift here, by scaling there
};

class LaterHeaders : public testing::TestWithParam<LaterHeaderCase> {};

// When the PPM reference reads as empty, the PAM is used instead; that format can carry alpha.
TEST_P(LaterHeaders, DecodeAsAnIndependentDecoderSeesThem)
{
    const LaterHeaderCase& c = GetParam();
    const std::string path = fixtures::Path(std::string("bmp/later/") + c.name + ".bmp");
    oracle::Image want = oracle::Read(path + ".ppm");
    if (want.samples.empty()) want = oracle::Read(path + ".pam");
    LmImage image;
    ASSERT_TRUE(image.Load(path.c_str(), LMIMAGE_FORMAT_BMP)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), c.bpp);
    ASSERT_EQ(image.AlphaIsValid(), c.alpha);
    // Pillow reads 1-5-5-5 pixels without their alpha bit: its PPM checks the colours alone.
    const bool oracleHasAlpha = want.channels == 4;
    // The alpha plane is compared only when both the decoded image and the reference have one.
    // Otherwise only colours are matched.
    oracle::ExpectMatches(image, want, c.alpha && oracleHasAlpha ? oracle::Alpha::Plane : oracle::Alpha::Ignored,
                          c.tolerance);
}

// Every file here decodes to 24 bits except im_pal8, which comes out at 4. Tolerances grow as the
// source channels narrow, up to 17 for 4-bit ones.
INSTANTIATE_TEST_SUITE_P(
    Bmp, LaterHeaders,
    testing::Values(LaterHeaderCase{"im_argb32", 24, true, 0}, LaterHeaderCase{"im_v4_argb32", 24, true, 0},
                    LaterHeaderCase{"im_rgb24", 24, false, 0}, LaterHeaderCase{"im_pal8", 4, false, 0},
                    LaterHeaderCase{"im_rgb565", 24, false, 8}, LaterHeaderCase{"im_rgb555", 24, false, 8},
                    LaterHeaderCase{"im_argb1555", 24, true, 8}, LaterHeaderCase{"im_argb4444", 24, true, 17},
                    LaterHeaderCase{"v5_rgba_order", 24, true, 0}, LaterHeaderCase{"v4_rgba_order", 24, true, 0},
                    LaterHeaderCase{"v3_argb", 24, true, 0}, LaterHeaderCase{"v2_rgb", 24, false, 0},
                    LaterHeaderCase{"fields_after_40_bgr", 24, false, 0},
                    LaterHeaderCase{"v4_rgb101010", 24, false, 1}, LaterHeaderCase{"v4_rgb565_16", 24, false, 8}),
    [](const testing::TestParamInfo<LaterHeaderCase>& info) { return std::string(info.param.name); });

// Compression 6 reads four masks after the 40-byte header, in the order red, green, blue, alpha.
// The pixel word 0x44332211 puts 0x11 under the alpha mask 0xFF and 0x22 under red's 0xFF00, and
// so on up to blue in the top byte.
TEST(LaterHeaders, AlphaBitFieldsAfterAFortyByteHeader)
{
    BmpBuilder b;
    b.width = 1;
    b.height = 1;
    b.bpp = 32;
    b.compression = 6;
    for (uint32_t mask : {0xFF00u, 0xFF0000u, 0xFF000000u, 0xFFu}) fixtures::Put32(b.extra, mask);
    b.data = {0x11, 0x22, 0x33, 0x44};  // alpha 0x11, red 0x22, green 0x33, blue 0x44
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, b.Build())) << image.GetLastError();
    ASSERT_TRUE(image.AlphaIsValid());
    EXPECT_EQ(image.AlphaGet(0, 0), 0x11);
    const RGBQUAD c = image.GetPixelColor(0, 0, false);
    EXPECT_EQ(c.rgbRed, 0x22);
    EXPECT_EQ(c.rgbGreen, 0x33);
    EXPECT_EQ(c.rgbBlue, 0x44);
}

// The four mask sets are: blue empty, red and green with the same bits, red with a gap, and alpha
// sharing a bit with blue. Three masks go with compression 3 and four with compression 6. All must
// be refused with the same message.
TEST(LaterHeaders, UnusableMasksAreRefused)
{
    for (const auto& masks : {std::vector<uint32_t>{0xFF0000, 0xFF00, 0}, {0xFF0000, 0xFF0000, 0xFF},
                              {0xF0F000, 0xFF00, 0xFF}, {0xFF0000, 0xFF00, 0xFF, 0x1FF}}) {
        BmpBuilder b;
        b.width = 1;
        b.height = 1;
        b.bpp = 32;
        b.compression = masks.size() == 4 ? 6 : 3;
        for (uint32_t mask : masks) fixtures::Put32(b.extra, mask);
        b.data = {1, 2, 3, 4};
        LmImage image;
        EXPECT_FALSE(fixtures::Decode(image, b.Build()));
        EXPECT_STREQ(image.GetLastError(), "Invalid BMP bit-field masks");
    }
}

}  // namespace
