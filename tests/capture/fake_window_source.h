// A window source for the capture's tests: a screen whose pixel at (x, y) has the colour
// ScreenColour(x, y), windows with the facts and rectangles a test gives, and a record of what
// the capture asked of it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "acquisition/capture.h"
#include "image/lmimage_internal.h"

namespace capture_fixtures {

using lm::capture::ClippedArea;
using lm::capture::ScreenRect;
using lm::capture::WindowFacts;
using lm::capture::WindowId;

// Red counts columns, green rows, blue is fixed: every pixel of a small screen tells where it is.
inline RGBQUAD ScreenColour(long x, long y)
{
    return RGBQUAD{0x40, static_cast<BYTE>(y & 0xFF), static_cast<BYTE>(x & 0xFF), 0};
}

class FakeWindowSource : public lm::capture::WindowSource {
public:
    static constexpr WindowId kDesktop = 1;

    FakeWindowSource(long width, long height) : m_width(width), m_height(height) {}

    // A window that qualifies for the list, at rect.
    WindowId AddWindow(const std::string& title, const ScreenRect& rect)
    {
        const WindowId id = static_cast<WindowId>(100 + windows.size());
        windows.push_back({id, true, false, rect.width, rect.height, title});
        rects[id] = rect;
        return id;
    }

    WindowId Desktop() const override { return kDesktop; }
    long ScreenWidth() const override { return m_width; }
    long ScreenHeight() const override { return m_height; }
    std::vector<WindowFacts> TopLevelWindows() override { return windows; }
    bool WindowRect(WindowId window, ScreenRect& rect, std::string& error) override
    {
        const auto found = rects.find(window);
        if (found == rects.end()) {
            error = "The window to capture no longer exists";
            return false;
        }
        rect = found->second;
        return true;
    }
    void BringToTop(WindowId window) override { events.push_back("raise " + std::to_string(window)); }
    void RestoreStacking() override { events.push_back("restore"); }
    HBITMAP Grab(const ClippedArea& area, std::string& error) override
    {
        events.push_back("grab");
        grabbed.push_back(area);
        if (failGrab) {
            error = "The screen could not be read";
            return nullptr;
        }
        HBITMAP bitmap = LmBitmapCreate(area.width, area.height, 24);
        const uint64_t stride = lm::RowStride(static_cast<uint64_t>(area.width), 24);
        for (long y = 0; y < area.height; y++) {
            BYTE* row = bitmap->bits + (area.height - 1 - y) * stride;
            for (long x = 0; x < area.width; x++) {
                const RGBQUAD colour = ScreenColour(area.screenX + x, area.screenY + y);
                row[3 * x] = colour.rgbBlue;
                row[3 * x + 1] = colour.rgbGreen;
                row[3 * x + 2] = colour.rgbRed;
            }
        }
        return bitmap;
    }

    std::vector<WindowFacts> windows;  // the top-most first
    std::map<WindowId, ScreenRect> rects;
    std::vector<std::string> events;
    std::vector<ClippedArea> grabbed;
    bool failGrab = false;

private:
    long m_width;
    long m_height;
};

}  // namespace capture_fixtures
