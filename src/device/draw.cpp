// Drawing an image onto a surface: the paint box inside the clip box, the mapping of surface
// pixels to image pixels (natural size or stretched, optionally smoothed), compositing over the
// surface's pixels for transparency and alpha, the raster-operation drawing of Draw2, stretching,
// tiling and bitmaps made from the image.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "dib_rows.h"
#include "lmimage.h"
#include "lmimage_internal.h"
#include "neighbourhood.h"
#include "rowparallel.h"
#include "sampling.h"

namespace {

LONG ClampToLong32(long v)
{
    return static_cast<LONG>(std::clamp<long>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

RECT RectOf(long left, long top, long right, long bottom)
{
    return RECT{ClampToLong32(left), ClampToLong32(top), ClampToLong32(right), ClampToLong32(bottom)};
}

// The part of the destination rectangle inside the clip box. The clip box lies in 32-bit
// coordinates, so the paint box does too.
RECT PaintBox(const RECT& clip, long x, long y, long cx, long cy)
{
    const long top = std::min<long>(clip.bottom, std::max<long>(clip.top, y));
    const long left = std::min<long>(clip.right, std::max<long>(clip.left, x));
    const long right = std::max<long>(clip.left, std::min<long>(clip.right, x + cx));
    const long bottom = std::max<long>(clip.top, std::min<long>(clip.bottom, y + cy));
    return RectOf(left, top, right, bottom);
}

// Narrows a surface's clipping region to an extra rectangle for the life of the object and puts
// the region back exactly as it was afterwards.
class ClipScope {
public:
    ClipScope(LmSurface& surface, const RECT* clip) : m_surface(surface), m_active(clip != nullptr)
    {
        if (!m_active) return;
        m_saved = surface.GetClipRects();
        surface.IntersectClipRect(*clip);
    }
    ~ClipScope()
    {
        if (m_active) m_surface.SetClipRects(m_saved);
    }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    LmSurface& m_surface;
    bool m_active;
    std::vector<RECT> m_saved;
};

// The scratch slot of the working buffer; views redraw all the time, so the buffer is kept per
// thread rather than allocated (and its pages faulted in) for every frame.
constexpr int kWorkingBufferSlot = 1;

// A 24-bit bottom-up buffer covering the paint box; row 0 is the paint box's bottom row.
struct WorkingBuffer {
    long width;
    long height;
    std::size_t stride;
    BYTE* bits;

    explicit WorkingBuffer(const RECT& paint)
        : width(paint.right - paint.left), height(paint.bottom - paint.top),
          stride(lm::RowStride(static_cast<uint64_t>(width), 24)),
          bits(lm::ThreadScratch<BYTE, kWorkingBufferSlot>(stride * static_cast<std::size_t>(height)))
    {
    }
    BYTE* Row(long r) const { return bits + static_cast<std::size_t>(r) * stride; }
};

// Which image pixel every column and row of the paint box shows, and, for smoothing, the real
// position it samples.
struct SourceMap {
    std::vector<long> column;
    std::vector<float> columnPos;
    std::vector<long> row;
    std::vector<float> rowPos;
};

SourceMap MapNatural(const RECT& paint, long x, long y, long imageHeight)
{
    SourceMap map;
    const long w = paint.right - paint.left;
    const long h = paint.bottom - paint.top;
    map.column.resize(static_cast<std::size_t>(w));
    map.row.resize(static_cast<std::size_t>(h));
    for (long c = 0; c < w; c++) map.column[c] = paint.left - x + c;
    for (long r = 0; r < h; r++) map.row[r] = imageHeight - paint.bottom + y + r;
    return map;
}

// Surface column c shows image column floor((c + left - x) * width / cx) and buffer row r image
// row floor(height - (bottom - r - y) * height / cy), both kept inside the image (the products
// are single-precision and may round onto the far edge).
SourceMap MapStretched(const RECT& paint, long x, long y, long cx, long cy, long width, long height)
{
    SourceMap map;
    const long w = paint.right - paint.left;
    const long h = paint.bottom - paint.top;
    const float fx = static_cast<float>(width) / static_cast<float>(cx);
    const float fy = static_cast<float>(height) / static_cast<float>(cy);
    map.column.resize(static_cast<std::size_t>(w));
    map.columnPos.resize(static_cast<std::size_t>(w));
    map.row.resize(static_cast<std::size_t>(h));
    map.rowPos.resize(static_cast<std::size_t>(h));
    for (long c = 0; c < w; c++) {
        const float dx = static_cast<float>(c + paint.left - x) * fx;
        map.columnPos[c] = dx;
        map.column[c] = std::clamp<long>(static_cast<long>(std::floor(dx)), 0, width - 1);
    }
    for (long r = 0; r < h; r++) {
        const float dy = static_cast<float>(height) - static_cast<float>(paint.bottom - r - y) * fy;
        map.rowPos[r] = dy;
        map.row[r] = std::clamp<long>(static_cast<long>(std::floor(dy)), 0, height - 1);
    }
    return map;
}

// The cells of the bilinear samples of a true-colour image, worked out once per column and row:
// where both lie inside, the sample is the interior case of the sampler, taken directly.
struct BilinearCells {
    lm::TrueColourView view;
    std::vector<long> column;
    std::vector<char> columnInside;
    std::vector<long> row;
    std::vector<char> rowInside;

    BilinearCells(LmImage& image, const SourceMap& map) : view(lm::ViewOf(image))
    {
        // Beyond this size positions are no longer exact as floats; the sampler handles those.
        constexpr long kExactFloatLimit = 1L << 24;
        if (!view.bits || view.width >= kExactFloatLimit || view.height >= kExactFloatLimit) return;
        Cells(map.columnPos, view.width, column, columnInside);
        Cells(map.rowPos, view.height, row, rowInside);
    }
    bool IsRowInside(long r) const { return !rowInside.empty() && rowInside[r]; }

private:
    static void Cells(const std::vector<float>& positions, long size, std::vector<long>& cell,
                      std::vector<char>& inside)
    {
        cell.resize(positions.size());
        inside.resize(positions.size());
        const float last = static_cast<float>(size - 1);
        for (std::size_t i = 0; i < positions.size(); i++) {
            const float p = positions[i] - 0.5f;
            inside[i] = p >= 0.0f && p < last;
            cell[i] = inside[i] ? static_cast<long>(p) : 0;
        }
    }
};

inline void PutColour(BYTE* p, const RGBQUAD& c)
{
    p[0] = c.rgbBlue;
    p[1] = c.rgbGreen;
    p[2] = c.rgbRed;
}

// Blends colour over the buffer pixel with weight a (1..254) out of 256.
inline void BlendColour(BYTE* p, const RGBQUAD& c, unsigned a)
{
    p[0] = static_cast<BYTE>((p[0] * (255 - a) + c.rgbBlue * a) >> 8);
    p[1] = static_cast<BYTE>((p[1] * (255 - a) + c.rgbGreen * a) >> 8);
    p[2] = static_cast<BYTE>((p[2] * (255 - a) + c.rgbRed * a) >> 8);
}

// Runs rowFunction for every buffer row, on all cores; the image's own progress and escape words
// are left alone, drawing is not a job.
template <class RowFunction>
void ForEachBufferRow(const WorkingBuffer& buffer, RowFunction&& rowFunction)
{
    LmSharedWord progress;
    const LmSharedWord escape;
    lm::ForEachRow(0, buffer.height, static_cast<std::size_t>(buffer.width) * 3, progress, escape, rowFunction);
}

// Fills the buffer with the image's pixels (or smoothed samples) where the map says.
void FillRows(LmImage& image, const WorkingBuffer& buffer, const SourceMap& map, bool sampled)
{
    const lm::DibRows dib(image.GetDIB());
    if (sampled) {
        const lm::Sampler sampler(image, LmImage::imBilinear, LmImage::omRepeat, nullptr);
        const BilinearCells cells(image, map);
        ForEachBufferRow(buffer, [&](long r) {
            BYTE* out = buffer.Row(r);
            const float y = map.rowPos[r] - 0.5f;
            const bool rowInside = cells.IsRowInside(r);
            for (long c = 0; c < buffer.width; c++, out += 3) {
                const float x = map.columnPos[c] - 0.5f;
                PutColour(out, rowInside && cells.columnInside[c]
                                   ? lm::BilinearInterior(cells.view, x, y, cells.column[c], cells.row[r])
                                   : sampler.At(x, y));
            }
        });
    } else if (image.IsIndexed()) {
        const RGBQUAD* palette = dib.Palette();
        ForEachBufferRow(buffer, [&](long r) {
            BYTE* out = buffer.Row(r);
            for (long c = 0; c < buffer.width; c++, out += 3)
                PutColour(out, palette[dib.Index(map.row[r], map.column[c])]);
        });
    } else {
        const BYTE* bits = image.GetBits(0);
        const std::size_t stride = image.GetEffWidth();
        std::vector<std::size_t> offset(map.column.size());
        for (std::size_t c = 0; c < offset.size(); c++) offset[c] = static_cast<std::size_t>(map.column[c]) * 3;
        // Pixels are moved as 4-byte words, the fourth byte overwritten by the next pixel. That
        // reads one byte beyond a pixel, so it is done only for columns whose word lies inside
        // their row, and not for the buffer's last column, whose fourth byte is not the buffer's.
        long wordColumns = buffer.width - 1;
        while (wordColumns > 0 && offset[wordColumns - 1] + 4 > stride) wordColumns--;
        ForEachBufferRow(buffer, [&](long r) {
            // Locals, so that the byte stores cannot be taken to change them.
            const BYTE* in = bits + static_cast<std::size_t>(map.row[r]) * stride;
            const std::size_t* columnOffset = offset.data();
            const long words = wordColumns;
            const long columns = buffer.width;
            BYTE* out = buffer.Row(r);
            long c = 0;
            for (; c < words; c++, out += 3) std::memcpy(out, in + columnOffset[c], 4);
            for (; c < columns; c++, out += 3) std::memcpy(out, in + columnOffset[c], 3);
        });
    }
}

// Composites the image's pixels (or smoothed samples) over the surface pixels in the buffer:
// transparent pixels and pixels of alpha 0 leave them, others replace or blend with them.
void ComposeRows(LmImage& image, const WorkingBuffer& buffer, const SourceMap& map, bool sampled)
{
    const lm::DibRows dib(image.GetDIB());
    const bool transparent = image.IsTransparent();
    const bool indexed = image.IsIndexed();
    const long transIndex = image.GetTransIndex();
    const RGBQUAD transColour = image.GetTransColor();
    const unsigned alphaMax = image.AlphaGetMax();
    const bool paletteAlpha = image.AlphaPaletteIsEnabled();
    const RGBQUAD* palette = dib.Palette();
    const BYTE* alpha = image.AlphaGetPointer(0, 0);
    const BYTE* bits = image.GetBits(0);
    const std::size_t stride = image.GetEffWidth();
    const lm::Sampler sampler(image, LmImage::imBilinear, LmImage::omRepeat, nullptr);
    const std::size_t width = static_cast<std::size_t>(image.GetWidth());

    ForEachBufferRow(buffer, [&](long r) {
        const long iy = map.row[r];
        const float sampleY = sampled ? map.rowPos[r] - 0.5f : 0.0f;
        BYTE* out = buffer.Row(r);
        for (long c = 0; c < buffer.width; c++, out += 3) {
            const long ix = map.column[c];
            unsigned a = alpha ? alpha[static_cast<std::size_t>(iy) * width + ix] : 255u;
            a = (a * (alphaMax + 1)) >> 8;
            RGBQUAD colour;
            if (indexed) {
                const BYTE index = dib.Index(iy, ix);
                if (transparent && index == transIndex) continue;
                // Palette alpha belongs to the index, also where the colour is a smoothed sample.
                if (paletteAlpha) a = (a * (palette[index].rgbReserved + 1u)) >> 8;
                colour = sampled ? sampler.At(map.columnPos[c] - 0.5f, sampleY) : palette[index];
            } else {
                if (sampled) {
                    colour = sampler.At(map.columnPos[c] - 0.5f, sampleY);
                } else {
                    const BYTE* p = bits + static_cast<std::size_t>(iy) * stride + 3 * static_cast<std::size_t>(ix);
                    colour = RGBQUAD{p[0], p[1], p[2], 0};
                }
                colour.rgbReserved = 0;
                if (transparent && colour.rgbBlue == transColour.rgbBlue && colour.rgbGreen == transColour.rgbGreen &&
                    colour.rgbRed == transColour.rgbRed && transColour.rgbReserved == 0) {
                    continue;
                }
            }
            if (a == 0) continue;
            if (a == 255) {
                PutColour(out, colour);
            } else {
                BlendColour(out, colour, a);
            }
        }
    });
}

// A 1-bit packed DIB (black and white palette) marking with 1 the pixels of the given colour.
std::unique_ptr<BYTE[]> BuildColourMask(LmImage& image, RGBQUAD colour)
{
    const long width = image.GetWidth();
    const long height = image.GetHeight();
    const std::size_t stride = lm::RowStride(static_cast<uint64_t>(width), 1);
    const std::size_t headerBytes = sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
    std::unique_ptr<BYTE[]> dib(new (std::nothrow) BYTE[headerBytes + stride * static_cast<std::size_t>(height)]());
    if (!dib) return dib;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biClrUsed = 2;
    std::memcpy(dib.get(), &header, sizeof(header));
    const RGBQUAD blackAndWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(dib.get() + sizeof(header), blackAndWhite, sizeof(blackAndWhite));
    BYTE* bits = dib.get() + headerBytes;
    for (long y = 0; y < height; y++) {
        for (long x = 0; x < width; x++) {
            const RGBQUAD c = image.GetPixelColor(x, y, false);
            if (c.rgbBlue == colour.rgbBlue && c.rgbGreen == colour.rgbGreen && c.rgbRed == colour.rgbRed)
                bits[static_cast<std::size_t>(y) * stride + (x >> 3)] |= static_cast<BYTE>(0x80 >> (x & 7));
        }
    }
    return dib;
}

}  // namespace

// ---- Draw ------------------------------------------------------------------------------------------

long LmImage::Draw(HDC hdc, const RECT& dest, RECT* clip, bool smooth)
{
    return Draw(hdc, dest.left, dest.top, long{dest.right} - dest.left, long{dest.bottom} - dest.top, clip, smooth);
}

long LmImage::Draw(HDC hdc, long x, long y, long cx, long cy, RECT* clip, bool smooth)
{
    if (!pDib || !hdc || cx == 0 || cy == 0 || !info.bEnabled) return 0;
    const long width = head.biWidth;
    const long height = head.biHeight;
    if (cx < 0) cx = width;
    if (cy < 0) cy = height;
    try {
        ClipScope scope(*hdc, clip);
        const RECT paint = PaintBox(hdc->GetClipBox(), x, y, cx, cy);
        if (paint.right <= paint.left || paint.bottom <= paint.top) return 1;

        const bool natural = cx == width && cy == height;
        const bool composite = IsTransparent() || pAlpha || info.bAlphaPaletteEnabled;
        if (natural && !composite) {
            hdc->SetDIBitsToDevice(x, y, pDib);
            return 1;
        }
        WorkingBuffer buffer(paint);
        if (!buffer.bits) return 1;  // no memory for it: nothing is drawn
        const SourceMap map = natural ? MapNatural(paint, x, y, height)
                                      : MapStretched(paint, x, y, cx, cy, width, height);
        const bool sampled = smooth && !natural;
        if (composite) {
            hdc->ReadPixels(paint, buffer.bits, buffer.stride);
            ComposeRows(*this, buffer, map, sampled);
        } else {
            FillRows(*this, buffer, map, sampled);
        }
        hdc->WritePixels(paint, buffer.bits, buffer.stride, SRCCOPY);
    } catch (...) {
        // Only the clip rectangle lists allocate; without memory for them nothing is drawn.
    }
    return 1;
}

// ---- Draw2, Stretch, Tile ------------------------------------------------------------------------------

long LmImage::Draw2(HDC hdc, const RECT& dest)
{
    return Draw2(hdc, dest.left, dest.top, long{dest.right} - dest.left, long{dest.bottom} - dest.top);
}

long LmImage::Draw2(HDC hdc, long x, long y, long cx, long cy)
{
    if (!pDib || !hdc || cx == 0 || cy == 0 || !info.bEnabled) return 0;
    if (cx < 0) cx = head.biWidth;
    if (cy < 0) cy = head.biHeight;
    try {
        if (!IsTransparent()) {
            hdc->StretchDIBits(x, y, cx, cy, pDib, SRCCOPY);
            return 1;
        }
        if (!hdc->RectVisible(RectOf(x, y, x + cx, y + cy))) return 1;
        const std::unique_ptr<BYTE[]> mask = BuildColourMask(*this, GetTransColor());
        if (!mask) return 1;
        // Image XOR surface, then AND mask (white where transparent), then XOR image again: the
        // surface comes back where the mask is white and the image replaces it elsewhere.
        hdc->StretchDIBits(x, y, cx, cy, pDib, SRCINVERT);
        hdc->StretchDIBits(x, y, cx, cy, mask.get(), SRCAND);
        hdc->StretchDIBits(x, y, cx, cy, pDib, SRCINVERT);
    } catch (...) {
        // Only the clip rectangle lists allocate; without memory for them nothing is drawn.
    }
    return 1;
}

long LmImage::Stretch(HDC hdc, const RECT& dest, DWORD rop)
{
    return Stretch(hdc, dest.left, dest.top, long{dest.right} - dest.left, long{dest.bottom} - dest.top, rop);
}

long LmImage::Stretch(HDC hdc, long x, long y, long cx, long cy, DWORD rop)
{
    if (!pDib || !hdc) return 0;
    try {
        return hdc->StretchDIBits(x, y, cx, cy, pDib, rop) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

long LmImage::Tile(HDC hdc, RECT* rect)
{
    if (!pDib || !hdc || !rect) return 0;
    const long width = head.biWidth;
    const long height = head.biHeight;
    const long rectWidth = long{rect->right} - rect->left;
    const long rectHeight = long{rect->bottom} - rect->top;
    RECT visible{0, 0, 0, 0};
    try {
        visible = hdc->GetClipBox();
    } catch (...) {
        return 1;
    }
    // Tiles that lie wholly outside the clip box would draw nothing: only the visible rows and
    // columns of tiles are visited, so a huge rectangle costs no more than the surface.
    const long firstRow = std::max<long>(0, (long{visible.top} - rect->top) / height);
    const long firstColumn = std::max<long>(0, (long{visible.left} - rect->left) / width);
    const long lastY = std::min<long>(rectHeight, long{visible.bottom} - rect->top);
    const long lastX = std::min<long>(rectWidth, long{visible.right} - rect->left);
    for (long ty = firstRow * height; ty < lastY; ty += height) {
        const long th = std::min(height, rectHeight - ty);
        for (long tx = firstColumn * width; tx < lastX; tx += width) {
            const long tw = std::min(width, rectWidth - tx);
            RECT tile = RectOf(rect->left + tx, rect->top + ty, rect->left + tx + tw, rect->top + ty + th);
            Draw(hdc, rect->left + tx, rect->top + ty, -1, -1, &tile, false);
        }
    }
    return 1;
}

// ---- Bitmaps --------------------------------------------------------------------------------------------

HBITMAP LmImage::MakeBitmap(HDC hdc)
{
    if (!pDib) return nullptr;
    HBITMAP bitmap = LmBitmapCreate(head.biWidth, head.biHeight, hdc ? 24 : head.biBitCount);
    if (!bitmap) return nullptr;
    if (hdc) {
        const lm::DibRows dib(pDib);
        const std::size_t stride = lm::RowStride(static_cast<uint64_t>(head.biWidth), 24);
        for (long y = 0; y < head.biHeight; y++) dib.ExpandRow(y, 0, head.biWidth, bitmap->bits + y * stride);
    } else {
        std::memcpy(bitmap->bits, info.pImage, head.biSizeImage);
        bitmap->colors = head.biClrUsed;
        if (head.biClrUsed) std::memcpy(bitmap->palette, GetPalette(), head.biClrUsed * sizeof(RGBQUAD));
    }
    return bitmap;
}
