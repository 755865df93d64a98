// Operation table, filter family: the program's convolution kernels, the rank filters, contour,
// noise, jitter and the unsharp mask.
#include <algorithm>
#include <iterator>

#include "lmimage.h"
#include "processing/operations_internal.h"

namespace lm {

namespace {

// Largest window side accepted by median, erode, dilate and edge.
constexpr long kLargestWindow = 25;

constexpr OperationParameter kMedianParameters[] = {IntegerParameter("N", 1, kLargestWindow, 3)};
// Shared by erode, dilate and edge, so their N ranges and defaults always agree.
constexpr OperationParameter kRankParameters[] = {IntegerParameter("N", 1, kLargestWindow, 2)};
constexpr OperationParameter kNoiseParameters[] = {IntegerParameter("N", 0, 255, 50)};
constexpr OperationParameter kJitterParameters[] = {IntegerParameter("N", 0, 100, 2)};

constexpr OperationParameter kUnsharpParameters[] = {
    RealParameter("RADIUS", 0, 100),
    RealParameter("AMOUNT", 0, 20),
    IntegerParameter("THRESHOLD", 0, 255),
};

// The program's kernels, row by row in the order Filter takes them, with divisor and offset.
struct Kernel3 {
    // Nine weights, three per row.
    long weights[9];
    // The divisor and offset go to Filter unchanged.
    long divisor;
    long offset;
};

// For blur, soften, Gaussian3 and sharpen, the divisor equals the sum of the weights (9, 16, 16,
// and 15 - 8 = 7), so a flat area keeps its value. For example, nine pixels of 100 under blur give
// 900 / 9 = 100.
constexpr Kernel3 kBlur{{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0};
constexpr Kernel3 kSoften{{1, 1, 1, 1, 8, 1, 1, 1, 1}, 16, 0};
constexpr Kernel3 kGaussian3{{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0};
constexpr Kernel3 kSharpen{{-1, -1, -1, -1, 15, -1, -1, -1, -1}, 7, 0};
constexpr Kernel3 kLaplacian{{-1, -1, -1, -1, 8, -1, -1, -1, -1}, -1, 255};
constexpr Kernel3 kEmboss{{0, 0, -1, 0, 0, 0, 1, 0, 0}, 0, 127};
// 5x5 weights row by row; they sum to 4 + 12 + 20 + 12 + 4 = 52, the divisor RunGaussian5 passes.
constexpr long kGaussian5[25] = {0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0};

bool RunKernel(LmImage& image, const Kernel3& kernel)
{
    // The constexpr table is copied into a local array, and only the copy is handed to Filter.
    long weights[9];
    std::copy(std::begin(kernel.weights), std::end(kernel.weights), weights);
    return image.Filter(weights, 3, kernel.divisor, kernel.offset);
}

bool RunBlur(LmImage& image, const OperationArguments&, std::string&) { return RunKernel(image, kBlur); }
bool RunSoften(LmImage& image, const OperationArguments&, std::string&) { return RunKernel(image, kSoften); }
bool RunGaussian3(LmImage& image, const OperationArguments&, std::string&) { return RunKernel(image, kGaussian3); }
bool RunSharpen(LmImage& image, const OperationArguments&, std::string&) { return RunKernel(image, kSharpen); }
bool RunLaplacian(LmImage& image, const OperationArguments&, std::string&) { return RunKernel(image, kLaplacian); }
bool RunEmboss(LmImage& image, const OperationArguments&, std::string&) { return RunKernel(image, kEmboss); }

bool RunGaussian5(LmImage& image, const OperationArguments&, std::string&)
{
    long weights[25];
    std::copy(std::begin(kGaussian5), std::end(kGaussian5), weights);
    // Size 5, divisor 52 and offset 0 match the table above; changing the weights means changing
    // the divisor with them.
    return image.Filter(weights, 5, 52, 0);
}

bool RunMedian(LmImage& image, const OperationArguments& args, std::string&) { return image.Median(args.Integer(0)); }
bool RunErode(LmImage& image, const OperationArguments& args, std::string&) { return image.Erode(args.Integer(0)); }
bool RunDilate(LmImage& image, const OperationArguments& args, std::string&) { return image.Dilate(args.Integer(0)); }
bool RunEdge(LmImage& image, const OperationArguments& args, std::string&) { return image.Edge(args.Integer(0)); }
bool RunContour(LmImage& image, const OperationArguments&, std::string&) { return image.Contour(); }
// N arrives as long; Noise and Jitter get it unchanged, within 0..255 and 0..100 respectively.
bool RunNoise(LmImage& image, const OperationArguments& args, std::string&) { return image.Noise(args.Integer(0)); }
bool RunJitter(LmImage& image, const OperationArguments& args, std::string&) { return image.Jitter(args.Integer(0)); }

bool RunUnsharp(LmImage& image, const OperationArguments& args, std::string&)
{
    // RADIUS and AMOUNT are narrowed to float and THRESHOLD to int, which 0..255 always fits.
    return image.UnsharpMask(args.Real(0), args.Real(1), static_cast<int>(args.Integer(2)));
}

// This is the help order for the family. The entries without parameters reject any argument
// through BindOperation's count check.
const Operation kFilters[] = {
    {"blur", {}, "3x3 box blur", RunBlur},
    {"soften", {}, "3x3 soften", RunSoften},
    {"gaussian3", {}, "3x3 Gaussian blur", RunGaussian3},
    {"gaussian5", {}, "5x5 Gaussian blur", RunGaussian5},
    {"sharpen", {}, "3x3 sharpen", RunSharpen},
    {"laplacian", {}, "3x3 Laplacian edges", RunLaplacian},
    {"emboss", {}, "3x3 emboss", RunEmboss},
    {"median", kMedianParameters, "median of an N x N window", RunMedian},
    {"erode", kRankParameters, "minimum of an N x N window", RunErode},
    {"dilate", kRankParameters, "maximum of an N x N window", RunDilate},
    {"edge", kRankParameters, "range of an N x N window, inverted", RunEdge},
    {"contour", {}, "contour lines", RunContour},
    {"noise", kNoiseParameters, "random noise of strength N", RunNoise},
    {"jitter", kJitterParameters, "move pixels randomly by up to N", RunJitter},
    {"unsharp", kUnsharpParameters, "unsharp mask", RunUnsharp},
};

}  // namespace

std::span<const Operation> FilterOperations() { return kFilters; }

}  // namespace lm
