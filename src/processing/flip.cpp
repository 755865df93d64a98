// Whole-image flips: Flip turns the picture upside down, Mirror reverses every row. Both work in
// place on every depth, carry the alpha plane along, drop the selection mask and keep the
// palette and the information block.
#include <algorithm>

#include "lmimage.h"

namespace {

// Reverses the order of the pixels of one row whose pixels are `size` whole bytes each.
void ReverseWholeBytePixels(BYTE* row, size_t width, size_t size)
{
    for (size_t left = 0, right = width - 1; left < right; left++, right--) {
        std::swap_ranges(row + left * size, row + (left + 1) * size, row + right * size);
    }
}

}  // namespace

bool LmImage::Flip()
{
    // A ghost must not change the storage it borrows.
    if (!pDib || info.pGhost) return false;
    if (pAlpha && !AlphaFlip()) return false;
    SelectionDelete();

    const size_t stride = info.dwEffWidth;
    for (size_t bottom = 0, top = GetHeight() - 1; bottom < top; bottom++, top--) {
        BYTE* low = info.pImage + bottom * stride;
        std::swap_ranges(low, low + stride, info.pImage + top * stride);
    }
    return true;
}

bool LmImage::Mirror()
{
    if (!pDib || info.pGhost) return false;
    if (pAlpha && !AlphaMirror()) return false;
    SelectionDelete();

    const long width = static_cast<long>(GetWidth());
    for (long y = 0; y < static_cast<long>(GetHeight()); y++) {
        BYTE* row = info.pImage + static_cast<size_t>(y) * info.dwEffWidth;
        if (head.biBitCount >= 8) {
            ReverseWholeBytePixels(row, static_cast<size_t>(width), head.biBitCount / 8);
            continue;
        }
        // Packed 1- and 4-bit pixels are swapped index by index.
        for (long left = 0, right = width - 1; left < right; left++, right--) {
            const BYTE index = BlindGetPixelIndex(left, y);
            BlindSetPixelIndex(left, y, BlindGetPixelIndex(right, y));
            BlindSetPixelIndex(right, y, index);
        }
    }
    return true;
}
