// The BMP codec: the header forms, palettes, every pixel layout the reader accepts, run-length
// decoding with every write bounded by the pixel rows, bit-field conversion, and the writer.
#include "formats/bmp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "formats/byte_order.h"
#include "formats/decode_guard.h"
#include "image/lmimage_internal.h"

namespace {

constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD kCoreHeaderSize = 12;
constexpr DWORD kOs2HeaderSize = 64;
constexpr WORD kBmpMagic = 0x4D42;  // "BM"
constexpr DWORD kMaskBytes = 12;
constexpr DWORD kAlphaMaskBytes = 16;
constexpr DWORD kAlphaBitFields = 6;  // BI_ALPHABITFIELDS: red, green, blue and alpha masks
// Windows' later headers, which hold the colour masks themselves: version 2 (red, green, blue),
// version 3 (and alpha), version 4 (and colour space) and version 5 (and colour profile).
constexpr DWORD kV2HeaderSize = 52;
constexpr DWORD kV3HeaderSize = 56;
constexpr DWORD kV4HeaderSize = 108;
constexpr DWORD kV5HeaderSize = 124;

// Uncompressed pixel data may be shorter than the dimensions say (a truncated file still loads,
// the missing rows stay black), but not by more than this factor: a file of a few bytes must not
// make the reader allocate gigabytes. Run-length data has no such bound (one escape ends the
// bitmap), so only the pixel limit holds for it.
constexpr uint64_t kTruncatedRowsFactor = 64;

using lm::Le16;
using lm::Le32;
using lm::PutLe16;
using lm::PutLe32;

BITMAPINFOHEADER ParseInfoHeader(const BYTE* raw)
{
    BITMAPINFOHEADER h;
    h.biSize = Le32(raw);
    h.biWidth = static_cast<LONG>(Le32(raw + 4));
    h.biHeight = static_cast<LONG>(Le32(raw + 8));
    h.biPlanes = Le16(raw + 12);
    h.biBitCount = Le16(raw + 14);
    h.biCompression = Le32(raw + 16);
    h.biSizeImage = Le32(raw + 20);
    h.biXPelsPerMeter = static_cast<LONG>(Le32(raw + 24));
    h.biYPelsPerMeter = static_cast<LONG>(Le32(raw + 28));
    h.biClrUsed = Le32(raw + 32);
    h.biClrImportant = Le32(raw + 36);
    return h;
}

// An OS/2 core header keeps its size of 12, so that its 3-byte palette entries can be told apart.
BITMAPINFOHEADER ParseCoreHeader(const BYTE* raw)
{
    BITMAPINFOHEADER h{};
    h.biSize = kCoreHeaderSize;
    h.biWidth = Le16(raw + 4);
    h.biHeight = Le16(raw + 6);
    h.biPlanes = Le16(raw + 8);
    h.biBitCount = Le16(raw + 10);
    return h;
}

// Headers larger than 40 bytes (other than OS/2's 64) are read only in their plainest form.
bool IsPlainLargeHeader(const BITMAPINFOHEADER& h)
{
    const int64_t stride = (int64_t{h.biBitCount} * h.biWidth + 31) / 32 * 4;
    int64_t imageSize;
    if (__builtin_mul_overflow(stride, int64_t{h.biHeight}, &imageSize)) return false;
    return imageSize == int64_t{h.biSizeImage} && h.biPlanes == 1 && h.biCompression == BI_RGB &&
           h.biClrUsed == 0;
}

void FillDefaults(BITMAPINFOHEADER& h)
{
    if (h.biSizeImage == 0) {
        const uint64_t stride = (uint64_t{h.biBitCount} * static_cast<DWORD>(h.biWidth) + 31) >> 3 & ~uint64_t{3};
        h.biSizeImage = static_cast<DWORD>(stride * static_cast<DWORD>(h.biHeight));
    }
    if (h.biClrUsed == 0 && h.biBitCount <= 8) h.biClrUsed = DWORD{1} << h.biBitCount;
}

bool IsMaskedHeader(DWORD size)
{
    return size == kV2HeaderSize || size == kV3HeaderSize || size == kV4HeaderSize || size == kV5HeaderSize;
}

bool UsesBitFields(const BITMAPINFOHEADER& h)
{
    return (h.biCompression == BI_BITFIELDS || h.biCompression == kAlphaBitFields) &&
           (h.biBitCount == 16 || h.biBitCount == 32);
}

// Bytes of masks that follow a 40-byte header.
DWORD MaskBytesAfter(const BITMAPINFOHEADER& h)
{
    if (h.biSize != kInfoHeaderSize || !UsesBitFields(h)) return 0;
    return h.biCompression == kAlphaBitFields ? kAlphaMaskBytes : kMaskBytes;
}

// One channel of a bit-field pixel: where its mask lies and how to widen it to 8 bits.
struct Channel {
    DWORD mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(DWORD m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}

