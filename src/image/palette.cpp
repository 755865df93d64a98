// Palette access: entry reads and writes, the palette builders (grey ramp, standard palettes,
// blending), comparisons, index swapping, the colours-important limit and the nearest-colour
// search with its one-entry cache. Every write to palette entries forgets the cached lookup.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/lmimage_internal.h"
#include "lmimage.h"

namespace {

// The standard palettes, red-green-blue as 0xRRGGBB.
constexpr uint32_t kStdPalette16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};

// The twenty fixed system colours at both ends, 18 hues of 12 tints and shades, then greys.
// Entries 40, 76, 112, 148, 184 and 220 really hold fe rather than ff.
constexpr uint32_t kStdPalette256[256] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
    0xc0dcc0, 0xa6caf0, 0xfff0d4, 0xffe2b1, 0xffd48e, 0xffc66b, 0xffb848, 0xffaa25,
    0xffaa00, 0xdc9200, 0xb97a00, 0x966200, 0x734a00, 0x503200, 0xffe3d4, 0xffc7b1,
    0xffab8e, 0xff8f6b, 0xff7348, 0xff5725, 0xff5500, 0xdc4900, 0xb93d00, 0x963100,
    0x732500, 0x501900, 0xffd4d4, 0xffb1b1, 0xff8e8e, 0xff6b6b, 0xff4848, 0xff2525,
    0xfe0000, 0xdc0000, 0xb90000, 0x960000, 0x730000, 0x500000, 0xffd4e3, 0xffb1c7,
    0xff8eab, 0xff6b8f, 0xff4873, 0xff2557, 0xff0055, 0xdc0049, 0xb9003d, 0x960031,
    0x730025, 0x500019, 0xffd4f0, 0xffb1e2, 0xff8ed4, 0xff6bc6, 0xff48b8, 0xff25aa,
    0xff00aa, 0xdc0092, 0xb9007a, 0x960062, 0x73004a, 0x500032, 0xffd4ff, 0xffb1ff,
    0xff8eff, 0xff6bff, 0xff48ff, 0xff25ff, 0xfe00fe, 0xdc00dc, 0xb900b9, 0x960096,
    0x730073, 0x500050, 0xf0d4ff, 0xe2b1ff, 0xd48eff, 0xc66bff, 0xb848ff, 0xaa25ff,
    0xaa00ff, 0x9200dc, 0x7a00b9, 0x620096, 0x4a0073, 0x320050, 0xe3d4ff, 0xc7b1ff,
    0xab8eff, 0x8f6bff, 0x7348ff, 0x5725ff, 0x5500ff, 0x4900dc, 0x3d00b9, 0x310096,
    0x250073, 0x190050, 0xd4d4ff, 0xb1b1ff, 0x8e8eff, 0x6b6bff, 0x4848ff, 0x2525ff,
    0x0000fe, 0x0000dc, 0x0000b9, 0x000096, 0x000073, 0x000050, 0xd4e3ff, 0xb1c7ff,
    0x8eabff, 0x6b8fff, 0x4873ff, 0x2557ff, 0x0055ff, 0x0049dc, 0x003db9, 0x003196,
    0x002573, 0x001950, 0xd4f0ff, 0xb1e2ff, 0x8ed4ff, 0x6bc6ff, 0x48b8ff, 0x25aaff,
    0x00aaff, 0x0092dc, 0x007ab9, 0x006296, 0x004a73, 0x003250, 0xd4ffff, 0xb1ffff,
    0x8effff, 0x6bffff, 0x48ffff, 0x25ffff, 0x00fefe, 0x00dcdc, 0x00b9b9, 0x009696,
    0x007373, 0x005050, 0xd4fff0, 0xb1ffe2, 0x8effd4, 0x6bffc6, 0x48ffb8, 0x25ffaa,
    0x00ffaa, 0x00dc92, 0x00b97a, 0x009662, 0x00734a, 0x005032, 0xd4ffe3, 0xb1ffc7,
    0x8effab, 0x6bff8f, 0x48ff73, 0x25ff57, 0x00ff55, 0x00dc49, 0x00b93d, 0x009631,
    0x007325, 0x005019, 0xd4ffd4, 0xb1ffb1, 0x8eff8e, 0x6bff6b, 0x48ff48, 0x25ff25,
    0x00fe00, 0x00dc00, 0x00b900, 0x009600, 0x007300, 0x005000, 0xe3ffd4, 0xc7ffb1,
    0xabff8e, 0x8fff6b, 0x73ff48, 0x57ff25, 0x55ff00, 0x49dc00, 0x3db900, 0x319600,
    0x257300, 0x195000, 0xf0ffd4, 0xe2ffb1, 0xd4ff8e, 0xc6ff6b, 0xb8ff48, 0xaaff25,
    0xaaff00, 0x92dc00, 0x7ab900, 0x629600, 0x4a7300, 0x325000, 0xffffd4, 0xffffb1,
    0xffff8e, 0xffff6b, 0xffff48, 0xffff25, 0xfefe00, 0xdcdc00, 0xb9b900, 0x969600,
    0x737300, 0x505000, 0xf2f2f2, 0xe6e6e6, 0xdadada, 0xcecece, 0xc2c2c2, 0xb6b6b6,
    0xaaaaaa, 0x9e9e9e, 0x929292, 0x868686, 0x7a7a7a, 0x6e6e6e, 0x626262, 0x565656,
    0x4a4a4a, 0x3e3e3e, 0x323232, 0x262626, 0x1a1a1a, 0x0e0e0e, 0xfffbf0, 0xa0a0a4,
    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff
};

