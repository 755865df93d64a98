// The image view inside the running program (offscreen): zoom commands and their limits and
// status texts, the zoom keys, Ctrl + wheel, the frame fitted to the image, the place kept across zooms, stretch mode, the
// pointer tools (Shift-rectangle, free hand, rotate and move, zoom clicks, text, tracker,
// transparent pick, pan), the pixel readout, the context menu, Esc in full-screen mode, Fit to
// Window, the image centred in full-screen mode, and images that are tiny, huge or selected with
// the most points an outline holds.
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/commands.h"
#include "app/ui/docface.h"
#include "app/ui/frame/childframe.h"
#include "app/ui/frame/fullscreen.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/view/view.h"

namespace {

// These are the values the view reads from activeTool for each pointer tool. textToolPlacesOnce
// shows that -1 means no tool.
constexpr int kMove = 0, kSelect = 1, kZoom = 2, kText = 3, kTracker = 4;

// An image whose pixel at top-down (x, y) has palette index (x + y) % 256.
LmImage Indexed(long width, long height)
{
    // The grey palette makes index n show as (n, n, n), so the tests read a shown pixel's red
    // channel as its index. Rows are addressed bottom-up, which is why the row is written as
    // height - 1 - y.
    LmImage image(width, height, 8);
    image.SetGrayPalette();
    for (long y = 0; y < height; y++)
        for (long x = 0; x < width; x++) image.SetPixelIndex(x, height - 1 - y, static_cast<BYTE>((x + y) % 256));
    return image;
}

void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // sendEvent delivers the event synchronously, so the view has handled it before the next line
    // of the test runs.
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(target, &event);
}

// A left-button drag through the given points (pressed at the first, released at the last).
void LeftDrag(QWidget* target, const QList<QPoint>& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Mouse(target, QEvent::MouseButtonPress, path.first(), Qt::LeftButton, Qt::LeftButton, modifiers);
    // As with a real drag, each move carries no button of its own but has the left button held.
    for (const QPoint& p : path.mid(1)) Mouse(target, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
    Mouse(target, QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton, modifiers);
}

void RightDrag(QWidget* target, const QList<QPoint>& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Mouse(target, QEvent::MouseButtonPress, path.first(), Qt::RightButton, Qt::RightButton, modifiers);
    for (const QPoint& p : path.mid(1)) Mouse(target, QEvent::MouseMove, p, Qt::NoButton, Qt::RightButton, modifiers);
    Mouse(target, QEvent::MouseButtonRelease, path.last(), Qt::RightButton, Qt::NoButton, modifiers);
}

// Whether a window pixel is the hatch's grey line or its white ground, with the hatch's corner
// at (originX, originY).
bool IsHatchLine(QPoint p, int originX, int originY)
{
    // Adding 8 before the second % keeps the remainder between 0 and 7 for points left of or above
    // the origin. For example, -3 % 8 is -3, and adding 8 gives 5. Pixels where x equals y, or
    // where x + y is 7, form two crossing diagonals in each 8 × 8 cell.
    const int x = ((p.x() - originX) % 8 + 8) % 8, y = ((p.y() - originY) % 8 + 8) % 8;
    return x == y || x + y == 7;
}

QRgb HatchPixel(QPoint p, int originX, int originY)
{
    return IsHatchLine(p, originX, originY) ? qRgb(191, 191, 191) : qRgb(255, 255, 255);
}

void Click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    Mouse(target, QEvent::MouseButtonPress, at, button, button);
    Mouse(target, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

}  // namespace

// init builds a fresh CLumoraApp before every test and cleanup destroys it afterwards, so no
// document, window or zoom carries over from one test to the next.
class ViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hatchAroundAndUnderTransparentPixels();
    void zoomCommandsStepAndStopAtTheLimits();
    void zoomStatusTexts();
    void zoomKeysOfTheMainKeyboardAndTheKeypad();
    void ctrlWheelZoomsAboutThePointer();
    void tenPixelsAtSixteenFitTheFrame();
    void frameStopsAtTheWindowEdge();
    void largeImageFrameStaysInsideTheVisibleArea();
    void tinyImageFrameKeepsItsTitleBarButtons();
    void zoomingWhileScrolledKeepsThePlace();
    void stretchModeHasNoScrollBarsAndNoZoom();
    void shiftDragSelectsRectangle();
    void freeHandSelection();
    void rightDragTurnsAndCtrlMovesTheRectangle();
    void cropDropsTheOutline();
    void zoomToolClicks();
    void contextMenuExceptWithZoomTool();
    void textToolPlacesOnce();
    void trackerBecomesSelection();
    void transparentPick();
    void readoutFollowsThePointer();
    void moveToolPans();
    void escapeLeavesFullScreen();
    void fitToWindowKeepsProportionsInsideTheWindow();
    void fullScreenCentresTheImage();
    void printsToTheProgramsPrinter();
    void imageChangeRefreshesHistogramWhileItsBarShows();
    void tinyImage();
    void hugeImageDrawsOnlyWhatShows();
    void outlineOfTheMostPoints();

private:
    CLumoraDoc* Open(const LmImage& image);
    CLumoraView* ViewOf(CLumoraDoc* document) const { return m_app->FaceOf(document)->FirstView(); }
    QWidget* Viewport(CLumoraDoc* document) const { return ViewOf(document)->viewport(); }
    // Execute and Enabled go through the command router with the main frame's context, the same
    // way the menus do. Execute returns false when the command does not run, which is what the
    // while loops that zoom up to a limit rely on.
    bool Execute(int id) { return m_app->Router().Execute(id, m_app->MainFrame()->Context()); }
    bool Enabled(int id) { return m_app->Router().Evaluate(id, m_app->MainFrame()->Context()).enabled; }
    QString Pane(int pane) const { return m_app->MainFrame()->PaneText(pane); }

    QTemporaryDir m_profiles;  // the program's profile, this test's own
    std::unique_ptr<CLumoraApp> m_app;
};

// The path is set before init creates the first CLumoraApp, so every app in this test reads and
// writes its profile inside m_profiles.
void ViewTest::initTestCase()
{
    // Other tests run at the same time and write their own window places.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profiles.path());
}

void ViewTest::init()
{
    m_app = std::make_unique<CLumoraApp>();
    // InitInstance runs with an empty argument list. The fixed 1200 × 900 size then gives every
    // test the same room, and the wait makes sure the geometry is real before any test measures
    // it.
    QVERIFY(m_app->InitInstance({}));
    m_app->MainFrame()->showNormal();
    m_app->MainFrame()->resize(1200, 900);
    QVERIFY(QTest::qWaitForWindowExposed(m_app->MainFrame()));
}

