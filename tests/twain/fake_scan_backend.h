// Scripted scanners behind our source manager, for its tests: a module made of the manager and
// these devices. The tests reach the script of the loaded module through FakeScanScriptOf().
#pragma once

#include <cstdint>

#include "acquisition/dsm_backend.h"

struct FakeScanScript {
    int devices = 1;  // named "fake:0", "fake:1", ...
    // The lines a scan sends; byte i of the scan is FakeScanByte(i).
    ScanFrame frame{true, 8, 4, 12, 3};
    bool startFails = false;
    std::int64_t failAfter = -1;  // the device goes away after this many bytes
    std::int64_t endAfter = -1;   // the scan ends after this many bytes
    TwainScanSettings applied{};  // what the manager last gave the device
    int scans = 0;                // scans started
    int cancels = 0;              // scans stopped by the manager
};

inline std::uint8_t FakeScanByte(std::int64_t i) { return static_cast<std::uint8_t>(i * 7 % 251); }

extern "C" FakeScanScript* FakeScanScriptOf();
