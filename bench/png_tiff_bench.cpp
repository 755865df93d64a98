// PNG and TIFF through LmImage against libpng and libtiff called directly with the fastest
// settings that give the same pixels, on one 6000 x 4000 photo-like picture: decode and encode
// (PNG default settings, TIFF LZW with the horizontal predictor), and the dimensions-only read of
// a TIFF file, whose time must not depend on the image size. Prints our time as a ratio of the
// direct call's measured in the same run.
#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lmimage.h"
#include "ratio_reporter.h"

namespace {

// The buffer sizes below derive from these, for example kWidth * 3 * kHeight = 72,000,000 bytes of
// 24-bit pixels; the dimensions-only benchmark names assume 6000 x 4000.
constexpr DWORD kWidth = 6000;
constexpr DWORD kHeight = 4000;

// Smooth gradients, soft shapes and a little noise: compresses like a photograph.
const LmImage& Photo()
{
    // Built on the first call and shared by every benchmark; main's first PngFile() call reaches
    // here, so building the picture is never timed.
    static const LmImage photo = [] {
        LmImage image(kWidth, kHeight, 24, 0);
        // A fixed seed for this linear congruential generator makes the picture, and so both
        // encoded files, the same on every run.
        uint32_t seed = 12345;
        for (DWORD y = 0; y < kHeight; y++) {
            BYTE* row = image.GetBits(y);
            for (DWORD x = 0; x < kWidth; x++) {
                seed = seed * 1664525u + 1013904223u;
                // The top three bits give 0..7, so the noise is -4..3 per pixel.
                const int noise = static_cast<int>(seed >> 29) - 4;
                const double wave = 40 * std::sin(x * 0.004) * std::cos(y * 0.006);
                // Stored rows hold blue, green, red, so byte 0 is blue: x * 120 / kWidth is
                // unsigned integer division giving a whole-number ramp 0..119 (x = 3000 gives 60),
                // and only then is the wave of -40..40 added as a double before clamping to
                // 0..255.
                row[3 * x] = static_cast<BYTE>(std::clamp(60 + static_cast<int>(x * 120 / kWidth + wave) + noise, 0, 255));
                // Green ramps down the stored rows: y * 100 / kHeight runs 0..99, and the wave is
                // subtracted, so green and blue move against each other.
                row[3 * x + 1] = static_cast<BYTE>(std::clamp(90 + static_cast<int>(y * 100 / kHeight - wave) + noise, 0, 255));
                // Red follows only the wave, scaled to -60..60 around 150.
                row[3 * x + 2] = static_cast<BYTE>(std::clamp(150 + static_cast<int>(wave * 1.5) + noise, 0, 255));
            }
        }
        return image;
    }();
    return photo;
}

// Returns an empty vector when Encode fails, which main checks before running anything.
std::vector<BYTE> Encoded(DWORD type, DWORD option)
{
    // A copy, because Photo() is const and SetCodecOption changes the image it is called on.
    LmImage image(Photo());
    image.SetCodecOption(option, type);
    BYTE* buffer = nullptr;
    long size = 0;
    if (!image.Encode(buffer, size, type)) return {};
    std::vector<BYTE> bytes(buffer, buffer + size);
    // The buffer came from Encode, so it goes back through LmImage::FreeMemory once its bytes are
    // copied out.
    LmImage::FreeMemory(buffer);
    return bytes;
}

const std::vector<BYTE>& PngFile()
{
    // Option 0 asks for no particular codec setting; the static means the PNG is encoded once per
    // process.
    static const std::vector<BYTE> file = Encoded(LMIMAGE_FORMAT_PNG, 0);
    return file;
}

const std::vector<BYTE>& TiffFile()
{
    // The libtiff encode benchmark below also sets COMPRESSION_LZW, so the two TIFF encodes are
    // asked for the same compression.
    static const std::vector<BYTE> file = Encoded(LMIMAGE_FORMAT_TIF, COMPRESSION_LZW);
    return file;
}

// The picture's rows top-down in R, G, B order: what the direct calls read and write.
const std::vector<BYTE>& RgbRows()
{
    static const std::vector<BYTE> rows = [] {
        LmImage image(Photo());
        // size_t{kWidth} makes the product size_t from the first factor, so the 72,000,000-byte
        // size is computed in size_t rather than DWORD.
        std::vector<BYTE> out(size_t{kWidth} * 3 * kHeight);
        for (DWORD y = 0; y < kHeight; y++) {
            // Output row 0 takes stored row 3999: stored rows run bottom-up, libpng and libtiff
            // rows top-down.
            const BYTE* from = image.GetBits(kHeight - 1 - y);
            BYTE* to = &out[size_t{y} * kWidth * 3];
            for (DWORD x = 0; x < kWidth; x++) {
                // Bytes 0 and 2 trade places, turning blue, green, red into red, green, blue.
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            }
        }
        return out;
    }();
    return rows;
}

// ---- PNG ------------------------------------------------------------------------------------------

struct MemoryReader {
    const BYTE* data;
    size_t size;
    // Offset of the next byte ReadFromMemory hands to libpng; it only grows.
    size_t position;
};

// The read callback installed with png_set_read_fn: libpng asks for length bytes at a time and
// gets them from the MemoryReader passed as the io pointer.
void ReadFromMemory(png_structp png, png_bytep out, size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return; it jumps back to the setjmp in BM_PngDecode_libpng, so a
    // truncated file ends that decode instead of reading past the vector.
    if (reader->position + length > reader->size) png_error(png, "read past end");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

void WriteToMemory(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<BYTE>*>(png_get_io_ptr(png));
    // Appends; the caller reserves capacity first so appends rarely reallocate inside the timed
    // loop.
    out->insert(out->end(), data, data + length);
}

// Output goes to a vector, so there is nothing to flush.
void FlushNothing(png_structp) {}

void BM_PngDecode_LmImage(benchmark::State& state)
{
    // Copied once before the loop, so the copy is not part of any timed iteration.
    std::vector<BYTE> file = PngFile();
    for (auto _ : state) {
        LmImage image;
        image.Decode(file.data(), static_cast<DWORD>(file.size()), LMIMAGE_FORMAT_PNG);
        // Touching the first row keeps the decode from being optimised away; Decode's result is
        // not checked here.
        benchmark::DoNotOptimize(image.GetBits(0));
    }
}

void BM_PngDecode_libpng(benchmark::State& state)
{
    const std::vector<BYTE>& file = PngFile();
    for (auto _ : state) {
        // A new block per decode, as every decoder that hands out an image needs.
        std::unique_ptr<BYTE[]> pixels(new BYTE[size_t{kWidth} * 3 * kHeight]);
        // Null error handlers leave libpng's defaults, which report errors by jumping to the
        // setjmp below.
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        MemoryReader reader{file.data(), file.size(), 0};
        // setjmp returns 0 on the way in and non-zero after a png_error, which skips the rest of
        // the decode but still reaches the destroy call.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_set_read_fn(png, &reader, ReadFromMemory);
            png_read_info(png, info);
            // No transforms are set, so rows arrive in the file's R, G, B order, top-down,
            // straight into the buffer.
            for (DWORD y = 0; y < kHeight; y++) png_read_row(png, pixels.get() + size_t{y} * kWidth * 3, nullptr);
            png_read_end(png, nullptr);
        }
        // Reached on success and after an error alike, so nothing leaks per iteration.
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.get());
    }
}

