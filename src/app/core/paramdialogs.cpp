// The parameter dialogs' values, ranges and results (see paramdialogs.h). Where a value goes to
// an operation of the shared operation table, its range is the one that table's binder accepts,
// so that a dialog never hands a job a value the job would refuse.
#include "app/core/paramdialogs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/core/textformat.h"
#include "formats/codec_registry.h"
#include "processing/operations.h"

namespace {

// The range of a numeric parameter of the operation table.
FieldRange OperationRange(const char* label, const char* operation, std::size_t parameter)
{
    // The operation table supplies the minimum, maximum and whether the parameter is whole, so
    // these ranges always match what the job's binder accepts. Every caller is a static member
    // initialiser or a Validate call, so the table lookup already runs during static
    // initialisation, before any dialog exists.
    const lm::Operation* found = lm::FindOperation(operation);
    const lm::OperationParameter& p = found->parameters[parameter];
    return {label, p.minimum, p.maximum, p.kind == lm::OperationParameter::Kind::Integer};
}

// Only spaces and tabs are stripped, so "  5\t" becomes "5", and text made only of blanks gives an
// empty string.
std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string RangeText(const FieldRange& range)
{
    // %.15g prints whole limits without a decimal point, giving for example "Level: enter a whole
    // number from 0 to 255." This is the single message shown for bad text and for out-of-range
    // values alike.
    return FormatText("%s: enter %s from %.15g to %.15g.", range.label, range.integer ? "a whole number" : "a number",
                      range.minimum, range.maximum);
}

// Truncation into a job argument; callers have checked the range, so the value fits.
int32_t Truncated(double value) { return static_cast<int32_t>(value); }

// Floating values travel to the worker in thousandths.
int32_t InThousandths(double value) { return Truncated(static_cast<float>(value) * 1000.0f); }

// The byte's largest colour count for a depth of 1, 4 or 8 bits.
int ColorsOfDepth(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : 256; }

// Converts the radians returned by std::atan into degrees for AngleX and AngleY.
constexpr double kDegreesPerRadian = 57.29577950560105;

}  // namespace

// value is written only when both the parse and CheckField succeed, so a rejected entry leaves the
// caller's previous value untouched.
bool ReadField(std::string_view text, const FieldRange& range, double& value, std::string& message)
{
    std::string trimmed = Trimmed(text);
    // from_chars takes no plus sign; a typed "+5" is a number all the same.
    if (trimmed.size() > 1 && trimmed[0] == '+' && trimmed[1] != '-' && trimmed[1] != '+') trimmed.erase(0, 1);
    // Only a single plus is dropped. "+-5", "++5" and a lone "+" keep it, and from_chars then
    // stops at the '+', so they fail as non-numbers.
    double parsed = 0;
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    const auto [stop, error] = std::from_chars(begin, end, parsed);
    // stop != end rejects trailing text such as "5px". Words like "inf" or "nan" parse here but
    // are refused by CheckField's finiteness test.
    if (trimmed.empty() || error != std::errc() || stop != end) {
        message = RangeText(range);
        return false;
    }
    message = CheckField(parsed, range);
    if (!message.empty()) return false;
    value = parsed;
    return true;
}

std::string CheckField(double value, const FieldRange& range)
{
    // Both limits are inclusive. For an integer range, 2.5 fails because floor(2.5) is 2.
    if (!std::isfinite(value) || value < range.minimum || value > range.maximum ||
        (range.integer && value != std::floor(value)))
        return RangeText(range);
    return {};
}

// ---- Rotate ------------------------------------------------------------------------------------

const FieldRange RotateDialog::kAngle = OperationRange("Angle [degrees]", "rotate", 0);

// The position in this list is the value stored in interpolation and passed to the job, so the
// order must not change. The default of 1 selects "Bilinear".
const std::vector<const char*>& RotateDialog::Interpolations()
{
    static const std::vector<const char*> list = {"Nearest neighbour", "Bilinear",       "Bicubic (hard)",
                                                  "Bicubic 2 (soft)",  "BSpline (blur)", "Lanzcos (sharp)",
                                                  "Hermite"};
    return list;
}

const std::vector<const char*>& RotateDialog::Overflows()
{
    static const std::vector<const char*> list = {
        "Background (or [0,0] color)", "Background (or Black)", "Background (or White)", "Wrap", "Repeat",
        "Mirror", "Transparent"};
    return list;
}

