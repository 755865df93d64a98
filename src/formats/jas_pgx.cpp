// PGX, the one-component test format of JPEG 2000, for the JPEG-2000 family codec: a text line
// "PG <byte order> <sign> <precision> <width> <height>" followed by samples of one or two bytes,
// in either byte order, signed or not. Written as unsigned 8-bit grey.
#include <cstdio>

#include "formats/jas_byte_reader.h"
#include "formats/jas_picture.h"

namespace lm::jas {

namespace {

// Widths and heights above this are refused by ReadNumber, which keeps width times height times
// two bytes well inside 64 bits.
constexpr uint64_t kMaxDimension = 0x7FFFFFFF;
constexpr uint64_t kMaxPrecision = 16;

struct PgxHeader {
    bool bigEndian = true;
    bool isSigned = false;
    uint64_t precision = 8;
    uint64_t width = 0;
    uint64_t height = 0;
};

// Parses "PG", the byte order (ML puts the most significant byte first, LM the least), an optional
// sign where only '-' makes the samples signed, then precision, width and height; "PG LM - 12 3 2"
// gives little-endian signed 12-bit samples, 3 x 2.
bool ReadPgxHeader(ByteReader& reader, PgxHeader& header, std::string& error)
{
    if (reader.Get() != 'P' || reader.Get() != 'G') return error = "not a PGX file", false;
    reader.SkipSpace(false);
    const int first = reader.Get();
    const int second = reader.Get();
    if (first == 'M' && second == 'L') {
        header.bigEndian = true;
    } else if (first == 'L' && second == 'M') {
        header.bigEndian = false;
    } else {
        return error = "PGX byte order is neither ML nor LM", false;
    }
    reader.SkipSpace(false);
    if (reader.Peek() == '+' || reader.Peek() == '-') header.isSigned = reader.Get() == '-';
    // Precision 0 is refused along with anything above 16, so SampleOf only ever sees one or two
    // bytes per sample.
    if (!reader.ReadNumber(kMaxPrecision, header.precision, false) || header.precision == 0)
        return error = "PGX precision outside 1 to 16", false;
    if (!reader.ReadNumber(kMaxDimension, header.width, false) || !reader.ReadNumber(kMaxDimension, header.height, false))
        return error = "PGX width or height missing or too large", false;
    if (header.width == 0 || header.height == 0) return error = "PGX image of zero width or height", false;
    // Exactly one white-space byte ends the header and the samples start right after it, so a
    // first sample byte whose value is white space is not swallowed.
    const int separator = reader.Get();
    if (separator != ' ' && separator != '\n' && separator != '\r' && separator != '\t')
        return error = "PGX header not followed by white space", false;
    return true;
}

// One byte up to 8 bits, otherwise two in the header's order; signed samples are two's complement,
// so byte 0xFF gives -1 when signed and 255 when not, and bytes 01 02 give 258 in ML order and 513
// in LM order.
int32_t SampleOf(const BYTE* in, const PgxHeader& header)
{
    if (header.precision <= 8) return header.isSigned ? static_cast<int8_t>(in[0]) : in[0];
    const uint16_t raw = static_cast<uint16_t>(header.bigEndian ? in[0] << 8 | in[1] : in[1] << 8 | in[0]);
    return header.isSigned ? static_cast<int16_t>(raw) : raw;
}

}  // namespace

bool ReadPgx(LmFile* stream, bool headerOnly, Picture& picture, std::string& error)
{
    ByteReader reader(stream);
    PgxHeader header;
    if (!ReadPgxHeader(reader, header, error)) return false;
    const uint64_t sampleBytes = header.precision <= 8 ? 1 : 2;
    // Raw samples stand one to one for the decoded bytes, hence ratio 1: a 100 x 100 image of
    // 16-bit samples needs 20000 bytes left in the stream.
    if (!headerOnly && !AcceptComponentSize(picture, reader.BytesLeft(), header.width, header.height,
                                            header.width * header.height * sampleBytes, 1, error))
        return false;
    int32_t* samples = picture.AddComponent(static_cast<DWORD>(header.width), static_cast<DWORD>(header.height),
                                            static_cast<int>(header.precision), header.isSigned, headerOnly);
    if (headerOnly) return true;

    // One row buffer serves every row; samples advances through the component row by row, top row
    // first, until all width x height values are written.
    std::vector<BYTE> row(header.width * sampleBytes);
    for (uint64_t y = 0; y < header.height; y++) {
        if (!reader.ReadExact(row.data(), row.size())) return error = "PGX data ends early", false;
        for (uint64_t x = 0; x < header.width; x++) *samples++ = SampleOf(row.data() + x * sampleBytes, header);
    }
    return true;
}

bool WritePgx(LmFile* stream, const EightBitPicture& picture, std::string& error)
{
    char header[64];
    // With one-byte samples the byte order token changes nothing; "+ 8" declares them unsigned
    // 8-bit. Two numbers of at most ten digits fit in the 64 bytes.
    const int length = std::snprintf(header, sizeof(header), "PG ML + 8 %u %u\n", static_cast<unsigned>(picture.width),
                                     static_cast<unsigned>(picture.height));
    // The && skips the samples once the header write falls short.
    const bool written = stream->Write(header, 1, length) == static_cast<size_t>(length) &&
                         WriteSamples(stream, picture);
    if (!written) error = "cannot write the PGX file";
    return written;
}

}  // namespace lm::jas
