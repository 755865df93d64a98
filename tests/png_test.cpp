// The PNG codec: files written by Pillow and ImageMagick decoded as ImageMagick decodes them,
// transparency and background mapping, resolution, interlacing, round trips of every depth and
// option, the writer's palette rules, and damaged input.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "formats/png.h"
#include "lmimage.h"
#include "support/fixtures.h"
#include "support/oracle.h"

namespace {

using oracle::Alpha;

std::string PngFixture(const std::string& name) { return fixtures::Path("png/" + name); }

// ---- Decoding files made by other programs ------------------------------------------------------

struct DecodeCase {
    // Relative to the png fixture directory, with a .pam oracle of the same name beside it.
    const char* file;
    WORD bpp;
    // Plane and Palette also say which alpha store the decoded image must have; any other value
    // requires neither.
    Alpha alpha;
    int tolerance;  // 16-bit samples: we keep the high byte, ImageMagick rounds
    // The decoder reports interlacing as PNG codec option 1, and 0 otherwise.
    bool interlaced;
};

class Decoded : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoded, MatchesImageMagick)
{
    // The table shows how depths are widened. 2-bit files come back at 4 bits and 16-bit samples
    // at 8 bits per channel. Grey with alpha stays 8-bit grey at 8-bit samples but becomes 24-bit
    // colour at 16 bits.
    const DecodeCase& c = GetParam();
    const std::string path = PngFixture(c.file);
    LmImage image;
    ASSERT_TRUE(image.Load(path.c_str(), LMIMAGE_FORMAT_PNG)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_PNG});
    EXPECT_EQ(image.GetBpp(), c.bpp);
    EXPECT_EQ(image.AlphaIsValid(), c.alpha == Alpha::Plane);
    EXPECT_EQ(image.AlphaPaletteIsEnabled(), c.alpha == Alpha::Palette);
    EXPECT_EQ(image.GetCodecOption(LMIMAGE_FORMAT_PNG), c.interlaced ? 1u : 0u);
    // The oracle path replaces the last four characters, .png, with .pam.
    const std::string oracle = path.substr(0, path.size() - 4) + ".pam";
    oracle::ExpectMatches(image, oracle::Read(oracle), c.alpha, c.tolerance);
}

