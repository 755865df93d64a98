// The metafile import: reading placeable 16-bit and enhanced metafiles, the size of the raster,
// and playing the records onto it through cairo, which is opened only when a picture is drawn.
#include "formats/wmf.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "device/text_font.h"
#include "formats/decode_guard.h"
#include "formats/metafile_canvas.h"
#include "formats/wmf_player.h"

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kMetaHeaderSize = 18;
constexpr long kAnisotropic = 8;
constexpr long kLargestScaledExtent = 6554;

uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Reads every byte of the stream from the current position on; none when it holds fewer than
// its size says.
std::optional<std::vector<BYTE>> ReadAll(LmFile* stream, uint64_t size)
{
    std::vector<BYTE> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (size && stream->Read(bytes.data(), 1, size) != size) return std::nullopt;
    return bytes;
}

}  // namespace

int16_t LmImageWMF::PlaceableHeader::left() const { return static_cast<int16_t>(Le16(bytes + 6)); }
int16_t LmImageWMF::PlaceableHeader::top() const { return static_cast<int16_t>(Le16(bytes + 8)); }
int16_t LmImageWMF::PlaceableHeader::right() const { return static_cast<int16_t>(Le16(bytes + 10)); }
int16_t LmImageWMF::PlaceableHeader::bottom() const { return static_cast<int16_t>(Le16(bytes + 12)); }
uint16_t LmImageWMF::PlaceableHeader::unitsPerInch() const { return Le16(bytes + 14); }

// The raster to draw and the metafile to draw on it.
struct LmImageWMF::Picture {
    Metafile metafile;
    RECT window{};  // 16-bit: the logical box mapped onto the raster
    RECT bounds{};  // enhanced: the header's bounds
    long width = 0;
    long height = 0;
};

bool LmImageWMF::IsPlaceableHeader(const PlaceableHeader& header)
{
    if (Le32(header.bytes) != kPlaceableKey) return false;
    uint16_t checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= Le16(header.bytes + i);
    const uint16_t inch = header.unitsPerInch();
    return checksum == Le16(header.bytes + 20) && inch >= 1 && inch <= 2540;
}

void LmImageWMF::ScaleConversionExtents(long& xExt, long& yExt)
{
    while (xExt > 0 && yExt > 0 && xExt < kLargestScaledExtent && yExt < kLargestScaledExtent) {
        xExt *= 10;
        yExt *= 10;
    }
}

void LmImageWMF::LimitSize(long& width, long& height)
{
    if (width > kMaxSide) {
        height = static_cast<long>(int64_t(height) * kMaxSide / width);
        width = kMaxSide;
    }
    if (height > kMaxSide) {
        width = static_cast<long>(int64_t(width) * kMaxSide / height);
        height = kMaxSide;
    }
}

std::optional<LmImageWMF::Metafile> LmImageWMF::ReadPlaceableMetafile(LmFile* stream, PlaceableHeader& header)
{
    const long size = stream->Size();
    if (stream->Read(header.bytes, 1, kPlaceableSize) != kPlaceableSize || !IsPlaceableHeader(header))
        return std::nullopt;
    BYTE meta[kMetaHeaderSize];
    if (stream->Read(meta, 1, kMetaHeaderSize) != kMetaHeaderSize) return std::nullopt;
    const uint16_t type = Le16(meta);
    if (type != 1 && type != 2) return std::nullopt;
    const uint64_t bytes = 2 * uint64_t(Le32(meta + 6));
    if (size < 0 || bytes > uint64_t(size)) return std::nullopt;
    if (!stream->Seek(static_cast<long>(kPlaceableSize), SEEK_SET)) return std::nullopt;
    auto records = ReadAll(stream, bytes);
    if (!records) return std::nullopt;

    Metafile metafile;
    metafile.bytes = std::move(*records);
    const long inch = header.unitsPerInch();
    metafile.conversion = {kAnisotropic, static_cast<long>((int32_t(header.right()) - header.left()) * kScreenDpi / inch),
                           static_cast<long>((int32_t(header.bottom()) - header.top()) * kScreenDpi / inch)};
    ScaleConversionExtents(metafile.conversion.xExt, metafile.conversion.yExt);
    return metafile;
}

std::optional<LmImageWMF::Metafile> LmImageWMF::ReadEnhancedMetafile(LmFile* stream, RECT& bounds)
{
    const long size = stream->Size();
    if (size <= 0) return std::nullopt;
    auto bytes = ReadAll(stream, uint64_t(size));
    if (!bytes) return std::nullopt;
    const auto header = lm::metafile::ReadEmfHeader(*bytes);
    if (!header) return std::nullopt;
    bounds = header->bounds;
    Metafile metafile;
    metafile.enhanced = true;
    metafile.bytes = std::move(*bytes);
    return metafile;
}

