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

}  // namespace fixtures