// Only the angle is checked; the interpolation and overflow indices come from fixed lists.
std::string RotateDialog::Validate() const { return CheckField(angle, kAngle); }

// With the default angle of 12.345, the job receives 12345 thousandths as its first argument.
JobArguments RotateDialog::JobArgs() const { return {InThousandths(angle), interpolation, overflow, keepSize, 0}; }

// ---- Resize ------------------------------------------------------------------------------------

const FieldRange ResizeDialog::kFactor = {"Size factor", -1000, 1000, false};
// Width and height use the "resample" operation's parameters 0 and 1.
const FieldRange ResizeDialog::kWidth = OperationRange("Width", "resample", 0);
const FieldRange ResizeDialog::kHeight = OperationRange("Height", "resample", 1);

// There is one more entry than the rotate list, so index 2 (the default) is "Bilinear 2 (pixel
// center)".
const std::vector<const char*>& ResizeDialog::Interpolations()
{
    static const std::vector<const char*> list = {
        "Nearest neighbour", "Bilinear (pixel corner)", "Bilinear 2 (pixel center)", "Bicubic (hard)",
        "Bicubic 2 (soft)",  "BSpline (blur)",          "Lanzcos (sharp)",           "Hermite"};
    return list;
}

ResizeDialog ResizeDialog::For(const LmImage& image)
{
    ResizeDialog dialog;
    dialog.imageWidth = image.GetWidth();
    dialog.imageHeight = image.GetHeight();
    dialog.bitsPerPixel = image.GetBpp();
    // For a 200 x 100 image the ratio is 2. An image of zero height gets a ratio of 1 so that
    // nothing divides by zero.
    dialog.ratio = dialog.imageHeight ? static_cast<float>(dialog.imageWidth) / dialog.imageHeight : 1.0f;
    dialog.width = static_cast<long>(dialog.imageWidth);
    dialog.height = static_cast<long>(dialog.imageHeight);
    return dialog;
}

void ResizeDialog::WidthEdited(long newWidth)
{
    width = newWidth;
    // With a ratio of 2, typing 300 as the width sets the height to floor(300 / 2) = 150. Editing
    // a pixel size clears byFactor, so ResultWidth and ResultHeight return the typed pixels again.
    if (keepRatio && ratio > 0) height = static_cast<long>(std::floor(width / ratio));
    byFactor = false;
}

void ResizeDialog::HeightEdited(long newHeight)
{
    height = newHeight;
    if (keepRatio) width = static_cast<long>(std::floor(height * ratio));
    byFactor = false;
}

void ResizeDialog::FactorEdited(std::string_view text)
{
    const std::string typed = Trimmed(text);
    // "1." and "1.50" count as unfinished, while "10" does not, because a trailing zero only
    // counts after a decimal point.
    const bool unfinished =
        typed.ends_with('.') || (typed.find('.') != std::string::npos && typed.ends_with('0'));
    double parsed = 0;
    const auto [stop, error] = std::from_chars(typed.data(), typed.data() + typed.size(), parsed);
    // Text that is malformed or larger than 1000 in magnitude is ignored without a message, and
    // the previous factor and size stay. A negative factor is accepted here.
    if (unfinished || typed.empty() || error != std::errc() || stop != typed.data() + typed.size() ||
        !std::isfinite(parsed) || std::fabs(parsed) > kFactor.maximum)
        return;
    factor = parsed;
    byFactor = true;
    // The pixel fields follow the factor: a factor of 1.5 on a 640 x 480 image shows 960 x 720.
    width = ResultWidth();
    height = ResultHeight();
}

long ResizeDialog::ResultWidth() const
{
    // The sign of the factor is dropped, so both -2 and 2 on a width of 100 give 200.
    return byFactor ? static_cast<long>(std::floor(std::fabs(factor) * imageWidth)) : width;
}

long ResizeDialog::ResultHeight() const
{
    return byFactor ? static_cast<long>(std::floor(std::fabs(factor) * imageHeight)) : height;
}

