// LmImage: the one image class of the library. An in-memory device-independent bitmap (header,
// palette and bottom-up rows in one packed-DIB block), an information block with everything else
// the library knows about the image, and optional one-byte-per-pixel alpha plane and selection
// mask. Coordinates: x is the column from the left, y the stored row with y = 0 the bottom row.
//
// Errors: operations return false or null and, where there is a reason, leave a text of at most
// 255 characters in GetLastError(). No exception leaves a public operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "lmdevice.h"
#include "lmexport.h"
#include "lmfile.h"
#include "lmgeometry.h"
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
// An empty region; null when out of memory. Released with LmRegionDelete.
LMIMAGE_API HRGN LmRegionCreate();
// Frees the region and its rectangles; nothing for null.
LMIMAGE_API void LmRegionDelete(HRGN region);
// Adds r (an empty r adds nothing); false for a null region or when the list cannot grow.
LMIMAGE_API bool LmRegionAddRect(HRGN region, const RECT& r);
// Whether one of the rectangles holds (x, y); false for a null region.
LMIMAGE_API bool LmRegionContains(const LmRegion* region, long x, long y);

// How many threads the library's long operations and codecs use, the calling thread included.
// 0 (the default) means one per hardware thread; larger numbers are capped there. Without a call,
// the number in the environment variable LUMORA_THREADS is taken when the first work needs it
// (a value that is not a whole number is ignored). Results never depend on it: every operation
// gives the same pixels and every encoder the same bytes with one thread as with many. The
// threads are made on first use and reused by every later call.
namespace lm {
LMIMAGE_API void SetThreadCount(unsigned count);
// The number of threads in use now (at least 1): the setting resolved against the hardware.
LMIMAGE_API unsigned GetThreadCount();
}  // namespace lm

class LMIMAGE_API LmImage {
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
    // An empty image (IsValid false) of format type.
    explicit LmImage(DWORD type = 0);
    // Create(width, height, bpp, type); empty, with the reason in GetLastError, when that fails.
    LmImage(DWORD width, DWORD height, DWORD bpp, DWORD type = 0);
    // Copy(src, ...): an empty image with Create's reason when the copy cannot be made.
    LmImage(const LmImage& src, bool copyPixels = true, bool copySelection = true,
            bool copyAlpha = true);
    // Load(path, type); empty, with the reason in GetLastError, when the load fails.
    LmImage(const char* path, DWORD type);
    // Decode(fp, type); empty, with the reason in GetLastError, when decoding fails.
    LmImage(FILE* fp, DWORD type);
    // Decode(stream, type); empty, with the reason in GetLastError, when decoding fails.
    LmImage(LmFile* stream, DWORD type);
    // Decode(buffer, size, type); the buffer is only read; empty when decoding fails.
    LmImage(BYTE* buffer, DWORD size, DWORD type);
    // Destroy: frees pixels, planes and layers, except in a ghost, which frees nothing.
    virtual ~LmImage();
    // Copies everything (see Copy); assigning an image to itself changes nothing.
    LmImage& operator=(const LmImage& src);

    // The DIB block, or null on failure (lastError says why).
    void* Create(DWORD width, DWORD height, DWORD bpp, DWORD type = 0);
    // False for a ghost, which frees nothing.
    bool Destroy();
    // Becomes a copy of src (pixels or only the palette; planes on request); nothing into a ghost.
    void Copy(const LmImage& src, bool copyPixels = true, bool copySelection = true,
              bool copyAlpha = true);
    // Moves all storage of from into this image and leaves from empty; false for a ghost.
    bool Transfer(LmImage& from);
    // Fills the rows with value (1 bit: 0 or 255; 4 bits: both nibbles); nothing when empty.
    void Clear(BYTE value = 0);

    // The packed-DIB block (header, palette, rows); null for an empty image.
    void* GetDIB() const;
    // Start of stored row row (0 the bottom one); null for an empty image or row >= height.
    BYTE* GetBits(DWORD row = 0);
    // Bytes of the DIB block the header describes (header, palette, rows); 0 for a fresh image.
    long GetSize();
    // Whether the image has pixels (a DIB block).
    bool IsValid() const;
    // Whether 0 <= x < width and 0 <= y < height; false for every point of an empty image.
    bool IsInside(long x, long y);
    // Whether the header describes a palette image (1, 4 or 8 bits); false for a fresh image.
    bool IsIndexed() const;
    // Width in pixels; 0 for a fresh or transferred-away image.
    DWORD GetWidth() const;
    // Height in pixels; 0 for a fresh or transferred-away image.
    DWORD GetHeight() const;
    // Bytes per stored row (padded to 4); 0 before the first Create.
    DWORD GetEffWidth() const;
    // Palette entries: 2, 16 or 256 for 1, 4 and 8 bits; 0 for true colour or a fresh image.
    DWORD GetNumColors() const;
    // Bits per pixel: 1, 4, 8 or 24; 0 before the first Create.
    WORD GetBpp() const;
    // The format id the image came from or was created for (LMIMAGE_FORMAT_...).
    DWORD GetType() const;
    // 4 with an alpha plane, else 1 for up to 8 bits per pixel, else 2.
    BYTE GetColorType();

