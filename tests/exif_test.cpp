// The EXIF reader: the record read from files exiftool wrote with known tags, in both byte
// orders; the tag rules (orientation, ISO, user comment, shutter speed and aperture, units);
// EXIF blocks whose offsets, counts or links leave the segment or loop; the segment walk's
// limits; and the EXIF block carried into a re-saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp_fixtures.h"
#include "formats/exif.h"
#include "formats/jpg.h"
#include "lmimage.h"

namespace {

using fixtures::Bytes;
using Record = LmImageJPG::tag_ExifInfo;
using Reader = LmImageJPG::LmExifInfo;

// Names are taken relative to the jpeg folder passed to fixtures::Path.
std::string JpegPath(const std::string& name) { return fixtures::Path("jpeg/" + name); }

// ---- A TIFF structure written field by field --------------------------------------------------

struct Entry {
    // The tag number, e.g. 0x010F the camera make, 0x0112 the orientation and 0x8769 the link to
    // the EXIF sub-directory.
    uint16_t tag;
    // The TIFF field type: these tests use 1 byte, 2 ASCII, 3 short, 4 long, 5 rational, 7
    // undefined, 10 signed rational and 12 double, and 13 as a code outside that set.
    uint16_t format;
    // A count of components of the field type, not of bytes; Directory never checks it against
    // data, so a case can make the two disagree.
    uint32_t count;
    uint32_t value;  // held in the entry, or the offset of data
    Bytes data;  // when not empty: placed after the directory, its offset replaces value
};

// Builds a TIFF block in memory. It writes an 8-byte header, then each Directory call appends one
// directory with its out-of-line data right behind it. Every offset counts from the block's first
// byte, which is where the reader measures from once the block sits after "Exif\0\0".
class Tiff {
public:
    // firstOffset defaults to 8, right after the header, which is where the first Directory call
    // lands; any other value makes the header point where no directory was written.
    explicit Tiff(bool bigEndian, uint32_t firstOffset = 8) : m_big(bigEndian)
    {
        // 'MM' marks big-endian order and 'II' little-endian; the 42 that follows is written in
        // that order.
        m_out = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
        Put16(42);
        Put32(firstOffset);
    }

    // Appends a directory at the current end and returns its offset.
    uint32_t Directory(const std::vector<Entry>& entries, uint32_t next = 0)
    {
        // A directory is a 2-byte entry count, 12 bytes per entry and a 4-byte next link, and its
        // data starts right after: two entries at offset 8 put data at 8 + 2 + 24 + 4 = 38.
        const uint32_t at = Size();
        uint32_t dataAt = at + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        Bytes data;
        Put16(static_cast<uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            Put16(e.tag);
            Put16(e.format);
            Put32(e.count);
            // Without data the value field is written as a 32-bit number in the block's order, so
            // a 16-bit value must come through Short to land in the field's first two bytes.
            if (e.data.empty()) {
                Put32(e.value);
            } else if (e.data.size() <= 4) {
                // Data of up to four bytes sits in the value field itself, zero-padded and copied
                // as given, so multi-byte data must already be in the block's order, as Rational
                // makes it.
                Bytes inline4 = e.data;
                inline4.resize(4, 0);
                m_out.insert(m_out.end(), inline4.begin(), inline4.end());
            } else {
                // Longer data gets the next free offset behind the directory, queued in entry
                // order so each entry's offset follows the previous entry's data.
                Put32(dataAt + static_cast<uint32_t>(data.size()));
                data.insert(data.end(), e.data.begin(), e.data.end());
            }
        }
        // The next link comes after the entries and before the queued data, the layout dataAt
        // assumed.
        Put32(next);
        m_out.insert(m_out.end(), data.begin(), data.end());
        return at;
    }

    uint32_t Size() const { return static_cast<uint32_t>(m_out.size()); }
    const Bytes& Data() const { return m_out; }

    // Value bytes in this file's order.
    Bytes Rational(int32_t numerator, int32_t denominator) const
    {
        // Numerator then denominator, four bytes each in the block's order; at 8 bytes it goes out
        // of line in Directory.
        Bytes b;
        Append32(b, static_cast<uint32_t>(numerator));
        Append32(b, static_cast<uint32_t>(denominator));
        return b;
    }
    // A SHORT in a 4-byte value field occupies its first two bytes: big-endian Short(6) is
    // 0x00060000, written 00 06 00 00, while little-endian 6 is written 06 00 00 00.
    uint32_t Short(uint16_t v) const { return m_big ? uint32_t{v} << 16 : v; }

private:
    void Append32(Bytes& b, uint32_t v) const
    {
        // Big-endian writes the top byte first, little-endian the lowest; BYTE keeps the low 8
        // bits of each shift.
        for (int i = 0; i < 4; i++) b.push_back(BYTE(m_big ? v >> (24 - 8 * i) : v >> (8 * i)));
    }
    void Put16(uint32_t v)
    {
        // Only the low 16 bits of v are written; the BYTE casts drop the rest.
        m_out.push_back(BYTE(m_big ? v >> 8 : v));
        m_out.push_back(BYTE(m_big ? v : v >> 8));
    }
    void Put32(uint32_t v) { Append32(m_out, v); }

