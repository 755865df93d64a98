// Y remapping through tables that reproduce RGBtoYUV and YUVtoRGB exactly. Their coefficients are
// single-precision constants, so every product with a level is an integer multiple of a small
// power of two, and so is every sum the conversions form in double precision: the sums are exact,
// and the tables hold their parts as integers (Y's terms in units of 2^-27, the whole parts of the
// U and V terms), which give the same truncated results in integer arithmetic.
#include "processing/luminance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "processing/pointops.h"

namespace lm {

namespace {

// Y sums count in units of 2^-27, the step of 0.114f, the finest of its three weights.
constexpr int kYShift = 27;

int64_t ScaledWeight(float weight, int level)
{
    return static_cast<int64_t>(std::ldexp(static_cast<double>(weight) * level, kYShift));
}

int Clamp(int level) { return std::clamp(level, 0, 255); }

// The parts of the conversions that do not depend on the map. With m the new Y, U and V of the
// pixel and a, b the U and V terms of a channel, YUVtoRGB gives clamp(trunc(m + a + b)); m being
// an integer that is clamp(m + floor(a + b)), so each channel adds a whole number to m.
struct ConversionTables {
    int64_t blueWeight[256], greenWeight[256], redWeight[256];  // the terms of Y, in units of 2^-27
    BYTE u[511], v[511];                                        // indexed by blue - Y (red - Y) + 255
    int16_t blueOfU[256], redOfV[256];                          // floor of the U (V) term of blue (red)
    int16_t greenOfUV[256 * 256];                               // floor of the terms of green, [U][V]
    int16_t gatherSlack = 0;  // 32-bit gathers of a 16-bit entry read the two bytes after it

    ConversionTables()
    {
        for (int level = 0; level < 256; level++) {
            blueWeight[level] = ScaledWeight(0.114f, level);
            greenWeight[level] = ScaledWeight(0.587f, level);
            redWeight[level] = ScaledWeight(0.299f, level);
            blueOfU[level] = static_cast<int16_t>(std::floor(1.77f * static_cast<double>(level - 128)));
            redOfV[level] = static_cast<int16_t>(std::floor(1.403f * static_cast<double>(level - 128)));
        }
        for (int d = -255; d <= 255; d++) {
            u[d + 255] = ClampTrunc(static_cast<double>(d) * 0.565f + 128);
            v[d + 255] = ClampTrunc(static_cast<double>(d) * 0.713f + 128);
        }
        for (int uLevel = 0; uLevel < 256; uLevel++) {
            const double uTerm = -0.344f * static_cast<double>(uLevel - 128);
            for (int vLevel = 0; vLevel < 256; vLevel++) {
                greenOfUV[uLevel << 8 | vLevel] =
                    static_cast<int16_t>(std::floor(uTerm - 0.714f * static_cast<double>(vLevel - 128)));
            }
        }
    }
};

const ConversionTables& Conversions()
{
    static const ConversionTables tables;
    return tables;
}

// The conversions with one map, the steps that depend on Y before mapping and one channel
// gathered into a lookup each: a pixel costs three table reads besides Y.
struct RemapTables {
    const ConversionTables& conversions = Conversions();
    uint32_t blueU[256][256];  // [Y][blue]: the new Y in bits 16..23, U in 8..15, the new blue in 0..7
    uint16_t redV[256][256];   // [Y][red]: V in the high byte, the new red in the low one
    uint16_t gatherSlack = 0;  // 32-bit gathers of the last 16-bit entry read the two bytes after it

    explicit RemapTables(const BYTE* yMap)
    {
        for (int y = 0; y < 256; y++) {
            for (int level = 0; level < 256; level++) {
                const int uLevel = conversions.u[level - y + 255], vLevel = conversions.v[level - y + 255];
                blueU[y][level] =
                    static_cast<uint32_t>(yMap[y] << 16 | uLevel << 8 | Clamp(yMap[y] + conversions.blueOfU[uLevel]));
                redV[y][level] = static_cast<uint16_t>(vLevel << 8 | Clamp(yMap[y] + conversions.redOfV[vLevel]));
            }
        }
    }

    // Converts one blue-green-red pixel to YUV, replaces Y through the map and converts it back.
    void Remap(BYTE* p) const
    {
        const ConversionTables& c = conversions;
        const int y = static_cast<int>((c.blueWeight[p[0]] + c.greenWeight[p[1]] + c.redWeight[p[2]]) >> kYShift);
        const unsigned blueU = this->blueU[y][p[0]], redV = this->redV[y][p[2]];
        p[0] = static_cast<BYTE>(blueU);
        p[1] = static_cast<BYTE>(Clamp(static_cast<int>(blueU >> 16) + c.greenOfUV[(blueU & 0xFF00u) | redV >> 8]));
        p[2] = static_cast<BYTE>(redV);
    }

