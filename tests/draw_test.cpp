// Drawing images onto surfaces: the memory surface itself, Draw at natural size and stretched
// (plain and smooth), compositing for transparent indices and colours, alpha planes, alphaMax
// and palette alpha, clip rectangles and their restoration, Draw2, Stretch, Tile and MakeBitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lmimage.h"
#include "support/colours.h"

namespace {

using fixtures::Quad;
using fixtures::SameRgb;

// A distinct colour for every pixel of a small image.
RGBQUAD Pattern(long x, long y) { return Quad(static_cast<BYTE>(10 + 20 * x), static_cast<BYTE>(5 + 30 * y), 77); }

// A w x h image of the given depth; true colour gets Pattern, indexed images index (x + 3y) mod
// 2^bpp over a palette of distinct colours.
LmImage MakeImage(long w, long h, WORD bpp)
{
    // A 1-bit image gets two palette entries and an 8-bit image 256; no other depth besides 24 is
    // used here.
    LmImage img(w, h, bpp);
    // Only 24 bits takes the true-colour path; every other depth is filled through its palette.
    if (bpp == 24) {
        for (long y = 0; y < h; y++)
            for (long x = 0; x < w; x++) img.SetPixelColor(x, y, Pattern(x, y));
        return img;
    }
    // 2^bpp palette entries: 2 for 1 bit, 16 for 4 bits, 256 for 8 bits.
    const long colours = 1L << bpp;
    for (long i = 0; i < colours; i++)
        img.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i * 7 % 256), static_cast<BYTE>(255 - i), 40);
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++) img.SetPixelIndex(x, y, static_cast<BYTE>((x + 3 * y) % colours));
    return img;
}

// A true-colour image whose neighbouring pixels differ irregularly in every channel, so that any
// wrong weight or neighbour shows in a smoothed sample.
LmImage NoiseImage(long w, long h)
{
    LmImage img(w, h, 24);
    // A fixed seed gives the same image on every call and every run, so each draw compares like
    // with like.
    uint32_t state = 12345;
    for (long y = 0; y < h; y++) {
        for (long x = 0; x < w; x++) {
            // Unsigned arithmetic wraps modulo 2^32. The three shifts then take different bytes of
            // the state for blue, green and red, so the channels do not move together.
            state = state * 1103515245u + 12345u;
            img.SetPixelColor(x, y, Quad(static_cast<BYTE>(state >> 24), static_cast<BYTE>(state >> 16), static_cast<BYTE>(state >> 8)));
        }
    }
    return img;
}

// The image pixel at column x of the stored row that shows top-down row y.
RGBQUAD ImageAtTopDown(LmImage& img, long x, long y)
{
    // Stored rows run bottom-up, so top-down row y is stored row h - 1 - y. With a height of 3,
    // top-down row 0 is stored row 2.
    return img.GetPixelColor(x, static_cast<long>(img.GetHeight()) - 1 - y, false);
}

// The rectangle is far larger than any surface here, so the fill relies on FillRect cutting it to
// the surface.
void Fill(LmMemorySurface& surface, RGBQUAD c) { surface.FillRect(RECT{0, 0, 1 << 20, 1 << 20}, c); }

// ---- Memory surface -------------------------------------------------------------------------------

TEST(MemorySurface, RefusesBadSizesAndDepths)
{
    // Zero width, negative height, the unsupported depths 16 and 8, a width of 2^40, and 100000 x
    // 100000 x 4 bytes, which comes to 4e10 bytes.
    const struct {
        long w, h;
        WORD bpp;
    } cases[] = {{0, 5, 24}, {5, -1, 24}, {5, 5, 16}, {5, 5, 8}, {1L << 40, 1, 24}, {100000, 100000, 32}};
    for (const auto& c : cases) {
        LmMemorySurface surface(c.w, c.h, c.bpp);
        EXPECT_FALSE(surface.IsValid()) << c.w << "x" << c.h << "x" << c.bpp;
        // FillRect on a surface that failed to build must do nothing.
        surface.FillRect(RECT{0, 0, 10, 10}, Quad(1, 2, 3));  // draws nothing, does not crash
    }
}

