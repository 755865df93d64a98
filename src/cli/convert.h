// The output half of lumora-cli convert, shared by the commands that write an image file they
// did not load (capture, scan): the format chosen by OUT's extension, and the image brought to what
// that format holds and saved.
#pragma once

#include <string>

#include "cli/options.h"
#include "formats/jpg.h"
#include "lmimage.h"

namespace lm::cli {

// The format that path's extension names, or false with the reason when there is none or it
// cannot be written. Checked before any work, so that a doomed command costs nothing.
bool CheckOutputFormat(const std::string& path, int& format, std::string& error);

// Converts image to what format holds (note tells what was lost, empty when nothing was) and
// saves it to request.output, with the EXIF block of exif when there is one and OUT is a JPEG
// file; false with the reason, leaving an existing file as it was.
bool WriteOutput(LmImage& image, const ConvertRequest& request, int format, std::string& note, std::string& error,
                 const LmImageJPG* exif = nullptr);

}  // namespace lm::cli
