// The JPEG codec: files written by other programs decode as an independent decoder sees them, with
// every reading option; every writing option round-trips; resolution comes from EXIF or JFIF;
// the dimensions-only mode; and damaged input fails with a clear text, leaving the caller's
// image as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/exif.h"
#include "formats/jpg.h"
#include "lmimage.h"
#include "support/fixtures.h"
#include "support/oracle.h"

namespace {

using fixtures::Bytes;

std::string JpegPath(const std::string& name) { return fixtures::Path("jpeg/" + name); }

// The frame marker (0xC0 baseline, 0xC1 extended, 0xC2 progressive, 0xC9/0xCA arithmetic) and
// the component count of a JPEG file, found by walking its segments.
struct Frame {
    int marker = 0;
    int components = 0;
};

Frame FrameOf(const Bytes& jpeg)
{
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const int marker = jpeg[at + 1];
        const size_t length = (size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && at + 10 <= jpeg.size()) return Frame{marker, jpeg[at + 9]};
        at += 2 + length;
    }
    return Frame{};
}

// A smooth 32 x 16 colour picture (JPEG keeps it closely at good qualities).
void MakeGradient(LmImage& image)
{
    image.Create(32, 16, 24);
    for (long y = 0; y < 16; y++) {
        for (long x = 0; x < 32; x++) {
            image.SetPixelColor(x, y, RGBQUAD{BYTE(x * 8), BYTE(y * 16), BYTE(200 - x * 2 - y * 3), 0});
        }
    }
}

Bytes EncodeToMemory(LmImage& image) { return fixtures::Encode(image, LMIMAGE_FORMAT_JPG); }

// ---- Files of other programs ------------------------------------------------------------------

struct DecodeCase {
    const char* file;
    const char* oracle;
    DWORD options;
    BYTE scale;
    BYTE quality;  // the colour count of the quantising options
    WORD bpp;
    int tolerance;
};

class Fixtures : public testing::TestWithParam<DecodeCase> {};

// ImageMagick and djpeg decode with the same libjpeg, so the samples agree exactly; CMYK files are
// turned into RGB by each program's own arithmetic, which differs by rounding.
TEST_P(Fixtures, DecodeAsAnotherDecoderSeesThem)
{
    const DecodeCase& c = GetParam();
    const oracle::Image want = oracle::Read(JpegPath(std::string(c.oracle) + ".ppm"));

    LmImage image;
    image.SetCodecOption(c.options, LMIMAGE_FORMAT_JPG);
    image.SetJpegScale(c.scale);
    image.SetJpegQuality(c.quality);
    ASSERT_TRUE(image.Load(JpegPath(std::string(c.file) + ".jpg").c_str(), LMIMAGE_FORMAT_JPG)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_JPG});
    EXPECT_EQ(image.GetBpp(), c.bpp);
    oracle::ExpectMatches(image, want, oracle::Alpha::Ignored, c.tolerance);
}

using J = LmImageJPG;
INSTANTIATE_TEST_SUITE_P(
    Jpeg, Fixtures,
    testing::Values(DecodeCase{"baseline", "baseline", 0, 1, 90, 24, 0},
                    DecodeCase{"progressive", "progressive", 0, 1, 90, 24, 0},
                    DecodeCase{"s444", "s444", 0, 1, 90, 24, 0},
                    DecodeCase{"restart", "restart", 0, 1, 90, 24, 0},
                    DecodeCase{"arithmetic", "arithmetic", 0, 1, 90, 24, 0},
                    DecodeCase{"gray", "gray", 0, 1, 90, 8, 0},
                    DecodeCase{"exif_le", "exif_le", 0, 1, 90, 24, 0},
                    DecodeCase{"ycck", "ycck", 0, 1, 90, 24, 2},
                    DecodeCase{"cmyk", "cmyk", 0, 1, 90, 24, 2},
                    DecodeCase{"ycck_dark", "ycck_dark", 0, 1, 90, 24, 2},
                    DecodeCase{"baseline", "baseline_scale2", 0, 2, 90, 24, 0},
                    DecodeCase{"baseline", "baseline_scale8", 0, 8, 90, 24, 0},
                    DecodeCase{"baseline", "baseline_nosmooth", J::DECODE_NOSMOOTH, 1, 90, 24, 0},
                    DecodeCase{"baseline", "baseline_gray", J::DECODE_GRAYSCALE, 1, 90, 8, 0},
                    DecodeCase{"baseline", "baseline_colors64", J::DECODE_QUANTIZE, 1, 64, 8, 0},
                    DecodeCase{"baseline", "baseline_colors64_onepass", J::DECODE_QUANTIZE | J::DECODE_ONEPASS, 1,
                               64, 8, 0},
                    // The dither setting of a codec made by the dispatcher is 0: no dithering.
                    DecodeCase{"baseline", "baseline_colors64_onepass_nodither",
                               J::DECODE_QUANTIZE | J::DECODE_ONEPASS | J::DECODE_DITHER, 1, 64, 8, 0},
                    DecodeCase{"baseline", "baseline_gray_colors16", J::DECODE_GRAYSCALE | J::DECODE_QUANTIZE, 1,
                               16, 8, 0}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.oracle); });

