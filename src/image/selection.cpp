// The selection of LmImage: a mask of one byte per pixel (0 = not selected) and the bounding box
// in the information block that processing loops visit. Rectangles, ellipses, polygons, colours
// and single pixels add to it; it converts to a grey image and to a region.
//
// The box holds columns left <= x < right and rows bottom <= y < top; it always contains every
// selected pixel and may be larger. The empty box is left = width, top = 0, right = 0,
// bottom = height, so that every add widens it by plain comparisons.
//
// A ghost shares its owner's mask: it may change the values, but never allocates or frees a mask.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "image/lmimage_internal.h"
#include "lmimage.h"

namespace {

LONG Clamp(int64_t value, int64_t limit) { return static_cast<LONG>(std::clamp<int64_t>(value, 0, limit)); }

// Widens the box to hold the rectangle left <= x < right, bottom <= y < top, clamped to the image.
void WidenBox(RECT& box, int64_t left, int64_t bottom, int64_t right, int64_t top, LONG width, LONG height)
{
    if (box.top < top) box.top = Clamp(top, height);
    if (box.left > left) box.left = Clamp(left, width);
    if (box.right < right) box.right = Clamp(right, width);
    if (box.bottom > bottom) box.bottom = Clamp(bottom, height);
}

// Fills the mask's rows y0 <= y < y1, columns x0 <= x < x1 (already clamped) with 255.
void FillMask(BYTE* mask, size_t width, LONG x0, LONG x1, LONG y0, LONG y1)
{
    if (x0 >= x1) return;
    for (LONG y = y0; y < y1; y++) {
        std::memset(mask + static_cast<size_t>(y) * width + x0, 255, static_cast<size_t>(x1 - x0));
    }
}

// Fills one or more closed polygons (separated by points with x = -1) into a work plane covering
// the polygons' extent plus one pixel on each side, clamped to the image. The outline is drawn
// with 255, the area outside it is flooded with 1, so that every work value other than 1 belongs
// to the selection.
//
// The flood starts from the runs of zero pixels on the work area's border. When a polygon reaches
// beyond the image, that border runs through its interior and a flood from there would empty it;
// so a border run is a seed only when no polygon winds around it (non-zero rule, polygon by
// polygon), and the parts of polygons that the image edge cuts off stay filled. For polygons within
// the image every border run is outside and seeds the flood.
class PolygonFill {
public:
    // Inclusive bounds of the work area in image coordinates.
    struct Area {
        int64_t left, bottom, right, top;
        int64_t Width() const { return right - left + 1; }
        int64_t Height() const { return top - bottom + 1; }
    };

    PolygonFill(const POINT* points, long count, LONG width, LONG height)
        : m_points(points), m_count(count), m_width(width), m_height(height)
    {
    }
    ~PolygonFill() { std::free(m_work); }
    PolygonFill(const PolygonFill&) = delete;
    PolygonFill& operator=(const PolygonFill&) = delete;

    // False when memory runs out; true otherwise, also when there is nothing to fill.
    bool Run()
    {
        if (!FindArea()) return true;
        m_work = lm::NewPlane(static_cast<size_t>(m_area.Width() * m_area.Height()), 0);
        if (!m_work) return false;
        ForEachEdge([this](const POINT& p, const POINT& q, long) { DrawEdge(p, q); });
        FloodOutsideFromBorder();
        return true;
    }

    bool HasArea() const { return m_work != nullptr; }
    const Area& WorkArea() const { return m_area; }
    // Row y of the work area (image row m_area.bottom + y).
    const BYTE* Row(int64_t y) const { return m_work + static_cast<size_t>(y * m_area.Width()); }

private:
    struct Seed {
        int32_t x, y;
    };
    // Where a polygon edge crosses one border line of the work area, and which way.
    struct Crossing {
        double at;
        int direction;
        long polygon;
    };

    static bool IsSeparator(const POINT& p) { return p.x == -1; }

    // Calls edge(p, q, polygon number) for every edge; each polygon closes back to its first point.
    template <class EdgeFn>
    void ForEachEdge(EdgeFn edge) const
    {
        long first = 0;
        long polygon = 0;
        for (long i = 0; i < m_count; i++) {
            if (IsSeparator(m_points[i])) {
                first = i + 1;
                polygon++;
                continue;
            }
            const bool last = i + 1 == m_count || IsSeparator(m_points[i + 1]);
            edge(m_points[i], m_points[last ? first : i + 1], polygon);
        }
    }