    // Whether the mask is one run of set bits.
    bool IsContiguous() const { return mask && (mask >> shift) == (bits == 32 ? ~DWORD{0} : (DWORD{1} << bits) - 1); }

    // The channel as 8 bits: a narrower value moves to the top bits, a wider one loses its low bits.
    BYTE Of(DWORD pixel) const
    {
        const DWORD value = (pixel & mask) >> shift;
        return static_cast<BYTE>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
    }

    // The channel scaled to 0..255, so that a full value of any width is 255 (alpha).
    BYTE Scaled(DWORD pixel) const
    {
        const uint64_t value = (pixel & mask) >> shift;
        return static_cast<BYTE>(value * 255 / ((uint64_t{1} << bits) - 1));
    }
};

// Red, green, blue and (when its mask is not 0) alpha of 16- or 32-bit pixels.
struct BitFields {
    Channel red, green, blue, alpha;

    // Masks the reader can take: red, green and blue each one run of bits, no two overlapping;
    // alpha 0 or the same.
    bool AreUsable() const
    {
        const Channel* all[] = {&red, &green, &blue, &alpha};
        DWORD seen = 0;
        for (const Channel* c : all) {
            if (c == &alpha && !c->mask) continue;
            if (!c->IsContiguous() || (seen & c->mask)) return false;
            seen |= c->mask;
        }
        return true;
    }
};

// Whether the pixels are stored as plain rows, which a stream can be measured against.
bool StoresPlainRows(const BITMAPINFOHEADER& h)
{
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24: return h.biCompression == BI_RGB;
    case 16: return true;
    case 32: return h.biCompression == BI_RGB || UsesBitFields(h);
    default: return false;
    }
}

// The depth of the image a full decode produces.
WORD DecodedDepth(WORD fileBitCount) { return fileBitCount <= 8 ? fileBitCount : 24; }

long DotsPerInch(LONG pixelsPerMetre)
{
    return static_cast<long>(std::floor(pixelsPerMetre * 0.0254 + 0.5));
}

// x shifted right by n bits, or left by -n bits; shifting every bit out gives 0.
DWORD ShiftRight(DWORD x, int n)
{
    if (n >= 32 || n <= -32) return 0;
    return n >= 0 ? x >> n : x << -n;
}

// Blue, green and red of each 4-byte pixel; the fourth byte is dropped. Runs from the first pixel
// on, so that a destination that starts at or before the source may overlap it.
void ConvertRow32(const BYTE* source, BYTE* dest, size_t width)
{
    for (size_t x = 0; x < width; x++) {
        dest[3 * x] = source[4 * x];
        dest[3 * x + 1] = source[4 * x + 1];
        dest[3 * x + 2] = source[4 * x + 2];
    }
}

// ---- Run-length decoding ----------------------------------------------------------------------

// The pixel rows that runs are decoded into, and the position the runs have reached: x counts
// bytes (8-bit runs) or pixels (4-bit runs), y rows from the bottom.
struct RunState {
    BYTE* bits;
    uint64_t stride;
    uint64_t height;
    uint64_t x = 0;
    uint64_t y = 0;

    // Rows at or beyond the image height take no pixels.
    BYTE* Row() const { return y < height ? bits + y * stride : nullptr; }
};

