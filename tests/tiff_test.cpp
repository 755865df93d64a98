// The TIFF codec: files written by ImageMagick and recompressed by tiffcp decoded as ImageMagick
// decodes them (every photometric interpretation, depth, compression, tiles, separate planes,
// orientation), pages, resolution, dimensions only, the writer's tags, round trips of every
// depth and compression option, multi-page files, and damaged input.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "formats/tif.h"
#include "lmimage.h"
#include "support/fixtures.h"
#include "support/oracle.h"

namespace {

using oracle::Alpha;

// Checks the TIFF reader and writer of LmImage against fixture files. Decoded loads each file in
// kDecodeCases and compares it with the .pam of the same stem through oracle::ExpectMatches. The
// DecodeTiff tests cover codec options, resolution, orientation, pages and escapes. Writer tests
// parse the written bytes with ReadDirectories to check tags, then decode them again from images
// built by Indexed and Pattern. DamagedTiff feeds broken files and expects a message and an
// untouched image.
std::string TiffFixture(const std::string& name) { return fixtures::Path("tiff/" + name); }

std::string TestName(std::string name)
{
    // gtest parameter names may hold only letters, digits and underscores, so "tiff_truncated.tif"
    // becomes "tiff_truncated_tif".
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// ---- Decoding files made by other programs ------------------------------------------------------

struct DecodeCase {
    const char* file;
    // This is the depth the decoder must produce, which can differ from the file's: gray2 and
    // 16-bit grey come out as 8 bits, and rgb16 as 24.
    WORD bpp;
    // Plane when the image must carry an alpha plane; it is passed on to the oracle with the
    // tolerance.
    Alpha alpha;
    int tolerance;
};

class Decoded : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoded, MatchesImageMagick)
{
    const DecodeCase& c = GetParam();
    // The same stem names both the TIFF and its .pam reference.
    const std::string path = TiffFixture(std::string(c.file) + ".tif");
    LmImage image;
    ASSERT_TRUE(image.Load(path.c_str(), LMIMAGE_FORMAT_TIF)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_TIF});
    EXPECT_EQ(image.GetBpp(), c.bpp);
    EXPECT_EQ(image.AlphaIsValid(), c.alpha == Alpha::Plane);
    // Every decode fixture holds a single page.
    EXPECT_EQ(image.GetNumFrames(), 1);
    oracle::ExpectMatches(image, oracle::Read(TiffFixture(std::string(c.file) + ".pam")), c.alpha, c.tolerance);
}