    // The vertices' extent plus one pixel, clamped to the image; false when there are no vertices.
    bool FindArea()
    {
        int64_t xmin = INT64_MAX, xmax = INT64_MIN, ymin = INT64_MAX, ymax = INT64_MIN;
        for (long i = 0; i < m_count; i++) {
            const POINT& p = m_points[i];
            if (IsSeparator(p)) continue;
            xmin = std::min<int64_t>(xmin, p.x);
            xmax = std::max<int64_t>(xmax, p.x);
            ymin = std::min<int64_t>(ymin, p.y);
            ymax = std::max<int64_t>(ymax, p.y);
        }
        if (xmin > xmax) return false;
        m_area.left = Clamp(xmin - 1, m_width - 1);
        m_area.right = Clamp(xmax + 1, m_width - 1);
        m_area.bottom = Clamp(ymin - 1, m_height - 1);
        m_area.top = Clamp(ymax + 1, m_height - 1);
        return true;
    }

    BYTE& At(int64_t x, int64_t y) { return m_work[static_cast<size_t>(y * m_area.Width() + x)]; }

    void Plot(int64_t x, int64_t y)
    {
        if (x < m_area.left || x > m_area.right || y < m_area.bottom || y > m_area.top) return;
        At(x - m_area.left, y - m_area.bottom) = 255;
    }

    // Draws the edge twice, once per x and once per y, so that steep and flat edges both come out
    // without gaps. Only the steps that can land in the work area are taken, which keeps edges with
    // far-away end points cheap.
    void DrawEdge(const POINT& p, const POINT& q)
    {
        const int64_t dx = int64_t{q.x} - p.x;
        const int64_t dy = int64_t{q.y} - p.y;
        if (dx != 0) {
            const float slope = static_cast<float>(dy) / static_cast<float>(dx);
            const int64_t from = std::max<int64_t>(std::min<int64_t>(p.x, q.x), m_area.left);
            const int64_t to = std::min<int64_t>(std::max<int64_t>(p.x, q.x), m_area.right);
            for (int64_t x = from; x <= to; x++) {
                const float y = slope * static_cast<float>(x - p.x) + static_cast<float>(p.y);
                Plot(x, static_cast<int64_t>(y));
            }
        }
        if (dy != 0) {
            const float slope = static_cast<float>(dx) / static_cast<float>(dy);
            const int64_t from = std::max<int64_t>(std::min<int64_t>(p.y, q.y), m_area.bottom);
            const int64_t to = std::min<int64_t>(std::max<int64_t>(p.y, q.y), m_area.top);
            for (int64_t y = from; y <= to; y++) {
                const float x = slope * static_cast<float>(y - p.y) + static_cast<float>(p.x);
                Plot(static_cast<int64_t>(x), y);
            }
        }
    }

    // The border in the order bottom row, right column, top row, left column.
    void FloodOutsideFromBorder()
    {
        SeedBorderLine(true, m_area.bottom);
        SeedBorderLine(false, m_area.right);
        SeedBorderLine(true, m_area.top);
        SeedBorderLine(false, m_area.left);
    }

    // Floods from every run of zero pixels on one border row (isRow) or column that lies outside
    // all polygons. Runs are judged by their middle pixel: a polygon edge that crosses the line
    // inside the image is drawn there, so it ends a run instead of passing through one.
    void SeedBorderLine(bool isRow, int64_t line)
    {
        std::vector<Crossing> crossings = CrossingsOf(isRow, line);
        std::vector<int64_t> winding(static_cast<size_t>(PolygonCount()), 0);
        long polygonsAround = 0;
        size_t passed = 0;

        const int64_t length = isRow ? m_area.Width() : m_area.Height();
        const int64_t offset = isRow ? m_area.left : m_area.bottom;
        auto pixel = [&](int64_t i) -> BYTE& {
            return isRow ? At(i, line - m_area.bottom) : At(line - m_area.left, i);
        };
        for (int64_t i = 0; i < length; i++) {
            if (pixel(i) != 0) continue;
            int64_t end = i;
            while (end + 1 < length && pixel(end + 1) == 0) end++;
            const double middle = static_cast<double>(offset + (i + end) / 2);
            // Windings of the crossings at or before the middle; a polygon whose sum is non-zero
            // surrounds the point (the sum over a whole line is zero).
            for (; passed < crossings.size() && crossings[passed].at <= middle; passed++) {
                int64_t& w = winding[static_cast<size_t>(crossings[passed].polygon)];
                const bool wasAround = w != 0;
                w += crossings[passed].direction;
                polygonsAround += (w != 0) - wasAround;
            }
            if (polygonsAround == 0 && isRow) Flood(i, line - m_area.bottom);
            if (polygonsAround == 0 && !isRow) Flood(line - m_area.left, i);
            i = end;
        }
    }

