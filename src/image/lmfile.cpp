// The stdio and memory byte streams.
#include "lmfile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// ---- LmIOFile --------------------------------------------------------------------------------

LmIOFile::LmIOFile(FILE* fp) : m_fp(fp), m_closeOnClose(fp == nullptr) {}

// Close leaves a stream handed to the constructor open, so destroying the object never closes the
// caller's FILE.
LmIOFile::~LmIOFile() { Close(); }

bool LmIOFile::Open(const char* path, const char* mode)
{
    // An attached stream is never replaced, so a caller's stream cannot be lost and an opened one
    // cannot leak.
    if (m_fp || !path || !mode) return false;
    m_fp = std::fopen(path, mode);
    if (!m_fp) return false;
    m_closeOnClose = true;
    return true;
}

bool LmIOFile::Close()
{
    // With no stream, or with the caller's stream, there is nothing to close and the call counts
    // as success; the caller's stream also stays attached.
    if (!m_fp || !m_closeOnClose) return true;
    const bool closed = std::fclose(m_fp) == 0;
    m_fp = nullptr;
    return closed;
}

size_t LmIOFile::Read(void* buffer, size_t size, size_t count)
{
    if (!m_fp || !buffer) return 0;
    return std::fread(buffer, size, count, m_fp);
}

size_t LmIOFile::Write(const void* buffer, size_t size, size_t count)
{
    if (!m_fp || !buffer) return 0;
    return std::fwrite(buffer, size, count, m_fp);
}

bool LmIOFile::Seek(long offset, int origin)
{
    if (!m_fp) return false;
    return std::fseek(m_fp, offset, origin) == 0;
}

long LmIOFile::Tell() { return m_fp ? std::ftell(m_fp) : 0; }

long LmIOFile::Size()
{
    if (!m_fp) return -1;
    // The position is saved and restored around the seek to the end, so measuring does not move
    // later reads or writes.
    const long position = std::ftell(m_fp);
    std::fseek(m_fp, 0, SEEK_END);
    const long size = std::ftell(m_fp);
    std::fseek(m_fp, position, SEEK_SET);
    return size;
}

bool LmIOFile::Flush() { return m_fp && std::fflush(m_fp) == 0; }

bool LmIOFile::Eof() { return !m_fp || std::feof(m_fp) != 0; }

long LmIOFile::Error() { return m_fp ? std::ferror(m_fp) : -1; }

// fputc returns the byte it wrote as an unsigned char value, so this comparison is true only on
// success.
bool LmIOFile::PutC(unsigned char c) { return m_fp && std::fputc(c, m_fp) == c; }

long LmIOFile::GetC() { return m_fp ? std::getc(m_fp) : -1; }

// ---- LmMemFile -------------------------------------------------------------------------------

LmMemFile::LmMemFile(BYTE* buffer, DWORD size)
    : m_buffer(buffer),
      m_size(static_cast<long>(size)),
      m_freeOnClose(buffer == nullptr),
      m_position(0),
      m_capacity(size)
{
}

LmMemFile::~LmMemFile() { Close(); }

bool LmMemFile::Open()
{
    // The one-byte allocation makes m_buffer non-null, which every other member treats as an open
    // stream, while size and capacity stay 0.
    if (m_buffer) return false;
    m_buffer = static_cast<BYTE*>(std::malloc(1));
    m_size = 0;
    m_position = 0;
    m_capacity = 0;
    m_freeOnClose = true;
    return m_buffer != nullptr;
}

BYTE* LmMemFile::GetBuffer(bool detach)
{
    // This flag alone decides whether Close and the destructor free the block from now on.
    m_freeOnClose = !detach;
    return m_buffer;
}

bool LmMemFile::Close()
{
    // Only an owned block is freed; a block still owned by the caller stays attached.
    if (m_buffer && m_freeOnClose) {
        std::free(m_buffer);
        m_buffer = nullptr;
        m_size = 0;
    }
    return true;
}

void LmMemFile::Free() { Close(); }

