// The Border command's bevel: rings of lightened left and bottom edges and darkened right and
// top edges, tinted by a colour.
#pragma once

#include "lmimage.h"

// thickness rings (library coordinates: y = 0 is the bottom row); pixels outside are skipped.
void DrawBevel(LmImage& image, int thickness, RGBQUAD colour);