TEST(MemorySurface, RowsLieAsTheLayoutSays)
{
    // A top-down surface stores row 0 first. A bottom-up one stores it last, which is row 1 at a
    // height of 2.
    for (bool topDown : {true, false}) {
        for (WORD bpp : {WORD{24}, WORD{32}}) {
            LmMemorySurface surface(3, 2, bpp, topDown);
            ASSERT_TRUE(surface.IsValid());
            surface.SetPixel(1, 0, Quad(1, 2, 3));
            const std::size_t row = topDown ? 0 : 1;
            // Column 1 starts bpp / 8 bytes into the row: 3 bytes at 24 bits, 4 at 32.
            const BYTE* p = surface.Bits() + row * surface.Stride() + (bpp / 8);
            // Quad takes blue, green, red, so bytes lie in blue-green-red order: blue 1 first, red
            // 3 third.
            EXPECT_EQ(p[0], 1);
            EXPECT_EQ(p[2], 3);
            EXPECT_TRUE(SameRgb(surface.GetPixel(1, 0), Quad(1, 2, 3)));
        }
    }
}

TEST(MemorySurface, OverlappingClipRectanglesApplyXorOnce)
{
    LmMemorySurface surface(4, 1);
    Fill(surface, Quad(0xF0, 0, 0));
    // The first two rectangles overlap on columns 1 and 2, and the third lies wholly left of the
    // surface.
    surface.SetClipRects({RECT{0, 0, 3, 1}, RECT{1, 0, 4, 1}, RECT{-5, -5, 0, 9}});
    // Four pixels of three bytes each form one source row of 12 bytes, which is also the stride
    // passed below.
    const BYTE rows[4 * 3 + 0] = {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
    surface.WritePixels(RECT{0, 0, 4, 1}, rows, 12, SRCINVERT);
    // XOR with 0xFF turns blue 0xF0 into 0x0F. A column written twice by the overlap would return
    // to 0xF0.
    for (long x = 0; x < 4; x++) EXPECT_EQ(surface.GetPixel(x, 0).rgbBlue, 0x0F) << x;
    // The rectangle lying left of the surface does not widen the box to -5.
    const RECT box = surface.GetClipBox();
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 4);
}

// ---- Draw ----------------------------------------------------------------------------------------------

TEST(Draw, RefusesAndDrawsNothing)
{
    // The five cases are an empty image, a null surface, zero width, zero height and a disabled
    // image; both Draw and Draw2 must return 0 for each.
    LmImage empty;
    LmImage img = MakeImage(2, 2, 24);
    LmImage disabled = MakeImage(2, 2, 24);
    disabled.Enable(false);
    LmMemorySurface surface(4, 4);
    const struct {
        LmImage* image;
        HDC hdc;
        long cx, cy;
    } cases[] = {{&empty, &surface, -1, -1}, {&img, nullptr, -1, -1}, {&img, &surface, 0, 2},
                 {&img, &surface, 2, 0}, {&disabled, &surface, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.image->Draw(c.hdc, 0, 0, c.cx, c.cy), 0);
        EXPECT_EQ(c.image->Draw2(c.hdc, 0, 0, c.cx, c.cy), 0);
    }
    // A fresh memory surface reads black, so any stray write from the refused calls would show.
    for (long y = 0; y < 4; y++)
        for (long x = 0; x < 4; x++) EXPECT_TRUE(SameRgb(surface.GetPixel(x, y), Quad(0, 0, 0)));
}

