// The device side of the image library: drawing surfaces (what images are drawn onto), owned
// byte blocks (packed DIBs on their way to or from the clipboard or a scanner), bitmaps, icons
// and palettes exchanged with the desktop program, and the text record of the text tool.
//
// Surface coordinates are device coordinates: x from the left, y from the top. Pixel rows that
// cross the surface interface are 24-bit (blue, green, red) rows, bottom-up like a DIB, so row 0
// of a buffer is the bottom row of the area it describes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "lmexport.h"
#include "lmtypes.h"

// Raster operations: how source pixels combine with the pixels already on the surface.
#define SRCCOPY 0x00CC0020u    // source
#define SRCPAINT 0x00EE0086u   // source OR destination
#define SRCAND 0x008800C6u     // source AND destination
#define SRCINVERT 0x00660046u  // source XOR destination

// ---- Drawing surfaces ---------------------------------------------------------------------------

// A surface's own pixel memory, lent to drawing code that writes it in place: rows of 24- or
// 32-bit pixels (blue, green, red and, at 32 bits, a byte drawing leaves alone).
struct LmSurfaceRows {
    BYTE* top;            // the first pixel of the top row (y = 0)
    std::ptrdiff_t step;  // bytes from a row to the row below it; negative for bottom-up storage
    WORD bitsPerPixel;    // 24 or 32
    long width;
    long height;
};

// What the drawing operations of LmImage need of a device: a clipping region, reading back the
// pixels already there, writing rows with a raster operation, and filling. The DIB operations
// are built on those, so a new kind of surface implements the pure virtual members only.
class LMIMAGE_API LmSurface {
public:
    virtual ~LmSurface() = default;

    // The clipping region as rectangles (right and bottom exclusive); drawing lands only inside
    // it. An empty list clips everything away.
    virtual std::vector<RECT> GetClipRects() const = 0;
    virtual void SetClipRects(const std::vector<RECT>& rects) = 0;

    // Copies the surface's pixels of area into 24-bit bottom-up rows stride bytes apart; pixels
    // of the area that lie outside the surface are left as they are in the buffer.
    virtual void ReadPixels(const RECT& area, BYTE* rows, std::size_t stride) const = 0;
    // Combines 24-bit bottom-up rows covering area with the surface through rop (SRCCOPY,
    // SRCPAINT, SRCAND or SRCINVERT), inside the clipping region only.
    virtual void WritePixels(const RECT& area, const BYTE* rows, std::size_t stride, DWORD rop) = 0;
    // Paints area with one colour, inside the clipping region only.
    virtual void FillRect(const RECT& area, RGBQUAD colour) = 0;
    // Lends the surface's pixel memory so that Draw fills the rows it paints in place, several
    // rows at once from different threads, instead of building them in a buffer for
    // WritePixels. Draw writes only inside the clipping region and the lent size, and only
    // blue, green and red. The default lends nothing (false); a surface that keeps its pixels in
    // memory in one of the two layouts fills rows and returns true.
    virtual bool GetDirectRows(LmSurfaceRows& rows);

    // Bounding box of the clipping region; all zero when nothing is drawable.
    RECT GetClipBox() const;
    // Narrows the clipping region to its part inside r.
    void IntersectClipRect(const RECT& r);
    // Whether any part of r is inside the clipping region.
    bool RectVisible(const RECT& r) const;

    // Writes a packed DIB (header, colour table, rows; 1, 4, 8, 24 or 32 bits, uncompressed) with
    // its top-left pixel at (x, y), unscaled.
    void SetDIBitsToDevice(long x, long y, const void* packedDib);
    // Scales a packed DIB into the rectangle (x, y, cx, cy) by dropping or repeating pixels and
    // combines it through rop. A size that is not positive draws nothing; false for a DIB it
    // cannot read or an unknown raster operation.
    bool StretchDIBits(long x, long y, long cx, long cy, const void* packedDib, DWORD rop);
};
typedef LmSurface* HDC;

// A surface over a buffer of its own: 24 or 32 bits per pixel (blue, green, red, unused), rows
// top-down or bottom-up, every row padded to 4 bytes. A new surface is black and its clipping
// region is the whole surface.
class LMIMAGE_API LmMemorySurface : public LmSurface {
public:
    // A black surface; one without pixels (IsValid false) for a size that is not positive, a
    // depth other than 24 or 32, or a buffer that cannot be had.
    LmMemorySurface(long width, long height, WORD bitsPerPixel = 24, bool topDown = true);