    void RemapRow(BYTE* p, long width) const;
};

#if defined(__x86_64__)
// Eight pixels a step. Y comes from 16-bit multiply-adds with each weight split at bit 15, so that
// every product and sum fits 32 bits and the whole sum is still exact; the table reads of Remap
// become gathers of the same tables, so the results are the same.
__attribute__((target("avx2"))) long RemapRowAvx2(const RemapTables& tables, BYTE* p, long width)
{
    const ConversionTables& c = tables.conversions;
    const int blueWeight = static_cast<int>(c.blueWeight[1]), greenWeight = static_cast<int>(c.greenWeight[1]),
              redWeight = static_cast<int>(c.redWeight[1]);
    constexpr int kSplit = 15;  // weight = high 2^15 + low: both fit a signed 16-bit multiplier
    constexpr int kLow = (1 << kSplit) - 1;
    const __m256i highBlueGreen = _mm256_set1_epi32((greenWeight >> kSplit) << 16 | blueWeight >> kSplit);
    const __m256i lowBlueGreen = _mm256_set1_epi32((greenWeight & kLow) << 16 | (blueWeight & kLow));
    const __m256i highRed = _mm256_set1_epi32(redWeight >> kSplit), lowRed = _mm256_set1_epi32(redWeight & kLow);
    // Each 128-bit lane holds four pixels: blue and green as the halves of a 32-bit value, red alone.
    const __m256i blueGreen = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,  //
                                               0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m256i red = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,  //
                                         2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m256i packPixels = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                                0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i lowByte = _mm256_set1_epi32(0xFF), highByte = _mm256_set1_epi32(0xFF00);
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
    const int* const blueU = reinterpret_cast<const int*>(&tables.blueU[0][0]);
    const int* const redV = reinterpret_cast<const int*>(&tables.redV[0][0]);
    const int* const greenOfUV = reinterpret_cast<const int*>(c.greenOfUV);
    long x = 0;
    // The second 16-byte load of a step reaches 4 bytes past its 8 pixels.
    for (; x + 10 <= width; x += 8, p += 24) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        const __m256i bg = _mm256_shuffle_epi8(v, blueGreen), r = _mm256_shuffle_epi8(v, red);
        const __m256i high = _mm256_add_epi32(_mm256_madd_epi16(bg, highBlueGreen), _mm256_madd_epi16(r, highRed));
        const __m256i low = _mm256_add_epi32(_mm256_madd_epi16(bg, lowBlueGreen), _mm256_madd_epi16(r, lowRed));
        const __m256i y = _mm256_srli_epi32(_mm256_add_epi32(high, _mm256_srli_epi32(low, kSplit)), kYShift - kSplit);
        const __m256i row = _mm256_slli_epi32(y, 8);
        const __m256i bu = _mm256_i32gather_epi32(blueU, _mm256_add_epi32(row, _mm256_and_si256(bg, lowByte)), 4);
        const __m256i rv = _mm256_i32gather_epi32(redV, _mm256_add_epi32(row, r), 2);
        const __m256i uv =
            _mm256_or_si256(_mm256_and_si256(bu, highByte), _mm256_and_si256(_mm256_srli_epi32(rv, 8), lowByte));
        const __m256i greenGathered = _mm256_i32gather_epi32(greenOfUV, uv, 2);
        const __m256i greenTerm = _mm256_srai_epi32(_mm256_slli_epi32(greenGathered, 16), 16);
        const __m256i mapped = _mm256_srli_epi32(bu, 16);
        const __m256i green = _mm256_max_epi32(_mm256_min_epi32(_mm256_add_epi32(mapped, greenTerm), top), zero);
        const __m256i newBlueGreen = _mm256_or_si256(_mm256_and_si256(bu, lowByte), _mm256_slli_epi32(green, 8));
        const __m256i pixels = _mm256_or_si256(newBlueGreen, _mm256_slli_epi32(_mm256_and_si256(rv, lowByte), 16));
        const __m256i packed = _mm256_shuffle_epi8(pixels, packPixels);
        for (int half = 0; half < 2; half++) {
            const __m128i twelve = half ? _mm256_extracti128_si256(packed, 1) : _mm256_castsi256_si128(packed);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 12 * half), twelve);
            const int32_t last = _mm_extract_epi32(twelve, 2);
            std::memcpy(p + 12 * half + 8, &last, sizeof last);
        }
    }
    return x;
}

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

void RemapTables::RemapRow(BYTE* p, long width) const
{
    long x = 0;
#if defined(__x86_64__)
    static const bool avx2 = HasAvx2();
    if (avx2) x = RemapRowAvx2(*this, p, width);
#endif
    for (p += 3 * x; x < width; x++, p += 3) Remap(p);
}

}  // namespace

void RemapLuminance(LmImage& image, const BYTE* yMap, LmSharedWord& progress, const LmSharedWord& escape)
{
    const std::unique_ptr<RemapTables> tables(new (std::nothrow) RemapTables(yMap));
    if (!tables) return;
    if (image.IsIndexed()) {
        MapPaletteColors(image, [&](RGBQUAD& c) {
            BYTE levels[3] = {c.rgbBlue, c.rgbGreen, c.rgbRed};
            tables->Remap(levels);
            c.rgbBlue = levels[0];
            c.rgbGreen = levels[1];
            c.rgbRed = levels[2];
        });
        return;
    }
    const long width = static_cast<long>(image.GetWidth());
    ForEachRow(0, static_cast<long>(image.GetHeight()), 3 * static_cast<std::size_t>(width), progress, escape,
               [&](long y) { tables->RemapRow(image.GetBits(static_cast<DWORD>(y)), width); });
}

}  // namespace lm
