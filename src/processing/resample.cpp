// Resizing: Resample with its three built-in methods (nearest, cubic B-spline, bilinear or an
// integer area average when a 24-bit image shrinks both ways), Resample2 through the sampling
// layer with area averaging when shrinking, and QIShrink, an integer box average.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lmimage.h"
#include "processing/geometry_common.h"
#include "processing/rowparallel.h"
#include "processing/sampling.h"

namespace {

// Source index i * scale of a nearest or pixel-corner resample, kept inside the image even
// where single-precision rounding would land on the edge.
long ScaledIndex(long i, float scale, long limit)
{
    return std::min(lm::TruncClamped(static_cast<float>(i) * scale), limit - 1);
}

// Equal sizes change nothing; dst, when given, receives a full copy.
bool SameSize(LmImage& image, long newWidth, long newHeight, LmImage* dst)
{
    if (newWidth != static_cast<long>(image.GetWidth()) || newHeight != static_cast<long>(image.GetHeight()))
        return false;
    if (dst) dst->Copy(image, true, true, true);
    return true;
}

// Gives result an alpha plane sampled from the source's by nearest pixel at (x * xs, y * ys).
bool ResampleAlphaNearest(LmImage& src, LmImage& result, float xs, float ys)
{
    if (!src.AlphaIsValid()) return true;
    result.AlphaCreate();
    if (!result.AlphaIsValid()) return false;
    const long width = static_cast<long>(result.GetWidth());
    LmSharedWord progress;
    lm::ForEachRow(0, static_cast<long>(result.GetHeight()), static_cast<std::size_t>(width), progress,
                   lm::NeverEscape(), [&](long y) {
                       const long sy = lm::TruncClamped(static_cast<float>(y) * ys);
                       BYTE* out = result.AlphaGetPointer(0, y);
                       for (long x = 0; x < width; x++)
                           out[x] = src.AlphaGet(lm::TruncClamped(static_cast<float>(x) * xs), sy);
                   });
    return true;
}

// Colour of source pixel (x, y), inside: palette entry or stored bytes.
RGBQUAD SourceColour(LmImage& src, const lm::TrueColourView& view, long x, long y)
{
    if (!view.bits) return src.GetPixelColor(x, y, false);
    const BYTE* p = view.Pixel(x, y);
    return RGBQUAD{p[0], p[1], p[2], 0};
}

// Cubic B-spline over the 4 x 4 neighbourhood of (x * xs - 0.5, y * ys - 0.5), taps clamped
// into the image. The weights are positive and sum to one, so truncation suffices.
RGBQUAD BSplineAt(LmImage& src, const lm::TrueColourView& view, long x, long y, float xs, float ys)
{
    const long width = static_cast<long>(src.GetWidth());
    const long height = static_cast<long>(src.GetHeight());
    const float fy = static_cast<float>(y) * ys - 0.5f;
    const float fx = static_cast<float>(x) * xs - 0.5f;
    const long iy = static_cast<long>(std::floor(fy));
    const long ix = static_cast<long>(std::floor(fx));
    const float a = fy - static_cast<float>(iy);
    const float b = fx - static_cast<float>(ix);
    float wy[4], wx[4];
    for (int k = 0; k < 4; k++) {
        wy[k] = LmImage::KernelBSpline(static_cast<float>(k - 1) - a);
        wx[k] = LmImage::KernelBSpline(b - static_cast<float>(k - 1));
    }
    float red = 0, green = 0, blue = 0;
    for (int m = 0; m < 4; m++) {
        const long ty = std::clamp(iy + m - 1, 0L, height - 1);
        for (int n = 0; n < 4; n++) {
            const long tx = std::clamp(ix + n - 1, 0L, width - 1);
            const float weight = wy[m] * wx[n];
            const RGBQUAD c = SourceColour(src, view, tx, ty);
            red += weight * c.rgbRed;
            green += weight * c.rgbGreen;
            blue += weight * c.rgbBlue;
        }
    }
    return RGBQUAD{lm::ClampToByte(blue), lm::ClampToByte(green), lm::ClampToByte(red), 0};
}

// Bilinear between the four pixels around (x * xs, y * ys), aligned on pixel corners.
RGBQUAD CornerBilinearAt(LmImage& src, const lm::TrueColourView& view, long x, long y, float xs, float ys)
{
    const long width = static_cast<long>(src.GetWidth());
    const long height = static_cast<long>(src.GetHeight());
    const float fy = static_cast<float>(y) * ys;
    const float fx = static_cast<float>(x) * xs;
    const long iy = ScaledIndex(y, ys, height);
    const long ix = ScaledIndex(x, xs, width);
    const long iy1 = std::min(iy + 1, height - 1);
    const long ix1 = std::min(ix + 1, width - 1);
    const float dy = fy - static_cast<float>(iy);
    const float dx = fx - static_cast<float>(ix);
    const RGBQUAD p00 = SourceColour(src, view, ix, iy);
    const RGBQUAD p01 = SourceColour(src, view, ix, iy1);
    const RGBQUAD p10 = SourceColour(src, view, ix1, iy);
    const RGBQUAD p11 = SourceColour(src, view, ix1, iy1);
    auto mix = [&](BYTE RGBQUAD::*channel) {
        return lm::ClampToByte((1 - dx) * ((1 - dy) * (p00.*channel) + dy * (p01.*channel)) +
                               dx * ((1 - dy) * (p10.*channel) + dy * (p11.*channel)));
    };
    return RGBQUAD{mix(&RGBQUAD::rgbBlue), mix(&RGBQUAD::rgbGreen), mix(&RGBQUAD::rgbRed), 0};
}

// Integer area average of a 24-bit image shrinking in both directions, coverage counted in
// thousandths. Source rows are read once, in order; a source row or column that straddles a
// result boundary is split between the two result pixels by its share.
class AreaShrink {
public:
    AreaShrink(LmImage& src, LmImage& result, float xs, float ys)
        : m_src(src), m_result(result), m_xs(xs), m_ys(ys),
          m_newWidth(static_cast<long>(result.GetWidth())),
          m_newHeight(static_cast<long>(result.GetHeight())),
          m_scale(static_cast<int64_t>(xs * ys * 1000))
    {
    }

