// BMP files assembled byte by byte for the decoder's error branches.
#pragma once

#include <cstdint>
#include <optional>

#include "lmimage.h"
#include "support/fixtures.h"

namespace fixtures {

inline void Put16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

inline void Put32(Bytes& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A BMP assembled field by field; every field can be set to a value no writer would produce.
struct BmpBuilder {
    bool fileHeader = true;
    std::optional<uint32_t> dataOffset;  // default: right after header, extra and table
    uint32_t headerSize = 40;
    int32_t width = 4;
    int32_t height = 2;
    uint16_t planes = 1;
    uint16_t bpp = 8;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    Bytes extra;  // masks or palette, written after the header
    Bytes data;  // pixel data

    Bytes Build() const
    {
        Bytes header;
        if (headerSize == 12) {
            Put32(header, 12);
            Put16(header, static_cast<uint32_t>(width));
            Put16(header, static_cast<uint32_t>(height));
            Put16(header, planes);
            Put16(header, bpp);
        } else {
            Put32(header, headerSize);
            Put32(header, static_cast<uint32_t>(width));
            Put32(header, static_cast<uint32_t>(height));
            Put16(header, planes);
            Put16(header, bpp);
            Put32(header, compression);
            Put32(header, sizeImage);
            Put32(header, static_cast<uint32_t>(xPelsPerMeter));
            Put32(header, static_cast<uint32_t>(yPelsPerMeter));
            Put32(header, colorsUsed);
            Put32(header, 0);
            header.resize(headerSize > 40 ? headerSize : 40, 0);
        }
        Bytes out;
        const uint32_t offset = dataOffset.value_or(
            static_cast<uint32_t>((fileHeader ? 14 : 0) + header.size() + extra.size()));
        if (fileHeader) {
            out.push_back('B');
            out.push_back('M');
            Put32(out, static_cast<uint32_t>(offset + data.size()));
            Put32(out, 0);
            Put32(out, offset);
        }
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), extra.begin(), extra.end());
        if (out.size() < offset) out.resize(offset, 0);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

// A palette of n entries where entry i is (blue i, green 255 - i, red i / 2).
inline Bytes GradientPalette(int n)
{
    Bytes p;
    for (int i = 0; i < n; i++) {
        p.push_back(static_cast<BYTE>(i));
        p.push_back(static_cast<BYTE>(255 - i));
        p.push_back(static_cast<BYTE>(i / 2));
        p.push_back(0x7F);  // the reader clears these alpha bytes
    }
    return p;
}

}  // namespace fixtures
