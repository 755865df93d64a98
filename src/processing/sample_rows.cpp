// The row kernels of drawing at another size: plain loads for whole pixels, and for bilinear
// samples a portable loop and an AVX2 kernel that gathers eight samples' pixels at a time and
// computes the same integer weights and sums in 16-bit lanes, chosen once.
#include "processing/sample_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstring>

#include "processing/sampling.h"

namespace lm {
namespace {

// Fetches the parts of the next rows that eight samples from column i on will read.
inline void PrefetchNextRows(const BilinearRows& rows, const int32_t* offset, long i)
{
    __builtin_prefetch(rows.next0 + offset[i]);
    __builtin_prefetch(rows.next1 + offset[i]);
}

void BilinearRowPortable(const BilinearRows& rows, const int32_t* offset, const uint16_t* weight, long count,
                         BYTE* out)
{
    for (long i = 0; i < count; i++, out += 3) {
        if (i % 8 == 0) PrefetchNextRows(rows, offset, i);
        const RGBQUAD c =
            BilinearBlend(rows.row0 + offset[i], rows.row1 + offset[i], BilinearWeightsOf(weight[i], rows.weight));
        out[0] = c.rgbBlue;
        out[1] = c.rgbGreen;
        out[2] = c.rgbRed;
    }
}

#if defined(__x86_64__)
// Drops the fourth byte of each 4-byte pixel within each 128-bit half: 4 pixels give 12 bytes.
__attribute__((target("avx2"))) inline __m256i SqueezeMask()
{
    return _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
}

// Stores eight 4-byte pixels as 24 bytes, and 4 bytes more that the caller writes afterwards.
__attribute__((target("avx2"))) inline void StoreEightPixels(__m256i pixels, BYTE* out)
{
    const __m256i packed = _mm256_shuffle_epi8(pixels, SqueezeMask());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(packed, 1));
}

// Four samples in 16-bit lanes, four lanes per sample (blue, green, red and a byte that is not
// used). Every product and partial sum stays below 255 x 256, so 16 bits hold them exactly:
// the arithmetic is BilinearWeightsOf's and BilinearBlend's.
__attribute__((target("avx2"))) inline __m256i BlendFour(__m128i p00, __m128i p10, __m128i p01, __m128i p11,
                                                         const uint16_t* weight, __m256i rowWeight)
{
    // The four column weights, each spread over the four lanes of its sample.
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,  //
                                            4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
    int64_t weights;
    std::memcpy(&weights, weight, sizeof(weights));
    const __m256i ax = _mm256_shuffle_epi8(_mm256_set1_epi64x(weights), spread);
    const __m256i w11 = _mm256_srli_epi16(_mm256_mullo_epi16(ax, rowWeight), 8);
    const __m256i w10 = _mm256_sub_epi16(ax, w11);
    const __m256i w01 = _mm256_sub_epi16(rowWeight, w11);
    const __m256i w00 = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_set1_epi16(256), w01), ax);
    __m256i sum = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(p00), w00);
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(p10), w10));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(p01), w01));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(p11), w11));
    return _mm256_srli_epi16(sum, 8);
}

// Eight samples per step: four gathers fetch each sample's pixels as 4-byte words (the fourth
// byte belongs to the next pixel and is ignored), the results are packed back to 3-byte pixels.
__attribute__((target("avx2"))) void BilinearRowAvx2(const BilinearRows& rows, const int32_t* offset,
                                                     const uint16_t* weight, long count, BYTE* out)
{
    const BYTE* row0 = rows.row0;
    const BYTE* row1 = rows.row1;
    const __m256i ay = _mm256_set1_epi16(static_cast<short>(rows.weight));
    const int* base0 = reinterpret_cast<const int*>(row0);
    const int* base1 = reinterpret_cast<const int*>(row1);
    const int* right0 = reinterpret_cast<const int*>(row0 + 3);
    const int* right1 = reinterpret_cast<const int*>(row1 + 3);
    long i = 0;
    // A step stores 4 bytes beyond its eight samples; the samples there are written afterwards.
    for (; i + 10 <= count; i += 8) {
        PrefetchNextRows(rows, offset, i);
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset + i));
        const __m256i p00 = _mm256_i32gather_epi32(base0, at, 1);
        const __m256i p10 = _mm256_i32gather_epi32(right0, at, 1);
        const __m256i p01 = _mm256_i32gather_epi32(base1, at, 1);
        const __m256i p11 = _mm256_i32gather_epi32(right1, at, 1);
        const __m256i low = BlendFour(_mm256_castsi256_si128(p00), _mm256_castsi256_si128(p10),
                                      _mm256_castsi256_si128(p01), _mm256_castsi256_si128(p11), weight + i, ay);
        const __m256i high = BlendFour(_mm256_extracti128_si256(p00, 1), _mm256_extracti128_si256(p10, 1),
                                       _mm256_extracti128_si256(p01, 1), _mm256_extracti128_si256(p11, 1),
                                       weight + i + 4, ay);
        // packus interleaves the halves (samples 0 1 4 5 | 2 3 6 7); the permute puts them in order.
        StoreEightPixels(_mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8), out + 3 * i);
    }
    BilinearRowPortable(rows, offset + i, weight + i, count - i, out + 3 * i);
}
#endif

using BilinearRowKernel = void (*)(const BilinearRows&, const int32_t*, const uint16_t*, long, BYTE*);

// The widest kernel this processor runs, chosen once.
BilinearRowKernel ChooseBilinearRow()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return BilinearRowAvx2;
#endif
    return BilinearRowPortable;
}

}  // namespace

// Pixels move as 4-byte words, the fourth byte overwritten by the next pixel; only the last
// pixel moves as 3 bytes. AVX2 gathers, tried for this, were slower than these plain loads. A
// step of eight pixels spans less than a cache line of the source at the sizes where drawing is
// costly (reductions up to about 2.6 times), so one prefetch per step brings in the next row.
void GatherPixels(const BYTE* row, const BYTE* nextRow, const int32_t* offset, long count, BYTE* out)
{
    if (count <= 0) return;
    long i = 0;
    for (; i + 8 < count; i += 8) {
        __builtin_prefetch(nextRow + offset[i]);
        for (long k = i; k < i + 8; k++, out += 3) std::memcpy(out, row + offset[k], 4);
    }
    for (; i < count - 1; i++, out += 3) std::memcpy(out, row + offset[i], 4);
    std::memcpy(out, row + offset[count - 1], 3);
}

void BilinearRow(const BilinearRows& rows, const int32_t* offset, const uint16_t* weight, long count, BYTE* out)
{
    static const BilinearRowKernel kernel = ChooseBilinearRow();
    kernel(rows, offset, weight, count, out);
}

}  // namespace lm
