// Reads the rows of a packed DIB in memory (header, colour table, uncompressed rows) as 24-bit
// pixels: what the surfaces' DIB operations and bitmap conversions need.
#pragma once

#include <algorithm>
#include <cstring>

#include "image/lmimage_internal.h"

namespace lm {

class DibRows {
public:
    explicit DibRows(const void* packedDib)
    {
        if (!packedDib) return;
        std::memcpy(&m_header, packedDib, sizeof(m_header));
        const BYTE* base = static_cast<const BYTE*>(packedDib);
        m_palette = reinterpret_cast<const RGBQUAD*>(base + m_header.biSize);
        m_bits = base + m_header.biSize + 4 * uint64_t{ColourCount()};
        m_stride = RowStride(static_cast<uint64_t>(std::max<LONG>(m_header.biWidth, 0)), m_header.biBitCount);
        m_readable = m_header.biSize >= sizeof(BITMAPINFOHEADER) && m_header.biWidth > 0 && m_header.biHeight != 0 &&
                     m_header.biCompression == BI_RGB &&
                     (m_header.biBitCount == 1 || m_header.biBitCount == 4 || m_header.biBitCount == 8 ||
                      m_header.biBitCount == 24 || m_header.biBitCount == 32);
    }

    bool IsReadable() const { return m_readable; }
    long Width() const { return m_header.biWidth; }
    long Height() const { return m_header.biHeight < 0 ? -int64_t{m_header.biHeight} : m_header.biHeight; }

    // The palette index of pixel x of row (0 = bottom) of an indexed DIB.
    BYTE Index(long row, long x) const { return IndexAt(RowBytes(row), x); }
    const RGBQUAD* Palette() const { return m_palette; }

    // Blue, green and red of count pixels of row (0 = bottom) from column first on.
    void ExpandRow(long row, long first, long count, BYTE* out) const
    {
        const BYTE* in = RowBytes(row);
        switch (m_header.biBitCount) {
        case 24: std::memcpy(out, in + 3 * first, static_cast<std::size_t>(count) * 3); return;
        case 32:
            for (long i = 0; i < count; i++, out += 3) std::memcpy(out, in + 4 * (first + i), 3);
            return;
        default:
            for (long i = 0; i < count; i++, out += 3) {
                // Indices beyond a short colour table show black.
                const BYTE index = IndexAt(in, first + i);
                const RGBQUAD c = index < ColourCount() ? m_palette[index] : RGBQUAD{0, 0, 0, 0};
                out[0] = c.rgbBlue;
                out[1] = c.rgbGreen;
                out[2] = c.rgbRed;
            }
        }
    }

private:
    const BYTE* RowBytes(long row) const
    {
        const long stored = m_header.biHeight < 0 ? Height() - 1 - row : row;
        return m_bits + static_cast<std::size_t>(stored) * m_stride;
    }

    DWORD ColourCount() const
    {
        if (m_header.biBitCount > 8) return m_header.biClrUsed;
        return m_header.biClrUsed ? m_header.biClrUsed : DWORD{1} << m_header.biBitCount;
    }

    BYTE IndexAt(const BYTE* row, long x) const
    {
        switch (m_header.biBitCount) {
        case 8: return row[x];
        case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        default: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }

    BITMAPINFOHEADER m_header{};
    const RGBQUAD* m_palette = nullptr;
    const BYTE* m_bits = nullptr;
    uint64_t m_stride = 0;
    bool m_readable = false;
};

}  // namespace lm
