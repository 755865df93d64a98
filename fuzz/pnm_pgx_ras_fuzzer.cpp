// libFuzzer target of the project's own readers in the JPEG-2000 family codec (PNM, PGX and Sun
// raster; the content decides): decodes the input, writes a decoded image again in the format it
// came in (grey as PGX when it came as PGX) and reads that back. Inputs whose header declares
// more than four million pixels are skipped after the header read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/jas.h"
#include "header_budget.h"
#include "lmimage.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t{4} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // JPEG 2000 inputs go to their own target.
    if (size < 2 || size > UINT32_MAX || !(data[0] == 'P' || data[0] == 0x59)) return 0;
    LmImage image;
    if (!HeaderWithinBudget(image, data, size, LMIMAGE_FORMAT_PNM, kMaxPixels)) return 0;
    LmImageJAS codec;
    LmMemFile input(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    if (!codec.Decode(&input, LMIMAGE_FORMAT_PNM)) return 0;
    const DWORD format = codec.GetType() == LMIMAGE_FORMAT_PGX && codec.GetBpp() == 24 ? LMIMAGE_FORMAT_PNM : codec.GetType();
    LmMemFile output;
    output.Open();
    if (!codec.Encode(&output, format)) std::abort();
    output.Seek(0, SEEK_SET);
    LmImageJAS again;
    if (!again.Decode(&output, format)) std::abort();
    return 0;
}
