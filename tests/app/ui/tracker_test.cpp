// The rubber-band tracker: hit testing of its handles (outside the rectangle) and inside,
// cursor shapes, rubber bands dragged in every direction, moving and resizing past the
// opposite edge, and clicks that make no rectangle.
#include <QImage>
#include <QPainter>
#include <QTest>

#include "app/ui/view/tracker.h"

// Declaring the metatype lets CTracker::Hit be a QTest data column and appear in QCOMPARE
// messages.
Q_DECLARE_METATYPE(CTracker::Hit)

namespace {

// RECT's right and bottom edges lie just past the last pixel, so RECT{20, 20, 60, 40} becomes
// QRect(20, 20, 40, 20).
QRect AsQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// This is the reverse of AsQRect: QRect(20, 20, 40, 20) becomes RECT{20, 20, 60, 40}.
CTracker TrackerAt(const QRect& r)
{
    CTracker t;
    t.SetRect(RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    return t;
}

}  // namespace

class TrackerTest : public QObject {
    Q_OBJECT

private slots:
    void hitTest_data();
    void hitTest();
    void emptyTrackerHitsNothing();
    void cursorShapes();
    void rubberBand_data();
    void rubberBand();
    void clickWithoutDragIsNotCompleted();
    void resizeAndMove_data();
    void resizeAndMove();
    void drawsDottedLineAndHandlesOutside();
};

void TrackerTest::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<CTracker::Hit>("hit");
    // Rectangle (20, 20) - (60, 40); handles are 7 pixels, just outside.
    QTest::newRow("top-left handle") << QPoint(15, 15) << CTracker::HitTopLeft;
    // (60, 40) lies just outside the rectangle, whose last inside pixel is (59, 39), so it falls
    // on the bottom-right handle. The "inside near the right edge" row below checks (59, 39)
    // itself.
    QTest::newRow("top-right handle") << QPoint(62, 14) << CTracker::HitTopRight;
    QTest::newRow("bottom-right handle") << QPoint(60, 40) << CTracker::HitBottomRight;
    QTest::newRow("bottom-left handle") << QPoint(19, 46) << CTracker::HitBottomLeft;
    QTest::newRow("top handle") << QPoint(40, 17) << CTracker::HitTop;
    QTest::newRow("right handle") << QPoint(63, 30) << CTracker::HitRight;
    QTest::newRow("bottom handle") << QPoint(38, 43) << CTracker::HitBottom;
    QTest::newRow("left handle") << QPoint(14, 29) << CTracker::HitLeft;
    QTest::newRow("inside") << QPoint(21, 21) << CTracker::HitMiddle;
    QTest::newRow("inside near the right edge") << QPoint(59, 39) << CTracker::HitMiddle;
    // (30, 17) is above the top edge but falls in the gap between the top-left handle and the top
    // handle, so it hits nothing.
    QTest::newRow("outside between handles") << QPoint(30, 17) << CTracker::HitNothing;
    QTest::newRow("far away") << QPoint(200, 200) << CTracker::HitNothing;
}

void TrackerTest::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(CTracker::Hit, hit);
    QCOMPARE(TrackerAt(QRect(20, 20, 40, 20)).HitTest(point), hit);
}

// A default tracker has no rectangle. BeginTrack refuses to start on it and leaves tracking off.
void TrackerTest::emptyTrackerHitsNothing()
{
    CTracker t;
    QVERIFY(!t.HasArea());
    QCOMPARE(t.HitTest(QPoint(0, 0)), CTracker::HitNothing);
    QVERIFY(!t.BeginTrack(QPoint(0, 0)));
    QVERIFY(!t.IsTracking());
}

void TrackerTest::cursorShapes()
{
    // The corner handles share two diagonal cursors: top-left with bottom-right, and top-right
    // with bottom-left.
    QCOMPARE(CTracker::CursorShape(CTracker::HitTopLeft), Qt::SizeFDiagCursor);
    QCOMPARE(CTracker::CursorShape(CTracker::HitBottomRight), Qt::SizeFDiagCursor);
    QCOMPARE(CTracker::CursorShape(CTracker::HitTopRight), Qt::SizeBDiagCursor);
    QCOMPARE(CTracker::CursorShape(CTracker::HitBottomLeft), Qt::SizeBDiagCursor);
    QCOMPARE(CTracker::CursorShape(CTracker::HitTop), Qt::SizeVerCursor);
    QCOMPARE(CTracker::CursorShape(CTracker::HitLeft), Qt::SizeHorCursor);
    QCOMPARE(CTracker::CursorShape(CTracker::HitMiddle), Qt::SizeAllCursor);
    QCOMPARE(CTracker::CursorShape(CTracker::HitNothing), Qt::ArrowCursor);
}

