// Main-frame features and commands.
#include "app/ui/frame/framefeatures.h"

#include <QDockWidget>
#include <QMdiArea>
#include <QToolBar>

#include "app/core/document.h"
#include "app/core/textformat.h"
#include "app/ui/app.h"
#include "app/ui/clipboard.h"
#include "app/ui/commands.h"
#include "app/ui/frame/capturecommand.h"
#include "app/ui/frame/fullscreen.h"
#include "app/ui/frame/histogrambar.h"
#include "app/ui/frame/infodock.h"
#include "app/ui/frame/lockkeypanes.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/frame/mdibackground.h"
#include "app/ui/frame/menustyle.h"
#include "app/ui/frame/placement.h"
#include "app/ui/frame/toolbar.h"
#include "app/ui/frame/twainframe.h"

namespace {

// The tool bar is found by its object name, so the result is null if no bar has that name.
QToolBar* MainToolBar(const CMainFrame& frame) { return frame.findChild<QToolBar*>(QStringLiteral("toolBar128")); }

// A command that shows or hides a bar of the frame, checked while the bar is visible.
void RegisterBarSwitch(CommandRouter& router, int id, QWidget* (*bar)(const CMainFrame&))
{
    // The state handler disables the command when the bar is missing, and checks it while the bar
    // is visible.
    router.SetHandler(
        id, CommandLevel::MainFrame,
        [bar](const CommandContext& c) {
            // Each call flips the bar's visibility.
            if (QWidget* widget = bar(*c.mainFrame)) widget->setVisible(!widget->isVisible());
        },
        [bar](const CommandContext& c, CommandState& state) {
            const QWidget* widget = bar(*c.mainFrame);
            state.enabled = widget != nullptr;
            state.checked = widget && widget->isVisible();
        });
}

}  // namespace

void InstallFrameFeatures(CMainFrame& frame, QSettings& profile)
{
    CreateMainToolBar(frame);
    RestorePlacement(frame, profile);
    // The source asks the frame's context each time it is called, so the bar follows whichever
    // document is current.
    CreateHistogramBar(frame, [&frame] { return frame.Context().document; });
    CreateInfoDock(frame, profile);
    QMdiArea& area = frame.MdiArea();
    (new CMdiBackground(area.palette().color(QPalette::Dark), "IDR_JPG1", &frame))->Attach(&area);
    AttachLockKeyPanes(frame);
}

CLumoraDoc* PasteAsNewDocument(CLumoraApp& app)
{
    // The document is opened first. If the clipboard has no image, or the image fails to read, the
    // result is an untitled document with no image.
    CLumoraDoc* document = app.OpenDocumentFile(QString());
    if (!document) return nullptr;
    if (HANDLE dib = ClipboardDib()) {
        auto image = std::make_unique<LmImage>();
        if (image->CreateFromHANDLE(dib)) document->image = std::move(image);
        // The clipboard block is freed after the read, whether or not the read succeeded.
        LmBlockFree(dib);
    }
    // The counter is read before it is counted up, and it is shared with Capture through the app.
    document->SetTitle(FormatText("Clipboard Image %d", app.imageCounter++));
    document->UpdateAllViews(HINT_IMAGE_CHANGED);
    document->UpdateStatusBar();
    return document;
}

void RegisterFrameCommands(CommandRouter& router)
{
    using L = CommandLevel;
    // Paste is enabled only while the clipboard holds an image.
    router.SetHandler(
        ID_EDIT_PASTE, L::MainFrame, [](const CommandContext& c) { PasteAsNewDocument(*c.app); },
        [](const CommandContext&, CommandState& state) { state.enabled = ClipboardHoldsImage(); });
    router.SetHandler(
        ID_VIEW_FULLSCREEN, L::MainFrame,
        [](const CommandContext& c) {
            // Each call flips full-screen mode for the main frame and its MDI area.
            CFullScreen::Set(*c.mainFrame, c.mainFrame->MdiArea(), !CFullScreen::IsOn(c.mainFrame));
        },
        [](const CommandContext& c, CommandState& state) {
            state.enabled = true;
            state.checked = CFullScreen::IsOn(c.mainFrame);
        });
    // Each switch gets a function that finds its bar. These lambdas capture nothing, so they
    // convert to the plain function pointer.
    RegisterBarSwitch(router, ID_VIEW_HISTOGRAM, [](const CMainFrame& f) -> QWidget* { return HistogramBar(&f); });
    RegisterBarSwitch(router, ID_VIEW_IMAGE_INFO, [](const CMainFrame& f) -> QWidget* { return InfoDock(&f); });
    RegisterBarSwitch(router, ID_VIEW_TOOLBAR, [](const CMainFrame& f) -> QWidget* { return MainToolBar(f); });
    router.SetHandler(ID_MENU_STYLE_DEFAULT, L::MainFrame, [](const CommandContext&) { ApplyMenuStyle(MenuStyle::Default); });
    router.SetHandler(ID_MENU_STYLE_XP, L::MainFrame, [](const CommandContext&) { ApplyMenuStyle(MenuStyle::XP); });
    // Capture and the scanner commands register their own handlers on the same router.
    RegisterCaptureCommand(router);
    RegisterScannerCommands(router);
}
