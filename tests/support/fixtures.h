// Shared helpers of the library's tests: fixture files, images to and from bytes in memory, and a
// stream that refuses to be written.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lmimage.h"

namespace fixtures {

using Bytes = std::vector<BYTE>;

// The path of a file under tests/fixtures.
inline std::string Path(const std::string& relative) { return std::string(LUMORA_FIXTURES) + "/" + relative; }

// The whole file; empty when it cannot be read.
inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline bool Decode(LmImage& image, const Bytes& bytes, DWORD type = LMIMAGE_FORMAT_BMP)
{
    return image.Decode(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), type);
}

// The image written in the format; empty, and a test failure with the library's reason, when
// encoding fails.
inline Bytes Encode(LmImage& image, DWORD type)
{
    BYTE* buffer = nullptr;
    long size = 0;
    if (!image.Encode(buffer, size, type)) {
        ADD_FAILURE() << "encoding as format " << type << " failed: " << image.GetLastError();
        return {};
    }
    Bytes bytes(buffer, buffer + size);
    LmImage::FreeMemory(buffer);
    return bytes;
}

// A stream whose writes all fail.
class RefusingStream : public LmMemFile {
public:
    size_t Write(const void*, size_t, size_t) override { return 0; }
    bool PutC(unsigned char) override { return false; }
};

// Sets the library's pixel limit of decoding for one test and puts the previous one back; tests
// of the checks behind it lift the limit (0).
class ScopedPixelLimit {
public:
    explicit ScopedPixelLimit(uint64_t pixels) : previous_(LmImage::GetMaxDecodePixels())
    {
        LmImage::SetMaxDecodePixels(pixels);
    }
    ~ScopedPixelLimit() { LmImage::SetMaxDecodePixels(previous_); }
    ScopedPixelLimit(const ScopedPixelLimit&) = delete;
    ScopedPixelLimit& operator=(const ScopedPixelLimit&) = delete;

private:
    uint64_t previous_;
};

}  // namespace fixtures
