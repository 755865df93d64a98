// Images decoded by other programs (ImageMagick, djpeg) as the oracles of the codec tests: binary
// PPM (P6) and RGBA PAM (P7) files, and the comparison of a decoded image with one, which reports
// the worst pixel and where it is.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "lmimage.h"

namespace oracle {

// Rows top-down; 3 (red, green, blue) or 4 (and alpha) bytes per pixel.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<BYTE> samples;

    const BYTE* At(int x, int yFromTop) const
    {
        return &samples[channels * (static_cast<size_t>(yFromTop) * width + x)];
    }
    BYTE AlphaAt(int x, int yFromTop) const { return channels == 4 ? At(x, yFromTop)[3] : BYTE{255}; }
};

// Reads a P6 PPM or an RGBA P7 PAM with maxval 255; samples is empty when the file is neither.
inline Image Read(const std::string& path)
{
    Image image;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return image;
    int maxval = 0;
    int depth = 0;
    char tuple[32] = {};
    char magic[3] = {};
    if (std::fscanf(f, "%2s", magic) == 1) {
        const std::string kind = magic;
        if (kind == "P6" && std::fscanf(f, "%d %d %d", &image.width, &image.height, &maxval) == 3 &&
            std::fgetc(f) != EOF) {
            image.channels = 3;
        } else if (kind == "P7" &&
                   std::fscanf(f, " WIDTH %d HEIGHT %d DEPTH %d MAXVAL %d TUPLTYPE %31s ENDHDR", &image.width,
                               &image.height, &depth, &maxval, tuple) == 5 &&
                   depth == 4 && std::fgetc(f) == '\n') {
            image.channels = 4;
        }
    }
    if (image.channels != 0 && maxval == 255 && image.width > 0 && image.height > 0) {
        image.samples.resize(image.channels * static_cast<size_t>(image.width) * image.height);
        if (std::fread(image.samples.data(), 1, image.samples.size(), f) != image.samples.size()) image.samples.clear();
    }
    std::fclose(f);
    return image;
}

// How the oracle's alpha shows up in the decoded image.
enum class Alpha {
    Ignored,  // the file has none, or the decoder drops it
    Plane,  // in the alpha plane
    Palette,  // in the palette entries' alpha bytes
    Composited,  // the colours were composited onto a background
    // as the image shows it: transparent index or colour, alpha plane or palette alpha; the
    // colour of a pixel the oracle makes fully transparent is not compared
    Shown,
};

// The opacity of a pixel as every part of the image's transparency gives it.
inline int ShownAlpha(LmImage& image, long x, long row)
{
    if (image.IsTransparent(x, row)) return 0;
    if (image.AlphaIsValid()) return image.AlphaGet(x, row);
    if (image.AlphaPaletteIsEnabled()) return image.GetPixelColor(x, row, true).rgbReserved;
    return 255;
}

// The largest difference of any compared channel, and the first pixel (x from the left, y from
// the top) where it occurs.
struct Difference {
    int worst = 0;
    long x = 0;
    long yFromTop = 0;

    void Take(int d, long px, long py)
    {
        if (d <= worst) return;
        worst = d;
        x = px;
        yFromTop = py;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Difference& d)
{
    return os << "worst difference " << d.worst << " at (" << d.x << ", " << d.yFromTop << ") from the top";
}

// Compares every pixel of the image with the oracle; alpha only as the mode says.
inline Difference Compare(LmImage& image, const Image& want, Alpha alpha, RGBQUAD background = {})
{
    Difference result;
    const BYTE bg[3] = {background.rgbRed, background.rgbGreen, background.rgbBlue};
    for (int y = 0; y < want.height; y++) {
        const long row = want.height - 1 - y;
        for (int x = 0; x < want.width; x++) {
            const BYTE* w = want.At(x, y);
            const BYTE a = want.AlphaAt(x, y);
            if (alpha == Alpha::Shown) {
                result.Take(std::abs(ShownAlpha(image, x, row) - a), x, y);
                if (a == 0) continue;
            }
            const RGBQUAD got = image.GetPixelColor(x, row, true);
            const BYTE channels[3] = {got.rgbRed, got.rgbGreen, got.rgbBlue};
            for (int c = 0; c < 3; c++) {
                const int expected = alpha == Alpha::Composited ? (w[c] * a + bg[c] * (255 - a)) / 255 : w[c];
                result.Take(std::abs(channels[c] - expected), x, y);
            }
            if (alpha == Alpha::Plane) result.Take(std::abs(image.AlphaGet(x, row) - a), x, y);
            if (alpha == Alpha::Palette) result.Take(std::abs(got.rgbReserved - a), x, y);
        }
    }
    return result;
}

// The image has the oracle's size and every compared channel is within tolerance of it.
inline void ExpectMatches(LmImage& image, const Image& want, Alpha alpha, int tolerance, RGBQUAD background = {})
{
    ASSERT_FALSE(want.samples.empty()) << "unreadable oracle";
    ASSERT_EQ(image.GetWidth(), static_cast<DWORD>(want.width));
    ASSERT_EQ(image.GetHeight(), static_cast<DWORD>(want.height));
    const Difference difference = Compare(image, want, alpha, background);
    EXPECT_LE(difference.worst, tolerance) << difference;
}

// The largest difference of red, green or blue between two images of the same size.
inline Difference Compare(LmImage& a, LmImage& b)
{
    Difference result;
    const long height = static_cast<long>(a.GetHeight());
    for (long y = 0; y < height; y++) {
        for (long x = 0; x < static_cast<long>(a.GetWidth()); x++) {
            const RGBQUAD p = a.GetPixelColor(x, y, false);
            const RGBQUAD q = b.GetPixelColor(x, y, false);
            result.Take(std::max({std::abs(p.rgbRed - q.rgbRed), std::abs(p.rgbGreen - q.rgbGreen),
                                  std::abs(p.rgbBlue - q.rgbBlue)}),
                        x, height - 1 - y);
        }
    }
    return result;
}

}  // namespace oracle
