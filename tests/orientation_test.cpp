// Turning pictures upright by their EXIF orientation: the eight orientations against ImageMagick's
// -auto-orient, the alpha plane and the selection mask turned with the pixels, values that turn
// nothing, the orient:N operation, and photos saved again with their EXIF block and the tag
// reset to 1 in both byte orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/jpg.h"
#include "lmimage.h"
#include "processing/operations.h"
#include "processing/orientation.h"
#include "support/fixtures.h"
#include "support/oracle.h"

namespace {

using fixtures::Bytes;

std::string OrientationFixture(int n, const char* extension)
{
    return fixtures::Path("jpeg/orientation/orient" + std::to_string(n) + extension);
}

// The file's picture with the EXIF block read beside it, as the program and lumora-cli open photos.
void OpenPhoto(const std::string& path, LmImage& image, LmImageJPG& exif)
{
    ASSERT_TRUE(image.Load(path.c_str(), LMIMAGE_FORMAT_JPG)) << image.GetLastError();
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    exif.DecodeExif(file);
    std::fclose(file);
}

TEST(Orientation, TheEightOrientationsTurnAsImageMagickTurnsThem)
{
    for (int n = 1; n <= 8; n++) {
        SCOPED_TRACE("orientation " + std::to_string(n));
        LmImage image;
        LmImageJPG exif;
        OpenPhoto(OrientationFixture(n, ".jpg"), image, exif);
        ASSERT_EQ(exif.m_exifinfo.Orientation, n);
        ASSERT_TRUE(lm::AutoOrient(image, exif));
        const oracle::Image want = oracle::Read(OrientationFixture(n, ".ppm"));
        oracle::ExpectMatches(image, want, oracle::Alpha::Ignored, 1);
        EXPECT_EQ(exif.m_exifinfo.Orientation, 1) << "the record follows the reset tag";
    }
}

// Where pixel (column c, row r from the top) of the upright picture lies in the stored picture
// of width w and height h, for each orientation.
struct StoredAt {
    long c;
    long r;
};

StoredAt StoredPixel(int orientation, long c, long r, long w, long h)
{
    switch (orientation) {
    case 2: return {w - 1 - c, r};
    case 3: return {w - 1 - c, h - 1 - r};
    case 4: return {c, h - 1 - r};
    case 5: return {r, c};
    case 6: return {r, h - 1 - c};
    case 7: return {w - 1 - r, h - 1 - c};
    case 8: return {w - 1 - r, c};
    default: return {c, r};
    }
}

// A 5 x 3 picture whose pixels and alpha bytes all differ, and an L-shaped selection.
LmImage Asymmetric(WORD bpp)
{
    LmImage image(5, 3, bpp);
    if (bpp <= 8) {
        RGBQUAD palette[16];
        for (int i = 0; i < 16; i++) palette[i] = RGBQUAD{BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 7), 0};
        image.SetPalette(palette, bpp == 1 ? 2 : 16);
    }
    image.AlphaCreate();
    for (long y = 0; y < 3; y++) {
        for (long x = 0; x < 5; x++) {
            const BYTE index = BYTE(bpp == 1 ? (x + y) % 2 : (y * 5 + x) % 16);
            if (bpp <= 8) {
                image.SetPixelIndex(x, y, index);
            } else {
                image.SetPixelColor(x, y, RGBQUAD{BYTE(x * 50), BYTE(y * 100), BYTE(x * 10 + y), 0});
            }
            image.AlphaSet(x, y, BYTE(10 + y * 5 + x));
        }
    }
    image.SelectionAddRect(RECT{0, 3, 1, 0});  // the left column
    image.SelectionAddPixel(1, 0);
    image.SelectionAddPixel(2, 0);
    return image;
}

