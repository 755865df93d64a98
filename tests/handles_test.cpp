// Handle exchange: packed DIB blocks written by CopyToHandle and read back, hand-made blocks of
// every header form, depth and compression, damaged blocks (every prefix of each, and bad
// fields), bitmaps with and without a palette, and icons whose mask becomes the alpha plane.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lmimage.h"
#include "support/colours.h"
#include "support/image_access.h"

namespace {

using fixtures::Quad;
using fixtures::SameRgb;

using Probe = fixtures::ImageAccess;

// Releases a block through LmBlockFree, so a Block is freed when it leaves scope, even when an
// ASSERT returns early from a test.
struct BlockDeleter {
    void operator()(LmByteBlock* b) const { LmBlockFree(b); }
};
using Block = std::unique_ptr<LmByteBlock, BlockDeleter>;

// Allocates exactly bytes.size() bytes, so the sanitizers catch a read of one byte past the end.
// An empty vector gives a null Block, because LmBlockAlloc(0) is expected to return null.
Block ToBlock(const std::vector<BYTE>& bytes)
{
    Block block(LmBlockAlloc(bytes.size()));
    if (block) std::memcpy(block->data, bytes.data(), bytes.size());
    return block;
}

// Appends the low 16 bits little-endian, low byte first: 0x1234 gives 0x34, 0x12. The BYTE casts
// drop any higher bits.
void Put16(std::vector<BYTE>& v, uint32_t x)
{
    v.push_back(static_cast<BYTE>(x));
    v.push_back(static_cast<BYTE>(x >> 8));
}

// Writes two little-endian halves, low half first, so a header size of 40 becomes 40, 0, 0, 0.
void Put32(std::vector<BYTE>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// A packed DIB: a header of headerSize bytes (12: core form) followed by tail.
struct Dib {
    // headerSize defaults to 40, the info form. tail carries whatever follows the header: colour
    // table, bit-field masks and pixel rows, with no offset field between them.
    Dib(LONG w, LONG h, WORD bits, DWORD compressionType = BI_RGB, DWORD colours = 0, std::vector<BYTE> after = {},
        DWORD size = 40)
        : width(w), height(h), bpp(bits), compression(compressionType), colorsUsed(colours), tail(std::move(after)),
          headerSize(size)
    {
    }

    LONG width;
    LONG height;
    WORD bpp;
    DWORD compression;
    DWORD colorsUsed;
    std::vector<BYTE> tail;
    DWORD headerSize;
    LONG pelsPerMetre = 0;

    // In the core form, width and height are 16-bit fields, so the header is 4+2+2+2+2 = 12 bytes.
    // Otherwise the fields fill 40 bytes, and a larger size, such as 124, is padded with 84 zero
    // bytes. A negative height is cast and keeps its two's-complement bytes, so -2 becomes FE FF
    // FF FF.
    std::vector<BYTE> Bytes() const
    {
        std::vector<BYTE> v;
        Put32(v, headerSize);
        if (headerSize == 12) {
            Put16(v, static_cast<uint32_t>(width));
            Put16(v, static_cast<uint32_t>(height));
            Put16(v, 1);
            Put16(v, bpp);
        } else {
            Put32(v, static_cast<uint32_t>(width));
            Put32(v, static_cast<uint32_t>(height));
            Put16(v, 1);
            Put16(v, bpp);
            Put32(v, compression);
            // The image-size field stays zero, so a reader must work out the pixel size from
            // width, height and depth.
            Put32(v, 0);
            // The same pels-per-metre value is written for both X and Y.
            Put32(v, static_cast<uint32_t>(pelsPerMetre));
            Put32(v, static_cast<uint32_t>(pelsPerMetre));
            Put32(v, colorsUsed);
            Put32(v, 0);
            // An absurd header size is only declared, not written out.
            if (headerSize <= 1024) v.resize(headerSize, 0);
        }
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    }
};

std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A colour table of n entries i -> (i, 2i, 3i), entries of entryBytes bytes.
std::vector<BYTE> Table(int n, int entryBytes = 4)
{
    // Entry i holds the bytes i, 2i, 3i (wrapping past 255). HandMadeBlocks compares these entries
    // with Quad(i, 2i, 3i).
    std::vector<BYTE> t;
    for (int i = 0; i < n; i++) {
        for (int k = 1; k <= 3; k++) t.push_back(static_cast<BYTE>(k * i));
        // Core-form tables (entryBytes 3) have no fourth byte. The 0xAA filler shows whether a
        // reader takes the fourth byte as colour.
        if (entryBytes == 4) t.push_back(0xAA);
    }
    return t;
}

// Packs bit-field masks as little-endian words. Placed first in tail, they follow a 40-byte header
// directly.
std::vector<BYTE> Words(std::initializer_list<uint32_t> masks)
{
    std::vector<BYTE> v;
    for (uint32_t m : masks) Put32(v, m);
    return v;
}

// A read-back expectation: the pixel at (x, y) and, for indexed images, its index.
struct Pixel {
    long x, y;
    RGBQUAD colour;
};

// depth is the bpp expected after reading, and it can differ from dib.bpp: the 16- and 32-bit
// blocks read back as 24.
struct BlockCase {
    const char* name;
    Dib dib;
    WORD depth;
    std::vector<Pixel> pixels;
};

std::vector<BlockCase> HandMadeBlocks()
{
    // These are the Table entries 1, 2, 7 and 9. Index 0 of every Table is black, which is why
    // unset pixels read Quad(0, 0, 0).
    const RGBQUAD e1 = Quad(1, 2, 3), e2 = Quad(2, 4, 6), e7 = Quad(7, 14, 21), e9 = Quad(9, 18, 27);
    // Rows are padded to 4 bytes. Width 9 at 1 bit needs 2 bytes: 0x80 0x80 sets pixels 0 and 8.
    // At 4 bits, 0x79 puts 7 in pixel 0 (high nibble) and 9 in pixel 1. The 16-bit words 0x7C00
    // and 0x001F each fill one 5-bit channel with 31, read as 31<<3 = 248; 0x07E0 fills the 6-bit
    // channel, giving 63<<2 = 252. The RLE8 stream runs index 1 twice and index 0 twice, ends the
    // line with 0,0, then sends an absolute run of 3 (1, 0, 1) plus a pad byte and ends with 0,1.
    // The RLE4 run 3,0x12 alternates 1, 2, 1.
    return {
        {"8 bits, 16 colours used",
         {2, 1, 8, BI_RGB, 16, Concat({Table(16), {9, 2, 0, 0}})},
         8,
         {{0, 0, e9}, {1, 0, e2}}},
        {"1 bit, core header",
         {9, 1, 1, BI_RGB, 0, Concat({Table(2, 3), {0x80, 0x80, 0, 0}}), 12},
         1,
         {{0, 0, e1}, {1, 0, Quad(0, 0, 0)}, {8, 0, e1}}},
        {"4 bits, 124-byte header",
         {2, 1, 4, BI_RGB, 0, Concat({Table(16), {0x79, 0, 0, 0}}), 124},
         4,
         {{0, 0, e7}, {1, 0, e9}}},
        {"24 bits", {2, 1, 24, BI_RGB, 0, {1, 2, 3, 4, 5, 6, 0, 0}}, 24, {{0, 0, Quad(1, 2, 3)}, {1, 0, Quad(4, 5, 6)}}},
        {"32 bits", {2, 1, 32, BI_RGB, 0, {1, 2, 3, 99, 4, 5, 6, 99}}, 24, {{0, 0, Quad(1, 2, 3)}, {1, 0, Quad(4, 5, 6)}}},
        {"32 bits, bit fields",
         {1, 1, 32, BI_BITFIELDS, 0, Concat({Words({0xFF0000, 0xFF00, 0xFF}), {7, 8, 9, 0}})},
         24,
         {{0, 0, Quad(7, 8, 9)}}},
        {"16 bits, 5-5-5", {2, 1, 16, BI_RGB, 0, {0x00, 0x7C, 0x1F, 0x00}}, 24, {{0, 0, Quad(0, 0, 248)}, {1, 0, Quad(248, 0, 0)}}},
        {"16 bits, 5-6-5 bit fields",
         {1, 1, 16, BI_BITFIELDS, 0, Concat({Words({0xF800, 0x07E0, 0x001F}), {0xE0, 0x07, 0, 0}})},
         24,
         {{0, 0, Quad(0, 252, 0)}}},
        {"8-bit runs",
         {4, 2, 8, BI_RLE8, 2, Concat({Table(2), {2, 1, 2, 0, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1}})},
         8,
         {{0, 0, e1}, {2, 0, Quad(0, 0, 0)}, {0, 1, e1}, {1, 1, Quad(0, 0, 0)}, {2, 1, e1}}},
        {"4-bit runs",
         {4, 1, 4, BI_RLE4, 0, Concat({Table(16), {3, 0x12, 0, 0, 0, 1}})},
         4,
         {{0, 0, e1}, {1, 0, e2}, {2, 0, e1}, {3, 0, Quad(0, 0, 0)}}},
    };
}

// ---- CopyToHandle ---------------------------------------------------------------------------------------

TEST(CopyToHandle, WritesTheDibBlock)
{
    // A default-constructed image has nothing to copy.
    LmImage empty;
    EXPECT_EQ(empty.CopyToHandle(), nullptr);
    LmImage img(3, 2, 4);
    Block block(img.CopyToHandle());
    ASSERT_NE(block, nullptr);
    // 40 bytes of header, 16 entries × 4 = 64, and width 3 at 4 bits = 12 bits, padded to 4 bytes,
    // × 2 rows = 8.
    EXPECT_EQ(block->size, 40u + 64u + 8u);
    EXPECT_EQ(block->data[0], 40);
    // The header-size field is 40 as a little-endian DWORD.
    EXPECT_EQ(block->data[1] | block->data[2] | block->data[3], 0);
}

TEST(CopyToHandle, RoundTripKeepsPixelsPaletteAndResolution)
{
    for (WORD bpp : {WORD{1}, WORD{4}, WORD{8}, WORD{24}}) {
        // Starting as PNG shows that the format does not survive the block: GetType reads back 0.
        LmImage img(7, 3, bpp, LMIMAGE_FORMAT_PNG);
        for (DWORD i = 0; i < img.GetNumColors(); i++)
            img.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(3 * i), 200, 77);
        for (long y = 0; y < 3; y++)
            for (long x = 0; x < 7; x++) img.SetPixelColor(x, y, Quad(static_cast<BYTE>(40 * x), static_cast<BYTE>(90 * y), 200));
        // Only X is set, so Y keeps the 96 checked further down.
        img.SetXDPI(300);
        // The alpha plane is not carried by the block, so the read-back image has none.
        img.AlphaCreate();
        Block block(img.CopyToHandle());
        ASSERT_NE(block, nullptr);
        LmImage back;
        ASSERT_TRUE(back.CreateFromHANDLE(block.get())) << back.GetLastError();
        EXPECT_EQ(back.GetBpp(), bpp);
        EXPECT_EQ(back.GetType(), 0u);
        EXPECT_EQ(back.GetXDPI(), 300);
        EXPECT_EQ(back.GetYDPI(), 96);
        EXPECT_FALSE(back.AlphaIsValid());
        for (DWORD i = 0; i < img.GetNumColors(); i++) {
            EXPECT_TRUE(SameRgb(back.GetPaletteColor(static_cast<BYTE>(i)), img.GetPaletteColor(static_cast<BYTE>(i))));
            EXPECT_EQ(back.GetPaletteColor(static_cast<BYTE>(i)).rgbReserved, 0);
        }
        // Three rows of GetEffWidth() bytes from row 0 cover every row of the 7×3 image, assuming
        // the rows are contiguous.
        EXPECT_EQ(std::memcmp(back.GetBits(0), img.GetBits(0), img.GetEffWidth() * 3), 0) << bpp;
    }
}

// ---- CreateFromHANDLE -----------------------------------------------------------------------------------

TEST(CreateFromHandle, ReadsEveryHeaderDepthAndCompression)
{
    for (const BlockCase& c : HandMadeBlocks()) {
        Block block = ToBlock(c.dib.Bytes());
        // A 5×5 JPG target shows that loading replaces the existing size and resets the type to 0.
        LmImage img(5, 5, 24, LMIMAGE_FORMAT_JPG);
        ASSERT_TRUE(img.CreateFromHANDLE(block.get())) << c.name << ": " << img.GetLastError();
        EXPECT_EQ(img.GetBpp(), c.depth) << c.name;
        EXPECT_EQ(img.GetWidth(), static_cast<DWORD>(c.dib.width)) << c.name;
        EXPECT_EQ(img.GetType(), 0u);
        for (const Pixel& p : c.pixels)
            EXPECT_TRUE(SameRgb(img.GetPixelColor(p.x, p.y), p.colour)) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(CreateFromHandle, ShortColourTableLeavesTheRestBlack)
{
    // 16 colours are declared and supplied, and the pixel uses index 15 = (15, 30, 45). The
    // palette still grows to 256 entries, and entries 16 and up are black.
    Block block = ToBlock(Dib{2, 1, 8, BI_RGB, 16, Concat({Table(16), {15, 0, 0, 0}})}.Bytes());
    LmImage img;
    ASSERT_TRUE(img.CreateFromHANDLE(block.get()));
    ASSERT_EQ(img.GetNumColors(), 256u);
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(15), Quad(15, 30, 45)));
    EXPECT_TRUE(SameRgb(img.GetPaletteColor(16), Quad(0, 0, 0)));
    EXPECT_EQ(img.GetPixelIndex(0, 0), 15);
}

TEST(CreateFromHandle, ResolutionFromPixelsPerMetre)
{
    const struct {
        LONG pels;
        long dpi;
    } cases[] = {{0, 96}, {3780, 96}, {11811, 300}, {-5, 96}};
    for (const auto& c : cases) {
        Dib dib{1, 1, 24, BI_RGB, 0, {0, 0, 0, 0}};
        dib.pelsPerMetre = c.pels;
        Block block = ToBlock(dib.Bytes());
        LmImage img;
        ASSERT_TRUE(img.CreateFromHANDLE(block.get()));
        EXPECT_EQ(img.GetXDPI(), c.dpi) << c.pels;
        EXPECT_EQ(img.GetYDPI(), c.dpi) << c.pels;
    }
}

TEST(CreateFromHandle, FailuresLeaveTheImageEmptyWithTheirMessage)
{
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        const char* message;
    } cases[] = {
        {"negative height", Dib{2, -2, 24, BI_RGB, 0, std::vector<BYTE>(16)}.Bytes(),
         "LmImage::Create : width and height must be greater than zero"},
        {"zero width", Dib{0, 2, 8}.Bytes(), "LmImage::Create : width and height must be greater than zero"},
        {"huge", Dib{1 << 30, 1 << 30, 24}.Bytes(), "LMIMAGE_MAX_MEMORY exceeded"},
        {"indexed bit fields", Dib{2, 2, 8, BI_BITFIELDS}.Bytes(), "compression type not supported"},
        {"32 bits run-length", Dib{2, 2, 32, BI_RLE8}.Bytes(), "unknown compression"},
        {"shorter than a header", {40, 0, 0, 0, 1, 0}, "invalid DIB header"},
        {"header of 20 bytes", std::vector<BYTE>{20, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0},
         "invalid DIB header"},
    };
    for (const auto& c : cases) {
        Block block = ToBlock(c.bytes);
        LmImage img(2, 2, 8);
        EXPECT_FALSE(img.CreateFromHANDLE(block.get())) << c.name;
        EXPECT_FALSE(img.IsValid()) << c.name;
        EXPECT_STREQ(img.GetLastError(), c.message) << c.name;
    }
    // A null block and a block with null data both fail. LmBlockAlloc(0) returning null is what
    // makes ToBlock of an empty vector yield a null Block.
    LmImage img(2, 2, 8);
    EXPECT_FALSE(img.CreateFromHANDLE(nullptr));
    LmByteBlock empty{nullptr, 0};
    EXPECT_FALSE(img.CreateFromHANDLE(&empty));
    EXPECT_EQ(LmBlockAlloc(0), nullptr);
}

