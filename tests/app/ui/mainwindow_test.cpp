// The program's main window, started as the program starts it, headless: window title, menus for
// no document and for documents, enable states and menu texts, status panes, a job run from the
// menu, a document closed in the middle of a job, files dropped on the window, a file opened
// twice or in the background, the settings written on closing and read before the files of the
// command line, a missing file on the command line, and the window shown before the files of the
// command line are decoded, their windows following in command-line order. A grab of the window
// is kept as a test artifact.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/ui/app.h"
#include "app/ui/docface.h"
#include "app/ui/frame/childframe.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/settings.h"

namespace {

QStringList MenuTitles(QMainWindow& window)
{
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    return titles;
}

// A picture large enough to be seen in the grab: colour bands with a diagonal.
std::string MakePicture(const QTemporaryDir& dir, const char* name, DWORD width, DWORD height)
{
    LmImage image(width, height, 24);
    for (DWORD y = 0; y < height; y++)
        for (DWORD x = 0; x < width; x++)
            image.SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y * 2), BYTE(x == y ? 255 : 40), 0});
    const std::string path = dir.filePath(name).toStdString();
    image.Save(path.c_str(), LMIMAGE_FORMAT_BMP);
    return path;
}

// Closes the open message box, as OK would, and gives its text (empty when none is open).
QString CloseMessageBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return QString();
    const QString text = box->text();
    box->close();
    return text;
}

// Closes the first message box that opens from now on and keeps its text in `shown`: a file
// opens, or fails to, some time after start-up. The watch ends with `owner` at the latest.
void CloseNextMessageBox(QObject* owner, QString& shown)
{
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, &shown] {
        shown = CloseMessageBox();
        if (!shown.isEmpty()) timer->deleteLater();
    });
    timer->start(20);
}

// A JPEG whose decoding takes a while: the window must not wait for it.
std::string MakeLargeJpeg(const QTemporaryDir& dir, const char* name)
{
    LmImage image(3000, 2000, 24);
    for (DWORD y = 0; y < 2000; y++)
        for (DWORD x = 0; x < 3000; x++) image.SetPixelColor(x, y, RGBQUAD{BYTE(x * 7), BYTE(y * 3), BYTE(x ^ y), 0});
    const std::string path = dir.filePath(name).toStdString();
    image.Save(path.c_str(), LMIMAGE_FORMAT_JPG);
    return path;
}

QStringList ChildTitles(CMainFrame& frame)
{
    QStringList titles;
    for (QMdiSubWindow* child : frame.MdiArea().subWindowList(QMdiArea::CreationOrder)) titles << child->windowTitle();
    return titles;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsWithTheFileAndItsMenus();
    void jobFromTheMenuUpdatesUndoAndStatus();
    void closingDuringAJobDoesNotHang();
    void fileOpenedTwiceIsBroughtForward();
    void droppedFilesOpen();
    void withoutDocumentsTheShortMenuReturns();
    void closingWritesTheSettings();
    void missingFileOnTheCommandLineKeepsTheEmptyWindow();
    void settingsReachTheFilesOfTheCommandLine();
    void fileOpenDecodesInTheBackground();
    void windowShowsBeforeTheCommandLineFilesAreDecoded();
    void commandLineFilesOpenInTheirOrder();
    void profilePixelLimitReachesTheCommandLineFiles();

private:
    CMainFrame& Frame() { return *m_app->MainFrame(); }
    QAction& Action(int id) { return *Frame().Actions().Action(id); }
    void Refresh() { Frame().Actions().Refresh(); }

    QTemporaryDir m_dir;
    std::string m_picture;
    std::unique_ptr<CLumoraApp> m_app;
};

void MainWindowTest::init()
{
    m_picture = MakePicture(m_dir, "bands.bmp", 240, 160);
    m_app = std::make_unique<CLumoraApp>();
    QVERIFY(m_app->InitInstance({QString::fromStdString(m_picture)}));
    QVERIFY(QTest::qWaitForWindowExposed(&Frame()));
    QTRY_VERIFY(!m_app->IsOpening());
}

void MainWindowTest::cleanup()
{
    m_app->CloseAllDocuments();
    m_app.reset();
}