void ViewTest::cleanup() { m_app.reset(); }

CLumoraDoc* ViewTest::Open(const LmImage& image)
{
    // An empty file name opens a new document. Its image is then replaced by a copy of the given
    // one, and the hint makes every view pick it up. processEvents lets the queued resizes and
    // layout run before the test starts measuring.
    CLumoraDoc* document = m_app->OpenDocumentFile(QString());
    document->image = std::make_unique<LmImage>(image);
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    QCoreApplication::processEvents();
    return document;
}

void ViewTest::hatchAroundAndUnderTransparentPixels()
{
    // Left half opaque red, right half transparent (index 1).
    LmImage image(40, 30, 8);
    // Index 1 is blue and index 2 is red. The hatch must hide the blue of the transparent half
    // completely.
    image.SetPaletteColor(1, 0, 0, 255);
    image.SetPaletteColor(2, 255, 0, 0);
    for (long y = 0; y < 30; y++)
        for (long x = 0; x < 40; x++) image.SetPixelIndex(x, y, x < 20 ? 2 : 1);
    image.SetTransIndex(1);
    CLumoraDoc* document = Open(image);
    // The frame is maximised so the viewport is larger than the 40 × 30 image. Columns from 40
    // onward and rows from 30 onward then lie beside or below it.
    ViewOf(document)->parentWidget()->showMaximized();  // room around the image
    QTRY_VERIFY(Viewport(document)->width() > 100);
    const QImage shown = Viewport(document)->grab().toImage();
    for (QPoint p : {QPoint(3, 3), QPoint(19, 29)}) QCOMPARE(shown.pixel(p), qRgb(255, 0, 0));
    // Columns 20 to 39 lie under transparent pixels, and the rest of the checked columns lie
    // beside the image. Both follow one hatch with its origin at (0, 0), so the pattern runs on
    // without a break.
    for (int y = 0; y < 40; y++)
        for (int x : {20, 23, 38, 39, 40, 45, 99}) QCOMPARE(shown.pixel(x, y), HatchPixel(QPoint(x, y), 0, 0));
    // Scrolled, the hatch moves with the image.
    LmImage big(3000, 2000, 8);
    // This image is transparent everywhere. After scrolling by (3, 13), the hatch origin sits at
    // (-3, -13), which shows the pattern is fixed to the image and not to the viewport.
    big.SetPaletteColor(1, 0, 0, 255);
    big.Clear(1);
    big.SetTransIndex(1);
    CLumoraDoc* scrolled = Open(big);
    ViewOf(scrolled)->horizontalScrollBar()->setValue(3);
    ViewOf(scrolled)->verticalScrollBar()->setValue(13);
    const QImage moved = Viewport(scrolled)->grab().toImage();
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) QCOMPARE(moved.pixel(x, y), HatchPixel(QPoint(x, y), -3, -13));
}

void ViewTest::zoomCommandsStepAndStopAtTheLimits()
{
    CLumoraDoc* document = Open(Indexed(10, 10));
    QList<float> up;
    while (Execute(ID_VIEW_ZOOM_IN)) up << document->zoomFactor;
    // The zoom-in ladder goes up from 1 and ends at 16. At 16, Execute returns false and the
    // command is disabled.
    QCOMPARE(up, (QList<float>{1.5f, 2.0f, 4.0f, 8.0f, 16.0f}));
    QVERIFY(!Enabled(ID_VIEW_ZOOM_IN));
    QVERIFY(Execute(ID_VIEW_NORMAL));
    QCOMPARE(document->zoomFactor, 1.0f);
    // Normal size is disabled when the zoom is already 1.
    QVERIFY(!Enabled(ID_VIEW_NORMAL));
    QList<float> down;
    while (Execute(ID_VIEW_ZOOM_OUT)) down << document->zoomFactor;
    QCOMPARE(down, (QList<float>{0.75f, 0.5f, 0.25f, 0.125f}));
    QVERIFY(Execute(ID_VIEW_ZOOM_IN));
    // Zooming in from the lowest step, 0.125, climbs back up the same ladder to 0.25 instead of
    // jumping to 1.
    QCOMPARE(document->zoomFactor, 0.25f);
}

void ViewTest::zoomStatusTexts()
{
    Open(Indexed(10, 10));
    QVERIFY(Execute(ID_VIEW_ZOOM_IN));
    // Zooms of 100 % and above show as a whole number with a leading space. Zooms below 100 % show
    // one decimal: 1.5 goes out to 1.0 and then to 0.75, which shows as "75.0 %".
    QCOMPARE(Pane(kPaneTime), QString(" 150 %"));
    QVERIFY(Execute(ID_VIEW_ZOOM_OUT));
    QVERIFY(Execute(ID_VIEW_ZOOM_OUT));
    QCOMPARE(Pane(kPaneTime), QString("75.0 %"));
}

void ViewTest::zoomKeysOfTheMainKeyboardAndTheKeypad()
{
    CLumoraDoc* document = Open(Indexed(10, 10));
    m_app->MainFrame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_app->MainFrame()));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        float from;
        float expected;
    } keys[] = {
        {Qt::Key_Plus, Qt::NoModifier, 1.0f, 1.5f},
        {Qt::Key_Equal, Qt::NoModifier, 1.0f, 1.5f},  // the plus key without Shift
        {Qt::Key_Plus, Qt::KeypadModifier, 1.0f, 1.5f},
        {Qt::Key_Minus, Qt::NoModifier, 1.0f, 0.75f},
        {Qt::Key_Minus, Qt::KeypadModifier, 1.0f, 0.75f},
        {Qt::Key_Slash, Qt::NoModifier, 4.0f, 1.0f},
        {Qt::Key_Slash, Qt::KeypadModifier, 4.0f, 1.0f},
    };
    // Each key starts from a zoom at which its command is enabled. The slash key starts from 4
    // because normal size is disabled at 1. Refresh updates the actions' enabled state after
    // zoomFactor is set directly.
    for (const auto& k : keys) {
        document->zoomFactor = k.from;
        m_app->MainFrame()->Actions().Refresh();  // as the idle timer would
        QTest::keyClick(ViewOf(document), k.key, k.modifiers);
        QVERIFY2(document->zoomFactor == k.expected,
                 qPrintable(QKeySequence(k.key | k.modifiers).toString() + " gave " + QString::number(document->zoomFactor)));
    }
}

