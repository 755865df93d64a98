// Cutting and padding: Crop (top-down rectangle), CropRotatedRectangle, Expand by margins or to
// a canvas size, and Thumbnail (fit inside a frame, then pad). 8- and 24-bit rows move as whole
// spans; 1- and 4-bit images go index by index.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lmimage.h"
#include "processing/geometry_common.h"
#include "processing/sampling.h"

namespace {

// Copies count pixels starting at column fromX of a source row to column toX of a result row.
void CopyPixels(LmImage& src, long fromX, long fromY, LmImage& result, long toX, long toY, long count)
{
    // At 8 bits and above, a pixel is whole bytes and a span is one memcpy: at 24 bits, column 10
    // starts at byte 30 of its row. Below 8 bits, pixels share bytes, so they are copied one index
    // at a time.
    const int bpp = src.GetBpp();
    if (bpp >= 8) {
        const std::size_t bytesPerPixel = static_cast<std::size_t>(bpp) / 8;
        // Rows are addressed as storage rows: GetBits(0) plus y times the effective row width.
        std::memcpy(result.GetBits(0) + static_cast<std::size_t>(toY) * result.GetEffWidth() + toX * bytesPerPixel,
                    src.GetBits(0) + static_cast<std::size_t>(fromY) * src.GetEffWidth() + fromX * bytesPerPixel,
                    static_cast<std::size_t>(count) * bytesPerPixel);
        return;
    }
    for (long i = 0; i < count; i++) result.SetPixelIndex(toX + i, toY, src.GetPixelIndex(fromX + i, fromY));
}

}  // namespace

bool LmImage::Crop(const RECT& rect, LmImage* dst)
{
    return Crop(rect.left, rect.top, rect.right, rect.bottom, dst);
}

bool LmImage::Crop(long left, long top, long right, long bottom, LmImage* dst)
{
    if (!pDib) return false;
    const long width = head.biWidth;
    const long height = head.biHeight;
    // Clamping trims a rectangle that lies partly outside the image. Swapped corners still work
    // because min and max order them below.
    left = std::clamp(left, 0L, width);
    right = std::clamp(right, 0L, width);
    top = std::clamp(top, 0L, height);
    bottom = std::clamp(bottom, 0L, height);
    // A rectangle wholly to the right, for instance, clamps both edges to width and so becomes
    // empty.
    if (left == right || top == bottom) {
        SetLastError("LmImage::Crop : the rectangle holds no pixel of the image");
        return false;
    }
    // top and bottom count from the top of the picture; storage rows count from the bottom.
    const long startX = std::min(left, right);
    const long endX = std::max(left, right);
    // Example: with height 100, top 10 and bottom 30 become storage rows 70 to 90, giving 20 rows.
    const long startY = std::min(height - top, height - bottom);
    const long endY = std::max(height - top, height - bottom);
    const long newWidth = endX - startX;

    LmImage result(GetType());
    if (!CreateSuccessor(result, newWidth, endY - startY, false)) return false;
    for (long y = startY; y < endY; y++) {
        info.nProgress = static_cast<int32_t>(100 * y / endY);
        CopyPixels(*this, startX, y, result, 0, y - startY, newWidth);
    }
    // The alpha plane has one byte per pixel and is read at the same storage rows and columns.
    if (pAlpha) {
        result.AlphaCreate();
        if (!result.AlphaIsValid()) return false;
        for (long y = startY; y < endY; y++)
            std::memcpy(result.AlphaGetPointer(0, y - startY), AlphaGetPointer(startX, y),
                        static_cast<std::size_t>(newWidth));
    }
    return lm::StoreResult(*this, dst, result);
}

bool LmImage::Expand(long left, long top, long right, long bottom, RGBQUAD padColor, LmImage* dst)
{
    // Negative margins are refused.
    if (!pDib || left < 0 || top < 0 || right < 0 || bottom < 0) return false;
    const long width = head.biWidth;
    const long height = head.biHeight;
    // Margins beyond the 32-bit range are refused by CreateSuccessor before anything is added
    // that could overflow.
    const long limit = INT32_MAX;
    if (left > limit || top > limit || right > limit || bottom > limit) {
        SetLastError("LMIMAGE_MAX_MEMORY exceeded");
        return false;
    }
    const long newWidth = width + left + right;
    const long newHeight = height + top + bottom;

    LmImage result(GetType());
    if (!CreateSuccessor(result, newWidth, newHeight, false)) return false;
    const int bpp = head.biBitCount;
    // Below 8 bits, every pixel of the result is set one at a time. Storage rows count from the
    // bottom, so the original starts at row bottom and column left; everything else takes the
    // palette index nearest padColor.
    if (bpp < 8) {
        const BYTE padIndex = GetNearestIndex(padColor);
        for (long y = 0; y < newHeight; y++) {
            info.nProgress = static_cast<int32_t>(100 * y / newHeight);
            for (long x = 0; x < newWidth; x++) {
                const bool inside = x >= left && x < left + width && y >= bottom && y < bottom + height;
                result.SetPixelIndex(x, y, inside ? GetPixelIndex(x - left, y - bottom) : padIndex);
            }
        }
    } else {
        if (bpp == 8) {
            // At 8 bits the whole canvas is filled with the nearest index, and the original rows
            // are copied over it below.
            result.Clear(GetNearestIndex(padColor));
        } else {
            for (long y = 0; y < newHeight; y++) {
                BYTE* row = result.GetBits(0) + static_cast<std::size_t>(y) * result.GetEffWidth();
                // The first three bytes of an RGBQUAD are blue, green, red, the same order as a
                // 24-bit pixel.
                for (long x = 0; x < newWidth; x++) std::memcpy(row + 3 * x, &padColor, 3);
            }
        }
        for (long y = 0; y < height; y++) {
            info.nProgress = static_cast<int32_t>(100 * y / height);
            // The bottom margin takes the lowest storage rows, so source row y goes to row y +
            // bottom.
            CopyPixels(*this, 0, y, result, left, y + bottom, width);
        }
    }
    return lm::StoreResult(*this, dst, result);
}