void MainWindowTest::startsWithTheFileAndItsMenus()
{
    QCOMPARE(Frame().windowTitle(), QString("Lumora - bands.bmp"));
    QCOMPARE(MenuTitles(Frame()), (QStringList{"&File", "&Edit", "&View", "&Image", "Fi&lters", "&Window", "&Help"}));
    QCOMPARE(m_app->Documents().size(), std::size_t{1});
    QCOMPARE(Frame().ActiveChild()->windowTitle(), QString("bands.bmp"));

    Refresh();
    for (int id : {ID_IMAGE_MIRROR, ID_FILTER_BLUR, ID_EDIT_COPY, ID_FILE_SAVE_AS, ID_WINDOW_DUPLICATE, ID_FILE_OPEN,
                   ID_APP_ABOUT, ID_TOOL_MOVE})
        QVERIFY2(Action(id).isEnabled(), qPrintable(Action(id).text()));
    for (int id : {ID_FILE_SAVE, ID_EDIT_CUT, ID_EDIT_UNDO, ID_EDIT_REDO, ID_IMAGE_CROP, ID_ALPHA_REMOVE,
                   ID_IMAGE_REMOVE_TRANSPARENCY, ID_VIEW_PALETTE})
        QVERIFY2(!Action(id).isEnabled(), qPrintable(Action(id).text()));
    QCOMPARE(Action(ID_EDIT_UNDO).text(), QString("Undo (0)\tCtrl+Z"));
    QVERIFY(Action(ID_TOOL_MOVE).isChecked());

    QCOMPARE(Frame().PaneText(4), QString("(240x160x24)"));
    QCOMPARE(Frame().PaneText(3), QString("BMP"));
    QVERIFY(Frame().PaneText(2).startsWith("Time (s): "));
    QCOMPARE(Frame().PaneText(5), QString("CAP"));

    const QString grab = QString(LUMORA_TEST_ARTIFACTS) + "/mainwindow.png";
    QVERIFY(Frame().grab().save(grab));
}

void MainWindowTest::jobFromTheMenuUpdatesUndoAndStatus()
{
    CLumoraDoc& doc = m_app->Documents().front()->Document();
    const RGBQUAD left = doc.image->GetPixelColor(0, 10);
    QVERIFY(Action(ID_IMAGE_MIRROR).isEnabled());  // brought up to date when the file opened
    Action(ID_IMAGE_MIRROR).trigger();
    QVERIFY(doc.IsBusy() || doc.undoPos == 1);
    QTRY_VERIFY_WITH_TIMEOUT(!doc.IsBusy() && Frame().PaneText(2).startsWith("Time (s): "), 20000);
    QCOMPARE(doc.image->GetPixelColor(239, 10).rgbRed, left.rgbRed);
    Refresh();
    QCOMPARE(Action(ID_EDIT_UNDO).text(), QString("Undo (1)\tCtrl+Z"));
    QVERIFY(Action(ID_EDIT_UNDO).isEnabled());
    QVERIFY(doc.IsModified());
    Action(ID_EDIT_UNDO).trigger();
    QCOMPARE(doc.image->GetPixelColor(0, 10).rgbRed, left.rgbRed);
}

void MainWindowTest::closingDuringAJobDoesNotHang()
{
    CLumoraDoc* doc = m_app->OpenDocumentFile(QString());
    QVERIFY(doc);
    QCOMPARE(doc->GetTitle(), std::string("Lumora1"));
    doc->image = std::make_unique<LmImage>(3000, 2000, 24);
    doc->UpdateAllViews(HINT_IMAGE_CHANGED);
    Refresh();
    QVERIFY(Action(ID_FILTER_MEDIAN).isEnabled());
    Action(ID_FILTER_MEDIAN).trigger();
    QVERIFY(doc->IsBusy());
    Refresh();
    QVERIFY(!Action(ID_FILTER_MEDIAN).isEnabled());
    QTest::qWait(50);  // let the reporter post a message or two
    m_app->CloseDocument(*m_app->FaceOf(doc));
    QCOMPARE(m_app->Documents().size(), std::size_t{1});
    QTest::qWait(50);  // messages posted before the close are dropped with the document
}