// The image pixel column and row under a viewport point of a zoomed, scrolled view.
static QPointF ImagePointUnder(const CLumoraView& view, float zoom, QPoint at)
{
    // For example, with the scroll position at (400, 300), the pointer at (100, 80) and a zoom of
    // 1, the point is (500, 380). At a zoom of 1.5, a scroll position near (650, 490) keeps it the
    // same: (650 + 100) / 1.5 = 500.
    return QPointF((view.ScrollPosition().x() + at.x()) / zoom, (view.ScrollPosition().y() + at.y()) / zoom);
}

static void Wheel(QWidget* target, QPoint at, int delta, Qt::KeyboardModifiers modifiers)
{
    // The delta is the vertical angle delta, where 120 is one wheel notch. There is no pixel
    // delta, and the scroll direction is not inverted.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void ViewTest::ctrlWheelZoomsAboutThePointer()
{
    CLumoraDoc* document = Open(Indexed(3000, 2000));
    CLumoraView* view = ViewOf(document);
    view->horizontalScrollBar()->setValue(400);
    view->verticalScrollBar()->setValue(300);
    const QPoint pointer(100, 80);
    const QPointF before = ImagePointUnder(*view, 1.0f, pointer);

    // One notch up with Ctrl held zooms in one step. The image point under the pointer moves by at
    // most a pixel.
    Wheel(view->viewport(), pointer, 120, Qt::ControlModifier);
    QCOMPARE(document->zoomFactor, 1.5f);
    QCOMPARE(Pane(kPaneTime), QString(" 150 %"));
    const QPointF zoomed = ImagePointUnder(*view, 1.5f, pointer);
    QVERIFY2(qAbs(zoomed.x() - before.x()) <= 1 && qAbs(zoomed.y() - before.y()) <= 1,
             qPrintable(QString("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(zoomed.x()).arg(zoomed.y())));

    // Two half notches make one step out; the plain wheel scrolls and keeps the zoom.
    Wheel(view->viewport(), pointer, -60, Qt::ControlModifier);
    QCOMPARE(document->zoomFactor, 1.5f);
    Wheel(view->viewport(), pointer, -60, Qt::ControlModifier);
    QCOMPARE(document->zoomFactor, 1.0f);
    const QPointF back = ImagePointUnder(*view, 1.0f, pointer);
    QVERIFY(qAbs(back.x() - before.x()) <= 1 && qAbs(back.y() - before.y()) <= 1);
    const int row = view->verticalScrollBar()->value();
    // Without Ctrl, a notch down scrolls the view down and leaves the zoom unchanged.
    Wheel(view->viewport(), pointer, -120, Qt::NoModifier);
    QCOMPARE(document->zoomFactor, 1.0f);
    QVERIFY(view->verticalScrollBar()->value() > row);
}

void ViewTest::tenPixelsAtSixteenFitTheFrame()
{
    CLumoraDoc* document = Open(Indexed(10, 10));
    while (Execute(ID_VIEW_ZOOM_IN)) {}
    // At 16, the 10 × 10 image is 160 × 160 on screen. The view is 4 pixels larger in each
    // direction, which is its own frame.
    QCOMPARE(document->zoomFactor, 16.0f);
    CLumoraView* view = ViewOf(document);
    QCOMPARE(view->size(), QSize(164, 164));  // the frame's client area
    // Scroll bars come and go after the current event.
    QTRY_COMPARE(view->viewport()->size(), QSize(160, 160));
    // Once the viewport matches the scaled image exactly, both scroll bars stay hidden.
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    QVERIFY(!view->verticalScrollBar()->isVisible());
}

void ViewTest::frameStopsAtTheWindowEdge()
{
    CLumoraDoc* document = Open(Indexed(3000, 2000));
    auto* frame = qobject_cast<QMdiSubWindow*>(ViewOf(document)->parentWidget());
    const QSize area = frame->mdiArea()->viewport()->size();
    // This is how much larger the frame is than the view it holds.
    const QSize borders = frame->size() - ViewOf(document)->size();
    // The room less a 12-pixel margin goes to the client area, but the frame ends at the edge.
    QCOMPARE(frame->width(), std::min(area.width() - frame->x() - 12 + borders.width() + 4, area.width() - frame->x()));
    // The frame's height is the room left below it, less a 12-pixel margin, plus its borders and
    // the view's 4 pixels. It is capped at the distance to the bottom edge, and the 3000 × 2000
    // image reaches that cap.
    QCOMPARE(frame->height(), std::min(area.height() - frame->y() - 12 + borders.height() + 4, area.height() - frame->y()));
    QVERIFY(ViewOf(document)->horizontalScrollBar()->isVisible());
}

// 800 x 600 at 150 % in a 1300 x 880 main window: the frame's edges and its scroll bars stay
// inside the area the status bar leaves visible.
void ViewTest::largeImageFrameStaysInsideTheVisibleArea()
{
    // processEvents lets the MDI area take its new size before the document opens and its frame is
    // sized.
    m_app->MainFrame()->resize(1300, 880);
    QCoreApplication::processEvents();
    CLumoraDoc* document = Open(Indexed(800, 600));
    document->zoomFactor = 1.5f;
    // The zoom is set directly and then announced with the hint, so the frame is sized for 1200 ×
    // 900.
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    QCoreApplication::processEvents();
    CLumoraView* view = ViewOf(document);
    auto* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
    const QRect area = frame->mdiArea()->viewport()->rect();
    QVERIFY2(area.contains(frame->geometry()), qPrintable(QString("frame %1,%2 %3x%4 in %5x%6")
                                                                .arg(frame->x()).arg(frame->y()).arg(frame->width())
                                                                .arg(frame->height()).arg(area.width()).arg(area.height())));
    QTRY_VERIFY(view->horizontalScrollBar()->isVisible());
    // The scroll bar's rectangle is mapped into MDI viewport coordinates so it can be compared
    // with the area.
    const QRect bar(view->horizontalScrollBar()->mapTo(frame->mdiArea()->viewport(), QPoint(0, 0)),
                    view->horizontalScrollBar()->size());
    QVERIFY(area.contains(bar));
}

// A 10 x 10 image at 100 %: the frame is no narrower than its title bar needs, and the image
// sits at the view's top-left corner with the hatch beside it.
void ViewTest::tinyImageFrameKeepsItsTitleBarButtons()
{
    CLumoraDoc* document = Open(Indexed(10, 10));
    CLumoraView* view = ViewOf(document);
    auto* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
    // The 10-pixel image alone would give a very narrow frame. The frame is instead kept at least
    // as wide as its title bar needs and at least 100 pixels.
    QVERIFY(frame->width() >= frame->minimumSizeHint().width());
    QVERIFY(frame->width() >= 100);
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    const QImage shown = view->viewport()->grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(9, 0), QPoint(3, 9)})
        QCOMPARE(QColor(shown.pixel(p)).red(), (p.x() + p.y()) % 256);
    const QPoint beside(shown.width() - 1, 2);
    QCOMPARE(shown.pixel(beside), HatchPixel(beside, 0, 0));
}

void ViewTest::zoomingWhileScrolledKeepsThePlace()
{
    CLumoraDoc* document = Open(Indexed(3000, 2000));
    CLumoraView* view = ViewOf(document);
    view->horizontalScrollBar()->setValue(600);
    view->verticalScrollBar()->setValue(400);
    QVERIFY(Execute(ID_VIEW_ZOOM_IN));
    // 3000 × 2000 at 1.5 is 4500 × 3000. The scroll position is scaled by the same factor, from
    // (600, 400) to (900, 600), so the same image point stays at the top-left.
    QCOMPARE(view->ScrollSize(), QSize(4500, 3000));
    QCOMPARE(view->ScrollPosition(), QPoint(900, 600));
    QVERIFY(Execute(ID_VIEW_ZOOM_IN));  // 1.5 -> 2
    // Going from 1.5 to 2 scales the position by 2 / 1.5, from (900, 600) to (1200, 800).
    QCOMPARE(view->ScrollPosition(), QPoint(1200, 800));
}

void ViewTest::stretchModeHasNoScrollBarsAndNoZoom()
{
    CLumoraDoc* document = Open(Indexed(3000, 2000));
    QVERIFY(Execute(ID_VIEW_ZOOM_IN));
    QVERIFY(Execute(ID_VIEW_ZOOM_IN));  // the zoom factor stays 2 while stretched
    QVERIFY(Execute(ID_VIEW_STRETCH));
    QVERIFY(document->stretchMode);
    CLumoraView* view = ViewOf(document);
    // While stretched, the view has no scroll size, and the zoom commands are disabled.
    QVERIFY(view->ScrollSize().isEmpty());
    QTRY_VERIFY(!view->horizontalScrollBar()->isVisible());
    for (int id : {ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT, ID_VIEW_NORMAL}) QVERIFY(!Enabled(id));
    // A finished job (hint 1025) keeps it that way.
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    // An image update does not bring the scroll size back while stretch mode is on.
    QVERIFY(view->ScrollSize().isEmpty());
    // Stretched, the pointer maps through the window's size alone: the far corner shows the
    // image's far corner, whatever the zoom factor.
    const QSize client = view->viewport()->size();
    Mouse(view->viewport(), QEvent::MouseMove, QPoint(client.width() - 1, client.height() - 1), Qt::NoButton, Qt::NoButton);
    const QStringList readout = Pane(kPaneMessage).split(' ', Qt::SkipEmptyParts);
    // The readout splits into "x:", X, "y:", Y and so on. At zoom 2 without stretching, the
    // viewport's far corner would be far from pixel (2999, 1999).
    QVERIFY2(readout.size() > 3 && readout[1].toInt() > 2990 && readout[3].toInt() > 1990, qPrintable(Pane(kPaneMessage)));
}

void ViewTest::shiftDragSelectsRectangle()
{
    CLumoraDoc* document = Open(Indexed(100, 60));
    document->activeTool = kSelect;
    LeftDrag(Viewport(document), {QPoint(10, 10), QPoint(30, 20), QPoint(50, 30)}, Qt::ShiftModifier);
    // With Shift held, the select tool keeps only the press and release points. It builds a
    // five-point outline that closes on its first corner.
    QVERIFY(document->selIsRectangle);
    QCOMPARE(document->selPointCount, 5);
    const QList<QPoint> expected{{10, 10}, {50, 10}, {50, 30}, {10, 30}, {10, 10}};
    for (int i = 0; i < 5; i++) QCOMPARE(QPoint(document->selPoints[i].x, document->selPoints[i].y), expected[i]);
    LmImage& image = *document->image;
    QVERIFY(image.SelectionIsValid());
    const long h = 60;
    // The selection uses bottom-up rows. Top-down rows 10 to 30 in the 60-row image become rows 29
    // to 49, both ends included.
    for (long row = 0; row < h; row++) QCOMPARE(image.SelectionIsInside(30, row), row >= h - 31 && row <= h - 11);
    QVERIFY(ViewOf(document)->AntsRunning());
}

void ViewTest::freeHandSelection()
{
    CLumoraDoc* document = Open(Indexed(64, 64));
    document->activeTool = kSelect;
    QWidget* viewport = Viewport(document);
    // Two points: the selection goes.
    document->image->SelectionAddRect(RECT{0, 64, 64, 0});
    // Before this drag, a selection covers the whole 64 × 64 image, so removing it can be seen.
    LeftDrag(viewport, {QPoint(10, 10), QPoint(40, 10)});
    QVERIFY(!document->image->SelectionIsValid());
    QVERIFY(!ViewOf(document)->AntsRunning());
    // Three points: the closed triangle, and the ants march.
    LeftDrag(viewport, {QPoint(10, 10), QPoint(40, 10), QPoint(10, 40)});
    // The three points of the drag, plus the closing point, make four.
    QCOMPARE(document->selPointCount, 4);
    // (15, 15) lies inside the triangle because 15 + 15 is below 50. (35, 35) gives 70, which is
    // outside. 63 - y turns the rows bottom-up.
    QVERIFY(document->image->SelectionIsInside(15, 63 - 15));
    QVERIFY(!document->image->SelectionIsInside(35, 63 - 35));
    QVERIFY(ViewOf(document)->AntsRunning());
    // Past the window's edges the points go negative; the library clips the polygon.
    LeftDrag(viewport, {QPoint(5, 5), QPoint(-40, 20), QPoint(20, -30), QPoint(2000, 2000)});
    // (-40, 20), (20, -30) and (2000, 2000) all lie beyond the viewport's edges, yet a selection
    // still results.
    QVERIFY(document->image->SelectionIsValid());
    QVERIFY(document->image->SelectionIsInside(5, 63 - 5));
    // A job's new image without a selection (hint 1025) stops the ants.
    document->image->SelectionDelete();
    // The selection is deleted first, so the image-changed hint sees no selection and stops the
    // ants.
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    QVERIFY(!ViewOf(document)->AntsRunning());
}

void ViewTest::cropDropsTheOutline()
{
    CLumoraDoc* document = Open(Indexed(100, 60));
    document->activeTool = kSelect;
    LeftDrag(Viewport(document), {QPoint(10, 10), QPoint(50, 30)}, Qt::ShiftModifier);
    QVERIFY(ViewOf(document)->AntsRunning());
    QVERIFY(Execute(ID_IMAGE_CROP));
    // Cropping runs as a job. The test waits until the document is no longer busy, then lets the
    // finished job's update run.
    QTRY_VERIFY(!document->IsBusy());
    QCoreApplication::processEvents();
    LmImage& cropped = *document->image;
    QVERIFY(cropped.GetWidth() < 100);
    QVERIFY(!ViewOf(document)->AntsRunning());
    QCOMPARE(document->selPointCount, 0);
    // Where the old outline ran, the cropped image's own pixels show.
    const QImage shown = ViewOf(document)->viewport()->grab().toImage();
    // These points lie on the old outline's path. Each shown pixel must match the cropped image's
    // own index, with the row flipped bottom-up.
    const long h = static_cast<long>(cropped.GetHeight());
    for (const QPoint p : {QPoint(10, 10), QPoint(30, 10), QPoint(10, 15), QPoint(35, 10)})
        QCOMPARE(QColor(shown.pixel(p)).red(), int(cropped.GetPixelIndex(p.x(), h - 1 - p.y())));
}

void ViewTest::rightDragTurnsAndCtrlMovesTheRectangle()
{
    CLumoraDoc* document = Open(Indexed(200, 200));
    document->activeTool = kSelect;
    QWidget* viewport = Viewport(document);
    LeftDrag(viewport, {QPoint(10, 10), QPoint(51, 31)}, Qt::ShiftModifier);
    // Centre (30, 20): a quarter turn of the pointer around it turns the rectangle with it.
    RightDrag(viewport, {QPoint(60, 20), QPoint(58, 28), QPoint(50, 38), QPoint(30, 50)});
    // The pointer turns a quarter turn around the centre. Corner (10, 10) is (-20, -10) from the
    // centre and becomes (10, -20), which is (40, 0). Corner (51, 31) is (21, 11) from the centre
    // and becomes (-11, 21), which is (19, 41).
    QVERIFY(std::abs(document->selPoints[0].x - 40) <= 1 && std::abs(document->selPoints[0].y - 0) <= 1);
    QVERIFY(std::abs(document->selPoints[2].x - 19) <= 1 && std::abs(document->selPoints[2].y - 41) <= 1);
    const POINT before = document->selPoints[1];
    // With Ctrl held, the whole rectangle moves by the drag's total offset of (25, -10), from
    // (100, 100) to (125, 90).
    RightDrag(viewport, {QPoint(100, 100), QPoint(110, 95), QPoint(125, 90)}, Qt::ControlModifier);
    QCOMPARE(document->selPoints[1].x, before.x + 25);
    QCOMPARE(document->selPoints[1].y, before.y - 10);
}

void ViewTest::zoomToolClicks()
{
    CLumoraDoc* document = Open(Indexed(50, 50));
    document->activeTool = kZoom;
    QWidget* viewport = Viewport(document);
    Click(viewport, QPoint(5, 5));
    // The zoom may change after the click has been handled, so the test polls for it.
    QTRY_COMPARE(document->zoomFactor, 1.5f);
    Click(viewport, QPoint(5, 5), Qt::RightButton);
    QTRY_COMPARE(document->zoomFactor, 1.0f);
    document->zoomFactor = 16.0f;
    Click(viewport, QPoint(5, 5));
    // At 16 there is no higher step. The short wait gives a change that would come later the
    // chance to show before the zoom is checked.
    QTest::qWait(20);
    QCOMPARE(document->zoomFactor, 16.0f);
    // An armed pick takes the click instead of the zoom; the right button does nothing at all.
    document->zoomFactor = 1.0f;
    document->pickTransparent = true;
    Click(viewport, QPoint(5, 5), Qt::RightButton);
    // With the pick armed, the right click leaves the zoom alone. The left click only disarms the
    // pick.
    Click(viewport, QPoint(5, 5));
    QTest::qWait(20);
    QCOMPARE(document->zoomFactor, 1.0f);
    QVERIFY(!document->pickTransparent);
}

void ViewTest::contextMenuExceptWithZoomTool()
{
    CLumoraDoc* document = Open(Indexed(50, 50));
    QWidget* viewport = Viewport(document);
    QStringList shown;
    const auto request = [&] {
        // The timer fires while the menu is open. It reads the menu's action texts and closes it,
        // so the test does not wait for a person.
        QTimer::singleShot(100, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) shown << action->text();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewport, &event);
        QTest::qWait(150);
    };
    document->activeTool = kMove;
    request();
    QVERIFY(shown.contains(m_app->MainFrame()->Actions().Action(ID_IMAGE_MIRROR)->text()));
    shown.clear();
    document->activeTool = kZoom;
    // With the zoom tool selected, no menu appears, because the right button zooms out instead.
    request();
    QVERIFY(shown.isEmpty());
}

void ViewTest::textToolPlacesOnce()
{
    CLumoraDoc* document = Open(Indexed(200, 100));
    LmImage before(*document->image);
    document->activeTool = kText;
    const int undo = document->undoPos;
    Click(Viewport(document), QPoint(100, 60));
    // After one use, the text tool is cleared to -1 and leaves exactly one undo step.
    QCOMPARE(document->activeTool, -1);
    QCOMPARE(int{document->undoPos}, undo + 1);
    bool changed = false;
    for (long x = 0; x < 200 && !changed; x++)
        changed = document->image->GetPixelIndex(x, 100 - 1 - 55) != before.GetPixelIndex(x, 100 - 1 - 55);
    QVERIFY2(changed, "the text box was drawn above the clicked row");
    // The tool is used up: the next click only resets the outline.
    document->selPointCount = 3;
    // With no tool left, a second click adds no undo step and only clears the outline count.
    Click(Viewport(document), QPoint(100, 60));
    QCOMPARE(int{document->undoPos}, undo + 1);
    QCOMPARE(document->selPointCount, 0);
}

void ViewTest::trackerBecomesSelection()
{
    CLumoraDoc* document = Open(Indexed(100, 60));
    document->activeTool = kTracker;
    CLumoraView* view = ViewOf(document);
    LeftDrag(view->viewport(), {QPoint(50, 30), QPoint(30, 20), QPoint(10, 10)});  // dragged up-left
    const RECT r = view->Tracker().Rect();
    // The drag ran up and to the left, but the rectangle is still normalised to start at (10, 10).
    QCOMPARE(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), QRect(10, 10, 40, 20));
    LmImage& image = *document->image;
    QVERIFY(image.SelectionIsValid());
    // Exactly the pixels inside: columns 10 to 49, top-down rows 10 to 29.
    const auto selected = [&](long x, long y) { return image.SelectionIsInside(x, 60 - 1 - y); };
    // The tracker's right and bottom edges lie just past the last selected pixel: 10 + 40 = 50 and
    // 10 + 20 = 30.
    QVERIFY(selected(10, 10) && selected(49, 29) && selected(49, 10) && selected(10, 29));
    QVERIFY(!selected(9, 20) && !selected(50, 20) && !selected(20, 9) && !selected(20, 30));
    // Moving it by its inside selects the moved rectangle.
    LeftDrag(view->viewport(), {QPoint(20, 20), QPoint(40, 25)});
    // The move is (+20, +5), so the selection becomes columns 30 to 69 and rows 15 to 34.
    QVERIFY(selected(30, 15) && selected(69, 34) && !selected(29, 20) && !selected(69, 35));
    // A click away from it drops the tracker and leaves the selection.
    Click(view->viewport(), QPoint(90, 55));
    // (90, 55) lies outside the rectangle and away from its handles.
    QVERIFY(!view->Tracker().HasArea());
    QVERIFY(selected(69, 34));
    // A hint 1025 update empties the tracker.
    LeftDrag(view->viewport(), {QPoint(5, 5), QPoint(25, 25)});
    QVERIFY(view->Tracker().HasArea());
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    QVERIFY(!view->Tracker().HasArea());
}

