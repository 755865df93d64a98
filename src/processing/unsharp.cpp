// Unsharp mask: the image minus a Gaussian blur of itself, added back by an amount. The blur is
// separable: each row, then each column, is convolved with a sampled, normalised Gaussian; where
// the kernel reaches past the end of a line, the weights inside the line are renormalised
// instead of extending the line. Every blurred value is a single-precision sum of value x weight
// products taken in kernel order, rounded half up, whichever pass or loop computes it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "lmimage.h"
#include "processing/geometry_common.h"
#include "processing/multiversion.h"
#include "processing/neighbourhood.h"
#include "processing/rowparallel.h"

namespace {

// Samples per unit of distance when integrating the Gaussian over a kernel cell.
constexpr int kSamples = 50;

// The range of kernel taps that fall inside a line of n positions for position p.
struct TapRange {
    int first = 0;
    int last = 0;  // inclusive
    bool Whole(int length) const { return first == 0 && last == length - 1; }
};

TapRange TapsInside(int length, long n, long p)
{
    const long m = length / 2;
    TapRange taps;
    taps.first = static_cast<int>(std::max(0L, m - p));
    taps.last = static_cast<int>(std::min<long>(length - 1, n - 1 - p + m));
    return taps;
}

float RoundHalfUp(float v)
{
    return std::clamp(std::trunc(v + 0.5f), 0.0f, 255.0f);
}

// acc[i] = sum over taps t of source[t][i] * weight[t], in tap order. Kept free of fused
// multiply-adds (the clone targets do not enable them) so every loop rounds the same way.
LM_MULTIVERSION_AVX2 void WeightedSum(const BYTE* const* sources, const float* weights,
                                                                   int taps, std::size_t count, float* acc)
{
    for (std::size_t i = 0; i < count; i++) acc[i] = 0.0f;
    for (int t = 0; t < taps; t++) {
        const BYTE* s = sources[t];
        const float w = weights[t];
        for (std::size_t i = 0; i < count; i++) acc[i] += static_cast<float>(s[i]) * w;
    }
}

// out[i] = acc[i] / scale (when divide), rounded half up.
LM_MULTIVERSION_AVX2 void RoundSums(const float* acc, std::size_t count, bool divide,
                                                                 float scale, BYTE* out)
{
    for (std::size_t i = 0; i < count; i++) {
        const float v = divide ? acc[i] / scale : acc[i];
        out[i] = static_cast<BYTE>(std::min(std::trunc(v + 0.5f), 255.0f));
    }
}

// The weights of taps first..last summed in order: the divisor of a cut kernel.
float ScaleOf(const float* matrix, const TapRange& taps)
{
    float scale = 0;
    for (int t = taps.first; t <= taps.last; t++) scale += matrix[t];
    return scale;
}

// One line position with a cut kernel, every channel.
void BlurPositionCut(const float* matrix, int length, const BYTE* source, BYTE* destination, long n, long p,
                     long bytesPerPixel)
{
    const TapRange taps = TapsInside(length, n, p);
    const float scale = ScaleOf(matrix, taps);
    const long m = length / 2;
    for (long k = 0; k < bytesPerPixel; k++) {
        float sum = 0;
        for (int t = taps.first; t <= taps.last; t++) sum += static_cast<float>(source[(p + t - m) * bytesPerPixel + k]) * matrix[t];
        destination[p * bytesPerPixel + k] = static_cast<BYTE>(RoundHalfUp(sum / scale));
    }
}

// A row of n pixels: the positions the whole kernel fits are summed as vectors of bytes. Without
// memory for the sums the row passes unblurred.
void BlurRow(const float* matrix, int length, const BYTE* source, BYTE* destination, long n, long bytesPerPixel)
{
    const long m = length / 2;
    const long interiorBegin = length <= n ? m : n;  // no interior when the kernel is longer
    const long interiorEnd = length <= n ? n - m : n;
    if (interiorEnd > interiorBegin) {
        const std::size_t count = static_cast<std::size_t>(interiorEnd - interiorBegin) * bytesPerPixel;
        float* acc = lm::ThreadScratch<float>(count);
        const BYTE** sources = lm::ThreadScratch<const BYTE*>(static_cast<std::size_t>(length));
        if (!acc || !sources) {
            std::memcpy(destination, source, static_cast<std::size_t>(n * bytesPerPixel));
            return;
        }
        for (int t = 0; t < length; t++) sources[t] = source + (interiorBegin + t - m) * bytesPerPixel;
        WeightedSum(sources, matrix, length, count, acc);
        RoundSums(acc, count, false, 1.0f, destination + interiorBegin * bytesPerPixel);
    }
    for (long p = 0; p < n; p++) {
        if (p < interiorBegin || p >= interiorEnd) BlurPositionCut(matrix, length, source, destination, n, p, bytesPerPixel);
    }
}

// Row y of the column blur: the rows of blurred around y, weighted as a column line of height n.
bool BlurColumnsAt(const float* matrix, int length, const BYTE* blurred, std::size_t rowBytes, long n, long y,
                   BYTE* out)
{
    const TapRange taps = TapsInside(length, n, y);
    const int count = taps.last - taps.first + 1;
    float* acc = lm::ThreadScratch<float>(rowBytes);
    const BYTE** sources = lm::ThreadScratch<const BYTE*>(static_cast<std::size_t>(count));
    if (!acc || !sources) return false;
    const long m = length / 2;
    for (int t = 0; t < count; t++) sources[t] = blurred + static_cast<std::size_t>(y + taps.first + t - m) * rowBytes;
    WeightedSum(sources, matrix + taps.first, count, rowBytes, acc);
    const bool whole = taps.Whole(length);
    RoundSums(acc, rowBytes, !whole, whole ? 1.0f : ScaleOf(matrix, taps), out);
    return true;
}

// source + amount d where |2 d| reaches the threshold, d = source - blurred; clamped, truncated.
void SharpenRow(BYTE* row, const BYTE* blurred, std::size_t count, float amount, int threshold)
{
    for (std::size_t i = 0; i < count; i++) {
        int d = row[i] - blurred[i];
        if (std::abs(2 * d) < threshold) d = 0;
        const float v = static_cast<float>(row[i]) + amount * static_cast<float>(d);
        row[i] = static_cast<BYTE>(std::clamp(std::trunc(v), 0.0f, 255.0f));
    }
}

}  // namespace

