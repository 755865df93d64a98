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

#include "device/dib_rows.h"
#include "device/paint_rows.h"
#include "image/lmimage_internal.h"
#include "lmimage.h"
#include "processing/rowparallel.h"
#include "processing/sample_rows.h"
#include "processing/sampling.h"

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

// The bilinear samples of a true-colour image, worked out once per call. The columns whose
// samples lie inside the image (and whose pixels the row kernel may read as 4-byte words) form
// one run, [first, end), with their byte offsets and weights for the kernel; every row has its
// cell and weight. Samples outside the run or on rows that are not inside go to the sampler,
// and so does everything of an image too large for exact float positions.
struct BilinearPlan {
    lm::TrueColourView view;
    long first = 0;
    long end = 0;
    std::vector<int32_t> offset;
    std::vector<uint16_t> weight;
    std::vector<long> row;
    std::vector<uint16_t> rowWeight;
    std::vector<char> rowInside;

    BilinearPlan(LmImage& image, const SourceMap& map) : view(lm::ViewOf(image))
    {
        // Beyond this size positions are no longer exact as floats; the sampler handles those.
        constexpr long kExactFloatLimit = 1L << 24;
        if (!view.bits || view.width >= kExactFloatLimit || view.height >= kExactFloatLimit) return;
        PlanColumns(map.columnPos);
        PlanRows(map.rowPos);
    }
    bool IsRowInside(long r) const { return !rowInside.empty() && rowInside[r]; }

    // The image rows inside row r blends, and those of row next when that is inside too.
    lm::BilinearRows RowsOf(long r, long next) const
    {
        const BYTE* row0 = view.Pixel(0, row[r]);
        const BYTE* next0 = IsRowInside(next) ? view.Pixel(0, row[next]) : row0;
        return lm::BilinearRows{row0, row0 + view.stride, rowWeight[r], next0, next0 + view.stride};
    }

private:
    // The sample position p = pos - 0.5 lies inside when its cell and the next one are pixels.
    static bool Inside(float pos, long size) { return pos - 0.5f >= 0.0f && pos - 0.5f < static_cast<float>(size - 1); }

    void PlanColumns(const std::vector<float>& positions)
    {
        const long count = static_cast<long>(positions.size());
        while (first < count && !Inside(positions[first], view.width)) first++;
        for (end = first; end < count && Inside(positions[end], view.width); end++) {
            const float x = positions[end] - 0.5f;
            const long xi = static_cast<long>(x);
            // The kernel reads a word at the right pixel, one byte beyond it.
            if (static_cast<std::size_t>(3 * xi + 7) > view.stride) break;
            offset.push_back(static_cast<int32_t>(3 * xi));
            weight.push_back(static_cast<uint16_t>(lm::BilinearFraction(x, xi)));
        }
    }