    // ---- Information block ------------------------------------------------------------------
    // The text of the last failure (at most 255 characters); success does not clear it.
    const char* GetLastError();
    // "LmImage 5.0.0".
    static const char* GetVersion();
    // 5.0.
    static float GetVersionNumber();
    // Horizontal resolution in dots per inch (96 unless set).
    long GetXDPI() const;
    // Vertical resolution in dots per inch (96 unless set).
    long GetYDPI() const;
    // Stores dpi (96 for dpi <= 0) and the header's pixels per metre to match.
    void SetXDPI(long dpi);
    // Stores dpi (96 for dpi <= 0) and the header's pixels per metre to match.
    void SetYDPI(long dpi);
    // The caller's free flag word.
    DWORD GetFlags() const;
    // Stores flags; with lockReservedFlags only their low 16 bits (the high ones cleared).
    void SetFlags(DWORD flags, bool lockReservedFlags = true);
    // Format 0 means the image's own type; ids from 16 on have no option word.
    DWORD GetCodecOption(DWORD imageType = 0);
    // Stores the option word of the format; false, storing nothing, for ids from 16 on.
    bool SetCodecOption(DWORD options, DWORD imageType = 0);
    // Delay of this frame in an animation; 0 unless set or read from a file.
    DWORD GetFrameDelay() const;
    // Sets the delay of this frame in an animation.
    void SetFrameDelay(DWORD d);
    // This frame's position on a multi-frame canvas; a null pointer is skipped.
    void GetOffset(long* x, long* y);
    // Sets this frame's position on a multi-frame canvas.
    void SetOffset(long x, long y);
    // JPEG compression quality 0..100 (90 unless set).
    BYTE GetJpegQuality() const;
    // Sets the JPEG quality (also the colour count of quantised JPEG decoding).
    void SetJpegQuality(BYTE q);
    // The JPEG decoder's scale setting (0 unless set).
    BYTE GetJpegScale() const;
    // Sets the JPEG decoder's scale setting.
    void SetJpegScale(BYTE q);
    // Percent done (0..100) of the running long operation; safe to read from another thread.
    long GetProgress() const;
    // Sets the progress word; safe from another thread.
    void SetProgress(long p);
    // The cancel request: non-zero stops a running operation; -1 asks decoders for the size only.
    long GetEscape() const;
    // Sets the cancel request; safe from another thread.
    void SetEscape(long i);
    // Whether the drawing operations paint the image at all (true unless disabled).
    bool IsEnabled() const;
    // Switches drawing of the image on or off.
    void Enable(bool enable = true);
    // Frames (images, pages, icons) the last decode found; 0 before any.
    long GetNumFrames() const;
    // The frame a multi-frame decoder reads (0 the first).
    long GetFrame() const;
    // Chooses the frame the next decode reads; a frame beyond the file makes that decode fail.
    void SetFrame(long nFrame);
    // Palette index of the transparent colour; -1 for none.
    long GetTransIndex() const;
    // Sets the transparent index (-1 for none); also what reads outside an indexed image give.
    void SetTransIndex(long idx);
    // The transparent index's palette entry when set on an indexed image, else the stored colour.
    RGBQUAD GetTransColor();
    // Stores the transparent (background) colour with its reserved byte cleared.
    void SetTransColor(RGBQUAD rgb);
    // Whether a transparent index is set (>= 0).
    bool IsTransparent() const;

    // ---- Pixels and palette -------------------------------------------------------------------
    // Palette index at (x, y); 0 for true colour or empty; outside: trans index or pixel (0, 0).
    BYTE GetPixelIndex(long x, long y);
    // Colour at (x, y); outside or empty: the transparent colour when set, else pixel (0, 0).
    RGBQUAD GetPixelColor(long x, long y, bool withAlpha = true);
    // Grey level of GetPixelColor(x, y), outside points included.
    BYTE GetPixelGray(long x, long y);
    // Stores index i (masked to the depth); nothing for true colour, empty or outside.
    void SetPixelIndex(long x, long y, BYTE i);
    // Stores c (indexed: its nearest index), alpha too with setAlpha; nothing empty or outside.
    void SetPixelColor(long x, long y, RGBQUAD c, bool setAlpha = false);
    // Stores a COLORREF colour as SetPixelColor does, alpha untouched; nothing outside.
    void SetPixelColor(long x, long y, COLORREF c);
    // Mixes c into the pixel by blend (0..1); nothing for an empty image or an outside point.
    void BlendPixelColor(long x, long y, RGBQUAD c, float blend, bool setAlpha = false);
    // Draws both end points and the line between, clipped to the image; nothing when empty.
    void DrawLine(int startX, int endX, int startY, int endY, RGBQUAD c, bool setAlpha = false);
    // The same line in a COLORREF colour, alpha untouched.
    void DrawLine(int startX, int endX, int startY, int endY, COLORREF c);

