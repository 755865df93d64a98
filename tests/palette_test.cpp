// Palette access: entry reads and writes within the palette only, the grey and standard palettes,
// blending, comparison, index swapping, the colours-important limit and the nearest-colour search
// whose cache must never outlive a change of the palette.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "lmimage.h"
#include "support/colours.h"
#include "support/image_access.h"

namespace {

using fixtures::Quad;
using fixtures::SameQuad;

using Probe = fixtures::ImageAccess;

// Entry i is a grey of level i (alpha 0), so the nearest entry to a grey g is g itself.
void FillGreyRamp(LmImage& img)
{
    // Runs over GetNumColors entries, so a 4-bit image gets greys 0 to 15 and an 8-bit one 0 to
    // 255, and a grey query (g, g, g) finds entry g at distance zero while g is in range.
    for (DWORD i = 0; i < img.GetNumColors(); i++) {
        img.SetPaletteColor(static_cast<BYTE>(i), Quad(BYTE(i), BYTE(i), BYTE(i)));
    }
}

TEST(Entries, OnlyWithinThePalette)
{
    LmImage bw(2, 2, 1);
    // Quad takes blue, green, red, alpha in RGBQUAD field order, so the byte form's r 10, g 20, b
    // 30, alpha 40 reads back as Quad(30, 20, 10, 40).
    bw.SetPaletteColor(1, 10, 20, 30, 40);
    EXPECT_PRED2(SameQuad, bw.GetPaletteColor(1), Quad(30, 20, 10, 40));
    bw.SetPaletteColor(0, RGB(1, 2, 3));
    EXPECT_PRED2(SameQuad, bw.GetPaletteColor(0), Quad(3, 2, 1, 0));
    // A 1-bit palette has entries 0 and 1 only, so a write to entry 2 is dropped and a read of it
    // gives all zeros.
    bw.SetPaletteColor(2, Quad(9, 9, 9, 9));
    EXPECT_PRED2(SameQuad, bw.GetPaletteColor(2), Quad(0, 0, 0, 0)) << "beyond the palette";
    BYTE r = 7, g = 7, b = 7;
    // A failed read leaves the caller's bytes as they were, which is why the sum of the three 7s
    // is still 21.
    EXPECT_FALSE(bw.GetPaletteColor(2, &r, &g, &b));
    EXPECT_EQ(r + g + b, 21) << "nothing filled";
    EXPECT_TRUE(bw.GetPaletteColor(1, &r, &g, &b));
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);
    // Null outputs are allowed on a valid index; the call still reports success.
    EXPECT_TRUE(bw.GetPaletteColor(1, nullptr, nullptr, nullptr));
    // Two entries of four bytes each.
    EXPECT_EQ(bw.GetPaletteSize(), 8u);

    LmImage rgb(2, 2, 24);
    Probe empty;
    Probe dimsOnly;
    // An image with dimensions and a depth but, as the first check in the loop shows, no palette
    // pointer.
    dimsOnly.MakeDimensionsOnly(4, 4, 8, 256);
    // Every palette call must be a harmless no-op on an image without a palette: reads give zeros
    // or false, nearest index is 0, and even an image is not the same palette as itself.
    for (LmImage* img : {static_cast<LmImage*>(&rgb), static_cast<LmImage*>(&empty),
                         static_cast<LmImage*>(&dimsOnly)}) {
        EXPECT_EQ(img->GetPalette(), nullptr);
        img->SetPaletteColor(0, Quad(1, 1, 1));
        EXPECT_PRED2(SameQuad, img->GetPaletteColor(0), Quad(0, 0, 0, 0));
        EXPECT_FALSE(img->GetPaletteColor(0, &r, &g, &b));
        BYTE ramp[256] = {};
        img->SetPalette(256, ramp);
        img->SetGrayPalette();
        img->SetStdPalette();
        img->BlendPalette(RGB(1, 1, 1), 50);
        img->SwapIndex(0, 1);
        EXPECT_FALSE(img->IsGrayScale());
        EXPECT_FALSE(img->IsSamePalette(*img));
        EXPECT_EQ(img->GetNearestIndex(Quad(1, 2, 3)), 0);
    }
}

