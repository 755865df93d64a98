// Operation table, frequency family: the Fourier transform.
#include "lmimage.h"
#include "processing/operations_internal.h"

namespace lm {

namespace {

// Forward transform of the image itself, as a log-magnitude image of power-of-two size.
bool RunFft(LmImage& image, const OperationArguments&, std::string&)
{
    return image.FFT2(&image, nullptr, nullptr, nullptr, 1, true, true);
}

const Operation kFrequency[] = {
    {"fft", {}, "forward Fourier transform, magnitude image", RunFft},
};

}  // namespace

std::span<const Operation> FrequencyOperations() { return kFrequency; }

}  // namespace lm