// Tolerances: 16-bit samples keep their high byte where ImageMagick rounds (1); JPEG data
// decoded through libtiff's RGBA interface is upsampled differently (8); CMYK and CIE L*a*b* are
// converted with simpler formulas than ImageMagick's (see the values); associated alpha is
// unmultiplied with rounding (1).
// clang-format off
const DecodeCase kDecodeCases[] = {
    {"rgb8",                 24, Alpha::Ignored, 0},
    {"rgb16",                24, Alpha::Ignored, 1},
    {"rgba8",                24, Alpha::Plane,   0},
    {"rgba8_assoc",          24, Alpha::Plane,   1},
    {"ga8",                  8,  Alpha::Plane,   0},
    {"gray8",                8,  Alpha::Ignored, 0},
    {"gray8_miniswhite",     8,  Alpha::Ignored, 0},
    {"gray4",                4,  Alpha::Ignored, 0},
    {"gray2",                8,  Alpha::Ignored, 0},
    {"gray16",               8,  Alpha::Ignored, 1},
    {"bilevel",              1,  Alpha::Ignored, 0},
    {"bilevel_miniswhite",   1,  Alpha::Ignored, 0},
    {"palette8",             8,  Alpha::Ignored, 0},
    {"palette4",             4,  Alpha::Ignored, 0},
    {"cmyk",                 24, Alpha::Ignored, 1},
    {"lab",                  24, Alpha::Ignored, 16},
    {"res_cm",               24, Alpha::Ignored, 0},
    {"rgb8_lzw",             24, Alpha::Ignored, 0},
    {"rgb8_packbits",        24, Alpha::Ignored, 0},
    {"rgb8_zip",             24, Alpha::Ignored, 0},
    {"rgb8_jpeg_rgb",        24, Alpha::Ignored, 0},
    {"rgb8_jpeg_ycbcr",      24, Alpha::Ignored, 8},
    {"gray8_lzw",            8,  Alpha::Ignored, 0},
    {"gray16_zip",           8,  Alpha::Ignored, 1},
    {"palette8_lzw",         8,  Alpha::Ignored, 0},
    {"bilevel_g3",           1,  Alpha::Ignored, 0},
    {"bilevel_g4",           1,  Alpha::Ignored, 0},
    {"bilevel_packbits",     1,  Alpha::Ignored, 0},
    {"rgb8_separate",        24, Alpha::Ignored, 0},
    {"rgba8_separate",       24, Alpha::Plane,   0},
    {"tiled_rgb",            24, Alpha::Ignored, 0},
    {"tiled_gray",           8,  Alpha::Ignored, 0},
    {"tiled_palette",        8,  Alpha::Ignored, 0},
    {"tiled_separate",       24, Alpha::Ignored, 0},
    {"tiled_jpeg_ycbcr",     24, Alpha::Ignored, 8},
    {"gray8_orient2",        8,  Alpha::Ignored, 0},
    {"gray8_orient3",        8,  Alpha::Ignored, 0},
    {"gray8_orient4",        8,  Alpha::Ignored, 0},
    {"gray8_orient5",        8,  Alpha::Ignored, 0},
    {"gray8_orient6",        8,  Alpha::Ignored, 0},
    {"gray8_orient7",        8,  Alpha::Ignored, 0},
    {"gray8_orient8",        8,  Alpha::Ignored, 0},
    {"rgb8_orient5",         24, Alpha::Ignored, 0},
    {"rgb8_orient6",         24, Alpha::Ignored, 0},
    {"ycbcr_orient5",        24, Alpha::Ignored, 8},
    {"ycbcr_orient6",        24, Alpha::Ignored, 8},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Tiff, Decoded, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return TestName(info.param.file); });

LmImage LoadTiff(const std::string& name, long frame = 0)
{
    LmImage image;
    // The page is chosen before Load; the caller gets the image back even if the load failed, with
    // that failure reported.
    image.SetFrame(frame);
    EXPECT_TRUE(image.Load(TiffFixture(name).c_str(), LMIMAGE_FORMAT_TIF)) << name << ": " << image.GetLastError();
    return image;
}

TEST(DecodeTiff, CompressionBecomesTheCodecOption)
{
    // Codec options are TIFF Compression values: 1 none, 4 CCITT Group 4, 5 LZW, 7 JPEG, 8 Deflate
    // and 32773 PackBits.
    const std::map<std::string, DWORD> expected = {{"rgb8.tif", 1},          {"rgb8_lzw.tif", 5},
                                                   {"rgb8_packbits.tif", 32773}, {"bilevel_g4.tif", 4},
                                                   {"rgb8_jpeg_rgb.tif", 7}, {"rgb8_zip.tif", 8}};
    for (const auto& [name, compression] : expected) {
        EXPECT_EQ(LoadTiff(name).GetCodecOption(LMIMAGE_FORMAT_TIF), compression) << name;
    }
}

TEST(DecodeTiff, ResolutionInCentimetresBecomesDpi)
{
    LmImage image = LoadTiff("res_cm.tif");
    EXPECT_EQ(image.GetXDPI(), 300);
    EXPECT_EQ(image.GetYDPI(), 300);
}

TEST(DecodeTiff, OrientationSixTurnsThePage)
{
    LmImage image = LoadTiff("gray8_orient6.tif");
    // Orientation 6 swaps rows and columns, so the expected size is the turned one: 7 wide and 9
    // high.
    EXPECT_EQ(image.GetWidth(), 7u);
    EXPECT_EQ(image.GetHeight(), 9u);
}

TEST(DecodeTiff, MinIsWhiteBilevelHasAWhiteFirstEntry)
{
    LmImage image = LoadTiff("bilevel_miniswhite.tif");
    // A min-is-white file gets a palette whose entry 0 is white, so the stored bits can stay as
    // they are.
    EXPECT_EQ(image.GetPaletteColor(0).rgbRed, 255);
    EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 0);
}

