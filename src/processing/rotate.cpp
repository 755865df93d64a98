// Rotation: exact quarter and half turns, free rotation by nearest pixel (Rotate) and through the
// sampling layer (Rotate2). Quarter turns move pixels in 64 x 64 tiles so that the source rows
// and the result rows of a tile both stay in cache; bands of tile rows run in parallel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "lmimage.h"
#include "processing/geometry_common.h"
#include "processing/rowparallel.h"
#include "processing/sampling.h"

namespace {

constexpr long kTile = 64;

// A plane of packed rows: pixel rows of an image or the unpadded alpha plane.
struct Plane {
    BYTE* bits;
    std::size_t stride;

    BYTE* Row(long y) const { return bits + static_cast<std::size_t>(y) * stride; }
};

BYTE NibbleAt(const BYTE* row, long x) { return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); }

void SetNibble(BYTE* row, long x, BYTE v)
{
    BYTE& pair = row[x >> 1];
    pair = (x & 1) ? static_cast<BYTE>((pair & 0xF0) | v) : static_cast<BYTE>((pair & 0x0F) | (v << 4));
}

// One run of a quarter turn: result pixels x0 .. x1 - 1 of result row y come from source column
// sx, rows sy0, sy0 + step, sy0 + 2 step, ... (step is +1 or -1).
struct Run {
    long y, x0, x1, sx, sy0, step;
};

// Calls copyRun for every run of a quarter turn: clockwise, result (x', y') = source
// (W - 1 - y', x'); counterclockwise, result (x', y') = source (y', H - 1 - x'). The runs of one
// 64 x 64 tile follow each other, so the tile's source and result rows stay in cache; each band
// of 64 result rows belongs to one thread, so copyRun may write its result row freely.
template <class CopyRun>
void TurnQuarterInTiles(long srcWidth, long srcHeight, bool clockwise, std::size_t bytesPerRow,
                        LmSharedWord& progress, CopyRun&& copyRun)
{
    const long dstWidth = srcHeight;
    const long dstHeight = srcWidth;
    const long bands = (dstHeight + kTile - 1) / kTile;
    lm::ForEachRow(0, bands, bytesPerRow * kTile, progress, lm::NeverEscape(), [&](long band) {
        const long y0 = band * kTile;
        const long y1 = std::min(dstHeight, y0 + kTile);
        for (long x0 = 0; x0 < dstWidth; x0 += kTile) {
            const long x1 = std::min(dstWidth, x0 + kTile);
            for (long y = y0; y < y1; y++) {
                const long sx = clockwise ? srcWidth - 1 - y : y;
                copyRun(Run{y, x0, x1, sx, clockwise ? x0 : srcHeight - 1 - x0, clockwise ? 1 : -1});
            }
        }
    });
}

// Moves one run of whole-byte pixels (3 bytes for true colour, 1 for indexes and alpha).
template <int Bytes>
void CopyWholeBytes(const Plane& src, const Plane& dst, const Run& run)
{
    const std::ptrdiff_t step = run.step * static_cast<std::ptrdiff_t>(src.stride);
    const BYTE* in = src.Row(run.sy0) + Bytes * run.sx;
    BYTE* out = dst.Row(run.y) + Bytes * run.x0;
    for (long x = run.x0; x < run.x1; x++, in += step, out += Bytes)
        for (int b = 0; b < Bytes; b++) out[b] = in[b];
}

// Turns the pixels (and the alpha plane, when both planes are given) by a quarter. Result rows
// start zeroed (fresh image), so 1-bit results only set bits and the padding bits past each
// row's last pixel stay clear.
void TurnPixels(const Plane& src, const Plane& dst, const Plane& srcAlpha, const Plane& dstAlpha,
                int bitsPerPixel, long srcWidth, long srcHeight, bool clockwise,
                LmSharedWord& progress)
{
    const std::size_t work = static_cast<std::size_t>(srcHeight) * bitsPerPixel / 8 + 1;
    auto turn = [&](auto&& copyPixels) {
        TurnQuarterInTiles(srcWidth, srcHeight, clockwise, work, progress, [&](const Run& run) {
            copyPixels(run);
            if (srcAlpha.bits) CopyWholeBytes<1>(srcAlpha, dstAlpha, run);
        });
    };
    switch (bitsPerPixel) {
    case 24:
        turn([&](const Run& run) { CopyWholeBytes<3>(src, dst, run); });
        break;
    case 8:
        turn([&](const Run& run) { CopyWholeBytes<1>(src, dst, run); });
        break;
    case 4:
        turn([&](const Run& run) {
            BYTE* out = dst.Row(run.y);
            for (long x = run.x0, sy = run.sy0; x < run.x1; x++, sy += run.step)
                SetNibble(out, x, NibbleAt(src.Row(sy), run.sx));
        });
        break;
    default:
        turn([&](const Run& run) {
            BYTE* out = dst.Row(run.y);
            const long byte = run.sx >> 3;
            const int shift = 7 - static_cast<int>(run.sx & 7);
            for (long x = run.x0, sy = run.sy0; x < run.x1; x++, sy += run.step)
                if ((src.Row(sy)[byte] >> shift) & 1) out[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
        });
        break;
    }
}

// Reverses the order of the pixels of one row into another row.
void ReverseRow(const BYTE* src, BYTE* dst, long width, int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 24:
        for (long x = 0; x < width; x++) std::memcpy(dst + 3 * (width - 1 - x), src + 3 * x, 3);
        break;
    case 8:
        std::reverse_copy(src, src + width, dst);
        break;
    case 4:
        for (long x = 0; x < width; x++) SetNibble(dst, width - 1 - x, NibbleAt(src, x));
        break;
    default:
        for (long x = 0; x < width; x++) {
            const long to = width - 1 - x;
            const BYTE mask = static_cast<BYTE>(0x80 >> (to & 7));
            if ((src[x >> 3] >> (7 - (x & 7))) & 1)
                dst[to >> 3] |= mask;
            else
                dst[to >> 3] &= static_cast<BYTE>(~mask);
        }
        break;
    }
}

}  // namespace

