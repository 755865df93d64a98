// Helpers shared by the library's own sources; not part of the public interface.
#pragma once

#include <cstdint>

#include "lmtypes.h"

namespace lm {

// Bytes in one stored row: rows are padded to a multiple of 4 bytes.
inline uint64_t RowStride(uint64_t width, uint64_t bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

inline BYTE GrayLevel(BYTE red, BYTE green, BYTE blue)
{
    return static_cast<BYTE>((306 * red + 601 * green + 117 * blue) >> 10);
}

inline BYTE GrayLevel(const RGBQUAD& c) { return GrayLevel(c.rgbRed, c.rgbGreen, c.rgbBlue); }

}  // namespace lm
