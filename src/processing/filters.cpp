// Window filters: integer convolution with any square kernel, the rank filters minimum, maximum
// and range, and the contour detector. Each reads a padded copy of the image's levels, so the
// inner loops never test for the image's edges, and runs its rows in parallel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lmimage.h"
#include "processing/multiversion.h"
#include "processing/neighbourhood.h"

namespace {

// ---- Convolution ---------------------------------------------------------------------------------

// Sums up to this size divide exactly in single precision (see FinishQuotients).
constexpr double kExactFloatSum = 16777216.0;  // 2^24

// The arithmetic a kernel needs, chosen once per call from the largest sum it can reach.
struct ConvolutionPlan {
    long size = 0;
    long divisor = 1;
    long offset = 0;
    const long* kernel = nullptr;
    bool small = false;                  // weights fit 32 bits and sums fit kExactFloatSum
    std::vector<int32_t> smallWeights;   // the kernel as 32-bit weights when small
};

ConvolutionPlan PlanConvolution(const long* kernel, long size, long divisor, long offset)
{
    ConvolutionPlan plan;
    plan.size = size;
    plan.kernel = kernel;
    plan.divisor = divisor == 0 ? 1 : divisor;
    plan.offset = offset;
    const std::size_t taps = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    double reach = 0;
    for (std::size_t i = 0; i < taps; i++) reach += 255.0 * std::fabs(static_cast<double>(kernel[i]));
    plan.small = reach < kExactFloatSum && std::fabs(static_cast<double>(plan.divisor)) < kExactFloatSum &&
                 lm::TryResize(plan.smallWeights, taps);
    if (plan.small) {
        for (std::size_t i = 0; i < taps; i++) plan.smallWeights[i] = static_cast<int32_t>(kernel[i]);
        // Beyond this the offset alone decides between 0 and 255, whatever the quotient.
        plan.offset = std::clamp(offset, -(1L << 25), 1L << 25);
    }
    return plan;
}

// acc[i] += sum over c of weights[c] * source[i + c * step]. Kernel rows of three taps are summed
// in one pass, so the common 3 x 3 kernel reads and writes the accumulators three times.
LM_MULTIVERSION_AVX2 void AccumulateTaps(int32_t* acc, const BYTE* source,
                                                                      std::size_t count, const int32_t* weights,
                                                                      long taps, std::size_t step)
{
    long c = 0;
    for (; c + 3 <= taps; c += 3) {
        const int32_t w0 = weights[c], w1 = weights[c + 1], w2 = weights[c + 2];
        const BYTE* s0 = source + static_cast<std::size_t>(c) * step;
        const BYTE* s1 = s0 + step;
        const BYTE* s2 = s1 + step;
        for (std::size_t i = 0; i < count; i++) acc[i] += w0 * s0[i] + w1 * s1[i] + w2 * s2[i];
    }
    for (; c < taps; c++) {
        const int32_t w = weights[c];
        const BYTE* s = source + static_cast<std::size_t>(c) * step;
        for (std::size_t i = 0; i < count; i++) acc[i] += w * s[i];
    }
}

// out[i] = clamp(offset + acc[i] / divisor), the division truncating toward zero. For |acc| and
// |divisor| below 2^24 the single-precision quotient is within |q| 2^-24 < 1 / |divisor| of the
// exact one, which is less than the distance of any non-integer quotient to the next integer, so
// truncating it gives the integer quotient.
LM_MULTIVERSION_AVX2 void FinishQuotients(const int32_t* acc, BYTE* out,
                                                                       std::size_t count, float divisor,
                                                                       int32_t offset)
{
    for (std::size_t i = 0; i < count; i++) {
        const int32_t v = offset + static_cast<int32_t>(static_cast<float>(acc[i]) / divisor);
        out[i] = static_cast<BYTE>(std::clamp(v, 0, 255));
    }
}

// One pixel with any kernel, rows[r] being window row r from x = -k2: sums exact in extended
// precision for every 32-bit kernel.
void ConvolvePixelWide(const ConvolutionPlan& plan, const BYTE* const* rows, int channels, long x, BYTE* out)
{
    for (int channel = 0; channel < channels; channel++) {
        long double sum = 0;
        for (long r = 0; r < plan.size; r++) {
            const BYTE* row = rows[r] + static_cast<std::size_t>(x) * channels + channel;
            for (long c = 0; c < plan.size; c++) {
                sum += static_cast<long double>(plan.kernel[r * plan.size + c]) * row[c * channels];
            }
        }
        const long double v = plan.offset + std::trunc(sum / plan.divisor);
        out[channel] = !(v > 0) ? BYTE{0} : v >= 255 ? BYTE{255} : static_cast<BYTE>(v);
    }
}

// Convolves pixels xBegin..xEnd-1 of row y.
void ConvolveSpan(const ConvolutionPlan& plan, const lm::PaddedLevels& padded, long y, long xBegin, long xEnd,
                  BYTE* out)
{
    const std::size_t channels = static_cast<std::size_t>(padded.channels);
    const long k2 = plan.size / 2;
    if (!plan.small) {
        std::vector<const BYTE*> rows;
        if (!lm::TryResize(rows, static_cast<std::size_t>(plan.size))) return;
        padded.Rows(y - k2, plan.size, rows.data());
        for (long x = xBegin; x < xEnd; x++) ConvolvePixelWide(plan, rows.data(), padded.channels, x, out + (x - xBegin) * channels);
        return;
    }
    const std::size_t count = static_cast<std::size_t>(xEnd - xBegin) * channels;
    int32_t* acc = lm::ThreadScratch<int32_t>(count);
    if (!acc) return;  // no memory for this row: it keeps its values
    std::fill(acc, acc + count, 0);
    for (long r = 0; r < plan.size; r++) {
        AccumulateTaps(acc, padded.At(xBegin - k2, y - k2 + r), count, plan.smallWeights.data() + r * plan.size,
                       plan.size, channels);
    }
    FinishQuotients(acc, out, count, static_cast<float>(plan.divisor), static_cast<int32_t>(plan.offset));
}

// The grey-index rule: a pixel whose window leaves the image keeps its index.
void RestoreGreyBorder(const ConvolutionPlan& plan, const lm::PaddedLevels& padded, long y, long xBegin, long xEnd,
                       BYTE* out)
{
    const long k2 = plan.size / 2;
    const long reach = plan.size - k2 - 1;
    const bool rowInside = y - k2 >= 0 && y + reach < padded.height;
    for (long x = xBegin; x < xEnd; x++) {
        if (!rowInside || x - k2 < 0 || x + reach >= padded.width) out[x - xBegin] = *padded.At(x, y);
    }
}

// ---- Rank filters ----------------------------------------------------------------------------------

enum class Rank { Minimum, Maximum, Range };

// extreme[i] = the minimum (or maximum) of rows[r][i] over the window's rows.
LM_MULTIVERSION_AVX2 void ColumnExtremes(const lm::PaddedLevels& padded, long y,
                                                                      long xFirst, long rows, std::size_t count,
                                                                      bool maximum, BYTE* extreme)
{
    std::memcpy(extreme, padded.At(xFirst, y), count);
    for (long r = 1; r < rows; r++) {
        const BYTE* row = padded.At(xFirst, y + r);
        if (maximum) {
            for (std::size_t i = 0; i < count; i++) extreme[i] = std::max(extreme[i], row[i]);
        } else {
            for (std::size_t i = 0; i < count; i++) extreme[i] = std::min(extreme[i], row[i]);
        }
    }
}

// out[i] = the extreme of columns[i + c * step] over the window's columns.
LM_MULTIVERSION_AVX2 void RowExtremes(const BYTE* columns, long taps, std::size_t step,
                                                                   std::size_t count, bool maximum, BYTE* out)
{
    std::memcpy(out, columns, count);
    for (long c = 1; c < taps; c++) {
        const BYTE* s = columns + static_cast<std::size_t>(c) * step;
        if (maximum) {
            for (std::size_t i = 0; i < count; i++) out[i] = std::max(out[i], s[i]);
        } else {
            for (std::size_t i = 0; i < count; i++) out[i] = std::min(out[i], s[i]);
        }
    }
}

// The extreme over the window, computed as the extreme over its columns of the extremes down them.
void WindowExtremes(const lm::PaddedLevels& padded, long size, long y, long xBegin, long xEnd, bool maximum,
                    BYTE* out, BYTE* columns)
{
    const std::size_t channels = static_cast<std::size_t>(padded.channels);
    const long k2 = size / 2;
    const std::size_t count = static_cast<std::size_t>(xEnd - xBegin) * channels;
    const std::size_t columnCount = count + static_cast<std::size_t>(size - 1) * channels;
    ColumnExtremes(padded, y - k2, xBegin - k2, size, columnCount, maximum, columns);
    RowExtremes(columns, size, channels, count, maximum, out);
}

void RankSpan(Rank rank, const lm::PaddedLevels& padded, long size, long y, long xBegin, long xEnd, BYTE* out)
{
    const std::size_t count = static_cast<std::size_t>(xEnd - xBegin) * padded.channels;
    const std::size_t columnCount = count + static_cast<std::size_t>(size - 1) * padded.channels;
    BYTE* columns = lm::ThreadScratch<BYTE, 0>(columnCount);
    if (!columns) return;
    if (rank != Rank::Range) {
        WindowExtremes(padded, size, y, xBegin, xEnd, rank == Rank::Maximum, out, columns);
        return;
    }
    BYTE* minimum = lm::ThreadScratch<BYTE, 1>(count);
    if (!minimum) return;
    WindowExtremes(padded, size, y, xBegin, xEnd, false, minimum, columns);
    WindowExtremes(padded, size, y, xBegin, xEnd, true, out, columns);
    for (std::size_t i = 0; i < count; i++) out[i] = static_cast<BYTE>(255 - (out[i] - minimum[i]));
}

// A window of at least 2 * max(W, H) + 2 covers the whole image and some background from every
// pixel, so all larger windows give the same extremes; they are cut to that size.
long EffectiveRankSize(long size, const LmImage& image)
{
    const long cover = 2 * static_cast<long>(std::max(image.GetWidth(), image.GetHeight())) + 2;
    return std::min(size, cover);
}

// ---- Contour ---------------------------------------------------------------------------------------

// For each level c the largest neighbour n (the pixel itself included) taken in column order whose
// rise n - c exceeds the neighbour kept so far; 255 minus that neighbour.
void ContourSpan(const lm::PaddedLevels& padded, long y, long xBegin, long xEnd, BYTE* out)
{
    const std::size_t channels = static_cast<std::size_t>(padded.channels);
    const std::size_t count = static_cast<std::size_t>(xEnd - xBegin) * channels;
    const BYTE* rows[3] = {padded.At(xBegin - 1, y - 1), padded.At(xBegin - 1, y), padded.At(xBegin - 1, y + 1)};
    for (std::size_t i = 0; i < count; i++) {
        const int centre = rows[1][i + channels];
        int kept = 0;
        for (std::size_t c = 0; c < 3; c++) {
            for (int r = 0; r < 3; r++) {
                const int neighbour = rows[r][i + c * channels];
                if (neighbour - centre > kept) kept = neighbour;
            }
        }
        out[i] = static_cast<BYTE>(255 - kept);
    }
}

}  // namespace