bool LmImage::RotateLeft(LmImage* dst)
{
    return RotateQuarter(false, dst);
}

bool LmImage::RotateRight(LmImage* dst)
{
    return RotateQuarter(true, dst);
}

bool LmImage::RotateQuarter(bool clockwise, LmImage* dst)
{
    if (!pDib) return false;
    const long width = head.biWidth;
    const long height = head.biHeight;
    LmImage result;
    if (!CreateSuccessor(result, height, width, true)) return false;
    if (pAlpha) {
        result.AlphaCreate();
        if (!result.AlphaIsValid()) return false;
    }
    TurnPixels(Plane{info.pImage, info.dwEffWidth}, Plane{result.info.pImage, result.info.dwEffWidth},
               Plane{pAlpha, static_cast<std::size_t>(width)},
               Plane{result.pAlpha, static_cast<std::size_t>(height)}, head.biBitCount, width, height,
               clockwise, info.nProgress);
    return lm::StoreResult(*this, dst, result);
}

bool LmImage::Rotate180(LmImage* dst)
{
    if (!pDib) return false;
    const long width = head.biWidth;
    const long height = head.biHeight;
    LmImage result;
    if (!CreateSuccessor(result, width, height, true)) return false;
    if (pAlpha) {
        result.AlphaCreate();
        if (!result.AlphaIsValid()) return false;
    }
    const Plane src{info.pImage, info.dwEffWidth};
    const Plane out{result.info.pImage, result.info.dwEffWidth};
    const int bpp = head.biBitCount;
    lm::ForEachRow(0, height, src.stride, info.nProgress, lm::NeverEscape(), [&](long y) {
        ReverseRow(src.Row(height - 1 - y), out.Row(y), width, bpp);
        if (pAlpha) {
            const BYTE* from = pAlpha + static_cast<std::size_t>(height - 1 - y) * width;
            std::reverse_copy(from, from + width, result.pAlpha + static_cast<std::size_t>(y) * width);
        }
    });
    return lm::StoreResult(*this, dst, result);
}

bool LmImage::Rotate(float angle, LmImage* dst)
{
    if (!pDib) return false;
    if (!std::isfinite(angle)) {
        SetLastError("LmImage::Rotate : the angle must be a finite number");
        return false;
    }
    const double ang = -angle * std::acos(0.0) / 90.0;
    const double c = std::cos(ang);
    const double s = std::sin(ang);
    const long width = head.biWidth;
    const long height = head.biHeight;

    // The canvas is the bounding box of the turned corners (the fourth deliberately at W - 1),
    // grown by two so that no turned pixel is cut.
    const double corners[4][2] = {{0, 0}, {double(width), 0}, {0, double(height)}, {double(width - 1), double(height)}};
    long left = 0, right = 0, bottom = 0, top = 0;
    for (int i = 0; i < 4; i++) {
        const long rx = static_cast<long>(std::floor(corners[i][0] * c - corners[i][1] * s));
        const long ry = static_cast<long>(std::floor(corners[i][0] * s + corners[i][1] * c));
        left = i ? std::min(left, rx) : rx;
        right = i ? std::max(right, rx) : rx;
        bottom = i ? std::min(bottom, ry) : ry;
        top = i ? std::max(top, ry) : ry;
    }
    right += 2;
    top += 2;
    const long newWidth = right - left;
    const long newHeight = top - bottom;

    LmImage result;
    if (!CreateSuccessor(result, newWidth, newHeight, true)) return false;
    if (pAlpha) {
        result.AlphaCreate();
        if (!result.AlphaIsValid()) return false;
        result.AlphaClear();
    }
    const bool indexed = IsIndexed();
    // Every outside position reads the same background value.
    const BYTE outsideIndex = GetPixelIndex(-1, -1);
    const RGBQUAD outsideColour = GetPixelColor(-1, -1, true);
    const std::size_t work = static_cast<std::size_t>(newWidth) * 8;
    lm::ForEachRow(0, newHeight, work, info.nProgress, info.nEscape, [&](long ny) {
        const double y = static_cast<double>(bottom + ny);
        BYTE* row = result.info.pImage + static_cast<std::size_t>(ny) * result.info.dwEffWidth;
        for (long nx = 0; nx < newWidth; nx++) {
            const double x = static_cast<double>(left + nx);
            const long ox = lm::TruncClamped(x * c + y * s - 0.5);
            const long oy = lm::TruncClamped(y * c - x * s - 0.5);
            const bool inside = IsInside(ox, oy);
            if (indexed) {
                result.BlindSetPixelIndex(nx, ny, inside ? BlindGetPixelIndex(ox, oy) : outsideIndex);
            } else {
                const BYTE* p = inside ? static_cast<const BYTE*>(BlindGetPixelPointer(ox, oy))
                                       : &outsideColour.rgbBlue;
                std::memcpy(row + 3 * nx, p, 3);
            }
            if (pAlpha && inside)
                result.pAlpha[static_cast<std::size_t>(ny) * newWidth + nx] = BlindAlphaGet(ox, oy);
        }
    });
    return lm::StoreResult(*this, dst, result);
}