    bool m_big;
    Bytes m_out;
};

// The bytes of s and its terminating zero, so Text("Cam") is 4 bytes and fits a value field, while
// Text("LumoraCam") is 10 and goes out of line.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end() + 1); }

// baseline.jpg with the given segments (marker and contents) in front of its own.
Bytes JpegWith(const std::vector<std::pair<BYTE, Bytes>>& segments)
{
    const Bytes base = fixtures::ReadBytes(JpegPath("baseline.jpg"));
    // Keeps the SOI marker, puts the new segments straight after it, then the rest of baseline.jpg
    // including its own JFIF segment.
    Bytes out(base.begin(), base.begin() + 2);
    for (const auto& [marker, contents] : segments) {
        // The JPEG length is big-endian and counts its own two bytes but not the marker; contents
        // over 65533 bytes do not fit the 16-bit field.
        const size_t length = contents.size() + 2;
        out.insert(out.end(), {0xFF, marker, BYTE(length >> 8), BYTE(length)});
        out.insert(out.end(), contents.begin(), contents.end());
    }
    out.insert(out.end(), base.begin() + 2, base.end());
    return out;
}

Bytes ExifSegment(const Bytes& tiff)
{
    // An EXIF APP1 segment opens with "Exif" and two zero bytes; the TIFF block follows directly.
    Bytes contents = {'E', 'x', 'i', 'f', 0, 0};
    contents.insert(contents.end(), tiff.begin(), tiff.end());
    return contents;
}

// 0xE1 is the APP1 marker.
Bytes JpegWithExif(const Bytes& tiff) { return JpegWith({{0xE1, ExifSegment(tiff)}}); }

// Reads a file in EXIF mode into record; the reader is returned for its error text and table.
struct ReadResult {
    // ok is what DecodeExif returned, error the reader's last error text (empty when none is set)
    // and sections its section count.
    bool ok;
    std::string error;
    int sections;
};

// The stream wraps the caller's bytes; the reader is a local that ends with the call, so the error
// text is copied into the result before it goes.
ReadResult ReadExif(const Bytes& file, Record& record, int mode = Reader::EXIF_READ_EXIF)
{
    LmMemFile stream(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    Reader reader(&record);
    const bool ok = reader.DecodeExif(&stream, mode);
    return ReadResult{ok, reader.GetLastError(), reader.GetSectionCount()};
}

// ---- Files with known tags --------------------------------------------------------------------

TEST(KnownTags, ExiftoolsFilesReadTheSameInBothByteOrders)
{
    // The same image and tags written in little- and big-endian order must give identical values.
    for (const char* name : {"exif_le.jpg", "exif_be.jpg"}) {
        SCOPED_TRACE(name);
        LmImageJPG jpg;
        LmIOFile file;
        ASSERT_TRUE(file.Open(JpegPath(name).c_str(), "rb"));
        ASSERT_TRUE(jpg.DecodeExif(&file));
        // The codec's DecodeExif leaves the stream at offset 0, so a decode can follow on the same
        // file.
        EXPECT_EQ(file.Tell(), 0);
        const Record& r = jpg.m_exifinfo;
        EXPECT_TRUE(r.IsExif);
        EXPECT_STREQ(r.CameraMake, "LumoraCam");
        EXPECT_STREQ(r.CameraModel, "Model X-1");
        EXPECT_STREQ(r.DateTime, "2021:03:04 05:06:07");
        EXPECT_STREQ(r.Version, "0230");
        // Size, colour and process come from the frame segment, not from EXIF tags; 0xC0 is the
        // baseline SOF0 marker.
        EXPECT_EQ(r.Width, 16);
        EXPECT_EQ(r.Height, 8);
        EXPECT_EQ(r.IsColor, 1);
        EXPECT_EQ(r.Process, 0xC0);
        EXPECT_EQ(r.Orientation, 6);
        EXPECT_FLOAT_EQ(r.XResolution, 180);
        EXPECT_FLOAT_EQ(r.YResolution, 180);
        // ResolutionUnit holds a factor to inches rather than the tag value (centimetres give 1 /
        // 2.54 in the tag rules), so 1 means per inch.
        EXPECT_FLOAT_EQ(r.ResolutionUnit, 1);
        EXPECT_FLOAT_EQ(r.ExposureTime, 0.008f);
        EXPECT_FLOAT_EQ(r.ApertureFNumber, 2.8f);
        EXPECT_EQ(r.ISOequivalent, 200);
        EXPECT_EQ(r.FlashUsed, 1);
        EXPECT_FLOAT_EQ(r.FocalLength, 35);
        EXPECT_EQ(r.ExposureProgram, 2);
        EXPECT_EQ(r.MeteringMode, 5);
        EXPECT_EQ(r.WhiteBalance, 1);
        EXPECT_FLOAT_EQ(r.ExposureBias, -0.5f);
        EXPECT_FLOAT_EQ(r.SubjectDistance, 2.5f);
        EXPECT_FLOAT_EQ(r.Brightness, 4.25f);
        EXPECT_EQ(r.CompressionLevel, 2);
        EXPECT_FLOAT_EQ(r.FocalPlaneXRes, 4000);
        EXPECT_FLOAT_EQ(r.FocalPlaneYRes, 4000);
        EXPECT_FLOAT_EQ(r.FocalPlaneUnits, 1);
        EXPECT_FLOAT_EQ(r.CCDWidth, 0.4f);  // 1600 pixels x 1 inch / 4000 pixels per inch
    }
}

TEST(KnownTags, CommentsThumbnailAndAFileWithoutExif)
{
    LmImageJPG jpg;
    LmIOFile le;
    ASSERT_TRUE(le.Open(JpegPath("exif_le.jpg").c_str(), "rb"));
    ASSERT_TRUE(jpg.DecodeExif(&le));
    EXPECT_STREQ(jpg.m_exifinfo.Comments, "hello lumora");  // the user comment, after "ASCII\0\0\0"
    const Bytes thumbnail = fixtures::ReadBytes(JpegPath("exif_thumbnail.jpg"));
    // ThumbnailPointer and ThumbnailSize give the embedded thumbnail, whose bytes must equal
    // exif_thumbnail.jpg.
    ASSERT_EQ(jpg.m_exifinfo.ThumbnailSize, thumbnail.size());
    ASSERT_NE(jpg.m_exifinfo.ThumbnailPointer, nullptr);
    EXPECT_EQ(Bytes(jpg.m_exifinfo.ThumbnailPointer, jpg.m_exifinfo.ThumbnailPointer + thumbnail.size()), thumbnail);

    LmIOFile be;
    ASSERT_TRUE(be.Open(JpegPath("exif_be.jpg").c_str(), "rb"));
    // The same codec reads a second file; neither the first file's thumbnail nor its user comment
    // may remain.
    ASSERT_TRUE(jpg.DecodeExif(&be));
    EXPECT_STREQ(jpg.m_exifinfo.Comments, "first line\nsecond line");  // the comment segment
    EXPECT_EQ(jpg.m_exifinfo.ThumbnailPointer, nullptr);

    // Reading a file without EXIF leaves nothing of the earlier one in the record.
    LmIOFile plain;
    ASSERT_TRUE(plain.Open(JpegPath("baseline.jpg").c_str(), "rb"));
    // DecodeExif returns false without an EXIF block, yet Width is still 16, so the frame fields
    // are filled after the record is cleared.
    EXPECT_FALSE(jpg.DecodeExif(&plain));
    EXPECT_FALSE(jpg.m_exifinfo.IsExif);
    EXPECT_STREQ(jpg.m_exifinfo.CameraMake, "");
    EXPECT_EQ(jpg.m_exifinfo.Width, 16);
}

// ---- Tag rules --------------------------------------------------------------------------------

struct TagCase {
    // Entries are built from the Tiff so that Short and Rational use the case's byte order; error
    // is the exact last-error text expected, empty when none is set.
    const char* name;
    std::vector<Entry> (*entries)(const Tiff&);  // in the byte order of the block
    void (*check)(const Record&);
    const char* error;
};

using Entries = std::vector<Entry>;

TEST(TagRules, ValuesFollowTheirRules)
{
    // Each case builds one directory at offset 8 with no link to an EXIF sub-directory, so tags
    // such as ISO (0x8827) and exposure time (0x829A) are read in the main directory too. Worked
    // values: ISO 4 is under 50 and reads as 800; a shutter speed of 7 is an APEX value, 1 / 2^7 =
    // 1/128 s; an aperture value of 4 gives f/(sqrt 2)^4 = f/4; flash 0x18 has bit 0 clear, so
    // FlashUsed is 0; rational and double fields of zero components read as 0 with no error.
    const TagCase cases[] = {
        {"orientation 9 is undefined, the other tags still read",
         [](const Tiff& t) { return Entries{{0x0112, 3, 1, t.Short(9), {}}, {0x010F, 2, 4, 0, Text("Cam")}}; },
         [](const Record& r) {
             // Orientation 9 is refused: the field stays 0 and the error text is set, yet the make
             // after it is still read.
             EXPECT_EQ(r.Orientation, 0);
             EXPECT_STREQ(r.CameraMake, "Cam");
         },
         "Undefined rotation value"},
        {"ISO below 50 is a multiplier", [](const Tiff& t) { return Entries{{0x8827, 3, 1, t.Short(4), {}}}; },
         [](const Record& r) { EXPECT_EQ(r.ISOequivalent, 800); }, ""},
        {"ISO 100", [](const Tiff& t) { return Entries{{0x8827, 3, 1, t.Short(100), {}}}; },
         [](const Record& r) { EXPECT_EQ(r.ISOequivalent, 100); }, ""},
        {"ASCII user comment",
         [](const Tiff&) {
             // The comment starts with the 8-byte character code "ASCII\0\0\0" and trailing spaces
             // are dropped; with only zeros and spaces after the code the result is empty, and a
             // plain 300-character comment keeps just its first 199.
             return Entries{{0x9286, 7, 16, 0, Bytes{'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'w', 'o', 'r', 'd', ' ', ' ', ' ', ' '}}};
         },
         [](const Record& r) { EXPECT_STREQ(r.Comments, "word"); }, ""},
        {"blank ASCII user comment",
         [](const Tiff&) { return Entries{{0x9286, 7, 10, 0, Bytes{'A', 'S', 'C', 'I', 'I', 0, ' ', 0, 0, ' '}}}; },
         [](const Record& r) { EXPECT_STREQ(r.Comments, ""); }, ""},
        {"long user comment", [](const Tiff&) { return Entries{{0x9286, 2, 300, 0, Bytes(300, 'x')}}; },
         [](const Record& r) { EXPECT_EQ(std::string(r.Comments), std::string(199, 'x')); }, ""},
        {"shutter speed without exposure time",
         [](const Tiff& t) { return Entries{{0x9201, 10, 1, 0, t.Rational(7, 1)}}; },
         [](const Record& r) { EXPECT_FLOAT_EQ(r.ExposureTime, 1.0f / 128); }, ""},
        {"exposure time wins over shutter speed",
         [](const Tiff& t) { return Entries{{0x829A, 5, 1, 0, t.Rational(1, 60)}, {0x9201, 10, 1, 0, t.Rational(7, 1)}}; },
         [](const Record& r) { EXPECT_FLOAT_EQ(r.ExposureTime, 1.0f / 60); }, ""},
        {"aperture value without f-number", [](const Tiff& t) { return Entries{{0x9202, 5, 1, 0, t.Rational(4, 1)}}; },
         [](const Record& r) { EXPECT_FLOAT_EQ(r.ApertureFNumber, 4); }, ""},
        {"resolution in centimetres",
         [](const Tiff& t) { return Entries{{0x011A, 5, 1, 0, t.Rational(118, 1)}, {0x0128, 3, 1, t.Short(3), {}}}; },
         [](const Record& r) {
             // XResolution keeps the tag's 118 unconverted, while unit 3 (centimetres) becomes the
             // inch factor 1 / 2.54 = 0.3937008; an unknown unit such as 9 gives 0.
             EXPECT_FLOAT_EQ(r.XResolution, 118);
             EXPECT_FLOAT_EQ(r.ResolutionUnit, 0.3937008f);
         },
         ""},
        {"unknown resolution unit", [](const Tiff& t) { return Entries{{0x0128, 3, 1, t.Short(9), {}}}; },
         [](const Record& r) { EXPECT_FLOAT_EQ(r.ResolutionUnit, 0); }, ""},
        {"flash bits", [](const Tiff& t) { return Entries{{0x9209, 3, 1, t.Short(0x18), {}}}; },
         [](const Record& r) { EXPECT_EQ(r.FlashUsed, 0); }, ""},
        {"strings stop at their field",
         [](const Tiff&) { return Entries{{0x010F, 2, 60, 0, Bytes(60, 'm')}, {0x9000, 7, 4, 0, Bytes{'0', '2', '2', '1'}}}; },
         [](const Record& r) {
             // A 60-byte make is cut to 31 characters.
             EXPECT_EQ(std::string(r.CameraMake), std::string(31, 'm'));
             // The 4-byte undefined Version has no terminating zero, yet reads as "0221".
             EXPECT_STREQ(r.Version, "0221");
         },
         ""},
        {"values of no components read as 0",
         [](const Tiff&) { return Entries{{0x829A, 5, 0, 0, {}}, {0x920A, 12, 0, 0, {}}}; },
         [](const Record& r) { EXPECT_FLOAT_EQ(r.ExposureTime, 0); }, ""},
    };
    // Every case runs in both byte orders with a fresh zeroed record, so nothing left by another
    // case can pass a check.
    for (const TagCase& c : cases) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? " (big-endian)" : ""));
            Tiff tiff(big);
            tiff.Directory(c.entries(tiff));
            Record record{};
            const ReadResult result = ReadExif(JpegWithExif(tiff.Data()), record);
            EXPECT_TRUE(result.ok);
            EXPECT_TRUE(record.IsExif);
            EXPECT_EQ(result.error, c.error);
            c.check(record);
        }
    }
}

// ---- Broken EXIF blocks -----------------------------------------------------------------------

struct BrokenCase {
    // isExif is what IsExif must be afterwards: true where the main directory was read before the
    // fault was found.
    const char* name;
    Bytes tiff;
    bool isExif;
    const char* error;
};

// One directory, always written at 8; first goes into the header regardless of that, and next
// becomes the directory's link.
Bytes Block(bool big, const std::vector<Entry>& entries, uint32_t next = 0, uint32_t first = 8)
{
    Tiff t(big, first);
    t.Directory(entries, next);
    return t.Data();
}

// A main directory linking to an EXIF directory that links back to the main one.
Bytes SubDirectoryLoop()
{
    Tiff t(false);
    // The EXIF directory starts right after the main one at 8 + 2 + 2 × 12 + 4 = 38, since
    // Text("Cam") fits its value field and no data follows.
    const uint32_t exifAt = 8 + 2 + 2 * 12 + 4;
    t.Directory({{0x010F, 2, 4, 0, Text("Cam")}, {0x8769, 4, 1, exifAt, {}}});
    // ISO 400 is a little-endian short written raw; the 0x8769 link and the next link both point
    // back to the main directory at 8.
    t.Directory({{0x8827, 3, 1, 400, {}}, {0x8769, 4, 1, 8, {}}}, 8);
    return t.Data();
}

TEST(BrokenBlocks, AreCheckedAgainstTheSegment)
{
    // Bytes 8 and 9 are the main directory's entry count; 0xFFFF entries need far more than the
    // block's 8 + 2 + 4 = 14 bytes.
    Bytes hugeCount = Block(false, {});
    hugeCount[8] = 0xFF;
    hugeCount[9] = 0xFF;
    // A 100-byte make cannot fit the value field, so 60000 is taken as an offset, far past the
    // block. Format 12 is 8 bytes per component, and 8 × 0x20000001 = 0x100000008 does not fit in
    // 32 bits. In the broken sub-directory, offset 14 falls inside the main directory's only
    // entry, whose little-endian count bytes 01 00 read as one entry; that entry would run to byte
    // 28 of a 26-byte block.
    const BrokenCase cases[] = {
        {"value beyond the segment", Block(false, {{0x010F, 2, 100, 60000, {}}}), false,
         "Illegal pointer offset value in EXIF."},
        {"byte count beyond 32 bits", Block(false, {{0x920A, 12, 0x20000001, 8, {}}}), false,
         "Illegal pointer offset value in EXIF."},
        {"format 13", Block(true, {{0x010F, 13, 1, 0, {}}}), false, "Illegal format code in EXIF dir"},
        {"entry count beyond the segment", hugeCount, false, "Illegally sized directory"},
        {"sub-directory beyond the segment", Block(false, {{0x8769, 4, 1, 5000, {}}}), false,
         "Illegal subdirectory link"},
        {"next directory beyond the segment", Block(false, {}, 0x7FFFFFFF), false, "Illegal subdirectory link"},
        {"first directory beyond the segment", Block(false, {}, 0, 4000), false, "Illegally sized directory"},
        {"broken sub-directory", Block(false, {{0x8769, 4, 1, 14, {}}}), true, "Illegally sized directory"},
        {"directory linking to itself", Block(false, {{0x010F, 2, 4, 0, Text("Cam")}}, 8), true, ""},
        {"sub-directories linking back", SubDirectoryLoop(), true, ""},
        {"not 42", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0}, false, "Invalid Exif start (1)"},
        {"no byte order", Bytes{'X', 'X', 42, 0, 8, 0, 0, 0}, false, "Invalid Exif alignment marker."},
        {"header cut short", Bytes{'I', 'I', 42, 0}, false, "Invalid Exif start (1)"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Record record{};
        const ReadResult result = ReadExif(JpegWithExif(c.tiff), record);
        // In each case a fault ends the EXIF read only: the segment walk still succeeds and Width
        // is 16 from the frame segment.
        EXPECT_TRUE(result.ok) << "the walk goes on after a broken EXIF block";
        EXPECT_EQ(record.IsExif, c.isExif);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(record.Width, 16);
    }
    // The looping links must end with both directories read: the make from the main one and ISO
    // 400 from the EXIF one.
    Record loop{};
    ReadExif(JpegWithExif(SubDirectoryLoop()), loop);
    EXPECT_STREQ(loop.CameraMake, "Cam");
    EXPECT_EQ(loop.ISOequivalent, 400);
}

TEST(BrokenBlocks, HeaderOtherThanExifZeroZero)
{
    Record record{};
    // The six header bytes must be "Exif" and two zeros; "ExifX\0" is refused although a valid
    // TIFF header follows.
    const ReadResult result = ReadExif(JpegWith({{0xE1, Bytes{'E', 'x', 'i', 'f', 'X', 0, 'I', 'I', 42, 0}}}), record);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(record.IsExif);
    EXPECT_EQ(result.error, "Incorrect Exif header");
}

// ---- The segment walk -------------------------------------------------------------------------

TEST(SegmentWalk, Limits)
{
    // baseline.jpg keeps 7 segments before its scan (two quantisation tables, the frame, four
    // Huffman tables); its JFIF segment takes no entry.
    const Bytes baseline = fixtures::ReadBytes(JpegPath("baseline.jpg"));
    // Each extra segment is a one-byte APP2, which the walk keeps as an entry.
    auto withApp = [](int count) {
        std::vector<std::pair<BYTE, Bytes>> segments(static_cast<size_t>(count), {BYTE(0xE2), Bytes{'x'}});
        return JpegWith(segments);
    };
    Record record{};
    // On top of baseline's 7 kept segments, 12 extra is the most EXIF mode accepts and 13 too
    // many; image mode keeps one more entry for the image data, so its most is 11.
    EXPECT_TRUE(ReadExif(withApp(12), record).ok) << "19 kept segments before the scan";
    const ReadResult image = ReadExif(withApp(12), record, Reader::EXIF_READ_IMAGE);
    EXPECT_FALSE(image.ok) << "the image data needs a 20th entry";
    EXPECT_EQ(image.error, "Too many sections in jpg file");
    const ReadResult tooMany = ReadExif(withApp(13), record);
    EXPECT_FALSE(tooMany.ok);
    EXPECT_EQ(tooMany.error, "Too many sections in jpg file");
    EXPECT_TRUE(ReadExif(withApp(11), record, Reader::EXIF_READ_IMAGE).ok);

    // APP0 segments, comments after the first and APP1 segments that are not EXIF take no entry.
    std::vector<std::pair<BYTE, Bytes>> dropped(10, {BYTE(0xE0), Bytes{'j'}});
    // Ten comments are added, and the count of 9 shows just the first of them kept.
    dropped.insert(dropped.end(), 10, {BYTE(0xFE), Bytes{'c'}});
    dropped.insert(dropped.end(), 10, {BYTE(0xE1), Bytes{'h', 't', 't', 'p'}});
    const ReadResult kept = ReadExif(JpegWith(dropped), record);
    EXPECT_TRUE(kept.ok);
    EXPECT_EQ(kept.sections, 9) << "the first comment, 7 tables and frame, the scan";

    // The data must open with SOI: an EOI first fails with no error text set.
    const ReadResult eoi = ReadExif(Bytes{0xFF, 0xD9, 0xFF, 0xD8}, record);
    EXPECT_FALSE(eoi.ok);
    EXPECT_EQ(eoi.error, "");

    Bytes padded = baseline;
    padded.insert(padded.begin() + 2, 5, 0xFF);  // six 0xFF before the first marker code
    EXPECT_TRUE(ReadExif(padded, record).ok);
    // A seventh fill byte before the marker code is too many and the walk fails.
    padded.insert(padded.begin() + 2, 0xFF);
    EXPECT_FALSE(ReadExif(padded, record).ok);

    Bytes shortLength = baseline;
    // Bytes 4 and 5 are the length of the first segment after SOI; a length of 1 cannot even cover
    // the length field.
    shortLength[4] = 0;
    shortLength[5] = 1;
    EXPECT_EQ(ReadExif(shortLength, record).error, "invalid marker");
    // The first 30 bytes end inside the segments; SOI followed by EOI has no scan at all.
    EXPECT_EQ(ReadExif(Bytes(baseline.begin(), baseline.begin() + 30), record).error, "Premature end of file?");
    EXPECT_EQ(ReadExif(Bytes{0xFF, 0xD8, 0xFF, 0xD9}, record).error, "No image in jpeg!");
}

TEST(SegmentWalk, CommentsArePrintableAndBounded)
{
    // CR LF becomes LF; a lone CR, the control byte 0x01 and the non-ASCII 0xE9 become '?'; the
    // tab is kept; the second comment segment is not appended.
    Bytes text = {'a', '\r', '\n', 'b', '\r', 'c', 0x01, '\t', 0xE9};
    Record record{};
    ReadExif(JpegWith({{0xFE, text}, {0xFE, Bytes{'s', 'e', 'c', 'o', 'n', 'd'}}}), record);
    EXPECT_STREQ(record.Comments, "a\nb?c?\t?");
    // The comment is cut to 998 characters, and it replaces the one left in the reused record.
    ReadExif(JpegWith({{0xFE, Bytes(1998, 'c')}}), record);  // a segment of 2000 bytes
    EXPECT_EQ(std::string(record.Comments), std::string(998, 'c'));
}

// ---- Writing back -----------------------------------------------------------------------------

// The markers of a file's segments up to its first scan.
std::vector<int> Markers(const Bytes& jpeg)
{
    // Walks from just after SOI, reading each marker and its big-endian length, and stops at the
    // scan (0xDA), at a byte other than 0xFF or when fewer than four bytes remain.
    std::vector<int> markers;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        markers.push_back(jpeg[at + 1]);
        if (jpeg[at + 1] == 0xDA) break;
        // Each step skips the two marker bytes plus the length, which counts itself.
        at += 2 + ((size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }
    return markers;
}

// A full Decode leaves the codec holding the file's EXIF block, which Encode then writes into the
// new file.
Bytes ReSave(LmImageJPG& jpg, const std::string& name)
{
    LmIOFile in;
    EXPECT_TRUE(in.Open(JpegPath(name).c_str(), "rb"));
    EXPECT_TRUE(jpg.Decode(&in)) << jpg.GetLastError();
    LmMemFile out;
    out.Open();
    EXPECT_TRUE(jpg.Encode(&out)) << jpg.GetLastError();
    return Bytes(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
}

TEST(Carry, TheExifBlockComesFirstInTheReSavedFile)
{
    for (const char* name : {"exif_le.jpg", "exif_be.jpg"}) {
        SCOPED_TRACE(name);
        LmImageJPG jpg;
        const Bytes saved = ReSave(jpg, name);
        const std::vector<int> markers = Markers(saved);
        ASSERT_GE(markers.size(), 2u);
        // The carried block takes the first place that a JFIF segment would hold, and the 180 dpi
        // read back below comes from it.
        EXPECT_EQ(markers[0], 0xE1);
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0) << "no JFIF segment is added";
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE1), 1) << "only the EXIF segment is carried";

        Record again{};
        ASSERT_TRUE(ReadExif(saved, again).ok);
        EXPECT_TRUE(again.IsExif);
        EXPECT_STREQ(again.CameraMake, "LumoraCam");
        EXPECT_EQ(again.ISOequivalent, 200);
        EXPECT_STREQ(again.Comments, jpg.m_exifinfo.Comments);
        LmImage decoded;
        ASSERT_TRUE(fixtures::Decode(decoded, saved, LMIMAGE_FORMAT_JPG));
        EXPECT_EQ(decoded.GetWidth(), 16u);
        EXPECT_EQ(decoded.GetXDPI(), 180);

        // The image data is what a plain save of the same picture writes.
        LmImage original;
        // The pixels are compared with a plain Load and Save of the same file, so carrying the
        // block changes no image data.
        ASSERT_TRUE(original.Load(JpegPath(name).c_str(), LMIMAGE_FORMAT_JPG));
        LmImage plain;
        ASSERT_TRUE(fixtures::Decode(plain, fixtures::Encode(original, LMIMAGE_FORMAT_JPG), LMIMAGE_FORMAT_JPG));
        for (long y = 0; y < 8; y++) {
            for (long x = 0; x < 16; x++) {
                ASSERT_EQ(LmImage::RGBQUADtoRGB(decoded.GetPixelColor(x, y)), LmImage::RGBQUADtoRGB(plain.GetPixelColor(x, y)));
            }
        }
    }
}

