// PaintRows: choosing between writing a surface's memory in place and a working buffer, and
// moving rows between 24-bit and 32-bit pixels.
#include "device/paint_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/lmimage_internal.h"
#include "processing/neighbourhood.h"

namespace lm {
namespace {

// Scratch slots of the drawing thread. Views redraw all the time, so the buffers are kept per
// thread rather than allocated (and their pages faulted in) for every frame.
constexpr int kWorkingBufferSlot = 1;
constexpr int kRowCopySlot = 2;

bool Contains(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The surface rectangle that lent rows cover.
RECT BoundsOf(const LmSurfaceRows& rows)
{
    return RECT{0, 0, static_cast<LONG>(std::clamp<long>(rows.width, 0, INT32_MAX)),
                static_cast<LONG>(std::clamp<long>(rows.height, 0, INT32_MAX))};
}

// Whether the paint box can be written into the surface's memory: the surface lends it in a
// layout known here, and the box lies inside it and inside one rectangle of the clipping region,
// so that no pixel of the box is clipped away.
bool CanWriteInPlace(LmSurface& surface, const RECT& paint, LmSurfaceRows& rows)
{
    if (!surface.GetDirectRows(rows) || !rows.top || (rows.bitsPerPixel != 24 && rows.bitsPerPixel != 32)) return false;
    if (!Contains(BoundsOf(rows), paint)) return false;
    for (const RECT& clip : surface.GetClipRects()) {
        if (Contains(clip, paint)) return true;
    }
    return false;
}

}  // namespace

PaintRows::PaintRows(LmSurface& surface, const RECT& paint, bool withSurfacePixels)
    : m_surface(surface), m_paint(paint), m_width(paint.right - paint.left), m_height(paint.bottom - paint.top),
      m_withSurfacePixels(withSurfacePixels)
{
    if (CanWriteInPlace(surface, paint, m_lent)) {
        m_pixelBytes = m_lent.bitsPerPixel / 8;
        return;
    }
    m_lent.top = nullptr;
    m_stride = RowStride(static_cast<uint64_t>(m_width), 24);
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(m_stride, static_cast<std::size_t>(m_height), &bytes)) return;
    m_buffer = ThreadScratch<BYTE, kWorkingBufferSlot>(bytes);
    if (m_buffer && withSurfacePixels) surface.ReadPixels(paint, m_buffer, m_stride);
}

BYTE* PaintRows::SurfaceRow(long r) const
{
    const long y = m_paint.bottom - 1 - r;
    return m_lent.top + y * m_lent.step + static_cast<std::ptrdiff_t>(m_paint.left) * static_cast<std::ptrdiff_t>(m_pixelBytes);
}

BYTE* PaintRows::Open(long r) const
{
    if (m_buffer) return m_buffer + static_cast<std::size_t>(r) * m_stride;
    BYTE* surfaceRow = SurfaceRow(r);
    if (m_pixelBytes == 3) return surfaceRow;
    BYTE* row = ThreadScratch<BYTE, kRowCopySlot>(static_cast<std::size_t>(m_width) * 3);
    if (row && m_withSurfacePixels) {
        for (long x = 0; x < m_width; x++) std::memcpy(row + 3 * x, surfaceRow + 4 * x, 3);
    }
    return row;
}

void PaintRows::Close(long r, const BYTE* row) const
{
    if (m_buffer || m_pixelBytes == 3) return;
    BYTE* surfaceRow = SurfaceRow(r);
    for (long x = 0; x < m_width; x++) std::memcpy(surfaceRow + 4 * x, row + 3 * x, 3);
}

void PaintRows::Finish() const
{
    if (m_buffer) m_surface.WritePixels(m_paint, m_buffer, m_stride, SRCCOPY);
}

}  // namespace lm
