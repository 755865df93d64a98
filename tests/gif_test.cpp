// The GIF codec: files made by ImageMagick and gifsicle against Pillow's composed frames, the
// header read, streams built byte by byte for the decoder's edge cases, and every writer mode
// read back by this decoder and by Pillow.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/gif.h"
#include "lmimage.h"
#include "support/fixtures.h"
#include "support/oracle.h"

namespace {

using fixtures::Bytes;

// ---- Streams built byte by byte ------------------------------------------------------------------

void Put16(Bytes& out, int value)
{
    // Little-endian: low byte first, as every 16-bit GIF field is stored.
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>(value >> 8));
}

// Screen descriptor with a grey global table of 2^(sizeBits + 1) entries (none when sizeBits < 0).
Bytes Screen(int width, int height, int sizeBits, const char* signature = "GIF89a")
{
    // The first six bytes are the signature, normally "GIF89a".
    Bytes out(signature, signature + 6);
    Put16(out, width);
    Put16(out, height);
    // Packed field: bit 7 marks a global table and the low three bits give its size; sizeBits 0
    // gives 0x80 and 2 entries, 7 gives 0x87 and 256 entries.
    out.push_back(static_cast<BYTE>(sizeBits < 0 ? 0 : 0x80 | sizeBits));
    // Background index and aspect ratio, both zero.
    out.push_back(0);
    out.push_back(0);
    if (sizeBits >= 0) {
        const int entries = 1 << (sizeBits + 1);
        // Grey ramp: entry i holds i * 255 / (entries - 1) in all three channels, so 2 entries are
        // 0 and 255, and with 256 entries entry i is i.
        for (int i = 0; i < entries; ++i) out.insert(out.end(), 3, static_cast<BYTE>(i * 255 / (entries - 1)));
    }
    return out;
}

void GraphicControl(Bytes& out, int disposal, int transIndex, int size = 4)
{
    // Disposal goes in bits 2 to 4 and the transparency flag in bit 0; with transIndex -1 the flag
    // is clear and the index byte becomes 255.
    const BYTE packed = static_cast<BYTE>((disposal << 2) | (transIndex >= 0 ? 1 : 0));
    // Introducer, label, block size, packed byte, a zero two-byte delay, transparent index and
    // block terminator; a size other than 4 makes a malformed block.
    out.insert(out.end(), {0x21, 0xF9, static_cast<BYTE>(size), packed, 0, 0, static_cast<BYTE>(transIndex), 0});
}

// Codes packed least-significant bit first, each as wide as a decoder reads it: the width grows
// as the decoder's table does and returns to minSize + 1 after a clear code.
Bytes PackCodes(int minSize, const std::vector<int>& codes)
{
    // The clear code is 1 << minSize and the end code follows it, so the first free table slot is
    // clear + 2.
    const int clearCode = 1 << minSize;
    int width = minSize + 1;
    int slot = clearCode + 2;
    // The first code after a clear adds no table entry, so it does not advance slot.
    bool first = true;
    Bytes packed;
    unsigned long accumulator = 0;
    int bits = 0;
    for (int code : codes) {
        // Codes are stacked least-significant bit first and whole bytes are emitted as they fill.
        // A value wider than width spills into the bits of the codes after it.
        accumulator |= static_cast<unsigned long>(code) << bits;
        bits += width;
        while (bits >= 8) {
            packed.push_back(static_cast<BYTE>(accumulator & 0xFF));
            accumulator >>= 8;
            bits -= 8;
        }
        if (code == clearCode) {
            width = minSize + 1;
            slot = clearCode + 2;
            first = true;
        } else if (first) {
            first = false;
        } else if (slot < 4096) {
            ++slot;
            // The width grows when the next slot needs one more bit. With minSize 2: width 3, slot
            // 6; two codes after the first take slot to 8 = 1 << 3, so width becomes 4.
            if (slot == (1 << width) && width < 12) ++width;
        }
    }
    // Leftover bits go out in a final, zero-padded byte.
    if (bits > 0) packed.push_back(static_cast<BYTE>(accumulator & 0xFF));
    return packed;
}

