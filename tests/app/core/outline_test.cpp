// The selection outline: Shift-rectangles and free-hand outlines turned into library
// selections, the point limit, rotating and moving a rectangle, and the marching-ants dash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "app/core/outline.h"
#include "lmimage.h"

using namespace lumora;

namespace {

// Stands in for the buffer a drag fills: the Extend functions write into points and update count
// in place, and the free-hand test reads points[kFreeHandLimit], so the capacity reaches at least
// one slot past that limit.
struct Outline {
    POINT points[kOutlineCapacity] = {};
    int count = 0;
};

// Selects the outline in a fresh 24-bit image of the given size the way a released drag does.
bool SelectOutline(LmImage& image, Outline& outline, bool isRectangle)
{
    // The image height flips rows: the tests find outline y at image row height - 1 - y, so y 10
    // in a 60-row image is row 49. A free-hand outline comes back from this call with its closing
    // point added to it.
    std::vector<POINT> polygon =
        ClosedSelectionPolygon(outline.points, outline.count, isRectangle, image.GetHeight());
    // Fewer than three points give an empty polygon, and returning here leaves any earlier
    // selection in place.
    if (polygon.empty()) return false;
    // Clearing first makes the polygon replace the selection instead of adding to it.
    image.SelectionClear();
    return image.SelectionAddPolygon(polygon.data(), static_cast<long>(polygon.size()));
}

// A pixel position that compares and prints.
struct Point {
    LONG x, y;
    bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << '(' << p.x << ", " << p.y << ')'; }

// Whether two pixels are the same or 8-connected neighbours.
bool Touching(const Point& a, const Point& b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

}  // namespace


TEST(Outline, ShiftDragMakesRectangleSelection)
{
    Outline o;
    for (const POINT p : {POINT{10, 10}, POINT{30, 20}, POINT{50, 30}}) {
        // Each call spans the rectangle from the first point to the latest one, so the middle
        // point (30, 20) leaves no trace.
        ExtendRectangleOutline(o.points, o.count, p);
    }
    ASSERT_EQ(o.count, 5);
    const std::vector<std::pair<int, int>> expected{{10, 10}, {50, 10}, {50, 30}, {10, 30}, {10, 10}};
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(o.points[i].x, expected[i].first);
        ASSERT_EQ(o.points[i].y, expected[i].second);
    }

    LmImage image(100, 60, 24);
    ASSERT_TRUE(SelectOutline(image, o, true));
    ASSERT_EQ(o.count, 5);  // a rectangle is closed already
    const long h = 60;
    RECT box;  // may be a pixel larger than the selected area, never smaller
    image.SelectionGetBox(box);
    // Rows count from the bottom, so y 30 becomes row 29 and y 10 becomes row 49, which makes
    // bottom the lower row of the box.
    ASSERT_TRUE(box.bottom <= h - 31 && box.top >= h - 10 && box.left <= 10 && box.right >= 51);
    for (long row = 0; row < h; row++) {
        // Rows 29 to 49 inclusive: both horizontal edges of the drag are part of the selection.
        const bool expectRow = row >= h - 31 && row <= h - 11;
        ASSERT_EQ(image.SelectionIsInside(30, row), expectRow);
    }
    ASSERT_TRUE(image.SelectionIsInside(10, h - 11));
    ASSERT_TRUE(image.SelectionIsInside(50, h - 31));
    // Columns 9 and 51 fall outside while 10 and 50 are inside, so both vertical edges are
    // inclusive too.
    ASSERT_FALSE(image.SelectionIsInside(9, h - 20));
    ASSERT_FALSE(image.SelectionIsInside(51, h - 20));
}

TEST(Outline, ThreeFreeHandPointsSelectClosedTriangle)
{
    Outline o;
    for (const POINT p : {POINT{10, 10}, POINT{40, 10}, POINT{10, 40}}) {
        ExtendFreeHandOutline(o.points, o.count, p);
    }
    LmImage image(64, 64, 8);
    ASSERT_TRUE(SelectOutline(image, o, false));
    // Closing a free-hand outline writes its first point after the last one, so count grows from 3
    // to 4.
    ASSERT_EQ(o.count, 4);
    ASSERT_EQ(o.points[3].x, 10);
    ASSERT_EQ(o.points[3].y, 10);
    const long h = 64;
    ASSERT_TRUE(image.SelectionIsInside(15, h - 1 - 15));  // inside the triangle
    ASSERT_TRUE(image.SelectionIsInside(25, h - 1 - 24));  // on the closing side's inner part
    ASSERT_FALSE(image.SelectionIsInside(35, h - 1 - 35)); // beyond the long side
    ASSERT_FALSE(image.SelectionIsInside(5, h - 1 - 5));
}

