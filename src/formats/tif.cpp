// The TIFF codec over libtiff: client I/O on a LmFile, page selection, the mapping of each
// photometric interpretation, sample layout and depth onto the image, strips and tiles read a
// band of rows at a time, orientation, and the writer's tags and compression.
#include "formats/tif.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "formats/decode_guard.h"
#include "image/lmimage_internal.h"
#include "processing/orientation.h"
#include "processing/rowparallel.h"

namespace {

constexpr const char* kCorrupted = "Corrupted TIFF file!";
constexpr const char* kCorruptedTiles = "Corrupted tiled TIFF file!";
constexpr const char* kCancelled = "Cancelled";
constexpr const char* kNoMemory = "LmImageTIF can't allocate memory";
constexpr const char* kUnsupportedLayout = "Unsupported TIFF sample layout";

// No single allocation inside libtiff may exceed this.
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t{1} << 30;
// Tiles larger than the page are legitimate up to this size in each direction.
constexpr uint32_t kGenerousTileSide = 1024;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<BYTE, FreeDeleter>;

Buffer Allocate(uint64_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
    return Buffer(static_cast<BYTE*>(std::malloc(static_cast<size_t>(bytes))));
}

// ---- Client I/O over LmFile -------------------------------------------------------------------

LmFile* StreamOf(thandle_t handle) { return static_cast<LmFile*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    if (size <= 0) return 0;
    return static_cast<tmsize_t>(StreamOf(handle)->Read(buffer, 1, static_cast<size_t>(size)));
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    if (size <= 0) return 0;
    return static_cast<tmsize_t>(StreamOf(handle)->Write(buffer, 1, static_cast<size_t>(size)));
}

toff_t SeekProc(thandle_t handle, toff_t offset, int origin)
{
    const toff_t failed = static_cast<toff_t>(-1);
    if (offset == failed || offset == 0xFFFFFFFFu) return failed;
    if (origin == SEEK_SET && offset > static_cast<toff_t>(LONG_MAX)) return failed;
    // Relative seeks arrive as two's-complement offsets.
    LmFile* stream = StreamOf(handle);
    if (!stream->Seek(static_cast<long>(offset), origin)) return failed;
    if (origin == SEEK_SET) return offset;
    const long position = stream->Tell();
    return position < 0 ? failed : static_cast<toff_t>(position);
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle)
{
    const long size = StreamOf(handle)->Size();
    return size < 0 ? 0 : static_cast<toff_t>(size);
}

int MapProc(thandle_t, void**, toff_t*) { return 0; }

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages are never shown: failures surface as the codec's own texts.
int SilentHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Silent as well, but notes that an error was reported in the flag it was given (if any): a few
// libtiff calls report a failure only this way.
int NotingHandler(TIFF*, void* flag, const char*, const char*, va_list)
{
    if (flag) *static_cast<bool*>(flag) = true;
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// One reader's view of a stream that several readers share: each view keeps its own position
// and makes each of its reads under the shared lock, so that every thread can have its own
// libtiff handle over the caller's stream. Read only.
class StreamView : public LmFile {
public:
    StreamView(LmFile& stream, std::mutex& lock) : m_stream(stream), m_lock(lock) {}

    bool Close() override { return true; }
    size_t Read(void* buffer, size_t size, size_t count) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_stream.Seek(m_position, SEEK_SET)) return 0;
        const size_t read = m_stream.Read(buffer, size, count);
        m_position = m_stream.Tell();
        return read;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    bool Seek(long offset, int origin) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_stream.Seek(m_position, SEEK_SET) || !m_stream.Seek(offset, origin)) return false;
        m_position = m_stream.Tell();
        return true;
    }
    long Tell() override { return m_position; }
    long Size() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stream.Size();
    }
    bool Flush() override { return true; }
    bool Eof() override { return m_position >= Size(); }
    long Error() override { return 0; }
    long GetC() override
    {
        unsigned char c = 0;
        return Read(&c, 1, 1) == 1 ? c : -1;
    }

private:
    LmFile& m_stream;
    std::mutex& m_lock;
    long m_position = 0;
};

// ---- Sample helpers ---------------------------------------------------------------------------

// Sample index of a row as an 8-bit value: samples up to 8 bits keep their value (an index or
// grey level of that depth), deeper ones keep their high 8 bits. libtiff hands 16-, 24- and
// 32-bit samples over in host order, every other depth packed from the most significant bit.
BYTE SampleAt(const BYTE* row, uint64_t index, unsigned bits)
{
    switch (bits) {
    case 8:
        return row[index];
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return static_cast<BYTE>(v >> 8);
    }
    case 32: {
        uint32_t v;
        std::memcpy(&v, row + 4 * index, 4);
        return static_cast<BYTE>(v >> 24);
    }
    case 24: {
        uint32_t v = 0;
        std::memcpy(&v, row + 3 * index, 3);
        return static_cast<BYTE>(v >> 16);
    }
    default:
        break;
    }
    const uint64_t first = index * bits;
    uint32_t value = 0;
    for (unsigned b = 0; b < bits; b++) {
        const uint64_t bit = first + b;
        value = (value << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    return static_cast<BYTE>(bits > 8 ? value >> (bits - 8) : value);
}

// CIE L*a*b* (L 0-255 for 0-100, a and b signed) to sRGB bytes.
void LabToBgr(BYTE l, int a, int b, BYTE* bgr)
{
    const double p = (l / 2.55 + 16) / 116;
    const double x = std::pow(p + a * 0.002, 3) * 0.95047;
    const double y = p * p * p;
    const double z = std::pow(p - b * 0.005, 3) * 1.0883;
    const double rgb[3] = {3.240479 * x - 1.53715 * y - 0.498535 * z, -0.969256 * x + 1.875992 * y + 0.041556 * z,
                           0.055648 * x - 0.204043 * y + 1.057311 * z};
    for (int i = 0; i < 3; i++) {
        double c = rgb[i];
        c = c > 0.00304 ? 1.055 * std::pow(c, 0.41667) - 0.055 : 12.92 * c;
        bgr[2 - i] = static_cast<BYTE>(std::clamp(c * 255, 0.0, 255.0));
    }
}

// The largest decoded-to-stored size ratio each compression can reach, so that a file of a few
// bytes cannot make the reader allocate for a page it cannot hold. CCITT codes can describe a
// whole row in one bit.
uint64_t MaxCompressionRatio(uint16_t compression, uint64_t rowBytes)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 128;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return std::max<uint64_t>(8 * rowBytes, 2048);
    default:
        return 2048;
    }
}