TEST(Draw, NaturalSizeShowsEveryPixelOfEveryDepth)
{
    for (WORD bpp : {WORD{1}, WORD{4}, WORD{8}, WORD{24}}) {
        for (bool topDown : {true, false}) {
            LmImage img = MakeImage(5, 3, bpp);
            LmMemorySurface surface(9, 7, 32, topDown);
            // A width and height of -1 by default mean natural size: the 5 x 3 image covers
            // columns 2..6 and rows 1..3.
            ASSERT_EQ(img.Draw(&surface, 2, 1), 1);
            for (long y = 0; y < 3; y++)
                for (long x = 0; x < 5; x++)
                    EXPECT_TRUE(SameRgb(surface.GetPixel(2 + x, 1 + y), ImageAtTopDown(img, x, y)))
                        << bpp << " bits at " << x << "," << y;
            // These are the pixels just left of, right of and below the image; none may be
            // touched.
            EXPECT_TRUE(SameRgb(surface.GetPixel(1, 1), Quad(0, 0, 0)));
            EXPECT_TRUE(SameRgb(surface.GetPixel(7, 1), Quad(0, 0, 0)));
            EXPECT_TRUE(SameRgb(surface.GetPixel(2, 4), Quad(0, 0, 0)));
        }
    }
}

TEST(Draw, StretchedTwiceCoversTwoByTwoPerPixel)
{
    for (WORD bpp : {WORD{4}, WORD{24}}) {
        LmImage img = MakeImage(3, 2, bpp);
        LmMemorySurface surface(8, 6);
        // The 3 x 2 image goes into 6 x 4 pixels from (1,1), twice in each direction, so
        // destination (x, y) shows source (x / 2, y / 2).
        ASSERT_EQ(img.Draw(&surface, RECT{1, 1, 7, 5}), 1);
        for (long y = 0; y < 4; y++)
            for (long x = 0; x < 6; x++)
                EXPECT_TRUE(SameRgb(surface.GetPixel(1 + x, 1 + y), ImageAtTopDown(img, x / 2, y / 2)))
                    << bpp << " bits at " << x << "," << y;
        // A RECT's right edge is exclusive, so column 7 stays black.
        EXPECT_TRUE(SameRgb(surface.GetPixel(7, 1), Quad(0, 0, 0)));
    }
}

TEST(Draw, SmoothStretchSamplesBilinearlyWithRepeatedEdges)
{
    // Small pictures reach only the edges and the single-sample path; the larger ones fill whole
    // rows of the eight-sample kernel and its remainders, with a width of 40 whose rows carry no
    // padding, so that the last columns of the last row stay with the single-sample path.
    const struct {
        long w, h, cx, cy;
    } cases[] = {{4, 3, 10, 9}, {13, 5, 26, 7}, {40, 30, 97, 71}, {97, 61, 41, 29}, {40, 9, 43, 12}};
    for (const auto& c : cases) {
        // The 4 x 3 case keeps the smooth Pattern gradient, while the others use noise, where any
        // wrong weight shows.
        LmImage img = c.w == 4 ? MakeImage(c.w, c.h, 24) : NoiseImage(c.w, c.h);
        LmMemorySurface surface(c.cx, c.cy);
        // The last argument asks for smooth stretching; nullptr means no clip rectangle.
        ASSERT_EQ(img.Draw(&surface, 0, 0, c.cx, c.cy, nullptr, true), 1);
        // This is source pixels per destination pixel; for the first case, 4 / 10 = 0.4.
        const float fx = static_cast<float>(c.w) / static_cast<float>(c.cx);
        const float fy = static_cast<float>(c.h) / static_cast<float>(c.cy);
        for (long y = 0; y < c.cy; y++) {
            for (long x = 0; x < c.cx; x++) {
                const float dx = static_cast<float>(x) * fx;
                // The source is measured from the bottom because stored rows run bottom-up. For 3
                // rows drawn into 9, fy = 1/3, so destination row 0 gives dy = 3 - 1/3 = 2.67,
                // sampled at 2.17.
                const float dy = static_cast<float>(c.h) - static_cast<float>(y + 1) * fy;
                const RGBQUAD expected =
                    img.GetPixelColorInterpolated(dx - 0.5f, dy - 0.5f, LmImage::imBilinear, LmImage::omRepeat);
                // ASSERT ends the test at the first wrong pixel instead of reporting every pixel
                // of a large picture.
                ASSERT_TRUE(SameRgb(surface.GetPixel(x, y), expected)) << c.w << "x" << c.h << " at " << x << "," << y;
            }
        }
    }
}

