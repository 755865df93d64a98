// The parts of the drawing-surface interface that every surface shares: the clip box, narrowing
// the clipping region, and the DIB operations, which turn packed DIB rows into the 24-bit rows
// that surfaces exchange and hand them to WritePixels.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "device/dib_rows.h"
#include "lmimage.h"

namespace {

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersection(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// StretchDIBits refuses any other raster operation and returns false.
bool IsKnownRop(DWORD rop)
{
    return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT;
}

// A destination rectangle given in 64-bit coordinates, cut to the clip box (which lies inside
// 32-bit coordinates), so that what is left fits a RECT.
RECT VisiblePart(long x, long y, long cx, long cy, const RECT& clipBox)
{
    // Example: x -5, cx 20 and a clip box from 0 to 10 leave columns 0 to 10. Clamping to the clip
    // box is what brings the values back into LONG range.
    const long left = std::max<long>(x, clipBox.left);
    const long top = std::max<long>(y, clipBox.top);
    const long right = std::min<long>(x + cx, clipBox.right);
    const long bottom = std::min<long>(y + cy, clipBox.bottom);
    // No overlap gives the all-zero rectangle, which IsEmpty reports as empty.
    if (right <= left || bottom <= top) return RECT{0, 0, 0, 0};
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                static_cast<LONG>(bottom)};
}

// A 24-bit bottom-up buffer for the pixels of one surface rectangle.
struct RowBuffer {
    std::size_t stride = 0;
    std::unique_ptr<BYTE[]> bytes;

    bool Allocate(const RECT& area)
    {
        stride = lm::RowStride(static_cast<uint64_t>(area.right - area.left), 24);
        bytes.reset(new (std::nothrow) BYTE[stride * static_cast<std::size_t>(area.bottom - area.top)]);
        return bytes != nullptr;
    }
    // The buffer row that shows surface row y of area.
    BYTE* RowFor(const RECT& area, long y) const
    {
        // Bottom-up: area.top maps to the last buffer row, matching the row order WritePixels
        // reads.
        return bytes.get() + static_cast<std::size_t>(area.bottom - 1 - y) * stride;
    }
};

}  // namespace

// By default a surface lends no memory, so PaintRows falls back to its working buffer.
bool LmSurface::GetDirectRows(LmSurfaceRows&) { return false; }

// Bounding box of the non-empty clip rectangles, or all zero when there are none. Example:
// {0,0,10,10} and {20,5,30,15} give {0,0,30,15}. The box can include unclipped gaps, which
// WritePixels then clips away.
RECT LmSurface::GetClipBox() const
{
    RECT box{0, 0, 0, 0};
    bool any = false;
    for (const RECT& r : GetClipRects()) {
        if (IsEmpty(r)) continue;
        box = any ? RECT{std::min(box.left, r.left), std::min(box.top, r.top),
                         std::max(box.right, r.right), std::max(box.bottom, r.bottom)}
                  : r;
        any = true;
    }
    return box;
}

// The region can only shrink: an empty r, or one outside every rectangle, leaves it empty.
void LmSurface::IntersectClipRect(const RECT& r)
{
    std::vector<RECT> narrowed;
    for (const RECT& c : GetClipRects()) {
        const RECT part = Intersection(c, r);
        if (!IsEmpty(part)) narrowed.push_back(part);
    }
    SetClipRects(narrowed);
}

bool LmSurface::RectVisible(const RECT& r) const
{
    for (const RECT& c : GetClipRects()) {
        if (!IsEmpty(Intersection(c, r))) return true;
    }
    return false;
}

void LmSurface::SetDIBitsToDevice(long x, long y, const void* packedDib)
{
    // Draws the DIB unscaled with its top-left at (x, y). It fails silently when the DIB is
    // unreadable, hidden, or there is no memory.
    const lm::DibRows dib(packedDib);
    if (!dib.IsReadable()) return;
    const RECT visible = VisiblePart(x, y, dib.Width(), dib.Height(), GetClipBox());
    if (IsEmpty(visible)) return;
    RowBuffer buffer;
    if (!buffer.Allocate(visible)) return;
    for (long sy = visible.top; sy < visible.bottom; sy++) {
        // DIB rows are stored bottom-up. With y 10 and a height of 4, surface row 10 takes DIB row
        // 3. Columns start visible.left-x pixels into the row.
        dib.ExpandRow(dib.Height() - 1 - (sy - y), visible.left - x, visible.right - visible.left,
                      buffer.RowFor(visible, sy));
    }
    WritePixels(visible, buffer.bytes.get(), buffer.stride, SRCCOPY);
}

bool LmSurface::StretchDIBits(long x, long y, long cx, long cy, const void* packedDib, DWORD rop)
{
    const lm::DibRows dib(packedDib);
    if (!dib.IsReadable() || !IsKnownRop(rop)) return false;
    // An empty or negative destination draws nothing but counts as success.
    if (cx <= 0 || cy <= 0) return true;
    const RECT visible = VisiblePart(x, y, cx, cy, GetClipBox());
    if (IsEmpty(visible)) return true;
    RowBuffer buffer;
    std::unique_ptr<BYTE[]> sourceRow(new (std::nothrow) BYTE[static_cast<std::size_t>(dib.Width()) * 3]);
    if (!buffer.Allocate(visible) || !sourceRow) return false;

    // -1 means no row has been expanded yet. Consecutive destination rows that map to the same
    // source row reuse it.
    long expandedRow = -1;
    for (long sy = visible.top; sy < visible.bottom; sy++) {
        // Nearest-neighbour mapping, computed in 64 bits so the product cannot overflow. Example:
        // a height of 2 stretched to cy 4 maps offsets 0 to 3 to rows 0, 0, 1 and 1 from the top.
        const long fromTop = static_cast<long>(static_cast<int64_t>(sy - y) * dib.Height() / cy);
        const long row = dib.Height() - 1 - fromTop;
        if (row != expandedRow) {
            dib.ExpandRow(row, 0, dib.Width(), sourceRow.get());
            expandedRow = row;
        }
        BYTE* out = buffer.RowFor(visible, sy);
        for (long sx = visible.left; sx < visible.right; sx++, out += 3) {
            // The same mapping across: a width of 3 stretched to cx 6 takes columns 0, 0, 1, 1, 2
            // and 2.
            const long column = static_cast<long>(static_cast<int64_t>(sx - x) * dib.Width() / cx);
            std::memcpy(out, sourceRow.get() + 3 * column, 3);
        }
    }
    // The raster operation is applied only here, per clip span, against what the surface already
    // holds.
    WritePixels(visible, buffer.bytes.get(), buffer.stride, rop);
    return true;
}
