// The ICO and CUR codec: the directory, bitmap entries with their palettes, pixels and AND mask
// (which becomes an alpha plane, a transparent colour or a transparent index, whichever says it
// most simply), PNG-compressed entries, and the writer of one-entry icons.
#include "formats/ico.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "formats/byte_order.h"
#include "formats/decode_guard.h"
#include "formats/png.h"
#include "image/lmimage_internal.h"

namespace {

// The file header is three little-endian 16-bit words: a reserved word that must be 0, the type
// and the entry count.
constexpr size_t kFileHeaderSize = 6;
// Each directory entry holds width and height bytes at 0 and 1, the data size at 8 and the data
// offset at 12.
constexpr size_t kEntrySize = 16;
// The size of a BITMAPINFOHEADER; larger headers are accepted and their extra bytes skipped.
constexpr DWORD kInfoHeaderSize = 40;
constexpr WORD kIcon = 1, kCursor = 2;
constexpr DWORD kLargestSide = 256;  // a directory byte of 0 stands for it
constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// An entry in a stream that cannot tell its size is read only up to this many bytes.
constexpr DWORD kUnmeasuredEntryLimit = 64u << 20;

// Mask rows are padded to whole 32-bit words: width 20 gives 4 bytes a row, width 33 gives 8.
uint64_t MaskRowBytes(uint64_t width) { return (width + 31) / 32 * 4; }

bool MaskBit(const std::vector<BYTE>& mask, uint64_t rowBytes, DWORD x, DWORD y)
{
    // The leftmost pixel is in the high bit: x = 10 reads byte 1 shifted right by 5. The caller
    // keeps x and y inside the mask, which is not checked here.
    return mask[y * rowBytes + x / 8] >> (7 - x % 8) & 1;
}

}  // namespace

struct LmImageICO::Entry {
    DWORD width;  // 0 when the directory says 0: the entry's own header tells
    DWORD height;
    // The entry's data size as the directory states it.
    DWORD bytes;
    // Relative to start, so an icon that begins partway into a stream is read from there.
    DWORD offset;
    long start;  // stream position of the file
    // Set when the data begins with the PNG signature; DecodePng or DecodeBitmap is chosen by it.
    bool isPng;
};

struct LmImageICO::Bitmap {
    DWORD width;
    DWORD height;
    WORD bits;
    DWORD colours;  // palette entries stored in the file
};

// Records the reason and returns false, so callers can write return Fail(...).
bool LmImageICO::Fail(const char* text)
{
    SetLastError(text);
    return false;
}

// ---- Reading ----------------------------------------------------------------------------------

// Reads the header and directory, sets the frame count and leaves the stream at the selected
// entry's data. Not an icon and a frame beyond the count fail without a text, so that the
// dispatcher gives its own.
bool LmImageICO::ReadEntry(LmFile* stream, Entry& entry)
{
    // Offsets in the directory count from here.
    entry.start = stream->Tell();
    BYTE header[kFileHeaderSize];
    if (stream->Read(header, kFileHeaderSize, 1) != 1) return false;
    const WORD type = lm::Le16(header + 2);
    const WORD count = lm::Le16(header + 4);
    // A nonzero reserved word, another type or no entries means this is not an icon.
    if (lm::Le16(header) != 0 || (type != kIcon && type != kCursor) || count == 0) return false;
    // Set before the frame is checked, so an out-of-range request still leaves the count.
    info.nNumFrames = count;
    if (info.nFrame < 0 || info.nFrame >= count) return false;

    BYTE raw[kEntrySize];
    // Entry n is at start + 6 + 16n: frame 2 is at byte 38.
    if (!stream->Seek(entry.start + static_cast<long>(kFileHeaderSize + kEntrySize * info.nFrame), SEEK_SET) ||
        stream->Read(raw, kEntrySize, 1) != 1) {
        return Fail("ICO directory cut short");
    }
    // A 0 byte is kept as 0 here; ReadBitmapHeader then takes the size from the bitmap header.
    entry.width = raw[0];
    entry.height = raw[1];
    entry.bytes = lm::Le32(raw + 8);
    entry.offset = lm::Le32(raw + 12);
    // Summed in 64 bits so a large offset plus size cannot wrap.
    const uint64_t end = static_cast<uint64_t>(entry.start) + entry.offset + entry.bytes;
    const long size = stream->Size();
    // The data must start after the whole directory (6 + 16 x count), be long enough for the
    // 8-byte signature check, and end inside the file when its size is known. It is capped at 64
    // MiB when the size is not known, and must end below LONG_MAX because Seek takes a long.
    if (entry.offset < kFileHeaderSize + kEntrySize * uint64_t{count} || entry.bytes < sizeof(kPngSignature) ||
        (size >= 0 && end > static_cast<uint64_t>(size)) || (size < 0 && entry.bytes > kUnmeasuredEntryLimit) ||
        end > LONG_MAX) {
        return Fail("ICO entry lies outside the file");
    }
    BYTE signature[sizeof(kPngSignature)];
    // Peeks at the first 8 bytes to tell a PNG entry from a bitmap one.
    if (!stream->Seek(entry.start + static_cast<long>(entry.offset), SEEK_SET) ||
        stream->Read(signature, sizeof(signature), 1) != 1) {
        return Fail("ICO entry lies outside the file");
    }
    entry.isPng = std::memcmp(signature, kPngSignature, sizeof(signature)) == 0;
    // Rewinds so that either decoder starts at the entry's first byte.
    stream->Seek(entry.start + static_cast<long>(entry.offset), SEEK_SET);
    return true;
}

