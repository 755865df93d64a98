// Zoom steps and their limits, scroll places kept across zooms, view-to-image mapping, child
// frame fitting, the print rectangle and the saved window placement.
#include <QTest>

#include "viewgeometry.h"

using namespace lumora;

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table of rows,
// and the slot of the same name then reads that table one row at a time with QFETCH.
class ViewGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void zoomStepsUpAndDown_data();
    void zoomStepsUpAndDown();
    void zoomSequencesStopAtTheLimits();
    void zoomCommandsAreDisabledInStretchMode();
    void scaledSizeTruncates();
    void scrollPlaceIsKept_data();
    void scrollPlaceIsKept();
    void zoomingWhileScrolledKeepsTheTopLeftPixel();
    void mappingZoomedAndScrolled_data();
    void mappingZoomedAndScrolled();
    void mappingStretchedIgnoresZoomAndScroll();
    void frameFitsImageOrArea_data();
    void frameFitsImageOrArea();
    void printRectangle_data();
    void printRectangle();
    void placementClamping_data();
    void placementClamping();
    void placementRestoredOnlyWhenComplete_data();
    void placementRestoredOnlyWhenComplete();
};

// Each row gives a zoom level, the level one step in and the level one step out. The steps are not
// symmetric: from 2 the next step in is 4, but the next step out is 1.5. At 16 a step in returns
// 16 again. A step out from 0.125 still gives 0.0625, so the lower bound comes from CanZoomOut, as
// the next test shows.
void ViewGeometryTest::zoomStepsUpAndDown_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("in");
    QTest::addColumn<float>("out");
    QTest::newRow("0.125") << 0.125f << 0.25f << 0.0625f;
    QTest::newRow("0.25") << 0.25f << 0.5f << 0.125f;
    QTest::newRow("0.5") << 0.5f << 0.75f << 0.25f;
    QTest::newRow("0.75") << 0.75f << 1.0f << 0.5f;
    QTest::newRow("1") << 1.0f << 1.5f << 0.75f;
    QTest::newRow("1.5") << 1.5f << 2.0f << 1.0f;
    QTest::newRow("2") << 2.0f << 4.0f << 1.5f;
    QTest::newRow("4") << 4.0f << 8.0f << 2.0f;
    QTest::newRow("8") << 8.0f << 16.0f << 4.0f;
    QTest::newRow("16 stays") << 16.0f << 16.0f << 8.0f;
}

// Every level is an exact binary fraction, so QCOMPARE's fuzzy float compare meets the expected
// values exactly.
void ViewGeometryTest::zoomStepsUpAndDown()
{
    QFETCH(float, from);
    QFETCH(float, in);
    QFETCH(float, out);
    QCOMPARE(ZoomedIn(from), in);
    QCOMPARE(ZoomedOut(from), out);
}

// Each loop stops when its Can check turns false after the last step. Going up from 1 it ends
// after 16, and going down it ends after 0.125, which is why 0.0625 never appears. 1:1 is the only
// level where the return-to-normal command is off.
void ViewGeometryTest::zoomSequencesStopAtTheLimits()
{
    // Pressing the command for as long as it stays enabled, from 1:1 each way.
    QList<float> up;
    for (float z = 1.0f; CanZoomIn(z, false);) up << (z = ZoomedIn(z));
    QCOMPARE(up, (QList<float>{1.5f, 2.0f, 4.0f, 8.0f, 16.0f}));
    QList<float> down;
    for (float z = 1.0f; CanZoomOut(z, false);) down << (z = ZoomedOut(z));
    QCOMPARE(down, (QList<float>{0.75f, 0.5f, 0.25f, 0.125f}));
    QVERIFY(!CanZoomNormal(1.0f, false));
    QVERIFY(CanZoomNormal(0.125f, false));
}

// The second argument is the stretch flag. When it is true, every zoom command is off whatever the
// level.
void ViewGeometryTest::zoomCommandsAreDisabledInStretchMode()
{
    for (float z : {0.125f, 1.0f, 2.0f}) {
        QVERIFY(!CanZoomIn(z, true));
        QVERIFY(!CanZoomOut(z, true));
        QVERIFY(!CanZoomNormal(z, true));
    }
}

void ViewGeometryTest::scaledSizeTruncates()
{
    const SIZE s = ScaledSize(7, 3, 0.75f);
    QCOMPARE(s.cx, 5);
    QCOMPARE(s.cy, 2);
    const SIZE big = ScaledSize(30000, 20000, 16.0f);
    QCOMPARE(big.cx, 480000);
    QCOMPARE(big.cy, 320000);
}

