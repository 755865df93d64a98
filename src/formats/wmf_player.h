// The metafile record players: 16-bit Windows metafile records and enhanced metafile records,
// decoded with every read bounded by the record and the file, and drawn on a Canvas. Unknown
// records, comments (EMF+ included) and records that lie about their contents are skipped; a
// record whose size is impossible ends the playback.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "formats/metafile_canvas.h"

namespace lm::metafile {

// Little-endian reads at offsets within a block; a read past its end gives 0 and marks the block
// as overrun, so that a record decoder checks once after reading.
class Bytes {
public:
    explicit Bytes(std::span<const BYTE> bytes) : m_bytes(bytes) {}
    std::size_t Size() const { return m_bytes.size(); }
    bool Has(uint64_t offset, uint64_t length) const { return offset <= m_bytes.size() && length <= m_bytes.size() - offset; }
    uint16_t U16(uint64_t offset) const;
    int16_t S16(uint64_t offset) const { return static_cast<int16_t>(U16(offset)); }
    uint32_t U32(uint64_t offset) const;
    int32_t S32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
    float F32(uint64_t offset) const;
    // The bytes from offset on (at most length), empty when offset is past the end.
    std::span<const BYTE> From(uint64_t offset, uint64_t length = UINT64_MAX) const;

private:
    std::span<const BYTE> m_bytes;
};

// The parts of an enhanced metafile's header record that playing needs.
struct EmfHeader {
    RECT bounds;  // device pixels of the reference device, inclusive
    RECT frame;  // hundredths of a millimetre
    int32_t deviceWidth, deviceHeight;  // the reference device in pixels
    int32_t millimetresWidth, millimetresHeight;  // and in millimetres
    uint32_t handles;
};

// The header of an enhanced metafile: record type 1, signature " EMF", sizes within the block.
std::optional<EmfHeader> ReadEmfHeader(std::span<const BYTE> metafile);

// Plays a 16-bit metafile (its 18-byte header first) on a canvas whose window and viewport the
// caller has set up.
void PlayWmf(std::span<const BYTE> metafile, Canvas& canvas);
// Plays an enhanced metafile from its header record on.
void PlayEmf(std::span<const BYTE> metafile, Canvas& canvas);

// Where the picture of an enhanced metafile lies in its device units: the frame converted to
// reference device pixels, or the bounds when the frame is empty.
struct DeviceRect {
    double left, top, right, bottom;
};
DeviceRect PictureRect(const EmfHeader& header);

}  // namespace lm::metafile
