// The main window's features: tool bar 128 (order, tips, prompts, icons), the painted MDI
// background, placement restored and saved with clamping, full-screen mode, Paste from the
// clipboard (an image, nothing, damaged data), the two menu looks, and the histogram bar.
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/commands.h"
#include "app/ui/docface.h"
#include "app/ui/frame/framefeatures.h"
#include "app/ui/frame/fullscreen.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/frame/mdibackground.h"
#include "app/ui/frame/placement.h"

// Each test slot runs against a freshly started program: init builds and starts a CLumoraApp and
// waits for its main window, and cleanup destroys it. Tests that need a profile of their own use a
// ScratchProfile rather than the program's profile.
class MainFrameFeaturesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolBarButtonsInOrder();
    void backgroundIsTintedTileWithMakerText();
    void backgroundFillsWithoutTile();
    void placementRestoredOnlyWhenComplete();
    void placementSavedWithClamping();
    void maximizedWindowKeepsItsRectangle();
    void closingTheWindowSavesPlacement();
    void fullScreenHidesAndRestoresBars();
    void f11TogglesFullScreenOverTheScreen();
    void pasteImageFromClipboard();
    void pasteWithoutImage();
    void pasteDamagedData();
    void menuStyles();
    void histogramBarFloatsAndToggles();
    void toolBarToggles();

private:
    // Runs a command through the program's router in the main window's current context and returns
    // the router's answer; pasteWithoutImage expects false when Paste is disabled.
    bool Execute(int id) { return m_app->Router().Execute(id, m_app->MainFrame()->Context()); }
    // Asks the router for a command's enabled and checked state without running it.
    CommandState State(int id) { return m_app->Router().Evaluate(id, m_app->MainFrame()->Context()); }
    CMainFrame& Frame() const { return *m_app->MainFrame(); }

    // Set as the user-scope INI path in initTestCase and kept for the whole run, so placements
    // saved by closing windows land here.
    QTemporaryDir m_profiles;  // the program's profile, this test's own
    std::unique_ptr<CLumoraApp> m_app;
};

namespace {

// A scratch profile of its own for the placement tests.
struct ScratchProfile {
    // Declared before settings so the directory exists before the settings object, built from its
    // path, is made; members are destroyed in reverse, so the settings go first.
    QTemporaryDir dir;
    QSettings settings{dir.filePath("profile.ini"), QSettings::IniFormat};
};

// Right and bottom are exclusive edges: writing 10, 20, 650, 500 restores a window at (10, 20)
// sized 640 by 480.
void WritePlacementKeys(QSettings& settings, int left, int top, int right, int bottom)
{
    settings.setValue("Screen/left", left);
    settings.setValue("Screen/top", top);
    settings.setValue("Screen/right", right);
    settings.setValue("Screen/bottom", bottom);
}

// Turns the exclusive right and bottom keys back into QRect's inclusive corner. For example, 11,
// 22, 333, 444 becomes QRect(QPoint(11, 22), QPoint(332, 443)), 322 by 422. Keys that are missing
// read as 0.
QRect SavedRect(QSettings& settings)
{
    const int left = settings.value("Screen/left").toInt();
    const int top = settings.value("Screen/top").toInt();
    return QRect(QPoint(left, top), QPoint(settings.value("Screen/right").toInt() - 1,
                                           settings.value("Screen/bottom").toInt() - 1));
}

}  // namespace

void MainFrameFeaturesTest::initTestCase()
{
    // Other tests run at the same time and write their own window places.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profiles.path());
}

void MainFrameFeaturesTest::init()
{
    m_app = std::make_unique<CLumoraApp>();
    // No files are given, so the program starts with an empty workspace.
    QVERIFY(m_app->InitInstance({}));
    // Visibility and geometry checks in the tests are only meaningful once the window is on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_app->MainFrame()));
}

void MainFrameFeaturesTest::cleanup()
{
    m_app.reset();
    // The style sheet lives on qApp, which outlives m_app, so a menu look chosen by menuStyles
    // would otherwise reach later tests.
    qApp->setStyleSheet(QString());
}

