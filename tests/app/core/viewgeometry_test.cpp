// Zoom steps and their limits, the zoom that fits a room, centring, scroll places kept across
// zooms, view-to-image mapping, child frame fitting, the print rectangle and the saved window
// placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/core/viewgeometry.h"

using namespace lumora;

namespace {

// left, top, width, height: the tables read as rectangles do.
struct Box {
    // Defaulting == lets EXPECT_EQ compare whole boxes and print which row failed.
    LONG x, y, width, height;
    RECT Rect() const { return RECT{x, y, x + width, y + height}; }
    bool operator==(const Box&) const = default;
};

// The inverse of Rect, so results from the code under test can be compared as tables.
Box BoxOf(const RECT& r) { return Box{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

// 0.125 zooms out to 0.0625 here, but the next test shows the zoom-out command is disabled at
// 0.125, so that step is never taken from the menu.
TEST(ViewGeometry, ZoomStepsUpAndDown)
{
    const struct {
        float from, in, out;
    } cases[] = {
        {0.125f, 0.25f, 0.0625f}, {0.25f, 0.5f, 0.125f}, {0.5f, 0.75f, 0.25f}, {0.75f, 1.0f, 0.5f},
        {1.0f, 1.5f, 0.75f},      {1.5f, 2.0f, 1.0f},    {2.0f, 4.0f, 1.5f},   {4.0f, 8.0f, 2.0f},
        {8.0f, 16.0f, 4.0f},      {16.0f, 16.0f, 8.0f},  // 16 stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(ZoomedIn(c.from), c.in);
        EXPECT_EQ(ZoomedOut(c.from), c.out);
    }
}

TEST(ViewGeometry, ZoomSequencesStopAtTheLimits)
{
    // Pressing the command for as long as it stays enabled, from 1:1 each way.
    std::vector<float> up;
    // Each loop stops when the Can function turns false: upward after 16, downward after 0.125.
    for (float z = 1.0f; CanZoomIn(z, false);) up.push_back(z = ZoomedIn(z));
    EXPECT_EQ(up, (std::vector<float>{1.5f, 2.0f, 4.0f, 8.0f, 16.0f}));
    std::vector<float> down;
    for (float z = 1.0f; CanZoomOut(z, false);) down.push_back(z = ZoomedOut(z));
    EXPECT_EQ(down, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.125f}));
    // Among these two zooms only 1:1 disables the normal-size command, since it would change
    // nothing.
    EXPECT_FALSE(CanZoomNormal(1.0f, false));
    EXPECT_TRUE(CanZoomNormal(0.125f, false));
}

TEST(ViewGeometry, ZoomCommandsAreDisabledInStretchMode)
{
    // Stretch mode disables all three commands whatever the zoom.
    for (float z : {0.125f, 1.0f, 2.0f}) {
        EXPECT_FALSE(CanZoomIn(z, true));
        EXPECT_FALSE(CanZoomOut(z, true));
        EXPECT_FALSE(CanZoomNormal(z, true));
    }
}

TEST(ViewGeometry, ScaledSizeTruncates)
{
    // 7 × 0.75 = 5.25 and 3 × 0.75 = 2.25 are truncated to 5 and 2.
    const SIZE s = ScaledSize(7, 3, 0.75f);
    EXPECT_EQ(s.cx, 5);
    EXPECT_EQ(s.cy, 2);
    // 30000 × 16 = 480000 must survive in SIZE's long fields.
    const SIZE big = ScaledSize(30000, 20000, 16.0f);
    EXPECT_EQ(big.cx, 480000);
    EXPECT_EQ(big.cy, 320000);
}

TEST(ViewGeometry, ScrollPlaceIsKept)
{
    const struct {
        const char* name;
        long newSize, oldSize, oldPos, client, expected;
    } cases[] = {
        {"doubled", 2000, 1000, 400, 300, 800},
        {"halved", 500, 1000, 400, 300, 200},
        {"fits the client", 300, 1000, 400, 300, 0},
        {"no old size", 2000, 0, 0, 300, 0},
        {"no 32-bit overflow", 480000, 30000, 29000, 1000, 464000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old place is scaled by newSize / oldSize: 400 × 2000 / 1000 = 800. When the new size
        // fits the client the place is 0, and a zero old size gives 0 without dividing. 29000 ×
        // 480000 exceeds 32 bits before dividing by 30000 gives 464000.
        EXPECT_EQ(KeptScrollPosition(c.newSize, c.oldSize, c.oldPos, c.client), c.expected);
    }
}

TEST(ViewGeometry, ZoomingWhileScrolledKeepsTheTopLeftPixel)
{
    // A 1000 x 800 image in a 300 x 200 view scrolled to the middle, zoomed 1 -> 2.
    const SIZE before = ScaledSize(1000, 800, 1.0f);
    const SIZE after = ScaledSize(1000, 800, 2.0f);
    ViewMapping m;
    m.zoom = 1.0f;
    m.scrollX = 350;
    m.scrollY = 300;
    const POINT topLeft = m.ToImage(0, 0);
    m.zoom = 2.0f;
    // At 2x the width becomes 2000, so 350 scales to 700. The image x at the left edge stays 350 /
    // 1 = 700 / 2 = 350.
    m.scrollX = KeptScrollPosition(after.cx, before.cx, 350, 300);
    m.scrollY = KeptScrollPosition(after.cy, before.cy, 300, 200);
    EXPECT_EQ(m.ToImage(0, 0).x, topLeft.x);
    EXPECT_EQ(m.ToImage(0, 0).y, topLeft.y);
}

TEST(ViewGeometry, AnchoredScrollKeepsThePointUnderThePointer)
{
    const struct {
        const char* name;
        long viewPosition, oldScroll;
        float oldZoom, newZoom;
        long expected;
    } cases[] = {
        {"doubled from the top", 100, 0, 1.0f, 2.0f, 100},
        {"scrolled, 1 to 1.5", 100, 50, 1.0f, 1.5f, 125},
        {"2 to 1.5", 300, 600, 2.0f, 1.5f, 375},
        {"zoomed out past the top stops at 0", 10, 0, 2.0f, 1.0f, 0},
        {"no 32-bit overflow", 500, 2000000, 8.0f, 16.0f, 4000500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is (viewPosition + oldScroll) × newZoom / oldZoom − viewPosition. For example
        // (100 + 50) × 1.5 − 100 = 125, and (10 + 0) × 0.5 − 10 = −5 is clamped to 0.
        EXPECT_EQ(AnchoredScrollPosition(c.viewPosition, c.oldScroll, c.oldZoom, c.newZoom), c.expected);
    }
    // Every zoom step up and down leaves the pixel under the pointer under it, within a pixel on
    // screen (many image pixels at the smallest zooms).
    for (float zoom = kMinZoom; zoom < kMaxZoom; zoom = ZoomedIn(zoom)) {
        // Steps from every zoom in the table both ways, starting scrolled to 5000 with the pointer
        // at x 237.
        for (const float next : {ZoomedIn(zoom), ZoomedOut(zoom)}) {
            SCOPED_TRACE(zoom);
            ViewMapping m;
            m.zoom = zoom;
            m.scrollX = 5000;
            const POINT before = m.ToImage(237, 0);
            m.scrollX = AnchoredScrollPosition(237, 5000, zoom, next);
            m.zoom = next;
            // At 0.125 a screen pixel spans 8 image pixels, so the allowance grows to 9.
            EXPECT_LE(std::abs(m.ToImage(237, 0).x - before.x), 1 + 1 / std::min(zoom, next));
        }
    }
}

TEST(ViewGeometry, MappingZoomedAndScrolled)
{
    const struct {
        const char* name;
        float zoom;
        long scroll, x, expected;
    } cases[] = {
        {"1:1", 1.0f, 0, 37, 37},
        {"16x", 16.0f, 0, 37, 2},
        {"16x scrolled", 16.0f, 32, 37, 4},
        {"0.75", 0.75f, 0, 4, 5},
        {"0.125", 0.125f, 10, 5, 120},
        {"left of the view truncates toward zero", 4.0f, 0, -3, 0},
        {"far left", 4.0f, 0, -9, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewMapping m;
        m.zoom = c.zoom;
        m.scrollX = c.scroll;
        m.scrollY = c.scroll;
        // ToImage gives (view + scroll) / zoom truncated toward zero. For example (37 + 32) / 16 =
        // 4.3 gives 4, and (5 + 10) / 0.125 = 120.
        EXPECT_EQ(m.ToImage(c.x, c.x).x, c.expected);
        EXPECT_EQ(m.ToImage(c.x, c.x).y, c.expected);
    }
}

TEST(ViewGeometry, MappingStretchedIgnoresZoomAndScroll)
{
    ViewMapping m;
    m.zoom = 4.0f;
    m.scrollX = 50;
    m.stretch = true;
    m.imageWidth = 300;
    m.imageHeight = 100;
    m.clientWidth = 600;
    m.clientHeight = 400;
    // Stretched mapping scales by the image-to-client ratio: 599 × 300 / 600 = 299.5 gives 299,
    // and 399 × 100 / 400 = 99.75 gives 99.
    EXPECT_EQ(m.ToImage(599, 399).x, 299);
    EXPECT_EQ(m.ToImage(599, 399).y, 99);
    // The reverse direction: 150 × 600 / 300 = 300 and 50 × 400 / 100 = 200.
    EXPECT_EQ(m.ToView(150, 50).x, 300);
    EXPECT_EQ(m.ToView(150, 50).y, 200);
    m.clientWidth = 0;  // a view not laid out yet
    // A zero client width gives 0 instead of dividing by zero.
    EXPECT_EQ(m.ToImage(10, 10).x, 0);
}

TEST(ViewGeometry, FrameFitsImageOrArea)
{
    const struct {
        const char* name;
        long scaled, area, position, border, expected;
    } cases[] = {
        {"10 px at 16x in a large window", 160, 1000, 0, 8, 172},
        {"limited by the area", 5000, 1000, 100, 8, 900},
        {"exactly the room", 888, 1000, 100, 0, 892},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In these rows the frame is scaled + border + 4 (160 + 8 + 4 = 172, 888 + 0 + 4 = 892),
        // unless the room left, area − position (1000 − 100 = 900), is smaller.
        EXPECT_EQ(FittedFrameExtent(c.scaled, c.area, c.position, c.border), c.expected);
    }
}

TEST(ViewGeometry, FitZoomKeepsProportionsInsideTheRoom)
{
    const struct {
        const char* name;
        long width, height, roomWidth, roomHeight;
        float zoom;
    } cases[] = {
        {"wide image, width decides", 1600, 400, 800, 600, 0.5f},
        {"tall image, height decides", 300, 1200, 800, 600, 0.5f},
        {"small image grows", 100, 50, 800, 600, 8.0f},
        {"tiny image stops at the largest zoom", 10, 10, 800, 600, kMaxZoom},
        {"exactly the room", 800, 600, 800, 600, 1.0f},
        {"empty image", 0, 0, 800, 600, 1.0f},
        {"no room", 100, 100, 0, 600, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The zoom is the smaller of roomWidth / width and roomHeight / height, capped at
        // kMaxZoom. For example, 800 / 1600 = 0.5 beats 600 / 400 = 1.5, and 10 x 10 would get 80
        // but stops at 16. An empty image or no room gives 1.
        EXPECT_FLOAT_EQ(FitZoom(c.width, c.height, c.roomWidth, c.roomHeight), c.zoom);
    }
    // Awkward ratios: the scaled image never passes the room and touches it on the tighter axis.
    for (const long width : {1L, 3L, 7L, 333L, 1000L, 1023L, 4000L, 6000L, 100003L}) {
        for (const long height : {1L, 9L, 301L, 768L, 4000L, 99991L}) {
            for (const auto& [roomWidth, roomHeight] : {std::pair{1276L, 877L}, std::pair{641L, 479L}}) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << " in " << roomWidth << " x " << roomHeight);
                const float zoom = FitZoom(width, height, roomWidth, roomHeight);
                const SIZE scaled = ScaledSize(width, height, zoom);
                EXPECT_LE(scaled.cx, roomWidth);
                EXPECT_LE(scaled.cy, roomHeight);
                if (zoom < kMaxZoom) {
                    // Touching the room is checked only below the cap, since a capped zoom leaves
                    // space by design.
                    EXPECT_TRUE(scaled.cx >= roomWidth - 1 || scaled.cy >= roomHeight - 1);
                }
                const double ratio = static_cast<double>(width) / static_cast<double>(height);
                // Below about 100 pixels a side, truncation alone can move the ratio by more than
                // 2%, so small results skip this check.
                if (scaled.cx > 100 && scaled.cy > 100) {
                    EXPECT_NEAR(static_cast<double>(scaled.cx) / scaled.cy, ratio, ratio * 0.02);
                }
            }
        }
    }
}

TEST(ViewGeometry, CentredOffset)
{
    // (1000 − 200) / 2 = 400, and (1000 − 201) / 2 = 399.5 is truncated to 399.
    EXPECT_EQ(CentredOffset(200, 1000), 400);
    EXPECT_EQ(CentredOffset(201, 1000), 399);  // half a pixel left over goes after the image
    EXPECT_EQ(CentredOffset(1000, 1000), 0);
    EXPECT_EQ(CentredOffset(5000, 1000), 0);  // scrolled, not centred
}

TEST(ViewGeometry, PrintRectangle)
{
    // A4 at 600 dpi: 4961 x 7016 printer pixels; the image keeps 100 pixels of margin each side.
    const PrintPage a4{4961, 7016, 600, 600};
    const struct {
        const char* name;
        PrintedImage image;
        PrintPage page;
        Box expected;
    } cases[] = {
        {"300x150 at 100 dpi on 600 dpi", {300, 150, 100, 100}, a4, {100, 100, 1800, 900}},
        {"integer division", {100, 100, 72, 72}, {3000, 3000, 300, 300}, {100, 100, 416, 416}},
        {"zero resolution taken as 1", {2, 2, 0, 0}, {3000, 3000, 300, 300}, {100, 100, 600, 600}},
        {"exactly the room keeps its size", {300, 150, 100, 100}, {2000, 1100, 600, 600}, {100, 100, 1800, 900}},
        // 800 x 600 at 96 dpi is 5000 x 3750 printer pixels, wider than A4's 4761 of room.
        {"800x600 at 96 dpi on A4 scaled to its width", {800, 600, 96, 96}, a4, {100, 100, 4761, 3570}},
        {"tall image scaled to the height", {600, 3000, 100, 100}, a4, {100, 100, 1363, 6816}},
        {"too wide and too tall: the tighter axis", {20000, 20000, 72, 72}, a4, {100, 100, 4761, 4761}},
        {"one pixel too wide", {4762, 10, 600, 600}, a4, {100, 100, 4761, 9}},
        {"non-square printer pixels", {800, 600, 96, 96}, {4961, 3508, 600, 300}, {100, 100, 4761, 1785}},
        {"empty image", {0, 0, 96, 96}, a4, {100, 100, 0, 0}},
        {"page smaller than its margins", {10, 10, 100, 100}, {150, 150, 100, 100}, {100, 100, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each side in printer pixels is pixels × page dpi / image dpi: 300 × 600 / 100 = 1800,
        // and 100 × 300 / 72 = 416.7 truncates to 416. When that passes the room (page minus 100
        // each side, 4761 wide on A4), both sides shrink by the tighter axis, for example 3750 ×
        // 4761 / 5000 = 3570. A page smaller than its margins still gets a 1 x 1 rectangle.
        EXPECT_EQ(BoxOf(PrintRectangle(c.image, c.page)), c.expected);
    }
}

TEST(ViewGeometry, PrintRectangleScaledDownKeepsProportionsAndRoom)
{
    const PrintPage page{4961, 7016, 600, 600};
    for (const long width : {1L, 7L, 640L, 800L, 1024L, 4000L, 6000L, 30000L}) {
        for (const long height : {1L, 9L, 480L, 600L, 3000L, 4000L, 45000L}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            const RECT r = PrintRectangle({width, height, 72, 72}, page);
            const double printedWidth = r.right - r.left, printedHeight = r.bottom - r.top;
            // Right and bottom must stay inside the far margins; left and top start at the margin
            // as in the table above.
            EXPECT_LE(r.right, page.width - kPrintMargin);
            EXPECT_LE(r.bottom, page.height - kPrintMargin);
            // Truncating the physical size and then the scaled side moves the shorter side by
            // less than two printer pixels.
            const double ratio = static_cast<double>(width) / static_cast<double>(height);
            if (ratio >= 1) EXPECT_NEAR(printedWidth / ratio, printedHeight, 2.0);
            else EXPECT_NEAR(printedHeight * ratio, printedWidth, 2.0);
        }
    }
}

TEST(ViewGeometry, PlacementClamping)
{
    const struct {
        const char* name;
        Box window, expected;
    } cases[] = {
        {"off the right edge", {5000, 50, 800, 600}, {924, 50, 800, 600}},
        {"off the bottom edge", {10, 900, 800, 600}, {10, 668, 800, 600}},
        {"on screen", {10, 20, 800, 600}, {10, 20, 800, 600}},
        {"negative stays", {-30, -5, 800, 600}, {-30, -5, 800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On a 1024 x 768 screen, left is held at most at 1024 − 100 = 924 and top at 768 − 100 =
        // 668. Negative positions are left alone.
        EXPECT_EQ(BoxOf(ClampedPlacement(c.window.Rect(), 1024, 768)), c.expected);
    }
}

TEST(ViewGeometry, PlacementRestoredOnlyWhenComplete)
{
    // The saved left, top, right and bottom.
    const struct {
        const char* name;
        RECT saved;
        bool restorable;
    } cases[] = {
        {"all set", {10, 20, 850, 650}, true},
        {"left 0", {0, 20, 850, 650}, false},
        {"defaults", {0, 0, 850, 650}, false},
        {"inside out", {900, 20, 850, 650}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A zero left edge, whether alone or with a zero top, refuses the saved place, and so does
        // a left edge past the right.
        EXPECT_EQ(IsRestorablePlacement(c.saved), c.restorable);
    }
}
