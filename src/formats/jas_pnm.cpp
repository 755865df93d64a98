// PNM (portable bitmap, grey map and pixmap, P1 to P6) for the JPEG-2000 family codec: the text
// header with its comments, ASCII and binary samples of one or two bytes, and the writer, which
// stores bilevel pictures as P4, grey ones as P5 and colour ones as P6.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <memory>

#include "formats/jas_byte_reader.h"
#include "formats/jas_picture.h"
#include "lmimage.h"

namespace lm::jas {

namespace {

constexpr uint64_t kMaxDimension = 0x7FFFFFFF;
constexpr uint64_t kMaxMaxval = 65535;

struct PnmHeader {
    int kind = 0;  // the digit after 'P'
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t maxval = 1;
    int components = 1;
    bool ascii = false;
    bool bilevel = false;
};

bool ReadPnmHeader(ByteReader& reader, PnmHeader& header, std::string& error)
{
    if (reader.Get() != 'P') return error = "not a PNM file", false;
    header.kind = reader.Get() - '0';
    if (header.kind < 1 || header.kind > 6) return error = "not a PNM file", false;
    header.ascii = header.kind <= 3;
    header.bilevel = header.kind == 1 || header.kind == 4;
    header.components = header.kind == 3 || header.kind == 6 ? 3 : 1;
    if (!reader.ReadNumber(kMaxDimension, header.width, true) || !reader.ReadNumber(kMaxDimension, header.height, true))
        return error = "PNM width or height missing or too large", false;
    if (header.width == 0 || header.height == 0) return error = "PNM image of zero width or height", false;
    if (!header.bilevel) {
        if (!reader.ReadNumber(kMaxMaxval, header.maxval, true) || header.maxval == 0)
            return error = "PNM maxval missing or outside 1 to 65535", false;
    }
    // Exactly one white-space byte separates the header from binary samples.
    const int separator = reader.Get();
    if (separator != ' ' && separator != '\t' && separator != '\n' && separator != '\r')
        return error = "PNM header not followed by white space", false;
    return true;
}

// Maps the samples of maxval onto the full range of the component's precision, so that a
// maxval such as 100 still gives white at its top.
class SampleScale {
public:
    explicit SampleScale(uint64_t maxval)
        : m_maxval(maxval), m_top((uint64_t{1} << std::bit_width(maxval)) - 1)
    {
    }
    int Precision() const { return std::bit_width(m_maxval); }
    int32_t operator()(uint64_t value) const
    {
        value = std::min(value, m_maxval);
        return static_cast<int32_t>(m_top == m_maxval ? value : (value * m_top + m_maxval / 2) / m_maxval);
    }

private:
    uint64_t m_maxval;
    uint64_t m_top;
};

bool ReadAsciiSamples(ByteReader& reader, const PnmHeader& header, const std::vector<int32_t*>& planes,
                      std::string& error)
{
    const SampleScale scale(header.maxval);
    const uint64_t pixels = header.width * header.height;
    for (uint64_t i = 0; i < pixels; i++) {
        for (int32_t* plane : planes) {
            uint64_t value = 0;
            if (header.bilevel) {
                // Bits may follow each other without white space.
                reader.SkipSpace(true);
                const int c = reader.Get();
                if (c != '0' && c != '1') return error = "PNM sample is not a number", false;
                value = c == '0';  // 1 is black
            } else if (!reader.ReadNumber(UINT64_MAX / 65536, value, true)) {
                return error = reader.Peek() < 0 ? "PNM data ends early" : "PNM sample is not a number", false;
            }
            plane[i] = scale(value);
        }
    }
    return true;
}

bool ReadBinarySamples(ByteReader& reader, const PnmHeader& header, const std::vector<int32_t*>& planes,
                       std::string& error)
{
    const int sampleBytes = header.maxval > 255 ? 2 : 1;
    const size_t width = header.width;
    const size_t rowBytes = header.bilevel ? (width + 7) / 8 : width * planes.size() * sampleBytes;
    std::vector<BYTE> row(rowBytes);
    std::array<int32_t, 256> byteScale{};
    const SampleScale scale(header.maxval);
    for (int v = 0; v < 256; v++) byteScale[v] = scale(v);

    for (size_t y = 0; y < header.height; y++) {
        if (!reader.ReadExact(row.data(), rowBytes)) return error = "PNM data ends early", false;
        const size_t start = y * width;
        if (header.bilevel) {
            for (size_t x = 0; x < width; x++) planes[0][start + x] = ((row[x / 8] >> (7 - x % 8)) & 1) == 0;
            continue;
        }
        const BYTE* in = row.data();
        for (size_t x = 0; x < width; x++) {
            for (int32_t* plane : planes) {
                plane[start + x] = sampleBytes == 1 ? byteScale[in[0]] : scale(uint64_t{in[0]} << 8 | in[1]);
                in += sampleBytes;
            }
        }
    }
    return true;
}

// One bit per pixel, 1 for black, rows padded to whole bytes.
bool WriteBitRows(LmFile* stream, const EightBitPicture& picture)
{
    const size_t rowBytes = (size_t{picture.width} + 7) / 8;
    std::vector<BYTE> packed;
    return ForEachRowBlock(picture, [&](const BYTE* rows, DWORD, DWORD count) {
        packed.assign(rowBytes * count, 0);
        for (size_t y = 0; y < count; y++) {
            const BYTE* in = rows + y * picture.width;
            BYTE* out = packed.data() + y * rowBytes;
            for (size_t x = 0; x < picture.width; x++)
                if (in[x] < 128) out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
        return stream->Write(packed.data(), 1, packed.size()) == packed.size();
    });
}

}  // namespace

bool ReadPnm(LmFile* stream, bool headerOnly, Picture& picture, std::string& error)
{
    ByteReader reader(stream);
    PnmHeader header;
    if (!ReadPnmHeader(reader, header, error)) return false;

    // ASCII samples take at least one byte each, binary ones at least one bit.
    const uint64_t samples = header.width * header.height * static_cast<uint64_t>(header.components);
    const uint64_t ratio = header.ascii ? 1 : header.bilevel ? 8 : 1;
    if (!headerOnly && !AcceptComponentSize(picture, reader.BytesLeft(), header.width, header.height, samples, ratio, error)) return false;

    // The common case, binary samples of maxval 255, is left in the stream for the image to read
    // row by row straight into place.
    if (!header.ascii && header.maxval == 255) {
        picture.AddRowComponents(static_cast<DWORD>(header.width), static_cast<DWORD>(header.height), header.components);
        if (headerOnly) return true;
        const size_t rowBytes = static_cast<size_t>(header.width) * static_cast<size_t>(header.components);
        picture.readRow = [rows = std::make_shared<ByteReader>(std::move(reader)), rowBytes](BYTE* row, std::string& reason) {
            return rows->ReadExact(row, rowBytes) || (reason = "PNM data ends early", false);
        };
        return true;
    }

    const int precision = header.bilevel ? 1 : SampleScale(header.maxval).Precision();
    std::vector<int32_t*> planes;
    for (int c = 0; c < header.components; c++)
        planes.push_back(picture.AddComponent(static_cast<DWORD>(header.width), static_cast<DWORD>(header.height),
                                              precision, false, headerOnly));
    if (headerOnly) return true;
    return header.ascii ? ReadAsciiSamples(reader, header, planes, error)
                        : ReadBinarySamples(reader, header, planes, error);
}

bool WritePnm(LmFile* stream, const EightBitPicture& picture, std::string& error)
{
    char header[64];
    const int kind = picture.bilevel ? 4 : picture.components == 1 ? 5 : 6;
    const int length = std::snprintf(header, sizeof(header), picture.bilevel ? "P%d\n%u %u\n" : "P%d\n%u %u\n255\n",
                                     kind, static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height));
    const bool written = stream->Write(header, 1, length) == static_cast<size_t>(length) &&
                         (picture.bilevel ? WriteBitRows(stream, picture) : WriteSamples(stream, picture));
    if (!written) error = "cannot write the PNM file";
    return written;
}

}  // namespace lm::jas
