// Text burnt into images: the record's defaults, DrawString's placement, height rule, lines and
// mnemonic ampersands, DrawStringEx's box geometry, alignment, rounded corners, opacity mix,
// record normalisation and alpha, and hostile input. The assertions hold for any face: they
// compare drawings with each other and with the box rules rather than with glyph shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "lmimage.h"
#include "support/colours.h"

// fontconfig leaves a little of the system configuration it parses once per process unreachable;
// the leak checker of sanitizer builds is told to ignore it (other builds never call this).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using fixtures::Quad;
using fixtures::SameRgb;

// A new 24-bit canvas reads as black, so kBlack is the background in every check below.
const RGBQUAD kWhite = Quad(255, 255, 255);
const RGBQUAD kBlack = Quad(0, 0, 0);

// The pixels of one colour, with their box in top-down rows (bottom inclusive).
struct Painted {
    long count = 0;
    // left and top start huge and right and bottom start at -1, so the first match sets all four;
    // with no match Width and Height come out negative, which is why tests check count first.
    long left = 1L << 30, top = 1L << 30, right = -1, bottom = -1;
    long Width() const { return right - left + 1; }
    long Height() const { return bottom - top + 1; }
};

Painted Find(LmImage& img, RGBQUAD colour)
{
    Painted p;
    const long h = img.GetHeight();
    for (long y = 0; y < h; y++) {
        for (long x = 0; x < static_cast<long>(img.GetWidth()); x++) {
            if (!SameRgb(img.GetPixelColor(x, y), colour)) continue;
            // The library counts rows from the bottom; the box uses top-down rows, e.g. with h =
            // 160, library row 0 becomes row 159.
            const long row = h - 1 - y;
            p.count++;
            p.left = std::min(p.left, x);
            p.right = std::max(p.right, x);
            p.top = std::min(p.top, row);
            p.bottom = std::max(p.bottom, row);
        }
    }
    return p;
}

// Every pixel is one of the given colours: text is painted solid, never blended.
bool OnlyColours(LmImage& img, std::initializer_list<RGBQUAD> colours)
{
    for (long y = 0; y < static_cast<long>(img.GetHeight()); y++)
        for (long x = 0; x < static_cast<long>(img.GetWidth()); x++) {
            bool known = false;
            // A pixel is known if it matches any listed colour in red, green and blue; the first
            // pixel that matches none ends the scan with false.
            for (const RGBQUAD& c : colours) known = known || SameRgb(img.GetPixelColor(x, y), c);
            if (!known) return false;
        }
    return true;
}

LmImage Canvas(long w = 400, long h = 160)
{
    LmImage img(w, h, 24);
    return img;
}

Painted DrawPlain(const char* text, long height = -36, long x = 10, long y = 100, BYTE italic = 0)
{
    LmImage img = Canvas();
    // DrawString is expected to return 1; the check that only black and white remain shows the
    // glyphs are not antialiased.
    EXPECT_EQ(img.DrawString(nullptr, x, y, text, kWhite, "Arial", height, 400, italic, 0), 1);
    EXPECT_TRUE(OnlyColours(img, {kBlack, kWhite}));
    return Find(img, kWhite);
}

LmImage::tagLmTextInfo Record(const char* text, long align = 0, BYTE radius = 0)
{
    LmImage::tagLmTextInfo record;
    // InitTextInfo fills every field first, so the fields not set here keep their defaults,
    // including font and opacity.
    LmImage::InitTextInfo(&record);
    std::strcpy(record.text, text);
    record.align = align;
    record.roundradius = radius;
    record.fcolor = RGB(255, 255, 255);
    record.bcolor = RGB(0, 0, 200);
    return record;
}

// Quad takes blue first, so its 200 is the blue that RGB's third argument sets.
const RGBQUAD kBox = Quad(200, 0, 0);  // bcolor RGB(0, 0, 200)

// ---- The record -------------------------------------------------------------------------------------------

