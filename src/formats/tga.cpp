// The TGA codec: the 18-byte header, the colour map in each of its entry sizes, raw and
// run-length pixels (packets run on from one row into the next), the four origins, and the
// writer's uncompressed layouts.
#include "formats/tga.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/byte_order.h"
#include "formats/byte_reader.h"
#include "formats/decode_guard.h"

namespace {

constexpr size_t kHeaderSize = 18;
constexpr BYTE kRightToLeft = 0x10;
constexpr BYTE kTopToBottom = 0x20;
constexpr BYTE kRunLengthTypes = 8;  // added to the type of uncompressed data
constexpr BYTE kColourMapped = 1, kTrueColour = 2, kGrey = 3;
constexpr BYTE kAlphaBits = 8;  // the descriptor's count of attribute bits of a 32-bit pixel
// A packet of 128 copies takes one header byte and one pixel value.
constexpr uint64_t kBestCompression = 128;

// Blue, green and red of a 15- or 16-bit pixel; its top bit is not used.
void WordToBgr(WORD w, BYTE* out)
{
    out[0] = static_cast<BYTE>((w & 0x1F) << 3);
    out[1] = static_cast<BYTE>((w >> 2) & 0xF8);
    out[2] = static_cast<BYTE>((w >> 7) & 0xF8);
}

}  // namespace

struct LmImageTGA::Header {
    BYTE idLength;
    BYTE mapType;
    BYTE type;  // 1, 2 or 3, the run-length bit taken off
    bool runLength;
    WORD mapFirst;
    WORD mapLength;
    BYTE mapEntryBits;
    DWORD width;
    DWORD height;
    BYTE bits;
    BYTE descriptor;

    DWORD PixelBytes() const { return (bits + 7u) / 8; }
};

// The pixel values of the file in order, whether stored raw or as packets; a packet's state
// carries from one row to the next.
class LmImageTGA::Pixels {
public:
    Pixels(LmFile* stream, DWORD bytes, bool runLength) : reader_(stream), bytes_(bytes), runLength_(runLength) {}

    lm::ByteReader& Reader() { return reader_; }

    // The next pixel's stored bytes; false at the end of the stream.
    bool Next(BYTE* value)
    {
        if (!runLength_) return Raw(value);
        if (left_ == 0) {
            const int h = reader_.Get();
            if (h < 0) return false;
            repeat_ = h >= 128;
            left_ = repeat_ ? h - 127u : h + 1u;
            if (repeat_ && !Raw(value_)) return false;
        }
        left_--;
        if (!repeat_) return Raw(value);
        std::memcpy(value, value_, bytes_);
        return true;
    }

    // Whether raw rows can be copied as they stand.
    bool CopiesRows() const { return !runLength_; }

private:
    bool Raw(BYTE* value) { return reader_.Read(value, bytes_) == bytes_; }

    lm::ByteReader reader_;
    DWORD bytes_;
    bool runLength_;
    bool repeat_ = false;
    DWORD left_ = 0;  // pixels of the current packet still to give
    BYTE value_[4] = {};
};

bool LmImageTGA::Fail(const char* text)
{
    SetLastError(text);
    return false;
}

// ---- Reading ----------------------------------------------------------------------------------

