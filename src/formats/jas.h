// LmImageJAS: the codec of the JPEG-2000 family, format ids 11 to 15: JP2 files and JPEG 2000
// code streams (through OpenJPEG), PGX, PNM and Sun raster (read and written by the project's own
// code). Reading recognises the five formats by content; three components of one size and
// precision give a 24-bit image, any other picture one grey frame per component. Writing stores
// one grey or three red, green, blue components of 8 bits.
#pragma once

#include "lmimage.h"

struct LmCodecFailure;

#include <vector>

namespace lm::jas {
struct Component;
struct EightBitPicture;
struct Picture;
}  // namespace lm::jas

class LmImageJAS : public LmImage {
public:
    LmImageJAS() : LmImage(LMIMAGE_FORMAT_UNKNOWN) {}

    // Reads a JP2, JPEG 2000 code stream, PGX, PNM or Sun raster picture, whichever the content
    // shows; type (11 to 15, or 0 while detecting) does not restrict it. The image gets the id
    // of the format found. A picture that is not three matching components is a set of grey
    // frames: GetFrame() picks one, GetNumFrames() tells how many there are ("wrong frame!" for
    // one outside them). False with the reason in GetLastError().
    bool Decode(LmFile* stream, DWORD type);
    // Tells what Decode would give, decoding no pixels.
    bool ReadHeader(LmFile* stream, HeaderInfo& header);
    // Writes the image in format type (11 to 15): grey palette images as one component of their
    // grey levels, the others as red, green and blue. The JPEG quality is the compressed size of
    // JP2 and code streams in percent of the raw size. False with the reason in GetLastError().
    bool Encode(LmFile* stream, DWORD type);
    using LmImage::Decode;
    using LmImage::Encode;
    using LmImage::ReadHeader;

    // The codec's row entries in the format table.
    static bool DecodeEntry(LmImage& caller, LmFile* stream, DWORD type, LmCodecFailure& failure);
    static bool HeaderEntry(LmImage& caller, LmFile* stream, DWORD type, HeaderInfo& header, LmCodecFailure& failure);
    static bool EncodeEntry(LmImage& caller, LmFile* stream, DWORD type, LmCodecFailure& failure);

private:
    bool ReadPicture(LmFile* stream, bool headerOnly, lm::jas::Picture& picture);
    // The component GetFrame() names among the frames, which it counts; null for "wrong frame!".
    const lm::jas::Component* ChooseFrame(const std::vector<lm::jas::Component>& components);
    bool BuildTrueColour(const std::vector<lm::jas::Component>& components, DWORD format);
    // Builds the image from the rows the reader left in the stream (picture.readRow).
    bool BuildFromRows(const lm::jas::Picture& picture);
    bool BuildGreyFrame(const lm::jas::Component& component, DWORD format);
    bool HasGreyPalette();
    // The image as the writers store it; its rows are made when a writer asks for them.
    lm::jas::EightBitPicture EightBitSamples();
    void FillEightBitRows(DWORD first, DWORD count, BYTE* out);
    bool Fail(const char* text);
};
