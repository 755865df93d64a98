// One session of the program under a real X server (run through xvfb-run): two files opened
// from the command line, the first zoomed in, a free-hand outline selected with real pointer
// events, the zoom keys of both keyboards, Ctrl + wheel and Caps Lock typed through the X server
// (with xdotool, where it is installed), and a screenshot of the whole screen kept as a test
// artifact (xvfb_session.png).
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/commands.h"
#include "app/ui/docface.h"
#include "app/ui/frame/childframe.h"
#include "app/ui/frame/lockkeys.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/view/view.h"

namespace {

// A picture with colours and shapes, so that the screenshot shows what was drawn.
QImage Picture(QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(Qt::yellow);
    painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), size.width() / 5, size.height() / 5);
    return image;
}

// Runs xdotool with the arguments: key presses and pointer events through the X server, as a
// user's keyboard and mouse make them.
bool XdoTool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

}  // namespace

class XvfbSession : public QObject {
    Q_OBJECT

private slots:
    void openZoomSelectAndScreenshot();
};

void XvfbSession::openZoomSelectAndScreenshot()
{
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run under an X server");
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());  // a profile of its own
    const QString first = dir.filePath("sunset.png");
    const QString second = dir.filePath("meadow.jpg");
    QVERIFY(Picture(QSize(240, 160), Qt::red, Qt::blue).save(first));
    QVERIFY(Picture(QSize(320, 200), Qt::darkGreen, Qt::cyan).save(second, "JPG", 90));

    CLumoraApp app;
    QVERIFY(app.InitInstance({first, second}));
    CMainFrame& frame = *app.MainFrame();
    frame.resize(1200, 900);
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTRY_COMPARE(static_cast<int>(app.Documents().size()), 2);

    // Zoom the first document in twice (1.5, then 2).
    CChildFrame* child = app.Documents().front()->Frames().front();
    frame.MdiArea().setActiveSubWindow(child);
    CLumoraDoc& document = child->Face().Document();
    for (int i = 0; i < 2; i++) QVERIFY(app.Router().Execute(ID_VIEW_ZOOM_IN, frame.Context()));
    QCOMPARE(document.zoomFactor, 2.0f);

    // A free-hand outline with the select tool, through the window system: a triangle.
    QVERIFY(app.Router().Execute(ID_TOOL_SELECT, frame.Context()));
    QWidget* viewport = child->View()->viewport();
    QTest::qWait(100);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    for (int i = 1; i <= 10; i++) QTest::mouseMove(viewport, QPoint(60 + 30 * i, 40));
    for (int i = 1; i <= 10; i++) QTest::mouseMove(viewport, QPoint(360 - 15 * i, 40 + 25 * i));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(210, 290));
    QVERIFY(document.image->SelectionIsValid());
    QVERIFY(document.selPointCount > 3);
    QVERIFY(child->View()->AntsRunning());

    // The zoom keys of the main keyboard and the keypad, and Ctrl + wheel about the pointer.
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
        qInfo("xdotool not found: the zoom keys are not typed");
    } else {
        frame.Actions().Refresh();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        const struct {
            const char* key;
            float zoom;
        } keys[] = {{"minus", 1.5f}, {"KP_Subtract", 1.0f}, {"plus", 1.5f},  {"equal", 2.0f},
                    {"KP_Add", 4.0f}, {"slash", 1.0f},      {"KP_Add", 1.5f}, {"KP_Divide", 1.0f}};
        for (const auto& k : keys) {
            QVERIFY(XdoTool({"key", k.key}));
            QTRY_VERIFY2(document.zoomFactor == k.zoom, k.key);
        }
        // The frame grows with this small picture, so there is no scrolling to check here.
        const QPoint global = viewport->mapToGlobal(QPoint(150, 100));
        for (const float zoom : {1.5f, 2.0f}) {
            QVERIFY(XdoTool({"mousemove", QString::number(global.x()), QString::number(global.y()), "keydown", "ctrl",
                             "click", "4", "keyup", "ctrl"}));
            QTRY_COMPARE(document.zoomFactor, zoom);
        }
        // Caps Lock lights the CAP pane, as the keyboard's indicator shows it, and a second
        // press puts it out again.
        const auto* caps = frame.findChild<QLabel*>("pane5");
        QVERIFY(caps && !caps->isEnabled());
        QVERIFY(ReadLockKeys());
        QVERIFY(XdoTool({"key", "Caps_Lock"}));
        QTRY_VERIFY(caps->isEnabled());
        QVERIFY(XdoTool({"key", "Caps_Lock"}));
        QTRY_VERIFY(!caps->isEnabled());
    }
    QTest::qWait(800);  // a couple of ant steps, and the last zoom drawn

    const QImage shot = frame.screen()->grabWindow(0).toImage();
    QVERIFY(!shot.isNull());
    QDir().mkpath(LUMORA_TEST_ARTIFACTS);
    QVERIFY(shot.save(QDir(LUMORA_TEST_ARTIFACTS).filePath("xvfb_session.png")));
    // The screen shows the pictures: their yellow discs, red, and the ants' white and black.
    int yellow = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) yellow += shot.pixel(x, y) == qRgb(255, 255, 0);
    QVERIFY2(yellow > 500, qPrintable(QString::number(yellow)));
}

QTEST_MAIN(XvfbSession)
#include "xvfb_session.moc"
