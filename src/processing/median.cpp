// The median filter. Window colours are ordered by grey level, ties by their place in the window
// (column by column, each column from the bottom), and the colour at rank count / 2 is written.
// Keys (grey level, place) are unique, so the pick is the same whatever method finds it: a
// sorting network on whole rows for the 3 x 3 window, a partial sort of the keys otherwise.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "lmimage.h"
#include "processing/multiversion.h"
#include "processing/neighbourhood.h"

namespace {

inline void SortPair(uint16_t& a, uint16_t& b)
{
    const uint16_t low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// place[i] = the window place (column * 3 + row) of the median of the 3 x 3 window whose lower left
// grey level is rows[0][i]. Nineteen compare-exchanges find the middle of nine keys.
LM_MULTIVERSION_AVX2 void MedianPlaces3(const BYTE* below, const BYTE* middle,
                                                                     const BYTE* above, std::size_t count,
                                                                     BYTE* place)
{
    for (std::size_t i = 0; i < count; i++) {
        uint16_t p0 = static_cast<uint16_t>(below[i] << 4 | 0), p1 = static_cast<uint16_t>(middle[i] << 4 | 1),
                 p2 = static_cast<uint16_t>(above[i] << 4 | 2), p3 = static_cast<uint16_t>(below[i + 1] << 4 | 3),
                 p4 = static_cast<uint16_t>(middle[i + 1] << 4 | 4), p5 = static_cast<uint16_t>(above[i + 1] << 4 | 5),
                 p6 = static_cast<uint16_t>(below[i + 2] << 4 | 6), p7 = static_cast<uint16_t>(middle[i + 2] << 4 | 7),
                 p8 = static_cast<uint16_t>(above[i + 2] << 4 | 8);
        SortPair(p1, p2); SortPair(p4, p5); SortPair(p7, p8);
        SortPair(p0, p1); SortPair(p3, p4); SortPair(p6, p7);
        SortPair(p1, p2); SortPair(p4, p5); SortPair(p7, p8);
        SortPair(p0, p3); SortPair(p5, p8); SortPair(p4, p7);
        SortPair(p3, p6); SortPair(p1, p4); SortPair(p2, p5);
        SortPair(p4, p7); SortPair(p4, p2); SortPair(p6, p4);
        SortPair(p4, p2);
        place[i] = static_cast<BYTE>(p4 & 15);
    }
}

// Copies the levels of the window place chosen for each pixel of the span.
void WritePicks(const lm::PaddedLevels& levels, long y, long xBegin, long xEnd, const BYTE* places, BYTE* out)
{
    const BYTE* rows[3];
    levels.Rows(y - 1, 3, rows);
    const std::size_t channels = static_cast<std::size_t>(levels.channels);
    for (long x = xBegin; x < xEnd; x++, out += channels) {
        const long place = places[x - xBegin];
        // Row pointers start at x = -1, the window's first column for x = 0.
        std::memcpy(out, rows[place % 3] + static_cast<std::size_t>(x + place / 3) * channels, channels);
    }
}

void Median3Span(const lm::PaddedLevels& levels, const lm::PaddedLevels& greys, long y, long xBegin, long xEnd,
                 BYTE* out)
{
    const std::size_t count = static_cast<std::size_t>(xEnd - xBegin);
    BYTE* places = lm::ThreadScratch<BYTE>(count);
    if (!places) return;
    MedianPlaces3(greys.At(xBegin - 1, y - 1), greys.At(xBegin - 1, y), greys.At(xBegin - 1, y + 1), count, places);
    WritePicks(levels, y, xBegin, xEnd, places, out);
}

// Any window size: the keys grey << 32 | place of each window, partially sorted to rank count / 2.
void MedianSpan(const lm::PaddedLevels& levels, const lm::PaddedLevels& greys, long size, long y, long xBegin,
                long xEnd, BYTE* out)
{
    const std::size_t count = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    // A buffer per row rather than per thread: large windows would keep a large buffer alive.
    std::vector<uint64_t> buffer;
    if (!lm::TryResize(buffer, count)) return;
    uint64_t* const keys = buffer.data();
    const long k2 = size / 2;
    const std::size_t channels = static_cast<std::size_t>(levels.channels);
    std::vector<const BYTE*> rows, greyRows;
    if (!lm::TryResize(rows, static_cast<std::size_t>(size)) || !lm::TryResize(greyRows, static_cast<std::size_t>(size))) return;
    greys.Rows(y - k2, size, greyRows.data());
    levels.Rows(y - k2, size, rows.data());
    // Row pointers start at x = -k2, the window's first column for x = 0.
    for (long x = xBegin; x < xEnd; x++, out += channels) {
        uint64_t* key = keys;
        for (long c = 0; c < size; c++) {
            for (long r = 0; r < size; r++) {
                *key++ = static_cast<uint64_t>(greyRows[r][x + c]) << 32 | static_cast<uint64_t>(c * size + r);
            }
        }
        std::nth_element(keys, keys + count / 2, keys + count);
        const long place = static_cast<long>(keys[count / 2] & 0xFFFFFFFFu);
        std::memcpy(out, rows[place % size] + static_cast<std::size_t>(x + place / size) * channels, channels);
    }
}

// When the background fills more than half of every window, the median's grey level is the
// background's, and the background colour is a pick among the colours of that grey level.
bool BackgroundFillsHalf(long size, const LmImage& image)
{
    const double cells = static_cast<double>(size) * static_cast<double>(size);
    return cells > 2.0 * image.GetWidth() * static_cast<double>(image.GetHeight()) + 1;
}

}  // namespace

bool LmImage::Median(long size)
{
    if (!pDib) return false;
    if (size < 1) {
        SetLastError("LmImage::Median : the window size must be at least 1");
        return false;
    }
    const lm::LevelLayout layout = lm::LayoutOf(*this, false);
    const bool background = BackgroundFillsHalf(size, *this);
    // Each window is a buffer of size * size keys; the buffer is refused past the memory limit.
    if (!background && static_cast<double>(size) * size * sizeof(uint64_t) > LMIMAGE_MAX_MEMORY) {
        SetLastError("LmImage::Median : the window is too large");
        return false;
    }
    lm::PaddedLevels levels, greys;
    if (!lm::BuildPaddedLevels(*this, layout, background ? 1 : size, levels) ||
        (!background && !lm::BuildPaddedGreys(levels, greys))) {
        SetLastError("LmImage::Median : can't allocate the window buffer");
        return false;
    }
    const std::size_t channels = static_cast<std::size_t>(levels.channels);
    const char* failure = lm::RunWindowFilter(*this, info.pGhost != nullptr, levels, info.nProgress, info.nEscape,
                                              [&](long y, long xBegin, long xEnd, BYTE* out) {
                                                  if (background) {
                                                      for (long x = xBegin; x < xEnd; x++, out += channels)
                                                          std::memcpy(out, levels.outside, channels);
                                                  } else if (size == 3) {
                                                      Median3Span(levels, greys, y, xBegin, xEnd, out);
                                                  } else {
                                                      MedianSpan(levels, greys, size, y, xBegin, xEnd, out);
                                                  }
                                              });
    if (failure) SetLastError(failure);
    return failure == nullptr;
}
