// JPEG through LmImage against libjpeg called directly with the fastest settings that give the
// same pixels, on one 6000 x 4000 photo-like picture: decode, and encode at quality 90 (both
// with libjpeg's defaults otherwise; the direct calls read and write blue, green, red rows in
// memory, so no conversion pass is counted against them; both decoders fill a new block in large
// pages, both encoders write into one block allocated once), and the dimensions-only read, whose
// time must not depend on the image size. Prints our time as a ratio of the direct call's
// measured in the same run; on a busy machine run it with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true, and the medians are compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <sys/mman.h>

#include "lmimage.h"
#include "ratio_reporter.h"

namespace {

constexpr DWORD kWidth = 6000;
constexpr DWORD kHeight = 4000;
constexpr int kQuality = 90;

// Soft colour fields, fine texture and sensor-like noise: compresses like a photograph.
const LmImage& Photo()
{
    static const LmImage photo = [] {
        LmImage image(kWidth, kHeight, 24, 0);
        uint32_t seed = 2024;
        for (DWORD y = 0; y < kHeight; y++) {
            BYTE* row = image.GetBits(y);
            for (DWORD x = 0; x < kWidth; x++) {
                seed = seed * 1103515245u + 12345u;
                const int noise = static_cast<int>((seed >> 27) & 7) - 3;
                const double field = 50 * std::sin(x * 0.0021 + y * 0.0013) + 30 * std::cos(y * 0.0047);
                const double texture = 12 * std::sin(x * 0.11) * std::sin(y * 0.09);
                row[3 * x] = static_cast<BYTE>(std::clamp(110 + static_cast<int>(field + texture) + noise, 0, 255));
                row[3 * x + 1] = static_cast<BYTE>(std::clamp(120 + static_cast<int>(field * 0.6 - texture) + noise, 0, 255));
                row[3 * x + 2] = static_cast<BYTE>(std::clamp(130 - static_cast<int>(field * 0.8) + noise, 0, 255));
            }
        }
        return image;
    }();
    return photo;
}

std::vector<BYTE> Encoded(const LmImage& source)
{
    LmImage image(source);
    image.SetJpegQuality(kQuality);
    BYTE* buffer = nullptr;
    long size = 0;
    if (!image.Encode(buffer, size, LMIMAGE_FORMAT_JPG)) return {};
    std::vector<BYTE> bytes(buffer, buffer + size);
    LmImage::FreeMemory(buffer);
    return bytes;
}

const std::vector<BYTE>& JpegFile()
{
    static const std::vector<BYTE> file = Encoded(Photo());
    return file;
}

void BM_JpegDecode_LmImage(benchmark::State& state)
{
    std::vector<BYTE> file = JpegFile();
    for (auto _ : state) {
        LmImage image;
        image.Decode(file.data(), static_cast<DWORD>(file.size()), LMIMAGE_FORMAT_JPG);
        benchmark::DoNotOptimize(image.GetBits(0));
    }
}

struct FreeBlock {
    void operator()(BYTE* block) const { std::free(block); }
};

// A new block per decode, as every decoder that hands out an image needs, in large pages as
// LmImage::Create asks for them: the comparison is of the decoding, not of page faults.
std::unique_ptr<BYTE, FreeBlock> NewImageBlock(size_t bytes)
{
    constexpr size_t kHugePage = size_t{2} << 20;
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    BYTE* block = static_cast<BYTE*>(std::aligned_alloc(kHugePage, rounded));
    if (block) madvise(block, rounded, MADV_HUGEPAGE);
    return std::unique_ptr<BYTE, FreeBlock>(block);
}

void BM_JpegDecode_libjpeg(benchmark::State& state)
{
    const std::vector<BYTE>& file = JpegFile();
    for (auto _ : state) {
        const std::unique_ptr<BYTE, FreeBlock> pixels = NewImageBlock(size_t{kWidth} * 3 * kHeight);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.get() + size_t{cinfo.output_scanline} * kWidth * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.get());
    }
}

// Both encoders write into one block allocated once, large enough for any quality: a memory
// stream that grows while it is written (4 KiB at a time) costs reallocations that have nothing
// to do with the codec.
constexpr size_t kOutputCapacity = size_t{kWidth} * kHeight * 3;

void BM_JpegEncode_LmImage(benchmark::State& state)
{
    LmImage image(Photo());
    image.SetJpegQuality(kQuality);
    const std::unique_ptr<BYTE, FreeBlock> output(static_cast<BYTE*>(std::malloc(kOutputCapacity)));
    for (auto _ : state) {
        LmMemFile stream(output.get(), static_cast<DWORD>(kOutputCapacity));
        image.Encode(&stream, LMIMAGE_FORMAT_JPG);
        benchmark::DoNotOptimize(stream.Tell());
    }
}

void BM_JpegEncode_libjpeg(benchmark::State& state)
{
    LmImage image(Photo());
    const std::unique_ptr<BYTE, FreeBlock> output(static_cast<BYTE*>(std::malloc(kOutputCapacity)));
    for (auto _ : state) {
        unsigned char* buffer = output.get();
        unsigned long size = kOutputCapacity;
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, kQuality, FALSE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = image.GetBits(kHeight - 1 - cinfo.next_scanline);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(size);
    }
}

// Dimensions only, of the 6000 x 4000 file and of a 60 x 40 one.
void DimensionsOnly(benchmark::State& state, const std::vector<BYTE>& file)
{
    std::vector<BYTE> bytes = file;
    for (auto _ : state) {
        LmImage image;
        image.SetEscape(-1);
        image.Decode(bytes.data(), static_cast<DWORD>(bytes.size()), LMIMAGE_FORMAT_JPG);
        benchmark::DoNotOptimize(image.GetWidth());
    }
}

void BM_JpegDimensions_6000x4000(benchmark::State& state) { DimensionsOnly(state, JpegFile()); }

void BM_JpegDimensions_60x40(benchmark::State& state)
{
    LmImage small(60, 40, 24, 0);
    small.Clear(128);
    DimensionsOnly(state, Encoded(small));
}

BENCHMARK(BM_JpegDecode_LmImage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JpegDecode_libjpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JpegEncode_LmImage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JpegEncode_libjpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JpegDimensions_6000x4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JpegDimensions_60x40)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (JpegFile().empty()) {
        std::fprintf(stderr, "could not encode the test picture\n");
        return 1;
    }
    std::printf("JPEG file (quality %d) %zu bytes\n", kQuality, JpegFile().size());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time, so that other work on a shared machine does not count.
    const auto ratio = [&](const char* ours, const char* direct) {
        const double a = reporter.CpuTime(ours);
        const double b = reporter.CpuTime(direct);
        if (a > 0 && b > 0) std::printf("%-24s / %-22s = %.3f (goal <= 1.10)\n", ours, direct, a / b);
    };
    ratio("BM_JpegDecode_LmImage", "BM_JpegDecode_libjpeg");
    ratio("BM_JpegEncode_LmImage", "BM_JpegEncode_libjpeg");
    const double big = reporter.CpuTime("BM_JpegDimensions_6000x4000");
    const double small = reporter.CpuTime("BM_JpegDimensions_60x40");
    if (big > 0 && small > 0) {
        std::printf("dimensions only: 6000x4000 %.1f us, 60x40 %.1f us, ratio %.2f (goal < 1000 us, ratio ~1)\n", big,
                    small, big / small);
    }
    benchmark::Shutdown();
    return 0;
}