// Data bytes in sub-blocks of at most blockSize bytes, then the terminator.
void SubBlocks(Bytes& out, const Bytes& data, size_t blockSize = 255)
{
    for (size_t at = 0; at < data.size(); at += blockSize) {
        const size_t n = std::min(blockSize, data.size() - at);
        // Each sub-block is a length byte followed by that many bytes; the zero byte after the
        // loop terminates the data.
        out.push_back(static_cast<BYTE>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
}

void Image(Bytes& out, int left, int top, int width, int height, BYTE flags, int minSize, const std::vector<int>& codes)
{
    // 0x2C introduces an image descriptor: left, top, width, height, then the flag byte.
    out.push_back(0x2C);
    Put16(out, left);
    Put16(out, top);
    Put16(out, width);
    Put16(out, height);
    out.push_back(flags);
    if (flags & 0x80) {
        const int entries = 1 << ((flags & 7) + 1);
        // Local table entries are (200, i, 0), unlike the global grey ramp, so tests can tell
        // which table a colour came from.
        for (int i = 0; i < entries; ++i) out.insert(out.end(), {BYTE(200), BYTE(i), BYTE(0)});
    }
    // Minimum code size byte, then the packed codes in sub-blocks.
    out.push_back(static_cast<BYTE>(minSize));
    SubBlocks(out, PackCodes(minSize, codes));
}

// The codes of pixels written as literals after a clear code, ended by the end code.
std::vector<int> Literals(int minSize, const std::vector<int>& pixels)
{
    // Every pixel must be below 1 << minSize, because values at or above it are the clear and end
    // codes.
    std::vector<int> codes{1 << minSize};
    codes.insert(codes.end(), pixels.begin(), pixels.end());
    codes.push_back((1 << minSize) + 1);
    return codes;
}

void Trailer(Bytes& out) { out.push_back(0x3B); }

bool DecodeFrame(LmImage& image, const Bytes& bytes, long frame = 0)
{
    // The frame must be chosen before decoding; Decode reads only that frame.
    image.SetFrame(frame);
    return fixtures::Decode(image, bytes, LMIMAGE_FORMAT_GIF);
}

// Indices of the image, rows from the top.
std::vector<int> Indices(LmImage& image)
{
    std::vector<int> out;
    // LmImage stores rows bottom-up, so reading from height - 1 down gives the file's top-first
    // order.
    for (long y = static_cast<long>(image.GetHeight()) - 1; y >= 0; --y)
        for (long x = 0; x < static_cast<long>(image.GetWidth()); ++x) out.push_back(image.GetPixelIndex(x, y));
    return out;
}

// ---- Files of other programs against Pillow's frames ------------------------------------------------

struct OracleCase {
    const char* name;
    // How many frames the file holds; each needs its own Pillow dump.
    long frames;
    // Depth the decoder must give for frame 0.
    WORD bpp;
};

class GifOracle : public testing::TestWithParam<OracleCase> {};

// Pillow's transparent pixels (alpha 0) must be the image's transparent index; the others must
// have Pillow's colour.
TEST_P(GifOracle, EveryFrameMatchesPillow)
{
    const OracleCase c = GetParam();
    const Bytes bytes = fixtures::ReadBytes(fixtures::Path(std::string("gif/") + c.name + ".gif"));
    for (long frame = 0; frame < c.frames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        LmImage image;
        ASSERT_TRUE(DecodeFrame(image, bytes, frame)) << image.GetLastError();
        EXPECT_EQ(image.GetNumFrames(), c.frames);
        if (frame == 0) {
            EXPECT_EQ(image.GetBpp(), c.bpp);
        }
        const oracle::Image want =
            oracle::Read(fixtures::Path(std::string("gif/") + c.name + "." + std::to_string(frame) + ".pam"));
        ASSERT_EQ(image.GetWidth(), static_cast<DWORD>(want.width));
        ASSERT_EQ(image.GetHeight(), static_cast<DWORD>(want.height));
        oracle::Difference worst;
        for (int y = 0; y < want.height; ++y) {
            // The oracle's rows run from the top and LmImage's from the bottom, hence the flip.
            const long row = want.height - 1 - y;
            for (int x = 0; x < want.width; ++x) {
                if (want.AlphaAt(x, y) == 0) {
                    // A transparent pixel in Pillow's image that is not transparent here counts as
                    // a difference of 255.
                    worst.Take(image.IsTransparent(x, row) ? 0 : 255, x, y);
                    continue;
                }
                const RGBQUAD got = image.GetPixelColor(x, row);
                const BYTE* w = want.At(x, y);
                // Sum of the absolute channel differences; worst keeps the largest and where it
                // was, and any nonzero value fails.
                worst.Take(std::abs(got.rgbRed - w[0]) + std::abs(got.rgbGreen - w[1]) + std::abs(got.rgbBlue - w[2]),
                           x, y);
            }
        }
        EXPECT_EQ(worst.worst, 0) << worst;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GifOracle,
                         testing::Values(OracleCase{"gradient8", 1, 8}, OracleCase{"interlaced", 1, 8},
                                         OracleCase{"bilevel", 1, 1}, OracleCase{"sixteen", 1, 4},
                                         OracleCase{"anim_none", 3, 4}, OracleCase{"anim_background", 3, 4},
                                         OracleCase{"anim_local", 2, 4}, OracleCase{"gifsicle_offsets", 3, 4}),
                         [](const testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

TEST(GifFiles, HeaderTellsWhatTheDecodeGives)
{
    for (const char* name : {"gradient8", "interlaced", "bilevel", "anim_none", "anim_local", "gifsicle_offsets"}) {
        SCOPED_TRACE(name);
        const std::string path = fixtures::Path(std::string("gif/") + name + ".gif");
        LmImage decoded;
        ASSERT_TRUE(decoded.Load(path.c_str(), LMIMAGE_FORMAT_UNKNOWN));
        LmImage settings;
        LmImage::HeaderInfo header{};
        // A header-only read on a separate object must report the same type, size, depth, frame
        // count and transparent index as the full load.
        ASSERT_TRUE(settings.LoadHeader(path.c_str(), LMIMAGE_FORMAT_UNKNOWN, header)) << settings.GetLastError();
        EXPECT_EQ(header.type, DWORD{LMIMAGE_FORMAT_GIF});
        EXPECT_EQ(header.width, decoded.GetWidth());
        EXPECT_EQ(header.height, decoded.GetHeight());
        EXPECT_EQ(header.bpp, decoded.GetBpp());
        EXPECT_EQ(header.frames, decoded.GetNumFrames());
        EXPECT_EQ(header.transIndex, decoded.GetTransIndex());
    }
}

TEST(GifFiles, CodecObjectKeepsLoopsCommentAndDisposal)
{
    const Bytes bytes = fixtures::ReadBytes(fixtures::Path("gif/anim_local.gif"));
    LmMemFile stream(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    LmImageGIF gif;
    ASSERT_TRUE(gif.Decode(&stream));
    // GetComment copies into the caller's buffer; 256 bytes holds a full 255-byte sub-block and
    // its terminator.
    char comment[256];
    gif.GetComment(comment);
    EXPECT_STREQ(comment, "local tables");
    EXPECT_EQ(gif.GetFrameDelay(), 5u);

    const Bytes looping = fixtures::ReadBytes(fixtures::Path("gif/gifsicle_offsets.gif"));
    LmMemFile loopStream(const_cast<BYTE*>(looping.data()), static_cast<DWORD>(looping.size()));
    LmImageGIF loops;
    ASSERT_TRUE(loops.Decode(&loopStream));
    EXPECT_EQ(loops.GetLoops(), 2);
    EXPECT_EQ(loops.GetDisposalMethod(), 1);
}

// ---- The reader's rules on streams built byte by byte -------------------------------------------------

TEST(GifReader, SignatureAndDimensionsOnly)
{
    // The GIF87a signature is accepted as well as GIF89a.
    Bytes gif87 = Screen(3, 2, 0, "GIF87a");
    Image(gif87, 0, 0, 3, 2, 0, 2, Literals(2, {0, 1, 0, 1, 1, 0}));
    Trailer(gif87);
    LmImage image;
    ASSERT_TRUE(DecodeFrame(image, gif87));
    EXPECT_EQ(Indices(image), (std::vector<int>{0, 1, 0, 1, 1, 0}));

    Bytes wrong = gif87;
    // Changing one character of the version makes the signature unknown, and decoding fails.
    wrong[3] = '7';
    LmImage refused;
    EXPECT_FALSE(DecodeFrame(refused, wrong));

    // Escape -1: the screen size alone, even without any image.
    Bytes empty = Screen(300, 200, -1);
    Trailer(empty);
    LmImage dims;
    // With escape -1 the decoder stops after the screen descriptor and still succeeds, even though
    // the stream has no image.
    dims.SetEscape(-1);
    EXPECT_TRUE(DecodeFrame(dims, empty));
    EXPECT_EQ(dims.GetWidth(), 300u);
    EXPECT_EQ(dims.GetHeight(), 200u);
}

TEST(GifReader, FrameBeyondTheCountFailsWithTheCount)
{
    Bytes bytes = Screen(2, 1, 0);
    // Frame i holds pixels {i & 1, 1}, so frame 2 decodes to {0, 1}.
    for (int i = 0; i < 3; ++i) Image(bytes, 0, 0, 2, 1, 0, 2, Literals(2, {i & 1, 1}));
    Trailer(bytes);
    LmImage image;
    // Asking for frame 3 of 3 fails, but the frame count is still filled in.
    EXPECT_FALSE(DecodeFrame(image, bytes, 3));
    EXPECT_EQ(image.GetNumFrames(), 3);
    ASSERT_TRUE(DecodeFrame(image, bytes, 2));
    EXPECT_EQ(Indices(image), (std::vector<int>{0, 1}));
}

TEST(GifReader, InterlacedRowsForEveryHeight)
{
    for (int height = 1; height <= 17; ++height) {
        SCOPED_TRACE("height " + std::to_string(height));
        // Rows in the file's pass order, each row's pixel holding its own row number.
        std::vector<int> order;
        // The four interlace passes: every 8th row from 0, every 8th from 4, every 4th from 2,
        // every 2nd from 1; start * 2 gives 8, 4 and 2 for the last three.
        for (int start : {0, 4, 2, 1})
            for (int row = start; row < height; row += (start == 0 ? 8 : start * 2)) order.push_back(row);
        Bytes bytes = Screen(1, height, 7);
        // Flag 0x40 marks the image interlaced; minimum code size 8 lets row numbers up to 16 be
        // literal codes.
        Image(bytes, 0, 0, 1, height, 0x40, 8, Literals(8, order));
        Trailer(bytes);
        LmImage image;
        ASSERT_TRUE(DecodeFrame(image, bytes));
        std::vector<int> expected(static_cast<size_t>(height));
        for (int row = 0; row < height; ++row) expected[static_cast<size_t>(row)] = row;
        EXPECT_EQ(Indices(image), expected);
    }
}

TEST(GifReader, CodeStreamEdgeCases)
{
    // A code equal to the next free slot stands for the previous string plus its first pixel.
    Bytes kwkwk = Screen(5, 1, 0);
    // Clear 4, end 5. Code 1 outputs "1". Code 6 is the next free slot, so it means "1" plus its
    // own first pixel, "11", and is then defined. The second 6 gives "11" again: 1 + 2 + 2 = 5
    // pixels of 1.
    Image(kwkwk, 0, 0, 5, 1, 0, 2, {4, 1, 6, 6, 5});
    Trailer(kwkwk);
    LmImage image;
    ASSERT_TRUE(DecodeFrame(image, kwkwk));
    EXPECT_EQ(Indices(image), (std::vector<int>{1, 1, 1, 1, 1}));

    // A zero-length sub-block inside the data ends the frame's code stream: pixels before it stay.
    Bytes cut = Screen(4, 1, 0);
    // Descriptor written by hand: origin 0, 0, size 4x1, no flags, minimum code size 2.
    cut.insert(cut.end(), {0x2C, 0, 0, 0, 0, 4, 0, 1, 0, 0, 2});
    const Bytes codes = PackCodes(2, Literals(2, {1, 1, 1, 1}));
    cut.push_back(1);
    // The first byte holds the 3-bit clear code, the 3-bit code of pixel 0 and two bits of the
    // next code, so only pixel 0 decodes before the empty sub-block.
    cut.push_back(codes[0]);
    cut.push_back(0);
    // The rest of the codes follow the terminator as a stray block that the decoder must get past
    // without failing.
    cut.push_back(static_cast<BYTE>(codes.size() - 1));
    cut.insert(cut.end(), codes.begin() + 1, codes.end());
    cut.push_back(0);
    Trailer(cut);
    LmImage partial;
    ASSERT_TRUE(DecodeFrame(partial, cut));
    EXPECT_EQ(Indices(partial)[0], 1);
    // Pixels the cut stream never reached stay at index 0.
    EXPECT_EQ(Indices(partial)[3], 0);
}

TEST(GifReader, FullTableKeepsTwelveBitCodesUntilTheClear)
{
    // 5000 literal pixels of an 8-bit image: the table fills at 4096, the codes stay 12 bits wide,
    // a clear code restarts at 9 bits.
    std::vector<int> pixels;
    for (int i = 0; i < 5000; ++i) pixels.push_back((i * 7) & 255);
    std::vector<int> codes{256};
    // Slot starts at 258 and each code after the first adds one entry, so the table reaches 4096
    // long before 4000 codes and the last ones are all 12 bits wide.
    codes.insert(codes.end(), pixels.begin(), pixels.begin() + 4000);
    // The clear code in mid-stream sends the width back to 9 bits.
    codes.push_back(256);
    codes.insert(codes.end(), pixels.begin() + 4000, pixels.end());
    codes.push_back(257);
    Bytes bytes = Screen(100, 50, 7);
    Image(bytes, 0, 0, 100, 50, 0, 8, codes);
    Trailer(bytes);
    LmImage image;
    ASSERT_TRUE(DecodeFrame(image, bytes));
    EXPECT_EQ(Indices(image), pixels);
}

TEST(GifReader, ExtensionFailuresAndComments)
{
    // A graphic control extension of size 5 ends reading: the first frame is kept.
    Bytes bad = Screen(2, 1, 0);
    Image(bad, 0, 0, 2, 1, 0, 2, Literals(2, {1, 0}));
    // The graphic control block declares size 5 instead of 4.
    GraphicControl(bad, 0, -1, 5);
    Image(bad, 0, 0, 2, 1, 0, 2, Literals(2, {0, 1}));
    Trailer(bad);
    LmImage image;
    // Frame 1 is requested, yet decoding succeeds with frame 0's pixels, because reading stops at
    // the bad block.
    ASSERT_TRUE(DecodeFrame(image, bad, 1));
    EXPECT_EQ(Indices(image), (std::vector<int>{1, 0}));

    // A comment of 300 characters in two sub-blocks keeps its first one.
    Bytes commented = Screen(1, 1, 0);
    // Comment extension: introducer, label, then a 255-byte sub-block of 'a', a 45-byte one of
    // 'b', and the terminator.
    commented.insert(commented.end(), {0x21, 0xFE, 255});
    commented.insert(commented.end(), 255, 'a');
    commented.push_back(45);
    commented.insert(commented.end(), 45, 'b');
    commented.push_back(0);
    Image(commented, 0, 0, 1, 1, 0, 2, Literals(2, {1}));
    Trailer(commented);
    LmMemFile stream(commented.data(), static_cast<DWORD>(commented.size()));
    LmImageGIF gif;
    ASSERT_TRUE(gif.Decode(&stream));
    char text[256];
    gif.GetComment(text);
    // Only the first sub-block reaches the comment.
    EXPECT_EQ(std::string(text), std::string(255, 'a'));
}

TEST(GifReader, FramesOutsideTheScreenAreNotFrames)
{
    Bytes bytes = Screen(4, 4, 0);
    Image(bytes, 0, 0, 4, 4, 0, 2, Literals(2, std::vector<int>(16, 1)));
    // 2 + 3 runs past the 4-pixel screen width; the next frame lies entirely outside it. Neither
    // is counted.
    Image(bytes, 2, 0, 3, 1, 0, 2, Literals(2, {0, 0, 0}));
    Image(bytes, 65535, 65535, 1, 1, 0, 2, Literals(2, {0}));
    Trailer(bytes);
    LmImage image;
    ASSERT_TRUE(DecodeFrame(image, bytes));
    EXPECT_EQ(image.GetNumFrames(), 1);
}

TEST(GifReader, DisposalToBackgroundClearsBeforeTheNextFrame)
{
    for (int disposal : {0, 1, 2, 3}) {
        SCOPED_TRACE("disposal " + std::to_string(disposal));
        // sizeBits 1 gives 4 entries, so 3 is a valid transparent index.
        Bytes bytes = Screen(3, 1, 1);
        GraphicControl(bytes, disposal, 3);
        Image(bytes, 0, 0, 3, 1, 0, 2, Literals(2, {1, 2, 1}));
        GraphicControl(bytes, 0, 3);
        // Frame 1 is one pixel at x = 1 over frame 0's {1, 2, 1}.
        Image(bytes, 1, 0, 1, 1, 0, 2, Literals(2, {0}));
        Trailer(bytes);
        LmImage image;
        ASSERT_TRUE(DecodeFrame(image, bytes, 1));
        EXPECT_EQ(image.GetTransIndex(), 3);
        // Disposal 2 resets frame 0's area to the transparent index 3 before frame 1 is drawn;
        // disposals 0, 1 and 3 leave frame 0's pixels around it.
        const std::vector<int> expected = disposal == 2 ? std::vector<int>{3, 0, 3} : std::vector<int>{1, 0, 1};
        EXPECT_EQ(Indices(image), expected);
    }
}

TEST(GifReader, ScreenTakesOnlyTheEntriesOfASmallerFrameTable)
{
    // The first frame has a 256-entry table; the second a local one of 2 entries.
    Bytes bytes = Screen(2, 1, 7);
    // Frame 0 uses the global 256-entry table with minimum code size 8.
    Image(bytes, 0, 0, 2, 1, 0, 8, Literals(8, {200, 7}));
    // Flag 0x80 with size 0 gives frame 1 a local table of 2 entries, (200, 0, 0) and (200, 1, 0).
    Image(bytes, 0, 0, 1, 1, 0x80, 2, Literals(2, {1}));
    Trailer(bytes);
    LmImage image;
    ASSERT_TRUE(DecodeFrame(image, bytes, 1));
    // The screen keeps its 8-bit depth and 256-entry palette; only the local table's entries are
    // replaced.
    EXPECT_EQ(image.GetBpp(), 8);
    const RGBQUAD local = image.GetPaletteColor(1);
    EXPECT_EQ(local.rgbRed, 200);
    EXPECT_EQ(local.rgbGreen, 1);
    // Entries the small table does not have keep the global grey ramp.
    EXPECT_EQ(image.GetPaletteColor(200).rgbRed, 200);
    EXPECT_EQ(image.GetPaletteColor(7).rgbGreen, 7);
}

TEST(GifReader, TiledFilesBecomeOneTrueColourPicture)
{
    // No global table and a first frame smaller than the screen in both directions.
    Bytes tiled = Screen(2, 2, -1);
    // 1x1 frames on a 2x2 screen with no global table; the second carries a local table of 4
    // entries (0x81).
    Image(tiled, 0, 0, 1, 1, 0x80, 2, Literals(2, {1}));
    Image(tiled, 1, 1, 1, 1, 0x81, 2, Literals(2, {2}));
    Trailer(tiled);
    LmImage image;
    ASSERT_TRUE(DecodeFrame(image, tiled));
    EXPECT_EQ(image.GetBpp(), 24);
    // Asking for frame 0 composes every tile into one 24-bit picture, and the image reports the
    // last frame drawn.
    EXPECT_EQ(image.GetFrame(), 1);
    // Row 1 is the top row in LmImage's bottom-up order, so (0, 1) is the screen's top-left pixel
    // and (1, 0) its bottom-right.
    const RGBQUAD topLeft = image.GetPixelColor(0, 1);
    const RGBQUAD bottomRight = image.GetPixelColor(1, 0);
    EXPECT_EQ(topLeft.rgbGreen, 1);
    EXPECT_EQ(bottomRight.rgbGreen, 2);

    // One such frame alone is composed on the screen as usual.
    Bytes single = Screen(2, 2, -1);
    Image(single, 0, 0, 1, 1, 0x80, 2, Literals(2, {1}));
    Trailer(single);
    LmImage composed;
    ASSERT_TRUE(DecodeFrame(composed, single));
    // A lone small frame gives its own 1-bit depth on the 2-pixel-wide screen.
    EXPECT_EQ(composed.GetBpp(), 1);
    EXPECT_EQ(composed.GetWidth(), 2u);
}

TEST(GifReader, HostileSizesAndCounts)
{
    // A huge screen with one small frame is refused before the screen is allocated.
    Bytes huge = Screen(65535, 65535, 0);
    Image(huge, 0, 0, 1, 1, 0, 2, Literals(2, {1}));
    Trailer(huge);
    LmImage image;
    EXPECT_FALSE(DecodeFrame(image, huge));
    // The error text must name the size as the reason.
    EXPECT_NE(std::string(image.GetLastError()).find("too large"), std::string::npos);

    // 100,000 one-pixel frames are counted without decoding them, and the last one is reachable.
    Bytes many = Screen(1, 1, 0);
    const Bytes data = PackCodes(2, Literals(2, {1}));
    for (int i = 0; i < 100000; ++i) {
        // Descriptor bytes for a 1x1 frame at the origin with minimum code size 2, then the data's
        // sub-block length; the pixel data and a terminator follow.
        many.insert(many.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, static_cast<BYTE>(data.size())});
        many.insert(many.end(), data.begin(), data.end());
        many.push_back(0);
    }
    Trailer(many);
    LmImage::HeaderInfo header{};
    LmMemFile stream(many.data(), static_cast<DWORD>(many.size()));
    LmImage settings;
    // ReadHeader must count all 100,000 frames.
    ASSERT_TRUE(settings.ReadHeader(&stream, LMIMAGE_FORMAT_GIF, header));
    EXPECT_EQ(header.frames, 100000);
    LmImage last;
    ASSERT_TRUE(DecodeFrame(last, many, 99999));
    EXPECT_EQ(Indices(last), (std::vector<int>{1}));
}

TEST(GifReader, DamagedStreamsLoadOrFail)
{
    Bytes good = Screen(8, 8, 7);
    Image(good, 0, 0, 8, 8, 0, 8, Literals(8, std::vector<int>(64, 9)));
    Trailer(good);
    // Every truncation, and codes beyond the table.
    for (size_t size = 0; size < good.size(); ++size) {
        LmImage image;
        // Every prefix of a valid file is decoded and the result ignored: each truncation must
        // return rather than crash.
        DecodeFrame(image, Bytes(good.begin(), good.begin() + static_cast<long>(size)));
    }
    Bytes beyond = Screen(8, 8, 7);
    // 4000 and 3000 cannot fit 9 bits and spill into the codes after them, and 511 and 300 name
    // slots never filled, so frame 0's stream is garbage.
    Image(beyond, 0, 0, 8, 8, 0, 8, {256, 5, 4000, 3000, 511, 300, 257});
    Image(beyond, 0, 0, 8, 8, 0, 8, Literals(8, std::vector<int>(64, 3)));
    Trailer(beyond);
    LmImage image;
    // Frame 1 after the damaged frame must still decode fully, its last pixel included.
    ASSERT_TRUE(DecodeFrame(image, beyond, 1));
    EXPECT_EQ(Indices(image)[63], 3);
}

// ---- Writers -----------------------------------------------------------------------------------------------

// A test image of the depth with every index in use and an uneven width.
LmImage Pattern(WORD bpp, long width = 37, long height = 23)
{
    LmImage image(static_cast<DWORD>(width), static_cast<DWORD>(height), bpp, LMIMAGE_FORMAT_GIF);
    for (long y = 0; y < height; ++y) {
        for (long x = 0; x < width; ++x) {
            if (bpp == 24) {
                image.SetPixelColor(x, y, RGBQUAD{BYTE(x * 7), BYTE(y * 11), BYTE((x * y) & 255), 0});
            } else {
                // Runs and noise, so that every writer has both to code.
                const long value = (x / 5 + y) % 3 == 0 ? 1 : (x * 13 + y * 7) % 251;
                image.SetPixelIndex(x, y, static_cast<BYTE>(value));
            }
        }
    }
    // Indexed images get palette entry i = (i, 255 - i, i * 3), with i * 3 wrapping at 256; 24-bit
    // images have no palette.
    for (int i = 0; i < (bpp == 24 ? 0 : 1 << bpp); ++i)
        image.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3));
    return image;
}

struct WriterCase {
    WORD bpp;
    // GIF codec option: 0, 1 and 2 select the writer modes tested here.
    DWORD compression;
};

class GifWriter : public testing::TestWithParam<WriterCase> {};

TEST_P(GifWriter, RoundTripsThroughTheReader)
{
    const WriterCase c = GetParam();
    LmImage original = Pattern(c.bpp);
    original.SetCodecOption(c.compression, LMIMAGE_FORMAT_GIF);
    const Bytes bytes = fixtures::Encode(original, LMIMAGE_FORMAT_GIF);
    LmImage back;
    ASSERT_TRUE(DecodeFrame(back, bytes)) << back.GetLastError();
    ASSERT_EQ(back.GetWidth(), original.GetWidth());
    // The decoder must return the depth that was written, including for 24-bit images.
    EXPECT_EQ(back.GetBpp(), c.bpp);
    // Worst pixel difference must be 0, so each writer mode must be lossless.
    EXPECT_EQ(oracle::Compare(back, original).worst, 0);
}

INSTANTIATE_TEST_SUITE_P(DepthsAndModes, GifWriter,
                         testing::Values(WriterCase{1, 0}, WriterCase{1, 1}, WriterCase{1, 2}, WriterCase{4, 0},
                                         WriterCase{4, 1}, WriterCase{4, 2}, WriterCase{8, 0}, WriterCase{8, 1},
                                         WriterCase{8, 2}, WriterCase{24, 0}, WriterCase{24, 1}));

// Writes the file and has Pillow compose its last frame (the whole picture of a mosaic) into a
// PPM; empty without Pillow.
oracle::Image PillowFrame(const Bytes& bytes, const std::string& stem)
{
    // One directory per process so that parallel test runs do not overwrite each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("lumora_gif_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string gif = (dir / (stem + ".gif")).string();
    const std::string pam = (dir / (stem + ".pam")).string();
    FILE* f = std::fopen(gif.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // Python opens the GIF, seeks its last frame, converts it to RGB and writes a binary P6 image
    // under the .pam name for oracle::Read.
    const std::string command = python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.seek(im.n_frames - 1); im = im.convert('RGB'); "
                                "open(sys.argv[2], 'wb').write(b'P6\\n%d %d\\n255\\n' % im.size + im.tobytes())\" " +
                                gif + " " + pam + " 2>/dev/null";
    // A nonzero exit, for example with no python3 or no Pillow, returns an empty image.
    if (std::system(command.c_str()) != 0) return {};
    return oracle::Read(pam);
}

TEST(GifWriterPillow, EveryModeAndDepthReadsBackInPillow)
{
    for (WORD bpp : {WORD{1}, WORD{4}, WORD{8}, WORD{24}}) {
        for (DWORD compression : {0u, 1u, 2u}) {
            SCOPED_TRACE("bpp " + std::to_string(bpp) + ", mode " + std::to_string(compression));
            LmImage original = Pattern(bpp, 300, 40);
            original.SetCodecOption(compression, LMIMAGE_FORMAT_GIF);
            const oracle::Image read = PillowFrame(fixtures::Encode(original, LMIMAGE_FORMAT_GIF),
                                                   "mode" + std::to_string(bpp) + "_" + std::to_string(compression));
            // Skipping at the first combination ends the whole test, since Pillow would be missing
            // for every other one as well.
            if (read.samples.empty()) GTEST_SKIP() << "python3 with Pillow is not available";
            oracle::ExpectMatches(original, read, oracle::Alpha::Ignored, 0);
        }
    }
}

TEST(GifWriterBytes, HeaderExtensionAndCodeSizes)
{
    LmImage bilevel = Pattern(1, 4, 2);
    const Bytes one = fixtures::Encode(bilevel, LMIMAGE_FORMAT_GIF);
    ASSERT_GT(one.size(), 40u);
    EXPECT_EQ(std::string(one.begin(), one.begin() + 6), "GIF89a");
    // A 4x2 1-bit image: the screen descriptor's packed byte has the table flag and size 0, so 2
    // entries.
    EXPECT_EQ(one[10], 0x80);  // global table of 2 entries
    // Graphic control extension right after the table: no transparency, index byte 255.
    const size_t gce = 13 + 6;
    EXPECT_EQ(one[gce], 0x21);
    EXPECT_EQ(one[gce + 1], 0xF9);
    // Packed byte 0: disposal 0 and no transparency flag, although the index byte is 255.
    EXPECT_EQ(one[gce + 3], 0);
    EXPECT_EQ(one[gce + 6], 255);
    // The control extension is 8 bytes long, so the image descriptor follows at offset 8.
    EXPECT_EQ(one[gce + 8], 0x2C);
    // 10 bytes of descriptor precede the minimum code size, which is 2 for a 1-bit image rather
    // than 1.
    EXPECT_EQ(one[gce + 8 + 10], 2);  // minimum code size of a 1-bit image
    EXPECT_EQ(one.back(), 0x3B);

    LmImage sixteen = Pattern(4, 4, 2);
    const Bytes four = fixtures::Encode(sixteen, LMIMAGE_FORMAT_GIF);
    // A 16-entry table takes 48 bytes, so the 4-bit image's code size byte sits 42 bytes later,
    // and it must be 4.
    EXPECT_EQ(four[13 + 48 + 8 + 10], 4);
}

TEST(GifWriterBytes, MosaicCellsInOrder)
{
    // Option 1 on a 24-bit 18x16 image writes the picture as several frames (cells).
    LmImage picture = Pattern(24, 18, 16);
    picture.SetCodecOption(1, LMIMAGE_FORMAT_GIF);
    const Bytes bytes = fixtures::Encode(picture, LMIMAGE_FORMAT_GIF);
    // The global table flag is clear; each cell carries its own table.
    EXPECT_EQ(bytes[10], 0x11);
    // Image descriptors: left, top, width, height of each cell; all LZW (minimum code size 8).
    std::vector<std::vector<int>> cells;
    for (size_t i = 13; i + 10 < bytes.size(); ++i) {
        // A control extension directly followed by an image descriptor marks each cell.
        if (bytes[i] == 0x21 && bytes[i + 1] == 0xF9 && bytes[i + 8] == 0x2C) {
            const BYTE* d = &bytes[i + 9];
            // Left, top, width and height (16-bit each), the flag byte, then the minimum code size
            // found after the 768-byte local table that flag 0x87 declares.
            cells.push_back({d[0] | d[1] << 8, d[2] | d[3] << 8, d[4] | d[5] << 8, d[6] | d[7] << 8, d[8],
                             bytes[i + 9 + 9 + 768]});
        }
    }
    // The cells are a 17x15 block, the one column to its right, the row below it, and the corner
    // pixel, each with a full local table and 8-bit codes.
    EXPECT_EQ(cells, (std::vector<std::vector<int>>{{0, 0, 17, 15, 0x87, 8},
                                                     {17, 0, 1, 15, 0x87, 8},
                                                     {0, 15, 17, 1, 0x87, 8},
                                                     {17, 15, 1, 1, 0x87, 8}}));
}

TEST(GifWriterBytes, RunLengthCodesRunsAboveTheEndCode)
{
    LmImage flat(64, 64, 8, LMIMAGE_FORMAT_GIF);
    flat.Clear(5);
    flat.SetCodecOption(LmImageGIF::ENCODE_RUN_LENGTH, LMIMAGE_FORMAT_GIF);
    const Bytes rle = fixtures::Encode(flat, LMIMAGE_FORMAT_GIF);
    flat.SetCodecOption(LmImageGIF::ENCODE_UNCOMPRESSED, LMIMAGE_FORMAT_GIF);
    const Bytes literal = fixtures::Encode(flat, LMIMAGE_FORMAT_GIF);
    // Header, table and extension take 800 bytes of each; the data is what differs.
    EXPECT_LT((rle.size() - 800) * 20, literal.size() - 800);
    LmImage back;
    ASSERT_TRUE(DecodeFrame(back, rle));
    EXPECT_EQ(Indices(back), std::vector<int>(64 * 64, 5));
}

// The frames' descriptors and loop extension of a multi-image file.
TEST(GifAnimation, LoopsDisposalCommentAndLocalTables)
{
    LmImage a = Pattern(8, 6, 4);
    LmImage b = Pattern(4, 3, 2);
    // b is placed at (2, 1) on a screen sized by the first image, with its own delay and
    // transparent index.
    b.SetOffset(2, 1);
    b.SetFrameDelay(25);
    b.SetTransIndex(1);
    LmImage* images[] = {&a, &b};
    for (int loops : {0, 1, 5}) {
        SCOPED_TRACE("loops " + std::to_string(loops));
        LmImageGIF gif;
        gif.SetLoops(loops);
        gif.SetDisposalMethod(2);
        gif.SetComment("two frames");
        LmMemFile out;
        ASSERT_TRUE(out.Open());
        // The last argument is passed as true for a multi-frame file with per-frame local tables.
        ASSERT_TRUE(gif.Encode(&out, images, 2, true));
        const Bytes bytes(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
        const std::string text(bytes.begin(), bytes.end());
        const size_t netscape = text.find("NETSCAPE2.0");
        if (loops == 1) {
            // A loop count of 1 writes no NETSCAPE2.0 block at all.
            EXPECT_EQ(netscape, std::string::npos);
        } else {
            ASSERT_NE(netscape, std::string::npos);
            // After the 11-character name come a sub-block length and an id byte, then the 16-bit
            // count: 0 is written as 0 and 5 as 4.
            EXPECT_EQ(bytes[netscape + 13] | bytes[netscape + 14] << 8, loops == 0 ? 0 : 4);
        }

        LmMemFile in(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
        LmImageGIF reader;
        reader.SetFrame(1);
        ASSERT_TRUE(reader.Decode(&in));
        EXPECT_EQ(reader.GetNumFrames(), 2);
        // The reader returns the stored count, so 5 reads back as 4 and both 0 and 1 read back as
        // 0.
        EXPECT_EQ(reader.GetLoops(), loops == 1 ? 0 : std::max(0, loops - 1));
        EXPECT_EQ(reader.GetDisposalMethod(), 2);
        EXPECT_EQ(reader.GetFrameDelay(), 25u);
        char comment[256];
        reader.GetComment(comment);
        EXPECT_STREQ(comment, "two frames");
        // Frame 0 was disposed to the background (its transparent index byte, 255 masked to
        // the screen's 8 bits) before frame 1 was drawn with its local table.
        EXPECT_EQ(reader.GetPixelIndex(2, 2), b.GetPixelIndex(0, 1));
    }
}

TEST(GifAnimation, RefusalsAndTheDispatcherPath)
{
    LmImageGIF gif;
    LmImage a = Pattern(8, 4, 4);
    // The third entry is a null pointer, so only a count of 3 reaches it.
    LmImage* three[] = {&a, &a, nullptr};
    LmMemFile out;
    ASSERT_TRUE(out.Open());
    EXPECT_FALSE(gif.Encode(static_cast<LmFile*>(nullptr), three, 3));
    EXPECT_STREQ(gif.GetLastError(), "invalid file pointer");
    EXPECT_FALSE(gif.Encode(&out, three, 0));
    EXPECT_STREQ(gif.GetLastError(), "multipage GIF, no images!");
    EXPECT_FALSE(gif.Encode(&out, three, 3));
    EXPECT_STREQ(gif.GetLastError(), "Bad image pointer");
    // The first two images were written before the refusal.
    const std::string written(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
    // 0x2C also occurs in table and pixel bytes, so this only shows at least two descriptor bytes
    // reached the output.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\x2C') >= 2, true);

    LmImage deep = Pattern(24, 4, 4);
    LmImage* withDeep[] = {&a, &deep};
    LmMemFile deepOut;
    ASSERT_TRUE(deepOut.Open());
    // A 24-bit image among indexed ones is refused.
    EXPECT_FALSE(gif.Encode(&deepOut, withDeep, 2));

    // Through the library's multi-image path.
    LmImage host;
    LmImage* two[] = {&a, &a};
    LmMemFile animation;
    ASSERT_TRUE(animation.Open());
    // LmImage::Encode with an image array and the GIF type must produce a multi-frame file.
    ASSERT_TRUE(host.Encode(&animation, two, 2, LMIMAGE_FORMAT_GIF)) << host.GetLastError();
    // Rewind before decoding; the type is then found from the data itself.
    animation.Seek(0, SEEK_SET);
    LmImage read;
    read.SetFrame(1);
    ASSERT_TRUE(read.Decode(&animation, LMIMAGE_FORMAT_UNKNOWN));
    EXPECT_EQ(read.GetType(), DWORD{LMIMAGE_FORMAT_GIF});
    EXPECT_EQ(read.GetNumFrames(), 2);
}

// ---- lumora-cli ----------------------------------------------------------------------------------------------

#ifdef LUMORA_CLI
TEST(GifCli, AnimateWritesFramesThatConvertReadsBack)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("lumora_gif_cli_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "anim.gif").string();
    // Three inputs, one of them a BMP, become three frames with delay 7 and loop count 3.
    const std::string command = std::string(LUMORA_CLI) + " animate --delay 7 --loop 3 " +
                                fixtures::Path("gif/gradient8.gif") + " " + fixtures::Path("bmp/rgb24.bmp") + " " +
                                fixtures::Path("gif/bilevel.gif") + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);

    const Bytes bytes = fixtures::ReadBytes(out);
    LmMemFile stream(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    LmImageGIF gif;
    gif.SetFrame(1);
    ASSERT_TRUE(gif.Decode(&stream));
    EXPECT_EQ(gif.GetNumFrames(), 3);
    EXPECT_EQ(gif.GetFrameDelay(), 7u);
    // A loop count of 3 is stored as 2, as the writer stores the count minus one.
    EXPECT_EQ(gif.GetLoops(), 2);

    const std::string frame = (dir / "frame.bmp").string();
    // Frames are numbered from 0: frame 2 is the last and converts, frame 3 does not exist and
    // fails.
    EXPECT_EQ(std::system((std::string(LUMORA_CLI) + " convert --frame 2 " + out + " " + frame).c_str()), 0);
    EXPECT_NE(std::system((std::string(LUMORA_CLI) + " convert --frame 3 " + out + " " + frame + " 2>/dev/null").c_str()), 0);
    // A non-numeric delay must make animate exit with an error.
    EXPECT_NE(std::system((std::string(LUMORA_CLI) + " animate --delay x " + out + " " + out + " 2>/dev/null").c_str()), 0);
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace
