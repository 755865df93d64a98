// The byte streams every codec reads and writes through: the abstract LmFile, LmIOFile over a
// stdio stream and LmMemFile over a memory block that grows in 4096-byte steps.
#pragma once

#include <cstdio>

#include "lmtypes.h"

class LmFile {
public:
    virtual ~LmFile() = default;
    virtual bool Close() = 0;
    // Number of whole items read.
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(long offset, int origin) = 0;
    virtual long Tell() = 0;
    virtual long Size() = 0;
    virtual bool Flush() = 0;
    virtual bool Eof() = 0;
    virtual long Error() = 0;
    virtual bool PutC(unsigned char c) { return Write(&c, 1, 1) == 1; }
    // The next byte 0..255, or -1 at the end.
    virtual long GetC() = 0;
};

class LmIOFile : public LmFile {
public:
    // Attaches fp (may be null); a stream handed in by the caller is never closed by this object.
    explicit LmIOFile(FILE* fp = nullptr);
    ~LmIOFile() override;
    LmIOFile(const LmIOFile&) = delete;
    LmIOFile& operator=(const LmIOFile&) = delete;

    // Fails when a stream is already attached.
    bool Open(const char* path, const char* mode);
    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(unsigned char c) override;
    long GetC() override;

protected:
    FILE* m_fp;
    bool m_closeOnClose;
};

class LmMemFile : public LmFile {
public:
    // Attaches the caller's block; a null buffer makes the stream own whatever it allocates later.
    explicit LmMemFile(BYTE* buffer = nullptr, DWORD size = 0);
    ~LmMemFile() override;
    LmMemFile(const LmMemFile&) = delete;
    LmMemFile& operator=(const LmMemFile&) = delete;

    // Starts an empty owned block; fails when a block is attached.
    bool Open();
    // With detach the caller owns the block from then on and releases it with free().
    BYTE* GetBuffer(bool detach = true);

    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(unsigned char c) override;
    long GetC() override;

protected:
    // Makes room for length bytes; false when the block cannot grow.
    bool Alloc(DWORD length);
    void Free();

    BYTE* m_buffer;
    long m_size;
    bool m_freeOnClose;
    long m_position;
    DWORD m_capacity;
};
