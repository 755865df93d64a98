// lumora-cli convert and photos: the EXIF block of a JPEG input, which turns the picture upright
// (--auto-orient) and goes into a JPEG output.
#pragma once

#include <string>

#include "formats/jpg.h"
#include "lmimage.h"

namespace lm::cli {

// Reads the EXIF block of the file at path into exif when image was decoded from it as JPEG;
// other files have none.
void ReadInputExif(const LmImage& image, const std::string& path, LmImageJPG& exif);

// Turns image upright by exif's orientation and sets the tag in exif's block to 1, so that the
// written file is not turned again. False with error when a turn failed.
bool TurnUpright(LmImage& image, LmImageJPG& exif, std::string& error);

}  // namespace lm::cli