TEST(Draw, TransparentIndexShowsTheSurfaceThrough)
{
    // The 4 x 4 image is drawn once at natural size and once stretched to 8 x 8.
    for (long size : {4L, 8L}) {  // natural and stretched twice
        LmImage img = MakeImage(4, 4, 8);
        img.SetTransIndex(3);
        LmMemorySurface surface(8, 8);
        Fill(surface, Quad(9, 99, 199));
        ASSERT_EQ(img.Draw(&surface, 0, 0, size, size), 1);
        const long scale = size / 4;
        for (long y = 0; y < size; y++) {
            for (long x = 0; x < size; x++) {
                // This is the stored row shown at top-down row y. For size 8, y = 5 gives scale 2,
                // 5 / 2 = 2, and stored row 3 - 2 = 1.
                const long stored = 3 - y / scale;
                // Transparency is decided by the pixel's index, not by its colour.
                const bool transparent = img.GetPixelIndex(x / scale, stored) == 3;
                const RGBQUAD expected = transparent ? Quad(9, 99, 199) : img.GetPixelColor(x / scale, stored, false);
                EXPECT_TRUE(SameRgb(surface.GetPixel(x, y), expected)) << x << "," << y;
            }
        }
    }
}

TEST(Draw, TransparentColourOfATrueColourImage)
{
    LmImage img(2, 1, 24);
    img.SetPixelColor(0, 0, Quad(1, 2, 3));
    img.SetPixelColor(1, 0, Quad(4, 5, 6));
    // The test sets both a transparent index and a transparent colour on the 24-bit image; pixel
    // (0,0) matches the colour and must leave the surface showing.
    img.SetTransIndex(0);
    img.SetTransColor(Quad(1, 2, 3));
    LmMemorySurface surface(2, 1);
    Fill(surface, Quad(200, 200, 200));
    ASSERT_EQ(img.Draw(&surface), 1);
    EXPECT_TRUE(SameRgb(surface.GetPixel(0, 0), Quad(200, 200, 200)));
    EXPECT_TRUE(SameRgb(surface.GetPixel(1, 0), Quad(4, 5, 6)));
}

TEST(Draw, AlphaPlaneBlendsAndAlphaMaxScales)
{
    const struct {
        BYTE alpha;
        BYTE alphaMax;
        int weight;  // -1: the surface stays
    } cases[] = {{128, 255, 128}, {255, 255, 255}, {0, 255, -1}, {255, 0, -1}, {255, 127, 127}, {200, 127, 100}};
    for (const auto& c : cases) {
        LmImage img = MakeImage(3, 2, 24);
        img.AlphaCreate();
        // The one-argument AlphaSet sets the whole plane to c.alpha.
        img.AlphaSet(c.alpha);
        img.AlphaSetMax(c.alphaMax);
        LmMemorySurface surface(3, 2);
        Fill(surface, Quad(255, 255, 255));
        ASSERT_EQ(img.Draw(&surface), 1);
        for (long y = 0; y < 2; y++) {
            for (long x = 0; x < 3; x++) {
                const RGBQUAD v = ImageAtTopDown(img, x, y);
                const RGBQUAD got = surface.GetPixel(x, y);
                auto blend = [&](BYTE channel) {
                    if (c.weight < 0) return 255;
                    // Full weight must copy the channel exactly. The formula would give (100 x
                    // 255) >> 8 = 99 for a channel of 100.
                    if (c.weight == 255) return static_cast<int>(channel);
                    // The background is white. With weight 128 and channel 0, (255 x 127) >> 8 =
                    // 126.
                    return (255 * (255 - c.weight) + channel * c.weight) >> 8;
                };
                EXPECT_EQ(got.rgbBlue, blend(v.rgbBlue)) << int(c.alpha) << "/" << int(c.alphaMax);
                EXPECT_EQ(got.rgbGreen, blend(v.rgbGreen));
                EXPECT_EQ(got.rgbRed, blend(v.rgbRed));
            }
        }
    }
}