TEST(Decode, GreyOutputHasTheGreyRampAndAColourFileStaysColour)
{
    LmImage grey;
    grey.SetCodecOption(LmImageJPG::DECODE_GRAYSCALE, LMIMAGE_FORMAT_JPG);
    ASSERT_TRUE(grey.Load(JpegPath("baseline.jpg").c_str(), LMIMAGE_FORMAT_JPG));
    EXPECT_TRUE(grey.IsGrayScale());
    LmImage colour;
    ASSERT_TRUE(colour.Load(JpegPath("baseline.jpg").c_str(), LMIMAGE_FORMAT_JPG));
    EXPECT_EQ(colour.GetPalette(), nullptr);
}

// The colour map of a quantised four-component file holds inks: its entries are converted like
// the pixels of an unquantised decode. Four levels per ink leave an average error of about 40 on
// this dark picture; taken as colours, its inks would be off by about 120, black ignored.
TEST(Decode, QuantisedCmykFilesGetColoursNotInks)
{
    const oracle::Image want = oracle::Read(JpegPath("ycck_dark.ppm"));
    LmImage image;
    image.SetCodecOption(LmImageJPG::DECODE_QUANTIZE, LMIMAGE_FORMAT_JPG);
    image.SetJpegQuality(255);
    ASSERT_TRUE(image.Load(JpegPath("ycck_dark.jpg").c_str(), LMIMAGE_FORMAT_JPG)) << image.GetLastError();
    ASSERT_EQ(image.GetBpp(), 8);
    ASSERT_EQ(image.GetWidth(), DWORD(want.width));
    long total = 0;
    for (int y = 0; y < want.height; y++) {
        for (int x = 0; x < want.width; x++) {
            const RGBQUAD got = image.GetPixelColor(x, want.height - 1 - y, false);
            const BYTE* w = want.At(x, y);
            total += std::abs(got.rgbRed - w[0]) + std::abs(got.rgbGreen - w[1]) + std::abs(got.rgbBlue - w[2]);
        }
    }
    EXPECT_LT(static_cast<double>(total) / (3.0 * want.width * want.height), 60);
}

TEST(Decode, DetectionFindsJpeg)
{
    LmImage image;
    ASSERT_TRUE(image.Load(JpegPath("progressive.jpg").c_str(), LMIMAGE_FORMAT_UNKNOWN));
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_JPG});
}

struct ResolutionCase {
    const char* file;
    long dpi;
};

TEST(Resolution, ComesFromExifThenJfif)
{
    const ResolutionCase cases[] = {
        {"density_cm118.jpg", 300},  // dots per centimetre, rounded to dots per inch
        {"density_in72.jpg", 72},
        {"exif_le.jpg", 180},  // EXIF says 180 dpi, its JFIF segment 72
        {"exif_be.jpg", 180},
        {"baseline.jpg", 96},  // JFIF unit 0 gives an aspect ratio only: the default stays
    };
    for (const ResolutionCase& c : cases) {
        LmImage image;
        ASSERT_TRUE(image.Load(JpegPath(c.file).c_str(), LMIMAGE_FORMAT_JPG)) << c.file;
        EXPECT_EQ(image.GetXDPI(), c.dpi) << c.file;
        EXPECT_EQ(image.GetYDPI(), c.dpi) << c.file;
    }
}