TEST(TextInfo, DefaultsAndZerosElsewhere)
{
    LmImage::tagLmTextInfo record;
    // Filling the record with 0xCD first makes any byte InitTextInfo leaves unwritten show up in
    // the memcmp.
    std::memset(&record, 0xCD, sizeof(record));
    LmImage::InitTextInfo(&record);

    LmImage::tagLmTextInfo expected;
    std::memset(&expected, 0, sizeof(expected));
    // The default text is these 21 bytes; the rest of the buffer stays zero.
    std::memcpy(expected.text, "Sample Text 01234\xC5\x91\xC5\xB1", 21);
    expected.font.lfHeight = -36;
    expected.font.lfWeight = 400;
    expected.font.lfCharSet = 238;
    expected.font.lfQuality = 2;
    std::memcpy(expected.font.lfFaceName, "Arial", 5);
    expected.fcolor = 0x00A0FFFF;
    expected.align = 1;
    expected.opaque = 1;
    expected.bcolor = 0x00006020;
    expected.roundradius = 20;
    // A raw byte comparison, padding included, holds only if InitTextInfo clears the whole record
    // before setting the defaults.
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof(record)), 0);
    // A null record must be accepted without effect.
    LmImage::InitTextInfo(nullptr);
}

// ---- DrawString --------------------------------------------------------------------------------------------

TEST(DrawString, TextSitsOnRowYFromColumnX)
{
    const Painted p = DrawPlain("Hg", -36, 10, 100);
    ASSERT_GT(p.count, 0);
    EXPECT_GE(p.left, 10);
    EXPECT_LE(p.left, 14);
    // y names the row the text sits on: the descender of g ends between 5 rows above it and row y
    // itself.
    EXPECT_LE(p.bottom, 100);
    EXPECT_GE(p.bottom, 95) << "the descender of g reaches close to the bottom row";
    EXPECT_GT(p.Height(), 30);
    EXPECT_LT(p.Height(), 45);
}

TEST(DrawString, NegativeHeightIsTheCharacterHeightPositiveTheCell)
{
    const Painted character = DrawPlain("H", -36);
    const Painted cell = DrawPlain("H", 36);
    ASSERT_GT(character.count, 0);
    ASSERT_GT(cell.count, 0);
    // With a negative size the capital is taller than with the same positive size.
    EXPECT_GT(character.Height(), cell.Height());
    // A cell of 36 pixels holds ascent and descent: the capital is well below 36 high.
    EXPECT_LT(cell.Height(), 32);
}

TEST(DrawString, LinesBreakAtCarriageReturnsAndLineFeeds)
{
    const Painted one = DrawPlain("H");
    for (const char* text : {"H\r\nH", "H\nH", "H\rH"}) {
        // Each of CR LF, LF and CR breaks the line: the second H is drawn under the first, with
        // the same width and exactly twice the pixels.
        const Painted two = DrawPlain(text);
        EXPECT_EQ(two.Width(), one.Width()) << text;
        EXPECT_GT(two.Height(), 2 * one.Height()) << text;
        EXPECT_EQ(two.count, 2 * one.count) << text;
    }
}

TEST(DrawString, AmpersandUnderlinesTheNextCharacter)
{
    const Painted plain = DrawPlain("AB");
    const Painted marked = DrawPlain("A&B");
    const Painted doubled = DrawPlain("A&&B");
    EXPECT_EQ(marked.left, plain.left);
    // A single & draws nothing and underlines B; && draws one literal ampersand, which makes that
    // text the widest.
    EXPECT_LT(marked.Width(), doubled.Width()) << "the ampersand takes no room";
    EXPECT_GT(marked.bottom, plain.bottom) << "the underline lies below the baseline";
    EXPECT_GT(marked.count, plain.count);
    EXPECT_GT(doubled.Width(), plain.Width()) << "two ampersands draw one";

    // The underline stays under B: the pixels below the plain text start right of A's middle.
    LmImage img = Canvas();
    img.DrawString(nullptr, 10, 100, "A&B", kWhite, "Arial", -36, 400, 0, 0);
    // The row is marked.bottom turned back into a library row; e.g. with plain.left 10 and width
    // 45, columns 0 to 24 must hold no underline.
    for (long x = 0; x < plain.left + plain.Width() / 3; x++)
        EXPECT_FALSE(SameRgb(img.GetPixelColor(x, img.GetHeight() - 1 - marked.bottom), kWhite)) << x;
}