TEST(Orientation, AlphaAndSelectionTurnWithThePixelsAtEveryDepth)
{
    for (WORD bpp : {WORD{1}, WORD{4}, WORD{8}, WORD{24}}) {
        for (int n = 1; n <= 8; n++) {
            SCOPED_TRACE(std::to_string(bpp) + " bits, orientation " + std::to_string(n));
            LmImage stored = Asymmetric(bpp);
            LmImage turned(stored);
            ASSERT_TRUE(lm::TurnUpright(turned, n));
            const long w = long(stored.GetWidth()), h = long(stored.GetHeight());
            const bool quarter = n >= 5;
            ASSERT_EQ(long(turned.GetWidth()), quarter ? h : w);
            ASSERT_EQ(long(turned.GetHeight()), quarter ? w : h);
            ASSERT_TRUE(turned.SelectionIsValid());
            const long tw = long(turned.GetWidth()), th = long(turned.GetHeight());
            for (long r = 0; r < th; r++) {
                for (long c = 0; c < tw; c++) {
                    const StoredAt at = StoredPixel(n, c, r, w, h);
                    const long y = th - 1 - r, sy = h - 1 - at.r;
                    ASSERT_EQ(LmImage::RGBQUADtoRGB(turned.GetPixelColor(c, y)),
                              LmImage::RGBQUADtoRGB(stored.GetPixelColor(at.c, sy)))
                        << c << ", " << r;
                    ASSERT_EQ(turned.AlphaGet(c, y), stored.AlphaGet(at.c, sy)) << c << ", " << r;
                    ASSERT_EQ(turned.SelectionIsInside(c, y), stored.SelectionIsInside(at.c, sy)) << c << ", " << r;
                }
            }
        }
    }
}

TEST(Orientation, OtherValuesAndEmptyImages)
{
    for (int value : {-1, 0, 1, 9, 1000}) {
        SCOPED_TRACE(value);
        LmImage stored = Asymmetric(24);
        LmImage image(stored);
        EXPECT_TRUE(lm::TurnUpright(image, value));
        EXPECT_EQ(fixtures::Encode(image, LMIMAGE_FORMAT_BMP), fixtures::Encode(stored, LMIMAGE_FORMAT_BMP));
    }
    LmImage empty;
    EXPECT_FALSE(lm::TurnUpright(empty, 6));
    LmImageJPG noExif;
    EXPECT_FALSE(lm::AutoOrient(empty, noExif));

    // A photo without a tag, and a file without EXIF, stay as they are.
    LmImage plain;
    LmImageJPG plainExif;
    OpenPhoto(fixtures::Path("jpeg/baseline.jpg"), plain, plainExif);
    const Bytes before = fixtures::Encode(plain, LMIMAGE_FORMAT_BMP);
    EXPECT_TRUE(lm::AutoOrient(plain, plainExif));
    EXPECT_EQ(fixtures::Encode(plain, LMIMAGE_FORMAT_BMP), before);
}

TEST(Orientation, OrientOperationTakesOneToEight)
{
    for (const char* text : {"orient:0", "orient:9", "orient", "orient:6.5"}) {
        SCOPED_TRACE(text);
        lm::OperationCall call;
        std::string error;
        EXPECT_FALSE(lm::ParseOperation(text, call, error));
        EXPECT_EQ(error.rfind("orient: ", 0), 0u) << error;
    }
    lm::OperationCall call;
    std::string error;
    ASSERT_TRUE(lm::ParseOperation("orient:8", call, error)) << error;
    LmImage image = Asymmetric(24);
    ASSERT_TRUE(lm::RunOperation(call, image, error)) << error;
    EXPECT_EQ(image.GetWidth(), 3u);
    LmImage expected = Asymmetric(24);
    expected.RotateLeft();
    EXPECT_EQ(fixtures::Encode(image, LMIMAGE_FORMAT_BMP), fixtures::Encode(expected, LMIMAGE_FORMAT_BMP));
}

