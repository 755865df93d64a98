// LmMemorySurface: a drawing surface over a 24- or 32-bit buffer of its own, with a clipping
// region of rectangles. Writes visit the region row by row as merged spans, so overlapping clip
// rectangles never apply a raster operation twice to one pixel.
#include <algorithm>
#include <cstring>
#include <new>

#include "image/lmimage_internal.h"
#include "lmimage.h"

namespace {

// The largest buffer a memory surface takes.
constexpr uint64_t kMaxSurfaceBytes = uint64_t{1} << 31;

// Overlap of two rectangles. When they do not overlap the result is inverted (right below left or
// bottom above top) rather than zeroed, so callers test it with IsEmpty or with loops that then
// run zero times.
RECT Intersection(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Rectangles are half-open, so a rectangle with zero or negative width or height covers no pixel.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Half-open column range [left, right) of one row.
struct Span {
    LONG left;
    LONG right;
};

// The parts of row y of area that the clip rectangles cover, sorted and merged.
void ClipSpans(const std::vector<RECT>& clip, const RECT& area, LONG y, std::vector<Span>& spans)
{
    spans.clear();
    for (const RECT& c : clip) {
        // Top is inclusive and bottom exclusive, as in IsEmpty.
        if (y < c.top || y >= c.bottom) continue;
        // Columns are cut to area only. The clip rectangles already lie inside Bounds
        // (SetClipRects and the constructor ensure it), so spans stay inside the surface, and
        // s.left - area.left is never negative.
        const LONG left = std::max(c.left, area.left);
        const LONG right = std::min(c.right, area.right);
        if (left < right) spans.push_back({left, right});
    }
    // Sorting by left lets one pass merge overlapping and touching spans. For example, {2,5},
    // {4,8} and {8,10} become {2,10}. The merge writes in place and is safe because merged never
    // passes the index being read.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    std::size_t merged = 0;
    for (const Span& s : spans) {
        if (merged && s.left <= spans[merged - 1].right) {
            spans[merged - 1].right = std::max(spans[merged - 1].right, s.right);
        } else {
            spans[merged++] = s;
        }
    }
    spans.resize(merged);
}

// Only these three codes combine source and destination. Every other code, SRCCOPY included,
// stores the source.
BYTE Combine(BYTE source, BYTE dest, DWORD rop)
{
    switch (rop) {
    case SRCPAINT: return static_cast<BYTE>(source | dest);
    case SRCAND: return static_cast<BYTE>(source & dest);
    case SRCINVERT: return static_cast<BYTE>(source ^ dest);
    default: return source;
    }
}

}  // namespace

// Refused sizes or depths, a buffer over kMaxSurfaceBytes, or a failed allocation return early
// with m_bits null. Every pixel method tests m_bits first.
LmMemorySurface::LmMemorySurface(long width, long height, WORD bitsPerPixel, bool topDown)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX ||
        (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return;
    }
    const uint64_t stride = lm::RowStride(static_cast<uint64_t>(width), bitsPerPixel);
    // The 64-bit product cannot overflow: the stride is at most about 2^33 and the height at most
    // 2^31.
    if (stride * static_cast<uint64_t>(height) > kMaxSurfaceBytes) return;
    // Value-initialised, so a new surface is all zero (black).
    m_bits.reset(new (std::nothrow) BYTE[stride * static_cast<uint64_t>(height)]());
    if (!m_bits) return;
    m_width = width;
    m_height = height;
    m_bpp = bitsPerPixel;
    m_topDown = topDown;
    m_stride = stride;
    // The clipping region starts as the whole surface.
    m_clip.assign(1, Bounds());
}

RECT LmMemorySurface::Bounds() const
{
    return RECT{0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height)};
}

BYTE* LmMemorySurface::Row(long y) const
{
    // Callers count y from the top. A bottom-up buffer reverses it: with height 10, y 0 is stored
    // row 9.
    const long stored = m_topDown ? y : m_height - 1 - y;
    return m_bits.get() + static_cast<std::size_t>(stored) * m_stride;
}

RGBQUAD LmMemorySurface::GetPixel(long x, long y) const
{
    // Outside the surface, or with no buffer, the result is black. Alpha is always 0, because the
    // fourth byte of a 32-bit pixel is never read.
    if (!m_bits || x < 0 || y < 0 || x >= m_width || y >= m_height) return RGBQUAD{0, 0, 0, 0};
    const BYTE* p = Row(y) + static_cast<std::size_t>(x) * (m_bpp / 8);
    return RGBQUAD{p[0], p[1], p[2], 0};
}

