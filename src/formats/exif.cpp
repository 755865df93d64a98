// The EXIF reader of the JPEG codec: the segment walk, the EXIF directories, the comment and
// start-of-frame segments, and the writer that rebuilds a JPEG file from the kept segments.
//
// The EXIF block comes from the file, so nothing in it is trusted: every directory, value and
// link is checked against the block's length (in 64 bits) before a pointer is formed from it.
#include "formats/exif.h"

#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace {

// Marker codes are the byte that follows a 0xFF in the stream; the segment walk and the writer
// compare a section's Type against these.
constexpr int M_SOI = 0xD8;
constexpr int M_EOI = 0xD9;
constexpr int M_SOS = 0xDA;
constexpr int M_APP0 = 0xE0;
constexpr int M_APP1 = 0xE1;
constexpr int M_COM = 0xFE;

// More 0xFF fill bytes than this before a marker code means the data is not a JPEG file.
constexpr int kMaxMarkerPadding = 6;
// Real files nest three directories at most (main, EXIF, interoperability); deeper chains of
// links are only ever made to exhaust the stack.
constexpr int kMaxDirectoryDepth = 32;
// Comments keep at most this many bytes of a comment segment, length field included.
constexpr int kMaxCommentSection = 1000;
// StoreUserComment copies into a capacity of kMaxUserComment + 1, so a user comment keeps at most
// 199 characters plus its terminating zero.
constexpr size_t kMaxUserComment = 199;

// Bytes per component of the twelve TIFF value formats; format 0 counts nothing.
constexpr unsigned kBytesPerFormat[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

constexpr int TAG_MAKE = 0x010F;
constexpr int TAG_MODEL = 0x0110;
constexpr int TAG_ORIENTATION = 0x0112;
constexpr int TAG_X_RESOLUTION = 0x011A;
constexpr int TAG_Y_RESOLUTION = 0x011B;
constexpr int TAG_RESOLUTION_UNIT = 0x0128;
constexpr int TAG_THUMBNAIL_OFFSET = 0x0201;
constexpr int TAG_THUMBNAIL_LENGTH = 0x0202;
constexpr int TAG_EXPOSURETIME = 0x829A;
constexpr int TAG_FNUMBER = 0x829D;
constexpr int TAG_EXIF_OFFSET = 0x8769;
constexpr int TAG_EXPOSURE_PROGRAM = 0x8822;
constexpr int TAG_ISO_EQUIVALENT = 0x8827;
constexpr int TAG_EXIF_VERSION = 0x9000;
constexpr int TAG_DATETIME_ORIGINAL = 0x9003;
constexpr int TAG_COMPRESSION_LEVEL = 0x9102;
constexpr int TAG_SHUTTERSPEED = 0x9201;
constexpr int TAG_APERTURE = 0x9202;
constexpr int TAG_BRIGHTNESS = 0x9203;
constexpr int TAG_EXPOSURE_BIAS = 0x9204;
constexpr int TAG_MAXAPERTURE = 0x9205;
constexpr int TAG_SUBJECT_DISTANCE = 0x9206;
constexpr int TAG_METERING_MODE = 0x9207;
constexpr int TAG_WHITEBALANCE = 0x9208;
constexpr int TAG_FLASH = 0x9209;
constexpr int TAG_FOCALLENGTH = 0x920A;
constexpr int TAG_USERCOMMENT = 0x9286;
constexpr int TAG_EXIF_IMAGEWIDTH = 0xA002;
constexpr int TAG_EXIF_IMAGELENGTH = 0xA003;
constexpr int TAG_INTEROP_OFFSET = 0xA005;
constexpr int TAG_FOCALPLANEXRES = 0xA20E;
constexpr int TAG_FOCALPLANEYRES = 0xA20F;
constexpr int TAG_FOCALPLANEUNITS = 0xA210;

// A JFIF 1.01 segment, 300 x 300 dots per inch, no thumbnail: written in front of tables that
// start with neither an APP0 nor an APP1 segment.
constexpr unsigned char kJfifHeader[18] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                           0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};

