// The JPEG-2000 family codec (JP2, JPEG 2000 code streams, PGX, PNM, Sun raster): files made by
// ImageMagick and the OpenJPEG tools decoded as those programs decode them, detection by content,
// frames per component, the header read, round trips of every writable form, the writers'
// layouts and refusals, and byte-built damaged and hostile files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/jas.h"
#include "lmimage.h"
#include "support/fixtures.h"
#include "support/oracle.h"

namespace {

using fixtures::Bytes;
using oracle::Alpha;

// The path comes from fixtures::Path with the jas folder put before the name.
std::string JasFixture(const std::string& name) { return fixtures::Path("jas/" + name); }

// Copies the characters one for one, so inputs can be written as text; a zero byte survives only
// if the string was built with an explicit length.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Append(Bytes& bytes, std::initializer_list<int> values)
{
    // Each value is cut to its low eight bits, so byte tables can be written as plain integer
    // lists.
    for (int v : values) bytes.push_back(static_cast<BYTE>(v));
}

void AppendBe(Bytes& bytes, uint32_t value, int size)
{
    // Writes the low size bytes most significant first. For example, value 47 with size 2 gives
    // 0x00 then 0x2F.
    for (int i = size - 1; i >= 0; i--) bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// A JPEG 2000 code stream of components of 8 bits whose one tile holds no data: enough for
// OpenJPEG to read the header.
Bytes CodeStream(uint32_t width, uint32_t height, int components, uint32_t tileWidth)
{
    Bytes bytes;
    Append(bytes, {0xFF, 0x4F, 0xFF, 0x51});
    // The SIZ segment length is 38 plus 3 bytes per component. One component gives 41 and 65
    // components give 233.
    AppendBe(bytes, 38 + 3 * components, 2);
    AppendBe(bytes, 0, 2);
    // Image size, zero offsets, a tile of tileWidth by the full height, and zero tile offsets. A
    // tileWidth of 0 makes the damaged case.
    for (uint32_t v : {width, height, 0u, 0u, tileWidth, height, 0u, 0u}) AppendBe(bytes, v, 4);
    AppendBe(bytes, components, 2);
    // Each component gets the same three bytes, so every component has 8 bits and no subsampling,
    // as the function's comment states.
    for (int c = 0; c < components; c++) Append(bytes, {7, 1, 1});
    Append(bytes, {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1});  // COD: no decomposition, 5-3
    Append(bytes, {0xFF, 0x5C, 0, 4, 0x40, 0x40});  // QCD: no quantisation
    Append(bytes, {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0x93, 0xFF, 0xD9});
    return bytes;
}

Bytes SunRaster(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, uint32_t mapType, uint32_t mapLength)
{
    Bytes bytes;
    // The Sun raster magic number, then width, height, depth, a data length of 0, type, map type
    // and map length. That makes 32 bytes with no pixels after them; callers append any map or
    // data.
    for (uint32_t v : {0x59A66A95u, width, height, depth, 0u, type, mapType, mapLength}) AppendBe(bytes, v, 4);
    return bytes;
}

// ---- Files made by other programs -------------------------------------------------------------

struct DecodeCase {
    const char* file;
    const char* want;
    DWORD type;
    WORD bpp;
    // The component chosen with SetFrame before decoding. For files of several components each
    // component is its own 8-bit frame.
    long frame;
    long frames;  // 0: a single 24-bit image
    int tolerance;  // 16- and 12-bit samples: scaled by us, rounded by ImageMagick
};

// The same file can appear more than once with a different frame, each compared with its own
// reference. Only the 16- and 12-bit samples get tolerance 1.
const DecodeCase kDecodeCases[] = {
    {"src.ppm", "src.ppm", LMIMAGE_FORMAT_PNM, 24, 0, 0, 0},
    {"p5.pgm", "p5.want.ppm", LMIMAGE_FORMAT_PNM, 8, 0, 1, 0},
    {"p3_comments.ppm", "p3_comments.want.ppm", LMIMAGE_FORMAT_PNM, 24, 0, 0, 0},
    {"p2.pgm", "p2.want.ppm", LMIMAGE_FORMAT_PNM, 8, 0, 1, 0},
    {"p4.pbm", "p4.want.ppm", LMIMAGE_FORMAT_PNM, 1, 0, 1, 0},
    {"p1.pbm", "p1.want.ppm", LMIMAGE_FORMAT_PNM, 1, 0, 1, 0},
    {"p6_16.ppm", "p6_16.want.ppm", LMIMAGE_FORMAT_PNM, 24, 0, 0, 1},
    {"p5_16.pgm", "p5_16.want.ppm", LMIMAGE_FORMAT_PNM, 24, 0, 0, 1},
    {"rgb.jp2", "rgb.want.ppm", LMIMAGE_FORMAT_JP2, 24, 0, 0, 0},
    {"rgb_lossy.j2k", "rgb_lossy.want.ppm", LMIMAGE_FORMAT_JPC, 24, 0, 0, 0},
    {"gray16.jp2", "gray16.want.ppm", LMIMAGE_FORMAT_JP2, 24, 0, 0, 1},
    {"gray12.j2k", "gray12.want.ppm", LMIMAGE_FORMAT_JPC, 24, 0, 0, 1},
    {"rgba.j2k", "rgba_0.want.ppm", LMIMAGE_FORMAT_JPC, 8, 0, 4, 0},
    {"rgba.j2k", "rgba_3.want.ppm", LMIMAGE_FORMAT_JPC, 8, 3, 4, 0},
    {"sub.j2k", "sub_0.want.ppm", LMIMAGE_FORMAT_JPC, 8, 0, 3, 0},
    {"sub.j2k", "sub_2.want.ppm", LMIMAGE_FORMAT_JPC, 8, 2, 3, 0},
    {"gray12.pgx", "gray12.want.ppm", LMIMAGE_FORMAT_PGX, 24, 0, 0, 1},
    {"signed.pgx", "signed.want.ppm", LMIMAGE_FORMAT_PGX, 8, 0, 1, 0},
    {"rgb.ras", "rgb.want.ppm", LMIMAGE_FORMAT_RAS, 24, 0, 0, 0},
    {"palette.ras", "palette.want.ppm", LMIMAGE_FORMAT_RAS, 24, 0, 0, 0},
    {"rgba.ras", "rgba_ras.want.ppm", LMIMAGE_FORMAT_RAS, 24, 0, 0, 0},
    {"bw1.ras", "bw1.want.ppm", LMIMAGE_FORMAT_RAS, 1, 0, 1, 0},
    {"gray8.ras", "gray8.want.ppm", LMIMAGE_FORMAT_RAS, 8, 0, 1, 0},
    {"bgr24.ras", "bgr24.want.ppm", LMIMAGE_FORMAT_RAS, 24, 0, 0, 0},
    {"rle.ras", "rle.want.ppm", LMIMAGE_FORMAT_RAS, 24, 0, 0, 0},
};

TEST(JasDecode, FilesOfOtherProgramsMatchTheirDecoders)
{
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(std::string(c.file) + " frame " + std::to_string(c.frame));
        LmImage image;
        image.SetFrame(c.frame);
        // The unknown id forces detection by content; the expected type is then checked against
        // what detection chose.
        ASSERT_TRUE(fixtures::Decode(image, fixtures::ReadBytes(JasFixture(c.file)), LMIMAGE_FORMAT_UNKNOWN))
            << image.GetLastError();
        EXPECT_EQ(image.GetType(), c.type);
        EXPECT_EQ(image.GetBpp(), c.bpp);
        // The table holds 0 for single 24-bit images and the component count for the others.
        EXPECT_EQ(image.GetNumFrames(), c.frames);
        // Alpha is not compared; only the case's tolerance is allowed per channel.
        oracle::ExpectMatches(image, oracle::Read(JasFixture(c.want)), Alpha::Ignored, c.tolerance);
    }
}

TEST(JasDecode, HeaderReadTellsWhatDecodingGives)
{
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = fixtures::ReadBytes(JasFixture(c.file));
        LmImage decoded;
        decoded.SetFrame(c.frame);
        // Decoding with the known type gives the width, height and depth that the header read must
        // agree with.
        ASSERT_TRUE(fixtures::Decode(decoded, bytes, c.type));
        LmImage reader;
        reader.SetFrame(c.frame);
        // A fresh stream over the same bytes. The const_cast is needed because the constructor
        // takes a non-const buffer.
        LmMemFile stream(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
        LmImage::HeaderInfo header{};
        ASSERT_TRUE(reader.ReadHeader(&stream, c.type, header)) << reader.GetLastError();
        EXPECT_EQ(header.type, c.type);
        EXPECT_EQ(header.width, decoded.GetWidth());
        EXPECT_EQ(header.height, decoded.GetHeight());
        EXPECT_EQ(header.bpp, decoded.GetBpp());
        // The header counts a single image as 1 frame where GetNumFrames gives 0. For example,
        // frames 0 becomes 1 and frames 4 stays 4.
        EXPECT_EQ(header.frames, std::max(1L, c.frames));
    }
}

TEST(JasDecode, ContentDecidesTheFormatWhateverIdIsAsked)
{
    LmImageJAS codec;
    LmMemFile stream;
    const Bytes jp2 = fixtures::ReadBytes(JasFixture("rgb.jp2"));
    LmMemFile file(const_cast<BYTE*>(jp2.data()), static_cast<DWORD>(jp2.size()));
    // A JP2 file asked for as PNM still decodes, and the type reported is the one found in the
    // content.
    ASSERT_TRUE(codec.Decode(&file, LMIMAGE_FORMAT_PNM)) << codec.GetLastError();
    EXPECT_EQ(codec.GetType(), static_cast<DWORD>(LMIMAGE_FORMAT_JP2));

    LmImage loaded;
    // The path-based Load follows the same rule: a PGM asked for as RAS comes back as PNM.
    EXPECT_TRUE(loaded.Load(JasFixture("p5.pgm").c_str(), LMIMAGE_FORMAT_RAS)) << loaded.GetLastError();
    EXPECT_EQ(loaded.GetType(), static_cast<DWORD>(LMIMAGE_FORMAT_PNM));
}

TEST(JasDecode, AFrameOutsideTheComponentsFailsAndTellsTheCount)
{
    LmImage image;
    // rgba.j2k has four components, frames 0 to 3, so 4 is one past the last.
    image.SetFrame(4);
    EXPECT_FALSE(fixtures::Decode(image, fixtures::ReadBytes(JasFixture("rgba.j2k")), LMIMAGE_FORMAT_JPC));
    EXPECT_STREQ(image.GetLastError(), "wrong frame!");
    // The component count is still reported after the failure, so a caller can tell which frames
    // exist.
    EXPECT_EQ(image.GetNumFrames(), 4);
    EXPECT_FALSE(image.IsValid());
}

// ---- Samples -----------------------------------------------------------------------------------

struct SampleCase {
    const char* what;
    std::string bytes;
    BYTE level;  // the grey level of the first pixel
};

TEST(JasDecode, SamplesOfEveryPrecisionKeepTheirBrightness)
{
    // The two strings built with length 15 hold a zero byte that would otherwise end the literal.
    // "P5 1 1 65535\n" and "PG ML - 8 1 1\n" are 13 and 14 characters, plus the sample bytes.
    // Worked levels: 50 of maxval 100 is 127.5 of 255; 0x8000 of 65535 is about 127.5, where the
    // low byte alone would give 0; 99 above maxval 10 is held at 255; signed -128 maps to 0 and 0
    // to 128.
    const SampleCase cases[] = {
        {"maxval 100 at its top", "P5 1 1 100\n\x64", 255},
        {"maxval 100 at half", "P5 1 1 100\n\x32", 128},
        {"16-bit half, not its low byte", std::string("P5 1 1 65535\n\x80\x00", 15), 128},
        {"16-bit white", "P5 1 1 65535\n\xFF\xFF", 255},
        {"sample above maxval", "P2 1 1 10\n99\n", 255},
        {"ASCII bits run together", "P1 2 1\n10", 0},
        {"12-bit PGX white", "PG ML + 12 1 1\n\x0F\xFF", 255},
        {"little-endian 12-bit PGX", "PG LM + 12 1 1\n\xFF\x0F", 255},
        {"signed 8-bit PGX, most negative", "PG ML - 8 1 1\n\x80", 0},
        {"signed 8-bit PGX, zero", std::string("PG ML - 8 1 1\n\x00", 15), 128},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        LmImage image;
        ASSERT_TRUE(fixtures::Decode(image, Text(c.bytes), LMIMAGE_FORMAT_UNKNOWN)) << image.GetLastError();
        const RGBQUAD got = image.GetPixelColor(0, 0, false);
        // A tolerance of 1 lets half levels such as 127.5 round either way.
        EXPECT_NEAR(got.rgbRed, c.level, 1);
        // Red equal to blue shows the sample came out grey.
        EXPECT_EQ(got.rgbRed, got.rgbBlue);
    }
}

// ---- Writing -----------------------------------------------------------------------------------

// A 24-bit image with every channel varying, and grey images of each palette depth.
LmImage ColourPicture()
{
    LmImage image;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros work only in functions returning
    // void; a failed decode is reported but not stopped here.
    EXPECT_TRUE(fixtures::Decode(image, fixtures::ReadBytes(JasFixture("src.ppm")), LMIMAGE_FORMAT_PNM));
    return image;
}

LmImage GreyPicture(DWORD bpp)
{
    LmImage image(13, 7, bpp);
    image.SetGrayPalette();
    // 2 levels for 1 bit, 16 for 4, 256 for 8. The modulus keeps every index inside the palette.
    const long levels = 1L << bpp;
    for (long y = 0; y < 7; y++)
        for (long x = 0; x < 13; x++) image.SetPixelIndex(x, y, static_cast<BYTE>((x * 3 + y) % levels));
    return image;
}

// A picture taller than the blocks of rows the writers convert at a time, whose rows end inside
// a byte and whose last block is cut short.
LmImage TallPicture(WORD bpp)
{
    // 1001 columns give 1-bit rows of 125 bytes and one bit, and 4-bit rows of 500 bytes and a
    // half.
    constexpr long kWidth = 1001, kHeight = 700;
    LmImage image(kWidth, kHeight, bpp);
    if (bpp < 24) image.SetGrayPalette();
    for (long y = 0; y < kHeight; y++) {
        for (long x = 0; x < kWidth; x++) {
            if (bpp == 24)
                image.SetPixelColor(x, y, RGB(static_cast<BYTE>(x * 7 + y), static_cast<BYTE>(x ^ y), static_cast<BYTE>(y * 3)));
            else
                image.SetPixelIndex(x, y, static_cast<BYTE>((x * 5 + y * 3) % (1L << bpp)));
        }
    }
    return image;
}

TEST(JasEncode, EveryLosslessFormRoundTripsExactly)
{
    struct Case {
        const char* what;
        LmImage image;
        DWORD type;
    };
    Case cases[] = {
        {"colour PNM", ColourPicture(), LMIMAGE_FORMAT_PNM},
        {"colour RAS", ColourPicture(), LMIMAGE_FORMAT_RAS},
        {"colour JP2", ColourPicture(), LMIMAGE_FORMAT_JP2},
        {"colour code stream", ColourPicture(), LMIMAGE_FORMAT_JPC},
        {"grey PNM", GreyPicture(8), LMIMAGE_FORMAT_PNM},
        {"grey PGX", GreyPicture(8), LMIMAGE_FORMAT_PGX},
        {"grey RAS", GreyPicture(8), LMIMAGE_FORMAT_RAS},
        {"grey JP2", GreyPicture(8), LMIMAGE_FORMAT_JP2},
        {"grey code stream", GreyPicture(8), LMIMAGE_FORMAT_JPC},
        {"4-bit grey PNM", GreyPicture(4), LMIMAGE_FORMAT_PNM},
        {"bilevel PNM", GreyPicture(1), LMIMAGE_FORMAT_PNM},
        {"bilevel PGX", GreyPicture(1), LMIMAGE_FORMAT_PGX},
        {"tall colour PNM", TallPicture(24), LMIMAGE_FORMAT_PNM},
        {"tall colour RAS", TallPicture(24), LMIMAGE_FORMAT_RAS},
        {"tall colour code stream", TallPicture(24), LMIMAGE_FORMAT_JPC},
        {"tall grey PNM", TallPicture(8), LMIMAGE_FORMAT_PNM},
        {"tall grey PGX", TallPicture(8), LMIMAGE_FORMAT_PGX},
        {"tall grey RAS", TallPicture(8), LMIMAGE_FORMAT_RAS},
        {"tall 4-bit grey PNM", TallPicture(4), LMIMAGE_FORMAT_PNM},
        {"tall bilevel PNM", TallPicture(1), LMIMAGE_FORMAT_PNM},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The exact comparison of the decoded image is demanded of the JP2 and code-stream cases
        // too, so quality 100 must give a lossless coding.
        c.image.SetJpegQuality(100);
        const Bytes written = fixtures::Encode(c.image, c.type);
        LmImage back;
        ASSERT_TRUE(fixtures::Decode(back, written, LMIMAGE_FORMAT_UNKNOWN)) << back.GetLastError();
        // Reading back by content must recognise the form just written.
        EXPECT_EQ(back.GetType(), c.type);
        // Stops on a size mismatch before pixels of different images are compared.
        ASSERT_EQ(back.GetWidth(), c.image.GetWidth());
        EXPECT_EQ(oracle::Compare(back, c.image).worst, 0);
    }
}

TEST(JasEncode, PnmWritesBitmapsGreyMapsAndPixmapsAsNetpbmDoes)
{
    LmImage bilevel = GreyPicture(1);
    LmImage grey = GreyPicture(8);
    LmImage colour = ColourPicture();
    const auto startsWith = [](const Bytes& bytes, const std::string& text) {
        return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
    };
    const Bytes p4 = fixtures::Encode(bilevel, LMIMAGE_FORMAT_PNM);
    EXPECT_TRUE(startsWith(p4, "P4\n13 7\n"));
    // The header "P4\n13 7\n" is 8 bytes. Thirteen bits pad to 2 bytes per row, times 7 rows, so
    // 22 bytes in all.
    EXPECT_EQ(p4.size(), 8u + 2 * 7);
    EXPECT_TRUE(startsWith(fixtures::Encode(grey, LMIMAGE_FORMAT_PNM), "P5\n13 7\n255\n"));
    // src.ppm is 16 by 12, so its dimensions show in the P6 header.
    EXPECT_TRUE(startsWith(fixtures::Encode(colour, LMIMAGE_FORMAT_PNM), "P6\n16 12\n255\n"));
    // The PGX header names big-endian order (ML), unsigned samples (+), depth 8, then width and
    // height.
    EXPECT_TRUE(startsWith(fixtures::Encode(grey, LMIMAGE_FORMAT_PGX), "PG ML + 8 13 7\n"));
}

TEST(JasEncode, FilesOfOtherProgramsAreWrittenBackByteForByte)
{
    // 1-, 8- and 24-bit images; rows that fill whole bytes and rows that end inside one.
    const struct {
        const char* file;
        DWORD type;
    } cases[] = {
        {"p4.pbm", LMIMAGE_FORMAT_PNM},      {"odd13x9.pbm", LMIMAGE_FORMAT_PNM}, {"p5.pgm", LMIMAGE_FORMAT_PNM},
        {"odd13x9.pgm", LMIMAGE_FORMAT_PNM}, {"src.ppm", LMIMAGE_FORMAT_PNM},     {"odd13x9.ppm", LMIMAGE_FORMAT_PNM},
        {"gray8.ras", LMIMAGE_FORMAT_RAS},   {"bgr24.ras", LMIMAGE_FORMAT_RAS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes original = fixtures::ReadBytes(JasFixture(c.file));
        LmImage image;
        ASSERT_TRUE(fixtures::Decode(image, original, LMIMAGE_FORMAT_UNKNOWN)) << image.GetLastError();
        // Header spacing, maxval line and row padding must all reproduce the other program's file
        // exactly.
        EXPECT_TRUE(fixtures::Encode(image, c.type) == original);
    }
}

TEST(JasEncode, GreyPalettesAreWrittenAsTheirLevelsNotTheirIndices)
{
    // A black-and-white image with white first: its indices would read as black and near-black.
    LmImage image(4, 1, 1);
    image.SetPaletteColor(0, RGB(255, 255, 255));
    image.SetPaletteColor(1, RGB(0, 0, 0));
    // Only pixel 1 is set to black. The test relies on the other pixels starting at index 0,
    // white.
    image.SetPixelIndex(1, 0, 1);
    for (DWORD type : {LMIMAGE_FORMAT_PNM, LMIMAGE_FORMAT_PGX, LMIMAGE_FORMAT_RAS}) {
        SCOPED_TRACE(type);
        LmImage back;
        ASSERT_TRUE(fixtures::Decode(back, fixtures::Encode(image, type), LMIMAGE_FORMAT_UNKNOWN));
        // Writing the index instead of the level would make this white pixel 0.
        EXPECT_EQ(back.GetPixelColor(0, 0, false).rgbRed, 255);
        EXPECT_EQ(back.GetPixelColor(1, 0, false).rgbRed, 0);
    }
}

TEST(JasEncode, QualityIsTheCompressedFractionOfTheRawSize)
{
    LmImage large(256, 256, 24);
    for (long y = 0; y < 256; y++)
        for (long x = 0; x < 256; x++)
            large.SetPixelColor(x, y, RGB(static_cast<BYTE>(x ^ y), static_cast<BYTE>(x * y), static_cast<BYTE>(x + 3 * y)));
    // 196608 bytes uncompressed.
    const size_t raw = 256 * 256 * 3;
    large.SetJpegQuality(10);
    const Bytes tenth = fixtures::Encode(large, LMIMAGE_FORMAT_JPC);
    // Quality 10 must stay within a tenth plus a hundredth of the raw size, at most 21626 bytes.
    // It must also stay above a twentieth, 9830 bytes, so the target is not badly undershot.
    EXPECT_LE(tenth.size(), raw / 10 + raw / 100);
    EXPECT_GT(tenth.size(), raw / 20);
    large.SetJpegQuality(0);
    // Quality 0 must come under 1966 bytes even with the JP2 wrapping.
    EXPECT_LT(fixtures::Encode(large, LMIMAGE_FORMAT_JP2).size(), raw / 100);
    LmImage back;
    // The lossy file must still decode at its full width.
    ASSERT_TRUE(fixtures::Decode(back, tenth, LMIMAGE_FORMAT_JPC));
    EXPECT_EQ(back.GetWidth(), 256u);
}

TEST(JasEncode, RefusalsNameTheirReason)
{
    LmImage colour = ColourPicture();
    LmMemFile stream;
    // One opened stream serves both refusals.
    stream.Open();
    EXPECT_FALSE(colour.Encode(&stream, LMIMAGE_FORMAT_PGX));
    EXPECT_STREQ(colour.GetLastError(), "PGX can save only GrayScale images");

    LmImage palette(4, 4, 8);
    palette.SetStdPalette();
    // An 8-bit colour palette is neither RGB nor grey and is refused.
    EXPECT_FALSE(palette.Encode(&stream, LMIMAGE_FORMAT_PNM));
    EXPECT_STREQ(palette.GetLastError(), "JasPer can save only RGB or GrayScale images");

    // The codec itself, asked for an id outside its family.
    LmImage grey = GreyPicture(8);
    for (DWORD type : {0u, 3u, 16u}) {
        SCOPED_TRACE(type);
        LmMemFile out;
        out.Open();
        LmImageJAS encoder;
        // The codec is called directly, without the dispatch of LmImage. Copying the grey picture
        // in leaves the id as the only reason to refuse.
        encoder.Copy(grey);
        EXPECT_FALSE(encoder.Encode(&out, type));
        EXPECT_STREQ(encoder.GetLastError(), "error: cannot encode image\n");
    }

    fixtures::RefusingStream refusing;
    refusing.Open();
    for (DWORD type : {LMIMAGE_FORMAT_PNM, LMIMAGE_FORMAT_PGX, LMIMAGE_FORMAT_RAS, LMIMAGE_FORMAT_JP2}) {
        SCOPED_TRACE(type);
        // Only the failed result is required for each writer; no error text is checked.
        EXPECT_FALSE(grey.Encode(&refusing, type));
    }
}

// ---- Damaged and hostile input -----------------------------------------------------------------

struct BadCase {
    const char* what;
    Bytes bytes;
    const char* reason;  // a part of the error text
};

std::vector<BadCase> BadFiles()
{
    // The header declares a 768-byte colour map but only 3 bytes follow.
    Bytes longMap = SunRaster(4, 4, 8, 1, 1, 768);
    Append(longMap, {1, 2, 3});
    Bytes badRaster = SunRaster(4, 4, 7, 1, 0, 0);
    // Worked limits: 99999999999 exceeds 4294967295, the largest 32-bit value. 16000 x 16000 is
    // 256 million pixels against a few bytes of data. 60000 x 60000 is 3.6 billion pixels.
    return {
        {"PNM of zero width", Text("P5 0 4 255\n"), "zero width"},
        {"PNM maxval 0", Text("P5 4 4 0\n"), "maxval"},
        {"PNM maxval 70000", Text("P5 4 4 70000\n"), "maxval"},
        {"PNM width past 32 bits", Text("P6 99999999999 1 255\n"), "width"},
        {"PNM ASCII sample that is not a number", Text("P2 2 2 255\n1 x 3 4\n"), "not a number"},
        {"PNM binary data cut short", Text("P5 4 4 255\nabc"), "ends early"},
        {"PNM colour data cut inside its last row", Text("P6 4 4 255\n" + std::string(4 * 3 * 3 + 6, 'x')), "ends early"},
        {"PNM of 16000 x 16000 from a few bytes", Text("P5 16000 16000 255\nabc"), "too short"},
        {"PGX precision 0", Text("PG ML + 0 2 2\n"), "precision"},
        {"PGX byte order unknown", Text("PG XY + 8 2 2\n"), "byte order"},
        {"RAS colour map longer than the file", longMap, "colour map"},
        {"RAS depth 7", badRaster, "depth"},
        {"code stream of 65 components", CodeStream(8, 8, 65, 8), "error: too much components"},
        {"code stream tile width 0", CodeStream(8, 8, 1, 0), "error: cannot load image data"},
        {"code stream of 60000 x 60000", CodeStream(60000, 60000, 1, 60000), "limit"},
        {"code stream of 16000 x 16000 in 100 bytes", CodeStream(16000, 16000, 1, 16000), "too short"},
        {"neither of the five formats", Text("GIF89a"), "error: cannot load image data"},
    };
}

TEST(JasDecode, BadFilesFailWithTheirReason)
{
    for (const BadCase& c : BadFiles()) {
        SCOPED_TRACE(c.what);
        LmImageJAS codec;
        LmMemFile stream(const_cast<BYTE*>(c.bytes.data()), static_cast<DWORD>(c.bytes.size()));
        // The unknown id makes detection run first, so the last case fails at detection.
        EXPECT_FALSE(codec.Decode(&stream, LMIMAGE_FORMAT_UNKNOWN));
        // Only a part of the error text is required, so the wording around it may change.
        EXPECT_NE(std::string(codec.GetLastError()).find(c.reason), std::string::npos) << codec.GetLastError();
        // A failed decode must leave the codec without an image.
        EXPECT_FALSE(codec.IsValid());
    }
}

TEST(JasDecode, RunsPastTheRasterEndAreCutOff)
{
    Bytes bytes = SunRaster(2, 2, 8, 2, 0, 0);
    Append(bytes, {0x80, 0xFF, 0x40});  // 256 bytes of 0x40 for a picture of 8 bytes
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, bytes, LMIMAGE_FORMAT_RAS)) << image.GetLastError();
    // The last pixel still gets the run's value: the run fills the picture and its excess is
    // dropped.
    EXPECT_EQ(image.GetPixelColor(1, 1, false).rgbRed, 0x40);
}