bool LmImageTGA::ReadFileHeader(LmFile* stream, Header& header)
{
    BYTE raw[kHeaderSize];
    if (stream->Read(raw, kHeaderSize, 1) != 1) return Fail("Not a TGA");
    header.idLength = raw[0];
    header.mapType = raw[1];
    header.runLength = raw[2] & kRunLengthTypes;
    header.type = static_cast<BYTE>(raw[2] & ~kRunLengthTypes);
    header.mapFirst = lm::Le16(raw + 3);
    header.mapLength = lm::Le16(raw + 5);
    header.mapEntryBits = raw[7];
    header.width = lm::Le16(raw + 12);
    header.height = lm::Le16(raw + 14);
    header.bits = raw[16];
    header.descriptor = raw[17];
    if (raw[2] > 11 || header.type < kColourMapped || header.type > kGrey) return Fail("Unknown TGA image type");
    const BYTE bits = header.bits;
    const bool knownDepth = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
    // An index or a grey level is one byte; colour-mapped data of other depths is not read.
    const bool depthFitsType = header.type == kTrueColour || bits == 8;
    const BYTE entry = header.mapEntryBits;
    const bool knownEntry = entry == 15 || entry == 16 || entry == 24 || entry == 32;
    // A colour-map type other than 0 and 1 is no TGA (a PCX file has its version there), which
    // keeps detection from taking other files for one.
    if (header.width == 0 || header.height == 0 || !knownDepth || !depthFitsType || header.mapLength > 256 ||
        header.mapType > 1 ||
        (header.mapType != 0 && header.mapLength > 0 && !knownEntry)) {
        return Fail("bad TGA header");
    }
    return true;
}

bool LmImageTGA::ReadHeader(LmFile* stream, HeaderInfo& header)
{
    Header file{};
    if (!stream || !ReadFileHeader(stream, file)) return false;
    header = {LMIMAGE_FORMAT_TGA, file.width, file.height, static_cast<WORD>(file.bits == 8 ? 8 : 24), 1,
              file.bits == 32, GetTransIndex(), GetXDPI(), GetYDPI()};
    return true;
}

bool LmImageTGA::Decode(LmFile* stream)
{
    if (!stream) return false;
    Header header{};
    if (!ReadFileHeader(stream, header) || !CreateFromHeader(stream, header)) return false;
    if (info.nEscape) return Fail("Cancelled");
    Pixels pixels(stream, header.PixelBytes(), header.runLength);
    BYTE skipped[255];
    if (pixels.Reader().Read(skipped, header.idLength) != header.idLength) return Fail("corrupted TGA");
    if (!ReadColourMap(pixels, header) || !ReadRows(pixels, header)) return false;
    if (header.descriptor & kRightToLeft) Mirror();
    return true;
}

bool LmImageTGA::CreateFromHeader(LmFile* stream, const Header& header)
{
    if (const char* refusal = lm::DecodeSizeRefusal(header.width, header.height)) return Fail(refusal);
    const uint64_t declared = uint64_t{header.width} * header.height * header.PixelBytes();
    if (!lm::StoredDataCanHold(lm::BytesLeft(stream), declared, header.runLength ? kBestCompression : 1)) {
        return Fail("TGA file too short for its dimensions");
    }
    if (!Create(header.width, header.height, header.bits, LMIMAGE_FORMAT_TGA)) return Fail("TGA Create failed");
    if (header.bits == 32) AlphaCreate();
    if (header.bits == 32 && !AlphaIsValid()) return Fail("TGA Create failed");
    return true;
}

// The map's entries, in any of its entry sizes, become the palette from its first index on;
// grey images get the grey palette whatever map they carry.
bool LmImageTGA::ReadColourMap(Pixels& pixels, const Header& header)
{
    if (header.mapType != 0 && header.mapLength > 0) {
        const DWORD entryBytes = (header.mapEntryBits + 7u) / 8;
        std::vector<BYTE> map(size_t{header.mapLength} * entryBytes);
        if (pixels.Reader().Read(map.data(), map.size()) != map.size()) return Fail("corrupted TGA");
        for (DWORD i = 0; i < header.mapLength && IsIndexed(); i++) {
            const DWORD index = header.mapFirst + i;
            if (index >= GetNumColors()) break;
            BYTE bgr[3];
            const BYTE* entry = map.data() + i * entryBytes;
            if (entryBytes == 2) {
                WordToBgr(lm::Le16(entry), bgr);
            } else {
                std::memcpy(bgr, entry, 3);
            }
            SetPaletteColor(static_cast<BYTE>(index), bgr[2], bgr[1], bgr[0]);
        }
    }
    if (header.type == kGrey) SetGrayPalette();
    return true;
}