    // The two accumulator rows; false when there is no memory for them.
    bool Allocate()
    {
        const std::size_t size = 3 * static_cast<std::size_t>(m_newWidth) + 3;
        return lm::TryResize(m_current, size) && lm::TryResize(m_next, size);
    }

    // Runs over the source rows until the end or until the escape word stops it.
    void Run(LmSharedWord& progress, const LmSharedWord& escape)
    {
        const long width = static_cast<long>(m_src.GetWidth());
        const long height = static_cast<long>(m_src.GetHeight());
        float by = m_ys - 1;
        for (long y = 0; y < height; y++) {
            progress.store(static_cast<int32_t>(100 * y / height));
            if (escape.load()) return;
            const BYTE* row = m_src.GetBits(0) + static_cast<std::size_t>(y) * m_src.GetEffWidth();
            if (by <= static_cast<float>(y)) {
                SplitRow(row, width, static_cast<int64_t>((static_cast<float>(y) - by) * 1000));
                by += m_ys;
            } else {
                AddRow(row, width);
            }
        }
        if (m_row < m_newHeight) WriteRow(m_current);
    }

private:
    // A source row inside one result row.
    void AddRow(const BYTE* row, long width)
    {
        float bx = m_xs - 1;
        std::size_t k = 0;
        for (long x = 0; x < width; x++) {
            const BYTE* v = row + 3 * x;
            if (bx <= static_cast<float>(x) && k < static_cast<std::size_t>(m_newWidth)) {
                const int64_t fx = static_cast<int64_t>((static_cast<float>(x) - bx) * 1000);
                for (int ch = 0; ch < 3; ch++) {
                    m_current[3 * k + ch] += v[ch] * (1000 - fx);
                    m_current[3 * (k + 1) + ch] += v[ch] * fx;
                }
                k++;
                bx += m_xs;
            } else {
                for (int ch = 0; ch < 3; ch++) m_current[3 * k + ch] += v[ch] * 1000;
            }
        }
    }

