// Copy and Clear of a 4000 x 3000 24-bit image against plain memcpy/memset of the same bytes.
// Prints each operation's throughput as a ratio of its plain counterpart measured in this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lmimage.h"
#include "ratio_reporter.h"

namespace {

constexpr DWORD kWidth = 4000, kHeight = 3000;

// Built once on the first call and filled with 0x5A; every later call returns the same painted
// image, so the Copy source and the byte counts come from one object.
LmImage& Source()
{
    static LmImage img(kWidth, kHeight, 24, 0);
    static bool painted = false;
    if (!painted) {
        img.Clear(0x5A);
        painted = true;
    }
    return img;
}

// Bytes per iteration for Copy and memcpy alike, so both throughputs are figured over the same
// count.
size_t ImageBytes() { return static_cast<size_t>(Source().GetSize()); }

void BM_ImageCopy(benchmark::State& state)
{
    LmImage dst;
    for (auto _ : state) {
        dst.Copy(Source());
        benchmark::DoNotOptimize(dst.GetBits(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ImageBytes()));
}

void BM_Memcpy(benchmark::State& state)
{
    // A fresh destination per copy, as Copy allocates one: both pay for the new pages.
    const std::vector<char> src(ImageBytes(), 0x5A);
    for (auto _ : state) {
        char* dst = static_cast<char*>(std::malloc(src.size()));
        std::memcpy(dst, src.data(), src.size());
        benchmark::DoNotOptimize(dst);
        std::free(dst);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ImageBytes()));
}

void BM_ImageClear(benchmark::State& state)
{
    LmImage img(kWidth, kHeight, 24, 0);
    // A different fill byte each pass, so no Clear repeats the last one's bytes; the BYTE wraps
    // from 255 back to 0.
    BYTE value = 0;
    for (auto _ : state) {
        img.Clear(value++);
        benchmark::DoNotOptimize(img.GetBits(0));
    }
    // The padded row width times the rows is the same count as the memset buffer below, so the two
    // throughputs compare equal work.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * img.GetEffWidth() * kHeight));
}

void BM_Memset(benchmark::State& state)
{
    std::vector<char> buffer(static_cast<size_t>(Source().GetEffWidth()) * kHeight);
    char value = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), value++, buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

BENCHMARK(BM_ImageCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageClear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Reads each benchmark's bytes_per_second and prints only when both are above zero, which
    // skips pairs where a filter left one out; a ratio of 1.00 means equal speed.
    auto ratio = [&](const char* ours, const char* plain) {
        const double a = reporter.Counter(ours, "bytes_per_second");
        const double b = reporter.Counter(plain, "bytes_per_second");
        if (a > 0 && b > 0) std::printf("%s / %s throughput: %.2f (goal >= 0.80)\n", ours, plain, a / b);
    };
    ratio("BM_ImageCopy", "BM_Memcpy");
    ratio("BM_ImageClear", "BM_Memset");
    benchmark::Shutdown();
    return 0;
}
