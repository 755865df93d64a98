// libFuzzer target of the BMP codec: reads the input's header (the decoder's dimensions-only mode),
// decodes it from memory as a BMP and encodes a decoded image again. Inputs whose header declares
// more than a few million pixels are skipped after the header read.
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
    BYTE* bytes = const_cast<BYTE*>(data);

    LmImage image;
    if (!HeaderWithinBudget(image, data, size, LMIMAGE_FORMAT_BMP, kMaxPixels)) return 0;
    if (!image.Decode(bytes, static_cast<DWORD>(size), LMIMAGE_FORMAT_BMP)) return 0;
    BYTE* out = nullptr;
    long written = 0;
    if (!image.Encode(out, written, LMIMAGE_FORMAT_BMP)) std::abort();
    LmImage::FreeMemory(out);
    return 0;
}