TEST(Outline, FewerThanThreePointsSelectNothing)
{
    Outline o;
    ExtendFreeHandOutline(o.points, o.count, POINT{1, 1});
    ExtendFreeHandOutline(o.points, o.count, POINT{5, 5});
    // Two points enclose no area: the polygon is empty and the outline is not closed, so count
    // stays 2.
    ASSERT_TRUE(ClosedSelectionPolygon(o.points, o.count, false, 10).empty());
    ASSERT_EQ(o.count, 2);
}

TEST(Outline, FreeHandStopsGrowingAtTheLimit)
{
    Outline o;
    // 9000 points run x through 0..49 and y through 0..179, far more than the limit, yet the
    // points past it do not raise count.
    for (int i = 0; i < 9000; i++) ExtendFreeHandOutline(o.points, o.count, POINT{i % 50, i / 50});
    ASSERT_EQ(o.count, kFreeHandLimit);
    ASSERT_EQ(o.points[kFreeHandLimit].x, 8999 % 50);  // the spare slot keeps the latest point
    ASSERT_EQ(o.points[kFreeHandLimit].y, 8999 / 50);

    LmImage image(60, 200, 24);
    std::vector<POINT> polygon = ClosedSelectionPolygon(o.points, o.count, false, 200);
    // The limit's points plus the first one repeated to close the polygon.
    ASSERT_EQ(static_cast<int>(polygon.size()), kFreeHandLimit + 1);
    ASSERT_EQ(polygon.back().x, polygon.front().x);
    ASSERT_EQ(polygon.back().y, polygon.front().y);
    ASSERT_TRUE(image.SelectionAddPolygon(polygon.data(), static_cast<long>(polygon.size())));
}

TEST(Outline, RotationTurnsAboutTheIntegerCentre)
{
    Outline o;
    ExtendRectangleOutline(o.points, o.count, POINT{10, 10});
    ExtendRectangleOutline(o.points, o.count, POINT{51, 31});  // centre (30, 20) in integers
    OutlineRotation rotation;
    rotation.Begin(o.points, 60.0, 20.0);  // pointer straight right of the centre
    rotation.TurnTo(30.0, 50.0, o.points);  // a quarter turn (y grows downwards)
    // (10, 10) is (-20, -10) from the centre and lands at (10, -20) from it.
    ASSERT_TRUE(std::abs(o.points[0].x - 40) <= 1);
    ASSERT_TRUE(std::abs(o.points[0].y - 0) <= 1);
    // The fifth point keeps matching the first, so the rotated outline stays closed.
    ASSERT_EQ(o.points[4].x, o.points[0].x);
    ASSERT_EQ(o.points[4].y, o.points[0].y);
    // Integer average of the four corners; a turn about the centre must leave it within a pixel of
    // (30, 20).
    const long cx = (o.points[0].x + o.points[1].x + o.points[2].x + o.points[3].x) / 4;
    const long cy = (o.points[0].y + o.points[1].y + o.points[2].y + o.points[3].y) / 4;
    ASSERT_TRUE(std::abs(cx - 30) <= 1 && std::abs(cy - 20) <= 1);
}

TEST(Outline, ManySmallTurnsMatchOneLargeTurn)
{
    Outline once, steps;
    for (Outline* o : {&once, &steps}) {
        ExtendRectangleOutline(o->points, o->count, POINT{100, 100});
        ExtendRectangleOutline(o->points, o->count, POINT{300, 160});
    }
    const double cx = 200, cy = 130;
    OutlineRotation a, b;
    a.Begin(once.points, cx + 50, cy);
    // The pointer moves on a circle of radius 50 about the exact centre (200, 130), so its angle
    // is the turn: 1 radian at once here, or 100 steps of 0.01 radians below.
    a.TurnTo(cx + 50 * std::cos(1.0), cy + 50 * std::sin(1.0), once.points);
    b.Begin(steps.points, cx + 50, cy);
    for (int i = 1; i <= 100; i++) {
        b.TurnTo(cx + 50 * std::cos(i * 0.01), cy + 50 * std::sin(i * 0.01), steps.points);
    }
    // Rounding the corners to whole pixels and turning them again at each of the 100 steps could
    // drift far past one pixel, so this check demands that the result depend only on the total
    // angle.
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(std::abs(once.points[i].x - steps.points[i].x) <= 1);
        ASSERT_TRUE(std::abs(once.points[i].y - steps.points[i].y) <= 1);
    }
}

