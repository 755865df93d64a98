// Printing a document's image: at its physical size, flattened onto white.
#pragma once

class LmImage;
class QPainter;

namespace lumora {

// Draws image onto the page behind painter at its physical size at the device's resolution
// (image pixels x device dots per inch / image dots per inch), 100 device pixels in from the
// top-left corner. Transparent pixels and the alpha plane are flattened onto white. False when
// the image is empty or the memory for its page picture is not there.
bool PrintImage(const LmImage& image, QPainter& painter);

}  // namespace lumora
