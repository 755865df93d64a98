// The JPEG-2000 family codec: recognising the five formats by content, turning the components
// a reader gives into a 24-bit image or grey frames, and turning an image into the 8-bit
// components the writers store.
#include "formats/jas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "formats/codec_registry.h"
#include "formats/decode_guard.h"
#include "formats/jas_picture.h"
#include "processing/multiversion.h"

using lm::jas::Component;
using lm::jas::EightBitPicture;
using lm::jas::Picture;

namespace {

// Pictures with more components than this are refused in ReadPicture.
constexpr size_t kMaxComponents = 64;
constexpr char kCannotLoad[] = "error: cannot load image data";
constexpr char kCannotEncode[] = "error: cannot encode image\n";

using Reader = bool (*)(LmFile*, bool, Picture&, std::string&);

// The detected format and the reader that parses it.
struct FormatByContent {
    DWORD format;
    Reader reader;
};

// The format whose signature starts the stream; format 0 when none does.
FormatByContent RecogniseFormat(const BYTE* head, size_t length)
{
    // The twelve bytes a JP2 file starts with; ReadPicture peeks at exactly this many.
    static constexpr BYTE kJp2Signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static constexpr BYTE kCodeStreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};
    static constexpr BYTE kSunRasterMagic[] = {0x59, 0xA6, 0x6A, 0x95};
    const auto startsWith = [&](const BYTE* signature, size_t size) {
        return length >= size && std::memcmp(head, signature, size) == 0;
    };
    if (startsWith(kJp2Signature, sizeof(kJp2Signature))) return {LMIMAGE_FORMAT_JP2, lm::jas::ReadJpeg2000};
    if (startsWith(kCodeStreamStart, sizeof(kCodeStreamStart))) return {LMIMAGE_FORMAT_JPC, lm::jas::ReadJpeg2000};
    if (startsWith(kSunRasterMagic, sizeof(kSunRasterMagic))) return {LMIMAGE_FORMAT_RAS, lm::jas::ReadSunRaster};
    // PNM: 'P' followed by a digit from 1 to 6.
    if (length >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') return {LMIMAGE_FORMAT_PNM, lm::jas::ReadPnm};
    // PGX: "PG" followed by a space or a tab.
    if (length >= 3 && head[0] == 'P' && head[1] == 'G' && (head[2] == ' ' || head[2] == '\t'))
        return {LMIMAGE_FORMAT_PGX, lm::jas::ReadPgx};
    // Without a reader, ReadPicture fails with kCannotLoad.
    return {LMIMAGE_FORMAT_UNKNOWN, nullptr};
}

bool IsNativePrecision(int precision) { return precision == 1 || precision == 4 || precision == 8; }

bool SameShape(const Component& a, const Component& b)
{
    return a.width == b.width && a.height == b.height && a.precision == b.precision;
}

// The components the image is built from. Pictures whose first component has 1, 4 or 8 bits are
// taken as they are; any other precision goes to sRGB first, as a colour-managed conversion
// would: a colour picture keeps its red, green and blue, a grey one becomes three equal ones.
std::vector<Component> ImageComponents(const std::vector<Component>& components)
{
    // Example: one 12-bit grey component becomes three copies of itself; 16-bit RGB of one shape
    // keeps its first three.
    if (IsNativePrecision(components[0].precision)) return components;
    if (components.size() < 3) return {components[0], components[0], components[0]};
    if (SameShape(components[0], components[1]) && SameShape(components[0], components[2]))
        return {components[0], components[1], components[2]};
    // A deep picture whose first three components differ in shape keeps all of them, so they are
    // read as grey frames.
    return components;
}

bool IsTrueColour(const std::vector<Component>& components)
{
    // Exactly three components of one width, height and precision; anything else is read as
    // frames.
    return components.size() == 3 && SameShape(components[0], components[1]) &&
           SameShape(components[0], components[2]);
}

// Bits per pixel of a grey frame: 1- and 4-bit components keep their depth, every other one
// becomes 8 bits.
WORD FrameBpp(const Component& component)
{
    // Example: precision 2 or 12 gives an 8-bit frame.
    return static_cast<WORD>(component.precision == 1 || component.precision == 4 ? component.precision : 8);
}

// The 8-bit value of a component's samples: signed samples are moved up by half their range,
// 8-bit ones are taken as they are and the others are scaled onto 0 to 255 (so 12- and 16-bit
// pictures keep their brightness).
class EightBitScale {
public:
    // For signed samples the offset is 2^(p-1): 2048 for 12 bits. The factor is 255 / max in 32.32
    // fixed point.
    explicit EightBitScale(const Component& component)
        : m_offset(component.isSigned ? int64_t{1} << (component.precision - 1) : 0),
          m_max((int64_t{1} << component.precision) - 1),
          m_direct(component.precision == 8),
          m_factor(static_cast<uint64_t>((255.0 * 4294967296.0) / static_cast<double>(m_max)))
    {
    }
    BYTE operator()(int32_t sample) const
    {
        // 8-bit samples cannot leave 0 to 255; their low byte is their value.
        if (m_direct) return static_cast<BYTE>(sample + m_offset);
        const int64_t value = std::clamp<int64_t>(sample + m_offset, 0, m_max);
        // Multiplies and rounds by adding half before the shift. For 12 bits, 2048 gives about
        // 127.53, rounding to 128, and 4095 gives 255.
        return static_cast<BYTE>((static_cast<uint64_t>(value) * m_factor + (uint64_t{1} << 31)) >> 32);
    }

private:
    int64_t m_offset;
    int64_t m_max;
    bool m_direct;
    uint64_t m_factor;
};

// The sample value a 1- or 4-bit grey frame stores as its palette index.
BYTE IndexOf(const Component& component, int32_t sample)
{
    const int64_t offset = component.isSigned ? int64_t{1} << (component.precision - 1) : 0;
    // Example: a signed 4-bit -8 gives index 0 and 7 gives 15; out-of-range samples clamp to 0 to
    // 15.
    return static_cast<BYTE>(std::clamp<int64_t>(sample + offset, 0, (int64_t{1} << component.precision) - 1));
}

}  // namespace

