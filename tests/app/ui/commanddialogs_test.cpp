// The commands with a dialog in the running program: the menu action opens the Qt dialog over
// the main window, the values typed there reach the job or the direct command, Cancel changes
// nothing, and the document-making commands open titled windows.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/ui/app.h"
#include "app/ui/dialogs/dialogframe.h"
#include "app/ui/docface.h"
#include "app/ui/frame/mainframe.h"

namespace {

// Pixel (x, y) is red x, green 2y, blue 90. The 120×80 picture used here stays inside a byte,
// since its largest green is 158.
std::string MakePicture(const QTemporaryDir& dir, const char* name, DWORD width, DWORD height)
{
    LmImage image(width, height, 24);
    for (DWORD y = 0; y < height; y++)
        for (DWORD x = 0; x < width; x++) image.SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y * 2), 90, 0});
    const std::string path = dir.filePath(name).toStdString();
    image.Save(path.c_str(), LMIMAGE_FORMAT_BMP);
    return path;
}

// Answers the next modal dialog: edit gets it (to type into it), then it is accepted or rejected.
void AnswerNextDialog(std::function<void(QDialog&)> edit, bool accept)
{
    // The zero-delay timer fires only once the event loop runs, which happens inside the modal
    // dialog that Trigger opens. So AnswerNextDialog must be called before Trigger. If no QDialog
    // is modal at that moment, nothing is answered.
    QTimer::singleShot(0, [edit = std::move(edit), accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (edit) edit(*dialog);
        if (accept) {
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

void Type(QDialog& dialog, const char* field, const QString& text)
{
    // QVERIFY here returns only from Type, not from the test, although the failure is still
    // recorded.
    auto* edit = dialog.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->setText(text);
    // setText does not emit textEdited, so it is emitted by hand to reach slots that listen only
    // for user edits.
    emit edit->textEdited(text);
}

}  // namespace

class CommandDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void resizeTakesTheTypedSize();
    void cancelChangesNothing();
    void refusedValueKeepsTheDialogUntilCorrected();
    void mixOpensATitledDocument();

private:
    CMainFrame& Frame() { return *m_app->MainFrame(); }
    // The first open document is the one opened from the picture in init.
    CLumoraDoc& Doc() { return m_app->Documents().front()->Document(); }
    void Trigger(int id)
    {
        // States are refreshed first, so isEnabled reflects the current document. A disabled
        // action fails with its menu text.
        Frame().Actions().Refresh();
        QAction* action = Frame().Actions().Action(id);
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        action->trigger();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CLumoraApp> m_app;
};

void CommandDialogsTest::init()
{
    const std::string picture = MakePicture(m_dir, "bands.bmp", 120, 80);
    // Every test gets a fresh application opened on the 120×80 picture. The test waits until the
    // window is exposed and opening has finished, so a document is in place.
    m_app = std::make_unique<CLumoraApp>();
    QVERIFY(m_app->InitInstance({QString::fromStdString(picture)}));
    QVERIFY(QTest::qWaitForWindowExposed(&Frame()));
    QTRY_VERIFY(!m_app->IsOpening());
}

void CommandDialogsTest::cleanup()
{
    // Documents are closed while the application still exists, and only then is the application
    // destroyed.
    m_app->CloseAllDocuments();
    m_app.reset();
}

void CommandDialogsTest::resizeTakesTheTypedSize()
{
    // Typing width 60 into the 120×80 picture leads to height 40 through the kept ratio.
    AnswerNextDialog([](QDialog& d) { Type(d, "width", "60"); }, true);
    Trigger(ID_IMAGE_RESIZE);
    // The resize runs as a job, so the check polls for up to 20 s until the job ends with the new
    // width.
    QTRY_VERIFY_WITH_TIMEOUT(!Doc().IsBusy() && Doc().image->GetWidth() == 60, 20000);
    QCOMPARE(Doc().image->GetHeight(), DWORD{40});
    QCOMPARE(int{Doc().undoPos}, 1);
}

void CommandDialogsTest::cancelChangesNothing()
{
    // Each dialog is cancelled in turn. No job may start, no undo step appears, the width stays
    // 120, and no alpha is added. Mix would open a second document, which the count after the loop
    // rules out.
    for (int id : {ID_IMAGE_ROTATE, ID_FILTER_GAMMA, ID_IMAGE_BORDER, ID_ALPHA_OPACITY, ID_FILTER_MIX}) {
        AnswerNextDialog({}, false);
        Trigger(id);
        QVERIFY(!Doc().IsBusy());
        QCOMPARE(int{Doc().undoPos}, 0);
        QCOMPARE(Doc().image->GetWidth(), DWORD{120});
        QVERIFY(!Doc().image->AlphaIsValid());
    }
    QCOMPARE(m_app->Documents().size(), std::size_t{1});
}

void CommandDialogsTest::refusedValueKeepsTheDialogUntilCorrected()
{
    QString refusal;
    AnswerNextDialog(
        [&refusal](QDialog& d) {
            Type(d, "gamma", "nan");
            d.accept();
            refusal = static_cast<DialogFrame&>(d).Refusal();
            QVERIFY(d.isVisible());
            Type(d, "gamma", "2");
        },
        true);
    Trigger(ID_FILTER_GAMMA);
    QCOMPARE(refusal, QString("Correction: enter a number from 0.001 to 10."));
    QTRY_VERIFY_WITH_TIMEOUT(!Doc().IsBusy() && Doc().undoPos == 1, 20000);
}

void CommandDialogsTest::mixOpensATitledDocument()
{
    // The counter is read before Mix, and the new window's title must use the next number. With
    // only the 120-wide document open, the result has that width too.
    const int counter = m_app->imageCounter;
    AnswerNextDialog({}, true);
    Trigger(ID_FILTER_MIX);
    QCOMPARE(m_app->Documents().size(), std::size_t{2});
    QCOMPARE(m_app->Documents().back()->Document().GetTitle(), "Mix " + std::to_string(counter + 1));
    QCOMPARE(m_app->Documents().back()->Document().image->GetWidth(), DWORD{120});
}

QTEST_MAIN(CommandDialogsTest)
#include "commanddialogs_test.moc"