void ViewTest::transparentPick()
{
    CLumoraDoc* document = Open(Indexed(20, 20));
    QVERIFY(Execute(ID_IMAGE_SET_TRANSPARENCY));
    QVERIFY(document->pickTransparent);
    const int undo = document->undoPos;
    document->activeTool = kSelect;
    // Through the grey palette, index 7 is also the transparent colour's red value.
    Click(Viewport(document), QPoint(3, 4));  // index 7
    QVERIFY(!document->pickTransparent);
    QCOMPARE(document->image->GetTransIndex(), 7L);
    QCOMPARE(document->image->GetTransColor().rgbRed, BYTE{7});
    QCOMPARE(int{document->undoPos}, undo + 1);
    // Outside the image the click only disarms the pick.
    document->image->SetTransIndex(-1);
    QVERIFY(Execute(ID_IMAGE_SET_TRANSPARENCY));
    Click(Viewport(document), QPoint(100, 100));
    QVERIFY(!document->pickTransparent);
    // The 20 × 20 image ends long before (100, 100). The click outside it changes neither the
    // transparent index nor the undo position.
    QCOMPARE(document->image->GetTransIndex(), -1L);
    QCOMPARE(int{document->undoPos}, undo + 1);
}

void ViewTest::readoutFollowsThePointer()
{
    LmImage rgba(30, 20, 24);
    // RGBQUAD fields run blue, green, red, reserved, so this pixel is red 10, green 20 and blue
    // 30. That is why the readout below lists it as (10, 20, 30, 200).
    rgba.SetPixelColor(4, 20 - 1 - 6, RGBQUAD{30, 20, 10, 0});
    rgba.AlphaCreate();
    rgba.AlphaSet(4, 20 - 1 - 6, 200);
    CLumoraDoc* document = Open(rgba);
    QVERIFY(Execute(ID_VIEW_ZOOM_IN));
    QVERIFY(Execute(ID_VIEW_ZOOM_IN));  // 2x: view pixel (9, 13) is image pixel (4, 6)
    QWidget* viewport = Viewport(document);
    Mouse(viewport, QEvent::MouseMove, QPoint(9, 13), Qt::NoButton, Qt::NoButton);
    QCOMPARE(Pane(kPaneMessage), QString("x: 4 y: 6  idx: 0  RGBA: (10, 20, 30, 200)"));
    // At zoom 2, x 61 maps to column 30.5, just past the image's 30 columns, so the readout is
    // blank.
    Mouse(viewport, QEvent::MouseMove, QPoint(61, 13), Qt::NoButton, Qt::NoButton);
    QCOMPARE(Pane(kPaneMessage), QString(" "));
}

