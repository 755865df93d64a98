// The PCX codec: the 128-byte header, the one run-length stream that runs across rows and planes,
// the palettes (header map, trailing 256 colours, black and white), the row layouts, and the
// writer with its runs of at most 63 bytes.
#include "formats/pcx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/byte_order.h"
#include "formats/byte_reader.h"
#include "formats/decode_guard.h"
#include "image/lmimage_internal.h"

namespace {

constexpr size_t kHeaderSize = 128;
constexpr BYTE kManufacturer = 10;
constexpr BYTE kRunLength = 1;
constexpr BYTE kVersion = 5;
constexpr BYTE kPaletteSignature = 12;
// One signature byte followed by 256 red, green, blue triples: 769 bytes.
constexpr size_t kTrailingPaletteBytes = 1 + 256 * 3;
constexpr BYTE kRunFlag = 0xC0;  // a byte with both high bits set is a repeat count
// Also the mask for the count in a run byte's low six bits.
constexpr int kLongestRun = 63;
// Two stored bytes give at most 63 decoded ones.
constexpr uint64_t kBestCompression = 32;

}  // namespace

// raw keeps the whole 128 bytes because ReadPalette reads the 16-colour map at offsets 16 to 63.
// bitsPerPixel and bytesPerLine count one plane.
struct LmImagePCX::Header {
    BYTE raw[kHeaderSize];
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;  // per plane
    DWORD planes;
    DWORD bytesPerLine;  // per plane

    bool IsTrueColour() const { return bitsPerPixel == 8 && (planes == 3 || planes == 4); }
    bool HasTrailingPalette() const { return bitsPerPixel == 8 && planes == 1; }
    // The depth of the decoded image: planes of 1 bit make an index of up to 4 bits.
    WORD DecodedDepth() const
    {
        // One plane of 1, 4 or 8 bits keeps its depth, and one plane of 2 bits becomes 4. Any
        // planar 1-bit layout becomes 4, so 3 planes of 1 bit make indices 0 to 7. True colour is
        // 24, with alpha kept apart.
        if (IsTrueColour()) return 24;
        if (planes > 1) return 4;
        return bitsPerPixel == 2 ? 4 : static_cast<WORD>(bitsPerPixel);
    }
    // Widened to 64 bits so that multiplying by the height cannot overflow.
    uint64_t BytesPerRow() const { return uint64_t{planes} * bytesPerLine; }
};

// The decoder's side of the run-length stream: bytes come out in order whatever rows and planes
// they belong to, and a run may end in the next row.
class LmImagePCX::Runs {
public:
    // missing_ starts at the image's whole decoded size. repeat_ and value_ keep an unfinished run
    // between Fill calls, so a run ending in the next row continues into the next buffer.
    Runs(LmFile* stream, uint64_t total) : reader_(stream), missing_(total) {}

    // Fills count bytes; null on success, else the reason.
    const char* Fill(BYTE* out, size_t count)
    {
        if (count > missing_) return "repeat count spans end of image";
        missing_ -= count;
        while (count > 0) {
            if (repeat_ == 0) {
                const int c = reader_.Get();
                if (c < 0) return "corrupted PCX";
                // A byte below 0xC0 is a literal.
                if (c < kRunFlag) {
                    *out++ = static_cast<BYTE>(c);
                    count--;
                    continue;
                }
                const int value = reader_.Get();
                if (value < 0) return "corrupted PCX";
                // A count of 0 (byte 0xC0) emits nothing, and the loop reads the next byte.
                repeat_ = static_cast<size_t>(c & kLongestRun);
                // count + missing_ is everything still to decode, so with 5 bytes left a run of 8
                // is refused.
                if (repeat_ > count + missing_) return "repeat count spans end of image";
                value_ = static_cast<BYTE>(value);
            }
            const size_t take = std::min(repeat_, count);
            std::memset(out, value_, take);
            out += take;
            count -= take;
            repeat_ -= take;
        }
        return nullptr;
    }

