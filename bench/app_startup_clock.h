// The clock of the start-up benchmark: seconds since the launcher started the process, so that
// loading the program and its libraries counts as much as the work inside main. The launcher
// (bench/app_startup.sh) passes the moment it launched as LUMORA_BENCH_LAUNCH, in seconds since
// the epoch with microseconds (bash's EPOCHREALTIME); without it the clock starts at its first
// reading.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

namespace startup_bench {

inline double SecondsSinceLaunch()
{
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    static const double launch = [now] {
        const char* given = std::getenv("LUMORA_BENCH_LAUNCH");
        if (!given || !*given) return now;
        std::string text = given;
        for (char& c : text)
            if (c == ',') c = '.';  // EPOCHREALTIME follows the locale's decimal mark
        return std::strtod(text.c_str(), nullptr);
    }();
    return now - launch;
}

}  // namespace startup_bench
