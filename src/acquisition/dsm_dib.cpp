// Scan lines to packed DIB.
#include "acquisition/dsm_dib.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "lmtypes.h"

namespace {

// Bits per pixel of the DIB: colour is always 24 (one byte per channel, even from 16-bit samples),
// line-art keeps 1 bit, and 8- or 16-bit grey becomes 8.
int DibBitCount(const ScanFrame& frame) { return frame.colour ? 24 : (frame.depth == 1 ? 1 : 8); }

// Line-art gets a two-entry palette and grey gets 256 entries; 24-bit colour has none.
int PaletteEntries(const ScanFrame& frame) { return frame.colour ? 0 : (frame.depth == 1 ? 2 : 256); }

std::uint64_t DibStride(const ScanFrame& frame)
{
    // DIB rows are padded to whole 32-bit words. For example, 10 colour pixels take 240 bits,
    // (240+31)/32 = 8 words = 32 bytes, and 10 line-art pixels take 1 word = 4 bytes.
    return (static_cast<std::uint64_t>(frame.pixelsPerLine) * static_cast<std::uint64_t>(DibBitCount(frame)) + 31) /
           32 * 4;
}

// The bytes one line of the frame needs for its pixels.
std::uint64_t LineBytesNeeded(const ScanFrame& frame)
{
    // These are the pixel bytes of one scan line without padding. For example, 100 colour pixels
    // at 16 bits are 300 samples * 16 = 4800 bits = 600 bytes, and 10 line-art pixels are (10+7)/8
    // = 2 bytes.
    const std::uint64_t samples = static_cast<std::uint64_t>(frame.pixelsPerLine) * (frame.colour ? 3 : 1);
    return (samples * static_cast<std::uint64_t>(frame.depth) + 7) / 8;
}

std::uint64_t HeaderBytes(const ScanFrame& frame)
{
    // The palette follows the header directly, so an 8-bit grey DIB's pixels start 256 RGBQUADs
    // after the header and a 24-bit one's start right after it.
    return sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<std::uint64_t>(PaletteEntries(frame));
}

// Dividing by 0.0254 turns dots per inch into dots per metre, so 300 dpi gives 11811.
LONG PelsPerMetre(int dpi) { return static_cast<LONG>(std::lround(dpi / 0.0254)); }

void WritePalette(const ScanFrame& frame, RGBQUAD* palette)
{
    if (frame.depth == 1) {
        // A line-art sample of 1 is black: index 1 is black, so the bits are taken as they come.
        palette[0] = RGBQUAD{255, 255, 255, 0};
        palette[1] = RGBQUAD{0, 0, 0, 0};
        return;
    }
    // The identity ramp lets an 8-bit grey value serve directly as its own palette index.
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
        // Packed bits are copied whole bytes only; the row's padding up to the stride is not
        // written here.
        std::memcpy(row, line, static_cast<std::size_t>((width + 7) / 8));
        return;
    }
    const int sampleBytes = frame.depth / 8;
    // The offset of the most significant byte inside a 16-bit sample: 1 on little-endian machines
    // and 0 on big-endian ones. It is 0 for 8-bit samples, where it picks the only byte.
    const int high = frame.depth == 16 ? (std::endian::native == std::endian::little ? 1 : 0) : 0;
    if (!frame.colour) {
        // Grey is one DIB byte per pixel, taken from each sample's high byte.
        for (std::int64_t x = 0; x < width; x++) row[x] = line[x * sampleBytes + high];
        return;
    }
    if (frame.depth == 8) {
        // The common case, with constant steps the compiler turns into byte shuffles.
        for (std::int64_t x = 0; x < width; x++) {
            // Scan pixels come red, green, blue and DIB pixels are stored blue, green, red, so the
            // first and third bytes swap.
            row[x * 3] = line[x * 3 + 2];
            row[x * 3 + 1] = line[x * 3 + 1];
            row[x * 3 + 2] = line[x * 3];
        }
        return;
    }
    for (std::int64_t x = 0; x < width; x++) {
        // Each pixel spans 3 * sampleBytes bytes. For 16-bit on little-endian, the high bytes of
        // red, green and blue are pixel[1], pixel[3] and pixel[5], written into the row in reverse
        // order.
        const std::uint8_t* pixel = line + x * 3 * sampleBytes;
        row[x * 3] = pixel[2 * sampleBytes + high];
        row[x * 3 + 1] = pixel[sampleBytes + high];
        row[x * 3 + 2] = pixel[high];
    }
}

}  // namespace

