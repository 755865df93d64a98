// The baseline of the start-up benchmark: a process that only decodes the file with the library
// (the format from the extension, as the program takes it), timed from its launch like the
// program. Output: one line "seconds decoded_bytes".
#include <cstdio>

#include "app_startup_clock.h"
#include "formats/format_table.h"
#include "lmimage.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_startup_decode FILE\n");
        return 2;
    }
    startup_bench::SecondsSinceLaunch();  // starts the clock when no launch time was given
    LmImage image(argv[1], static_cast<DWORD>(lm::FormatOfPath(argv[1])));
    if (!image.IsValid()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], image.GetLastError());
        return 1;
    }
    std::printf("%.4f %ld\n", startup_bench::SecondsSinceLaunch(), image.GetSize());
    return 0;
}