// clang-format off
const DecodeCase kDecodeCases[] = {
    {"gray1.png",       1,  Alpha::Ignored,    0, false},
    {"gray2.png",       4,  Alpha::Ignored,    0, false},
    {"gray4.png",       4,  Alpha::Ignored,    0, false},
    {"gray8.png",       8,  Alpha::Ignored,    0, false},
    {"gray16.png",      8,  Alpha::Ignored,    1, false},
    {"pal1.png",        1,  Alpha::Ignored,    0, false},
    {"pal2.png",        4,  Alpha::Ignored,    0, false},
    {"pal4.png",        4,  Alpha::Ignored,    0, false},
    {"pal8.png",        8,  Alpha::Ignored,    0, false},
    {"pal8_alpha.png",  8,  Alpha::Palette,    0, false},
    {"rgb8.png",        24, Alpha::Ignored,    0, false},
    {"rgb16.png",       24, Alpha::Ignored,    1, false},
    {"rgb_bkgd.png",    24, Alpha::Ignored,    0, false},
    {"phys300.png",     24, Alpha::Ignored,    0, false},
    {"rgba8.png",       24, Alpha::Plane,      0, false},
    {"rgba16.png",      24, Alpha::Plane,      1, false},
    {"ga16.png",        24, Alpha::Plane,      1, false},
    // Grey + alpha with 8-bit samples stays grey, with an alpha plane; colour keys become the
    // transparent index or colour. Nothing is composited.
    {"ga8.png",         8,  Alpha::Plane,      0, false},
    {"ga8_bkgd.png",    8,  Alpha::Plane,      0, false},
    {"gray_trns.png",   8,  Alpha::Shown,      0, false},
    {"rgb_trns.png",    24, Alpha::Shown,      0, false},
    {"rgb8_adam7.png",  24, Alpha::Ignored,    0, true},
    {"rgba8_adam7.png", 24, Alpha::Plane,      0, true},
    {"pal2_adam7.png",  4,  Alpha::Ignored,    0, true},
    {"gray1_adam7.png", 1,  Alpha::Ignored,    0, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Png, Decoded, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             // Test names drop the extension, so gray1.png becomes gray1. gtest
                             // accepts only letters, digits and underscores, and these file names
                             // keep to them.
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(DecodePng, SingleFullyTransparentEntryBecomesTheTransparentIndex)
{
    // A palette with one fully transparent entry is held as a transparent index rather than as
    // palette alpha.
    LmImage image;
    ASSERT_TRUE(image.Load(PngFixture("pal8_trns0.png").c_str(), LMIMAGE_FORMAT_PNG));
    EXPECT_EQ(image.GetTransIndex(), 0);
    EXPECT_FALSE(image.AlphaPaletteIsEnabled());
    EXPECT_FALSE(image.AlphaPaletteIsValid());
}

TEST(DecodePng, ResolutionInPixelsPerMetreBecomesDpi)
{
    // 300 dpi is 11811.02 pixels per metre, so the file holds only an approximation, which must
    // convert back to exactly 300.
    LmImage image;
    ASSERT_TRUE(image.Load(PngFixture("phys300.png").c_str(), LMIMAGE_FORMAT_PNG));
    EXPECT_EQ(image.GetXDPI(), 300);
    EXPECT_EQ(image.GetYDPI(), 300);
}

// The file's bKGD chunk becomes the background colour of an image with transparency.
TEST(DecodePng, TransparentFilesKeepTheirBackgroundColour)
{
    // 0x5a is 90, so both grey-with-alpha files carry the same grey background.
    const struct {
        const char* file;
        BYTE red, green, blue;
    } cases[] = {
        {"rgba16.png", 255, 255, 255},
        {"transparent/alpha_ga8.png", 90, 90, 90},
        {"ga8_bkgd.png", 0x5a, 0x5a, 0x5a},
    };
    for (const auto& c : cases) {
        LmImage image;
        ASSERT_TRUE(image.Load(PngFixture(c.file).c_str(), LMIMAGE_FORMAT_PNG)) << c.file;
        const RGBQUAD background = image.GetTransColor();
        EXPECT_EQ(background.rgbRed, c.red) << c.file;
        EXPECT_EQ(background.rgbGreen, c.green) << c.file;
        EXPECT_EQ(background.rgbBlue, c.blue) << c.file;
    }
}

// ---- Transparency of every colour type and depth -------------------------------------------------

// How the decoded image holds the file's transparency.
enum class Held { AlphaPlane, TransparentIndex, PaletteAlpha };

struct TransparentCase {
    const char* file;  // in png/transparent
    WORD bpp;
    Held held;
    // -1 where the decoded image has no transparent index.
    long transIndex;
    int tolerance;  // 16-bit samples: we keep the high byte, ImageMagick's oracles round
    // A 16-bit key that a pixel differs from only in its low byte: the header read tells the
    // transparent index of the common case, the pixels make it an alpha plane.
    bool keyKeptAsAlpha = false;
};

class Transparent : public testing::TestWithParam<TransparentCase> {};

void ExpectHeld(LmImage& image, const TransparentCase& c)
{
    // The expected store is checked both ways: plane and palette alpha flags must each match held,
    // and the transparent index must match, -1 meaning none.
    EXPECT_EQ(image.GetBpp(), c.bpp);
    EXPECT_EQ(image.AlphaIsValid(), c.held == Held::AlphaPlane);
    EXPECT_EQ(image.AlphaPaletteIsEnabled(), c.held == Held::PaletteAlpha);
    EXPECT_EQ(image.GetTransIndex(), c.transIndex);
}

// Decoded, and decoded again after a round trip through the writer, the file shows the
// transparency and colours that Pillow (or, where Pillow falls short, ImageMagick) decodes.
TEST_P(Transparent, KeepsItsTransparencyThroughARoundTrip)
{
    const TransparentCase& c = GetParam();
    const std::string path = PngFixture(std::string("transparent/") + c.file);
    const oracle::Image want = oracle::Read(path.substr(0, path.size() - 4) + ".pam");
    LmImage image;
    ASSERT_TRUE(image.Load(path.c_str(), LMIMAGE_FORMAT_PNG)) << image.GetLastError();
    ExpectHeld(image, c);
    oracle::ExpectMatches(image, want, Alpha::Shown, c.tolerance);

    LmImage::HeaderInfo header{};
    // The header read reports depth alone for the 16-bit near-key files, so alpha and index are
    // compared only when the pixels cannot change the answer.
    ASSERT_TRUE(LmImage().LoadHeader(path.c_str(), LMIMAGE_FORMAT_PNG, header));
    EXPECT_EQ(header.bpp, c.bpp);
    if (!c.keyKeptAsAlpha) {
        EXPECT_EQ(header.alpha, c.held == Held::AlphaPlane);
        EXPECT_EQ(header.transIndex, c.transIndex);
    }

    // Re-encoding the decoded image must give back the same oracle pixels, whichever store held
    // the transparency.
    const fixtures::Bytes bytes = fixtures::Encode(image, LMIMAGE_FORMAT_PNG);
    LmImage again;
    ASSERT_TRUE(fixtures::Decode(again, bytes, LMIMAGE_FORMAT_PNG)) << again.GetLastError();
    oracle::ExpectMatches(again, want, Alpha::Shown, c.tolerance);
}

// clang-format off
const TransparentCase kTransparentCases[] = {
    {"trns_gray1.png",      1,  Held::TransparentIndex, 1,  0},
    {"trns_gray2.png",      4,  Held::TransparentIndex, 3,  0},
    {"trns_gray4.png",      4,  Held::TransparentIndex, 11, 0},
    {"trns_gray8.png",      8,  Held::TransparentIndex, 27, 0},
    // A pixel differs from the 16-bit key only in its low byte: it must stay opaque, so the key
    // stays an alpha plane.
    {"trns_gray16.png",     8,  Held::AlphaPlane,       -1, 1, true},
    {"trns_rgb8.png",       24, Held::TransparentIndex, 0,  0},
    {"trns_rgb16.png",      24, Held::TransparentIndex, 0,  1},
    {"trns_rgb16_near.png", 24, Held::AlphaPlane,       -1, 1, true},
    {"alpha_ga8.png",       8,  Held::AlphaPlane,       -1, 0},
    {"alpha_ga8_adam7.png", 8,  Held::AlphaPlane,       -1, 0},
    {"alpha_ga16.png",      24, Held::AlphaPlane,       -1, 1},
    {"alpha_rgba8.png",     24, Held::AlphaPlane,       -1, 0},
    {"alpha_rgba16.png",    24, Held::AlphaPlane,       -1, 1},
    {"trns_pal1.png",       1,  Held::TransparentIndex, 0,  0},
    {"trns_pal2.png",       4,  Held::PaletteAlpha,     -1, 0},
    {"trns_pal4.png",       4,  Held::PaletteAlpha,     -1, 0},
    {"trns_pal8.png",       8,  Held::PaletteAlpha,     -1, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Png, Transparent, testing::ValuesIn(kTransparentCases),
                         [](const testing::TestParamInfo<TransparentCase>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(DecodePng, DetectedAmongTheFormats)
{
    LmImage image;
    // Asking for BMP still loads the file and reports PNG, so the requested format does not bind
    // the decoder.
    ASSERT_TRUE(image.Load(PngFixture("rgb8.png").c_str(), LMIMAGE_FORMAT_BMP)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_PNG});
}

// Escape, -1 (dimensions only) included, cancels after the header: nothing reaches the caller.
TEST(DecodePng, EscapeCancels)
{
    const fixtures::Bytes bytes = fixtures::ReadBytes(PngFixture("rgb8.png"));
    // A positive escape and -1 both cancel once the header is read.
    for (long escape : {1L, -1L}) {
        // Starting from a 5 x 5 BMP makes any change by the failed decode visible.
        LmImage image(5, 5, 8, LMIMAGE_FORMAT_BMP);
        image.SetEscape(escape);
        EXPECT_FALSE(fixtures::Decode(image, bytes, LMIMAGE_FORMAT_PNG));
        EXPECT_STREQ(image.GetLastError(), "Cancelled");
        EXPECT_EQ(image.GetWidth(), 5u);
        EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
    }
}

// ---- Round trips ---------------------------------------------------------------------------------

// A 13 x 6 image of the given depth with every pixel different where the depth allows.
LmImage Pattern(DWORD bpp, bool alpha)
{
    // Palette entry i gets red 3i, green 255 - i and blue 7i, each wrapping in a byte. Pixels take
    // index (5x + 3y) mod the palette size. True colour gives blue 19x, green 40y and red xy. The
    // largest values, 19 * 12 = 228 and 40 * 5 = 200, fit a byte, so each column has its own blue
    // and each row its own green.
    LmImage image(13, 6, bpp, 0);
    if (bpp <= 8) {
        const DWORD colours = image.GetNumColors();
        for (DWORD i = 0; i < colours; i++) {
            image.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i),
                                  static_cast<BYTE>(i * 7));
        }
    }
    for (long y = 0; y < 6; y++) {
        for (long x = 0; x < 13; x++) {
            if (bpp <= 8) {
                image.SetPixelIndex(x, y, static_cast<BYTE>((x * 5 + y * 3) % image.GetNumColors()));
            } else {
                image.SetPixelColor(x, y, RGBQUAD{static_cast<BYTE>(x * 19), static_cast<BYTE>(y * 40),
                                                  static_cast<BYTE>(x * y), 0});
            }
        }
    }
    if (alpha) {
        image.AlphaCreate();
        for (long y = 0; y < 6; y++) {
            // Alpha is 20x + y, from 0 up to 12 * 20 + 5 = 245, so no value wraps.
            for (long x = 0; x < 13; x++) image.AlphaSet(x, y, static_cast<BYTE>(x * 20 + y));
        }
    }
    return image;
}

fixtures::Bytes EncodePng(LmImage& image) { return fixtures::Encode(image, LMIMAGE_FORMAT_PNG); }

void ExpectSamePixels(LmImage& a, LmImage& b)
{
    // Colour is compared with the alpha flag off and alpha separately through AlphaGet; the first
    // mismatch stops the check with its coordinates.
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    for (long y = 0; y < static_cast<long>(a.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(a.GetWidth()); x++) {
            const RGBQUAD p = a.GetPixelColor(x, y, false);
            const RGBQUAD q = b.GetPixelColor(x, y, false);
            ASSERT_TRUE(p.rgbRed == q.rgbRed && p.rgbGreen == q.rgbGreen && p.rgbBlue == q.rgbBlue)
                << "at " << x << "," << y;
            ASSERT_EQ(a.AlphaGet(x, y), b.AlphaGet(x, y)) << "at " << x << "," << y;
        }
    }
}

struct RoundTripCase {
    DWORD bpp;
    bool alpha;
    DWORD interlace;
    WORD decodedBpp;  // an indexed image with alpha comes back as RGBA
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, KeepsPixelsAlphaAndOptions)
{
    const RoundTripCase& c = GetParam();
    LmImage original = Pattern(c.bpp, c.alpha);
    original.SetCodecOption(c.interlace, LMIMAGE_FORMAT_PNG);
    // Different x and y resolutions show up a writer or reader that swaps the axes.
    original.SetXDPI(150);
    original.SetYDPI(72);
    const fixtures::Bytes bytes = EncodePng(original);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, bytes, LMIMAGE_FORMAT_PNG)) << decoded.GetLastError();
    EXPECT_EQ(decoded.GetBpp(), c.decodedBpp);
    EXPECT_EQ(decoded.AlphaIsValid(), c.alpha);
    EXPECT_EQ(decoded.GetCodecOption(LMIMAGE_FORMAT_PNG), c.interlace);
    EXPECT_EQ(decoded.GetXDPI(), 150);
    EXPECT_EQ(decoded.GetYDPI(), 72);
    ExpectSamePixels(original, decoded);
}