TEST(JasDecode, TheHeaderOfAHugePictureIsReadWithoutDecodingIt)
{
    // No pixel data follows the header of 3.6 billion pixels, so the header read must not need it.
    const Bytes bytes = Text("P5 60000 60000 255\n");
    LmImage image;
    LmMemFile stream(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    LmImage::HeaderInfo header{};
    ASSERT_TRUE(image.ReadHeader(&stream, LMIMAGE_FORMAT_PNM, header)) << image.GetLastError();
    EXPECT_EQ(header.width, 60000u);
    // A P5 file with maxval 255 reads as 8 bits per pixel.
    EXPECT_EQ(header.bpp, 8);
}

#ifdef LUMORA_CLI
// ---- Through lumora-cli --------------------------------------------------------------------------

TEST(JasCli, WritesBitmapsToPbmAndReadsTheFamilysHeaders)
{
    namespace fs = std::filesystem;
    // The process id keeps parallel test runs out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("lumora-jas-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string bitmap = (folder / "in.bmp").string();
    const std::string pbm = (folder / "out.pbm").string();
    const std::string info = (folder / "info.txt").string();
    LmImage picture = GreyPicture(1);
    ASSERT_TRUE(picture.Save(bitmap.c_str(), LMIMAGE_FORMAT_BMP)) << picture.GetLastError();
    // Single quotes keep paths with spaces whole through the shell.
    const std::string cli = std::string("'") + LUMORA_CLI + "'";
    // The output name's extension selects the form, so the 1-bit BMP must come out as P4.
    EXPECT_EQ(std::system((cli + " convert '" + bitmap + "' '" + pbm + "'").c_str()), 0);
    const Bytes written = fixtures::ReadBytes(pbm);
    // min guards against a file shorter than the 8 bytes compared.
    EXPECT_EQ(std::string(written.begin(), written.begin() + std::min<size_t>(8, written.size())), "P4\n13 7\n");
    // Both files are described in one run, with its output sent to the text file.
    EXPECT_EQ(std::system((cli + " info '" + JasFixture("rgb.jp2") + "' '" + JasFixture("rgba.j2k") + "' > '" + info + "'").c_str()), 0);
    const Bytes lines = fixtures::ReadBytes(info);
    const std::string text(lines.begin(), lines.end());
    // Each line names the type, size, depth and frame count, in the singular for one frame.
    EXPECT_NE(text.find("JP2 16x12, 24 bpp, 1 frame"), std::string::npos) << text;
    EXPECT_NE(text.find("JPC 16x12, 8 bpp, 4 frames"), std::string::npos) << text;
    fs::remove_all(folder);
}
#endif

}  // namespace
