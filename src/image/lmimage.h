// LmImage: the one image class of the library. An in-memory device-independent bitmap (header,
// palette and bottom-up rows in one packed-DIB block), an information block with everything else
// the library knows about the image, and optional one-byte-per-pixel alpha plane and selection
// mask. Coordinates: x is the column from the left, y the stored row with y = 0 the bottom row.
//
// Errors: operations return false or null and, where there is a reason, leave a text of at most
// 255 characters in GetLastError(). No exception leaves a public operation.
#pragma once

#include <atomic>
#include <cstdio>

#include "lmfile.h"
#include "lmtypes.h"

#define LMIMAGE_MAX_MEMORY 256000000

#define LMIMAGE_FORMAT_UNKNOWN 0
#define LMIMAGE_FORMAT_BMP 1
#define LMIMAGE_FORMAT_GIF 2
#define LMIMAGE_FORMAT_JPG 3
#define LMIMAGE_FORMAT_PNG 4
#define LMIMAGE_FORMAT_ICO 5
#define LMIMAGE_FORMAT_TIF 6
#define LMIMAGE_FORMAT_TGA 7
#define LMIMAGE_FORMAT_PCX 8
#define LMIMAGE_FORMAT_WBMP 9
#define LMIMAGE_FORMAT_WMF 10
#define LMIMAGE_FORMAT_JP2 11
#define LMIMAGE_FORMAT_JPC 12
#define LMIMAGE_FORMAT_PGX 13
#define LMIMAGE_FORMAT_PNM 14
#define LMIMAGE_FORMAT_RAS 15
#define CMAX_IMAGE_FORMATS 16

