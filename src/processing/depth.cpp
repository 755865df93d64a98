// Depth changes that need no colour search: grey, negative, threshold and raising the depth.
// Conversions that produce a new depth build a second image and move it into this one, so a
// failure to allocate it leaves the image as it was.
#include "lmimage.h"
#include "processing/pointops.h"

namespace {

// Palette entry 0 of Threshold's two-colour result, and the transparent colour IncreaseBpp falls
// back to when the background index lies past the palette.
constexpr RGBQUAD kBlack{0, 0, 0, 0};
constexpr RGBQUAD kWhite{255, 255, 255, 0};

}  // namespace

// Grey levels for each palette index come from PaletteGreyLevels. An 8-bit image is remapped in
// place. Any other depth is written into a new 8-bit image that Transfer then moves into this one,
// so a failed allocation leaves this image as it was.
bool LmImage::GrayScale()
{
    if (!pDib) return false;
    const DWORD width = GetWidth();
    const long height = static_cast<long>(GetHeight());
    lm::UnobservedWords quiet;  // converting to grey neither reports progress nor stops

    BYTE greys[256];
    lm::PaletteGreyLevels(*this, greys);
    // A true-colour image has biClrUsed 0 and goes through GreyLevels. Images with a palette look
    // up each pixel's index in greys.
    const bool indexed = head.biClrUsed != 0;
    // The range check keeps greys[] from being read outside its 256 entries when the background
    // index is remapped.
    const bool hasTransIndex = indexed && info.nBkgndIndex >= 0 && info.nBkgndIndex < 256;

    if (head.biBitCount == 8) {
        // Indices become grey levels in place; the palette then becomes the identity ramp.
        lm::ForEachRow(0, height, width, quiet.progress, quiet.escape, [&](long y) {
            lm::MapBytes(GetBits(static_cast<DWORD>(y)), width, greys);
        });
        // Pixels that held the transparent index now hold its grey, so the index follows. For
        // example, index 5 with greys[5] = 77 becomes 77.
        if (hasTransIndex) info.nBkgndIndex = greys[info.nBkgndIndex];
        SetGrayPalette();
        return true;
    }

    LmImage grey;
    if (!CreateConverted(grey, width, GetHeight(), 8, GetType())) return false;
    grey.SetGrayPalette();
    grey.SelectionCopy(*this);
    grey.AlphaCopy(*this);
    if (hasTransIndex) grey.info.nBkgndIndex = greys[info.nBkgndIndex];

    lm::ForEachRow(0, height, 3 * static_cast<std::size_t>(width), quiet.progress, quiet.escape,
                   [&](long y) {
                       BYTE* out = grey.GetBits(static_cast<DWORD>(y));
                       if (!indexed) {
                           lm::GreyLevels(GetBits(static_cast<DWORD>(y)), out, width);
                           return;
                       }
                       // BlindGetPixelIndex reads indices of any palette depth, such as 1 or 4
                       // bits, one pixel at a time.
                       for (DWORD x = 0; x < width; x++) out[x] = greys[BlindGetPixelIndex(x, y)];
                   });
    return Transfer(grey);
}

// There are three cases. Without a palette, colour bytes are complemented. A non-grey palette has
// its entries complemented while the pixels stay as they are. A grey palette keeps its ramp while
// the indices inside the selection are complemented.
bool LmImage::Negative()
{
    if (!pDib) return false;
    auto complement = [](RGBQUAD& c) {
        c.rgbBlue = static_cast<BYTE>(255 - c.rgbBlue);
        c.rgbGreen = static_cast<BYTE>(255 - c.rgbGreen);
        c.rgbRed = static_cast<BYTE>(255 - c.rgbRed);
    };

    if (head.biClrUsed == 0) {
        if (pSelection) {
            lm::MapSelectedColors(*this, info.nProgress, complement);
        } else {
            // Every byte of the rows is a level: complement the rows whole.
            BYTE complementTable[256];
            // Each level maps to its complement, for example 10 to 245 and 0 to 255.
            for (int v = 0; v < 256; v++) complementTable[v] = static_cast<BYTE>(255 - v);
            lm::UnobservedWords unstoppable;
            // The rows are walked over dwEffWidth bytes, so row padding is complemented too.
            lm::ForEachRow(0, static_cast<long>(GetHeight()), info.dwEffWidth, info.nProgress,
                           unstoppable.escape, [&](long y) {
                               lm::MapBytes(GetBits(static_cast<DWORD>(y)), info.dwEffWidth,
                                            complementTable);
                           });
        }
        complement(info.nBkgndColor);  // the background colour goes along, selection or not
        return true;
    }

    if (!IsGrayScale()) {
        lm::MapPaletteColors(*this, complement);
        return true;
    }

    // A grey ramp stays in place: the index, which is the level, is complemented instead.
    const BYTE topIndex = static_cast<BYTE>(head.biClrUsed - 1);
    const lm::PixelRegion region = lm::SelectedRegion(*this);
    lm::UnobservedWords unstoppable;
    lm::ForEachRow(region.bottom, region.top, static_cast<std::size_t>(region.Width()),
                   info.nProgress, unstoppable.escape, [&](long y) {
                       for (long x = region.left; x < region.right; x++) {
                           // A masked region skips pixels outside the selection. An unmasked one
                           // changes every pixel between left and right.
                           if (region.masked && !SelectionIsInside(x, y)) continue;
                           BlindSetPixelIndex(x, y,
                                              static_cast<BYTE>(topIndex - BlindGetPixelIndex(x, y)));
                       }
                   });
    return true;
}

