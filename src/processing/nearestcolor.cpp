// Cell lists for the nearest-colour search. An entry can only be nearest to a colour of a cell
// when its smallest distance to the cell is no larger than the largest distance from the cell to
// the entry that is best in the worst case; every other entry is left out of the cell's list.
#include "processing/nearestcolor.h"

#include <algorithm>
#include <new>

namespace lm {

namespace {

// Squared distances from a level to the nearest and the farthest level of [low, high].
void AxisDistances(int level, int low, int high, int& nearest, int& farthest)
{
    const int below = level < low ? low - level : (level > high ? level - high : 0);
    const int far = std::max(level - low, high - level);
    nearest = below * below;
    farthest = far * far;
}

}  // namespace

NearestColorIndex::NearestColorIndex(const RGBQUAD* palette, unsigned count)
    : m_palette(palette), m_count(std::min(count, 256u)),
      m_cells(kCellsPerAxis * kCellsPerAxis * kCellsPerAxis, kUnbuilt)
{
}

bool NearestColorIndex::BuildCell(unsigned cell)
{
    constexpr int side = 1 << kCellBits;
    const int r0 = static_cast<int>(cell / (kCellsPerAxis * kCellsPerAxis)) << kCellBits;
    const int g0 = static_cast<int>(cell / kCellsPerAxis % kCellsPerAxis) << kCellBits;
    const int b0 = static_cast<int>(cell % kCellsPerAxis) << kCellBits;

    uint32_t nearest[256];
    int bestWorstCase = INT32_MAX;
    for (unsigned i = 0; i < m_count; i++) {
        int nr, fr, ng, fg, nb, fb;
        AxisDistances(m_palette[i].rgbRed, r0, r0 + side - 1, nr, fr);
        AxisDistances(m_palette[i].rgbGreen, g0, g0 + side - 1, ng, fg);
        AxisDistances(m_palette[i].rgbBlue, b0, b0 + side - 1, nb, fb);
        nearest[i] = static_cast<uint32_t>(nr + ng + nb);
        bestWorstCase = std::min(bestWorstCase, fr + fg + fb);
    }
    const std::size_t first = m_candidates.size();
    try {
        for (unsigned i = 0; i < m_count; i++) {
            if (nearest[i] <= static_cast<uint32_t>(bestWorstCase)) m_candidates.push_back(nearest[i] << 8 | i);
        }
    } catch (const std::bad_alloc&) {
        m_candidates.resize(first);
        return false;
    }
    std::sort(m_candidates.begin() + static_cast<std::ptrdiff_t>(first), m_candidates.end());
    m_cells[cell] = static_cast<uint32_t>(first) << 9 | static_cast<uint32_t>(m_candidates.size() - first);
    return true;
}

BYTE NearestColorIndex::FullSearch(BYTE red, BYTE green, BYTE blue) const
{
    int bestDistance = INT32_MAX;
    unsigned best = 0;
    for (unsigned i = 0; i < m_count; i++) {
        const int d = Distance(m_palette[i], red, green, blue);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<BYTE>(best);
}

}  // namespace lm
