// WBMP, TGA, PCX and ICO/CUR files written by other programs (ImageMagick, Pillow, netpbm,
// icotool) decode as an independent decoder (Pillow, netpbm) sees them: every colour, and where
// the file has alpha, the same pixels transparent.
#include <gtest/gtest.h>

#include <string>

#include "lmimage.h"
#include "support/fixtures.h"
#include "support/oracle.h"

namespace {

struct FixtureCase {
    const char* file;  // under tests/fixtures/formats
    DWORD type;
    WORD bpp;  // of the decoded image
    long frame;
    const char* oracle;  // extension of the oracle after the file name: "ppm", "pam", "0.pam", "1.png"
};

std::string Name(const testing::TestParamInfo<FixtureCase>& info)
{
    std::string name = std::string(info.param.file) + "_" + std::to_string(info.param.frame);
    for (char& c : name)
        if (c == '.') c = '_';
    return name;
}

// The oracle as an image: a PPM or PAM read directly, a PNG (for 256 x 256 frames) through the
// PNG codec.
oracle::Image ReadOracle(const std::string& path)
{
    if (path.ends_with(".png")) {
        LmImage png;
        oracle::Image image;
        if (!png.Load(path.c_str(), LMIMAGE_FORMAT_PNG)) return image;
        image.width = static_cast<int>(png.GetWidth());
        image.height = static_cast<int>(png.GetHeight());
        image.channels = 4;
        for (int y = image.height - 1; y >= 0; y--) {
            for (int x = 0; x < image.width; x++) {
                const RGBQUAD c = png.GetPixelColor(x, y, true);
                const BYTE alpha = png.AlphaIsValid() ? png.AlphaGet(x, y) : BYTE{255};
                image.samples.insert(image.samples.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue, alpha});
            }
        }
        return image;
    }
    return oracle::Read(path);
}

class OtherWriters : public testing::TestWithParam<FixtureCase> {};

