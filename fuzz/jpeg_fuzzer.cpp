// libFuzzer target of the JPEG codec and its EXIF reader: reads the input's header, decodes it
// from memory with one of several reading options (the EXIF block included) and saves the result
// again, carrying the EXIF block; the EXIF reader also walks the input in image mode and writes it
// back. Inputs whose header declares more than a million pixels are skipped after the header read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/exif.h"
#include "formats/jpg.h"
#include "header_budget.h"
#include "lmimage.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t{1} << 20;

struct ReadOptions {
    DWORD options;
    BYTE scale;
};

constexpr ReadOptions kReadOptions[] = {
    {0, 1},
    {LmImageJPG::DECODE_GRAYSCALE, 1},
    {LmImageJPG::DECODE_QUANTIZE, 2},
    {LmImageJPG::DECODE_QUANTIZE | LmImageJPG::DECODE_ONEPASS | LmImageJPG::DECODE_DITHER, 1},
    {LmImageJPG::DECODE_NOSMOOTH, 4},
    {LmImageJPG::DECODE_GRAYSCALE | LmImageJPG::DECODE_QUANTIZE, 8},
};

// A JPEG file is saved with the coding options the reading options are paired with.
constexpr DWORD kWriteOptions[] = {
    0,
    LmImageJPG::ENCODE_PROGRESSIVE,
    LmImageJPG::ENCODE_OPTIMIZE | LmImageJPG::ENCODE_GRAYSCALE,
    LmImageJPG::ENCODE_ARITHMETIC,
    LmImageJPG::ENCODE_BASELINE | LmImageJPG::ENCODE_SMOOTHING,
    LmImageJPG::ENCODE_PROGRESSIVE | LmImageJPG::ENCODE_ARITHMETIC,
};

void RewriteWithExifReader(BYTE* bytes, size_t size)
{
    LmImageJPG::tag_ExifInfo record{};
    LmImageJPG::LmExifInfo reader(&record);
    LmMemFile in(bytes, static_cast<DWORD>(size));
    if (!reader.DecodeExif(&in, LmImageJPG::LmExifInfo::EXIF_READ_EXIF | LmImageJPG::LmExifInfo::EXIF_READ_IMAGE)) {
        return;
    }
    LmMemFile out;
    if (out.Open()) reader.EncodeExif(&out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX) return 0;
    BYTE* bytes = const_cast<BYTE*>(data);

    // The segment walk does not depend on the image size: every input goes through it.
    RewriteWithExifReader(bytes, size);

    const size_t variant = size % (sizeof(kReadOptions) / sizeof(kReadOptions[0]));
    LmImageJPG jpg;
    jpg.SetCodecOption(kReadOptions[variant].options | kWriteOptions[variant], LMIMAGE_FORMAT_JPG);
    jpg.SetJpegScale(kReadOptions[variant].scale);
    jpg.SetJpegQuality(BYTE(16 + size % 200));
    jpg.m_nDither = static_cast<int>(size % 3);
    jpg.m_nSmoothing = static_cast<int>(size % 101);
    if (!HeaderWithinBudget(jpg, data, size, LMIMAGE_FORMAT_JPG, kMaxPixels)) return 0;
    LmMemFile in(bytes, static_cast<DWORD>(size));
    if (!jpg.Decode(&in)) return 0;

    LmMemFile out;
    if (!out.Open()) return 0;
    // A decoded image is always writable: colour, grey ramp, or a quantised palette (refused
    // with its message).
    if (!jpg.Encode(&out) && !jpg.IsIndexed()) std::abort();
    return 0;
}
