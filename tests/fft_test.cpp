// The Fourier transform: the vector transforms, sizes and forcing, the display scaling of real,
// imaginary, magnitude and phase images, and refused inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "color_fixtures.h"
#include "lmimage.h"

using namespace color_fixtures;

namespace {

struct Probe : LmImage {
    using LmImage::DFT;
    using LmImage::FFT;
    using LmImage::IsPowerof2;
};

void ExpectAll(LmImage& image, BYTE level)
{
    for (long y = 0; y < static_cast<long>(image.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(image.GetWidth()); x++) ASSERT_EQ(image.GetPixelIndex(x, y), level) << x << "," << y;
    }
}

TEST(FftTest, PowersOfTwo)
{
    EXPECT_TRUE(Probe::IsPowerof2(1));
    EXPECT_TRUE(Probe::IsPowerof2(1024));
    EXPECT_FALSE(Probe::IsPowerof2(0));
    EXPECT_FALSE(Probe::IsPowerof2(6));
    EXPECT_FALSE(Probe::IsPowerof2(-4));
}

TEST(FftTest, VectorTransformsInvertAndAgree)
{
    const double input[8] = {3, -1, 4, 1, -5, 9, 2, -6};
    std::vector<double> re(input, input + 8), im(8, 0.5);
    ASSERT_TRUE(Probe::FFT(1, 3, re.data(), im.data()));
    std::vector<double> directRe(input, input + 8), directIm(8, 0.5), workRe(8), workIm(8);
    ASSERT_TRUE(Probe::DFT(1, 8, directRe.data(), directIm.data(), workRe.data(), workIm.data()));
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(re[i], directRe[i], 1e-5);
        EXPECT_NEAR(im[i], directIm[i], 1e-5);
    }
    EXPECT_NEAR(re[0], 7.0 / 8, 1e-12);  // the forward transform is normalised
    EXPECT_NEAR(im[0], 0.5, 1e-12);
    ASSERT_TRUE(Probe::FFT(-1, 3, re.data(), im.data()));
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(re[i], input[i], 1e-9);
        EXPECT_NEAR(im[i], 0.5, 1e-9);
    }
}

