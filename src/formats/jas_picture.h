// What the readers and writers of the JPEG-2000 family (JP2, JPEG 2000 code streams, PGX, PNM
// and Sun raster) exchange with LmImageJAS: a decoded picture as components of integer samples,
// and the one or three 8-bit components the writers store. Private to the codec.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lmfile.h"

namespace lm::jas {

// One component (channel) of a decoded picture. A component may be smaller than the picture
// when the file sub-samples it.
struct Component {
    DWORD width = 0;
    DWORD height = 0;
    int precision = 8;  // bits per sample
    bool isSigned = false;
    // width x height, top row first; null after a header read and for rows the stream gives.
    const int32_t* samples = nullptr;
};

struct Picture {
    DWORD format = 0;  // LMIMAGE_FORMAT_JP2 ... LMIMAGE_FORMAT_RAS
    std::vector<Component> components;
    std::vector<std::vector<int32_t>> planes;  // the samples of the project's own readers
    // Set when the file stores 8-bit samples as the image keeps them (binary PNM of maxval 255):
    // the reader leaves them in the stream and the image takes them a row at a time, so that
    // no copy of the whole picture is made. Fills row with the next row's samples, the
    // components of a pixel together, top row first; false with the reason when the data ends.
    std::function<bool(BYTE* row, std::string& error)> readRow;
    std::shared_ptr<void> decoderOwned;  // keeps a library's samples alive
    bool refusedForSize = false;  // the reader's error is the size guard's text, shown as it is

    // Appends a component with samples of its own (none when headerOnly) and returns them.
    int32_t* AddComponent(DWORD width, DWORD height, int precision, bool isSigned, bool headerOnly);
    // Describes count 8-bit components of width x height whose rows readRow gives.
    void AddRowComponents(DWORD width, DWORD height, int count);
};

// The samples a writer stores: one grey or three red, green, blue 8-bit components, interleaved,
// top row first. They are made on demand, a few rows at a time, so that writing a large picture
// never holds a second copy of it.
struct EightBitPicture {
    DWORD width = 0;
    DWORD height = 0;
    int components = 1;
    bool bilevel = false;  // made from a 1-bit image: every sample is 0 or 255
    // Fills out with count rows from row first on, each RowSamples() bytes, one after another.
    std::function<void(DWORD first, DWORD count, BYTE* out)> fillRows;

    size_t RowSamples() const { return size_t{width} * static_cast<size_t>(components); }
};

// Copies pixels of three bytes from in to out with the first and third byte of each exchanged
// (blue, green, red to red, green, blue and back). in and out do not overlap.
void SwapFirstAndThird(const BYTE* in, BYTE* out, size_t pixels);

// Hands the picture's rows to use in blocks of consecutive rows (rows: count rows of
// RowSamples() bytes, first: the top one's number), one buffer serving every block; stops at the
// first block use refuses and tells whether all were taken.
bool ForEachRowBlock(const EightBitPicture& picture,
                     const std::function<bool(const BYTE* rows, DWORD first, DWORD count)>& use);
// Writes the samples as they are, a block at a time; false when the stream takes fewer bytes.
bool WriteSamples(LmFile* stream, const EightBitPicture& picture);

// Readers: fill picture from the stream (no samples when headerOnly); false with the reason.
bool ReadPnm(LmFile* stream, bool headerOnly, Picture& picture, std::string& error);
bool ReadPgx(LmFile* stream, bool headerOnly, Picture& picture, std::string& error);
bool ReadSunRaster(LmFile* stream, bool headerOnly, Picture& picture, std::string& error);
// picture.format says whether a JP2 file or a bare code stream is read.
bool ReadJpeg2000(LmFile* stream, bool headerOnly, Picture& picture, std::string& error);

// Writers; false with the reason.
bool WritePnm(LmFile* stream, const EightBitPicture& picture, std::string& error);
bool WritePgx(LmFile* stream, const EightBitPicture& picture, std::string& error);
bool WriteSunRaster(LmFile* stream, const EightBitPicture& picture, std::string& error);
// rate: the compressed size as a fraction of the raw size; 1 or more stores the picture losslessly.
bool WriteJpeg2000(LmFile* stream, const EightBitPicture& picture, DWORD format, double rate, std::string& error);

// The checks every reader makes before it allocates for a component: the pixel limit, and
// whether storedBytes (what the stream still holds) can decode to decodedBytes at maxRatio.
bool AcceptComponentSize(Picture& picture, uint64_t storedBytes, uint64_t width, uint64_t height, uint64_t decodedBytes, uint64_t maxRatio,
                         std::string& error);

}  // namespace lm::jas