// The bytes of the file that the page's strips or tiles cover, each byte counted once however
// many strips point into it.
uint64_t BytesUnderStrips(TIFF* tif, uint64_t fileSize)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    const uint32_t count = TIFFNumberOfStrips(tif);
    ranges.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        if (offset >= fileSize) continue;
        ranges.emplace_back(offset, offset + std::min<uint64_t>(TIFFGetStrileByteCount(tif, i), fileSize - offset));
    }
    std::sort(ranges.begin(), ranges.end());
    uint64_t covered = 0;
    uint64_t end = 0;
    for (const auto& [first, last] : ranges) {
        const uint64_t from = std::max(first, end);
        if (last > from) covered += last - from;
        end = std::max(end, last);
    }
    return covered;
}

// A page's strips or tiles must hold enough data for its size: no more than the compression's
// best ratio may lie between the bytes the file holds for them and the decoded page.
bool FileCanHoldPage(TIFF* tif, uint64_t rowBytes, uint32_t rows, uint16_t compression)
{
    const uint64_t decodedBytes = rowBytes > UINT64_MAX / rows ? UINT64_MAX : rowBytes * rows;
    // Old-style JPEG keeps its data outside the strips.
    if (compression == COMPRESSION_OJPEG) return true;
    const long size = StreamOf(TIFFClientdata(tif))->Size();
    const uint64_t stored = size > 0 ? BytesUnderStrips(tif, static_cast<uint64_t>(size)) : 0;
    return lm::StoredDataCanHold(stored, decodedBytes, MaxCompressionRatio(compression, rowBytes));
}

double SafeFieldValue(float value)
{
    return std::isfinite(value) && value > 0 && value < 1e7 ? value : 0;
}

uint32_t RoundUp(uint32_t value, uint32_t step)
{
    return static_cast<uint32_t>((uint64_t{value} + step - 1) / step * step);
}

}  // namespace

// What the reader needs to know about the selected page.
struct LmImageTIF::Page {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = UINT32_MAX;
    bool tiled = false;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    uint16_t alphaKind = EXTRASAMPLE_UNSPECIFIED;  // of the first extra sample
    uint64_t rowBytes = 0;  // one row with all samples interleaved
    bool rgba = false;  // read through libtiff's RGBA interface
    bool colour = false;  // a 24-bit image
    bool alpha = false;
    DWORD bpp = 8;
};

// A band of page rows (a strip or a row of tiles) as contiguous rows of interleaved samples.
class LmImageTIF::Band {
public:
    Band(TIFF* tif, const Page& page) : m_tif(tif), m_page(page) {}

    // False when the layout cannot be reassembled (kUnsupportedLayout, kCorruptedTiles) or the
    // memory is not there (kNoMemory); the reason is in error().
    bool Prepare()
    {
        const Page& p = m_page;
        const bool separate = p.planar == PLANARCONFIG_SEPARATE && p.samples > 1;
        if (separate && p.bits % 8 != 0) return Refuse(kUnsupportedLayout);
        m_planes = separate ? p.samples : 1;
        m_planeRowBytes = separate ? (uint64_t{p.bits} * p.width + 7) / 8 : p.rowBytes;
        m_height = p.tiled ? p.tileLength : p.rowsPerStrip;
        if (p.tiled && !PrepareTiles()) return false;
        m_rows = Allocate(m_height * p.rowBytes);
        if (separate) m_plane = Allocate(m_height * m_planeRowBytes);
        if (!m_rows || (separate && !m_plane)) return Refuse(kNoMemory);
        return true;
    }

    uint32_t Height() const { return m_height; }
    const char* Error() const { return m_error; }
    const BYTE* Row(uint32_t i) const { return m_rows.get() + i * m_page.rowBytes; }
    // Records the reason of a failure; always false.
    bool Refuse(const char* text)
    {
        m_error = text;
        return false;
    }

    // Reads page rows top .. top + rows - 1 (rows <= Height()).
    bool Read(uint32_t top, uint32_t rows)
    {
        for (uint16_t plane = 0; plane < m_planes; plane++) {
            BYTE* target = m_planes > 1 ? m_plane.get() : m_rows.get();
            const bool ok = m_page.tiled ? ReadTiles(top, rows, plane, target) : ReadStrip(top, rows, plane, target);
            if (!ok) return false;
            if (m_planes > 1) Interleave(plane, rows);
        }
        return true;
    }

private:
    bool PrepareTiles()
    {
        const Page& p = m_page;
        const uint64_t pixelBits = uint64_t{p.bits} * (m_planes > 1 ? 1 : p.samples);
        const bool sane = p.tileWidth > 0 && p.tileLength > 0 &&
                          p.tileWidth <= std::max(RoundUp(p.width, 16), kGenerousTileSide) &&
                          p.tileLength <= std::max(RoundUp(p.height, 16), kGenerousTileSide) &&
                          p.tileWidth * pixelBits % 8 == 0;
        if (!sane) return Refuse(kCorruptedTiles);
        m_tileRowBytes = p.tileWidth * pixelBits / 8;
        const uint64_t tileBytes = TIFFTileSize64(m_tif);
        if (tileBytes < m_tileRowBytes * p.tileLength) return Refuse(kCorruptedTiles);
        m_tileBytes = tileBytes;
        m_tile = Allocate(tileBytes);
        return m_tile ? true : Refuse(kNoMemory);
    }