// Unpacks a 0xRRGGBB word: the low byte becomes blue and bits 16-23 red. For example, 0x800000
// gives red 0x80 with green and blue 0. The reserved (alpha) byte is always 0.
RGBQUAD FromRgbWord(uint32_t rgb)
{
    return RGBQUAD{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb >> 16), 0};
}

// Compares only blue, green and red, so two entries that differ only in alpha count as the same
// colour.
bool SameColour(const RGBQUAD& a, const RGBQUAD& b)
{
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

// Compares all four bytes. The nearest-colour cache uses it, so a colour with a different alpha is
// searched again even when its channels match.
bool SameQuad(const RGBQUAD& a, const RGBQUAD& b) { return SameColour(a, b) && a.rgbReserved == b.rgbReserved; }

// Distance between two colours without the square root. At most 3 x 255 x 255 = 195075, which fits
// easily in an int.
int SquaredDistance(const RGBQUAD& a, const RGBQUAD& b)
{
    const int db = a.rgbBlue - b.rgbBlue;
    const int dg = a.rgbGreen - b.rgbGreen;
    const int dr = a.rgbRed - b.rgbRed;
    return db * db + dg * dg + dr * dr;
}

// Writes red, green and blue of the first `count` entries from colourOf(i); alpha bytes stay.
template <typename ColourOf>
void WriteColours(RGBQUAD* palette, DWORD count, ColourOf colourOf)
{
    for (DWORD i = 0; i < count; i++) {
        const RGBQUAD c = colourOf(i);
        palette[i].rgbBlue = c.rgbBlue;
        palette[i].rgbGreen = c.rgbGreen;
        palette[i].rgbRed = c.rgbRed;
    }
}

}  // namespace

// ---- Reading ------------------------------------------------------------------------------------

RGBQUAD* LmImage::GetPalette() const
{
    // The colour table lies directly after the 40-byte header inside pDib. There is no table when
    // biClrUsed is 0, which is the case for true-colour images.
    if (!pDib || head.biClrUsed == 0) return nullptr;
    return reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(pDib) + sizeof(BITMAPINFOHEADER));
}

// Size in bytes, 4 per entry: 256 entries give 1024. It reads only the header, so it does not
// check pDib.
DWORD LmImage::GetPaletteSize() { return head.biClrUsed * sizeof(RGBQUAD); }

RGBQUAD LmImage::GetPaletteColor(BYTE idx)
{
    const RGBQUAD* palette = GetPalette();
    // An index past biClrUsed gives all-zero black. That cannot be told apart from a real black
    // entry; the bool overload below can tell them apart.
    if (palette && idx < head.biClrUsed) return palette[idx];
    return RGBQUAD{0, 0, 0, 0};
}

bool LmImage::GetPaletteColor(BYTE i, BYTE* r, BYTE* g, BYTE* b)
{
    const RGBQUAD* palette = GetPalette();
    if (!palette || i >= head.biClrUsed) return false;
    // Each output pointer may be null, and that channel is then skipped.
    if (r) *r = palette[i].rgbRed;
    if (g) *g = palette[i].rgbGreen;
    if (b) *b = palette[i].rgbBlue;
    return true;
}

bool LmImage::IsGrayScale()
{
    const RGBQUAD* palette = GetPalette();
    if (!palette) return false;
    // Entry i must hold i in all three channels, and alpha is ignored. A 256-entry table passes
    // only as the exact 0..255 ramp.
    for (DWORD i = 0; i < head.biClrUsed; i++) {
        if (palette[i].rgbBlue != i || palette[i].rgbGreen != i || palette[i].rgbRed != i) return false;
    }
    return true;
}

