// Writes a 24-bit LmImage as a binary PPM, the uncompressed file the *_vs_peers.sh scripts hand to
// the other tools so that every tool works on the same pixels.
#pragma once

#include <cstdio>
#include <vector>

#include "lmimage.h"

inline bool WritePpm(LmImage& image, const char* path)
{
    if (image.GetBpp() != 24) return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const long width = static_cast<long>(image.GetWidth());
    const long height = static_cast<long>(image.GetHeight());
    std::fprintf(file, "P6\n%ld %ld\n255\n", width, height);
    std::vector<BYTE> line(3 * static_cast<std::size_t>(width));
    bool ok = true;
    // PPM rows run top-down in red, green, blue; stored rows run bottom-up in blue, green, red.
    for (long y = height - 1; y >= 0 && ok; y--) {
        const BYTE* row = image.GetBits(static_cast<DWORD>(y));
        for (long x = 0; x < width; x++) {
            line[3 * x] = row[3 * x + 2];
            line[3 * x + 1] = row[3 * x + 1];
            line[3 * x + 2] = row[3 * x];
        }
        ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    }
    return std::fclose(file) == 0 && ok;
}