    bool ReadStrip(uint32_t top, uint32_t rows, uint16_t plane, BYTE* target)
    {
        const tmsize_t wanted = static_cast<tmsize_t>(rows * m_planeRowBytes);
        const tmsize_t got = TIFFReadEncodedStrip(m_tif, TIFFComputeStrip(m_tif, top, plane), target, wanted);
        return got >= wanted || Refuse(kCorrupted);
    }

    bool ReadTiles(uint32_t top, uint32_t rows, uint16_t plane, BYTE* target)
    {
        uint64_t placed = 0;
        for (uint32_t x = 0; x < m_page.width; x += m_page.tileWidth) {
            if (TIFFReadTile(m_tif, m_tile.get(), x, top, 0, plane) < 0) return Refuse(kCorruptedTiles);
            const uint64_t cols = std::min(m_tileRowBytes, m_planeRowBytes - placed);
            TileToStrip(target + placed, m_tile.get(), rows, static_cast<unsigned long>(cols),
                        static_cast<long>(m_planeRowBytes - cols), static_cast<long>(m_tileRowBytes - cols));
            placed += cols;
            if (placed >= m_planeRowBytes) break;
        }
        return true;
    }

    void Interleave(uint16_t plane, uint32_t rows)
    {
        const uint64_t sampleBytes = m_page.bits / 8;
        const uint64_t pixelBytes = sampleBytes * m_page.samples;
        for (uint32_t y = 0; y < rows; y++) {
            const BYTE* from = m_plane.get() + y * m_planeRowBytes;
            BYTE* to = m_rows.get() + y * m_page.rowBytes + plane * sampleBytes;
            for (uint32_t x = 0; x < m_page.width; x++, from += sampleBytes, to += pixelBytes) {
                std::memcpy(to, from, sampleBytes);
            }
        }
    }

    TIFF* m_tif;
    const Page& m_page;
    const char* m_error = kCorrupted;
    uint16_t m_planes = 1;
    uint64_t m_planeRowBytes = 0;
    uint64_t m_height = 0;
    uint64_t m_tileRowBytes = 0;
    uint64_t m_tileBytes = 0;
    Buffer m_rows;
    Buffer m_plane;
    Buffer m_tile;
};

// ---- Life cycle -------------------------------------------------------------------------------

LmImageTIF::LmImageTIF()
    : LmImage(LMIMAGE_FORMAT_TIF), m_tif(nullptr), m_multipage(false), m_pages(0), m_writeError(false)
{
}

LmImageTIF::LmImageTIF(const LmImageTIF& other)
    : LmImage(other), m_tif(nullptr), m_multipage(false), m_pages(0), m_writeError(false)
{
}

LmImageTIF& LmImageTIF::operator=(const LmImageTIF& other)
{
    LmImage::operator=(other);
    return *this;
}

LmImageTIF::~LmImageTIF()
{
    if (m_tif) TIFFClose(m_tif);
}

bool LmImageTIF::Fail(const char* text)
{
    SetLastError(text);
    return false;
}