bool LmImageTGA::ReadRows(Pixels& pixels, const Header& header)
{
    const bool topDown = header.descriptor & kTopToBottom;
    const DWORD width = header.width;
    const DWORD pixelBytes = header.PixelBytes();
    const bool copies = pixels.CopiesRows() && (pixelBytes == 1 || pixelBytes == 3);
    for (DWORD y = 0; y < header.height; y++) {
        if (info.nEscape) return Fail("Cancelled");
        if (pixels.Reader().AtEnd()) return Fail("corrupted TGA");
        const DWORD row = topDown ? header.height - 1 - y : y;
        BYTE* out = GetBits(row);
        if (copies) {
            pixels.Reader().Read(out, size_t{width} * pixelBytes);
            continue;
        }
        BYTE* alpha = header.bits == 32 ? AlphaGetPointer(0, static_cast<long>(row)) : nullptr;
        BYTE value[4];
        for (DWORD x = 0; x < width && pixels.Next(value); x++) {
            switch (pixelBytes) {
            case 1: out[x] = value[0]; break;
            case 2: WordToBgr(lm::Le16(value), out + 3 * x); break;
            default:
                std::memcpy(out + 3 * x, value, 3);
                if (alpha) alpha[x] = value[3];
            }
        }
    }
    return true;
}

// ---- Writing ----------------------------------------------------------------------------------

bool LmImageTGA::Encode(LmFile* stream)
{
    if (EncodeSafeCheck(stream)) return false;
    if (GetBpp() < 8) return Fail("Bit depth must be 8 or 24");
    if (GetWidth() > 0xFFFF || GetHeight() > 0xFFFF) return Fail("Image too large for TGA");
    const bool indexed = GetBpp() == 8;
    const DWORD fileBits = indexed ? 8 : (AlphaIsValid() ? 32 : 24);

    BYTE header[kHeaderSize] = {0, static_cast<BYTE>(indexed ? 1 : 0), indexed ? kColourMapped : kTrueColour};
    lm::PutLe16(header + 5, indexed ? 256 : 0);
    header[7] = indexed ? 24 : 0;
    lm::PutLe16(header + 12, static_cast<WORD>(GetWidth()));
    lm::PutLe16(header + 14, static_cast<WORD>(GetHeight()));
    header[16] = static_cast<BYTE>(fileBits);
    header[17] = fileBits == 32 ? kAlphaBits : 0;
    bool written = stream->Write(header, 1, kHeaderSize) == kHeaderSize;
    if (written && indexed) {
        BYTE map[256 * 3] = {};
        for (DWORD i = 0; i < GetNumColors(); i++) {
            const RGBQUAD c = GetPaletteColor(static_cast<BYTE>(i));
            map[3 * i] = c.rgbBlue;
            map[3 * i + 1] = c.rgbGreen;
            map[3 * i + 2] = c.rgbRed;
        }
        written = stream->Write(map, 1, sizeof(map)) == sizeof(map);
    }
    return (written && WriteRows(stream, fileBits)) || Fail("Error writing TGA file");
}

// Rows from the bottom, as the descriptor 0 says; alpha scaled by the image's alpha maximum.
bool LmImageTGA::WriteRows(LmFile* stream, DWORD fileBits)
{
    const size_t width = GetWidth();
    const size_t rowBytes = width * fileBits / 8;
    std::vector<BYTE> line(fileBits == 32 ? rowBytes : 0);
    const DWORD alphaMax = AlphaGetMax();
    for (DWORD row = 0; row < GetHeight(); row++) {
        const BYTE* pixels = GetBits(row);
        if (fileBits == 32) {
            const BYTE* alpha = AlphaGetPointer(0, static_cast<long>(row));
            for (size_t x = 0; x < width; x++) {
                std::memcpy(&line[4 * x], pixels + 3 * x, 3);
                line[4 * x + 3] = static_cast<BYTE>(alpha[x] * alphaMax / 255);
            }
            pixels = line.data();
        }
        if (stream->Write(pixels, 1, rowBytes) != rowBytes) return false;
    }
    return true;
}
