// The ICO and CUR codec: frame selection and count, the AND mask as alpha, transparent colour or
// transparent index, sizes of 256 from the entry's own header, PNG entries, the writer's layout and
// mask, round trips, and the refusals of damaged directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bmp_fixtures.h"
#include "lmimage.h"
#include "support/fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Put16;
using fixtures::Put32;

// One bitmap entry: its directory size bytes, bit count, palette, pixel rows and mask rows.
struct IconEntry {
    // The size bytes written in the directory entry. Zero stands for 256, as the size-zero test
    // shows.
    BYTE dirWidth;
    BYTE dirHeight;
    // Width and height written in the entry's 40-byte header. The height is stored doubled there,
    // to cover the mask rows.
    int32_t width;
    int32_t height;
    uint16_t bits;
    // Colours in blue, green, red, reserved order. Pixel and mask rows run bottom-up, each padded
    // to 4 bytes.
    Bytes palette;
    Bytes pixels;
    Bytes mask;
    Bytes png;  // a PNG entry replaces all of the above

    // Lays out a 40-byte header: size, width, doubled height, one plane, bit count, then six zero
    // fields. Palette, pixels and mask follow it.
    Bytes Data() const
    {
        if (!png.empty()) return png;
        Bytes d;
        Put32(d, 40);
        Put32(d, static_cast<uint32_t>(width));
        Put32(d, static_cast<uint32_t>(2 * height));
        Put16(d, 1);
        Put16(d, bits);
        for (int i = 0; i < 6; i++) Put32(d, 0);
        d.insert(d.end(), palette.begin(), palette.end());
        d.insert(d.end(), pixels.begin(), pixels.end());
        d.insert(d.end(), mask.begin(), mask.end());
        return d;
    }
};