void MainWindowTest::fileOpenedTwiceIsBroughtForward()
{
    CLumoraDoc* other = m_app->OpenDocumentFile(QString());
    QVERIFY(Frame().ActiveChild()->Face().Document().GetTitle() != "bands.bmp");
    CLumoraDoc* again = m_app->OpenDocumentFile(QString::fromStdString(m_dir.path().toStdString() + "/./bands.bmp"));
    QCOMPARE(again, &m_app->Documents().front()->Document());
    QCOMPARE(m_app->Documents().size(), std::size_t{2});
    QCOMPARE(&Frame().ActiveChild()->Face().Document(), again);
    QVERIFY(other != again);
}

void MainWindowTest::droppedFilesOpen()
{
    const std::string second = MakePicture(m_dir, "second.bmp", 30, 20);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(second))});
    Frame().OpenDroppedFiles(data);
    QCOMPARE(m_app->Documents().size(), std::size_t{2});
    QCOMPARE(Frame().windowTitle(), QString("Lumora - second.bmp"));
    QCOMPARE(m_app->RecentFiles().Files().front(), QString::fromStdString(second));
}

void MainWindowTest::withoutDocumentsTheShortMenuReturns()
{
    Action(ID_WINDOW_CLOSE_ALL).trigger();
    QTRY_COMPARE(m_app->Documents().size(), std::size_t{0});
    QCOMPARE(MenuTitles(Frame()), (QStringList{"&File", "&Edit", "&View", "&Help"}));
    QCOMPARE(Frame().windowTitle(), QString("Lumora"));
    Refresh();
    QVERIFY(Action(ID_FILE_OPEN).isEnabled());
    QVERIFY(!Action(ID_IMAGE_MIRROR).isEnabled());
}