    // False when the size or depth was refused or the buffer could not be had; such a surface
    // has no pixels and draws nothing.
    bool IsValid() const { return m_bits != nullptr; }
    // The size and layout asked for; Bits is null (and Stride 0) for an invalid surface.
    long Width() const { return m_width; }
    long Height() const { return m_height; }
    WORD BitsPerPixel() const { return m_bpp; }
    bool IsTopDown() const { return m_topDown; }
    std::size_t Stride() const { return m_stride; }
    BYTE* Bits() { return m_bits.get(); }
    const BYTE* Bits() const { return m_bits.get(); }

    // The pixel at (x, y), y from the top, reserved byte 0; black outside.
    RGBQUAD GetPixel(long x, long y) const;
    // Sets one pixel, ignoring the clipping region; nothing outside.
    void SetPixel(long x, long y, RGBQUAD colour);

    // The surface operations over the buffer; an invalid surface reads and draws nothing.
    std::vector<RECT> GetClipRects() const override;
    void SetClipRects(const std::vector<RECT>& rects) override;
    void ReadPixels(const RECT& area, BYTE* rows, std::size_t stride) const override;
    void WritePixels(const RECT& area, const BYTE* rows, std::size_t stride, DWORD rop) override;
    void FillRect(const RECT& area, RGBQUAD colour) override;
    // Lends the buffer; false for an invalid surface.
    bool GetDirectRows(LmSurfaceRows& rows) override;

private:
    BYTE* Row(long y) const;  // y from the top
    RECT Bounds() const;

    long m_width = 0;
    long m_height = 0;
    WORD m_bpp = 24;
    bool m_topDown = true;
    std::size_t m_stride = 0;
    std::unique_ptr<BYTE[]> m_bits;
    std::vector<RECT> m_clip;
};

// ---- Byte blocks ---------------------------------------------------------------------------------

// An owned block of bytes whose size is known: a packed DIB handed to or taken from the
// clipboard or a scanner. Made with LmBlockAlloc, released with LmBlockFree.
struct LmByteBlock {
    BYTE* data;
    std::size_t size;
};
typedef LmByteBlock* HANDLE;

// A zero-filled block; null for size 0 or when the memory is not there.
LMIMAGE_API HANDLE LmBlockAlloc(std::size_t size);
// Frees the block and its bytes; nothing for null.
LMIMAGE_API void LmBlockFree(HANDLE block);

// ---- Bitmaps, icons and palettes ------------------------------------------------------------------

// A bitmap exchanged with the desktop program (a window capture, a control's picture): rows
// bottom-up, each padded to 4 bytes, at 1, 4 or 8 bits (indices into palette), 16 bits (5-5-5),
// 24 bits (blue, green, red) or 32 bits (blue, green, red, unused).
struct LmBitmap {
    long width;
    long height;
    WORD bitsPerPixel;
    BYTE* bits;  // owned by the bitmap when made by LmBitmapCreate
    DWORD colors;  // palette entries in use (indexed bitmaps)
    RGBQUAD palette[256];
};
typedef LmBitmap* HBITMAP;

// A bitmap with zeroed rows; indexed bitmaps get a grey palette (black and white at 1 bit).
// Null for a size that is not positive, an unknown depth, or rows beyond 4 GiB or memory.
LMIMAGE_API HBITMAP LmBitmapCreate(long width, long height, WORD bitsPerPixel);
// Frees the bitmap and the rows it owns; nothing for null.
LMIMAGE_API void LmBitmapDelete(HBITMAP bitmap);

// An icon: a colour bitmap and a 1-bit mask of the same size in which 1 marks a transparent
// pixel. The icon does not own the bitmaps.
struct LmIcon {
    HBITMAP color;
    HBITMAP mask;
};
typedef LmIcon* HICON;

// A palette that gives an indexed bitmap its colours in place of the bitmap's own.
struct LmPalette {
    DWORD count;
    RGBQUAD entries[256];
};
typedef LmPalette* HPALETTE;

// ---- Text record ---------------------------------------------------------------------------------

// The text tool's record (LmImage::tagLmTextInfo): UTF-8 text with lines separated by carriage
// return and line feed, the font, colours, alignment and the optional rounded background box.
struct tagLmTextInfo {
    char text[4096];
    LOGFONT font;
    COLORREF fcolor;     // text colour
    LONG align;          // 0 left, 1 centre, 2 right
    BYTE opaque;         // draw a box behind the text
    COLORREF bcolor;     // box colour
    float opacity;       // 0..1: weight of the picture under the box
    BYTE spare;
    BYTE roundradius;    // corner radius, percent of one line's height (0..50)
};