bool LmImage::Filter(long* kernel, long size, long divisor, long offset)
{
    if (!pDib) return false;
    if (!kernel || size < 1) {
        SetLastError("LmImage::Filter : the kernel must be given and its size at least 1");
        return false;
    }
    const lm::LevelLayout layout = lm::LayoutOf(*this, true);
    lm::PaddedLevels padded;
    if (!lm::BuildPaddedLevels(*this, layout, size, padded)) {
        SetLastError("LmImage::Filter : can't allocate the window buffer");
        return false;
    }
    const ConvolutionPlan plan = PlanConvolution(kernel, size, divisor, offset);
    const bool grey = layout == lm::LevelLayout::GreyIndices;
    const char* failure = lm::RunWindowFilter(*this, info.pGhost != nullptr, padded, info.nProgress, info.nEscape,
                                              [&](long y, long xBegin, long xEnd, BYTE* out) {
                                                  ConvolveSpan(plan, padded, y, xBegin, xEnd, out);
                                                  if (grey) RestoreGreyBorder(plan, padded, y, xBegin, xEnd, out);
                                              });
    if (failure) SetLastError(failure);
    return failure == nullptr;
}

namespace {

// Erode, Dilate and Edge differ only in the statistic. Returns null on success, else the reason
// of the failure (empty for an empty image, which fails without one).
const char* RankFilter(LmImage& image, bool borrowed, long size, Rank rank, LmSharedWord& progress,
                       const LmSharedWord& escape)
{
    if (!image.IsValid()) return "";
    if (size < 1) return "the window size must be at least 1";
    size = EffectiveRankSize(size, image);
    const lm::LevelLayout layout = lm::LayoutOf(image, false);
    lm::PaddedLevels padded;
    if (!lm::BuildPaddedLevels(image, layout, size, padded)) return "can't allocate the window buffer";
    return lm::RunWindowFilter(image, borrowed, padded, progress, escape,
                               [&](long y, long xBegin, long xEnd, BYTE* out) {
                                   RankSpan(rank, padded, size, y, xBegin, xEnd, out);
                               });
}

}  // namespace

