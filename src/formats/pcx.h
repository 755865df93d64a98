// LmImagePCX: reads ZSoft PCX files (packed 1, 2, 4 and 8 bits in one plane, 1 bit in up to four
// planes, 8-bit red, green, blue planes with an optional alpha plane; the trailing 256-colour
// palette) and writes 1- and 4-bit images as bit planes, 8-bit images with the trailing palette
// and 24-bit images as three planes, or four with the alpha plane.
#pragma once

#include "lmimage.h"

class LmImagePCX : public LmImage {
public:
    LmImagePCX() : LmImage(LMIMAGE_FORMAT_PCX) {}

    // Reads one image from the stream's current position; false with the reason in
    // GetLastError(). Any non-zero escape word cancels.
    bool Decode(LmFile* stream);
    // Reads the 128-byte header alone and tells what Decode would give.
    bool ReadHeader(LmFile* stream, HeaderInfo& header);
    using LmImage::ReadHeader;
    bool Encode(LmFile* stream);

private:
    struct Header;
    class Runs;

    bool Fail(const char* text);
    bool ReadFileHeader(LmFile* stream, Header& header);
    bool CreateFromHeader(LmFile* stream, const Header& header);
    bool ReadPalette(LmFile* stream, Runs& runs, const Header& header);
    bool ReadRows(Runs& runs, const Header& header);
    void StoreRow(const BYTE* planes, const Header& header, DWORD row);

    bool WriteHeader(LmFile* stream, const Header& header);
    bool WritePixels(LmFile* stream, const Header& header);
    void FillPlaneRow(BYTE* out, const Header& header, DWORD row, DWORD plane, bool invert);
};