TEST(SetPalette, ThreeFormsClipToThePalette)
{
    // 256-entry sources into a 16-entry palette: only 16 are read (the sanitizer build checks).
    std::vector<BYTE> red(256), green(256), blue(256);
    std::vector<LmImage::rgb_color> triples(256);
    std::vector<RGBQUAD> quads(256);
    for (int i = 0; i < 256; i++) {
        red[i] = BYTE(i);
        green[i] = BYTE(i + 1);
        blue[i] = BYTE(i + 2);
        triples[i] = {BYTE(i), BYTE(i + 1), BYTE(i + 2)};
        quads[i] = Quad(BYTE(i + 2), BYTE(i + 1), BYTE(i), BYTE(200 + i % 50));
    }
    LmImage img(2, 2, 4);
    // Alpha 77 is planted in every entry so each form below shows whether it keeps or overwrites
    // the alpha byte.
    for (BYTE i = 0; i < 16; i++) img.SetPaletteColor(i, Quad(0, 0, 0, 77));

    // The count of 256 is clipped to the 16 entries; entry 15 gets r 15, g 16, b 17 with the old
    // alpha, that is Quad(17, 16, 15, 77).
    img.SetPalette(256, red.data(), green.data(), blue.data());
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(15), Quad(17, 16, 15, 77)) << "alpha kept";
    // Green and blue copy red, and only entries 0 to 2 change, so entry 3 still holds (r 3, g 4, b
    // 5) from the previous call.
    img.SetPalette(3, red.data());
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(2), Quad(2, 2, 2, 77)) << "g and b default to r";
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(3), Quad(5, 4, 3, 77)) << "only n entries";
    // Entry 1 gets r 1, g 2 and blue copied from green, 2.
    img.SetPalette(2, red.data(), green.data());
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(1), Quad(2, 2, 1, 77)) << "b defaults to g";

    img.SetPalette(triples.data(), 256);
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(15), Quad(17, 16, 15, 77));
    // The quad form copies rgbReserved too: entry 15 gets 200 + 15 % 50 = 215.
    img.SetPalette(quads.data(), 256);
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(15), Quad(17, 16, 15, 215)) << "alpha copied";
    // A count of 1 writes entry 0 only, leaving entry 1 as the previous call set it.
    img.SetPalette(quads.data() + 100, 1);
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(0), quads[100]);
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(1), quads[1]);

    // Null sources are ignored, including a null red with a green given, so entry 1 is unchanged.
    img.SetPalette(static_cast<RGBQUAD*>(nullptr), 16);
    img.SetPalette(static_cast<LmImage::rgb_color*>(nullptr), 16);
    img.SetPalette(16, nullptr, green.data());
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(1), quads[1]);
    // Copying the palette onto itself must leave it intact.
    img.SetPalette(img.GetPalette(), 16);
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(1), quads[1]);
}

TEST(Builders, GreyPalettesPerDepth)
{
    const struct {
        DWORD bpp;
        BYTE step;
        bool isGreyScale;
    } cases[] = {{1, 255, false}, {4, 17, false}, {8, 1, true}};
    for (const auto& c : cases) {
        LmImage img(1, 1, c.bpp);
        for (DWORD i = 0; i < img.GetNumColors(); i++) img.SetPaletteColor(BYTE(i), Quad(9, 9, 9, 33));
        img.SetGrayPalette();
        for (DWORD i = 0; i < img.GetNumColors(); i++) {
            const BYTE level = BYTE(i * c.step);
            ASSERT_PRED2(SameQuad, img.GetPaletteColor(BYTE(i)), Quad(level, level, level, 33)) << c.bpp << " bits, entry " << i;
        }
        EXPECT_EQ(img.IsGrayScale(), c.isGreyScale) << c.bpp;
    }
    LmImage img(1, 1, 8);
    img.SetGrayPalette();
    // One entry off grey by a single green step is enough to make the palette not greyscale.
    img.SetPaletteColor(200, Quad(200, 201, 200));
    EXPECT_FALSE(img.IsGrayScale());
}