// Records the reason and returns false.
bool LmImageJAS::Fail(const char* text)
{
    SetLastError(text);
    return false;
}

bool LmImageJAS::ReadPicture(LmFile* stream, bool headerOnly, Picture& picture)
{
    if (!stream) return false;
    const long start = stream->Tell();
    std::array<BYTE, 12> head{};
    // Reads up to 12 bytes; a shorter file can only match the shorter signatures, because each
    // test checks the length.
    const size_t length = stream->Read(head.data(), 1, head.size());
    // Goes back to the start so the reader sees the whole stream.
    if (!stream->Seek(start, SEEK_SET)) return Fail(kCannotLoad);
    const FormatByContent found = RecogniseFormat(head.data(), length);
    if (!found.reader) return Fail(kCannotLoad);

    picture.format = found.format;
    std::string reason;
    if (!found.reader(stream, headerOnly, picture, reason))
        return Fail(picture.refusedForSize ? reason.c_str() : (std::string(kCannotLoad) + ": " + reason).c_str());
    if (picture.components.size() > kMaxComponents) return Fail("error: too much components");
    if (picture.components.empty()) return Fail(kCannotLoad);
    return true;
}

// The type is not used; the format comes from the content.
bool LmImageJAS::Decode(LmFile* stream, DWORD)
{
    Picture picture;
    if (!ReadPicture(stream, false, picture)) return false;
    // Pictures that give rows through readRow are built row by row instead of from sample planes.
    if (picture.readRow) return BuildFromRows(picture);
    const std::vector<Component> components = ImageComponents(picture.components);
    if (IsTrueColour(components)) return BuildTrueColour(components, picture.format);
    const Component* frame = ChooseFrame(components);
    return frame && BuildGreyFrame(*frame, picture.format);
}

const Component* LmImageJAS::ChooseFrame(const std::vector<Component>& components)
{
    // Each component is one frame; the count is set even when the requested frame is refused.
    info.nNumFrames = static_cast<long>(components.size());
    const long frame = GetFrame();
    if (frame < 0 || frame >= info.nNumFrames) {
        SetLastError("wrong frame!");
        return nullptr;
    }
    return &components[static_cast<size_t>(frame)];
}

