// JP2 files and JPEG 2000 code streams for the JPEG-2000 family codec, through OpenJPEG working
// on the caller's LmFile by its stream callbacks. OpenJPEG's error messages become the reason of
// a failure; its warnings and notes are dropped.
#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

#include "formats/decode_guard.h"
#include "formats/jas_picture.h"
#include "lmimage.h"

namespace lm::jas {

namespace {

constexpr OPJ_SIZE_T kStreamChunk = 1 << 20;
constexpr OPJ_SIZE_T kStreamFailed = static_cast<OPJ_SIZE_T>(-1);
constexpr OPJ_UINT32 kMaxPrecision = 31;
// Declared sizes are checked against the stored bytes at this ratio of samples per stored byte.
// JPEG 2000 marks an empty code block with a bit: opj_compress stores a flat 4000 x 3000 colour
// picture in about 200 bytes (175000 samples per byte), so the bound is generous.
constexpr uint64_t kMaxCompressionRatio = 1 << 18;
// The rate (compressed size as a fraction of the raw size) written for quality 0.
constexpr double kLowestRate = 0.001;
constexpr OPJ_UINT32 kDefaultResolutions = 6;

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// Where OpenJPEG's stream lives: offsets it seeks to count from where the picture starts.
struct StreamPlace {
    LmFile* file;
    long start;
};

OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T count, void* user)
{
    const size_t read = static_cast<StreamPlace*>(user)->file->Read(buffer, 1, count);
    return read > 0 ? read : kStreamFailed;
}

OPJ_SIZE_T WriteBytes(void* buffer, OPJ_SIZE_T count, void* user)
{
    const size_t written = static_cast<StreamPlace*>(user)->file->Write(buffer, 1, count);
    return written == count ? written : kStreamFailed;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void* user)
{
    return static_cast<StreamPlace*>(user)->file->Seek(static_cast<long>(count), SEEK_CUR) ? count : -1;
}

OPJ_BOOL SeekTo(OPJ_OFF_T offset, void* user)
{
    const auto* place = static_cast<StreamPlace*>(user);
    return place->file->Seek(place->start + static_cast<long>(offset), SEEK_SET);
}

StreamPtr OpenStream(StreamPlace& place, bool reading, uint64_t length)
{
    StreamPtr stream(opj_stream_create(kStreamChunk, reading));
    if (!stream) return stream;
    opj_stream_set_user_data(stream.get(), &place, nullptr);
    if (reading) {
        opj_stream_set_read_function(stream.get(), ReadBytes);
        opj_stream_set_user_data_length(stream.get(), length);
    } else {
        opj_stream_set_write_function(stream.get(), WriteBytes);
    }
    opj_stream_set_skip_function(stream.get(), SkipBytes);
    opj_stream_set_seek_function(stream.get(), SeekTo);
    return stream;
}

// Keeps OpenJPEG's first error message, without its line break.
void KeepFirstError(const char* message, void* user)
{
    auto* text = static_cast<std::string*>(user);
    if (!text->empty()) return;
    *text = message;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
}

void Ignore(const char*, void*) {}

CodecPtr OpenCodec(DWORD format, bool decoding, std::string& messages)
{
    const OPJ_CODEC_FORMAT kind = format == LMIMAGE_FORMAT_JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
    CodecPtr codec(decoding ? opj_create_decompress(kind) : opj_create_compress(kind));
    if (!codec) return codec;
    opj_set_error_handler(codec.get(), KeepFirstError, &messages);
    opj_set_warning_handler(codec.get(), Ignore, nullptr);
    opj_set_info_handler(codec.get(), Ignore, nullptr);
    return codec;
}

bool Failed(const std::string& messages, const char* fallback, std::string& error)
{
    error = messages.empty() ? fallback : messages;
    return false;
}

OPJ_UINT32 CeilDiv(OPJ_UINT32 a, OPJ_UINT32 b) { return static_cast<OPJ_UINT32>((uint64_t{a} + b - 1) / b); }

// Describes the components (without samples) in picture.
bool DescribeComponents(const opj_image_t& image, Picture& picture, std::string& error)
{
    for (OPJ_UINT32 c = 0; c < image.numcomps; c++) {
        const opj_image_comp_t& component = image.comps[c];
        if (component.dx == 0 || component.dy == 0 || component.prec == 0 || component.prec > kMaxPrecision)
            return error = "unsupported component sampling or precision", false;
        const OPJ_UINT32 width = CeilDiv(image.x1, component.dx) - CeilDiv(image.x0, component.dx);
        const OPJ_UINT32 height = CeilDiv(image.y1, component.dy) - CeilDiv(image.y0, component.dy);
        picture.AddComponent(width, height, static_cast<int>(component.prec), component.sgnd != 0, true);
    }
    return true;
}

// Checks the size every component declares before OpenJPEG allocates for it.
bool AcceptDeclaredSizes(Picture& picture, uint64_t stored, std::string& error)
{
    uint64_t samples = 0;
    for (const Component& component : picture.components) samples += uint64_t{component.width} * component.height;
    for (const Component& component : picture.components)
        if (!AcceptComponentSize(picture, stored, component.width, component.height, samples, kMaxCompressionRatio, error))
            return false;
    return true;
}

}  // namespace

