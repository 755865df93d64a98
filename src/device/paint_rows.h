// Where Draw puts the pixels of its paint box: 24-bit rows, row 0 the paint box's bottom row.
// A surface that lends its memory is written in place (its 24-bit rows directly, its 32-bit rows
// through a row of the calling thread that is copied in and back); any other surface gets a
// working buffer that goes to it through ReadPixels and WritePixels as a whole.
#pragma once

#include <cstddef>

#include "lmimage.h"

namespace lm {

class PaintRows {
public:
    // withSurfacePixels: rows are opened holding what the surface shows, for compositing.
    PaintRows(LmSurface& surface, const RECT& paint, bool withSurfacePixels);

    // False when there was no memory for the working buffer; nothing can be drawn then.
    bool IsValid() const { return m_lent.top != nullptr || m_buffer != nullptr; }
    long Width() const { return m_width; }
    long Height() const { return m_height; }

    // Row r as 3 x Width() bytes; null when the calling thread has no memory for its row copy.
    // Rows may be opened from several threads at once, each row by one thread.
    BYTE* Open(long r) const;
    // Puts row r, written through the pointer Open gave, where the surface keeps it.
    void Close(long r, const BYTE* row) const;
    // Hands the working buffer to the surface; rows written in place are there already.
    void Finish() const;

private:
    BYTE* SurfaceRow(long r) const;

    LmSurface& m_surface;
    RECT m_paint;
    long m_width;
    long m_height;
    bool m_withSurfacePixels;
    LmSurfaceRows m_lent{};  // top is null unless the surface's rows are written in place
    std::size_t m_pixelBytes = 3;
    BYTE* m_buffer = nullptr;
    std::size_t m_stride = 0;
};

}  // namespace lm
