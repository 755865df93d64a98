// The EXIF block of the input: read beside the decoded image, and the library's turn upright.
#include "cli/orientation.h"

#include <cstdio>
#include <memory>

#include "processing/orientation.h"

namespace lm::cli {

void ReadInputExif(const LmImage& image, const std::string& path, LmImageJPG& exif)
{
    if (image.GetType() != LMIMAGE_FORMAT_JPG) return;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (file) exif.DecodeExif(file.get());
}

bool TurnUpright(LmImage& image, LmImageJPG& exif, std::string& error)
{
    if (AutoOrient(image, exif)) return true;
    error = image.GetLastError();
    if (error.empty()) error = "the picture could not be turned upright";
    return false;
}

}  // namespace lm::cli