// Every depth is tried both plain and interlaced. Only the 8-bit image with an alpha plane changes
// depth, coming back as 24-bit.
INSTANTIATE_TEST_SUITE_P(Png, RoundTrip,
                         testing::Values(RoundTripCase{1, false, 0, 1}, RoundTripCase{1, false, 1, 1},
                                         RoundTripCase{4, false, 0, 4}, RoundTripCase{4, false, 1, 4},
                                         RoundTripCase{8, false, 0, 8}, RoundTripCase{8, false, 1, 8},
                                         RoundTripCase{24, false, 0, 24}, RoundTripCase{24, false, 1, 24},
                                         RoundTripCase{24, true, 0, 24}, RoundTripCase{24, true, 1, 24},
                                         RoundTripCase{8, true, 0, 24}));

// Tall true-colour images are sampled to choose the deflate strategy (runs only for photographs,
// the full match search for drawings); whichever is chosen, the pixels come back unchanged.
TEST(EncodePng, TallImagesRoundTripWithEitherDeflateStrategy)
{
    struct Case {
        const char* name;
        bool noisy;  // soft gradient and noise, like a photograph; else a repeating drawing
        bool alpha;
        DWORD interlace;
    };
    for (const Case& c : {Case{"photograph", true, false, 0}, Case{"drawing", false, false, 0},
                          Case{"photograph with alpha, interlaced", true, true, 1}}) {
        LmImage original(48, 600, 24, 0);
        // A fixed seed gives the same noise on every run. Each call advances a linear congruential
        // step and keeps bits 24 to 26, giving noise from 0 to 7.
        uint32_t seed = 7;
        const auto noise = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 24) & 7);
        };
        for (long y = 0; y < 600; y++) {
            for (long x = 0; x < 48; x++) {
                const RGBQUAD colour = c.noisy ? RGBQUAD{BYTE(x * 4 + noise()), BYTE(y / 3 + noise()), BYTE(90 + noise()), 0}
                                               : RGBQUAD{BYTE((x % 7) * 30), BYTE((y % 11) * 20), BYTE(x == y % 48 ? 255 : 0), 0};
                original.SetPixelColor(x, y, colour);
            }
        }
        if (c.alpha) {
            original.AlphaCreate();
            for (long y = 0; y < 600; y++) {
                for (long x = 0; x < 48; x++) original.AlphaSet(x, y, static_cast<BYTE>(x * 5 + y));
            }
        }
        original.SetCodecOption(c.interlace, LMIMAGE_FORMAT_PNG);
        LmImage decoded;
        ASSERT_TRUE(fixtures::Decode(decoded, EncodePng(original), LMIMAGE_FORMAT_PNG)) << c.name;
        // The trace names the case in any failure reported by ExpectSamePixels.
        SCOPED_TRACE(c.name);
        ExpectSamePixels(original, decoded);
    }
}