TEST(Builders, StandardPalettes)
{
    const struct {
        DWORD bpp;
        BYTE entry;
        COLORREF colour;
    } cases[] = {
        {4, 0, RGB(0, 0, 0)},          {4, 7, RGB(0xc0, 0xc0, 0xc0)}, {4, 8, RGB(0x80, 0x80, 0x80)},
        {4, 9, RGB(0xff, 0, 0)},       {4, 15, RGB(0xff, 0xff, 0xff)},
        {8, 1, RGB(0x80, 0, 0)},       {8, 8, RGB(0xc0, 0xdc, 0xc0)}, {8, 9, RGB(0xa6, 0xca, 0xf0)},
        {8, 10, RGB(0xff, 0xf0, 0xd4)}, {8, 33, RGB(0x50, 0x19, 0)},  {8, 40, RGB(0xfe, 0, 0)},
        {8, 76, RGB(0xfe, 0, 0xfe)},   {8, 112, RGB(0, 0, 0xfe)},     {8, 148, RGB(0, 0xfe, 0xfe)},
        {8, 184, RGB(0, 0xfe, 0)},     {8, 220, RGB(0xfe, 0xfe, 0)},  {8, 225, RGB(0x50, 0x50, 0)},
        {8, 226, RGB(0xf2, 0xf2, 0xf2)}, {8, 245, RGB(0x0e, 0x0e, 0x0e)}, {8, 246, RGB(0xff, 0xfb, 0xf0)},
        {8, 247, RGB(0xa0, 0xa0, 0xa4)}, {8, 248, RGB(0x80, 0x80, 0x80)}, {8, 255, RGB(0xff, 0xff, 0xff)},
    };
    for (const auto& c : cases) {
        LmImage img(1, 1, c.bpp);
        // The entry is overwritten first so the check proves SetStdPalette wrote it rather than
        // left it.
        img.SetPaletteColor(c.entry, Quad(1, 2, 3, 99));
        img.SetStdPalette();
        EXPECT_PRED2(SameQuad, img.GetPaletteColor(c.entry), LmImage::RGBtoRGBQUAD(c.colour))
            << c.bpp << " bits, entry " << int(c.entry);
    }
    // Greys between 226 and 245 fall in steps of 12.
    LmImage img(1, 1, 8);
    img.SetStdPalette();
    for (int i = 226; i <= 245; i++) {
        // Worked: entry 226 is 0xf2 = 242 and entry 245 is 242 − 12 × 19 = 14, 0x0e, matching the
        // table above.
        const BYTE level = BYTE(0xf2 - 12 * (i - 226));
        EXPECT_PRED2(SameQuad, img.GetPaletteColor(BYTE(i)), Quad(level, level, level)) << i;
    }

    LmImage bw(1, 1, 1);
    bw.SetPaletteColor(1, Quad(5, 5, 5));
    bw.SetStdPalette();
    // The 1-bit palette stays as set.
    EXPECT_PRED2(SameQuad, bw.GetPaletteColor(1), Quad(5, 5, 5)) << "1-bit has no standard palette";
}

TEST(Builders, BlendPalette)
{
    const struct {
        long percent;
        // Each channel becomes (target × p + old × (100 − p)) / 100, truncated, with p held to
        // 0..100; at 33 red is (250 × 33 + 10 × 67) / 100 = 89 and blue (50 × 33 + 200 × 67) / 100
        // = 150. Alpha 44 is kept.
        RGBQUAD expected;  // entry (10, 100, 200) blended toward red 250, green 0, blue 50
    } cases[] = {
        {0, Quad(200, 100, 10, 44)},
        {50, Quad(125, 50, 130, 44)},
        {33, Quad(150, 67, 89, 44)},
        {100, Quad(50, 0, 250, 44)},
        {150, Quad(50, 0, 250, 44)},
        {-20, Quad(200, 100, 10, 44)},
    };
    for (const auto& c : cases) {
        LmImage img(1, 1, 4);
        img.SetPaletteColor(3, 10, 100, 200, 44);
        img.BlendPalette(RGB(250, 0, 50), c.percent);
        EXPECT_PRED2(SameQuad, img.GetPaletteColor(3), c.expected) << c.percent;
    }
}