struct Runs8 : RunState {
    // A run that passes the end of its row ends the decoding; the image keeps what came before.
    bool Encoded(long count, BYTE value)
    {
        BYTE* row = Row();
        for (long i = 0; i < count; i++, x++) {
            if (x >= stride) return false;
            if (row) row[x] = value;
        }
        return true;
    }

    // Bytes of an absolute run that would lie beyond the row are dropped.
    bool Absolute(LmFile* stream, long count)
    {
        BYTE bytes[256];
        const size_t padded = static_cast<size_t>(count + (count & 1));
        const size_t got = stream->Read(bytes, 1, padded);
        BYTE* row = Row();
        for (size_t i = 0; i < static_cast<size_t>(count) && i < got; i++) {
            if (row && x + i < stride) row[x + i] = bytes[i];
        }
        x += static_cast<uint64_t>(count);
        return got == padded;
    }
};

struct Runs4 : RunState {
    // Pixels are addressed within the whole pixel area, so a run that passes the end of a row
    // continues in the next one; pixels beyond the area are dropped.
    void Put(BYTE colour)
    {
        if (y < height) {
            const uint64_t index = y * stride + x / 2;
            if (index < stride * height) {
                BYTE& b = bits[index];
                b = (x & 1) ? static_cast<BYTE>(b | colour) : static_cast<BYTE>(colour << 4);
            }
        }
        x++;
    }

    bool Encoded(long count, BYTE value)
    {
        for (long i = 0; i < count; i++) Put((i & 1) ? (value & 15) : (value >> 4));
        return true;
    }

    bool Absolute(LmFile* stream, long count)
    {
        BYTE bytes[128];
        const size_t packed = static_cast<size_t>(count + 1) / 2;
        const size_t padded = packed + (packed & 1);
        const size_t got = stream->Read(bytes, 1, padded);
        for (long i = 0; i < count && static_cast<size_t>(i / 2) < got; i++) {
            Put((i & 1) ? (bytes[i / 2] & 15) : (bytes[i / 2] >> 4));
        }
        return got == padded;
    }
};

// Walks the escape structure that 8- and 4-bit runs share; Runs places the pixels. Decoding ends
// at the end-of-bitmap escape, at the end of the stream, or when Runs refuses a run. Every step
// consumes bytes, so a stream of any content ends.
template <class Runs>
void DecodeRuns(LmFile* stream, Runs& runs)
{
    for (;;) {
        const long count = stream->GetC();
        const long second = stream->GetC();
        if (count < 0 || second < 0) return;
        if (count > 0) {
            if (!runs.Encoded(count, static_cast<BYTE>(second))) return;
            continue;
        }
        switch (second) {
        case 0:  // end of line
            runs.x = 0;
            runs.y++;
            break;
        case 1:  // end of bitmap
            return;
        case 2: {  // delta
            const long dx = stream->GetC();
            const long dy = stream->GetC();
            if (dx < 0 || dy < 0) return;
            runs.x += static_cast<uint64_t>(dx);
            runs.y += static_cast<uint64_t>(dy);
            break;
        }
        default:
            if (!runs.Absolute(stream, second)) return;
        }
    }
}

}  // namespace

bool lm::ParseDibHeader(const BYTE* raw, size_t available, BITMAPINFOHEADER& header)
{
    if (!raw || available < 4) return false;
    const DWORD size = Le32(raw);
    if (size == kCoreHeaderSize && available >= kCoreHeaderSize) {
        header = ParseCoreHeader(raw);
        return true;
    }
    if (size >= kInfoHeaderSize && available >= kInfoHeaderSize) {
        header = ParseInfoHeader(raw);
        return true;
    }
    return false;
}

void lm::DecodeRunLengthRows(LmFile* stream, DWORD compression, BYTE* bits, uint64_t stride, uint64_t height)
{
    RunState area{bits, stride, height};
    if (compression == BI_RLE8) {
        Runs8 runs{area};
        DecodeRuns(stream, runs);
    } else if (compression == BI_RLE4) {
        Runs4 runs{area};
        DecodeRuns(stream, runs);
    }
}

