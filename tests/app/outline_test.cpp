// The selection outline: Shift-rectangles and free-hand outlines turned into library
// selections, the point limit, rotating and moving a rectangle, and the marching-ants dash.
#include <QTest>

#include <cmath>
#include <vector>

#include "lmimage.h"
#include "outline.h"

using namespace lumora;

namespace {

// Fixed-size point buffer with its used count, as the outline functions expect. The free-hand test
// reads points[kFreeHandLimit], past count, so kOutlineCapacity must exceed kFreeHandLimit by at
// least one spare slot.
struct Outline {
    POINT points[kOutlineCapacity] = {};
    int count = 0;
};

// Selects the outline in a fresh 24-bit image of the given size the way a released drag does.
bool SelectOutline(LmImage& image, Outline& outline, bool isRectangle)
{
    // The image height lets the polygon be flipped from the outline's top-down y into the
    // library's bottom-up rows: outline y becomes row height - 1 - y, which is why the tests probe
    // rows such as h - 11 for y = 10.
    std::vector<POINT> polygon =
        ClosedSelectionPolygon(outline.points, outline.count, isRectangle, image.GetHeight());
    // Fewer than three points give an empty polygon, and the image's selection is then left as it
    // was.
    if (polygon.empty()) return false;
    // Clearing first makes the new selection exactly this polygon rather than a union with an
    // earlier one.
    image.SelectionClear();
    return image.SelectionAddPolygon(polygon.data(), static_cast<long>(polygon.size()));
}

}  // namespace

class OutlineTest : public QObject {
    Q_OBJECT

private slots:
    void shiftDragMakesRectangleSelection();
    void threeFreeHandPointsSelectClosedTriangle();
    void fewerThanThreePointsSelectNothing();
    void freeHandStopsGrowingAtTheLimit();
    void rotationTurnsAboutTheIntegerCentre();
    void manySmallTurnsMatchOneLargeTurn();
    void moveShiftsEveryPoint();
    void stepLineLeavesOutTheEndPoint_data();
    void stepLineLeavesOutTheEndPoint();
    void antsAlternateFourWhiteFourBlackAcrossCorners();
    void antPhaseShiftsThePatternAndWraps();
    void antsNeedThreePoints();
};

// The first point anchors the rectangle and each later point moves the opposite corner, so the
// middle point (30, 20) leaves no trace. The outline holds five points, the first corner repeated
// to close it.
void OutlineTest::shiftDragMakesRectangleSelection()
{
    Outline o;
    for (const POINT p : {POINT{10, 10}, POINT{30, 20}, POINT{50, 30}}) {
        ExtendRectangleOutline(o.points, o.count, p);
    }
    QCOMPARE(o.count, 5);
    const std::vector<std::pair<int, int>> expected{{10, 10}, {50, 10}, {50, 30}, {10, 30}, {10, 10}};
    for (int i = 0; i < 5; i++) {
        QCOMPARE(o.points[i].x, expected[i].first);
        QCOMPARE(o.points[i].y, expected[i].second);
    }

    // With h = 60, outline rows y = 10..30 map to library rows 59 - 30 = 29 through 59 - 10 = 49.
    LmImage image(100, 60, 24);
    QVERIFY(SelectOutline(image, o, true));
    QCOMPARE(o.count, 5);  // a rectangle is closed already
    const long h = 60;
    RECT box;  // may be a pixel larger than the selected area, never smaller
    image.SelectionGetBox(box);
    // Only bounds are checked, because the box may be a pixel larger than the selection.
    QVERIFY(box.bottom <= h - 31 && box.top >= h - 10 && box.left <= 10 && box.right >= 51);
    for (long row = 0; row < h; row++) {
        // Both edge rows 29 and 49 are selected, so the rectangle's edges are inclusive.
        const bool expectRow = row >= h - 31 && row <= h - 11;
        QCOMPARE(image.SelectionIsInside(30, row), expectRow);
    }
    QVERIFY(image.SelectionIsInside(10, h - 11));
    QVERIFY(image.SelectionIsInside(50, h - 31));
    // Columns 9 and 51 lie outside while 10 and 50 lie inside, so the left and right edges are
    // inclusive too.
    QVERIFY(!image.SelectionIsInside(9, h - 20));
    QVERIFY(!image.SelectionIsInside(51, h - 20));
}

void OutlineTest::threeFreeHandPointsSelectClosedTriangle()
{
    Outline o;
    for (const POINT p : {POINT{10, 10}, POINT{40, 10}, POINT{10, 40}}) {
        ExtendFreeHandOutline(o.points, o.count, p);
    }
    LmImage image(64, 64, 8);
    QVERIFY(SelectOutline(image, o, false));
    // Closing a free-hand outline appends a copy of its first point to the caller's array, so the
    // count grows from 3 to 4. The rectangle above kept 5 because it was already closed.
    QCOMPARE(o.count, 4);
    QCOMPARE(o.points[3].x, 10);
    QCOMPARE(o.points[3].y, 10);
    const long h = 64;
    QVERIFY(image.SelectionIsInside(15, h - 1 - 15));  // inside the triangle
    // The long side is x + y = 50: here 25 + 24 = 49 is inside, and at the next check 35 + 35 = 70
    // is beyond it.
    QVERIFY(image.SelectionIsInside(25, h - 1 - 24));  // on the closing side's inner part
    QVERIFY(!image.SelectionIsInside(35, h - 1 - 35)); // beyond the long side
    QVERIFY(!image.SelectionIsInside(5, h - 1 - 5));
}

