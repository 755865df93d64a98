// The PNG codec over libpng: stream callbacks, the error jump, the transformations chosen per
// colour type and depth, transparency and background mapping, resolution and interlacing.
#include "formats/png.h"

// The library header by its versioned path: this directory has a png.h of its own.
#include <libpng16/png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "formats/decode_guard.h"

namespace {

// Dimensions beyond these are refused by libpng before anything is allocated; the memory limit
// of Create is checked as well before the rows are read.
constexpr png_uint_32 kMaxDimension = 1000000;
// Ancillary chunks are held in memory whole; no single one may need more than this, and no
// file may make libpng keep more than this many unknown chunks.
constexpr png_alloc_size_t kMaxChunkBytes = 8000000;
constexpr png_uint_32 kMaxCachedChunks = 128;
// Deflate cannot inflate beyond this ratio, so the image data of a file is at least the decoded
// rows divided by it.
constexpr uint64_t kMaxInflateRatio = 1032;
// Ancillary chunks the codec has no use for, skipped unread (four letters and a zero each). For
// these libpng only warns about a length beyond the chunk limit and then allocates, and clears,
// all of it: a few bytes of a file could declare two gigabytes of text.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
constexpr int kSkippedChunkCount = 6;

// The rows written twice to choose the deflate strategy: bands of consecutive rows (libpng picks
// each row's filter from the row above) spread over the image, which must have a few times more.
constexpr int kSampleBands = 8;
constexpr int kSampleBandRows = 16;
constexpr int kSampleRows = kSampleBands * kSampleBandRows;
constexpr long kMinSampledHeight = 4 * kSampleRows;

// Spreads a row of 2-bit indices over 4-bit nibbles, in place: the row must have room for the
// wider form. Works from the right end so that no index is overwritten before it is read.
void ExpandTwoBitRow(BYTE* row, png_uint_32 width)
{
    for (png_uint_32 x = width; x-- > 0;) {
        const BYTE index = static_cast<BYTE>((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
        BYTE& pair = row[x >> 1];
        pair = (x & 1) ? static_cast<BYTE>((pair & 0xF0) | index) : static_cast<BYTE>((pair & 0x0F) | index << 4);
    }
}

// A grey or colour sample of the file's depth as an 8-bit level (16 bits keep the high byte).
BYTE SampleToByte(png_uint_16 value, int bitDepth)
{
    if (bitDepth == 16) return static_cast<BYTE>(value >> 8);
    if (bitDepth < 8) return static_cast<BYTE>(value * 255 / ((1 << bitDepth) - 1));
    return static_cast<BYTE>(value);
}

// How the rows of a file reach the image: straight into the pixel rows, or through a buffer of
// grey + alpha or B, G, R + alpha pixels that are split into the pixel rows and the alpha plane.
enum class RowLayout { Direct, GreyAlpha, ColourAlpha };

// Bytes of one pixel in the buffer of an alpha layout: the colour bytes and the alpha byte.
size_t BufferedPixelBytes(RowLayout layout) { return layout == RowLayout::GreyAlpha ? 2 : 4; }

// One byte of a row copied towards the image (store) or towards libpng's buffer.
void CopyByte(BYTE& image, BYTE& buffer, bool store)
{
    if (store) {
        image = buffer;
    } else {
        buffer = image;
    }
}

}  // namespace

// The transparent grey level or colour of a grey or RGB file (its tRNS chunk), as the decoded
// image holds it: a grey level is an index of the grey palette, a colour the transparent colour.
struct LmImagePNG::ColourKey {
    bool present;
    long index;  // the transparent index of the decoded image
    RGBQUAD colour;  // the transparent colour of a true-colour image
};

// Everything the guarded read touches. Plain data only: a libpng error jumps over the frames
// that fill it, and Decode releases what it holds afterwards.
struct LmImagePNG::ReadState {
    png_structp png;
    png_infop info;
    LmFile* stream;
    BYTE* buffer;  // the 4-byte pixels of one row, when the image has an alpha plane
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    int pixelDepth;  // bits per pixel in the file
    RowLayout layout;
    ColourKey key;
    // A 16-bit colour key is read as alpha (pixels that differ only in their low bytes must not
    // become transparent) and becomes the image's transparent colour afterwards when the 8-bit
    // pixels allow it.
    bool keyViaAlpha;
    int passes;
};

// A trial write of sample rows: the byte count it came to.
struct LmImagePNG::TrialState {
    png_structp png;
    png_infop info;
    size_t bytes;
};

struct LmImagePNG::WriteState {
    png_structp png;
    png_infop info;
    LmFile* stream;
    BYTE* buffer;  // one RGBA row
    bool rgba;
    png_color palette[256];
    png_byte trans[256];
};

namespace {

void ReadCallback(png_structp png, png_bytep data, size_t length)
{
    LmFile* stream = *static_cast<LmFile**>(png_get_io_ptr(png));
    if (stream->Read(data, 1, length) != length) png_error(png, "Read Error");
}

void WriteCallback(png_structp png, png_bytep data, size_t length)
{
    LmFile* stream = *static_cast<LmFile**>(png_get_io_ptr(png));
    if (stream->Write(data, 1, length) != length) png_error(png, "Write Error");
}

void FlushCallback(png_structp png)
{
    LmFile* stream = *static_cast<LmFile**>(png_get_io_ptr(png));
    if (!stream->Flush()) png_error(png, "Flush Error");
}

// A trial write only counts its bytes.
void CountCallback(png_structp png, png_bytep, size_t length) { *static_cast<size_t*>(png_get_io_ptr(png)) += length; }

void NoFlushCallback(png_structp) {}

// libpng's warnings (a damaged ancillary chunk, say) change nothing in the result: a library
// keeps quiet about them.
void IgnoreWarning(png_structp, png_const_charp) {}

// A failed trial write has no message for anyone: the writer falls back to its default.
[[noreturn]] void JumpSilently(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

void LmImagePNG::ErrorCallback(png_structp png, png_const_charp message)
{
    static_cast<LmImagePNG*>(png_get_error_ptr(png))->SetLastError(message);
    png_longjmp(png, 1);
}

// ---- Reading ----------------------------------------------------------------------------------

bool LmImagePNG::Decode(LmFile* stream) { return Read(stream, &LmImagePNG::ReadImage); }

bool LmImagePNG::ReadHeader(LmFile* stream, HeaderInfo& header)
{
    if (!Read(stream, &LmImagePNG::DescribeHeader)) return false;
    header = {LMIMAGE_FORMAT_PNG,    GetWidth(), GetHeight(), GetBpp(), 1, m_headerAlpha,
              GetTransIndex(),       GetXDPI(),  GetYDPI()};
    return true;
}

bool LmImagePNG::Read(LmFile* stream, ReadStep step)
{
    if (!stream) {
        SetLastError("Read Error");
        return false;
    }
    ReadState state{};
    state.stream = stream;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, ErrorCallback, IgnoreWarning);
    if (!state.png) {
        SetLastError("Failed to create PNG structure");
        return false;
    }
    state.info = png_create_info_struct(state.png);
    if (!state.info) {
        png_destroy_read_struct(&state.png, nullptr, nullptr);
        SetLastError("Failed to initialize PNG info structure");
        return false;
    }
    const bool ok = ReadGuarded(state, step);
    std::free(state.buffer);
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    if (!ok) Destroy();
    return ok;
}

bool LmImagePNG::ReadGuarded(ReadState& state, ReadStep step)
{
    if (setjmp(png_jmpbuf(state.png))) return false;
    return (this->*step)(state);
}

// The chunks before the image data, and what they say about the decoded image.
void LmImagePNG::ReadInfo(ReadState& state)
{
    png_structp png = state.png;
    // The io pointer is the state's stream field, so the state's address is known to libpng.
    png_set_read_fn(png, &state.stream, ReadCallback);
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer's mutations would almost all die at the checksums; the fuzzing build reads past
    // them to reach the decoder behind.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
    png_read_info(png, state.info);

    state.width = png_get_image_width(png, state.info);
    state.height = png_get_image_height(png, state.info);
    state.bitDepth = png_get_bit_depth(png, state.info);
    state.colorType = png_get_color_type(png, state.info);
    state.pixelDepth = state.bitDepth * png_get_channels(png, state.info);
    state.key = ReadColourKey(state);
    state.keyViaAlpha = state.key.present && state.bitDepth == 16;
    // RGBA of either depth and 16-bit grey + alpha become true colour with an alpha plane, 8-bit
    // grey + alpha a grey image with an alpha plane.
    const bool rgbKeyedAlpha = state.keyViaAlpha && state.colorType == PNG_COLOR_TYPE_RGB;
    const bool greyKeyedAlpha = state.keyViaAlpha && state.colorType == PNG_COLOR_TYPE_GRAY;
    if (state.colorType == PNG_COLOR_TYPE_RGB_ALPHA || rgbKeyedAlpha ||
        (state.colorType == PNG_COLOR_TYPE_GRAY_ALPHA && state.pixelDepth == 32)) {
        state.layout = RowLayout::ColourAlpha;
    } else if (state.colorType == PNG_COLOR_TYPE_GRAY_ALPHA || greyKeyedAlpha) {
        state.layout = RowLayout::GreyAlpha;
    } else {
        state.layout = RowLayout::Direct;
    }
}

// The tRNS colour of a grey or RGB file; palette files carry alpha bytes in that chunk instead.
LmImagePNG::ColourKey LmImagePNG::ReadColourKey(ReadState& state) const
{
    ColourKey key{};
    key.index = -1;
    png_color_16p colour = nullptr;
    if (state.colorType & (PNG_COLOR_MASK_PALETTE | PNG_COLOR_MASK_ALPHA) ||
        !png_get_tRNS(state.png, state.info, nullptr, nullptr, &colour) || !colour) {
        return key;
    }
    key.present = true;
    if (state.colorType == PNG_COLOR_TYPE_GRAY) {
        // Grey levels of fewer than 8 bits are the indices of their grey palette as they stand.
        const png_uint_16 level = static_cast<png_uint_16>(colour->gray & ((1u << state.bitDepth) - 1));
        key.index = state.bitDepth == 16 ? level >> 8 : level;
        return key;
    }
    key.index = 0;  // a true-colour image marks its transparent colour with index 0
    key.colour = {SampleToByte(colour->blue, state.bitDepth), SampleToByte(colour->green, state.bitDepth),
                  SampleToByte(colour->red, state.bitDepth), 0};
    return key;
}

// The header fields as Decode fills them, without pixels.
bool LmImagePNG::DescribeHeader(ReadState& state)
{
    ReadInfo(state);
    head.biWidth = static_cast<LONG>(state.width);
    head.biHeight = static_cast<LONG>(state.height);
    head.biBitCount = static_cast<WORD>(DecodedBpp(state));
    ReadResolution(state);
    if (IsSingleClearEntry(state)) info.nBkgndIndex = 0;
    // A 16-bit colour key is told as the transparent index it becomes in the common case; the
    // pixels alone decide whether it must stay an alpha plane.
    if (state.key.present) info.nBkgndIndex = state.key.index;
    m_headerAlpha = state.layout != RowLayout::Direct && !state.keyViaAlpha;
    return true;
}

bool LmImagePNG::ReadImage(ReadState& state)
{
    png_structp png = state.png;
    ReadInfo(state);

    if (!AcceptDeclaredSize(state)) return false;
    if (state.keyViaAlpha) png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    if (!CreateFromHeader(state)) return false;
    ReadResolution(state);
    ReadBackground(state);
    ReadPalette(state);
    ReadTransparency(state);

    if (state.layout == RowLayout::ColourAlpha) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        if (state.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_gray_to_rgb(png);
            png_set_expand(png);
        }
    }
    if (state.layout != RowLayout::Direct) {
        AlphaCreate();
        if (!AlphaIsValid()) {
            SetLastError("LmImage::Create can't allocate memory");
            return false;
        }
    }
    if (state.colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
    if (info.nEscape) {
        SetLastError("Cancelled");
        return false;
    }

    state.passes = png_set_interlace_handling(png);
    info.dwCodecOpt[LMIMAGE_FORMAT_PNG] = state.passes > 1 ? DWORD{ENCODE_INTERLACED} : 0;
    png_read_update_info(png, state.info);
    if (!ReadRows(state)) return false;
    ApplyColourKey(state);
    png_read_end(png, nullptr);
    return true;
}

// Nothing is composited: the transparency of every colour type is kept, and the file's
// background colour becomes the image's background colour. A colour key takes that field, as the
// transparent colour, in true-colour images.
void LmImagePNG::ReadBackground(ReadState& state)
{
    png_color_16p background = nullptr;
    const bool transparent = state.layout != RowLayout::Direct || state.key.present ||
                             png_get_valid(state.png, state.info, PNG_INFO_tRNS);
    if (!transparent || !png_get_bKGD(state.png, state.info, &background) || !background) return;
    // Palette entries are 8-bit colours whatever the index depth.
    const int depth = state.colorType == PNG_COLOR_TYPE_PALETTE ? 8 : state.bitDepth;
    info.nBkgndColor = {SampleToByte(background->blue, depth), SampleToByte(background->green, depth),
                        SampleToByte(background->red, depth), 0};
}

// 16-bit grey and 8-bit grey + alpha become 8 bits, 2-bit palettes and greys 4 bits, the rest of
// the depths above 8 true colour.
DWORD LmImagePNG::DecodedBpp(const ReadState& state) const
{
    if (state.pixelDepth > 16) return 24;
    if (state.pixelDepth == 16) return 8;
    if (state.pixelDepth == 2) return 4;
    return static_cast<DWORD>(state.pixelDepth);
}

// Refuses a frame above the pixel limit, and a file whose remaining bytes cannot inflate to the
// rows its header declares, before anything is allocated for it.
bool LmImagePNG::AcceptDeclaredSize(const ReadState& state)
{
    if (const char* refusal = lm::DecodeSizeRefusal(state.width, state.height)) {
        SetLastError(refusal);
        return false;
    }
    // Interlacing and the filter byte of each row only add to this.
    const uint64_t decoded = uint64_t{state.width} * static_cast<uint64_t>(state.pixelDepth) / 8 * state.height;
    if (!lm::StoredDataCanHold(lm::BytesLeft(state.stream), decoded, kMaxInflateRatio)) {
        SetLastError("PNG file too short for its dimensions");
        return false;
    }
    return true;
}

bool LmImagePNG::CreateFromHeader(ReadState& state)
{
    return Create(state.width, state.height, DecodedBpp(state), LMIMAGE_FORMAT_PNG) != nullptr;
}

void LmImagePNG::ReadResolution(ReadState& state)
{
    png_uint_32 x = 0;
    png_uint_32 y = 0;
    int unit = 0;
    if (!png_get_pHYs(state.png, state.info, &x, &y, &unit)) return;
    if (unit == PNG_RESOLUTION_METER) {
        SetXDPI(static_cast<long>(std::floor(x * 0.0254 + 0.5)));
        SetYDPI(static_cast<long>(std::floor(y * 0.0254 + 0.5)));
    } else {
        SetXDPI(static_cast<long>(x));
        SetYDPI(static_cast<long>(y));
    }
}

void LmImagePNG::ReadPalette(ReadState& state)
{
    if (!IsIndexed()) return;
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(state.png, state.info, &colours, &count) && count > 0) {
        rgb_color entries[256];
        count = std::min(count, 256);
        for (int i = 0; i < count; i++) entries[i] = {colours[i].red, colours[i].green, colours[i].blue};
        SetPalette(entries, static_cast<DWORD>(count));
    } else if (state.pixelDepth == 2) {
        for (BYTE i = 0; i < 4; i++) SetPaletteColor(i, i * 85, i * 85, i * 85);
    } else {
        SetGrayPalette();
    }
}

// A palette file whose transparency chunk makes entry 0 alone transparent: entry 0 is the
// transparent index.
bool LmImagePNG::IsSingleClearEntry(ReadState& state) const
{
    png_bytep alphas = nullptr;
    int count = 0;
    return state.colorType == PNG_COLOR_TYPE_PALETTE && png_get_tRNS(state.png, state.info, &alphas, &count, nullptr) &&
           alphas && count == 1 && alphas[0] == 0;
}

// The alpha bytes of a palette file; colour keys are applied when the pixels are in.
void LmImagePNG::ReadTransparency(ReadState& state)
{
    png_bytep alphas = nullptr;
    int count = 0;
    if (state.colorType != PNG_COLOR_TYPE_PALETTE || !IsIndexed() ||
        !png_get_tRNS(state.png, state.info, &alphas, &count, nullptr) || !alphas || count <= 0) {
        return;
    }
    const DWORD colours = GetNumColors();
    const DWORD given = std::min(colours, static_cast<DWORD>(count));
    for (DWORD i = 0; i < given; i++) {
        const RGBQUAD c = GetPaletteColor(static_cast<BYTE>(i));
        SetPaletteColor(static_cast<BYTE>(i), c.rgbRed, c.rgbGreen, c.rgbBlue, alphas[i]);
    }
    if (IsSingleClearEntry(state)) {
        info.nBkgndIndex = 0;
        return;
    }
    info.bAlphaPaletteEnabled = true;
    for (DWORD i = given; i < colours; i++) {
        const RGBQUAD c = GetPaletteColor(static_cast<BYTE>(i));
        SetPaletteColor(static_cast<BYTE>(i), c.rgbRed, c.rgbGreen, c.rgbBlue, 255);
    }
}

bool LmImagePNG::ReadRows(ReadState& state)
{
    png_structp png = state.png;
    const size_t rowBytes = png_get_rowbytes(png, state.info);
    const int outputBits = png_get_bit_depth(png, state.info) * png_get_channels(png, state.info);
    const bool direct = state.layout == RowLayout::Direct;
    const size_t pixelBytes = BufferedPixelBytes(state.layout);
    // Rows without alpha are read straight into the image, which must then hold at least a
    // row's worth; anything else means the transformations did not give what was planned.
    const int expectedBits = direct ? (head.biBitCount == 4 && state.pixelDepth == 2 ? 2 : head.biBitCount)
                                    : static_cast<int>(8 * pixelBytes);
    if (outputBits != expectedBits || rowBytes > (direct ? info.dwEffWidth : pixelBytes * state.width)) {
        SetLastError("Unsupported PNG layout");
        return false;
    }
    if (!direct) {
        state.buffer = static_cast<BYTE*>(std::malloc(pixelBytes * state.width + 10));
        if (!state.buffer) {
            SetLastError("LmImage::Create can't allocate memory");
            return false;
        }
    }
    const bool expandsTwoBit = state.pixelDepth == 2 && head.biBitCount == 4;
    for (int pass = 0; pass < state.passes; pass++) {
        const bool lastPass = pass == state.passes - 1;
        for (png_uint_32 y = 0; y < state.height; y++) {
            if (info.nEscape) {
                SetLastError("Cancelled");
                return false;
            }
            const long row = static_cast<long>(state.height - 1 - y);
            if (direct) {
                // The image row keeps the earlier passes' pixels, which libpng merges into.
                BYTE* target = GetBits(static_cast<DWORD>(row));
                png_read_row(png, target, nullptr);
                if (expandsTwoBit && lastPass) ExpandTwoBitRow(target, state.width);
                continue;
            }
            if (pass > 0) CopyAlphaRow(state.buffer, row, pixelBytes - 1, false);
            png_read_row(png, state.buffer, nullptr);
            CopyAlphaRow(state.buffer, row, pixelBytes - 1, true);
        }
    }
    return true;
}

// Moves one row between a buffer of pixels of colourBytes colour bytes and one alpha byte, and
// the image row with its alpha plane: into the image (store), or back into the buffer, so that
// libpng merges the next interlace pass into the pixels read so far.
void LmImagePNG::CopyAlphaRow(BYTE* pixels, long row, size_t colourBytes, bool store)
{
    BYTE* colour = GetBits(static_cast<DWORD>(row));
    BYTE* alpha = pAlpha + static_cast<size_t>(row) * head.biWidth;
    const size_t width = static_cast<size_t>(head.biWidth);
    for (size_t x = 0; x < width; x++, pixels += colourBytes + 1, colour += colourBytes) {
        for (size_t i = 0; i < colourBytes; i++) CopyByte(colour[i], pixels[i], store);
        CopyByte(alpha[x], pixels[colourBytes], store);
    }
}

// The transparent grey level or colour of a key: straight from the file for 8 bits and fewer; for
// 16 bits from the alpha read for it, when exactly the pixels that show the key's 8-bit colour
// are transparent (otherwise the alpha plane stays and says it).
void LmImagePNG::ApplyColourKey(ReadState& state)
{
    if (!state.key.present) return;
    if (state.keyViaAlpha && !AlphaMatchesKey(state.key)) return;
    if (state.keyViaAlpha) AlphaDelete();
    info.nBkgndIndex = state.key.index;
    if (!IsIndexed()) info.nBkgndColor = state.key.colour;
}

bool LmImagePNG::AlphaMatchesKey(const ColourKey& key)
{
    const long width = head.biWidth;
    for (long y = 0; y < head.biHeight; y++) {
        const BYTE* alpha = pAlpha + static_cast<size_t>(y) * width;
        const BYTE* pixel = GetBits(static_cast<DWORD>(y));
        for (long x = 0; x < width; x++) {
            const bool keyed = IsIndexed() ? pixel[x] == key.index
                                           : pixel[3 * x] == key.colour.rgbBlue &&
                                                 pixel[3 * x + 1] == key.colour.rgbGreen &&
                                                 pixel[3 * x + 2] == key.colour.rgbRed;
            if (keyed != (alpha[x] == 0)) return false;
        }
    }
    return true;
}

// ---- Writing ----------------------------------------------------------------------------------

bool LmImagePNG::Encode(LmFile* stream)
{
    if (EncodeSafeCheck(stream)) return false;
    WriteState state{};
    state.stream = stream;
    // Every failure reads "Error saving PNG file", so libpng's own text is not kept.
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpSilently, IgnoreWarning);
    if (!state.png) {
        SetLastError("Failed to create PNG structure");
        return false;
    }
    state.info = png_create_info_struct(state.png);
    if (!state.info) {
        png_destroy_write_struct(&state.png, nullptr);
        SetLastError("Failed to initialize PNG info structure");
        return false;
    }
    const bool ok = WriteGuarded(state);
    std::free(state.buffer);
    png_destroy_write_struct(&state.png, &state.info);
    if (!ok) SetLastError("Error saving PNG file");
    return ok;
}

bool LmImagePNG::WriteGuarded(WriteState& state)
{
    if (setjmp(png_jmpbuf(state.png))) return false;
    return WriteImage(state);
}

bool LmImagePNG::WriteImage(WriteState& state)
{
    png_structp png = state.png;
    png_set_write_fn(png, &state.stream, WriteCallback, FlushCallback);

    // A true-colour image with a transparent colour is written with alpha, that colour's
    // pixels fully transparent; the image itself is not changed.
    state.rgba = pAlpha || (!IsIndexed() && info.nBkgndIndex >= 0);
    if (state.rgba) {
        state.buffer = static_cast<BYTE*>(std::malloc(4 * static_cast<size_t>(head.biWidth) + 10));
        if (!state.buffer) return false;
    }
    const int interlace = info.dwCodecOpt[LMIMAGE_FORMAT_PNG] == ENCODE_INTERLACED ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    if (state.rgba) {
        png_set_IHDR(png, state.info, head.biWidth, head.biHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, interlace,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    } else if (IsIndexed()) {
        png_set_IHDR(png, state.info, head.biWidth, head.biHeight, head.biBitCount, PNG_COLOR_TYPE_PALETTE,
                     interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        WritePaletteChunks(state);
    } else {
        png_set_IHDR(png, state.info, head.biWidth, head.biHeight, 8, PNG_COLOR_TYPE_RGB, interlace,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    WriteBackground(state);
    png_set_pHYs(png, state.info, static_cast<png_uint_32>(std::max<LONG>(head.biXPelsPerMeter, 0)),
                 static_cast<png_uint_32>(std::max<LONG>(head.biYPelsPerMeter, 0)), PNG_RESOLUTION_METER);
    ChooseStrategy(state);
    png_write_info(png, state.info);
    WriteRows(state);
    png_write_end(png, state.info);
    return true;
}

// Deflate's full match search is what makes writing slow, and in photographs (noise, soft
// gradients) it finds little after filtering: matching runs only (Z_RLE) writes them as small or
// smaller, several times faster. Drawings and text need the full search. Sample rows of a
// true-colour image are written both ways, and runs are chosen when they came out no larger.
void LmImagePNG::ChooseStrategy(WriteState& state)
{
    const long height = head.biHeight;
    if ((IsIndexed() && !state.rgba) || height < kMinSampledHeight) return;
    long rows[kSampleRows];
    for (int band = 0; band < kSampleBands; band++) {
        const long top = (height - kSampleBandRows) * band / (kSampleBands - 1);
        // Rows in file order, top first: the stored row of the picture's row y is height - 1 - y.
        for (int i = 0; i < kSampleBandRows; i++) rows[band * kSampleBandRows + i] = height - 1 - (top + i);
    }
    const size_t runs = TrialSize(state, rows, Z_RLE);
    const size_t full = TrialSize(state, rows, Z_FILTERED);  // what libpng uses with filters
    if (runs > 0 && full > 0 && runs <= full) png_set_compression_strategy(state.png, Z_RLE);
}

// The bytes the sample rows take when written with the strategy; 0 when libpng failed.
size_t LmImagePNG::TrialSize(WriteState& state, const long* rows, int strategy)
{
    TrialState trial{};
    trial.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpSilently, IgnoreWarning);
    if (!trial.png) return 0;
    trial.info = png_create_info_struct(trial.png);
    const bool ok = trial.info && TrialGuarded(state, trial, rows, strategy);
    png_destroy_write_struct(&trial.png, &trial.info);
    return ok ? trial.bytes : 0;
}

bool LmImagePNG::TrialGuarded(WriteState& state, TrialState& trial, const long* rows, int strategy)
{
    if (setjmp(png_jmpbuf(trial.png))) return false;
    png_set_write_fn(trial.png, &trial.bytes, CountCallback, NoFlushCallback);
    png_set_IHDR(trial.png, trial.info, head.biWidth, kSampleRows, 8,
                 state.rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_strategy(trial.png, strategy);
    png_write_info(trial.png, trial.info);
    if (!state.rgba) png_set_bgr(trial.png);
    for (int i = 0; i < kSampleRows; i++) png_write_row(trial.png, RowToWrite(state, rows[i]));
    png_write_end(trial.png, nullptr);
    return true;
}

// PLTE and tRNS of a palette file. A transparent index is moved to entry 0 first, in the image
// itself, so that the one-entry tRNS form can carry it.
void LmImagePNG::WritePaletteChunks(WriteState& state)
{
    const DWORD colours = GetNumColors();
    if (info.nBkgndIndex >= static_cast<long>(colours)) info.nBkgndIndex = -1;
    if (info.nBkgndIndex > 0) MoveTransparentEntryFirst();

    DWORD count = colours;
    if (count > 2 && static_cast<uint64_t>(head.biWidth) * head.biHeight < 65536) count = UsedPaletteEntries();
    const RGBQUAD* palette = GetPalette();
    for (DWORD i = 0; i < count; i++) {
        state.palette[i] = {palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue};
        state.trans[i] = palette[i].rgbReserved;
    }
    png_set_PLTE(state.png, state.info, state.palette, static_cast<int>(count));
    if (info.bAlphaPaletteEnabled) {
        png_set_tRNS(state.png, state.info, state.trans, static_cast<int>(count), nullptr);
    } else if (info.nBkgndIndex == 0) {
        state.trans[0] = 0;
        png_set_tRNS(state.png, state.info, state.trans, 1, nullptr);
    }
}

void LmImagePNG::MoveTransparentEntryFirst()
{
    SwapIndex(0, static_cast<BYTE>(info.nBkgndIndex));
    info.nBkgndIndex = 0;
    // The caller's image sees the exchange in its pixels and palette, so its index follows.
    if (info.pGhost) info.pGhost->SetTransIndex(0);
}

// Entries up to the largest index the pixels use.
DWORD LmImagePNG::UsedPaletteEntries()
{
    BYTE largest = 0;
    for (long y = 0; y < head.biHeight; y++) {
        for (long x = 0; x < head.biWidth; x++) largest = std::max(largest, BlindGetPixelIndex(x, y));
    }
    return DWORD{largest} + 1;
}

void LmImagePNG::WriteBackground(WriteState& state)
{
    png_color_16 background{};
    if (IsIndexed() && !state.rgba) {
        // A palette file names its background by index; entry 0 when it is the transparent one.
        if (info.nBkgndIndex != 0) return;
        background.index = 0;
    } else {
        const RGBQUAD c = info.nBkgndIndex >= 0 ? info.nBkgndColor : RGBQUAD{255, 255, 255, 0};
        background.red = c.rgbRed;
        background.green = c.rgbGreen;
        background.blue = c.rgbBlue;
    }
    png_set_bKGD(state.png, state.info, &background);
}

void LmImagePNG::WriteRows(WriteState& state)
{
    png_structp png = state.png;
    const int passes = png_set_interlace_handling(png);
    if (!state.rgba && !IsIndexed()) png_set_bgr(png);
    for (int pass = 0; pass < passes; pass++) {
        for (long y = head.biHeight - 1; y >= 0; y--) png_write_row(png, RowToWrite(state, y));
    }
}

// Stored row y as libpng takes it. libpng copies a row before transforming it, so the image's
// own rows are handed over unchanged.
const BYTE* LmImagePNG::RowToWrite(WriteState& state, long y)
{
    if (!state.rgba) return GetBits(static_cast<DWORD>(y));
    FillRgbaRow(state.buffer, y);
    return state.buffer;
}

void LmImagePNG::FillRgbaRow(BYTE* out, long row)
{
    const long transparent = IsIndexed() ? info.nBkgndIndex : -1;
    const bool colourKey = !IsIndexed() && info.nBkgndIndex >= 0;
    const RGBQUAD key = info.nBkgndColor;
    const BYTE* alpha = pAlpha ? pAlpha + static_cast<size_t>(row) * head.biWidth : nullptr;
    for (long x = 0; x < head.biWidth; x++, out += 4) {
        const RGBQUAD c = BlindGetPixelColor(x, row);
        out[0] = c.rgbRed;
        out[1] = c.rgbGreen;
        out[2] = c.rgbBlue;
        out[3] = alpha ? static_cast<BYTE>(alpha[x] * info.nAlphaMax / 255) : 255;
        const bool keyed = colourKey && c.rgbRed == key.rgbRed && c.rgbGreen == key.rgbGreen && c.rgbBlue == key.rgbBlue;
        if (keyed || (transparent >= 0 && BlindGetPixelIndex(x, row) == transparent)) out[3] = 0;
    }
}