bool LmImageWMF::Prepare(LmFile* stream, long forceWidth, long forceHeight, Picture& picture)
{
    if (!stream) return false;
    const long start = stream->Tell();
    PlaceableHeader header{};
    if (auto placeable = ReadPlaceableMetafile(stream, header)) {
        picture.metafile = std::move(*placeable);
        picture.window = {header.left(), header.top(), header.right(), header.bottom()};
        const int32_t inch = header.unitsPerInch();
        picture.width = (int32_t(header.right()) - header.left()) * int32_t(kScreenDpi) / inch;
        picture.height = (int32_t(header.bottom()) - header.top()) * int32_t(kScreenDpi) / inch;
    } else {
        stream->Seek(start, SEEK_SET);
        auto enhanced = ReadEnhancedMetafile(stream, picture.bounds);
        if (!enhanced) {
            SetLastError("corrupted WMF");
            return false;
        }
        picture.metafile = std::move(*enhanced);
        picture.width = static_cast<long>(int64_t(picture.bounds.right) - picture.bounds.left);
        picture.height = static_cast<long>(int64_t(picture.bounds.bottom) - picture.bounds.top);
    }
    if (info.nEscape) {
        SetLastError("Cancelled");
        return false;
    }
    if (picture.width == 0 || picture.height == 0) {
        SetLastError("empty WMF");
        return false;
    }
    if (forceWidth) picture.width = forceWidth;
    if (forceHeight) picture.height = forceHeight;
    // A box given from right to left or bottom to top draws the picture mirrored into a raster
    // of its magnitude.
    picture.width = std::labs(picture.width);
    picture.height = std::labs(picture.height);
    LimitSize(picture.width, picture.height);
    // The raster is bounded by the side limit, whatever the file claims; the pixel limit of
    // decoding still applies to it. How many bytes the file holds says nothing about the size of
    // a vector picture, so the stored-data check does not apply.
    if (const char* refusal = lm::DecodeSizeRefusal(uint64_t(picture.width), uint64_t(picture.height))) {
        SetLastError(refusal);
        return false;
    }
    return true;
}

bool LmImageWMF::Render(const Picture& picture)
{
    using lm::metafile::Canvas;
    using lm::metafile::Transform;
    // A side that the size limit rounded down to nothing leaves no raster to draw on.
    if (picture.width <= 0 || picture.height <= 0) return false;
    std::string missing;
    if (!lm::LoadDrawingLibraries(missing)) {
        SetLastError(missing.c_str());
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);  // the window background of the screen
    cairo_paint(cr);

    const auto& m = picture.metafile;
    if (m.enhanced) {
        const auto header = lm::metafile::ReadEmfHeader(m.bytes);
        const lm::metafile::DeviceRect r = lm::metafile::PictureRect(*header);
        const double sx = r.right != r.left ? picture.width / (r.right - r.left) : 1;
        const double sy = r.bottom != r.top ? picture.height / (r.bottom - r.top) : 1;
        const double perMm = header->millimetresWidth > 0 && header->deviceWidth > 0
                                 ? double(header->deviceWidth) / header->millimetresWidth
                                 : kScreenDpi / 25.4;
        Canvas canvas(cr, Transform{sx, 0, 0, sy, -r.left * sx, -r.top * sy}, perMm);
        lm::metafile::PlayEmf(m.bytes, canvas);
    } else {
        // The window is the placeable box, stretched onto the raster as the anisotropic
        // conversion record asks; the metafile may move and resize the window itself.
        Canvas canvas(cr, Transform{}, kScreenDpi / 25.4);
        canvas.SetMapMode(m.conversion.mapMode);
        canvas.SetWindowOrg({double(picture.window.left), double(picture.window.top)});
        canvas.SetWindowExt({double(picture.window.right - picture.window.left),
                             double(picture.window.bottom - picture.window.top)});
        canvas.SetViewportExt({double(picture.width), double(picture.height)});
        canvas.LockViewport();
        lm::metafile::PlayWmf(m.bytes, canvas);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    if (info.nEscape) {
        cairo_surface_destroy(surface);
        SetLastError("Cancelled");
        return false;
    }
    if (!Create(static_cast<DWORD>(picture.width), static_cast<DWORD>(picture.height), 24, LMIMAGE_FORMAT_WMF)) {
        cairo_surface_destroy(surface);
        return false;
    }
    // cairo's rows run top-down as native 32-bit xRGB words; the image's rows bottom-up as BGR.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (long y = 0; y < picture.height; y++) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        BYTE* out = GetBits(static_cast<DWORD>(picture.height - 1 - y));
        for (long x = 0; x < picture.width; x++) {
            out[3 * x] = static_cast<BYTE>(in[x]);
            out[3 * x + 1] = static_cast<BYTE>(in[x] >> 8);
            out[3 * x + 2] = static_cast<BYTE>(in[x] >> 16);
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

bool LmImageWMF::Decode(LmFile* stream, long forceWidth, long forceHeight)
{
    Picture picture;
    return Prepare(stream, forceWidth, forceHeight, picture) && Render(picture);
}

bool LmImageWMF::ReadHeader(LmFile* stream, HeaderInfo& header)
{
    Picture picture;
    if (!Prepare(stream, 0, 0, picture)) return false;
    header = HeaderInfo{LMIMAGE_FORMAT_WMF, DWORD(picture.width), DWORD(picture.height), 24, 1, false, -1,
                        kScreenDpi, kScreenDpi};
    return true;
}

bool LmImageWMF::Encode(LmFile* stream)
{
    if (stream) SetLastError("Save WMF not supported");
    return false;
}