void ViewTest::moveToolPans()
{
    CLumoraDoc* document = Open(Indexed(3000, 2000));
    CLumoraView* view = ViewOf(document);
    document->activeTool = kMove;
    LeftDrag(view->viewport(), {QPoint(300, 300), QPoint(200, 250)});
    // The image follows the pointer. Dragging by (-100, -50) scrolls the view by (100, 50).
    QCOMPARE(view->ScrollPosition(), QPoint(100, 50));
    // Far past the window's edge the view stops at the image's end.
    LeftDrag(view->viewport(), {QPoint(300, 300), QPoint(-20000, -20000)});
    QCOMPARE(view->ScrollPosition(), QPoint(view->horizontalScrollBar()->maximum(), view->verticalScrollBar()->maximum()));
    // An image smaller than the window does not scroll.
    CLumoraDoc* small = Open(Indexed(40, 40));
    small->activeTool = kMove;
    LeftDrag(Viewport(small), {QPoint(30, 30), QPoint(5, 5)});
    // The 40-pixel image fits in the viewport, so there is nothing to scroll.
    QCOMPARE(ViewOf(small)->ScrollPosition(), QPoint(0, 0));
}

void ViewTest::escapeLeavesFullScreen()
{
    CLumoraDoc* document = Open(Indexed(40, 40));
    QVERIFY(Execute(ID_VIEW_FULLSCREEN));
    QVERIFY(CFullScreen::IsOn(m_app->MainFrame()));
    QTest::keyClick(ViewOf(document), Qt::Key_Escape);
    QTRY_VERIFY(!CFullScreen::IsOn(m_app->MainFrame()));
    // A second Esc, outside full-screen mode, must not switch the mode back on.
    QTest::keyClick(ViewOf(document), Qt::Key_Escape);  // not in full screen: nothing happens
    QTest::qWait(20);
    QVERIFY(!CFullScreen::IsOn(m_app->MainFrame()));
}