// The scroll position keeps its proportion of the content: 400 × 2000 / 1000 = 800, and 400 × 500
// / 1000 = 200. The result is 0 when the new size fits the client (300 ≤ 300) or when the old size
// is 0; the second rule also avoids a division by zero. In the last row 29000 × 480000 is about
// 1.4e10, beyond 32 bits, yet 464000 must come out exact.
void ViewGeometryTest::scrollPlaceIsKept_data()
{
    QTest::addColumn<long>("newSize");
    QTest::addColumn<long>("oldSize");
    QTest::addColumn<long>("oldPos");
    QTest::addColumn<long>("client");
    QTest::addColumn<long>("expected");
    QTest::newRow("doubled") << 2000L << 1000L << 400L << 300L << 800L;
    QTest::newRow("halved") << 500L << 1000L << 400L << 300L << 200L;
    QTest::newRow("fits the client") << 300L << 1000L << 400L << 300L << 0L;
    QTest::newRow("no old size") << 2000L << 0L << 0L << 300L << 0L;
    QTest::newRow("no 32-bit overflow") << 480000L << 30000L << 29000L << 1000L << 464000L;
}

void ViewGeometryTest::scrollPlaceIsKept()
{
    QFETCH(long, newSize);
    QFETCH(long, oldSize);
    QFETCH(long, oldPos);
    QFETCH(long, client);
    QFETCH(long, expected);
    QCOMPARE(KeptScrollPosition(newSize, oldSize, oldPos, client), expected);
}

// At zoom 1 the view origin shows image pixel (350, 300). After doubling, the kept positions are
// 350 × 2000 / 1000 = 700 and 300 × 1600 / 800 = 600. Dividing by the new zoom, 700 / 2 and 600 /
// 2 give the same pixel back.
void ViewGeometryTest::zoomingWhileScrolledKeepsTheTopLeftPixel()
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
    m.scrollX = KeptScrollPosition(after.cx, before.cx, 350, 300);
    m.scrollY = KeptScrollPosition(after.cy, before.cy, 300, 200);
    QCOMPARE(m.ToImage(0, 0).x, topLeft.x);
    QCOMPARE(m.ToImage(0, 0).y, topLeft.y);
}

// The rows fit image = (view + scroll) / zoom, truncated toward zero. For example, (37 + 32) / 16
// = 4.3 gives 4, 4 / 0.75 = 5.3 gives 5, and (5 + 10) / 0.125 = 120. At 4x, -3 gives -0.75 and so
// 0, while -9 gives -2.25 and so -2.
void ViewGeometryTest::mappingZoomedAndScrolled_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<long>("scroll");
    QTest::addColumn<long>("x");
    QTest::addColumn<long>("expected");
    QTest::newRow("1:1") << 1.0f << 0L << 37L << 37L;
    QTest::newRow("16x") << 16.0f << 0L << 37L << 2L;
    QTest::newRow("16x scrolled") << 16.0f << 32L << 37L << 4L;
    QTest::newRow("0.75") << 0.75f << 0L << 4L << 5L;
    QTest::newRow("0.125") << 0.125f << 10L << 5L << 120L;
    QTest::newRow("left of the view truncates toward zero") << 4.0f << 0L << -3L << 0L;
    QTest::newRow("far left") << 4.0f << 0L << -9L << -2L;
}

// One number serves as both scroll offsets and both coordinates, so each row checks the two axes
// at once.
void ViewGeometryTest::mappingZoomedAndScrolled()
{
    QFETCH(float, zoom);
    QFETCH(long, scroll);
    QFETCH(long, x);
    QFETCH(long, expected);
    ViewMapping m;
    m.zoom = zoom;
    m.scrollX = scroll;
    m.scrollY = scroll;
    QCOMPARE(m.ToImage(x, x).x, expected);
    QCOMPARE(m.ToImage(x, x).y, expected);
}

// When stretched, the mapping scales by image size over client size alone. View to image: 599 ×
// 300 / 600 = 299.5 gives 299, and 399 × 100 / 400 = 99.75 gives 99. Image to view: 150 × 600 /
// 300 = 300, and 50 × 400 / 100 = 200. The zoom of 4 and scroll of 50 set here must have no
// effect, and a zero client width yields 0.
void ViewGeometryTest::mappingStretchedIgnoresZoomAndScroll()
{
    ViewMapping m;
    m.zoom = 4.0f;
    m.scrollX = 50;
    m.stretch = true;
    m.imageWidth = 300;
    m.imageHeight = 100;
    m.clientWidth = 600;
    m.clientHeight = 400;
    QCOMPARE(m.ToImage(599, 399).x, 299);
    QCOMPARE(m.ToImage(599, 399).y, 99);
    QCOMPARE(m.ToView(150, 50).x, 300);
    QCOMPARE(m.ToView(150, 50).y, 200);
    m.clientWidth = 0;  // a view not laid out yet
    QCOMPARE(m.ToImage(10, 10).x, 0);
}

