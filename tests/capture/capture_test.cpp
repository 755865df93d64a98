// The capture's logic without an X server: which windows are listed, how a window is clipped to
// the screen, and what a capture copies, raises and restores (through a fake window source).
#include <gtest/gtest.h>

#include <string>

#include "acquisition/capture.h"
#include "capture/fake_window_source.h"
#include "support/colours.h"

namespace {

using capture_fixtures::FakeWindowSource;
using capture_fixtures::ScreenColour;
using fixtures::SameRgb;
using namespace lm::capture;

// Builds facts that pass every listing rule checked below (visible, not minimised, 100 x 80, with
// the given title), so each test varies only what it is about.
WindowFacts Listed(WindowId id, const std::string& title) { return {id, true, false, 100, 80, title}; }

TEST(CaptureWindowList, KeepsOnlyVisibleTitledWindowsWithAUsableClientArea)
{
    struct Case {
        const char* what;
        WindowFacts window;
        bool listed;
    };
    // Each case lists one window alone, so the expected count is 1 or 0. The 4 and 5 pixel cases
    // put the smallest accepted client area at 5 x 5: a side of 4 in either direction is refused.
    const Case cases[] = {
        {"an ordinary window", {1, true, false, 100, 80, "Editor"}, true},
        {"a hidden window", {2, false, false, 100, 80, "Hidden"}, false},
        {"a minimised window", {3, true, true, 100, 80, "Minimised"}, false},
        {"a client area 4 pixels wide", {4, true, false, 4, 80, "Narrow"}, false},
        {"a client area 4 pixels tall", {5, true, false, 80, 4, "Flat"}, false},
        {"a client area of 5 x 5", {6, true, false, 5, 5, "Small"}, true},
        {"an empty title", {7, true, false, 100, 80, ""}, false},
    };
    for (const Case& c : cases) {
        const std::vector<CaptureWindow> listed = CollectWindows({c.window});
        EXPECT_EQ(listed.size(), c.listed ? 1u : 0u) << c.what;
        if (c.listed && !listed.empty()) {
            EXPECT_EQ(listed[0].id, c.window.id) << c.what;
            EXPECT_EQ(listed[0].title, c.window.title) << c.what;
        }
    }
}

TEST(CaptureWindowList, ListsTheFirst254QualifyingWindowsInStackingOrder)
{
    std::vector<WindowFacts> windows;
    for (WindowId id = 1; id <= 300; id++) {
        WindowFacts window = Listed(id, "Window " + std::to_string(id));
        window.minimised = id % 10 == 0;  // every tenth one does not count
        windows.push_back(window);
    }
    const std::vector<CaptureWindow> listed = CollectWindows(windows);
    ASSERT_EQ(listed.size(), kMaxWindows);
    // Ids 1 to 9 qualify and 10 is minimised, so the tenth listed window (index 9) is id 11: the
    // listing keeps the input order and only skips.
    EXPECT_EQ(listed.front().id, 1u);
    EXPECT_EQ(listed[8].id, 9u);
    EXPECT_EQ(listed[9].id, 11u);
    // 254 listed windows take 282 places of the order, 28 of them minimised.
    EXPECT_EQ(listed.back().id, 282u);
}

TEST(CaptureWindowList, CutsLongTitlesAtWholeCharacters)
{
    std::string accents;
    for (int i = 0; i < 300; i++) accents += "\xC3\xA9";  // U+00E9, two bytes each
    const std::vector<CaptureWindow> listed =
        CollectWindows({Listed(1, std::string(300, 'a')), Listed(2, accents), Listed(3, std::string(260, 'b'))});
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].title, std::string(260, 'a'));
    // The title keeps exactly kMaxTitleChars characters of two bytes each, so the cut counts
    // characters rather than bytes.
    EXPECT_EQ(listed[1].title.size(), 2 * kMaxTitleChars);
    EXPECT_EQ(listed[1].title.substr(0, 4), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(listed[2].title, std::string(260, 'b'));
}

TEST(CaptureWindowList, ChoicesStartWithTheDesktop)
{
    FakeWindowSource source(640, 480);
    // With no windows at all the choices still hold one entry, the desktop.
    EXPECT_EQ(CaptureChoices(source).size(), 1u);

    const WindowId top = source.AddWindow("Top", {10, 10, 100, 100});
    // Pushed into the facts directly with id 7 and minimised set, so the source holds it but the
    // choices must leave it out.
    source.windows.push_back({7, true, true, 100, 100, "Minimised"});
    const WindowId below = source.AddWindow("Below", {20, 20, 100, 100});
    const std::vector<CaptureWindow> choices = CaptureChoices(source);
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].id, FakeWindowSource::kDesktop);
    EXPECT_EQ(choices[0].title, "Desktop");
    // After the desktop, qualifying windows follow in the order the source holds them.
    EXPECT_EQ(choices[1].id, top);
    EXPECT_EQ(choices[2].id, below);
}

