// The conversion table of lumora-cli convert: for each writable format what it can hold, and how an
// image is brought to that before the format's codec sees it. Nothing is changed that the format
// holds; what must be given up is said in one note.
#include "cli/format_fit.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "formats/codec_registry.h"
#include "lmimage.h"
#include "processing/operations.h"

namespace lm::cli {

namespace {

// Depths a format writes, as bits of a set.
constexpr unsigned kDepth1 = 1;
constexpr unsigned kDepth4 = 2;
constexpr unsigned kDepth8 = 4;
constexpr unsigned kDepth24 = 8;
constexpr unsigned kIndexedDepths = kDepth1 | kDepth4 | kDepth8;
constexpr unsigned kAllDepths = kIndexedDepths | kDepth24;

// The palettes an indexed format writes as they are.
enum class Palettes {
    Any,
    GreyRamp,  // 8 bits, entry i grey level i
    // Any at 4 and 8 bits; at 1 bit black and white only (the pixels are written as bits that
    // name no colour), in either order or as entry 0 black and entry 1 white.
    BilevelAt1Bit,
    BlackWhiteAt1Bit,
    AnyGrey,  // any depth, every entry a grey level
};

// Where an alpha plane is written.
enum class AlphaPlanes { None, TrueColour, Any };

// Lowers an image whose depth the format does not hold; colours is the palette size left for the
// picture (one entry less when a transparent index is needed). Adds what was lost to lost.
using Reduction = bool (*)(LmImage& image, unsigned colours, std::vector<std::string>& lost, std::string& error);

struct FormatHolds {
    DWORD format;
    unsigned depths;
    Palettes palettes;
    AlphaPlanes alpha;
    bool paletteAlpha;  // the alpha bytes of palette entries
    bool transparentIndex;  // of an indexed image
    bool transparentColour;  // of a true-colour image
    Reduction reduce;  // null: the format holds 24 bits
    std::string_view keepName;  // --option value that skips the conversion; may be empty
    const char* (*defaultOption)(const LmImage& image);  // null: the codec's own default
    std::string_view help;  // what the help text says about the conversion options
    DWORD largestSide;  // 0: no limit of the format's own; larger images are refused
};

// Runs an entry of the operation table given by its command-line text.
bool RunOperationText(LmImage& image, const std::string& text, std::string& error)
{
    OperationCall call;
    return ParseOperation(text, call, error) && RunOperation(call, image, error);
}

// The colours of a true-colour image when there are at most limit of them; empty otherwise.
std::vector<RGBQUAD> FewColours(LmImage& image, unsigned limit)
{
    std::unordered_set<uint32_t> seen;
    for (DWORD y = 0; y < image.GetHeight(); y++) {
        const BYTE* pixel = image.GetBits(y);
        for (DWORD x = 0; x < image.GetWidth(); x++, pixel += 3) {
            seen.insert(uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16);
            if (seen.size() > limit) return {};
        }
    }
    std::vector<RGBQUAD> colours;
    for (uint32_t c : seen) colours.push_back({BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0});
    return colours;
}

// A picture of no more colours than fit keeps them exactly; others get the octree palette of
// the operation table with error diffusion.
bool ReduceToPalette(LmImage& image, unsigned colours, std::vector<std::string>& lost, std::string& error)
{
    std::vector<RGBQUAD> exact = image.IsIndexed() ? std::vector<RGBQUAD>() : FewColours(image, colours);
    if (!exact.empty()) {
        exact.resize(256);
        return image.DecreaseBpp(8, false, exact.data(), colours);
    }
    lost.push_back("reduced to " + std::to_string(colours) + " colours");
    return RunOperationText(image, "bpp:8,diffuse,optimized," + std::to_string(colours), error);
}

bool ReduceToBlackAndWhite(LmImage& image, unsigned, std::vector<std::string>& lost, std::string& error)
{
    lost.push_back("reduced to 1 bit");
    return RunOperationText(image, "bpp:1,diffuse", error);
}

// Every palette entry a grey.
bool HasGreyPalette(LmImage& image)
{
    const RGBQUAD* palette = image.GetPalette();
    if (!palette) return false;
    for (DWORD i = 0; i < image.GetNumColors(); i++)
        if (palette[i].rgbRed != palette[i].rgbGreen || palette[i].rgbGreen != palette[i].rgbBlue) return false;
    return true;
}

bool ReduceToGrey(LmImage& image, unsigned, std::vector<std::string>& lost, std::string& error)
{
    if (!HasGreyPalette(image)) lost.push_back("colours turned grey");
    return RunOperationText(image, "gray", error);
}

// TIFF is written lossless unless asked otherwise: the codec's own choice for 24 bits is JPEG.
const char* LosslessTiff(const LmImage& image) { return image.GetBpp() == 1 ? "g4" : "lzw"; }

// clang-format off
constexpr FormatHolds kHolds[] = {
    {LMIMAGE_FORMAT_BMP,  kAllDepths,         Palettes::Any,              AlphaPlanes::None,       false, false, false, nullptr,               {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_GIF,  kIndexedDepths,     Palettes::Any,              AlphaPlanes::None,       false, true,  false, ReduceToPalette,       "truecolor", nullptr,
     "the compression, default lzw; truecolor writes true colour as a mosaic of frames instead of 256 colours", 0},
    {LMIMAGE_FORMAT_JPG,  kDepth8 | kDepth24, Palettes::GreyRamp,         AlphaPlanes::None,       false, false, false, nullptr,               {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_PNG,  kAllDepths,         Palettes::Any,              AlphaPlanes::Any,        true,  true,  true,  nullptr,               {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_ICO,  kAllDepths,         Palettes::Any,              AlphaPlanes::TrueColour, false, true,  true,  nullptr,               {},          nullptr,      {}, 256},
    {LMIMAGE_FORMAT_TIF,  kAllDepths,         Palettes::BilevelAt1Bit,    AlphaPlanes::TrueColour, false, false, false, nullptr,               {},          LosslessTiff,
     "the compression; convert writes lzw, g4 for 1 bit, unless given; auto: the codec's choice, jpeg for 24 bits", 0},
    {LMIMAGE_FORMAT_TGA,  kDepth8 | kDepth24, Palettes::Any,              AlphaPlanes::TrueColour, false, false, false, nullptr,               {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_PCX,  kAllDepths,         Palettes::BlackWhiteAt1Bit, AlphaPlanes::TrueColour, false, false, false, nullptr,               {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_WBMP, kDepth1,            Palettes::BlackWhiteAt1Bit, AlphaPlanes::None,       false, false, false, ReduceToBlackAndWhite, {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_JP2,  kAllDepths,         Palettes::AnyGrey,          AlphaPlanes::None,       false, false, false, nullptr,               {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_JPC,  kAllDepths,         Palettes::AnyGrey,          AlphaPlanes::None,       false, false, false, nullptr,               {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_PGX,  kIndexedDepths,     Palettes::AnyGrey,          AlphaPlanes::None,       false, false, false, ReduceToGrey,          {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_PNM,  kAllDepths,         Palettes::AnyGrey,          AlphaPlanes::None,       false, false, false, nullptr,               {},          nullptr,      {}, 0},
    {LMIMAGE_FORMAT_RAS,  kAllDepths,         Palettes::AnyGrey,          AlphaPlanes::None,       false, false, false, nullptr,               {},          nullptr,      {}, 0},
};
// clang-format on

const FormatHolds* HoldsOf(DWORD format)
{
    for (const FormatHolds& holds : kHolds)
        if (holds.format == format) return &holds;
    return nullptr;
}

unsigned DepthBit(DWORD bpp)
{
    switch (bpp) {
    case 1: return kDepth1;
    case 4: return kDepth4;
    case 8: return kDepth8;
    default: return kDepth24;
    }
}

bool IsGreyLevel(RGBQUAD c, BYTE level) { return c.rgbRed == level && c.rgbGreen == level && c.rgbBlue == level; }

// Palette entry 0 black and entry 1 white, or (eitherOrder) the other way round as well.
bool IsBlackAndWhite(LmImage& image, bool eitherOrder)
{
    const RGBQUAD first = image.GetPaletteColor(0);
    const RGBQUAD second = image.GetPaletteColor(1);
    return (IsGreyLevel(first, 0) && IsGreyLevel(second, 255)) ||
           (eitherOrder && IsGreyLevel(first, 255) && IsGreyLevel(second, 0));
}

bool PaletteHeld(LmImage& image, Palettes palettes)
{
    switch (palettes) {
    case Palettes::Any: return true;
    case Palettes::GreyRamp: return image.GetBpp() == 8 && image.IsGrayScale();
    case Palettes::BilevelAt1Bit: return image.GetBpp() != 1 || IsBlackAndWhite(image, true);
    case Palettes::BlackWhiteAt1Bit: return image.GetBpp() != 1 || IsBlackAndWhite(image, false);
    case Palettes::AnyGrey: return HasGreyPalette(image);
    }
    return false;
}

bool DepthHeld(LmImage& image, const FormatHolds& holds)
{
    if (!(holds.depths & DepthBit(image.GetBpp()))) return false;
    return !image.IsIndexed() || PaletteHeld(image, holds.palettes);
}

bool HasPaletteAlpha(LmImage& image)
{
    return image.IsIndexed() && image.AlphaPaletteIsEnabled() && image.AlphaPaletteIsValid();
}

bool AlphaHeld(LmImage& image, const FormatHolds& holds)
{
    return holds.alpha == AlphaPlanes::Any || (holds.alpha == AlphaPlanes::TrueColour && !image.IsIndexed());
}

bool HasPartialAlpha(LmImage& image)
{
    const BYTE* plane = image.AlphaGetPointer();
    if (!plane) return false;
    const size_t count = size_t{image.GetWidth()} * image.GetHeight();
    for (size_t i = 0; i < count; i++)
        if (plane[i] != 0 && plane[i] != 255) return true;
    return false;
}

bool ToTrueColour(LmImage& image, std::string& error)
{
    if (!image.IsIndexed() || image.IncreaseBpp(24)) return true;
    error = image.GetLastError();
    if (error.empty()) error = "the image could not be converted to 24 bits";
    return false;
}

// A true-colour image's transparent colour becomes alpha 0 in an alpha plane (opaque elsewhere).
void ColourKeyToAlpha(LmImage& image)
{
    const bool hadPlane = image.AlphaIsValid();
    if (!hadPlane) image.AlphaCreate();
    const RGBQUAD key = image.GetTransColor();
    for (long y = 0; y < static_cast<long>(image.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(image.GetWidth()); x++) {
            const RGBQUAD c = image.GetPixelColor(x, y, false);
            const bool keyed = c.rgbRed == key.rgbRed && c.rgbGreen == key.rgbGreen && c.rgbBlue == key.rgbBlue;
            if (keyed) {
                image.AlphaSet(x, y, 0);
            } else if (!hadPlane) {
                image.AlphaSet(x, y, 255);
            }
        }
    }
    image.SetTransIndex(-1);
}

std::string ColourName(RGBQUAD c)
{
    if (c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255) return "white";
    return std::to_string(c.rgbRed) + "," + std::to_string(c.rgbGreen) + "," + std::to_string(c.rgbBlue);
}

// Composites alpha and transparent colour onto the background. An indexed image whose only
// transparency is its transparent index keeps its depth: that entry takes the background colour.
// Everything else becomes a true-colour image without either.
bool Flatten(LmImage& image, const FitSettings& settings, std::vector<std::string>& lost, std::string& error)
{
    const bool gray = HasGreyPalette(image);
    const bool alpha = image.AlphaIsValid() || HasPaletteAlpha(image);
    lost.push_back(std::string(alpha ? "alpha" : "transparency") + " flattened on " + ColourName(settings.background));
    if (image.IsIndexed() && !alpha) {
        image.SetPaletteColor(static_cast<BYTE>(image.GetTransIndex()), settings.background);
        image.SetTransIndex(-1);
        return true;
    }
    if (!ToTrueColour(image, error)) return false;
    if (image.GetTransIndex() >= 0) ColourKeyToAlpha(image);
    image.SetTransColor(settings.background);
    image.AlphaStrip();
    // A grey picture on a grey background is still grey.
    const RGBQUAD b = settings.background;
    if (gray && b.rgbRed == b.rgbGreen && b.rgbGreen == b.rgbBlue) return image.GrayScale();
    return true;
}

// Alpha becomes on or off for a format that marks one transparent palette index: the picture is
// reduced to one colour less, and the pixels less than half opaque take the last index.
bool ReduceWithTransparentIndex(LmImage& image, const FormatHolds& holds, const FitSettings& settings,
                                std::vector<std::string>& lost, std::string& error)
{
    LmImage alpha;
    if (!image.AlphaSplit(&alpha)) {
        error = "the alpha plane could not be kept";
        return false;
    }
    if (HasPartialAlpha(image)) lost.push_back("alpha turned on/off");
    if (!holds.reduce(image, 255, lost, error)) return false;
    const BYTE transparent = 255;
    // Readers that ignore the transparency show the background colour there.
    image.SetPaletteColor(transparent, settings.background);
    for (long y = 0; y < static_cast<long>(image.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(image.GetWidth()); x++)
            if (alpha.GetPixelIndex(x, y) < 128) image.SetPixelIndex(x, y, transparent);
    }
    image.AlphaDelete();
    image.SetTransIndex(transparent);
    return true;
}

// Indexed images go to the smallest deeper depth the format holds with their palette (a colour
// palette of 1 bit to 4 bits where 1 bit is written black and white), grey ones
// to the grey ramp, the others to 24 bits; true colour is reduced by the format's reduction.
bool FitDepth(LmImage& image, const FormatHolds& holds, std::vector<std::string>& lost, std::string& error)
{
    if (DepthHeld(image, holds)) return true;
    const bool greyOnly = holds.palettes == Palettes::GreyRamp || holds.palettes == Palettes::AnyGrey;
    if (image.IsIndexed() && !greyOnly) {
        for (DWORD bits : {4u, 8u}) {
            if (bits > image.GetBpp() && (holds.depths & DepthBit(bits))) return image.IncreaseBpp(bits);
        }
    }
    if (image.IsIndexed() && holds.palettes == Palettes::GreyRamp && HasGreyPalette(image)) return image.GrayScale();
    if (holds.depths & kDepth24) return ToTrueColour(image, error);
    return holds.reduce(image, 256, lost, error);
}

// Whether the format marks transparent pixels by one palette index only, and so takes alpha as
// on or off while its colours are reduced.
bool KeysAlphaByIndex(const FormatHolds& holds) { return holds.transparentIndex && holds.reduce; }

bool Fit(LmImage& image, const FormatHolds& holds, const FitSettings& settings, std::vector<std::string>& lost,
         std::string& error)
{
    // Palette alpha, and a transparent index the format cannot mark, go to an alpha plane where
    // the format keeps one.
    if (HasPaletteAlpha(image) && !holds.paletteAlpha && !ToTrueColour(image, error)) return false;
    const bool alphaInTrueColour = holds.alpha != AlphaPlanes::None;
    if (image.IsIndexed() && (image.AlphaIsValid() || (image.GetTransIndex() >= 0 && !holds.transparentIndex)) &&
        holds.alpha == AlphaPlanes::TrueColour && !ToTrueColour(image, error)) {
        return false;
    }
    if (!image.IsIndexed() && image.GetTransIndex() >= 0 && !holds.transparentColour &&
        (alphaInTrueColour || KeysAlphaByIndex(holds))) {
        ColourKeyToAlpha(image);
    }
    if (image.AlphaIsValid() && !AlphaHeld(image, holds) && KeysAlphaByIndex(holds)) {
        return ToTrueColour(image, error) && ReduceWithTransparentIndex(image, holds, settings, lost, error);
    }
    const bool keyLost = image.GetTransIndex() >= 0 &&
                         !(image.IsIndexed() ? holds.transparentIndex : holds.transparentColour);
    const bool alphaLost = (image.AlphaIsValid() && !AlphaHeld(image, holds)) || HasPaletteAlpha(image);
    if ((keyLost || alphaLost) && !Flatten(image, settings, lost, error)) return false;
    return FitDepth(image, holds, lost, error);
}

}  // namespace

bool FitToFormat(LmImage& image, DWORD format, const FitSettings& settings, std::string& note, std::string& error)
{
    note.clear();
    const FormatHolds* holds = HoldsOf(format);
    if (!holds || settings.keepAsIs || !image.IsValid()) return true;
    if (holds->largestSide && (image.GetWidth() > holds->largestSide || image.GetHeight() > holds->largestSide)) {
        const std::string side = std::to_string(holds->largestSide);
        error = "the image is " + std::to_string(image.GetWidth()) + " x " + std::to_string(image.GetHeight()) +
                " pixels; " + LmCodecFor(format)->name + " holds at most " + side + " x " + side +
                " (resize it first, e.g. --op resample:" + side + "," + side + ")";
        return false;
    }
    std::vector<std::string> lost;
    if (!Fit(image, *holds, settings, lost, error)) {
        if (error.empty()) error = "the image could not be converted for " + std::string(LmCodecFor(format)->name);
        return false;
    }
    for (const std::string& part : lost) note += (note.empty() ? "" : ", ") + part;
    if (!note.empty()) note += " for " + std::string(LmCodecFor(format)->name);
    return true;
}

std::string_view KeepAsIsName(DWORD format)
{
    const FormatHolds* holds = HoldsOf(format);
    return holds ? holds->keepName : std::string_view();
}

std::optional<std::string_view> DefaultOptionName(DWORD format, const LmImage& image)
{
    const FormatHolds* holds = HoldsOf(format);
    if (!holds || !holds->defaultOption) return std::nullopt;
    return holds->defaultOption(image);
}

std::string_view ConversionHelp(DWORD format)
{
    const FormatHolds* holds = HoldsOf(format);
    return holds ? holds->help : std::string_view();
}

}  // namespace lm::cli