bool LmImage::IsSamePalette(LmImage& img, bool checkAlpha)
{
    const RGBQUAD* mine = GetPalette();
    const RGBQUAD* theirs = img.GetPalette();
    // Palettes with different entry counts never match, even when the shorter one is a prefix of
    // the longer one.
    if (!mine || !theirs || head.biClrUsed != img.head.biClrUsed) return false;
    for (DWORD i = 0; i < head.biClrUsed; i++) {
        if (!SameColour(mine[i], theirs[i])) return false;
        if (checkAlpha && mine[i].rgbReserved != theirs[i].rgbReserved) return false;
    }
    return true;
}

// ---- Writing entries ----------------------------------------------------------------------------

void LmImage::SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b, BYTE alpha)
{
    SetPaletteColor(idx, RGBQUAD{b, g, r, alpha});
}

void LmImage::SetPaletteColor(BYTE idx, RGBQUAD c)
{
    RGBQUAD* palette = GetPalette();
    // An index beyond the table is ignored without any error, and the cache is then left as it
    // was.
    if (!palette || idx >= head.biClrUsed) return;
    palette[idx] = c;
    InvalidateNearestCache();
}

void LmImage::SetPaletteColor(BYTE idx, COLORREF cr) { SetPaletteColor(idx, RGBtoRGBQUAD(cr)); }

void LmImage::SetPalette(DWORD n, BYTE* r, BYTE* g, BYTE* b)
{
    RGBQUAD* palette = GetPalette();
    // Only red is required. A missing green reuses red, and a missing blue reuses green (so
    // possibly red), so passing one array gives greys.
    if (!palette || !r) return;
    if (!g) g = r;
    if (!b) b = g;
    // Writes no more entries than either side has. The 0 in the lambda never reaches the table,
    // because WriteColours keeps the existing alpha bytes.
    WriteColours(palette, std::min(n, head.biClrUsed), [&](DWORD i) { return RGBQUAD{b[i], g[i], r[i], 0}; });
    InvalidateNearestCache();
}

void LmImage::SetPalette(rgb_color* rgb, DWORD nColors)
{
    RGBQUAD* palette = GetPalette();
    if (!palette || !rgb) return;
    // Same rules as the byte-array overload: min(nColors, biClrUsed) entries are written and alpha
    // is left untouched.
    WriteColours(palette, std::min(nColors, head.biClrUsed),
                 [&](DWORD i) { return RGBQUAD{rgb[i].b, rgb[i].g, rgb[i].r, 0}; });
    InvalidateNearestCache();
}

void LmImage::SetPalette(RGBQUAD* pPal, DWORD nColors)
{
    RGBQUAD* palette = GetPalette();
    if (!palette || !pPal) return;
    // Unlike the other overloads, this copies whole quads, so the caller's alpha bytes replace the
    // stored ones.
    const DWORD count = std::min(nColors, head.biClrUsed);
    // memmove: callers may hand back this image's own palette.
    std::memmove(palette, pPal, static_cast<size_t>(count) * sizeof(RGBQUAD));
    InvalidateNearestCache();
}

// ---- Palette builders ---------------------------------------------------------------------------

void LmImage::SetGrayPalette()
{
    RGBQUAD* palette = GetPalette();
    // A single-entry or empty table has no ramp to build, and the step below would divide by zero.
    if (!palette || head.biClrUsed < 2) return;
    // Integer step: 16 entries give 255/15 = 17, so levels run 0, 17, ..., 255. Three entries give
    // step 127, so levels are 0, 127, 254 and the top level falls short of white.
    const DWORD step = 255 / (head.biClrUsed - 1);
    WriteColours(palette, head.biClrUsed, [&](DWORD i) {
        const BYTE level = static_cast<BYTE>(i * step);
        return RGBQUAD{level, level, level, 0};
    });
    InvalidateNearestCache();
}

void LmImage::SetStdPalette()
{
    RGBQUAD* palette = GetPalette();
    if (!palette) return;
    const uint32_t* table = nullptr;
    DWORD size = 0;
    // Only 4- and 8-bit images have a standard table. Other depths leave the palette and the cache
    // untouched.
    if (head.biBitCount == 4) {
        table = kStdPalette16;
        size = 16;
    } else if (head.biBitCount == 8) {
        table = kStdPalette256;
        size = 256;
    } else {
        return;
    }
    const DWORD count = std::min(size, head.biClrUsed);
    // Whole quads are assigned, so every written entry's alpha becomes 0. A table shorter than the
    // standard one receives only its first biClrUsed colours.
    for (DWORD i = 0; i < count; i++) palette[i] = FromRgbWord(table[i]);
    InvalidateNearestCache();
}