TEST(DecodeTiff, EveryPageCanBeSelected)
{
    for (long frame = 0; frame < 3; frame++) {
        LmImage image = LoadTiff("pages3.tif", frame);
        EXPECT_EQ(image.GetNumFrames(), 3);
        oracle::ExpectMatches(image, oracle::Read(TiffFixture("pages3_" + std::to_string(frame) + ".pam")), Alpha::Ignored, 0);
    }
    // The caller's 2 x 2 BMP image must keep its size when the page is missing, though its page
    // count still becomes 3.
    LmImage missing(2, 2, 24, LMIMAGE_FORMAT_BMP);
    missing.SetFrame(3);
    EXPECT_FALSE(missing.Load(TiffFixture("pages3.tif").c_str(), LMIMAGE_FORMAT_TIF));
    EXPECT_STREQ(missing.GetLastError(), "Error: page not present in TIFF file");
    EXPECT_EQ(missing.GetNumFrames(), 3);
    EXPECT_EQ(missing.GetWidth(), 2u);
}

TEST(DecodeTiff, DimensionsOnly)
{
    LmImage image;
    // Escape -1 makes Load read only the size: it returns true with no pixels and says so in
    // GetLastError.
    image.SetEscape(-1);
    ASSERT_TRUE(image.Load(TiffFixture("tiled_rgb.tif").c_str(), LMIMAGE_FORMAT_TIF));
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 40u);
    EXPECT_EQ(image.GetHeight(), 30u);
    EXPECT_STREQ(image.GetLastError(), "output dimensions returned");
}

TEST(DecodeTiff, OtherEscapesCancel)
{
    LmImage image;
    // Any other escape value stops the load as a cancel.
    image.SetEscape(1);
    EXPECT_FALSE(image.Load(TiffFixture("rgb8.tif").c_str(), LMIMAGE_FORMAT_TIF));
    EXPECT_STREQ(image.GetLastError(), "Cancelled");
}

// ---- The writer's tags ----------------------------------------------------------------------------

// The tags of every directory of a little-endian file: numbers as numbers, ASCII as text.
struct Directory {
    // Maps a tag number to its first values, at most four, for SHORT, LONG and single-byte types.
    std::map<int, std::vector<uint32_t>> numbers;
    // ASCII tags, read up to their first NUL.
    std::map<int, std::string> text;
};