    long PolygonCount() const
    {
        return 1 + static_cast<long>(std::count_if(m_points, m_points + m_count, IsSeparator));
    }

    // Crossings of the polygons' edges with the row y = line (isRow) or the column x = line, sorted
    // along it. An edge counts from its lower end inclusive to its upper end exclusive, so that a
    // vertex on the line is counted once.
    std::vector<Crossing> CrossingsOf(bool isRow, int64_t line) const
    {
        std::vector<Crossing> crossings;
        ForEachEdge([&](const POINT& p, const POINT& q, long polygon) {
            const double across0 = isRow ? p.y : p.x, across1 = isRow ? q.y : q.x;
            const double along0 = isRow ? p.x : p.y, along1 = isRow ? q.x : q.y;
            const double l = static_cast<double>(line);
            if (std::min(across0, across1) <= l && l < std::max(across0, across1)) {
                const double at = along0 + (l - across0) * (along1 - along0) / (across1 - across0);
                crossings.push_back({at, across1 > across0 ? 1 : -1, polygon});
            }
        });
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& a, const Crossing& b) { return a.at < b.at; });
        return crossings;
    }

    // Scan-line flood fill with 1 through 4-connected zero pixels of the work area, from (x, y) in
    // work coordinates. Pending seeds live on a growing stack.
    void Flood(int64_t x, int64_t y)
    {
        const size_t width = static_cast<size_t>(m_area.Width());
        const int64_t height = m_area.Height();
        m_seeds.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
        while (!m_seeds.empty()) {
            const Seed s = m_seeds.back();
            m_seeds.pop_back();
            BYTE* row = &At(0, s.y);
            if (row[s.x] != 0) continue;
            const size_t left = ZeroRunStart(row, static_cast<size_t>(s.x));
            const size_t end = NextNonZero(row, static_cast<size_t>(s.x), width);
            std::memset(row + left, 1, end - left);
            if (s.y > 0) QueueRunStarts(s.y - 1, left, end);
            if (s.y + 1 < height) QueueRunStarts(s.y + 1, left, end);
        }
    }

    // Queues the first pixel of every run of zero pixels in row y between left and end - 1.
    void QueueRunStarts(int64_t y, size_t left, size_t end)
    {
        const BYTE* row = &At(0, y);
        for (size_t x = NextZero(row, left, end); x < end; x = NextZero(row, x, end)) {
            m_seeds.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
            x = NextNonZero(row, x, end);
        }
    }

    // Run scans over the work plane, eight bytes at a time where the byte order allows it: the
    // flood fill spends most of its time looking for the ends of runs.
    static constexpr bool kWordScan = std::endian::native == std::endian::little;
    static constexpr uint64_t kLowBits = 0x0101010101010101ull;
    static constexpr uint64_t kHighBits = 0x8080808080808080ull;

    static uint64_t Word(const BYTE* at)
    {
        uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    }

    // The first x in [from, end) with row[x] != 0, or end.
    static size_t NextNonZero(const BYTE* row, size_t from, size_t end)
    {
        for (; kWordScan && from + 8 <= end; from += 8) {
            if (const uint64_t w = Word(row + from)) return from + std::countr_zero(w) / 8;
        }
        while (from < end && row[from] == 0) from++;
        return from;
    }

    // The first x in [from, end) with row[x] == 0, or end.
    static size_t NextZero(const BYTE* row, size_t from, size_t end)
    {
        for (; kWordScan && from + 8 <= end; from += 8) {
            const uint64_t w = Word(row + from);
            // Flags the lowest zero byte exactly; flags above it may be false but are not used.
            if (const uint64_t zeros = (w - kLowBits) & ~w & kHighBits) return from + std::countr_zero(zeros) / 8;
        }
        while (from < end && row[from] != 0) from++;
        return from;
    }

    // The first x of the run of zero pixels that ends at the zero pixel `at`.
    static size_t ZeroRunStart(const BYTE* row, size_t at)
    {
        for (; kWordScan && at >= 8; at -= 8) {
            if (const uint64_t w = Word(row + at - 8)) return at - std::countl_zero(w) / 8;
        }
        while (at > 0 && row[at - 1] == 0) at--;
        return at;
    }

    const POINT* m_points;
    long m_count;
    LONG m_width;
    LONG m_height;
    Area m_area{};
    BYTE* m_work = nullptr;
    std::vector<Seed> m_seeds;
};

}  // namespace

