// What our source manager needs of the scanners behind it: a list of devices, and for an open
// device its choices and settings, and one scan read as raw lines. The manager's library puts
// SANE behind this (sane_backend.cpp); the tests put a device of their own behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/twain_window.h"

struct ScanSourceInfo {
    std::string name;    // the device's own name, unique among the sources
    std::string vendor;
    std::string model;
};

// How the lines of a scan are laid out: pixels of three samples (red, green, blue) or of one
// (grey; 1 bit means 1 = black), 1, 8 or 16 bits per sample, 16-bit samples in the machine's
// byte order. lines is -1 when the device does not know the height before the end.
struct ScanFrame {
    bool colour = false;
    int depth = 8;
    std::int64_t pixelsPerLine = 0;
    std::int64_t bytesPerLine = 0;
    std::int64_t lines = 0;
};

enum class ScanRead { Data, End, Cancelled, Failed };

class ScanDevice {
public:
    virtual ~ScanDevice() = default;

    // The choices the settings dialog offers; its pointers live as long as the device.
    virtual const TwainScanChoices& Choices() = 0;
    // The settings the next scan uses, as the device has them.
    virtual TwainScanSettings Settings() = 0;
    // Gives the device new settings (clamped to what it offers); false when it refuses them.
    virtual bool Apply(const TwainScanSettings& settings) = 0;
    // Starts a scan and tells how its lines come; false when it cannot start.
    virtual bool Start(ScanFrame& frame) = 0;
    // Reads the next bytes of the started scan into buffer (at most capacity): got bytes and
    // Data, or End when the scan is complete, or why it stopped.
    virtual ScanRead Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) = 0;
    // Stops the started scan; nothing when none is running.
    virtual void Cancel() = 0;
    // A text for the last failure of Start or Read.
    virtual std::string LastError() const = 0;
};

class ScanBackend {
public:
    virtual ~ScanBackend() = default;
    virtual std::vector<ScanSourceInfo> Sources() = 0;
    // Opens a device by name; null when it is not there or cannot be opened.
    virtual std::unique_ptr<ScanDevice> Open(const std::string& name) = 0;
};

// The backend of this build of the source manager (SANE, or a test's own).
std::unique_ptr<ScanBackend> MakeScanBackend();
