// A drawing surface whose pixels are also a QImage: the library draws into it (LmImage::Draw,
// Stretch, Tile) and Qt paints the result onto a window or a printer without a copy.
#pragma once

#include <QImage>
#include <QSize>

#include "lmimage.h"

class QImageSurface : public LmMemorySurface {
public:
    explicit QImageSurface(QSize size);

    // The pixels as an opaque 32-bit QImage that shares this surface's buffer: valid while the
    // surface lives, and showing what was drawn up to this call. Null when the surface has no
    // pixels.
    QImage Image();
};