TEST(Draw, PaletteAlphaWeighsEachIndex)
{
    for (bool smooth : {false, true}) {
        // Three indices drawn into 6 x 2 pixels cover two columns each.
        LmImage img(3, 1, 8);
        img.SetPaletteColor(0, 200, 0, 0, 0);    // invisible
        img.SetPaletteColor(1, 200, 0, 0, 255);  // opaque
        img.SetPaletteColor(2, 200, 0, 0, 128);  // (255 x 129) >> 8 = 128
        for (long x = 0; x < 3; x++) img.SetPixelIndex(x, 0, static_cast<BYTE>(x));
        img.AlphaPaletteEnable(true);
        LmMemorySurface surface(6, 2);
        // Only the red channel is checked, against a background red of 100.
        Fill(surface, Quad(0, 0, 100));
        ASSERT_EQ(img.Draw(&surface, 0, 0, 6, 2, nullptr, smooth), 1);
        // Column 0 shows index 0, which is invisible; column 2 shows the opaque index 1.
        EXPECT_EQ(surface.GetPixel(0, 0).rgbRed, 100) << smooth;
        EXPECT_EQ(surface.GetPixel(2, 0).rgbRed, 200) << smooth;
        // (12700 + 25600) >> 8 = 149.
        EXPECT_EQ(surface.GetPixel(5, 1).rgbRed, (100 * 127 + 200 * 128) >> 8) << smooth;
        // Column 3 falls on index 1 in the plain draw, as 3 / 2 = 1, and index 1 is opaque.
        EXPECT_NE(surface.GetPixel(3, 0).rgbRed, 100) << "smoothed indices keep their own opacity";
    }
}

TEST(Draw, ClipRectangleLimitsTheCallOnly)
{
    LmImage img = MakeImage(4, 4, 24);
    LmMemorySurface surface(6, 6);
    // A region of two rectangles, which must come back exactly, not as its bounding box.
    surface.SetClipRects({RECT{0, 0, 6, 2}, RECT{0, 4, 6, 6}});
    // Together with the region, this leaves columns 1 and 2 of rows 1 and 4 to draw on.
    RECT clip{1, 1, 3, 5};
    ASSERT_EQ(img.Draw(&surface, 0, 0, -1, -1, &clip), 1);
    for (long y = 0; y < 6; y++) {
        for (long x = 0; x < 6; x++) {
            // Row 4 is inside the region but below the 4-row image.
            const bool drawn = x >= 1 && x < 3 && y == 1;
            const RGBQUAD expected = drawn ? ImageAtTopDown(img, x, y) : Quad(0, 0, 0);
            EXPECT_TRUE(SameRgb(surface.GetPixel(x, y), expected)) << x << "," << y;
        }
    }
    // After the call the surface must hold its own two rectangles again.
    const std::vector<RECT> after = surface.GetClipRects();
    ASSERT_EQ(after.size(), 2u);
    // A top of 4 shows the second rectangle survived instead of being merged into the bounding box
    // 0..6.
    EXPECT_EQ(after[1].top, 4);
    // Drawing outside the clip rectangle works again.
    ASSERT_EQ(img.Draw(&surface, 2, 0), 1);
    EXPECT_TRUE(SameRgb(surface.GetPixel(5, 0), ImageAtTopDown(img, 3, 0)));
}

TEST(Draw, ExtremeGeometryStaysOnTheSurface)
{
    LmImage img = MakeImage(3, 3, 24);
    img.AlphaCreate();
    LmMemorySurface surface(5, 5);
    // 2^40 lies far beyond 32-bit coordinates.
    const long far = 1L << 40;
    const long rects[][4] = {{-far, -far, far, far}, {far, far, 3, 3}, {-far, 0, 2 * far, 5}, {2, 2, -1, -1}};
    for (const auto& r : rects) {
        // Each geometry must succeed rather than refuse, and every write must stay on the 5 x 5
        // surface. The alpha plane brings blending into the plain draw as well.
        EXPECT_EQ(img.Draw(&surface, r[0], r[1], r[2], r[3]), 1);
        EXPECT_EQ(img.Draw(&surface, r[0], r[1], r[2], r[3], nullptr, true), 1);
        EXPECT_EQ(img.Draw2(&surface, r[0], r[1], r[2], r[3]), 1);
    }
}

