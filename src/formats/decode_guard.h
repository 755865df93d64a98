// The checks every decoder makes after reading a header and before allocating for the picture
// it declares: the pixel limit per decoded frame, and whether the bytes the stream still holds
// can plausibly decode to that many bytes. A few bytes of a file must never make the library
// allocate gigabytes or work for seconds.
#pragma once

#include <cstdint>

#include "lmfile.h"

namespace lm {

// The reason a frame of width x height pixels is not decoded (it exceeds the limit set by
// LmImage::SetMaxDecodePixels), or null when it may be. The text stays valid until the calling
// thread asks again.
const char* DecodeSizeRefusal(uint64_t width, uint64_t height);

// Bytes from the stream's current position to its end; UINT64_MAX when the stream cannot tell
// its size, which leaves the declared size unchecked.
uint64_t BytesLeft(LmFile* stream);

// Whether stored bytes can be the data of a picture of decoded bytes when no stored byte stands
// for more than maxRatio decoded ones. Pictures of up to 1 MiB pass whatever the file holds, so
// that a small damaged or truncated file still loads as far as it goes.
bool StoredDataCanHold(uint64_t stored, uint64_t decoded, uint64_t maxRatio);

}  // namespace lm