bool ScanFrameUsable(const ScanFrame& frame)
{
    // Colour must be 8 or 16 bits, because 1-bit colour has no DIB form here.
    const bool knownDepth = frame.colour ? (frame.depth == 8 || frame.depth == 16)
                                         : (frame.depth == 1 || frame.depth == 8 || frame.depth == 16);
    if (!knownDepth || frame.pixelsPerLine <= 0 || frame.pixelsPerLine > INT32_MAX) return false;
    // A height of -1 means unknown; 0 and any other negative value are refused.
    if (frame.lines == 0 || frame.lines < -1 || frame.lines > INT32_MAX) return false;
    // A line may carry padding beyond its pixels but never fewer bytes, since ConvertLine reads
    // LineBytesNeeded of every line.
    if (frame.bytesPerLine <= 0 || static_cast<std::uint64_t>(frame.bytesPerLine) < LineBytesNeeded(frame)) return false;
    if (static_cast<std::uint64_t>(frame.bytesPerLine) > kMaxScanDibBytes) return false;
    // With an unknown height only one row is checked here, and each further row is checked as it
    // arrives.
    return ScanDibSize(frame, frame.lines < 0 ? 1 : frame.lines) != 0;
}

std::uint64_t ScanDibSize(const ScanFrame& frame, std::int64_t rows)
{
    if (rows <= 0 || frame.pixelsPerLine <= 0) return 0;
    const std::uint64_t stride = DibStride(frame);
    // Dividing the limit by the stride checks that rows * stride cannot overflow before it is
    // multiplied.
    if (stride > kMaxScanDibBytes || static_cast<std::uint64_t>(rows) > kMaxScanDibBytes / stride) return 0;
    const std::uint64_t total = HeaderBytes(frame) + stride * static_cast<std::uint64_t>(rows);
    // A result of 0 means refused, and callers treat it as failure.
    return total <= kMaxScanDibBytes ? total : 0;
}

ScanDibBuilder::ScanDibBuilder(const ScanFrame& frame, int resolution) : m_frame(frame), m_resolution(resolution)
{
    if (!ScanFrameUsable(frame)) {
        m_failed = true;
        return;
    }
    m_stride = DibStride(frame);
    m_partial.reserve(static_cast<std::size_t>(frame.bytesPerLine));
    // A known height gets the whole block up front for the announced lines; an unknown height
    // collects rows in m_loose and allocates at Finish.
    if (frame.lines > 0) {
        m_block = TwainAlloc(static_cast<std::size_t>(ScanDibSize(frame, frame.lines)));
        m_failed = m_block == nullptr;
    }
}

ScanDibBuilder::~ScanDibBuilder() { TwainFree(m_block); }

bool ScanDibBuilder::TakeLine(const std::uint8_t* line)
{
    BYTE* row = nullptr;
    if (m_block) {
        // Returning true here lets Append keep consuming the extra bytes instead of failing.
        if (m_rows >= m_frame.lines) return true;  // lines past the announced height are dropped
        // Scan lines come top-down; DIB rows are stored bottom-up.
        row = TwainLock(m_block) + HeaderBytes(m_frame) + static_cast<std::uint64_t>(m_frame.lines - 1 - m_rows) * m_stride;
    } else {
        // Each new loose row is checked against the limit first; false makes Append mark the
        // builder failed.
        if (ScanDibSize(m_frame, m_rows + 1) == 0) return false;
        m_loose.resize(m_loose.size() + static_cast<std::size_t>(m_stride));
        // The new row is the last stride bytes of m_loose; a bad_alloc from resize is caught in
        // Append.
        row = m_loose.data() + m_loose.size() - m_stride;
    }
    ConvertLine(m_frame, line, row);
    m_rows++;
    return true;
}

