// Turns the raw lines of a scan into the packed DIB a native transfer hands over: 24-bit colour,
// 8-bit grey with a grey palette, or 1-bit line-art.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acquisition/dsm_backend.h"
#include "acquisition/twain.h"

// The largest packed DIB a transfer makes (a 1200 dpi A4 colour page is about 420 MB).
constexpr std::uint64_t kMaxScanDibBytes = std::uint64_t{1} << 30;

// Whether a frame can become a DIB: a known layout, positive sizes, lines long enough for their
// pixels, and a DIB (for lines rows, or one row when the height is not known) under the limit.
bool ScanFrameUsable(const ScanFrame& frame);

// The bytes of a packed DIB of rows rows of frame; 0 when it would be over the limit.
std::uint64_t ScanDibSize(const ScanFrame& frame, std::int64_t rows);

// A packed DIB of the first rows complete lines of data (top-down, frame.bytesPerLine apart),
// with resolution dots per inch; null when the frame is not usable or memory is short.
TW_HANDLE MakeScanDib(const ScanFrame& frame, const std::uint8_t* data, std::int64_t rows, int resolution);
