// Pixel-moving distortions that keep the image size: skew and the radial (circle) transforms.
// Both rewrite the selected pixels of a copy that keeps the selection and the alpha plane.
#include <algorithm>
#include <cmath>

#include "lmimage.h"
#include "processing/geometry_common.h"
#include "processing/rowparallel.h"
#include "processing/sampling.h"

namespace {

// Copies the pixel at (sx, sy) of the source, inside or outside, to (x, y) of the result:
// indexes for indexed images, colours for true colour, and the alpha value (0 outside).
void CopyPixel(LmImage& src, LmImage& result, long x, long y, long sx, long sy)
{
    if (src.IsIndexed())
        result.SetPixelIndex(x, y, src.GetPixelIndex(sx, sy));
    else
        result.SetPixelColor(x, y, src.GetPixelColor(sx, sy, true), false);
    result.AlphaSet(x, y, src.AlphaGet(sx, sy));
}

// The rows and columns a warp visits: the selection's box clamped to the image, or the image.
struct Region {
    long left = 0, bottom = 0, right = 0, top = 0;  // right and top exclusive
};

// Makes result the copy a warp rewrites and finds its region; false when no copy can be made.
bool PrepareWarp(LmImage& src, LmImage& result, Region& region)
{
    if (!src.IsValid()) return false;
    // Without a selection every pixel is rewritten, so the pixels need not be copied.
    const bool selected = src.SelectionIsValid();
    result.Copy(src, selected, true, true);
    if (!result.IsValid()) return false;
    const long width = static_cast<long>(src.GetWidth());
    const long height = static_cast<long>(src.GetHeight());
    region = Region{0, 0, width, height};
    if (selected) {
        RECT box{};
        src.SelectionGetBox(box);
        region.left = std::clamp<long>(box.left, 0, width);
        region.bottom = std::clamp<long>(box.bottom, 0, height);
        region.right = std::clamp<long>(box.right, region.left, width);
        region.top = std::clamp<long>(box.top, region.bottom, height);
    }
    return true;
}

}  // namespace

bool LmImage::Skew(float xFactor, float yFactor, long xCenter, long yCenter, bool smooth)
{
    LmImage result;
    Region r;
    if (!PrepareWarp(*this, result, r)) return false;
    // Sampling into an indexed result goes through its nearest-colour cache: rows in order then.
    const bool parallel = !(smooth && IsIndexed());
    const std::size_t work = parallel ? static_cast<std::size_t>(r.right - r.left) * 16 : 0;
    lm::ForEachRow(r.bottom, r.top, work, info.nProgress, info.nEscape, [&](long y) {
        for (long x = r.left; x < r.right; x++) {
            if (!SelectionIsInside(x, y)) continue;
            const float nx = static_cast<float>(x) + xFactor * static_cast<float>(y - yCenter);
            const float ny = static_cast<float>(y) + yFactor * static_cast<float>(x - xCenter);
            if (smooth)
                result.SetPixelColor(x, y, GetPixelColorInterpolated(nx, ny, imBilinear, omBackground, nullptr),
                                     true);
            else
                CopyPixel(*this, result, x, y, lm::TruncClamped(nx), lm::TruncClamped(ny));
        }
    });
    return Transfer(result);
}

bool LmImage::CircleTransform(int kind, long radius, float twirlFactor)
{
    if (kind < 0) return false;
    LmImage result;
    Region r;
    if (!PrepareWarp(*this, result, r)) return false;
    const long xmid = result.GetWidth() / 2;
    const long ymid = result.GetHeight() / 2;
    if (radius == 0) {
        const double ddx = static_cast<double>(xmid - r.left);
        const double ddy = static_cast<double>(ymid - r.bottom);
        radius = static_cast<long>(std::sqrt(ddx * ddx + ddy * ddy));
    }
    if (twirlFactor == 0.0f) twirlFactor = 1.0f;
    const double rad = static_cast<double>(radius);
    constexpr double kInverseTwoPi = 0.15915494580678602;

    auto sourceOf = [&](long x, long y, long& sx, long& sy) {
        const double u = static_cast<double>(x - xmid);
        const double v = static_cast<double>(y - ymid);
        const double distance = std::sqrt(u * u + v * v);
        sx = -1;
        sy = -1;
        if (distance >= rad) return;
        if (kind <= 2) {
            double nr = distance;
            double direction = std::atan2(v, u);
            if (kind == 0) nr = distance * distance / rad;
            if (kind == 1) nr = std::sqrt(rad * distance);
            if (kind == 2) direction += distance / twirlFactor;
            sx = xmid + lm::TruncClamped(nr * std::cos(direction));
            sy = ymid + lm::TruncClamped(nr * std::sin(direction));
        } else if (kind == 3) {
            const double a = std::atan2(static_cast<double>(ymid - y), static_cast<double>(xmid - x));
            sx = lm::TruncClamped(std::fabs(a * static_cast<double>(r.right) * kInverseTwoPi));
            sy = lm::TruncClamped(std::fabs(static_cast<double>(r.top) * distance / rad));
        } else {
            sx = x + (x % 32) - 16;
            sy = y;
        }
    };
    const std::size_t work = static_cast<std::size_t>(r.right - r.left) * 16;
    lm::ForEachRow(r.bottom, r.top, work, info.nProgress, info.nEscape, [&](long y) {
        for (long x = r.left; x < r.right; x++) {
            if (!SelectionIsInside(x, y)) continue;
            long sx = 0, sy = 0;
            sourceOf(x, y, sx, sy);
            CopyPixel(*this, result, x, y, sx, sy);
        }
    });
    return Transfer(result);
}
