// Sun raster for the JPEG-2000 family codec: the 32-byte big-endian header, colour maps, 1-, 8-,
// 24- and 32-bit pixels in blue-green-red or red-green-blue order, and the byte-encoded
// (run-length) form, whose runs are cut at the end of the picture. Written as 8-bit grey or
// 24-bit colour without compression.
#include <algorithm>
#include <array>
#include <cstring>

#include "formats/jas_byte_reader.h"
#include "formats/jas_picture.h"

namespace lm::jas {

namespace {

constexpr DWORD kMagic = 0x59A66A95;
// Eight big-endian words: magic, width, height, depth, length, type, map type and map length, in
// the order ReadRasHeader reads and WriteSunRaster writes them.
constexpr size_t kHeaderSize = 32;
constexpr DWORD kMaxDimension = 0x7FFFFFFF;
enum RasterType : DWORD { RT_OLD = 0, RT_STANDARD = 1, RT_BYTE_ENCODED = 2, RT_FORMAT_RGB = 3 };
enum MapType : DWORD { RMT_NONE = 0, RMT_EQUAL_RGB = 1, RMT_RAW = 2 };
// In byte-encoded data this byte starts a run: 0x80 0 is one literal 0x80, and 0x80 n v is n + 1
// copies of v.
constexpr BYTE kRunEscape = 0x80;
// A run of three bytes stands for at most 256 bytes.
constexpr uint64_t kMaxRunRatio = 86;
constexpr char kMapPastEnd[] = "Sun raster colour map is longer than the file";
constexpr char kDataPastEnd[] = "Sun raster data ends early";

struct RasHeader {
    DWORD width;
    DWORD height;
    DWORD depth;
    DWORD length;
    DWORD type;
    DWORD mapType;
    DWORD mapLength;
};

// Most significant byte first: bytes 00 00 01 00 give 256.
DWORD Be32(const BYTE* p) { return DWORD{p[0]} << 24 | DWORD{p[1]} << 16 | DWORD{p[2]} << 8 | p[3]; }

// The inverse of Be32: 256 is stored as 00 00 01 00.
void PutBe32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; i++) p[i] = static_cast<BYTE>(v >> (24 - 8 * i));
}

bool ReadRasHeader(ByteReader& reader, RasHeader& header, std::string& error)
{
    std::array<BYTE, kHeaderSize> raw{};
    // A file shorter than 32 bytes fails with the same message as a wrong magic.
    if (!reader.ReadExact(raw.data(), raw.size()) || Be32(raw.data()) != kMagic) return error = "not a Sun raster file", false;
    header = {Be32(&raw[4]),  Be32(&raw[8]),  Be32(&raw[12]), Be32(&raw[16]),
              Be32(&raw[20]), Be32(&raw[24]), Be32(&raw[28])};
    if (header.width == 0 || header.height == 0 || header.width > kMaxDimension || header.height > kMaxDimension)
        return error = "Sun raster width or height is zero or too large", false;
    if (header.depth != 1 && header.depth != 8 && header.depth != 24 && header.depth != 32)
        return error = "Sun raster depth is not 1, 8, 24 or 32", false;
    if (header.type > RT_FORMAT_RGB) return error = "Sun raster type not supported", false;
    if (header.mapType > RMT_RAW) return error = "Sun raster colour map type not supported", false;
    // An RGB map holds equal thirds of red, green and blue, so its length must divide by 3 and
    // give at most 256 entries, the room ColourMap has; raw maps are only skipped, so their length
    // is not checked here.
    if (header.mapType == RMT_EQUAL_RGB && (header.mapLength % 3 != 0 || header.mapLength > 3 * 256))
        return error = "Sun raster colour map is not 256 or fewer red, green, blue entries", false;
    return true;
}

// The colour map: entries of red, green and blue, or none.
struct ColourMap {
    std::array<std::array<BYTE, 3>, 256> entries{};
    // Entries in use; 0 means no map, and the pixels are then read as grey or direct colour.
    size_t size = 0;
};

