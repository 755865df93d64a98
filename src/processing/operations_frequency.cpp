// Operation table, frequency family: the Fourier transform.
#include "lmimage.h"
#include "operations_internal.h"

namespace lm {

namespace {

const Operation kFrequency[] = {
    {"fft", {}, "forward Fourier transform, magnitude image", nullptr},
};

}  // namespace

std::span<const Operation> FrequencyOperations() { return kFrequency; }

}  // namespace lm