TEST(EncodePng, AlphaIsScaledByTheOverallOpacity)
{
    LmImage image = Pattern(24, true);
    // At (12, 5) the plane holds 12 * 20 + 5 = 245. The writer stores it scaled by the opacity:
    // 245 * 128 / 255 = 122 in integer arithmetic. The caller's plane keeps 245.
    image.AlphaSetMax(128);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, EncodePng(image), LMIMAGE_FORMAT_PNG));
    EXPECT_EQ(decoded.AlphaGet(12, 5), image.AlphaGet(12, 5) * 128 / 255);
}

TEST(EncodePng, PaletteAlphaBytesTravelInTheTransparencyChunk)
{
    LmImage image = Pattern(8, false);
    for (DWORD i = 0; i < 256; i++) {
        const RGBQUAD c = image.GetPaletteColor(static_cast<BYTE>(i));
        // Each entry's alpha is i + 1, which wraps to 0 for entry 255.
        image.SetPaletteColor(static_cast<BYTE>(i), c.rgbRed, c.rgbGreen, c.rgbBlue, static_cast<BYTE>(i + 1));
    }
    image.AlphaPaletteEnable(true);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, EncodePng(image), LMIMAGE_FORMAT_PNG));
    EXPECT_TRUE(decoded.AlphaPaletteIsEnabled());
    for (long x = 0; x < 13; x++) EXPECT_EQ(decoded.GetPixelColor(x, 2).rgbReserved, image.GetPixelColor(x, 2).rgbReserved);
}

