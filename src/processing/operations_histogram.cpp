// Operation table, histogram family: stretching, equalising, normalising and the log and root
// tone curves.
#include "lmimage.h"
#include "operations_internal.h"

namespace lm {

namespace {

constexpr OperationParameter kStretchParameters[] = {IntegerParameter("MODE", 0, 2, 0)};

const Operation kHistogram[] = {
    {"stretch", kStretchParameters,
     "stretch the histogram: 0 luminance, 1 channels together, 2 each channel", nullptr},
    {"equalize", {}, "equalise the histogram", nullptr},
    {"normalize", {}, "normalise the histogram", nullptr},
    {"log", {}, "logarithmic tone curve", nullptr},
    {"root", {}, "square-root tone curve", nullptr},
};

}  // namespace

std::span<const Operation> HistogramOperations() { return kHistogram; }

}  // namespace lm
