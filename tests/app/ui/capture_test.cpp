// The Capture command of the main window: the dialog's list and choice, the new document
// "Captured Image %d" made from a window source's picture, and what happens when the window is
// gone, off the screen, or when there is no X11 session at all. Under an X server (the
// app_capture_xvfb run) the command captures a window of another process through the dialog.
#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>

#include "app/core/commandtable.h"
#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/dialogs/capturedialog.h"
#include "app/ui/docface.h"
#include "app/ui/frame/capturecommand.h"
#include "app/ui/frame/mainframe.h"
#include "capture/fake_window_source.h"

using capture_fixtures::FakeWindowSource;
using capture_fixtures::ScreenColour;

// Each test gets a freshly started application whose main window has no document open, and the
// window-source tests use a fake screen and window list instead of a display.
class CaptureCommandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogListsDesktopFirstAndSelectsIt();
    void dialogHandsOverTheChosenWindow();
    void capturedWindowOpensAsNumberedDocument();
    void goneOrOffScreenWindowOpensNothing();
    void commandIsEnabledAndSaysWhenThereIsNoX11Session();
    void commandCapturesAWindowOfAnotherProgram();

private:
    // Asks the application's router for a command's state in the main window's current context,
    // the same router and context that Execute uses below.
    CommandState State(int id) { return m_app->Router().Evaluate(id, m_app->MainFrame()->Context()); }

    QTemporaryDir m_profiles;
    std::unique_ptr<CLumoraApp> m_app;
};

void CaptureCommandTest::initTestCase()
{
    // Pointing user-scope INI settings at a temporary directory keeps these runs from reading or
    // writing the real user settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profiles.path());
}

void CaptureCommandTest::init()
{
    m_app = std::make_unique<CLumoraApp>();
    m_app->consoleMessages = true;  // nobody to click the message boxes away
    QVERIFY(m_app->InitInstance({}));
}

void CaptureCommandTest::cleanup() { m_app.reset(); }