void MainFrameFeaturesTest::toolBarButtonsInOrder()
{
    // Each 0 marks the slot of a separator.
    const QList<int> expected{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PRINT, ID_TWAIN_ACQUIRE, 0,
                              ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_EDIT_UNDO, ID_EDIT_REDO, 0,
                              ID_VIEW_ZOOM_IN, ID_VIEW_NORMAL, ID_VIEW_ZOOM_OUT, 0, ID_TOOL_MOVE, ID_TOOL_SELECT,
                              ID_TOOL_TRACKER, ID_TOOL_ZOOM, ID_TOOL_TEXT, 0, ID_VIEW_HISTOGRAM, ID_VIEW_PALETTE,
                              ID_IMAGE_OPTIONS, 0, ID_APP_ABOUT};
    auto* bar = Frame().findChild<QToolBar*>("toolBar128");
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QCOMPARE(Frame().toolBarArea(bar), Qt::TopToolBarArea);
    QCOMPARE(bar->iconSize(), QSize(16, 15));
    const QList<QAction*> actions = bar->actions();
    QCOMPARE(actions.size(), expected.size());
    for (int i = 0; i < expected.size(); i++) {
        if (expected[i] == 0) {
            QVERIFY(actions[i]->isSeparator());
            continue;
        }
        // The tool bar holds the very actions of the frame's action table, so enabling and
        // checking are shared with the menus.
        QCOMPARE(actions[i], Frame().Actions().Action(expected[i]));
        const CommandInfo* info = FindCommand(expected[i]);
        QCOMPARE(actions[i]->toolTip(), QString::fromUtf8(CommandToolTip(*info)));
        QCOMPARE(actions[i]->statusTip(), QString::fromUtf8(CommandPrompt(*info)));
        QVERIFY2(!actions[i]->icon().isNull(), info->text);
    }
    // The select tool's prompt, and the fallback pictures differ from button to button.
    QCOMPARE(Frame().Actions().Action(ID_TOOL_SELECT)->statusTip(),
             QString("Left = Free Hand /  Left+Shift = Rect --> Right = Rotate / Right+CTRL = Move"));
    QVERIFY(actions[0]->icon().pixmap(16, 15).toImage() != actions[1]->icon().pixmap(16, 15).toImage());
}

void MainFrameFeaturesTest::backgroundIsTintedTileWithMakerText()
{
    CMdiBackground background(QColor(40, 60, 200));
    QVERIFY(background.HasTile());
    const QImage image = background.Render(QSize(400, 300), QApplication::palette(), QApplication::font());
    QCOMPARE(image.size(), QSize(400, 300));
    // Tiled, not scaled: the 128-pixel tile repeats.
    for (QPoint p : {QPoint(3, 5), QPoint(60, 100), QPoint(127, 0)}) {
        QCOMPARE(image.pixel(p), image.pixel(p + QPoint(128, 0)));
        QCOMPARE(image.pixel(p), image.pixel(p + QPoint(0, 128)));
    }
    // Tinted with the workspace colour's hue: blue over red.
    const QColor tile = image.pixelColor(20, 20);
    QVERIFY2(tile.blue() > tile.red() + 10, qPrintable(tile.name()));
    // The maker's text sits in the bottom-right corner, in black and white.
    int dark = 0, light = 0;
    // The bottom-right 200 by 60 region; pixels with a grey level under 50 count as dark and those
    // over 230 as light.
    for (int y = 240; y < 300; y++) {
        for (int x = 200; x < 400; x++) {
            dark += qGray(image.pixel(x, y)) < 50;
            light += qGray(image.pixel(x, y)) > 230;
        }
    }
    QVERIFY2(dark > 20 && light > 20, qPrintable(QString("%1 dark, %2 light").arg(dark).arg(light)));
    // The frame's MDI area shows it.
    QMdiArea& area = Frame().MdiArea();
    // The MDI area's brush is a rendered texture exactly the size of the viewport, not a repeating
    // pattern.
    QCOMPARE(area.background().style(), Qt::TexturePattern);
    QCOMPARE(area.background().textureImage().size(), area.viewport()->size());
    Frame().resize(Frame().size() + QSize(40, 30));
    // After the frame grows by 40 by 30, QTRY waits until the texture has been rendered again at
    // the new viewport size.
    QTRY_COMPARE(area.background().textureImage().size(), area.viewport()->size());
}

