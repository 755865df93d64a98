// Helpers shared by the library's own sources; not part of the public interface.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lmtypes.h"

class LmImage;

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

// A one-byte-per-pixel plane (alpha, selection, work planes) of the given size, every byte set to
// fill; null when the size is 0 or the memory is not there. Released with std::free.
inline BYTE* NewPlane(size_t bytes, BYTE fill)
{
    if (bytes == 0) return nullptr;
    BYTE* plane = static_cast<BYTE*>(fill == 0 ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (plane && fill != 0) std::memset(plane, fill, bytes);
    return plane;
}

// Makes sure an image has the plane: allocates one (contents undefined) when it is missing, except
// for a ghost, whose planes belong to another image. False when there is still no plane.
inline bool EnsurePlane(BYTE*& plane, size_t bytes, bool isGhost)
{
    if (plane) return true;
    if (isGhost || bytes == 0) return false;
    plane = static_cast<BYTE*>(std::malloc(bytes));
    return plane != nullptr;
}

// Asks the kernel to back the 2 MB pages that lie wholly inside a large block with huge pages:
// the first writes to a fresh block then fault once per 2 MB instead of once per 4 KB, which is
// most of the cost of filling a big image. Only a hint; small blocks are left alone.
void AdviseHugePages(void* block, size_t bytes);
// The size to allocate for a block of bytes so that all of it can lie in huge pages: large
// blocks are rounded up to whole huge pages.
size_t HugePageBlockSize(size_t bytes);

// Builds an 8-bit grey image (format 0) whose indices are the bytes of a width x height plane and
// moves it into dest; false when dest is null or the image cannot be made or moved.
bool TransferPlaneAsGrey(const BYTE* plane, DWORD width, DWORD height, LmImage* dest);

}  // namespace lm