TEST(DimensionsOnly, ReportsTheScaledSizeWithoutPixels)
{
    for (BYTE scale : {1, 2, 8}) {
        for (DWORD type : {DWORD{LMIMAGE_FORMAT_JPG}, DWORD{LMIMAGE_FORMAT_UNKNOWN}}) {
            LmImage image;
            image.SetEscape(-1);
            image.SetJpegScale(scale);
            ASSERT_TRUE(image.Load(JpegPath("exif_le.jpg").c_str(), type)) << image.GetLastError();
            EXPECT_FALSE(image.IsValid());
            EXPECT_EQ(image.GetDIB(), nullptr);
            EXPECT_EQ(image.GetWidth(), 16u / scale);
            EXPECT_EQ(image.GetHeight(), (8u + scale - 1) / scale);
            EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_JPG});
        }
    }
}

// ---- Writing ----------------------------------------------------------------------------------

struct EncodeCase {
    const char* name;
    DWORD options;
    BYTE quality;
    int marker;
    int components;
    bool samePixelsAsDefault;  // lossless changes of the coding only
    int tolerance;
};

class Options : public testing::TestWithParam<EncodeCase> {};

TEST_P(Options, RoundTrip)
{
    const EncodeCase& c = GetParam();
    LmImage source;
    MakeGradient(source);
    source.SetJpegQuality(c.quality);
    const Bytes plain = EncodeToMemory(source);
    source.SetCodecOption(c.options, LMIMAGE_FORMAT_JPG);
    const Bytes file = EncodeToMemory(source);
    ASSERT_FALSE(file.empty()) << source.GetLastError();

    const Frame frame = FrameOf(file);
    EXPECT_EQ(frame.marker, c.marker);
    EXPECT_EQ(frame.components, c.components);

    LmImage decoded, reference;
    ASSERT_TRUE(fixtures::Decode(decoded, file, LMIMAGE_FORMAT_JPG)) << decoded.GetLastError();
    ASSERT_TRUE(fixtures::Decode(reference, plain, LMIMAGE_FORMAT_JPG));
    ASSERT_EQ(decoded.GetWidth(), 32u);
    ASSERT_EQ(decoded.GetHeight(), 16u);
    EXPECT_EQ(decoded.GetBpp(), c.components == 1 ? 8 : 24);
    if (c.samePixelsAsDefault) {
        const oracle::Difference difference = oracle::Compare(decoded, reference);
        EXPECT_EQ(difference.worst, 0) << difference;
    }
    if (c.components == 1) {
        for (long y = 0; y < 16; y++) {
            for (long x = 0; x < 32; x++) {
                EXPECT_NEAR(decoded.GetPixelIndex(x, y), source.GetPixelGray(x, y), c.tolerance);
            }
        }
    } else {
        const oracle::Difference difference = oracle::Compare(decoded, source);
        EXPECT_LE(difference.worst, c.tolerance) << difference;
    }
}