void LmMemorySurface::SetPixel(long x, long y, RGBQUAD colour)
{
    if (!m_bits || x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    BYTE* p = Row(y) + static_cast<std::size_t>(x) * (m_bpp / 8);
    // Only blue, green and red are written. The fourth byte of a 32-bit pixel keeps its value.
    p[0] = colour.rgbBlue;
    p[1] = colour.rgbGreen;
    p[2] = colour.rgbRed;
}

bool LmMemorySurface::GetDirectRows(LmSurfaceRows& rows)
{
    if (!m_bits) return false;
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(m_stride);
    // top is surface row 0. step moves one row down the picture, so it is negative when rows are
    // stored bottom-up.
    rows = LmSurfaceRows{Row(0), m_topDown ? step : -step, m_bpp, m_width, m_height};
    return true;
}

std::vector<RECT> LmMemorySurface::GetClipRects() const { return m_clip; }

void LmMemorySurface::SetClipRects(const std::vector<RECT>& rects)
{
    m_clip.clear();
    for (const RECT& r : rects) {
        // Each rectangle is cut to the surface and empty parts are dropped. Input that lies wholly
        // outside leaves an empty region, which makes WritePixels and FillRect draw nothing.
        // Overlapping rectangles are kept, and ClipSpans merges them.
        const RECT inside = Intersection(r, Bounds());
        if (!IsEmpty(inside)) m_clip.push_back(inside);
    }
}

// rows is a 24-bit bottom-up buffer for area: surface row y goes to buffer row area.bottom-1-y,
// shifted by inside.left-area.left pixels. Parts of area outside the surface leave the buffer
// untouched. The clipping region does not limit reads.
void LmMemorySurface::ReadPixels(const RECT& area, BYTE* rows, std::size_t stride) const
{
    if (!m_bits || !rows) return;
    const RECT inside = Intersection(area, Bounds());
    const std::size_t pixelBytes = m_bpp / 8;
    for (LONG y = inside.top; y < inside.bottom; y++) {
        const BYTE* in = Row(y) + static_cast<std::size_t>(inside.left) * pixelBytes;
        BYTE* out = rows + static_cast<std::size_t>(area.bottom - 1 - y) * stride +
                    static_cast<std::size_t>(inside.left - area.left) * 3;
        if (pixelBytes == 3) {
            // Guards rows whose columns do not overlap the surface, where the width would be
            // negative.
            std::memcpy(out, in, static_cast<std::size_t>(std::max(0, inside.right - inside.left)) * 3);
            continue;
        }
        for (LONG x = inside.left; x < inside.right; x++, in += 4, out += 3) std::memcpy(out, in, 3);
    }
}

// Reads rows in the layout ReadPixels writes, but only through the clip spans of each row, so each
// covered pixel is combined exactly once.
void LmMemorySurface::WritePixels(const RECT& area, const BYTE* rows, std::size_t stride, DWORD rop)
{
    if (!m_bits || !rows) return;
    const std::size_t pixelBytes = m_bpp / 8;
    std::vector<Span> spans;
    const RECT inside = Intersection(area, Bounds());
    for (LONG y = inside.top; y < inside.bottom; y++) {
        ClipSpans(m_clip, area, y, spans);
        const BYTE* sourceRow = rows + static_cast<std::size_t>(area.bottom - 1 - y) * stride;
        for (const Span& s : spans) {
            const BYTE* in = sourceRow + static_cast<std::size_t>(s.left - area.left) * 3;
            BYTE* out = Row(y) + static_cast<std::size_t>(s.left) * pixelBytes;
            const std::size_t count = static_cast<std::size_t>(s.right - s.left);
            // Only a plain copy onto a 24-bit surface can move whole spans. Other raster
            // operations, and the 3-to-4-byte step of 32-bit surfaces, go pixel by pixel.
            if (rop == SRCCOPY && pixelBytes == 3) {
                std::memcpy(out, in, count * 3);
                continue;
            }
            for (std::size_t i = 0; i < count; i++, in += 3, out += pixelBytes) {
                for (int channel = 0; channel < 3; channel++) out[channel] = Combine(in[channel], out[channel], rop);
            }
        }
    }
}

// Clipped like WritePixels. The colour's alpha and the fourth byte of 32-bit pixels are left
// alone.
void LmMemorySurface::FillRect(const RECT& area, RGBQUAD colour)
{
    if (!m_bits) return;
    const std::size_t pixelBytes = m_bpp / 8;
    std::vector<Span> spans;
    const RECT inside = Intersection(area, Bounds());
    for (LONG y = inside.top; y < inside.bottom; y++) {
        ClipSpans(m_clip, area, y, spans);
        for (const Span& s : spans) {
            BYTE* out = Row(y) + static_cast<std::size_t>(s.left) * pixelBytes;
            for (LONG x = s.left; x < s.right; x++, out += pixelBytes) {
                out[0] = colour.rgbBlue;
                out[1] = colour.rgbGreen;
                out[2] = colour.rgbRed;
            }
        }
    }
}
