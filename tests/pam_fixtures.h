// Helpers of the PNG and TIFF tests: RGBA PAM oracles written by ImageMagick, the comparison of a
// decoded image with one, and a stream that refuses to be written.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lmimage.h"

namespace pam {

// An RGBA PAM (P7, depth 4, maxval 255): rows top-down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<BYTE> rgba;

    const BYTE* At(int x, int yFromTop) const { return &rgba[4 * (static_cast<size_t>(yFromTop) * width + x)]; }
};

inline Image Read(const std::string& path)
{
    Image pam;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return pam;
    int depth = 0;
    int maxval = 0;
    char tuple[32] = {};
    if (std::fscanf(f, "P7 WIDTH %d HEIGHT %d DEPTH %d MAXVAL %d TUPLTYPE %31s ENDHDR", &pam.width, &pam.height,
                    &depth, &maxval, tuple) == 5 &&
        depth == 4 && maxval == 255 && std::fgetc(f) == '\n') {
        pam.rgba.resize(4 * static_cast<size_t>(pam.width) * pam.height);
        if (std::fread(pam.rgba.data(), 1, pam.rgba.size(), f) != pam.rgba.size()) pam.rgba.clear();
    }
    std::fclose(f);
    return pam;
}

// How the oracle's alpha shows up in the decoded image.
enum class Alpha {
    Ignored,  // the file has none, or the decoder drops it
    Plane,  // in the alpha plane
    Palette,  // in the palette entries' alpha bytes
    Composited,  // the colours were composited onto a background
};

// Compares every pixel with the oracle, each channel within tolerance.
inline void ExpectMatches(LmImage& image, const Image& oracle, Alpha alpha, int tolerance, RGBQUAD background = {})
{
    ASSERT_FALSE(oracle.rgba.empty());
    ASSERT_EQ(image.GetWidth(), static_cast<DWORD>(oracle.width));
    ASSERT_EQ(image.GetHeight(), static_cast<DWORD>(oracle.height));
    int worst = 0;
    for (int y = 0; y < oracle.height; y++) {
        for (int x = 0; x < oracle.width; x++) {
            const BYTE* want = oracle.At(x, y);
            const long row = oracle.height - 1 - y;
            const RGBQUAD got = image.GetPixelColor(x, row, true);
            int expected[3] = {want[0], want[1], want[2]};
            if (alpha == Alpha::Composited) {
                const BYTE bg[3] = {background.rgbRed, background.rgbGreen, background.rgbBlue};
                for (int c = 0; c < 3; c++) expected[c] = (expected[c] * want[3] + bg[c] * (255 - want[3])) / 255;
            }
            const int diffs[4] = {
                std::abs(got.rgbRed - expected[0]), std::abs(got.rgbGreen - expected[1]),
                std::abs(got.rgbBlue - expected[2]),
                alpha == Alpha::Plane     ? std::abs(image.AlphaGet(x, row) - want[3])
                : alpha == Alpha::Palette ? std::abs(got.rgbReserved - want[3])
                                          : 0};
            for (int d : diffs) worst = std::max(worst, d);
        }
    }
    EXPECT_LE(worst, tolerance);
}

// A stream whose writes all fail.
class RefusingStream : public LmMemFile {
public:
    size_t Write(const void*, size_t, size_t) override { return 0; }
    bool PutC(unsigned char) override { return false; }
};

}  // namespace pam
