// The metafile import: the placeable and enhanced headers, the raster's size (resolution, forced
// sizes, the 4000-pixel limit), its messages, and the player's drawing checked pixel by pixel on
// metafiles built record by record here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/wmf.h"
#include "lmimage.h"
#include "support/fixtures.h"

namespace {

using fixtures::Bytes;

// Writes the low byte and then the next byte, so only the low 16 bits are kept. For example,
// 0x1234 becomes 34 12, and -1 becomes FF FF, which the tests write as 0xFFFF.
void Put16(Bytes& out, int value)
{
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void Put32(Bytes& out, int64_t value)
{
    // Writes two 16-bit halves, low half first, so the result is a 4-byte little-endian value. The
    // masks let values up to 0xFFFFFFFF through whole; for example, 0xFFFFFF00 becomes 00 FF FF
    // FF.
    Put16(out, static_cast<int>(value & 0xFFFF));
    Put16(out, static_cast<int>((value >> 16) & 0xFFFF));
}

void PutFloat(Bytes& out, float value)
{
    uint32_t bits;
    // memcpy reads the float's IEEE bit pattern without conversion, so 1.0f is written as its raw
    // bits rather than as the integer 1.
    std::memcpy(&bits, &value, sizeof bits);
    Put32(out, bits);
}

// ---- 16-bit metafiles --------------------------------------------------------------------------

// A record: size in words, function, parameters as 16-bit words.
Bytes Record(int function, std::initializer_list<int> words, const Bytes& raw = {})
{
    Bytes record;
    // The size is counted in 16-bit words: three for the size and function fields, one per
    // parameter, and the raw bytes rounded up to whole words. For example, Select(0) is 3 + 1 = 4
    // words (8 bytes), and 3 raw bytes add 2 words.
    Put32(record, 3 + static_cast<int64_t>(words.size()) + static_cast<int64_t>((raw.size() + 1) / 2));
    Put16(record, function);
    for (int w : words) Put16(record, w);
    record.insert(record.end(), raw.begin(), raw.end());
    // The padding byte makes the written bytes match the rounded-up word count above, so the next
    // record starts on a word boundary.
    if (raw.size() % 2) record.push_back(0);
    return record;
}

// The defaults describe a valid 20 x 20 box at 96 units per inch; each refusal case changes one
// field so that exactly one part of the header is wrong.
struct PlaceableOptions {
    int left = 0, top = 0, right = 20, bottom = 20;
    int unitsPerInch = 96;
    int type = 1;
    bool wrongChecksum = false;
    int64_t extraWords = 0;  // added to the header's word count
    int objects = 4;
};

Bytes Placeable(const std::vector<Bytes>& records, const PlaceableOptions& o = {})
{
    // Every file is closed by a record of function 0 with no parameters (3 words), appended after
    // the caller's records.
    Bytes body;
    for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
    const Bytes end = Record(0, {});
    body.insert(body.end(), end.begin(), end.end());

    // The first 22 bytes are the prefix that carries the box, the units per inch and the checksum;
    // the refusal test cuts exactly these 22 bytes off to get a bare 16-bit metafile.
    Bytes file;
    Put32(file, 0x9AC6CDD7);
    Put16(file, 0);
    for (int v : {o.left, o.top, o.right, o.bottom}) Put16(file, v);
    Put16(file, o.unitsPerInch);
    Put32(file, 0);
    int checksum = 0;
    // XORs the ten little-endian words written so far, which is every byte before the checksum
    // itself.
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= file[i] | file[i + 1] << 8;
    // Flipping only the lowest bit leaves the rest of the header intact, so the checksum is the
    // only fault in that case.
    Put16(file, o.wrongChecksum ? checksum ^ 1 : checksum);
    Put16(file, o.type);
    Put16(file, 9);
    Put16(file, 0x300);
    // This counts the 18-byte header that follows plus all records, in words. The division is
    // exact because every record is a whole number of words. extraWords inflates the count; with
    // 1000 added, the file claims more words than the stream holds.
    Put32(file, static_cast<int64_t>(18 + body.size()) / 2 + o.extraWords);
    Put16(file, o.objects);
    Put32(file, 64);
    Put16(file, 0);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The COLORREF is split into two words, low half first, after the style, the width and a zero
// word.
Bytes Pen(int style, int width, COLORREF colour) { return Record(0x02FA, {style, width, 0, int(colour & 0xFFFF), int(colour >> 16)}); }
Bytes Brush(int style, COLORREF colour, int hatch = 0)
{
    return Record(0x02FC, {style, int(colour & 0xFFFF), int(colour >> 16), hatch});
}
Bytes Select(int index) { return Record(0x012D, {index}); }
// Rectangles and boxes are stored bottom, right, top, left.
Bytes Box(int function, int left, int top, int right, int bottom) { return Record(function, {bottom, right, top, left}); }
constexpr int kRectangle = 0x041B;
constexpr int kIntersectClip = 0x0416;
constexpr int kExcludeClip = 0x0415;
// Tests select this pen as object 0 before filling, and ExpectPixels then demands the brush colour
// on every pixel inside the box, with no outline of another colour.
const Bytes kNullPen = Pen(5, 0, 0);

// ---- Enhanced metafiles ------------------------------------------------------------------------

Bytes EmfRecord(int type, const Bytes& body)
{
    Bytes record;
    Put32(record, type);
    // The size counts the 8 bytes of type and size as well as the body; for example, the closing
    // record with three longs is 20 bytes.
    Put32(record, 8 + static_cast<int64_t>(body.size()));
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

Bytes Longs(std::initializer_list<int64_t> values)
{
    Bytes out;
    // Values are int64_t so that unsigned 32-bit constants such as 0xFFFFFFFF and 0x80000008 can
    // be written without narrowing.
    for (int64_t v : values) Put32(out, v);
    return out;
}

// An enhanced metafile whose bounds are left, top, right, bottom and whose frame covers the same
// pixels (a reference device of one pixel per millimetre).
Bytes Enhanced(const std::vector<Bytes>& records, int left = 0, int top = 0, int right = 20, int bottom = 20)
{
    Bytes body;
    for (const Bytes& r : records) body.insert(body.end(), r.begin(), r.end());
    // The closing record goes last, after the caller's records.
    const Bytes end = EmfRecord(14, Longs({0, 16, 20}));
    body.insert(body.end(), end.begin(), end.end());
    // The frame is the bounds times 100, matching the one-pixel-per-millimetre device described
    // above. The total size is the 88-byte header plus every record; the signature long sits at
    // byte offset 40, after ten longs.
    Bytes file = Longs({1, 88, left, top, right, bottom, left * 100, top * 100, right * 100, bottom * 100,
                        0x464D4520, 0x10000, static_cast<int64_t>(88 + body.size()), 3});
    Put16(file, 8);
    Put16(file, 0);
    // The header reaches 88 bytes here: 14 longs, two 16-bit fields and these 7 longs (56 + 4 +
    // 28).
    const Bytes rest = Longs({0, 0, 0, 100, 100, 100, 100});
    file.insert(file.end(), rest.begin(), rest.end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// ---- Checking the raster -----------------------------------------------------------------------

bool DecodeWmf(LmImage& image, const Bytes& bytes, long forceWidth = 0, long forceHeight = 0)
{
    // LmMemFile takes a non-const pointer, so the cast is needed; the decode only reads the bytes.
    LmMemFile stream(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    LmImageWMF codec;
    // This calls the codec directly so that forced width and height can be passed in. Zero leaves
    // a side to the file.
    const bool ok = codec.Decode(&stream, forceWidth, forceHeight);
    // A failed decode records the codec's own message as a test failure and returns false, so
    // callers' ASSERT_TRUE stops the test there.
    if (!ok) {
        ADD_FAILURE() << "decode failed: " << codec.GetLastError();
        return false;
    }
    return image.Transfer(codec);
}

// The colour at x and the row counted from the top, as 0xRRGGBB.
uint32_t At(LmImage& image, long x, long rowFromTop)
{
    // GetPixelColor counts rows from the bottom, so the row is flipped: with a height of 48, row 0
    // from the top is y = 47.
    const RGBQUAD c = image.GetPixelColor(x, static_cast<long>(image.GetHeight()) - 1 - rowFromTop, false);
    // Packs the channels as 0xRRGGBB, the form in which the tests write expected colours.
    return uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
}

// Every pixel: inside(x, row) tells whether it must have colour, else it must be white.
template <class Inside>
void ExpectPixels(LmImage& image, uint32_t colour, Inside inside)
{
    // All wrong pixels are counted, but the post-increment lets only the first five (wrong = 0 to
    // 4) be reported, so a bad raster does not flood the log; the final EXPECT_EQ still shows the
    // total.
    int wrong = 0;
    for (long y = 0; y < static_cast<long>(image.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(image.GetWidth()); x++) {
            const uint32_t expected = inside(x, y) ? colour : 0xFFFFFF;
            if (At(image, x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << At(image, x, y) << " not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

auto InBox(long left, long top, long right, long bottom)
{
    // The box is half-open: InBox(2, 3, 8, 6) covers columns 2 to 7 and rows 3 to 5, which is 18
    // pixels.
    return [=](long x, long y) { return x >= left && x < right && y >= top && y < bottom; };
}

// ---- The decoder's rules -----------------------------------------------------------------------

class ExposedWmf : public LmImageWMF {
public:
    using LmImageWMF::LimitSize;
    using LmImageWMF::ScaleConversionExtents;
};

TEST(MetafileDecoder, PlaceableSizeFollowsTheBoxAndTheScreenResolution)
{
    // 1440 x 720 units at 1440 per inch is one inch by half an inch, which at 96 pixels per inch
    // gives the expected 96 x 48.
    PlaceableOptions o;
    o.right = 1440;
    o.bottom = 720;
    o.unitsPerInch = 1440;
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, Placeable({}, o), LMIMAGE_FORMAT_WMF)) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 96u);
    EXPECT_EQ(image.GetHeight(), 48u);
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_WMF});
    // Areas the picture does not cover have the window background: white.
    EXPECT_EQ(At(image, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(At(image, 95, 47), 0xFFFFFFu);
}

TEST(MetafileDecoder, DetectionFindsBothKinds)
{
    // Both default builders are 20 pixels wide: the placeable box is 20 units at 96 per inch, and
    // the enhanced bounds run 0 to 20. Both kinds are reported under the one WMF format type.
    for (const Bytes& file : {Placeable({}), Enhanced({})}) {
        LmImage image;
        ASSERT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_UNKNOWN)) << image.GetLastError();
        EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_WMF});
        EXPECT_EQ(image.GetWidth(), 20u);
    }
}

TEST(MetafileDecoder, RefusesWhatIsNotAPlaceableOrEnhancedMetafile)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    // Each option set breaks one header field, so each refusal below has a single cause.
    PlaceableOptions checksum, inchZero, inchTooMany, type3, tooManyWords;
    checksum.wrongChecksum = true;
    inchZero.unitsPerInch = 0;
    inchTooMany.unitsPerInch = 2541;
    type3.type = 3;
    tooManyWords.extraWords = 1000;
    const Bytes placeable = Placeable({});
    Bytes badSignature = Enhanced({});
    // Byte 40 is the first byte of the signature long, so only the signature changes.
    badSignature[40] = 'X';
    const std::vector<Case> cases = {
        {"wrong checksum", Placeable({}, checksum)},
        {"0 units per inch", Placeable({}, inchZero)},
        {"2541 units per inch", Placeable({}, inchTooMany)},
        {"metafile type 3", Placeable({}, type3)},
        {"word count beyond the stream", Placeable({}, tooManyWords)},
        {"16-bit metafile without the placeable header", Bytes(placeable.begin() + 22, placeable.end())},
        {"enhanced header with a wrong signature", badSignature},
        {"a few bytes", Bytes{1, 2, 3}},
    };
    // Every refusal must give the same message and leave the image invalid, whatever the cause.
    for (const Case& c : cases) {
        LmImage image;
        EXPECT_FALSE(fixtures::Decode(image, c.file, LMIMAGE_FORMAT_WMF)) << c.what;
        EXPECT_STREQ(image.GetLastError(), "corrupted WMF") << c.what;
        EXPECT_FALSE(image.IsValid()) << c.what;
    }
}

TEST(MetafileDecoder, SizesOfEnhancedBounds)
{
    struct Case {
        int left, top, right, bottom;
        DWORD width, height;
    };
    // Sides over 4000 are scaled down, keeping the aspect ratio and truncating: 100 x 9000 becomes
    // 100 * 4000 / 9000 = 44.4, so 44 x 4000. Negative bounds only shift the box, so -5..35 by
    // 10..40 gives 40 x 30.
    for (const Case& c : {Case{0, 0, 8000, 2000, 4000, 1000}, Case{0, 0, 100, 9000, 44, 4000},
                          Case{-5, 10, 35, 40, 40, 30}}) {
        LmImage image;
        ASSERT_TRUE(fixtures::Decode(image, Enhanced({}, c.left, c.top, c.right, c.bottom), LMIMAGE_FORMAT_WMF))
            << image.GetLastError();
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
    }
    LmImage empty;
    // A zero-width bounds box (left equals right) is refused with its own message, not the one for
    // corrupted files.
    EXPECT_FALSE(fixtures::Decode(empty, Enhanced({}, 10, 10, 10, 50), LMIMAGE_FORMAT_WMF));
    EXPECT_STREQ(empty.GetLastError(), "empty WMF");
}

TEST(MetafileDecoder, ForcedSizesReplaceTheFilesOwn)
{
    LmImage image;
    // Forcing only the width leaves the height at the file's 20; it is not rescaled to keep the
    // aspect, so the result is 200 x 20.
    ASSERT_TRUE(DecodeWmf(image, Placeable({}), 200, 0));
    EXPECT_EQ(image.GetWidth(), 200u);
    EXPECT_EQ(image.GetHeight(), 20u);
    // A forced size still passes the 4000-pixel limit, so a forced height of 9000 shrinks the
    // width with it.
    ASSERT_TRUE(DecodeWmf(image, Enhanced({}), 0, 9000));
    EXPECT_EQ(image.GetWidth(), 8u);  // 20 x 4000 / 9000
    EXPECT_EQ(image.GetHeight(), 4000u);
}

TEST(MetafileDecoder, EscapeCancelsWithoutASize)
{
    for (const Bytes& file : {Placeable({}), Enhanced({})}) {
        LmImage image;
        // With the escape set before the decode starts, the decode stops before any raster is
        // made, so the width stays 0.
        image.SetEscape(-1);
        EXPECT_FALSE(fixtures::Decode(image, file, LMIMAGE_FORMAT_WMF));
        EXPECT_STREQ(image.GetLastError(), "Cancelled");
        EXPECT_EQ(image.GetWidth(), 0u);
    }
}

TEST(MetafileDecoder, HeaderReadTellsTheSizeWithoutPlaying)
{
    PlaceableOptions o;
    o.right = 1440;
    o.bottom = 720;
    o.unitsPerInch = 1440;
    const Bytes file = Placeable({}, o);
    LmMemFile stream(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    LmImage image;
    LmImage::HeaderInfo header{};
    // ReadHeader reports the same 96 x 48 as a full decode, with one frame, while the image stays
    // invalid because nothing is drawn.
    ASSERT_TRUE(image.ReadHeader(&stream, LMIMAGE_FORMAT_UNKNOWN, header)) << image.GetLastError();
    EXPECT_EQ(header.type, DWORD{LMIMAGE_FORMAT_WMF});
    EXPECT_EQ(header.width, 96u);
    EXPECT_EQ(header.height, 48u);
    EXPECT_EQ(header.bpp, 24);
    EXPECT_EQ(header.frames, 1);
    EXPECT_FALSE(image.IsValid());
}

TEST(MetafileDecoder, SavingIsRefused)
{
    LmImage image(8, 8, 24);
    BYTE* buffer = nullptr;
    long size = 0;
    // Encoding through LmImage fails with a message, while the codec's own Encode fails and leaves
    // its error empty.
    EXPECT_FALSE(image.Encode(buffer, size, LMIMAGE_FORMAT_WMF));
    EXPECT_STREQ(image.GetLastError(), "Save WMF not supported");
    LmImageWMF codec;
    EXPECT_FALSE(codec.Encode(nullptr));
    EXPECT_STREQ(codec.GetLastError(), "");
}

TEST(MetafileDecoder, LimitSizeKeepsTheAspect)
{
    struct Case {
        long width, height, limitedWidth, limitedHeight;
    };
    // The larger side is cut to 4000 and the other is scaled and truncated. A side of exactly 4000
    // is kept, and 30 x 20 is left alone.
    for (const Case& c : {Case{8000, 2000, 4000, 1000}, Case{100, 9000, 44, 4000}, Case{4000, 4000, 4000, 4000},
                          Case{9000, 9000, 4000, 4000}, Case{30, 20, 30, 20}}) {
        long w = c.width, h = c.height;
        ExposedWmf::LimitSize(w, h);
        EXPECT_EQ(w, c.limitedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.limitedHeight) << c.width << "x" << c.height;
    }
}

TEST(MetafileDecoder, ConversionExtentsGrowByTens)
{
    struct Case {
        long x, y, scaledX, scaledY;
    };
    // Both extents are multiplied by the same power of ten: 50 x 30 by 1000 and 6553 x 1 by 10.
    // 7000, which would reach 70000, is left as it is, as are zero and negative extents.
    for (const Case& c : {Case{50, 30, 50000, 30000}, Case{7000, 10, 7000, 10}, Case{0, 0, 0, 0},
                          Case{-50, 30, -50, 30}, Case{6553, 1, 65530, 10}}) {
        long x = c.x, y = c.y;
        ExposedWmf::ScaleConversionExtents(x, y);
        EXPECT_EQ(x, c.scaledX) << c.x << "x" << c.y;
        EXPECT_EQ(y, c.scaledY) << c.x << "x" << c.y;
    }
}

// ---- The player --------------------------------------------------------------------------------

constexpr COLORREF kRed = 0x0000FF;  // COLORREF: red in the low byte
// The same red as kRed, but in At's 0xRRGGBB order.
constexpr uint32_t kRedPixel = 0xFF0000;

TEST(MetafilePlayer, FilledRectangleCoversExactlyItsPixels)
{
    LmImage image;
    // The pen and then the brush are created and selected by indexes 0 and 1, in the order they
    // were made. The right and bottom edges 8 and 6 are not painted.
    ASSERT_TRUE(DecodeWmf(image, Placeable({kNullPen, Select(0), Brush(0, kRed), Select(1),
                                             Box(kRectangle, 2, 3, 8, 6)})));
    ExpectPixels(image, kRedPixel, InBox(2, 3, 8, 6));

    // The enhanced version draws the same rectangle from its own records and must cover the same
    // 18 pixels.
    ASSERT_TRUE(DecodeWmf(image, Enhanced({EmfRecord(37, Longs({0x80000008})),  // NULL_PEN
                                            EmfRecord(39, Longs({1, 0, kRed, 0})), EmfRecord(37, Longs({1})),
                                            EmfRecord(43, Longs({2, 3, 8, 6}))})));
    ExpectPixels(image, kRedPixel, InBox(2, 3, 8, 6));
}

TEST(MetafilePlayer, WindowIsStretchedOntoTheRaster)
{
    // The placeable box 0..10 is drawn on 20 pixels: every logical unit is two pixels.
    PlaceableOptions o;
    // A box of 10 units at 48 per inch is 10/48 inch, which is 20 pixels at 96 per inch. The
    // rectangle 1,2 to 4,3 therefore lands on pixels 2,4 to 8,6.
    o.right = 10;
    o.bottom = 10;
    o.unitsPerInch = 48;
    LmImage image;
    ASSERT_TRUE(DecodeWmf(image, Placeable({kNullPen, Select(0), Brush(0, kRed), Select(1), Box(kRectangle, 1, 2, 4, 3)}, o)));
    ExpectPixels(image, kRedPixel, InBox(2, 4, 8, 6));
    // Pen widths are logical units too: a width of 1 draws two pixels, with round ends that reach
    // a pixel beyond each end point; a width of 0 draws one pixel and stops before the end point.
    ASSERT_TRUE(DecodeWmf(image, Placeable({Pen(0, 1, 0), Select(0), Record(0x0214, {5, 1}), Record(0x0213, {5, 9})}, o)));
    ExpectPixels(image, 0x000000, [](long x, long y) { return (y == 9 || y == 10) && x >= 1 && x < 19; });
    ASSERT_TRUE(DecodeWmf(image, Placeable({Pen(0, 0, 0), Select(0), Record(0x0214, {5, 1}), Record(0x0213, {5, 9})}, o)));
    ExpectPixels(image, 0x000000, [](long x, long y) { return y == 10 && x >= 2 && x < 18; });
    // The metafile's own window replaces the box.
    ASSERT_TRUE(DecodeWmf(image, Placeable({Record(0x020B, {100, 100}), Record(0x020C, {40, 40}), kNullPen, Select(0),
                                             Brush(0, kRed), Select(1), Box(kRectangle, 100, 100, 120, 110)})));
    ExpectPixels(image, kRedPixel, InBox(0, 0, 10, 5));
}

TEST(MetafilePlayer, OnePixelPenDrawsOneRow)
{
    LmImage image;
    // The default box maps one unit to one pixel, so the line covers row 10 from column 2 up to,
    // but not including, the end point 15.
    ASSERT_TRUE(DecodeWmf(image, Placeable({Pen(0, 1, 0), Select(0), Record(0x0214, {10, 2}), Record(0x0213, {10, 15})})));
    ExpectPixels(image, 0x000000, [](long x, long y) { return y == 10 && x >= 2 && x < 15; });
    // The enhanced line runs from 4,2 to 4,18 and also stops before its end point.
    ASSERT_TRUE(DecodeWmf(image, Enhanced({EmfRecord(27, Longs({4, 2})), EmfRecord(54, Longs({4, 18}))})));
    ExpectPixels(image, 0x000000, [](long x, long y) { return x == 4 && y >= 2 && y < 18; });
}

TEST(MetafilePlayer, ClipRectanglesLimitDrawing)
{
    // This fill covers the whole 20 x 20 raster, so the painted pixels show exactly the clip
    // region.
    const Bytes fill = Box(kRectangle, 0, 0, 20, 20);
    const std::vector<Bytes> setup = {kNullPen, Select(0), Brush(0, kRed), Select(1)};
    struct Case {
        const char* what;
        std::vector<Bytes> records;
        std::function<bool(long, long)> inside;
    };
    // The offset case moves the 0..4 clip 2 right and 3 down, as its expected box shows. In the
    // restore case, 0xFFFF is -1 in 16 bits; the first clip is dropped, so only the later one
    // limits the fill.
    const std::vector<Case> cases = {
        {"intersect", {Box(kIntersectClip, 5, 5, 10, 12), fill}, InBox(5, 5, 10, 12)},
        {"exclude", {Box(kExcludeClip, 5, 5, 10, 12), fill}, [](long x, long y) { return !InBox(5, 5, 10, 12)(x, y); }},
        {"two intersections", {Box(kIntersectClip, 0, 0, 10, 10), Box(kIntersectClip, 5, 5, 20, 20), fill},
         InBox(5, 5, 10, 10)},
        {"offset clip", {Box(kIntersectClip, 0, 0, 4, 4), Record(0x0220, {3, 2}), fill}, InBox(2, 3, 6, 7)},
        {"restored by RestoreDC",
         {Record(0x001E, {}), Box(kIntersectClip, 0, 0, 4, 4), Record(0x0127, {0xFFFF}), Box(kIntersectClip, 10, 10, 20, 20), fill},
         InBox(10, 10, 20, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a copy of the setup, so the null pen and red brush are selected
        // before its own records.
        std::vector<Bytes> records = setup;
        records.insert(records.end(), c.records.begin(), c.records.end());
        LmImage image;
        ASSERT_TRUE(DecodeWmf(image, Placeable(records)));
        ExpectPixels(image, kRedPixel, c.inside);
    }
}

TEST(MetafilePlayer, WorldTransformAndPathsOfEnhancedMetafiles)
{
    // Scale by two and move by (2, 4): the rectangle 0,0 - 3,2 covers 2,4 - 8,8.
    Bytes scale;
    // The six floats are the 2 x 2 matrix followed by the translation, so x' = 2x + 2 and y' = 2y
    // + 4.
    for (float v : {2.0f, 0.0f, 0.0f, 2.0f, 2.0f, 4.0f}) PutFloat(scale, v);
    const Bytes nullPen = EmfRecord(37, Longs({0x80000008}));
    const Bytes redBrush = EmfRecord(39, Longs({1, 0, kRed, 0}));
    LmImage image;
    ASSERT_TRUE(DecodeWmf(image, Enhanced({nullPen, redBrush, EmfRecord(37, Longs({1})), EmfRecord(35, scale),
                                            EmfRecord(43, Longs({0, 0, 3, 2}))})));
    ExpectPixels(image, kRedPixel, InBox(2, 4, 8, 8));

    // A path traced by a 16-bit polyline and filled.
    Bytes polyline = Longs({0, 0, 0, 0, 3});
    for (int v : {12, 2, 12, 9, 3, 9}) Put16(polyline, v);
    ASSERT_TRUE(DecodeWmf(image, Enhanced({nullPen, redBrush, EmfRecord(37, Longs({1})), EmfRecord(59, {}),
                                            EmfRecord(27, Longs({3, 2})), EmfRecord(89, polyline), EmfRecord(61, {}),
                                            EmfRecord(60, {}), EmfRecord(62, Longs({0, 0, 0, 0}))})));
    ExpectPixels(image, kRedPixel, InBox(3, 2, 12, 9));
}

// A 2 x 2 bitmap, top row red and green, bottom row blue and yellow, stretched to 8 x 8.
TEST(MetafilePlayer, StretchedBitmapsKeepTheirOrientation)
{
    // A 40-byte bitmap header: 2 x 2 pixels, 1 plane, 24 bits per pixel.
    Bytes dib = Longs({40, 2, 2});
    Put16(dib, 1);
    Put16(dib, 24);
    // The image size is 16 bytes: each row holds 6 bytes of BGR pixels plus 2 bytes of padding to
    // a 4-byte boundary, and there are two rows.
    const Bytes rest = Longs({0, 16, 0, 0, 0, 0});
    dib.insert(dib.end(), rest.begin(), rest.end());
    // The bytes are in BGR order, so 255,0,0 is blue and 0,255,255 is yellow on the bottom row.
    for (const Bytes& row : {Bytes{255, 0, 0, 0, 255, 255, 0, 0}, Bytes{0, 0, 255, 0, 255, 0, 0, 0}})  // bottom row first
        dib.insert(dib.end(), row.begin(), row.end());
    // Each source pixel becomes a 4 x 4 quadrant of the 8 x 8 destination placed at (at, at).
    // Offsets 1 and 6 fall inside distinct quadrants, and at + 9 lies outside the bitmap, so it
    // must stay white.
    const auto quadrants = [](LmImage& image, long at) {
        EXPECT_EQ(At(image, at + 1, at + 1), 0xFF0000u);
        EXPECT_EQ(At(image, at + 6, at + 1), 0x00FF00u);
        EXPECT_EQ(At(image, at + 1, at + 6), 0x0000FFu);
        EXPECT_EQ(At(image, at + 6, at + 6), 0xFFFF00u);
        EXPECT_EQ(At(image, at + 9, at + 9), 0xFFFFFFu);
    };
    // META_STRETCHDIB: rop, usage, source height, width, y, x, destination height, width, y, x.
    Bytes raw = dib;
    LmImage image;
    // The two raster-operation words together form 0x00CC0020, the same value the enhanced record
    // below uses.
    ASSERT_TRUE(DecodeWmf(image, Placeable({Record(0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 8, 8, 4, 4}, raw)})));
    quadrants(image, 4);

    // EMR_STRETCHDIBITS with the header at 80 and the rows after it.
    Bytes body = Longs({0, 0, 0, 0, 4, 4, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, 8, 8});
    body.insert(body.end(), dib.begin(), dib.end());
    ASSERT_TRUE(DecodeWmf(image, Enhanced({EmfRecord(81, body)})));
    quadrants(image, 4);
}

TEST(MetafilePlayer, TextIsDrawnInTheTextColourAtItsAlignment)
{
    // ExtTextOutW of "HH" at (2, 2), aligned top-left, in a 14-pixel font, transparent background.
    Bytes font = Longs({1, -14, 0, 0, 0, 700});
    font.insert(font.end(), 8, 0);
    for (char c : std::string("Liberation Sans")) Put16(font, c);
    // Pads the font body to a fixed 108 bytes, with zeros after the face name.
    font.resize(12 + 28 + 64 + 4, 0);
    // Five longs and two floats (28 bytes) plus the ten longs below (40 bytes) make 68 bytes of
    // body; with the 8-byte record header, the string starts at offset 76.
    Bytes text = Longs({0, 0, 0, 0, 1});
    PutFloat(text, 1);
    PutFloat(text, 1);
    const Bytes emrText = Longs({2, 2, 2, 76, 0, 0, 0, 0, 0, 0});  // the string right after the record's fields
    text.insert(text.end(), emrText.begin(), emrText.end());
    Put16(text, 'H');
    Put16(text, 'H');
    LmImage image;
    ASSERT_TRUE(DecodeWmf(image, Enhanced({EmfRecord(82, font), EmfRecord(37, Longs({1})), EmfRecord(24, Longs({kRed})),
                                            EmfRecord(18, Longs({1})), EmfRecord(84, text)},
                                           0, 0, 40, 20)));
    // Glyph shapes depend on the font, so the loop checks colour and placement rather than exact
    // pixels. No ink may fall left of or above the reference point 2,2, or more than 16 rows below
    // it.
    long inked = 0;
    for (long y = 0; y < 20; y++) {
        for (long x = 0; x < 40; x++) {
            const uint32_t c = At(image, x, y);
            if (c == 0xFFFFFF) continue;
            inked++;
            // Antialiased glyph edges blend red into white: red stays full, green and blue equal.
            EXPECT_EQ(c >> 16, 0xFFu) << x << "," << y;
            EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF) << x << "," << y;
            EXPECT_GE(x, 2) << y;
            EXPECT_GE(y, 2) << x;
            EXPECT_LT(y, 2 + 16) << x;
        }
    }
    // Requiring more than 20 inked pixels ensures that text was actually drawn, not merely a few
    // stray pixels.
    EXPECT_GT(inked, 20);
}

TEST(MetafilePlayer, DamagedRecordsAreSkippedOrEndThePlayback)
{
    Bytes pastEnd = Placeable({Box(kRectangle, 0, 0, 5, 5)});
    // Byte 40 follows the 22 + 18 header bytes and is the low byte of the first record's word
    // count, so the rectangle's 7 words become 255, far past the stream.
    pastEnd[40] = 0xFF;  // the record's size
    Bytes zeroSize = Placeable({Box(kRectangle, 0, 0, 5, 5)});
    // A word count of zero is the other damaged case.
    zeroSize[40] = 0;
    // The later files carry records with values out of range: an object index that was never made,
    // 16-bit extremes, a zero window, and 32-bit counts and offsets far beyond the record. The
    // decode must still succeed on every file.
    const std::vector<Bytes> files = {
        pastEnd,
        zeroSize,
        Placeable({Select(9), Record(0x01F0, {60000}), Record(0x012C, {70}), Box(kRectangle, 0, 0, 5, 5)}),
        Placeable({Record(0x0324, {0xFFFF, 1, 1}), Record(0x0538, {0xFFFF, 0xFFFF})}),
        Placeable({Record(0x020C, {0, 0}), Box(kRectangle, -32768, -32768, 32767, 32767)}),
        Enhanced({EmfRecord(3, Longs({0, 0, 0, 0, 0xFFFFFFFF})), EmfRecord(37, Longs({0x7FFFFFFF})),
                  EmfRecord(81, Longs({0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0xFFFFFF00, 40, 0xFFFFFF00, 16}))}),
    };
    for (const Bytes& file : files) {
        LmImage image;
        EXPECT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_WMF)) << image.GetLastError();
    }
}

}  // namespace

namespace {

// Pixels of a that have no pixel of a like colour (no channel more than 64 apart) within two
// pixels in b: a comparison that forgives the small shifts of two renderers' rasterisation.
// Pixels that ignored(x, row from the top) names are not compared.
template <class Ignored>
long PixelsWithoutCounterpart(LmImage& a, LmImage& b, Ignored ignored)
{
    // The size is taken from a alone; the caller must pass a second image at least as large,
    // because b is read at a's coordinates.
    const long width = static_cast<long>(a.GetWidth());
    const long height = static_cast<long>(a.GetHeight());
    // Two colours are alike when their largest channel difference is at most 64.
    const auto alike = [](RGBQUAD p, RGBQUAD q) {
        return std::max({std::abs(p.rgbRed - q.rgbRed), std::abs(p.rgbGreen - q.rgbGreen),
                         std::abs(p.rgbBlue - q.rgbBlue)}) <= 64;
    };
    long without = 0;
    for (long y = 0; y < height; y++) {
        for (long x = 0; x < width; x++) {
            // ignored takes rows counted from the top, while GetPixelColor counts from the bottom,
            // so y is flipped first.
            if (ignored(x, height - 1 - y)) continue;
            const RGBQUAD p = a.GetPixelColor(x, y, false);
            bool found = false;
            // Searches the 5 x 5 neighbourhood, skipping neighbours off the raster and stopping at
            // the first match, so a pixel costs at most 25 lookups.
            for (long dy = -2; dy <= 2 && !found; dy++)
                for (long dx = -2; dx <= 2 && !found; dx++)
                    found = x + dx >= 0 && x + dx < width && y + dy >= 0 && y + dy < height &&
                            alike(p, b.GetPixelColor(x + dx, y + dy, false));
            if (!found) without++;
        }
    }
    return without;
}

// The fixture drawn by our player and by libwmf's wmf2gd at the same size. The renderers differ
// in details (pen joins, arc ends, hatch phase, fonts); shapes, colours and places agree. wmf2gd
// does not fill ellipses, so the filled ellipse's box is left out of the comparison.
TEST(MetafileOracle, SixteenBitFixtureAgreesWithWmf2gd)
{
    LmImage ours;
    ASSERT_TRUE(ours.Load(fixtures::Path("metafile/shapes.wmf").c_str(), LMIMAGE_FORMAT_UNKNOWN)) << ours.GetLastError();
    LmImage oracle;
    ASSERT_TRUE(oracle.Load(fixtures::Path("metafile/shapes_wmf2gd.png").c_str(), LMIMAGE_FORMAT_PNG));
    // Matching sizes are asserted first, because the comparison reads one image at the other's
    // coordinates.
    ASSERT_EQ(ours.GetWidth(), oracle.GetWidth());
    ASSERT_EQ(ours.GetHeight(), oracle.GetHeight());
    const long pixels = static_cast<long>(ours.GetWidth() * ours.GetHeight());
    // Tolerance: at most 1% of the pixels of either image lack a counterpart in the other (about
    // 0.3% do, at the ends of the pie and along the text).
    const auto ellipse = InBox(110, 10, 190, 90);
    const long oursWithout = PixelsWithoutCounterpart(ours, oracle, ellipse);
    const long oracleWithout = PixelsWithoutCounterpart(oracle, ours, ellipse);
    // pixels / 100 uses integer division and the check is strictly less than, so the bound is
    // slightly under 1% of the pixels.
    EXPECT_LT(oursWithout, pixels / 100) << oursWithout << " of " << pixels;
    EXPECT_LT(oracleWithout, pixels / 100) << oracleWithout << " of " << pixels;
}

}  // namespace
