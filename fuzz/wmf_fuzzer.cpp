// libFuzzer target of the metafile player: reads the input's header through the dispatcher, then
// plays it as a placeable WMF or an EMF onto a small forced raster, so that every run spends its
// time in the record decoders and the drawing rather than in filling a large picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/wmf.h"
#include "lmimage.h"

namespace {

constexpr long kWidth = 97;
constexpr long kHeight = 61;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX) return 0;
    BYTE* bytes = const_cast<BYTE*>(data);
    {
        LmMemFile stream(bytes, static_cast<DWORD>(size));
        LmImage settings;
        LmImage::HeaderInfo header{};
        settings.ReadHeader(&stream, LMIMAGE_FORMAT_WMF, header);
    }
    LmMemFile stream(bytes, static_cast<DWORD>(size));
    LmImageWMF codec;
    if (!codec.Decode(&stream, kWidth, kHeight)) return 0;
    if (codec.GetWidth() != kWidth || codec.GetHeight() != kHeight) std::abort();
    return 0;
}
