// The PCX codec: the run-length stream across rows and planes, every layout the reader takes,
// the palettes, the writer's runs and layouts, round trips of every writable depth, and the
// refusals of damaged headers and data.
#include <gtest/gtest.h>

#include <string>

#include "bmp_fixtures.h"
#include "lmimage.h"
#include "support/fixtures.h"
#include "support/oracle.h"

namespace {

using fixtures::Bytes;

// A PCX header of the given layout; the 16-colour map holds colour i as (16 i, 255 - 16 i, i).
Bytes PcxHeader(int width, int height, int bits, int planes, int bytesPerLine)
{
    // Byte 0 is the PCX marker 10, byte 1 version 5, byte 2 encoding 1 (run-length), byte 3 bits
    // per plane, bytes 8 to 11 the last column and row (minimums left zero), 12 to 15 the two
    // DPIs, 16 to 63 the 16-colour map, 65 the plane count and 66 to 67 bytes per line.
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = static_cast<BYTE>(bits);
    // Little-endian size minus one: width 9 is stored as 8, as the writer test checks.
    h[8] = static_cast<BYTE>(width - 1);
    h[9] = static_cast<BYTE>((width - 1) >> 8);
    h[10] = static_cast<BYTE>(height - 1);
    h[11] = static_cast<BYTE>((height - 1) >> 8);
    // Horizontal 72 and vertical 96 DPI, read back in the tests.
    h[12] = 72;
    h[14] = 96;
    // Entry 3, for example, is (48, 207, 3), which the plane test reads back.
    for (int i = 0; i < 16; i++) {
        h[16 + 3 * i] = static_cast<BYTE>(16 * i);
        h[17 + 3 * i] = static_cast<BYTE>(255 - 16 * i);
        h[18 + 3 * i] = static_cast<BYTE>(i);
    }
    h[65] = static_cast<BYTE>(planes);
    h[66] = static_cast<BYTE>(bytesPerLine);
    h[67] = static_cast<BYTE>(bytesPerLine >> 8);
    return h;
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The image data of a file written by the codec: everything after the 128-byte header.
Bytes DataOf(const Bytes& file) { return Bytes(file.begin() + 128, file.end()); }

TEST(PcxRead, OneRunSpansRowsAndPlanes)
{
    // Two rows of 3 planes of 2 bytes (width 2): one run of 12 bytes of 0x40 fills them all.
    const Bytes file = Join(PcxHeader(2, 2, 8, 3, 2), {0xC0 | 12, 0x40});
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_PCX)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetXDPI(), 72);
    EXPECT_EQ(image.GetYDPI(), 96);
    for (long y = 0; y < 2; y++)
        for (long x = 0; x < 2; x++) EXPECT_EQ(image.GetPixelColor(x, y).rgbGreen, 0x40);
}

TEST(PcxRead, PlanesCombineIntoIndices)
{
    // Width 8, 2 planes of 1 bit: plane 0 = 0xF0, plane 1 = 0xCC (bytes from 192 on
    // stored as runs of 1) gives 3 3 1 1 2 2 0 0, whose
    // colours are the header's first four.
    const Bytes file = Join(PcxHeader(8, 1, 1, 2, 2), {0xC1, 0xF0, 0, 0xC1, 0xCC, 0});
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_PCX)) << image.GetLastError();
    EXPECT_EQ(image.GetBpp(), 4);
    const BYTE want[8] = {3, 3, 1, 1, 2, 2, 0, 0};
    for (long x = 0; x < 8; x++) EXPECT_EQ(image.GetPixelIndex(x, 0), want[x]) << x;
    EXPECT_EQ(image.GetPaletteColor(3).rgbRed, 48);
    EXPECT_EQ(image.GetPaletteColor(3).rgbGreen, 207);
}

