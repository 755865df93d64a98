// The EXIF orientations (1 to 8) as turns of the picture.
#include "cli/orientation.h"

#include <cstdio>
#include <memory>

#include "formats/jpg.h"
#include "lmimage.h"

namespace lm::cli {

namespace {

// The orientation tag of a JPEG file; 0 when it has none or is not JPEG.
int ExifOrientation(const std::string& path)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return 0;
    LmImageJPG jpeg;
    return jpeg.DecodeExif(file.get()) ? jpeg.m_exifinfo.Orientation : 0;
}

// Each orientation names how the stored picture must be turned to stand upright: 2 mirrored,
// 3 upside down, 4 flipped, 5 transposed, 6 turned right, 7 transversed, 8 turned left.
bool Turn(LmImage& image, int orientation)
{
    switch (orientation) {
    case 2: return image.Mirror();
    case 3: return image.Mirror() && image.Flip();
    case 4: return image.Flip();
    case 5: return image.RotateRight() && image.Mirror();
    case 6: return image.RotateRight();
    case 7: return image.RotateRight() && image.Flip();
    case 8: return image.RotateLeft();
    default: return true;
    }
}

}  // namespace

bool TurnUpright(LmImage& image, const std::string& path, std::string& error)
{
    if (Turn(image, ExifOrientation(path))) return true;
    error = image.GetLastError();
    if (error.empty()) error = "the picture could not be turned upright";
    return false;
}

}  // namespace lm::cli
