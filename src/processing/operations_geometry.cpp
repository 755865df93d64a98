// Operation table, geometry family: flips, quarter and free rotation, turning upright by an EXIF
// orientation, skew, circle transforms, resampling and cropping.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "lmimage.h"
#include "processing/operations_internal.h"
#include "processing/orientation.h"

namespace lm {

namespace {

// The interpolation methods of the sampling layer, by their values.
constexpr OperationChoice kInterpolations[] = {
    {"nearest", 1},  {"bilinear", 2},  {"bspline", 3},   {"bicubic", 4},    {"bicubic2", 5},
    {"lanczos", 6},  {"box", 7},       {"hermite", 8},   {"hamming", 9},    {"sinc", 10},
    {"blackman", 11}, {"bessel", 12},  {"gaussian", 13}, {"quadratic", 14}, {"mitchell", 15},
    {"catmull-rom", 16},
};

// Resample's own three built-in methods (its mode + this base), next to the interpolations.
constexpr int kFastResample = 100;
// Built at compile time: the 16 interpolations keep their values, then fast-bilinear, fast-nearest
// and fast-bspline get 100, 101 and 102, for 19 choices in all.
constexpr auto kResampleMethods = [] {
    std::array<OperationChoice, std::size(kInterpolations) + 3> methods{};
    // std::copy returns the slot after the last interpolation, which is where the three fast
    // methods go.
    auto next = std::copy(std::begin(kInterpolations), std::end(kInterpolations), methods.begin());
    *next++ = {"fast-bilinear", kFastResample + 0};
    *next++ = {"fast-nearest", kFastResample + 1};
    *next = {"fast-bspline", kFastResample + 2};
    return methods;
}();

// What fills the canvas outside the rotated picture, in the order of the program's Rotate
// dialog: the image's background colour where it has one, else pixel (0, 0), black or white;
// or wrapping, repeating or mirroring the picture; or full transparency.
constexpr OperationChoice kRotateOverflows[] = {
    {"corner", 0}, {"black", 1}, {"white", 2},       {"wrap", 3},
    {"repeat", 4}, {"mirror", 5}, {"transparent", 6},
};

// keep (1) is the only choice that makes RunRotate pass true as Rotate2's last argument.
constexpr OperationChoice kRotateSizes[] = {{"grow", 0}, {"keep", 1}};

// Largest W or H that resample accepts.
constexpr long kLargestSide = 1000000;
// The largest 32-bit signed integer, so crop and skew coordinates stay within int as well as long;
// NumberText prints it in full.
constexpr long kLargestCoordinate = 2147483647;

// The trailing numbers of the choice parameters are choice values: 2 is bilinear in
// kInterpolations, 2 is white in kRotateOverflows, and 0 is grow.
constexpr OperationParameter kRotateParameters[] = {
    RealParameter("DEG", -360, 360),
    ChoiceParameter("METHOD", kInterpolations, 2),
    ChoiceParameter("OVERFLOW", kRotateOverflows, 2),
    ChoiceParameter("SIZE", kRotateSizes, 0),
};

// 4 is bicubic; the fast methods start at kFastResample.
constexpr OperationParameter kResampleParameters[] = {
    IntegerParameter("W", 1, kLargestSide),
    IntegerParameter("H", 1, kLargestSide),
    ChoiceParameter("METHOD", kResampleMethods, 4),
};

constexpr OperationParameter kCropParameters[] = {
    IntegerParameter("LEFT", 0, kLargestCoordinate),
    IntegerParameter("TOP", 0, kLargestCoordinate),
    IntegerParameter("RIGHT", 0, kLargestCoordinate),
    IntegerParameter("BOTTOM", 0, kLargestCoordinate),
};

constexpr OperationParameter kSkewParameters[] = {
    RealParameter("XSLOPE", -10, 10),
    RealParameter("YSLOPE", -10, 10),
    IntegerParameter("XPIVOT", 0, kLargestCoordinate, 0),
    IntegerParameter("YPIVOT", 0, kLargestCoordinate, 0),
    IntegerParameter("SMOOTH", 0, 1, 1),
};

constexpr OperationParameter kOrientParameters[] = {IntegerParameter("N", 1, 8)};

bool RunOrient(LmImage& image, const OperationArguments& args, std::string&)
{
    return TurnUpright(image, static_cast<int>(args.Integer(0)));
}

bool RunMirror(LmImage& image, const OperationArguments&, std::string&) { return image.Mirror(); }

bool RunFlip(LmImage& image, const OperationArguments&, std::string&) { return image.Flip(); }

bool RunRotateLeft(LmImage& image, const OperationArguments&, std::string&)
{
    return image.RotateLeft();
}

bool RunRotateRight(LmImage& image, const OperationArguments&, std::string&)
{
    return image.RotateRight();
}

bool RunRotate180(LmImage& image, const OperationArguments&, std::string&)
{
    return image.Rotate180();
}

// Rotate2 as the program's Rotate dialog calls it: right angles snap to exact turns.
bool RunRotate(LmImage& image, const OperationArguments& args, std::string&)
{
    // The choice value is cast straight to the library enum, so kInterpolations must keep the
    // enum's numbering.
    const auto interp = static_cast<LmImage::InterpolationMethod>(args.Choice(1));
    // Starts all zero; corner overwrites it and black keeps it.
    RGBQUAD fill{0, 0, 0, 0};
    RGBQUAD* replacement = &fill;
    LmImage::OverflowMethod overflow = LmImage::omBackground;
    // corner and black keep omBackground and point at fill. white passes no replacement colour.
    // wrap, repeat, mirror and transparent change the overflow method while fill stays zero. The
    // default branch catches 6, the only value left after binding.
    switch (args.Choice(2)) {
    case 0: fill = image.GetPixelColor(0, 0, true); break;
    case 1: break;
    case 2: replacement = nullptr; break;
    case 3: overflow = LmImage::omWrap; break;
    case 4: overflow = LmImage::omRepeat; break;
    case 5: overflow = LmImage::omMirror; break;
    default: overflow = LmImage::omTransparent; break;
    }
    // DEG is narrowed to float, and SIZE keep (1) turns into true.
    return image.Rotate2(args.Real(0), nullptr, interp, overflow, replacement, true, args.Choice(3) == 1);
}

bool RunResample(LmImage& image, const OperationArguments& args, std::string&)
{
    const int method = args.Choice(2);
    // Values from 100 go to Resample with the base taken off, so fast-bspline (102) runs mode 2;
    // the rest go to Resample2 as an interpolation method.
    if (method >= kFastResample) return image.Resample(args.Integer(0), args.Integer(1), method - kFastResample);
    return image.Resample2(args.Integer(0), args.Integer(1), static_cast<LmImage::InterpolationMethod>(method),
                           LmImage::omRepeat, nullptr, false);
}

bool RunCrop(LmImage& image, const OperationArguments& args, std::string&)
{
    // The arguments are passed unchanged in the order LEFT, TOP, RIGHT, BOTTOM.
    return image.Crop(args.Integer(0), args.Integer(1), args.Integer(2), args.Integer(3));
}

bool RunSkew(LmImage& image, const OperationArguments& args, std::string&)
{
    // SMOOTH 0 or 1 becomes false or true.
    return image.Skew(args.Real(0), args.Real(1), args.Integer(2), args.Integer(3), args.Integer(4) != 0);
}

// The circle transforms as the program's menu runs them: radius from the image, twirl 100
// (bathroom glass 1).
template <int Kind>
bool RunCircleTransform(LmImage& image, const OperationArguments&, std::string&)
{
    // Kind is fixed per table entry at compile time, so each instantiation is a plain function
    // matching OperationFunction.
    return image.CircleTransform(Kind, 0, Kind == 4 ? 1.0f : 100.0f);
}

// punch is Kind 0 and pinch is Kind 1, though pinch is listed first; the entry order is the help
// order.
const Operation kGeometry[] = {
    {"mirror", {}, "left-right mirror", RunMirror},
    {"flip", {}, "upside down", RunFlip},
    {"rotate-left", {}, "quarter turn counterclockwise", RunRotateLeft},
    {"rotate-right", {}, "quarter turn clockwise", RunRotateRight},
    {"rotate-180", {}, "half turn", RunRotate180},
    {"rotate", kRotateParameters, "rotation by DEG degrees, clockwise", RunRotate},
    {"orient", kOrientParameters, "turn upright a picture stored with EXIF orientation N", RunOrient},
    {"resample", kResampleParameters, "resize to W x H pixels", RunResample},
    {"crop", kCropParameters, "cut out a rectangle (rows counted from the top)", RunCrop},
    {"skew", kSkewParameters, "shear by two slopes around a pivot", RunSkew},
    {"pinch", {}, "circle transform: pinch", RunCircleTransform<1>},
    {"punch", {}, "circle transform: punch", RunCircleTransform<0>},
    {"twirl", {}, "circle transform: twirl", RunCircleTransform<2>},
    {"cylinder", {}, "circle transform: cylinder", RunCircleTransform<3>},
    {"bathroom", {}, "circle transform: bathroom glass", RunCircleTransform<4>},
};

}  // namespace

std::span<const Operation> GeometryOperations() { return kGeometry; }

}  // namespace lm