// Where the bitmap lies in the stream and how its rows are ordered.
struct LmImageBMP::Layout {
    BITMAPINFOHEADER dib;
    long start;  // stream position of the file header, or of the info header of a bare DIB
    uint64_t dataOffset;  // pixel data, from start
    int64_t height;  // rows, made positive
    bool topDown;
    DWORD masks[4];  // red, green, blue, alpha of a later Windows header; 0 elsewhere

    bool IsCore() const { return dib.biSize == kCoreHeaderSize; }
    // Width and height that an image can have.
    bool HasUsableSize() const { return dib.biWidth > 0 && height > 0 && height <= INT32_MAX; }
};

// ---- Reading ----------------------------------------------------------------------------------

bool LmImageBMP::ReadInfoHeader(LmFile* stream, BITMAPINFOHEADER* header)
{
    if (!stream || !header) return false;
    BYTE raw[kInfoHeaderSize];
    if (stream->Read(raw, 4, 1) != 1) return false;
    const DWORD size = Le32(raw);
    const size_t length = size == kCoreHeaderSize ? kCoreHeaderSize : kInfoHeaderSize;
    if (stream->Read(raw + 4, length - 4, 1) != 1 || !lm::ParseDibHeader(raw, length, *header)) return false;
    if (size > kInfoHeaderSize) {
        if (size != kOs2HeaderSize && !IsPlainLargeHeader(*header)) return false;
        stream->Seek(static_cast<long>(size - kInfoHeaderSize), SEEK_CUR);
    }
    FillDefaults(*header);
    return true;
}

// Headers of versions 2 to 5 are read whole, with their masks; the other forms as
// ReadInfoHeader knows them.
bool LmImageBMP::ReadAnyInfoHeader(LmFile* stream, Layout& layout)
{
    const long start = stream->Tell();
    BYTE raw[kV5HeaderSize];
    if (stream->Read(raw, 4, 1) != 1) return false;
    const DWORD size = Le32(raw);
    if (!IsMaskedHeader(size)) {
        stream->Seek(start, SEEK_SET);
        return ReadInfoHeader(stream, &layout.dib);
    }
    if (stream->Read(raw + 4, size - 4, 1) != 1) return false;
    layout.dib = ParseInfoHeader(raw);
    for (int i = 0; i < 4; i++) layout.masks[i] = Le32(raw + kInfoHeaderSize + 4 * i);
    if (size < kV3HeaderSize) layout.masks[3] = 0;
    FillDefaults(layout.dib);
    return true;
}

bool LmImageBMP::Decode(LmFile* stream)
{
    if (!stream) return false;
    Layout layout{};
    if (!ReadLayout(stream, layout)) return false;
    if (info.nEscape == -1) return ReportDimensions(layout);
    if (!CreateFromLayout(stream, layout)) return false;
    if (info.nEscape) return Fail("Cancelled");
    if (IsIndexed()) ReadPalette(stream, layout);
    if (info.nEscape) return Fail("Cancelled");
    if (!ReadPixels(stream, layout)) return false;
    if (layout.topDown) Flip();
    return true;
}

bool LmImageBMP::Fail(const char* text)
{
    SetLastError(text);
    return false;
}

bool LmImageBMP::ReadLayout(LmFile* stream, Layout& layout)
{
    layout.start = stream->Tell();
    BYTE fileHeader[kFileHeaderSize];
    if (stream->Read(fileHeader, kFileHeaderSize, 1) != 1) return Fail("Not a BMP");
    // Without the "BM" file header the data is a bare DIB: the info header comes first.
    const bool hasFileHeader = Le16(fileHeader) == kBmpMagic;
    if (!hasFileHeader) stream->Seek(layout.start, SEEK_SET);
    if (!ReadAnyInfoHeader(stream, layout)) return Fail("Error reading BMP info");

    const BITMAPINFOHEADER& dib = layout.dib;
    layout.topDown = dib.biHeight < 0;
    layout.height = std::abs(int64_t{dib.biHeight});
    // A file header that gives no offset, like a bare DIB, has the pixels right after the info
    // header, the masks and the colour table.
    const DWORD declaredOffset = hasFileHeader ? Le32(fileHeader + 10) : 0;
    const uint64_t tableBytes = uint64_t{dib.biClrUsed} * (layout.IsCore() ? 3 : 4);
    layout.dataOffset = declaredOffset ? declaredOffset
                                       : (hasFileHeader ? kFileHeaderSize : 0) + uint64_t{dib.biSize} +
                                             MaskBytesAfter(dib) + tableBytes;
    return true;
}

