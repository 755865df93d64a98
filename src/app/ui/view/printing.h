// Printing a document's image: at its physical size, or scaled down to the page, flattened onto white.
#pragma once

class LmImage;
class QPainter;

namespace lumora {

// Draws image onto the page behind painter at its physical size at the device's resolution
// (image pixels x device dots per inch / image dots per inch), 100 device pixels in from the
// top-left corner; an image that does not fit the page less those 100 pixels on every side is
// scaled down to fit, keeping its proportions. Transparent pixels and the alpha plane are
// flattened onto white. False when the image is empty or the memory for its page picture is not
// there.
bool PrintImage(const LmImage& image, QPainter& painter);

}  // namespace lumora
