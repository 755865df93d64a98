// Browsing the folder from the keyboard in the main window: Page Down and Space load the next
// image of the folder into the active window, Backspace and Page Up the previous one, the window
// and the recent files take the new name, a modified image is offered for saving first, and the
// arrow keys still scroll.
#include <QAbstractButton>
#include <QMdiArea>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/docface.h"
#include "app/ui/frame/childframe.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/view/view.h"

namespace {

// A BMP whose width tells it apart.
QString MakeImage(const QTemporaryDir& dir, const char* name, DWORD width, DWORD height = 8)
{
    LmImage image(width, height, 24, LMIMAGE_FORMAT_BMP);
    const QString path = dir.filePath(name);
    image.Save(path.toLocal8Bit().constData(), LMIMAGE_FORMAT_BMP);
    return path;
}

// Answers the open message box with the button and gives its text (empty when none is open).
QString AnswerMessageBox(QMessageBox::StandardButton answer)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->button(answer)) return QString();
    const QString text = box->text();
    box->button(answer)->click();
    return text;
}

}  // namespace

class BrowseKeysTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keysBrowseTheFolder();
    void modifiedImageAsksFirst();
    void arrowKeysStillScroll();

private:
    // Starts the program with one image of the folder.
    bool StartWith(const QString& path);
    CLumoraDoc& Document() const { return m_app->MainFrame()->ActiveChild()->Face().Document(); }
    CLumoraView* View() const { return m_app->MainFrame()->ActiveChild()->View(); }
    // A key typed into the active view; the main window takes the keyboard back first (a message
    // box may have had it).
    void Press(Qt::Key key)
    {
        m_app->MainFrame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_app->MainFrame()));
        View()->setFocus();
        m_app->MainFrame()->Actions().Refresh();  // as the idle timer would
        QTest::keyClick(View(), key);
    }
    QString Shown() const { return QString::fromStdString(Document().GetTitle()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CLumoraApp> m_app;
};

void BrowseKeysTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    MakeImage(*m_dir, "a.bmp", 10);
    MakeImage(*m_dir, "b.bmp", 20);
    MakeImage(*m_dir, "c.bmp", 30);
    m_app = std::make_unique<CLumoraApp>();
}

void BrowseKeysTest::cleanup()
{
    m_app.reset();
    m_dir.reset();
}

bool BrowseKeysTest::StartWith(const QString& path)
{
    return m_app->InitInstance({path}) && QTest::qWaitFor([this] { return !m_app->IsOpening(); }) &&
           m_app->MainFrame()->ActiveChild();
}

void BrowseKeysTest::keysBrowseTheFolder()
{
    QVERIFY(StartWith(m_dir->filePath("a.bmp")));
    CLumoraDoc& document = Document();

    Press(Qt::Key_PageDown);
    QCOMPARE(Shown(), QString("b.bmp"));
    QCOMPARE(document.image->GetWidth(), 20u);
    QCOMPARE(&Document(), &document);  // the same window, not a new one
    QCOMPARE(m_app->MainFrame()->MdiArea().subWindowList().size(), 1);
    QCOMPARE(m_app->MainFrame()->windowTitle(), QString("Lumora - b.bmp"));
    QVERIFY(m_app->RecentFiles().Files().value(0).endsWith("/b.bmp"));
    QCOMPARE(m_app->MainFrame()->PaneText(kPaneMessage), QString("b.bmp (2 of 3)"));

    Press(Qt::Key_Backspace);
    QCOMPARE(Shown(), QString("a.bmp"));
    QCOMPARE(document.image->GetWidth(), 10u);
    Press(Qt::Key_Space);
    Press(Qt::Key_Space);
    QCOMPARE(Shown(), QString("c.bmp"));
    Press(Qt::Key_Space);  // the end of the folder: it stays
    QCOMPARE(Shown(), QString("c.bmp"));
    QCOMPARE(m_app->MainFrame()->PaneText(kPaneMessage), QString("No image after this one in the folder"));
    Press(Qt::Key_PageUp);
    QCOMPARE(Shown(), QString("b.bmp"));
    m_app->CloseAllDocuments();
}

void BrowseKeysTest::modifiedImageAsksFirst()
{
    QVERIFY(StartWith(m_dir->filePath("a.bmp")));
    Document().SetModifiedFlag();
    QString question;
    QTimer::singleShot(100, [&question] { question = AnswerMessageBox(QMessageBox::Cancel); });
    Press(Qt::Key_PageDown);
    QVERIFY2(question.startsWith("Save changes to"), qPrintable(question));
    QCOMPARE(Shown(), QString("a.bmp"));
    QVERIFY(Document().IsModified());

    question.clear();
    QTimer::singleShot(100, [&question] { question = AnswerMessageBox(QMessageBox::No); });
    Press(Qt::Key_PageDown);
    QVERIFY(!question.isEmpty());
    QCOMPARE(Shown(), QString("b.bmp"));
    QVERIFY(!Document().IsModified());
    m_app->CloseAllDocuments();
}

void BrowseKeysTest::arrowKeysStillScroll()
{
    const QString big = MakeImage(*m_dir, "big.bmp", 3000, 3000);
    QVERIFY(StartWith(big));
    QScrollBar* bar = View()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    Press(Qt::Key_Down);
    QVERIFY(bar->value() > 0);
    QCOMPARE(Shown(), QString("big.bmp"));
    m_app->CloseAllDocuments();
}

QTEST_MAIN(BrowseKeysTest)
#include "browsekeys_test.moc"