TEST(Compare, SamePalette)
{
    LmImage a(1, 1, 4), b(1, 1, 4), c(1, 1, 8), rgb1(1, 1, 24), rgb2(1, 1, 24);
    // Two fresh 4-bit images start with equal palettes.
    EXPECT_TRUE(a.IsSamePalette(b));
    b.SetPaletteColor(5, Quad(0, 0, 0, 1));
    // The second argument decides whether alpha bytes take part: entry 5 differs only in alpha
    // here.
    EXPECT_FALSE(a.IsSamePalette(b, true));
    EXPECT_TRUE(a.IsSamePalette(b, false));
    b.SetPaletteColor(5, Quad(0, 1, 0, 0));
    EXPECT_FALSE(a.IsSamePalette(b, false));
    // Palettes of different sizes never compare equal, and true-colour images have none to
    // compare.
    EXPECT_FALSE(a.IsSamePalette(c));
    EXPECT_FALSE(rgb1.IsSamePalette(rgb2));
}

TEST(SwapIndex, ExchangesEntriesAndPixels)
{
    LmImage img(5, 2, 4);
    img.SetPaletteColor(1, Quad(1, 1, 1, 11));
    img.SetPaletteColor(2, Quad(2, 2, 2, 22));
    const BYTE before[2][5] = {{1, 2, 3, 1, 0}, {2, 2, 15, 1, 2}};
    for (long y = 0; y < 2; y++) {
        for (long x = 0; x < 5; x++) img.SetPixelIndex(x, y, before[y][x]);
    }
    // Entries 1 and 2 trade places and every pixel holding 1 or 2 is remapped, while 0, 3 and 15
    // stay.
    img.SwapIndex(1, 2);
    const BYTE after[2][5] = {{2, 1, 3, 2, 0}, {1, 1, 15, 2, 1}};
    for (long y = 0; y < 2; y++) {
        for (long x = 0; x < 5; x++) EXPECT_EQ(img.GetPixelIndex(x, y), after[y][x]) << x << "," << y;
    }
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(1), Quad(2, 2, 2, 22));
    EXPECT_PRED2(SameQuad, img.GetPaletteColor(2), Quad(1, 1, 1, 11));

    LmImage bw(3, 1, 1);
    bw.SetPaletteColor(1, Quad(255, 255, 255));
    bw.SetPixelIndex(1, 0, 1);
    // Index 200 lies outside the 1-bit palette, so neither entries nor pixels change.
    bw.SwapIndex(1, 200);
    EXPECT_EQ(bw.GetPixelIndex(1, 0), 1) << "an index beyond the palette swaps nothing";
    EXPECT_PRED2(SameQuad, bw.GetPaletteColor(1), Quad(255, 255, 255));
}

TEST(ClrImportant, LimitsPerDepth)
{
    const struct {
        DWORD bpp, asked, stored;
    } cases[] = {
        {1, 1, 1},   {1, 5, 2},   {4, 16, 16}, {4, 200, 16}, {8, 200, 200},
        {8, 256, 256}, {8, 257, 0}, {8, 0, 0},  {24, 50, 0},
    };
    for (const auto& c : cases) {
        LmImage img(1, 1, c.bpp);
        img.SetClrImportant(c.asked);
        EXPECT_EQ(img.GetClrImportant(), c.stored) << c.bpp << " bits, asked " << c.asked;
    }
}

TEST(NearestIndex, FullSearchRules)
{
    LmImage img(1, 1, 8);
    FillGreyRamp(img);
    EXPECT_EQ(img.GetNearestIndex(Quad(77, 77, 77)), 77) << "exact";
    // The distance uses red, green and blue only.
    EXPECT_EQ(img.GetNearestIndex(Quad(77, 78, 76, 200)), 77) << "alpha plays no part";

    img.SetPaletteColor(10, Quad(100, 0, 0));
    img.SetPaletteColor(20, Quad(0, 100, 0));
    img.SetPaletteColor(30, Quad(0, 0, 100));
    // Three entries at the same distance from (50, 50, 50), everything else far away.
    for (int i = 0; i < 256; i++) {
        if (i != 10 && i != 20 && i != 30) img.SetPaletteColor(BYTE(i), Quad(255, 255, 255));
    }
    // Each of the three entries is 50 away on all three channels from (50, 50, 50), so the tie
    // goes to the lowest index, 10; once 10 is white, 20 wins.
    EXPECT_EQ(img.GetNearestIndex(Quad(50, 50, 50)), 10) << "equal distances: the lowest index";
    img.SetPaletteColor(10, Quad(255, 255, 255));
    EXPECT_EQ(img.GetNearestIndex(Quad(50, 50, 50)), 20);

    LmImage grey(1, 1, 8);
    FillGreyRamp(grey);
    // Colours important limits the search to entries 0 to 15, so the nearest to grey 200 is 15.
    grey.SetClrImportant(16);
    EXPECT_EQ(grey.GetNearestIndex(Quad(200, 200, 200)), 15) << "only entries 0 to 15 count";
}