// The entry's BITMAPINFOHEADER; the directory's sizes rule, the header's where the directory
// says 0. Leaves the stream at the palette.
bool LmImageICO::ReadBitmapHeader(LmFile* stream, const Entry& entry, Bitmap& bitmap)
{
    BYTE raw[kInfoHeaderSize];
    if (stream->Read(raw, kInfoHeaderSize, 1) != 1) return Fail("ICO entry cut short");
    // Header fields: size at 0, width at 4, height at 8, bit count at 14, compression at 16,
    // colours used at 32.
    const DWORD headerSize = lm::Le32(raw);
    const auto headerWidth = static_cast<LONG>(lm::Le32(raw + 4));
    const auto headerHeight = static_cast<LONG>(lm::Le32(raw + 8));
    bitmap.bits = lm::Le16(raw + 14);
    const DWORD compression = lm::Le32(raw + 16);
    const DWORD coloursUsed = lm::Le32(raw + 32);
    bitmap.width = entry.width ? entry.width : static_cast<DWORD>(headerWidth);
    // The header height covers both the pixel rows and the AND mask, so it is halved: a 32 x 32
    // icon stores 64.
    bitmap.height = entry.height ? entry.height : static_cast<DWORD>(headerHeight / 2);
    const WORD bits = bitmap.bits;
    // Only uncompressed BI_RGB entries of 1, 4, 8, 24 or 32 bits are read.
    if (headerSize < kInfoHeaderSize || compression != BI_RGB ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
        return Fail("Unsupported ICO entry");
    }
    // A negative header width or height becomes a huge DWORD and is refused here, together with 0
    // and anything over 256.
    if (bitmap.width == 0 || bitmap.height == 0 || bitmap.width > kLargestSide || bitmap.height > kLargestSide) {
        return Fail("Bad ICO entry size");
    }
    // 2^bits entries for indexed depths, none for 24 and 32 bits.
    const DWORD fullPalette = bits <= 8 ? DWORD{1} << bits : 0;
    // The colours-used field counts only when it is below the full palette. An 8-bit entry with 16
    // gives 16 colours; with 0 or 300 it gives 256.
    bitmap.colours = coloursUsed && coloursUsed < fullPalette ? coloursUsed : fullPalette;
    // Skips the header bytes beyond the 40 that were read, reaching the palette.
    stream->Seek(static_cast<long>(headerSize - kInfoHeaderSize), SEEK_CUR);
    return true;
}

bool LmImageICO::ReadHeader(LmFile* stream, HeaderInfo& header)
{
    Entry entry{};
    if (!stream || !ReadEntry(stream, entry)) return false;
    // The PNG codec reads the header from the entry's first byte; only the type is relabelled.
    if (entry.isPng) {
        LmImagePNG png;
        if (!png.ReadHeader(stream, header)) return Fail(png.GetLastError());
        header.type = LMIMAGE_FORMAT_ICO;
    } else {
        Bitmap bitmap{};
        if (!ReadBitmapHeader(stream, entry, bitmap)) return false;
        // Whether the mask turns into an alpha plane is known only from the pixels.
        header = {LMIMAGE_FORMAT_ICO, bitmap.width, bitmap.height, static_cast<WORD>(bitmap.bits == 32 ? 24 : bitmap.bits),
                  0, bitmap.bits == 32, GetTransIndex(), GetXDPI(), GetYDPI()};
    }
    // The count ReadEntry found in the directory.
    header.frames = info.nNumFrames;
    return true;
}

