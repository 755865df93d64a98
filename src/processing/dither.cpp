// Black-and-white dithering of the grey levels: six error-diffusion kernels and two 4x4 ordered
// matrices. Error diffusion writes its error straight into the grey image, so it needs no
// buffer of its own but has to visit the rows in order.
#include <algorithm>
#include <span>

#include "lmimage.h"
#include "processing/pointops.h"

namespace {

struct Tap {
    int dx;
    int dy;
    int weight;
};

struct DiffusionKernel {
    int divisor;
    std::span<const Tap> taps;  // current row first, then the rows below, left to right
};

constexpr Tap kFloydSteinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
constexpr Tap kBurkes[] = {{1, 0, 8},  {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4},
                           {0, 1, 8},  {1, 1, 4},  {2, 1, 2}};
constexpr Tap kStucki[] = {{1, 0, 8},  {2, 0, 4},  {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                           {2, 1, 2},  {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4},  {1, 2, 2}, {2, 2, 1}};
constexpr Tap kJarvisJudiceNinke[] = {{1, 0, 7},  {2, 0, 5},  {-2, 1, 3}, {-1, 1, 5},
                                      {0, 1, 7},  {1, 1, 5},  {2, 1, 3},  {-2, 2, 1},
                                      {-1, 2, 3}, {0, 2, 5},  {1, 2, 3},  {2, 2, 1}};
constexpr Tap kSierra[] = {{1, 0, 5},  {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
                           {1, 1, 4},  {2, 1, 2}, {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};
constexpr Tap kStevensonArce[] = {{2, 0, 32},  {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30},
                                  {3, 1, 16},  {-2, 2, 12}, {0, 2, 26},  {2, 2, 12},
                                  {-3, 3, 5},  {-1, 3, 12}, {1, 3, 12},  {3, 3, 5}};

DiffusionKernel KernelOf(long method)
{
    switch (method) {
    case LmImage::dmBurkes:
        return {32, kBurkes};
    case LmImage::dmStucki:
        return {42, kStucki};
    case LmImage::dmJarvisJudiceNinke:
        return {48, kJarvisJudiceNinke};
    case LmImage::dmSierra:
        return {32, kSierra};
    case LmImage::dmStevensonArce:
        return {200, kStevensonArce};
    default:
        return {16, kFloydSteinberg};
    }
}

// Matrix of the ordered dither: a level v is white where the entry is below v * 16 / 255.
constexpr BYTE kOrderedMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The 4x4 Bayer matrix scaled to levels (16 times the bit-reversed interleave of x xor y and x):
// a level v is white where it is above the entry.
constexpr BYTE kBayerMatrix[4][4] = {
    {0, 192, 48, 240}, {128, 64, 176, 112}, {32, 224, 16, 208}, {160, 96, 144, 80}};

bool OrderedWhite(BYTE level, long x, long y)
{
    const int t = level * 16 / 255;
    return t == 16 || kOrderedMatrix[y & 3][x & 3] < t;
}

bool BayerWhite(BYTE level, long x, long y) { return level > kBayerMatrix[y & 3][x & 3]; }

}  // namespace

bool LmImage::Dither(long method)
{
    if (!pDib) return false;
    if (head.biBitCount == 1) return true;
    if (!GrayScale()) return false;

    const long width = static_cast<long>(GetWidth());
    const long height = static_cast<long>(GetHeight());
    LmImage bw;
    if (!CreateConverted(bw, GetWidth(), GetHeight(), 1, GetType())) return false;
    bw.SelectionCopy(*this);
    bw.AlphaCopy(*this);
    bw.SetPaletteColor(0, 0, 0, 0, 0);
    bw.SetPaletteColor(1, 255, 255, 255, 0);

    if (method == dmOrdered || method == dmBayer) {
        const auto white = method == dmOrdered ? OrderedWhite : BayerWhite;
        lm::ForEachRow(0, height, static_cast<std::size_t>(width), info.nProgress, info.nEscape,
                       [&](long y) {
                           const BYTE* levels = GetBits(static_cast<DWORD>(y));
                           for (long x = 0; x < width; x++) {
                               bw.BlindSetPixelIndex(x, y, white(levels[x], x, y) ? 1 : 0);
                           }
                       });
        return Transfer(bw);
    }

    const DiffusionKernel kernel = KernelOf(method);
    auto levelRow = [&](long y) { return info.pImage + static_cast<std::size_t>(y) * info.dwEffWidth; };
    lm::ForEachRowInOrder(height, info.nProgress, info.nEscape, [&](long y) {
        for (long x = 0; x < width; x++) {
            const int level = levelRow(y)[x];
            const bool white = level >= 129;
            bw.BlindSetPixelIndex(x, y, white ? 1 : 0);
            const int error = white ? level - 255 : level;
            for (const Tap& tap : kernel.taps) {
                const long tx = x + tap.dx;
                const long ty = y + tap.dy;
                if (tx < 0 || tx >= width || ty >= height) continue;
                BYTE& target = levelRow(ty)[tx];
                target = static_cast<BYTE>(std::clamp(target + error * tap.weight / kernel.divisor, 0, 255));
            }
        }
    });
    return Transfer(bw);
}