std::vector<Directory> ReadDirectories(const fixtures::Bytes& file)
{
    // Little-endian only: the byte-order mark at offset 0 is not checked. at() throws on offsets
    // past the end, which gtest reports as a failure.
    const auto u16 = [&](size_t at) { return static_cast<uint32_t>(file.at(at) | file.at(at + 1) << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<Directory> directories;
    // Offset 4 holds the first directory's offset. A directory is a 2-byte entry count, 12 bytes
    // per entry, then the next offset, and 0 ends the chain; the cap of 100 stops a chain that
    // loops.
    for (size_t at = u32(4); at != 0 && directories.size() < 100; at = u32(at + 2 + 12 * u16(at))) {
        Directory d;
        for (uint32_t i = 0; i < u16(at); i++) {
            const size_t entry = at + 2 + 12 * i;
            const int tag = static_cast<int>(u16(entry));
            const uint32_t type = u16(entry + 2);
            const uint32_t count = u32(entry + 4);
            // SHORT (3) takes 2 bytes a value, LONG (4) takes 4, and every other type is counted
            // at 1 byte.
            const uint32_t size = type == 3 ? 2 : (type == 4 ? 4 : 1);
            // Values that fit in four bytes sit in the entry itself; larger ones lie at the offset
            // stored there. Two SHORTs (4 bytes) stay inline, while three (6 bytes) are read from
            // the offset.
            const size_t values = count * size <= 4 ? entry + 8 : u32(entry + 8);
            if (type == 2) {
                d.text[tag] = std::string(reinterpret_cast<const char*>(&file.at(values)));
                continue;
            }
            // Only the first four values are kept, enough for the single-valued tags these tests
            // read.
            for (uint32_t k = 0; k < count && k < 4; k++) {
                d.numbers[tag].push_back(type == 3 ? u16(values + 2 * k) : type == 4 ? u32(values + 4 * k) : file.at(values + k));
            }
        }
        directories.push_back(d);
    }
    return directories;
}

// Standard TIFF tag numbers: NewSubfileType, Compression, PhotometricInterpretation, RowsPerStrip,
// PageName and ColorMap.
constexpr int kSubfileType = 254;
constexpr int kCompression = 259;
constexpr int kPhotometric = 262;
constexpr int kRowsPerStrip = 278;
constexpr int kPageName = 285;
constexpr int kColorMap = 320;

fixtures::Bytes EncodeTiff(LmImage& image) { return fixtures::Encode(image, LMIMAGE_FORMAT_TIF); }

LmImage Indexed(DWORD bpp)
{
    // The image is 11 x 5 with index (x + 3y) mod the colour count; with two colours, (2, 1) gets
    // 5 mod 2 = 1.
    LmImage image(11, 5, bpp, 0);
    for (long y = 0; y < 5; y++) {
        for (long x = 0; x < 11; x++) image.SetPixelIndex(x, y, static_cast<BYTE>((x + 3 * y) % image.GetNumColors()));
    }
    return image;
}

TEST(EncodeTiff, MinIsWhiteBilevelIsWrittenAsItIs)
{
    LmImage image = LoadTiff("bilevel_miniswhite.tif");
    // Row 3's first byte is kept to show that encoding left the caller's bits alone.
    const BYTE before = image.GetBits(3)[0];
    const auto tags = ReadDirectories(EncodeTiff(image));
    // Photometric 0 is WhiteIsZero.
    EXPECT_EQ(tags.at(0).numbers.at(kPhotometric).at(0), 0u);
    EXPECT_EQ(image.GetBits(3)[0], before);
}

TEST(EncodeTiff, BlackFirstBilevelIsInvertedIntoMinIsWhite)
{
    LmImage image = Indexed(1);
    // Black first and white second is the opposite of min-is-white. The writer flips the image's
    // own bits and palette, yet each pixel's colour stays the same, both in the image and in the
    // decoded file.
    image.SetPaletteColor(0, 0, 0, 0);
    image.SetPaletteColor(1, 255, 255, 255);
    const RGBQUAD pixel = image.GetPixelColor(2, 1);
    const BYTE before = image.GetBits(1)[0];
    const fixtures::Bytes file = EncodeTiff(image);
    EXPECT_EQ(ReadDirectories(file).at(0).numbers.at(kPhotometric).at(0), 0u);
    EXPECT_EQ(image.GetBits(1)[0], static_cast<BYTE>(~before));
    EXPECT_EQ(image.GetPaletteColor(0).rgbRed, 255);
    EXPECT_EQ(image.GetPixelColor(2, 1).rgbRed, pixel.rgbRed);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, file, LMIMAGE_FORMAT_TIF));
    EXPECT_EQ(decoded.GetPixelColor(2, 1).rgbRed, pixel.rgbRed);
}

TEST(EncodeTiff, GreyRampsAreWrittenAsGreyOtherPalettesAsColorMaps)
{
    for (DWORD bpp : {4u, 8u}) {
        LmImage grey = Indexed(bpp);
        // A grey ramp is written as Photometric 1 (BlackIsZero) with no ColorMap, and the standard
        // palette as 3 (palette), at both 4 and 8 bits.
        grey.SetGrayPalette();
        const auto greyTags = ReadDirectories(EncodeTiff(grey)).at(0);
        EXPECT_EQ(greyTags.numbers.at(kPhotometric).at(0), 1u) << bpp;
        EXPECT_EQ(greyTags.numbers.count(kColorMap), 0u) << bpp;

        LmImage colour = Indexed(bpp);
        colour.SetStdPalette();
        EXPECT_EQ(ReadDirectories(EncodeTiff(colour)).at(0).numbers.at(kPhotometric).at(0), 3u) << bpp;
    }
}

TEST(EncodeTiff, TrueColourIsJpegByDefaultInStripsOfEightRows)
{
    LmImage image(30, 20, 24, 0);
    const auto tags = ReadDirectories(EncodeTiff(image)).at(0);
    // With no codec option set, 24-bit images are written as JPEG (7), RowsPerStrip is a multiple
    // of 8, and a single image gets NewSubfileType 0.
    EXPECT_EQ(tags.numbers.at(kCompression).at(0), 7u);
    EXPECT_EQ(tags.numbers.at(kRowsPerStrip).at(0) % 8, 0u);
    EXPECT_EQ(tags.numbers.at(kSubfileType).at(0), 0u);
}

