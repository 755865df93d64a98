// libFuzzer target of the PCX codec: decodes the input as PCX and writes and reads a decoded image again.
#include "decode_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return DecodeAndRoundTrip(data, size, LMIMAGE_FORMAT_PCX);
}
