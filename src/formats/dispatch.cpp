// Reading and writing images: from a stream, a stdio file, a memory block or a compiled-in
// resource to the codec of a format id (or through detection when the id is 0), raw RGBA export,
// and the import of caller-supplied pixel arrays.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "formats/codec_registry.h"
#include "lmimage.h"
#include "lmresource.h"

namespace {

constexpr const char* kUnknownFormat = "Decode: Unknown or wrong format";

// The failure of a format whose codec is not part of the library yet.
bool CodecMissing(const LmCodecRow& row, LmCodecFailure& failure)
{
    std::snprintf(failure.text, sizeof(failure.text), "%s codec not available", row.name);
    return false;
}

// Runs encode on a new memory stream and hands its block to the caller; the caller's buffer
// must be null, and stays null on failure.
template <class EncodeCall>
bool EncodeToMemory(LmImage& image, BYTE*& buffer, long& size, EncodeCall encode)
{
    if (buffer) {
        LmFormatDispatch::SetLastError(image, "the buffer must be empty");
        return false;
    }
    LmMemFile file;
    if (!file.Open() || !encode(&file)) return false;
    size = file.Size();
    buffer = file.GetBuffer(true);
    return true;
}

bool IsImportableDepth(DWORD bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

// Creates image from caller rows (rowAt(y) gives source row y, or null to skip it): 32-bit
// pixels give their fourth byte to the alpha plane, other depths are copied as they are.
template <class RowSource>
bool ImportPixels(LmImage& image, DWORD width, DWORD height, DWORD bpp, DWORD bytesPerLine, bool flip,
                  RowSource rowAt)
{
    if (!IsImportableDepth(bpp) || !image.Create(width, height, bpp, LMIMAGE_FORMAT_UNKNOWN)) return false;
    if (bpp < 24) image.SetGrayPalette();
    if (bpp == 32) image.AlphaCreate();

    const size_t copied = std::min<size_t>(image.GetEffWidth(), bytesPerLine);
    for (DWORD y = 0; y < height; y++) {
        const BYTE* source = rowAt(y);
        if (!source) continue;
        const DWORD row = flip ? height - 1 - y : y;
        BYTE* dest = image.GetBits(row);
        if (bpp != 32) {
            std::memcpy(dest, source, copied);
            continue;
        }
        BYTE* alpha = image.AlphaGetPointer(0, static_cast<long>(row));
        for (DWORD x = 0; x < width; x++) {
            std::memcpy(dest + 3 * size_t{x}, source + 4 * size_t{x}, 3);
            if (alpha) alpha[x] = source[4 * size_t{x} + 3];
        }
    }
    return true;
}

}  // namespace

void LmFormatDispatch::Record(LmImage& codec, LmCodecFailure& failure)
{
    std::snprintf(failure.text, sizeof(failure.text), "%s", codec.GetLastError());
    failure.numFrames = codec.GetNumFrames();
}

LmImage::HeaderInfo LmHeaderOf(const LmImage& image)
{
    // Single-image formats leave the frame count at 0; their file still holds one image.
    return {image.GetType(),  image.GetWidth(),      image.GetHeight(),     image.GetBpp(),
            std::max(1L, image.GetNumFrames()),      image.AlphaIsValid(),  image.GetTransIndex(),
            image.GetXDPI(),  image.GetYDPI()};
}

// ---- Reading ----------------------------------------------------------------------------------

namespace {

// Runs a row entry (the decoder or the header reader) of each format in detection order until
// one succeeds, skipping the format already tried (a failed decode is not worth repeating). Each
// codec starts where the data starts; the texts of codecs that refused are dropped.
// run(entry, type, failure) makes one attempt.
template <class Entry, class Run>
bool Detect(LmImage& image, LmFile* stream, Entry LmCodecRow::*entry, Run run, DWORD alreadyTried)
{
    const long start = stream ? stream->Tell() : 0;
    for (const LmCodecRow* row : LmDetectionOrder()) {
        const Entry chosen = row->*entry;
        if (!chosen || row->id == alreadyTried) continue;
        LmCodecFailure ignored{};
        if (run(chosen, row->detectionType, ignored)) return true;
        if (stream) stream->Seek(start, SEEK_SET);
    }
    LmFormatDispatch::SetLastError(image, kUnknownFormat);
    return false;
}

// Runs a row entry of the format id, or detection for id 0 (without the format alreadyTried); a
// failure leaves the codec's text in image.
template <class Entry, class Run>
bool Dispatch(LmImage& image, LmFile* stream, DWORD type, Entry LmCodecRow::*entry, Run run,
              DWORD alreadyTried = LMIMAGE_FORMAT_UNKNOWN)
{
    const LmCodecRow* row = LmCodecFor(type);
    if (!row) {
        LmFormatDispatch::SetLastError(image, kUnknownFormat);
        return false;
    }
    if (type == LMIMAGE_FORMAT_UNKNOWN) return Detect(image, stream, entry, run, alreadyTried);

    LmCodecFailure failure{};
    const Entry chosen = row->*entry;
    if (chosen ? run(chosen, type, failure) : CodecMissing(*row, failure)) return true;
    LmFormatDispatch::SetLastError(image, failure.text);
    // A caller that asked for a frame that does not exist learns how many there are.
    if (chosen && row->reportsFrameCount) LmFormatDispatch::SetNumFrames(image, failure.numFrames);
    return false;
}

// Opens path and makes attempt(stream, type, alreadyTried); when the named format fails, the file
// is read again through detection, which does not run the named format's codec a second time.
// When that finds nothing either, the caller hears why its own format failed rather than the
// detection message. A file that cannot be opened fails without a text.
template <class Attempt>
bool LoadWith(LmImage& image, const char* path, DWORD type, Attempt attempt)
{
    LmIOFile file;
    if (!file.Open(path, "rb")) return false;
    const bool named = type > LMIMAGE_FORMAT_UNKNOWN && type < CMAX_IMAGE_FORMATS;
    if (named && attempt(&file, type, LMIMAGE_FORMAT_UNKNOWN)) return true;

    char namedError[256];
    std::snprintf(namedError, sizeof(namedError), "%s", image.GetLastError());
    file.Close();
    if (!file.Open(path, "rb")) return false;
    if (attempt(&file, LMIMAGE_FORMAT_UNKNOWN, named ? type : LMIMAGE_FORMAT_UNKNOWN)) return true;
    if (named) LmFormatDispatch::SetLastError(image, namedError);
    return false;
}

bool DecodeThroughRows(LmImage& image, LmFile* stream, DWORD type, DWORD alreadyTried)
{
    return Dispatch(
        image, stream, type, &LmCodecRow::decode,
        [&](LmDecodeEntry decode, DWORD asked, LmCodecFailure& failure) { return decode(image, stream, asked, failure); },
        alreadyTried);
}

bool ReadHeaderThroughRows(LmImage& image, LmFile* stream, DWORD type, LmImage::HeaderInfo& header,
                           DWORD alreadyTried)
{
    return Dispatch(
        image, stream, type, &LmCodecRow::readHeader,
        [&](LmHeaderEntry read, DWORD asked, LmCodecFailure& failure) { return read(image, stream, asked, header, failure); },
        alreadyTried);
}

}  // namespace

bool LmImage::Decode(LmFile* stream, DWORD type)
{
    return DecodeThroughRows(*this, stream, type, LMIMAGE_FORMAT_UNKNOWN);
}

bool LmImage::Decode(FILE* fp, DWORD type)
{
    LmIOFile file(fp);
    return Decode(&file, type);
}

bool LmImage::Decode(BYTE* buffer, DWORD size, DWORD type)
{
    LmMemFile file(buffer, buffer ? size : 0);
    return Decode(&file, type);
}

bool LmImage::Load(const char* path, DWORD type)
{
    return LoadWith(*this, path, type, [this](LmFile* file, DWORD asked, DWORD alreadyTried) {
        return DecodeThroughRows(*this, file, asked, alreadyTried);
    });
}

bool LmImage::ReadHeader(LmFile* stream, DWORD type, HeaderInfo& header)
{
    return ReadHeaderThroughRows(*this, stream, type, header, LMIMAGE_FORMAT_UNKNOWN);
}

bool LmImage::LoadHeader(const char* path, DWORD type, HeaderInfo& header)
{
    return LoadWith(*this, path, type, [&](LmFile* file, DWORD asked, DWORD alreadyTried) {
        return ReadHeaderThroughRows(*this, file, asked, header, alreadyTried);
    });
}

bool LmImage::LoadResource(const char* name, const char* type, DWORD imageType)
{
    const LmResource* resource = LmFindResource(name, type);
    if (!resource) {
        SetLastError("Unable to load resource!");
        return false;
    }
    if (!resource->data || resource->size > UINT32_MAX) return false;
    // The stream only reads the resource's bytes.
    LmMemFile file(const_cast<BYTE*>(resource->data), static_cast<DWORD>(resource->size));
    return Decode(&file, imageType);
}

// ---- Writing ----------------------------------------------------------------------------------

bool LmImage::Encode(LmFile* stream, DWORD type)
{
    const LmCodecRow* row = LmCodecFor(type);
    if (!row || type == LMIMAGE_FORMAT_UNKNOWN) {
        SetLastError("Encode: Unknown format");
        return false;
    }
    LmCodecFailure failure{};
    if (row->encode ? row->encode(*this, stream, type, failure) : CodecMissing(*row, failure)) return true;
    SetLastError(failure.text);
    return false;
}

bool LmImage::Encode(FILE* fp, DWORD type)
{
    LmIOFile file(fp);
    return Encode(&file, type);
}

bool LmImage::Encode(BYTE*& buffer, long& size, DWORD type)
{
    return EncodeToMemory(*this, buffer, size, [&](LmFile* file) { return Encode(file, type); });
}

bool LmImage::Encode(LmFile* stream, LmImage** images, int count, DWORD type)
{
    const LmCodecRow* row = LmCodecFor(type);
    if (!row || !row->writesSeveral) {
        SetLastError("Multipage Encode, Unsupported operation for this format");
        return false;
    }
    LmCodecFailure failure{};
    if (row->encodeSeveral ? row->encodeSeveral(*this, stream, images, count, failure)
                           : CodecMissing(*row, failure)) {
        return true;
    }
    SetLastError(failure.text);
    return false;
}

bool LmImage::Encode(FILE* fp, LmImage** images, int count, DWORD type)
{
    LmIOFile file(fp);
    return Encode(&file, images, count, type);
}

bool LmImage::EncodeSafeCheck(LmFile* stream)
{
    if (!stream) {
        SetLastError("null file handler");
        return true;
    }
    if (!pDib) {
        SetLastError("null image!!!");
        return true;
    }
    return false;
}

// Red, green, blue and alpha of every pixel, bottom row first, written a row at a time.
bool LmImage::Encode2RGBA(LmFile* stream)
{
    if (EncodeSafeCheck(stream)) return false;
    const size_t width = GetWidth();
    std::unique_ptr<BYTE[]> row(new (std::nothrow) BYTE[width * 4]);
    if (!row) {
        SetLastError("Out of memory");
        return false;
    }
    for (long y = 0; y < static_cast<long>(GetHeight()); y++) {
        for (size_t x = 0; x < width; x++) {
            const RGBQUAD c = BlindGetPixelColor(static_cast<long>(x), y);
            BYTE* out = row.get() + 4 * x;
            out[0] = c.rgbRed;
            out[1] = c.rgbGreen;
            out[2] = c.rgbBlue;
            out[3] = c.rgbReserved;
        }
        if (stream->Write(row.get(), 1, width * 4) != width * 4) {
            SetLastError("Error writing RGBA data");
            return false;
        }
    }
    return true;
}

bool LmImage::Encode2RGBA(BYTE*& buffer, long& size)
{
    return EncodeToMemory(*this, buffer, size, [&](LmFile* file) { return Encode2RGBA(file); });
}

void LmImage::FreeMemory(void* block) { std::free(block); }

// ---- Importing pixel arrays -------------------------------------------------------------------

bool LmImage::CreateFromArray(BYTE* pixels, DWORD width, DWORD height, DWORD bitsPerPixel,
                              DWORD bytesPerLine, bool flipImage)
{
    if (!pixels) return false;
    return ImportPixels(*this, width, height, bitsPerPixel, bytesPerLine, flipImage,
                        [=](DWORD y) { return pixels + size_t{y} * bytesPerLine; });
}

bool LmImage::CreateFromMatrix(BYTE** rows, DWORD width, DWORD height, DWORD bitsPerPixel,
                               DWORD bytesPerLine, bool flipImage)
{
    if (!rows) return false;
    return ImportPixels(*this, width, height, bitsPerPixel, bytesPerLine, flipImage,
                        [=](DWORD y) { return rows[y]; });
}