bool ReadColourMap(ByteReader& reader, const RasHeader& header, ColourMap& map, std::string& error)
{
    // Checked before reading or skipping, so a declared map longer than the rest of the stream
    // fails at once.
    if (header.mapLength > reader.BytesLeft()) return error = kMapPastEnd, false;
    if (header.mapType != RMT_EQUAL_RGB) {
        // A raw map means nothing to this reader; its bytes are passed over.
        return reader.Skip(header.mapLength) || (error = kMapPastEnd, false);
    }
    // The header check holds RGB maps to 768 bytes, so the map read into raw never exceeds it.
    std::array<BYTE, 3 * 256> raw{};
    if (!reader.ReadExact(raw.data(), header.mapLength)) return error = kMapPastEnd, false;
    map.size = header.mapLength / 3;
    for (size_t i = 0; i < map.size; i++)
        for (size_t channel = 0; channel < 3; channel++) map.entries[i][channel] = raw[channel * map.size + i];
    return true;
}

// Expands byte-encoded data into pixels (the padded rows); runs past the end are cut off.
bool ReadByteEncoded(ByteReader& reader, std::vector<BYTE>& pixels, std::string& error)
{
    size_t filled = 0;
    while (filled < pixels.size()) {
        const int c = reader.Get();
        if (c < 0) return error = kDataPastEnd, false;
        size_t count = 1;
        int value = c;
        // Any other byte is one literal pixel byte; after the escape, count 0 means a literal 0x80
        // and count n means n + 1 copies of the next byte, so 80 02 41 fills three bytes with
        // 0x41.
        if (c == kRunEscape) {
            const int n = reader.Get();
            if (n < 0) return error = kDataPastEnd, false;
            if (n != 0) {
                count = static_cast<size_t>(n) + 1;
                value = reader.Get();
                if (value < 0) return error = kDataPastEnd, false;
            }
        }
        // A run reaching past the padded rows is cut to what remains; bytes after the last one
        // needed are left unread.
        count = std::min(count, pixels.size() - filled);
        std::memset(pixels.data() + filled, value, count);
        filled += count;
    }
    return true;
}

// Turns the padded rows into components: colour-mapped and 24/32-bit pictures give red, green
// and blue, the others one grey component (1-bit: a set bit is black).
void SplitComponents(const RasHeader& header, const ColourMap& map, const std::vector<BYTE>& pixels,
                     const std::vector<int32_t*>& planes)
{
    // Rows are padded to a multiple of 16 bits: width 5 at depth 1 gives 2 bytes, width 3 at depth
    // 24 gives 10, 9 of pixels and 1 of padding.
    const size_t rowBytes = (size_t{header.width} * header.depth + 15) / 16 * 2;
    const size_t bytesPerPixel = header.depth / 8;
    // Only the RGB type stores red first; old, standard and byte-encoded rasters store blue,
    // green, red.
    const bool rgbOrder = header.type == RT_FORMAT_RGB;
    for (size_t y = 0; y < header.height; y++) {
        const BYTE* row = pixels.data() + y * rowBytes;
        for (size_t x = 0; x < header.width; x++) {
            const size_t i = y * header.width + x;
            if (header.depth >= 24) {
                // 32-bit pixels lead with a pad (or alpha) byte.
                const BYTE* p = row + x * bytesPerPixel + (header.depth == 32 ? 1 : 0);
                planes[0][i] = rgbOrder ? p[0] : p[2];
                planes[1][i] = p[1];
                planes[2][i] = rgbOrder ? p[2] : p[0];
                continue;
            }
            // At depth 1 the most significant bit is the leftmost pixel: pixel 9 is bit 6 of byte
            // 1.
            const int index = header.depth == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
            if (map.size == 0) {
                // Without a map, 8-bit values are grey levels and 1-bit ones are inverted, giving
                // 1-bit grey where 0 is black.
                planes[0][i] = header.depth == 8 ? index : 1 - index;
            } else {
                // An index the map does not cover takes entry 0.
                const auto& entry = map.entries[static_cast<size_t>(index) < map.size ? index : 0];
                for (size_t c = 0; c < 3; c++) planes[c][i] = entry[c];
            }
        }
    }
}