bool LmImageBMP::ReportDimensions(const Layout& layout)
{
    if (!layout.HasUsableSize()) return Fail("Can't allocate memory");
    head.biWidth = layout.dib.biWidth;
    head.biHeight = static_cast<LONG>(layout.height);
    head.biBitCount = DecodedDepth(layout.dib.biBitCount);
    SetResolution(layout.dib);
    info.dwType = LMIMAGE_FORMAT_BMP;
    SetLastError("output dimensions returned");
    return true;
}

bool LmImageBMP::CreateFromLayout(LmFile* stream, const Layout& layout)
{
    const BITMAPINFOHEADER& dib = layout.dib;
    if (!layout.HasUsableSize()) return Fail("Can't allocate memory");
    const uint64_t width = static_cast<uint64_t>(dib.biWidth);
    if (const char* refusal = lm::DecodeSizeRefusal(width, static_cast<uint64_t>(layout.height))) return Fail(refusal);
    if (StoresPlainRows(dib) && !PlainRowsFit(stream, layout)) return Fail("BMP file too short for its dimensions");

    if (!Create(static_cast<DWORD>(dib.biWidth), static_cast<DWORD>(layout.height), dib.biBitCount,
                LMIMAGE_FORMAT_BMP)) {
        return Fail("Can't allocate memory");
    }
    SetResolution(dib);
    return true;
}

// Whether the stream holds enough of the declared rows to be taken for a (truncated) bitmap.
bool LmImageBMP::PlainRowsFit(LmFile* stream, const Layout& layout)
{
    const BITMAPINFOHEADER& dib = layout.dib;
    const uint64_t dataStart = static_cast<uint64_t>(layout.start) + layout.dataOffset;
    const long streamSize = stream->Size();
    // A stream that cannot tell its size is not measured.
    const uint64_t available =
        streamSize < 0 ? UINT64_MAX
                       : (static_cast<uint64_t>(streamSize) > dataStart ? streamSize - dataStart : 0);
    uint64_t declared;
    return !__builtin_mul_overflow(lm::RowStride(static_cast<DWORD>(dib.biWidth), dib.biBitCount),
                                   static_cast<uint64_t>(layout.height), &declared) &&
           lm::StoredDataCanHold(available, declared, kTruncatedRowsFactor);
}

void LmImageBMP::SetResolution(const BITMAPINFOHEADER& dib)
{
    head.biXPelsPerMeter = dib.biXPelsPerMeter;
    head.biYPelsPerMeter = dib.biYPelsPerMeter;
    info.xDPI = DotsPerInch(dib.biXPelsPerMeter);
    info.yDPI = DotsPerInch(dib.biYPelsPerMeter);
    // Many writers leave the resolution at 0; such a file gets the default one, as from SetXDPI,
    // rather than a resolution that nothing can print or scale with.
    if (info.xDPI <= 0) SetXDPI(0);
    if (info.yDPI <= 0) SetYDPI(0);
}

// Reads as many of the file's colours as the palette holds; the pixel data is found by its
// offset, so the rest need not be skipped here.
void LmImageBMP::ReadPalette(LmFile* stream, const Layout& layout)
{
    RGBQUAD* palette = reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(pDib) + head.biSize);
    const DWORD entries = head.biClrUsed;
    const DWORD count = std::min(layout.dib.biClrUsed, entries);
    if (layout.IsCore()) {
        BYTE triples[256 * 3];
        const size_t got = stream->Read(triples, 3, count);
        for (size_t i = 0; i < got; i++) palette[i] = {triples[3 * i], triples[3 * i + 1], triples[3 * i + 2], 0};
    } else {
        stream->Read(palette, sizeof(RGBQUAD), count);
        for (DWORD i = 0; i < entries; i++) palette[i].rgbReserved = 0;
    }
    InvalidateNearestCache();
}