TEST(PcxRead, PackedTwoBitsAndTheTopRowFirst)
{
    // Width 4, 2 rows: top row 0x1B = indices 0 1 2 3, bottom row 0xE4 = 3 2 1 0.
    const Bytes file = Join(PcxHeader(4, 2, 2, 1, 2), {0x1B, 0, 0xC1, 0xE4, 0});
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_PCX)) << image.GetLastError();
    for (long x = 0; x < 4; x++) {
        EXPECT_EQ(image.GetPixelIndex(x, 1), x);
        EXPECT_EQ(image.GetPixelIndex(x, 0), 3 - x);
    }
}

TEST(PcxRead, FourPlanesOfEightBitsCarryAlpha)
{
    // Four 8-bit planes are red, green, blue and alpha, each followed by a pad byte.
    const Bytes file = Join(PcxHeader(1, 1, 8, 4, 2), {10, 0, 20, 0, 30, 0, 40, 0});
    LmImage image;
    ASSERT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_PCX)) << image.GetLastError();
    ASSERT_TRUE(image.AlphaIsValid());
    const RGBQUAD c = image.GetPixelColor(0, 0, false);
    EXPECT_EQ(c.rgbRed, 10);
    EXPECT_EQ(c.rgbGreen, 20);
    EXPECT_EQ(c.rgbBlue, 30);
    EXPECT_EQ(image.AlphaGet(0, 0), 40);
}

TEST(PcxRead, Refusals)
{
    struct Case {
        Bytes file;
        const char* error;
    };
    Bytes notPcx = PcxHeader(4, 4, 8, 1, 4);
    notPcx[0] = 11;
    Bytes encoding = PcxHeader(4, 4, 8, 1, 4);
    encoding[2] = 0;
    // One 2-byte row, then 13 where the trailing 256-colour map's signature byte should be,
    // followed by 768 zero map bytes.
    Bytes signature = Join(PcxHeader(2, 1, 8, 1, 2), {1, 2, 13});
    signature.resize(signature.size() + 768);
    // In order: shorter than the 128-byte header; wrong marker byte; encoding 0; five planes; 4
    // bits in two planes; 3 bits; 10 bytes per line for 100 8-bit pixels; 1 byte per plane for 16
    // 1-bit pixels; half the data; a run of 3 into a 2-byte image; bad signature.
    const Case cases[] = {
        {Bytes(100, 10), "Can't read PCX image"},
        {notPcx, "Error: Not a PCX file"},
        {encoding, "PCX file has unknown encoding scheme"},
        {PcxHeader(4, 4, 1, 5, 2), "Can't handle image with more than 4 planes"},
        {PcxHeader(4, 4, 4, 2, 2), "Can't handle more than 1 bit per pixel"},
        {PcxHeader(4, 4, 3, 1, 2), "Unsupported PCX bits per pixel"},
        {PcxHeader(100, 4, 8, 1, 10), "PCX bytes per line too short for the width"},
        {PcxHeader(16, 4, 1, 4, 1), "PCX bytes per line too short for the width"},
        {Join(PcxHeader(2, 2, 8, 1, 2), {1, 2}), "corrupted PCX"},
        {Join(PcxHeader(2, 1, 8, 1, 2), {0xC3, 7}), "repeat count spans end of image"},
        {signature, "bad color map signature"},
        // 65536 x 65536 x 3 planes announced by a header and two bytes.
        {Join(PcxHeader(65536, 65536, 8, 3, 65535), {0xFF, 0}), nullptr},
    };
    for (const Case& c : cases) {
        LmImage image;
        // A null message only skips the text check; every case must still fail and leave the image
        // invalid.
        EXPECT_FALSE(fixtures::Decode(image, c.file, LMIMAGE_FORMAT_PCX)) << (c.error ? c.error : "huge");
        if (c.error) {
            EXPECT_STREQ(image.GetLastError(), c.error);
        }
        EXPECT_FALSE(image.IsValid());
    }
}