// A pixel turns white only when its grey level is strictly above level. With level 128, grey 128
// is black and 129 is white. A 1-bit image is returned unchanged.
bool LmImage::Threshold(BYTE level)
{
    if (!pDib) return false;
    if (head.biBitCount == 1) return true;
    // GrayScale converts in place before bw is allocated. A failure after this point leaves the
    // image grey, not as it was.
    if (!GrayScale()) return false;

    const DWORD width = GetWidth();
    LmImage bw;
    if (!bw.Create(width, GetHeight(), 1, 0)) {
        SetLastError(bw.GetLastError());
        return false;
    }
    bw.SetPaletteColor(0, kBlack);
    bw.SetPaletteColor(1, kWhite);
    lm::ForEachRow(0, static_cast<long>(GetHeight()), width, info.nProgress, info.nEscape,
                   [&](long y) {
                       // After GrayScale each row byte is a grey level, because the palette is the
                       // identity ramp.
                       const BYTE* levels = GetBits(static_cast<DWORD>(y));
                       for (DWORD x = 0; x < width; x++) {
                           bw.BlindSetPixelIndex(x, y, levels[x] > level ? 1 : 0);
                       }
                   });
    return Transfer(bw);
}

// Only 4, 8 and 24 bits are accepted. The same depth succeeds without change, and a lower depth
// fails.
bool LmImage::IncreaseBpp(DWORD bits)
{
    if (!pDib || (bits != 4 && bits != 8 && bits != 24)) return false;
    if (head.biBitCount == bits) return true;
    if (head.biBitCount > bits) return false;

    const DWORD width = GetWidth();
    LmImage deeper;
    if (!CreateConverted(deeper, width, GetHeight(), bits, GetType())) return false;
    deeper.SelectionCopy(*this);
    deeper.AlphaCopy(*this);
    RGBQUAD* palette = GetPalette();

    if (bits != 24) {
        // The indices are copied unchanged, so the deeper image reuses the same palette entries.
        deeper.SetPalette(palette, head.biClrUsed);
        lm::ForEachRow(0, static_cast<long>(GetHeight()), width, info.nProgress, info.nEscape,
                       [&](long y) {
                           for (DWORD x = 0; x < width; x++) {
                               deeper.BlindSetPixelIndex(x, y, BlindGetPixelIndex(x, y));
                           }
                       });
        return Transfer(deeper);
    }

    if (info.nBkgndIndex >= 0) {
        const bool inPalette = info.nBkgndIndex < static_cast<long>(head.biClrUsed);
        // A background index past the palette end becomes black.
        deeper.SetTransColor(inPalette ? palette[info.nBkgndIndex] : kBlack);
    }
    // Palette alpha has nowhere else to go in a true-colour image.
    const bool paletteAlphaToPlane = !pAlpha && AlphaPaletteIsValid();
    if (paletteAlphaToPlane) deeper.AlphaCreate();
    // The plane can be null if AlphaCreate failed, so each write checks it first.
    BYTE* plane = deeper.pAlpha;
    lm::ForEachRow(0, static_cast<long>(GetHeight()), 3 * static_cast<std::size_t>(width),
                   info.nProgress, info.nEscape, [&](long y) {
                       BYTE* out = deeper.GetBits(static_cast<DWORD>(y));
                       for (DWORD x = 0; x < width; x++, out += 3) {
                           const RGBQUAD c = palette[BlindGetPixelIndex(x, y)];
                           out[0] = c.rgbBlue;
                           out[1] = c.rgbGreen;
                           out[2] = c.rgbRed;
                           if (paletteAlphaToPlane && plane) {
                               // The plane holds one byte per pixel with no row padding, so it is
                               // indexed as y * width + x.
                               plane[static_cast<std::size_t>(y) * width + x] = c.rgbReserved;
                           }
                       }
                   });
    return Transfer(deeper);
}