TEST(FftTest, ConstantImageHasOnlyAZeroFrequency)
{
    LmImage real = GreyLevel(64, 64, 128);
    LmImage realOut, imagOut = GreyLevel(64, 64, 0);
    ASSERT_TRUE(LmImage().FFT2(&real, nullptr, &realOut, &imagOut, 1, false, false));
    ExpectAll(realOut, 128);
    EXPECT_EQ(real.GetPixelIndex(5, 5), 128);  // the source is only read
    // The blank imaginary side is -128 everywhere: -128 at frequency 0 after normalising, times
    // the scale of 64 / 16.
    EXPECT_EQ(imagOut.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(imagOut.GetPixelIndex(1, 0), 128);
    EXPECT_EQ(imagOut.GetPixelIndex(63, 63), 128);
}

TEST(FftTest, DeltaSpreadsOverEveryFrequency)
{
    LmImage real = GreyLevel(32, 32, 128);
    real.SetPixelIndex(0, 0, 128 + 64);
    LmImage imag = GreyLevel(32, 32, 128);
    ASSERT_TRUE(LmImage().FFT2(&real, &imag, nullptr, nullptr, 1, true, false));
    // 64 / (32 x 32) in every cell, scaled by 32 / 16: 128.125 everywhere.
    ExpectAll(real, 128);
    ExpectAll(imag, 128);

    LmImage polarReal = GreyLevel(16, 16, 128), polarImag = GreyLevel(16, 16, 128);
    polarReal.SetPixelIndex(0, 0, 255);
    ASSERT_TRUE(LmImage().FFT2(&polarReal, &polarImag, nullptr, nullptr, 1, true, true));
    // |z| = 127 / 256 everywhere, phase 0: k = 4 gives trunc(4 (ln(127 / 256) + 3)) and 128.
    ExpectAll(polarReal, static_cast<BYTE>(4 * (std::log(127.0 / 256) + 3)));
    ExpectAll(polarImag, 128);
}

TEST(FftTest, ZeroModulusGivesZeroMagnitude)
{
    LmImage real = GreyLevel(8, 8, 128), imag = GreyLevel(8, 8, 128);
    ASSERT_TRUE(LmImage().FFT2(&real, &imag, nullptr, nullptr, -1, false, true));
    ExpectAll(real, 0);
    ExpectAll(imag, 128);
}

TEST(FftTest, SizesAndForcing)
{
    LmImage forced = GreyLevel(100, 60, 90);
    ASSERT_TRUE(LmImage().FFT2(&forced, nullptr, nullptr, nullptr, 1, true, true));
    EXPECT_EQ(forced.GetWidth(), 128u);
    EXPECT_EQ(forced.GetHeight(), 64u);

    // Without forcing the direct transform keeps 100 x 60; the scale is 100 / 16.
    LmImage direct = GreyLevel(100, 60, 128), directImag = GreyLevel(100, 60, 128);
    direct.SetPixelIndex(0, 0, 128 + 96);
    ASSERT_TRUE(LmImage().FFT2(&direct, &directImag, nullptr, nullptr, 1, false, false));
    EXPECT_EQ(direct.GetWidth(), 100u);
    EXPECT_EQ(direct.GetHeight(), 60u);
    EXPECT_EQ(direct.GetPixelIndex(37, 21), static_cast<BYTE>(96.0 / 6000 * 6.25 + 128));

    // A true-colour imaginary part of another size is made grey and resampled to the real size.
    LmImage real = GreyLevel(16, 8, 128);
    LmImage imag = Solid(5, 3, Rgb(128, 128, 128));
    ASSERT_TRUE(LmImage().FFT2(&real, &imag, nullptr, nullptr, 1, false, false));
    EXPECT_EQ(imag.GetWidth(), 16u);
    EXPECT_EQ(imag.GetHeight(), 8u);
    EXPECT_EQ(imag.GetBpp(), 8);
    ExpectAll(real, 128);
}

// One vector transformed by its definition: sums over the angles -direction 2 pi i k / n, the
// forward transform divided by n.
void ReferenceVector(std::vector<std::complex<double>>& v, int direction)
{
    const long n = static_cast<long>(v.size());
    std::vector<std::complex<double>> out(v.size()), turn(v.size());
    for (long m = 0; m < n; m++) turn[m] = std::polar(1.0, -direction * 2 * M_PI * double(m) / double(n));
    for (long i = 0; i < n; i++) {
        for (long k = 0; k < n; k++) out[i] += v[k] * turn[i * k % n];
        if (direction == 1) out[i] /= double(n);
    }
    v = out;
}

BYTE Shown(double v) { return v > 0 ? static_cast<BYTE>(std::min(v, 255.0)) : 0; }

// A shown level against the value computed by definition: sums taken in another order differ
// in the last places, so only a value that close to a level's edge may land on its other side.
testing::AssertionResult ShownAs(BYTE level, double value)
{
    const bool nearEdge = std::abs(value - std::round(value)) < 1e-6;
    if (level == Shown(value) || (nearEdge && std::abs(level - Shown(value)) == 1)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "level " << int(level) << " for " << value;
}

TEST(FftTest, ImagesMatchTheTransformByDefinition)
{
    struct Case {
        long width, height;
        int direction;
        bool polar;
    };
    // Radix-2 and direct lengths, both directions, and a grid large enough to be shared among threads.
    const Case cases[] = {{64, 32, 1, false}, {32, 64, 1, true}, {12, 10, 1, true}, {20, 8, -1, false},
                          {256, 128, -1, false}, {128, 256, 1, true}};
    for (const Case& c : cases) {
        LmImage real = GreyLevel(c.width, c.height, 0), imag = GreyLevel(c.width, c.height, 0);
        std::vector<std::complex<double>> cells(c.width * c.height);
        uint32_t state = 7;
        for (long y = 0; y < c.height; y++) {
            for (long x = 0; x < c.width; x++) {
                state = state * 1664525u + 1013904223u;
                real.SetPixelIndex(x, y, BYTE(state >> 24));
                imag.SetPixelIndex(x, y, BYTE(state >> 16));
                cells[y * c.width + x] = {double(BYTE(state >> 24)) - 128, double(BYTE(state >> 16)) - 128};
            }
        }
        ASSERT_TRUE(LmImage().FFT2(&real, &imag, nullptr, nullptr, c.direction, false, c.polar));
        for (long y = 0; y < c.height; y++) {
            std::vector<std::complex<double>> row(cells.begin() + y * c.width, cells.begin() + (y + 1) * c.width);
            ReferenceVector(row, c.direction);
            std::copy(row.begin(), row.end(), cells.begin() + y * c.width);
        }
        for (long x = 0; x < c.width; x++) {
            std::vector<std::complex<double>> column(c.height);
            for (long y = 0; y < c.height; y++) column[y] = cells[y * c.width + x];
            ReferenceVector(column, c.direction);
            for (long y = 0; y < c.height; y++) cells[y * c.width + x] = column[y];
        }
        double scale = std::max(c.width, c.height) / 16.0;
        if (c.direction == -1) scale = 1 / scale;
        for (long y = 0; y < c.height; y++) {
            for (long x = 0; x < c.width; x++) {
                const std::complex<double> z = cells[y * c.width + x];
                const double realValue = c.polar ? 4 * scale * (std::log(std::abs(z)) + 3) : scale * z.real() + 128;
                const double imagValue =
                    c.polar ? 4 * scale * std::atan(z.imag() / z.real()) + 128 : scale * z.imag() + 128;
                ASSERT_TRUE(ShownAs(real.GetPixelIndex(x, y), realValue)) << c.width << "x" << c.height << " " << x << "," << y;
                ASSERT_TRUE(ShownAs(imag.GetPixelIndex(x, y), imagValue)) << c.width << "x" << c.height << " " << x << "," << y;
            }
        }
    }
}

TEST(FftTest, RefusedInputs)
{
    LmImage probe;
    EXPECT_FALSE(probe.FFT2(nullptr, nullptr, nullptr, nullptr, 1, true, true));
    LmImage empty, out;
    EXPECT_FALSE(probe.FFT2(&empty, nullptr, nullptr, nullptr, 1, true, true));
    EXPECT_FALSE(probe.FFT2(nullptr, &empty, &out, nullptr, 1, false, false));
    // A destination without a source and without pixels cannot work.
    LmImage real = GreyLevel(4, 4, 1);
    LmImage blankOut;
    EXPECT_FALSE(probe.FFT2(&real, nullptr, nullptr, &blankOut, 1, false, false));
}

}  // namespace