TEST(Outline, MoveShiftsEveryPoint)
{
    Outline o;
    ExtendRectangleOutline(o.points, o.count, POINT{10, 10});
    ExtendRectangleOutline(o.points, o.count, POINT{50, 30});
    MoveOutline(o.points, o.count, -15, 7);
    // (10, 10) moved by (-15, 7) is (-5, 17): points may go negative and are not clamped.
    ASSERT_EQ(o.points[0].x, -5);
    ASSERT_EQ(o.points[0].y, 17);
    ASSERT_EQ(o.points[2].x, 35);
    ASSERT_EQ(o.points[2].y, 37);
}

TEST(Outline, StepLineLeavesOutTheEndPoint)
{
    const struct {
        const char* name;
        Point a, b;
    } cases[] = {
        {"right", {0, 0}, {8, 0}},
        {"left", {8, 3}, {0, 3}},
        {"steep up", {2, 10}, {5, -7}},
        {"shallow down-left", {20, 1}, {-3, 6}},
        {"diagonal", {0, 0}, {-6, -6}},
        {"a single point", {4, 4}, {4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> visited;
        StepLine(POINT{c.a.x, c.a.y}, POINT{c.b.x, c.b.y}, [&](long x, long y) { visited.push_back({LONG(x), LONG(y)}); });
        // One pixel per step along the longer axis: steep up from (2, 10) to (5, -7) is 17 pixels,
        // and the end point itself is not visited.
        const LONG steps = std::max(std::abs(c.b.x - c.a.x), std::abs(c.b.y - c.a.y));
        ASSERT_EQ(static_cast<LONG>(visited.size()), steps);
        if (steps == 0) continue;
        EXPECT_EQ(visited.front(), c.a);
        Point previous = c.a;
        for (std::size_t i = 1; i < visited.size(); i++) {
            EXPECT_TRUE(Touching(visited[i], previous)) << "8-connected at step " << i;
            previous = visited[i];
        }
        EXPECT_TRUE(Touching(c.b, previous));  // the next step would reach b
    }
}

TEST(Outline, AntsAlternateFourWhiteFourBlackAcrossCorners)
{
    // An 8 x 8 square: 32 pixels, the corner of each side belonging to the side it starts.
    const std::vector<POINT> square{{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}};
    MarchingAnts ants;
    std::vector<bool> colours;
    std::vector<Point> pixels;
    ants.Trace(square, [&](long x, long y, bool white) {
        colours.push_back(white);
        pixels.push_back({LONG(x), LONG(y)});
    });
    ASSERT_EQ(static_cast<int>(colours.size()), 32);
    // The pattern carries across corners: pixel i is white when i mod 8 is below 4, so the fourth
    // side starts at pixel 24 with white.
    for (std::size_t i = 0; i < colours.size(); i++) ASSERT_EQ(colours[i], (i % 8) < 4);
    EXPECT_EQ(pixels[8], (Point{8, 0}));  // the second side starts at the corner
    // The last side runs up from (0, 8) and stops before (0, 0), so its last pixel is (0, 1).
    EXPECT_EQ(pixels[31], (Point{0, 1}));
}

TEST(Outline, AntPhaseShiftsThePatternAndWraps)
{
    const std::vector<POINT> line{{0, 0}, {16, 0}, {16, 1}};
    MarchingAnts ants;
    for (int i = 0; i < 3; i++) ants.Advance();
    ASSERT_EQ(ants.Phase(), 3);
    std::vector<bool> colours;
    ants.Trace(line, [&](long, long, bool white) { colours.push_back(white); });
    // Starting three pixels into the pattern: one white, four black, four white...
    ASSERT_EQ(colours[0], true);
    ASSERT_EQ(colours[1], false);
    ASSERT_EQ(colours[4], false);
    ASSERT_EQ(colours[5], true);
    // Phase 3 plus five advances reaches 8, which wraps to 0: the phase counts modulo the 8-pixel
    // pattern.
    for (int i = 0; i < 5; i++) ants.Advance();
    ASSERT_EQ(ants.Phase(), 0);
}

TEST(Outline, AntsNeedThreePoints)
{
    MarchingAnts ants;
    int painted = 0;
    // Two points are a single segment, and nothing is painted for it.
    ants.Trace(std::vector<POINT>{{0, 0}, {30, 0}}, [&](long, long, bool) { painted++; });
    ASSERT_EQ(painted, 0);
}