bool LmImageJAS::ReadHeader(LmFile* stream, HeaderInfo& header)
{
    Picture picture;
    if (!ReadPicture(stream, true, picture)) return false;
    const std::vector<Component> components = ImageComponents(picture.components);
    // Starts from the first component as 24 bits with one frame, which is the answer for true
    // colour.
    header = {picture.format, components[0].width, components[0].height, 24, 1, false, -1, GetXDPI(), GetYDPI()};
    if (IsTrueColour(components)) return true;
    const Component* chosen = ChooseFrame(components);
    if (!chosen) return false;
    header.width = chosen->width;
    header.height = chosen->height;
    header.bpp = FrameBpp(*chosen);
    header.frames = info.nNumFrames;
    return true;
}

bool LmImageJAS::BuildTrueColour(const std::vector<Component>& components, DWORD format)
{
    const DWORD width = components[0].width;
    const DWORD height = components[0].height;
    if (!Create(width, height, 24, format)) return false;
    // Each component has its own scale.
    const EightBitScale red(components[0]), green(components[1]), blue(components[2]);
    for (DWORD y = 0; y < height; y++) {
        const size_t start = size_t{y} * width;
        const int32_t* r = components[0].samples + start;
        const int32_t* g = components[1].samples + start;
        const int32_t* b = components[2].samples + start;
        // Picture row 0 goes to GetBits(height - 1), and each pixel is stored blue, green, red.
        BYTE* out = GetBits(height - 1 - y);
        for (DWORD x = 0; x < width; x++, out += 3) {
            out[0] = blue(b[x]);
            out[1] = green(g[x]);
            out[2] = red(r[x]);
        }
    }
    return true;
}

bool LmImageJAS::BuildFromRows(const Picture& picture)
{
    const Component& first = picture.components[0];
    const bool colour = IsTrueColour(picture.components);
    // For grey, ChooseFrame only sets the frame count and refuses a frame out of range.
    if (!colour && !ChooseFrame(picture.components)) return false;
    if (!Create(first.width, first.height, colour ? 24 : 8, picture.format)) return false;
    if (!colour) SetGrayPalette();
    // Grey rows go straight into place; colour ones through a row that turns red, green, blue
    // into the image's blue, green, red.
    std::vector<BYTE> row(colour ? size_t{first.width} * 3 : 0);
    std::string reason;
    for (DWORD y = 0; y < first.height; y++) {
        BYTE* out = GetBits(first.height - 1 - y);
        if (!picture.readRow(colour ? row.data() : out, reason)) {
            // No half-read picture is left behind.
            Destroy();
            return Fail((std::string(kCannotLoad) + ": " + reason).c_str());
        }
        // The converted row goes into place after it has been read in red, green, blue order.
        if (colour) lm::jas::SwapFirstAndThird(row.data(), out, first.width);
    }
    return true;
}

bool LmImageJAS::BuildGreyFrame(const Component& component, DWORD format)
{
    // 1- and 4-bit components store clamped indices, and every other precision stores scaled 8-bit
    // levels.
    const WORD bpp = FrameBpp(component);
    if (!Create(component.width, component.height, bpp, format)) return false;
    SetGrayPalette();
    const EightBitScale level(component);
    for (DWORD y = 0; y < component.height; y++) {
        const size_t start = size_t{y} * component.width;
        // Bottom-up, as in BuildTrueColour.
        const long row = static_cast<long>(component.height - 1 - y);
        const int32_t* in = component.samples + start;
        if (bpp == 8) {
            BYTE* out = GetBits(static_cast<DWORD>(row));
            for (DWORD x = 0; x < component.width; x++) out[x] = level(in[x]);
        } else {
            for (DWORD x = 0; x < component.width; x++)
                BlindSetPixelIndex(static_cast<long>(x), row, IndexOf(component, in[x]));
        }
    }
    return true;
}

