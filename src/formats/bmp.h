// LmImageBMP: reads Windows and OS/2 bitmaps (1, 4, 8, 16, 24 and 32 bits; uncompressed, 8- and
// 4-bit runs, bit fields of any contiguous masks, alpha masks into the alpha plane; headers of 12,
// 40 and 64 bytes and Windows' later ones; with or without the 14-byte file header; bottom-up or
// top-down) and writes the image's DIB block behind a file header, uncompressed.
#pragma once

#include "lmimage.h"

namespace lm {

// Parses a DIB info header from the available bytes at raw: an OS/2 core header of 12 bytes
// (kept with size 12, so that its 3-byte colour entries can be told apart) or a header of 40
// bytes or more, of which the first 40 are read. No defaults are filled in. False when the bytes
// do not hold a header of either form.
bool ParseDibHeader(const BYTE* raw, size_t available, BITMAPINFOHEADER& header);

// Decodes BI_RLE8 or BI_RLE4 runs from the stream's position into height rows of stride bytes,
// every write bounded by the rows. Ends at the end-of-bitmap escape, at the end of the stream or
// at an 8-bit run that passes the end of its row.
void DecodeRunLengthRows(LmFile* stream, DWORD compression, BYTE* bits, uint64_t stride, uint64_t height);

}  // namespace lm

class LmImageBMP : public LmImage {
public:
    LmImageBMP() : LmImage(LMIMAGE_FORMAT_BMP) {}

    // Reads one bitmap from the stream's current position. False with the reason in
    // GetLastError(); with escape -1 only the dimensions are read.
    bool Decode(LmFile* stream);
    // Writes the image; false when there is nothing to write or the stream refuses the bytes.
    bool Encode(LmFile* stream);

protected:
    // Reads an info header of any accepted form into header, converted to a 40-byte header, and
    // leaves the stream right after it. False for unread or unaccepted headers.
    bool ReadInfoHeader(LmFile* stream, BITMAPINFOHEADER* header);

private:
    struct Layout;

    bool Fail(const char* text);
    bool ReadLayout(LmFile* stream, Layout& layout);
    bool ReadAnyInfoHeader(LmFile* stream, Layout& layout);
    bool ReportDimensions(const Layout& layout);
    bool CreateFromLayout(LmFile* stream, const Layout& layout);
    bool PlainRowsFit(LmFile* stream, const Layout& layout);
    void SetResolution(const BITMAPINFOHEADER& dib);
    void ReadPalette(LmFile* stream, const Layout& layout);
    bool ReadPixels(LmFile* stream, const Layout& layout);
    bool Read32(LmFile* stream, const Layout& layout);
    bool Read16(LmFile* stream, const Layout& layout);
    bool ReadBitFields(LmFile* stream, const Layout& layout);
    bool ReadMaskedRows(LmFile* stream, const Layout& layout);
    bool ReadIndexed(LmFile* stream, const Layout& layout);
    void ReadRows(LmFile* stream, size_t bytes);
};