bool LmImageICO::Decode(LmFile* stream)
{
    if (!stream) return false;
    Entry entry{};
    if (!ReadEntry(stream, entry)) return false;
    return entry.isPng ? DecodePng(stream, entry) : DecodeBitmap(stream, entry);
}

// The entry's bytes are a whole PNG file, which the PNG codec reads.
bool LmImageICO::DecodePng(LmFile* stream, const Entry& entry)
{
    // The whole entry is read into memory, and the PNG decoder gets a memory stream over exactly
    // those bytes.
    std::vector<BYTE> bytes(entry.bytes);
    if (stream->Read(bytes.data(), 1, bytes.size()) != bytes.size()) return Fail("ICO entry cut short");
    LmMemFile png_stream(bytes.data(), entry.bytes);
    LmImagePNG png;
    if (!png.Decode(&png_stream)) return Fail(png.GetLastError());
    // Transfer takes the PNG decoder's info, so the frame, the frame count and the ICO type are
    // put back afterwards.
    const long frame = info.nFrame, frames = info.nNumFrames;
    if (!Transfer(png)) return Fail("ICO entry could not be kept");
    info.dwType = LMIMAGE_FORMAT_ICO;
    info.nFrame = frame;
    info.nNumFrames = frames;
    return true;
}

bool LmImageICO::DecodeBitmap(LmFile* stream, const Entry& entry)
{
    Bitmap bitmap{};
    if (!ReadBitmapHeader(stream, entry, bitmap)) return false;
    // Oversized entries are refused before Create allocates anything.
    if (const char* refusal = lm::DecodeSizeRefusal(bitmap.width, bitmap.height)) return Fail(refusal);
    // The frame count is kept across Create and put back after it.
    const long frames = info.nNumFrames;
    if (!Create(bitmap.width, bitmap.height, bitmap.bits, LMIMAGE_FORMAT_ICO)) return false;
    info.nNumFrames = frames;
    if (!ReadPalette(stream, bitmap) || !ReadPixels(stream, bitmap)) return false;

    // The mask follows the pixels, one bit per pixel in padded rows: 48 x 48 needs 8 x 48 = 384
    // bytes.
    const uint64_t maskBytes = MaskRowBytes(bitmap.width) * bitmap.height;
    std::vector<BYTE> mask(maskBytes);
    // An entry without its mask keeps its pixels as they are.
    if (stream->Read(mask.data(), 1, maskBytes) != maskBytes) return true;
    ApplyMask(mask, bitmap);
    return true;
}

bool LmImageICO::ReadPalette(LmFile* stream, const Bitmap& bitmap)
{
    // 24- and 32-bit entries have no palette.
    if (bitmap.colours == 0) return true;
    // Zero-filled, so when fewer colours are stored than the image holds, the entries that were
    // not read are black.
    RGBQUAD palette[256] = {};
    if (stream->Read(palette, sizeof(RGBQUAD), bitmap.colours) != bitmap.colours) return Fail("ICO entry cut short");
    SetPalette(palette, GetNumColors());
    return true;
}

bool LmImageICO::ReadPixels(LmFile* stream, const Bitmap& bitmap)
{
    // Up to 24 bits, the pixel block is read in one call into the image buffer: the padded row
    // width times the height.
    if (bitmap.bits <= 24) {
        const size_t bytes = static_cast<size_t>(GetEffWidth()) * bitmap.height;
        if (stream->Read(GetBits(0), 1, bytes) != bytes) return Fail("ICO entry cut short");
        return true;
    }
    AlphaCreate();
    if (!AlphaIsValid()) return Fail("Can't allocate memory");
    // 32-bit rows are 4 x width bytes, already a multiple of 4, so they carry no padding.
    std::vector<BYTE> row(size_t{bitmap.width} * 4);
    for (DWORD y = 0; y < bitmap.height; y++) {
        if (stream->Read(row.data(), 1, row.size()) != row.size()) return Fail("ICO entry cut short");
        BYTE* out = GetBits(y);
        BYTE* alpha = AlphaGetPointer(0, static_cast<long>(y));
        for (DWORD x = 0; x < bitmap.width; x++) {
            // Three colour bytes go to the image and the fourth goes to the alpha plane, row for
            // row.
            std::memcpy(out + 3 * x, &row[4 * x], 3);
            alpha[x] = row[4 * x + 3];
        }
    }
    return true;
}

