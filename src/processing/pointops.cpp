// The row kernels and the region rule shared by the recolouring operations.
#include "processing/pointops.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "image/lmimage_internal.h"

namespace lm {

PixelRegion SelectedRegion(LmImage& image)
{
    PixelRegion region;
    const long width = static_cast<long>(image.GetWidth());
    const long height = static_cast<long>(image.GetHeight());
    if (!image.IsValid()) return region;
    if (!image.SelectionIsValid()) {
        region.right = width;
        region.top = height;
        return region;
    }
    RECT box;
    image.SelectionGetBox(box);
    region.left = std::clamp<long>(box.left, 0, width);
    region.right = std::clamp<long>(box.right, 0, width);
    region.bottom = std::clamp<long>(box.bottom, 0, height);
    region.top = std::clamp<long>(box.top, 0, height);
    region.masked = true;
    return region;
}

namespace {

// Four independent lookups per step keep several loads in flight.
void MapBytesPortable(BYTE* bytes, std::size_t count, const BYTE* table)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const BYTE a = table[bytes[i]];
        const BYTE b = table[bytes[i + 1]];
        const BYTE c = table[bytes[i + 2]];
        const BYTE d = table[bytes[i + 3]];
        bytes[i] = a;
        bytes[i + 1] = b;
        bytes[i + 2] = c;
        bytes[i + 3] = d;
    }
    for (; i < count; i++) bytes[i] = table[bytes[i]];
}

void GreyLevelsPortable(const BYTE* bgr, BYTE* grey, std::size_t count)
{
    for (std::size_t x = 0; x < count; x++) grey[x] = GrayLevel(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
}

#if defined(__x86_64__)
// 64 lookups at once: the table sits in four registers; two two-register byte permutes cover
// the low and the high half of the levels and the top bit of each level picks between them.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapBytesVbmi(BYTE* bytes, std::size_t count,
                                                                            const BYTE* table)
{
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i levels = _mm512_loadu_si512(bytes + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, levels, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, levels, t3);
        _mm512_storeu_si512(bytes + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(levels), low, high));
    }
    MapBytesPortable(bytes + i, count - i, table);
}

// 32 pixels per step. Each 128-bit lane takes 4 pixels: one shuffle spreads blue and green into
// 16-bit pairs, another red; two multiply-adds by (117, 601) and (306, 0) give the exact sums.
__attribute__((target("avx2"))) void GreyLevelsAvx2(const BYTE* bgr, BYTE* grey, std::size_t count)
{
    const __m256i blueGreen = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,  //
                                               0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m256i red = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,  //
                                         2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m256i blueGreenWeights = _mm256_set1_epi32(601 << 16 | 117);
    const __m256i redWeight = _mm256_set1_epi32(306);
    const __m256i pixelOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::size_t x = 0;
    // The last 16-byte load of a step reaches 4 bytes past its 32 pixels.
    for (; x + 34 <= count; x += 32) {
        __m256i sums[4];
        for (int k = 0; k < 4; k++) {
            const BYTE* p = bgr + 3 * (x + 8 * k);
            const __m256i v = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
            const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, blueGreen), blueGreenWeights),
                                                 _mm256_madd_epi16(_mm256_shuffle_epi8(v, red), redWeight));
            sums[k] = _mm256_srli_epi32(sum, 10);
        }
        const __m256i levels = _mm256_packus_epi16(_mm256_packus_epi32(sums[0], sums[1]),
                                                   _mm256_packus_epi32(sums[2], sums[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), _mm256_permutevar8x32_epi32(levels, pixelOrder));
    }
    GreyLevelsPortable(bgr + 3 * x, grey + x, count - x);
}

#endif

using MapBytesKernel = void (*)(BYTE*, std::size_t, const BYTE*);
using GreyLevelsKernel = void (*)(const BYTE*, BYTE*, std::size_t);

// The widest kernel this processor runs, chosen once.
MapBytesKernel ChooseMapBytes()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512vbmi")) return MapBytesVbmi;
#endif
    return MapBytesPortable;
}

GreyLevelsKernel ChooseGreyLevels()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return GreyLevelsAvx2;
#endif
    return GreyLevelsPortable;
}

}  // namespace

void MapBytes(BYTE* bytes, std::size_t count, const BYTE* table)
{
    static const MapBytesKernel kernel = ChooseMapBytes();
    kernel(bytes, count, table);
}

void GreyLevels(const BYTE* bgr, BYTE* grey, std::size_t count)
{
    static const GreyLevelsKernel kernel = ChooseGreyLevels();
    kernel(bgr, grey, count);
}

void PaletteGreyLevels(LmImage& image, BYTE greys[256])
{
    std::fill(greys, greys + 256, BYTE{0});
    const RGBQUAD* palette = image.GetPalette();
    if (!palette) return;
    const DWORD count = std::min<DWORD>(image.GetNumColors(), 256);
    for (DWORD i = 0; i < count; i++) greys[i] = GrayLevel(palette[i]);
}

}  // namespace lm

// The result takes this image's information block (its resolution included) before it is created.
bool LmImage::CreateConverted(LmImage& result, DWORD width, DWORD height, DWORD bpp, DWORD type)
{
    result.CopyInfo(*this);
    if (result.Create(width, height, bpp, type)) return true;
    SetLastError(result.GetLastError());
    return false;
}