TEST(DrawString, InvalidImageOrTextDrawsNothing)
{
    LmImage empty;
    // DrawString returns 1 even for an image without pixels or null text, and draws nothing.
    EXPECT_EQ(empty.DrawString(nullptr, 0, 0, "x", kWhite, "Arial", -10, 400, 0, 0), 1);
    LmImage img = Canvas(20, 20);
    EXPECT_EQ(img.DrawString(nullptr, 0, 10, nullptr, kWhite, "Arial", -10, 400, 0, 0), 1);
    EXPECT_EQ(Find(img, kWhite).count, 0);
}

// ---- DrawStringEx -------------------------------------------------------------------------------------------

TEST(DrawStringEx, SquareBoxBehindTheTextFromXUpToY)
{
    LmImage img = Canvas();
    LmImage::tagLmTextInfo record = Record("Hello", 0, 0);
    // x is the box's left column and y its bottom row, counted top-down.
    ASSERT_EQ(img.DrawStringEx(nullptr, 20, 120, &record, false), 1);
    EXPECT_TRUE(OnlyColours(img, {kBlack, kWhite, kBox}));
    const Painted box = Find(img, kBox);
    const Painted text = Find(img, kWhite);
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.bottom, 120);
    // Square corners: box and text together fill their bounding rectangle.
    EXPECT_EQ(box.count + text.count, box.Width() * box.Height());
    EXPECT_GE(text.left, box.left);
    // The box reaches past the text on the right; e.g. with a box 45 rows high, the text ends at
    // least 14 columns before the box's right edge.
    EXPECT_LE(text.right, box.right - box.Height() / 3 + 1) << "the extra third of a line is on the right";

    // A second line doubles the height.
    LmImage twoLines = Canvas();
    LmImage::tagLmTextInfo record2 = Record("Hello\r\nHello", 0, 0);
    // y = 150 keeps the taller two-line box on the 160-row canvas.
    twoLines.DrawStringEx(nullptr, 20, 150, &record2, false);
    EXPECT_EQ(Find(twoLines, kBox).Height(), 2 * box.Height());
}

TEST(DrawStringEx, RoundedCornersAndMargin)
{
    LmImage img = Canvas();
    LmImage::tagLmTextInfo record = Record("Hello", 0, 50);
    img.DrawStringEx(nullptr, 20, 120, &record, false);
    Painted all = Find(img, kBox);
    const Painted text = Find(img, kWhite);
    all.count += text.count;
    // Turns the top-down rows back into library rows for GetPixelColor, so the four corner pixels
    // of the bounding box can be checked.
    const long top = img.GetHeight() - 1 - all.top;
    const long bottom = img.GetHeight() - 1 - all.bottom;
    for (const long y : {top, bottom})
        for (const long x : {all.left, all.right}) EXPECT_TRUE(SameRgb(img.GetPixelColor(x, y), kBlack)) << x << "," << y;
    EXPECT_LT(all.count, all.Width() * all.Height());
    // The margin e keeps the text off every edge of the box.
    EXPECT_GT(text.left, all.left);
    EXPECT_GT(text.top, all.top);
    EXPECT_LT(text.bottom, all.bottom);
}

TEST(DrawStringEx, AlignmentMovesTheBox)
{
    Painted boxes[3];
    for (long align = 0; align < 3; align++) {
        LmImage img = Canvas();
        LmImage::tagLmTextInfo record = Record("Align", align, 20);
        img.DrawStringEx(nullptr, 200, 100, &record, false);
        boxes[align] = Find(img, kBox);
    }
    const long width = boxes[0].Width();
    // Align 0 puts the left edge at x, 1 centres the box on x, and 2 ends it one column before x.
    EXPECT_EQ(boxes[0].left, 200);
    EXPECT_EQ(boxes[1].left, 200 - width / 2);
    EXPECT_EQ(boxes[2].right, 199);
    EXPECT_EQ(boxes[1].Width(), width);

    LmImage img = Canvas();
    LmImage::tagLmTextInfo record = Record("Align", 1, 20);
    img.DrawStringEx(nullptr, 3, 100, &record, false);
    // Only the leftmost painted column is checked, which is 0 whether the box is clipped or moved.
    EXPECT_EQ(Find(img, kBox).left, 0) << "centred near the left edge starts at column 0";
}

