// lumora-cli convert --auto-orient: turns a photo upright by the orientation its EXIF block gives.
#pragma once

#include <string>

#include "lmimage.h"

namespace lm::cli {

// Reads the EXIF orientation of the JPEG file at path (other files have none) and turns image,
// decoded from it, upright. The written file carries no orientation tag, so nothing turns it
// again. False with error when a turn failed.
bool TurnUpright(LmImage& image, const std::string& path, std::string& error);

}  // namespace lm::cli