// Values of a file may be anything, NaN included: convert without undefined behaviour.
int ToInt(double v)
{
    // The range checks come before the cast because converting a double outside int's range is
    // undefined; NaN maps to 0 and out-of-range values clamp to the nearest limit.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// A byte offset or count: negative and NaN values count as 0.
unsigned long ToCount(double v)
{
    // Written as !(v > 0) so that NaN, zero and negatives all fail the test; for example -3.5
    // gives 0 and 1e12 clamps to 4294967295.
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 4294967295UL;
    return static_cast<unsigned long>(v);
}

float ToFloat(double v)
{
    // Values beyond float's finite range become a signed infinity rather than an undefined
    // conversion; NaN fails both tests and converts to a float NaN.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Inches per resolution unit; 0 for a code that names no unit.
double InchesPerUnit(int unit)
{
    // Codes 1 and 2 both give 1.0; StoreTag ignores a 0 result, so an unknown code leaves the unit
    // that was stored earlier in place.
    switch (unit) {
    case 1:
    case 2:
        return 1.0;
    case 3:
        return 0.3937008;
    case 4:
        return 0.03937008;
    case 5:
        return 0.00003937008;
    default:
        return 0.0;
    }
}

// Copies a text value of byteCount bytes into a field of capacity bytes, stopping at a zero.
void CopyText(char* field, size_t capacity, const unsigned char* value, size_t byteCount)
{
    // Stops at whichever comes first: capacity - 1 characters, byteCount bytes, or a zero byte.
    // For example, capacity 4 and value "Canon" give "Can". capacity must be at least 1, because
    // the terminator is always written.
    size_t n = 0;
    while (n + 1 < capacity && n < byteCount && value[n] != 0) {
        field[n] = static_cast<char>(value[n]);
        n++;
    }
    field[n] = '\0';
}

// std::less and std::less_equal give a total order even for pointers into unrelated buffers, where
// the built-in operators do not. The range is half-open, and a null data yields false.
bool Contains(const unsigned char* data, size_t size, const unsigned char* p)
{
    return data && std::less_equal<const unsigned char*>()(data, p) &&
           std::less<const unsigned char*>()(p, data + size);
}

// Where the Orientation value of an EXIF block's first directory lies: its offset in the block,
// its width in bytes (1, 2 or 4, as its integer format gives) and the block's byte order.
struct OrientationValue {
    size_t at;
    unsigned width;
    bool bigEndian;
};

// Bytes are combined most significant first; in little-endian order they are taken from the end.
// For example, width 2 and bytes {0x12, 0x00} read as 0x0012 little-endian and as 0x1200
// big-endian.
uint32_t ReadUnsigned(const unsigned char* p, unsigned width, bool bigEndian)
{
    uint32_t value = 0;
    for (unsigned i = 0; i < width; i++) value = value << 8 | p[bigEndian ? i : width - 1 - i];
    return value;
}

// Byte i of the value, bits 8i and up, goes to the front in little-endian order and to the back in
// big-endian order; value 1 at width 2 big-endian becomes {0x00, 0x01}.
void WriteUnsigned(unsigned char* p, unsigned width, bool bigEndian, uint32_t value)
{
    for (unsigned i = 0; i < width; i++) p[bigEndian ? width - 1 - i : i] = static_cast<unsigned char>(value >> (8 * i));
}

// Bytes of one value of the integer formats an orientation may be written in; 0 for the others.
unsigned IntegerWidth(unsigned format)
{
    // Formats 1/6, 3/8 and 4/9 are the unsigned and signed pairs whose sizes match
    // kBytesPerFormat; any other format makes FindOrientation give up.
    switch (format) {
    case 1: case 6: return 1;
    case 3: case 8: return 2;
    case 4: case 9: return 4;
    default: return 0;
    }
}

// Finds the Orientation entry of the first directory of an EXIF block (a segment's contents,
// from "Exif" on). The block comes from a file: its header, the directory and every entry are
// checked against its length before they are read.
std::optional<OrientationValue> FindOrientation(const unsigned char* block, size_t size)
{
    static const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    constexpr size_t kTiffStart = sizeof(kExifHeader);
    // The block needs the six header bytes plus the eight TIFF header bytes (byte order, the value
    // 42, first directory offset) before any of them is read.
    if (size < kTiffStart + 8 || std::memcmp(block, kExifHeader, kTiffStart) != 0) return std::nullopt;
    const unsigned char* tiff = block + kTiffStart;
    // Offsets in the TIFF header count from tiff. Keeping length in 64 bits means directory + 2 +
    // 12 * entries cannot wrap, whatever the 32-bit offset holds.
    const uint64_t length = size - kTiffStart;
    bool big;
    if (std::memcmp(tiff, "II", 2) == 0) {
        big = false;
    } else if (std::memcmp(tiff, "MM", 2) == 0) {
        big = true;
    } else {
        return std::nullopt;
    }
    // 42 is the TIFF identifier that must follow the byte-order mark.
    if (ReadUnsigned(tiff + 2, 2, big) != 42) return std::nullopt;
    const uint64_t directory = ReadUnsigned(tiff + 4, 4, big);
    if (directory + 2 > length) return std::nullopt;
    // A directory reaching past the block is broken as a whole, as the reader takes it.
    const uint64_t entries = ReadUnsigned(tiff + directory, 2, big);
    // Every entry must lie in the block before any is read, so the loop below reads without
    // further checks.
    if (directory + 2 + 12 * entries > length) return std::nullopt;
    for (uint64_t i = 0; i < entries; i++) {
        const uint64_t entry = directory + 2 + 12 * i;
        if (ReadUnsigned(tiff + entry, 2, big) != TAG_ORIENTATION) continue;
        const unsigned width = IntegerWidth(ReadUnsigned(tiff + entry + 2, 2, big));
        // One value of at most 4 bytes lies in the entry itself, at its start in either order.
        if (width == 0 || ReadUnsigned(tiff + entry + 4, 4, big) != 1) return std::nullopt;
        // The offset is made relative to the block again by adding kTiffStart. For example,
        // directory 8 with Orientation as entry 0 gives entry 10 and at = 6 + 10 + 8 = 24.
        return OrientationValue{kTiffStart + static_cast<size_t>(entry) + 8, width, big};
    }
    return std::nullopt;
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

LmImageJPG::LmExifInfo::LmExifInfo(tag_ExifInfo* info)
    : m_exifinfo(info ? info : &m_ownInfo), m_szLastError{}, ExifImageWidth(0), MotorolaOrder(0),
      Sections{}, SectionsRead(0)
{
}

// Every slot is freed, used or not; unused and dropped slots hold Section{} with null Data, and
// free of null does nothing.
LmImageJPG::LmExifInfo::~LmExifInfo()
{
    for (Section& section : Sections) std::free(section.Data);
}

void LmImageJPG::LmExifInfo::SetError(const char* text)
{
    // strncpy does not terminate a text that fills the buffer, so the last byte is set by hand;
    // long messages are truncated.
    std::strncpy(m_szLastError, text, sizeof(m_szLastError) - 1);
    m_szLastError[sizeof(m_szLastError) - 1] = '\0';
}

// ---- Segment walk -----------------------------------------------------------------------------

bool LmImageJPG::LmExifInfo::DecodeExif(LmFile* stream, int mode)
{
    // A JPEG must begin with 0xFF 0xD8; anything else fails before any section is allocated.
    if (!stream || stream->GetC() != 0xFF || stream->GetC() != M_SOI) return false;
    for (;;) {
        // Checked before ReadSection, because ReadSection writes Sections[SectionsRead] directly.
        if (SectionsRead >= MAX_SECTIONS) {
            SetError("Too many sections in jpg file");
            return false;
        }
        int marker = 0;
        if (!ReadSection(stream, marker)) return false;
        // ReadSection filled this slot without counting it. KeepSection counts it; DropSection
        // frees and clears it, so the next segment reuses the same slot.
        Section& section = Sections[SectionsRead];
        unsigned char* contents = section.Data + 2;
        // ReadSection rejects lengths below 2, so this subtraction cannot wrap.
        const unsigned contentsLength = section.Size - 2;
        switch (marker) {
        case M_SOS:
            KeepSection();
            // With EXIF_READ_IMAGE the rest of the file becomes one more section after the SOS.
            // Without it the SOS is the last section, and EncodeExif will refuse to write.
            return (mode & EXIF_READ_IMAGE) ? ReadImageData(stream) : true;
        case M_COM:
            // HasSection looks only at kept sections, so the first comment is parsed and kept and
            // every later comment is dropped.
            if ((mode & EXIF_READ_EXIF) && !HasSection(M_COM)) {
                process_COM(section.Data, static_cast<int>(section.Size));
                KeepSection();
            } else {
                DropSection();
            }
            break;
        case M_APP0:
            // APP0 segments are never kept; EncodeExif writes its own JFIF segment when the kept
            // table does not start with APP0 or APP1.
            DropSection();
            break;
        case M_APP1:
            // The length test guards the memcmp; APP1 segments without the "Exif" prefix are
            // dropped.
            if ((mode & EXIF_READ_EXIF) && contentsLength >= 4 && std::memcmp(contents, "Exif", 4) == 0) {
                // The record points into this section (thumbnail): keep it before reading.
                KeepSection();
                m_exifinfo->IsExif = process_EXIF(contents, contentsLength);
            } else {
                DropSection();
            }
            break;
        // 0xC4, 0xC8 and 0xCC are left out of this list and fall to the default case, being kept
        // without being parsed as a frame.
        case 0xC0: case 0xC1: case 0xC2: case 0xC3:
        case 0xC5: case 0xC6: case 0xC7:
        case 0xC9: case 0xCA: case 0xCB:
        case 0xCD: case 0xCE: case 0xCF:
            process_SOFn(section.Data, marker);
            KeepSection();
            break;
        default:
            // Every other segment, such as tables, is kept unparsed so that EncodeExif can write
            // it back.
            KeepSection();
            break;
        }
    }
}

bool LmImageJPG::LmExifInfo::ReadSection(LmFile* stream, int& marker)
{
    long c;
    int padding = 0;
    // Every 0xFF counts as padding, the marker's own prefix included, so at most six 0xFF bytes
    // may precede a marker code.
    while ((c = stream->GetC()) == 0xFF) {
        if (++padding > kMaxMarkerPadding) {
            SetError("too many padding bytes");
            return false;
        }
    }
    // Reaching EOI before any SOS means the file has no scan, which counts as a failure.
    if (c == M_EOI) {
        SetError("No image in jpeg!");
        return false;
    }
    // A negative result from GetC ends the chain, so no further byte is read once one read has
    // failed.
    const long high = c < 0 ? -1 : stream->GetC();
    const long low = high < 0 ? -1 : stream->GetC();
    if (low < 0) {
        SetError("Premature end of file?");
        return false;
    }
    marker = static_cast<int>(c);
    // The length is big-endian and counts its own two bytes; 0x00 0x10 gives 16, that is 14 bytes
    // of contents.
    const unsigned length = static_cast<unsigned>((high << 8) | low);
    if (length < 2) {
        SetError("invalid marker");
        return false;
    }
    // The buffer also holds the two length bytes, so Data starts with the length field and
    // EncodeExif can write it right after the marker.
    unsigned char* data = static_cast<unsigned char*>(std::malloc(length));
    if (!data) {
        SetError("Could not allocate memory");
        return false;
    }
    data[0] = static_cast<unsigned char>(high);
    data[1] = static_cast<unsigned char>(low);
    if (stream->Read(data + 2, 1, length - 2) != length - 2) {
        std::free(data);
        SetError("Premature end of file?");
        return false;
    }
    // The slot is filled but not counted; the caller chooses KeepSection or DropSection.
    Sections[SectionsRead] = Section{data, marker, length};
    return true;
}

void LmImageJPG::LmExifInfo::KeepSection() { SectionsRead++; }

// Clearing the slot matters: the destructor and later reads must not see the freed pointer.
void LmImageJPG::LmExifInfo::DropSection()
{
    std::free(Sections[SectionsRead].Data);
    Sections[SectionsRead] = Section{};
}

bool LmImageJPG::LmExifInfo::ReadImageData(LmFile* stream)
{
    if (SectionsRead >= MAX_SECTIONS) {
        SetError("Too many sections in jpg file");
        return false;
    }
    // Everything from the current position to the end of the stream (the entropy-coded data and
    // whatever follows it) is taken in one read.
    const long position = stream->Tell();
    const long end = stream->Size();
    if (position < 0 || end < position) {
        SetError("could not read the rest of the image");
        return false;
    }
    const size_t size = static_cast<size_t>(end - position);
    // A zero-byte remainder still gets a one-byte buffer, so a null return always means the
    // allocation failed.
    unsigned char* data = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (!data) {
        SetError("could not allocate data for entire image");
        return false;
    }
    if (stream->Read(data, 1, size) != size) {
        std::free(data);
        SetError("could not read the rest of the image");
        return false;
    }
    // This M_PSEUDO section holds raw bytes without a length field; EncodeExif writes the last
    // section as it stands, with no marker in front.
    Sections[SectionsRead++] = Section{data, M_PSEUDO, static_cast<unsigned>(size)};
    return true;
}

// ---- Comment and frame segments ---------------------------------------------------------------

void LmImageJPG::LmExifInfo::process_COM(const unsigned char* data, int length)
{
    // At most kMaxCommentSection bytes are scanned, the two length bytes included, so at most 998
    // characters are copied; scanning starts at 2 to skip the length.
    const int end = length < kMaxCommentSection ? length : kMaxCommentSection;
    int n = 0;
    for (int a = 2; a < end; a++) {
        const unsigned char ch = data[a];
        // A carriage return directly before a line feed is dropped, so "a\r\nb" becomes "a\nb"; a
        // lone '\r' becomes '?'.
        if (ch == '\r' && a + 1 < end && data[a + 1] == '\n') continue;
        m_exifinfo->Comments[n++] = (std::isprint(ch) || ch == '\n' || ch == '\t') ? static_cast<char>(ch) : '?';
    }
    m_exifinfo->Comments[n] = '\0';
}

void LmImageJPG::LmExifInfo::process_SOFn(const unsigned char* data, int marker)
{
    // data holds the length field, the precision, height, width and the component count.
    const unsigned length = (static_cast<unsigned>(data[0]) << 8) | data[1];
    // The frame header is read at fixed places: precision at 2, height at 3–4, width at 5–6,
    // component count at 7. A length below 8 lacks those bytes, and the record is left as it was.
    if (length < 8) return;
    // Get16m is used because JPEG segment fields are always big-endian, whatever order the EXIF
    // block uses.
    m_exifinfo->Height = Get16m(const_cast<unsigned char*>(data) + 3);
    m_exifinfo->Width = Get16m(const_cast<unsigned char*>(data) + 5);
    // Three components count as colour; any other count, such as 1 for greyscale, gives 0.
    m_exifinfo->IsColor = data[7] == 3 ? 1 : 0;
    m_exifinfo->Process = marker;
}

// ---- The EXIF block ---------------------------------------------------------------------------

bool LmImageJPG::LmExifInfo::process_EXIF(unsigned char* data, unsigned int length)
{
    // These are reset first so a block that fails part-way leaves no flash value or comment from
    // an earlier file.
    m_exifinfo->FlashUsed = 0;
    m_exifinfo->Comments[0] = '\0';
    ExifImageWidth = 0;

    static const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (length < 6 || std::memcmp(data, kExifHeader, 6) != 0) {
        SetError("Incorrect Exif header");
        return false;
    }
    if (length >= 8 && std::memcmp(data + 6, "II", 2) == 0) {
        MotorolaOrder = 0;
    } else if (length >= 8 && std::memcmp(data + 6, "MM", 2) == 0) {
        MotorolaOrder = 1;
    } else {
        SetError("Invalid Exif alignment marker.");
        return false;
    }
    // 14 bytes cover the Exif header and the 8-byte TIFF header; 0x2A is the value 42 that must
    // follow the byte-order mark.
    if (length < 14 || Get16u(data + 8) != 0x2A) {
        SetError("Invalid Exif start (1)");
        return false;
    }

    // All directory and value offsets count from base, the TIFF header. exifLength excludes the
    // six "Exif" bytes and bounds every offset.
    unsigned char* base = data + 6;
    const unsigned exifLength = length - 6;
    // The visited set, the depth and the thumbnail fields belong to one block, so they are reset
    // before each walk.
    m_visitedDirs.reset();
    m_dirDepth = 0;
    m_inNextDir = false;
    m_thumbnailOffset = 0;
    m_thumbnailSize = 0;
    unsigned char* lastExifRef = base;
    // The directory right after the header, at offset 8, is always read. A first-directory offset
    // greater than 8 is read as well; one equal to 8 is not read twice.
    if (!ProcessExifDir(base + 8, base, exifLength, m_exifinfo, &lastExifRef)) return false;
    // data + 10 is base + 4, the first-directory offset in the TIFF header.
    const unsigned long firstOffset = Get32u(data + 10);
    if (firstOffset > 8) {
        if (firstOffset >= exifLength) {
            SetError("Illegally sized directory");
            return false;
        }
        if (!ProcessExifDir(base + firstOffset, base, exifLength, m_exifinfo, &lastExifRef)) return false;
    }

    // Pixels divided by pixels per unit, times inches per unit, gives a width in inches. For
    // example, 3000 pixels at 4000 per unit of 1 inch give 0.75.
    if (m_exifinfo->FocalPlaneXRes != 0) {
        m_exifinfo->CCDWidth = ToFloat(static_cast<double>(ExifImageWidth) * m_exifinfo->FocalPlaneUnits /
                                       m_exifinfo->FocalPlaneXRes);
    }
    return true;
}

bool LmImageJPG::LmExifInfo::ProcessExifDir(unsigned char* dirStart, unsigned char* offsetBase,
                                            unsigned exifLength, tag_ExifInfo* info,
                                            unsigned char** lastExifRef)
{
    // Callers form dirStart only inside the block, so the offset is below exifLength.
    const uint64_t dirOffset = static_cast<uint64_t>(dirStart - offsetBase);
    // The two-byte entry count must fit before it is read.
    if (dirOffset + 2 > exifLength) {
        SetError("Illegally sized directory");
        return false;
    }
    // Returning true here is deliberate: a directory seen before, or one past the depth limit, is
    // skipped without failing. A self-link or a cycle of links therefore ends after one visit.
    if (m_visitedDirs[dirOffset] || m_dirDepth >= kMaxDirectoryDepth) return true;
    m_visitedDirs[dirOffset] = true;

    const unsigned numEntries = static_cast<unsigned>(Get16u(dirStart));
    // Computed in 64 bits so the sum cannot wrap before it is compared with exifLength.
    const uint64_t entriesEnd = dirOffset + 2 + 12ull * numEntries;
    if (entriesEnd > exifLength) {
        SetError("Illegally sized directory");
        return false;
    }

    // The depth is raised only after all early returns, and it is lowered again on every path
    // below before returning.
    m_dirDepth++;
    bool ok = true;
    for (unsigned de = 0; ok && de < numEntries; de++) {
        unsigned char* entry = dirStart + 2 + 12 * de;
        const int tag = Get16u(entry);
        const int format = Get16u(entry + 2);
        const unsigned long components = Get32u(entry + 4);
        // Format 0 passes this check with zero bytes per component, so its value is treated as
        // empty.
        if (format > 12) {
            SetError("Illegal format code in EXIF dir");
            ok = false;
            break;
        }
        // components can be up to 2^32 - 1 and a component up to 8 bytes, so the product needs 64
        // bits.
        const uint64_t byteCount = static_cast<uint64_t>(components) * kBytesPerFormat[format];
        unsigned char* value = entry + 8;
        // Values of at most four bytes sit in the entry itself; longer ones lie at an offset from
        // base that must fit completely in the block.
        if (byteCount > 4) {
            const uint64_t valueOffset = Get32u(entry + 8);
            if (valueOffset + byteCount > exifLength) {
                SetError("Illegal pointer offset value in EXIF.");
                ok = false;
                break;
            }
            value = offsetBase + valueOffset;
        }
        // lastExifRef ends up pointing just past the furthest value byte any entry refers to.
        if (std::less<unsigned char*>()(*lastExifRef, value + byteCount)) *lastExifRef = value + byteCount;

        StoreTag(tag, format, static_cast<unsigned>(components), value, static_cast<unsigned>(byteCount), info);

        if (tag == TAG_EXIF_OFFSET || tag == TAG_INTEROP_OFFSET) {
            // Four bytes are readable here either way: an inline value lies in the 12-byte entry,
            // and an outside value of more than four bytes was checked to fit.
            const unsigned long subOffset = Get32u(value);
            // Offsets of 8 or less would point into the TIFF header and are ignored. The
            // sub-directory inherits the current thumbnail mode.
            if (subOffset > 8) ok = FollowLink(subOffset, offsetBase, exifLength, info, lastExifRef, m_inNextDir);
        }
    }

    // The next directory's offset follows the entries, when the block holds it.
    if (ok && entriesEnd + 4 <= exifLength) {
        // Directories reached through a next-directory link are read in thumbnail mode, which
        // StoreTag uses to skip most tags.
        const unsigned long nextOffset = Get32u(dirStart + 2 + 12 * numEntries);
        if (nextOffset) ok = FollowLink(nextOffset, offsetBase, exifLength, info, lastExifRef, true);
    }
    m_dirDepth--;
    if (!ok) return false;

    // The thumbnail is published only when both its offset and its size are non-zero and it fits
    // in the block; any directory returning after both are set publishes the same values.
    if (m_thumbnailOffset && m_thumbnailSize &&
        static_cast<uint64_t>(m_thumbnailOffset) + m_thumbnailSize <= exifLength) {
        info->ThumbnailPointer = offsetBase + m_thumbnailOffset;
        info->ThumbnailSize = static_cast<unsigned>(m_thumbnailSize);
    }
    return true;
}

bool LmImageJPG::LmExifInfo::FollowLink(unsigned long offset, unsigned char* offsetBase,
                                        unsigned exifLength, tag_ExifInfo* info,
                                        unsigned char** lastExifRef, bool nextDirectory)
{
    // Only the start is checked here; ProcessExifDir then checks the entry count and the entries.
    if (offset >= exifLength) {
        SetError("Illegal subdirectory link");
        return false;
    }
    // Saved and restored so the remaining entries of the linking directory keep that directory's
    // mode.
    const bool wasInNextDir = m_inNextDir;
    m_inNextDir = nextDirectory;
    // A broken sub-directory leaves its message but does not fail the directory that links it.
    ProcessExifDir(offsetBase + offset, offsetBase, exifLength, info, lastExifRef);
    m_inNextDir = wasInNextDir;
    return true;
}

void LmImageJPG::LmExifInfo::StoreTag(int tag, int format, unsigned components, unsigned char* value,
                                      unsigned byteCount, tag_ExifInfo* info)
{
    // The directories after the first describe the thumbnail: only its place is taken from
    // them, so that its resolution (typically 72 dpi) does not replace the picture's.
    if (m_inNextDir && tag != TAG_THUMBNAIL_OFFSET && tag != TAG_THUMBNAIL_LENGTH) return;
    // A value of no components has nothing to convert; reading one would pass its end.
    const double number = components ? ConvertAnyFormat(value, format) : 0.0;
    switch (tag) {
    case TAG_MAKE:
        CopyText(info->CameraMake, sizeof(info->CameraMake), value, byteCount);
        break;
    case TAG_MODEL:
        CopyText(info->CameraModel, sizeof(info->CameraModel), value, byteCount);
        break;
    case TAG_EXIF_VERSION:
        CopyText(info->Version, sizeof(info->Version), value, byteCount);
        break;
    case TAG_DATETIME_ORIGINAL:
        CopyText(info->DateTime, sizeof(info->DateTime), value, byteCount);
        break;
    case TAG_USERCOMMENT:
        StoreUserComment(value, byteCount, info);
        break;
    case TAG_ORIENTATION:
        info->Orientation = ToInt(number);
        // Only 1 to 8 are valid orientations; any other value is stored as 0 and leaves an error
        // message, but parsing goes on.
        if (info->Orientation < 1 || info->Orientation > 8) {
            SetError("Undefined rotation value");
            info->Orientation = 0;
        }
        break;
    case TAG_X_RESOLUTION:
        info->XResolution = ToFloat(number);
        break;
    case TAG_Y_RESOLUTION:
        info->YResolution = ToFloat(number);
        break;
    case TAG_RESOLUTION_UNIT:
        // A code that names no unit gives 0 and leaves the earlier value in place.
        if (const double unit = InchesPerUnit(ToInt(number))) info->ResolutionUnit = ToFloat(unit);
        break;
    case TAG_FOCALPLANEUNITS:
        if (const double unit = InchesPerUnit(ToInt(number))) info->FocalPlaneUnits = ToFloat(unit);
        break;
    case TAG_THUMBNAIL_OFFSET:
        m_thumbnailOffset = ToCount(number);
        break;
    case TAG_THUMBNAIL_LENGTH:
        m_thumbnailSize = ToCount(number);
        break;
    case TAG_EXPOSURETIME:
        info->ExposureTime = ToFloat(number);
        break;
    case TAG_SHUTTERSPEED:
        // The value is an exponent of two: 6 gives 1 / 64 ≈ 0.0156. It is used only while no
        // ExposureTime has been stored, and a later ExposureTime tag overwrites it.
        if (info->ExposureTime == 0) info->ExposureTime = ToFloat(1.0 / std::exp2(number));
        break;
    case TAG_FNUMBER:
        info->ApertureFNumber = ToFloat(number);
        break;
    case TAG_APERTURE:
    case TAG_MAXAPERTURE:
        // The f-number is 2 to the half value, so 4 gives f/4. The first of the two tags seen
        // fills the field, unless FNumber is stored later and overwrites it.
        if (info->ApertureFNumber == 0) info->ApertureFNumber = ToFloat(std::exp2(number / 2));
        break;
    case TAG_EXPOSURE_PROGRAM:
        info->ExposureProgram = ToInt(number);
        break;
    case TAG_ISO_EQUIVALENT:
        info->ISOequivalent = ToInt(number);
        // Values below 50 are multiplied by 200, so 2 becomes 400.
        if (info->ISOequivalent < 50) info->ISOequivalent = ToInt(info->ISOequivalent * 200.0);
        break;
    case TAG_COMPRESSION_LEVEL:
        info->CompressionLevel = ToInt(number);
        break;
    case TAG_BRIGHTNESS:
        info->Brightness = ToFloat(number);
        break;
    case TAG_EXPOSURE_BIAS:
        info->ExposureBias = ToFloat(number);
        break;
    case TAG_SUBJECT_DISTANCE:
        info->SubjectDistance = ToFloat(number);
        break;
    case TAG_METERING_MODE:
        info->MeteringMode = ToInt(number);
        break;
    case TAG_WHITEBALANCE:
        info->WhiteBalance = ToInt(number);
        break;
    case TAG_FLASH:
        // Only the lowest three bits decide; 0x18 gives 0 and 0x19 gives 1.
        info->FlashUsed = (ToInt(number) & 7) ? 1 : 0;
        break;
    case TAG_FOCALLENGTH:
        info->FocalLength = ToFloat(number);
        break;
    case TAG_EXIF_IMAGEWIDTH:
    case TAG_EXIF_IMAGELENGTH:
        // Width and length tags both feed ExifImageWidth, which keeps the larger; 4000 x 3000
        // keeps 4000 for the CCD width.
        if (ToInt(number) > ExifImageWidth) ExifImageWidth = ToInt(number);
        break;
    case TAG_FOCALPLANEXRES:
        info->FocalPlaneXRes = ToFloat(number);
        break;
    case TAG_FOCALPLANEYRES:
        info->FocalPlaneYRes = ToFloat(number);
        break;
    default:
        break;
    }
}

void LmImageJPG::LmExifInfo::StoreUserComment(const unsigned char* value, unsigned byteCount,
                                              tag_ExifInfo* info)
{
    // Trailing blanks are cut first, so the prefix test and the copy see the trimmed length.
    size_t length = byteCount;
    while (length > 0 && value[length - 1] == ' ') length--;
    const unsigned char* text = value;
    if (length >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
        // The text starts after the character-code prefix, at the first non-blank of 5 to 9.
        text = nullptr;
        // For example, "ASCII\0\0\0Hi" finds 'H' at index 8. If bytes 5 to 9 are all zeros or
        // blanks, text stays null and the comment is cleared. A value without this prefix is
        // copied from its first byte, and CopyText stops at the first zero.
        for (size_t a = 5; a < 10 && a < length; a++) {
            if (value[a] != 0 && value[a] != ' ') {
                text = value + a;
                break;
            }
        }
    }
    if (!text) {
        info->Comments[0] = '\0';
        return;
    }
    // The byte count passed on is what remains after the prefix, so the copy cannot pass the
    // trimmed end.
    CopyText(info->Comments, kMaxUserComment + 1, text, length - static_cast<size_t>(text - value));
}

// ---- Values -----------------------------------------------------------------------------------

double LmImageJPG::LmExifInfo::ConvertAnyFormat(void* valuePtr, int format)
{
    // Only the first component is converted; callers must ensure the value holds at least one full
    // component of the format.
    unsigned char* p = static_cast<unsigned char*>(valuePtr);
    switch (format) {
    case 1:
        return *p;
    case 6:
        return static_cast<signed char>(*p);
    case 3:
        return Get16u(p);
    case 8:
        return static_cast<int16_t>(Get16u(p));
    case 4:
        return static_cast<double>(Get32u(p));
    case 9:
        return static_cast<double>(Get32s(p));
    case 5:
    case 10: {
        const long denominator = Get32s(p + 4);
        // A rational is numerator over denominator, so 1 / 250 gives 0.004; a zero denominator
        // gives 0 rather than a division by zero.
        return denominator == 0 ? 0.0 : static_cast<double>(Get32s(p)) / static_cast<double>(denominator);
    }
    case 11: {
        float f;
        // memcpy avoids an unaligned read; the bytes are used in host order.
        std::memcpy(&f, p, sizeof(f));
        return f;
    }
    case 12: {
        double d;
        std::memcpy(&d, p, sizeof(d));
        return d;
    }
    default:
        return 0.0;
    }
}

int LmImageJPG::LmExifInfo::Get16u(void* p)
{
    const unsigned char* b = static_cast<unsigned char*>(p);
    // MotorolaOrder, set from "MM" or "II" in process_EXIF, selects big- or little-endian for
    // every EXIF read.
    return MotorolaOrder ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0];
}

long LmImageJPG::LmExifInfo::Get32s(void* p)
{
    // The 32 bits are reinterpreted as signed, so 0xFFFFFFFF reads as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(Get32u(p)));
}

unsigned long LmImageJPG::LmExifInfo::Get32u(void* p)
{
    const unsigned char* b = static_cast<unsigned char*>(p);
    if (MotorolaOrder) {
        return (static_cast<unsigned long>(b[0]) << 24) | (static_cast<unsigned long>(b[1]) << 16) |
               (static_cast<unsigned long>(b[2]) << 8) | b[3];
    }
    return (static_cast<unsigned long>(b[3]) << 24) | (static_cast<unsigned long>(b[2]) << 16) |
           (static_cast<unsigned long>(b[1]) << 8) | b[0];
}

int LmImageJPG::LmExifInfo::Get16m(void* p)
{
    const unsigned char* b = static_cast<unsigned char*>(p);
    // Get16m ignores MotorolaOrder and is always big-endian.
    return (b[0] << 8) | b[1];
}

// ---- The section table ------------------------------------------------------------------------

bool LmImageJPG::LmExifInfo::HasSection(int type) const
{
    // Only counted sections are searched, never the slot that ReadSection has just filled.
    for (int a = 0; a < SectionsRead; a++) {
        if (Sections[a].Type == type) return true;
    }
    return false;
}

LmImageJPG::LmExifInfo::Section* LmImageJPG::LmExifInfo::FindSection(int type)
{
    // The last section is skipped, so SOS is found only when something, the image data, follows
    // it. A walk without EXIF_READ_IMAGE therefore cannot be written.
    for (int a = 0; a < SectionsRead - 1; a++) {
        if (Sections[a].Type == type) return &Sections[a];
    }
    return nullptr;
}

void LmImageJPG::LmExifInfo::DiscardAllButExif()
{
    // The first APP1 and the first COM are moved into these locals; every other section is freed.
    Section exif{};
    Section comment{};
    for (int a = 0; a < SectionsRead; a++) {
        Section& section = Sections[a];
        if (section.Type == M_APP1 && !exif.Data) {
            exif = section;
        } else if (section.Type == M_COM && !comment.Data) {
            comment = section;
        } else {
            // The record's thumbnail must not keep pointing into a section that goes away.
            if (Contains(section.Data, section.Size, m_exifinfo->ThumbnailPointer)) {
                m_exifinfo->ThumbnailPointer = nullptr;
                m_exifinfo->ThumbnailSize = 0;
            }
            std::free(section.Data);
        }
        // Every slot is cleared, because ownership of the kept buffers has moved to the locals.
        section = Section{};
    }
    SectionsRead = 0;
    // The kept sections end up in this order: EXIF first, then the comment.
    if (exif.Data) Sections[SectionsRead++] = exif;
    if (comment.Data) Sections[SectionsRead++] = comment;
}

bool LmImageJPG::LmExifInfo::TakeExifFrom(const LmExifInfo& other)
{
    // Copying from itself would free the sections before reading them, so the in-place discard is
    // used instead.
    if (&other == this) {
        DiscardAllButExif();
        return true;
    }
    for (Section& section : Sections) {
        std::free(section.Data);
        section = Section{};
    }
    SectionsRead = 0;
    bool exifTaken = false;
    bool commentTaken = false;
    for (int a = 0; a < other.SectionsRead; a++) {
        const Section& section = other.Sections[a];
        // A type other than APP1 or COM binds commentTaken here, but the next line skips it before
        // the flag is used.
        bool& taken = section.Type == M_APP1 ? exifTaken : commentTaken;
        if ((section.Type != M_APP1 && section.Type != M_COM) || taken) continue;
        // Each kept section is copied deeply. On a failed allocation the copies made so far stay
        // in the table.
        unsigned char* data = static_cast<unsigned char*>(std::malloc(section.Size));
        if (!data) {
            SetError("Could not allocate memory");
            return false;
        }
        std::memcpy(data, section.Data, section.Size);
        Sections[SectionsRead++] = Section{data, section.Type, section.Size};
        taken = true;
    }
    return true;
}

bool LmImageJPG::LmExifInfo::ResetOrientation()
{
    // Only the first APP1 of at least two bytes is examined; if it has no single-valued
    // Orientation entry, the result is false.
    for (int a = 0; a < SectionsRead; a++) {
        const Section& section = Sections[a];
        if (section.Type != M_APP1 || section.Size < 2) continue;
        unsigned char* contents = section.Data + 2;
        const std::optional<OrientationValue> value = FindOrientation(contents, section.Size - 2);
        if (!value) return false;
        // The value is rewritten in place with its own width and byte order, so the section's
        // length and layout are unchanged.
        WriteUnsigned(contents + value->at, value->width, value->bigEndian, 1);
        m_exifinfo->Orientation = 1;
        return true;
    }
    return false;
}

bool LmImageJPG::LmExifInfo::WriteBytes(LmFile* stream, const void* data, size_t size)
{
    // A zero size writes nothing and counts as success; a short write sets the error message.
    if (size == 0 || stream->Write(data, 1, size) == size) return true;
    SetError("Can't write exif : write error");
    return false;
}

bool LmImageJPG::LmExifInfo::EncodeExif(LmFile* stream)
{
    if (!stream || !FindSection(M_SOS)) {
        SetError("Can't write exif : didn't read all");
        return false;
    }
    static const unsigned char kSoi[2] = {0xFF, M_SOI};
    if (!WriteBytes(stream, kSoi, sizeof(kSoi))) return false;
    // The JFIF segment is written only when the first kept section is neither APP0 nor APP1.
    if (Sections[0].Type != M_APP1 && Sections[0].Type != M_APP0 &&
        !WriteBytes(stream, kJfifHeader, sizeof(kJfifHeader))) {
        return false;
    }
    // Each section but the last is written as 0xFF, its type, then Data, which starts with its own
    // length field.
    for (int a = 0; a < SectionsRead - 1; a++) {
        const unsigned char marker[2] = {0xFF, static_cast<unsigned char>(Sections[a].Type)};
        if (!WriteBytes(stream, marker, sizeof(marker)) ||
            !WriteBytes(stream, Sections[a].Data, Sections[a].Size)) {
            return false;
        }
    }
    // The last section holds the raw image bytes, written as they were read, with no marker.
    const Section& last = Sections[SectionsRead - 1];
    return WriteBytes(stream, last.Data, last.Size);
}
