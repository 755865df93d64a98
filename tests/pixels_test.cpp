// Pixel access: background answers outside the image, bit packing at every depth, writes that
// keep their neighbours, blending, transparency tests, the line drawer and the unchecked forms.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "lmimage.h"
#include "support/colours.h"
#include "support/image_access.h"

namespace {

using fixtures::Quad;
using fixtures::SameQuad;

using Probe = fixtures::ImageAccess;

// An indexed image whose entry i is (i, 2i, 3i) with alpha 100 + i, pixel (0, 0) holding index 1.
void FillIndexed(LmImage& img)
{
    for (DWORD i = 0; i < img.GetNumColors(); i++) {
        img.SetPaletteColor(static_cast<BYTE>(i), Quad(BYTE(i), BYTE(2 * i), BYTE(3 * i), BYTE(100 + i)));
    }
    img.Clear(0);
    img.SetPixelIndex(0, 0, 1);
}

// Each case builds a 6 x 4 image, so x = 6 and y = 4 are the first column and row past the edge.
// Without a transparent index an outside read answers with pixel (0, 0). With one, it answers with
// that index and with its palette entry where the index lies inside the palette. A true-colour
// image with an index set answers with the transparent colour.
TEST(OutsideReads, AnswerWithTheBackground)
{
    const RGBQUAD trans = Quad(9, 8, 7);
    const RGBQUAD corner24 = Quad(40, 50, 60);
    const struct {
        const char* name;
        DWORD bpp;
        long transIndex;
        BYTE expectedIndex;
        RGBQUAD expectedColour;
    } cases[] = {
        {"8-bit, no transparency: pixel (0,0)", 8, -1, 1, Quad(1, 2, 3, 101)},
        {"8-bit, transparent index 5", 8, 5, 5, Quad(5, 10, 15, 105)},
        {"4-bit, transparent index 15", 4, 15, 15, Quad(15, 30, 45, 115)},
        {"1-bit, no transparency", 1, -1, 1, Quad(1, 2, 3, 101)},
        {"1-bit, transparent index beyond the palette", 1, 7, 7, trans},
        {"24-bit, no transparency: pixel (0,0)", 24, -1, 0, corner24},
        {"24-bit, transparent index set: transparent colour", 24, 0, 0, trans},
    };
    // The last pair checks that the bounds test holds on the most extreme coordinates a long can
    // take.
    const std::pair<long, long> outside[] = {{-1, 0}, {0, -1}, {6, 0}, {0, 4}, {LONG_MIN, LONG_MAX}};
    for (const auto& c : cases) {
        LmImage img(6, 4, c.bpp);
        if (img.IsIndexed()) {
            FillIndexed(img);
        } else {
            img.Clear(0);
            img.SetPixelColor(0, 0, corner24);
        }
        // An index of -1 means no transparent index. The transparent colour is set in every case,
        // but only the index and the palette size decide whether an outside read returns it: index
        // 7 of a two-entry 1-bit palette does.
        img.SetTransIndex(c.transIndex);
        img.SetTransColor(trans);
        for (const auto& [x, y] : outside) {
            EXPECT_EQ(img.GetPixelIndex(x, y), c.expectedIndex) << c.name << " at " << x << "," << y;
            // Even with the alpha flag off, an indexed read carries its palette entry's alpha,
            // such as 101 for entry 1.
            EXPECT_PRED2(SameQuad, img.GetPixelColor(x, y, false), c.expectedColour) << c.name;
        }
    }
}

// With an alpha plane, an outside read takes pixel (0, 0) together with its plane alpha, whichever
// alpha flag the read is given.
TEST(OutsideReads, TrueColourCornerCarriesItsAlpha)
{
    LmImage img(3, 3, 24);
    img.Clear(0);
    img.AlphaCreate();
    img.SetPixelColor(0, 0, Quad(1, 2, 3, 77), true);
    EXPECT_PRED2(SameQuad, img.GetPixelColor(3, 0, true), Quad(1, 2, 3, 77));
    EXPECT_PRED2(SameQuad, img.GetPixelColor(3, 0, false), Quad(1, 2, 3, 77)) << "the corner is read with alpha";
}

TEST(EmptyImages, ReadDefaultsAndIgnoreWrites)
{
    // A default-built image and one given only dimensions through MakeDimensionsOnly, which still
    // reports IsValid false, must both behave as empty.
    Probe empty;
    Probe dimsOnly;
    dimsOnly.MakeDimensionsOnly(5, 5, 8, 256);
    for (Probe* img : {&empty, &dimsOnly}) {
        img->SetTransColor(Quad(1, 2, 3));
        EXPECT_EQ(img->GetPixelIndex(0, 0), 0);
        EXPECT_PRED2(SameQuad, img->GetPixelColor(0, 0, true), Quad(1, 2, 3));
        // The gray of an empty image is that of the transparent colour: red 3, green 2 and blue 1
        // give (918 + 1202 + 117) >> 10 = 2237 >> 10 = 2.
        EXPECT_EQ(img->GetPixelGray(1, 1), (306 * 3 + 601 * 2 + 117 * 1) >> 10);
        // Setting a transparent index on an empty image changes none of the answers: index 0, the
        // transparent colour, and no pixel transparent.
        img->SetTransIndex(3);
        EXPECT_EQ(img->GetPixelIndex(0, 0), 0);
        EXPECT_PRED2(SameQuad, img->GetPixelColor(0, 0, true), Quad(1, 2, 3));
        EXPECT_PRED2(SameQuad, img->GetTransColor(), Quad(1, 2, 3));
        EXPECT_FALSE(img->IsTransparent(0, 0));
        // None of these writes may touch pixel memory or make the image valid; DrawLine takes x0,
        // x1, y0, y1 in that order.
        img->SetPixelIndex(0, 0, 1);
        img->SetPixelColor(0, 0, Quad(1, 1, 1), true);
        img->BlendPixelColor(0, 0, Quad(1, 1, 1), 0.5f, true);
        img->DrawLine(0, 4, 0, 4, RGB(1, 2, 3));
        EXPECT_FALSE(img->IsValid());
    }
}

// Writes a pattern through the checked setters and compares the raw rows, padding included.
TEST(Packing, RowsHoldPixelsAsStored)
{
    // Pixels are packed from the most significant bits of each byte, and every row is padded to a
    // multiple of four bytes. For 9 pixels at 1 bit, 1 0 1 1 0 0 0 1 make 0xB1, and the ninth
    // pixel, 0, clears only the top bit of 0xAA, leaving 0x2A. At 4 bits the value 0x13 is cut to
    // its low nibble 3, so the second byte becomes 0x3A.
    const struct {
        DWORD width;
        DWORD bpp;
        std::vector<BYTE> indices;  // row 0, left to right
        std::vector<BYTE> row;      // its stored bytes, padding left at the fill value 0xAA
    } cases[] = {
        {9, 1, {1, 0, 1, 1, 0, 0, 0, 1, 0}, {0xB1, 0x2A, 0xAA, 0xAA}},
        {3, 1, {0, 1, 1}, {0x6A, 0xAA, 0xAA, 0xAA}},
        {3, 4, {0x1, 0x2, 0x13}, {0x12, 0x3A, 0xAA, 0xAA}},
        {4, 4, {0xF, 0x0, 0x5, 0xA}, {0xF0, 0x5A, 0xAA, 0xAA}},
        {5, 8, {1, 2, 3, 4, 255}, {1, 2, 3, 4, 255, 0xAA, 0xAA, 0xAA}},
    };
    for (const auto& c : cases) {
        LmImage img(c.width, 2, c.bpp);
        // Filling both rows, padding included, with 0xAA makes every byte a setter must not touch
        // show up unchanged.
        std::memset(img.GetBits(0), 0xAA, img.GetEffWidth() * 2);
        for (DWORD x = 0; x < c.width; x++) img.SetPixelIndex(x, 0, c.indices[x]);
        // The stride is the packed row rounded up to four bytes: 5 pixels at 8 bits take 8 bytes.
        ASSERT_EQ(img.GetEffWidth(), c.row.size());
        EXPECT_EQ(std::vector<BYTE>(img.GetBits(0), img.GetBits(0) + c.row.size()), c.row)
            << c.width << " px at " << c.bpp << " bits";
        EXPECT_EQ(img.GetBits(1)[0], 0xAA) << "row 1 untouched";
        // At 8 bits (1u << 8) - 1 is 255, so the mask keeps the whole byte; at lower depths it
        // drops the bits the setter discards.
        const BYTE mask = static_cast<BYTE>((1u << c.bpp) - 1);
        for (DWORD x = 0; x < c.width; x++) EXPECT_EQ(img.GetPixelIndex(x, 0), c.indices[x] & mask);
    }

    // Three pixels of 3 bytes fill 9 bytes, padded to a 12-byte row.
    LmImage rgb(3, 2, 24);
    std::memset(rgb.GetBits(0), 0xAA, rgb.GetEffWidth() * 2);
    rgb.SetPixelColor(1, 1, Quad(1, 2, 3));
    // Bytes are stored blue, green, red: RGB(9, 8, 7) lands as 7, 8, 9, and the first argument of
    // Quad lands first.
    rgb.SetPixelColor(2, 1, RGB(9, 8, 7));
    const std::vector<BYTE> row1{0xAA, 0xAA, 0xAA, 1, 2, 3, 7, 8, 9, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(std::vector<BYTE>(rgb.GetBits(1), rgb.GetBits(1) + 12), row1);
    rgb.SetPixelIndex(0, 0, 5);
    EXPECT_EQ(rgb.GetBits(0)[0], 0xAA) << "SetPixelIndex on true colour does nothing";
    // GetPixelIndex on a true-colour image reads 0.
    EXPECT_EQ(rgb.GetPixelIndex(1, 1), 0);
}

// Every pixel written alone must come back and leave the other pixels of its byte alone.
TEST(Packing, NeighboursKeepTheirValues)
{
    // Eleven pixels span more than one byte at each depth, so the last, partly used byte and the
    // byte boundaries are both exercised.
    for (DWORD bpp : {1u, 4u, 8u}) {
        for (BYTE fill : {BYTE{0x00}, BYTE{0xFF}}) {
            LmImage img(11, 3, bpp);
            std::memset(img.GetBits(0), fill, img.GetEffWidth() * 3);
            // The background is whatever the fill reads as, 0 or the depth's all-ones value; the
            // written value is its complement within the depth, so it differs from the background
            // in every bit.
            const BYTE background = img.GetPixelIndex(0, 0);
            const BYTE written = static_cast<BYTE>(~background & ((1u << bpp) - 1));
            for (long x = 0; x < 11; x++) {
                img.SetPixelIndex(x, 1, written);
                for (long other = 0; other < 11; other++) {
                    const BYTE expected = other == x ? written : background;
                    ASSERT_EQ(img.GetPixelIndex(other, 1), expected)
                        << bpp << " bits, fill " << int(fill) << ", wrote x=" << x << " read x=" << other;
                }
                EXPECT_EQ(img.GetPixelIndex(x, 0), background);
                EXPECT_EQ(img.GetPixelIndex(x, 2), background);
                // Restoring the pixel before the next x leaves one written pixel per pass, so the
                // inner loop can expect the background everywhere else.
                img.SetPixelIndex(x, 1, background);
            }
        }
    }
}

TEST(ColourReads, ReservedByteAndBlindForms)
{
    Probe rgb(4, 2, 24);
    rgb.Clear(0);
    rgb.SetPixelColor(2, 1, Quad(10, 20, 30, 99));
    // Without an alpha plane, a read with the alpha flag takes its fourth byte from the
    // transparent colour's reserved byte, 42 here; the 99 given to the write is not kept, and the
    // unchecked read gives 0.
    rgb.SetTransReserved(42);
    EXPECT_PRED2(SameQuad, rgb.GetPixelColor(2, 1, true), Quad(10, 20, 30, 42)) << "no plane: transparent colour's byte";
    EXPECT_PRED2(SameQuad, rgb.BlindGetPixelColor(2, 1), Quad(10, 20, 30, 0));
    // The unchecked pointer of a 24-bit pixel is its row start plus 3 bytes per column: 6 for x =
    // 2.
    EXPECT_EQ(rgb.BlindGetPixelPointer(2, 1), rgb.GetBits(1) + 6);

    rgb.AlphaCreate();
    rgb.SetPixelColor(2, 1, Quad(11, 21, 31, 7), true);
    EXPECT_PRED2(SameQuad, rgb.GetPixelColor(2, 1, true), Quad(11, 21, 31, 7));
    // With a plane, the flag picks between plane alpha 7 and the reserved byte 42, and the
    // unchecked read takes the plane value.
    EXPECT_PRED2(SameQuad, rgb.GetPixelColor(2, 1, false), Quad(11, 21, 31, 42));
    EXPECT_PRED2(SameQuad, rgb.BlindGetPixelColor(2, 1), Quad(11, 21, 31, 7));
    rgb.BlindSetPixelColor(3, 0, Quad(1, 2, 3, 4), true);
    EXPECT_PRED2(SameQuad, rgb.GetPixelColor(3, 0, true), Quad(1, 2, 3, 4));
    // The unchecked write stores red 3, green 2, blue 1, whose gray is 2237 >> 10 = 2.
    EXPECT_EQ(rgb.GetPixelGray(3, 0), (306 * 3 + 601 * 2 + 117 * 1) >> 10);

    Probe indexed(4, 2, 8);
    FillIndexed(indexed);
    // Colour writes on an indexed image store the nearest palette entry; (7, 14, 21) is entry 7
    // exactly.
    indexed.SetPixelColor(1, 1, Quad(7, 14, 21));
    EXPECT_EQ(indexed.GetPixelIndex(1, 1), 7) << "written as the nearest entry";
    EXPECT_PRED2(SameQuad, indexed.GetPixelColor(1, 1, false), Quad(7, 14, 21, 107)) << "palette alpha";
    EXPECT_PRED2(SameQuad, indexed.BlindGetPixelColor(1, 1), Quad(7, 14, 21, 107));
    EXPECT_EQ(indexed.BlindGetPixelIndex(1, 1), 7);
    // Indexed pixels have no per-pixel pointer, so the unchecked pointer read gives null.
    EXPECT_EQ(indexed.BlindGetPixelPointer(1, 1), nullptr);
    // (9, 17, 27) is nearest to entry 9, (9, 18, 27), one step away in a single channel.
    indexed.BlindSetPixelColor(2, 1, Quad(9, 17, 27));
    EXPECT_EQ(indexed.GetPixelIndex(2, 1), 9);
}

// The blend is scaled to a weight w out of 256; the old colour is weighted by 256 - w and the new
// one by w, then shifted right by 8. At 0.25: (100 * 192 + 200 * 64) >> 8 = 32000 >> 8 = 125, and
// (50 * 192 + 255 * 64) >> 8 = 25920 >> 8 = 101. At 0.5: (50 + 255) * 128 >> 8 = 152. Weights
// above 1 act as 1; negative and NaN weights act as 0.
TEST(Blend, WeightsInSteps256)
{
    const RGBQUAD old = Quad(100, 200, 50, 11);
    const RGBQUAD add = Quad(200, 0, 255, 66);
    const struct {
        float blend;
        RGBQUAD expected;
    } cases[] = {
        {0.25f, Quad(125, 150, 101)},  // (o * 192 + c * 64) >> 8
        {0.5f, Quad(150, 100, 152)},
        {0.0f, old},
        {1.0f, add},
        {2.5f, add},   // clamped: no channel wraps around
        {-1.0f, old},
        {std::numeric_limits<float>::quiet_NaN(), old},
    };
    for (const auto& c : cases) {
        LmImage img(2, 2, 24);
        img.AlphaCreate();
        img.SetPixelColor(1, 1, old, true);
        img.BlendPixelColor(1, 1, add, c.blend, true);
        const RGBQUAD got = img.GetPixelColor(1, 1, false);
        EXPECT_EQ(got.rgbBlue, c.expected.rgbBlue) << c.blend;
        EXPECT_EQ(got.rgbGreen, c.expected.rgbGreen) << c.blend;
        EXPECT_EQ(got.rgbRed, c.expected.rgbRed) << c.blend;
        // The plane receives 66 at every weight, including 0 and NaN, where the colour itself
        // stays old.
        EXPECT_EQ(img.AlphaGet(1, 1), 66) << "the plane takes c's unblended alpha";
    }

    LmImage indexed(2, 1, 8);
    FillIndexed(indexed);
    // Half way from entry 20, (20, 40, 60), to (40, 80, 120) is (30, 60, 90), exactly entry 30.
    indexed.SetPixelIndex(1, 0, 20);  // (20, 40, 60)
    indexed.BlendPixelColor(1, 0, Quad(40, 80, 120), 0.5f);
    EXPECT_EQ(indexed.GetPixelIndex(1, 0), 30) << "the blend goes through the nearest index";
}

TEST(Transparency, PerPixel)
{
    LmImage indexed(3, 1, 8);
    FillIndexed(indexed);
    indexed.SetPixelIndex(2, 0, 4);
    EXPECT_FALSE(indexed.IsTransparent(2, 0));
    // An indexed pixel is transparent when its index equals the transparent index.
    indexed.SetTransIndex(4);
    EXPECT_TRUE(indexed.IsTransparent(2, 0));
    EXPECT_FALSE(indexed.IsTransparent(1, 0));
    EXPECT_TRUE(indexed.IsTransparent(-1, 0)) << "outside reads the transparent index";
    // For an indexed image the transparent colour is the palette entry of the transparent index,
    // alpha included.
    EXPECT_PRED2(SameQuad, indexed.GetTransColor(), Quad(4, 8, 12, 104));

    LmImage rgb(3, 1, 24);
    rgb.Clear(0);
    rgb.SetTransColor(Quad(5, 6, 7));
    rgb.SetPixelColor(1, 0, Quad(5, 6, 7));
    // The colour is not enough on its own: a true-colour pixel is transparent only once some
    // transparent index, here 0, is set.
    EXPECT_FALSE(rgb.IsTransparent(1, 0)) << "the colour only counts with a transparent index";
    rgb.SetTransIndex(0);
    EXPECT_TRUE(rgb.IsTransparent(1, 0));
    EXPECT_FALSE(rgb.IsTransparent(0, 0));
    EXPECT_PRED2(SameQuad, rgb.GetTransColor(), Quad(5, 6, 7));

    rgb.AlphaCreate();
    // With a plane, alpha 0 makes a pixel transparent even though its colour differs from the key.
    rgb.AlphaSet(0, 0, 0);
    EXPECT_TRUE(rgb.IsTransparent(0, 0)) << "alpha 0";
    rgb.AlphaSet(0, 0, 1);
    EXPECT_FALSE(rgb.IsTransparent(0, 0));
}

using PixelSet = std::set<std::pair<long, long>>;

// Collects every in-image pixel whose index is nonzero; after Line's clear to 0 these are the
// drawn pixels.
PixelSet SetPixels(LmImage& img)
{
    PixelSet set;
    for (long y = 0; y < long(img.GetHeight()); y++) {
        for (long x = 0; x < long(img.GetWidth()); x++) {
            if (img.GetPixelIndex(x, y)) set.insert({x, y});
        }
    }
    return set;
}

// Clears to index 0 and makes entry 1 white so that a white line lands on a nonzero index. The end
// points run x0, x1, y0, y1, not as point pairs.
PixelSet Line(LmImage& img, int x0, int x1, int y0, int y1)
{
    img.Clear(0);
    img.SetPaletteColor(1, RGB(255, 255, 255));
    img.DrawLine(x0, x1, y0, y1, RGB(255, 255, 255));
    return SetPixels(img);
}

// First case traced: spans 3 across and 1 down, accumulator starting at 3 / 2 = 1. It reaches 3
// after the second pixel, so y steps to 1 from x = 2 on: (0,0) (1,0) (2,1) (3,1). Reversing the
// ends gives the same set. A zero-length line is one pixel. Parts left of x = 0 are dropped, and a
// line wholly outside draws nothing.
TEST(DrawLine, Cases)
{
    const struct {
        int x0, x1, y0, y1;
        PixelSet expected;
    } cases[] = {
        {0, 3, 0, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 0, 1, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 1, 0, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {5, 5, 7, 7, {{5, 7}}},
        {2, 6, 3, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {0, 2, 0, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {-2, 1, 1, 1, {{0, 1}, {1, 1}}},
        {-5, -1, 0, 3, {}},
    };
    LmImage img(8, 8, 1);
    for (const auto& c : cases) {
        EXPECT_EQ(Line(img, c.x0, c.x1, c.y0, c.y1), c.expected) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

// The drawer skips the part of a line outside the image; the pixels must be those of a walk from
// the very first end point.
PixelSet ReferenceLine(long w, long h, long x0, long x1, long y0, long y1)
{
    // The walk steps the longer axis once per iteration, den + 1 pixels in all. It adds the
    // shorter span to an accumulator that starts at half the longer one, and steps the shorter
    // axis each time the accumulator reaches den. Only points inside w x h are kept, so the
    // drawer's clipping must reproduce the rounding of a walk begun at (x0, y0).
    const long dx = std::labs(x1 - x0), dy = std::labs(y1 - y0);
    const long sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    // Equal spans, such as a 45-degree line, walk along x.
    const bool xMajor = dx >= dy;
    const long den = xMajor ? dx : dy, inc = xMajor ? dy : dx;
    long acc = den / 2, x = x0, y = y0;
    PixelSet set;
    for (long i = 0; i <= den; i++) {
        if (x >= 0 && y >= 0 && x < w && y < h) set.insert({x, y});
        acc += inc;
        if (acc >= den) {
            acc -= den;
            (xMajor ? y : x) += xMajor ? sy : sx;
        }
        (xMajor ? x : y) += xMajor ? sx : sy;
    }
    return set;
}

// The end points lie far outside the 23 x 17 image on both sides, so the drawer skips hundreds of
// steps before its first visible pixel and must still land on the same pixels.
TEST(DrawLine, ClippedWalkMatchesTheFullWalk)
{
    const int lines[][4] = {
        {-1000, 37, -503, 19},  {1000, -3, 11, -700},  {-321, 400, 700, -650}, {5, 5, -900, 900},
        {900, -900, 3, 4},      {-77, 20, -13, 50},    {30, -30, -1, 21},      {-999, 998, 997, -996},
    };
    LmImage img(23, 17, 1);
    for (const auto& l : lines) {
        EXPECT_EQ(Line(img, l[0], l[1], l[2], l[3]), ReferenceLine(23, 17, l[0], l[1], l[2], l[3]))
            << l[0] << "," << l[2] << " to " << l[1] << "," << l[3];
    }
}

TEST(DrawLine, ExtremeEndPoints)
{
    LmImage img(10, 10, 8);
    PixelSet diagonal;
    for (long i = 0; i < 10; i++) diagonal.insert({i, i});
    // The spans are INT_MAX - INT_MIN = 4294967295, which does not fit in an int. Equal spans make
    // x equal y at every step, so the visible part is the diagonal. A row at y = 4 fills the row,
    // and a vertical line at x = INT_MAX never enters the image.
    EXPECT_EQ(Line(img, INT_MIN, INT_MAX, INT_MIN, INT_MAX), diagonal);
    EXPECT_EQ(Line(img, INT_MAX, INT_MIN, INT_MAX, INT_MIN), diagonal);
    PixelSet row;
    for (long i = 0; i < 10; i++) row.insert({i, 4});
    EXPECT_EQ(Line(img, INT_MIN, INT_MAX, 4, 4), row);
    EXPECT_EQ(Line(img, INT_MAX, INT_MAX, INT_MIN, INT_MAX), PixelSet{});
}

TEST(DrawLine, SetsAlphaOnRequest)
{
    LmImage img(4, 4, 24);
    img.Clear(0);
    img.AlphaCreate();
    // With the alpha flag, the line writes the colour's fourth byte, 9, into the plane.
    img.DrawLine(0, 3, 2, 2, Quad(1, 2, 3, 9), true);
    img.DrawLine(0, 3, 1, 1, RGB(3, 2, 1));
    EXPECT_EQ(img.AlphaGet(2, 2), 9);
    // The line drawn without the flag reads 255 in the plane. RGB(3, 2, 1) and Quad(1, 2, 3) are
    // the same colour, red 3 and blue 1.
    EXPECT_EQ(img.AlphaGet(2, 1), 255);
    EXPECT_PRED2(SameQuad, img.GetPixelColor(2, 1, false), Quad(1, 2, 3));
}

TEST(Ghost, WritesReachTheBorrowedPixels)
{
    LmImage source(4, 4, 4);
    source.Clear(0);
    source.SetPaletteColor(15, RGB(255, 255, 255));
    {
        Probe ghost;
        // The ghost shares the source's pixel buffer and palette. Its white line therefore lands
        // on the source's white entry, 15. The source's pixels stay readable after the ghost is
        // destroyed at the end of the block.
        ghost.Ghost(&source);
        ghost.SetPixelIndex(3, 3, 9);
        ghost.DrawLine(0, 1, 0, 0, RGB(255, 255, 255));
        EXPECT_EQ(ghost.GetPixelIndex(3, 3), 9);
    }
    EXPECT_EQ(source.GetPixelIndex(3, 3), 9);
    EXPECT_EQ(source.GetPixelIndex(1, 0), 15);
}

TEST(Conversions, ColourForms)
{
    // RGBtoRGBQUAD leaves the fourth byte 0, and RGBQUADtoRGB drops it, 99 here.
    const RGBQUAD q = LmImage::RGBtoRGBQUAD(RGB(10, 20, 30));
    EXPECT_PRED2(SameQuad, q, Quad(30, 20, 10, 0));
    EXPECT_EQ(LmImage::RGBQUADtoRGB(Quad(30, 20, 10, 99)), RGB(10, 20, 30));

    RGBQUAD colours[] = {Quad(255, 255, 255), Quad(0, 0, 200), Quad(0, 0, 0), Quad(0, 200, 0)};
    // CompareColors has the qsort comparator shape. Black comes first and white last, and red 200
    // must sort before green 200.
    std::qsort(colours, 4, sizeof(RGBQUAD), &Probe::CompareColors);
    EXPECT_PRED2(SameQuad, colours[0], Quad(0, 0, 0));
    EXPECT_PRED2(SameQuad, colours[1], Quad(0, 0, 200));
    EXPECT_PRED2(SameQuad, colours[2], Quad(0, 200, 0));
    EXPECT_PRED2(SameQuad, colours[3], Quad(255, 255, 255));
}

TEST(Conversions, RgbToBgrSwapsWholeGroupsOnly)
{
    Probe rgb(3, 1, 24);
    std::vector<BYTE> buffer{1, 2, 3, 4, 5, 6, 7};  // sized exactly: a partial group must stay
    rgb.RGBtoBGR(buffer.data(), int(buffer.size()));
    EXPECT_EQ(buffer, (std::vector<BYTE>{3, 2, 1, 6, 5, 4, 7}));

    std::vector<BYTE> longer(30, 0);
    longer[14] = 1;
    rgb.RGBtoBGR(longer.data(), 30);
    // A 12-byte stride covers bytes 0 to 11. Had the swap reached the group at 12, the 1 at byte
    // 14 would have moved to byte 12.
    EXPECT_EQ(longer[12], 0) << "nothing beyond the row stride (12 bytes)";
    EXPECT_EQ(longer[14], 1);

    Probe indexed(3, 1, 8);
    std::vector<BYTE> untouched{1, 2, 3};
    // On an indexed image the buffer is left as it is, and a null buffer must not be touched.
    indexed.RGBtoBGR(untouched.data(), 3);
    EXPECT_EQ(untouched, (std::vector<BYTE>{1, 2, 3}));
    rgb.RGBtoBGR(nullptr, 3);
}

}  // namespace
