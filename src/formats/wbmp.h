// LmImageWBMP: reads and writes wireless bitmaps of type 0 (black and white, one bit per pixel,
// rows from the top). Width and height are the format's multi-byte integers, so any size reads
// and writes.
#pragma once

#include "lmimage.h"

class LmImageWBMP : public LmImage {
public:
    LmImageWBMP() : LmImage(LMIMAGE_FORMAT_WBMP) {}

    // Reads one bitmap from the stream's current position; false with the reason in
    // GetLastError(). The escape word is not looked at.
    bool Decode(LmFile* stream);
    // Reads the dimensions alone.
    bool ReadHeader(LmFile* stream, HeaderInfo& header);
    using LmImage::ReadHeader;
    // Writes a 1-bit image with its bits as stored; other depths fail.
    bool Encode(LmFile* stream);

private:
    struct Size {
        DWORD width;
        DWORD height;
    };

    bool Fail(const char* text);
    bool ReadSize(LmFile* stream, Size& size);
};
