// Bitmaps of metafile records into premultiplied ARGB rows, top row first.
#include "formats/metafile_bitmap.h"

#include <cstring>

#include "formats/bmp.h"
#include "formats/decode_guard.h"

namespace lm::metafile {

namespace {

// The biCompression value meaning three 32-bit channel masks follow the header.
constexpr DWORD kBitFields = 3;
// A header of this size has 3-byte colour entries instead of 4-byte ones.
constexpr std::size_t kCoreHeaderSize = 12;
// A bitmap inside a metafile is a picture element, not a photograph: larger ones are refused,
// which bounds what a record of a few bits per pixel can make the player allocate.
constexpr uint64_t kMaxBitmapPixels = uint64_t{1} << 24;

// p[3] is widened before the shift so the top byte cannot overflow an int.
DWORD Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (DWORD(p[3]) << 24); }

// The colour table as ARGB words: RGBQUADs, 3-byte triples after a core header, or grey levels
// for palette indices.
std::vector<uint32_t> ColourTable(const BITMAPINFOHEADER& h, std::span<const BYTE> info, bool paletteIndices)
{
    std::vector<uint32_t> colours;
    if (h.biBitCount > 8) return colours;
    // biClrUsed counts only when nonzero and below the full table size; for example, a 4-bit
    // bitmap with biClrUsed 0 gets 16 entries.
    const std::size_t count = h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed : 1u << h.biBitCount;
    const std::size_t entry = h.biSize == kCoreHeaderSize ? 3 : 4;
    for (std::size_t i = 0; i < count; i++) {
        const std::size_t at = h.biSize + i * entry;
        if (paletteIndices) {
            // The grey ramp spans 0 to 255; with 16 entries, index 1 gets 1*255/15 = 17, and a
            // single entry divides by 1 rather than zero.
            const DWORD grey = static_cast<DWORD>(i * 255 / (count > 1 ? count - 1 : 1));
            colours.push_back(0xFF000000u | grey << 16 | grey << 8 | grey);
        } else if (at + 3 <= info.size()) {
            // Entries are stored blue, green, red.
            colours.push_back(0xFF000000u | info[at + 2] << 16 | info[at + 1] << 8 | info[at]);
        } else {
            // Entries lying past the end of info become opaque black.
            colours.push_back(0xFF000000u);
        }
    }
    return colours;
}

// Scales a masked field to 8 bits.
uint32_t Field(DWORD value, DWORD mask)
{
    // A zero mask gives 0 and also keeps the bit search below from running forever.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    const DWORD max = mask >> shift;
    // For mask 0x03E0, shift is 5 and max is 31, so a field of 31 gives 255 and a field of 16
    // gives 131.
    return static_cast<uint32_t>(((value & mask) >> shift) * 255 / max);
}

uint32_t Premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // With a = 128, red 255 becomes 255*128/255 = 128.
    return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

}  // namespace