// Colours important above the entry count (a header written elsewhere) must not widen the search.
TEST(NearestIndex, NeverSearchesPastThePalette)
{
    Probe img(1, 1, 4);
    FillGreyRamp(img);
    // The header field is set directly to 256 in a 16-entry image; the search still stops at entry
    // 15.
    img.SetHeaderClrImportant(256);
    EXPECT_EQ(img.GetNearestIndex(Quad(200, 200, 200)), 15);
}

// Each change must make the next lookup of the cached colour search again.
TEST(NearestIndex, CacheFollowsEveryChange)
{
    const RGBQUAD probe = Quad(120, 120, 120);
    const struct {
        const char* name;
        std::function<void(LmImage&)> change;
        BYTE expected;
    } cases[] = {
        {"SetPaletteColor bytes", [](LmImage& i) { i.SetPaletteColor(120, 0, 0, 0, 0); }, 119},
        {"SetPaletteColor quad", [](LmImage& i) { i.SetPaletteColor(120, Quad(0, 0, 0)); }, 119},
        {"SetPaletteColor colorref", [](LmImage& i) { i.SetPaletteColor(120, RGB(0, 0, 0)); }, 119},
        {"SetPalette r g b",
         [](LmImage& i) {
             // Entries 0 to 199 become black, so grey 120 is nearest to entry 200 (80 away per
             // channel) rather than a black one (120 away).
             BYTE zero[200] = {};
             i.SetPalette(200, zero);
         },
         200},
        {"SetPalette triples",
         [](LmImage& i) {
             LmImage::rgb_color zero[200] = {};
             i.SetPalette(zero, 200);
         },
         200},
        {"SetPalette quads",
         [](LmImage& i) {
             RGBQUAD zero[200] = {};
             i.SetPalette(zero, 200);
         },
         200},
        {"SetStdPalette", [](LmImage& i) { i.SetStdPalette(); }, 236},  // grey 7a7a7a
        {"BlendPalette", [](LmImage& i) { i.BlendPalette(RGB(0, 0, 0), 50); }, 240},
        {"SwapIndex", [](LmImage& i) { i.SwapIndex(120, 3); }, 3},
        {"SetClrImportant", [](LmImage& i) { i.SetClrImportant(100); }, 99},
        {"Create", [](LmImage& i) { i.Create(1, 1, 8); }, 0},
    };
    // Each case uses a fresh image and first caches the answer 120, so a cache that missed the
    // change would keep returning 120 instead of the expected index.
    for (const auto& c : cases) {
        LmImage img(1, 1, 8);
        FillGreyRamp(img);
        ASSERT_EQ(img.GetNearestIndex(probe), 120);
        c.change(img);
        EXPECT_EQ(img.GetNearestIndex(probe), c.expected) << c.name;
    }
}

TEST(NearestIndex, TrueColourAndCacheHits)
{
    LmImage rgb(1, 1, 24);
    // A true-colour image has no palette to search and answers 0.
    EXPECT_EQ(rgb.GetNearestIndex(Quad(1, 2, 3)), 0);
    LmImage img(1, 1, 4);
    FillGreyRamp(img);
    EXPECT_EQ(img.GetNearestIndex(Quad(9, 9, 9)), 9);
    EXPECT_EQ(img.GetNearestIndex(Quad(9, 9, 9)), 9) << "answered from the cache";
    // Alpha takes no part in the distance but does in the cached query, so a new alpha searches
    // again and finds the same entry.
    EXPECT_EQ(img.GetNearestIndex(Quad(9, 9, 9, 1)), 9) << "another alpha is another query";
    EXPECT_EQ(img.GetNearestIndex(Quad(2, 2, 2)), 2);
}

}  // namespace