void CaptureCommandTest::dialogListsDesktopFirstAndSelectsIt()
{
    // A 640 x 480 fake screen. The rectangles are x, y, width, height, which the capture test
    // below confirms through its clipping.
    FakeWindowSource source(640, 480);
    source.AddWindow("Editor", {10, 10, 100, 100});
    source.AddWindow("Terminal", {20, 20, 100, 100});
    // The choices put "Desktop" first and then the windows in the order they were added.
    CCaptureDialog dialog(lm::capture::CaptureChoices(source), nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Capture"));
    QCOMPARE(dialog.List().count(), 3);
    QCOMPARE(dialog.List().item(0)->text(), QString("Desktop"));
    QCOMPARE(dialog.List().item(1)->text(), QString("Editor"));
    QCOMPARE(dialog.List().item(2)->text(), QString("Terminal"));
    // Desktop is preselected, so accepting without a choice hands over kDesktop.
    QCOMPARE(dialog.List().currentRow(), 0);
    dialog.accept();
    QCOMPARE(dialog.result(), int{QDialog::Accepted});
    QCOMPARE(dialog.ChosenWindow(), FakeWindowSource::kDesktop);
    QCOMPARE(dialog.ChosenTitle(), std::string("Desktop"));
}

void CaptureCommandTest::dialogHandsOverTheChosenWindow()
{
    FakeWindowSource source(640, 480);
    source.AddWindow("Editor", {10, 10, 100, 100});
    const lm::capture::WindowId terminal = source.AddWindow("Terminal", {20, 20, 100, 100});
    CCaptureDialog dialog(lm::capture::CaptureChoices(source), nullptr);
    // Row 2 is Terminal, because row 0 is Desktop.
    dialog.List().setCurrentRow(2);
    dialog.accept();
    QCOMPARE(dialog.ChosenWindow(), terminal);
    QCOMPARE(dialog.ChosenTitle(), std::string("Terminal"));
}

void CaptureCommandTest::capturedWindowOpensAsNumberedDocument()
{
    FakeWindowSource source(640, 480);
    const lm::capture::WindowId window = source.AddWindow("Half out", {-30, 40, 200, 100});
    // Titles are checked against the counter's current value rather than a fixed number. Each
    // capture that succeeds uses one number.
    const int counter = m_app->imageCounter;
    CLumoraDoc* first = CaptureAsNewDocument(*m_app, source, window);
    QVERIFY(first);
    QCOMPARE(first->GetTitle(), "Captured Image " + std::to_string(counter));
    QVERIFY(first->image && first->image->IsValid());
    // The window spans x = -30..170, and clipping to the screen leaves columns 0..170, so its 200
    // pixels shrink to 170.
    QCOMPARE(first->image->GetWidth(), 170u);
    QCOMPARE(first->image->GetHeight(), 100u);
    // Row 99 is the image's top row because library rows run bottom-up. After the clipping, that
    // row's first pixel is screen pixel (0, 40).
    const RGBQUAD topLeft = first->image->GetPixelColor(0, 99);
    QCOMPARE(int{topLeft.rgbRed}, int{ScreenColour(0, 40).rgbRed});
    QCOMPARE(int{topLeft.rgbGreen}, int{ScreenColour(0, 40).rgbGreen});
    QVERIFY(!first->IsModified());

    CLumoraDoc* second = CaptureAsNewDocument(*m_app, source, source.Desktop());
    QVERIFY(second);
    QCOMPARE(second->GetTitle(), "Captured Image " + std::to_string(counter + 1));
    QCOMPARE(second->image->GetWidth(), 640u);
    QCOMPARE(m_app->imageCounter, counter + 2);
    QCOMPARE(m_app->Documents().size(), std::size_t{2});
}

void CaptureCommandTest::goneOrOffScreenWindowOpensNothing()
{
    FakeWindowSource source(640, 480);
    const lm::capture::WindowId gone = source.AddWindow("Gone", {10, 10, 50, 50});
    // Removing the rectangle makes the window unknown to the source. "Away" starts at x = 700,
    // wholly right of the 640-pixel screen.
    source.rects.erase(gone);
    const lm::capture::WindowId away = source.AddWindow("Away", {700, 10, 50, 50});
    const int counter = m_app->imageCounter;
    QVERIFY(!CaptureAsNewDocument(*m_app, source, gone));
    QVERIFY(!CaptureAsNewDocument(*m_app, source, away));
    QVERIFY(m_app->Documents().empty());
    // A failed capture opens no document and uses up no number.
    QCOMPARE(m_app->imageCounter, counter);
}

void CaptureCommandTest::commandIsEnabledAndSaysWhenThereIsNoX11Session()
{
    // The command stays enabled even where no X11 session exists.
    QVERIFY(State(ID_CAPTURE).enabled);
    if (QGuiApplication::platformName() == "xcb") QSKIP("runs with an X server");
    // The offscreen tests run without DISPLAY: the command says so and opens nothing.
    qunsetenv("DISPLAY");
    // Execute still reports the command as handled. The explanation goes to the console, and no
    // document is opened.
    QVERIFY(m_app->Router().Execute(ID_CAPTURE, m_app->MainFrame()->Context()));
    QVERIFY(m_app->Documents().empty());
}

void CaptureCommandTest::commandCapturesAWindowOfAnotherProgram()
{
    if (QGuiApplication::platformName() != "xcb") QSKIP("needs an X server (app_capture_xvfb)");
    // Magenta stripe on the left, red above, blue and green below (capture_test_window).
    QProcess target;
    // The captured image comes out 200 x 120, matching the last two arguments given to the helper
    // window.
    target.start(CAPTURE_TEST_WINDOW, {"Another program", "900", "700", "200", "120"});
    // Waits up to ten seconds for the helper to print its "ready " line, so its window exists
    // before the capture runs.
    QVERIFY(target.waitForReadyRead(10000));
    QVERIFY(target.readLine().startsWith("ready "));

    // The dialog lists "Desktop" first and selects it; the test picks the other program.
    bool listed = false;
    // A zero timer fires inside the modal dialog's event loop, which Execute starts. If no dialog
    // is active, the lambda returns and listed stays false, so the check below fails.
    QTimer::singleShot(0, [&listed] {
        auto* dialog = qobject_cast<CCaptureDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        QListWidget& list = dialog->List();
        listed = list.currentRow() == 0 && list.item(0)->text() == "Desktop";
        const QList<QListWidgetItem*> found = list.findItems("Another program", Qt::MatchExactly);
        if (!found.isEmpty()) list.setCurrentItem(found.first());
        dialog->accept();
    });
    const int counter = m_app->imageCounter;
    QVERIFY(m_app->Router().Execute(ID_CAPTURE, m_app->MainFrame()->Context()));
    QVERIFY(listed);
    QCOMPARE(m_app->Documents().size(), std::size_t{1});
    const CLumoraDoc& document = m_app->Documents().front()->Document();
    QCOMPARE(document.GetTitle(), "Captured Image " + std::to_string(counter));
    QVERIFY(document.image && document.image->IsValid());
    QCOMPARE(document.image->GetWidth(), 200u);
    QCOMPARE(document.image->GetHeight(), 120u);
    // Converts top-down y into the bottom-up library row, 119 - y.
    const auto rgb = [&](long x, long y) {  // top-down coordinates
        const RGBQUAD c = document.image->GetPixelColor(x, 119 - y);
        return std::array<int, 3>{c.rgbRed, c.rgbGreen, c.rgbBlue};
    };
    QCOMPARE(rgb(5, 5), (std::array<int, 3>{255, 0, 255}));
    QCOMPARE(rgb(100, 10), (std::array<int, 3>{255, 0, 0}));
    QCOMPARE(rgb(40, 100), (std::array<int, 3>{0, 0, 255}));
    // The bottom-right pixel (199, 119) lies in the green area, showing the capture is neither
    // shifted nor cropped at that corner.
    QCOMPARE(rgb(199, 119), (std::array<int, 3>{0, 255, 0}));
    // The helper is killed and reaped so that no process outlives the test.
    target.kill();
    target.waitForFinished();
}

QTEST_MAIN(CaptureCommandTest)
#include "capture_test.moc"
