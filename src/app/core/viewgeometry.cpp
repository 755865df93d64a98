// Zoom steps, fitting and centring, scroll sizes and positions, view-to-image mapping, frame
// fitting, print and placement rectangles.
#include "app/core/viewgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumora {

float ZoomedIn(float zoom)
{
    if (zoom >= kMaxZoom) return zoom;
    if (zoom == 0.5f) return 0.75f;
    if (zoom == 0.75f) return 1.0f;
    if (zoom == 1.0f) return 1.5f;
    if (zoom == 1.5f) return 2.0f;
    return zoom * 2.0f;
}

float ZoomedOut(float zoom)
{
    // The command is disabled below kMinZoom * 2; this floor only keeps a stray call harmless.
    if (zoom <= kMinZoom / 2.0f) return zoom;
    if (zoom == 2.0f) return 1.5f;
    if (zoom == 1.5f) return 1.0f;
    if (zoom == 1.0f) return 0.75f;
    if (zoom == 0.75f) return 0.5f;
    return zoom / 2.0f;
}

bool CanZoomIn(float zoom, bool stretchMode) { return !stretchMode && zoom < kMaxZoom; }

bool CanZoomOut(float zoom, bool stretchMode) { return !stretchMode && zoom > kMinZoom; }

bool CanZoomNormal(float zoom, bool stretchMode) { return !stretchMode && zoom != 1.0f; }

SIZE ScaledSize(long width, long height, float zoom)
{
    return SIZE{static_cast<LONG>(static_cast<float>(width) * zoom),
                static_cast<LONG>(static_cast<float>(height) * zoom)};
}

float FitZoom(long imageWidth, long imageHeight, long roomWidth, long roomHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0 || roomWidth <= 0 || roomHeight <= 0) return 1.0f;
    const double zoom = std::min(static_cast<double>(roomWidth) / static_cast<double>(imageWidth),
                                 static_cast<double>(roomHeight) / static_cast<double>(imageHeight));
    // The scaled size is the float product truncated (ScaledSize): step down until it fits,
    // since rounding to float may land a hair above the room.
    auto fit = static_cast<float>(std::min(zoom, static_cast<double>(kMaxZoom)));
    while (fit > 0.0f && (static_cast<float>(imageWidth) * fit >= static_cast<float>(roomWidth) + 1.0f ||
                          static_cast<float>(imageHeight) * fit >= static_cast<float>(roomHeight) + 1.0f))
        fit = std::nextafter(fit, 0.0f);
    return fit;
}

long CentredOffset(long scaledExtent, long clientExtent) { return std::max(0L, (clientExtent - scaledExtent) / 2); }

long KeptScrollPosition(long newSize, long oldSize, long oldPosition, long clientSize)
{
    if (newSize <= clientSize || oldSize <= 0) return 0;
    return static_cast<long>(static_cast<int64_t>(newSize) * oldPosition / oldSize);
}

long AnchoredScrollPosition(long viewPosition, long oldScroll, float oldZoom, float newZoom)
{
    if (oldZoom <= 0) return 0;
    // The point under the pointer in image pixels, as a fraction, scaled to the new zoom.
    const double imagePoint = static_cast<double>(oldScroll + viewPosition) / oldZoom;
    return std::max(0L, std::lround(imagePoint * newZoom) - viewPosition);
}

POINT ViewMapping::ToImage(long x, long y) const
{
    if (stretch) {
        if (clientWidth <= 0 || clientHeight <= 0) return POINT{0, 0};
        return POINT{static_cast<LONG>(static_cast<double>(x) * imageWidth / clientWidth),
                     static_cast<LONG>(static_cast<double>(y) * imageHeight / clientHeight)};
    }
    return POINT{static_cast<LONG>(static_cast<float>(x + scrollX) / zoom),
                 static_cast<LONG>(static_cast<float>(y + scrollY) / zoom)};
}

POINT ViewMapping::ToView(long x, long y) const
{
    if (stretch) {
        if (imageWidth <= 0 || imageHeight <= 0) return POINT{0, 0};
        return POINT{static_cast<LONG>(static_cast<double>(x) * clientWidth / imageWidth),
                     static_cast<LONG>(static_cast<double>(y) * clientHeight / imageHeight)};
    }
    return POINT{static_cast<LONG>(static_cast<float>(x) * zoom - static_cast<float>(scrollX)),
                 static_cast<LONG>(static_cast<float>(y) * zoom - static_cast<float>(scrollY))};
}

long FittedFrameExtent(long scaledExtent, long areaExtent, long framePosition, long border)
{
    const long available = areaExtent - framePosition - kFrameMargin;
    return std::min(available, scaledExtent) + border + kFrameSlack;
}

namespace {

// The physical extent of pixels of imageDpi on a device of deviceDpi, at most INT32_MAX so that
// two extents multiply within 64 bits. An image always has a resolution of at least 1; the guard
// keeps a stray 0 from dividing.
int64_t PhysicalExtent(long pixels, long deviceDpi, long imageDpi)
{
    const int64_t extent = static_cast<int64_t>(pixels) * deviceDpi / std::max(1L, imageDpi);
    return std::clamp<int64_t>(extent, 0, INT32_MAX);
}

}  // namespace

RECT PrintRectangle(const PrintedImage& image, const PrintPage& page)
{
    int64_t width = PhysicalExtent(image.width, page.xdpi, image.xdpi);
    int64_t height = PhysicalExtent(image.height, page.ydpi, image.ydpi);
    const int64_t roomWidth = std::clamp<int64_t>(page.width - 2 * kPrintMargin, 1, INT32_MAX - kPrintMargin);
    const int64_t roomHeight = std::clamp<int64_t>(page.height - 2 * kPrintMargin, 1, INT32_MAX - kPrintMargin);
    if (width > roomWidth || height > roomHeight) {
        // The tighter axis sets the scale; the other follows it (width / height kept, truncated).
        if (width * roomHeight > height * roomWidth) {
            height = height * roomWidth / width;
            width = roomWidth;
        } else {
            width = width * roomHeight / height;
            height = roomHeight;
        }
    }
    return RECT{kPrintMargin, kPrintMargin, static_cast<LONG>(kPrintMargin + width),
                static_cast<LONG>(kPrintMargin + height)};
}

RECT ClampedPlacement(const RECT& window, long screenWidth, long screenHeight)
{
    const LONG left = static_cast<LONG>(std::min<long>(window.left, screenWidth - 100));
    const LONG top = static_cast<LONG>(std::min<long>(window.top, screenHeight - 100));
    return RECT{left, top, window.right - (window.left - left), window.bottom - (window.top - top)};
}

bool IsRestorablePlacement(const RECT& saved)
{
    const bool allSet = saved.left != 0 && saved.top != 0 && saved.right != 0 && saved.bottom != 0;
    return allSet && saved.right > saved.left && saved.bottom > saved.top;
}

}  // namespace lumora
