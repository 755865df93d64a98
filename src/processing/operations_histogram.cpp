// Operation table, histogram family: stretching, equalising, normalising and the log and root
// tone curves.
#include "lmimage.h"
#include "processing/operations_internal.h"

namespace lm {

namespace {

// MODE picks the stretch variant 0, 1 or 2 that the help text below names; its default of 0 lets
// the argument be left out.
constexpr OperationParameter kStretchParameters[] = {IntegerParameter("MODE", 0, 2, 0)};

bool RunStretch(LmImage& image, const OperationArguments& args, std::string&)
{
    // Argument 0 is MODE, the only parameter, so the result of LmImage's stretch is the
    // operation's success.
    return image.HistogramStretch(args.Integer(0));
}

bool RunEqualize(LmImage& image, const OperationArguments&, std::string&) { return image.HistogramEqualize(); }
bool RunNormalize(LmImage& image, const OperationArguments&, std::string&) { return image.HistogramNormalize(); }
bool RunLog(LmImage& image, const OperationArguments&, std::string&) { return image.HistogramLog(); }
bool RunRoot(LmImage& image, const OperationArguments&, std::string&) { return image.HistogramRoot(); }

// Each row holds name, parameters, help text and runner; the four runners without parameters get
// an empty parameter list.
const Operation kHistogram[] = {
    {"stretch", kStretchParameters,
     "stretch the histogram: 0 luminance, 1 channels together, 2 each channel", RunStretch},
    {"equalize", {}, "equalise the histogram", RunEqualize},
    {"normalize", {}, "normalise the histogram", RunNormalize},
    {"log", {}, "logarithmic tone curve", RunLog},
    {"root", {}, "square-root tone curve", RunRoot},
};

}  // namespace

std::span<const Operation> HistogramOperations() { return kHistogram; }

}  // namespace lm