TEST_P(OtherWriters, DecodeAsAnIndependentDecoderSeesThem)
{
    const FixtureCase& c = GetParam();
    const std::string path = fixtures::Path(std::string("formats/") + c.file);
    const oracle::Image want = ReadOracle(path + "." + c.oracle);
    ASSERT_FALSE(want.samples.empty()) << "unreadable oracle";

    LmImage image;
    image.SetFrame(c.frame);
    ASSERT_TRUE(image.Load(path.c_str(), c.type)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), c.type);
    EXPECT_EQ(image.GetBpp(), c.bpp);
    // Colours are compared where the oracle shows them: a transparent pixel's colour is free. A
    // 32-bit icon's AND mask clears the alpha of the pixels it marks (icotool marks those below
    // half opacity), where the independent decoder reads the alpha channel alone.
    ASSERT_EQ(image.GetWidth(), static_cast<DWORD>(want.width));
    ASSERT_EQ(image.GetHeight(), static_cast<DWORD>(want.height));
    for (int y = 0; y < want.height; y++) {
        const long row = want.height - 1 - y;
        for (int x = 0; x < want.width; x++) {
            const BYTE* w = want.At(x, y);
            const BYTE alpha = want.AlphaAt(x, y);
            const bool masked = c.type == LMIMAGE_FORMAT_ICO && image.AlphaIsValid() && alpha < 128 &&
                                image.AlphaGet(x, row) == 0;
            if (masked) continue;
            ASSERT_EQ(image.IsTransparent(x, row), alpha == 0) << "pixel " << x << ", " << y << " from the top";
            if (alpha == 0) continue;
            if (image.AlphaIsValid()) {
                ASSERT_EQ(image.AlphaGet(x, row), alpha) << "pixel " << x << ", " << y << " from the top";
            }
            const RGBQUAD got = image.GetPixelColor(x, row, false);
            ASSERT_EQ(got.rgbRed, w[0]) << "pixel " << x << ", " << y << " from the top";
            ASSERT_EQ(got.rgbGreen, w[1]) << "pixel " << x << ", " << y << " from the top";
            ASSERT_EQ(got.rgbBlue, w[2]) << "pixel " << x << ", " << y << " from the top";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OtherWriters,
    testing::Values(
        FixtureCase{"bw.wbmp", LMIMAGE_FORMAT_WBMP, 1, 0, "ppm"},
        FixtureCase{"wide300.wbmp", LMIMAGE_FORMAT_WBMP, 1, 0, "ppm"},
        FixtureCase{"rgb24.tga", LMIMAGE_FORMAT_TGA, 24, 0, "ppm"},
        FixtureCase{"rgb24_rle.tga", LMIMAGE_FORMAT_TGA, 24, 0, "ppm"},
        FixtureCase{"rgba32.tga", LMIMAGE_FORMAT_TGA, 24, 0, "pam"},
        FixtureCase{"rgba32_rle_topdown.tga", LMIMAGE_FORMAT_TGA, 24, 0, "pam"},
        FixtureCase{"grey8.tga", LMIMAGE_FORMAT_TGA, 8, 0, "ppm"},
        FixtureCase{"grey8_rle.tga", LMIMAGE_FORMAT_TGA, 8, 0, "ppm"},
        FixtureCase{"pal8.tga", LMIMAGE_FORMAT_TGA, 8, 0, "ppm"},
        FixtureCase{"pal8_rle.tga", LMIMAGE_FORMAT_TGA, 8, 0, "ppm"},
        FixtureCase{"rgb24.pcx", LMIMAGE_FORMAT_PCX, 24, 0, "ppm"},
        FixtureCase{"rgb24_netpbm.pcx", LMIMAGE_FORMAT_PCX, 24, 0, "ppm"},
        FixtureCase{"pal8_netpbm.pcx", LMIMAGE_FORMAT_PCX, 8, 0, "ppm"},
        FixtureCase{"planes4_netpbm.pcx", LMIMAGE_FORMAT_PCX, 4, 0, "ppm"},
        FixtureCase{"planes2_netpbm.pcx", LMIMAGE_FORMAT_PCX, 4, 0, "ppm"},
        FixtureCase{"packed2_netpbm.pcx", LMIMAGE_FORMAT_PCX, 4, 0, "ppm"},
        FixtureCase{"pal4.pcx", LMIMAGE_FORMAT_PCX, 8, 0, "ppm"},
        FixtureCase{"pal8.pcx", LMIMAGE_FORMAT_PCX, 8, 0, "ppm"},
        FixtureCase{"grey8.pcx", LMIMAGE_FORMAT_PCX, 8, 0, "ppm"},
        FixtureCase{"bw1.pcx", LMIMAGE_FORMAT_PCX, 24, 0, "ppm"},
        FixtureCase{"bw1_pillow.pcx", LMIMAGE_FORMAT_PCX, 1, 0, "ppm"},
        FixtureCase{"bmp1.ico", LMIMAGE_FORMAT_ICO, 1, 0, "0.pam"},
        FixtureCase{"bmp4.ico", LMIMAGE_FORMAT_ICO, 4, 0, "0.pam"},
        FixtureCase{"bmp8.ico", LMIMAGE_FORMAT_ICO, 8, 0, "0.pam"},
        FixtureCase{"bmp32.ico", LMIMAGE_FORMAT_ICO, 24, 0, "0.pam"},
        FixtureCase{"arrow.cur", LMIMAGE_FORMAT_ICO, 24, 0, "0.pam"},
        FixtureCase{"three.ico", LMIMAGE_FORMAT_ICO, 24, 0, "0.pam"},
        FixtureCase{"three.ico", LMIMAGE_FORMAT_ICO, 24, 1, "1.pam"},
        FixtureCase{"three.ico", LMIMAGE_FORMAT_ICO, 24, 2, "2.pam"},
        FixtureCase{"png256.ico", LMIMAGE_FORMAT_ICO, 24, 0, "0.png"},
        FixtureCase{"png256.ico", LMIMAGE_FORMAT_ICO, 24, 1, "1.pam"},
        FixtureCase{"pillow.ico", LMIMAGE_FORMAT_ICO, 24, 0, "0.pam"},
        FixtureCase{"pillow.ico", LMIMAGE_FORMAT_ICO, 24, 1, "1.pam"},
        FixtureCase{"pillow.ico", LMIMAGE_FORMAT_ICO, 24, 2, "2.png"}),
    Name);

// Detection (format 0) finds each format by content where the format has a signature.
TEST(OtherWriters, DetectedWithoutATypeGiven)
{
    for (const auto& [file, type] : {std::pair<const char*, DWORD>{"three.ico", LMIMAGE_FORMAT_ICO}, {"arrow.cur", LMIMAGE_FORMAT_ICO},
                                     {"pal8.pcx", LMIMAGE_FORMAT_PCX}, {"rgb24.tga", LMIMAGE_FORMAT_TGA}}) {
        LmImage image;
        ASSERT_TRUE(image.Load(fixtures::Path(std::string("formats/") + file).c_str(), LMIMAGE_FORMAT_UNKNOWN))
            << file << ": " << image.GetLastError();
        EXPECT_EQ(image.GetType(), type) << file;
    }
}

}  // namespace