std::string ResizeDialog::Validate() const
{
    if (byFactor) {
        // The factor is checked only while it drives the size. Pixel sizes are always checked
        // against the resample ranges.
        if (std::string message = CheckField(factor, kFactor); !message.empty()) return message;
    }
    const long w = ResultWidth();
    const long h = ResultHeight();
    for (const auto& [value, range] : {std::pair{w, kWidth}, std::pair{h, kHeight}})
        if (std::string message = CheckField(static_cast<double>(value), range); !message.empty()) return message;
    // The library refuses images above its memory limit; say so before the job starts.
    const uint64_t rowBytes = (static_cast<uint64_t>(w) * std::max(bitsPerPixel, 8u) / 8 + 3) & ~uint64_t{3};
    if (rowBytes * static_cast<uint64_t>(h) > LMIMAGE_MAX_MEMORY)
        return FormatText("%ld x %ld pixels is too large: an image may take at most %d MB.", w, h,
                          LMIMAGE_MAX_MEMORY / 1000000);
    return {};
}

JobArguments ResizeDialog::JobArgs() const
{
    // The fourth and fifth arguments are unused by resize and are sent as zeros.
    return {Truncated(ResultWidth()), Truncated(ResultHeight()), interpolation, 0, 0};
}

// ---- Colour depth ------------------------------------------------------------------------------

const FieldRange DecreaseBppDialog::kColors = {"Limit max colors", 2, 256, true};

// colors is checked against 2 to 256 even when limitColors is off.
std::string DecreaseBppDialog::Validate() const { return CheckField(colors, kColors); }

int DecreaseBppDialog::ResultColors() const
{
    // With bits 4 and a limit of 100 the job gets min(100, 16) = 16. Any depth other than 1 or 4
    // counts as 256 colours.
    const int full = ColorsOfDepth(bits);
    return limitColors ? std::min(colors, full) : full;
}

JobArguments DecreaseBppDialog::JobArgs() const
{
    // The flags travel as 0 or 1, and the fourth argument is the final colour count.
    return {bits, optimized ? 1 : 0, errorDiffusion ? 1 : 0, ResultColors(), 0};
}

std::vector<int> IncreaseBppDialog::Choices(unsigned currentBits)
{
    std::vector<int> deeper;
    // A 4-bit image is offered 8 and 24, a 1-bit image is offered 4, 8 and 24, and a 24-bit image
    // gets an empty list.
    for (int bits : {4, 8, 24})
        if (static_cast<unsigned>(bits) > currentBits) deeper.push_back(bits);
    return deeper;
}

const std::vector<const char*>& DitherDialog::Methods()
{
    // The position in this list is the method value passed to the job.
    static const std::vector<const char*> list = {
        "Floyd-Steinberg", "Ordered dither", "Burkes", "Stucki", "Jarvis-Judice-Ninke", "Sierra",
        "Stevenson-Arce", "Bayer matrix (4x4 ordered dither)"};
    return list;
}

// ---- Levels and colours ------------------------------------------------------------------------

const FieldRange LevelDialog::kLevel = {"Level", 0, 255, true};

const FieldRange GammaDialog::kGamma = OperationRange("Correction", "gamma", 0);

// The default gamma of 1.23 reaches the job as 1230.
JobArguments GammaDialog::JobArgs() const { return {InThousandths(gamma), 0, 0, 0, 0}; }

const FieldRange ColorizeDialog::kHue = OperationRange("Hue", "colorize", 0);
const FieldRange ColorizeDialog::kSaturation = OperationRange("Saturation", "colorize", 1);
const FieldRange ColorizeDialog::kBlend = OperationRange("Blend", "colorize", 2);
// The RGB shifts use the "shift-rgb" operation's ranges, while hue, saturation and blend use those
// of "colorize".
const FieldRange ColorizeDialog::kRed = OperationRange("Red", "shift-rgb", 0);
const FieldRange ColorizeDialog::kGreen = OperationRange("Green", "shift-rgb", 1);
const FieldRange ColorizeDialog::kBlue = OperationRange("Blue", "shift-rgb", 2);

RGBQUAD ColorizeDialog::PickerStart() const
{
    if (hsl) {
        // HSL is carried as (H, S, L) in the red, green and blue bytes.
        const RGBQUAD hslColour{128, static_cast<BYTE>(saturation), static_cast<BYTE>(hue), 0};
        return LmImage::HSLtoRGB(hslColour);
    }
    // The byte casts wrap values outside 0 to 255, so the default blue of -50 starts the picker at
    // 206.
    return RGBQUAD{static_cast<BYTE>(blue), static_cast<BYTE>(green), static_cast<BYTE>(red), 0};
}