tiff* LmImageTIF::OpenStream(LmFile* stream, const char* mode, bool* errorReported)
{
    if (!stream) return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, NotingHandler, errorReported);
    TIFFOpenOptionsSetWarningHandlerExtR(options, SilentHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAllocation);
    TIFF* tif = TIFFClientOpenExt("TIFF IMAGE", mode, static_cast<thandle_t>(stream), ReadProc, WriteProc, SeekProc,
                                  CloseProc, SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// Strip offsets and counts are loaded only when the pixels are read, so that reading the
// dimensions costs the same for every size.
tiff* LmImageTIF::TIFFOpenEx(LmFile* stream) { return OpenStream(stream, "rD"); }

void LmImageTIF::TIFFCloseEx(tiff* handle)
{
    if (handle) TIFFClose(handle);
}

void LmImageTIF::TileToStrip(BYTE* dst, const BYTE* src, unsigned long rows, unsigned long cols, long dstSkew,
                             long srcSkew)
{
    for (unsigned long y = 0; y < rows; y++) {
        std::memcpy(dst, src, cols);
        dst += cols + dstSkew;
        src += cols + srcSkew;
    }
}

// ---- Reading ----------------------------------------------------------------------------------

bool LmImageTIF::Decode(FILE* fp)
{
    LmIOFile file(fp);
    return Decode(&file);
}

bool LmImageTIF::Decode(LmFile* stream)
{
    TiffHandle tif(TIFFOpenEx(stream));
    Page page;
    if (!SelectPage(tif.get(), page)) return false;
    if (info.nEscape == -1) return ReportDimensions(tif.get(), page);
    ReadResolution(tif.get());
    info.nBkgndIndex = -1;
    if (info.nEscape) return Fail(kCancelled);
    // Checked before anything is allocated for the page.
    if (const char* refusal = lm::DecodeSizeRefusal(page.width, page.height)) return Fail(refusal);
    if (!FileCanHoldPage(tif.get(), page.rowBytes, page.height, page.compression)) return Fail(kCorrupted);
    if (!CreateForPage(page)) return false;
    info.dwCodecOpt[LMIMAGE_FORMAT_TIF] = page.compression;

    const bool ok = page.rgba ? ReadRgbaPage(tif.get(), page) : ReadBandedPage(tif.get(), page);
    if (!ok || !ApplyOrientation(page.orientation)) {
        Destroy();
        return false;
    }
    return true;
}

bool LmImageTIF::ReadHeader(LmFile* stream, HeaderInfo& header)
{
    TiffHandle tif(TIFFOpenEx(stream));
    Page page;
    if (!SelectPage(tif.get(), page) || !ReportDimensions(tif.get(), page)) return false;
    header = {LMIMAGE_FORMAT_TIF, GetWidth(),  GetHeight(), GetBpp(), info.nNumFrames,
              page.alpha,         GetTransIndex(), GetXDPI(), GetYDPI()};
    return true;
}

// Counts the pages into the frame count and reads the description of page GetFrame().
bool LmImageTIF::SelectPage(tiff* handle, Page& page)
{
    if (!handle) return Fail("Error encountered while opening TIFF file");
    const tdir_t pages = TIFFNumberOfDirectories(handle);
    info.nNumFrames = static_cast<long>(pages);
    if (info.nFrame < 0 || static_cast<uint64_t>(info.nFrame) >= pages ||
        !TIFFSetDirectory(handle, static_cast<tdir_t>(info.nFrame))) {
        return Fail("Error: page not present in TIFF file");
    }
    if (!ReadPage(handle, page)) return Fail(kCorrupted);
    return true;
}

bool LmImageTIF::ReadPage(tiff* handle, Page& page)
{
    TIFF* tif = handle;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height)) {
        return false;
    }
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &page.rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.photometric);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &page.orientation);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &page.planar);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &page.compression);
    uint16_t extraCount = 0;
    uint16_t* extras = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) && extraCount > 0 && extras) {
        page.alphaKind = extras[0];
    }
    page.tiled = TIFFIsTiled(tif) != 0;
    if (page.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &page.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &page.tileLength);
    }
    if (page.width == 0 || page.height == 0 || page.width > INT32_MAX || page.height > INT32_MAX ||
        page.samples == 0 || page.bits == 0 || page.bits > 32) {
        return false;
    }
    page.rowsPerStrip = std::clamp<uint32_t>(page.rowsPerStrip, 1, page.height);
    if (page.tiled) page.rowsPerStrip = page.tileLength;
    page.rowBytes = (uint64_t{page.samples} * page.bits * page.width + 7) / 8;

    // Colour pages of every kind libtiff converts go through its RGBA interface, except plain
    // RGB, which is read directly; the others become indexed images (CIE L*a*b*, converted here,
    // excepted).
    switch (page.photometric) {
    case PHOTOMETRIC_RGB:
        page.colour = true;
        page.rgba = !(page.bits == 8 || page.bits == 16) || page.samples < 3;
        page.alpha = page.samples >= 4;
        break;
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        page.colour = true;
        page.rgba = true;
        break;
    default:
        page.colour = page.samples >= 3;
        page.alpha = page.samples == 2 || page.samples >= 4;
        break;
    }
    if (page.colour) {
        page.bpp = 24;
    } else if (page.samples == 1 && (page.bits == 1 || page.bits == 4)) {
        page.bpp = page.bits;
    } else {
        page.bpp = 8;
    }
    return true;
}

// The header fields as Decode fills them, without pixels: the orientations that turn the page by
// a quarter swap its width and height.
bool LmImageTIF::ReportDimensions(tiff* handle, const Page& page)
{
    const bool turned = page.orientation >= ORIENTATION_LEFTTOP && page.orientation <= ORIENTATION_LEFTBOT;
    head.biWidth = static_cast<LONG>(turned ? page.height : page.width);
    head.biHeight = static_cast<LONG>(turned ? page.width : page.height);
    head.biBitCount = static_cast<WORD>(page.bpp);
    ReadResolution(handle);
    info.nBkgndIndex = -1;
    info.dwType = LMIMAGE_FORMAT_TIF;
    SetLastError("output dimensions returned");
    return true;
}

void LmImageTIF::ReadResolution(tiff* handle)
{
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(handle, TIFFTAG_RESOLUTIONUNIT, &unit);
    const auto dpi = [unit](float value) {
        const double v = SafeFieldValue(value);
        return static_cast<long>(unit == RESUNIT_CENTIMETER ? v * 2.54 + 0.5 : v);
    };
    float value = 0;
    if (TIFFGetField(handle, TIFFTAG_XRESOLUTION, &value)) SetXDPI(dpi(value));
    if (TIFFGetField(handle, TIFFTAG_YRESOLUTION, &value)) SetYDPI(dpi(value));
    float position = 0;
    if (TIFFGetField(handle, TIFFTAG_XPOSITION, &position) && std::isfinite(position) && std::fabs(position) < 1e9f) {
        info.xOffset = static_cast<long>(position);
    }
    if (TIFFGetField(handle, TIFFTAG_YPOSITION, &position) && std::isfinite(position) && std::fabs(position) < 1e9f) {
        info.yOffset = static_cast<long>(position);
    }
}

bool LmImageTIF::CreateForPage(const Page& page)
{
    if (!Create(page.width, page.height, page.bpp, LMIMAGE_FORMAT_TIF)) return Fail("LmImageTIF can't create image");
    if (page.alpha) {
        AlphaCreate();
        if (!AlphaIsValid()) return Fail(kNoMemory);
    }
    return true;
}