bool LmImage::Rotate2(float angle, LmImage* dst, InterpolationMethod interp,
                      OverflowMethod overflow, RGBQUAD* fill, bool snapRightAngles, bool keepSize)
{
    if (!pDib) return false;
    if (!std::isfinite(angle)) {
        SetLastError("LmImage::Rotate2 : the angle must be a finite number");
        return false;
    }
    const double ang = -angle * std::acos(0.0) / 90.0;
    const float c = static_cast<float>(std::cos(ang));
    const float s = static_cast<float>(std::sin(ang));
    const float width = static_cast<float>(head.biWidth);
    const float height = static_cast<float>(head.biHeight);

    LmPoint2 corners[4] = {LmPoint2(-0.5f, -0.5f), LmPoint2(width - 0.5f, -0.5f),
                           LmPoint2(-0.5f, height - 0.5f), LmPoint2(width - 0.5f, height - 0.5f)};
    if (!keepSize) {
        const LmPoint2 p3 = corners[3];
        for (LmPoint2& p : corners) p = LmPoint2(p.x * c - p.y * s, p.x * s + p.y * c);
        if (snapRightAngles) {
            const LmPoint2& q3 = corners[3];
            if (q3.Distance(height - 0.5f, 0.5f - width) < 0.25f) return RotateRight(dst);
            if (q3.Distance(0.5f - height, width - 0.5f) < 0.25f) return RotateLeft(dst);
            if (q3.Distance(0.5f - width, 0.5f - height) < 0.25f) return Rotate180(dst);
            if (q3.Distance(p3) < 0.25f) {
                if (dst) dst->Copy(*this, true, true, true);
                return true;
            }
        }
    }
    float startx = corners[0].x, endx = corners[0].x, starty = corners[0].y, endy = corners[0].y;
    for (const LmPoint2& p : corners) {
        startx = std::min(startx, p.x);
        endx = std::max(endx, p.x);
        starty = std::min(starty, p.y);
        endy = std::max(endy, p.y);
    }
    const long newWidth = static_cast<long>(std::floor(endx - startx + 0.5f));
    const long newHeight = static_cast<long>(std::floor(endy - starty + 0.5f));
    // Rotated-frame coordinates of the centre of result pixel (0, 0).
    float ssx = ((startx + endx) - static_cast<float>(newWidth - 1)) * 0.5f;
    float ssy = ((starty + endy) - static_cast<float>(newHeight - 1)) * 0.5f;
    const float dx = static_cast<float>(newWidth) * 0.5f;
    const float dy = static_cast<float>(newHeight) * 0.5f;
    if (keepSize) {
        ssx -= width * 0.5f;
        ssy -= height * 0.5f;
    }

    LmImage result;
    if (!CreateSuccessor(result, newWidth, newHeight, true)) return false;
    if (pAlpha) {
        result.AlphaCreate();
        if (!result.AlphaIsValid()) return false;
    }
    RGBQUAD replacement = fill ? *fill : RGBQUAD{255, 255, 255, 0};
    const lm::Sampler sampler(*this, interp, overflow, &replacement);
    const std::size_t work = static_cast<std::size_t>(newWidth) * 16;
    lm::FillFromColours(result, work, info.nProgress, info.nEscape, [&](long x, long y) {
        const float v = ssy + static_cast<float>(y);
        const float u = ssx + static_cast<float>(x);
        float sx = u * c + v * s;
        float sy = v * c - u * s;
        if (keepSize) {
            sx += dx;
            sy += dy;
        }
        return sampler.At(sx, sy);
    });
    return lm::StoreResult(*this, dst, result);
}
