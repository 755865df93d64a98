// The alpha channel of LmImage: the one-byte-per-pixel opacity plane, the alpha bytes of the
// palette, the overall opacity alphaMax, compositing the image over its background colour
// (AlphaStrip) and turning alpha into a grey image (AlphaSplit, AlphaPaletteSplit).
//
// A ghost shares its owner's plane: it may read and write the values, but every operation that
// would allocate, free or replace the plane leaves a ghost alone, so that the owner never ends up
// holding a freed or a leaked block.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/lmimage_internal.h"
#include "lmimage.h"

namespace {

BYTE Composite(BYTE background, BYTE pixel, unsigned opacity)
{
    return static_cast<BYTE>((background * (255u - opacity) + pixel * opacity) / 255u);
}

RGBQUAD Composite(const RGBQUAD& background, const RGBQUAD& pixel, unsigned opacity)
{
    RGBQUAD c = pixel;
    c.rgbBlue = Composite(background.rgbBlue, pixel.rgbBlue, opacity);
    c.rgbGreen = Composite(background.rgbGreen, pixel.rgbGreen, opacity);
    c.rgbRed = Composite(background.rgbRed, pixel.rgbRed, opacity);
    return c;
}

}  // namespace

bool lm::TransferPlaneAsGrey(const BYTE* plane, DWORD width, DWORD height, LmImage* dest)
{
    if (!plane || !dest) return false;
    LmImage grey;
    if (!grey.Create(width, height, 8, LMIMAGE_FORMAT_UNKNOWN)) return false;
    for (DWORD y = 0; y < height; y++) {
        std::memcpy(grey.GetBits(y), plane + static_cast<size_t>(y) * width, width);
    }
    grey.SetGrayPalette();
    return dest->Transfer(grey);
}

// ---- The plane ---------------------------------------------------------------------------------

void LmImage::AlphaCreate()
{
    if (pAlpha || info.pGhost) return;
    pAlpha = lm::NewPlane(PlaneSize(), 255);
}

void LmImage::AlphaDelete()
{
    if (info.pGhost) return;
    std::free(pAlpha);
    pAlpha = nullptr;
}

bool LmImage::AlphaIsValid() const { return pAlpha != nullptr; }

void LmImage::AlphaClear() { AlphaSet(BYTE{0}); }

void LmImage::AlphaSet(BYTE level)
{
    if (pAlpha) std::memset(pAlpha, level, PlaneSize());
}

void LmImage::AlphaSet(long x, long y, BYTE level)
{
    if (BYTE* value = AlphaGetPointer(x, y)) *value = level;
}

BYTE LmImage::AlphaGet(long x, long y)
{
    const BYTE* value = AlphaGetPointer(x, y);
    return value ? *value : 0;
}

BYTE LmImage::BlindAlphaGet(long x, long y)
{
    return pAlpha[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(head.biWidth)];
}

BYTE* LmImage::AlphaGetPointer(long x, long y)
{
    if (!pAlpha || !pDib || !IsInside(x, y)) return nullptr;
    return pAlpha + static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(head.biWidth);
}

void LmImage::AlphaInvert()
{
    if (!pAlpha) return;
    const size_t size = PlaneSize();
    for (size_t i = 0; i < size; i++) pAlpha[i] = static_cast<BYTE>(255 - pAlpha[i]);
}

// Flip and mirror rearrange the plane in place: no second block is needed, so they cannot run out
// of memory, and the block a ghost shares with its owner stays where it is.
bool LmImage::AlphaFlip()
{
    if (!pAlpha || !pDib) return false;
    const size_t width = static_cast<size_t>(head.biWidth);
    BYTE* low = pAlpha;
    BYTE* high = pAlpha + (static_cast<size_t>(head.biHeight) - 1) * width;
    for (; low < high; low += width, high -= width) std::swap_ranges(low, low + width, high);
    return true;
}

bool LmImage::AlphaMirror()
{
    if (!pAlpha || !pDib) return false;
    const size_t width = static_cast<size_t>(head.biWidth);
    BYTE* const end = pAlpha + PlaneSize();
    for (BYTE* row = pAlpha; row < end; row += width) std::reverse(row, row + width);
    return true;
}

bool LmImage::AlphaCopy(LmImage& from)
{
    if (!from.pAlpha || from.GetWidth() != GetWidth() || from.GetHeight() != GetHeight()) return false;
    if (!lm::EnsurePlane(pAlpha, PlaneSize(), info.pGhost != nullptr)) return false;
    if (pAlpha != from.pAlpha) std::memcpy(pAlpha, from.pAlpha, PlaneSize());
    info.nAlphaMax = from.info.nAlphaMax;
    return true;
}