// A 6-byte header (reserved 0, type, entry count) is followed by one 16-byte directory entry per
// image. In each entry, byte 4 holds 1, byte 6 the bit count, byte 8 the data size and byte 12 the
// data offset. The image data starts right after the directory, at offset 6 + 16 n.
Bytes IconFile(const std::vector<IconEntry>& entries, uint16_t type = 1)
{
    Bytes file;
    Put16(file, 0);
    Put16(file, type);
    Put16(file, static_cast<uint32_t>(entries.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
    Bytes data;
    for (const IconEntry& e : entries) {
        const Bytes d = e.Data();
        file.insert(file.end(), {e.dirWidth, e.dirHeight, 0, 0});
        Put16(file, 1);
        Put16(file, e.bits);
        Put32(file, static_cast<uint32_t>(d.size()));
        Put32(file, offset + static_cast<uint32_t>(data.size()));
        data.insert(data.end(), d.begin(), d.end());
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// A 4 x 2 24-bit entry filled with one colour; mask rows of 4 bytes.
IconEntry Entry24(BYTE blue, Bytes mask = Bytes(8, 0))
{
    // Each row is 4 pixels of 3 bytes, which is 12 bytes, already aligned. Only blue is set. Mask
    // bytes 0..3 are the bottom row and bytes 4..7 the top row.
    IconEntry e{4, 2, 4, 2, 24, {}, {}, std::move(mask), {}};
    for (int i = 0; i < 8; i++) e.pixels.insert(e.pixels.end(), {blue, 0, 0});
    return e;
}

LmImage DecodeIcon(const Bytes& file, long frame = 0)
{
    // The frame is set before decoding. A failed decode is reported without stopping, and the
    // image is still returned.
    LmImage image;
    image.SetFrame(frame);
    EXPECT_TRUE(fixtures::Decode(image, file, LMIMAGE_FORMAT_ICO)) << image.GetLastError();
    return image;
}

TEST(IcoRead, FrameSelectionAndCount)
{
    const Bytes file = IconFile({Entry24(10), Entry24(20), Entry24(30)});
    // Frame 2 is the third entry, whose blue value is 30.
    LmImage third = DecodeIcon(file, 2);
    EXPECT_EQ(third.GetNumFrames(), 3);
    EXPECT_EQ(third.GetPixelColor(0, 0).rgbBlue, 30);

    LmImage beyond;
    beyond.SetFrame(3);
    // Asking for a frame past the last one fails, but the frame count still comes back.
    EXPECT_FALSE(fixtures::Decode(beyond, file, LMIMAGE_FORMAT_ICO));
    EXPECT_EQ(beyond.GetNumFrames(), 3);

    // Type 2 (cursor) decodes through the same codec and still reports the ICO type.
    LmImage cursor = DecodeIcon(IconFile({Entry24(10), Entry24(20)}, 2), 1);
    EXPECT_EQ(cursor.GetPixelColor(3, 1).rgbBlue, 20);
    EXPECT_EQ(cursor.GetType(), DWORD{LMIMAGE_FORMAT_ICO});
}

TEST(IcoRead, MaskOfOneColourBecomesTheTransparentColour)
{
    // The top row masked; every pixel black.
    LmImage image = DecodeIcon(IconFile({Entry24(0, {0, 0, 0, 0, 0xF0, 0, 0, 0})}));
    EXPECT_FALSE(image.AlphaIsValid());
    EXPECT_EQ(image.GetTransIndex(), 0);
    EXPECT_EQ(image.GetTransColor().rgbBlue, 0);
    EXPECT_EQ(image.GetTransColor().rgbRed, 0);
}

TEST(IcoRead, MaskOfSeveralColoursBecomesAnAlphaPlane)
{
    IconEntry e = Entry24(0, {0, 0, 0, 0, 0xC0, 0, 0, 0});
    // Byte 12 is the blue value of the first pixel in the second stored row, which is y = 1 in
    // image coordinates. The two masked pixels then have different colours, 99 and 0.
    e.pixels[3 * 4] = 99;  // the top row's first pixel differs from the second
    LmImage image = DecodeIcon(IconFile({e}));
    ASSERT_TRUE(image.AlphaIsValid());
    EXPECT_EQ(image.AlphaGet(0, 1), 0);
    EXPECT_EQ(image.AlphaGet(1, 1), 0);
    EXPECT_EQ(image.AlphaGet(2, 1), 255);
    EXPECT_EQ(image.AlphaGet(0, 0), 255);
}

TEST(IcoRead, IndexedMaskTakesTheLowestUnusedIndex)
{
    // 4-bit, 8 x 1 (pixel bytes padded to 4): indices 0..14 none, pixels use 0-6 and 15; the
    // masked pixels 0 and 1 get index 7.
    IconEntry e{8, 1, 8, 1, 4, Bytes(64, 0), {0x01, 0x23, 0x45, 0x6F}, {0xC0, 0, 0, 0}, {}};
    // Byte 2 of each palette entry is red, so all 16 entries become distinct. The pixel nibbles
    // 0,1,2,3,4,5,6,F use indices 0-6 and 15, and 7 is the lowest free one.
    for (int i = 0; i < 16; i++) e.palette[4 * i + 2] = static_cast<BYTE>(i * 10);
    LmImage image = DecodeIcon(IconFile({e}));
    EXPECT_FALSE(image.AlphaIsValid());
    EXPECT_EQ(image.GetTransIndex(), 7);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 7);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 7);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 2);
    EXPECT_EQ(image.GetPixelIndex(7, 0), 15);
}

TEST(IcoRead, IndexedMaskWithEveryIndexUsedKeepsAlpha)
{
    // 0x55 alternates the two indices across all 8 pixels, so a 2-entry palette has nothing free.
    // The mask of pixel 0 therefore becomes alpha, and the transparent index stays negative.
    IconEntry e{8, 1, 8, 1, 1, {0, 0, 0, 0, 255, 255, 255, 0}, {0x55, 0, 0, 0}, {0x80, 0, 0, 0}, {}};
    LmImage image = DecodeIcon(IconFile({e}));
    ASSERT_TRUE(image.AlphaIsValid());
    EXPECT_EQ(image.AlphaGet(0, 0), 0);
    EXPECT_EQ(image.AlphaGet(1, 0), 255);
    EXPECT_LT(image.GetTransIndex(), 0);
}

TEST(IcoRead, ThirtyTwoBitsKeepAlphaAndMaskedPixelsGetZero)
{
    // Each 32-bit pixel carries its own alpha: 200 for pixel 0. Mask 0x40 covers pixel 1, so its
    // alpha of 150 becomes 0 while its colour, red 6, is kept.
    IconEntry e{2, 1, 2, 1, 32, {}, {1, 2, 3, 200, 4, 5, 6, 150}, {0x40, 0, 0, 0}, {}};
    LmImage image = DecodeIcon(IconFile({e}));
    ASSERT_TRUE(image.AlphaIsValid());
    EXPECT_EQ(image.AlphaGet(0, 0), 200);
    EXPECT_EQ(image.AlphaGet(1, 0), 0);
    EXPECT_EQ(image.GetPixelColor(1, 0).rgbRed, 6);
}

TEST(IcoRead, WholeMaskInvertsThePicture)
{
    // With every bit masked, the blue of 10 comes back as 255 - 10 = 245.
    LmImage image = DecodeIcon(IconFile({Entry24(10, Bytes(8, 0xFF))}));
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbBlue, 245);
    EXPECT_EQ(image.GetTransIndex(), 0);
}

