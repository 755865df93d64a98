// The decoders' shared guard: the pixel limit (set by the library call, or by LUMORA_MAX_PIXELS
// in the environment) and the plausibility of a declared size against the stream.
#include "formats/decode_guard.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "lmimage.h"

namespace {

// About 16384 x 16384: above the picture of any camera, far below what a few bytes can declare.
constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;
// Pictures this small are decoded whatever the file holds.
constexpr uint64_t kAlwaysPlausibleBytes = uint64_t{1} << 20;

// The number in LUMORA_MAX_PIXELS (0 = no limit); the default when it is unset or not a number.
uint64_t LimitFromEnvironment()
{
    const char* text = std::getenv("LUMORA_MAX_PIXELS");
    if (!text || !*text) return kDefaultMaxPixels;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || *text == '-') return kDefaultMaxPixels;
    return value;
}

std::atomic<uint64_t>& MaxPixels()
{
    static std::atomic<uint64_t> limit{LimitFromEnvironment()};
    return limit;
}

}  // namespace

void LmImage::SetMaxDecodePixels(uint64_t pixels) { MaxPixels().store(pixels, std::memory_order_relaxed); }

uint64_t LmImage::GetMaxDecodePixels() { return MaxPixels().load(std::memory_order_relaxed); }

const char* lm::DecodeSizeRefusal(uint64_t width, uint64_t height)
{
    const uint64_t limit = LmImage::GetMaxDecodePixels();
    uint64_t pixels;
    const bool overflows = __builtin_mul_overflow(width, height, &pixels);
    if (limit == 0 || (!overflows && pixels <= limit)) return nullptr;
    thread_local char text[256];
    std::snprintf(text, sizeof(text),
                  "Image too large: %" PRIu64 " x %" PRIu64 " pixels, above the limit of %" PRIu64
                  " pixels (raise it with LUMORA_MAX_PIXELS=N or lumora-cli --limit-pixels N; 0 = no limit)",
                  width, height, limit);
    return text;
}

uint64_t lm::BytesLeft(LmFile* stream)
{
    const long size = stream->Size();
    const long position = stream->Tell();
    if (size < 0 || position < 0) return UINT64_MAX;
    return size > position ? static_cast<uint64_t>(size - position) : 0;
}

bool lm::StoredDataCanHold(uint64_t stored, uint64_t decoded, uint64_t maxRatio)
{
    if (decoded <= kAlwaysPlausibleBytes) return true;
    uint64_t reachable;
    return __builtin_mul_overflow(stored, maxRatio, &reachable) || reachable >= decoded;
}