void LmImageICO::ApplyMask(const std::vector<BYTE>& mask, const Bitmap& bitmap)
{
    if (std::all_of(mask.begin(), mask.end(), [](BYTE b) { return b == 0xFF; })) {
        // Every pixel masked: the picture is drawn by inverting the screen.
        SetTransIndex(0);
        Negative();
        return;
    }
    // Entries other than 32-bit get an alpha plane for the mask; if it cannot be made, the mask is
    // ignored.
    const bool hadAlpha = AlphaIsValid();
    if (!hadAlpha) AlphaCreate();
    if (!AlphaIsValid()) return;
    const uint64_t rowBytes = MaskRowBytes(bitmap.width);
    bool anyMasked = false;
    for (DWORD y = 0; y < bitmap.height; y++) {
        for (DWORD x = 0; x < bitmap.width; x++) {
            if (!MaskBit(mask, rowBytes, x, y)) continue;
            // A set bit makes the pixel fully transparent; clear bits leave the alpha as it was.
            AlphaSet(static_cast<long>(x), static_cast<long>(y), 0);
            anyMasked = true;
        }
    }
    // A mask with no set bit on an image that had no alpha removes the plane again, so a plain
    // icon carries no alpha.
    if (!anyMasked && !hadAlpha) {
        AlphaDelete();
        return;
    }
    // 24-bit entries try a transparent colour and indexed ones an unused index; a 32-bit entry
    // keeps its alpha plane.
    if (bitmap.bits == 24) MaskToTransparentColour(mask);
    if (bitmap.bits <= 8) MaskToUnusedIndex(mask);
}

// A 24-bit entry whose masked pixels all show one colour says the same with that colour.
void LmImageICO::MaskToTransparentColour(const std::vector<BYTE>& mask)
{
    const uint64_t rowBytes = MaskRowBytes(GetWidth());
    bool found = false;
    RGBQUAD colour{};
    for (DWORD y = 0; y < GetHeight(); y++) {
        for (DWORD x = 0; x < GetWidth(); x++) {
            if (!MaskBit(mask, rowBytes, x, y)) continue;
            const RGBQUAD c = GetPixelColor(static_cast<long>(x), static_cast<long>(y), false);
            // A second, different colour under the mask leaves the alpha plane in place.
            if (found && std::memcmp(&c, &colour, sizeof(c)) != 0) return;
            colour = c;
            found = true;
        }
    }
    // Reached when the image already had alpha but the mask set no bit; the alpha plane stays.
    if (!found) return;
    SetTransColor(colour);
    SetTransIndex(0);
    AlphaDelete();
}

// An indexed entry with a palette index that no pixel uses gives the masked pixels that index,
// which becomes the transparent one; with every index in use the alpha plane stays.
void LmImageICO::MaskToUnusedIndex(const std::vector<BYTE>& mask)
{
    bool used[256] = {};
    for (DWORD y = 0; y < GetHeight(); y++) {
        // Marks every palette index that some pixel uses.
        for (DWORD x = 0; x < GetWidth(); x++) used[BlindGetPixelIndex(static_cast<long>(x), static_cast<long>(y))] = true;
    }
    const DWORD colours = GetNumColors();
    DWORD unused = 0;
    while (unused < colours && used[unused]) unused++;
    if (unused == colours) return;
    const uint64_t rowBytes = MaskRowBytes(GetWidth());
    bool anyMasked = false;
    for (DWORD y = 0; y < GetHeight(); y++) {
        for (DWORD x = 0; x < GetWidth(); x++) {
            if (!MaskBit(mask, rowBytes, x, y)) continue;
            // Masked pixels lose their colour and take the free index.
            BlindSetPixelIndex(static_cast<long>(x), static_cast<long>(y), static_cast<BYTE>(unused));
            anyMasked = true;
        }
    }
    // The alpha plane is dropped whether or not any pixel was masked.
    if (anyMasked) SetTransIndex(static_cast<long>(unused));
    AlphaDelete();
}

// ---- Writing ----------------------------------------------------------------------------------

