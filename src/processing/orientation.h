// Turning a picture upright by the orientation its file records (the EXIF and TIFF Orientation
// tag): the eight orientations as mirrors, flips and quarter turns of the whole image.
#pragma once

#include "formats/jpg.h"
#include "lmimage.h"

namespace lm {

// Turns a picture stored with orientation 1 to 8 so that it stands upright: 2 mirrored, 3 half
// turn, 4 flipped, 5 transposed, 6 quarter turn clockwise, 7 transversed, 8 quarter turn
// counterclockwise. The alpha plane and the selection mask turn with the pixels; 1 and values
// outside 1 to 8 change nothing. False, with the reason in GetLastError, when the image is empty
// or a turn finds no memory.
LMIMAGE_API bool TurnUpright(LmImage& image, int orientation);

// Turns image upright by the orientation of the EXIF block that exif read from image's file,
// then sets that tag to 1 in the block, so that a file saved with the block (SaveWithExif) is not
// turned a second time. Without a block or an orientation nothing changes. False as for
// TurnUpright.
LMIMAGE_API bool AutoOrient(LmImage& image, LmImageJPG& exif);

}  // namespace lm