int LmImage::gen_convolve_matrix(float radius, float** matrix, int maxLength)
{
    if (!matrix) return 0;
    *matrix = nullptr;
    const double sigma = std::fabs(static_cast<double>(radius)) + 1;
    const double reach = 2 * sigma;
    double wanted = std::ceil(2 * sigma - 0.5) * 2 + 1;
    if (!(wanted >= 1)) wanted = 1;
    const int limit = std::max(1, maxLength | 1);
    const int length = wanted > limit ? limit : static_cast<int>(wanted);
    float* weights = new (std::nothrow) float[static_cast<std::size_t>(length)];
    if (!weights) return 0;

    const int centre = length / 2;
    const double twoSigmaSquared = 2 * sigma * sigma;
    for (int j = centre + 1; j < length; j++) {
        const double base = j - centre - 0.5;
        double sum = 0;
        for (int k = 1; k <= kSamples; k++) {
            const double point = base + 0.02 * k;
            if (point <= reach) sum += std::exp(-point * point / twoSigmaSquared);
        }
        weights[j] = static_cast<float>(0.02 * sum);
    }
    for (int i = 0; i < centre; i++) weights[i] = weights[length - 1 - i];
    double centreSum = 0;
    for (int j = 0; j <= kSamples; j++) {
        const double point = -0.5 + 0.02 * j;
        centreSum += std::exp(-point * point / twoSigmaSquared);
    }
    weights[centre] = static_cast<float>(centreSum / (kSamples + 1));

    float total = 0;
    for (int i = 0; i < length; i++) total += weights[i];
    for (int i = 0; i < length; i++) weights[i] /= total;
    *matrix = weights;
    return length;
}

