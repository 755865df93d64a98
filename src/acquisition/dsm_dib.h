// Turns the raw lines of a scan into the packed DIB a native transfer hands over: 24-bit colour,
// 8-bit grey with a grey palette, or 1-bit line-art.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "acquisition/dsm_backend.h"
#include "acquisition/twain.h"

// The largest packed DIB a transfer makes (a 1200 dpi A4 colour page is about 420 MB).
constexpr std::uint64_t kMaxScanDibBytes = std::uint64_t{1} << 30;

// Whether a frame can become a DIB: a known layout, positive sizes, lines long enough for their
// pixels, and a DIB (for lines rows, or one row when the height is not known) under the limit.
bool ScanFrameUsable(const ScanFrame& frame);

// The bytes of a packed DIB of rows rows of frame; 0 when it would be over the limit.
std::uint64_t ScanDibSize(const ScanFrame& frame, std::int64_t rows);

// Builds the packed DIB of a scan while its bytes arrive: each complete line goes into its row
// at once, so the scan is held only once. With a known height the rows go straight to their
// place in the block; a height known only at the end collects the rows and turns them at the end.
class ScanDibBuilder {
public:
    // For a usable frame; Failed() tells when the frame was refused or memory was short.
    ScanDibBuilder(const ScanFrame& frame, int resolution);
    ~ScanDibBuilder();
    ScanDibBuilder(const ScanDibBuilder&) = delete;
    ScanDibBuilder& operator=(const ScanDibBuilder&) = delete;

    bool Failed() const { return m_failed; }
    // The next bytes of the scan, top-down; a partial line waits for the rest. False (and
    // Failed) when the rows would pass the size limit or memory is short.
    bool Append(const std::uint8_t* bytes, std::size_t count);
    std::int64_t Rows() const { return m_rows; }
    // The DIB of the complete lines received, handed to the caller; null when there are none.
    TW_HANDLE Finish();

private:
    bool TakeLine(const std::uint8_t* line);

    ScanFrame m_frame;
    int m_resolution;
    bool m_failed = false;
    std::int64_t m_rows = 0;
    std::uint64_t m_stride = 0;
    TW_HANDLE m_block = nullptr;       // the DIB, when the height is known
    std::vector<std::uint8_t> m_loose;  // rows top-down, when it is not
    std::vector<std::uint8_t> m_partial;
};

// A packed DIB of the first rows complete lines of data (top-down, frame.bytesPerLine apart),
// with resolution dots per inch; null when the frame is not usable or memory is short.
TW_HANDLE MakeScanDib(const ScanFrame& frame, const std::uint8_t* data, std::int64_t rows, int resolution);