// The rows padded to rowBytes; standard rasters store blue, green, red.
bool WriteRasterRows(LmFile* stream, const EightBitPicture& picture, size_t rowBytes)
{
    const size_t rowSamples = picture.RowSamples();
    std::vector<BYTE> padded;
    return ForEachRowBlock(picture, [&](const BYTE* rows, DWORD, DWORD count) {
        // assign zeroes every block, so the pad bytes at the end of each row are written as 0.
        padded.assign(rowBytes * count, 0);
        for (size_t y = 0; y < count; y++) {
            const BYTE* in = rows + y * rowSamples;
            BYTE* out = padded.data() + y * rowBytes;
            // Grey rows are copied as they are; colour rows have their first and third bytes
            // exchanged to give the blue, green, red order of standard rasters.
            if (picture.components == 1)
                std::memcpy(out, in, rowSamples);
            else
                SwapFirstAndThird(in, out, picture.width);
        }
        return stream->Write(padded.data(), 1, padded.size()) == padded.size();
    });
}

}  // namespace

bool ReadSunRaster(LmFile* stream, bool headerOnly, Picture& picture, std::string& error)
{
    ByteReader reader(stream);
    RasHeader header{};
    ColourMap map;
    if (!ReadRasHeader(reader, header, error) || !ReadColourMap(reader, header, map, error)) return false;

    // A map makes even 1- or 8-bit indices three components; at depth 24 or 32 a map is read but
    // SplitComponents does not use it.
    const bool colour = header.depth >= 24 || map.size > 0;
    const int components = colour ? 3 : 1;
    // Precision 1 remains only for 1-bit rasters without a map.
    const int precision = colour || header.depth == 8 ? 8 : 1;
    // The same padding as in SplitComponents, in 64 bits: width 3 at depth 24 and height 2 give 20
    // data bytes.
    const uint64_t rowBytes = (uint64_t{header.width} * header.depth + 15) / 16 * 2;
    const uint64_t dataBytes = rowBytes * header.height;
    // Byte-encoded data may expand up to kMaxRunRatio times, so it passes with fewer stored bytes
    // than the padded rows need; other types must hold them byte for byte.
    const uint64_t maxRatio = header.type == RT_BYTE_ENCODED ? kMaxRunRatio : 1;
    if (!headerOnly && !AcceptComponentSize(picture, reader.BytesLeft(), header.width, header.height, dataBytes, maxRatio, error))
        return false;

    std::vector<int32_t*> planes;
    for (int c = 0; c < components; c++)
        planes.push_back(picture.AddComponent(header.width, header.height, precision, false, headerOnly));
    if (headerOnly) return true;

    // The padded image is held once in full and then split into the components.
    std::vector<BYTE> pixels(dataBytes);
    if (header.type == RT_BYTE_ENCODED) {
        if (!ReadByteEncoded(reader, pixels, error)) return false;
    } else if (!reader.ReadExact(pixels.data(), dataBytes)) {
        return error = kDataPastEnd, false;
    }
    SplitComponents(header, map, pixels, planes);
    return true;
}

bool WriteSunRaster(LmFile* stream, const EightBitPicture& picture, std::string& error)
{
    // Bilevel and grey pictures are written as 8-bit grey, colour ones as 24-bit.
    const DWORD depth = picture.components == 3 ? 24 : 8;
    const size_t rowBytes = (size_t{picture.width} * depth + 15) / 16 * 2;
    const size_t dataBytes = rowBytes * picture.height;
    // The header's length field is 32 bits, so no more data bytes than that can be described.
    if (dataBytes > 0xFFFFFFFFu) return error = "the picture is too large for a Sun raster file", false;

    std::array<BYTE, kHeaderSize> header{};
    // Standard type and no colour map: the rows follow the 32-byte header directly.
    const DWORD fields[] = {kMagic, picture.width, picture.height, depth, static_cast<DWORD>(dataBytes),
                            RT_STANDARD, RMT_NONE, 0};
    for (size_t i = 0; i < std::size(fields); i++) PutBe32(&header[4 * i], fields[i]);
    // The && skips the rows once the header write falls short.
    const bool written = stream->Write(header.data(), 1, header.size()) == header.size() &&
                         WriteRasterRows(stream, picture, rowBytes);
    if (!written) error = "cannot write the Sun raster file";
    return written;
}

}  // namespace lm::jas