// The transparent entry is moved to index 0 in the caller's image, which keeps its look.
TEST(EncodePng, TransparentIndexIsWrittenAsEntryZero)
{
    LmImage image = Pattern(8, false);
    image.SetTransIndex(5);
    const RGBQUAD five = image.GetPaletteColor(5);
    // Pattern's pixel (1, 0) has index 5 * 1 = 5, so it is a pixel whose entry moves.
    const RGBQUAD before = image.GetPixelColor(1, 0);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, EncodePng(image), LMIMAGE_FORMAT_PNG));
    // Encoding changes the caller's image: entry 5 now sits at index 0 and is the transparent
    // index. The pixels follow it, so (1, 0) still shows entry 5's colour.
    EXPECT_EQ(image.GetTransIndex(), 0);
    EXPECT_EQ(image.GetPaletteColor(0).rgbRed, five.rgbRed);
    EXPECT_EQ(image.GetPixelColor(1, 0).rgbRed, before.rgbRed);
    EXPECT_EQ(decoded.GetTransIndex(), 0);
    EXPECT_EQ(decoded.GetPaletteColor(0).rgbGreen, five.rgbGreen);
    ExpectSamePixels(image, decoded);
}

TEST(EncodePng, TransparentColourOfATrueColourImageBecomesAlpha)
{
    LmImage image = Pattern(24, false);
    // The key is pixel (3, 2). Blue is unique per column and green per row, so no other pixel
    // shares its colour, and only (3, 2) may come back with alpha 0.
    const RGBQUAD key = image.GetPixelColor(3, 2);
    image.SetTransColor(key);
    image.SetTransIndex(0);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, EncodePng(image), LMIMAGE_FORMAT_PNG));
    ASSERT_TRUE(decoded.AlphaIsValid());
    EXPECT_EQ(decoded.AlphaGet(3, 2), 0);
    EXPECT_EQ(decoded.AlphaGet(4, 2), 255);
    // The key becomes alpha only in the encoded file; the caller's image gains no plane.
    EXPECT_FALSE(image.AlphaIsValid());
}