void ColorizeDialog::PickerChose(RGBQUAD colour)
{
    if (hsl) {
        // Only hue and saturation are taken from the chosen colour. The picked lightness is
        // dropped and blend keeps its value.
        const RGBQUAD hslColour = LmImage::RGBtoHSL(colour);
        hue = hslColour.rgbRed;
        saturation = hslColour.rgbGreen;
    } else {
        red = colour.rgbRed;
        green = colour.rgbGreen;
        blue = colour.rgbBlue;
    }
}

std::string ColorizeDialog::Validate() const
{
    const std::pair<int, const FieldRange*> hslFields[] = {{hue, &kHue}, {saturation, &kSaturation}, {blend, &kBlend}};
    const std::pair<int, const FieldRange*> rgbFields[] = {{red, &kRed}, {green, &kGreen}, {blue, &kBlue}};
    // Only the three fields of the active mode are checked, so values in the hidden mode may be
    // out of range.
    for (const auto& [value, range] : hsl ? hslFields : rgbFields)
        if (std::string message = CheckField(value, *range); !message.empty()) return message;
    return {};
}

JobArguments ColorizeDialog::JobArgs() const
{
    // The first argument tells the job which mode the other three belong to: 1 for HSL and 0 for
    // RGB.
    return hsl ? JobArguments{1, hue, saturation, blend, 0} : JobArguments{0, red, green, blue, 0};
}

// ---- Options -----------------------------------------------------------------------------------

const FieldRange OptionsDialog::kQuality = {"JPEG quality", 1, 255, true};
const FieldRange OptionsDialog::kResolution = {"Resolution [DPI]", 0, 10000, true};
// This range covers the full unsigned 32-bit option word.
const FieldRange OptionsDialog::kOptionWord = {"Option", 0, 4294967295.0, true};

const std::vector<OptionsDialog::Choice>& OptionsDialog::TiffChoices()
{
    // The position in the list sets the radio order, and the value is the codec option word that
    // the image stores.
    static const std::vector<Choice> list = {{"Default : auto", 0}, {"none", 1},     {"RLE", 2}, {"Fax", 4},
                                             {"Packbits", 32773},   {"Jpeg", 7},     {"LZW", 5}};
    return list;
}

const std::vector<OptionsDialog::Choice>& OptionsDialog::GifChoices()
{
    static const std::vector<Choice> list = {{"Default : LZW", 0}, {"None", 1}, {"RLE", 2}};
    return list;
}

const std::vector<OptionsDialog::Choice>& OptionsDialog::PngChoices()
{
    static const std::vector<Choice> list = {{"Default : not interlaced", 0}, {"interlaced", 1}};
    return list;
}

namespace {

// The option value a group's radios show: a listed value, else the group's first (default).
DWORD ListedOr(const std::vector<OptionsDialog::Choice>& choices, DWORD value)
{
    // choices.front() requires a non-empty list, which every shown list is. An unlisted GIF option
    // such as 7 shows as 0, the default.
    const bool listed = std::any_of(choices.begin(), choices.end(),
                                    [value](const OptionsDialog::Choice& c) { return c.value == value; });
    return listed ? value : choices.front().value;
}

}  // namespace

OptionsDialog OptionsDialog::For(LmImage& image, bool hasExif)
{
    OptionsDialog dialog;
    dialog.quality = image.GetJpegQuality();
    dialog.xResolution = image.GetXDPI();
    dialog.yResolution = image.GetYDPI();
    DWORD tiff = image.GetCodecOption(LMIMAGE_FORMAT_TIF);
    // The value is mapped before ListedOr, so a stored 3 selects the "Fax" radio rather than
    // falling back to the default.
    if (tiff == 3) tiff = 4;  // both fax schemes show as "Fax"
    dialog.tiff = ListedOr(TiffChoices(), tiff);
    dialog.gif = ListedOr(GifChoices(), image.GetCodecOption(LMIMAGE_FORMAT_GIF));
    // Any PNG option other than 1 shows as not interlaced.
    dialog.png = image.GetCodecOption(LMIMAGE_FORMAT_PNG) == 1 ? 1 : 0;
    const DWORD jpeg = image.GetCodecOption(LMIMAGE_FORMAT_JPG);
    dialog.progressive = (jpeg & kJpegProgressive) != 0;
    dialog.optimize = (jpeg & kJpegOptimize) != 0;
    dialog.hasExif = hasExif;
    for (const LmCodecRow& row : LmCodecRows()) {
        const bool ownGroup = row.id == LMIMAGE_FORMAT_TIF || row.id == LMIMAGE_FORMAT_GIF ||
                              row.id == LMIMAGE_FORMAT_PNG || row.id == LMIMAGE_FORMAT_JPG;
        // Each saving codec without its own group keeps its current option word in the order of
        // LmCodecRows(), so Apply writes it back unchanged unless edited.
        if (row.canSave && !ownGroup) dialog.others.push_back({row.id, image.GetCodecOption(row.id)});
    }
    return dialog;
}

