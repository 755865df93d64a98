// Colour speed on a 4000 x 3000 24-bit photo-like image: GrayScale (and memcpy of the same bytes
// into a fresh and into a reused buffer, printing GrayScale's throughput as a ratio of each
// memcpy's; goal at least 0.5), DecreaseBpp to 8 bits with the octree palette and error
// diffusion, Gamma and Light. color_vs_peers.sh compares the same work with other tools; it
// passes --write-source=FILE to get the image as a binary PPM.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lmimage.h"
#include "ppm_writer.h"
#include "processing/quantizer.h"
#include "ratio_reporter.h"

namespace {

constexpr long kWidth = 4000;
constexpr long kHeight = 3000;

// Smooth gradients and waves with independent grain in each channel, like a photograph: many
// distinct colours for the quantizer and no flat areas. Deterministic, so every tool sees the
// same pixels.
LmImage& SourcePhoto()
{
    static LmImage photo = [] {
        LmImage image(kWidth, kHeight, 24);
        uint32_t noise = 2024;
        auto grain = [&noise] {
            noise = noise * 1664525u + 1013904223u;
            return static_cast<int>(noise >> 27) - 16;
        };
        for (long y = 0; y < kHeight; y++) {
            BYTE* row = image.GetBits(static_cast<DWORD>(y));
            for (long x = 0; x < kWidth; x++) {
                const double wave = 50 * std::sin(x * 0.003 + y * 0.001) * std::cos(y * 0.005);
                auto channel = [&](double base) {
                    const double v = base + wave + grain();
                    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
                };
                row[3 * x] = channel(30 + 0.05 * y);
                row[3 * x + 1] = channel(60 + 0.03 * x);
                row[3 * x + 2] = channel(200 - 0.02 * (x + y));
            }
        }
        return image;
    }();
    return photo;
}

std::size_t PixelBytes() { return static_cast<std::size_t>(SourcePhoto().GetEffWidth()) * kHeight; }

void CountBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PixelBytes()));
}

// Into a fresh destination, as GrayScale makes a new image for its result: both pay for the
// new pages.
void BM_Memcpy(benchmark::State& state)
{
    const BYTE* source = SourcePhoto().GetBits(0);
    for (auto _ : state) {
        std::unique_ptr<BYTE[]> target(new BYTE[PixelBytes()]);
        std::memcpy(target.get(), source, PixelBytes());
        benchmark::DoNotOptimize(target.get());
    }
    CountBytes(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Into the same destination every time: the bandwidth bound without page faults.
void BM_MemcpyWarm(benchmark::State& state)
{
    std::vector<BYTE> target(PixelBytes());
    const BYTE* source = SourcePhoto().GetBits(0);
    for (auto _ : state) {
        std::memcpy(target.data(), source, target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state);
}
BENCHMARK(BM_MemcpyWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// Operations that replace their input get a fresh copy of the photo, outside the timing.
template <class Operation>
void TimeOnFreshCopies(benchmark::State& state, Operation operation)
{
    LmImage image;
    for (auto _ : state) {
        state.PauseTiming();
        image.Copy(SourcePhoto());
        state.ResumeTiming();
        if (!operation(image)) state.SkipWithError("the operation failed");
        benchmark::DoNotOptimize(image.GetBits(0));
    }
    CountBytes(state);
}

void BM_GrayScale(benchmark::State& state)
{
    TimeOnFreshCopies(state, [](LmImage& image) { return image.GrayScale(); });
}
BENCHMARK(BM_GrayScale)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the program's Decrease Bpp command does it for 256 colours: the octree palette with 7 colour
// bits, then the reduction with error diffusion. Both steps are timed.
void BM_DecreaseBppOctreeDiffusion(benchmark::State& state)
{
    TimeOnFreshCopies(state, [](LmImage& image) {
        RGBQUAD palette[256] = {};
        return lm::BuildOptimizedPalette(image, 256, 7, palette) > 0 &&
               image.DecreaseBpp(8, true, palette, 256);
    });
}
BENCHMARK(BM_DecreaseBppOctreeDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime();

// Gamma and Light work in place and cost the same whatever the levels, so one copy serves.
LmImage& WorkingCopy()
{
    static LmImage copy(SourcePhoto());
    return copy;
}

void BM_Gamma(benchmark::State& state)
{
    for (auto _ : state) {
        WorkingCopy().Gamma(1.8f);
        benchmark::DoNotOptimize(WorkingCopy().GetBits(0));
    }
    CountBytes(state);
}
BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Light(benchmark::State& state)
{
    for (auto _ : state) {
        WorkingCopy().Light(20, 10);
        benchmark::DoNotOptimize(WorkingCopy().GetBits(0));
    }
    CountBytes(state);
}
BENCHMARK(BM_Light)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    const std::string writeFlag = "--write-source=";
    if (argc == 2 && std::strncmp(argv[1], writeFlag.c_str(), writeFlag.size()) == 0)
        return WritePpm(SourcePhoto(), argv[1] + writeFlag.size()) ? 0 : 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SourcePhoto();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double greyTime = reporter.RealTime("BM_GrayScale");
    for (const char* memcpyName : {"BM_Memcpy", "BM_MemcpyWarm"}) {
        const double memcpyTime = reporter.RealTime(memcpyName);
        if (memcpyTime <= 0 || greyTime <= 0) continue;
        std::printf("GrayScale throughput / %s: %.2f (goal: at least 0.5)\n", memcpyName + 3, memcpyTime / greyTime);
    }
    return 0;
}
