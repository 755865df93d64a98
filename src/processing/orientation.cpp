// The eight orientations as turns of the pixels (with the alpha plane, which the flips and
// rotations carry) and of the selection mask (turned as a grey picture of its own, since the
// turns drop it), and the reset of the EXIF block's tag once the picture is upright.
#include "processing/orientation.h"

namespace lm {

namespace {

bool TurnPixels(LmImage& image, int orientation)
{
    switch (orientation) {
    case 2: return image.Mirror();
    case 3: return image.Rotate180();
    case 4: return image.Flip();
    case 5: return image.RotateRight() && image.Mirror();
    case 6: return image.RotateRight();
    case 7: return image.RotateRight() && image.Flip();
    case 8: return image.RotateLeft();
    default: return true;
    }
}

// Selects the runs of non-zero bytes of the turned mask picture, row by row.
void SelectFromMask(LmImage& image, LmImage& mask)
{
    if (!image.SelectionCreate()) return;
    // Sides of an image fit a LONG, as rectangles hold them.
    const LONG width = static_cast<LONG>(mask.GetWidth());
    const LONG height = static_cast<LONG>(mask.GetHeight());
    for (LONG y = 0; y < height; y++) {
        const BYTE* row = mask.GetBits(static_cast<DWORD>(y));
        for (LONG x = 0; x < width;) {
            if (!row[x]) {
                x++;
                continue;
            }
            const LONG start = x;
            while (x < width && row[x]) x++;
            image.SelectionAddRect(RECT{start, y + 1, x, y});
        }
    }
}

}  // namespace

bool TurnUpright(LmImage& image, int orientation)
{
    if (!image.IsValid()) return false;
    if (orientation < 2 || orientation > 8) return true;
    // Without memory for the mask picture the turned image has no selection, as after the
    // plain turns.
    LmImage mask;
    if (image.SelectionIsValid()) image.SelectionSplit(&mask);
    if (!TurnPixels(image, orientation)) return false;
    if (mask.IsValid() && TurnPixels(mask, orientation)) SelectFromMask(image, mask);
    return true;
}

bool AutoOrient(LmImage& image, LmImageJPG& exif)
{
    const int orientation = exif.m_exifinfo.IsExif ? exif.m_exifinfo.Orientation : 0;
    if (!TurnUpright(image, orientation)) return false;
    if (orientation > 1) exif.ResetExifOrientation();
    return true;
}

}  // namespace lm