bool LmMemFile::Alloc(DWORD length)
{
    // needed is length rounded down to 4096 and one page added. Worked example: capacity 16384 and
    // length 16385 give needed 20480 and a generous 16384 + 8192 rounded up to 24576, which is
    // used.
    if (length <= m_capacity) return true;
    const uint64_t needed = (uint64_t{length} & ~uint64_t{4095}) + 4096;
    if (needed > UINT32_MAX) return false;  // the block is addressed by 32 bits
    // Growing by half the block at least keeps a stream written in small pieces from copying or
    // remapping its whole block on every write.
    const uint64_t generous = (uint64_t{m_capacity} + m_capacity / 2 + 4095) & ~uint64_t{4095};
    DWORD newCapacity = static_cast<DWORD>(std::min<uint64_t>(std::max(needed, generous), UINT32_MAX));
    BYTE* grown = static_cast<BYTE*>(std::realloc(m_buffer, newCapacity));
    if (!grown && newCapacity > needed) {
        // Short of memory for the margin: the bytes asked for may still fit.
        newCapacity = static_cast<DWORD>(needed);
        grown = static_cast<BYTE*>(std::realloc(m_buffer, newCapacity));
    }
    if (!grown) return false;
    m_buffer = grown;
    m_capacity = newCapacity;
    // realloc may have moved a block the caller lent, so from here on the stream owns it and frees
    // it on Close.
    m_freeOnClose = true;
    return true;
}

size_t LmMemFile::Read(void* buffer, size_t size, size_t count)
{
    if (!m_buffer || !buffer || m_position >= m_size) return 0;
    // Rejecting count > SIZE_MAX / size keeps size * count from wrapping.
    if (size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
    const size_t wanted = size * count;
    const size_t available = static_cast<size_t>(m_size - m_position);
    const size_t copied = wanted < available ? wanted : available;
    std::memcpy(buffer, m_buffer + m_position, copied);
    m_position += static_cast<long>(copied);
    // Only whole items count, but the bytes of a trailing partial item are consumed too. With size
    // 4, count 3 and 10 bytes left, all 10 bytes are copied, the position advances 10 and the call
    // returns 2.
    return copied / size;
}

size_t LmMemFile::Write(const void* buffer, size_t size, size_t count)
{
    if (!m_buffer || !buffer) return 0;
    if (size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
    const size_t bytes = size * count;
    // The block is addressed by a 32-bit capacity; a write that would pass it fails untouched.
    if (bytes > UINT32_MAX || static_cast<unsigned long>(m_position) > UINT32_MAX - bytes) return 0;
    const DWORD end = static_cast<DWORD>(m_position + static_cast<long>(bytes));
    if (!Alloc(end)) return 0;
    // A write past the end after a seek leaves a gap: it reads as zeros, not as old heap bytes.
    if (m_position > m_size) std::memset(m_buffer + m_size, 0, static_cast<size_t>(m_position - m_size));
    std::memcpy(m_buffer + m_position, buffer, bytes);
    m_position = end;
    // Overwriting inside the stream leaves the size alone; only a write that reaches past the end
    // extends it.
    if (m_size < m_position) m_size = m_position;
    return count;
}

bool LmMemFile::Seek(long offset, int origin)
{
    if (!m_buffer) return false;
    long base;
    switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = m_position; break;
    case SEEK_END: base = m_size; break;
    default: return false;
    }
    long target;
    // On overflow the position saturates at 0 or LONG_MAX, and any negative target is clamped to
    // the start.
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : LONG_MAX;
    m_position = target < 0 ? 0 : target;
    return true;
}

long LmMemFile::Tell() { return m_buffer ? m_position : -1; }

long LmMemFile::Size() { return m_buffer ? m_size : -1; }

bool LmMemFile::Flush() { return m_buffer != nullptr; }

bool LmMemFile::Eof() { return !m_buffer || m_position >= m_size; }

// A seek past the end reports an error until a write fills the gap and brings m_size up to the
// position.
long LmMemFile::Error() { return m_buffer ? (m_position > m_size ? 1 : 0) : -1; }

// Going through Write lets a single byte grow the block, just as a larger write does.
bool LmMemFile::PutC(unsigned char c) { return Write(&c, 1, 1) == 1; }

long LmMemFile::GetC()
{
    if (Eof()) return -1;
    // Eof has ensured that m_position < m_size. The BYTE element gives 0..255, so a byte is never
    // confused with the -1 end value.
    return m_buffer[m_position++];
}