void BM_PngEncode_LmImage(benchmark::State& state)
{
    // Copied once outside the loop; each iteration encodes the same pixels and frees the result.
    LmImage image(Photo());
    for (auto _ : state) {
        BYTE* buffer = nullptr;
        long size = 0;
        image.Encode(buffer, size, LMIMAGE_FORMAT_PNG);
        LmImage::FreeMemory(buffer);
    }
}

void BM_PngEncode_libpng(benchmark::State& state)
{
    const std::vector<BYTE>& rows = RgbRows();
    for (auto _ : state) {
        std::vector<BYTE> out;
        // Same pixels and default settings should give about the PNG file's size, so the extra
        // 4096 bytes mostly spare the vector any growth.
        out.reserve(PngFile().size() + 4096);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_set_write_fn(png, &out, WriteToMemory, FlushNothing);
            // 8 bits per channel, RGB, no interlacing and default compression and filter.
            png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            // Rows come from RgbRows, already top-down and in R, G, B order.
            for (DWORD y = 0; y < kHeight; y++) png_write_row(png, &rows[size_t{y} * kWidth * 3]);
            png_write_end(png, info);
        }
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
}

// ---- TIFF -----------------------------------------------------------------------------------------

void BM_TiffDecode_LmImage(benchmark::State& state)
{
    std::vector<BYTE> file = TiffFile();
    for (auto _ : state) {
        LmImage image;
        image.Decode(file.data(), static_cast<DWORD>(file.size()), LMIMAGE_FORMAT_TIF);
        benchmark::DoNotOptimize(image.GetBits(0));
    }
}

