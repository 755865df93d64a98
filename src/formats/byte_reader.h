// A forward reader over a stream that fetches it in blocks, for decoders that take their data a
// byte or a few at a time (run-length packets): one virtual call per block instead of per byte.
#pragma once

#include <algorithm>
#include <cstring>

#include "lmfile.h"

namespace lm {

class ByteReader {
public:
    explicit ByteReader(LmFile* stream) : stream_(stream) {}

    // The next byte, or -1 at the end of the stream.
    int Get()
    {
        if (next_ == end_ && !Refill()) return -1;
        return block_[next_++];
    }

    // Whether no byte is left.
    bool AtEnd() { return next_ == end_ && !Refill(); }

    // Copies up to count bytes to out; the number copied, below count only at the end of the stream.
    size_t Read(BYTE* out, size_t count)
    {
        size_t copied = 0;
        while (copied < count) {
            if (next_ == end_ && !Refill()) break;
            const size_t take = std::min(count - copied, end_ - next_);
            std::memcpy(out + copied, block_ + next_, take);
            next_ += take;
            copied += take;
        }
        return copied;
    }

private:
    bool Refill()
    {
        next_ = 0;
        end_ = stream_->Read(block_, 1, sizeof(block_));
        return end_ > 0;
    }

    LmFile* stream_;
    BYTE block_[16384];
    size_t next_ = 0;
    size_t end_ = 0;
};

}  // namespace lm