// ---- Round trips ---------------------------------------------------------------------------------

LmImage Pattern(DWORD bpp, bool alpha)
{
    // Up to 8 bits, Indexed's index pattern is the start; 24 bits uses the same 11 x 5 size, with
    // colours set below.
    LmImage image = bpp <= 8 ? Indexed(bpp) : LmImage(11, 5, 24, 0);
    if (bpp == 1) {
        // Bilevel pages are black and white.
        image.SetGrayPalette();
    } else if (bpp <= 8) {
        // The first colour argument, 255 - i, differs for every entry, so a wrong index shows up
        // as a wrong colour.
        for (DWORD i = 0; i < image.GetNumColors(); i++) {
            image.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 5),
                                  static_cast<BYTE>(i * 3));
        }
    } else {
        for (long y = 0; y < 5; y++) {
            for (long x = 0; x < 11; x++) {
                // Values peak at 10 * 23 = 230, 4 * 50 = 200 and 10 * 4 * 4 = 160, all within a
                // BYTE.
                image.SetPixelColor(x, y, RGBQUAD{static_cast<BYTE>(x * 23), static_cast<BYTE>(y * 50),
                                                  static_cast<BYTE>(x * y * 4), 0});
            }
        }
    }
    if (alpha) {
        image.AlphaCreate();
        for (long y = 0; y < 5; y++) {
            // Alpha reaches 10 * 20 + 4 * 3 = 212.
            for (long x = 0; x < 11; x++) image.AlphaSet(x, y, static_cast<BYTE>(x * 20 + y * 3));
        }
    }
    return image;
}

struct RoundTripCase {
    DWORD bpp;
    bool alpha;
    DWORD compression;  // 0: chosen by the writer
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Every lossless compression, written from a copy so that the original can show it was left alone.
TEST_P(RoundTrip, KeepsPixelsAlphaAndCompression)
{
    const RoundTripCase& c = GetParam();
    LmImage original = Pattern(c.bpp, c.alpha);
    // The option and the 200 dpi must come back from the decoded file; written is a copy, so
    // original keeps its state from before encoding.
    original.SetCodecOption(c.compression, LMIMAGE_FORMAT_TIF);
    original.SetXDPI(200);
    LmImage written(original);
    const fixtures::Bytes file = EncodeTiff(written);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, file, LMIMAGE_FORMAT_TIF)) << decoded.GetLastError();
    EXPECT_EQ(decoded.GetBpp(), c.bpp);
    EXPECT_EQ(decoded.AlphaIsValid(), c.alpha);
    EXPECT_EQ(decoded.GetXDPI(), 200);
    // With option 0 the writer picks Group 4 (4) for 1 bit and LZW (5) otherwise; any other
    // option, 32946 included, must come back unchanged.
    const DWORD chosen = c.compression ? c.compression : (c.bpp == 1 ? 4u : 5u);
    EXPECT_EQ(decoded.GetCodecOption(LMIMAGE_FORMAT_TIF), chosen);
    for (long y = 0; y < 5; y++) {
        for (long x = 0; x < 11; x++) {
            const RGBQUAD a = original.GetPixelColor(x, y);
            const RGBQUAD b = decoded.GetPixelColor(x, y);
            ASSERT_TRUE(a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue) << x << "," << y;
            ASSERT_EQ(original.AlphaGet(x, y), decoded.AlphaGet(x, y));
            // Encoding may change the written copy's bits, as the bilevel inversion does, but the
            // colours it shows must stay.
            ASSERT_EQ(written.GetPixelColor(x, y).rgbRed, a.rgbRed);
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tiff, RoundTrip, testing::Values(
    RoundTripCase{1, false, 0},  RoundTripCase{1, false, 1},  RoundTripCase{1, false, 3},
    RoundTripCase{1, false, 5},  RoundTripCase{1, false, 32773},
    RoundTripCase{4, false, 0},  RoundTripCase{4, false, 1},  RoundTripCase{4, false, 32773},
    RoundTripCase{8, false, 0},  RoundTripCase{8, false, 1},  RoundTripCase{8, false, 32946},
    RoundTripCase{8, true, 0},   RoundTripCase{8, true, 8},
    RoundTripCase{24, false, 1}, RoundTripCase{24, false, 5}, RoundTripCase{24, false, 32773},
    RoundTripCase{24, false, 8}, RoundTripCase{24, true, 5},  RoundTripCase{24, true, 1}));
// clang-format on

TEST(EncodeTiff, JpegKeepsTheLookOfThePixels)
{
    LmImage original = Pattern(24, false);
    // No codec option is set, so 24 bits go out as JPEG; at quality 95, green may drift by up to
    // 16 levels.
    original.SetJpegQuality(95);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, EncodeTiff(original), LMIMAGE_FORMAT_TIF));
    EXPECT_EQ(decoded.GetCodecOption(LMIMAGE_FORMAT_TIF), 7u);
    int worst = 0;
    for (long y = 0; y < 5; y++) {
        for (long x = 0; x < 11; x++) {
            worst = std::max(worst, std::abs(original.GetPixelColor(x, y).rgbGreen - decoded.GetPixelColor(x, y).rgbGreen));
        }
    }
    EXPECT_LE(worst, 16);
}