bool LmImageBMP::ReadPixels(LmFile* stream, const Layout& layout)
{
    switch (layout.dib.biBitCount) {
    case 32: return Read32(stream, layout);
    case 24:
        if (layout.dib.biCompression != BI_RGB) return Fail("unknown compression");
        stream->Seek(static_cast<long>(layout.start + layout.dataOffset), SEEK_SET);
        ReadRows(stream, head.biSizeImage);
        return true;
    case 16: return Read16(stream, layout);
    case 1:
    case 4:
    case 8: return ReadIndexed(stream, layout);
    default: return Fail("bit depth not supported");
    }
}

// Rows the file does not deliver stay black.
void LmImageBMP::ReadRows(LmFile* stream, size_t bytes) { stream->Read(info.pImage, 1, bytes); }

// Without bit fields the fourth byte of every pixel is dropped.
bool LmImageBMP::Read32(LmFile* stream, const Layout& layout)
{
    const DWORD compression = layout.dib.biCompression;
    if (compression != BI_RGB && !UsesBitFields(layout.dib)) return Fail("unknown compression");
    if (UsesBitFields(layout.dib)) return ReadBitFields(stream, layout);
    stream->Seek(static_cast<long>(layout.start + layout.dataOffset), SEEK_SET);

    const size_t width = head.biWidth;
    const size_t rowBytes = width * 4;
    std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[rowBytes]);
    if (!row) return Fail("can't allocate memory");
    size_t got = rowBytes;
    for (size_t y = 0; y < static_cast<size_t>(head.biHeight) && got == rowBytes; y++) {
        got = stream->Read(row.get(), 1, rowBytes);
        std::memset(row.get() + got, 0, rowBytes - got);
        ConvertRow32(row.get(), info.pImage + y * info.dwEffWidth, width);
    }
    return true;
}

// 16-bit pixels without bit fields are 5-5-5.
bool LmImageBMP::Read16(LmFile* stream, const Layout& layout)
{
    if (UsesBitFields(layout.dib)) return ReadBitFields(stream, layout);
    Layout plain = layout;
    plain.masks[0] = 0x7C00;
    plain.masks[1] = 0x03E0;
    plain.masks[2] = 0x001F;
    plain.masks[3] = 0;
    return ReadMaskedRows(stream, plain);
}

// The masks come from a later header or follow a 40-byte one.
bool LmImageBMP::ReadBitFields(LmFile* stream, const Layout& layout)
{
    Layout masked = layout;
    if (const DWORD maskBytes = MaskBytesAfter(layout.dib)) {
        BYTE raw[kAlphaMaskBytes] = {};
        stream->Read(raw, 1, maskBytes);
        for (int i = 0; i < 4; i++) masked.masks[i] = Le32(raw + 4 * i);
    }
    return ReadMaskedRows(stream, masked);
}

// Pixels of 16 or 32 bits through their masks, the alpha mask into the alpha plane. Rows the file
// does not deliver stay black.
bool LmImageBMP::ReadMaskedRows(LmFile* stream, const Layout& layout)
{
    const WORD bits = layout.dib.biBitCount;
    const DWORD limit = bits == 16 ? 0xFFFF : 0xFFFFFFFF;
    const BitFields fields{Channel(layout.masks[0] & limit), Channel(layout.masks[1] & limit),
                           Channel(layout.masks[2] & limit), Channel(layout.masks[3] & limit)};
    if (!fields.AreUsable()) return Fail("Invalid BMP bit-field masks");
    if (fields.alpha.mask) {
        AlphaCreate();
        if (!AlphaIsValid()) return Fail("Can't allocate memory");
    }
    stream->Seek(static_cast<long>(layout.start + layout.dataOffset), SEEK_SET);
    const size_t width = head.biWidth;
    const size_t bytesPerPixel = bits / 8;
    const size_t rowBytes = lm::RowStride(width, bits);
    std::vector<BYTE> row(rowBytes);
    for (size_t y = 0; y < static_cast<size_t>(head.biHeight); y++) {
        const size_t got = stream->Read(row.data(), 1, rowBytes);
        if (got == 0) break;
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(got), row.end(), BYTE{0});
        BYTE* out = info.pImage + y * info.dwEffWidth;
        BYTE* alpha = fields.alpha.mask ? AlphaGetPointer(0, static_cast<long>(y)) : nullptr;
        for (size_t x = 0; x < width; x++) {
            const BYTE* p = row.data() + x * bytesPerPixel;
            const DWORD pixel = bytesPerPixel == 2 ? Le16(p) : Le32(p);
            out[3 * x] = fields.blue.Of(pixel);
            out[3 * x + 1] = fields.green.Of(pixel);
            out[3 * x + 2] = fields.red.Of(pixel);
            if (alpha) alpha[x] = fields.alpha.Scaled(pixel);
        }
    }
    return true;
}

