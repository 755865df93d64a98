// The text of the Options dialog's "Exif" button: the camera data of a JPEG file's EXIF record,
// one labelled line per known value.
#pragma once

#include <string>

#include "formats/jpg.h"

std::string ExifText(const LmImageJPG::tag_ExifInfo& info);