bool LmImageTIF::ReadRgbaPage(tiff* handle, const Page& page)
{
    TIFF* tif = handle;
    const uint64_t pixels = uint64_t{page.width} * page.height;
    // libtiff premultiplies unassociated alpha; told the alpha is associated it keeps the values.
    if (page.alpha && page.alphaKind == EXTRASAMPLE_UNASSALPHA) {
        uint16_t associated = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &associated);
    }
    // The raster comes in stored order; the orientation is applied afterwards like for every page.
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    Buffer raster = Allocate(pixels * 4);
    if (!raster) return Fail("No space for raster buffer");
    uint32_t* abgr = reinterpret_cast<uint32_t*>(raster.get());
    if (!TIFFReadRGBAImage(tif, page.width, page.height, abgr, 1)) return Fail(kCorrupted);

    for (uint32_t y = 0; y < page.height; y++) {
        if (info.nEscape) return Fail(kCancelled);
        const uint32_t* from = abgr + uint64_t{y} * page.width;
        BYTE* to = GetBits(y);
        BYTE* alpha = pAlpha ? pAlpha + uint64_t{y} * page.width : nullptr;
        for (uint32_t x = 0; x < page.width; x++, to += 3) {
            to[0] = static_cast<BYTE>(TIFFGetB(from[x]));
            to[1] = static_cast<BYTE>(TIFFGetG(from[x]));
            to[2] = static_cast<BYTE>(TIFFGetR(from[x]));
            if (alpha) alpha[x] = static_cast<BYTE>(TIFFGetA(from[x]));
        }
    }
    if (page.alpha && page.alphaKind == EXTRASAMPLE_ASSOCALPHA) Unpremultiply();
    return true;
}

// Strips (or rows of tiles) are independent: with more than one thread at hand, contiguous runs
// of them are decoded on the worker pool, each thread through its own handle over the stream.
// Whatever the split, the first band that fails (in page order) gives the message, as reading
// them one after the other would.
bool LmImageTIF::ReadBandedPage(tiff* handle, const Page& page)
{
    if (!page.colour) SetPagePalette(handle, page);
    Band first(handle, page);
    if (!first.Prepare()) return Fail(first.Error());
    const uint32_t bandHeight = first.Height();
    const long bands = static_cast<long>((uint64_t{page.height} + bandHeight - 1) / bandHeight);
    // Old-style JPEG strips depend on the ones before them.
    const lm::RowBands runs = page.compression == COMPRESSION_OJPEG
                                  ? lm::SplitRows(0, bands, 0)
                                  : lm::SplitRows(0, bands, static_cast<std::size_t>(bandHeight * page.rowBytes));
    if (runs.count <= 1) {
        if (!ReadBands(first, page, 0, bands)) return Fail(first.Error());
    } else if (const char* failure = ReadBandsInParallel(handle, page, runs)) {
        return Fail(failure);
    }
    if (page.alpha && page.colour && page.alphaKind == EXTRASAMPLE_ASSOCALPHA) Unpremultiply();
    return true;
}

// The runs of bands on the worker pool; null, or the reason of the first run that failed.
const char* LmImageTIF::ReadBandsInParallel(tiff* handle, const Page& page, const lm::RowBands& runs)
{
    std::mutex streamLock;
    LmFile* stream = StreamOf(TIFFClientdata(handle));
    std::vector<const char*> failures(runs.count, nullptr);
    lm::ForEachBand(runs, [&](long begin, long end) {
        const char*& failure = failures[static_cast<std::size_t>(begin / runs.size)];
        StreamView view(*stream, streamLock);
        TiffHandle own(OpenStream(&view, "rD"));
        if (!own || !TIFFSetDirectory(own.get(), static_cast<tdir_t>(info.nFrame))) {
            failure = kCorrupted;
            return;
        }
        Band band(own.get(), page);
        if (!band.Prepare() || !ReadBands(band, page, begin, end)) failure = band.Error();
    });
    for (const char* failure : failures) {
        if (failure) return failure;
    }
    return nullptr;
}

// Reads bands [begin, end) of the page into their image rows; false at the first that fails,
// with the reason in the band's Error (kCancelled when the escape word is set).
bool LmImageTIF::ReadBands(Band& band, const Page& page, long begin, long end)
{
    for (long index = begin; index < end; index++) {
        if (info.nEscape) return band.Refuse(kCancelled);
        const uint32_t top = static_cast<uint32_t>(index) * band.Height();
        const uint32_t rows = std::min<uint32_t>(band.Height(), page.height - top);
        if (!band.Read(top, rows)) return false;
        for (uint32_t y = 0; y < rows; y++) StoreRow(page, band.Row(y), static_cast<long>(page.height - 1 - (top + y)));
    }
    return true;
}