// The result is the smaller of two extents. When the image is the limit, the result is the scaled
// size plus the border plus 4: 160 + 8 + 4 = 172, and 888 + 0 + 4 = 892. When the area is the
// limit, the result is the area less the position, 1000 − 100 = 900, with no border counted.
void ViewGeometryTest::frameFitsImageOrArea_data()
{
    QTest::addColumn<long>("scaled");
    QTest::addColumn<long>("area");
    QTest::addColumn<long>("position");
    QTest::addColumn<long>("border");
    QTest::addColumn<long>("expected");
    QTest::newRow("10 px at 16x in a large window") << 160L << 1000L << 0L << 8L << 172L;
    QTest::newRow("limited by the area") << 5000L << 1000L << 100L << 8L << 900L;
    QTest::newRow("exactly the room") << 888L << 1000L << 100L << 0L << 892L;
}

void ViewGeometryTest::frameFitsImageOrArea()
{
    QFETCH(long, scaled);
    QFETCH(long, area);
    QFETCH(long, position);
    QFETCH(long, border);
    QFETCH(long, expected);
    QCOMPARE(FittedFrameExtent(scaled, area, position, border), expected);
}

// The printed size is pixels × printer dpi / image dpi in integer arithmetic. For example, 300 ×
// 600 / 100 = 1800, and 100 × 300 / 72 = 416.7 is cut to 416. An image dpi of 0 is taken as 1, so
// 2 × 300 = 600. Every row places the rectangle at (100, 100).
void ViewGeometryTest::printRectangle_data()
{
    QTest::addColumn<long>("width");
    QTest::addColumn<long>("height");
    QTest::addColumn<long>("imageDpi");
    QTest::addColumn<long>("printerDpi");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("300x150 at 100 dpi on 600 dpi") << 300L << 150L << 100L << 600L
                                                  << QRect(100, 100, 1800, 900);
    QTest::newRow("integer division") << 100L << 100L << 72L << 300L << QRect(100, 100, 416, 416);
    QTest::newRow("zero resolution taken as 1") << 2L << 2L << 0L << 300L << QRect(100, 100, 600, 600);
}

// The same dpi goes to both axes. The RECT's right and bottom edges are turned back into a width
// and height for QRect.
void ViewGeometryTest::printRectangle()
{
    QFETCH(long, width);
    QFETCH(long, height);
    QFETCH(long, imageDpi);
    QFETCH(long, printerDpi);
    QFETCH(QRect, expected);
    const RECT r = PrintRectangle(width, height, imageDpi, imageDpi, printerDpi, printerDpi);
    QCOMPARE(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), expected);
}

// The screen here is 1024 × 768. A window past the right edge gets a left edge of 924, which is
// 100 short of the width, and one past the bottom gets a top of 668, which is 100 above 768.
// On-screen windows and negative coordinates stay as they are, and in every row the size is kept.
void ViewGeometryTest::placementClamping_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("off the right edge") << QRect(5000, 50, 800, 600) << QRect(924, 50, 800, 600);
    QTest::newRow("off the bottom edge") << QRect(10, 900, 800, 600) << QRect(10, 668, 800, 600);
    QTest::newRow("on screen") << QRect(10, 20, 800, 600) << QRect(10, 20, 800, 600);
    QTest::newRow("negative stays") << QRect(-30, -5, 800, 600) << QRect(-30, -5, 800, 600);
}

void ViewGeometryTest::placementClamping()
{
    QFETCH(QRect, window);
    QFETCH(QRect, expected);
    // QRect's right() is one less than left + width, so the RECT is built from left + width and
    // top + height instead.
    const RECT r = ClampedPlacement(
        RECT{window.left(), window.top(), window.left() + window.width(), window.top() + window.height()},
        1024, 768);
    QCOMPARE(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), expected);
}

// A placement is restorable only when it is complete and not inside out. A left of 0 on its own
// rejects it, as do the all-zero-origin defaults and a left of 900 past a right of 850.
void ViewGeometryTest::placementRestoredOnlyWhenComplete_data()
{
    QTest::addColumn<QRect>("saved");  // left, top, right, bottom stored as x, y, width, height
    QTest::addColumn<bool>("restorable");
    QTest::newRow("all set") << QRect(10, 20, 850, 650) << true;
    QTest::newRow("left 0") << QRect(0, 20, 850, 650) << false;
    QTest::newRow("defaults") << QRect(0, 0, 850, 650) << false;
    QTest::newRow("inside out") << QRect(900, 20, 850, 650) << false;
}

void ViewGeometryTest::placementRestoredOnlyWhenComplete()
{
    QFETCH(QRect, saved);
    QFETCH(bool, restorable);
    // The QRect fields are read back by position as left, top, right and bottom, not as a
    // geometry.
    QCOMPARE(IsRestorablePlacement(RECT{saved.x(), saved.y(), saved.width(), saved.height()}),
             restorable);
}

// No test here needs a GUI, so main is built without a QApplication.
QTEST_APPLESS_MAIN(ViewGeometryTest)
#include "viewgeometry_test.moc"
