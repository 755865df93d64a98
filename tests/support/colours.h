// Colour helpers of the tests: an RGBQUAD written in its memory order, and the two ways tests
// compare colours.
#pragma once

#include "lmimage.h"

namespace fixtures {

inline RGBQUAD Quad(BYTE b, BYTE g, BYTE r, BYTE a = 0) { return RGBQUAD{b, g, r, a}; }

// Blue, green and red agree; the reserved (alpha) byte is not compared.
inline bool SameRgb(const RGBQUAD& a, const RGBQUAD& b)
{
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

// All four bytes agree.
inline bool SameQuad(const RGBQUAD& a, const RGBQUAD& b) { return SameRgb(a, b) && a.rgbReserved == b.rgbReserved; }

}  // namespace fixtures