    // The first palette entry inside the DIB block; null for true colour or an empty image.
    RGBQUAD* GetPalette() const;
    // Bytes of the palette (4 per entry); 0 for true colour.
    DWORD GetPaletteSize();
    // Palette entry idx; all zero without a palette or for idx beyond it.
    RGBQUAD GetPaletteColor(BYTE idx);
    // Fills red, green, blue of entry i; false, filling nothing, without the entry.
    bool GetPaletteColor(BYTE i, BYTE* r, BYTE* g, BYTE* b);
    // Sets entry idx with its alpha; nothing without a palette or for idx beyond it.
    void SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b, BYTE alpha = 0);
    // Sets entry idx to all four bytes of c; nothing for idx beyond the palette.
    void SetPaletteColor(BYTE idx, RGBQUAD c);
    // Sets entry idx to cr with alpha 0; nothing for idx beyond the palette.
    void SetPaletteColor(BYTE idx, COLORREF cr);
    // First n entries from component arrays (null g = r, null b = g); nothing for a null r.
    void SetPalette(DWORD n, BYTE* r, BYTE* g = nullptr, BYTE* b = nullptr);
    // First nColors entries from r, g, b triples, alpha kept; nothing for null or no palette.
    void SetPalette(rgb_color* rgb, DWORD nColors = 256);
    // Copies up to nColors entries with alpha; nothing for null or no palette.
    void SetPalette(RGBQUAD* pPal, DWORD nColors = 256);
    // Makes the palette an even grey ramp from black to white, alpha kept; nothing without one.
    void SetGrayPalette();
    // The standard 16- or 256-colour palette for 4 and 8 bits; nothing for other depths.
    void SetStdPalette();
    // Moves every entry perc percent (at most 100) towards cr; nothing without a palette.
    void BlendPalette(COLORREF cr, long perc);
    // Whether every palette entry i is grey level i; false without a palette.
    bool IsGrayScale();
    // Whether both palettes have the same entries; false when either has none or sizes differ.
    bool IsSamePalette(LmImage& img, bool checkAlpha = true);
    // Exchanges two palette entries and the pixels using them; nothing for an index beyond it.
    void SwapIndex(BYTE idx1, BYTE idx2);
    // Index of the palette entry closest to c (lowest on ties); 0 for true colour or empty.
    BYTE GetNearestIndex(RGBQUAD c);
    // How many entries the nearest-colour search considers; 0 means all.
    DWORD GetClrImportant() const;
    // Limits the nearest-colour search to ncolors entries; 0 or above 256 lifts the limit.
    void SetClrImportant(DWORD ncolors = 0);
    // Whether (x, y) has the transparent colour or index, or alpha 0; false when empty.
    bool IsTransparent(long x, long y);

    // The colour as RGBQUAD with reserved byte 0.
    static RGBQUAD RGBtoRGBQUAD(COLORREF cr);
    // The colour as COLORREF; the reserved byte is dropped.
    static COLORREF RGBQUADtoRGB(RGBQUAD c);

    // ---- Alpha channel ------------------------------------------------------------------------
    // Adds an opaque (255) alpha plane; keeps an existing one; none when out of memory or empty.
    void AlphaCreate();
    // Frees the alpha plane.
    void AlphaDelete();
    // Whether the image has an alpha plane.
    bool AlphaIsValid() const;
    // Makes the whole plane transparent (0); nothing without a plane.
    void AlphaClear();
    // Fills the plane with level; nothing without a plane.
    void AlphaSet(BYTE level);
    // Sets the alpha of (x, y); nothing without a plane or for an outside point.
    void AlphaSet(long x, long y, BYTE level);
    // Takes a grey image of the same size as the plane; false otherwise or out of memory.
    bool AlphaSet(LmImage& from);
    // Alpha of (x, y); 0 without a plane or for an outside point.
    BYTE AlphaGet(long x, long y);
    // Address of the alpha of (x, y); null without a plane or for an outside point.
    BYTE* AlphaGetPointer(long x = 0, long y = 0);
    // Turns every alpha a into 255 - a; nothing without a plane.
    void AlphaInvert();
    // Reverses the order of the plane's rows; false without a plane.
    bool AlphaFlip();
    // Reverses each row of the plane; false without a plane.
    bool AlphaMirror();
    // Copies from's plane and overall opacity; false if from has none, another size, or no memory.
    bool AlphaCopy(LmImage& from);
    // Overall opacity 0..255 applied to the plane when drawn or stripped (255 unless set).
    BYTE AlphaGetMax() const;
    // Sets the overall opacity.
    void AlphaSetMax(BYTE nAlphaMax);
    // Whether drawing honours the alpha bytes of the palette.
    void AlphaPaletteEnable(bool enable = true);
    // Whether drawing honours the palette's alpha bytes (false unless enabled).
    bool AlphaPaletteIsEnabled() const;
    // Whether some palette entry has a non-zero alpha byte; false without a palette.
    bool AlphaPaletteIsValid();
    // Sets the alpha byte of every palette entry to 0; nothing without a palette.
    void AlphaPaletteClear();
    // Composites over the transparent colour and drops all alpha; indexed images become 24-bit.
    void AlphaStrip();
    // Makes dest an 8-bit grey image of the plane; false without a plane, null dest or no memory.
    bool AlphaSplit(LmImage* dest);
    // Makes dest a grey image of each pixel's palette alpha; false without palette alpha or dest.
    bool AlphaPaletteSplit(LmImage* dest);

    // ---- Selection ----------------------------------------------------------------------------
    // Replaces any mask by an empty one; false when it cannot be allocated.
    bool SelectionCreate();
    // Frees the mask and empties the box; always true.
    bool SelectionDelete();
    // Unselects every pixel and empties the box; false without a mask.
    bool SelectionClear();
    // Whether the image has a selection mask.
    bool SelectionIsValid() const;
    // The box holding every selected pixel (top and right exclusive, top the larger row).
    void SelectionGetBox(RECT& r) const;
    // Whether (x, y) is selected (everything inside is, without a mask); false outside.
    bool SelectionIsInside(long x, long y);
    // Selects the rectangle, clipped to the image; false only when the mask cannot be made.
    bool SelectionAddRect(RECT r);
    // Selects the ellipse in r; false when r is under 2 pixels either way or no mask can be made.
    bool SelectionAddEllipse(RECT r);
    // Selects polygons (x = -1 separates them) with their inside; false for null or < 3 points.
    bool SelectionAddPolygon(POINT* points, long npoints);
    // Selects every pixel of colour c (alpha ignored); false only when the mask cannot be made.
    bool SelectionAddColor(RGBQUAD c);
    // Selects one pixel; false for an outside point or when the mask cannot be made.
    bool SelectionAddPixel(int x, int y);
    // Inverts the mask, the box becoming the whole image; false without a mask.
    bool SelectionInvert();
    // Copies from's mask and box; false when from has none, differs in size, or no memory.
    bool SelectionCopy(LmImage& from);
    // Makes dest an 8-bit grey image of the mask; false without a mask, for null dest or no memory.
    bool SelectionSplit(LmImage* dest);
    // Adds the runs of fully selected pixels to region, row by row; false without mask or region.
    bool SelectionToHRGN(HRGN& region);

    // ---- Files ----------------------------------------------------------------------------------
    // Reads an image of format type (0 detects it); false, the image unchanged, with the reason.
    bool Decode(LmFile* stream, DWORD type);
    // Decode from a stdio stream, which stays open; false with the reason in GetLastError.
    bool Decode(FILE* fp, DWORD type);
    // Decode from a memory block, which is only read; false with the reason in GetLastError.
    bool Decode(BYTE* buffer, DWORD size, DWORD type);
    // Decodes a file, detecting when type fails; false (lastError kept) when it cannot be opened.
    bool Load(const char* path, DWORD type = 0);
    // Loads a resource compiled into the program (see lmresource.h).
    bool LoadResource(const char* name, const char* type, DWORD imageType = 0);

    // ---- Header only ----------------------------------------------------------------------------
    // What a file's header tells without its pixels being decoded: what a full decode with the
    // same settings (frame, codec options, JPEG scale) would give.
    struct HeaderInfo {
        DWORD type;
        DWORD width;
        DWORD height;
        WORD bpp;
        long frames;  // images in the file; 1 for single-image formats
        bool alpha;  // the decoded image gets an alpha plane
        long transIndex;
        long xDPI;
        long yDPI;
    };
    // As Decode and Load, reading only the header into header; this image's settings apply and
    // its pixels are not touched. False with the reason in GetLastError() (Load's rules for a
    // file that cannot be opened).
    bool ReadHeader(LmFile* stream, DWORD type, HeaderInfo& header);
    bool LoadHeader(const char* path, DWORD type, HeaderInfo& header);

    // The pixel limit of decoding: a file whose frame has more than this many pixels (width x
    // height) is refused before anything is allocated for it, with a text that names its size and
    // the limit. 0 means no limit. The default is 2^28 (about 16384 x 16384), or the number in the
    // environment variable LUMORA_MAX_PIXELS when that is set; a value set here wins over both and
    // holds for every thread. Reading the dimensions only (escape -1) is not limited, nor are
    // Create and LMIMAGE_MAX_MEMORY.
    static void SetMaxDecodePixels(uint64_t pixels);
    static uint64_t GetMaxDecodePixels();

    // Writes the image in format type; false with the reason in GetLastError.
    bool Encode(LmFile* stream, DWORD type);
    // Encode into a stdio stream, which stays open; false with the reason in GetLastError.
    bool Encode(FILE* fp, DWORD type);
    // Encode into a new block for the caller (FreeMemory); false, buffer null, on failure.
    bool Encode(BYTE*& buffer, long& size, DWORD type);
    // Writes the images as the pages of one GIF or TIFF file; false for other formats.
    bool Encode(LmFile* stream, LmImage** images, int count, DWORD type);
    // The multi-image Encode into a stdio stream, which stays open.
    bool Encode(FILE* fp, LmImage** images, int count, DWORD type);
    // Encodes into path, replacing an existing file only on success; false with the reason.
    bool Save(const char* path, DWORD type);
    // Writes raw red, green, blue, alpha bytes, bottom row first; false for an empty image.
    bool Encode2RGBA(LmFile* stream);
    // Encode2RGBA into a new block for the caller (FreeMemory); false, buffer null, on failure.
    bool Encode2RGBA(BYTE*& buffer, long& size);
    // Releases a block from the memory forms of Encode; nothing for null.
    static void FreeMemory(void* block);

    // Replaces the image by rows of 1, 4, 8, 24 or 32 bits; false for null pixels or another depth.
    bool CreateFromArray(BYTE* pixels, DWORD width, DWORD height, DWORD bitsPerPixel,
                         DWORD bytesPerLine, bool flipImage);
    // As CreateFromArray from one pointer per row; a null row stays as Create left it.
    bool CreateFromMatrix(BYTE** rows, DWORD width, DWORD height, DWORD bitsPerPixel,
                          DWORD bytesPerLine, bool flipImage);

    // ---- Sampling and interpolation -----------------------------------------------------------
    // Every value outside 1..16 samples bilinearly. Both enumerations are int-based, so any int
    // is a valid value of them.
    enum InterpolationMethod : int {
        imNearest = 1, imBilinear = 2, imBSpline = 3, imBicubic = 4, imBicubic2 = 5,
        imLanczos = 6, imBox = 7, imHermite = 8, imHamming = 9, imSinc = 10, imBlackman = 11,
        imBessel = 12, imGaussian = 13, imQuadratic = 14, imMitchell = 15, imCatmullRom = 16
    };
    // What a position outside the image yields; every value outside 2..6 behaves as omColor.
    enum OverflowMethod : int {
        omColor = 1, omBackground = 2, omTransparent = 3, omWrap = 4, omRepeat = 5, omMirror = 6
    };

    // Map an outside position back into the image (wrap, repeat, mirror); inside positions and
    // the other methods leave it unchanged. The image must have pixels.
    void OverflowCoordinates(long& x, long& y, OverflowMethod overflow);
    void OverflowCoordinates(float& x, float& y, OverflowMethod overflow);
    // The colour at an integer position, inside or outside. fill replaces outside colours
    // (white with alpha 0 when null).
    RGBQUAD GetPixelColorWithOverflow(long x, long y, OverflowMethod overflow = omColor,
                                      RGBQUAD* fill = nullptr);
    // The colour at a real position. A position that is not finite counts as outside and gives
    // the overflow colour of pixel (-1, -1).
    RGBQUAD GetPixelColorInterpolated(float x, float y, InterpolationMethod interp = imBilinear,
                                      OverflowMethod overflow = omBackground,
                                      RGBQUAD* fill = nullptr);
    // The mean colour of the w x h rectangle centred on (xc, yc). A rectangle that is not finite,
    // or that reaches further than a few image sizes (more cells than sixteen times the image
    // with a one-pixel border), gives the overflow colour of pixel (-1, -1) instead.
    RGBQUAD GetAreaColorInterpolated(float xc, float yc, float w, float h,
                                     InterpolationMethod interp,
                                     OverflowMethod overflow = omBackground,
                                     RGBQUAD* fill = nullptr);

    // Interpolation kernels: the weight of a sample at distance x; 0 beyond the support.
    static float KernelBSpline(float x);
    static float KernelLinear(float x);
    static float KernelCubic(float x);
    static float KernelGeneralizedCubic(float x, float a = -1);
    static float KernelLanczosSinc(float x, float radius = 3);
    static float KernelBox(float x);
    static float KernelHermite(float x);
    static float KernelHamming(float x);
    static float KernelSinc(float x);
    static float KernelBlackman(float x);
    static float KernelBessel_J1(float x);
    static float KernelBessel_P1(float x);
    static float KernelBessel_Q1(float x);
    static float KernelBessel_Order1(float x);
    static float KernelBessel(float x);
    static float KernelGaussian(float x);
    static float KernelQuadratic(float x);
    static float KernelMitchell(float x);
    static float KernelCatrom(float x);

    // ---- Geometry: flips, rotation, skew, circle transforms ------------------------------------
    // Reverses the row order (alpha too) and drops the selection; false when empty or a ghost.
    bool Flip();
    // Reverses each row (alpha too) and drops the selection; false when empty or a ghost.
    bool Mirror();
    // Quarter and half turns; the result goes to dst when given, else replaces this image.
    bool RotateLeft(LmImage* dst = nullptr);
    bool RotateRight(LmImage* dst = nullptr);
    bool Rotate180(LmImage* dst = nullptr);
    // Nearest-pixel rotation by angle degrees (clockwise); the canvas grows to the rotated box.
    // A non-finite angle fails.
    bool Rotate(float angle, LmImage* dst = nullptr);
    // Rotation with the sampling layer. A non-finite angle fails.
    bool Rotate2(float angle, LmImage* dst = nullptr, InterpolationMethod interp = imBicubic,
                 OverflowMethod overflow = omBackground, RGBQUAD* fill = nullptr,
                 bool snapRightAngles = true, bool keepSize = false);
    // Shears the selected pixels by the two slopes around (xCenter, yCenter); false when empty.
    bool Skew(float xFactor, float yFactor, long xCenter = 0, long yCenter = 0,
              bool smooth = true);
    // kind 0 punch, 1 pinch, 2 twirl, 3 cylinder, 4 and above bathroom; a negative kind fails.
    bool CircleTransform(int kind, long radius = 0, float twirlFactor = 100);
    // angle in radians; fails when a corner of the rotated rectangle is outside the image.
    bool CropRotatedRectangle(long left, long top, long width, long height, float angle,
                              LmImage* dst = nullptr);

    // ---- Resampling, cropping, expansion, thumbnails ------------------------------------------
    // mode 1 nearest, 2 cubic B-spline, anything else bilinear (area average when shrinking a
    // 24-bit image both ways).
    bool Resample(long newWidth, long newHeight, int mode = 1, LmImage* dst = nullptr);
    // Resamples through the sampling layer, averaging when shrinking; false if empty or a size < 1.
    bool Resample2(long newWidth, long newHeight, InterpolationMethod interp = imBicubic2,
                   OverflowMethod overflow = omRepeat, LmImage* dst = nullptr,
                   bool noAveraging = false);
    // Integer box average; cannot enlarge.
    bool QIShrink(long newWidth, long newHeight, LmImage* dst = nullptr);
    // top and bottom count rows from the top of the picture as displayed.
    bool Crop(long left, long top, long right, long bottom, LmImage* dst = nullptr);
    // Crop with the rectangle's left, top, right and bottom.
    bool Crop(const RECT& rect, LmImage* dst = nullptr);
    // Adds borders of padColor; false when empty, for a negative border or beyond the memory limit.
    bool Expand(long left, long top, long right, long bottom, RGBQUAD padColor,
                LmImage* dst = nullptr);
    // Centres the image on a larger canvas of padColor; false when empty or the canvas is smaller.
    bool Expand(long newWidth, long newHeight, RGBQUAD padColor, LmImage* dst = nullptr);
    // Shrinks to fit the frame keeping proportions, then centres on padColor; false for a size < 1.
    bool Thumbnail(long newWidth, long newHeight, RGBQUAD padColor, LmImage* dst = nullptr);

    // ---- Colour depth, palettes and dithering --------------------------------------------------
    // Methods of Dither; every value outside 1..7 means Floyd-Steinberg.
    enum DitherMethod : long {
        dmFloydSteinberg = 0, dmOrdered = 1, dmBurkes = 2, dmStucki = 3, dmJarvisJudiceNinke = 4,
        dmSierra = 5, dmStevensonArce = 6, dmBayer = 7
    };

    // Every operation below returns false, leaving the image as it was, when the image is empty,
    // when an argument is outside its documented set, or when a new image cannot be made (Dither
    // and Threshold have then already made the image grey). A set escape word stops the row loops
    // of DecreaseBpp, IncreaseBpp, Dither and Threshold; the partial result is kept (true).

    // Makes the image 8-bit grey (index = grey level); true colour and 1/4-bit images become new
    // images that keep selection and alpha. Converts the whole image, whatever the selection.
    bool GrayScale();
    // Complements colours: the selected pixels of a true-colour image (and its background
    // colour), the palette of a colour-indexed image, the selected indices of a grey one.
    bool Negative();
    // Lowers the depth to bits = 1, 4 or 8, choosing for each pixel the nearest entry of the new
    // palette, optionally diffusing the error. palette is null (black and white, or the standard
    // palette) or points to at least 2^bits entries (2, 16 or 256), all of which are read.
    // importantColors, when not 0, limits the nearest-colour search of the result.
    bool DecreaseBpp(DWORD bits, bool errorDiffusion, RGBQUAD* palette = nullptr,
                     DWORD importantColors = 0);
    // Raises the depth to bits = 4, 8 or 24 without changing any colour.
    bool IncreaseBpp(DWORD bits);
    // Makes a 1-bit black-and-white image of the grey levels (see DitherMethod).
    bool Dither(long method = dmFloydSteinberg);
    // Makes a 1-bit image (a fresh image: format 0, no selection, no alpha) whose pixels are 1
    // where the grey level is above level.
    bool Threshold(BYTE level);

    // ---- Colour spaces and channels ------------------------------------------------------------
    // Colour-space codes of Combine and the histogram and repair operations; every other value
    // means RGB.
    enum ColorSpace : long { csRGB = 0, csHSL = 1, csYUV = 2, csYIQ = 3, csXYZ = 4 };

    // Conversions between RGB and another space. The other space's first component travels in
    // the red byte, the second in green, the third in blue; the reserved byte of a result is 0.
    // HSL: hue 0..255 for 0..360 degrees, saturation, lightness. YUV and YIQ: U, V, I and Q are
    // stored plus 128.
    static RGBQUAD RGBtoHSL(RGBQUAD c);
    static RGBQUAD HSLtoRGB(RGBQUAD c);
    static RGBQUAD HSLtoRGB(COLORREF c);
    static RGBQUAD RGBtoYUV(RGBQUAD c);
    static RGBQUAD YUVtoRGB(RGBQUAD c);
    static RGBQUAD RGBtoYIQ(RGBQUAD c);
    static RGBQUAD YIQtoRGB(RGBQUAD c);
    static RGBQUAD RGBtoXYZ(RGBQUAD c);
    static RGBQUAD XYZtoRGB(RGBQUAD c);

    // Splits the image into 8-bit grey channel images, one per non-null destination; the image
    // itself is unchanged. False when the image is empty, every destination is null, or a
    // channel image cannot be made (the destinations are then untouched).
    bool SplitRGB(LmImage* r, LmImage* g, LmImage* b);
    bool SplitYUV(LmImage* y, LmImage* u, LmImage* v);
    bool SplitYIQ(LmImage* y, LmImage* i, LmImage* q);
    bool SplitXYZ(LmImage* x, LmImage* y, LmImage* z);
    bool SplitHSL(LmImage* h, LmImage* s, LmImage* l);
    // C, M and Y are the complements of red, green and blue; k receives the grey level.
    bool SplitCMYK(LmImage* c, LmImage* m, LmImage* y, LmImage* k);
    // Rebuilds this image as 24 bits from the palette indices of three channel images of the
    // given colour space, and an alpha plane from a when given. The size is r's; g, b and a are
    // themselves resampled (nearest pixel) to it when they differ. False, changing nothing, when
    // r, g or b is null or empty, or a is given but empty.
    bool Combine(LmImage* r, LmImage* g, LmImage* b, LmImage* a = nullptr,
                 long colorSpace = csRGB);

    // Gives the selected pixels (true colour) or the palette (indexed) the hue and saturation
    // given, keeping lightness; blend 0..1 mixes the result with the old colour.
    bool Colorize(BYTE hue, BYTE saturation, float blend = 1.0f);
    // Replaces the palette by a spread of hues (saturation 240, lightness 120).
    void HuePalette(float correction = 1);
    // Brightness (added) and contrast (percent, -100 flattens to 128) through Lut.
    bool Light(long brightness, long contrast = 0);
    // Adds a shift to each channel, clamped to 0..255.
    bool ShiftRGB(long r, long g, long b);
    // Raises levels to the power 1/gamma through Lut; false for a gamma of 0 or NaN.
    bool Gamma(float gamma);
    // Maps levels through a 256-entry table: the (selected) pixels of a true-colour image, the
    // selected indices of an 8-bit grey image with a selection, else the palette entries. False
    // when the image is empty or table is null.
    bool Lut(const BYTE* table);
    // One 256-entry table per channel; alpha (optional) maps the alpha plane.
    bool Lut(const BYTE* red, const BYTE* green, const BYTE* blue, const BYTE* alpha = nullptr);
    // Mean grey level over the selection box (the whole image without a selection); 0 when the
    // image is empty.
    float Mean();
    // Lowers red to the smaller of green and blue in the selected pixels.
    bool RedEyeRemove();

    // ---- Drawing to a surface -------------------------------------------------------------------
    // Draws the image with its top-left pixel at (x, y), cx x cy pixels large (a negative size
    // means the image's own), composited over the surface when the image has a transparent
    // colour, an alpha plane or palette alpha. clip, when given, narrows the surface's clipping
    // region during the call only. 1 when drawn; 0 for an empty or disabled image, a null surface
    // or a zero size.
    long Draw(HDC hdc, long x = 0, long y = 0, long cx = -1, long cy = -1, RECT* clip = nullptr,
              bool smooth = false);
    // Draw into the destination rectangle.
    long Draw(HDC hdc, const RECT& dest, RECT* clip = nullptr, bool smooth = false);
    // Draws honouring the transparent colour only, through raster operations of the surface.
    long Draw2(HDC hdc, long x = 0, long y = 0, long cx = -1, long cy = -1);
    // Draw2 into the destination rectangle.
    long Draw2(HDC hdc, const RECT& dest);
    // The whole image scaled into the rectangle with a raster operation, without transparency.
    // 0 for an empty image, a null surface or an unknown operation; a size that is not positive
    // draws nothing.
    long Stretch(HDC hdc, long x, long y, long cx, long cy, DWORD rop = SRCCOPY);
    // Stretch into the destination rectangle.
    long Stretch(HDC hdc, const RECT& dest, DWORD rop = SRCCOPY);
    // Fills rect with unscaled copies of the image from its top-left corner; the copies at the
    // right and bottom edges are cut.
    long Tile(HDC hdc, RECT* rect);
    // A bitmap holding the image, owned by the caller (LmBitmapDelete): with a surface, 24 bits
    // as surfaces exchange them; without, the image's own depth and palette. Null when empty.
    HBITMAP MakeBitmap(HDC hdc = nullptr);

    // ---- Handle exchange ----------------------------------------------------------------------------
    // The image as a packed DIB in a new block owned by the caller; null when empty or no memory.
    HANDLE CopyToHandle();
    // Replaces the image by the packed DIB in block (read only, every read bounded by its size).
    bool CreateFromHANDLE(HANDLE block);
    // Replaces the image by a bitmap's pixels; an indexed bitmap takes its colours from palette
    // when one is given.
    bool CreateFromHBITMAP(HBITMAP bitmap, HPALETTE palette = nullptr);
    // Replaces the image by an icon's colour bitmap with its mask as alpha plane.
    bool CreateFromHICON(HICON icon);

    // ---- Text rendering ------------------------------------------------------------------------------
    typedef ::tagLmTextInfo tagLmTextInfo;

    // Fills the record with the text tool's defaults; every other byte becomes zero.
    static void InitTextInfo(tagLmTextInfo* record);
    // Burns UTF-8 text into the image with its bottom-left at column x, top-down row y. An
    // ampersand underlines the next character ("&&" draws one). dc only stands for the device the
    // text is measured for and may be null. Always 1.
    long DrawString(HDC dc, long x, long y, const char* text, RGBQUAD colour, const char* faceName,
                    long height, long weight, BYTE italic, BYTE underline, bool setAlpha = false);
    // Burns the record's text and optional box into the image; normalises the record's align,
    // roundradius and opacity in place. -1 for an empty image, else 1.
    long DrawStringEx(HDC dc, long x, long y, tagLmTextInfo* record, bool setAlpha = false);

    // ---- Neighbourhood filters -----------------------------------------------------------------
    // Each computes every selected pixel of the selection box (the whole image without a
    // selection) from a size x size window reaching size/2 pixels left and down; window positions
    // outside the image read the background colour. A set escape word stops the row loop and keeps
    // the rows done so far. False when the image is empty, an argument is unusable (a null kernel,
    // a size below 1) or the work images cannot be made.

    // Integer convolution with a row-major size x size kernel: offset + sum / divisor per channel,
    // clamped to 0..255 (a divisor of 0 counts as 1). An 8-bit grey image keeps the pixels whose
    // window leaves the image.
    bool Filter(long* kernel, long size, long divisor, long offset);
    // Minimum, maximum and 255 - (maximum - minimum) of each channel over the window.
    bool Erode(long size = 2);
    bool Dilate(long size = 2);
    bool Edge(long size = 2);
    // The window colour of median grey level.
    bool Median(long size = 3);
    // 255 minus the brightest neighbour that stands out above the pixel, per channel.
    bool Contour();
    // Adds to each channel a random amount of up to level / 2 either way (cannot be stopped).
    bool Noise(long level);
    // Replaces each pixel by one at a random offset of up to radius in each direction.
    bool Jitter(long radius = 2);

    // ---- Histograms ----------------------------------------------------------------------------
    // Counts the selected pixels into the given 256-entry arrays (each optional) after converting
    // them to colorSpace; returns the largest count in the given arrays (0 for an empty image).
    long Histogram(long* red, long* green = nullptr, long* blue = nullptr, long* grey = nullptr,
                   long colorSpace = csRGB);
    // method 1: one common stretch of red, green and blue; 2: one per channel; anything else:
    // luminance. False for an empty image, and for a flat one in the luminance stretch.
    bool HistogramStretch(long method = 0);
    // These remap luminance only (Y of YUV); false for an empty image or when the image has no
    // spread to work with.
    bool HistogramEqualize();
    bool HistogramNormalize();
    bool HistogramLog();
    bool HistogramRoot();

    // ---- Frequency transforms ------------------------------------------------------------------
    // Two-dimensional Fourier transform of (realIn, imagIn) into 8-bit grey images, as real and
    // imaginary parts or (polar) as log-magnitude and phase. direction 1 forward, -1 inverse. One
    // source may be null; results go to realOut/imagOut when given, else back into the sources.
    // The working images are made grey and resampled to the size of realIn (imagIn when realIn
    // is null), or to the next powers of two with forcePow2. False when both sources are null or
    // a working image is empty. Does not use this image.
    bool FFT2(LmImage* realIn, LmImage* imagIn, LmImage* realOut, LmImage* imagOut,
              long direction = 1, bool forcePow2 = true, bool polar = true);

    // ---- Mixing --------------------------------------------------------------------------------
    // The operations of Mix; every other value leaves the destination unchanged.
    enum ImageOpType : int {
        OpAdd = 0, OpAnd = 1, OpXor = 2, OpOr = 3, OpMask = 4, OpSrcCopy = 5, OpDstCopy = 6,
        OpSub = 7, OpSrcBlend = 8, OpScreen = 9
    };
    // Combines source pixel (x + offsetX, y + offsetY) into pixel (x, y) of this image where both
    // are selected; mixAlpha (with a source alpha plane) combines alpha as well.
    void Mix(LmImage& source, ImageOpType op, long offsetX = 0, long offsetY = 0,
             bool mixAlpha = false);
    // Pastes the source at (offsetX, offsetY), skipping the source's transparent colour.
    void MixFrom(LmImage& source, long offsetX, long offsetY);

    // ---- Unsharp mask and repair ---------------------------------------------------------------
    // Adds amount times the difference from a Gaussian blur of the given radius, where that
    // difference is large enough (|2 d| >= threshold). 24-bit and 8-bit grey images only; false
    // for others and for a radius or amount that is not a number.
    bool UnsharpMask(float radius = 5.0f, float amount = 0.5f, int threshold = 0);
    // Smooths noise in each channel of colorSpace by iterations curvature-driven steps.
    bool Repair(float radius = 0.25f, long iterations = 1, long colorSpace = csRGB);