TEST(IcoRead, SizeZeroInTheDirectoryComesFromTheEntry)
{
    // Zero in the directory defers to the header's 256 x 256. Every 32-bit byte is 7, alpha
    // included. Each mask row is 256 bits, which is 32 bytes.
    IconEntry e{0, 0, 256, 256, 32, {}, Bytes(256 * 256 * 4, 7), Bytes(256 * 32, 0), {}};
    LmImage image = DecodeIcon(IconFile({e}));
    EXPECT_EQ(image.GetWidth(), 256u);
    EXPECT_EQ(image.GetHeight(), 256u);
    EXPECT_EQ(image.AlphaGet(255, 255), 7);
}

TEST(IcoRead, PngEntriesDecodeThroughThePngCodec)
{
    LmImage source(20, 10, 24);
    source.AlphaCreate();
    // RGBQUAD order is blue, green, red, so red is 3 at (3, 4).
    source.SetPixelColor(3, 4, RGBQUAD{1, 2, 3, 0});
    source.AlphaSet(3, 4, 77);
    IconEntry png{20, 10, 0, 0, 32, {}, {}, {}, fixtures::Encode(source, LMIMAGE_FORMAT_PNG)};
    // The PNG entry is frame 1, behind a bitmap entry. The decoded type remains ICO.
    const Bytes file = IconFile({Entry24(5), png});
    LmImage image = DecodeIcon(file, 1);
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_ICO});
    EXPECT_EQ(image.GetNumFrames(), 2);
    EXPECT_EQ(image.GetWidth(), 20u);
    EXPECT_EQ(image.GetPixelColor(3, 4, false).rgbRed, 3);
    EXPECT_EQ(image.AlphaGet(3, 4), 77);

    LmMemFile stream(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    LmImage reader;
    reader.SetFrame(1);
    LmImage::HeaderInfo header{};
    // A header read with frame 1 reports the PNG entry's size and alpha, and the file's 2 frames.
    ASSERT_TRUE(reader.ReadHeader(&stream, LMIMAGE_FORMAT_ICO, header)) << reader.GetLastError();
    EXPECT_EQ(header.type, DWORD{LMIMAGE_FORMAT_ICO});
    EXPECT_EQ(header.width, 20u);
    EXPECT_EQ(header.frames, 2);
    EXPECT_TRUE(header.alpha);
}

TEST(IcoRead, DamagedFilesFail)
{
    std::vector<Bytes> files;
    Bytes pastEnd = IconFile({Entry24(1)});
    // Byte 18 is the low byte of the first entry's offset: 22 becomes 240, beyond the 94-byte
    // file.
    pastEnd[6 + 12] = 0xF0;  // the offset far past the file
    files.push_back(pastEnd);
    Bytes tooLong = IconFile({Entry24(1)});
    // Byte 16 is the third byte of the data size, so the size becomes 0x100000.
    tooLong[6 + 10] = 0x10;  // 1 MiB of data in a small file
    files.push_back(tooLong);
    Bytes intoDirectory = IconFile({Entry24(1), Entry24(2)});
    // An offset of 10 falls inside the 38-byte header and directory.
    intoDirectory[6 + 12] = 10;  // pointing into the directory
    files.push_back(intoDirectory);
    IconEntry huge = Entry24(1);
    huge.width = 100000;
    huge.dirWidth = 0;
    files.push_back(IconFile({huge}));
    IconEntry depth = Entry24(1);
    depth.bits = 16;
    files.push_back(IconFile({depth}));
    Bytes cut = IconFile({Entry24(1)});
    // The file is cut 10 bytes into the pixel data.
    cut.resize(6 + 16 + 40 + 10);
    files.push_back(cut);
    files.push_back(Bytes{0, 0, 3, 0, 1, 0});  // type 3
    files.push_back(Bytes{0, 0, 1, 0, 0, 0});  // no entries
    files.push_back(Bytes{0, 0, 1, 0, 200, 0, 1, 2});  // directory cut short
    for (size_t i = 0; i < files.size(); i++) {
        LmImage image;
        EXPECT_FALSE(fixtures::Decode(image, files[i], LMIMAGE_FORMAT_ICO)) << i;
        EXPECT_FALSE(image.IsValid()) << i;
    }
}