// libtiff over a memory-backed temporary file: strips decoded straight into one buffer.
std::string TempPath(const char* name) { return std::string("/tmp/lumora_bench_") + name; }

// Writes bytes to path, truncating any earlier file there.
void WriteFile(const std::string& path, const std::vector<BYTE>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void BM_TiffDecode_libtiff(benchmark::State& state)
{
    const std::string path = TempPath("decode.tif");
    // The file is written before the loop and removed after it, so only opening and decoding are
    // timed.
    WriteFile(path, TiffFile());
    for (auto _ : state) {
        std::unique_ptr<BYTE[]> pixels(new BYTE[size_t{kWidth} * 3 * kHeight]);
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        tmsize_t at = 0;
        // Passing -1 asks for the whole strip; each returned byte count moves the write position,
        // so strips land back to back as top-down rows.
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); s++) {
            at += TIFFReadEncodedStrip(tif, s, pixels.get() + at, -1);
        }
        TIFFClose(tif);
        benchmark::DoNotOptimize(pixels.get());
    }
    std::remove(path.c_str());
}

// LmImage reads the same file from disk, so that both sides pay for the file system alike.
void BM_TiffDecodeFile_LmImage(benchmark::State& state)
{
    const std::string path = TempPath("decode_lm.tif");
    WriteFile(path, TiffFile());
    for (auto _ : state) {
        // Opens and decodes the file on every iteration, matching TIFFOpen inside the libtiff
        // loop.
        LmImage image(path.c_str(), LMIMAGE_FORMAT_TIF);
        benchmark::DoNotOptimize(image.GetBits(0));
    }
    std::remove(path.c_str());
}

void BM_TiffEncode_LmImage(benchmark::State& state)
{
    LmImage image(Photo());
    image.SetCodecOption(COMPRESSION_LZW, LMIMAGE_FORMAT_TIF);
    const std::string path = TempPath("encode_lm.tif");
    // Each Save writes the same path over the previous file.
    for (auto _ : state) image.Save(path.c_str(), LMIMAGE_FORMAT_TIF);
    std::remove(path.c_str());
}

void BM_TiffEncode_libtiff(benchmark::State& state)
{
    const std::vector<BYTE>& rows = RgbRows();
    const std::string path = TempPath("encode.tif");
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // Passing UINT32_MAX leaves the rows-per-strip choice to libtiff.
        const uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, UINT32_MAX);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        // The predictor changes the rows it is given, so each strip goes through a copy, as ours do.
        std::vector<BYTE> strip(size_t{kWidth} * 3 * rowsPerStrip);
        // When 4000 is not a multiple of rowsPerStrip the last strip is shorter: with 3 rows per
        // strip, the strip at y = 3999 has n = 1.
        for (uint32_t y = 0; y < kHeight; y += rowsPerStrip) {
            const uint32_t n = std::min(rowsPerStrip, kHeight - y);
            std::memcpy(strip.data(), &rows[size_t{y} * kWidth * 3], size_t{n} * kWidth * 3);
            // TIFFComputeStrip maps the strip's first row to its strip index in the file.
            TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(), static_cast<tmsize_t>(n) * kWidth * 3);
        }
        // TIFFClose writes the directory and closes the file.
        TIFFClose(tif);
    }
    std::remove(path.c_str());
}