protected:
    // Whether x is a power of two (1 counts; 0 and negatives do not).
    static bool IsPowerof2(long x);
    // In-place radix-2 transform of 2^log2n values; direction 1 divides by n.
    static bool FFT(int direction, int log2n, double* re, double* im);
    // In-place direct transform of n values through two work arrays of n values.
    static bool DFT(int direction, long n, double* re, double* im, double* workRe, double* workIm);
    // Normalised Gaussian weights for UnsharpMask; returns their count (odd), at most maxLength
    // (rounded up to odd). The caller frees *matrix with delete[].
    static int gen_convolve_matrix(float radius, float** matrix, int maxLength = 0x7FFFFFFF);
    // length x 256 products value x weight; freed with delete[]. Null when out of memory.
    static float* gen_lookup_table(float* matrix, int length);
    // Blurs one line of pixels with the weights of gen_convolve_matrix through its lookup table.
    static void blur_line(float* table, float* matrix, int length, unsigned char* source,
                          unsigned char* destination, int pixels, long bytesPerPixel);
    // One smoothing step of an 8-bit channel image.
    bool RepairChannel(LmImage* channel, float radius);

public:

protected:
    // Empties the object and gives the information block its fresh values for format type.
    void Startup(DWORD type);
    // Takes src's information block (storage fields excepted), only while this image is empty.
    void CopyInfo(const LmImage& src);
    // Borrows from's storage and information without copying; nothing for null.
    void Ghost(LmImage* from);
    // Takes over another image's descriptive information; this object's storage fields
    // (row stride, pixel pointer, ghost link) stay its own.
    void AdoptInfo(const LmImageInfo& src);

    // Unchecked pixel access (defined below): the caller guarantees pixels and an inside point.
    BYTE BlindGetPixelIndex(long x, long y);
    RGBQUAD BlindGetPixelColor(long x, long y);
    void* BlindGetPixelPointer(long x, long y);
    void BlindSetPixelIndex(long x, long y, BYTE i);
    void BlindSetPixelColor(long x, long y, RGBQUAD c, bool setAlpha = false);
    BYTE BlindAlphaGet(long x, long y);
    // Adds weight x (red, green, blue, alpha) of color to the four running sums.
    void AddAveragingCont(const RGBQUAD& color, float weight, float& red, float& green,
                          float& blue, float& alpha);
    // Makes result an empty-content successor of this image of the given size with this image's
    // depth, type and palette: with keepInfo, after taking over the information block; else as
    // a fresh image that keeps only the transparent index and colour. On failure (size out of
    // range, memory limit) the reason is copied into this image's last error and false returned.
    bool CreateSuccessor(LmImage& result, long width, long height, bool keepInfo);
    // RotateRight (clockwise) and RotateLeft.
    bool RotateQuarter(bool clockwise, LmImage* dst);

    // Swaps red and blue in the 3-byte groups of one row of this true-colour image.
    void RGBtoBGR(BYTE* buffer, int length);
    // qsort order of RGBQUADs by grey level, dark first.
    static int CompareColors(const void* a, const void* b);
    // One channel of HSLtoRGB: the level of a hue (degrees) between n1 and n2.
    static float HueToRGB(float n1, float n2, float hue);
    // Makes result (an empty image) the new image of a conversion of this one: this image's
    // information block and resolution, then Create. False, with Create's reason in this image's
    // last-error text, when Create fails.
    bool CreateConverted(LmImage& result, DWORD width, DWORD height, DWORD bpp, DWORD type);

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
    // The box that holds nothing, so that every add widens it.
    void SetEmptySelectionBox();

    friend struct LmFormatDispatch;

    void* pDib;
    BITMAPINFOHEADER head;
    LmImageInfo info;
    BYTE* pSelection;
    BYTE* pAlpha;
    LmImage** ppLayers;
};