void MainFrameFeaturesTest::backgroundFillsWithoutTile()
{
    // A tile that does not load: the area is the workspace colour, and the text.
    QPalette palette;
    palette.setColor(QPalette::Dark, QColor(10, 120, 30));
    // The palette's Dark colour and the workspace colour are the same, so the pixel checks below
    // do not tell which of the two the fill comes from.
    CMdiBackground background(QColor(10, 120, 30), "NO_SUCH_PICTURE");
    QVERIFY(!background.HasTile());
    const QImage image = background.Render(QSize(300, 200), palette, QApplication::font());
    QCOMPARE(image.pixel(5, 5), qRgb(10, 120, 30));
    QCOMPARE(image.pixel(150, 20), qRgb(10, 120, 30));
    // A zero size gives a null image rather than an empty one.
    QVERIFY(background.Render(QSize(0, 0), palette, QApplication::font()).isNull());
}

void MainFrameFeaturesTest::placementRestoredOnlyWhenComplete()
{
    ScratchProfile profile;
    QWidget window;
    window.setGeometry(30, 40, 300, 200);
    // This rectangle, 850 by 630, leaves the window's own geometry untouched; the next one, 640 by
    // 480, is applied.
    WritePlacementKeys(profile.settings, 0, 20, 850, 650);
    RestorePlacement(window, profile.settings);
    QCOMPARE(window.geometry(), QRect(30, 40, 300, 200));
    WritePlacementKeys(profile.settings, 10, 20, 650, 500);
    RestorePlacement(window, profile.settings);
    QCOMPARE(window.pos(), QPoint(10, 20));
    QCOMPARE(window.size(), QSize(640, 480));
}

void MainFrameFeaturesTest::placementSavedWithClamping()
{
    ScratchProfile profile;
    QWidget window;
    const QSize screen = window.screen()->size();
    // The window is far off the screen and never shown. The saved left and top are pulled back to
    // 100 pixels inside the screen's width and height while the 400 by 300 size is kept. On a 1920
    // by 1080 screen that saves left 1820, top 980, right 2220 and bottom 1280.
    window.move(5000, 3000);
    window.resize(400, 300);
    SavePlacement(window, profile.settings);
    QCOMPARE(profile.settings.value("Screen/maximized").toInt(), 0);
    QCOMPARE(SavedRect(profile.settings), QRect(screen.width() - 100, screen.height() - 100, 400, 300));
}

void MainFrameFeaturesTest::maximizedWindowKeepsItsRectangle()
{
    ScratchProfile profile;
    // The keys are written before maximising. A maximised window saves maximized = 1 and leaves
    // these keys as its normal rectangle instead of writing the maximised geometry.
    WritePlacementKeys(profile.settings, 11, 22, 333, 444);
    Frame().showMaximized();
    QTRY_VERIFY(Frame().isMaximized());
    SavePlacement(Frame(), profile.settings);
    QCOMPARE(profile.settings.value("Screen/maximized").toInt(), 1);
    QCOMPARE(SavedRect(profile.settings), QRect(QPoint(11, 22), QPoint(332, 443)));
}

void MainFrameFeaturesTest::closingTheWindowSavesPlacement()
{
    Frame().showNormal();
    Frame().move(50, 60);
    Frame().resize(500, 400);
    // QTRY waits for the window system to apply the new size. The position is read back afterwards
    // because the platform may place the window differently from the requested (50, 60).
    QTRY_COMPARE(Frame().size(), QSize(500, 400));
    const QPoint place = Frame().pos();
    // Closing the frame writes its placement to the program's own profile, read here through
    // m_app.
    QVERIFY(Frame().close());
    QSettings& profile = m_app->Profile();
    QCOMPARE(profile.value("Screen/maximized").toInt(), 0);
    QCOMPARE(SavedRect(profile), QRect(place, QSize(500, 400)));
    // The next start puts the window there again.
    m_app = std::make_unique<CLumoraApp>();
    QVERIFY(m_app->InitInstance({}));
    QCOMPARE(Frame().pos(), place);
    QCOMPARE(Frame().size(), QSize(500, 400));
}