bool ScanDibBuilder::Append(const std::uint8_t* bytes, std::size_t count)
{
    if (m_failed) return false;
    // bytesPerLine includes any device padding, so whole device lines are counted even though only
    // their pixel bytes are converted.
    const std::size_t lineBytes = static_cast<std::size_t>(m_frame.bytesPerLine);
    try {
        while (count > 0) {
            // Whole lines are converted straight from the caller's buffer with no copy, but only
            // while no partial line is waiting.
            if (m_partial.empty() && count >= lineBytes) {
                // Assigning true to m_failed and negating it records the failure and returns false
                // in one step.
                if (!TakeLine(bytes)) return !(m_failed = true);
                bytes += lineBytes;
                count -= lineBytes;
                continue;
            }
            // The partial line is filled up to one line. With lineBytes 100, 30 waiting and 250
            // arriving: 70 complete the line, one whole line is taken directly, and 80 wait.
            const std::size_t take = std::min(count, lineBytes - m_partial.size());
            m_partial.insert(m_partial.end(), bytes, bytes + take);
            bytes += take;
            count -= take;
            if (m_partial.size() == lineBytes) {
                if (!TakeLine(m_partial.data())) return !(m_failed = true);
                m_partial.clear();
            }
        }
    } catch (const std::bad_alloc&) {
        m_failed = true;
    }
    return !m_failed;
}

TW_HANDLE ScanDibBuilder::Finish()
{
    // Nothing is handed over on failure or with no rows; a block still in m_block is freed by the
    // destructor.
    if (m_failed || m_rows == 0) return nullptr;
    const std::uint64_t header = HeaderBytes(m_frame);
    TW_HANDLE block = m_block;
    // Ownership moves to the caller, so the destructor no longer frees it.
    m_block = nullptr;
    if (!block) {
        block = TwainAlloc(static_cast<std::size_t>(ScanDibSize(m_frame, m_rows)));
        if (!block) return nullptr;
        // Loose rows are top-down, so row y goes to DIB row m_rows-1-y.
        for (std::int64_t y = 0; y < m_rows; y++)
            std::memcpy(TwainLock(block) + header + static_cast<std::uint64_t>(m_rows - 1 - y) * m_stride,
                        m_loose.data() + static_cast<std::uint64_t>(y) * m_stride, m_stride);
    } else if (m_rows < m_frame.lines) {
        // A scan that ended early: its rows are the top of the picture, at the block's end.
        BYTE* pixels = TwainLock(block) + header;
        // Rows were written from index lines-1 downward, so the received ones fill the block's
        // last rows. With 10 lines and 6 rows they sit at indexes 4..9 and move down by 4 strides
        // to start right after the header. memmove is used because the ranges overlap.
        std::memmove(pixels, pixels + static_cast<std::uint64_t>(m_frame.lines - m_rows) * m_stride,
                     static_cast<std::size_t>(static_cast<std::uint64_t>(m_rows) * m_stride));
    }
    BITMAPINFOHEADER head{};
    head.biSize = sizeof(BITMAPINFOHEADER);
    head.biWidth = static_cast<LONG>(m_frame.pixelsPerLine);
    // A positive height marks the rows as bottom-up.
    head.biHeight = static_cast<LONG>(m_rows);
    head.biPlanes = 1;
    head.biBitCount = static_cast<WORD>(DibBitCount(m_frame));
    // This cannot overflow a DWORD, since ScanDibSize kept the whole DIB at or under 1 GiB.
    head.biSizeImage = static_cast<DWORD>(m_stride * static_cast<std::uint64_t>(m_rows));
    head.biXPelsPerMeter = head.biYPelsPerMeter = PelsPerMetre(m_resolution);
    head.biClrUsed = static_cast<DWORD>(PaletteEntries(m_frame));
    std::memcpy(TwainLock(block), &head, sizeof(head));
    if (PaletteEntries(m_frame) > 0) {
        // The buffer holds the largest palette, and only the entries in use are copied.
        RGBQUAD palette[256];
        WritePalette(m_frame, palette);
        std::memcpy(TwainLock(block) + sizeof(head), palette, sizeof(RGBQUAD) * static_cast<std::size_t>(PaletteEntries(m_frame)));
    }
    return block;
}

TW_HANDLE MakeScanDib(const ScanFrame& frame, const std::uint8_t* data, std::int64_t rows, int resolution)
{
    // Null data or no rows gives null before any allocation.
    if (!data || rows <= 0) return nullptr;
    ScanDibBuilder builder(frame, resolution);
    if (builder.Failed() ||
        !builder.Append(data, static_cast<std::size_t>(static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(frame.bytesPerLine))))
        return nullptr;
    return builder.Finish();
}
