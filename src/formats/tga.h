// LmImageTGA: reads Truevision TGA files (colour-mapped, true-colour and grey; uncompressed or
// run-length encoded; 8, 15, 16, 24 and 32 bits per pixel; every origin) and writes uncompressed
// 8-bit colour-mapped files and 24-bit true-colour files, 32-bit with the alpha plane.
#pragma once

#include "lmimage.h"

class LmImageTGA : public LmImage {
public:
    LmImageTGA() : LmImage(LMIMAGE_FORMAT_TGA) {}

    // Reads one image from the stream's current position; false with the reason in
    // GetLastError(). Any non-zero escape word cancels.
    bool Decode(LmFile* stream);
    // Reads the 18-byte header alone and tells what Decode would give.
    bool ReadHeader(LmFile* stream, HeaderInfo& header);
    using LmImage::ReadHeader;
    bool Encode(LmFile* stream);

private:
    struct Header;
    class Pixels;

    bool Fail(const char* text);
    bool ReadFileHeader(LmFile* stream, Header& header);
    bool CreateFromHeader(LmFile* stream, const Header& header);
    bool ReadColourMap(Pixels& pixels, const Header& header);
    bool ReadRows(Pixels& pixels, const Header& header);
    bool WriteRows(LmFile* stream, DWORD fileBits);
};
