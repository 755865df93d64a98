// The buffered byte reader of the small JPEG-2000-family formats.
#include "formats/jas_byte_reader.h"

#include <algorithm>
#include <cstring>

#include "formats/decode_guard.h"

namespace lm::jas {

namespace {
constexpr size_t kBufferSize = 64 * 1024;

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

// The buffer starts empty (position and end both 0), so the first Get, Peek or Skip fills it from
// the stream.
ByteReader::ByteReader(LmFile* stream) : m_stream(stream), m_buffer(kBufferSize) {}

bool ByteReader::Fill()
{
    // The end is the number of bytes read, so a read that returns nothing leaves the buffer empty
    // and reports the end of the stream.
    m_position = 0;
    m_end = m_stream->Read(m_buffer.data(), 1, m_buffer.size());
    return m_end > 0;
}

int ByteReader::Get()
{
    if (m_position == m_end && !Fill()) return -1;
    return m_buffer[m_position++];
}

int ByteReader::Peek()
{
    if (m_position == m_end && !Fill()) return -1;
    return m_buffer[m_position];
}

bool ByteReader::ReadExact(BYTE* destination, uint64_t count)
{
    // Buffered bytes are used first and the rest is read straight from the stream. The buffer is
    // left empty, so the next Get refills it from after the block.
    const size_t buffered = static_cast<size_t>(std::min<uint64_t>(count, m_end - m_position));
    std::memcpy(destination, m_buffer.data() + m_position, buffered);
    m_position += buffered;
    count -= buffered;
    // Large blocks go straight from the stream into place.
    return count == 0 || m_stream->Read(destination + buffered, 1, count) == count;
}

bool ByteReader::Skip(uint64_t count)
{
    while (count > 0) {
        if (m_position == m_end && !Fill()) return false;
        const size_t step = static_cast<size_t>(std::min<uint64_t>(count, m_end - m_position));
        m_position += step;
        count -= step;
    }
    return true;
}

uint64_t ByteReader::BytesLeft()
{
    const uint64_t inStream = lm::BytesLeft(m_stream);
    // An unknown length stays UINT64_MAX rather than having the buffered count added to it.
    return inStream == UINT64_MAX ? inStream : inStream + (m_end - m_position);
}

void ByteReader::SkipSpace(bool comments)
{
    for (int c = Peek(); c >= 0; c = Peek()) {
        // Get consumes the '#', the comment and the line break that ends it.
        if (comments && c == '#') {
            while (c >= 0 && c != '\n' && c != '\r') c = Get();
        } else if (IsSpace(c)) {
            Get();
        } else {
            return;
        }
    }
}

bool ByteReader::ReadNumber(uint64_t limit, uint64_t& value, bool comments)
{
    SkipSpace(comments);
    int c = Peek();
    // At the end of the stream Peek gives -1, which also fails here. A non-digit is left unread.
    if (c < '0' || c > '9') return false;
    value = 0;
    for (; c >= '0' && c <= '9'; c = Peek()) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // A digit is consumed only after the check. For limit 255 and "300", the value goes 3, 30,
        // 300, so the result is false and the last '0' is left unread.
        if (value > limit) return false;
        Get();
    }
    return true;
}

}  // namespace lm::jas