// Number of palette entries in the PLTE chunk of a PNG file.
size_t PaletteEntries(const fixtures::Bytes& png)
{
    // Chunks follow the 8-byte signature. Each is a big-endian length, a 4-byte type, the data and
    // a 4-byte CRC, so the next chunk starts 12 + length further on. Returns 0 if no PLTE is
    // found.
    for (size_t pos = 8; pos + 8 <= png.size();) {
        const size_t length = size_t{png[pos]} << 24 | size_t{png[pos + 1]} << 16 | size_t{png[pos + 2]} << 8 | png[pos + 3];
        if (std::memcmp(&png[pos + 4], "PLTE", 4) == 0) return length / 3;
        pos += 12 + length;
    }
    return 0;
}

TEST(EncodePng, SmallImagesWriteOnlyThePaletteEntriesTheyUse)
{
    for (DWORD side : {100u, 300u}) {
        LmImage image(side, side, 8, 0);
        image.SetGrayPalette();
        for (long y = 0; y < static_cast<long>(side); y++) {
            // Only indices 0 to 9 appear, though the gray palette has 256 entries.
            for (long x = 0; x < static_cast<long>(side); x++) image.SetPixelIndex(x, y, static_cast<BYTE>((x + y) % 10));
        }
        // The 100 x 100 image writes just its 10 used entries; the 300 x 300 one writes the whole
        // palette.
        EXPECT_EQ(PaletteEntries(EncodePng(image)), side == 100 ? 10u : 256u) << side;
    }
}

TEST(EncodePng, FailuresAreReported)
{
    LmImage empty;
    BYTE* buffer = nullptr;
    long size = 0;
    // Each failure must return false and leave its message in GetLastError.
    EXPECT_FALSE(empty.Encode(buffer, size, LMIMAGE_FORMAT_PNG));
    EXPECT_STREQ(empty.GetLastError(), "null image!!!");

    LmImage image = Pattern(24, false);
    EXPECT_FALSE(image.Encode(static_cast<LmFile*>(nullptr), LMIMAGE_FORMAT_PNG));
    EXPECT_STREQ(image.GetLastError(), "null file handler");

    fixtures::RefusingStream refusing;
    refusing.Open();
    EXPECT_FALSE(image.Encode(&refusing, LMIMAGE_FORMAT_PNG));
    EXPECT_STREQ(image.GetLastError(), "Error saving PNG file");
}