bool LmImageJAS::HasGreyPalette()
{
    // True when every entry has equal red, green and blue; a palette with no entries passes.
    const RGBQUAD* palette = GetPalette();
    for (DWORD i = 0; i < GetNumColors(); i++)
        if (palette[i].rgbRed != palette[i].rgbGreen || palette[i].rgbGreen != palette[i].rgbBlue) return false;
    return true;
}

EightBitPicture LmImageJAS::EightBitSamples()
{
    EightBitPicture picture;
    picture.width = GetWidth();
    picture.height = GetHeight();
    // One component for palette images, three for true colour.
    picture.components = GetNumColors() ? 1 : 3;
    picture.bilevel = GetBpp() == 1;
    // Captures this, so the image must outlive the returned picture.
    picture.fillRows = [this](DWORD first, DWORD count, BYTE* out) { FillEightBitRows(first, count, out); };
    return picture;
}

// Output rows count from the top, first to first + count - 1; true-colour rows are turned from
// blue, green, red into red, green, blue.
void LmImageJAS::FillEightBitRows(DWORD first, DWORD count, BYTE* out)
{
    const DWORD width = GetWidth();
    const DWORD height = GetHeight();
    if (!GetNumColors()) {
        for (DWORD y = first; y < first + count; y++, out += size_t{width} * 3)
            lm::jas::SwapFirstAndThird(GetBits(height - 1 - y), out, width);
        return;
    }
    // Grey levels, not palette indices: a black-and-white image stays black and white. Indices
    // the palette does not hold are black.
    std::array<BYTE, 256> levels{};
    const RGBQUAD* palette = GetPalette();
    // The red channel is taken as the level; Encode has checked the palette is grey first.
    for (DWORD i = 0; i < std::min<DWORD>(GetNumColors(), 256); i++) levels[i] = palette[i].rgbRed;
    // 1-, 4- and 8-bit indices, the leftmost pixel in a byte's high bits.
    const DWORD bpp = GetBpp();
    // Example: bpp 4, x = 3 is bit 12, byte 1, shift 0, the low nibble; bpp 1, x = 0 is shift 7.
    const DWORD mask = (1u << bpp) - 1;
    for (DWORD y = first; y < first + count; y++) {
        const BYTE* in = GetBits(height - 1 - y);
        for (DWORD x = 0; x < width; x++) {
            const size_t bit = size_t{x} * bpp;
            *out++ = levels[(in[bit / 8] >> (8 - bpp - bit % 8)) & mask];
        }
    }
}

bool LmImageJAS::Encode(LmFile* stream, DWORD type)
{
    if (EncodeSafeCheck(stream)) return false;
    // Palette images must be grey; true colour passes.
    if (GetNumColors() && !HasGreyPalette()) return Fail("JasPer can save only RGB or GrayScale images");
    const EightBitPicture picture = EightBitSamples();
    if (type == LMIMAGE_FORMAT_PGX && picture.components == 3) return Fail("PGX can save only GrayScale images");

    std::string reason;
    bool written = false;
    switch (type) {
    case LMIMAGE_FORMAT_JP2:
    case LMIMAGE_FORMAT_JPC:
        // Quality in percent becomes 0 to 1: 75 gives 0.75.
        written = lm::jas::WriteJpeg2000(stream, picture, type, GetJpegQuality() * 0.01, reason);
        break;
    case LMIMAGE_FORMAT_PGX: written = lm::jas::WritePgx(stream, picture, reason); break;
    case LMIMAGE_FORMAT_PNM: written = lm::jas::WritePnm(stream, picture, reason); break;
    case LMIMAGE_FORMAT_RAS: written = lm::jas::WriteSunRaster(stream, picture, reason); break;
    default: return Fail(kCannotEncode);
    }
    if (!written) return Fail(("error: cannot encode image: " + reason + "\n").c_str());
    // Flushes the stream after a successful write.
    stream->Flush();
    return true;
}

bool LmImageJAS::DecodeEntry(LmImage& caller, LmFile* stream, DWORD type, LmCodecFailure& failure)
{
    return LmFormatDispatch::Decode<LmImageJAS>(caller, failure,
                                                [&](LmImageJAS& codec) { return codec.Decode(stream, type); });
}

