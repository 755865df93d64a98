// libFuzzer target of the BMP codec: decodes the input from memory as a BMP (in full and in the
// dimensions-only mode) and encodes a decoded image again. Inputs whose header declares more than
// a few million pixels are skipped so that every run stays fast; the decoder's own size limits
// are covered by the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lmimage.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t{4} << 20;

uint32_t Le(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

// Width times height as the info header states them, at offset 14 behind a "BM" file header or
// at 0 for a bare DIB; 0 when the header is not there.
uint64_t DeclaredPixels(const uint8_t* data, size_t size)
{
    const size_t at = size >= 2 && data[0] == 'B' && data[1] == 'M' ? 14 : 0;
    if (size < at + 12) return 0;
    const bool core = Le(data + at, 4) == 12;
    const int64_t width = core ? Le(data + at + 4, 2) : static_cast<int32_t>(Le(data + at + 4, 4));
    const int64_t height = core ? Le(data + at + 6, 2) : static_cast<int32_t>(Le(data + at + 8, 4));
    return static_cast<uint64_t>(std::llabs(width)) * static_cast<uint64_t>(std::llabs(height));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX || DeclaredPixels(data, size) > kMaxPixels) return 0;
    BYTE* bytes = const_cast<BYTE*>(data);

    LmImage dimensions;
    dimensions.SetEscape(-1);
    dimensions.Decode(bytes, static_cast<DWORD>(size), LMIMAGE_FORMAT_BMP);

    LmImage image;
    if (!image.Decode(bytes, static_cast<DWORD>(size), LMIMAGE_FORMAT_BMP)) return 0;
    BYTE* out = nullptr;
    long written = 0;
    if (!image.Encode(out, written, LMIMAGE_FORMAT_BMP)) std::abort();
    LmImage::FreeMemory(out);
    return 0;
}