void OutlineTest::fewerThanThreePointsSelectNothing()
{
    Outline o;
    ExtendFreeHandOutline(o.points, o.count, POINT{1, 1});
    ExtendFreeHandOutline(o.points, o.count, POINT{5, 5});
    // An empty result also leaves the outline alone: no closing point is appended, so the count
    // stays 2.
    QVERIFY(ClosedSelectionPolygon(o.points, o.count, false, 10).empty());
    QCOMPARE(o.count, 2);
}

void OutlineTest::freeHandStopsGrowingAtTheLimit()
{
    Outline o;
    // These 9000 points span x 0..49 and y 0..179, which fits the 60 x 200 image used below.
    for (int i = 0; i < 9000; i++) ExtendFreeHandOutline(o.points, o.count, POINT{i % 50, i / 50});
    QCOMPARE(o.count, kFreeHandLimit);
    // Each point past the limit overwrites the spare slot, so it ends with the last one, i = 8999,
    // which is (49, 179).
    QCOMPARE(o.points[kFreeHandLimit].x, 8999 % 50);  // the spare slot keeps the latest point
    QCOMPARE(o.points[kFreeHandLimit].y, 8999 / 50);

    LmImage image(60, 200, 24);
    std::vector<POINT> polygon = ClosedSelectionPolygon(o.points, o.count, false, 200);
    // The polygon is the kFreeHandLimit kept points plus a closing copy of the first one.
    QCOMPARE(static_cast<int>(polygon.size()), kFreeHandLimit + 1);
    QCOMPARE(polygon.back().x, polygon.front().x);
    QCOMPARE(polygon.back().y, polygon.front().y);
    QVERIFY(image.SelectionAddPolygon(polygon.data(), static_cast<long>(polygon.size())));
}

void OutlineTest::rotationTurnsAboutTheIntegerCentre()
{
    Outline o;
    ExtendRectangleOutline(o.points, o.count, POINT{10, 10});
    // (10 + 51) / 2 = 30 and (10 + 31) / 2 = 20 in integer division.
    ExtendRectangleOutline(o.points, o.count, POINT{51, 31});  // centre (30, 20) in integers
    OutlineRotation rotation;
    rotation.Begin(o.points, 60.0, 20.0);  // pointer straight right of the centre
    // From the centre (30, 20), the pointer moves from (30, 0) to (0, 30), a quarter turn. In
    // y-down coordinates it maps (x, y) to (-y, x).
    rotation.TurnTo(30.0, 50.0, o.points);  // a quarter turn (y grows downwards)
    // (10, 10) is (-20, -10) from the centre and lands at (10, -20) from it.
    QVERIFY(std::abs(o.points[0].x - 40) <= 1);
    QVERIFY(std::abs(o.points[0].y - 0) <= 1);
    // Rotation keeps the closing point equal to the first corner.
    QCOMPARE(o.points[4].x, o.points[0].x);
    QCOMPARE(o.points[4].y, o.points[0].y);
    // Averaging the four corners checks that the turn left the centre in place, to within a pixel
    // of rounding.
    const long cx = (o.points[0].x + o.points[1].x + o.points[2].x + o.points[3].x) / 4;
    const long cy = (o.points[0].y + o.points[1].y + o.points[2].y + o.points[3].y) / 4;
    QVERIFY(std::abs(cx - 30) <= 1 && std::abs(cy - 20) <= 1);
}

// One turn of 1 radian and 100 turns of 0.01 radian must end within a pixel of each other, so
// rounding error must not build up over the repeated turns.
void OutlineTest::manySmallTurnsMatchOneLargeTurn()
{
    Outline once, steps;
    for (Outline* o : {&once, &steps}) {
        ExtendRectangleOutline(o->points, o->count, POINT{100, 100});
        ExtendRectangleOutline(o->points, o->count, POINT{300, 160});
    }
    // The centre of (100, 100) and (300, 160), with the pointer kept on a circle of radius 50
    // around it.
    const double cx = 200, cy = 130;
    OutlineRotation a, b;
    a.Begin(once.points, cx + 50, cy);
    a.TurnTo(cx + 50 * std::cos(1.0), cy + 50 * std::sin(1.0), once.points);
    b.Begin(steps.points, cx + 50, cy);
    for (int i = 1; i <= 100; i++) {
        b.TurnTo(cx + 50 * std::cos(i * 0.01), cy + 50 * std::sin(i * 0.01), steps.points);
    }
    for (int i = 0; i < 5; i++) {
        QVERIFY(std::abs(once.points[i].x - steps.points[i].x) <= 1);
        QVERIFY(std::abs(once.points[i].y - steps.points[i].y) <= 1);
    }
}