bool LmImageJAS::HeaderEntry(LmImage& caller, LmFile* stream, DWORD, HeaderInfo& header, LmCodecFailure& failure)
{
    return LmFormatDispatch::Inspect<LmImageJAS>(caller, failure,
                                                 [&](LmImageJAS& codec) { return codec.ReadHeader(stream, header); });
}

bool LmImageJAS::EncodeEntry(LmImage& caller, LmFile* stream, DWORD type, LmCodecFailure& failure)
{
    return LmFormatDispatch::Encode<LmImageJAS>(caller, failure,
                                                [&](LmImageJAS& codec) { return codec.Encode(stream, type); });
}

// ---- What the readers share ----------------------------------------------------------------

namespace lm::jas {

int32_t* Picture::AddComponent(DWORD width, DWORD height, int precision, bool isSigned, bool headerOnly)
{
    int32_t* samples = nullptr;
    // A header-only read adds the component with null samples; otherwise a plane of width x height
    // samples is allocated and returned.
    if (!headerOnly) samples = planes.emplace_back(size_t{width} * height).data();
    components.push_back({width, height, precision, isSigned, samples});
    return samples;
}

void Picture::AddRowComponents(DWORD width, DWORD height, int count)
{
    // Row pictures get unsigned 8-bit components without sample planes.
    for (int c = 0; c < count; c++) components.push_back({width, height, 8, false, nullptr});
}

bool AcceptComponentSize(Picture& picture, uint64_t storedBytes, uint64_t width, uint64_t height,
                         uint64_t decodedBytes, uint64_t maxRatio, std::string& error)
{
    if (const char* refusal = lm::DecodeSizeRefusal(width, height)) {
        // Marks the picture so that ReadPicture shows this reason without the kCannotLoad prefix.
        picture.refusedForSize = true;
        return error = refusal, false;
    }
    // Refuses a file whose stored bytes are too few for the declared size at maxRatio.
    if (!lm::StoredDataCanHold(storedBytes, decodedBytes, maxRatio))
        return error = "the file is too short for the size it declares", false;
    return true;
}

// A plain loop the compiler turns into byte shuffles on processors that have them.
LM_MULTIVERSION_AVX2 void SwapFirstAndThird(const BYTE* __restrict in, BYTE* __restrict out, size_t pixels)
{
    // in and out are restrict pointers and must not overlap.
    for (size_t x = 0; x < pixels; x++) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
    }
}

bool ForEachRowBlock(const EightBitPicture& picture,
                     const std::function<bool(const BYTE* rows, DWORD first, DWORD count)>& use)
{
    // Blocks of a few hundred kilobytes: large writes, yet small enough to stay in the cache
    // between being converted and being written.
    constexpr size_t kBlockBytes = size_t{256} << 10;
    const size_t rowSamples = picture.RowSamples();
    // An empty picture writes nothing and succeeds.
    if (rowSamples == 0 || picture.height == 0) return true;
    // Example: 1000 RGB pixels a row are 3000 bytes, giving 87 rows a block; a row above 256 KiB
    // gives 1.
    const DWORD rowsPerBlock = static_cast<DWORD>(std::clamp<size_t>(kBlockBytes / rowSamples, 1, picture.height));
    std::vector<BYTE> block(rowSamples * rowsPerBlock);
    for (DWORD first = 0; first < picture.height; first += rowsPerBlock) {
        // The last block may be short: height 200 gives blocks of 87, 87 and 26 rows.
        const DWORD count = std::min(rowsPerBlock, picture.height - first);
        picture.fillRows(first, count, block.data());
        // Stops at the first block that the caller refuses.
        if (!use(block.data(), first, count)) return false;
    }
    return true;
}

bool WriteSamples(LmFile* stream, const EightBitPicture& picture)
{
    // Writes the bare rows with no header, stopping at the first short write.
    return ForEachRowBlock(picture, [&](const BYTE* rows, DWORD, DWORD count) {
        const size_t bytes = picture.RowSamples() * count;
        return stream->Write(rows, 1, bytes) == bytes;
    });
}

}  // namespace lm::jas
