// The image container: start-up, creation under the memory limit, copying, moving, ghosts,
// clearing, and the information block's accessors.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "image/lmimage_internal.h"
#include "lmimage.h"

namespace {

// Rounds a requested depth up to the nearest depth the container stores: 2 becomes 4, 5 becomes 8,
// and anything above 8 (16 or 32) becomes 24; 0 becomes 1.
WORD NormalisedBpp(DWORD bpp)
{
    if (bpp <= 1) return 1;
    if (bpp <= 4) return 4;
    if (bpp <= 8) return 8;
    return 24;
}

// Converts dots per inch to pixels per metre by multiplying by the inches in a metre and rounding
// to the nearest whole number: 96 dpi gives 3779.53, stored as 3780.
long PixelsPerMetre(long dpi) { return static_cast<long>(std::floor(dpi * 39.37007874015748 + 0.5)); }

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

LmImage::LmImage(DWORD type) { Startup(type); }

LmImage::LmImage(DWORD width, DWORD height, DWORD bpp, DWORD type)
{
    // Startup must run first so that the Destroy inside Create finds null pointers; if Create
    // fails, the image stays empty with its error text set.
    Startup(type);
    Create(width, height, bpp, type);
}

LmImage::LmImage(const LmImage& src, bool copyPixels, bool copySelection, bool copyAlpha)
{
    // The new image is cleared by Startup before Copy, so Copy's ghost check and its Destroy see
    // an image that owns nothing.
    Startup(src.GetType());
    Copy(src, copyPixels, copySelection, copyAlpha);
}

LmImage::LmImage(const char* path, DWORD type)
{
    Startup(type);
    Load(path, type);
}

LmImage::LmImage(FILE* fp, DWORD type)
{
    Startup(type);
    Decode(fp, type);
}

LmImage::LmImage(LmFile* stream, DWORD type)
{
    Startup(type);
    Decode(stream, type);
}

LmImage::LmImage(BYTE* buffer, DWORD size, DWORD type)
{
    Startup(type);
    Decode(buffer, size, type);
}

LmImage::~LmImage() { Destroy(); }

LmImage& LmImage::operator=(const LmImage& src)
{
    if (this != &src) Copy(src);
    return *this;
}

// With every pointer null, a later Destroy frees nothing. nBkgndIndex of -1 means no transparent
// index. The resolution is set through SetXDPI/SetYDPI so the zeroed header also gets its pixels
// per metre.
void LmImage::Startup(DWORD type)
{
    pDib = nullptr;
    pSelection = nullptr;
    pAlpha = nullptr;
    ppLayers = nullptr;
    std::memset(&head, 0, sizeof(head));
    info = LmImageInfo{};
    info.dwType = type;
    info.nQuality = 90;
    info.nAlphaMax = 255;
    info.nBkgndIndex = -1;
    info.bEnabled = true;
    SetXDPI(96);
    SetYDPI(96);
}

// ---- Storage ----------------------------------------------------------------------------------

void lm::AdviseHugePages(void* block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    constexpr uintptr_t kPage = 4096;
    // Only blocks of at least four huge pages (8 MB) are advised; smaller ones are left to the
    // default paging.
    if (!block || bytes < 4 * kHugePage) return;
    // The whole pages the block covers: the kernel uses huge pages for every 2 MB of the
    // mapping that lies wholly inside them.
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // madvise needs a page-aligned start, so the start is rounded down and the end up to 4096: a
    // block at 0x1010 of 0x3000 bytes gives the range 0x1000 to 0x5000.
    const uintptr_t first = start & ~(kPage - 1);
    const uintptr_t last = (start + bytes + kPage - 1) & ~(kPage - 1);
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

size_t lm::HugePageBlockSize(size_t bytes)
{
    constexpr size_t kHugePage = size_t{2} << 20;
    // The allocator maps a large block with a 16-byte header in front; a mapping of whole huge
    // pages is placed on a huge-page boundary by the kernel.
    constexpr size_t kAllocatorHeader = 16;
    // Below 8 MB the size is unchanged. Otherwise header plus block is rounded up to whole huge
    // pages: 9 MB (9437184 bytes) becomes five pages, 10485760, minus 16, so 10485744 bytes are
    // requested.
    if (bytes < 4 * kHugePage) return bytes;
    return (bytes + kAllocatorHeader + kHugePage - 1) / kHugePage * kHugePage - kAllocatorHeader;
}

void* LmImage::Create(DWORD width, DWORD height, DWORD bpp, DWORD type)
{
    // A ghost's Destroy fails, so Create returns null without touching the storage it shares with
    // its owner.
    if (!Destroy()) return nullptr;
    if (width == 0 || height == 0) {
        SetLastError("LmImage::Create : width and height must be greater than zero");
        return nullptr;
    }
    const WORD bitCount = NormalisedBpp(bpp);
    const uint64_t stride = lm::RowStride(width, bitCount);
    const uint64_t imageSize = stride * height;
    // The header records the image size in 32 bits, so larger images are refused as well.
    if (static_cast<uint64_t>(width) * height * bitCount / 256 > LMIMAGE_MAX_MEMORY ||
        imageSize > UINT32_MAX) {
        SetLastError("LMIMAGE_MAX_MEMORY exceeded");
        return nullptr;
    }

    // 24-bit images have no palette; the others have 2, 16 or 256 entries of 4 bytes each, placed
    // between the header and the pixels.
    const DWORD colours = bitCount == 24 ? 0 : (DWORD{1} << bitCount);
    info.dwType = type;
    info.dwEffWidth = static_cast<DWORD>(stride);
    head.biSize = sizeof(BITMAPINFOHEADER);
    head.biWidth = static_cast<LONG>(width);
    head.biHeight = static_cast<LONG>(height);
    head.biPlanes = 1;
    head.biBitCount = bitCount;
    head.biCompression = BI_RGB;
    // The narrowing is exact because sizes above UINT32_MAX were refused just above.
    head.biSizeImage = static_cast<DWORD>(imageSize);
    head.biClrUsed = colours;
    head.biClrImportant = 0;

    // Zeroed rows keep truncated files and partial decodes deterministic.
    const size_t blockSize = lm::HugePageBlockSize(sizeof(BITMAPINFOHEADER) + 4 * colours + imageSize);
    // The block holds the header, then the palette, then the rows; calloc leaves the palette and
    // the pixels zero.
    pDib = std::calloc(1, blockSize);
    if (!pDib) {
        SetLastError("LmImage::Create can't allocate memory");
        return nullptr;
    }
    // Decoders fill a new image row by row: in large pages that costs far fewer page faults.
    lm::AdviseHugePages(pDib, blockSize);
    // The palette has just been replaced, so any nearest-colour lookups cached for the old one
    // must go.
    InvalidateNearestCache();
    std::memcpy(pDib, &head, sizeof(head));
    // The pixels start after the header and the palette: for 8 bits, the header size plus 1024
    // bytes.
    info.pImage = static_cast<BYTE*>(pDib) + sizeof(BITMAPINFOHEADER) + 4 * colours;
    return pDib;
}

bool LmImage::Destroy()
{
    // A ghost frees nothing, because its pointers belong to its owner; callers treat the false
    // result as "cannot take new storage".
    if (info.pGhost) return false;
    if (ppLayers) {
        for (long i = 0; i < info.nNumLayers; i++) delete ppLayers[i];
        delete[] ppLayers;
        ppLayers = nullptr;
    }
    std::free(pSelection);
    pSelection = nullptr;
    std::free(pAlpha);
    pAlpha = nullptr;
    std::free(pDib);
    pDib = nullptr;
    info.pImage = nullptr;
    return true;
}

void LmImage::Copy(const LmImage& src, bool copyPixels, bool copySelection, bool copyAlpha)
{
    // A ghost cannot take new storage, and copying an image onto itself changes nothing.
    if (info.pGhost || this == &src) return;
    AdoptInfo(src.info);
    // AdoptInfo runs before Create, so Create's own storage fields (type, stride, pixel pointer)
    // are the ones that remain; if Create fails, the adopted settings stay on an image without
    // pixels.
    if (!Create(src.GetWidth(), src.GetHeight(), src.GetBpp(), src.GetType())) return;

    if (copyPixels && src.pDib) {
        // GetSize covers header, palette and rows, which match the source because width, height
        // and depth match. Without pixels only the palette is taken and the rows stay zero.
        std::memcpy(pDib, src.pDib, static_cast<size_t>(GetSize()));
    } else {
        SetPalette(src.GetPalette(), 256);
    }
    const size_t planeSize = PlaneSize();
    if (copySelection && src.pSelection) {
        // Create has already freed the old planes; if allocation fails, the plane is simply left
        // null.
        pSelection = static_cast<BYTE*>(std::malloc(planeSize));
        if (pSelection) std::memcpy(pSelection, src.pSelection, planeSize);
    }
    if (copyAlpha && src.pAlpha) {
        pAlpha = static_cast<BYTE*>(std::malloc(planeSize));
        if (pAlpha) std::memcpy(pAlpha, src.pAlpha, planeSize);
    }
}

bool LmImage::Transfer(LmImage& from)
{
    if (this == &from) return true;
    // Storage a ghost only borrows cannot change hands.
    if (from.info.pGhost) return false;
    // Destroy refuses on a ghost, so a ghost cannot receive storage either.
    if (!Destroy()) return false;

    head = from.head;
    info = from.info;  // the storage fields describe the storage that comes along
    pDib = from.pDib;
    pSelection = from.pSelection;
    pAlpha = from.pAlpha;
    ppLayers = from.ppLayers;

    // The source ends with a zeroed header and default-constructed info, so it no longer reports
    // pixels and its destructor frees nothing that moved.
    std::memset(&from.head, 0, sizeof(from.head));
    from.info = LmImageInfo{};
    from.pDib = nullptr;
    from.pSelection = nullptr;
    from.pAlpha = nullptr;
    from.ppLayers = nullptr;
    return true;
}

void LmImage::Ghost(LmImage* from)
{
    if (!from) return;
    // Only pointers are copied, not blocks, so writes through either image show in both; pGhost
    // then makes Destroy, Create, Copy and Transfer refuse on this image.
    head = from->head;
    info = from->info;
    pDib = from->pDib;
    pSelection = from->pSelection;
    pAlpha = from->pAlpha;
    ppLayers = from->ppLayers;
    info.pGhost = from;
}

void LmImage::CopyInfo(const LmImage& src)
{
    // Settings are taken only by an image that has no pixels yet.
    if (pDib || this == &src) return;
    AdoptInfo(src.info);
}

void LmImage::AdoptInfo(const LmImageInfo& src)
{
    // The stride, the pixel pointer and the ghost link describe this image's own storage, so they
    // are saved and put back over the adopted block.
    const DWORD effWidth = info.dwEffWidth;
    BYTE* bits = info.pImage;
    LmImage* ghost = info.pGhost;
    info = src;
    info.dwEffWidth = effWidth;
    info.pImage = bits;
    info.pGhost = ghost;
    // The header's pixels per metre follow the adopted resolution, so that a copy or a converted
    // image is saved with the resolution it reports.
    SetXDPI(info.xDPI);
    SetYDPI(info.yDPI);
}

void LmImage::Clear(BYTE value)
{
    if (!pDib || !info.pImage) return;
    // For 1 bit any non-zero value sets every bit; for 4 bits the low nibble fills both halves of
    // each byte, so 5 becomes 0x55. The fill covers the row padding too.
    if (head.biBitCount == 1 && value) value = 255;
    if (head.biBitCount == 4) value = static_cast<BYTE>((value & 15) * 17);
    std::memset(info.pImage, value, head.biSizeImage);
}

void* LmImage::GetDIB() const { return pDib; }

BYTE* LmImage::GetBits(DWORD row)
{
    if (!pDib || !info.pImage) return nullptr;
    // Rows are counted from the start of the pixel block; a row at or past the height gives null.
    if (row == 0) return info.pImage;
    if (row < static_cast<DWORD>(head.biHeight)) return info.pImage + static_cast<size_t>(row) * info.dwEffWidth;
    return nullptr;
}

long LmImage::GetSize()
{
    // Header, pixels and 4 bytes per palette entry; any rounding added for huge pages is not
    // included.
    return static_cast<long>(head.biSize) + static_cast<long>(head.biSizeImage) +
           4 * static_cast<long>(head.biClrUsed);
}

bool LmImage::IsValid() const { return pDib != nullptr; }

bool LmImage::IsInside(long x, long y)
{
    return x >= 0 && y >= 0 && x < static_cast<long>(head.biWidth) && y < static_cast<long>(head.biHeight);
}

// After Create only the 1-, 4- and 8-bit depths have a palette, so this is true exactly for those.
bool LmImage::IsIndexed() const { return head.biClrUsed != 0; }

DWORD LmImage::GetWidth() const { return static_cast<DWORD>(head.biWidth); }

DWORD LmImage::GetHeight() const { return static_cast<DWORD>(head.biHeight); }

DWORD LmImage::GetEffWidth() const { return info.dwEffWidth; }

DWORD LmImage::GetNumColors() const { return head.biClrUsed; }

WORD LmImage::GetBpp() const { return head.biBitCount; }

DWORD LmImage::GetType() const { return info.dwType; }

BYTE LmImage::GetColorType()
{
    // 4 when an alpha plane exists, otherwise 1 for palette depths and 2 for 24-bit.
    if (pAlpha) return 4;
    return head.biBitCount <= 8 ? 1 : 2;
}

size_t LmImage::PlaneSize() const
{
    // One byte per pixel with no row padding, and 0 without pixels, so plane operations on an
    // empty image touch nothing.
    if (!pDib) return 0;
    return static_cast<size_t>(head.biWidth) * static_cast<size_t>(head.biHeight);
}

// ---- Information block ------------------------------------------------------------------------

void LmImage::SetLastError(const char* text)
{
    if (!text) text = "";
    // Longer text is cut to the buffer less one byte, and the terminator is always written.
    std::strncpy(info.szLastError, text, sizeof(info.szLastError) - 1);
    info.szLastError[sizeof(info.szLastError) - 1] = '\0';
}

const char* LmImage::GetLastError() { return info.szLastError; }

const char* LmImage::GetVersion() { return "LmImage 5.0.0"; }

float LmImage::GetVersionNumber() { return 5.0f; }

long LmImage::GetXDPI() const { return info.xDPI; }

long LmImage::GetYDPI() const { return info.yDPI; }

void LmImage::SetXDPI(long dpi)
{
    // A resolution of zero or below is taken as 96, and the header's pixels per metre is updated
    // with it.
    if (dpi <= 0) dpi = 96;
    info.xDPI = dpi;
    head.biXPelsPerMeter = static_cast<LONG>(PixelsPerMetre(dpi));
}

void LmImage::SetYDPI(long dpi)
{
    if (dpi <= 0) dpi = 96;
    info.yDPI = dpi;
    head.biYPelsPerMeter = static_cast<LONG>(PixelsPerMetre(dpi));
}

DWORD LmImage::GetFlags() const { return info.dwFlags; }

void LmImage::SetFlags(DWORD flags, bool lockReservedFlags)
{
    // With the lock, only the low 16 bits are kept: 0x12345678 is stored as 0x5678.
    info.dwFlags = lockReservedFlags ? (flags & 0x0000FFFF) : flags;
}

DWORD LmImage::GetCodecOption(DWORD imageType)
{
    // Type 0 stands for the image's own type; a type outside the table reads as 0 and cannot be
    // set.
    if (imageType == 0) imageType = GetType();
    return imageType < CMAX_IMAGE_FORMATS ? info.dwCodecOpt[imageType] : 0;
}

bool LmImage::SetCodecOption(DWORD options, DWORD imageType)
{
    if (imageType == 0) imageType = GetType();
    if (imageType >= CMAX_IMAGE_FORMATS) return false;
    info.dwCodecOpt[imageType] = options;
    return true;
}

DWORD LmImage::GetFrameDelay() const { return info.dwFrameDelay; }

void LmImage::SetFrameDelay(DWORD d) { info.dwFrameDelay = d; }

void LmImage::GetOffset(long* x, long* y)
{
    if (x) *x = info.xOffset;
    if (y) *y = info.yOffset;
}

void LmImage::SetOffset(long x, long y)
{
    info.xOffset = x;
    info.yOffset = y;
}

BYTE LmImage::GetJpegQuality() const { return info.nQuality; }

void LmImage::SetJpegQuality(BYTE q) { info.nQuality = q; }

BYTE LmImage::GetJpegScale() const { return info.nJpegScale; }

void LmImage::SetJpegScale(BYTE q) { info.nJpegScale = q; }

long LmImage::GetProgress() const { return info.nProgress; }

void LmImage::SetProgress(long p) { info.nProgress = static_cast<int32_t>(p); }

long LmImage::GetEscape() const { return info.nEscape; }

void LmImage::SetEscape(long i) { info.nEscape = static_cast<int32_t>(i); }

bool LmImage::IsEnabled() const { return info.bEnabled; }

void LmImage::Enable(bool enable) { info.bEnabled = enable; }

long LmImage::GetNumFrames() const { return info.nNumFrames; }

long LmImage::GetFrame() const { return info.nFrame; }

void LmImage::SetFrame(long nFrame) { info.nFrame = nFrame; }

long LmImage::GetTransIndex() const { return info.nBkgndIndex; }

void LmImage::SetTransIndex(long idx) { info.nBkgndIndex = idx; }

void LmImage::SetTransColor(RGBQUAD rgb)
{
    // The reserved byte is cleared so the stored colour never carries a palette alpha value.
    rgb.rgbReserved = 0;
    info.nBkgndColor = rgb;
}

// Transparency depends only on the index; Startup's -1 means none.
bool LmImage::IsTransparent() const { return info.nBkgndIndex >= 0; }
