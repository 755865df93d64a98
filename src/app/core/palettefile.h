// Palette files: the JASC text palette (read) and the RIFF palette (read and written). Reading
// never changes how many entries a palette has: a file with a different count loads the smaller
// number of entries and leaves the rest as they were.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lmtypes.h"

namespace lumora {

// Messages the palette dialog shows for files it loads.
inline constexpr char kPaletteTooManyColors[] = "Too much colors!";
inline constexpr char kPaletteCountMismatch[] = "Warning: numcolors doesn't match";
inline constexpr char kPaletteUnknownContents[] = "Unknown contents!";

// The most entries a palette file may hold.
inline constexpr int kMaxPaletteEntries = 256;

struct PaletteFileLoad {
    bool loaded = false;         // entries were replaced (a file of 0 entries loads nothing, yet counts)
    bool countMismatch = false;  // the file's count differs from the palette's
    std::string error;           // why nothing was loaded; empty when it loaded
};

// Reads a palette file's bytes into entries [0, min(file count, count)) of palette; the alpha
// bytes are kept by a JASC file and replaced by a RIFF file. On any error palette is unchanged.
PaletteFileLoad ReadPalette(std::span<const uint8_t> bytes, RGBQUAD* palette, int count);
// The same for a file; a file that cannot be read is an error.
PaletteFileLoad ReadPaletteFile(const std::string& path, RGBQUAD* palette, int count);

// The RIFF palette of entries [0, count): 28 + 4 x count bytes, alpha stored as the flags byte.
std::vector<uint8_t> RiffPaletteBytes(const RGBQUAD* palette, int count);
// Writes the RIFF palette to path (created or truncated); an error text, or empty on success.
std::string WritePaletteFile(const std::string& path, const RGBQUAD* palette, int count);

}  // namespace lumora
