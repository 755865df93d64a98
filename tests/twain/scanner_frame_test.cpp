// The main window's scanner: connected when the window is made and closed with it, Select
// Source and Acquire enabled in the menus and on the tool bar, the source list, an acquisition
// through SANE's test backend that opens its colour pattern as "Acquired Image 1" (the same
// pixels scanimage gives), a cancelled settings dialog that makes no document, and the message
// when there is no scanner. The two dialogs are left as pictures in <build>/tests/twain/home/artifacts.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <QToolBar>
#include <functional>

#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/docface.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/frame/twainframe.h"
#include "sane_fixture.h"

class ScannerFrameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectsWhenMadeAndClosesWithTheWindow();
    void commandsAreEnabledInMenusAndToolBar();
    void selectSourceListsTheDevices();
    void acquireOpensThePatternAsANewDocument();
    void cancelledSettingsMakeNoDocument();
    void noScannerSaysSo();

private:
    // Runs the command through the application's router in the main frame's context and returns
    // what it reports.
    bool Execute(int id) { return m_app->Router().Execute(id, m_app->MainFrame()->Context()); }
    CScannerConnection& Scanner() { return *ScannerConnection(*m_app->MainFrame()); }
    // Answers the next modal dialog with act, as a user would.
    void Answer(std::function<void(QWidget*)> act);

    // Holds the settings and the SANE configurations for the whole test case.
    QTemporaryDir m_folder;
    std::unique_ptr<CLumoraApp> m_app;
};

// Polls every 20 ms, because the dialog opens inside Execute's modal loop while the test is
// blocked; the first modal widget found is handed to act once, then the timer stops and deletes
// itself. Call it before Execute.
void ScannerFrameTest::Answer(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer(this);
    timer->setInterval(20);
    connect(timer, &QTimer::timeout, this, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

void ScannerFrameTest::initTestCase()
{
    // Settings go to the temporary folder, so the tests read and write no real user settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
    qputenv("LUMORA_TWAIN_DSM", SANE_MANAGER);
}

void ScannerFrameTest::init()
{
    // Each test starts with a fresh application and the two test devices.
    UseTestBackend(m_folder.path().toStdString(), "sane");
    m_app = std::make_unique<CLumoraApp>();
    QVERIFY(m_app->InitInstance({}));
    QVERIFY(QTest::qWaitForWindowExposed(m_app->MainFrame()));
}

// Destroying the application after each test gives the next one a new connection.
void ScannerFrameTest::cleanup() { m_app.reset(); }

void ScannerFrameTest::connectsWhenMadeAndClosesWithTheWindow()
{
    QVERIFY(Scanner().IsConnected());
    QVERIFY(Scanner().ManagerOpen());
    // Kept before closing the window, to check the connection is closed along with it.
    CScannerConnection* scanner = &Scanner();
    m_app->MainFrame()->close();
    QVERIFY(!scanner->IsConnected());
}

void ScannerFrameTest::commandsAreEnabledInMenusAndToolBar()
{
    for (int id : {ID_TWAIN_SELECT, ID_TWAIN_ACQUIRE})
        QVERIFY(m_app->Router().Evaluate(id, m_app->MainFrame()->Context()).enabled);
    // Brings the actions' enabled state up to date with the router before it is read.
    m_app->MainFrame()->Actions().Refresh();
    QAction* acquire = m_app->MainFrame()->Actions().Action(ID_TWAIN_ACQUIRE);
    QVERIFY(acquire->isEnabled());
    QVERIFY(m_app->MainFrame()->findChild<QToolBar*>("toolBar128")->actions().contains(acquire));
    QVERIFY(m_app->MainFrame()->Actions().Action(ID_TWAIN_SELECT)->isEnabled());
}

void ScannerFrameTest::selectSourceListsTheDevices()
{
    int listed = 0;
    Answer([&listed](QWidget* modal) {
        QCOMPARE(modal->objectName(), QString("SelectSourceDialog"));
        auto* list = modal->findChild<QListWidget*>("sources");
        listed = list->count();
        modal->grab().save(TWAIN_TEST_ARTIFACTS "/select_source.png");
        // Row 1 is the second device, which the test expects as "test:1".
        list->setCurrentRow(1);
        static_cast<QDialog*>(modal)->accept();
    });
    QVERIFY(Execute(ID_TWAIN_SELECT));
    // Two devices, from number_of_devices 2 in the test backend's configuration.
    QCOMPARE(listed, 2);
    QVERIFY(Scanner().SourceSelected());
    QCOMPARE(QString(Scanner().SourceIdentity().ProductName), QString("test:1"));
}

void ScannerFrameTest::acquireOpensThePatternAsANewDocument()
{
    if (!ScanimageInstalled()) QSKIP("scanimage not installed");
    Answer([](QWidget* modal) {
        QCOMPARE(modal->objectName(), QString("ScanSettingsDialog"));
        modal->findChild<QSpinBox*>("resolution")->setValue(100);
        auto* mode = modal->findChild<QComboBox*>("mode");
        mode->setCurrentIndex(mode->findText("Colour"));
        modal->grab().save(TWAIN_TEST_ARTIFACTS "/scan_settings.png");
        static_cast<QDialog*>(modal)->accept();
    });
    QVERIFY(Execute(ID_TWAIN_ACQUIRE));
    // The document arrives after Execute returns, so the check retries until it appears.
    QTRY_COMPARE(m_app->Documents().size(), std::size_t{1});
    QTRY_VERIFY(!Scanner().SourceOpen());
    CLumoraDoc& document = m_app->Documents().front()->Document();
    QCOMPARE(document.GetTitle(), std::string("Acquired Image 1"));
    // The counter starts at 1, as the cancel test shows, and this acquisition took number 1.
    QCOMPARE(m_app->imageCounter, 2);
    QVERIFY(m_app->MainFrame()->windowTitle().contains("Acquired Image 1"));
    QVERIFY(document.image);
    QCOMPARE(document.image->GetBpp(), WORD{24});
    const std::unique_ptr<LmImage> reference = ScanimageReference(m_folder.path().toStdString(), "--mode Color");
    QVERIFY(reference);
    std::string where;
    QVERIFY2(SamePixels(*document.image, *reference, where), where.c_str());
}

void ScannerFrameTest::cancelledSettingsMakeNoDocument()
{
    Answer([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    QVERIFY(Execute(ID_TWAIN_ACQUIRE));
    QTRY_VERIFY(!Scanner().SourceOpen());
    // Waits briefly, so a document created late would still be caught.
    QTest::qWait(50);
    QVERIFY(m_app->Documents().empty());
    QCOMPARE(m_app->imageCounter, 1);
}

void ScannerFrameTest::noScannerSaysSo()
{
    // A new window on a system without scanners.
    m_app.reset();
    UseTestBackend(m_folder.path().toStdString(), "sane-empty", false, true);
    m_app = std::make_unique<CLumoraApp>();
    QVERIFY(m_app->InitInstance({}));
    for (int id : {ID_TWAIN_ACQUIRE, ID_TWAIN_SELECT}) {
        QString text;
        Answer([&text](QWidget* modal) {
            // The message text is read before the box is closed.
            text = static_cast<QMessageBox*>(modal)->text();
            static_cast<QDialog*>(modal)->accept();
        });
        QVERIFY(Execute(id));
        QVERIFY2(text.startsWith("No scanner was found."), qPrintable(text));
    }
    QVERIFY(m_app->Documents().empty());
}

QTEST_MAIN(ScannerFrameTest)
#include "scanner_frame_test.moc"
