// Brightness remapping in YUV: a pixel is converted to YUV, its Y goes through a 256-entry map and
// the colour is converted back, U and V unchanged. The result is exactly that of RGBtoYUV followed
// by YUVtoRGB; the conversions are taken apart into tables so that a pixel costs a few lookups.
#pragma once

#include "lmimage.h"

namespace lm {

// Truncates a real to a level, clamping to 0..255 (NaN gives 0).
inline BYTE ClampTrunc(double v)
{
    if (!(v > 0)) return 0;
    return v >= 255 ? BYTE{255} : static_cast<BYTE>(v);
}

// Remaps every pixel of a true-colour image (rows in parallel; the escape word stops it) or every
// palette entry in use of an indexed one. The selection is not consulted.
void RemapLuminance(LmImage& image, const BYTE* yMap, LmSharedWord& progress, const LmSharedWord& escape);

}  // namespace lm
