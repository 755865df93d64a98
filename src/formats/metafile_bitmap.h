// Device-independent bitmaps inside metafile records (StretchDIBits, DIB pattern brushes, BitBlt,
// AlphaBlend), read into the canvas's ARGB pixels. Every size is checked against the bytes the
// record holds before anything is allocated.
#pragma once

#include <optional>
#include <span>

#include "formats/metafile_canvas.h"

namespace lm::metafile {

// The info header and colour table in info, the rows in bits. Uncompressed 1, 4, 8, 16, 24 and
// 32 bits and bit fields; palette indices (DIB_PAL_COLORS) as shades of grey. None for headers
// that lie about their size or hold more pixels than a metafile bitmap may.
std::optional<Bitmap> ReadBitmap(std::span<const BYTE> info, std::span<const BYTE> bits, bool paletteIndices);
// A packed bitmap: header, colour table and rows one after the other.
std::optional<Bitmap> ReadPackedBitmap(std::span<const BYTE> packed, bool paletteIndices);

}  // namespace lm::metafile