// A 32-bit word shared between a worker and an observer thread without a lock (progress and
// escape). Relaxed atomics: a stale value costs at most one more row of work.
class LmSharedWord {
public:
    LmSharedWord(int32_t v = 0) : m_value(v) {}
    LmSharedWord(const LmSharedWord& other) : m_value(other.load()) {}
    LmSharedWord& operator=(const LmSharedWord& other)
    {
        store(other.load());
        return *this;
    }
    LmSharedWord& operator=(int32_t v)
    {
        store(v);
        return *this;
    }
    operator int32_t() const { return load(); }
    int32_t load() const { return m_value.load(std::memory_order_relaxed); }
    void store(int32_t v) { m_value.store(v, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_value;
};

// A platform region: the union of the rectangles added to it. SelectionToHRGN adds to one.
struct LmRegion {
    std::size_t count = 0;
    RECT* rects = nullptr;  // owned, grown by LmRegionAddRect
    std::size_t capacity = 0;
};
typedef LmRegion* HRGN;
HRGN LmRegionCreate();
void LmRegionDelete(HRGN region);
bool LmRegionAddRect(HRGN region, const RECT& r);
bool LmRegionContains(const LmRegion* region, long x, long y);

class LmImage {
public:
    // Everything the library knows about an image beyond its pixels. The storage fields
    // (effWidth, bits, ghostOf) describe this object's own allocation: Copy, CopyInfo and
    // Transfer never take them over from another image.
    struct LmImageInfo {
        DWORD dwEffWidth;
        BYTE* pImage;
        LmImage* pGhost;
        DWORD dwType;
        char szLastError[256];
        LmSharedWord nProgress;
        LmSharedWord nEscape;
        long nBkgndIndex;  // transparent index
        RGBQUAD nBkgndColor;  // transparent colour
        BYTE nQuality;
        BYTE nJpegScale;
        long nFrame;
        long nNumFrames;
        DWORD dwFrameDelay;
        long xDPI;
        long yDPI;
        RECT rSelectionBox;
        BYTE nAlphaMax;
        bool bAlphaPaletteEnabled;
        bool bEnabled;
        long xOffset;
        long yOffset;
        DWORD dwCodecOpt[CMAX_IMAGE_FORMATS];
        RGBQUAD last_c;
        BYTE last_c_index;
        bool last_c_isvalid;
        long nNumLayers;
        DWORD dwFlags;
    };

    struct rgb_color {
        BYTE r, g, b;
    };

    // ---- Construction and life cycle -------------------------------------------------------
    explicit LmImage(DWORD type = 0);
    LmImage(DWORD width, DWORD height, DWORD bpp, DWORD type = 0);
    LmImage(const LmImage& src, bool copyPixels = true, bool copySelection = true,
            bool copyAlpha = true);
    LmImage(const char* path, DWORD type);
    LmImage(FILE* fp, DWORD type);
    LmImage(LmFile* stream, DWORD type);
    LmImage(BYTE* buffer, DWORD size, DWORD type);
    virtual ~LmImage();
    LmImage& operator=(const LmImage& src);

    // The DIB block, or null on failure (lastError says why).
    void* Create(DWORD width, DWORD height, DWORD bpp, DWORD type = 0);
    // False for a ghost, which frees nothing.
    bool Destroy();
    void Copy(const LmImage& src, bool copyPixels = true, bool copySelection = true,
              bool copyAlpha = true);
    // Moves all storage of from into this image and leaves from empty; false for a ghost.
    bool Transfer(LmImage& from);
    void Clear(BYTE value = 0);

    void* GetDIB() const;
    BYTE* GetBits(DWORD row = 0);
    long GetSize();
    bool IsValid() const;
    bool IsInside(long x, long y);
    bool IsIndexed() const;
    DWORD GetWidth() const;
    DWORD GetHeight() const;
    DWORD GetEffWidth() const;
    DWORD GetNumColors() const;
    WORD GetBpp() const;
    DWORD GetType() const;
    BYTE GetColorType();

    // ---- Information block ------------------------------------------------------------------
    const char* GetLastError();
    static const char* GetVersion();
    static float GetVersionNumber();
    long GetXDPI() const;
    long GetYDPI() const;
    void SetXDPI(long dpi);
    void SetYDPI(long dpi);
    DWORD GetFlags() const;
    void SetFlags(DWORD flags, bool lockReservedFlags = true);
    // Format 0 means the image's own type; ids from 16 on have no option word.
    DWORD GetCodecOption(DWORD imageType = 0);
    bool SetCodecOption(DWORD options, DWORD imageType = 0);
    DWORD GetFrameDelay() const;
    void SetFrameDelay(DWORD d);
    void GetOffset(long* x, long* y);
    void SetOffset(long x, long y);
    BYTE GetJpegQuality() const;
    void SetJpegQuality(BYTE q);
    BYTE GetJpegScale() const;
    void SetJpegScale(BYTE q);
    long GetProgress() const;
    void SetProgress(long p);
    long GetEscape() const;
    void SetEscape(long i);
    bool IsEnabled() const;
    void Enable(bool enable = true);
    long GetNumFrames() const;
    long GetFrame() const;
    void SetFrame(long nFrame);
    long GetTransIndex() const;
    void SetTransIndex(long idx);
    RGBQUAD GetTransColor();
    void SetTransColor(RGBQUAD rgb);
    bool IsTransparent() const;

    // ---- Pixels and palette -------------------------------------------------------------------
    BYTE GetPixelIndex(long x, long y);
    RGBQUAD GetPixelColor(long x, long y, bool withAlpha = true);
    BYTE GetPixelGray(long x, long y);
    void SetPixelIndex(long x, long y, BYTE i);
    void SetPixelColor(long x, long y, RGBQUAD c, bool setAlpha = false);
    void SetPixelColor(long x, long y, COLORREF c);
    void BlendPixelColor(long x, long y, RGBQUAD c, float blend, bool setAlpha = false);
    void DrawLine(int startX, int endX, int startY, int endY, RGBQUAD c, bool setAlpha = false);
    void DrawLine(int startX, int endX, int startY, int endY, COLORREF c);

    RGBQUAD* GetPalette() const;
    DWORD GetPaletteSize();
    RGBQUAD GetPaletteColor(BYTE idx);
    bool GetPaletteColor(BYTE i, BYTE* r, BYTE* g, BYTE* b);
    void SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b, BYTE alpha = 0);
    void SetPaletteColor(BYTE idx, RGBQUAD c);
    void SetPaletteColor(BYTE idx, COLORREF cr);
    void SetPalette(DWORD n, BYTE* r, BYTE* g = nullptr, BYTE* b = nullptr);
    void SetPalette(rgb_color* rgb, DWORD nColors = 256);
    void SetPalette(RGBQUAD* pPal, DWORD nColors = 256);
    void SetGrayPalette();
    void SetStdPalette();
    void BlendPalette(COLORREF cr, long perc);
    bool IsGrayScale();
    bool IsSamePalette(LmImage& img, bool checkAlpha = true);
    void SwapIndex(BYTE idx1, BYTE idx2);
    BYTE GetNearestIndex(RGBQUAD c);
    DWORD GetClrImportant() const;
    void SetClrImportant(DWORD ncolors = 0);
    bool IsTransparent(long x, long y);

    static RGBQUAD RGBtoRGBQUAD(COLORREF cr);
    static COLORREF RGBQUADtoRGB(RGBQUAD c);

    // ---- Alpha channel ------------------------------------------------------------------------
    void AlphaCreate();
    void AlphaDelete();
    bool AlphaIsValid() const;
    void AlphaClear();
    void AlphaSet(BYTE level);
    void AlphaSet(long x, long y, BYTE level);
    bool AlphaSet(LmImage& from);
    BYTE AlphaGet(long x, long y);
    BYTE* AlphaGetPointer(long x = 0, long y = 0);
    void AlphaInvert();
    bool AlphaFlip();
    bool AlphaMirror();
    bool AlphaCopy(LmImage& from);
    BYTE AlphaGetMax() const;
    void AlphaSetMax(BYTE nAlphaMax);
    void AlphaPaletteEnable(bool enable = true);
    bool AlphaPaletteIsEnabled() const;
    bool AlphaPaletteIsValid();
    void AlphaPaletteClear();
    void AlphaStrip();
    bool AlphaSplit(LmImage* dest);
    bool AlphaPaletteSplit(LmImage* dest);

    // ---- Selection ----------------------------------------------------------------------------
    bool SelectionCreate();
    bool SelectionDelete();
    bool SelectionClear();
    bool SelectionIsValid() const;
    void SelectionGetBox(RECT& r) const;
    bool SelectionIsInside(long x, long y);
    bool SelectionAddRect(RECT r);
    bool SelectionAddEllipse(RECT r);
    bool SelectionAddPolygon(POINT* points, long npoints);
    bool SelectionAddColor(RGBQUAD c);
    bool SelectionAddPixel(int x, int y);
    bool SelectionInvert();
    bool SelectionCopy(LmImage& from);
    bool SelectionSplit(LmImage* dest);
    bool SelectionToHRGN(HRGN& region);

    // ---- Files ----------------------------------------------------------------------------------
    bool Decode(LmFile* stream, DWORD type);
    bool Decode(FILE* fp, DWORD type);
    bool Decode(BYTE* buffer, DWORD size, DWORD type);
    bool Load(const char* path, DWORD type = 0);
    // Loads a resource compiled into the program (see lmresource.h).
    bool LoadResource(const char* name, const char* type, DWORD imageType = 0);

    bool Encode(LmFile* stream, DWORD type);
    bool Encode(FILE* fp, DWORD type);
    bool Encode(BYTE*& buffer, long& size, DWORD type);
    bool Encode(LmFile* stream, LmImage** images, int count, DWORD type);
    bool Encode(FILE* fp, LmImage** images, int count, DWORD type);
    bool Save(const char* path, DWORD type);
    bool Encode2RGBA(LmFile* stream);
    bool Encode2RGBA(BYTE*& buffer, long& size);
    static void FreeMemory(void* block);

    bool CreateFromArray(BYTE* pixels, DWORD width, DWORD height, DWORD bitsPerPixel,
                         DWORD bytesPerLine, bool flipImage);
    bool CreateFromMatrix(BYTE** rows, DWORD width, DWORD height, DWORD bitsPerPixel,
                          DWORD bytesPerLine, bool flipImage);

    // ---- Sampling and interpolation -----------------------------------------------------------

    // ---- Geometry: flips, rotation, skew, circle transforms ------------------------------------
    bool Flip();
    bool Mirror();

    // ---- Resampling, cropping, expansion, thumbnails ------------------------------------------

    // ---- Colour depth, palettes and dithering --------------------------------------------------

    // ---- Colour spaces and channels ------------------------------------------------------------

protected:
    void Startup(DWORD type);
    void CopyInfo(const LmImage& src);
    void Ghost(LmImage* from);
    // Takes over another image's descriptive information; this object's storage fields
    // (row stride, pixel pointer, ghost link) stay its own.
    void AdoptInfo(const LmImageInfo& src);

    BYTE BlindGetPixelIndex(long x, long y);
    RGBQUAD BlindGetPixelColor(long x, long y);
    void* BlindGetPixelPointer(long x, long y);
    void BlindSetPixelIndex(long x, long y, BYTE i);
    void BlindSetPixelColor(long x, long y, RGBQUAD c, bool setAlpha = false);
    BYTE BlindAlphaGet(long x, long y);

    static void RGBtoBGR(BYTE* buffer, int length);
    static int CompareColors(const void* a, const void* b);

    // True when the image must not be encoded (no stream, or nothing to write).
    bool EncodeSafeCheck(LmFile* stream);
    // Converts 16- or 32-bit source pixels into this 24-bit image's rows (may run in place).
    void Bitfield2RGB(BYTE* source, WORD redMask, WORD greenMask, WORD blueMask, BYTE bpp);

    // Stores a message (at most 255 characters) in the last-error text.
    void SetLastError(const char* text);
    // Forgets the cached nearest-colour lookup; called by everything that writes palette entries.
    void InvalidateNearestCache() { info.last_c_isvalid = false; }
    // Bytes of width x height one-byte planes (alpha, selection); 0 when the image is empty.
    size_t PlaneSize() const;
    void SetEmptySelectionBox();

    friend struct LmFormatDispatch;

    void* pDib;
    BITMAPINFOHEADER head;
    LmImageInfo info;
    BYTE* pSelection;
    BYTE* pAlpha;
    LmImage** ppLayers;
};
