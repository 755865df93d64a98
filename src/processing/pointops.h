// Building blocks of the recolouring operations (depth changes, colour spaces, channels and
// adjustments): the region an operation visits, byte look-up over whole rows, colour maps over
// the selected pixels of a true-colour image or over a palette, and the in-order row loop that
// error diffusion needs.
#pragma once

#include <cstddef>

#include "lmimage.h"
#include "processing/rowparallel.h"

namespace lm {

// Columns left..right-1 and rows bottom..top-1 that a recolouring operation visits: the
// selection box clipped to the image when the image has a selection, else the whole image.
// With a selection only the pixels SelectionIsInside accepts may change.
struct PixelRegion {
    long left = 0;
    long bottom = 0;
    long right = 0;
    long top = 0;
    bool masked = false;

    bool IsEmpty() const { return left >= right || bottom >= top; }
    long Width() const { return right - left; }
    long Height() const { return top - bottom; }
};

PixelRegion SelectedRegion(LmImage& image);

// Progress and escape words for work that reports no progress and cannot be stopped.
struct UnobservedWords {
    LmSharedWord progress;
    LmSharedWord escape;
};

// Replaces each of count bytes by its entry in a 256-byte table.
void MapBytes(BYTE* bytes, std::size_t count, const BYTE* table);

// Writes the grey level of each of count blue-green-red pixels.
void GreyLevels(const BYTE* bgr, BYTE* grey, std::size_t count);

// Grey level of each palette entry in use; 0 for the indices beyond them.
void PaletteGreyLevels(LmImage& image, BYTE greys[256]);

// Rows that build on the rows before them (error diffusion) run in order on this thread. The
// progress word gets 100 * row / rows before each row and the escape word is checked there.
// Returns false when the escape word stopped the loop.
template <class RowFunction>
bool ForEachRowInOrder(long rows, LmSharedWord& progress, const LmSharedWord& escape,
                       RowFunction&& rowFunction)
{
    for (long y = 0; y < rows; y++) {
        if (escape.load() != 0) return false;
        progress.store(static_cast<int32_t>(y * 100 / rows));
        rowFunction(y);
    }
    return true;
}

// Calls visit(pixel, x, y) for every visited pixel, pixel pointing to its first byte in the row
// (bytesPerPixel is 1 for 8-bit and 3 for 24-bit images). Rows run in parallel, so visit may
// only touch its own pixel (and that pixel's alpha). These loops cannot be stopped.
template <class Visit>
void ForEachSelectedPixel(LmImage& image, int bytesPerPixel, LmSharedWord& progress, Visit&& visit)
{
    const PixelRegion region = SelectedRegion(image);
    if (region.IsEmpty()) return;
    UnobservedWords unstoppable;
    ForEachRow(region.bottom, region.top, static_cast<std::size_t>(bytesPerPixel) * region.Width(),
               progress, unstoppable.escape, [&](long y) {
                   BYTE* p = image.GetBits(static_cast<DWORD>(y)) + bytesPerPixel * region.left;
                   for (long x = region.left; x < region.right; x++, p += bytesPerPixel) {
                       if (!region.masked || image.SelectionIsInside(x, y)) visit(p, x, y);
                   }
               });
}

// Calls map(RGBQUAD&) for every visited pixel of a true-colour image (reserved byte 0) and
// stores the blue, green and red it leaves; the alpha plane is not touched.
template <class ColorMap>
void MapSelectedColors(LmImage& image, LmSharedWord& progress, ColorMap&& map)
{
    ForEachSelectedPixel(image, 3, progress, [&](BYTE* p, long, long) {
        RGBQUAD c{p[0], p[1], p[2], 0};
        map(c);
        p[0] = c.rgbBlue;
        p[1] = c.rgbGreen;
        p[2] = c.rgbRed;
    });
}

// Calls map(RGBQUAD&) for each palette entry in use and stores all four bytes it leaves.
template <class ColorMap>
void MapPaletteColors(LmImage& image, ColorMap&& map)
{
    const RGBQUAD* palette = image.GetPalette();
    if (!palette) return;
    for (DWORD i = 0; i < image.GetNumColors() && i < 256; i++) {
        RGBQUAD c = palette[i];
        map(c);
        image.SetPaletteColor(static_cast<BYTE>(i), c);  // also forgets the nearest-colour cache
    }
}

}  // namespace lm