void LmImage::SetEmptySelectionBox() { info.rSelectionBox = RECT{head.biWidth, 0, 0, head.biHeight}; }

// ---- The mask ----------------------------------------------------------------------------------

bool LmImage::SelectionCreate()
{
    if (!SelectionDelete()) return false;
    pSelection = lm::NewPlane(PlaneSize(), 0);
    return pSelection != nullptr;
}

bool LmImage::SelectionDelete()
{
    if (info.pGhost) return false;
    std::free(pSelection);
    pSelection = nullptr;
    SetEmptySelectionBox();
    return true;
}

bool LmImage::SelectionClear()
{
    if (!pSelection) return false;
    std::memset(pSelection, 0, PlaneSize());
    SetEmptySelectionBox();
    return true;
}

bool LmImage::SelectionIsValid() const { return pSelection != nullptr; }

void LmImage::SelectionGetBox(RECT& r) const { r = info.rSelectionBox; }

bool LmImage::SelectionIsInside(long x, long y)
{
    if (!pDib || !IsInside(x, y)) return false;
    if (!pSelection) return true;
    return pSelection[static_cast<size_t>(y) * GetWidth() + static_cast<size_t>(x)] != 0;
}

// ---- Adding to the selection -------------------------------------------------------------------

bool LmImage::SelectionAddRect(RECT r)
{
    if (!pSelection && !SelectionCreate()) return false;
    const int64_t left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int64_t bottom = std::min(r.top, r.bottom), top = std::max(r.top, r.bottom);
    WidenBox(info.rSelectionBox, left, bottom, right, top, head.biWidth, head.biHeight);
    FillMask(pSelection, GetWidth(), Clamp(left, head.biWidth), Clamp(right, head.biWidth),
             Clamp(bottom, head.biHeight), Clamp(top, head.biHeight));
    return true;
}