void MainFrameFeaturesTest::fullScreenHidesAndRestoresBars()
{
    auto* bar = Frame().findChild<QToolBar*>("toolBar128");
    QVERIFY(!State(ID_VIEW_FULLSCREEN).checked);
    QVERIFY(Execute(ID_VIEW_FULLSCREEN));
    QVERIFY(State(ID_VIEW_FULLSCREEN).checked);
    QVERIFY(!bar->isVisible());
    QVERIFY(!Frame().statusBar()->isVisible());
    // Full screen hides the tool bar and status bar but keeps the menu bar, and makes the window
    // frameless.
    QVERIFY(Frame().menuBar()->isVisible());
    QVERIFY(Frame().windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(Frame().isFullScreen());
    // Toggling again brings back both bars and the frame, and leaves the window neither full
    // screen nor maximised.
    QVERIFY(Execute(ID_VIEW_FULLSCREEN));
    QVERIFY(!State(ID_VIEW_FULLSCREEN).checked);
    QVERIFY(bar->isVisible());
    QVERIFY(Frame().statusBar()->isVisible());
    QVERIFY(!Frame().windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!Frame().isFullScreen() && !Frame().isMaximized());
}

void MainFrameFeaturesTest::f11TogglesFullScreenOverTheScreen()
{
    Frame().showNormal();
    Frame().setGeometry(40, 50, 600, 400);
    Frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Frame()));
    // F11 reaches the frame as a key press; the switch happens asynchronously, hence the QTRY
    // checks.
    QTest::keyClick(&Frame(), Qt::Key_F11);
    QTRY_VERIFY(CFullScreen::IsOn(&Frame()));
    QTRY_VERIFY(Frame().isFullScreen());
    QTRY_COMPARE(Frame().geometry(), Frame().screen()->geometry());
    // Closing now remembers the window as maximised and keeps the rectangle to come back to.
    ScratchProfile profile;
    // These keys match the normal geometry set above, 40, 50, 600 by 400. Saved while full screen,
    // the placement records maximized = 1 and keeps this rectangle rather than the screen's
    // geometry.
    WritePlacementKeys(profile.settings, 40, 50, 640, 450);
    SavePlacement(Frame(), profile.settings);
    QCOMPARE(profile.settings.value("Screen/maximized").toInt(), 1);
    QCOMPARE(SavedRect(profile.settings), QRect(40, 50, 600, 400));
    Frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Frame()));
    QTest::keyClick(&Frame(), Qt::Key_F11);
    QTRY_VERIFY(!CFullScreen::IsOn(&Frame()));
    QTRY_VERIFY(!Frame().isFullScreen());
    QVERIFY(Frame().statusBar()->isVisible());
}

void MainFrameFeaturesTest::pasteImageFromClipboard()
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 20));
    // The single blue pixel marks orientation. After pasting it is found in row 19, the last of
    // 20, so the document's image counts its rows from the bottom.
    picture.setPixelColor(0, 0, QColor(0, 0, 255));
    QGuiApplication::clipboard()->setImage(picture);
    QTRY_VERIFY(State(ID_EDIT_PASTE).enabled);
    // The title takes the counter's value before the paste, and the paste raises it by one.
    const int counter = m_app->imageCounter;
    QVERIFY(Execute(ID_EDIT_PASTE));
    const CLumoraDoc* document = Frame().Context().document;
    QVERIFY(document);
    QCOMPARE(document->GetTitle(), "Clipboard Image " + std::to_string(counter));
    QCOMPARE(m_app->imageCounter, counter + 1);
    QVERIFY(document->image && document->image->IsValid());
    QCOMPARE(document->image->GetWidth(), 30u);
    QCOMPARE(document->image->GetHeight(), 20u);
    QCOMPARE(int{document->image->GetPixelColor(0, 19).rgbBlue}, 255);  // the top-left pixel
    QCOMPARE(int{document->image->GetPixelColor(5, 5).rgbRed}, 200);
    QVERIFY(Frame().windowTitle().contains("Clipboard Image"));
}