std::optional<Bitmap> ReadBitmap(std::span<const BYTE> info, std::span<const BYTE> bits, bool paletteIndices)
{
    BITMAPINFOHEADER h{};
    // The colour table and masks are read at offsets from biSize, so the header must fit inside
    // info.
    if (!ParseDibHeader(info.data(), info.size(), h) || h.biSize > info.size()) return std::nullopt;
    const uint64_t width = h.biWidth > 0 ? uint64_t(h.biWidth) : 0;
    // A negative height marks top-down rows; the magnitude goes through int64 so the most negative
    // height does not overflow.
    const uint64_t height = h.biHeight < 0 ? uint64_t(-int64_t(h.biHeight)) : uint64_t(h.biHeight);
    const DWORD bpp = h.biBitCount;
    if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF) return std::nullopt;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
    if (h.biCompression != 0 && h.biCompression != kBitFields) return std::nullopt;
    if (width * height > kMaxBitmapPixels || DecodeSizeRefusal(width, height)) return std::nullopt;
    // Rows are padded to 4 bytes; 3 pixels at 1 bit give (3+31)/32*4 = 4.
    const uint64_t stride = (width * bpp + 31) / 32 * 4;
    if (stride * height > bits.size()) return std::nullopt;

    // 5-5-5 masks are the 16-bit default, and 8-8-8 the 32-bit one.
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    // Masks are taken from info only when all 12 bytes are present; otherwise the defaults stay.
    if (h.biCompression == kBitFields && h.biSize + 12 <= info.size())
        for (int i = 0; i < 3; i++) masks[i] = Le32(&info[h.biSize + 4 * i]);
    const std::vector<uint32_t> colours = ColourTable(h, info, paletteIndices);

    Bitmap bitmap;
    bitmap.width = static_cast<int>(width);
    bitmap.height = static_cast<int>(height);
    bitmap.pixels.resize(width * height);
    bool anyAlpha = false;
    for (uint64_t y = 0; y < height; y++) {
        // Bottom-up rows (positive height) fill output row y from stored row height-1-y.
        const BYTE* row = bits.data() + (h.biHeight > 0 ? height - 1 - y : y) * stride;
        uint32_t* out = &bitmap.pixels[y * width];
        for (uint64_t x = 0; x < width; x++) {
            if (bpp <= 8) {
                // Pixels are packed from the high bits; at 4 bpp, x = 1 has shift 0, the low
                // nibble.
                const unsigned shift = 8 - bpp - (x * bpp) % 8;
                const unsigned index = (row[x * bpp / 8] >> shift) & ((1u << bpp) - 1);
                out[x] = index < colours.size() ? colours[index] : 0xFF000000u;
            } else if (bpp == 24) {
                out[x] = 0xFF000000u | row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x];
            } else {
                const DWORD v = bpp == 16 ? DWORD(row[2 * x] | row[2 * x + 1] << 8) : Le32(&row[4 * x]);
                // Only plain 32-bit data takes alpha from its fourth byte; 16-bit and bit-field
                // pixels are opaque.
                const uint32_t a = bpp == 32 && h.biCompression != kBitFields ? v >> 24 : 255;
                anyAlpha = anyAlpha || a != 0;
                out[x] = Premultiplied(a, Field(v, masks[0]), Field(v, masks[1]), Field(v, masks[2]));
            }
        }
    }
    // A 32-bit bitmap whose fourth bytes are all zero carries no alpha: it is opaque.
    if (bpp == 32 && !anyAlpha) {
        for (uint64_t y = 0; y < height; y++) {
            const BYTE* row = bits.data() + (h.biHeight > 0 ? height - 1 - y : y) * stride;
            for (uint64_t x = 0; x < width; x++) {
                const DWORD v = Le32(&row[4 * x]);
                bitmap.pixels[y * width + x] = Premultiplied(255, Field(v, masks[0]), Field(v, masks[1]), Field(v, masks[2]));
            }
        }
    }
    bitmap.hasAlpha = bpp == 32 && anyAlpha;
    return bitmap;
}

std::optional<Bitmap> ReadPackedBitmap(std::span<const BYTE> packed, bool paletteIndices)
{
    BITMAPINFOHEADER h{};
    if (!ParseDibHeader(packed.data(), packed.size(), h)) return std::nullopt;
    // With palette indices a packed table holds 2-byte entries.
    const std::size_t entry = h.biSize == kCoreHeaderSize ? 3 : (paletteIndices ? 2 : 4);
    const std::size_t colours =
        h.biBitCount <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed : 1u << h.biBitCount) : 0;
    // Masks are counted after the header only for a 40-byte header.
    const std::size_t masks = h.biCompression == kBitFields && h.biSize == 40 ? 12 : 0;
    const uint64_t offset = uint64_t(h.biSize) + colours * entry + masks;
    if (offset > packed.size()) return std::nullopt;
    // The first offset bytes serve as header and table, the rest as pixel rows.
    return ReadBitmap(packed.first(offset), packed.subspan(offset), paletteIndices);
}

}  // namespace lm::metafile
