// Row kernels for drawing a true-colour image at another size: every output column has its own
// source column (and, for bilinear samples, its own horizontal weight), worked out once per call
// by the caller, and a whole output row reads one or two image rows. The bilinear results are
// BilinearInterior's, byte for byte; processors with AVX2 take eight of them per step.
#pragma once

#include <cstdint>

#include "lmtypes.h"

namespace lm {

// Writes count 24-bit pixels (blue, green, red) to out: pixel i is the one at byte offset[i] of
// row. Reads four bytes at each offset, one beyond the pixel: the caller passes only columns
// where that byte lies in the image's memory. nextRow, the row the caller reads next (or row
// itself), is fetched into the cache meanwhile.
void GatherPixels(const BYTE* row, const BYTE* nextRow, const int32_t* offset, long count, BYTE* out);

// The two neighbouring image rows a row of bilinear samples blends, the share of row1 (0..255,
// out of 256), and the two rows the next output row blends, fetched into the cache meanwhile.
struct BilinearRows {
    const BYTE* row0;
    const BYTE* row1;
    uint32_t weight;
    const BYTE* next0;
    const BYTE* next1;
};

// Writes count 24-bit bilinear samples to out. Sample i blends the pixel at byte offset[i] of
// both rows with its right neighbour, weight[i] (0..255, out of 256) being the share of the
// right pixels. Reads four bytes at offset[i] + 3 of both rows, one beyond the right pixel: the
// caller passes only columns where that byte lies in the image's memory.
void BilinearRow(const BilinearRows& rows, const int32_t* offset, const uint16_t* weight, long count, BYTE* out);

}  // namespace lm