void MainFrameFeaturesTest::pasteWithoutImage()
{
    QGuiApplication::clipboard()->setText("no picture here");
    QTRY_VERIFY(!State(ID_EDIT_PASTE).enabled);
    // With only text on the clipboard, Paste is disabled: the router refuses it and no document
    // opens.
    QVERIFY(!Execute(ID_EDIT_PASTE));
    QVERIFY(m_app->Documents().empty());
    // Carried out anyway, it opens an empty, titled document.
    CLumoraDoc* document = PasteAsNewDocument(*m_app);
    QVERIFY(document);
    QVERIFY(!document->image);
    QCOMPARE(document->GetTitle(), std::string("Clipboard Image 1"));
}

void MainFrameFeaturesTest::pasteDamagedData()
{
    // Both MIME types carry the same bytes. Whether Paste is enabled depends on how the clipboard
    // data reads, so either route adds a document. That document must then have no image or a
    // valid one.
    for (const char* type : {"image/bmp", "image/png"}) {
        auto* data = new QMimeData;
        // The explicit length keeps the embedded zero bytes, where a plain C string would stop at
        // the first one.
        data->setData(type, QByteArray("BM\x10\x00\x00\x00garbage that is no bitmap", 30));
        QGuiApplication::clipboard()->setMimeData(data);
        QCoreApplication::processEvents();
        if (State(ID_EDIT_PASTE).enabled) QVERIFY(Execute(ID_EDIT_PASTE));
        else PasteAsNewDocument(*m_app);
        const CLumoraDoc& document = m_app->Documents().back()->Document();
        QVERIFY(!document.image || document.image->IsValid());
    }
}

void MainFrameFeaturesTest::menuStyles()
{
    QVERIFY(Execute(ID_MENU_STYLE_XP));
    // The XP look installs an application style sheet with a rule for the selected menu item; the
    // default look clears the sheet entirely.
    QVERIFY(qApp->styleSheet().contains("QMenu::item:selected"));
    QVERIFY(Execute(ID_MENU_STYLE_DEFAULT));
    QVERIFY(qApp->styleSheet().isEmpty());
}

void MainFrameFeaturesTest::histogramBarFloatsAndToggles()
{
    auto* bar = Frame().findChild<QDockWidget*>("histogramBar");
    QVERIFY(bar);
    QVERIFY(bar->isFloating());
    QVERIFY(!bar->isVisible());
    // No dock area is allowed, so the bar can only float; it starts hidden and unchecked.
    QCOMPARE(bar->allowedAreas(), Qt::NoDockWidgetArea);
    QVERIFY(State(ID_VIEW_HISTOGRAM).enabled && !State(ID_VIEW_HISTOGRAM).checked);
    QVERIFY(Execute(ID_VIEW_HISTOGRAM));
    QVERIFY(bar->isVisible());
    // Showing it keeps it floating, and the command's checked state follows its visibility.
    QVERIFY(bar->isFloating());
    QVERIFY(State(ID_VIEW_HISTOGRAM).checked);
    QVERIFY(Execute(ID_VIEW_HISTOGRAM));
    QVERIFY(!bar->isVisible());
}

void MainFrameFeaturesTest::toolBarToggles()
{
    auto* bar = Frame().findChild<QToolBar*>("toolBar128");
    // The tool bar starts shown, so its command starts checked.
    QVERIFY(State(ID_VIEW_TOOLBAR).checked);
    QVERIFY(Execute(ID_VIEW_TOOLBAR));
    QVERIFY(!bar->isVisible());
    QVERIFY(!State(ID_VIEW_TOOLBAR).checked);
    QVERIFY(Execute(ID_VIEW_TOOLBAR));
    QVERIFY(bar->isVisible());
}

// QTEST_MAIN creates the QApplication that the widgets need. The moc include is required because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainFrameFeaturesTest)
#include "mainframe_features_test.moc"
