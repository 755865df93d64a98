// libFuzzer target of the PNG codec: decodes the input from memory as a PNG and encodes a decoded
// image again, plain and interlaced. Inputs whose header declares more than a few million pixels
// are skipped so that every run stays fast; the decoder's own size limits are covered by the
// tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lmimage.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t{4} << 20;

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Width times height of the IHDR chunk that follows the signature; 0 when it is not there.
uint64_t DeclaredPixels(const uint8_t* data, size_t size)
{
    if (size < 24) return 0;
    return uint64_t{Be32(data + 16)} * Be32(data + 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX || DeclaredPixels(data, size) > kMaxPixels) return 0;
    LmImage image;
    if (!image.Decode(const_cast<BYTE*>(data), static_cast<DWORD>(size), LMIMAGE_FORMAT_PNG)) return 0;
    for (DWORD interlace : {0u, 1u}) {
        image.SetCodecOption(interlace, LMIMAGE_FORMAT_PNG);
        BYTE* out = nullptr;
        long written = 0;
        if (!image.Encode(out, written, LMIMAGE_FORMAT_PNG)) std::abort();
        LmImage again;
        if (!again.Decode(out, static_cast<DWORD>(written), LMIMAGE_FORMAT_PNG)) std::abort();
        LmImage::FreeMemory(out);
    }
    return 0;
}