void LmImageTIF::SetPagePalette(tiff* handle, const Page& page)
{
    RGBQUAD* palette = GetPalette();
    const DWORD colours = GetNumColors();
    // Grey ramps span the values the samples can take (after deeper samples lost their low bits).
    const DWORD levels = page.bits <= 8 ? std::min<DWORD>(DWORD{1} << page.bits, 256) : 256;
    if (page.photometric == PHOTOMETRIC_MINISBLACK || page.photometric == PHOTOMETRIC_MINISWHITE) {
        const DWORD step = 255 / (levels - 1);
        for (DWORD i = 0; i < std::min(levels, colours); i++) {
            BYTE v = static_cast<BYTE>(i * step);
            if (page.photometric == PHOTOMETRIC_MINISWHITE) v = static_cast<BYTE>(255 - v);
            palette[i] = RGBQUAD{v, v, v, 0};
        }
    } else if (page.photometric == PHOTOMETRIC_PALETTE) {
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (!TIFFGetField(handle, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return;
        const DWORD entries = std::min<DWORD>(page.bits < 8 ? DWORD{1} << page.bits : 256, colours);
        bool wide = false;
        for (DWORD i = 0; i < entries; i++) wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
        const auto byte = [wide](uint16_t v) { return static_cast<BYTE>(wide ? v * 255 / 65535 : v); };
        for (DWORD i = 0; i < entries; i++) palette[i] = RGBQUAD{byte(blue[i]), byte(green[i]), byte(red[i]), 0};
    }
    InvalidateNearestCache();
}

// One page row (samples interleaved, as libtiff delivers them) into stored row `row`.
void LmImageTIF::StoreRow(const Page& page, const BYTE* samples, long row)
{
    BYTE* to = GetBits(static_cast<DWORD>(row));
    BYTE* alpha = pAlpha ? pAlpha + static_cast<size_t>(row) * head.biWidth : nullptr;
    const uint32_t width = page.width;
    const unsigned bits = page.bits;
    if (page.samples == 1 && bits == head.biBitCount) {
        std::memcpy(to, samples, static_cast<size_t>(std::min<uint64_t>(info.dwEffWidth, page.rowBytes)));
        // Some decoders (CCITT) leave the bits past the last pixel as the buffer had them.
        const unsigned usedBits = static_cast<unsigned>((uint64_t{width} * bits) % 8);
        if (usedBits != 0) to[page.rowBytes - 1] &= static_cast<BYTE>(0xFF00u >> usedBits);
        return;
    }
    const uint64_t n = page.samples;
    if (page.samples == 1) {
        for (uint32_t x = 0; x < width; x++) to[x] = SampleAt(samples, x, bits);
    } else if (!page.colour) {
        for (uint32_t x = 0; x < width; x++) {
            to[x] = SampleAt(samples, x * n, bits);
            alpha[x] = SampleAt(samples, x * n + 1, bits);
        }
    } else if (page.photometric == PHOTOMETRIC_RGB && bits == 8) {
        for (uint32_t x = 0; x < width; x++, to += 3, samples += n) {
            to[0] = samples[2];
            to[1] = samples[1];
            to[2] = samples[0];
            if (alpha) alpha[x] = samples[3];
        }
    } else if (page.photometric == PHOTOMETRIC_RGB) {
        for (uint32_t x = 0; x < width; x++, to += 3) {
            to[2] = SampleAt(samples, x * n, bits);
            to[1] = SampleAt(samples, x * n + 1, bits);
            to[0] = SampleAt(samples, x * n + 2, bits);
            if (alpha) alpha[x] = SampleAt(samples, x * n + 3, bits);
        }
    } else {
        // CIE L*a*b*: a and b are signed, except in the ICC form, which offsets them by 128.
        const int offset = page.photometric == PHOTOMETRIC_ICCLAB ? 128 : 0;
        for (uint32_t x = 0; x < width; x++, to += 3) {
            const BYTE l = SampleAt(samples, x * n, bits);
            int a = SampleAt(samples, x * n + 1, bits) - offset;
            int b = SampleAt(samples, x * n + 2, bits) - offset;
            if (!offset) {
                a = static_cast<signed char>(a);
                b = static_cast<signed char>(b);
            }
            LabToBgr(l, a, b, to);
            if (alpha) alpha[x] = SampleAt(samples, x * n + 3, bits);
        }
    }
}

// Associated alpha stores colours multiplied by their alpha; the image keeps them unmultiplied.
void LmImageTIF::Unpremultiply()
{
    const size_t pixels = PlaneSize();
    const size_t width = static_cast<size_t>(head.biWidth);
    for (size_t i = 0; i < pixels; i++) {
        const BYTE a = pAlpha[i];
        if (a == 0 || a == 255) continue;
        BYTE* p = GetBits(static_cast<DWORD>(i / width)) + 3 * (i % width);
        for (int c = 0; c < 3; c++) p[c] = static_cast<BYTE>(std::min(255, (p[c] * 255 + a / 2) / a));
    }
}

// Turns the page as stored into the page as it is meant to be seen: TIFF orientations are the
// ones EXIF blocks record.
bool LmImageTIF::ApplyOrientation(int orientation)
{
    return lm::TurnUpright(*this, orientation) || Fail(kNoMemory);
}

// ---- Writing ----------------------------------------------------------------------------------

bool LmImageTIF::Encode(FILE* fp, bool append)
{
    LmIOFile file(fp);
    return Encode(&file, append);
}

bool LmImageTIF::Encode(FILE* fp, LmImage** images, int count)
{
    LmIOFile file(fp);
    return Encode(&file, images, count);
}

bool LmImageTIF::Encode(LmFile* stream, bool append)
{
    if (EncodeSafeCheck(stream)) return false;
    if (!m_tif) {
        // A new file on an empty stream; pages are appended to a TIFF file already there.
        m_tif = OpenStream(stream, "a", &m_writeError);
        if (!m_tif) return Fail("initialization fail");
    }
    m_multipage = append || m_pages > 0;
    m_pages++;
    const char* failure = nullptr;
    if (!EncodeBody(m_tif, m_multipage, m_pages, m_pages)) {
        failure = "Error saving TIFF file";
    } else if (!TIFFWriteDirectory(m_tif)) {
        failure = "Error saving TIFF directory";
    } else if (append) {
        return true;
    }
    TIFFClose(m_tif);
    m_tif = nullptr;
    m_multipage = false;
    m_pages = 0;
    return failure ? Fail(failure) : true;
}

bool LmImageTIF::Encode(LmFile* stream, LmImage** images, int count)
{
    if (!stream) return Fail("invalid file pointer");
    if (!images || count <= 0) return Fail("multipage TIFF, no images!");
    LmImageTIF writer;
    for (int i = 0; i < count; i++) {
        if (!images[i]) return Fail("Bad image pointer");
        writer.Ghost(images[i]);
        if (!writer.Encode(stream, true)) return Fail("Error saving TIFF file");
    }
    // Every directory is written; closing ends the file.
    TIFFCloseEx(writer.m_tif);
    writer.m_tif = nullptr;
    return true;
}

bool LmImageTIF::EncodeBody(tiff* handle, bool multipage, int page, int pageCount)
{
    PageTags tags;
    tags.multipage = multipage;
    tags.page = page;
    tags.pageCount = pageCount;
    tags.samples = head.biBitCount == 24 ? 3 : 1;
    tags.bitsPerSample = head.biBitCount / tags.samples;
    if (pAlpha && head.biBitCount == 24) tags.samples = 4;
    if (pAlpha && head.biBitCount == 8) tags.samples = 2;
    tags.photometric = ChoosePhotometric();
    return DescribePage(handle, tags) && WriteStrips(handle, tags);
}

bool LmImageTIF::DescribePage(tiff* handle, const PageTags& tags)
{
    WriteTags(handle, tags.multipage, tags.page, tags.pageCount, tags.samples, tags.bitsPerSample, tags.photometric);
    return WriteCompression(handle, tags.samples, tags.bitsPerSample);
}

// Bilevel pages are written min-is-white; an image whose entry 0 is the darker one has its
// entries exchanged and its pixel bits inverted first, so that it looks the same. Indexed images
// whose palette is the grey ramp a reader builds are written as grey.
int LmImageTIF::ChoosePhotometric()
{
    if (!IsIndexed()) return PHOTOMETRIC_RGB;
    RGBQUAD* palette = GetPalette();
    const DWORD colours = GetNumColors();
    if (head.biBitCount == 1) {
        if (CompareColors(&palette[0], &palette[1]) < 0) {
            std::swap(palette[0], palette[1]);
            InvalidateNearestCache();
            for (DWORD i = 0; i < head.biSizeImage; i++) info.pImage[i] = static_cast<BYTE>(~info.pImage[i]);
        }
        return PHOTOMETRIC_MINISWHITE;
    }
    const DWORD step = 255 / (colours - 1);
    for (DWORD i = 0; i < colours; i++) {
        const RGBQUAD c = palette[i];
        if (c.rgbRed != i * step || c.rgbGreen != c.rgbRed || c.rgbBlue != c.rgbRed) return PHOTOMETRIC_PALETTE;
    }
    return PHOTOMETRIC_MINISBLACK;
}

void LmImageTIF::WriteTags(tiff* handle, bool multipage, int page, int pageCount, int samples, int bitsPerSample,
                           int photometric)
{
    TIFF* tif = handle;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(head.biWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(head.biHeight));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (samples == 2 || samples == 4) {
        // The alpha plane holds unassociated alpha; saying so lets other readers find it.
        uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(info.xDPI));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(info.yDPI));
    if (multipage) {
        char name[32];
        std::snprintf(name, sizeof(name), "Page %d", page);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page), static_cast<uint16_t>(pageCount));
        TIFFSetField(tif, TIFFTAG_PAGENAME, name);
    } else {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t red[256] = {};
        uint16_t green[256] = {};
        uint16_t blue[256] = {};
        const RGBQUAD* palette = GetPalette();
        for (DWORD i = 0; i < GetNumColors(); i++) {
            red[i] = static_cast<uint16_t>(palette[i].rgbRed * 257);
            green[i] = static_cast<uint16_t>(palette[i].rgbGreen * 257);
            blue[i] = static_cast<uint16_t>(palette[i].rgbBlue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
    }
}

// The compression of the codec option, or by depth: CCITT group 4 for bilevel, LZW for indexed
// and JPEG for true-colour images. A scheme libtiff does not know fails the page.
bool LmImageTIF::WriteCompression(tiff* handle, int samples, int bitsPerSample)
{
    TIFF* tif = handle;
    DWORD compression = info.dwCodecOpt[LMIMAGE_FORMAT_TIF];
    if (compression == 0) {
        switch (head.biBitCount) {
        case 1:
            compression = COMPRESSION_CCITTFAX4;
            break;
        case 4:
        case 8:
            compression = COMPRESSION_LZW;
            break;
        case 24:
            compression = COMPRESSION_JPEG;
            break;
        default:
            compression = COMPRESSION_NONE;
            break;
        }
    }
    if (compression > UINT16_MAX || !TIFFSetField(tif, TIFFTAG_COMPRESSION, compression)) return false;
    uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, UINT32_MAX);
    if (compression == COMPRESSION_LZW && samples * bitsPerSample >= 8) {
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, static_cast<int>(info.nQuality));
        rowsPerStrip = RoundUp(rowsPerStrip, 8);
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    return true;
}

