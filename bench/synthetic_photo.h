// A deterministic photo-like 24-bit picture for the benchmarks: gradients, hard edges and fine
// grain, so that no method gets a free ride from flat areas, and every tool a benchmark compares
// with sees the same pixels.
#pragma once

#include <cmath>
#include <cstdint>

#include "lmimage.h"

inline LmImage MakeSyntheticPhoto(long width, long height)
{
    LmImage image(width, height, 24);
    uint32_t noise = 12345;
    for (long y = 0; y < height; y++) {
        BYTE* row = image.GetBits(static_cast<DWORD>(y));
        for (long x = 0; x < width; x++) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const bool edge = ((x / 250) + (y / 200)) % 3 == 0;
            const double wave = 60 * std::sin(x * 0.004) * std::cos(y * 0.006);
            auto channel = [&](double base) {
                const double v = base + wave + grain + (edge ? 40 : 0);
                return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
            };
            row[3 * x] = channel(40 + 0.03 * y);
            row[3 * x + 1] = channel(90 + 0.02 * x);
            row[3 * x + 2] = channel(150 - 0.015 * (x + y) / 2);
        }
    }
    return image;
}