TEST(Carry, WorksOnAWriteOnlyStreamAndAgainOnASecondSave)
{
    LmImageJPG jpg;
    // The reader survives the first Encode: a second Encode, to a FILE* opened for writing only,
    // must give the same bytes.
    const Bytes first = ReSave(jpg, "exif_le.jpg");
    const std::string path = testing::TempDir() + "exif_carry.jpg";
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(jpg.Encode(fp));
    std::fclose(fp);
    EXPECT_EQ(fixtures::ReadBytes(path), first);
    std::remove(path.c_str());
}

TEST(Carry, ADispatchedSaveMakesAPlainFile)
{
    // The dispatcher's codec objects live for one call: the block is not carried from Load to Save.
    LmImage image;
    ASSERT_TRUE(image.Load(JpegPath("exif_le.jpg").c_str(), LMIMAGE_FORMAT_JPG));
    const Bytes saved = fixtures::Encode(image, LMIMAGE_FORMAT_JPG);
    EXPECT_EQ(Markers(saved)[0], 0xE0);
}

TEST(Carry, CopiesTakeTheRecordButNotTheReader)
{
    LmImageJPG jpg;
    ReSave(jpg, "exif_le.jpg");
    // A smoothing value away from the default shows that copy and assignment take the codec's
    // settings as well as the record.
    jpg.m_nSmoothing = 30;
    const LmImageJPG copy(jpg);
    LmImageJPG assigned;
    assigned = jpg;
    for (const LmImageJPG* other : {&copy, static_cast<const LmImageJPG*>(&assigned)}) {
        EXPECT_STREQ(other->m_exifinfo.CameraMake, "LumoraCam");
        EXPECT_EQ(other->m_exifinfo.ThumbnailPointer, nullptr) << "it pointed into the original's reader";
        EXPECT_EQ(other->m_nSmoothing, 30);
        EXPECT_EQ(other->GetWidth(), 16u);
    }
    LmMemFile out;
    out.Open();
    ASSERT_TRUE(assigned.Encode(&out));
    const Bytes saved(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
    EXPECT_EQ(Markers(saved)[0], 0xE0) << "without a reader there is no block to carry";
}

TEST(EncodeExif, NeedsTheImageData)
{
    Record record{};
    const Bytes file = fixtures::ReadBytes(JpegPath("exif_le.jpg"));
    LmMemFile in(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
    Reader reader(&record);
    // EXIF mode stops before the image data, so EncodeExif has nothing to rewrite and refuses with
    // the error below.
    ASSERT_TRUE(reader.DecodeExif(&in, Reader::EXIF_READ_EXIF));
    LmMemFile out;
    out.Open();
    EXPECT_FALSE(reader.EncodeExif(&out));
    EXPECT_STREQ(reader.GetLastError(), "Can't write exif : didn't read all");

    // Read in image mode, a file without APP0 or APP1 gets a JFIF segment of 300 dpi.
    const Bytes plain = fixtures::ReadBytes(JpegPath("baseline.jpg"));
    LmMemFile plainIn(const_cast<BYTE*>(plain.data()), static_cast<DWORD>(plain.size()));
    // Image mode accepts a null record; the reader keeps the segments and the image data for
    // rewriting.
    Reader imageReader(nullptr);
    ASSERT_TRUE(imageReader.DecodeExif(&plainIn, Reader::EXIF_READ_IMAGE));
    LmMemFile rebuilt;
    rebuilt.Open();
    ASSERT_TRUE(imageReader.EncodeExif(&rebuilt));
    const Bytes bytes(rebuilt.GetBuffer(false), rebuilt.GetBuffer(false) + rebuilt.Size());
    ASSERT_GE(bytes.size(), 20u);
    // SOI, then APP0 of length 16: "JFIF\0", version 1.1, units 1 (dots per inch), X and Y density
    // 0x012C = 300, and no thumbnail.
    const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 1, 0x2C, 1, 0x2C, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 20), jfif);
    LmImage decoded;
    ASSERT_TRUE(fixtures::Decode(decoded, bytes, LMIMAGE_FORMAT_JPG));
    EXPECT_EQ(decoded.GetXDPI(), 300);
}

}  // namespace