TEST(CreateFromHandle, DamagedBlocksNeverReadPastTheirEnd)
{
    std::vector<std::vector<BYTE>> blocks;
    // Well-formed blocks are included too, because their prefixes cut headers, tables and run
    // streams at every byte.
    for (const BlockCase& c : HandMadeBlocks()) blocks.push_back(c.dib.Bytes());
    // Colour counts beyond the palette, runs past the rows, deltas beyond the image, absurd offsets.
    blocks.push_back(Dib{2, 2, 8, BI_RGB, 100000, Table(300)}.Bytes());
    // Run 255 on a 3-pixel row and delta 200,200 on a 3×2 image go past the rows. Table(300) holds
    // far fewer than 100000 entries. The 300×300 bit-field blocks have zero or odd masks and no
    // pixel data. 0x7FFFFFF0 is a declared header size that is never written.
    blocks.push_back(Dib{3, 2, 8, BI_RLE8, 0, Concat({Table(256), {255, 1, 0, 2, 200, 200, 0, 9, 1, 2}})}.Bytes());
    blocks.push_back(Dib{3, 2, 4, BI_RLE4, 0, Concat({Table(16), {255, 0x11, 0, 255, 1, 2, 0, 2, 9, 9}})}.Bytes());
    blocks.push_back(Dib{300, 300, 32, BI_BITFIELDS, 0, Words({0, 0, 0})}.Bytes());
    blocks.push_back(Dib{300, 300, 16, BI_BITFIELDS, 0, Words({0xFFFF, 0, 0x1})}.Bytes());
    blocks.push_back(Dib{4, 4, 8, BI_RGB, 0, {}, 0x7FFFFFF0}.Bytes());
    for (const std::vector<BYTE>& whole : blocks) {
        // The result of CreateFromHANDLE is ignored: the test fails only if the sanitizers flag a
        // read or the process crashes.
        for (std::size_t length = 1; length <= whole.size(); length++) {
            // An exactly sized copy, so that a read past the end is caught by the sanitizers.
            Block block = ToBlock(std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<long>(length)));
            LmImage img;
            img.CreateFromHANDLE(block.get());
        }
    }
}