TEST(CaptureClip, ClipsToTheScreenAndKeepsTheOffsetOfWhatWasCut)
{
    struct Case {
        const char* what;
        ScreenRect window;
        bool onScreen;
        ClippedArea area;  // screen x, y, width, height, source x, y
    };
    // Worked example for the second case: the window covers x -30 to 169, so 170 columns remain
    // from screen x 0 and the window's first 30 columns are cut, giving source x 30. Past the
    // right edge, 600 + 100 on a 640 screen leaves 40 columns; past the bottom, 400 + 200 on 480
    // leaves 80 rows.
    const Case cases[] = {
        {"inside", {100, 50, 200, 150}, true, {100, 50, 200, 150, 0, 0}},
        {"30 pixels off the left edge", {-30, 40, 200, 100}, true, {0, 40, 170, 100, 30, 0}},
        {"off the top edge", {10, -25, 50, 60}, true, {10, 0, 50, 35, 0, 25}},
        {"past the right and bottom edges", {600, 400, 100, 200}, true, {600, 400, 40, 80, 0, 0}},
        {"larger than the screen on every side", {-5, -7, 700, 500}, true, {0, 0, 640, 480, 5, 7}},
        {"one pixel left on the screen", {-99, 0, 100, 10}, true, {0, 0, 1, 10, 99, 0}},
        {"wholly off the left edge", {-100, 0, 100, 10}, false, {}},
        {"wholly below the screen", {0, 480, 100, 10}, false, {}},
        {"of zero width", {10, 10, 0, 10}, false, {}},
        {"of negative height", {10, 10, 10, -3}, false, {}},
    };
    for (const Case& c : cases) {
        const std::optional<ClippedArea> area = ClipToScreen(c.window, 640, 480);
        // ASSERT ends the test at the first case whose presence disagrees, before the area is
        // read.
        ASSERT_EQ(area.has_value(), c.onScreen) << c.what;
        if (!area) continue;
        EXPECT_EQ(area->screenX, c.area.screenX) << c.what;
        EXPECT_EQ(area->screenY, c.area.screenY) << c.what;
        EXPECT_EQ(area->width, c.area.width) << c.what;
        EXPECT_EQ(area->height, c.area.height) << c.what;
        EXPECT_EQ(area->sourceX, c.area.sourceX) << c.what;
        EXPECT_EQ(area->sourceY, c.area.sourceY) << c.what;
    }
}

// The picture's top-left pixel is the screen's pixel at (screenX, screenY): row height - 1 holds it.
void ExpectShowsScreenFrom(LmImage& image, long screenX, long screenY)
{
    const long height = image.GetHeight();
    const long width = image.GetWidth();
    EXPECT_TRUE(SameRgb(image.GetPixelColor(0, height - 1), ScreenColour(screenX, screenY)));
    // The opposite corner, column width - 1 of row 0, must be the screen pixel width - 1 and
    // height - 1 further on, which rules out any shift or scaling between the two corners.
    EXPECT_TRUE(SameRgb(image.GetPixelColor(width - 1, 0), ScreenColour(screenX + width - 1, screenY + height - 1)));
}

TEST(CaptureWindowImage, CopiesTheVisiblePartOfARaisedWindowAndRestoresTheStacking)
{
    FakeWindowSource source(640, 480);
    // At x -30 on a 640 x 480 screen the visible part is 170 x 100 starting at screen (0, 40), as
    // the clipping cases work out.
    const WindowId window = source.AddWindow("Half out", {-30, 40, 200, 100});
    LmImage image;
    std::string error;
    ASSERT_EQ(CaptureWindowImage(source, window, image, error), CaptureOutcome::Captured) << error;
    EXPECT_EQ(image.GetWidth(), 170u);
    EXPECT_EQ(image.GetHeight(), 100u);
    EXPECT_EQ(image.GetBpp(), 24);
    ExpectShowsScreenFrom(image, 0, 40);
    // The window is raised before the grab and the stacking restored after it, in that order and
    // once each.
    const std::vector<std::string> expected{"raise " + std::to_string(window), "grab", "restore"};
    EXPECT_EQ(source.events, expected);
}

TEST(CaptureWindowImage, TheDesktopIsTheWholeScreenWithoutRaisingAnything)
{
    FakeWindowSource source(320, 200);
    source.AddWindow("Some window", {10, 10, 50, 50});
    LmImage image;
    std::string error;
    ASSERT_EQ(CaptureWindowImage(source, FakeWindowSource::kDesktop, image, error), CaptureOutcome::Captured);
    EXPECT_EQ(image.GetWidth(), 320u);
    EXPECT_EQ(image.GetHeight(), 200u);
    ExpectShowsScreenFrom(image, 0, 0);
    // Only a grab: the desktop is never raised, so nothing needs restoring.
    EXPECT_EQ(source.events, std::vector<std::string>{"grab"});
}

TEST(CaptureWindowImage, FailuresLeaveTheImageAsItWas)
{
    LmImage image;
    // A valid 3 x 2 image made beforehand lets the last checks show that no failing call replaced
    // or resized it.
    image.Create(3, 2, 24);
    std::string error;

    FakeWindowSource source(320, 200);
    const WindowId gone = source.AddWindow("Closed", {10, 10, 50, 50});
    source.rects.erase(gone);  // closed after the list was made
    EXPECT_EQ(CaptureWindowImage(source, gone, image, error), CaptureOutcome::Failed);
    EXPECT_EQ(error, "The window to capture no longer exists");
    EXPECT_TRUE(source.events.empty());

    // At x 400 on a 320-wide screen no pixel is visible: OffScreen is reported and again nothing
    // is raised, so clipping is decided before raising.
    const WindowId away = source.AddWindow("Away", {400, 10, 50, 50});
    EXPECT_EQ(CaptureWindowImage(source, away, image, error), CaptureOutcome::OffScreen);
    EXPECT_TRUE(source.events.empty());

    const WindowId window = source.AddWindow("Unreadable", {10, 10, 50, 50});
    // failGrab makes the grab itself fail after the window was raised; restore must still be the
    // last event, so the stacking is not left changed.
    source.failGrab = true;
    // Cleared so the message checked below can only come from this call.
    error.clear();
    EXPECT_EQ(CaptureWindowImage(source, window, image, error), CaptureOutcome::Failed);
    EXPECT_EQ(error, "The screen could not be read");
    EXPECT_EQ(source.events.back(), "restore");

    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
}

}  // namespace