using E = LmImageJPG;
// Tolerances: the largest channel error of each quality on the smooth gradient, with room.
INSTANTIATE_TEST_SUITE_P(
    Jpeg, Options,
    testing::Values(EncodeCase{"defaults", 0, 90, 0xC0, 3, true, 12},
                    EncodeCase{"arithmetic", E::ENCODE_ARITHMETIC, 90, 0xC9, 3, true, 12},
                    EncodeCase{"grayscale", E::ENCODE_GRAYSCALE, 90, 0xC0, 1, false, 4},
                    EncodeCase{"optimized", E::ENCODE_OPTIMIZE, 90, 0xC0, 3, true, 12},
                    EncodeCase{"progressive", E::ENCODE_PROGRESSIVE, 90, 0xC2, 3, true, 12},
                    EncodeCase{"progressive_arithmetic", E::ENCODE_PROGRESSIVE | E::ENCODE_ARITHMETIC, 90, 0xCA,
                               3, true, 12},
                    // At quality 10 some table values pass 255: 16-bit tables make an extended
                    // file unless the baseline bit clamps them.
                    EncodeCase{"quality10_extended", 0, 10, 0xC1, 3, true, 80},
                    EncodeCase{"quality10_baseline", E::ENCODE_BASELINE, 10, 0xC0, 3, false, 80},
                    EncodeCase{"quality100", 0, 100, 0xC0, 3, true, 8}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST(Encode, OptimisedTablesMakeASmallerFile)
{
    LmImage source;
    MakeGradient(source);
    const Bytes plain = EncodeToMemory(source);
    source.SetCodecOption(LmImageJPG::ENCODE_OPTIMIZE, LMIMAGE_FORMAT_JPG);
    EXPECT_LT(EncodeToMemory(source).size(), plain.size());
}

TEST(Encode, SmoothingUsesTheCodecsSetting)
{
    LmImageJPG jpg;
    MakeGradient(jpg);
    for (long x = 0; x < 32; x += 2) jpg.SetPixelColor(x, 5, RGBQUAD{255, 255, 255, 0});  // noise to smooth
    auto encode = [&jpg]() {
        LmMemFile out;
        out.Open();
        EXPECT_TRUE(jpg.Encode(&out));
        return Bytes(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
    };
    const Bytes plain = encode();
    jpg.SetCodecOption(LmImageJPG::ENCODE_SMOOTHING, LMIMAGE_FORMAT_JPG);
    EXPECT_EQ(encode(), plain) << "smoothing factor 0 smooths nothing";
    jpg.m_nSmoothing = 60;
    EXPECT_NE(encode(), plain);
}

TEST(Encode, DensityIsWrittenInDotsPerInch)
{
    LmImage source;
    MakeGradient(source);
    source.SetXDPI(300);
    source.SetYDPI(150);
    const Bytes file = EncodeToMemory(source);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, file, LMIMAGE_FORMAT_JPG));
    EXPECT_EQ(decoded.GetXDPI(), 300);
    EXPECT_EQ(decoded.GetYDPI(), 150);
}

TEST(Encode, GreyRampImagesOfEveryDepthWriteOneComponent)
{
    for (WORD bpp : {1, 4, 8}) {
        LmImage source;
        source.Create(16, 8, bpp);
        const long levels = 1L << bpp;
        for (long i = 0; i < levels; i++) source.SetPaletteColor(BYTE(i), RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0});
        for (long y = 0; y < 8; y++) {
            for (long x = 0; x < 16; x++) source.SetPixelIndex(x, y, BYTE((x / 2 + y) % levels));
        }
        ASSERT_TRUE(source.IsGrayScale());
        source.SetJpegQuality(100);
        const Bytes file = EncodeToMemory(source);
        ASSERT_FALSE(file.empty()) << bpp << ": " << source.GetLastError();
        EXPECT_EQ(FrameOf(file).components, 1) << bpp;
        LmImage decoded;
        ASSERT_TRUE(fixtures::Decode(decoded, file, LMIMAGE_FORMAT_JPG));
        for (long y = 0; y < 8; y++) {
            for (long x = 0; x < 16; x++) {
                EXPECT_NEAR(decoded.GetPixelIndex(x, y), source.GetPixelIndex(x, y), 1) << bpp << " at " << x;
            }
        }
    }
}

TEST(Encode, ColourPalettesAreRefusedBeforeAnyByteIsWritten)
{
    LmImage source;
    source.Create(4, 4, 8);
    source.SetStdPalette();
    LmMemFile out;
    out.Open();
    EXPECT_FALSE(source.Encode(&out, LMIMAGE_FORMAT_JPG));
    EXPECT_STREQ(source.GetLastError(), "JPEG can save only RGB or GreyScale images");
    EXPECT_EQ(out.Size(), 0);
}

// A stream that takes nothing fails the save with libjpeg's message, also when the EXIF block of
// the file read before is put in front of the image data.
TEST(Encode, AFailingStreamFailsTheSave)
{
    for (bool withExif : {false, true}) {
        LmImageJPG jpg;
        LmIOFile in;
        ASSERT_TRUE(in.Open(JpegPath(withExif ? "exif_le.jpg" : "baseline.jpg").c_str(), "rb"));
        ASSERT_TRUE(jpg.Decode(&in)) << jpg.GetLastError();
        ASSERT_EQ(jpg.m_exifinfo.IsExif, withExif);
        fixtures::RefusingStream refusing;
        ASSERT_TRUE(refusing.Open());
        EXPECT_FALSE(jpg.Encode(&refusing)) << withExif;
        EXPECT_STREQ(jpg.GetLastError(), "Output file write error --- out of disk space?") << withExif;
    }
}

// ---- Bad input --------------------------------------------------------------------------------

// A 3 x 2 image with a marker pixel, so that any change of the caller's image shows.
void MakeMarked(LmImage& image)
{
    image.Create(3, 2, 24, LMIMAGE_FORMAT_BMP);
    image.Clear(0);
    image.SetPixelColor(2, 1, RGBQUAD{1, 2, 3, 0});
}

