// The byte streams every codec reads and writes through: the abstract LmFile, LmIOFile over a
// stdio stream and LmMemFile over a memory block that grows in 4096-byte steps.
#pragma once

#include <cstdio>

#include "lmexport.h"
#include "lmtypes.h"

class LMIMAGE_API LmFile {
public:
    virtual ~LmFile() = default;
    // Ends the stream's use of its file or block; false when closing the file fails.
    virtual bool Close() = 0;
    // Number of whole items read; 0 at the end, for a null buffer or without a file or block.
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    // Number of whole items written; 0 for a null buffer, without a file, or when nothing fits.
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end. False for another
    // origin or without a file or block.
    virtual bool Seek(long offset, int origin) = 0;
    // The current position.
    virtual long Tell() = 0;
    // Bytes in the stream; -1 without a file or block.
    virtual long Size() = 0;
    // Pushes buffered writes out; false when that fails or without a file or block.
    virtual bool Flush() = 0;
    // Whether the position is at the end; true without a file or block.
    virtual bool Eof() = 0;
    // Non-zero when the stream has failed; -1 without a file or block.
    virtual long Error() = 0;
    // Whether the byte was written.
    virtual bool PutC(unsigned char c) { return Write(&c, 1, 1) == 1; }
    // The next byte 0..255, or -1 at the end.
    virtual long GetC() = 0;
};

class LMIMAGE_API LmIOFile : public LmFile {
public:
    // Attaches fp (may be null); a stream handed in by the caller is never closed by this object.
    explicit LmIOFile(FILE* fp = nullptr);
    // Closes only a stream the object opened itself.
    ~LmIOFile() override;
    LmIOFile(const LmIOFile&) = delete;
    LmIOFile& operator=(const LmIOFile&) = delete;

    // Opens path with a stdio mode ("rb", "wb"); false when a stream is attached or the open fails.
    bool Open(const char* path, const char* mode);
    // Closes a stream the object opened (false when that fails); a caller's stream stays open.
    bool Close() override;

    // The stdio operations on the attached stream. Without one: Read and Write 0, Seek, Flush
    // and PutC false, Tell 0, Size and Error -1, Eof true, GetC -1.
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    // Measured by seeking to the end and back; the position is kept.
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

class LMIMAGE_API LmMemFile : public LmFile {
public:
    // Attaches the caller's block; a null buffer makes the stream own whatever it allocates later.
    explicit LmMemFile(BYTE* buffer = nullptr, DWORD size = 0);
    // Frees the block when the stream owns it.
    ~LmMemFile() override;
    LmMemFile(const LmMemFile&) = delete;
    LmMemFile& operator=(const LmMemFile&) = delete;

    // Starts an empty owned block; fails when a block is attached.
    bool Open();
    // With detach the caller owns the block from then on and releases it with free().
    BYTE* GetBuffer(bool detach = true);

    // Frees an owned block; always true.
    bool Close() override;
    // Without a block: Read and Write 0, Seek, Flush and PutC false, Tell, Size, Error and GetC
    // -1, Eof true. Writing past the end grows the block (a caller's block is reallocated).
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    // A position before the start becomes 0; one past the end is allowed.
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
    // Close.
    void Free();

    BYTE* m_buffer;
    long m_size;
    bool m_freeOnClose;
    long m_position;
    DWORD m_capacity;
};