// ---- Resetting the orientation tag ------------------------------------------------------------

namespace {

struct OrientationCase {
    // reset is what ResetOrientation must return for the block.
    const char* name;
    Bytes tiff;
    bool reset;
};

// The make is 10 bytes with its zero and goes out of line; each case chooses the orientation
// entry's format, count and raw value.
Bytes OrientedTiff(bool big, uint16_t format, uint32_t count, uint32_t value)
{
    Tiff t(big);
    t.Directory({{0x010F, 2, 10, 0, Text("LumoraCam")}, {0x0112, format, count, value, {}}});
    return t.Data();
}

std::vector<OrientationCase> OrientationCases()
{
    std::vector<OrientationCase> cases;
    for (bool big : {false, true}) {
        const Tiff order(big);
        // The short and long forms are reset in both orders; Short(6) puts the 16-bit value in the
        // field's first two bytes.
        cases.push_back({big ? "MM short" : "II short", OrientedTiff(big, 3, 1, order.Short(6)), true});
        cases.push_back({big ? "MM long" : "II long", OrientedTiff(big, 4, 1, 8), true});
    }
    // A byte (format 1) of 3 is reset too; two shorts, a rational, a missing tag and each damaged
    // header are not.
    cases.push_back({"byte", OrientedTiff(false, 1, 1, 3), true});
    cases.push_back({"two values", OrientedTiff(false, 3, 2, 0x00060006), false});
    cases.push_back({"rational", OrientedTiff(false, 5, 1, 0x40), false});
    Tiff noTag(false);
    noTag.Directory({{0x010F, 2, 10, 0, Text("LumoraCam")}});
    cases.push_back({"no tag", noTag.Data(), false});
    // A header alone whose first-directory offset 0xFFFFFFF0 lies far past the 8-byte block.
    cases.push_back({"directory beyond the block", Tiff(false, 0xFFFFFFF0).Data(), false});
    Bytes tooManyEntries = OrientedTiff(false, 3, 1, 6);
    // 200 entries of 12 bytes run far past the block's end.
    tooManyEntries[8] = 200;  // the entry count
    cases.push_back({"entries beyond the block", tooManyEntries, false});
    Bytes badOrder = OrientedTiff(false, 3, 1, 6);
    badOrder[0] = badOrder[1] = 'X';
    cases.push_back({"no byte order", badOrder, false});
    // Three bytes cannot hold the 42 that follows the byte-order mark.
    cases.push_back({"header cut short", Bytes{'I', 'I', 42}, false});
    return cases;
}

}  // namespace