void OutlineTest::moveShiftsEveryPoint()
{
    Outline o;
    ExtendRectangleOutline(o.points, o.count, POINT{10, 10});
    ExtendRectangleOutline(o.points, o.count, POINT{50, 30});
    // Every point is shifted by (-15, +7): (10, 10) becomes (-5, 17) and (50, 30) becomes (35,
    // 37). The first result shows that x may go negative.
    MoveOutline(o.points, o.count, -15, 7);
    QCOMPARE(o.points[0].x, -5);
    QCOMPARE(o.points[0].y, 17);
    QCOMPARE(o.points[2].x, 35);
    QCOMPARE(o.points[2].y, 37);
}

// The rows cover both horizontal directions, steep and shallow slopes, an exact diagonal and a
// zero-length line.
void OutlineTest::stepLineLeavesOutTheEndPoint_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::newRow("right") << QPoint(0, 0) << QPoint(8, 0);
    QTest::newRow("left") << QPoint(8, 3) << QPoint(0, 3);
    QTest::newRow("steep up") << QPoint(2, 10) << QPoint(5, -7);
    QTest::newRow("shallow down-left") << QPoint(20, 1) << QPoint(-3, 6);
    QTest::newRow("diagonal") << QPoint(0, 0) << QPoint(-6, -6);
    QTest::newRow("a single point") << QPoint(4, 4) << QPoint(4, 4);
}

void OutlineTest::stepLineLeavesOutTheEndPoint()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    std::vector<QPoint> visited;
    StepLine(POINT{a.x(), a.y()}, POINT{b.x(), b.y()},
             [&](long x, long y) { visited.emplace_back(int(x), int(y)); });
    // The expected count is the larger axis distance. For "steep up", (2, 10) to (5, -7) gives
    // max(3, 17) = 17 pixels, starting at a and leaving out b; a zero-length line visits nothing.
    const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    QCOMPARE(static_cast<int>(visited.size()), steps);
    if (steps == 0) return;
    QCOMPARE(visited.front(), a);
    QPoint previous = a;
    for (std::size_t i = 1; i < visited.size(); i++) {
        const QPoint d = visited[i] - previous;
        // Consecutive pixels differ by at most one on each axis.
        QVERIFY2(std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1, "8-connected");
        previous = visited[i];
    }
    const QPoint last = b - previous;  // the next step would reach b
    QVERIFY(std::abs(last.x()) <= 1 && std::abs(last.y()) <= 1);
}

// Each side leaves out its end point, so the four sides of 8 give 32 pixels. The four-white,
// four-black count runs straight on across the corners.
void OutlineTest::antsAlternateFourWhiteFourBlackAcrossCorners()
{
    // An 8 x 8 square: 32 pixels, the corner of each side belonging to the side it starts.
    const std::vector<POINT> square{{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}};
    MarchingAnts ants;
    std::vector<bool> colours;
    std::vector<QPoint> pixels;
    ants.Trace(square, [&](long x, long y, bool white) {
        colours.push_back(white);
        pixels.emplace_back(int(x), int(y));
    });
    QCOMPARE(static_cast<int>(colours.size()), 32);
    for (std::size_t i = 0; i < colours.size(); i++) QCOMPARE(colours[i], (i % 8) < 4);
    QCOMPARE(pixels[8], QPoint(8, 0));  // the second side starts at the corner
    // Index 31 is the last pixel before the trace returns to (0, 0).
    QCOMPARE(pixels[31], QPoint(0, 1));
}

void OutlineTest::antPhaseShiftsThePatternAndWraps()
{
    // Two segments of 16 and 1 pixels, 17 in all.
    const std::vector<POINT> line{{0, 0}, {16, 0}, {16, 1}};
    MarchingAnts ants;
    for (int i = 0; i < 3; i++) ants.Advance();
    QCOMPARE(ants.Phase(), 3);
    std::vector<bool> colours;
    ants.Trace(line, [&](long, long, bool white) { colours.push_back(white); });
    // Starting three pixels into the pattern: one white, four black, four white...
    QCOMPARE(colours[0], true);
    QCOMPARE(colours[1], false);
    // At phase 3, pixel 0 sits at pattern position 3 (white), pixels 1 to 4 at positions 4 to 7
    // (black), and pixel 5 at position 8, which wraps to 0 (white).
    QCOMPARE(colours[4], false);
    QCOMPARE(colours[5], true);
    for (int i = 0; i < 5; i++) ants.Advance();
    // 3 + 5 = 8 advances bring the phase back to 0, so its period is the 8-pixel pattern.
    QCOMPARE(ants.Phase(), 0);
}

void OutlineTest::antsNeedThreePoints()
{
    MarchingAnts ants;
    int painted = 0;
    // Two points make a single segment, and a trace needs at least three points to paint anything.
    ants.Trace(std::vector<POINT>{{0, 0}, {30, 0}}, [&](long, long, bool) { painted++; });
    QCOMPARE(painted, 0);
}

QTEST_APPLESS_MAIN(OutlineTest)
#include "outline_test.moc"