    // Gives ReadPalette the same reader, so reading carries on where run decoding stopped.
    lm::ByteReader& Reader() { return reader_; }

private:
    lm::ByteReader reader_;
    uint64_t missing_;  // decoded bytes the image still needs
    size_t repeat_ = 0;  // copies of value_ still to give
    BYTE value_ = 0;
};

namespace {

// Appends bytes as runs: equal bytes in runs of at most 63, a lone byte below 192 as itself.
void AppendRuns(const BYTE* bytes, size_t count, std::vector<BYTE>& out)
{
    // Runs are made per call, so they never cross a plane or a row. Bytes 5 5 5 200 7 become C3
    // 05, C1 C8, 07, because 200 is at least 0xC0 and needs a run of 1. 100 equal bytes become FF
    // x, then E5 x.
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && run < kLongestRun && bytes[i + run] == bytes[i]) run++;
        if (run > 1 || bytes[i] >= kRunFlag) out.push_back(static_cast<BYTE>(kRunFlag | run));
        out.push_back(bytes[i]);
        i += run;
    }
}

bool IsSupportedLayout(DWORD bitsPerPixel, DWORD planes)
{
    if (planes == 1) return bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8;
    // Several planes mean 1 bit, or 8 bits in 3 or more planes; ReadFileHeader has already capped
    // planes at 4.
    return bitsPerPixel == 1 || (bitsPerPixel == 8 && planes >= 3);
}

}  // namespace

bool LmImagePCX::Fail(const char* text)
{
    // Records the reason and returns false, so callers can return Fail(...) directly.
    SetLastError(text);
    return false;
}

// ---- Reading ----------------------------------------------------------------------------------

bool LmImagePCX::ReadFileHeader(LmFile* stream, Header& header)
{
    BYTE* raw = header.raw;
    if (stream->Read(raw, kHeaderSize, 1) != 1) return Fail("Can't read PCX image");
    if (raw[0] != kManufacturer) return Fail("Error: Not a PCX file");
    if (raw[2] != kRunLength) return Fail("PCX file has unknown encoding scheme");
    header.bitsPerPixel = raw[3];
    header.planes = raw[65];
    // Fields are read from fixed offsets: bits per pixel at 3, bounds at 4 to 11, DPI at 12 to 15,
    // planes at 65 and bytes per line at 66.
    header.bytesPerLine = lm::Le16(raw + 66);
    const int xMin = lm::Le16(raw + 4), yMin = lm::Le16(raw + 6);
    const int xMax = lm::Le16(raw + 8), yMax = lm::Le16(raw + 10);
    if (header.planes > 4) return Fail("Can't handle image with more than 4 planes");
    if (xMax < xMin || yMax < yMin || header.planes == 0) return Fail("Corrupted PCX header");
    // Bounds are inclusive, so xMin 0 and xMax 639 give a width of 640.
    header.width = static_cast<DWORD>(xMax - xMin + 1);
    header.height = static_cast<DWORD>(yMax - yMin + 1);
    if (header.planes > 1 && header.bitsPerPixel > 1 && !header.IsTrueColour()) {
        return Fail("Can't handle more than 1 bit per pixel");
    }
    if (!IsSupportedLayout(header.bitsPerPixel, header.planes)) return Fail("Unsupported PCX bits per pixel");
    // Makes every per-plane read in StoreRow stay inside its plane: 640 pixels at 1 bit need at
    // least 80 bytes per line, and at 8 bits at least 640.
    if (uint64_t{header.bytesPerLine} * 8 < uint64_t{header.width} * header.bitsPerPixel) {
        return Fail("PCX bytes per line too short for the width");
    }
    info.xDPI = lm::Le16(raw + 12);
    info.yDPI = lm::Le16(raw + 14);
    return true;
}

bool LmImagePCX::ReadHeader(LmFile* stream, HeaderInfo& header)
{
    Header file{};
    if (!stream || !ReadFileHeader(stream, file)) return false;
    // Reads only the 128 header bytes. Alpha is reported only for 4-plane true colour, and the
    // transparent index comes from this object.
    header = {LMIMAGE_FORMAT_PCX, file.width, file.height, file.DecodedDepth(), 1, file.IsTrueColour() && file.planes == 4,
              GetTransIndex(), info.xDPI, info.yDPI};
    return true;
}