// Dimensions only, of the 6000 x 4000 file and of a 60 x 40 one.
void DimensionsOnly(benchmark::State& state, const std::vector<BYTE>& file)
{
    std::vector<BYTE> bytes = file;
    for (auto _ : state) {
        LmImage image;
        // Set before Decode so that it is in force for the whole read.
        image.SetEscape(-1);
        image.Decode(bytes.data(), static_cast<DWORD>(bytes.size()), LMIMAGE_FORMAT_TIF);
        benchmark::DoNotOptimize(image.GetWidth());
    }
}

void BM_TiffDimensions_6000x4000(benchmark::State& state) { DimensionsOnly(state, TiffFile()); }

void BM_TiffDimensions_60x40(benchmark::State& state)
{
    // Encoded with the same LZW option as the big file, so the two inputs differ only in size.
    LmImage small(60, 40, 24, 0);
    small.SetCodecOption(COMPRESSION_LZW, LMIMAGE_FORMAT_TIF);
    BYTE* buffer = nullptr;
    long size = 0;
    small.Encode(buffer, size, LMIMAGE_FORMAT_TIF);
    const std::vector<BYTE> file(buffer, buffer + size);
    LmImage::FreeMemory(buffer);
    DimensionsOnly(state, file);
}

// A two-second minimum for each whole-image codec run; the two dimensions-only runs are reported
// in microseconds.
BENCHMARK(BM_PngDecode_LmImage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PngDecode_libpng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PngEncode_LmImage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PngEncode_libpng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TiffDecode_LmImage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TiffDecodeFile_LmImage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TiffDecode_libtiff)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TiffEncode_LmImage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TiffEncode_libtiff)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TiffDimensions_6000x4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TiffDimensions_60x40)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // These first calls build the photo and encode both files before any benchmark runs; an empty
    // file means Encode failed.
    if (PngFile().empty() || TiffFile().empty()) {
        std::fprintf(stderr, "could not encode the test picture\n");
        return 1;
    }
    std::printf("PNG file %zu bytes, TIFF LZW file %zu bytes\n", PngFile().size(), TiffFile().size());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time, so that other work on a shared machine does not count.
    const auto ratio = [&](const char* ours, const char* direct) {
        // For example 110 ms against 100 ms prints 1.100, which just meets the goal.
        const double a = reporter.CpuTime(ours);
        const double b = reporter.CpuTime(direct);
        // CpuTime gives 0 for a benchmark that did not run, for instance one left out by a filter,
        // so such pairs are skipped.
        if (a > 0 && b > 0) std::printf("%-28s / %-26s = %.3f (goal <= 1.10)\n", ours, direct, a / b);
    };
    ratio("BM_PngDecode_LmImage", "BM_PngDecode_libpng");
    ratio("BM_PngEncode_LmImage", "BM_PngEncode_libpng");
    ratio("BM_TiffDecode_LmImage", "BM_TiffDecode_libtiff");
    // Both LmImage TIFF decodes are measured against the same libtiff run, which reads from disk.
    ratio("BM_TiffDecodeFile_LmImage", "BM_TiffDecode_libtiff");
    ratio("BM_TiffEncode_LmImage", "BM_TiffEncode_libtiff");
    const double big = reporter.CpuTime("BM_TiffDimensions_6000x4000");
    const double small = reporter.CpuTime("BM_TiffDimensions_60x40");
    // A ratio near 1 means the dimensions-only read costs the same for 24,000,000 pixels as for
    // 2,400.
    if (big > 0 && small > 0) {
        std::printf("dimensions only: 6000x4000 %.1f us, 60x40 %.1f us, ratio %.2f (goal < 1000 us, ratio ~1)\n", big,
                    small, big / small);
    }
    benchmark::Shutdown();
    return 0;
}
