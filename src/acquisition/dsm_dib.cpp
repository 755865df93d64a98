// Scan lines to packed DIB.
#include "acquisition/dsm_dib.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "lmtypes.h"

namespace {

int DibBitCount(const ScanFrame& frame) { return frame.colour ? 24 : (frame.depth == 1 ? 1 : 8); }

int PaletteEntries(const ScanFrame& frame) { return frame.colour ? 0 : (frame.depth == 1 ? 2 : 256); }

std::uint64_t DibStride(const ScanFrame& frame)
{
    return (static_cast<std::uint64_t>(frame.pixelsPerLine) * static_cast<std::uint64_t>(DibBitCount(frame)) + 31) /
           32 * 4;
}

// The bytes one line of the frame needs for its pixels.
std::uint64_t LineBytesNeeded(const ScanFrame& frame)
{
    const std::uint64_t samples = static_cast<std::uint64_t>(frame.pixelsPerLine) * (frame.colour ? 3 : 1);
    return (samples * static_cast<std::uint64_t>(frame.depth) + 7) / 8;
}

std::uint64_t HeaderBytes(const ScanFrame& frame)
{
    return sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<std::uint64_t>(PaletteEntries(frame));
}

LONG PelsPerMetre(int dpi) { return static_cast<LONG>(std::lround(dpi / 0.0254)); }

void WritePalette(const ScanFrame& frame, RGBQUAD* palette)
{
    if (frame.depth == 1) {
        // A line-art sample of 1 is black: index 1 is black, so the bits are taken as they come.
        palette[0] = RGBQUAD{255, 255, 255, 0};
        palette[1] = RGBQUAD{0, 0, 0, 0};
        return;
    }
    for (int i = 0; i < 256; i++) {
        const BYTE v = static_cast<BYTE>(i);
        palette[i] = RGBQUAD{v, v, v, 0};
    }
}

// One scan line into one DIB row. 16-bit samples keep their high byte.
void ConvertLine(const ScanFrame& frame, const std::uint8_t* line, BYTE* row)
{
    const std::int64_t width = frame.pixelsPerLine;
    if (frame.depth == 1) {
        std::memcpy(row, line, static_cast<std::size_t>((width + 7) / 8));
        return;
    }
    const int sampleBytes = frame.depth / 8;
    const int high = frame.depth == 16 ? (std::endian::native == std::endian::little ? 1 : 0) : 0;
    if (!frame.colour) {
        for (std::int64_t x = 0; x < width; x++) row[x] = line[x * sampleBytes + high];
        return;
    }
    for (std::int64_t x = 0; x < width; x++) {
        const std::uint8_t* pixel = line + x * 3 * sampleBytes;
        row[x * 3] = pixel[2 * sampleBytes + high];
        row[x * 3 + 1] = pixel[sampleBytes + high];
        row[x * 3 + 2] = pixel[high];
    }
}

}  // namespace

bool ScanFrameUsable(const ScanFrame& frame)
{
    const bool knownDepth = frame.colour ? (frame.depth == 8 || frame.depth == 16)
                                         : (frame.depth == 1 || frame.depth == 8 || frame.depth == 16);
    if (!knownDepth || frame.pixelsPerLine <= 0 || frame.pixelsPerLine > INT32_MAX) return false;
    if (frame.lines == 0 || frame.lines < -1 || frame.lines > INT32_MAX) return false;
    if (frame.bytesPerLine <= 0 || static_cast<std::uint64_t>(frame.bytesPerLine) < LineBytesNeeded(frame)) return false;
    if (static_cast<std::uint64_t>(frame.bytesPerLine) > kMaxScanDibBytes) return false;
    return ScanDibSize(frame, frame.lines < 0 ? 1 : frame.lines) != 0;
}

std::uint64_t ScanDibSize(const ScanFrame& frame, std::int64_t rows)
{
    if (rows <= 0 || frame.pixelsPerLine <= 0) return 0;
    const std::uint64_t stride = DibStride(frame);
    if (stride > kMaxScanDibBytes || static_cast<std::uint64_t>(rows) > kMaxScanDibBytes / stride) return 0;
    const std::uint64_t total = HeaderBytes(frame) + stride * static_cast<std::uint64_t>(rows);
    return total <= kMaxScanDibBytes ? total : 0;
}

TW_HANDLE MakeScanDib(const ScanFrame& frame, const std::uint8_t* data, std::int64_t rows, int resolution)
{
    if (!ScanFrameUsable(frame) || !data) return nullptr;
    const std::uint64_t size = ScanDibSize(frame, rows);
    if (size == 0) return nullptr;
    TW_HANDLE block = TwainAlloc(static_cast<std::size_t>(size));
    if (!block) return nullptr;
    BYTE* bytes = TwainLock(block);
    const std::uint64_t stride = DibStride(frame);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = static_cast<LONG>(frame.pixelsPerLine);
    header.biHeight = static_cast<LONG>(rows);
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(DibBitCount(frame));
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::uint64_t>(rows));
    header.biXPelsPerMeter = header.biYPelsPerMeter = PelsPerMetre(resolution);
    header.biClrUsed = static_cast<DWORD>(PaletteEntries(frame));
    std::memcpy(bytes, &header, sizeof(header));
    if (PaletteEntries(frame) > 0) {
        RGBQUAD palette[256];
        WritePalette(frame, palette);
        std::memcpy(bytes + sizeof(header), palette, sizeof(RGBQUAD) * static_cast<std::size_t>(PaletteEntries(frame)));
    }
    BYTE* pixels = bytes + HeaderBytes(frame);
    for (std::int64_t y = 0; y < rows; y++) {
        // Scan lines come top-down; DIB rows are stored bottom-up.
        BYTE* row = pixels + static_cast<std::uint64_t>(rows - 1 - y) * stride;
        ConvertLine(frame, data + static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(frame.bytesPerLine), row);
    }
    return block;
}
