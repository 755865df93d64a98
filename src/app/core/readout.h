// The pixel readout of the status bar: where the pointer is in the image and what lies there.
#pragma once

#include <string>

class LmImage;

namespace lumora {

// "x: %d y: %d  idx: %d  RGBA: (%d, %d, %d, %d)" for image pixel (x, y), y counted from the top
// row; " " when the point lies outside the image. Alpha is the alpha plane's value, else the
// palette entry's alpha byte, and 255 for a true-colour image that has neither.
std::string PixelReadout(LmImage& image, long x, long y);

}  // namespace lumora
