// JPEG-2000 family speed on a 4000 x 3000 photo-like picture, from and to memory: JP2 decoding and
// encoding (quality 10: a tenth of the raw size) next to OpenJPEG called directly on the same
// bytes with the same settings in the same run, which gives the codec's overhead over OpenJPEG
// (goal: 10 % at most; both use OpenJPEG's default thread count, as its tools do); and PNM (P6)
// decoding and encoding as a fraction of memcpy of the pixel bytes (goal: near memcpy).
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lmimage.h"
#include "ratio_reporter.h"
#include "synthetic_photo.h"

namespace {

constexpr long kWidth = 4000;
constexpr long kHeight = 3000;
constexpr BYTE kQuality = 10;

// Aborts on a failed encode, so no benchmark goes on with an empty file; the buffer Encode hands
// back is copied into a vector and then freed with LmImage::FreeMemory.
std::vector<BYTE> EncodeAs(LmImage& image, DWORD type)
{
    BYTE* buffer = nullptr;
    long length = 0;
    if (!image.Encode(buffer, length, type)) std::abort();
    std::vector<BYTE> bytes(buffer, buffer + length);
    LmImage::FreeMemory(buffer);
    return bytes;
}

// Members initialise in declaration order, so the picture exists before the constructor body sets
// the quality and encodes both files from it.
struct Sample {
    LmImage image = MakeSyntheticPhoto(kWidth, kHeight);
    std::vector<BYTE> jp2;
    std::vector<BYTE> ppm;

    Sample()
    {
        image.SetJpegQuality(kQuality);
        jp2 = EncodeAs(image, LMIMAGE_FORMAT_JP2);
        ppm = EncodeAs(image, LMIMAGE_FORMAT_PNM);
    }
    // The raw pixel size, 4000 × 3000 × 3 = 36,000,000 bytes; size_t{kWidth} makes the product
    // size_t.
    size_t PixelBytes() const { return size_t{kWidth} * kHeight * 3; }
};

// Built on the first call and shared after that, so every benchmark works on the same picture and
// the same two files.
Sample& TheSample()
{
    static Sample sample;
    return sample;
}

void CountPixelBytes(benchmark::State& state)
{
    // Every benchmark counts raw pixel bytes rather than file bytes, so the throughputs of decode,
    // encode and memcpy are over the same amount.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TheSample().PixelBytes()));
}

// ---- OpenJPEG alone, on a memory stream ----------------------------------------------------------

struct Memory {
    // The vector read from or appended to; position is the offset of the next byte.
    std::vector<BYTE>* bytes;
    size_t position = 0;
};

OPJ_SIZE_T MemoryRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* m = static_cast<Memory*>(user);
    // Gives the lesser of the request and the bytes left; when nothing is left it returns
    // (OPJ_SIZE_T)-1, which OpenJPEG reads as end of stream.
    const size_t n = std::min(count, m->bytes->size() - m->position);
    if (n == 0) return static_cast<OPJ_SIZE_T>(-1);
    std::memcpy(buffer, m->bytes->data() + m->position, n);
    m->position += n;
    return n;
}

OPJ_SIZE_T MemoryWrite(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* m = static_cast<Memory*>(user);
    // A write past the end grows the vector, and a write after a seek back overwrites bytes in
    // place.
    if (m->position + count > m->bytes->size()) m->bytes->resize(m->position + count);
    std::memcpy(m->bytes->data() + m->position, buffer, count);
    m->position += count;
    return count;
}

OPJ_OFF_T MemorySkip(OPJ_OFF_T count, void* user)
{
    // Moves the offset forward and reports that the whole count was skipped.
    static_cast<Memory*>(user)->position += static_cast<size_t>(count);
    return count;
}

OPJ_BOOL MemorySeek(OPJ_OFF_T offset, void* user)
{
    static_cast<Memory*>(user)->position = static_cast<size_t>(offset);
    return OPJ_TRUE;
}

opj_stream_t* MemoryStream(Memory& memory, bool reading)
{
    // A 1 MiB stream buffer; the flag makes it an input stream or an output stream.
    opj_stream_t* stream = opj_stream_create(1 << 20, reading);
    // No free function is given, so the stream leaves the Memory alone when it is destroyed.
    opj_stream_set_user_data(stream, &memory, nullptr);
    // For reading this is the whole file's length; for writing, the vector starts empty, so it is
    // zero.
    opj_stream_set_user_data_length(stream, memory.bytes->size());
    opj_stream_set_read_function(stream, MemoryRead);
    opj_stream_set_write_function(stream, MemoryWrite);
    opj_stream_set_skip_function(stream, MemorySkip);
    opj_stream_set_seek_function(stream, MemorySeek);
    return stream;
}

void BM_OpenJpegDecode(benchmark::State& state)
{
    // A local copy, because Memory holds a pointer to a non-const vector.
    std::vector<BYTE> bytes = TheSample().jp2;
    for (auto _ : state) {
        // A new Memory each pass, so each read starts at offset 0.
        Memory memory{&bytes};
        opj_stream_t* stream = MemoryStream(memory, true);
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_image_t* image = nullptr;
        // The calls short-circuit; any failed step aborts rather than timing a partial decode.
        if (!opj_setup_decoder(codec, &parameters) || !opj_read_header(stream, codec, &image) ||
            !opj_decode(codec, stream, image) || !opj_end_decompress(codec, stream))
            std::abort();
        opj_image_destroy(image);
        opj_destroy_codec(codec);
        opj_stream_destroy(stream);
    }
    CountPixelBytes(state);
}