TEST(CreateFromHandle, GhostIsLeftAlone)
{
    LmImage owner(2, 2, 24);
    Probe ghost;
    // The ghost refers to the owner, and the checks that follow require that a load through it
    // fails and leaves the owner's 2×2 image untouched.
    ghost.Ghost(&owner);
    Block block = ToBlock(Dib{1, 1, 24, BI_RGB, 0, {1, 2, 3, 0}}.Bytes());
    EXPECT_FALSE(ghost.CreateFromHANDLE(block.get()));
    EXPECT_TRUE(owner.IsValid());
    EXPECT_EQ(owner.GetWidth(), 2u);
}

// ---- Bitmaps and icons -------------------------------------------------------------------------------------

struct BitmapDeleter {
    // Frees a bitmap through LmBitmapDelete when the Bitmap leaves scope.
    void operator()(LmBitmap* b) const { LmBitmapDelete(b); }
};
using Bitmap = std::unique_ptr<LmBitmap, BitmapDeleter>;

TEST(CreateFromHBitmap, ConvertsEveryDepth)
{
    Bitmap b16(LmBitmapCreate(2, 1, 16));
    Bitmap b32(LmBitmapCreate(1, 2, 32));
    Bitmap b8(LmBitmapCreate(2, 1, 8));
    ASSERT_TRUE(b16 && b32 && b8);
    // Little-endian words 0x001F and 0x7C00 put 31 into the low and high 5-bit channels, read as
    // 248 each.
    b16->bits[0] = 0x1F;           // pixel 0: blue 31
    b16->bits[3] = 0x7C;           // pixel 1: red 31
    // Row 1 starts at byte 4 (width 1 × 4 bytes). Bytes 5, 6, 7 become the colour, and the fourth
    // byte is dropped in the 24-bit result.
    std::memcpy(b32->bits + 4, "\x05\x06\x07\x08", 4);  // row 1
    b8->bits[1] = 200;
    LmImage img;
    ASSERT_TRUE(img.CreateFromHBITMAP(b16.get()));
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_TRUE(SameRgb(img.GetPixelColor(0, 0), Quad(248, 0, 0)));
    EXPECT_TRUE(SameRgb(img.GetPixelColor(1, 0), Quad(0, 0, 248)));
    ASSERT_TRUE(img.CreateFromHBITMAP(b32.get()));
    EXPECT_TRUE(SameRgb(img.GetPixelColor(0, 1), Quad(5, 6, 7)));
    ASSERT_TRUE(img.CreateFromHBITMAP(b8.get()));
    EXPECT_EQ(img.GetPixelIndex(1, 0), 200);
    EXPECT_TRUE(SameRgb(img.GetPixelColor(1, 0), Quad(200, 200, 200))) << "the bitmap's own grey palette";
    // A palette of count 256 overrides the bitmap's own grey palette, so index 200 now reads (1,
    // 2, 3).
    LmPalette palette{};
    palette.count = 256;
    palette.entries[200] = Quad(1, 2, 3);
    ASSERT_TRUE(img.CreateFromHBITMAP(b8.get(), &palette));
    EXPECT_TRUE(SameRgb(img.GetPixelColor(1, 0), Quad(1, 2, 3))) << "the palette given wins";
}