std::string OptionsDialog::Validate() const
{
    // The codec radios need no check, because their values come from the choice lists.
    for (const auto& [value, range] : {std::pair{double(quality), kQuality}, std::pair{double(xResolution), kResolution},
                                       std::pair{double(yResolution), kResolution}})
        if (std::string message = CheckField(value, range); !message.empty()) return message;
    return {};
}

void OptionsDialog::Apply(LmImage& image) const
{
    // Validate keeps the quality within 1 to 255, so the BYTE cast does not wrap it.
    image.SetJpegQuality(static_cast<BYTE>(quality));
    image.SetXDPI(xResolution);
    image.SetYDPI(yResolution);
    image.SetCodecOption(tiff, LMIMAGE_FORMAT_TIF);
    image.SetCodecOption(gif, LMIMAGE_FORMAT_GIF);
    // The JPEG option word is rebuilt from the two flags alone, so any other bits it held before
    // are not written back.
    image.SetCodecOption((progressive ? kJpegProgressive : 0) | (optimize ? kJpegOptimize : 0), LMIMAGE_FORMAT_JPG);
    image.SetCodecOption(png, LMIMAGE_FORMAT_PNG);
    for (const OtherOption& other : others) image.SetCodecOption(other.value, other.format);
}

// ---- Combine, FFT, Repair, Mix -------------------------------------------------------------------

const std::vector<const char*>& CombineDialog::Channels()
{
    // The position in the list is the channel value; the default channel array {1, 2, 3, 0} picks
    // red, green, blue and then gray for alpha.
    static const std::vector<const char*> list = {"gray", "red", "green", "blue"};
    return list;
}

const std::vector<const char*>& CombineDialog::ColorSpaces()
{
    static const std::vector<const char*> list = {"RGB", "HSL", "YUV", "YIQ", "XYZ"};
    return list;
}

std::string CombineDialog::Validate() const
{
    const int count = static_cast<int>(documents.size());
    for (int i = 0; i < 4; i++)
        if (source[i] >= count || source[i] < (i == 3 ? -1 : 0)) return "Choose a document for each channel.";
    return {};
}

const FieldRange RepairDialog::kRadius = {"Radius", 0, 100, false};
// Radius accepts fractions from 0 to 100, while iterations must be a whole number from 1 to 50.
const FieldRange RepairDialog::kIterations = {"Iterations", 1, 50, true};

std::string RepairDialog::Validate() const
{
    if (std::string message = CheckField(radius, kRadius); !message.empty()) return message;
    return CheckField(iterations, kIterations);
}

const std::vector<MixDialog::Operation>& MixDialog::Operations()
{
    using I = LmImage;
    // The position in the list is the operation index, and OperationCode uses at(), so an index
    // outside the list throws.
    static const std::vector<Operation> list = {
        {"OpAdd", I::OpAdd},   {"OpAnd", I::OpAnd},         {"OpXor", I::OpXor},         {"OpOr", I::OpOr},
        {"OpScreen", I::OpScreen}, {"OpMask", I::OpMask},   {"OpSrcCopy", I::OpSrcCopy}, {"OpDstCopy", I::OpDstCopy},
        {"OpSub", I::OpSub},   {"OpSrcBlend", I::OpSrcBlend}};
    return list;
}

const FieldRange MixDialog::kOffset = {"Offset", -1000000, 1000000, true};

MixDialog::MixDialog(DocumentTitles titles) : documents(std::move(titles))
{
    // With two or more documents, the source defaults to the first and the destination to the
    // second, so they differ from the start.
    destination = documents.size() >= 2 ? 1 : 0;
}