bool LmImageBMP::ReadIndexed(LmFile* stream, const Layout& layout)
{
    stream->Seek(static_cast<long>(layout.start + layout.dataOffset), SEEK_SET);
    switch (layout.dib.biCompression) {
    case BI_RGB: ReadRows(stream, head.biSizeImage); return true;
    case BI_RLE8:
    case BI_RLE4:
        lm::DecodeRunLengthRows(stream, layout.dib.biCompression, info.pImage, info.dwEffWidth,
                                static_cast<uint64_t>(head.biHeight));
        return true;
    default: return Fail("compression type not supported");
    }
}

// ---- Bit fields -------------------------------------------------------------------------------

void LmImage::Bitfield2RGB(BYTE* source, WORD redMask, WORD greenMask, WORD blueMask, BYTE bpp)
{
    if (!pDib || !source || head.biBitCount != 24) return;
    const size_t width = static_cast<size_t>(head.biWidth);
    const size_t height = static_cast<size_t>(head.biHeight);
    const size_t destStride = info.dwEffWidth;

    if (bpp == 16) {
        // The shifts assume contiguous masks, blue lowest and red highest. Rows and pixels run
        // from the last to the first: every 24-bit pixel lies at or beyond its 16-bit source, so
        // the source may be this image's own pixel area.
        const int redBits = std::popcount(redMask);
        const int greenBits = std::popcount(greenMask);
        const int blueBits = std::popcount(blueMask);
        const size_t sourceStride = (width + 1) / 2 * 4;
        for (size_t y = height; y-- > 0;) {
            const BYTE* in = source + y * sourceStride;
            BYTE* out = info.pImage + y * destStride;
            for (size_t x = width; x-- > 0;) {
                const DWORD word = Le16(in + 2 * x);
                out[3 * x] = static_cast<BYTE>(ShiftRight(word & blueMask, redBits - 8));
                out[3 * x + 1] = static_cast<BYTE>(ShiftRight(word & greenMask, redBits + greenBits - 8));
                out[3 * x + 2] = static_cast<BYTE>(ShiftRight(word & redMask, redBits + greenBits + blueBits - 8));
            }
        }
    } else if (bpp == 32) {
        for (size_t y = 0; y < height; y++) {
            ConvertRow32(source + y * width * 4, info.pImage + y * destStride, width);
        }
    }
}

// ---- Writing ----------------------------------------------------------------------------------

bool LmImageBMP::Encode(LmFile* stream)
{
    if (EncodeSafeCheck(stream)) return false;
    const uint64_t dibSize = static_cast<uint64_t>(GetSize());
    if (kFileHeaderSize + dibSize > UINT32_MAX) return Fail("Image too large for BMP");

    BYTE fileHeader[kFileHeaderSize] = {};
    PutLe16(fileHeader, kBmpMagic);
    PutLe32(fileHeader + 2, static_cast<DWORD>(kFileHeaderSize + dibSize));
    PutLe32(fileHeader + 10, kFileHeaderSize + kInfoHeaderSize + 4 * head.biClrUsed);
    // The copy at the front of the block is refreshed so that a changed resolution is written.
    std::memcpy(pDib, &head, sizeof(head));
    if (stream->Write(fileHeader, 1, kFileHeaderSize) != kFileHeaderSize ||
        stream->Write(pDib, 1, dibSize) != dibSize) {
        return Fail("Error writing BMP file");
    }
    return true;
}