bool LmImage::Erode(long size)
{
    const char* failure = RankFilter(*this, info.pGhost != nullptr, size, Rank::Minimum, info.nProgress, info.nEscape);
    if (failure && *failure) SetLastError(failure);
    return !failure;
}

bool LmImage::Dilate(long size)
{
    const char* failure = RankFilter(*this, info.pGhost != nullptr, size, Rank::Maximum, info.nProgress, info.nEscape);
    if (failure && *failure) SetLastError(failure);
    return !failure;
}

bool LmImage::Edge(long size)
{
    const char* failure = RankFilter(*this, info.pGhost != nullptr, size, Rank::Range, info.nProgress, info.nEscape);
    if (failure && *failure) SetLastError(failure);
    return !failure;
}

bool LmImage::Contour()
{
    if (!pDib) return false;
    const lm::LevelLayout layout = lm::LayoutOf(*this, false);
    lm::PaddedLevels padded;
    if (!lm::BuildPaddedLevels(*this, layout, 3, padded)) {
        SetLastError("LmImage::Contour : can't allocate the window buffer");
        return false;
    }
    const char* failure = lm::RunWindowFilter(*this, info.pGhost != nullptr, padded, info.nProgress, info.nEscape,
                                              [&](long y, long xBegin, long xEnd, BYTE* out) {
                                                  ContourSpan(padded, y, xBegin, xEnd, out);
                                              });
    if (failure) SetLastError(failure);
    return failure == nullptr;
}