bool LmImageICO::Encode(LmFile* stream)
{
    // A true result from EncodeSafeCheck means the image cannot be written.
    if (EncodeSafeCheck(stream)) return false;
    const DWORD width = GetWidth(), height = GetHeight();
    // Sides above 256 do not fit in a directory byte.
    if (width > kLargestSide || height > kLargestSide) return Fail("Can't save this image as icon");
    if (GetBpp() <= 8 && GetPaletteSize() == 0) return false;
    // Indexed images never store alpha; their transparency goes only into the mask.
    const bool withAlpha = AlphaIsValid() && !IsIndexed();
    const WORD bits = withAlpha ? 32 : GetBpp();
    const DWORD paletteBytes = GetPaletteSize();
    // With alpha, rows are 4 x width and unpadded: 16 x 16 gives 1024 bytes. Otherwise the image's
    // padded rows are written.
    const DWORD pixelBytes = withAlpha ? width * height * 4 : GetEffWidth() * height;
    // The mask is built first because its size goes into the directory.
    const std::vector<BYTE> mask = BuildMask();
    // Example: a 16 x 16 32-bit icon with no palette gives 40 + 0 + 1024 + 64 = 1128.
    const DWORD dataBytes = kInfoHeaderSize + paletteBytes + pixelBytes + static_cast<DWORD>(mask.size());

    // One zeroed buffer holds the file header, the single entry and the bitmap header, so every
    // reserved field is 0.
    BYTE header[kFileHeaderSize + kEntrySize + kInfoHeaderSize] = {};
    lm::PutLe16(header + 2, kIcon);
    lm::PutLe16(header + 4, 1);
    BYTE* entry = header + kFileHeaderSize;
    entry[0] = static_cast<BYTE>(width);  // 256 is written as 0
    entry[1] = static_cast<BYTE>(height);
    // A 256-colour image stores 0 here through the BYTE cast.
    entry[2] = static_cast<BYTE>(IsIndexed() ? GetNumColors() : 0);
    lm::PutLe16(entry + 6, bits);
    lm::PutLe32(entry + 8, dataBytes);
    // The data follows the one directory entry, at byte 22.
    lm::PutLe32(entry + 12, kFileHeaderSize + kEntrySize);
    BYTE* dib = entry + kEntrySize;
    lm::PutLe32(dib, kInfoHeaderSize);
    lm::PutLe32(dib + 4, width);
    // Twice the height, as readers expect, covering the pixels and the mask (see
    // ReadBitmapHeader).
    lm::PutLe32(dib + 8, 2 * height);
    lm::PutLe16(dib + 12, 1);
    lm::PutLe16(dib + 14, bits);
    // The image-size field counts only the pixel bytes.
    lm::PutLe32(dib + 20, pixelBytes);

    bool written = stream->Write(header, 1, sizeof(header)) == sizeof(header) &&
                   (paletteBytes == 0 || stream->Write(GetPalette(), 1, paletteBytes) == paletteBytes);
    if (withAlpha) {
        std::vector<BYTE> row(size_t{width} * 4);
        // Stops at the first failed write.
        for (DWORD y = 0; written && y < height; y++) {
            const BYTE* pixels = GetBits(y);
            const BYTE* alpha = AlphaGetPointer(0, static_cast<long>(y));
            for (DWORD x = 0; x < width; x++) {
                std::memcpy(&row[4 * x], pixels + 3 * x, 3);
                row[4 * x + 3] = alpha[x];
            }
            written = stream->Write(row.data(), 1, row.size()) == row.size();
        }
    } else if (written) {
        written = stream->Write(GetBits(0), 1, pixelBytes) == pixelBytes;
    }
    written = written && stream->Write(mask.data(), 1, mask.size()) == mask.size();
    // Returns true when everything was written, otherwise Fail's false with the reason.
    return written || Fail("Error writing ICO file");
}

// A set bit for every pixel that is transparent through the alpha plane, the palette's alpha or
// the transparent colour.
std::vector<BYTE> LmImageICO::BuildMask()
{
    const uint64_t rowBytes = MaskRowBytes(GetWidth());
    // Starts with every bit clear, which means opaque.
    std::vector<BYTE> mask(rowBytes * GetHeight());
    const bool alphaPlane = AlphaIsValid();
    const bool paletteAlpha = AlphaPaletteIsValid();
    const bool transparent = GetTransIndex() >= 0;
    const RGBQUAD trans = transparent ? GetTransColor() : RGBQUAD{};
    for (DWORD y = 0; y < GetHeight(); y++) {
        for (DWORD x = 0; x < GetWidth(); x++) {
            const long px = static_cast<long>(x), py = static_cast<long>(y);
            // A pixel is cleared by alpha 0 in the plane, by palette alpha 0, or by an exact match
            // of the transparent colour, checked in that order.
            bool clear = alphaPlane && AlphaGet(px, py) == 0;
            if (!clear && paletteAlpha) clear = GetPixelColor(px, py, true).rgbReserved == 0;
            if (!clear && transparent) {
                const RGBQUAD c = GetPixelColor(px, py, false);
                clear = std::memcmp(&c, &trans, sizeof(c)) == 0;
            }
            // Same bit order as MaskBit: 0x80 is the leftmost pixel of the byte.
            if (clear) mask[y * rowBytes + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    return mask;
}
