// Operation table, filter family: the program's convolution kernels, the rank filters, contour,
// noise, jitter and the unsharp mask.
#include "lmimage.h"
#include "operations_internal.h"

namespace lm {

namespace {

constexpr long kLargestWindow = 25;

constexpr OperationParameter kMedianParameters[] = {IntegerParameter("N", 1, kLargestWindow, 3)};
constexpr OperationParameter kRankParameters[] = {IntegerParameter("N", 1, kLargestWindow, 2)};
constexpr OperationParameter kNoiseParameters[] = {IntegerParameter("N", 0, 255, 50)};
constexpr OperationParameter kJitterParameters[] = {IntegerParameter("N", 0, 100, 2)};

constexpr OperationParameter kUnsharpParameters[] = {
    RealParameter("RADIUS", 0, 100),
    RealParameter("AMOUNT", 0, 20),
    IntegerParameter("THRESHOLD", 0, 255),
};

const Operation kFilters[] = {
    {"blur", {}, "3x3 box blur", nullptr},
    {"soften", {}, "3x3 soften", nullptr},
    {"gaussian3", {}, "3x3 Gaussian blur", nullptr},
    {"gaussian5", {}, "5x5 Gaussian blur", nullptr},
    {"sharpen", {}, "3x3 sharpen", nullptr},
    {"laplacian", {}, "3x3 Laplacian edges", nullptr},
    {"emboss", {}, "3x3 emboss", nullptr},
    {"median", kMedianParameters, "median of an N x N window", nullptr},
    {"erode", kRankParameters, "minimum of an N x N window", nullptr},
    {"dilate", kRankParameters, "maximum of an N x N window", nullptr},
    {"edge", kRankParameters, "range of an N x N window, inverted", nullptr},
    {"contour", {}, "contour lines", nullptr},
    {"noise", kNoiseParameters, "random noise of strength N", nullptr},
    {"jitter", kJitterParameters, "move pixels randomly by up to N", nullptr},
    {"unsharp", kUnsharpParameters, "unsharp mask", nullptr},
};

}  // namespace

std::span<const Operation> FilterOperations() { return kFilters; }

}  // namespace lm