TEST(DrawStringEx, NormalisesTheRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        long align;
        BYTE radius;
        float opacity;
        long alignAfter;
        BYTE radiusAfter;
    } cases[] = {{7, 20, 0.0f, 1, 20}, {-1, 51, -0.5f, 1, 10}, {2, 255, 2.0f, 2, 10}, {0, 50, nan, 0, 50}};
    for (const auto& c : cases) {
        LmImage img = Canvas();
        LmImage::tagLmTextInfo record = Record("N", c.align, c.radius);
        record.opacity = c.opacity;
        img.DrawStringEx(nullptr, 100, 100, &record, false);
        // DrawStringEx writes the normalised values back into the caller's record.
        EXPECT_EQ(record.align, c.alignAfter);
        EXPECT_EQ(record.roundradius, c.radiusAfter);
        EXPECT_EQ(record.opacity, 0.0f);
        EXPECT_TRUE(OnlyColours(img, {kBlack, kWhite, kBox})) << "a solid box";
    }
    LmImage empty;
    LmImage::tagLmTextInfo record = Record("N", 7, 99);
    // An image without pixels returns -1 before any normalisation.
    EXPECT_EQ(empty.DrawStringEx(nullptr, 0, 0, &record, false), -1);
    EXPECT_EQ(record.align, 7) << "an invalid image leaves the record alone";
}

TEST(DrawStringEx, OpacityMixesTheBoxWithThePicture)
{
    const RGBQUAD picture = Quad(101, 51, 7);
    for (const float opacity : {0.5f, 0.25f, 1.0f}) {
        LmImage img = Canvas();
        for (long y = 0; y < 160; y++)
            for (long x = 0; x < 400; x++) img.SetPixelColor(x, y, picture);
        LmImage::tagLmTextInfo record = Record("Mix", 0, 0);
        record.opacity = opacity;
        img.DrawStringEx(nullptr, 10, 100, &record, false);
        // Each channel is picture × opacity + box × (1 − opacity), truncated; e.g. at 0.5, blue is
        // 101 × 0.5 + 200 × 0.5 = 150.5, giving 150.
        auto mix = [&](BYTE p, BYTE b) { return static_cast<BYTE>(p * opacity + b * (1.0f - opacity)); };
        // At 1.0 the formula would give the picture itself, yet the test expects a solid box.
        const RGBQUAD expected = opacity == 1.0f ? kBox
                                                 : Quad(mix(101, 200), mix(51, 0), mix(7, 0));
        // Column 10 and top-down row 100 are the box's bottom-left corner.
        EXPECT_TRUE(SameRgb(img.GetPixelColor(10, img.GetHeight() - 1 - 100), expected)) << opacity;
        EXPECT_GT(Find(img, expected).count, 100) << opacity;
    }
}

TEST(DrawStringEx, SetAlphaMakesBoxAndTextTransparent)
{
    LmImage img = Canvas();
    img.AlphaCreate();
    LmImage::tagLmTextInfo record = Record("Alpha", 0, 0);
    img.DrawStringEx(nullptr, 10, 100, &record, true);
    long transparent = 0;
    for (long y = 0; y < 160; y++) {
        for (long x = 0; x < 400; x++) {
            const bool painted = !SameRgb(img.GetPixelColor(x, y), kBlack);
            // Every pixel the box or text painted gets alpha 0; all others keep 255.
            EXPECT_EQ(img.AlphaGet(x, y), painted ? 0 : 255);
            transparent += painted;
        }
    }
    EXPECT_GT(transparent, 0);
}

