// The fuzzers' early exit: an input whose header declares a large image is skipped so that every
// run stays fast. The library's header read decides, so the fuzzers parse no header of their own;
// the decoders' own size limits are covered by the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lmimage.h"

// True when the input's header, read as format with settings' frame and codec options, can be
// read and declares at most maxPixels pixels. An input whose header cannot be read fails the
// decode in the same place, so it is skipped too.
inline bool HeaderWithinBudget(LmImage& settings, const uint8_t* data, size_t size, DWORD format, uint64_t maxPixels)
{
    LmMemFile stream(const_cast<BYTE*>(data), static_cast<DWORD>(size));
    LmImage::HeaderInfo header{};
    return settings.ReadHeader(&stream, format, header) && uint64_t{header.width} * header.height <= maxPixels;
}
