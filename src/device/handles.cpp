// Exchange of images with the desktop program's objects: packed DIBs in byte blocks (clipboard,
// scanner transfers), bitmaps and icons. A block comes from outside the program, so every read
// from it is bounded by its size; the BMP codec's header parsing and run-length decoding read it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "formats/bmp.h"
#include "image/lmimage_internal.h"
#include "lmimage.h"

namespace {

constexpr DWORD kCoreHeaderSize = 12;
constexpr uint64_t kMaskBytes = 12;
constexpr DWORD kDefaultMasks16[3] = {0x7C00, 0x03E0, 0x001F};

// Little-endian 32-bit word at offset, or 0 where the block ends first.
DWORD WordAt(const LmByteBlock& block, uint64_t offset)
{
    if (offset > block.size || block.size - offset < 4) return 0;
    const BYTE* p = block.data + offset;
    return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24;
}

// Copies up to bytes bytes from offset of the block; what the block lacks stays as it was.
void CopyFromBlock(const LmByteBlock& block, uint64_t offset, BYTE* dest, uint64_t bytes)
{
    if (offset >= block.size) return;
    std::memcpy(dest, block.data + offset, static_cast<std::size_t>(std::min(bytes, block.size - offset)));
}

// Dots per inch of a pixels-per-metre field; 0 (and nonsense) leaves SetXDPI's default of 96.
long DotsPerInch(LONG pixelsPerMetre)
{
    return pixelsPerMetre ? static_cast<long>(std::floor(pixelsPerMetre * 0.0254 + 0.5)) : 96;
}

// Where the pieces of a packed DIB lie in its block.
struct DibLayout {
    BITMAPINFOHEADER header;
    uint64_t tableEntries;  // as declared: colours used, or 2^bits for indexed blocks
    uint64_t entryBytes;    // 3 for core headers, else 4
    uint64_t pixelOffset;
};

DibLayout LayoutOf(const BITMAPINFOHEADER& header, bool indexedImage)
{
    DibLayout layout{header, 0, header.biSize == kCoreHeaderSize ? 3u : 4u, header.biSize};
    if (indexedImage) {
        layout.tableEntries = header.biClrUsed ? header.biClrUsed : uint64_t{1} << std::min<WORD>(header.biBitCount, 8);
    }
    if (header.biCompression == BI_BITFIELDS) layout.pixelOffset += kMaskBytes;
    layout.pixelOffset += layout.tableEntries * layout.entryBytes;
    return layout;
}

// The block's colour table as a full palette: entries the block declares beyond the palette's
// size are ignored, entries it lacks are black; alpha bytes are 0.
void ReadBlockPalette(LmImage& image, const LmByteBlock& block, const DibLayout& layout)
{
    RGBQUAD palette[256] = {};
    const uint64_t count = std::min<uint64_t>(layout.tableEntries, image.GetNumColors());
    const uint64_t start = layout.header.biSize;
    for (uint64_t i = 0; i < count; i++) {
        const uint64_t at = start + i * layout.entryBytes;
        if (at > block.size || block.size - at < 3) break;
        palette[i] = RGBQUAD{block.data[at], block.data[at + 1], block.data[at + 2], 0};
    }
    image.SetPalette(palette, image.GetNumColors());
}

// Reads 1-, 4- and 8-bit rows, plain or run-length encoded; the reason when the compression is
// not one of those, else null.
const char* ReadIndexedRows(const LmByteBlock& block, const DibLayout& layout, LmImage& image)
{
    BYTE* bits = image.GetBits(0);
    const uint64_t stride = image.GetEffWidth();
    const uint64_t height = image.GetHeight();
    switch (layout.header.biCompression) {
    case BI_RGB: CopyFromBlock(block, layout.pixelOffset, bits, stride * height); return nullptr;
    case BI_RLE8:
    case BI_RLE4: {
        if (layout.pixelOffset >= block.size) return nullptr;
        // The stream reads the block in place and never writes to it; runs end with its size.
        LmMemFile runs(block.data + layout.pixelOffset,
                       static_cast<DWORD>(std::min<uint64_t>(block.size - layout.pixelOffset, INT32_MAX)));
        lm::DecodeRunLengthRows(&runs, layout.header.biCompression, bits, stride, height);
        return nullptr;
    }
    default: return "compression type not supported";
    }
}

bool IsBitmapDepth(WORD bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

// ---- Byte blocks and bitmaps ---------------------------------------------------------------------

HANDLE LmBlockAlloc(std::size_t size)
{
    if (size == 0) return nullptr;
    HANDLE block = new (std::nothrow) LmByteBlock{static_cast<BYTE*>(std::calloc(size, 1)), size};
    if (block && !block->data) {
        delete block;
        return nullptr;
    }
    return block;
}

void LmBlockFree(HANDLE block)
{
    if (!block) return;
    std::free(block->data);
    delete block;
}

HBITMAP LmBitmapCreate(long width, long height, WORD bitsPerPixel)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || !IsBitmapDepth(bitsPerPixel))
        return nullptr;
    const uint64_t bytes = lm::RowStride(static_cast<uint64_t>(width), bitsPerPixel) * static_cast<uint64_t>(height);
    if (bytes > UINT32_MAX) return nullptr;
    HBITMAP bitmap = new (std::nothrow) LmBitmap{};
    if (!bitmap) return nullptr;
    bitmap->bits = static_cast<BYTE*>(std::calloc(static_cast<std::size_t>(bytes), 1));
    if (!bitmap->bits) {
        delete bitmap;
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    if (bitsPerPixel <= 8) {
        bitmap->colors = DWORD{1} << bitsPerPixel;
        for (DWORD i = 0; i < bitmap->colors; i++) {
            const BYTE level = static_cast<BYTE>(i * 255 / (bitmap->colors - 1));
            bitmap->palette[i] = RGBQUAD{level, level, level, 0};
        }
    }
    return bitmap;
}

void LmBitmapDelete(HBITMAP bitmap)
{
    if (!bitmap) return;
    std::free(bitmap->bits);
    delete bitmap;
}

// ---- Packed DIB blocks -----------------------------------------------------------------------------

HANDLE LmImage::CopyToHandle()
{
    if (!pDib) return nullptr;
    HANDLE block = LmBlockAlloc(static_cast<std::size_t>(GetSize()));
    if (!block) return nullptr;
    std::memcpy(block->data, pDib, block->size);
    // The block carries the current resolution, which the copy at the front of pDib may lack.
    std::memcpy(block->data, &head, sizeof(head));
    return block;
}

bool LmImage::CreateFromHANDLE(HANDLE block)
{
    if (!Destroy()) return false;
    if (!block || !block->data || block->size == 0) return false;
    BITMAPINFOHEADER header;
    if (!lm::ParseDibHeader(block->data, block->size, header)) {
        SetLastError("invalid DIB header");
        return false;
    }
    // A negative (top-down) size is refused by Create like a zero one.
    if (!Create(static_cast<DWORD>(std::max<LONG>(header.biWidth, 0)),
                static_cast<DWORD>(std::max<LONG>(header.biHeight, 0)), header.biBitCount, 0)) {
        return false;
    }
    SetXDPI(DotsPerInch(header.biXPelsPerMeter));
    SetYDPI(DotsPerInch(header.biYPelsPerMeter));

    const DibLayout layout = LayoutOf(header, IsIndexed());
    if (IsIndexed()) ReadBlockPalette(*this, *block, layout);
    const char* failure = nullptr;
    const uint64_t width = head.biWidth;
    const uint64_t height = head.biHeight;
    switch (header.biBitCount) {
    case 1:
    case 4:
    case 8: failure = ReadIndexedRows(*block, layout, *this); break;
    case 16: {
        // 16-bit rows are narrower than the 24-bit rows they become: read into the pixel area
        // and widened in place.
        const bool masked = header.biCompression == BI_BITFIELDS;
        DWORD masks[3];
        for (int i = 0; i < 3; i++) masks[i] = masked ? WordAt(*block, header.biSize + 4u * i) : kDefaultMasks16[i];
        CopyFromBlock(*block, layout.pixelOffset, info.pImage, lm::RowStride(width, 16) * height);
        Bitfield2RGB(info.pImage, static_cast<WORD>(masks[0]), static_cast<WORD>(masks[1]),
                     static_cast<WORD>(masks[2]), 16);
        break;
    }
    case 24:
        if (header.biCompression == BI_RGB) CopyFromBlock(*block, layout.pixelOffset, info.pImage, head.biSizeImage);
        break;
    case 32: {
        if (header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS) {
            failure = "unknown compression";
            break;
        }
        // Converted straight from the block when it holds every row, else from a zero-padded copy.
        const uint64_t bytes = width * 4 * height;
        BYTE* source = layout.pixelOffset <= block->size && block->size - layout.pixelOffset >= bytes
                           ? block->data + layout.pixelOffset
                           : nullptr;
        std::unique_ptr<BYTE[]> padded;
        if (!source) {
            padded.reset(new (std::nothrow) BYTE[bytes]());
            source = padded.get();
            if (!source) {
                failure = "can't allocate memory";
                break;
            }
            CopyFromBlock(*block, layout.pixelOffset, source, bytes);
        }
        Bitfield2RGB(source, 0, 0, 0, 32);
        break;
    }
    default: break;
    }
    if (failure) {
        Destroy();
        SetLastError(failure);
        return false;
    }
    return true;
}

// ---- Bitmaps and icons ---------------------------------------------------------------------------------

bool LmImage::CreateFromHBITMAP(HBITMAP bitmap, HPALETTE palette)
{
    if (!Destroy() || !bitmap) return false;
    // A negative size is refused by Create like a zero one.
    if (!Create(static_cast<DWORD>(std::clamp<long>(bitmap->width, 0, INT32_MAX)),
                static_cast<DWORD>(std::clamp<long>(bitmap->height, 0, INT32_MAX)), bitmap->bitsPerPixel, 0)) {
        return false;
    }
    if (!bitmap->bits || !IsBitmapDepth(bitmap->bitsPerPixel)) {
        Destroy();
        SetLastError("GetDIBits failed");
        return false;
    }
    const uint64_t width = head.biWidth;
    const uint64_t height = head.biHeight;
    switch (bitmap->bitsPerPixel) {
    case 16: Bitfield2RGB(bitmap->bits, kDefaultMasks16[0], kDefaultMasks16[1], kDefaultMasks16[2], 16); break;
    case 32: Bitfield2RGB(bitmap->bits, 0, 0, 0, 32); break;
    default: std::memcpy(info.pImage, bitmap->bits, lm::RowStride(width, bitmap->bitsPerPixel) * height); break;
    }
    if (IsIndexed()) {
        RGBQUAD colours[256] = {};
        const RGBQUAD* source = palette ? palette->entries : bitmap->palette;
        const DWORD count = std::min<DWORD>(palette ? palette->count : bitmap->colors, GetNumColors());
        for (DWORD i = 0; i < count; i++) colours[i] = RGBQUAD{source[i].rgbBlue, source[i].rgbGreen, source[i].rgbRed, 0};
        SetPalette(colours, GetNumColors());
    }
    return true;
}

bool LmImage::CreateFromHICON(HICON icon)
{
    if (!Destroy() || !icon) return false;
    if (!CreateFromHBITMAP(icon->color, nullptr)) return false;
    // Mask 1 (transparent) becomes alpha 0 and mask 0 alpha 255; a mask of another size leaves
    // the image without an alpha plane.
    LmImage mask;
    if (icon->mask && mask.CreateFromHBITMAP(icon->mask, nullptr) && mask.GrayScale() && mask.Negative()) {
        AlphaSet(mask);
    }
    return true;
}
