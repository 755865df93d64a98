// LmImagePNG: reads and writes PNG files through libpng. Every colour type and bit depth is
// read (16-bit samples reduced to 8; alpha into the alpha plane; transparency into the palette's
// alpha bytes, the transparent index or the transparent colour, never composited away); images are written as palette, RGB or RGBA files,
// optionally interlaced (codec option 1), with their resolution.
#pragma once

#include "lmimage.h"

class LmImagePNG : public LmImage {
public:
    // The PNG codec option word.
    enum CodecOption : DWORD {
        ENCODE_INTERLACED = 1,  // Adam7 interlacing
    };

    LmImagePNG() : LmImage(LMIMAGE_FORMAT_PNG) {}

    // Reads one PNG image from the stream's current position. False with libpng's message (or
    // one of the codec's own) in GetLastError().
    bool Decode(LmFile* stream);
    // Reads the chunks before the image data and tells what Decode would give, decoding no
    // pixels. A separate step: Decode takes any non-zero escape, -1 included, as a cancel.
    bool ReadHeader(LmFile* stream, HeaderInfo& header);
    using LmImage::ReadHeader;
    // Writes the image; on any failure "Error saving PNG file".
    bool Encode(LmFile* stream);

private:
    struct ReadState;
    struct WriteState;
    struct TrialState;
    struct ColourKey;

    // libpng reports errors by long-jumping back to the setjmp in ReadGuarded, WriteGuarded and
    // TrialGuarded.
    // Every frame that can be jumped over (these functions and the callbacks) keeps its
    // resources in the plain state structs, never in objects with destructors.
    using ReadStep = bool (LmImagePNG::*)(ReadState& state);
    // Runs step between the set-up and the release of libpng's read structures.
    bool Read(LmFile* stream, ReadStep step);
    bool ReadGuarded(ReadState& state, ReadStep step);
    void ReadInfo(ReadState& state);
    bool ReadImage(ReadState& state);
    bool DescribeHeader(ReadState& state);
    DWORD DecodedBpp(const ReadState& state) const;
    bool IsSingleClearEntry(ReadState& state) const;
    void ReadBackground(ReadState& state);
    ColourKey ReadColourKey(ReadState& state) const;
    bool AcceptDeclaredSize(const ReadState& state);
    bool CreateFromHeader(ReadState& state);
    void ReadResolution(ReadState& state);
    void ReadPalette(ReadState& state);
    void ReadTransparency(ReadState& state);
    bool ReadRows(ReadState& state);
    void CopyAlphaRow(BYTE* pixels, long row, size_t colourBytes, bool store);
    void ApplyColourKey(ReadState& state);
    bool AlphaMatchesKey(const ColourKey& key);

    bool WriteGuarded(WriteState& state);
    bool WriteImage(WriteState& state);
    void WritePaletteChunks(WriteState& state);
    void WriteBackground(WriteState& state);
    void ChooseStrategy(WriteState& state);
    size_t TrialSize(WriteState& state, const long* rows, int strategy);
    bool TrialGuarded(WriteState& state, TrialState& trial, const long* rows, int strategy);
    void WriteRows(WriteState& state);
    const BYTE* RowToWrite(WriteState& state, long y);
    void FillRgbaRow(BYTE* out, long row);
    DWORD UsedPaletteEntries();
    void MoveTransparentEntryFirst();

    static void ErrorCallback(struct png_struct_def* png, const char* message);

    bool m_headerAlpha = false;  // what ReadHeader found: the decoded image would get an alpha plane
};