    // A source row straddling a result-row boundary: share fy (thousandths) goes to the next
    // result row, and the finished result row is written.
    void SplitRow(const BYTE* row, long width, int64_t fy)
    {
        BYTE* out = m_row < m_newHeight ? m_result.GetBits(0) + static_cast<std::size_t>(m_row) * m_result.GetEffWidth()
                                        : nullptr;
        float bx = m_xs - 1;
        std::size_t k = 0;
        for (long x = 0; x < width; x++) {
            const BYTE* v = row + 3 * x;
            if (bx <= static_cast<float>(x) && k < static_cast<std::size_t>(m_newWidth)) {
                const int64_t fx = static_cast<int64_t>((static_cast<float>(x) - bx) * 1000);
                for (int ch = 0; ch < 3; ch++) {
                    m_current[3 * k + ch] += v[ch] * (1000 - fy) * (1000 - fx) / 1000;
                    if (out) out[3 * k + ch] = Average(m_current[3 * k + ch]);
                    m_next[3 * k + ch] += v[ch] * fy * (1000 - fx) / 1000;
                    m_current[3 * (k + 1) + ch] += v[ch] * fx * (1000 - fy) / 1000;
                    m_next[3 * (k + 1) + ch] = v[ch] * fy * fx / 1000;
                }
                k++;
                bx += m_xs;
            } else {
                for (int ch = 0; ch < 3; ch++) {
                    m_current[3 * k + ch] += v[ch] * (1000 - fy);
                    m_next[3 * k + ch] += v[ch] * fy;
                }
            }
        }
        if (out && k < static_cast<std::size_t>(m_newWidth))
            for (int ch = 0; ch < 3; ch++) out[3 * k + ch] = Average(m_current[3 * k + ch]);
        std::swap(m_current, m_next);
        m_next[0] = m_next[1] = m_next[2] = 0;
        m_row++;
    }

    void WriteRow(const std::vector<int64_t>& sums)
    {
        BYTE* out = m_result.GetBits(0) + static_cast<std::size_t>(m_row) * m_result.GetEffWidth();
        for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(m_newWidth); i++) out[i] = Average(sums[i]);
    }

    BYTE Average(int64_t sum) const { return static_cast<BYTE>(std::clamp<int64_t>(sum / m_scale, 0, 255)); }

    LmImage& m_src;
    LmImage& m_result;
    float m_xs;
    float m_ys;
    long m_newWidth;
    long m_newHeight;
    std::vector<int64_t> m_current;
    std::vector<int64_t> m_next;
    int64_t m_scale;
    long m_row = 0;
};

// The averaging rectangles of a shrink, one axis per result column and per row, worked out once:
// every result pixel whose rectangle lies inside a true-colour source is averaged straight from
// the rows, with the sums GetAreaColorInterpolated would form.
class AreaGrid {
public:
    template <class SourceX, class SourceY>
    AreaGrid(LmImage& src, float xs, float ys, long newWidth, long newHeight, SourceX sourceX, SourceY sourceY)
        : m_view(lm::ViewOf(src))
    {
        // Rectangles at most a pixel wide or high take the sampling path instead; so does
        // everything when there is no memory for the grid.
        if (!m_view.bits || !(xs > 1.0f && ys > 1.0f)) return;
        if (!lm::TryResize(m_columns, static_cast<std::size_t>(newWidth)) ||
            !lm::TryResize(m_rows, static_cast<std::size_t>(newHeight))) {
            m_columns.clear();
            return;
        }
        for (long x = 0; x < newWidth; x++)
            m_columns[static_cast<std::size_t>(x)] = lm::AreaAxisOf(sourceX(x) - xs / 2, sourceX(x) + xs / 2);
        for (long y = 0; y < newHeight; y++)
            m_rows[static_cast<std::size_t>(y)] = lm::AreaAxisOf(sourceY(y) - ys / 2, sourceY(y) + ys / 2);
    }

