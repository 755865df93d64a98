// libFuzzer target of the PNG codec: reads the input's header, decodes it from memory as a PNG and
// encodes a decoded image again, plain and interlaced. Inputs whose header declares more than a
// few million pixels are skipped after the header read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "header_budget.h"
#include "lmimage.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t{4} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX) return 0;
    LmImage image;
    if (!HeaderWithinBudget(image, data, size, LMIMAGE_FORMAT_PNG, kMaxPixels)) return 0;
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