// ---- Rows written in place ----------------------------------------------------------------------------

// A surface over a memory surface that lends its rows or withholds them, so that Draw takes its
// in-place path or its working buffer on the same pixels; it counts the rows handed to it.
class LendingSurface : public LmSurface {
public:
    // The memory surface is held by reference and must outlive this surface.
    LendingSurface(LmMemorySurface& pixels, bool lend) : m_pixels(pixels), m_lend(lend) {}
    std::vector<RECT> GetClipRects() const override { return m_pixels.GetClipRects(); }
    void SetClipRects(const std::vector<RECT>& rects) override { m_pixels.SetClipRects(rects); }
    void ReadPixels(const RECT& area, BYTE* rows, std::size_t stride) const override
    {
        m_pixels.ReadPixels(area, rows, stride);
    }
    void WritePixels(const RECT& area, const BYTE* rows, std::size_t stride, DWORD rop) override
    {
        // Only the working-buffer path passes rows back here, so this count tells the two paths
        // apart.
        writes++;
        m_pixels.WritePixels(area, rows, stride, rop);
    }
    void FillRect(const RECT& area, RGBQUAD colour) override { m_pixels.FillRect(area, colour); }
    // Refusing the rows makes Draw read through ReadPixels and write through WritePixels.
    bool GetDirectRows(LmSurfaceRows& rows) override { return m_lend && m_pixels.GetDirectRows(rows); }

    int writes = 0;

private:
    LmMemorySurface& m_pixels;
    bool m_lend;
};

// Every byte of the surface's memory, the unused fourth bytes and the padding included, set to a
// pattern, so that a comparison of the memory shows any byte written that should not be.
void Scribble(LmMemorySurface& surface)
{
    // Stride times height covers every row with its padding. The pattern wraps modulo 256.
    for (std::size_t i = 0; i < surface.Stride() * static_cast<std::size_t>(surface.Height()); i++)
        surface.Bits()[i] = static_cast<BYTE>(i * 7 + 3);
}

TEST(Draw, RowsWrittenInPlaceMatchTheWorkingBuffer)
{
    enum Mode { Plain, Smooth, Alpha, SmoothAlpha, TransparentIndex, NaturalAlpha };
    const struct {
        Mode mode;
        long x, y, cx, cy;  // destination on a 50 x 40 surface
    } draws[] = {{Plain, -3, 2, 61, 33},     {Smooth, 5, -4, 40, 47},   {Smooth, 1, 1, 23, 27},
                 {Alpha, 2, 3, 45, 30},      {SmoothAlpha, -7, 0, 60, 44}, {TransparentIndex, 4, 4, 40, 30},
                 {NaturalAlpha, 6, 5, -1, -1}};
    RECT clip{3, 6, 44, 31};
    // The union of these two rectangles is not itself a rectangle.
    const std::vector<RECT> twoRects{RECT{0, 0, 50, 20}, RECT{0, 20, 25, 40}};
    for (const auto& d : draws) {
        // The transparent-index draw needs an indexed image, so it uses an 8-bit one.
        LmImage img = d.mode == TransparentIndex ? MakeImage(27, 19, 8) : NoiseImage(27, 19);
        if (d.mode == TransparentIndex) img.SetTransIndex(3);
        if (d.mode == Alpha || d.mode == SmoothAlpha || d.mode == NaturalAlpha) {
            img.AlphaCreate();
            for (long y = 0; y < 19; y++)
                for (long x = 0; x < 27; x++) img.AlphaSet(x, y, static_cast<BYTE>((x * 40 + y * 13) & 0xFF));
        }
        const bool smooth = d.mode == Smooth || d.mode == SmoothAlpha;
        for (WORD bpp : {WORD{24}, WORD{32}}) {
            for (bool topDown : {true, false}) {
                for (int clipping = 0; clipping < 3; clipping++) {  // none, a clip rectangle, a region of two
                    // Both surfaces start from the same bytes, so unwritten bytes must match as
                    // well as written ones.
                    LmMemorySurface lentPixels(50, 40, bpp, topDown), bufferedPixels(50, 40, bpp, topDown);
                    Scribble(lentPixels);
                    Scribble(bufferedPixels);
                    LendingSurface lent(lentPixels, true), buffered(bufferedPixels, false);
                    for (LendingSurface* surface : {&lent, &buffered}) {
                        // The region is set on each surface before its own draw, so both paths see
                        // the same clipping.
                        if (clipping == 2) surface->SetClipRects(twoRects);
                        RECT callClip = clip;
                        ASSERT_EQ(img.Draw(surface, d.x, d.y, d.cx, d.cy, clipping == 1 ? &callClip : nullptr, smooth), 1);
                    }
                    const std::string what = "draw " + std::to_string(&d - draws) + ", " + std::to_string(bpp) +
                                             (topDown ? " bits top-down" : " bits bottom-up") + ", clipping " +
                                             std::to_string(clipping);
                    // Stride x 40 compares every byte of both surfaces, padding and unused fourth
                    // bytes included.
                    EXPECT_EQ(std::memcmp(lentPixels.Bits(), bufferedPixels.Bits(), lentPixels.Stride() * 40), 0) << what;
                    // The withholding surface must receive its pixels through WritePixels.
                    EXPECT_GT(buffered.writes, 0) << what;
                    // Only a region the paint box does not lie in as one rectangle needs the buffer.
                    EXPECT_EQ(lent.writes > 0, clipping == 2) << what;
                }
            }
        }
    }
}