bool LmImagePCX::Decode(LmFile* stream)
{
    if (!stream) return false;
    Header header{};
    if (!ReadFileHeader(stream, header) || !CreateFromHeader(stream, header)) return false;
    if (info.nEscape) return Fail("Cancelled");
    // Rows must be decoded first because the trailing palette follows the pixel data in the file.
    Runs runs(stream, header.BytesPerRow() * header.height);
    return ReadRows(runs, header) && ReadPalette(stream, runs, header);
}

bool LmImagePCX::CreateFromHeader(LmFile* stream, const Header& header)
{
    if (const char* refusal = lm::DecodeSizeRefusal(header.width, header.height)) return Fail(refusal);
    // Refuses files whose remaining bytes could not produce the decoded size even at the best
    // ratio of 32.
    if (!lm::StoredDataCanHold(lm::BytesLeft(stream), header.BytesPerRow() * header.height, kBestCompression)) {
        return Fail("PCX file too short for its dimensions");
    }
    // The DPI that ReadFileHeader put into info is kept in locals across Create and set back after
    // it.
    const long xDPI = info.xDPI, yDPI = info.yDPI;
    if (!Create(header.width, header.height, header.DecodedDepth(), LMIMAGE_FORMAT_PCX)) return false;
    if (header.planes == 4 && header.IsTrueColour()) AlphaCreate();
    SetXDPI(xDPI);
    SetYDPI(yDPI);
    return true;
}

bool LmImagePCX::ReadRows(Runs& runs, const Header& header)
{
    std::vector<BYTE> planes(header.BytesPerRow());
    for (DWORD i = 0; i < header.height; i++) {
        if (info.nEscape) return Fail("Cancelled");
        if (const char* reason = runs.Fill(planes.data(), planes.size())) return Fail(reason);
        // The first file row is stored in image row height - 1; the writer walks rows in the same
        // order.
        StoreRow(planes.data(), header, header.height - 1 - i);
    }
    return true;
}

void LmImagePCX::StoreRow(const BYTE* planes, const Header& header, DWORD row)
{
    const DWORD width = header.width;
    const size_t line = header.bytesPerLine;
    if (header.IsTrueColour()) {
        BYTE* out = GetBits(row);
        for (DWORD x = 0; x < width; x++) {
            // The file's planes are red, green and blue at offsets 0, line and 2*line; each output
            // pixel is written blue, green, red.
            out[3 * x] = planes[2 * line + x];
            out[3 * x + 1] = planes[line + x];
            out[3 * x + 2] = planes[x];
        }
        if (header.planes == 4) std::memcpy(AlphaGetPointer(0, static_cast<long>(row)), planes + 3 * line, width);
        return;
    }
    if (header.planes == 1) {
        const DWORD bits = header.bitsPerPixel;
        const DWORD perByte = 8 / bits;
        const BYTE mask = static_cast<BYTE>((1u << bits) - 1);
        for (DWORD x = 0; x < width; x++) {
            // Packed pixels are read high bits first: at 2 bits (4 per byte) pixel 5 is in byte 1
            // with shift 8 - 2*2 = 4 and mask 3.
            const DWORD shift = 8 - bits * (x % perByte + 1);
            BlindSetPixelIndex(static_cast<long>(x), static_cast<long>(row),
                               static_cast<BYTE>(planes[x / perByte] >> shift & mask));
        }
        return;
    }
    for (DWORD x = 0; x < width; x++) {
        BYTE index = 0;
        // Bit p of the index comes from plane p, with the most significant bit first: pixel 10
        // reads byte 1 at shift 5.
        for (DWORD p = 0; p < header.planes; p++) index |= static_cast<BYTE>((planes[p * line + x / 8] >> (7 - x % 8) & 1) << p);
        BlindSetPixelIndex(static_cast<long>(x), static_cast<long>(row), index);
    }
}