// ---- Damaged input -------------------------------------------------------------------------------

uint32_t Crc(const BYTE* data, size_t n)
{
    // CRC-32 as PNG chunks use it, over the reflected polynomial 0xEDB88320. 0u - (crc & 1) is all
    // ones when the low bit is set and 0 otherwise, so the polynomial is applied without a branch.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBe32(BYTE* p, uint32_t v)
{
    // PNG stores its lengths, sizes and CRCs big-endian.
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

// rgb8.png is signature, IHDR (33 bytes), then IDAT at offset 33.
constexpr size_t kIdat = 33;

fixtures::Bytes Damaged(const std::string& kind)
{
    fixtures::Bytes png = fixtures::ReadBytes(PngFixture("rgb8.png"));
    // Cutting at 20 bytes ends the file inside IHDR, 4 bytes into its width.
    if (kind == "truncated in the header") png.resize(20);
    if (kind == "truncated in the pixels") png.resize(png.size() - 30);
    // The IDAT length field is set just under 2^31, far more than the file holds.
    if (kind == "absurd chunk length") PutBe32(&png[kIdat], 0x7FFFFFF0u);
    if (kind == "corrupt zlib data") {
        // Damage the compressed data but keep the chunk's checksum right, so that inflate sees it.
        const size_t length = size_t{png[kIdat + 2]} << 8 | png[kIdat + 3];
        // The length is taken from its low two bytes only, so the IDAT of rgb8.png must be under
        // 65536 bytes. Damage starts 2 bytes into the data, past the zlib header, and flips every
        // third byte.
        for (size_t i = kIdat + 8 + 2; i < kIdat + 8 + length; i += 3) png[i] ^= 0x5A;
        // The CRC covers the type and the data, length + 4 bytes from kIdat + 4, and sits right
        // after the data.
        PutBe32(&png[kIdat + 8 + length], Crc(&png[kIdat + 4], length + 4));
    }
    if (kind == "gigapixels declared by a small file" || kind == "dimensions beyond the reader's limit") {
        // 60000 x 60000 is 3.6 billion pixels, far beyond what the file's bytes could describe.
        // 2000000 is turned down while IHDR itself is read.
        const uint32_t side = kind == "gigapixels declared by a small file" ? 60000 : 2000000;
        // Width and height sit at 16 and 20, after the signature, length and type. IHDR's 13 data
        // bytes end at 29, where its CRC over type and data, 17 bytes from 12, is written.
        PutBe32(&png[16], side);
        PutBe32(&png[20], side);
        PutBe32(&png[29], Crc(&png[12], 17));
    }
    return png;
}

struct DamageCase {
    const char* kind;
    const char* error;
};

class DamagedPng : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPng, FailsWithAReasonAndLeavesTheCallerAlone)
{
    const fixtures::Bytes png = Damaged(GetParam().kind);
    // Without the pixel limit, the size checks behind it answer.
    const fixtures::ScopedPixelLimit noLimit(0);
    // A 3 x 2 BMP beforehand shows whether the failed decode changed the caller's image.
    LmImage image(3, 2, 24, LMIMAGE_FORMAT_BMP);
    EXPECT_FALSE(fixtures::Decode(image, png, LMIMAGE_FORMAT_PNG));
    // The message only has to contain the expected words.
    EXPECT_NE(std::string(image.GetLastError()).find(GetParam().error), std::string::npos) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
}

INSTANTIATE_TEST_SUITE_P(Png, DamagedPng,
                         testing::Values(DamageCase{"truncated in the header", "Read Error"},
                                         DamageCase{"truncated in the pixels", "Read Error"},
                                         DamageCase{"absurd chunk length", "Read Error"},
                                         DamageCase{"corrupt zlib data", "IDAT"},
                                         DamageCase{"gigapixels declared by a small file",
                                                    "PNG file too short for its dimensions"},
                                         DamageCase{"dimensions beyond the reader's limit", "IHDR"}),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             std::string name = info.param.kind;
                             for (char& ch : name) {
                                 // gtest names allow only letters, digits and underscores, so
                                 // spaces and quotes become underscores. The cast to unsigned char
                                 // keeps isalnum defined for any char value.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
