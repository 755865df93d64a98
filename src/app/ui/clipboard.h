// Images on the clipboard. Copy offers a packed DIB as "image/bmp" (a BMP file: the DIB behind
// its 14-byte file header) and as "image/png"; Paste takes either, or any image Qt can read, back
// as a packed DIB for LmImage::CreateFromHANDLE.
#pragma once

#include <QByteArray>
#include <QImage>

#include "lmimage.h"

// Places the DIB on the clipboard; false when it could not be converted.
bool PutDibOnClipboard(const LmByteBlock& dib);
// Whether the clipboard holds an image in any form Paste takes.
bool ClipboardHoldsImage();
// The clipboard's image as a packed DIB owned by the caller (LmBlockFree); null when there is none.
HANDLE ClipboardDib();

// The conversions behind them.
// A BMP file and a PNG file of a packed DIB; empty when the DIB cannot be read.
QByteArray BmpFileOfDib(const LmByteBlock& dib);
QByteArray PngFileOfDib(const LmByteBlock& dib);
// The DIB inside a BMP file (the bytes after its file header); null when it is not one.
HANDLE DibOfBmpFile(const QByteArray& file);
// A 24-bit packed DIB of a QImage (transparent pixels over white); null for a null image.
HANDLE DibOfImage(const QImage& image);