std::string MixDialog::Validate() const
{
    const int count = static_cast<int>(documents.size());
    if (source < 0 || source >= count || destination < 0 || destination >= count)
        return "Choose a source and a destination document.";
    if (std::string message = CheckField(offsetX, kOffset); !message.empty()) return message;
    return CheckField(offsetY, kOffset);
}

LmImage MixDialog::Preview(LmImage& destinationImage, LmImage& sourceImage) const
{
    constexpr double kPreviewSide = 200;
    const double larger = std::max(destinationImage.GetWidth(), destinationImage.GetHeight());
    // The scale never enlarges the images. A destination of 800 x 400 gives 0.25, and an empty
    // destination gives 1.
    const double scale = larger > 0 ? std::min(1.0, kPreviewSide / larger) : 1.0;
    const auto shrunk = [scale](LmImage& image) {
        LmImage small;
        // Each side is kept at least 1 pixel; the source uses the destination's scale, so a 400 x
        // 400 source becomes 100 x 100.
        image.Resample(std::max(1L, static_cast<long>(image.GetWidth() * scale)),
                       std::max(1L, static_cast<long>(image.GetHeight() * scale)), 1, &small);
        return small;
    };
    LmImage result = shrunk(destinationImage);
    LmImage source = shrunk(sourceImage);
    // The offsets shrink with the images, so an offset of 40 at scale 0.25 becomes 10.
    result.Mix(source, OperationCode(), static_cast<long>(offsetX * scale), static_cast<long>(offsetY * scale),
               mixAlpha);
    if (mixAlpha) {
        // White is set as the transparent colour before AlphaStrip removes the alpha channel.
        result.SetTransColor(RGBQUAD{255, 255, 255, 0});
        result.AlphaStrip();
    }
    return result;
}

// ---- Skew, JPEG compression ----------------------------------------------------------------------

const FieldRange SkewDialog::kPivotX = OperationRange("Pivot x", "skew", 2);
const FieldRange SkewDialog::kPivotY = OperationRange("Pivot y", "skew", 3);
// The pivots use the "skew" operation's parameters 2 and 3. The raw skew in pixels has only this
// wide local limit.
const FieldRange SkewDialog::kSkew = {"Skew [pixels]", -1e6, 1e6, false};

SkewDialog SkewDialog::For(const LmImage& image)
{
    SkewDialog dialog;
    // The sizes are floored at 1 so that SlopeX and SlopeY never divide by zero.
    dialog.imageWidth = std::max<unsigned long>(image.GetWidth(), 1);
    dialog.imageHeight = std::max<unsigned long>(image.GetHeight(), 1);
    return dialog;
}

// A skew of 5.5 pixels on a width of 100 gives a slope of 0.055, which is about 3.15 degrees in
// AngleX.
double SkewDialog::SlopeX() const { return skewX / static_cast<double>(imageWidth); }
double SkewDialog::SlopeY() const { return skewY / static_cast<double>(imageHeight); }
double SkewDialog::AngleX() const { return std::atan(SlopeX()) * kDegreesPerRadian; }
double SkewDialog::AngleY() const { return std::atan(SlopeY()) * kDegreesPerRadian; }

std::string SkewDialog::Validate() const
{
    // The slope ranges come from the skew operation's parameters 0 and 1 and are rebuilt on each
    // call. The slopes, not the pixel skews, are what the job receives.
    const FieldRange slopeX = OperationRange("Skew x / width", "skew", 0);
    const FieldRange slopeY = OperationRange("Skew y / height", "skew", 1);
    for (const auto& [value, range] : {std::pair{skewX, kSkew}, std::pair{skewY, kSkew}, std::pair{SlopeX(), slopeX},
                                       std::pair{SlopeY(), slopeY}, std::pair{double(pivotX), kPivotX},
                                       std::pair{double(pivotY), kPivotY}})
        if (std::string message = CheckField(value, range); !message.empty()) return message;
    return {};
}

JobArguments SkewDialog::JobArgs() const
{
    // The slopes travel in thousandths, so 0.5 becomes 500, and interpolate arrives as 0 or 1.
    return {InThousandths(SlopeX()), InThousandths(SlopeY()), Truncated(pivotX), Truncated(pivotY), interpolate};
}

// The compression level is a whole number from 0 to 255, the same range as the level dialogs.
const FieldRange JpegCompressionDialog::kLevel = {"Level", 0, 255, true};
