// libFuzzer target of the ICO/CUR codec: decodes the input's first and second entries and writes
// and reads each decoded image again.
#include "decode_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeAndRoundTrip(data, size, LMIMAGE_FORMAT_ICO, 0);
    return DecodeAndRoundTrip(data, size, LMIMAGE_FORMAT_ICO, 1);
}