TEST(ResetOrientation, SetsTheTagOfAWellFormedBlockAndFollowsNothingOutsideIt)
{
    for (const OrientationCase& c : OrientationCases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = JpegWithExif(c.tiff);
        LmMemFile in(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
        Record record{};
        Reader reader(&record);
        // The read result is not checked: damaged blocks still leave a reader to ask.
        reader.DecodeExif(&in, Reader::EXIF_READ_EXIF);
        // ResetOrientation reports whether it set the tag; when it did, the record's Orientation
        // reads 1 too.
        EXPECT_EQ(reader.ResetOrientation(), c.reset);
        if (!c.reset) continue;
        EXPECT_EQ(record.Orientation, 1);

        // The codec that read the file writes the reset tag, and every other byte as it was.
        LmImageJPG jpg;
        // The codec decodes the image, then reads the block again through DecodeExif before
        // ResetExifOrientation sets the tag.
        ASSERT_TRUE(fixtures::Decode(jpg, file, LMIMAGE_FORMAT_JPG));
        LmMemFile again(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
        ASSERT_TRUE(jpg.DecodeExif(&again));
        ASSERT_TRUE(jpg.ResetExifOrientation());
        LmMemFile out;
        out.Open();
        ASSERT_TRUE(jpg.Encode(&out)) << jpg.GetLastError();
        const Bytes saved(out.GetBuffer(false), out.GetBuffer(false) + out.Size());
        Record written{};
        // Reading the saved file back must show orientation 1 with the make unchanged.
        ASSERT_TRUE(ReadExif(saved, written).ok);
        EXPECT_EQ(written.Orientation, 1);
        EXPECT_STREQ(written.CameraMake, "LumoraCam");
    }
    // Without a block there is nothing to reset.
    LmImageJPG none;
    // A codec that has read nothing holds no block, so it returns false.
    EXPECT_FALSE(none.ResetExifOrientation());
}