    bool Inside(long x, long y) const
    {
        if (m_columns.empty()) return false;
        const lm::AreaAxis& ax = m_columns[static_cast<std::size_t>(x)];
        const lm::AreaAxis& ay = m_rows[static_cast<std::size_t>(y)];
        return ax.first >= 0 && ay.first >= 0 && ax.last < m_view.width && ay.last < m_view.height;
    }

    RGBQUAD Colour(long x, long y) const
    {
        return lm::AreaColourInterior(m_view, m_columns[static_cast<std::size_t>(x)],
                                      m_rows[static_cast<std::size_t>(y)]);
    }

private:
    lm::TrueColourView m_view;
    std::vector<lm::AreaAxis> m_columns;
    std::vector<lm::AreaAxis> m_rows;
};

}  // namespace

bool LmImage::Resample(long newWidth, long newHeight, int mode, LmImage* dst)
{
    if (!pDib || newWidth == 0 || newHeight == 0) return false;
    if (SameSize(*this, newWidth, newHeight, dst)) return true;
    const long width = head.biWidth;
    const long height = head.biHeight;
    const float xs = static_cast<float>(width) / static_cast<float>(newWidth);
    const float ys = static_cast<float>(height) / static_cast<float>(newHeight);

    LmImage result;
    if (!CreateSuccessor(result, newWidth, newHeight, true)) return false;
    const lm::TrueColourView view = lm::ViewOf(*this);
    const std::size_t work = static_cast<std::size_t>(newWidth) * 16;
    if (mode == 1) {
        lm::FillFromColours(result, work, info.nProgress, info.nEscape, [&](long x, long y) {
            return GetPixelColor(lm::TruncClamped(static_cast<float>(x) * xs),
                                 lm::TruncClamped(static_cast<float>(y) * ys), true);
        });
    } else if (mode == 2) {
        lm::FillFromColours(result, work, info.nProgress, info.nEscape,
                            [&](long x, long y) { return BSplineAt(*this, view, x, y, xs, ys); });
    } else if (newWidth < width && newHeight < height && view.bits) {
        AreaShrink shrink(*this, result, xs, ys);
        if (!shrink.Allocate()) {
            SetLastError("LmImage::Resample can't allocate memory");
            return false;
        }
        shrink.Run(info.nProgress, info.nEscape);
    } else {
        lm::FillFromColours(result, work, info.nProgress, info.nEscape,
                            [&](long x, long y) { return CornerBilinearAt(*this, view, x, y, xs, ys); });
    }
    if (!ResampleAlphaNearest(*this, result, xs, ys)) return false;
    return lm::StoreResult(*this, dst, result);
}

bool LmImage::Resample2(long newWidth, long newHeight, InterpolationMethod interp,
                        OverflowMethod overflow, LmImage* dst, bool noAveraging)
{
    if (!pDib || newWidth < 1 || newHeight < 1) return false;
    if (SameSize(*this, newWidth, newHeight, dst)) return true;
    const float xs = static_cast<float>(head.biWidth) / static_cast<float>(newWidth);
    const float ys = static_cast<float>(head.biHeight) / static_cast<float>(newHeight);

    LmImage result;
    if (!CreateSuccessor(result, newWidth, newHeight, true)) return false;
    if (pAlpha) {
        result.AlphaCreate();
        if (!result.AlphaIsValid()) return false;
    }
    const bool averaging = (xs > 1.0f || ys > 1.0f) && !noAveraging;
    const lm::Sampler sampler(*this, interp, overflow, nullptr);
    // Result pixel centres map onto the source's pixel grid.
    auto sourceX = [&](long x) { return (static_cast<float>(x) + 0.5f) * xs - 0.5f; };
    auto sourceY = [&](long y) { return (static_cast<float>(y) + 0.5f) * ys - 0.5f; };
    const AreaGrid grid(*this, xs, ys, averaging ? newWidth : 0, averaging ? newHeight : 0, sourceX, sourceY);
    const std::size_t work = static_cast<std::size_t>(newWidth) * (averaging ? 64 : 16);
    lm::FillFromColours(result, work, info.nProgress, info.nEscape, [&](long x, long y) {
        if (!averaging) return sampler.At(sourceX(x), sourceY(y));
        if (grid.Inside(x, y)) return grid.Colour(x, y);
        return GetAreaColorInterpolated(sourceX(x), sourceY(y), xs, ys, interp, overflow, nullptr);
    });
    return lm::StoreResult(*this, dst, result);
}

