// The parent window a host hands to the source manager (MSG_OPENDSM) and to a source
// (MSG_ENABLEDS). On this desktop a window handle is a pointer to this record: it says that it is
// a window (its tag), and it carries the host's dialogs, which our source manager shows for the
// source selection, a source's settings and the progress of a scan. A host without a user
// interface (the command line) leaves the dialogs null: the source list then takes the default
// and a source scans with its current settings.
#pragma once

#include <cstdint>

// The settings a scan is made with. Lengths are in millimetres from the scan area's top-left.
enum class TwainScanMode : int { Color = 0, Gray = 1, Lineart = 2 };

struct TwainScanSettings {
    int resolution;  // dots per inch
    TwainScanMode mode;
    double left, top, right, bottom;
};

// What the settings dialog offers: the resolutions (a range, or the listed values when
// resolutionCount > 0), the modes the device has, and the largest area.
struct TwainScanChoices {
    const char* deviceName;
    int minResolution, maxResolution;
    const int* resolutions;
    int resolutionCount;
    bool modes[3];  // indexed by TwainScanMode
    double maxWidth, maxHeight;
};

struct TwainWindow {
    static constexpr std::uint32_t kTag = 0x4C4D5457u;

    std::uint32_t tag = kTag;
    void* context = nullptr;
    // Shows the sources; returns the index chosen, or -1 when the user cancelled.
    int (*chooseSource)(void* context, const char* const* names, int count, int current) = nullptr;
    // Shows the settings; returns true for Scan (with settings changed), false for Cancel.
    bool (*editSettings)(void* context, const TwainScanChoices* choices, TwainScanSettings* settings) = nullptr;
    // Reports a scan's progress (0 to 100); returns false when the user stops the scan.
    bool (*progress)(void* context, int percent) = nullptr;
};

// The record behind a window handle, or null when the handle is not one.
inline TwainWindow* TwainWindowOf(void* handle)
{
    auto* window = static_cast<TwainWindow*>(handle);
    return window && window->tag == TwainWindow::kTag ? window : nullptr;
}