TEST(CreateFromHBitmap, RefusesBadBitmaps)
{
    // Zero width, negative height and depth 2 are refused when the bitmap is created.
    EXPECT_EQ(LmBitmapCreate(0, 1, 24), nullptr);
    EXPECT_EQ(LmBitmapCreate(1, -1, 24), nullptr);
    EXPECT_EQ(LmBitmapCreate(1, 1, 2), nullptr);
    // Building the LmBitmap structs by hand gets them past LmBitmapCreate's checks, so the
    // CreateFromHBITMAP checks themselves are tested. Each failure empties a valid 2×2 image.
    BYTE bits[64] = {};
    const struct {
        LmBitmap bitmap;
        const char* message;
    } cases[] = {
        {{0, 4, 24, bits, 0, {}}, "LmImage::Create : width and height must be greater than zero"},
        {{4, -4, 24, bits, 0, {}}, "LmImage::Create : width and height must be greater than zero"},
        {{2, 2, 24, nullptr, 0, {}}, "GetDIBits failed"},
        {{2, 2, 2, bits, 0, {}}, "GetDIBits failed"},
    };
    for (const auto& c : cases) {
        LmImage img(2, 2, 24);
        LmBitmap bitmap = c.bitmap;
        EXPECT_FALSE(img.CreateFromHBITMAP(&bitmap));
        EXPECT_FALSE(img.IsValid());
        EXPECT_STREQ(img.GetLastError(), c.message);
    }
    LmImage img(2, 2, 24);
    EXPECT_FALSE(img.CreateFromHBITMAP(nullptr));
    EXPECT_FALSE(img.IsValid());
}

