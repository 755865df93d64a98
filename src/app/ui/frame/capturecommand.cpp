// The Capture command.
#include "app/ui/frame/capturecommand.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "acquisition/capture_x11.h"
#include "app/core/commandrouter.h"
#include "app/core/commandtable.h"
#include "app/core/document.h"
#include "app/core/textformat.h"
#include "app/ui/app.h"
#include "app/ui/dialogs/capturedialog.h"
#include "app/ui/frame/mainframe.h"

namespace {

// How long the windows under the closed dialog get to paint themselves before the copy.
constexpr int kRepaintMilliseconds = 200;

// This follows the same rule as the document's messages: stderr in console mode, otherwise a
// warning box.
void ShowCaptureMessage(CLumoraApp& app, const std::string& text)
{
    if (app.consoleMessages) {
        std::fprintf(stderr, "lumora: %s\n", text.c_str());
        return;
    }
    QMessageBox::warning(app.DialogParent(), "Lumora", QString::fromStdString(text));
}

// Runs the program's events for a moment, so that the dialog is gone from the screen and
// what it covered is painted again.
void LetTheScreenSettle()
{
    // A local event loop ends when the single-shot timer fires. Until then, events such as the
    // paints behind the closed dialog are processed.
    QEventLoop loop;
    QTimer::singleShot(kRepaintMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The steps run in a fixed order: open the X11 source, let the user choose, let the screen settle,
// copy, then bring the main window back to the front.
void OnCapture(CLumoraApp& app)
{
    std::string error;
    // When the source cannot be opened, error explains why and that reason is shown.
    const std::unique_ptr<lm::capture::WindowSource> source = lm::capture::OpenX11WindowSource(error);
    if (!source) {
        ShowCaptureMessage(app, error);
        return;
    }
    CCaptureDialog dialog(lm::capture::CaptureChoices(*source), app.DialogParent());
    // Cancelling the dialog ends the command with no document.
    if (dialog.exec() != QDialog::Accepted) return;
    LetTheScreenSettle();
    // The result is not checked here; failures have already been reported inside
    // CaptureAsNewDocument.
    CaptureAsNewDocument(app, *source, dialog.ChosenWindow());
    // The main frame is raised again, since the captured window was raised for the copy.
    if (CMainFrame* frame = app.MainFrame()) {
        frame->raise();
        frame->activateWindow();
    }
}

}  // namespace

// The picture is taken before any document is opened, so a failed or off-screen capture leaves no
// empty document behind.
CLumoraDoc* CaptureAsNewDocument(CLumoraApp& app, lm::capture::WindowSource& source, lm::capture::WindowId window)
{
    auto picture = std::make_unique<LmImage>();
    std::string error;
    switch (lm::capture::CaptureWindowImage(source, window, *picture, error)) {
    case lm::capture::CaptureOutcome::Captured: break;
    // When the window is off screen, nothing is shown to the user.
    case lm::capture::CaptureOutcome::OffScreen: return nullptr;
    case lm::capture::CaptureOutcome::Failed: ShowCaptureMessage(app, error); return nullptr;
    }
    CLumoraDoc* document = app.OpenDocumentFile(QString());
    if (!document) return nullptr;
    document->image = std::move(picture);
    // The counter is read before it is counted up. For example, 3 gives "Captured Image 3" and the
    // counter becomes 4.
    document->SetTitle(FormatText("Captured Image %d", app.imageCounter++));
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    document->UpdateStatusBar();
    return document;
}

void RegisterCaptureCommand(CommandRouter& router)
{
    // Capture is a main-frame command with no state handler.
    router.SetHandler(ID_CAPTURE, CommandLevel::MainFrame, [](const CommandContext& c) { OnCapture(*c.app); });
}