// The bounding box of the viewport's pixels of the given colour.
QRect AreaOfColour(const QImage& shown, QRgb colour)
{
    // An empty QRect is returned when no pixel has the colour.
    QRect area;
    for (int y = 0; y < shown.height(); y++)
        for (int x = 0; x < shown.width(); x++)
            if (shown.pixel(x, y) == colour) area |= QRect(x, y, 1, 1);
    return area;
}

void ViewTest::fitToWindowKeepsProportionsInsideTheWindow()
{
    QMdiArea& area = m_app->MainFrame()->MdiArea();
    const struct {
        const char* name;
        long width, height;
        bool maximized;
    } cases[] = {
        {"wide", 3000, 500, false},
        {"tall", 400, 2400, false},
        {"small grows", 100, 70, false},
        {"wide, maximised", 3000, 500, true},
        {"tall, maximised", 400, 2400, true},
    };
    for (const auto& c : cases) {
        CLumoraDoc* document = Open(Indexed(c.width, c.height));
        CLumoraView* view = ViewOf(document);
        auto* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget());
        if (c.maximized) frame->showMaximized();
        QTRY_VERIFY(view->isVisible());
        QVERIFY2(Enabled(ID_VIEW_FIT_WINDOW), c.name);
        QVERIFY2(Execute(ID_VIEW_FIT_WINDOW), c.name);
        QCoreApplication::processEvents();
        // Images wider than 100 pixels must shrink to fit, while the 100 × 70 image must grow.
        QVERIFY2(c.width > 100 ? document->zoomFactor < 1.0f : document->zoomFactor > 1.0f, c.name);
        // The whole image shows: no scroll bars, the scaled image inside the client area and
        // touching it on one axis, its proportions kept.
        const QSize scaled = view->ScrollSize(), client = view->viewport()->size();
        QVERIFY2(!view->horizontalScrollBar()->isVisible() && !view->verticalScrollBar()->isVisible(), c.name);
        QVERIFY2(scaled.width() <= client.width() && scaled.height() <= client.height(), c.name);
        // In a maximised frame, the scaled image reaches the client area's edge on at least one
        // axis, within a pixel.
        if (c.maximized) QVERIFY2(scaled.width() >= client.width() - 1 || scaled.height() >= client.height() - 1, c.name);
        // The scaled image's width-to-height ratio must stay within 2 % of the image's own ratio.
        QVERIFY2(qAbs(double(scaled.width()) / scaled.height() - double(c.width) / c.height) < 0.02 * c.width / c.height,
                 c.name);
        // The frame fitted to it stays inside the MDI area, and uses the room it has there.
        const QRect room = area.viewport()->rect();
        QVERIFY2(room.contains(frame->geometry()), c.name);
        // A frame that is not maximised must reach within 20 pixels of the MDI area's right or
        // bottom edge, showing that it uses the room it has.
        if (!c.maximized)
            QVERIFY2(frame->geometry().right() >= room.right() - 20 || frame->geometry().bottom() >= room.bottom() - 20,
                     c.name);
        QVERIFY2(Pane(kPaneTime).contains('%'), c.name);
        // Each case starts with its own frame alone in the MDI area.
        m_app->CloseAllDocuments();
        QCoreApplication::processEvents();
    }
    // Stretch mode fills the window distorted and keeps doing so: Fit waits until it is off.
    CLumoraDoc* document = Open(Indexed(300, 100));
    QVERIFY(Execute(ID_VIEW_STRETCH));
    // Fit to Window is disabled while stretch mode is on. It comes back when stretch mode is
    // switched off, and the zoom is still 1.
    QVERIFY(!Enabled(ID_VIEW_FIT_WINDOW));
    QVERIFY(Execute(ID_VIEW_STRETCH));
    QVERIFY(Enabled(ID_VIEW_FIT_WINDOW));
    QCOMPARE(document->zoomFactor, 1.0f);
}

