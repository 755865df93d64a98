// Window capture: the window list's filters, the clipping of a window to the screen and the
// capture through a WindowSource.
#include "acquisition/capture.h"

#include <algorithm>
#include <memory>

namespace lm::capture {

namespace {

// The smallest client area (exclusive) of a window worth listing.
constexpr long kMinClientSide = 4;

// The first maxChars characters of UTF-8 text, never splitting a character.
std::string FirstCharacters(const std::string& text, std::size_t maxChars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); i++) {
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // The test compares before it counts: with maxChars 2, "héllo" (bytes h, C3, A9, l, ...)
        // reaches its third lead byte at index 3 and comes back as "hé", its two bytes intact;
        // continuation bytes (10xxxxxx) are never counted.
        if (startsCharacter && chars++ == maxChars) return text.substr(0, i);
    }
    // Text of at most maxChars characters comes back whole, the empty string included.
    return text;
}

bool Qualifies(const WindowFacts& window)
{
    // Both sides must exceed kMinClientSide, so a window of exactly 4 pixels either way is left
    // out.
    return window.viewable && !window.minimised && window.clientWidth > kMinClientSide &&
           window.clientHeight > kMinClientSide && !window.title.empty();
}

// Lets a unique_ptr delete a grabbed bitmap through LmBitmapDelete on every return path.
struct BitmapDeleter {
    void operator()(LmBitmap* bitmap) const { LmBitmapDelete(bitmap); }
};

// Raises the window for as long as it lives, then gives the windows their order back.
class RaisedWindow {
public:
    // Copies are deleted so that each BringToTop is matched by exactly one RestoreStacking.
    RaisedWindow(WindowSource& source, WindowId window) : m_source(source) { m_source.BringToTop(window); }
    ~RaisedWindow() { m_source.RestoreStacking(); }
    RaisedWindow(const RaisedWindow&) = delete;
    RaisedWindow& operator=(const RaisedWindow&) = delete;

private:
    WindowSource& m_source;
};

HBITMAP GrabArea(WindowSource& source, WindowId window, const ClippedArea& area, std::string& error)
{
    // The desktop is never raised; any other window is raised only while Grab runs, and its
    // stacking is restored even when Grab returns null.
    if (window == source.Desktop()) return source.Grab(area, error);
    const RaisedWindow raised(source, window);
    return source.Grab(area, error);
}

}  // namespace

std::vector<CaptureWindow> CollectWindows(const std::vector<WindowFacts>& windows)
{
    std::vector<CaptureWindow> listed;
    for (const WindowFacts& window : windows) {
        // The limit is checked before each window, so windows past the 254th listed one are not
        // examined.
        if (listed.size() == kMaxWindows) break;
        if (Qualifies(window)) listed.push_back({window.id, FirstCharacters(window.title, kMaxTitleChars)});
    }
    return listed;
}

std::vector<CaptureWindow> CaptureChoices(WindowSource& source)
{
    // "Desktop" is always first, so the list holds at least one entry and at most kMaxWindows + 1.
    std::vector<CaptureWindow> choices{{source.Desktop(), "Desktop"}};
    for (CaptureWindow& window : CollectWindows(source.TopLevelWindows())) choices.push_back(std::move(window));
    return choices;
}

std::optional<ClippedArea> ClipToScreen(const ScreenRect& window, long screenWidth, long screenHeight)
{
    ClippedArea area;
    // With a left of -10 and a width of 100 on a screen 50 wide: sourceX 10, screenX 0, width
    // min(90, 50) - 0 = 50; with a left of 60, width 50 - 60 = -10, which gives nothing.
    area.sourceX = std::max(0L, -window.left);
    area.sourceY = std::max(0L, -window.top);
    area.screenX = window.left + area.sourceX;
    area.screenY = window.top + area.sourceY;
    area.width = std::min(window.left + window.width, screenWidth) - area.screenX;
    area.height = std::min(window.top + window.height, screenHeight) - area.screenY;
    if (area.width < 1 || area.height < 1) return std::nullopt;
    return area;
}

CaptureOutcome CaptureWindowImage(WindowSource& source, WindowId window, LmImage& image, std::string& error)
{
    // The desktop takes the whole screen without asking the source; any other window's rectangle
    // includes its frame.
    ScreenRect rect{0, 0, source.ScreenWidth(), source.ScreenHeight()};
    if (window != source.Desktop() && !source.WindowRect(window, rect, error)) return CaptureOutcome::Failed;
    const std::optional<ClippedArea> area = ClipToScreen(rect, source.ScreenWidth(), source.ScreenHeight());
    if (!area) return CaptureOutcome::OffScreen;

    const std::unique_ptr<LmBitmap, BitmapDeleter> bitmap(GrabArea(source, window, *area, error));
    if (!bitmap) return CaptureOutcome::Failed;
    LmImage captured;
    if (!captured.CreateFromHBITMAP(bitmap.get())) {
        error = captured.GetLastError();
        return CaptureOutcome::Failed;
    }
    // The image changes only here, after every step has succeeded.
    image.Transfer(captured);
    return CaptureOutcome::Captured;
}

}  // namespace lm::capture
