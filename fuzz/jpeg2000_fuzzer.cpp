// libFuzzer target of the JPEG 2000 road of the JPEG-2000 family codec: reads the input's header
// and decodes it as a JP2 file or code stream (the content decides) through OpenJPEG, then writes
// a decoded image as a lossless code stream and reads that again. Inputs whose header declares
// more than a million pixels are skipped after the header read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/jas.h"
#include "header_budget.h"
#include "lmimage.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Only the two JPEG 2000 forms; the other formats of the codec have a target of their own.
    if (size < 4 || size > UINT32_MAX || !(data[0] == 0xFF || data[0] == 0)) return 0;
    LmImage image;
    if (!HeaderWithinBudget(image, data, size, LMIMAGE_FORMAT_JPC, kMaxPixels)) return 0;
    LmImageJAS codec;
    LmMemFile input(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    if (!codec.Decode(&input, LMIMAGE_FORMAT_JPC)) return 0;
    codec.SetJpegQuality(100);
    LmMemFile output;
    output.Open();
    if (!codec.Encode(&output, LMIMAGE_FORMAT_JPC)) std::abort();
    output.Seek(0, SEEK_SET);
    LmImageJAS again;
    if (!again.Decode(&output, LMIMAGE_FORMAT_JPC)) std::abort();
    return 0;
}
