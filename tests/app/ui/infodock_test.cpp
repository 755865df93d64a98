// The Image Information dock: View > Image Information shows and hides it, it describes the
// active document and changes with the active window, after a job and when the last window
// closes, and the profile remembers whether it was shown. A grab of the window with the dock is
// kept as a test artifact (infodock.png).
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/docface.h"
#include "app/ui/frame/infodock.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/settings.h"

namespace {

QString MakeImage(const QTemporaryDir& dir, const char* name, DWORD width, DWORD height)
{
    LmImage image(width, height, 24, LMIMAGE_FORMAT_BMP);
    const QString path = dir.filePath(name);
    image.Save(path.toLocal8Bit().constData(), LMIMAGE_FORMAT_BMP);
    return path;
}

}  // namespace

class InfoDockTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void followsTheActiveDocument();
    void shownStateIsRemembered();

private:
    // A profile of this test's own: the dock's state must not reach the other tests' profile.
    QTemporaryDir m_config;
    QTemporaryDir m_images;
};

void InfoDockTest::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void InfoDockTest::followsTheActiveDocument()
{
    const QString first = MakeImage(m_images, "first.bmp", 12, 7);
    const QString second = MakeImage(m_images, "second.bmp", 40, 30);
    CLumoraApp app;
    QVERIFY(app.InitInstance({first, second}));
    QTRY_VERIFY(!app.IsOpening());
    CMainFrame& frame = *app.MainFrame();
    CInfoDock* dock = InfoDock(&frame);
    QVERIFY(dock);
    QVERIFY(dock->isHidden());  // hidden until asked for

    QAction* toggle = frame.Actions().Action(ID_VIEW_IMAGE_INFO);
    frame.Actions().Refresh();
    QVERIFY(toggle->isEnabled());
    toggle->trigger();
    QVERIFY(!dock->isHidden());
    QVERIFY(toggle->isChecked());

    const QList<QMdiSubWindow*> windows = frame.MdiArea().subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(windows.size(), 2);
    frame.MdiArea().setActiveSubWindow(windows[0]);
    QVERIFY2(dock->Text().startsWith("Title        : first.bmp\n"), qPrintable(dock->Text()));
    QVERIFY(dock->Text().contains("Size         : 12 x 7 pixels"));
    frame.MdiArea().setActiveSubWindow(windows[1]);
    QVERIFY2(dock->Text().startsWith("Title        : second.bmp\n"), qPrintable(dock->Text()));
    QVERIFY(dock->Text().contains("Size         : 40 x 30 pixels"));
    QVERIFY(dock->Text().contains("Format       : BMP"));
    QVERIFY(frame.grab().save(QString(LUMORA_TEST_ARTIFACTS) + "/infodock.png"));

    // A job on the active image: the dock shows the result once it is done.
    frame.Actions().Refresh();
    frame.Actions().Action(ID_IMAGE_ROTATE_LEFT)->trigger();
    QTRY_VERIFY2(dock->Text().contains("Size         : 30 x 40 pixels"), qPrintable(dock->Text()));

    app.CloseAllDocuments();
    QTRY_COMPARE(dock->Text(), QString("No image open\n"));

    toggle->trigger();
    QVERIFY(dock->isHidden());
}

void InfoDockTest::shownStateIsRemembered()
{
    for (const bool shown : {true, false}) {
        {
            CLumoraApp app;
            QVERIFY(app.InitInstance({}));
            InfoDock(app.MainFrame())->setVisible(shown);
            app.MainFrame()->close();
        }
        CLumoraApp again;
        QVERIFY(again.InitInstance({}));
        QCOMPARE(!InfoDock(again.MainFrame())->isHidden(), shown);
        QCOMPARE(ReadScreenFlag(again.Profile(), "ImageInformation"), shown);
    }
}

QTEST_MAIN(InfoDockTest)
#include "infodock_test.moc"