bool ReadJpeg2000(LmFile* stream, bool headerOnly, Picture& picture, std::string& error)
{
    std::string messages;
    const CodecPtr codec = OpenCodec(picture.format, true, messages);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!codec || !opj_setup_decoder(codec.get(), &parameters))
        return Failed(messages, "cannot start the JPEG 2000 decoder", error);

    StreamPlace place{stream, stream->Tell()};
    const uint64_t stored = lm::BytesLeft(stream);
    const StreamPtr input = OpenStream(place, true, stored);
    opj_image_t* header = nullptr;
    const bool headerRead = input && opj_read_header(input.get(), codec.get(), &header);
    ImagePtr image(header);
    if (!headerRead || !image) return Failed(messages, "cannot read the JPEG 2000 header", error);
    // Too many components are reported by the caller, which sees them without samples.
    constexpr OPJ_UINT32 kMostComponentsDecoded = 64;
    if (image->numcomps > kMostComponentsDecoded) {
        picture.components.resize(image->numcomps);
        return true;
    }
    if (!DescribeComponents(*image, picture, error)) return false;
    if (headerOnly) return true;
    if (!AcceptDeclaredSizes(picture, stored, error)) return false;

    if (!opj_decode(codec.get(), input.get(), image.get()) || !opj_end_decompress(codec.get(), input.get()))
        return Failed(messages, "cannot decode the JPEG 2000 data", error);
    for (OPJ_UINT32 c = 0; c < image->numcomps; c++) {
        const opj_image_comp_t& decoded = image->comps[c];
        Component& component = picture.components[c];
        if (!decoded.data || decoded.w != component.width || decoded.h != component.height)
            return error = "the decoded components do not match the header", false;
        component.samples = decoded.data;
    }
    picture.decoderOwned = std::shared_ptr<opj_image_t>(image.release(), ImageDeleter{});
    return true;
}

bool WriteJpeg2000(LmFile* stream, const EightBitPicture& picture, DWORD format, double rate, std::string& error)
{
    const OPJ_UINT32 count = static_cast<OPJ_UINT32>(picture.components);
    std::array<opj_image_cmptparm_t, 3> parameters{};
    for (OPJ_UINT32 c = 0; c < count; c++) {
        parameters[c].dx = 1;
        parameters[c].dy = 1;
        parameters[c].w = picture.width;
        parameters[c].h = picture.height;
        parameters[c].prec = 8;
    }
    ImagePtr image(opj_image_create(count, parameters.data(), count == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!image) return error = "cannot allocate memory", false;
    image->x1 = picture.width;
    image->y1 = picture.height;
    // The components are filled straight from the image's rows.
    ForEachRowBlock(picture, [&](const BYTE* rows, DWORD first, DWORD rowCount) {
        const size_t start = size_t{first} * picture.width;
        const size_t pixels = size_t{rowCount} * picture.width;
        for (OPJ_UINT32 c = 0; c < count; c++) {
            OPJ_INT32* out = image->comps[c].data + start;
            const BYTE* in = rows + c;
            for (size_t i = 0; i < pixels; i++, in += count) out[i] = *in;
        }
        return true;
    });

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.cp_disto_alloc = 1;
    // OpenJPEG takes the compression ratio; 0 asks for a lossless stream.
    settings.tcp_rates[0] = rate >= 1.0 ? 0.0f : static_cast<float>(1.0 / std::max(rate, kLowestRate));
    settings.tcp_mct = count == 3 ? 1 : 0;
    // Each further resolution level halves the picture; the smallest must keep a pixel.
    const OPJ_UINT32 shorter = std::min(picture.width, picture.height);
    settings.numresolution = static_cast<int>(std::min(kDefaultResolutions, static_cast<OPJ_UINT32>(std::bit_width(shorter))));

    std::string messages;
    const CodecPtr codec = OpenCodec(format, false, messages);
    if (!codec || !opj_setup_encoder(codec.get(), &settings, image.get()))
        return Failed(messages, "cannot start the JPEG 2000 encoder", error);
    StreamPlace place{stream, stream->Tell()};
    const StreamPtr output = OpenStream(place, false, 0);
    const bool encoded = output && opj_start_compress(codec.get(), image.get(), output.get()) &&
                         opj_encode(codec.get(), output.get()) && opj_end_compress(codec.get(), output.get());
    if (!encoded) return Failed(messages, "cannot encode the JPEG 2000 data", error);
    return true;
}

}  // namespace lm::jas
