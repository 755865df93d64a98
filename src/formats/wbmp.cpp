// The WBMP codec: the type-0 header with its multi-byte integers, and the packed rows, which the
// file stores from the top of the picture and the image from the bottom.
#include "formats/wbmp.h"

#include "formats/decode_guard.h"

namespace {

constexpr DWORD kLargestSide = 0x7FFFFFFF;
constexpr int kMostIntegerBytes = 5;  // 35 bits: more than any side an image can have

// The format's integer: 7 bits per byte, most significant first, the high bit set on every byte
// but the last. False at the end of the stream and for values above kLargestSide.
bool ReadMultiByte(LmFile* stream, DWORD& value)
{
    uint64_t result = 0;
    for (int i = 0; i < kMostIntegerBytes; i++) {
        const long byte = stream->GetC();
        if (byte < 0) return false;
        result = result << 7 | (static_cast<DWORD>(byte) & 0x7F);
        if (!(byte & 0x80)) {
            if (result > kLargestSide) return false;
            value = static_cast<DWORD>(result);
            return true;
        }
    }
    return false;
}

// Writes value as the format's integer; the number of bytes written.
size_t PutMultiByte(BYTE* out, DWORD value)
{
    BYTE groups[kMostIntegerBytes];
    size_t count = 0;
    do {
        groups[count++] = static_cast<BYTE>(value & 0x7F);
        value >>= 7;
    } while (value);
    for (size_t i = 0; i < count; i++) out[i] = static_cast<BYTE>(groups[count - 1 - i] | (i + 1 < count ? 0x80 : 0));
    return count;
}

}  // namespace

bool LmImageWBMP::Fail(const char* text)
{
    SetLastError(text);
    return false;
}

bool LmImageWBMP::ReadSize(LmFile* stream, Size& size)
{
    DWORD type = 0;
    BYTE fixedHeader = 0;
    if (!ReadMultiByte(stream, type) || stream->Read(&fixedHeader, 1, 1) != 1 ||
        !ReadMultiByte(stream, size.width) || !ReadMultiByte(stream, size.height)) {
        return Fail("Not a WBMP");
    }
    if (type != 0) return Fail("Unsupported WBMP type");
    if (size.width == 0 || size.height == 0) return Fail("Corrupted WBMP");
    return true;
}

bool LmImageWBMP::ReadHeader(LmFile* stream, HeaderInfo& header)
{
    Size size{};
    if (!stream || !ReadSize(stream, size)) return false;
    header = {LMIMAGE_FORMAT_WBMP, size.width, size.height, 1, 1, false, -1, GetXDPI(), GetYDPI()};
    return true;
}

bool LmImageWBMP::Decode(LmFile* stream)
{
    if (!stream) return false;
    Size size{};
    if (!ReadSize(stream, size)) return false;
    if (const char* refusal = lm::DecodeSizeRefusal(size.width, size.height)) return Fail(refusal);
    const uint64_t rowBytes = (uint64_t{size.width} + 7) / 8;
    if (!lm::StoredDataCanHold(lm::BytesLeft(stream), rowBytes * size.height, 1)) {
        return Fail("WBMP file too short for its dimensions");
    }
    if (!Create(size.width, size.height, 1, LMIMAGE_FORMAT_WBMP)) return Fail("WBMP Create failed");
    SetGrayPalette();
    // Rows the file does not deliver stay as Create left them.
    for (DWORD row = size.height; row-- > 0;) {
        if (stream->Read(GetBits(row), 1, rowBytes) != rowBytes) break;
    }
    return true;
}

bool LmImageWBMP::Encode(LmFile* stream)
{
    if (EncodeSafeCheck(stream)) return false;
    if (GetBpp() != 1) return Fail("Can't save this image as WBMP");
    BYTE header[2 + 2 * kMostIntegerBytes] = {0, 0};
    size_t length = 2;
    length += PutMultiByte(header + length, GetWidth());
    length += PutMultiByte(header + length, GetHeight());
    const size_t rowBytes = (size_t{GetWidth()} + 7) / 8;
    bool written = stream->Write(header, 1, length) == length;
    for (DWORD row = GetHeight(); written && row-- > 0;) written = stream->Write(GetBits(row), 1, rowBytes) == rowBytes;
    return written || Fail("Error writing WBMP file");
}