TEST(EncodeTiff, SeveralImagesBecomePages)
{
    LmImage first = Pattern(24, false);
    LmImage second = Pattern(8, false);
    LmImage third = Pattern(1, false);
    // Only the first page asks for LZW; the other two keep the writer's own choice.
    first.SetCodecOption(5, LMIMAGE_FORMAT_TIF);
    LmImage* images[] = {&first, &second, &third};
    LmMemFile file;
    file.Open();
    LmImage host;
    // An image outside the list writes all three pages through the array form of Encode.
    ASSERT_TRUE(host.Encode(&file, images, 3, LMIMAGE_FORMAT_TIF)) << host.GetLastError();
    const fixtures::Bytes bytes(file.GetBuffer(false), file.GetBuffer(false) + file.Size());

    const auto directories = ReadDirectories(bytes);
    ASSERT_EQ(directories.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(directories[i].text.at(kPageName), "Page " + std::to_string(i + 1));
        // NewSubfileType 2 marks each directory as one page of a multi-page file, and PageName
        // numbers the pages from 1.
        EXPECT_EQ(directories[i].numbers.at(kSubfileType).at(0), 2u);
    }
    for (long frame = 0; frame < 3; frame++) {
        LmImage page;
        page.SetFrame(frame);
        ASSERT_TRUE(fixtures::Decode(page, bytes, LMIMAGE_FORMAT_TIF)) << page.GetLastError();
        EXPECT_EQ(page.GetNumFrames(), 3);
        EXPECT_EQ(page.GetBpp(), images[frame]->GetBpp());
        // Pixel (7, 3) of each page matches its source at the page's own depth.
        EXPECT_EQ(page.GetPixelColor(7, 3).rgbRed, images[frame]->GetPixelColor(7, 3).rgbRed);
    }
}

// Appended pages stay open for more; the first page written without append ends the file.
TEST(EncodeTiff, PagesAppendedOneByOne)
{
    LmMemFile file;
    file.Open();
    LmImageTIF page;
    // Only the LmImage part is assigned, giving the LmImageTIF writer the pattern's pixels.
    static_cast<LmImage&>(page) = Pattern(8, false);
    // true keeps the file open for more pages; the third call, with false, writes the last page
    // and ends the file, three directories in all.
    EXPECT_TRUE(page.Encode(&file, true));
    EXPECT_TRUE(page.Encode(&file, true));
    EXPECT_TRUE(page.Encode(&file, false));
    const fixtures::Bytes bytes(file.GetBuffer(false), file.GetBuffer(false) + file.Size());
    const auto directories = ReadDirectories(bytes);
    ASSERT_EQ(directories.size(), 3u);
    EXPECT_EQ(directories[2].text.at(kPageName), "Page 3");
}

