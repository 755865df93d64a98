// Buffered reading of the small formats of the JPEG-2000 family (PNM, PGX, Sun raster): bytes,
// the decimal numbers of their text headers and samples, and blocks of pixel data, every read
// bounded by the stream.
#pragma once

#include <cstdint>
#include <vector>

#include "lmfile.h"

namespace lm::jas {

class ByteReader {
public:
    explicit ByteReader(LmFile* stream);

    // The next byte, or -1 at the end of the stream.
    int Get();
    int Peek();
    // Reads exactly count bytes; false when the stream ends first.
    bool ReadExact(BYTE* destination, uint64_t count);
    bool Skip(uint64_t count);
    // Bytes not yet read, counting those already buffered; UINT64_MAX when the stream cannot tell.
    uint64_t BytesLeft();
    // Skips white space and, when comments is set, '#' comments to the end of their line.
    void SkipSpace(bool comments);
    // Reads a decimal number after white space (and comments); false when there is none or it
    // exceeds limit.
    bool ReadNumber(uint64_t limit, uint64_t& value, bool comments);

private:
    bool Fill();

    LmFile* m_stream;
    std::vector<BYTE> m_buffer;
    size_t m_position = 0;
    size_t m_end = 0;
};

}  // namespace lm::jas