// One scanline of the page (top row first) as the file stores it, from stored row `stored`.
void LmImageTIF::PackRow(long stored, int samples, BYTE* out)
{
    const size_t width = static_cast<size_t>(head.biWidth);
    const BYTE* from = GetBits(static_cast<DWORD>(stored));
    const BYTE* alpha = pAlpha ? pAlpha + static_cast<size_t>(stored) * width : nullptr;
    if (samples == 1) {
        std::memcpy(out, from, static_cast<size_t>((uint64_t{width} * head.biBitCount + 7) / 8));
    } else if (samples == 2) {
        for (size_t x = 0; x < width; x++) {
            out[2 * x] = from[x];
            out[2 * x + 1] = alpha[x];
        }
    } else {
        for (size_t x = 0; x < width; x++, from += 3, out += samples) {
            out[0] = from[2];
            out[1] = from[1];
            out[2] = from[0];
            if (samples == 4) out[3] = alpha[x];
        }
    }
}

namespace {

// A memory stream that can be cut back, so that one block serves round after round of strips.
class ReusableMemFile : public LmMemFile {
public:
    void CutBackTo(long size)
    {
        m_size = std::min(m_size, size);
        m_position = std::min(m_position, size);
    }
};

// The compressed strips of one thread's share of a round, as a scratch libtiff handle over
// memory wrote them.
struct EncodedRun {
    ReusableMemFile file;
    TIFF* scratch = nullptr;  // freed with TIFFCleanup: its directory is never written
    long headerBytes = 0;  // what the scratch handle wrote before its first strip
    // libtiff's strip writer reports a scheme that cannot encode only as an error message.
    bool errorReported = false;
    bool ok = false;