TEST(IcoWrite, TwentyFourBitsWithAlphaBecomeThirtyTwoWithTheMask)
{
    LmImage image(3, 2, 24);
    image.AlphaCreate();
    image.AlphaSet(1, 0, 0);
    image.SetPixelColor(1, 0, RGBQUAD{9, 8, 7, 0});
    const Bytes file = fixtures::Encode(image, LMIMAGE_FORMAT_ICO);
    const size_t pixelBytes = 3 * 2 * 4, maskBytes = 2 * 4;
    // The mask rows are 3 bits padded to 4 bytes each. The 24-bit pixels with alpha are written as
    // 32-bit, 4 bytes per pixel.
    ASSERT_EQ(file.size(), 6 + 16 + 40 + pixelBytes + maskBytes);
    EXPECT_EQ(file[2], 1);  // an icon
    EXPECT_EQ(file[4], 1);  // one entry
    EXPECT_EQ(file[6], 3);
    EXPECT_EQ(file[7], 2);
    EXPECT_EQ(file[6 + 6], 32);
    // The data offset 22 is 6 + 16 for a single entry.
    EXPECT_EQ(file[6 + 12], 22);
    EXPECT_EQ(file[22 + 8], 4);  // the header's height counts the mask too
    EXPECT_EQ(file[22 + 14], 32);
    // The first stored mask row is the bottom row, y = 0. Its bit for pixel 1 is 0x40, since the
    // high bit is pixel 0.
    EXPECT_EQ(file[62 + pixelBytes], 0x40);  // the bottom row's mask: pixel 1
    EXPECT_EQ(file[62 + pixelBytes + 4], 0);

    LmImage back = DecodeIcon(file);
    ASSERT_TRUE(back.AlphaIsValid());
    EXPECT_EQ(back.AlphaGet(1, 0), 0);
    EXPECT_EQ(back.AlphaGet(0, 0), 255);
    EXPECT_EQ(back.GetPixelColor(1, 0).rgbRed, 7);
}

TEST(IcoWrite, RoundTripsEveryDepthWithItsTransparency)
{
    for (DWORD bpp : {1u, 4u, 8u, 24u}) {
        LmImage image(9, 5, bpp);
        const DWORD colours = image.GetNumColors();
        for (DWORD i = 0; i < colours; i++) image.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i * 7), 50, 60);
        for (long y = 0; y < 5; y++) {
            for (long x = 0; x < 9; x++) {
                // Palettes have 2, 16 or 256 colours; 24 bits has none. With 2 colours, colours -
                // 1 is 1, so every pixel gets index 0. Only red is compared after the round trip.
                if (colours) image.SetPixelIndex(x, y, static_cast<BYTE>((x + y) % std::max<DWORD>(colours - 1, 1)));
                else image.SetPixelColor(x, y, RGBQUAD{static_cast<BYTE>(x * 20), static_cast<BYTE>(y * 40), 3, 0});
            }
        }
        const Bytes file = fixtures::Encode(image, LMIMAGE_FORMAT_ICO);
        LmImage back = DecodeIcon(file);
        ASSERT_EQ(back.GetBpp(), image.GetBpp()) << bpp;
        for (long y = 0; y < 5; y++)
            for (long x = 0; x < 9; x++)
                ASSERT_EQ(back.GetPixelColor(x, y, false).rgbRed, image.GetPixelColor(x, y, false).rgbRed) << bpp;
        EXPECT_FALSE(back.AlphaIsValid()) << bpp;
        EXPECT_LT(back.GetTransIndex(), 0) << bpp;
    }
    // A transparent index comes back as a transparent index.
    LmImage indexed(4, 1, 8);
    for (int i = 0; i < 256; i++) indexed.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i), 0, 0);
    indexed.SetPixelIndex(2, 0, 5);
    // The test checks that index 5 at (2, 0) comes back as a transparent index rather than alpha.
    indexed.SetTransIndex(5);
    LmImage back = DecodeIcon(fixtures::Encode(indexed, LMIMAGE_FORMAT_ICO));
    ASSERT_GE(back.GetTransIndex(), 0);
    EXPECT_TRUE(back.IsTransparent(2, 0));
    EXPECT_FALSE(back.IsTransparent(1, 0));
}

TEST(IcoWrite, LargestSizeIs256)
{
    // 256 x 256 is the largest size written. One side of 300 or 257 is refused with the codec's
    // text.
    LmImage largest(256, 256, 24);
    LmImage back = DecodeIcon(fixtures::Encode(largest, LMIMAGE_FORMAT_ICO));
    EXPECT_EQ(back.GetWidth(), 256u);
    for (const auto& [width, height] : {std::pair<DWORD, DWORD>{300, 16}, {16, 257}}) {
        LmImage image(width, height, 24);
        BYTE* out = nullptr;
        long size = 0;
        EXPECT_FALSE(image.Encode(out, size, LMIMAGE_FORMAT_ICO));
        EXPECT_STREQ(image.GetLastError(), "Can't save this image as icon");
    }
}

}  // namespace
