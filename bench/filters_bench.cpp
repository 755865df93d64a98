// Filter speed on a 4000 x 3000 24-bit photo-like image: the 3 x 3 blur kernel, Median(3),
// HistogramEqualize and UnsharpMask (radius 1, amount 1), and FFT2 of a 1024 x 1024 grey image
// (forward, log-magnitude). Each iteration works on a fresh copy of the source, copied outside
// the timing. filters_vs_peers.sh compares the same work with other tools; it passes
// --write-source=FILE and --write-grey=FILE to get the images as binary PPM and PGM.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lmimage.h"
#include "ppm_writer.h"
#include "synthetic_photo.h"

namespace {

constexpr long kWidth = 4000;
constexpr long kHeight = 3000;
constexpr long kFftSize = 1024;

LmImage& SourcePhoto()
{
    static LmImage photo = MakeSyntheticPhoto(kWidth, kHeight);
    return photo;
}

LmImage& SourceGrey()
{
    static LmImage grey = [] {
        LmImage image = MakeSyntheticPhoto(kFftSize, kFftSize);
        image.GrayScale();
        return image;
    }();
    return grey;
}

// Runs work on a fresh copy of source in every iteration; the copy is not timed.
template <class Work>
void RunOnCopies(benchmark::State& state, LmImage& source, Work work)
{
    LmImage image;
    for (auto _ : state) {
        state.PauseTiming();
        image.Copy(source);
        state.ResumeTiming();
        benchmark::DoNotOptimize(work(image));
    }
}

void BM_Blur3x3(benchmark::State& state)
{
    RunOnCopies(state, SourcePhoto(), [](LmImage& image) {
        long kernel[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
        return image.Filter(kernel, 3, 9, 0);
    });
}
BENCHMARK(BM_Blur3x3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Median3(benchmark::State& state)
{
    RunOnCopies(state, SourcePhoto(), [](LmImage& image) { return image.Median(3); });
}
BENCHMARK(BM_Median3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistogramEqualize(benchmark::State& state)
{
    RunOnCopies(state, SourcePhoto(), [](LmImage& image) { return image.HistogramEqualize(); });
}
BENCHMARK(BM_HistogramEqualize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnsharpMask(benchmark::State& state)
{
    RunOnCopies(state, SourcePhoto(), [](LmImage& image) { return image.UnsharpMask(1.0f, 1.0f, 0); });
}
BENCHMARK(BM_UnsharpMask)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fft1024(benchmark::State& state)
{
    RunOnCopies(state, SourceGrey(), [](LmImage& image) {
        return image.FFT2(&image, nullptr, nullptr, nullptr, 1, true, true);
    });
}
BENCHMARK(BM_Fft1024)->Unit(benchmark::kMillisecond)->UseRealTime();

bool WritePgm(LmImage& image, const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const long width = static_cast<long>(image.GetWidth());
    const long height = static_cast<long>(image.GetHeight());
    std::fprintf(file, "P5\n%ld %ld\n255\n", width, height);
    bool ok = true;
    for (long y = height - 1; y >= 0 && ok; y--) {
        ok = std::fwrite(image.GetBits(static_cast<DWORD>(y)), 1, static_cast<std::size_t>(width), file) ==
             static_cast<std::size_t>(width);
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string sourceFlag = "--write-source=", greyFlag = "--write-grey=";
    if (argc == 2 && std::strncmp(argv[1], sourceFlag.c_str(), sourceFlag.size()) == 0)
        return WritePpm(SourcePhoto(), argv[1] + sourceFlag.size()) ? 0 : 1;
    if (argc == 2 && std::strncmp(argv[1], greyFlag.c_str(), greyFlag.size()) == 0)
        return WritePgm(SourceGrey(), argv[1] + greyFlag.size()) ? 0 : 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SourcePhoto();
    SourceGrey();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