// Negative percentages are taken as 0, like those above 100 are taken as 100, so that every
// channel stays between the old value and the blend colour.
void LmImage::BlendPalette(COLORREF cr, long perc)
{
    RGBQUAD* palette = GetPalette();
    if (!palette) return;
    // Example: perc 25 with old channel 200 and blend channel 0 gives (200 x 75 + 0 x 25) / 100 =
    // 150. Integer division rounds down. Alpha is not blended.
    const long add = std::clamp(perc, 0L, 100L);
    const long keep = 100 - add;
    const RGBQUAD c = RGBtoRGBQUAD(cr);
    for (DWORD i = 0; i < head.biClrUsed; i++) {
        RGBQUAD& e = palette[i];
        e.rgbBlue = static_cast<BYTE>((e.rgbBlue * keep + c.rgbBlue * add) / 100);
        e.rgbGreen = static_cast<BYTE>((e.rgbGreen * keep + c.rgbGreen * add) / 100);
        e.rgbRed = static_cast<BYTE>((e.rgbRed * keep + c.rgbRed * add) / 100);
    }
    InvalidateNearestCache();
}

// Indices beyond the palette are refused: there is no entry to exchange.
void LmImage::SwapIndex(BYTE idx1, BYTE idx2)
{
    RGBQUAD* palette = GetPalette();
    if (!palette || idx1 >= head.biClrUsed || idx2 >= head.biClrUsed || idx1 == idx2) return;
    // Exchanging the two entries and then the two indices in every pixel leaves the picture
    // looking the same while the colours change places in the table.
    std::swap(palette[idx1], palette[idx2]);
    InvalidateNearestCache();
    const long width = head.biWidth;
    const long height = head.biHeight;
    // Walks every pixel of the image once and rewrites only pixels holding one of the two indices.
    for (long y = 0; y < height; y++) {
        for (long x = 0; x < width; x++) {
            const BYTE i = BlindGetPixelIndex(x, y);
            if (i == idx1) {
                BlindSetPixelIndex(x, y, idx2);
            } else if (i == idx2) {
                BlindSetPixelIndex(x, y, idx1);
            }
        }
    }
}

// ---- Nearest colour -----------------------------------------------------------------------------

BYTE LmImage::GetNearestIndex(RGBQUAD c)
{
    const RGBQUAD* palette = GetPalette();
    if (!palette) return 0;
    // The cache holds one colour. It is reused only when all four bytes match, and every palette
    // write or limit change clears it.
    if (info.last_c_isvalid && SameQuad(info.last_c, c)) return info.last_c_index;

    // The colours-important limit narrows the search but never widens it past the palette.
    DWORD m = head.biClrImportant ? head.biClrImportant : head.biClrUsed;
    // Example: biClrImportant 0 with 16 entries searches 16; biClrImportant 40 with 16 entries
    // still searches only 16.
    m = std::min({m, head.biClrUsed, DWORD{256}});
    // Starts above the largest possible distance (195075), so the first entry searched is always
    // taken.
    int bestDistance = 200000;
    BYTE best = 0;
    for (DWORD i = 0; i < m; i++) {
        const int d = SquaredDistance(palette[i], c);
        // Strict less-than keeps the lowest index among equally near entries. An exact match ends
        // the search early.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<BYTE>(i);
            if (d == 0) break;
        }
    }
    // The result is cached even when the search covered only the important colours.
    info.last_c = c;
    info.last_c_index = best;
    info.last_c_isvalid = true;
    return best;
}

DWORD LmImage::GetClrImportant() const { return head.biClrImportant; }

// The limit changes what a full search returns, so the cached lookup is forgotten.
void LmImage::SetClrImportant(DWORD ncolors)
{
    InvalidateNearestCache();
    // Zero or anything above 256 means no limit, and the whole palette is searched.
    if (ncolors == 0 || ncolors > 256) {
        head.biClrImportant = 0;
        return;
    }
    switch (head.biBitCount) {
    // The limit is capped at the entry count of the depth: 2 for 1-bit and 16 for 4-bit. At other
    // depths the current value is kept, though the cache was still cleared above.
    case 1:
        head.biClrImportant = std::min<DWORD>(ncolors, 2);
        break;
    case 4:
        head.biClrImportant = std::min<DWORD>(ncolors, 16);
        break;
    case 8:
        head.biClrImportant = ncolors;
        break;
    default:
        break;
    }
}

int LmImage::CompareColors(const void* a, const void* b)
{
    // Orders two RGBQUADs by grey level in the form qsort expects. Since the weights sum to 1024,
    // the result lies between -255 and 255, and alpha plays no part.
    return lm::GrayLevel(*static_cast<const RGBQUAD*>(a)) - lm::GrayLevel(*static_cast<const RGBQUAD*>(b));
}