// The header's 16-colour map, replaced by the trailing 256 colours of an 8-bit single-plane file
// and by black and white for a 1-bit single-plane one.
bool LmImagePCX::ReadPalette(LmFile* stream, Runs& runs, const Header& header)
{
    // True-colour images have no palette to set.
    if (!IsIndexed()) return true;
    BYTE colours[256 * 3] = {};
    // The header map holds 16 entries of 3 bytes each.
    std::memcpy(colours, header.raw + 16, 48);
    if (header.HasTrailingPalette()) {
        BYTE trailing[kTrailingPaletteBytes];
        const size_t got = runs.Reader().Read(trailing, kTrailingPaletteBytes);
        // Some writers leave bytes between the data and the palette; the palette then ends the file.
        const bool signedHere = got == kTrailingPaletteBytes && trailing[0] == kPaletteSignature;
        if (!signedHere) {
            // Falls back to the last 769 bytes of the file, which must also begin with the
            // signature.
            const long size = stream->Size();
            if (size < static_cast<long>(kTrailingPaletteBytes) ||
                !stream->Seek(size - static_cast<long>(kTrailingPaletteBytes), SEEK_SET) ||
                stream->Read(trailing, kTrailingPaletteBytes, 1) != 1 || trailing[0] != kPaletteSignature) {
                return Fail("bad color map signature");
            }
        }
        std::memcpy(colours, trailing + 1, 256 * 3);
    } else if (header.bitsPerPixel == 1 && header.planes == 1) {
        // Entry 1 becomes white; entry 0 keeps the header's first triple.
        std::memset(colours + 3, 255, 3);
    }
    // Only the image's own entries are set, at most 256.
    const DWORD entries = GetNumColors();
    for (DWORD i = 0; i < entries; i++) {
        SetPaletteColor(static_cast<BYTE>(i), colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
    }
    return true;
}

// ---- Writing ----------------------------------------------------------------------------------

bool LmImagePCX::Encode(LmFile* stream)
{
    // EncodeSafeCheck returns true when the image cannot be encoded.
    if (EncodeSafeCheck(stream)) return false;
    // 0x10000 is still allowed because the header stores size - 1 in 16 bits.
    if (GetWidth() > 0x10000 || GetHeight() > 0x10000) return Fail("Image too large for PCX");
    Header header{};
    header.width = GetWidth();
    header.height = GetHeight();
    const WORD bpp = GetBpp();
    header.bitsPerPixel = bpp >= 8 ? 8 : 1;
    // 24-bit images use 8 bits in 3 planes, or 4 with alpha; 8-bit use 8 bits in one plane; 4-bit
    // use 1 bit in 4 planes; 1-bit use 1 bit in one plane.
    header.planes = bpp == 24 ? (AlphaIsValid() ? 4 : 3) : (bpp == 4 ? 4 : 1);
    const DWORD lineBytes = bpp >= 8 ? header.width : (header.width + 7) / 8;
    // Rounds bytes per line up to an even count: 13 pixels at 1 bit give 2 bytes, and 101 at 8
    // bits give 102.
    header.bytesPerLine = lineBytes + (lineBytes & 1);
    if (header.bytesPerLine > 0xFFFF) return Fail("Image too large for PCX");
    if (!WriteHeader(stream, header)) return Fail("cannot write PCX header");
    return WritePixels(stream, header) || Fail("Error writing PCX file");
}

bool LmImagePCX::WriteHeader(LmFile* stream, const Header& header)
{
    // Unset bytes stay zero, so the bounds start at 0,0 and the maxima are size - 1; byte 1 holds
    // kVersion.
    BYTE raw[kHeaderSize] = {kManufacturer, kVersion, kRunLength, static_cast<BYTE>(header.bitsPerPixel)};
    lm::PutLe16(raw + 8, static_cast<WORD>(header.width - 1));
    lm::PutLe16(raw + 10, static_cast<WORD>(header.height - 1));
    lm::PutLe16(raw + 12, static_cast<WORD>(GetXDPI()));
    lm::PutLe16(raw + 14, static_cast<WORD>(GetYDPI()));
    if (GetBpp() == 1) {
        // For 1-bit images, entry 0 stays black from the zeroed buffer and entry 1 is white.
        std::memset(raw + 16 + 3, 255, 3);
    } else if (GetBpp() == 4) {
        for (BYTE i = 0; i < 16; i++) {
            const RGBQUAD c = GetPaletteColor(i);
            raw[16 + 3 * i] = c.rgbRed;
            raw[17 + 3 * i] = c.rgbGreen;
            raw[18 + 3 * i] = c.rgbBlue;
        }
    }
    raw[65] = static_cast<BYTE>(header.planes);
    lm::PutLe16(raw + 66, static_cast<WORD>(header.bytesPerLine));
    lm::PutLe16(raw + 68, header.IsTrueColour() ? 1 : 0);
    return stream->Write(raw, 1, kHeaderSize) == kHeaderSize;
}

bool LmImagePCX::WritePixels(LmFile* stream, const Header& header)
{
    // A 1-bit image whose first colour is the brighter one is written inverted, so that the
    // file's black and white map shows the same picture.
    bool invert = false;
    if (GetBpp() == 1) {
        const RGBQUAD first = GetPaletteColor(0), second = GetPaletteColor(1);
        invert = CompareColors(&first, &second) > 0;
    }
    std::vector<BYTE> planeRow(header.bytesPerLine);
    std::vector<BYTE> out;
    out.reserve(header.BytesPerRow() * 2);
    // Rows go from image row height - 1 downward, and each row's planes are encoded one after
    // another. The reserve of twice the row size covers the worst case of two stored bytes per
    // byte.
    for (DWORD row = header.height; row-- > 0;) {
        out.clear();
        for (DWORD p = 0; p < header.planes; p++) {
            FillPlaneRow(planeRow.data(), header, row, p, invert);
            AppendRuns(planeRow.data(), planeRow.size(), out);
        }
        if (stream->Write(out.data(), 1, out.size()) != out.size()) return false;
    }
    if (!header.HasTrailingPalette()) return true;
    BYTE trailing[kTrailingPaletteBytes] = {kPaletteSignature};
    // Entries past GetNumColors stay zero.
    for (DWORD i = 0; i < GetNumColors(); i++) {
        const RGBQUAD c = GetPaletteColor(static_cast<BYTE>(i));
        trailing[1 + 3 * i] = c.rgbRed;
        trailing[2 + 3 * i] = c.rgbGreen;
        trailing[3 + 3 * i] = c.rgbBlue;
    }
    return stream->Write(trailing, 1, kTrailingPaletteBytes) == kTrailingPaletteBytes;
}

// One plane of image row `row`, padded with zeros to the bytes per line.
void LmImagePCX::FillPlaneRow(BYTE* out, const Header& header, DWORD row, DWORD plane, bool invert)
{
    // Zeroing keeps the padding bytes at zero.
    std::memset(out, 0, header.bytesPerLine);
    const BYTE* pixels = GetBits(row);
    const DWORD width = header.width;
    if (GetBpp() == 8) {
        std::memcpy(out, pixels, width);
    } else if (GetBpp() == 24) {
        if (plane == 3) {
            std::memcpy(out, AlphaGetPointer(0, static_cast<long>(row)), width);
        } else {
            // Plane 0 takes byte 2 of each pixel, plane 1 byte 1 and plane 2 byte 0, which is the
            // reverse of StoreRow.
            for (DWORD x = 0; x < width; x++) out[x] = pixels[3 * x + 2 - plane];
        }
    } else {
        for (DWORD x = 0; x < width; x++) {
            BYTE index = BlindGetPixelIndex(static_cast<long>(x), static_cast<long>(row));
            if (invert) index ^= 1;
            // Bit plane of the index is set most significant bit first: pixel 9 sets 0x40 in byte
            // 1.
            if (index >> plane & 1) out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
}