void TrackerTest::rubberBand_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("down right") << QPoint(10, 10) << QPoint(50, 30) << QRect(10, 10, 40, 20);
    QTest::newRow("up left (inverted)") << QPoint(50, 30) << QPoint(10, 10) << QRect(10, 10, 40, 20);
    QTest::newRow("up right") << QPoint(10, 30) << QPoint(50, 10) << QRect(10, 10, 40, 20);
    // The rubber band is not clipped at zero. Dragging from x 5 to x -20 gives a left edge of -20
    // and a width of 25.
    QTest::newRow("past the window's left edge") << QPoint(5, 5) << QPoint(-20, 25) << QRect(-20, 5, 25, 20);
}

void TrackerTest::rubberBand()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, expected);
    CTracker t;
    t.BeginRubberBand(from);
    QVERIFY(t.IsTracking());
    // The midpoint move makes TrackTo run more than once, so only the last point decides the
    // result.
    t.TrackTo((from + to) / 2);
    t.TrackTo(to);
    QVERIFY(t.EndTrack());
    QVERIFY(!t.IsTracking());
    QCOMPARE(AsQRect(t.Rect()), expected);
}

void TrackerTest::clickWithoutDragIsNotCompleted()
{
    CTracker t;
    t.BeginRubberBand(QPoint(10, 10));
    // EndTrack returns false for a click that was never dragged, and for a drag with no height or
    // no width.
    QVERIFY(!t.EndTrack());
    t.BeginRubberBand(QPoint(10, 10));
    t.TrackTo(QPoint(40, 10));  // a line, no area
    QVERIFY(!t.EndTrack());
}

void TrackerTest::resizeAndMove_data()
{
    QTest::addColumn<QPoint>("grab");
    QTest::addColumn<QPoint>("drop");
    QTest::addColumn<QRect>("expected");
    // Starting from (20, 20) - (60, 40).
    QTest::newRow("move") << QPoint(30, 30) << QPoint(35, 20) << QRect(25, 10, 40, 20);
    // The grab points reuse handle positions from the hit-test rows. Here the right handle moves
    // 10 pixels, so the right edge goes from 60 to 70 and the width becomes 50.
    QTest::newRow("right handle") << QPoint(63, 30) << QPoint(73, 30) << QRect(20, 20, 50, 20);
    // Moving the top handle by (50, -10) ignores the 50. Only the top changes, from 20 to 10, so
    // the height grows to 30.
    QTest::newRow("top handle only moves the top") << QPoint(40, 17) << QPoint(90, 7) << QRect(20, 10, 40, 30);
    // The corner moves by (80, 60) to (100, 80), past the fixed opposite corner (60, 40). The
    // rectangle is rebuilt from the two corners, giving (60, 40) with width and height 40.
    QTest::newRow("top-left past bottom-right inverts")
        << QPoint(15, 15) << QPoint(95, 75) << QRect(60, 40, 40, 40);
    // The left edge moves 70 pixels, from 20 to 90, which is past the right edge at 60. The two
    // edges swap, giving left 60 and width 30.
    QTest::newRow("left handle past the right edge") << QPoint(14, 29) << QPoint(84, 29) << QRect(60, 20, 30, 20);
}

void TrackerTest::resizeAndMove()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, drop);
    QFETCH(QRect, expected);
    CTracker t = TrackerAt(QRect(20, 20, 40, 20));
    // BeginTrack has to accept each grab point, or TrackTo would change nothing.
    QVERIFY(t.BeginTrack(grab));
    t.TrackTo(drop);
    QVERIFY(t.EndTrack());
    QCOMPARE(AsQRect(t.Rect()), expected);
}

void TrackerTest::drawsDottedLineAndHandlesOutside()
{
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter is ended at the close of its block, before any pixel of the image is read.
        QPainter painter(&image);
        TrackerAt(QRect(20, 20, 40, 20)).Draw(painter);
    }
    const QRgb black = qRgb(0, 0, 0);
    QCOMPARE(image.pixel(13, 13), black);   // top-left handle
    QCOMPARE(image.pixel(66, 46), black);   // bottom-right handle
    QCOMPARE(image.pixel(40, 30), qRgb(255, 255, 255));  // the inside stays clear
    int dots = 0;
    // The top edge between x 25 and 54 has 30 pixels. A count between 5 and 25 rules out both a
    // missing line and a solid one.
    for (int x = 25; x < 55; x++) dots += image.pixel(x, 20) == black;
    QVERIFY2(dots > 5 && dots < 25, "the top edge is a dotted line");
}

QTEST_MAIN(TrackerTest)
#include "tracker_test.moc"