void ExpectUnchanged(LmImage& image)
{
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
    EXPECT_EQ(image.GetPixelColor(2, 1, false).rgbRed, 3);
}

Bytes WithFrameSize(Bytes jpeg, uint16_t width, uint16_t height)
{
    const Frame frame = FrameOf(jpeg);
    for (size_t at = 2; at + 9 < jpeg.size(); at++) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == frame.marker) {
            jpeg[at + 5] = BYTE(height >> 8);
            jpeg[at + 6] = BYTE(height);
            jpeg[at + 7] = BYTE(width >> 8);
            jpeg[at + 8] = BYTE(width);
            break;
        }
    }
    return jpeg;
}

struct ErrorCase {
    const char* name;
    Bytes data;
    const char* message;
};

TEST(DecodeErrors, ExplainAndLeaveTheCallerUnchanged)
{
    const Bytes baseline = fixtures::ReadBytes(JpegPath("baseline.jpg"));
    const Bytes progressive = fixtures::ReadBytes(JpegPath("progressive.jpg"));
    // Without the pixel limit, the size checks behind it answer.
    const fixtures::ScopedPixelLimit noLimit(0);
    const ErrorCase cases[] = {
        {"empty", {}, "Empty input file"},
        {"not jpeg", {'B', 'M', 0, 0, 0, 0}, "Not a JPEG file: starts with 0x42 0x4d"},
        {"headers only", Bytes(baseline.begin(), baseline.begin() + 20), "JPEG datastream contains no image"},
        {"gigapixels declared by a small file", WithFrameSize(baseline, 65500, 65500),
         "JPEG file too short for its dimensions"},
        {"progressive gigapixels declared by a small file", WithFrameSize(progressive, 65500, 65500),
         "JPEG file too short for its dimensions"},
        {"zero width", WithFrameSize(baseline, 0, 8), "Empty JPEG image (DNL not supported)"},
        {"too many scans", fixtures::ReadBytes(fixtures::Path("damaged/jpeg_many_scans.jpg")),
         "Too many scans in JPEG file"},
    };
    for (const ErrorCase& c : cases) {
        LmImage image;
        MakeMarked(image);
        EXPECT_FALSE(fixtures::Decode(image, c.data, LMIMAGE_FORMAT_JPG)) << c.name;
        EXPECT_STREQ(image.GetLastError(), c.message) << c.name;
        ExpectUnchanged(image);
    }
}

TEST(DecodeErrors, CancelStopsWithoutAMessage)
{
    LmImageJPG jpg;
    jpg.SetEscape(1);
    LmIOFile file;
    ASSERT_TRUE(file.Open(JpegPath("progressive.jpg").c_str(), "rb"));
    EXPECT_FALSE(jpg.Decode(&file));
    EXPECT_STREQ(jpg.GetLastError(), "");
}

// Every prefix of a file (each stage of its headers and scans) and random damage to the scan data
// either decodes the full size, with libjpeg's stand-in for the lost part, or fails with a text.
TEST(DecodeErrors, TruncatedAndCorruptFilesNeverCrash)
{
    for (const char* name : {"progressive.jpg", "exif_le.jpg", "arithmetic.jpg", "restart.jpg"}) {
        const Bytes file = fixtures::ReadBytes(JpegPath(name));
        for (size_t length = 0; length < file.size(); length++) {
            LmImage image;
            MakeMarked(image);
            const Bytes prefix(file.begin(), file.begin() + length);
            if (fixtures::Decode(image, prefix, LMIMAGE_FORMAT_JPG)) {
                EXPECT_EQ(image.GetWidth(), 16u) << name << " cut at " << length;
            } else {
                EXPECT_STRNE(image.GetLastError(), "") << name << " cut at " << length;
                ExpectUnchanged(image);
            }
        }
        Bytes corrupt = file;
        for (size_t at = corrupt.size() / 2; at + 2 < corrupt.size(); at += 7) corrupt[at] ^= 0x5A;
        LmImage image;
        if (!fixtures::Decode(image, corrupt, LMIMAGE_FORMAT_JPG)) {
            EXPECT_STRNE(image.GetLastError(), "") << name;
        }
    }
}

}  // namespace
