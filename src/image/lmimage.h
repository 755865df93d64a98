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
    bool Flip();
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
    bool Resample2(long newWidth, long newHeight, InterpolationMethod interp = imBicubic2,
                   OverflowMethod overflow = omRepeat, LmImage* dst = nullptr,
                   bool noAveraging = false);
    // Integer box average; cannot enlarge.
    bool QIShrink(long newWidth, long newHeight, LmImage* dst = nullptr);
    // top and bottom count rows from the top of the picture as displayed.
    bool Crop(long left, long top, long right, long bottom, LmImage* dst = nullptr);
    bool Crop(const RECT& rect, LmImage* dst = nullptr);
    bool Expand(long left, long top, long right, long bottom, RGBQUAD padColor,
                LmImage* dst = nullptr);
    bool Expand(long newWidth, long newHeight, RGBQUAD padColor, LmImage* dst = nullptr);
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
    long Draw(HDC hdc, const RECT& dest, RECT* clip = nullptr, bool smooth = false);
    // Draws honouring the transparent colour only, through raster operations of the surface.
    long Draw2(HDC hdc, long x = 0, long y = 0, long cx = -1, long cy = -1);
    long Draw2(HDC hdc, const RECT& dest);
    // The whole image scaled into the rectangle with a raster operation, without transparency.
    // 0 for an empty image, a null surface or an unknown operation; a size that is not positive
    // draws nothing.
    long Stretch(HDC hdc, long x, long y, long cx, long cy, DWORD rop = SRCCOPY);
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
    static void blur_line(float* table, float* matrix, int length, unsigned char* source,
                          unsigned char* destination, int pixels, long bytesPerPixel);
    // One smoothing step of an 8-bit channel image.
    bool RepairChannel(LmImage* channel, float radius);

public:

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