void BM_OpenJpegEncode(benchmark::State& state)
{
    LmImage& picture = TheSample().image;
    for (auto _ : state) {
        // Each of the three components is full size with no subsampling (dx = dy = 1) and 8-bit.
        opj_image_cmptparm_t parameters[3]{};
        for (auto& p : parameters) {
            p.dx = p.dy = 1;
            p.w = kWidth;
            p.h = kHeight;
            p.prec = 8;
        }
        opj_image_t* image = opj_image_create(3, parameters, OPJ_CLRSPC_SRGB);
        image->x1 = kWidth;
        image->y1 = kHeight;
        for (long y = 0; y < kHeight; y++) {
            // Rows are taken from the bottom up: output row 0 reads LmImage row 2999. Component c
            // takes byte 2 − c, so component 0 gets the third byte of each pixel.
            const BYTE* row = picture.GetBits(static_cast<DWORD>(kHeight - 1 - y));
            for (long x = 0; x < kWidth; x++)
                for (int c = 0; c < 3; c++) image->comps[c].data[y * kWidth + x] = row[3 * x + 2 - c];
        }
        opj_cparameters_t settings;
        opj_set_default_encoder_parameters(&settings);
        // One layer with rate-based allocation: tcp_rates[0] = 100 / 10 = 10, a tenth of the raw
        // size, as the codec is asked for through kQuality; tcp_mct turns on the colour transform
        // across the three components.
        settings.tcp_numlayers = 1;
        settings.cp_disto_alloc = 1;
        settings.tcp_rates[0] = 100.0f / kQuality;
        settings.tcp_mct = 1;
        opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
        // A new, empty vector each pass, which MemoryWrite grows as the encoder writes.
        std::vector<BYTE> bytes;
        Memory memory{&bytes};
        opj_stream_t* stream = MemoryStream(memory, false);
        if (!opj_setup_encoder(codec, &settings, image) || !opj_start_compress(codec, image, stream) ||
            !opj_encode(codec, stream) || !opj_end_compress(codec, stream))
            std::abort();
        opj_stream_destroy(stream);
        opj_destroy_codec(codec);
        opj_image_destroy(image);
    }
    CountPixelBytes(state);
}

// ---- The codec -----------------------------------------------------------------------------------

void Decode(benchmark::State& state, const std::vector<BYTE>& file)
{
    for (auto _ : state) {
        LmImage image;
        // The format is left unknown so Decode detects it from the bytes; the const_cast is there
        // because Decode takes a non-const pointer.
        if (!image.Decode(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()), LMIMAGE_FORMAT_UNKNOWN))
            std::abort();
        benchmark::DoNotOptimize(image.GetBits());
    }
    CountPixelBytes(state);
}

void Encode(benchmark::State& state, DWORD type)
{
    // Each pass encodes, copies into a vector and frees it; DoNotOptimize keeps the result live.
    for (auto _ : state) benchmark::DoNotOptimize(EncodeAs(TheSample().image, type));
    CountPixelBytes(state);
}

void BM_Jp2Decode(benchmark::State& state) { Decode(state, TheSample().jp2); }
void BM_Jp2Encode(benchmark::State& state) { Encode(state, LMIMAGE_FORMAT_JP2); }
void BM_PnmDecode(benchmark::State& state) { Decode(state, TheSample().ppm); }
void BM_PnmEncode(benchmark::State& state) { Encode(state, LMIMAGE_FORMAT_PNM); }

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<BYTE>& source = TheSample().ppm;
    for (auto _ : state) {
        // A new vector each pass, so memcpy pays for its allocation as the decoders do for theirs.
        std::vector<BYTE> copy(TheSample().PixelBytes());
        // Copies the last PixelBytes bytes of the PPM file, the pixel data after the P6 header.
        std::memcpy(copy.data(), source.data() + source.size() - copy.size(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
    CountPixelBytes(state);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmEncode)->Unit(benchmark::kMillisecond);
// JPEG-2000 passes are slow, so the counts are fixed, and each codec runs as many times as its
// direct OpenJPEG pair.
BENCHMARK(BM_OpenJpegDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Jp2Decode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenJpegEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Jp2Encode)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the run with 1 before any benchmark.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double memcpy = reporter.RealTime("BM_Memcpy");
    for (const char* op : {"Decode", "Encode"}) {
        const double pnm = reporter.RealTime(std::string("BM_Pnm") + op);
        // A time ratio: memcpy at 10 ms against PNM at 12.5 ms prints 0.80.
        if (memcpy > 0 && pnm > 0) std::printf("PNM %s: %.2f of memcpy's speed; goal: near 1\n", op, memcpy / pnm);
        const double ours = reporter.RealTime(std::string("BM_Jp2") + op);
        const double openjpeg = reporter.RealTime(std::string("BM_OpenJpeg") + op);
        if (ours > 0 && openjpeg > 0)
            std::printf("JP2 %s: %+.1f %% over OpenJPEG alone; goal: at most +10 %%\n", op, 100 * (ours / openjpeg - 1));
    }
    return 0;
}
