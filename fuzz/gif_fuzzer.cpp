// libFuzzer target of the GIF codec: reads the header, decodes every frame of the input from
// memory (composition, disposal and tiled true-colour files included) and writes the first
// decoded frame again in each of the three code-stream modes, reading each back. Screens of
// more than a few million pixels are skipped so that every run stays fast; the decoder's own
// size limits are covered by the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lmimage.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t{4} << 20;
// Frames decoded per input: each decode composes every frame before it.
constexpr long kMaxFrames = 16;

void WriteAndReadBack(LmImage& image)
{
    for (DWORD mode : {0u, 1u, 2u}) {
        image.SetCodecOption(mode, LMIMAGE_FORMAT_GIF);
        BYTE* out = nullptr;
        long written = 0;
        if (!image.Encode(out, written, LMIMAGE_FORMAT_GIF)) std::abort();
        LmImage again;
        if (!again.Decode(out, static_cast<DWORD>(written), LMIMAGE_FORMAT_GIF)) std::abort();
        LmImage::FreeMemory(out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX) return 0;
    BYTE* bytes = const_cast<BYTE*>(data);
    LmImage settings;
    LmMemFile stream(bytes, static_cast<DWORD>(size));
    LmImage::HeaderInfo header{};
    if (!settings.ReadHeader(&stream, LMIMAGE_FORMAT_GIF, header)) return 0;
    if (uint64_t{header.width} * header.height > kMaxPixels) return 0;
    const long frames = header.frames < kMaxFrames ? header.frames : kMaxFrames;
    for (long frame = 0; frame < frames; ++frame) {
        LmImage image;
        image.SetFrame(frame);
        if (!image.Decode(bytes, static_cast<DWORD>(size), LMIMAGE_FORMAT_GIF)) continue;
        if (frame == 0 && uint64_t{image.GetWidth()} * image.GetHeight() <= (uint64_t{1} << 16)) WriteAndReadBack(image);
    }
    return 0;
}