TEST(PcxRead, EscapeCancelsAndTheHeaderReadTellsTheSize)
{
    const Bytes file = Join(PcxHeader(2, 2, 8, 3, 2), {0xC0 | 12, 0x40});
    LmImage image;
    // A non-zero escape makes decoding stop with "Cancelled".
    image.SetEscape(-1);
    EXPECT_FALSE(fixtures::Decode(image, file, LMIMAGE_FORMAT_PCX));
    EXPECT_STREQ(image.GetLastError(), "Cancelled");

    LmMemFile stream(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    LmImage::HeaderInfo header{};
    LmImage reader;
    // ReadHeader reports size, depth (3 planes of 8 bits, so 24) and DPI from the header alone.
    ASSERT_TRUE(reader.ReadHeader(&stream, LMIMAGE_FORMAT_PCX, header)) << reader.GetLastError();
    EXPECT_EQ(header.width, 2u);
    EXPECT_EQ(header.bpp, 24);
    EXPECT_EQ(header.xDPI, 72);
}

TEST(PcxWrite, RunsAreSplitAt63AndHighBytesAreEscaped)
{
    // An 8-bit row of 100 bytes of 5 then one row with a single 200 (and the even pad byte).
    LmImage image(100, 2, 8);
    image.SetGrayPalette();
    for (long x = 0; x < 100; x++) image.SetPixelIndex(x, 1, 5);
    image.SetPixelIndex(0, 0, 200);
    for (long x = 1; x < 100; x++) image.SetPixelIndex(x, 0, 0);
    const Bytes data = DataOf(fixtures::Encode(image, LMIMAGE_FORMAT_PCX));
    // The count lives in the low six bits after the 0xC0 flag, so runs stop at 63: 100 = 63 + 37
    // for the top row, written first. The lone 200 is above 0xBF and goes out as a run of one; 99
    // zeros split into 63 + 36.
    const Bytes want = {0xC0 | 63, 5, 0xC0 | 37, 5, 0xC1, 200, 0xC0 | 63, 0, 0xC0 | 36, 0};
    ASSERT_GE(data.size(), want.size() + 769);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + want.size()), want);
    EXPECT_EQ(data[want.size()], 12);  // the trailing palette's signature
    // 769 trailing bytes: the signature 12 and 256 × 3 map bytes.
    EXPECT_EQ(data.size(), want.size() + 769);
}

TEST(PcxWrite, HeaderLayoutPerDepth)
{
    struct Case {
        DWORD bpp;
        bool alpha;
        BYTE bits, planes;
        WORD bytesPerLine;  // for width 9
        WORD paletteInfo;
    };
    // At width 9: 1 bit needs 2 bytes per line; 4 bits go out as four 1-bit planes of 2 bytes; 8
    // bits need 9 bytes, stored as 10. True colour writes three planes, or four with alpha, and
    // palette info 1.
    for (const Case& c : {Case{1, false, 1, 1, 2, 0}, Case{4, false, 1, 4, 2, 0}, Case{8, false, 8, 1, 10, 0},
                          Case{24, false, 8, 3, 10, 1}, Case{24, true, 8, 4, 10, 1}}) {
        LmImage image(9, 3, c.bpp);
        if (c.alpha) image.AlphaCreate();
        image.SetXDPI(150);
        const Bytes file = fixtures::Encode(image, LMIMAGE_FORMAT_PCX);
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(file[0], 10);
        EXPECT_EQ(file[1], 5);
        EXPECT_EQ(file[2], 1);
        EXPECT_EQ(file[3], c.bits) << c.bpp;
        // Width 9 and height 3 become 8 and 2.
        EXPECT_EQ(file[8] | file[9] << 8, 8);
        EXPECT_EQ(file[10] | file[11] << 8, 2);
        EXPECT_EQ(file[12] | file[13] << 8, 150);
        EXPECT_EQ(file[65], c.planes) << c.bpp;
        EXPECT_EQ(file[66] | file[67] << 8, c.bytesPerLine) << c.bpp;
        EXPECT_EQ(file[68] | file[69] << 8, c.paletteInfo) << c.bpp;
    }
}

