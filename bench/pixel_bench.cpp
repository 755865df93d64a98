// Pixel access speed: one whole-image read-modify-write pass over a 4000 x 3000 true-colour image,
// through the checked GetPixelColor/SetPixelColor and through the unchecked Blind forms that inner
// loops use once they have validated their bounds. Prints megapixels per second for each and the
// ratio Blind / checked (the Blind forms are meant to be at least 3 times faster).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "lmimage.h"
#include "ratio_reporter.h"

namespace {

constexpr long kWidth = 4000;
constexpr long kHeight = 3000;

// Opens the protected Blind forms to the benchmark, as a processing operation sees them.
class BenchImage : public LmImage {
public:
    using LmImage::LmImage;
    using LmImage::BlindGetPixelColor;
    using LmImage::BlindSetPixelColor;
};

BenchImage& SharedImage()
{
    static BenchImage image = [] {
        BenchImage img(kWidth, kHeight, 24);
        img.Clear(0x5A);
        return img;
    }();
    return image;
}

// Swapping red and blue touches every byte that matters and cannot be optimised away.
RGBQUAD Swapped(RGBQUAD c) { return RGBQUAD{c.rgbRed, c.rgbGreen, c.rgbBlue, c.rgbReserved}; }

void CountMegapixels(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_CheckedPass(benchmark::State& state)
{
    BenchImage& img = SharedImage();
    for (auto _ : state) {
        for (long y = 0; y < kHeight; y++) {
            for (long x = 0; x < kWidth; x++) img.SetPixelColor(x, y, Swapped(img.GetPixelColor(x, y, false)));
        }
        benchmark::ClobberMemory();
    }
    CountMegapixels(state);
}
BENCHMARK(BM_CheckedPass)->Unit(benchmark::kMillisecond);

void BM_BlindPass(benchmark::State& state)
{
    BenchImage& img = SharedImage();
    for (auto _ : state) {
        for (long y = 0; y < kHeight; y++) {
            for (long x = 0; x < kWidth; x++) img.BlindSetPixelColor(x, y, Swapped(img.BlindGetPixelColor(x, y)));
        }
        benchmark::ClobberMemory();
    }
    CountMegapixels(state);
}
BENCHMARK(BM_BlindPass)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double checked = reporter.Counter("BM_CheckedPass", "MP/s");
    const double blind = reporter.Counter("BM_BlindPass", "MP/s");
    if (checked > 0 && blind > 0) {
        std::printf("Blind / checked: %.2fx (%.1f vs %.1f MP/s; goal: at least 3x)\n", blind / checked, blind, checked);
    }
    return 0;
}