void ViewTest::fullScreenCentresTheImage()
{
    LmImage red(200, 100, 24);
    // Every pixel is then set to red. RGBQUAD's third field is red.
    red.Clear(0);
    for (long y = 0; y < 100; y++)
        for (long x = 0; x < 200; x++) red.SetPixelColor(x, y, RGBQUAD{0, 0, 255, 0});
    CLumoraDoc* document = Open(red);
    CLumoraView* view = ViewOf(document);
    QVERIFY(Execute(ID_VIEW_FULLSCREEN));
    const QRect screen = m_app->MainFrame()->screen()->geometry();
    QTRY_VERIFY(m_app->MainFrame()->isFullScreen());
    QTRY_COMPARE(m_app->MainFrame()->geometry(), screen);
    QTRY_VERIFY(view->parentWidget()->isMaximized());
    QWidget* viewport = Viewport(document);
    const QRect drawn = AreaOfColour(viewport->grab().toImage(), qRgb(255, 0, 0));
    // The red area is exactly 200 × 100, so the image shows at zoom 1.
    QCOMPARE(drawn.size(), QSize(200, 100));
    const QPoint centre = viewport->rect().center();
    QVERIFY2(qAbs(drawn.center().x() - centre.x()) <= 1 && qAbs(drawn.center().y() - centre.y()) <= 1,
             qPrintable(QString("drawn at %1,%2").arg(drawn.x()).arg(drawn.y())));
    // Across the screen the view spans its whole width, so the picture sits on the screen's middle
    // line; only the menu bar above it shifts it down by half its height.
    const QPoint onScreen = viewport->mapToGlobal(drawn.center());
    QVERIFY(qAbs(onScreen.x() - screen.center().x()) <= 2);
    QVERIFY(qAbs(onScreen.y() - screen.center().y()) <= m_app->MainFrame()->menuBar()->height() / 2 + 2);
    // The pointer tools see the image where it is drawn.
    Mouse(viewport, QEvent::MouseMove, drawn.topLeft() + QPoint(7, 5), Qt::NoButton, Qt::NoButton);
    // The readout maps the pointer through the same offset the image is drawn at. The point 7
    // right of and 5 below the drawn corner reads as pixel (7, 5).
    QVERIFY2(Pane(kPaneMessage).startsWith("x: 7 y: 5 "), qPrintable(Pane(kPaneMessage)));
    Mouse(viewport, QEvent::MouseMove, drawn.topLeft() - QPoint(1, 1), Qt::NoButton, Qt::NoButton);
    // One pixel up and to the left of the drawn corner lies outside the image, so the readout is
    // blank.
    QCOMPARE(Pane(kPaneMessage), QString(" "));
    // Leaving full-screen mode puts the image back in the corner.
    QVERIFY(Execute(ID_VIEW_FULLSCREEN));
    QTRY_VERIFY(!m_app->MainFrame()->isFullScreen());
    QTRY_COMPARE(AreaOfColour(viewport->grab().toImage(), qRgb(255, 0, 0)).topLeft(), QPoint(0, 0));
}

