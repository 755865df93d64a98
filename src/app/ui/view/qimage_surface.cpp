// QImageSurface: a top-down 32-bit memory surface, whose rows have QImage::Format_RGB32's layout
// (blue, green, red, unused) on a little-endian machine.
#include "app/ui/view/qimage_surface.h"

QImageSurface::QImageSurface(QSize size) : LmMemorySurface(size.width(), size.height(), 32, true) {}

QImage QImageSurface::Image()
{
    if (!IsValid()) return QImage();
    // The surface leaves the fourth byte alone; Qt wants it 0xFF in an opaque image.
    for (long y = 0; y < Height(); y++) {
        BYTE* pixel = Bits() + static_cast<std::size_t>(y) * Stride();
        for (long x = 0; x < Width(); x++, pixel += 4) pixel[3] = 0xFF;
    }
    return QImage(Bits(), static_cast<int>(Width()), static_cast<int>(Height()), static_cast<qsizetype>(Stride()),
                  QImage::Format_RGB32);
}