void MainWindowTest::closingWritesTheSettings()
{
    m_app->textInfo.roundradius = 10;
    m_app->textInfo.opaque = 0;
    m_app->jpegQuality = 66;
    m_app->CloseAllDocuments();
    QVERIFY(Frame().close());
    CLumoraApp restarted;
    QVERIFY(restarted.InitInstance({}));
    QCOMPARE(int{restarted.textInfo.roundradius}, 10);
    QCOMPARE(int{restarted.textInfo.opaque}, 0);
    QCOMPARE(restarted.jpegQuality, 66);
    QVERIFY(QFile::exists(restarted.Profile().fileName()));
    QVERIFY(restarted.Profile().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

// The reason is shown in a message box; answer it so that the test goes on.
void MainWindowTest::missingFileOnTheCommandLineKeepsTheEmptyWindow()
{
    QString shown;
    CLumoraApp other;
    const QString missing = m_dir.filePath("missing.png");
    QVERIFY(other.InitInstance({missing}));
    CloseNextMessageBox(other.MainFrame(), shown);  // the file fails once the event loop runs
    QTRY_VERIFY(!other.IsOpening() && !shown.isEmpty());
    QVERIFY2(shown.contains(missing), qPrintable(shown));
    QVERIFY(other.Documents().empty());
    QVERIFY(other.MainFrame()->isVisible());
    QCOMPARE(MenuTitles(*other.MainFrame()), (QStringList{"&File", "&Edit", "&View", "&Help"}));
}

// The images of the files named on the command line take the JPEG quality of the profile.
void MainWindowTest::settingsReachTheFilesOfTheCommandLine()
{
    m_app->CloseAllDocuments();
    QVERIFY(Frame().close());
    WriteJpegQuality(*OpenProfile(), 55);
    CLumoraApp restarted;
    QVERIFY(restarted.InitInstance({QString::fromStdString(m_picture)}));
    QTRY_COMPARE(restarted.Documents().size(), std::size_t{1});
    QCOMPARE(int{restarted.Documents().front()->Document().image->GetJpegQuality()}, 55);
    restarted.CloseAllDocuments();
    WriteJpegQuality(*OpenProfile(), 90);
}

// File > Open decodes on a thread of its own while the status bar shows progress; a file that
// does not open shows its reason when its decoding ends.
void MainWindowTest::fileOpenDecodesInTheBackground()
{
    const std::string second = MakePicture(m_dir, "second.bmp", 300, 200);
    m_app->OpenInBackground(QString::fromStdString(second));
    QVERIFY(m_app->IsOpening());
    QVERIFY(Frame().ProgressShown());
    QCOMPARE(Frame().PaneText(0), QString("Opening second.bmp..."));
    QCOMPARE(m_app->Documents().size(), std::size_t{1});
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->IsOpening(), 20000);
    QCOMPARE(m_app->Documents().size(), std::size_t{2});
    QVERIFY(!Frame().ProgressShown());
    QCOMPARE(Frame().windowTitle(), QString("Lumora - second.bmp"));
    QCOMPARE(m_app->Documents().back()->Document().image->GetWidth(), 300u);

    QString shown;
    QTimer::singleShot(100, [&shown] { shown = CloseMessageBox(); });
    m_app->OpenInBackground(m_dir.filePath("gone.png"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->IsOpening(), 20000);
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(m_app->Documents().size(), std::size_t{2});
    QVERIFY(!Frame().ProgressShown());
}

// The main window is there before the file is decoded, with the progress in the status bar;
// the document and its window come when the decode ends.
void MainWindowTest::windowShowsBeforeTheCommandLineFilesAreDecoded()
{
    const std::string large = MakeLargeJpeg(m_dir, "large.jpg");
    CLumoraApp app;
    QVERIFY(app.InitInstance({QString::fromStdString(large)}));
    QVERIFY(app.MainFrame()->isVisible());
    QVERIFY(app.Documents().empty());
    QVERIFY(app.IsOpening());
    QVERIFY(app.MainFrame()->ProgressShown());
    QCOMPARE(app.MainFrame()->PaneText(kPaneMessage), QString("Opening large.jpg..."));
    QCOMPARE(app.MainFrame()->windowTitle(), QString("Lumora"));

    QTRY_COMPARE_WITH_TIMEOUT(app.Documents().size(), std::size_t{1}, 20000);
    QVERIFY(!app.IsOpening());
    QVERIFY(!app.MainFrame()->ProgressShown());
    QCOMPARE(app.MainFrame()->PaneText(kPaneMessage), QString("Ready"));
    QCOMPARE(app.MainFrame()->windowTitle(), QString("Lumora - large.jpg"));
    QCOMPARE(app.MainFrame()->PaneText(4), QString("(3000x2000x24)"));
    QCOMPARE(ChildTitles(*app.MainFrame()), QStringList{"large.jpg"});
    app.CloseAllDocuments();
}

// A small file decoded before a large one named before it still opens after it, so that the
// windows stack as the command line lists the files.
void MainWindowTest::commandLineFilesOpenInTheirOrder()
{
    const std::string large = MakeLargeJpeg(m_dir, "first.jpg");
    const std::string small = MakePicture(m_dir, "second.bmp", 20, 10);
    CLumoraApp app;
    QVERIFY(app.InitInstance({QString::fromStdString(large), QString::fromStdString(small)}));
    QCOMPARE(app.MainFrame()->PaneText(kPaneMessage), QString("Opening first.jpg..."));
    QTRY_VERIFY_WITH_TIMEOUT(!app.IsOpening(), 20000);
    QCOMPARE(ChildTitles(*app.MainFrame()), (QStringList{"first.jpg", "second.bmp"}));
    QCOMPARE(app.Documents().size(), std::size_t{2});
    QCOMPARE(app.Documents().front()->Document().image->GetWidth(), 3000u);
    QCOMPARE(app.MainFrame()->windowTitle(), QString("Lumora - second.bmp"));
    app.CloseAllDocuments();
}

// The profile's decoding pixel limit is in force before the files of the command line decode.
void MainWindowTest::profilePixelLimitReachesTheCommandLineFiles()
{
    m_app->CloseAllDocuments();
    QVERIFY(Frame().close());
    const uint64_t before = LmImage::GetMaxDecodePixels();
    OpenProfile()->setValue("Options/MaxDecodePixels", "1000");
    QString shown;
    CLumoraApp restarted;
    QVERIFY(restarted.InitInstance({QString::fromStdString(m_picture)}));
    CloseNextMessageBox(restarted.MainFrame(), shown);
    QTRY_VERIFY(!restarted.IsOpening() && !shown.isEmpty());
    OpenProfile()->remove("Options/MaxDecodePixels");
    LmImage::SetMaxDecodePixels(before);
    QVERIFY2(shown.startsWith("Unable to open "), qPrintable(shown));
    QVERIFY(restarted.Documents().empty());
}

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
