// libFuzzer target of the TIFF codec: reads the page's header, decodes the input from memory
// as a TIFF (the first and the second page) and encodes a decoded image again, losslessly, and
// reads that back. Pages of more than a few million pixels are skipped so that every run stays
// fast; the decoder's own size limits are covered by the tests.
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
    for (long frame : {0L, 1L}) {
        LmImage image;
        image.SetFrame(frame);
        if (!HeaderWithinBudget(image, data, size, LMIMAGE_FORMAT_TIF, kMaxPixels)) return 0;
        if (!image.Decode(bytes, static_cast<DWORD>(size), LMIMAGE_FORMAT_TIF)) continue;
        image.SetCodecOption(image.GetBpp() == 1 ? 4 : 5, LMIMAGE_FORMAT_TIF);
        BYTE* out = nullptr;
        long written = 0;
        if (!image.Encode(out, written, LMIMAGE_FORMAT_TIF)) std::abort();
        LmImage again;
        if (!again.Decode(out, static_cast<DWORD>(written), LMIMAGE_FORMAT_TIF)) std::abort();
        LmImage::FreeMemory(out);
    }
    return 0;
}
