// The body the fuzzers of the simpler codecs share: an input whose header stays within the budget
// is decoded from memory; a decoded image must encode in the same format and decode again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "header_budget.h"
#include "lmimage.h"

inline constexpr uint64_t kFuzzMaxPixels = uint64_t{4} << 20;

inline int DecodeAndRoundTrip(const uint8_t* data, size_t size, DWORD format, long frame = 0)
{
    if (size > UINT32_MAX) return 0;
    LmImage image;
    image.SetFrame(frame);
    if (!HeaderWithinBudget(image, data, size, format, kFuzzMaxPixels)) return 0;
    if (!image.Decode(const_cast<BYTE*>(data), static_cast<DWORD>(size), format)) return 0;
    BYTE* out = nullptr;
    long written = 0;
    if (!image.Encode(out, written, format)) std::abort();
    LmImage again;
    if (!again.Decode(out, static_cast<DWORD>(written), format)) std::abort();
    LmImage::FreeMemory(out);
    return 0;
}