    void PlanRows(const std::vector<float>& positions)
    {
        row.resize(positions.size());
        rowWeight.resize(positions.size());
        rowInside.resize(positions.size());
        for (std::size_t r = 0; r < positions.size(); r++) {
            rowInside[r] = Inside(positions[r], view.height);
            if (!rowInside[r]) continue;
            const float y = positions[r] - 0.5f;
            row[r] = static_cast<long>(y);
            rowWeight[r] = static_cast<uint16_t>(lm::BilinearFraction(y, row[r]));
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

// Runs fill(r, row) for every row of the paint box, on all cores; the image's own progress and
// escape words are left alone, drawing is not a job. A row whose thread has no memory for its
// copy is left as it is.
template <class RowFunction>
void ForEachPaintRow(const lm::PaintRows& rows, RowFunction&& fill)
{
    LmSharedWord progress;
    const LmSharedWord escape;
    lm::ForEachRow(0, rows.Height(), static_cast<std::size_t>(rows.Width()) * 3, progress, escape, [&](long r) {
        BYTE* row = rows.Open(r);
        if (!row) return;
        fill(r, row);
        rows.Close(r, row);
    });
}

// Fills the rows with smoothed samples: the row kernel for the run of inside columns of inside
// rows, the sampler for the rest.
void FillSampledRows(LmImage& image, const lm::PaintRows& rows, const SourceMap& map)
{
    const lm::Sampler sampler(image, LmImage::imBilinear, LmImage::omRepeat, nullptr);
    const BilinearPlan plan(image, map);
    ForEachPaintRow(rows, [&](long r, BYTE* out) {
        const float y = map.rowPos[r] - 0.5f;
        auto sample = [&](long from, long to) {
            for (long c = from; c < to; c++) PutColour(out + 3 * c, sampler.At(map.columnPos[c] - 0.5f, y));
        };
        if (!plan.IsRowInside(r)) {
            sample(0, rows.Width());
            return;
        }
        lm::BilinearRow(plan.RowsOf(r, std::min(r + 1, rows.Height() - 1)), plan.offset.data(), plan.weight.data(),
                        plan.end - plan.first, out + 3 * plan.first);
        sample(0, plan.first);
        sample(plan.end, rows.Width());
    });
}

// Fills the rows with the image's pixels where the map says.
void FillRows(LmImage& image, const lm::PaintRows& rows, const SourceMap& map)
{
    if (image.IsIndexed()) {
        const lm::DibRows dib(image.GetDIB());
        const RGBQUAD* palette = dib.Palette();
        ForEachPaintRow(rows, [&](long r, BYTE* out) {
            for (long c = 0; c < rows.Width(); c++, out += 3) PutColour(out, palette[dib.Index(map.row[r], map.column[c])]);
        });
        return;
    }
    // Byte offsets within a row fit 32 bits: no image is that large.
    static_assert(LMIMAGE_MAX_MEMORY < INT32_MAX);
    const BYTE* bits = image.GetBits(0);
    const std::size_t stride = image.GetEffWidth();
    std::vector<int32_t> offset(map.column.size());
    for (std::size_t c = 0; c < offset.size(); c++) offset[c] = static_cast<int32_t>(map.column[c] * 3);
    // The kernel reads every pixel as a 4-byte word, one byte beyond it: it takes the columns
    // whose word lies inside their row, which come first as the columns only grow.
    long wordColumns = rows.Width();
    while (wordColumns > 0 && static_cast<std::size_t>(offset[wordColumns - 1]) + 4 > stride) wordColumns--;
    auto imageRow = [&](long r) { return bits + static_cast<std::size_t>(map.row[r]) * stride; };
    ForEachPaintRow(rows, [&](long r, BYTE* out) {
        const BYTE* in = imageRow(r);
        lm::GatherPixels(in, imageRow(std::min(r + 1, rows.Height() - 1)), offset.data(), wordColumns, out);
        for (long c = wordColumns; c < rows.Width(); c++) std::memcpy(out + 3 * c, in + offset[c], 3);
    });
}

// Composites the image's pixels (or smoothed samples) over the surface pixels in the rows:
// transparent pixels and pixels of alpha 0 leave them, others replace or blend with them.
void ComposeRows(LmImage& image, const lm::PaintRows& rows, const SourceMap& map, bool sampled)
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

    ForEachPaintRow(rows, [&](long r, BYTE* out) {
        const long iy = map.row[r];
        const float sampleY = sampled ? map.rowPos[r] - 0.5f : 0.0f;
        for (long c = 0; c < rows.Width(); c++, out += 3) {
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
        const lm::PaintRows rows(*hdc, paint, composite);
        if (!rows.IsValid()) return 1;  // no memory for a working buffer: nothing is drawn
        const SourceMap map = natural ? MapNatural(paint, x, y, height)
                                      : MapStretched(paint, x, y, cx, cy, width, height);
        const bool sampled = smooth && !natural;
        if (composite) {
            ComposeRows(*this, rows, map, sampled);
        } else if (sampled) {
            FillSampledRows(*this, rows, map);
        } else {
            FillRows(*this, rows, map);
        }
        rows.Finish();
    } catch (...) {
        // Only the clip rectangle lists and the column and row tables allocate; without memory
        // for them nothing is drawn.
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
