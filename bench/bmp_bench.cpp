// BMP speed: decoding and encoding a 4000 x 3000 image of 24 and of 8 bits per pixel from and to
// memory, next to memcpy of the same pixel bytes in the same run. memcpy is measured twice: into a
// buffer that is already mapped (the memory-bandwidth bound) and into a fresh allocation, which is
// what a decoder pays as well since every decode makes a new image. Prints the decode and encode
// throughput as a fraction of each (goal: 24-bit decode at 0.7 of memcpy or better).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lmimage.h"
#include "ratio_reporter.h"

namespace {

constexpr DWORD kWidth = 4000;
constexpr DWORD kHeight = 3000;

// A picture of the given depth with every byte of its rows set, and its BMP file in memory.
struct Sample {
    LmImage image;
    std::vector<BYTE> file;

    explicit Sample(DWORD bpp) : image(kWidth, kHeight, bpp, LMIMAGE_FORMAT_BMP)
    {
        BYTE* bits = image.GetBits();
        const size_t size = static_cast<size_t>(image.GetEffWidth()) * kHeight;
        for (size_t i = 0; i < size; i++) bits[i] = static_cast<BYTE>(i * 2654435761u >> 24);
        BYTE* buffer = nullptr;
        long length = 0;
        if (!image.Encode(buffer, length, LMIMAGE_FORMAT_BMP)) std::abort();
        file.assign(buffer, buffer + length);
        LmImage::FreeMemory(buffer);
    }

    size_t PixelBytes() const { return static_cast<size_t>(image.GetEffWidth()) * kHeight; }
};

Sample& SampleOf(int bpp)
{
    static Sample rgb(24), indexed(8);
    return bpp == 24 ? rgb : indexed;
}

void CountBytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_MemcpyWarm(benchmark::State& state)
{
    const Sample& s = SampleOf(static_cast<int>(state.range(0)));
    std::vector<BYTE> dest(s.PixelBytes(), 1);
    for (auto _ : state) {
        std::memcpy(dest.data(), s.file.data() + s.file.size() - s.PixelBytes(), s.PixelBytes());
        benchmark::ClobberMemory();
    }
    CountBytes(state, s.PixelBytes());
}

void BM_MemcpyFresh(benchmark::State& state)
{
    const Sample& s = SampleOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BYTE* dest = static_cast<BYTE*>(std::calloc(1, s.PixelBytes()));
        std::memcpy(dest, s.file.data() + s.file.size() - s.PixelBytes(), s.PixelBytes());
        benchmark::DoNotOptimize(dest);
        std::free(dest);
    }
    CountBytes(state, s.PixelBytes());
}

void BM_Decode(benchmark::State& state)
{
    Sample& s = SampleOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LmImage image;
        if (!image.Decode(s.file.data(), static_cast<DWORD>(s.file.size()), LMIMAGE_FORMAT_BMP)) {
            state.SkipWithError(image.GetLastError());
        }
        benchmark::DoNotOptimize(image.GetBits());
    }
    CountBytes(state, s.PixelBytes());
}

void BM_Encode(benchmark::State& state)
{
    Sample& s = SampleOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BYTE* buffer = nullptr;
        long length = 0;
        if (!s.image.Encode(buffer, length, LMIMAGE_FORMAT_BMP)) state.SkipWithError(s.image.GetLastError());
        LmImage::FreeMemory(buffer);
    }
    CountBytes(state, s.PixelBytes());
}

BENCHMARK(BM_MemcpyWarm)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFresh)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* depth : {"24", "8"}) {
        const double warm = reporter.Counter(std::string("BM_MemcpyWarm/") + depth, "bytes_per_second");
        const double fresh = reporter.Counter(std::string("BM_MemcpyFresh/") + depth, "bytes_per_second");
        for (const char* op : {"Decode", "Encode"}) {
            const double rate = reporter.Counter(std::string("BM_") + op + "/" + depth, "bytes_per_second");
            if (warm <= 0 || fresh <= 0 || rate <= 0) continue;
            std::printf("%s %2s-bit: %.2f of memcpy into mapped memory, %.2f of memcpy into a fresh allocation "
                        "(%.0f MB/s)%s\n",
                        op, depth, rate / warm, rate / fresh, rate / 1e6,
                        std::strcmp(op, "Decode") == 0 && std::strcmp(depth, "24") == 0 ? "; goal: 0.7" : "");
        }
    }
    return 0;
}