// Pixels of a pattern that uses every channel and index.
void Paint(LmImage& image)
{
    for (long y = 0; y < static_cast<long>(image.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(image.GetWidth()); x++) {
            if (image.IsIndexed()) {
                // Indices cycle through (3x + 5y) mod the entry count, and alpha is x + 16y, so
                // neighbouring pixels differ.
                image.SetPixelIndex(x, y, static_cast<BYTE>((x * 3 + y * 5) % image.GetNumColors()));
            } else {
                image.SetPixelColor(x, y, RGBQUAD{static_cast<BYTE>(x * 9), static_cast<BYTE>(y * 7),
                                                  static_cast<BYTE>(x * y), 0});
            }
            if (image.AlphaIsValid()) image.AlphaSet(x, y, static_cast<BYTE>(x + y * 16));
        }
    }
}

TEST(PcxWrite, RoundTripsEveryWritableDepth)
{
    // 32 stands for 24 bits plus an alpha plane; widths 1, 7, 8 and 17 give rows that end
    // mid-byte, exactly on one and past a byte boundary.
    for (DWORD bpp : {1u, 4u, 8u, 24u, 32u}) {
        for (DWORD width : {1u, 7u, 8u, 17u}) {
            LmImage image(width, 5, bpp == 32 ? 24 : bpp);
            if (bpp == 1) image.SetGrayPalette();  // the file's map is black and white
            if (bpp == 4) {
                for (BYTE i = 0; i < 16; i++) image.SetPaletteColor(i, static_cast<BYTE>(i * 11), 200, static_cast<BYTE>(255 - i));
            }
            if (bpp == 8) {
                for (int i = 0; i < 256; i++) image.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i / 2), 7);
            }
            if (bpp == 32) image.AlphaCreate();
            Paint(image);
            LmImage back;
            ASSERT_TRUE(fixtures::Decode(back, fixtures::Encode(image, LMIMAGE_FORMAT_PCX), LMIMAGE_FORMAT_PCX))
                << bpp << ": " << back.GetLastError();
            // A worst difference of 0 means every pixel and palette colour survives exactly.
            ASSERT_EQ(back.GetBpp(), image.GetBpp());
            EXPECT_EQ(oracle::Compare(back, image).worst, 0) << bpp << " x " << width;
            EXPECT_EQ(back.AlphaIsValid(), bpp == 32);
            for (long y = 0; bpp == 32 && y < 5; y++)
                for (long x = 0; x < static_cast<long>(width); x++) EXPECT_EQ(back.AlphaGet(x, y), image.AlphaGet(x, y));
        }
    }
}

TEST(PcxWrite, WhiteOnBlackPaletteIsWrittenInvertedWithTheSameLook)
{
    // Entry 0 is white and 1 black; the file comes back with 0 black and 1 white and every index
    // flipped, and the colours compare equal.
    LmImage image(8, 1, 1);
    image.SetPaletteColor(0, 255, 255, 255);
    image.SetPaletteColor(1, 0, 0, 0);
    image.SetPixelIndex(2, 0, 1);  // the one black pixel
    LmImage back;
    ASSERT_TRUE(fixtures::Decode(back, fixtures::Encode(image, LMIMAGE_FORMAT_PCX), LMIMAGE_FORMAT_PCX));
    EXPECT_EQ(back.GetPaletteColor(0).rgbRed, 0);
    EXPECT_EQ(back.GetPaletteColor(1).rgbRed, 255);
    EXPECT_EQ(back.GetPixelIndex(2, 0), 0);
    EXPECT_EQ(back.GetPixelIndex(3, 0), 1);
    EXPECT_EQ(oracle::Compare(back, image).worst, 0);
}

}  // namespace
