// Operation table, colour family: grey, negative, bit depth, dithering, threshold, and the tone
// and colour adjustments.
#include <algorithm>
#include <string>

#include "lmimage.h"
#include "processing/operations_internal.h"
#include "processing/quantizer.h"

namespace lm {

namespace {

// Depth names are digit strings because N is a Choice parameter: ParseOperation hands "8" over as
// a name, and ParseChoice matches it against "8" to bind 8.
constexpr OperationChoice kDepths[] = {{"1", 1}, {"4", 4}, {"8", 8}, {"24", 24}};
constexpr OperationChoice kDepthMethods[] = {{"none", 0}, {"diffuse", 1}};
constexpr OperationChoice kPalettes[] = {{"optimized", 1}, {"standard", 0}};

// COLORS is an upper limit; RunBpp cuts it to the number of colours the target depth can hold.
constexpr OperationParameter kBppParameters[] = {
    ChoiceParameter("N", kDepths),
    ChoiceParameter("METHOD", kDepthMethods, 0),
    ChoiceParameter("PALETTE", kPalettes, 1),
    IntegerParameter("COLORS", 2, 256, 256),
};

// Without 1, increase-bpp cannot aim at a 1-bit image.
constexpr OperationChoice kDeeperDepths[] = {{"4", 4}, {"8", 8}, {"24", 24}};
constexpr OperationParameter kIncreaseBppParameters[] = {ChoiceParameter("N", kDeeperDepths)};

constexpr OperationParameter kThresholdParameters[] = {IntegerParameter("LEVEL", 0, 255)};
constexpr OperationParameter kDitherParameters[] = {IntegerParameter("METHOD", 0, 9, 0)};
constexpr OperationParameter kGammaParameters[] = {RealParameter("G", 0.001, 10)};

constexpr OperationParameter kLightParameters[] = {
    IntegerParameter("BRIGHTNESS", -255, 255),
    IntegerParameter("CONTRAST", -100, 400),
};

constexpr OperationParameter kColorizeParameters[] = {
    IntegerParameter("HUE", 0, 255),
    IntegerParameter("SAT", 0, 255),
    IntegerParameter("BLEND", 0, 100),
};

constexpr OperationParameter kShiftRgbParameters[] = {
    IntegerParameter("R", -255, 255),
    IntegerParameter("G", -255, 255),
    IntegerParameter("B", -255, 255),
};

bool RunNegative(LmImage& image, const OperationArguments&, std::string&) { return image.Negative(); }

bool RunGray(LmImage& image, const OperationArguments&, std::string&) { return image.GrayScale(); }

// Lowers the depth as the program's Decrease Bpp command does: the optimised palette comes from
// the octree quantizer, 8 colour bits deep (7 when an 8-bit palette holds more than 16).
bool ReduceDepth(LmImage& image, DWORD bits, bool diffuse, bool optimized, DWORD colors,
                 std::string& error)
{
    // The standard palette passes no palette and zero colours, leaving both to DecreaseBpp. The
    // 1-bit case skips the quantizer but still passes the colour count.
    if (!optimized) return image.DecreaseBpp(bits, diffuse, nullptr, 0);
    if (bits == 1) return image.DecreaseBpp(1, diffuse, nullptr, colors);
    // Zeroed and 256 entries long, which covers every colour count that COLORS and RunBpp allow.
    RGBQUAD palette[256] = {};
    // Example: bits 8 with 256 colours uses 7 colour bits; bits 8 with 16 colours, and bits 4 with
    // any count, use 8.
    const int colorBits = bits == 8 && colors > 16 ? 7 : 8;
    // A zero result from BuildOptimizedPalette counts as failure. The reason is set here so that
    // it is reported instead of the library's last-error text.
    if (BuildOptimizedPalette(image, colors, colorBits, palette) == 0) {
        error = "the optimized palette could not be built";
        return false;
    }
    return image.DecreaseBpp(bits, diffuse, palette, colors);
}

bool RunBpp(LmImage& image, const OperationArguments& args, std::string& error)
{
    const DWORD bits = static_cast<DWORD>(args.Choice(0));
    // A 24-bit target, or a depth above the image's, goes to IncreaseBpp and ignores METHOD,
    // PALETTE and COLORS; an equal or lower depth is reduced.
    if (bits == 24 || bits > image.GetBpp()) return image.IncreaseBpp(bits);
    // 1u << bits caps the count at what the depth can hold: N 4 with COLORS 256 gives 16, N 1
    // gives 2, and N 8 leaves 256.
    const DWORD colors = std::min<DWORD>(static_cast<DWORD>(args.Integer(3)), 1u << bits);
    if (!ReduceDepth(image, bits, args.Choice(1) == 1, args.Choice(2) == 1, colors, error))
        return false;
    // Only after a reduction: when AlphaPaletteIsValid reports false, palette alpha is switched
    // off.
    if (!image.AlphaPaletteIsValid()) image.AlphaPaletteEnable(false);
    return true;
}

// The program's Increase Bpp: the image's own depth stays as it is, a deeper one is refused.
bool RunIncreaseBpp(LmImage& image, const OperationArguments& args, std::string& error)
{
    const DWORD bits = static_cast<DWORD>(args.Choice(0));
    // Only a valid image is compared. An equal depth passes, and an image without pixels goes on
    // to IncreaseBpp for its own result. Example: a 24-bit image with N 8 is refused with "the
    // image already has 24 bits per pixel, more than 8".
    if (image.IsValid() && image.GetBpp() > bits) {
        error = "the image already has " + std::to_string(image.GetBpp()) + " bits per pixel, more than " +
                std::to_string(bits);
        return false;
    }
    return image.IncreaseBpp(bits);
}

bool RunDither(LmImage& image, const OperationArguments& args, std::string&)
{
    return image.Dither(args.Integer(0));
}

bool RunThreshold(LmImage& image, const OperationArguments& args, std::string&)
{
    // LEVEL is limited to 0..255, so the BYTE cast keeps its value.
    return image.Threshold(static_cast<BYTE>(args.Integer(0)));
}

bool RunGamma(LmImage& image, const OperationArguments& args, std::string&)
{
    return image.Gamma(args.Real(0));
}

bool RunLight(LmImage& image, const OperationArguments& args, std::string&)
{
    return image.Light(args.Integer(0), args.Integer(1));
}

bool RunColorize(LmImage& image, const OperationArguments& args, std::string&)
{
    // HUE and SAT fit BYTE for the same reason; BLEND percent becomes a fraction, so 50 gives 0.5.
    return image.Colorize(static_cast<BYTE>(args.Integer(0)), static_cast<BYTE>(args.Integer(1)),
                          static_cast<float>(args.Integer(2)) * 0.01f);
}

bool RunShiftRgb(LmImage& image, const OperationArguments& args, std::string&)
{
    return image.ShiftRGB(args.Integer(0), args.Integer(1), args.Integer(2));
}

// Entries appear in the help text in this order, after the geometry family.
const Operation kColor[] = {
    {"negative", {}, "invert the colours", RunNegative},
    {"gray", {}, "convert to 8-bit grey", RunGray},
    {"bpp", kBppParameters,
     "change the colour depth; METHOD diffuse spreads the error, COLORS limits the palette",
     RunBpp},
    {"increase-bpp", kIncreaseBppParameters,
     "raise the colour depth; the image's own depth stays, a lower one is refused", RunIncreaseBpp},
    {"dither", kDitherParameters,
     "black and white by dithering: 0 Floyd-Steinberg, 1 ordered, 2 Burkes, 3 Stucki, "
     "4 Jarvis-Judice-Ninke, 5 Sierra, 6 Stevenson-Arce, 7 Bayer 4x4",
     RunDither},
    {"threshold", kThresholdParameters, "black and white: grey levels above LEVEL become white",
     RunThreshold},
    {"gamma", kGammaParameters, "gamma correction", RunGamma},
    {"light", kLightParameters, "brightness shift and contrast change in percent", RunLight},
    {"colorize", kColorizeParameters, "give the picture one hue and saturation, BLEND percent",
     RunColorize},
    {"shift-rgb", kShiftRgbParameters, "add R, G and B to the channels", RunShiftRgb},
};

}  // namespace

std::span<const Operation> ColorOperations() { return kColor; }

}  // namespace lm
