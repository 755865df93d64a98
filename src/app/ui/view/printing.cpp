// Printing: a flattened copy of the image, scaled by the library and placed by Qt.
#include "app/ui/view/printing.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

#include "app/core/viewgeometry.h"
#include "app/ui/view/qimage_surface.h"
#include "lmimage.h"

namespace lumora {

namespace {

// A copy of image with transparency and alpha flattened onto white, as paper shows them.
void FlattenOntoWhite(LmImage& copy)
{
    const RGBQUAD white{255, 255, 255, 0};
    copy.SetTransColor(white);
    if (copy.GetTransIndex() >= 0) copy.SetPaletteColor(static_cast<BYTE>(copy.GetTransIndex()), white);
    copy.AlphaStrip();
}

}  // namespace

bool PrintImage(const LmImage& image, QPainter& painter)
{
    if (!image.IsValid() || !painter.device()) return false;
    LmImage copy(image);
    if (!copy.IsValid()) return false;
    FlattenOntoWhite(copy);

    const QPaintDevice& device = *painter.device();
    const RECT printed = PrintRectangle({copy.GetWidth(), copy.GetHeight(), copy.GetXDPI(), copy.GetYDPI()},
                                        {device.width(), device.height(), device.logicalDpiX(), device.logicalDpiY()});
    const QRect target(printed.left, printed.top, printed.right - printed.left, printed.bottom - printed.top);
    if (target.isEmpty()) return true;
    // The library scales down to the printed size; scaling up is left to the printer, so that
    // the picture handed to it never exceeds the image's own size.
    const QSize pictureSize(std::min<long>(target.width(), copy.GetWidth()),
                            std::min<long>(target.height(), copy.GetHeight()));
    QImageSurface picture(pictureSize);
    if (!picture.IsValid()) return false;
    copy.Stretch(&picture, 0, 0, pictureSize.width(), pictureSize.height(), SRCCOPY);
    painter.drawImage(target, picture.Image());
    return true;
}

}  // namespace lumora