bool LmImage::Expand(long newWidth, long newHeight, RGBQUAD padColor, LmImage* dst)
{
    const long width = head.biWidth;
    const long height = head.biHeight;
    if (!pDib || newWidth < width || newHeight < height) return false;
    // The odd extra column goes to the right, the odd extra row to the bottom.
    const long left = (newWidth - width) / 2;
    const long top = (newHeight - height) / 2;
    return Expand(left, top, newWidth - width - left, newHeight - height - top, padColor, dst);
}

bool LmImage::Thumbnail(long newWidth, long newHeight, RGBQUAD padColor, LmImage* dst)
{
    if (!pDib || newWidth <= 0 || newHeight <= 0) return false;
    // All changes are made on this copy; this image is untouched until the copy is stored.
    LmImage thumbnail(*this, true, true, true);
    if (!thumbnail.IsValid()) {
        SetLastError(thumbnail.GetLastError());
        return false;
    }
    const long width = head.biWidth;
    const long height = head.biHeight;
    // Shrinks only when the image is wider or taller than the frame; a smaller image is only
    // padded.
    if (newWidth < width || newHeight < height) {
        const float fitWidth = static_cast<float>(newWidth);
        const float fitHeight = static_cast<float>(newHeight);
        // Example: a 200 x 100 frame and a 400 x 400 image give 200 / 100 * 400 = 800 > 400, so
        // factor = 100 / 400 = 0.25 and the result is 100 x 100. Expand then pads 50 columns on
        // each side.
        const float factor = fitWidth / fitHeight * static_cast<float>(height) > static_cast<float>(width)
                                 ? fitHeight / static_cast<float>(height)
                                 : fitWidth / static_cast<float>(width);
        // A very thin image still keeps one pixel across.
        const long scaledWidth = std::max(1L, lm::TruncClamped(static_cast<float>(width) * factor));
        const long scaledHeight = std::max(1L, lm::TruncClamped(static_cast<float>(height) * factor));
        if (!thumbnail.Resample(scaledWidth, scaledHeight, 0)) {
            SetLastError(thumbnail.GetLastError());
            return false;
        }
    }
    // Centred on the frame; a copy that is still larger than the frame stays as it is.
    thumbnail.Expand(newWidth, newHeight, padColor);
    return lm::StoreResult(*this, dst, thumbnail);
}

bool LmImage::CropRotatedRectangle(long left, long top, long width, long height, float angle, LmImage* dst)
{
    if (!pDib) return false;
    if (!std::isfinite(angle)) {
        SetLastError("LmImage::CropRotatedRectangle : the angle must be a finite number");
        return false;
    }
    // Arguments beyond the 32-bit range cannot describe a rectangle of any image.
    for (long v : {left, top, width, height})
        if (v < -INT32_MAX || v > INT32_MAX) return false;
    // The angle is in radians, as sin and cos take it. Below 0.0002 it is treated as zero, and a
    // plain crop is done.
    if (std::fabs(angle) < 0.0002f) return Crop(left, top, left + width, top + height, dst);
    const double sine = std::sin(angle);
    const double cosine = std::cos(angle);
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    // Bounding box of the turned rectangle. Example: width 100, height 50 and an angle with sine
    // 0.5 and cosine 0.866 give columns left − 25 to left + 86 and rows top to top + 93.
    const long startX = std::min(left, left - lm::TruncClamped(sine * h));
    const long startY = top;
    const long endX = left + lm::TruncClamped(cosine * w);
    const long endY = top + lm::TruncClamped(sine * w + cosine * h);
    // Both corners of the box must lie inside the image; otherwise the call fails without setting
    // an error.
    if (!IsInside(startX, startY) || !IsInside(endX, endY)) return false;

    LmImage work(*this, true, true, true);
    if (!work.IsValid() || !work.Crop(startX, startY, endX, endY) ||
        !work.Rotate(static_cast<float>(-angle * 57.29577951308232))) {
        SetLastError(work.GetLastError());
        return false;
    }
    const long turnedWidth = work.GetWidth();
    const long turnedHeight = work.GetHeight();
    // Cuts the width × height box from the centre of the turned image. Crop orders the edges with
    // min and max, so top and bottom may arrive swapped. Example: turned size 120 x 110 and a 100
    // x 50 box give columns 10 to 110 and rows 30 to 80 from the top.
    if (!work.Crop((turnedWidth - width) / 2, (height + turnedHeight) / 2, (width + turnedWidth) / 2,
                   (turnedHeight - height) / 2)) {
        SetLastError(work.GetLastError());
        return false;
    }
    return lm::StoreResult(*this, dst, work);
}