// ---- Draw2, Stretch, Tile, MakeBitmap ----------------------------------------------------------------

TEST(Draw2, TransparentColourLeavesTheSurfaceThroughRasterOperations)
{
    LmImage img = MakeImage(4, 2, 4);
    // With indices (x + 3y) mod 16, index 5 appears once, at column 2 of stored row 1.
    img.SetTransIndex(5);
    LmMemorySurface surface(8, 4);
    Fill(surface, Quad(3, 33, 133));
    // Draw2 decides transparency by comparing each pixel's colour with the transparent colour; the
    // surface shows wherever they match.
    ASSERT_EQ(img.Draw2(&surface, 0, 0, 8, 4), 1);
    const RGBQUAD trans = img.GetTransColor();
    for (long y = 0; y < 4; y++) {
        for (long x = 0; x < 8; x++) {
            const RGBQUAD c = ImageAtTopDown(img, x / 2, y / 2);
            EXPECT_TRUE(SameRgb(surface.GetPixel(x, y), SameRgb(c, trans) ? Quad(3, 33, 133) : c)) << x << "," << y;
        }
    }
    // An index of -1 ends transparency, so a second draw must cover the area again.
    img.SetTransIndex(-1);
    ASSERT_EQ(img.Draw2(&surface, 0, 0, 8, 4), 1);
    EXPECT_TRUE(SameRgb(surface.GetPixel(3, 1), ImageAtTopDown(img, 1, 0)));
}

TEST(Stretch, CombinesWithTheRasterOperation)
{
    // A 1 x 1 image stretched into (1,1)..(3,3) covers four pixels; (2,2) is one of them.
    LmImage img(1, 1, 24);
    img.SetPixelColor(0, 0, Quad(0x0F, 0xF0, 0x33));
    const struct {
        DWORD rop;
        RGBQUAD expected;
    } cases[] = {{SRCCOPY, Quad(0x0F, 0xF0, 0x33)},
                 {SRCAND, Quad(0x0F & 0x55, 0xF0 & 0x55, 0x33 & 0x55)},
                 {SRCINVERT, Quad(0x0F ^ 0x55, 0xF0 ^ 0x55, 0x33 ^ 0x55)},
                 {SRCPAINT, Quad(0x0F | 0x55, 0xF0 | 0x55, 0x33 | 0x55)}};
    for (const auto& c : cases) {
        LmMemorySurface surface(3, 3);
        Fill(surface, Quad(0x55, 0x55, 0x55));
        img.Enable(false);  // Stretch does not look at the flag
        ASSERT_EQ(img.Stretch(&surface, RECT{1, 1, 3, 3}, c.rop), 1);
        EXPECT_TRUE(SameRgb(surface.GetPixel(2, 2), c.expected)) << std::hex << c.rop;
        // Pixel (0,0) lies outside the destination and must keep the background.
        EXPECT_TRUE(SameRgb(surface.GetPixel(0, 0), Quad(0x55, 0x55, 0x55)));
    }
    LmMemorySurface surface(3, 3);
    // An unknown raster operation fails with 0.
    EXPECT_EQ(img.Stretch(&surface, 0, 0, 3, 3, 0x12345678), 0) << "unknown raster operation";
    // A zero width succeeds with 1 but writes nothing.
    EXPECT_EQ(img.Stretch(&surface, 0, 0, 0, 3), 1) << "an empty rectangle draws nothing";
    LmImage empty;
    EXPECT_EQ(empty.Stretch(&surface, 0, 0, 3, 3), 0);
    EXPECT_EQ(img.Stretch(nullptr, 0, 0, 3, 3), 0);
}