bool LmImage::SelectionAddEllipse(RECT r)
{
    if (!pSelection && !SelectionCreate()) return false;
    const int64_t rx = std::abs(int64_t{r.right} - r.left) / 2;
    const int64_t ry = std::abs(int64_t{r.top} - r.bottom) / 2;
    if (rx == 0 || ry == 0) return false;
    const int64_t cx = (int64_t{r.left} + r.right) / 2;
    const int64_t cy = (int64_t{r.bottom} + r.top) / 2;
    WidenBox(info.rSelectionBox, cx - rx, cy - ry, cx + rx, cy + ry, head.biWidth, head.biHeight);
    const LONG xmin = Clamp(cx - rx, head.biWidth), xmax = Clamp(cx + rx, head.biWidth);
    const LONG ymin = Clamp(cy - ry, head.biHeight), ymax = Clamp(cy + ry, head.biHeight);

    // Column x is selected in the rows trunc(cy - h) < y < trunc(cy + h), h the half height there.
    struct Rows {
        int64_t from, to;
    };
    std::vector<Rows> columns;
    try {
        columns.resize(static_cast<size_t>(std::max(0, xmax - xmin)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (LONG x = xmin; x < xmax; x++) {
        const float t = static_cast<float>(x - cx) / static_cast<float>(rx);
        const float underRoot = std::max(0.0f, 1.0f - t * t);
        const double h = static_cast<double>(ry) * std::sqrt(static_cast<double>(underRoot));
        columns[static_cast<size_t>(x - xmin)] = {static_cast<int64_t>(std::trunc(cy - h)) + 1,
                                                  static_cast<int64_t>(std::trunc(cy + h))};
    }
    for (LONG y = ymin; y < ymax; y++) {
        BYTE* row = pSelection + static_cast<size_t>(y) * GetWidth();
        for (LONG x = xmin; x < xmax; x++) {
            const Rows& rows = columns[static_cast<size_t>(x - xmin)];
            if (rows.from <= y && y < rows.to) row[x] = 255;
        }
    }
    return true;
}

bool LmImage::SelectionAddPolygon(POINT* points, long npoints)
{
    if (!pSelection && !SelectionCreate()) return false;
    if (!points || npoints < 3) return false;
    try {
        PolygonFill fill(points, npoints, head.biWidth, head.biHeight);
        if (!fill.Run()) return false;
        if (!fill.HasArea()) return true;

        const PolygonFill::Area& area = fill.WorkArea();
        for (int64_t y = 0; y < area.Height(); y++) {
            const BYTE* work = fill.Row(y);
            BYTE* mask = pSelection + static_cast<size_t>(area.bottom + y) * GetWidth() + area.left;
            for (int64_t x = 0; x < area.Width(); x++) mask[x] = work[x] != 1 ? 255 : mask[x];
        }
        // The work area's bounds are inclusive, the box's top and right are not.
        RECT& box = info.rSelectionBox;
        box.top = std::max<LONG>(box.top, static_cast<LONG>(area.top + 1));
        box.left = std::min<LONG>(box.left, static_cast<LONG>(area.left));
        box.right = std::max<LONG>(box.right, static_cast<LONG>(area.right + 1));
        box.bottom = std::min<LONG>(box.bottom, static_cast<LONG>(area.bottom));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LmImage::SelectionAddColor(RGBQUAD c)
{
    if (!pSelection && !SelectionCreate()) return false;
    auto sameColour = [&c](BYTE blue, BYTE green, BYTE red) {
        return blue == c.rgbBlue && green == c.rgbGreen && red == c.rgbRed;
    };
    bool matchingIndex[256] = {};
    const RGBQUAD* palette = GetPalette();
    for (DWORD i = 0; palette && i < GetNumColors(); i++) {
        matchingIndex[i] = sameColour(palette[i].rgbBlue, palette[i].rgbGreen, palette[i].rgbRed);
    }

    const LONG width = head.biWidth;
    LONG left = width, bottom = head.biHeight, right = 0, top = 0;
    for (LONG y = 0; y < head.biHeight; y++) {
        const BYTE* pixels = GetBits(static_cast<DWORD>(y));
        BYTE* mask = pSelection + static_cast<size_t>(y) * width;
        for (LONG x = 0; x < width; x++) {
            const size_t at = 3 * static_cast<size_t>(x);
            const bool hit = palette ? matchingIndex[BlindGetPixelIndex(x, y)]
                                     : sameColour(pixels[at], pixels[at + 1], pixels[at + 2]);
            if (!hit) continue;
            mask[x] = 255;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            bottom = std::min(bottom, y);
            top = std::max(top, y + 1);
        }
    }
    if (left < right) WidenBox(info.rSelectionBox, left, bottom, right, top, width, head.biHeight);
    return true;
}

bool LmImage::SelectionAddPixel(int x, int y)
{
    if (!pSelection && !SelectionCreate()) return false;
    if (!IsInside(x, y)) return false;
    pSelection[static_cast<size_t>(y) * GetWidth() + static_cast<size_t>(x)] = 255;
    WidenBox(info.rSelectionBox, x, y, int64_t{x} + 1, int64_t{y} + 1, head.biWidth, head.biHeight);
    return true;
}

// ---- Whole-mask operations ---------------------------------------------------------------------

bool LmImage::SelectionInvert()
{
    if (!pSelection) return false;
    const size_t size = PlaneSize();
    for (size_t i = 0; i < size; i++) pSelection[i] = static_cast<BYTE>(~pSelection[i]);
    info.rSelectionBox = RECT{0, head.biHeight, head.biWidth, 0};
    return true;
}

bool LmImage::SelectionCopy(LmImage& from)
{
    if (!from.pSelection || from.GetWidth() != GetWidth() || from.GetHeight() != GetHeight()) return false;
    if (!lm::EnsurePlane(pSelection, PlaneSize(), info.pGhost != nullptr)) return false;
    if (pSelection != from.pSelection) std::memcpy(pSelection, from.pSelection, PlaneSize());
    info.rSelectionBox = from.info.rSelectionBox;
    return true;
}

bool LmImage::SelectionSplit(LmImage* dest)
{
    if (!pSelection || !pDib) return false;
    return lm::TransferPlaneAsGrey(pSelection, GetWidth(), GetHeight(), dest);
}

// One rectangle (a, y, b, y + 1) per run of fully selected pixels; rows stay in image coordinates.
bool LmImage::SelectionToHRGN(HRGN& region)
{
    if (!pSelection || !pDib || !region) return false;
    const LONG width = head.biWidth;
    for (LONG y = 0; y < head.biHeight; y++) {
        const BYTE* mask = pSelection + static_cast<size_t>(y) * width;
        for (LONG x = 0; x < width; x++) {
            if (mask[x] != 255) continue;
            const LONG start = x;
            while (x < width && mask[x] == 255) x++;
            if (!LmRegionAddRect(region, RECT{start, y, x, y + 1})) return false;
        }
    }
    return true;
}