// ---- Unchecked pixel access, inline so that inner loops pay nothing for it -------------------
// The caller guarantees a valid image and an inside point; rows are info.dwEffWidth bytes apart
// and the alpha plane is width bytes per row.

inline BYTE LmImage::BlindGetPixelIndex(long x, long y)
{
    const BYTE* row = info.pImage + static_cast<size_t>(y) * info.dwEffWidth;
    switch (head.biBitCount) {
    case 8:
        return row[x];
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    default:
        return 0;
    }
}

inline void* LmImage::BlindGetPixelPointer(long x, long y)
{
    if (head.biClrUsed) return nullptr;
    return info.pImage + static_cast<size_t>(y) * info.dwEffWidth + static_cast<size_t>(x) * 3;
}

inline RGBQUAD LmImage::BlindGetPixelColor(long x, long y)
{
    if (head.biClrUsed) {
        const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(
            static_cast<const BYTE*>(pDib) + sizeof(BITMAPINFOHEADER));
        return palette[BlindGetPixelIndex(x, y)];
    }
    const BYTE* p = static_cast<const BYTE*>(BlindGetPixelPointer(x, y));
    const BYTE alpha = pAlpha ? pAlpha[static_cast<size_t>(y) * head.biWidth + x] : BYTE{0};
    return RGBQUAD{p[0], p[1], p[2], alpha};
}