float* LmImage::gen_lookup_table(float* matrix, int length)
{
    if (!matrix || length <= 0) return nullptr;
    float* table = new (std::nothrow) float[static_cast<std::size_t>(length) * 256];
    if (!table) return nullptr;
    for (int i = 0; i < length; i++) {
        for (int v = 0; v < 256; v++) table[i * 256 + v] = static_cast<float>(v) * matrix[i];
    }
    return table;
}

void LmImage::blur_line(float* table, float* matrix, int length, unsigned char* source, unsigned char* destination,
                        int pixels, long bytesPerPixel)
{
    if (!table || !matrix || !source || !destination || length <= 0 || pixels <= 0 || bytesPerPixel <= 0) return;
    const long m = length / 2;
    for (long p = 0; p < pixels; p++) {
        const TapRange taps = TapsInside(length, pixels, p);
        if (!taps.Whole(length)) {
            BlurPositionCut(matrix, length, source, destination, pixels, p, bytesPerPixel);
            continue;
        }
        for (long k = 0; k < bytesPerPixel; k++) {
            float sum = 0;
            for (int t = 0; t < length; t++) sum += table[t * 256 + source[(p + t - m) * bytesPerPixel + k]];
            destination[p * bytesPerPixel + k] = static_cast<BYTE>(RoundHalfUp(sum));
        }
    }
}

bool LmImage::UnsharpMask(float radius, float amount, int threshold)
{
    if (!pDib) return false;
    const bool grey = head.biBitCount == 8 && IsGrayScale();
    if (head.biBitCount != 24 && !grey) {
        SetLastError("LmImage::UnsharpMask : works on 24-bit and 8-bit grey images only");
        return false;
    }
    if (std::isnan(radius) || std::isnan(amount)) {
        SetLastError("LmImage::UnsharpMask : radius and amount must be numbers");
        return false;
    }
    const long width = head.biWidth, height = head.biHeight;
    const long bytesPerPixel = grey ? 1 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;

    // A kernel longer than 2 max(W, H) + 1 is cut on every line anyway; its outer weights would
    // only be renormalised away.
    float* rawMatrix = nullptr;
    const int length = gen_convolve_matrix(radius, &rawMatrix, static_cast<int>(2 * std::max(width, height) + 1));
    const std::unique_ptr<float[]> matrix(rawMatrix);
    // Every byte of the buffer is written by the row pass before the column pass reads it.
    const std::unique_ptr<BYTE[]> blurred(matrix ? new (std::nothrow) BYTE[rowBytes * static_cast<std::size_t>(height)]
                                                 : nullptr);
    if (!blurred) {
        SetLastError("LmImage::UnsharpMask : can't allocate the blur buffer");
        return false;
    }

    // Rows into the buffer, then columns of the buffer combined with the image row by row.
    const bool rowsDone = lm::ForEachRow(0, height, rowBytes * length, info.nProgress, info.nEscape, [&](long y) {
        BlurRow(matrix.get(), length, GetBits(static_cast<DWORD>(y)), blurred.get() + y * rowBytes, width,
                bytesPerPixel);
    });
    if (!rowsDone) return true;
    lm::ForEachRow(0, height, rowBytes * length, info.nProgress, info.nEscape, [&](long y) {
        BYTE* out = lm::ThreadScratch<BYTE, 1>(rowBytes);
        if (!out || !BlurColumnsAt(matrix.get(), length, blurred.get(), rowBytes, height, y, out)) return;
        SharpenRow(GetBits(static_cast<DWORD>(y)), out, rowBytes, amount, threshold);
    });
    return true;
}
