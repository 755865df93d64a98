// Geometry speed on a 4000 x 3000 24-bit photo-like image: Resample2 to 1000 x 750 (bicubic and
// Lanczos), Rotate2 by 17.5 degrees bilinear with the canvas grown, RotateRight and Mirror, and a
// memcpy of the same bytes. Prints the quarter turn's and the mirror's throughput as a ratio of
// memcpy's (goal: at least 0.5). geometry_vs_peers.sh compares the same work with other tools;
// it passes --write-source=FILE to get the image as a binary PPM.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "lmimage.h"
#include "ppm_writer.h"
#include "ratio_reporter.h"
#include "synthetic_photo.h"

namespace {

constexpr long kWidth = 4000;
constexpr long kHeight = 3000;

LmImage& SourcePhoto()
{
    static LmImage photo = MakeSyntheticPhoto(kWidth, kHeight);
    return photo;
}

LmImage& WorkingCopy()
{
    static LmImage copy(SourcePhoto());
    return copy;
}

std::size_t PixelBytes() { return static_cast<std::size_t>(SourcePhoto().GetEffWidth()) * kHeight; }

void CountBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PixelBytes()));
}

void BM_Resample2Bicubic(benchmark::State& state)
{
    LmImage& image = WorkingCopy();
    for (auto _ : state) {
        LmImage out;
        image.Resample2(1000, 750, LmImage::imBicubic, LmImage::omRepeat, &out, false);
        benchmark::DoNotOptimize(out.GetBits(0));
    }
}
BENCHMARK(BM_Resample2Bicubic)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resample2Lanczos(benchmark::State& state)
{
    LmImage& image = WorkingCopy();
    for (auto _ : state) {
        LmImage out;
        image.Resample2(1000, 750, LmImage::imLanczos, LmImage::omRepeat, &out, false);
        benchmark::DoNotOptimize(out.GetBits(0));
    }
}
BENCHMARK(BM_Resample2Lanczos)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate2Bilinear(benchmark::State& state)
{
    LmImage& image = WorkingCopy();
    for (auto _ : state) {
        LmImage out;
        image.Rotate2(17.5f, &out, LmImage::imBilinear, LmImage::omBackground, nullptr, true, false);
        benchmark::DoNotOptimize(out.GetBits(0));
    }
}
BENCHMARK(BM_Rotate2Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotateRight(benchmark::State& state)
{
    LmImage& image = WorkingCopy();
    for (auto _ : state) {
        LmImage out;
        image.RotateRight(&out);
        benchmark::DoNotOptimize(out.GetBits(0));
    }
    CountBytes(state);
}
BENCHMARK(BM_RotateRight)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mirror(benchmark::State& state)
{
    LmImage& image = WorkingCopy();
    for (auto _ : state) {
        image.Mirror();
        benchmark::DoNotOptimize(image.GetBits(0));
    }
    CountBytes(state);
}
BENCHMARK(BM_Mirror)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bound for moving the same bytes: one copy into a freshly allocated block, as every
// operation above writes a fresh result image.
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

    const double memcpyTime = reporter.RealTime("BM_Memcpy");
    if (memcpyTime <= 0) return 0;
    for (const char* name : {"BM_RotateRight", "BM_Mirror"}) {
        const double t = reporter.RealTime(name);
        if (t > 0) std::printf("%s throughput / memcpy: %.2f (goal: at least 0.5)\n", name + 3, memcpyTime / t);
    }
    return 0;
}