inline void LmImage::BlindSetPixelIndex(long x, long y, BYTE i)
{
    BYTE* row = info.pImage + static_cast<size_t>(y) * info.dwEffWidth;
    switch (head.biBitCount) {
    case 8:
        row[x] = i;
        break;
    case 4: {
        BYTE& pair = row[x >> 1];
        pair = (x & 1) ? static_cast<BYTE>((pair & 0xF0) | (i & 0x0F))
                       : static_cast<BYTE>((pair & 0x0F) | ((i & 0x0F) << 4));
        break;
    }
    case 1: {
        const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
        BYTE& bits = row[x >> 3];
        bits = (i & 1) ? static_cast<BYTE>(bits | mask) : static_cast<BYTE>(bits & ~mask);
        break;
    }
    default:
        break;
    }
}

inline void LmImage::BlindSetPixelColor(long x, long y, RGBQUAD c, bool setAlpha)
{
    if (head.biClrUsed) {
        // An indexed pixel's opacity lives in its palette entry, so the plane is left alone.
        BlindSetPixelIndex(x, y, GetNearestIndex(c));
        return;
    }
    BYTE* p = static_cast<BYTE*>(BlindGetPixelPointer(x, y));
    p[0] = c.rgbBlue;
    p[1] = c.rgbGreen;
    p[2] = c.rgbRed;
    if (setAlpha && pAlpha) pAlpha[static_cast<size_t>(y) * head.biWidth + x] = c.rgbReserved;
}