// The APP1 segment of a JPEG file (from its length bytes), or nothing.
Bytes ExifSegment(const Bytes& jpeg)
{
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = (size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (jpeg[at + 1] == 0xE1) return Bytes(jpeg.begin() + long(at) + 2, jpeg.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    return {};
}

// exif_le.jpg and exif_be.jpg are 16 x 8 photos of orientation 6 from exiftool, with camera data.
TEST(Orientation, AnUprightPhotoIsSavedWithItsExifAndOrientationOne)
{
    for (const char* name : {"exif_le.jpg", "exif_be.jpg"}) {
        SCOPED_TRACE(name);
        const std::string source = fixtures::Path(std::string("jpeg/") + name);
        LmImage image;
        LmImageJPG exif;
        OpenPhoto(source, image, exif);
        ASSERT_EQ(exif.m_exifinfo.Orientation, 6);
        LmImage stored(image);
        ASSERT_TRUE(lm::AutoOrient(image, exif));

        const std::string path = testing::TempDir() + "upright_" + name;
        ASSERT_TRUE(exif.SaveWithExif(image, path.c_str())) << image.GetLastError();
        LmImage again;
        LmImageJPG againExif;
        OpenPhoto(path, again, againExif);
        EXPECT_EQ(againExif.m_exifinfo.Orientation, 1);
        EXPECT_STREQ(againExif.m_exifinfo.CameraMake, "LumoraCam");
        EXPECT_STREQ(againExif.m_exifinfo.DateTime, "2021:03:04 05:06:07");
        EXPECT_EQ(againExif.m_exifinfo.ISOequivalent, 200);

        // Only the orientation value changed in the block; the image data is what a plain save
        // of the upright picture writes.
        const Bytes before = ExifSegment(fixtures::ReadBytes(source));
        const Bytes after = ExifSegment(fixtures::ReadBytes(path));
        ASSERT_EQ(after.size(), before.size());
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); i++) changed += before[i] != after[i];
        EXPECT_GE(changed, 1u);
        EXPECT_LE(changed, 2u);
        ASSERT_EQ(again.GetWidth(), 8u);
        ASSERT_EQ(again.GetHeight(), 16u);
        LmImage plain;
        ASSERT_TRUE(fixtures::Decode(plain, fixtures::Encode(image, LMIMAGE_FORMAT_JPG), LMIMAGE_FORMAT_JPG));
        EXPECT_EQ(fixtures::Encode(again, LMIMAGE_FORMAT_BMP), fixtures::Encode(plain, LMIMAGE_FORMAT_BMP));
        // Upright: a quarter turn clockwise brings the stored top-right corner to the bottom right.
        EXPECT_LE(std::abs(int(again.GetPixelColor(7, 0).rgbRed) - int(stored.GetPixelColor(15, 7).rgbRed)), 24);
        EXPECT_LE(std::abs(int(again.GetPixelColor(0, 15).rgbRed) - int(stored.GetPixelColor(0, 0).rgbRed)), 24);
        std::remove(path.c_str());
    }
}

TEST(Orientation, KeptAsStoredThePhotoKeepsItsTag)
{
    LmImage image;
    LmImageJPG exif;
    OpenPhoto(fixtures::Path("jpeg/exif_be.jpg"), image, exif);
    const std::string path = testing::TempDir() + "stored_exif_be.jpg";
    ASSERT_TRUE(exif.SaveWithExif(image, path.c_str())) << image.GetLastError();
    EXPECT_EQ(ExifSegment(fixtures::ReadBytes(path)), ExifSegment(fixtures::ReadBytes(fixtures::Path("jpeg/exif_be.jpg"))));
    LmImage again;
    ASSERT_TRUE(again.Load(path.c_str(), LMIMAGE_FORMAT_JPG));
    EXPECT_EQ(again.GetWidth(), 16u);
    std::remove(path.c_str());

    // Without an EXIF block the save is a plain one.
    LmImageJPG none;
    ASSERT_TRUE(none.SaveWithExif(image, path.c_str()));
    EXPECT_TRUE(ExifSegment(fixtures::ReadBytes(path)).empty());
    std::remove(path.c_str());
    EXPECT_FALSE(exif.SaveWithExif(image, (testing::TempDir() + "no/such/folder/x.jpg").c_str()));
}

}  // namespace