TEST(DrawStringEx, IndexedImageTakesTheNearestPaletteEntry)
{
    LmImage img(200, 80, 8);
    img.SetGrayPalette();
    LmImage::tagLmTextInfo record = Record("Grey", 0, 0);
    // opaque 0 draws no box, so only text pixels change.
    record.opaque = 0;
    record.fcolor = RGB(250, 10, 10);
    img.DrawStringEx(nullptr, 5, 60, &record, false);
    // Quad(10, 10, 250) is RGB(250, 10, 10) in memory order; each painted pixel must use this
    // nearest grey index and none other.
    const BYTE nearest = img.GetNearestIndex(Quad(10, 10, 250));
    long painted = 0;
    for (long y = 0; y < 80; y++)
        for (long x = 0; x < 200; x++) {
            const BYTE index = img.GetPixelIndex(x, y);
            EXPECT_TRUE(index == 0 || index == nearest);
            painted += index == nearest;
        }
    EXPECT_GT(painted, 0);
}

TEST(DrawStringEx, AmpersandsAreDrawnAsCharacters)
{
    LmImage a = Canvas(), b = Canvas();
    LmImage::tagLmTextInfo plain = Record("AB", 0, 0), marked = Record("A&B", 0, 0);
    plain.opaque = marked.opaque = 0;
    a.DrawStringEx(nullptr, 10, 100, &plain, false);
    b.DrawStringEx(nullptr, 10, 100, &marked, false);
    // Unlike DrawString, DrawStringEx draws & as a character, so "A&B" is wider than "AB".
    EXPECT_GT(Find(b, kWhite).Width(), Find(a, kWhite).Width());
}

// ---- Hostile input ------------------------------------------------------------------------------------------

TEST(Text, HostileInputIsSafe)
{
    const std::string longText(4095, 'W');
    const std::string longLines = [] {
        std::string s;
        while (s.size() < 4090) s += "x\r\n";
        return s;
    }();
    // Empty text, text at the length limit, thousands of short lines, invalid UTF-8 and bare
    // ampersands; each must still make both calls return 1.
    const char* texts[] = {"", longText.c_str(), longLines.c_str(), "bad \xC5 utf-8 \xFF\xFE \xED\xA0\x80 end", "&", "&&&"};
    const char* faces[] = {nullptr, "", "No Such Face At All", "Arial"};
    const long heights[] = {0, -1, 1, -100000, 100000, std::numeric_limits<long>::min(), std::numeric_limits<long>::max()};
    LmImage img = Canvas(300, 120);
    for (const char* text : texts) {
        for (const char* face : faces) {
            // x = -50 starts the text left of the canvas.
            EXPECT_EQ(img.DrawString(nullptr, -50, 60, text, kWhite, face, -20, 700, 1, 1), 1);
        }
        LmImage::tagLmTextInfo record = Record("", 1, 50);
        // strncpy copies at most one byte less than the buffer, so the last byte keeps whatever
        // Record left there.
        std::strncpy(record.text, text, sizeof(record.text) - 1);
        record.font.lfItalic = 1;
        record.font.lfStrikeOut = 1;
        record.opacity = 0.5f;
        EXPECT_EQ(img.DrawStringEx(nullptr, 150, 100, &record, true), 1);
    }
    for (long height : heights) {
        EXPECT_EQ(img.DrawString(nullptr, 0, 100, "Hi", kWhite, "Arial", height, 400, 0, 0), 1) << height;
        LmImage::tagLmTextInfo record = Record("Hi\r\nthere", 2, 20);
        // The record's height field takes only the 32-bit range, so the long extremes are clamped
        // to the INT32 limits first.
        record.font.lfHeight = static_cast<LONG>(std::max<long>(std::min<long>(height, INT32_MAX), INT32_MIN));
        // 299 and 119 are the last column and row of the 300 × 120 canvas, and align 2 puts the
        // box left of the last column.
        EXPECT_EQ(img.DrawStringEx(nullptr, 299, 119, &record, false), 1) << height;
    }
    // A record without a terminator anywhere in its text.
    LmImage::tagLmTextInfo record = Record("", 0, 0);
    std::memset(record.text, 'A', sizeof(record.text));
    EXPECT_EQ(img.DrawStringEx(nullptr, 0, 100, &record, false), 1);
}

}  // namespace