bool LmImage::QIShrink(long newWidth, long newHeight, LmImage* dst)
{
    if (!pDib || newWidth < 1 || newHeight < 1) return false;
    const long width = head.biWidth;
    const long height = head.biHeight;
    if (newWidth > width || newHeight > height) {
        SetLastError("QIShrink can't enlarge image");
        return false;
    }
    if (SameSize(*this, newWidth, newHeight, dst)) return true;

    LmImage result;
    if (!CreateSuccessor(result, newWidth, newHeight, true)) return false;
    if (pAlpha) {
        result.AlphaCreate();
        if (!result.AlphaIsValid()) return false;
    }
    // 64-bit sums: a 1 x 1 result of a large image adds far more than 32 bits can hold.
    struct Sums {
        uint64_t blue, green, red, alpha, count;
    };
    std::vector<Sums> sums;
    if (!lm::TryResize(sums, static_cast<std::size_t>(newWidth))) {
        SetLastError("LmImage::QIShrink can't allocate memory");
        return false;
    }
    const lm::TrueColourView view = lm::ViewOf(*this);
    long resultRow = 0;
    long rowCounter = 0;
    for (long y = 0; y < height && resultRow < newHeight; y++) {
        info.nProgress = static_cast<int32_t>(100 * y / height);
        if (info.nEscape) break;
        long columnCounter = 0;
        std::size_t k = 0;
        for (long x = 0; x < width; x++) {
            const RGBQUAD c = SourceColour(*this, view, x, y);
            Sums& s = sums[k];
            s.blue += c.rgbBlue;
            s.green += c.rgbGreen;
            s.red += c.rgbRed;
            s.alpha += pAlpha ? BlindAlphaGet(x, y) : 0;
            s.count++;
            columnCounter += newWidth;
            // The group advances only when the counter passes the width strictly.
            if (columnCounter > width && k + 1 < sums.size()) {
                k++;
                columnCounter -= width;
            }
        }
        rowCounter += newHeight;
        if (rowCounter < height) continue;
        for (long x = 0; x < newWidth; x++) {
            Sums& s = sums[static_cast<std::size_t>(x)];
            const uint64_t n = std::max<uint64_t>(s.count, 1);
            const RGBQUAD c{static_cast<BYTE>(s.blue / n), static_cast<BYTE>(s.green / n),
                            static_cast<BYTE>(s.red / n), static_cast<BYTE>(s.alpha / n)};
            if (result.IsIndexed()) {
                result.SetPixelColor(x, resultRow, c, pAlpha != nullptr);
            } else {
                BYTE* p = static_cast<BYTE*>(result.BlindGetPixelPointer(x, resultRow));
                p[0] = c.rgbBlue;
                p[1] = c.rgbGreen;
                p[2] = c.rgbRed;
                if (pAlpha) result.AlphaSet(x, resultRow, c.rgbReserved);
            }
            s = Sums{};
        }
        rowCounter -= height;
        resultRow++;
    }
    return lm::StoreResult(*this, dst, result);
}
