// LmImageICO: reads Windows icon and cursor files (every entry as a frame: bitmap entries of 1, 4,
// 8, 24 and 32 bits with their AND mask, and PNG-compressed entries, which the PNG codec decodes)
// and writes one-entry icons whose mask comes from the image's transparency.
#pragma once

#include <vector>

#include "lmimage.h"

class LmImageICO : public LmImage {
public:
    LmImageICO() : LmImage(LMIMAGE_FORMAT_ICO) {}

    // Reads entry number GetFrame() and sets the frame count. The escape word is not looked at.
    bool Decode(LmFile* stream);
    // Tells what Decode would give for the entry, decoding no pixels.
    bool ReadHeader(LmFile* stream, HeaderInfo& header);
    using LmImage::ReadHeader;
    // Writes the image as a one-entry icon of at most 256 x 256 pixels.
    bool Encode(LmFile* stream);

private:
    struct Entry;
    struct Bitmap;

    bool Fail(const char* text);
    bool ReadEntry(LmFile* stream, Entry& entry);
    bool ReadBitmapHeader(LmFile* stream, const Entry& entry, Bitmap& bitmap);
    bool DecodePng(LmFile* stream, const Entry& entry);
    bool DecodeBitmap(LmFile* stream, const Entry& entry);
    bool ReadPalette(LmFile* stream, const Bitmap& bitmap);
    bool ReadPixels(LmFile* stream, const Bitmap& bitmap);
    void ApplyMask(const std::vector<BYTE>& mask, const Bitmap& bitmap);
    void MaskToTransparentColour(const std::vector<BYTE>& mask);
    void MaskToUnusedIndex(const std::vector<BYTE>& mask);

    std::vector<BYTE> BuildMask();
};