void ViewTest::imageChangeRefreshesHistogramWhileItsBarShows()
{
    CLumoraDoc* document = Open(Indexed(16, 16));
    // histMax stays 0 while the histogram bar is hidden, because the histogram is not computed.
    QCOMPARE(document->histMax, 0L);
    QVERIFY(Execute(ID_VIEW_HISTOGRAM));
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    QVERIFY(document->histMax > 0);
    // Indices 0..30 along the diagonals: 16 pixels of index 15, one of index 0.
    QCOMPARE(document->histGray[15], 16L);
    QCOMPARE(document->histGray[0], 1L);
}

void ViewTest::printsToTheProgramsPrinter()
{
    Open(Indexed(300, 150));
    QTemporaryDir dir;
    QPrinter& printer = m_app->Printer();
    // With a PDF output file set, printing directly writes to that file. The file's image
    // dictionary gives the 300 × 150 size.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("view.pdf"));
    QVERIFY(Execute(ID_FILE_PRINT_DIRECT));
    QFile pdf(dir.filePath("view.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray content = pdf.readAll();
    QVERIFY(content.startsWith("%PDF") && content.contains("/Width 300") && content.contains("/Height 150"));
    // A document without an image prints an empty page.
    m_app->OpenDocumentFile(QString());
    // The new, empty document is the one printed, so its page contains no 300-wide image.
    printer.setOutputFileName(dir.filePath("empty.pdf"));
    QVERIFY(Execute(ID_FILE_PRINT_DIRECT));
    QFile empty(dir.filePath("empty.pdf"));
    QVERIFY(empty.open(QIODevice::ReadOnly));
    QVERIFY(!empty.readAll().contains("/Width 300"));
}

void ViewTest::tinyImage()
{
    CLumoraDoc* document = Open(Indexed(1, 1));
    // The ladder tops out at 16, so the single pixel shows as 16 × 16. Point (15, 15) is on it and
    // x 16 is past it.
    while (Execute(ID_VIEW_ZOOM_IN)) {}
    CLumoraView* view = ViewOf(document);
    QWidget* viewport = view->viewport();
    viewport->repaint();
    Mouse(viewport, QEvent::MouseMove, QPoint(15, 15), Qt::NoButton, Qt::NoButton);
    QCOMPARE(Pane(kPaneMessage), QString("x: 0 y: 0  idx: 0  RGBA: (0, 0, 0, 0)"));
    Mouse(viewport, QEvent::MouseMove, QPoint(16, 0), Qt::NoButton, Qt::NoButton);
    QCOMPARE(Pane(kPaneMessage), QString(" "));
    document->activeTool = kSelect;
    // The drag wanders outside the one-pixel image, but the clipped outline still selects that
    // pixel.
    LeftDrag(viewport, {QPoint(0, 0), QPoint(15, 0), QPoint(15, 15), QPoint(-3, 40)});
    QVERIFY(document->image->SelectionIsInside(0, 0));
    document->activeTool = kTracker;
    // The tracker spans far beyond the image on every side, and it still selects the single pixel.
    LeftDrag(viewport, {QPoint(-10, -10), QPoint(500, 500)});
    QVERIFY(document->image->SelectionIsInside(0, 0));
}

void ViewTest::hugeImageDrawsOnlyWhatShows()
{
    CLumoraDoc* document = m_app->OpenDocumentFile(QString());
    document->image = std::make_unique<LmImage>(30000, 20000, 1);
    QVERIFY(document->image->IsValid());
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    CLumoraView* view = ViewOf(document);
    // Four steps go from 1 through 1.5, 2 and 4 to 8, and 30000 × 20000 at 8 is 240000 × 160000.
    for (int i = 0; i < 4; i++) QVERIFY(Execute(ID_VIEW_ZOOM_IN));
    QCOMPARE(view->ScrollSize(), QSize(240000, 160000));
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    // The scroll bar is moved to its right end and the view is repainted, then the view is
    // repainted again with stretch mode and smoothing on. The readout still answers afterwards.
    view->viewport()->repaint();
    QVERIFY(Execute(ID_VIEW_STRETCH));
    QVERIFY(Execute(ID_VIEW_SMOOTH));
    view->viewport()->repaint();
    Mouse(view->viewport(), QEvent::MouseMove, QPoint(3, 3), Qt::NoButton, Qt::NoButton);
    QVERIFY(Pane(kPaneMessage).startsWith("x: "));
}

void ViewTest::outlineOfTheMostPoints()
{
    CLumoraDoc* document = Open(Indexed(300, 300));
    document->activeTool = kSelect;
    QWidget* viewport = Viewport(document);
    Mouse(viewport, QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton, Qt::LeftButton);
    // The angle advances 0.01 per move over 9000 moves, so the pointer circles the centre with
    // radius 100 about 14 times.
    for (int i = 0; i < 9000; i++) {
        const double angle = i * 0.01;
        const QPoint p(150 + static_cast<int>(100 * std::cos(angle)), 150 + static_cast<int>(100 * std::sin(angle)));
        Mouse(viewport, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    }
    // During the drag, the point count stops growing at 7998. The release then adds the closing
    // point, making 7999.
    QCOMPARE(document->selPointCount, 7998);
    Mouse(viewport, QEvent::MouseButtonRelease, QPoint(150, 150), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(document->selPointCount, 7999);
    QVERIFY(document->image->SelectionIsValid());
    QVERIFY(document->image->SelectionIsInside(150, 150));
    viewport->repaint();
}

// QTEST_MAIN creates a QApplication, which the view's widgets need.
QTEST_MAIN(ViewTest)
#include "view_test.moc"
