// Nearest palette entry for many colours at once. Gives exactly what a full search over the
// entries in index order gives (smallest squared distance, lowest index on ties), but looks only
// at the few entries that can win inside a small cube of colours around the one asked for.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lmtypes.h"

namespace lm {

class NearestColorIndex {
public:
    // Searches entries 0..count-1 of palette, which must outlive this object; count <= 256.
    // May throw std::bad_alloc; Find never throws.
    NearestColorIndex(const RGBQUAD* palette, unsigned count);

    BYTE Find(BYTE red, BYTE green, BYTE blue)
    {
        if (m_count == 0) return 0;
        const unsigned cell = (red >> kCellBits) * kCellsPerAxis * kCellsPerAxis +
                              (green >> kCellBits) * kCellsPerAxis + (blue >> kCellBits);
        if (m_cells[cell] == kUnbuilt && !BuildCell(cell)) return FullSearch(red, green, blue);

        // Candidates come as (smallest distance to the cell, index), in increasing order, and are
        // weighed as (distance, index), so the smaller key wins and ties go to the lower index.
        // Once a candidate's key exceeds the best one, no later candidate can win.
        const uint32_t* candidate = m_candidates.data() + (m_cells[cell] >> 9);
        const uint32_t* end = candidate + (m_cells[cell] & 511);
        uint32_t bestKey = UINT32_MAX;
        for (; candidate != end && *candidate < bestKey; ++candidate) {
            const unsigned index = *candidate & 0xFF;
            bestKey = std::min(bestKey, static_cast<uint32_t>(Distance(m_palette[index], red, green, blue)) << 8 | index);
        }
        return static_cast<BYTE>(bestKey & 0xFF);
    }

private:
    // The colour cube is cut into cells of 8 x 8 x 8 colours; each cell lists the entries that
    // can be nearest to some colour in it, with their smallest distance to the cell.
    static constexpr unsigned kCellBits = 3;
    static constexpr unsigned kCellsPerAxis = 256 >> kCellBits;
    static constexpr uint32_t kUnbuilt = UINT32_MAX;

    static int Distance(const RGBQUAD& entry, int red, int green, int blue)
    {
        const int dr = entry.rgbRed - red;
        const int dg = entry.rgbGreen - green;
        const int db = entry.rgbBlue - blue;
        return dr * dr + dg * dg + db * db;
    }

    // False when there was no memory for the list; the cell then stays unbuilt.
    bool BuildCell(unsigned cell);
    BYTE FullSearch(BYTE red, BYTE green, BYTE blue) const;

    const RGBQUAD* m_palette;
    unsigned m_count;
    std::vector<uint32_t> m_cells;       // first candidate << 9 | candidate count, or kUnbuilt
    std::vector<uint32_t> m_candidates;  // smallest distance to the cell << 8 | entry index
};

}  // namespace lm