TEST(CreateFromHIcon, MaskBecomesTheAlphaPlane)
{
    Bitmap colour(LmBitmapCreate(4, 4, 24));
    Bitmap mask(LmBitmapCreate(4, 4, 1));
    Bitmap smallMask(LmBitmapCreate(2, 2, 1));
    ASSERT_TRUE(colour && mask && smallMask);
    // Corners transparent: bits 0 and 3 of the bottom and top rows.
    mask->bits[0] = 0x90;
    mask->bits[3 * 4] = 0x90;
    LmIcon icon{colour.get(), mask.get()};
    LmImage img;
    ASSERT_TRUE(img.CreateFromHICON(&icon));
    ASSERT_TRUE(img.AlphaIsValid());
    for (long y = 0; y < 4; y++) {
        for (long x = 0; x < 4; x++) {
            const bool corner = (x == 0 || x == 3) && (y == 0 || y == 3);
            EXPECT_EQ(img.AlphaGet(x, y), corner ? 0 : 255) << x << "," << y;
        }
    }
    // A mask of the wrong size still loads the colour bitmap but produces no alpha plane.
    LmIcon mismatched{colour.get(), smallMask.get()};
    ASSERT_TRUE(img.CreateFromHICON(&mismatched));
    EXPECT_FALSE(img.AlphaIsValid());
    EXPECT_FALSE(img.CreateFromHICON(nullptr));
    // Without a colour bitmap the icon cannot be loaded.
    LmIcon noColour{nullptr, mask.get()};
    EXPECT_FALSE(img.CreateFromHICON(&noColour));
}

}  // namespace