    ~EncodedRun()
    {
        if (scratch) TIFFCleanup(scratch);
    }
    // Drops the strips of the last round; the header stays, so no strip ever starts at offset 0,
    // which libtiff takes for a strip not yet placed.
    void StartRound()
    {
        file.CutBackTo(headerBytes);
        ok = false;
    }
    const BYTE* Strip(uint32_t strip, tmsize_t& bytes)
    {
        const uint64_t offset = TIFFGetStrileOffset(scratch, strip);
        const uint64_t count = TIFFGetStrileByteCount(scratch, strip);
        const long size = file.Size();
        if (size < 0 || offset > static_cast<uint64_t>(size) || count > static_cast<uint64_t>(size) - offset) {
            return nullptr;
        }
        bytes = static_cast<tmsize_t>(count);
        return file.GetBuffer(false) + offset;
    }
};

// Uncompressed bytes each thread takes on in one round of strips.
constexpr uint64_t kRoundBytesPerThread = 2 << 20;

}  // namespace

// Each strip is compressed whole, on the worker pool in rounds of a few strips per thread: the
// first thread's share of a round straight into the file, each other share by a scratch handle
// that carries the page's tags, whose strips then go into the file in order as they are. Every
// handle compresses a strip the same way whichever share it falls in, so the file's bytes do not
// depend on the number of threads; the rounds keep the scratch memory small and reused.
bool LmImageTIF::WriteStrips(tiff* handle, const PageTags& tags)
{
    TIFF* tif = handle;
    const uint64_t scanline = TIFFScanlineSize64(tif);
    const uint64_t width = static_cast<uint64_t>(head.biWidth);
    const int samples = tags.samples;
    const uint64_t expected = samples == 1 ? (width * head.biBitCount + 7) / 8 : width * samples;
    uint32_t rowsPerStrip = 0;
    if (scanline != expected || !TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0) {
        return false;
    }
    const uint32_t height = static_cast<uint32_t>(head.biHeight);
    rowsPerStrip = std::min(rowsPerStrip, height);
    const long strips = static_cast<long>((uint64_t{height} + rowsPerStrip - 1) / rowsPerStrip);
    const uint64_t stripBytes = scanline * rowsPerStrip;
    const unsigned threads = lm::SplitRows(0, strips, static_cast<std::size_t>(stripBytes)).count;
    const long share = static_cast<long>(std::max<uint64_t>(1, kRoundBytesPerThread / stripBytes));
    std::vector<std::unique_ptr<EncodedRun>> scratchRuns(threads - 1);
    for (auto& run : scratchRuns) {
        run = std::make_unique<EncodedRun>();
        if (!run->file.Open()) return false;
        run->scratch = OpenStream(&run->file, "w", &run->errorReported);
        if (!run->scratch || !DescribePage(run->scratch, tags)) return false;
        run->headerBytes = run->file.Size();
        run->errorReported = false;  // only the strips' own failures count, as on the file's handle
    }
    // One strip buffer per thread, used round after round.
    std::vector<Buffer> stripBuffers(threads);
    for (auto& buffer : stripBuffers) {
        buffer = Allocate(stripBytes);
        if (!buffer) return false;
    }
    // Strips [begin, end) through target; false at the first that fails.
    const auto compress = [&](TIFF* target, const bool& errorReported, Buffer& strip, long begin, long end) {
        for (long index = begin; index < end; index++) {
            const uint32_t top = static_cast<uint32_t>(index) * rowsPerStrip;
            const uint32_t rows = std::min(rowsPerStrip, height - top);
            for (uint32_t y = 0; y < rows; y++) {
                PackRow(static_cast<long>(height - 1 - (top + y)), samples, strip.get() + y * scanline);
            }
            const tmsize_t bytes = static_cast<tmsize_t>(rows * scanline);
            if (TIFFWriteEncodedStrip(target, static_cast<uint32_t>(index), strip.get(), bytes) < 0 || errorReported) {
                return false;
            }
        }
        return true;
    };
    m_writeError = false;
    for (long first = 0; first < strips; first += share * threads) {
        lm::RowBands round;
        round.begin = first;
        round.end = std::min(strips, first + share * threads);
        round.size = share;
        round.count = static_cast<unsigned>((round.end - round.begin + share - 1) / share);
        bool firstShareOk = false;
        lm::ForEachBand(round, [&](long begin, long end) {
            const std::size_t index = static_cast<std::size_t>((begin - round.begin) / share);
            if (index == 0) {
                firstShareOk = compress(tif, m_writeError, stripBuffers[0], begin, end);
                return;
            }
            EncodedRun& run = *scratchRuns[index - 1];
            run.StartRound();
            run.ok = compress(run.scratch, run.errorReported, stripBuffers[index], begin, end);
        });
        if (!firstShareOk) return false;
        for (long index = round.begin + share; index < round.end; index++) {
            EncodedRun& run = *scratchRuns[static_cast<std::size_t>((index - round.begin) / share) - 1];
            tmsize_t bytes = 0;
            const BYTE* data = run.ok ? run.Strip(static_cast<uint32_t>(index), bytes) : nullptr;
            if (!data || TIFFWriteRawStrip(tif, static_cast<uint32_t>(index), const_cast<BYTE*>(data), bytes) != bytes) {
                return false;
            }
        }
    }
    return true;
}