TEST(Tile, FillsTheRectangleAndCutsTheEdgeTiles)
{
    LmImage img = MakeImage(10, 10, 24);
    LmMemorySurface surface(30, 20);
    Fill(surface, Quad(1, 1, 1));
    // The rectangle is 25 x 15, so there are tiles of 10, 10 and 5 columns across and 10 and 5
    // rows down.
    RECT rect{2, 3, 27, 18};
    ASSERT_EQ(img.Tile(&surface, &rect), 1);
    for (long y = 0; y < 20; y++) {
        for (long x = 0; x < 30; x++) {
            const bool inside = x >= 2 && x < 27 && y >= 3 && y < 18;
            // Each tile restarts at the image origin. For example, x = 24 gives (24 - 2) % 10 = 2.
            const RGBQUAD expected = inside ? ImageAtTopDown(img, (x - 2) % 10, (y - 3) % 10) : Quad(1, 1, 1);
            EXPECT_TRUE(SameRgb(surface.GetPixel(x, y), expected)) << x << "," << y;
        }
    }
    // After Tile the surface holds a single clip rectangle again.
    EXPECT_EQ(surface.GetClipRects().size(), 1u);
    EXPECT_EQ(img.Tile(&surface, nullptr), 0);
    EXPECT_EQ(img.Tile(nullptr, &rect), 0);
    // The extents of about 4e9 exceed 32 bits, yet the call must succeed.
    RECT huge{-2000000000, -2000000000, 2000000000, 2000000000};
    EXPECT_EQ(img.Tile(&surface, &huge), 1);
}

TEST(MakeBitmap, KeepsTheDepthOrConvertsForTheSurface)
{
    LmImage empty;
    EXPECT_EQ(empty.MakeBitmap(nullptr), nullptr);
    LmImage img = MakeImage(5, 3, 4);
    // Without a surface the bitmap keeps the image's 4 bits and 16 palette entries.
    HBITMAP own = img.MakeBitmap(nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->bitsPerPixel, 4);
    EXPECT_EQ(own->colors, 16u);
    EXPECT_TRUE(SameRgb(own->palette[7], img.GetPaletteColor(7)));
    LmImage back;
    ASSERT_TRUE(back.CreateFromHBITMAP(own));
    LmMemorySurface surface(1, 1);
    // Given a surface, the bitmap comes back at 24 bits.
    HBITMAP device = img.MakeBitmap(&surface);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->bitsPerPixel, 24);
    LmImage fromDevice;
    ASSERT_TRUE(fromDevice.CreateFromHBITMAP(device));
    for (long y = 0; y < 3; y++) {
        for (long x = 0; x < 5; x++) {
            // The own-depth bitmap must return the same indices, and the converted bitmap must
            // return the same colours.
            EXPECT_EQ(back.GetPixelIndex(x, y), img.GetPixelIndex(x, y));
            EXPECT_TRUE(SameRgb(fromDevice.GetPixelColor(x, y), img.GetPixelColor(x, y)));
        }
    }
    // Bitmaps from MakeBitmap belong to the caller, who frees them with LmBitmapDelete.
    LmBitmapDelete(own);
    LmBitmapDelete(device);
}

}  // namespace
