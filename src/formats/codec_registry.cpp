// The one table of the library's image formats: a row per format id, and the detection order
// that the rows' ranks give.
#include "formats/codec_registry.h"

#include <tiff.h>

#include <algorithm>
#include <array>

#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/ico.h"
#include "formats/jas.h"
#include "formats/jpg.h"
#include "formats/pcx.h"
#include "formats/png.h"
#include "formats/tga.h"
#include "formats/tif.h"
#include "formats/wbmp.h"
#include "formats/wmf.h"

namespace {

// The images become the pages of one TIFF file.
bool EncodeTiffPages(LmImage& caller, LmFile* stream, LmImage** images, int count, LmCodecFailure& failure)
{
    return LmFormatDispatch::Encode<LmImageTIF>(
        caller, failure, [&](LmImageTIF& codec) { return codec.Encode(stream, images, count); });
}

// The frames of an animation.
bool EncodeGifFrames(LmImage& caller, LmFile* stream, LmImage** images, int count, LmCodecFailure& failure)
{
    return LmFormatDispatch::Encode<LmImageGIF>(
        caller, failure, [&](LmImageGIF& codec) { return codec.Encode(stream, images, count); });
}

constexpr LmCodecOptionName kGifOptions[] = {{"lzw", LmImageGIF::ENCODE_LZW},
                                             {"none", LmImageGIF::ENCODE_UNCOMPRESSED},
                                             {"rle", LmImageGIF::ENCODE_RUN_LENGTH}};
constexpr LmCodecOptionName kJpegOptions[] = {
    {"baseline", LmImageJPG::ENCODE_BASELINE},        {"arithmetic", LmImageJPG::ENCODE_ARITHMETIC},
    {"grayscale", LmImageJPG::ENCODE_GRAYSCALE},      {"optimize", LmImageJPG::ENCODE_OPTIMIZE},
    {"progressive", LmImageJPG::ENCODE_PROGRESSIVE},  {"gray-output", LmImageJPG::DECODE_GRAYSCALE},
    {"quantize", LmImageJPG::DECODE_QUANTIZE},        {"no-fancy-upsampling", LmImageJPG::DECODE_NOSMOOTH},
};
constexpr LmCodecOptionName kPngOptions[] = {{"interlaced", LmImagePNG::ENCODE_INTERLACED}};
// The TIFF option word is the compression tag's value; 0 lets the codec choose from the depth.
constexpr LmCodecOptionName kTiffOptions[] = {
    {"auto", 0},
    {"none", COMPRESSION_NONE},
    {"lzw", COMPRESSION_LZW},
    {"packbits", COMPRESSION_PACKBITS},
    {"deflate", COMPRESSION_ADOBE_DEFLATE},
    {"jpeg", COMPRESSION_JPEG},
    {"g3", COMPRESSION_CCITTFAX3},
    {"g4", COMPRESSION_CCITTFAX4},
};

constexpr LmCodecOptionNames kNoOptionNames{false, {}, ""};

constexpr std::string_view kBmp[] = {"bmp"};
constexpr std::string_view kGif[] = {"gif"};
constexpr std::string_view kJpg[] = {"jpg", "jpeg"};
constexpr std::string_view kPng[] = {"png"};
constexpr std::string_view kIco[] = {"ico", "cur"};
constexpr std::string_view kTif[] = {"tif", "tiff"};
constexpr std::string_view kTga[] = {"tga"};
constexpr std::string_view kPcx[] = {"pcx"};
constexpr std::string_view kWbmp[] = {"wbmp"};
constexpr std::string_view kWmf[] = {"wmf", "emf"};
constexpr std::string_view kJp2[] = {"j2k", "jp2"};
constexpr std::string_view kJbig[] = {"jbg"};
constexpr std::string_view kJpc[] = {"j2c", "jpc"};
constexpr std::string_view kPgx[] = {"pgx"};
constexpr std::string_view kPnm[] = {"pnm", "pgm", "ppm", "pbm"};
constexpr std::string_view kRas[] = {"ras"};

// A row of a format without a codec yet: every stream is refused with "<NAME> codec not available".
constexpr LmCodecRow Unwritten(DWORD id, const char* name, std::span<const std::string_view> extensions,
                               const char* description, const char* patterns, int detectionRank,
                               bool writesSeveral = false, bool reportsFrameCount = false)
{
    return {.id = id, .name = name, .extensions = extensions, .alsoOffered = {}, .description = description,
            .patterns = patterns, .filterRank = static_cast<int>(id), .canOpen = true, .canSave = true,
            .detectionRank = detectionRank, .detectionType = id, .decode = nullptr, .readHeader = nullptr,
            .encode = nullptr, .encodeSeveral = nullptr, .writesSeveral = writesSeveral,
            .reportsFrameCount = reportsFrameCount, .options = kNoOptionNames};
}

// A row of a format whose codec class serves it alone through Decode and Encode.
template <class Codec>
constexpr LmCodecRow Written(DWORD id, const char* name, std::span<const std::string_view> extensions,
                             const char* description, const char* patterns, int detectionRank,
                             LmHeaderEntry readHeader, LmCodecOptionNames options)
{
    return {.id = id, .name = name, .extensions = extensions, .alsoOffered = {}, .description = description,
            .patterns = patterns, .filterRank = static_cast<int>(id), .canOpen = true, .canSave = true,
            .detectionRank = detectionRank, .detectionType = id, .decode = LmDecodeWith<Codec>,
            .readHeader = readHeader, .encode = LmEncodeWith<Codec>, .encodeSeveral = nullptr,
            .writesSeveral = false, .reportsFrameCount = false, .options = options};
}

// A row of the JPEG-2000 family codec, which serves ids 11 to 15 with one class and tells the
// frame count of a picture whose frame was not found.
constexpr LmCodecRow JpegFamily(DWORD id, const char* name, std::span<const std::string_view> extensions,
                                const char* description, const char* patterns, int detectionRank)
{
    LmCodecRow row = Unwritten(id, name, extensions, description, patterns, detectionRank, false, true);
    row.decode = LmImageJAS::DecodeEntry;
    row.readHeader = LmImageJAS::HeaderEntry;
    row.encode = LmImageJAS::EncodeEntry;
    return row;
}

constexpr std::array<LmCodecRow, CMAX_IMAGE_FORMATS> MakeRows()
{
    std::array<LmCodecRow, CMAX_IMAGE_FORMATS> rows = {{
        // Id 0 stands for detection: no extension, filter or codec of its own.
        {LMIMAGE_FORMAT_UNKNOWN, "UNKNOWN", {}, {}, "", "", 0, false, false, 0, LMIMAGE_FORMAT_UNKNOWN, nullptr,
         nullptr, nullptr, nullptr, false, false, kNoOptionNames},
        Written<LmImageBMP>(LMIMAGE_FORMAT_BMP, "BMP", kBmp, "BMP files", "*.bmp", 1,
                            LmHeaderByDimensionsMode<LmImageBMP>, kNoOptionNames),
        Written<LmImageGIF>(LMIMAGE_FORMAT_GIF, "GIF", kGif, "GIF files", "*.gif", 4, LmHeaderWith<LmImageGIF>,
                            {false, kGifOptions, "the compression; default lzw"}),
        Written<LmImageJPG>(LMIMAGE_FORMAT_JPG, "JPEG", kJpg, "JPG files", "*.jpg;*.jpeg", 2,
                            LmHeaderByDimensionsMode<LmImageJPG>,
                            {true, kJpegOptions, "the first five for writing, the last three for reading"}),
        Written<LmImagePNG>(LMIMAGE_FORMAT_PNG, "PNG", kPng, "PNG files", "*.png", 5, LmHeaderWith<LmImagePNG>,
                            {true, kPngOptions, ""}),
        Written<LmImageICO>(LMIMAGE_FORMAT_ICO, "ICO", kIco, "ICO CUR files", "*.ico;*.cur", 3,
                            LmHeaderWith<LmImageICO>, kNoOptionNames),
        Written<LmImageTIF>(LMIMAGE_FORMAT_TIF, "TIFF", kTif, "TIF files", "*.tif;*.tiff", 6,
                            LmHeaderWith<LmImageTIF>, {false, kTiffOptions, "the compression; default automatic"}),
        Written<LmImageTGA>(LMIMAGE_FORMAT_TGA, "TGA", kTga, "TGA files", "*.tga", 7, LmHeaderWith<LmImageTGA>,
                            kNoOptionNames),
        Written<LmImagePCX>(LMIMAGE_FORMAT_PCX, "PCX", kPcx, "PCX files", "*.pcx", 8, LmHeaderWith<LmImagePCX>,
                            kNoOptionNames),
        Written<LmImageWBMP>(LMIMAGE_FORMAT_WBMP, "WBMP", kWbmp, "WBMP files", "*.wbmp", 9,
                             LmHeaderWith<LmImageWBMP>, kNoOptionNames),
        Written<LmImageWMF>(LMIMAGE_FORMAT_WMF, "WMF", kWmf, "WMF EMF files", "*.wmf;*.emf", 10,
                            LmHeaderWith<LmImageWMF>, kNoOptionNames),
        JpegFamily(LMIMAGE_FORMAT_JP2, "JP2", kJp2, "JP2 files", "*.j2k;*.jp2", 11),
        JpegFamily(LMIMAGE_FORMAT_JPC, "JPC", kJpc, "JPC files", "*.j2c;*.jpc", 0),
        JpegFamily(LMIMAGE_FORMAT_PGX, "PGX", kPgx, "PGX files", "*.pgx", 0),
        JpegFamily(LMIMAGE_FORMAT_PNM, "PNM", kPnm, "PNM files", "*.pnm;*.pgm;*.ppm;*.pbm", 0),
        JpegFamily(LMIMAGE_FORMAT_RAS, "RAS", kRas, "RAS files", "*.ras", 0),
    }};
    // A frame beyond an icon's count still tells the caller how many there are.
    rows[LMIMAGE_FORMAT_ICO].reportsFrameCount = true;
    rows[LMIMAGE_FORMAT_GIF].encodeSeveral = EncodeGifFrames;
    rows[LMIMAGE_FORMAT_GIF].writesSeveral = true;
    rows[LMIMAGE_FORMAT_GIF].reportsFrameCount = true;
    rows[LMIMAGE_FORMAT_TIF].encodeSeveral = EncodeTiffPages;
    rows[LMIMAGE_FORMAT_TIF].writesSeveral = true;
    rows[LMIMAGE_FORMAT_TIF].reportsFrameCount = true;
    // Metafiles are read only; the codec refuses to encode with its message.
    rows[LMIMAGE_FORMAT_WMF].canSave = false;
    // Detection asks the JPEG-2000 family decoder with id 0: it recognises JP2, JPC, PGX, PNM
    // and RAS by content. "Supported files" offers JBIG files as well, which load through it.
    rows[LMIMAGE_FORMAT_JP2].detectionType = LMIMAGE_FORMAT_UNKNOWN;
    rows[LMIMAGE_FORMAT_JP2].alsoOffered = kJbig;
    // The dialogs list RAS before PNM.
    rows[LMIMAGE_FORMAT_RAS].filterRank = LMIMAGE_FORMAT_PNM;
    rows[LMIMAGE_FORMAT_PNM].filterRank = LMIMAGE_FORMAT_RAS;
    return rows;
}

constexpr std::array<LmCodecRow, CMAX_IMAGE_FORMATS> kCodecs = MakeRows();

constexpr bool RowsAreInIdOrder()
{
    for (std::size_t id = 0; id < kCodecs.size(); id++)
        if (kCodecs[id].id != id) return false;
    return true;
}
static_assert(RowsAreInIdOrder(), "LmCodecFor looks a row up by its index");

constexpr std::size_t kDetectedFormats =
    std::ranges::count_if(kCodecs, [](const LmCodecRow& row) { return row.detectionRank > 0; });

std::array<const LmCodecRow*, kDetectedFormats> MakeDetectionOrder()
{
    std::array<const LmCodecRow*, kDetectedFormats> order{};
    std::size_t next = 0;
    for (const LmCodecRow& row : kCodecs)
        if (row.detectionRank > 0) order[next++] = &row;
    std::ranges::sort(order, {}, &LmCodecRow::detectionRank);
    return order;
}

}  // namespace

std::span<const LmCodecRow> LmCodecRows() { return kCodecs; }

const LmCodecRow* LmCodecFor(DWORD id) { return id < kCodecs.size() ? &kCodecs[id] : nullptr; }

std::span<const LmCodecRow* const> LmDetectionOrder()
{
    static const auto order = MakeDetectionOrder();
    return order;
}
