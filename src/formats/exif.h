// LmImageJPG::LmExifInfo: walks the marker segments of a JPEG file, reads the camera data of its
// EXIF block (an APP1 segment holding TIFF-structured directories) into a tag_ExifInfo record,
// keeps the segments it read in a small table and writes a JPEG file back from that table, which
// is how an EXIF block read from one file is put in front of newly compressed image data.
//
// Every offset, count and directory link of the EXIF block is checked against the segment's
// bounds before it is followed, and a directory reached a second time ends the walk.
#pragma once

#include <bitset>

#include "jpg.h"

class LMIMAGE_API LmImageJPG::LmExifInfo {
public:
    // Read modes of DecodeExif, a bit set.
    enum ReadMode : int {
        EXIF_READ_EXIF = 1,   // interpret the EXIF block and the first comment
        EXIF_READ_IMAGE = 2,  // keep the entropy-coded data and everything after it
    };
    static constexpr int MAX_SECTIONS = 20;
    // The section type of the image data that follows the start of scan.
    static constexpr int M_PSEUDO = 0x123;

    // A given record is filled in place; with null the reader fills a zeroed record of its own.
    explicit LmExifInfo(tag_ExifInfo* info = nullptr);
    // Frees the sections read.
    ~LmExifInfo();
    LmExifInfo(const LmExifInfo&) = delete;
    LmExifInfo& operator=(const LmExifInfo&) = delete;

    // Reads segments from the stream's position up to the start of scan, appending them to the
    // table; false when the file is not JPEG or its segments are broken.
    bool DecodeExif(LmFile* stream, int mode = EXIF_READ_EXIF);
    // Writes a JPEG file from the table, which must hold the image data (EXIF_READ_IMAGE).
    bool EncodeExif(LmFile* stream);
    // Keeps only the first EXIF section and the first comment section.
    void DiscardAllButExif();
    // Replaces the table by copies of other's first EXIF section and first comment section,
    // what DiscardAllButExif would keep of other; false, with a message, without memory.
    bool TakeExifFrom(const LmExifInfo& other);
    // Sets the Orientation tag of the first directory of the table's EXIF section to 1, in the
    // block's byte order, and the record's orientation with it: the picture has been turned
    // upright. False when the section has no such tag (or there is no EXIF section).
    bool ResetOrientation();

    // Why the last DecodeExif or EncodeExif failed; empty before any failure.
    const char* GetLastError() const { return m_szLastError; }
    // Sections in the table.
    int GetSectionCount() const { return SectionsRead; }

protected:
    struct Section {
        unsigned char* Data;  // the two length bytes and the contents; raw bytes for M_PSEUDO
        int Type;
        unsigned Size;
    };

    // Reads the camera data of an APP1 segment; false (with a message) when it is not EXIF or
    // its directories are broken.
    bool process_EXIF(unsigned char* data, unsigned int length);
    // Reads one directory and the ones it links to; false (with a message) when one leaves the
    // block.
    bool ProcessExifDir(unsigned char* dirStart, unsigned char* offsetBase, unsigned exifLength,
                        tag_ExifInfo* info, unsigned char** lastExifRef);
    // Takes a comment segment into the record; unprintable characters become '?'.
    void process_COM(const unsigned char* data, int length);
    // Takes the size, colour and process of a start-of-frame segment; nothing for a short one.
    void process_SOFn(const unsigned char* data, int marker);
    // A tag value as a number; 0 for unknown formats and for rationals over 0.
    double ConvertAnyFormat(void* valuePtr, int format);
    // The first section of the type before the last one read; null when there is none.
    Section* FindSection(int type);
    // Integers in the block's byte order (Get16m always big-endian).
    int Get16u(void* p);
    long Get32s(void* p);
    unsigned long Get32u(void* p);
    int Get16m(void* p);

    tag_ExifInfo* m_exifinfo;
    char m_szLastError[256];
    int ExifImageWidth;
    int MotorolaOrder;
    Section Sections[MAX_SECTIONS];
    int SectionsRead;

private:
    // Keeps text (cut to 255 characters) as the last error.
    void SetError(const char* text);
    // Whether any section of the table, the last included, has the type.
    bool HasSection(int type) const;
    // Reads one marker segment into the next free table entry; false (with a message) on
    // failure, and marker is then meaningless.
    bool ReadSection(LmFile* stream, int& marker);
    // Keeps everything from the start of scan to the end of the stream as the last section.
    bool ReadImageData(LmFile* stream);
    // The section just read stays in the table, or is freed.
    void KeepSection();
    void DropSection();
    // Stores one directory entry's value in the record when the record has a field for it.
    void StoreTag(int tag, int format, unsigned components, unsigned char* value,
                  unsigned byteCount, tag_ExifInfo* info);
    // Copies the user comment (ASCII or plain text) into the record's comment.
    void StoreUserComment(const unsigned char* value, unsigned byteCount, tag_ExifInfo* info);
    // Follows a directory link: false with "Illegal subdirectory link" when it leaves the block.
    // nextDirectory: the link leads to a directory after the first (the thumbnail's).
    bool FollowLink(unsigned long offset, unsigned char* offsetBase, unsigned exifLength,
                    tag_ExifInfo* info, unsigned char** lastExifRef, bool nextDirectory);
    // False, with "Can't write exif : write error", when the stream takes fewer bytes.
    bool WriteBytes(LmFile* stream, const void* data, size_t size);

    tag_ExifInfo m_ownInfo{};
    // State of one walk over an EXIF block: the directories already visited (by offset; a
    // segment holds at most 65533 bytes), the depth of directory links, whether the walk is in
    // a directory after the first, and the thumbnail seen.
    std::bitset<65536> m_visitedDirs;
    int m_dirDepth = 0;
    bool m_inNextDir = false;
    unsigned long m_thumbnailOffset = 0;
    unsigned long m_thumbnailSize = 0;
};
