// Window capture without any window system in sight: which top-level windows may be captured,
// how a window's rectangle is clipped to the screen, and the capture itself (raise, copy,
// restore, make the image), all through a WindowSource. The X11 source lives in capture_x11.*;
// tests give a fake one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lmimage.h"

namespace lm::capture {

using WindowId = std::uint32_t;

// The list holds at most this many windows besides "Desktop".
constexpr std::size_t kMaxWindows = 254;
// Titles longer than this many characters are cut.
constexpr std::size_t kMaxTitleChars = 260;

// What a source knows about a top-level window.
struct WindowFacts {
    WindowId id = 0;
    bool viewable = false;   // mapped, as are all its ancestors
    bool minimised = false;  // iconic or hidden by the window manager
    long clientWidth = 0;
    long clientHeight = 0;
    std::string title;  // UTF-8
};

// A window the user may choose: its id and the title the list shows.
struct CaptureWindow {
    WindowId id = 0;
    std::string title;
};

// A rectangle in screen coordinates, top-down.
struct ScreenRect {
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
};

// The part of a window that is on the screen: where it is on the screen, and where that part
// starts inside the window (the amount cut off at the left and top).
struct ClippedArea {
    long screenX = 0;
    long screenY = 0;
    long width = 0;
    long height = 0;
    long sourceX = 0;
    long sourceY = 0;
};

// The desktop and its windows as the capture sees them.
class WindowSource {
public:
    virtual ~WindowSource() = default;

    // The window that stands for the whole screen.
    virtual WindowId Desktop() const = 0;
    virtual long ScreenWidth() const = 0;
    virtual long ScreenHeight() const = 0;
    // Every top-level window, the top-most first.
    virtual std::vector<WindowFacts> TopLevelWindows() = 0;
    // The window's rectangle on the screen, with the frame a window manager draws around it;
    // false with the reason when the window is gone.
    virtual bool WindowRect(WindowId window, ScreenRect& rect, std::string& error) = 0;
    // Puts the window above all others and waits until it shows.
    virtual void BringToTop(WindowId window) = 0;
    // Gives the windows the order they had before BringToTop.
    virtual void RestoreStacking() = 0;
    // The screen's pixels inside area (its screen position and size) as a 24-bit bitmap owned
    // by the caller; null with the reason on failure.
    virtual HBITMAP Grab(const ClippedArea& area, std::string& error) = 0;
};

// The windows that may be captured, in the order given (the top-most first): visible and not
// minimised, a client area wider and taller than 4 pixels and a title that is not empty; at
// most kMaxWindows of them, titles cut to kMaxTitleChars characters.
std::vector<CaptureWindow> CollectWindows(const std::vector<WindowFacts>& windows);

// The capture dialog's list: "Desktop" (the source's desktop) first, then the windows of
// CollectWindows.
std::vector<CaptureWindow> CaptureChoices(WindowSource& source);

// The window's rectangle clipped to a screen of the given size: a negative left or top becomes
// 0 and what was cut off becomes the source offset; right and bottom end at the screen's edge.
// Nothing when less than one pixel is left in either direction.
std::optional<ClippedArea> ClipToScreen(const ScreenRect& window, long screenWidth, long screenHeight);

enum class CaptureOutcome {
    Captured,   // image holds the window's visible part
    OffScreen,  // nothing of the window is on the screen; image untouched
    Failed,     // error says why; image untouched
};

// Copies what the screen shows of window into image (24 bits): raises the window (unless it is
// the desktop), copies its visible part and restores the stacking.
CaptureOutcome CaptureWindowImage(WindowSource& source, WindowId window, LmImage& image, std::string& error);

}  // namespace lm::capture