TEST(EncodeTiff, FailuresAreReported)
{
    LmImage image = Pattern(24, false);
    LmImage* none[] = {nullptr};
    LmMemFile file;
    file.Open();
    // Each call must return false and leave its own message as the image's last error.
    const auto expect = [&](bool ok, const char* error) {
        EXPECT_FALSE(ok);
        EXPECT_STREQ(image.GetLastError(), error);
    };
    // Zero pages, a null page pointer, a null file with pages and a null file alone each give a
    // different message.
    expect(image.Encode(&file, none, 0, LMIMAGE_FORMAT_TIF), "multipage TIFF, no images!");
    expect(image.Encode(&file, none, 1, LMIMAGE_FORMAT_TIF), "Bad image pointer");
    expect(image.Encode(static_cast<LmFile*>(nullptr), none, 1, LMIMAGE_FORMAT_TIF), "invalid file pointer");
    expect(image.Encode(static_cast<LmFile*>(nullptr), LMIMAGE_FORMAT_TIF), "null file handler");
    fixtures::RefusingStream refusing;
    refusing.Open();
    // A stream that refuses to be written fails at setup.
    expect(image.Encode(&refusing, LMIMAGE_FORMAT_TIF), "initialization fail");
    // 12345 is no compression the writer accepts.
    image.SetCodecOption(12345, LMIMAGE_FORMAT_TIF);
    expect(image.Encode(&file, LMIMAGE_FORMAT_TIF), "Error saving TIFF file");
    image.SetCodecOption(4, LMIMAGE_FORMAT_TIF);  // group 4 cannot code colour
    LmMemFile other;
    other.Open();
    expect(image.Encode(&other, LMIMAGE_FORMAT_TIF), "Error saving TIFF file");
}

// ---- Damaged input -------------------------------------------------------------------------------

struct DamageCase {
    const char* file;
    const char* error;
};

class DamagedTiff : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTiff, FailsWithAReasonAndLeavesTheCallerAlone)
{
    const fixtures::Bytes bytes = fixtures::ReadBytes(fixtures::Path(std::string("damaged/") + GetParam().file));
    ASSERT_FALSE(bytes.empty());
    // Without the pixel limit, the size checks behind it answer.
    const fixtures::ScopedPixelLimit noLimit(0);
    // The image starts as a 3 x 2 BMP; a failed decode must leave its width and type as they were.
    LmImage image(3, 2, 24, LMIMAGE_FORMAT_BMP);
    EXPECT_FALSE(fixtures::Decode(image, bytes, LMIMAGE_FORMAT_TIF));
    EXPECT_STREQ(image.GetLastError(), GetParam().error);
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tiff, DamagedTiff, testing::Values(
    DamageCase{"tiff_truncated.tif",                "Error encountered while opening TIFF file"},
    DamageCase{"tiff_strip_past_end.tif",           "Corrupted TIFF file!"},
    DamageCase{"tiff_strip_offset_beyond_file.tif", "Corrupted TIFF file!"},
    DamageCase{"tiff_bad_lzw.tif",                  "Corrupted TIFF file!"},
    DamageCase{"tiff_zero_width.tif",               "Error encountered while opening TIFF file"},
    DamageCase{"tiff_page_without_data.tif",        "Corrupted TIFF file!"},
    DamageCase{"tiff_beyond_memory_limit.tif",      "LmImageTIF can't create image"},
    DamageCase{"tiff_absurd_tile_size.tif",         "Corrupted tiled TIFF file!"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return TestName(info.param.file); });
// clang-format on

TEST(DamagedTiff, DirectoryChainsEndAtTheFile)
{
    LmImage looped;
    // A directory chain that points back on itself loads as one page instead of looping.
    EXPECT_TRUE(looped.Load(fixtures::Path("damaged/tiff_directory_loop.tif").c_str(), LMIMAGE_FORMAT_TIF));
    EXPECT_EQ(looped.GetNumFrames(), 1);
    LmImage chained;
    // The last of 500 chained directories can be chosen, so the reader counts all 500, well past
    // the cap of 100 in ReadDirectories.
    chained.SetFrame(499);
    EXPECT_TRUE(chained.Load(fixtures::Path("damaged/tiff_many_directories.tif").c_str(), LMIMAGE_FORMAT_TIF));
    EXPECT_EQ(chained.GetNumFrames(), 500);
}

}  // namespace