bool LmImage::AlphaSet(LmImage& from)
{
    if (!from.IsGrayScale() || from.GetWidth() != GetWidth() || from.GetHeight() != GetHeight()) {
        return false;
    }
    if (!from.pDib || !lm::EnsurePlane(pAlpha, PlaneSize(), info.pGhost != nullptr)) return false;

    const size_t width = GetWidth();
    for (DWORD y = 0; y < GetHeight(); y++) {
        BYTE* row = pAlpha + y * width;
        if (from.GetBpp() == 8) {
            std::memcpy(row, from.GetBits(y), width);
        } else {
            // Rows of 1- and 4-bit sources are shorter than width bytes: read them pixel by pixel.
            for (size_t x = 0; x < width; x++) {
                row[x] = from.BlindGetPixelIndex(static_cast<long>(x), static_cast<long>(y));
            }
        }
    }
    return true;
}

BYTE LmImage::AlphaGetMax() const { return info.nAlphaMax; }

void LmImage::AlphaSetMax(BYTE nAlphaMax) { info.nAlphaMax = nAlphaMax; }

// ---- Palette alpha -----------------------------------------------------------------------------

void LmImage::AlphaPaletteEnable(bool enable) { info.bAlphaPaletteEnabled = enable; }

bool LmImage::AlphaPaletteIsEnabled() const { return info.bAlphaPaletteEnabled; }

bool LmImage::AlphaPaletteIsValid()
{
    const RGBQUAD* palette = GetPalette();
    if (!palette) return false;
    return std::any_of(palette, palette + GetNumColors(), [](const RGBQUAD& c) { return c.rgbReserved != 0; });
}

void LmImage::AlphaPaletteClear()
{
    RGBQUAD* palette = GetPalette();
    if (!palette) return;
    for (DWORD i = 0; i < GetNumColors(); i++) palette[i].rgbReserved = 0;
    InvalidateNearestCache();
}

// ---- Conversions -------------------------------------------------------------------------------

void LmImage::AlphaStrip()
{
    // Stripping ends with a new plane-less storage, which a ghost cannot give its owner.
    if (!pDib || info.pGhost) return;
    const bool paletteAlpha = AlphaPaletteIsValid();
    if (!pAlpha && !paletteAlpha) return;

    const RGBQUAD background = info.nBkgndColor;
    const DWORD width = GetWidth();
    const DWORD height = GetHeight();
    auto opacityAt = [&](DWORD x, DWORD y) -> unsigned {
        const size_t at = static_cast<size_t>(y) * width + x;
        return pAlpha ? pAlpha[at] * unsigned{info.nAlphaMax} / 255u : info.nAlphaMax;
    };

    if (!IsIndexed()) {
        for (DWORD y = 0; y < height; y++) {
            BYTE* pixel = GetBits(y);
            for (DWORD x = 0; x < width; x++, pixel += 3) {
                const unsigned a = opacityAt(x, y);
                pixel[0] = Composite(background.rgbBlue, pixel[0], a);
                pixel[1] = Composite(background.rgbGreen, pixel[1], a);
                pixel[2] = Composite(background.rgbRed, pixel[2], a);
            }
        }
        AlphaDelete();
        return;
    }

    LmImage flat;
    if (!flat.Create(width, height, 24, LMIMAGE_FORMAT_UNKNOWN)) return;
    const RGBQUAD* palette = GetPalette();
    for (DWORD y = 0; y < height; y++) {
        BYTE* out = flat.GetBits(y);
        for (DWORD x = 0; x < width; x++, out += 3) {
            const RGBQUAD entry = palette[BlindGetPixelIndex(x, y)];
            unsigned a = opacityAt(x, y);
            if (paletteAlpha) a = a * entry.rgbReserved / 255u;
            const RGBQUAD c = Composite(background, entry, a);
            out[0] = c.rgbBlue;
            out[1] = c.rgbGreen;
            out[2] = c.rgbRed;
        }
    }
    Transfer(flat);
}

bool LmImage::AlphaSplit(LmImage* dest)
{
    if (!pAlpha || !pDib) return false;
    return lm::TransferPlaneAsGrey(pAlpha, GetWidth(), GetHeight(), dest);
}

bool LmImage::AlphaPaletteSplit(LmImage* dest)
{
    if (!dest || !AlphaPaletteIsValid()) return false;
    BYTE* plane = lm::NewPlane(PlaneSize(), 0);
    if (!plane) return false;
    const RGBQUAD* palette = GetPalette();
    const DWORD width = GetWidth();
    for (DWORD y = 0; y < GetHeight(); y++) {
        for (DWORD x = 0; x < width; x++) {
            plane[static_cast<size_t>(y) * width + x] = palette[BlindGetPixelIndex(x, y)].rgbReserved;
        }
    }
    const bool moved = lm::TransferPlaneAsGrey(plane, width, GetHeight(), dest);
    std::free(plane);
    return moved;
}
