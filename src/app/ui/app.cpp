// CLumoraApp: start-up, the document template, Close All, About, Print Setup and the settings.
#include "app/ui/app.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPixmap>
#include <QPrinter>
#include <QStatusBar>
#include <algorithm>

#include "app/core/document.h"
#include "app/core/folderbrowse.h"
#include "app/ui/commands.h"
#include "app/ui/dialogs/dialogrunner.h"
#include "app/ui/docface.h"
#include "app/ui/filedialog.h"
#include "app/ui/frame/childframe.h"
#include "app/ui/frame/framefeatures.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/palettedialog.h"
#include "app/ui/view/view.h"
#include "lmresource.h"
#include "processing/operations.h"

namespace {

// Window > Arrange Icons: the minimised windows in rows along the bottom of the area, left to
// right, as the desktop lays out iconic windows.
void ArrangeIcons(QMdiArea& area)
{
    // Icons are laid out in rows upward from the bottom edge of the viewport, starting at the
    // left.
    const QSize room = area.viewport()->size();
    int x = 0;
    int bottom = room.height();
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized()) continue;
        const QSize icon = window->size();
        // A row wraps only when it already holds an icon, so an icon wider than the area still
        // takes a row of its own. For example, with a width of 300 and icons 160 wide, the second
        // icon wraps: x returns to 0 and the row bottom rises by one icon height.
        if (x > 0 && x + icon.width() > room.width()) {
            x = 0;
            bottom -= icon.height();
        }
        // The icon's top is the current row bottom minus its own height.
        window->move(x, bottom - icon.height());
        x += icon.width();
    }
}

std::vector<std::string> LocalPaths(const QStringList& files)
{
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(file.toStdString());
    return paths;
}

// The program's icon, compiled into the program as resource "IDR_MAINFRAME"; null when absent.
QPixmap ProgramIcon()
{
    const LmResource* icon = LmFindResource("IDR_MAINFRAME", "PNG");
    QPixmap pixmap;
    // When the resource is missing or its bytes do not load, the pixmap stays null.
    if (icon) pixmap.loadFromData(icon->data, static_cast<uint>(icon->size), "PNG");
    return pixmap;
}

QString CanonicalPath(const QString& path)
{
    const QFileInfo info(path);
    // Canonical paths resolve links and dot segments but need an existing file. A missing file
    // falls back to the absolute path, so comparisons still get one consistent spelling.
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

}  // namespace

// The router exists from construction, because RegisterCommands and the main frame's actions use
// it. The library sets the text tool's defaults before the profile overrides them.
CLumoraApp::CLumoraApp() : m_router(std::make_unique<CommandRouter>()) { LmImage::InitTextInfo(&textInfo); }

CLumoraApp::~CLumoraApp()
{
    // Documents close while the main frame and its MDI area still exist, because closing deletes
    // child frames that sit in that area.
    CloseAllDocuments();
    m_mainFrame.reset();
}

ImagePreloader CLumoraApp::StartDecoding(const QStringList& files)
{
    // The profile here is a temporary one, opened only to apply its pixel limit before any decode
    // starts.
    ApplyDecodePixelLimit(*OpenProfile());
    ImagePreloader decodes;
    decodes.Start(LocalPaths(files));
    return decodes;
}

bool CLumoraApp::InitInstance(const QStringList& files, ImagePreloader decodes)
{
    // Every setting below is read before the main frame exists, so the files opened later take
    // them.
    m_profile = OpenProfile();
    m_recentFiles.Read(*m_profile);
    ReadTextTool(*m_profile, textInfo);
    jpegQuality = ReadJpegQuality(*m_profile);
    ApplyDecodePixelLimit(*m_profile);
    ApplyThreadSetting(*m_profile);
    // The decodes run while the window is built and shown; they start after the profile's
    // pixel limit is in force. The decoding threads say when they are done, and the files open
    // on this thread.
    m_preloads = std::move(decodes);
    // The callback runs on a decoding thread. The queued invokeMethod moves FinishDecodedOpens
    // onto this object's thread, where the windows are made.
    m_preloads.SetOnDecoded([this](const std::string&) {
        QMetaObject::invokeMethod(this, [this] { FinishDecodedOpens(); }, Qt::QueuedConnection);
    });
    m_preloads.Start(LocalPaths(files));
    // Handlers are registered before the main frame, whose constructor builds the menus and
    // queries their states.
    RegisterCommands();

    m_mainFrame = std::make_unique<CMainFrame>(*this);
    QApplication::setWindowIcon(ProgramIcon());  // for the main window and the child frames
    // The recent-file entries can only be set once the main frame and its actions exist.
    m_mainFrame->Actions().SetRecentFiles(m_recentFiles.Files());
    if (ReadMaximized(*m_profile))
        m_mainFrame->showMaximized();
    else
        m_mainFrame->show();

    // Files named on the command line; one that does not open shows its reason. Those whose
    // decode ended before anybody listened open once the event loop runs.
    for (const QString& file : files) OpenInBackground(file);
    // A console run has no event loop to wait for, so it blocks until each decode ends and opens
    // the files now.
    if (consoleMessages) FinishDecodedOpens(true);
    // This queued call runs once the event loop starts. It picks up decodes that ended before
    // anything listened.
    QMetaObject::invokeMethod(this, [this] { FinishDecodedOpens(); }, Qt::QueuedConnection);
    return true;
}

// ---- The document template -----------------------------------------------------------------------

DocumentFace& CLumoraApp::NewDocumentFace()
{
    // The face is owned through a unique_ptr, so the reference returned stays valid when the
    // vector grows.
    m_documents.push_back(std::make_unique<DocumentFace>(*this));
    m_mainFrame->Follow(*m_documents.back());
    return *m_documents.back();
}

CChildFrame* CLumoraApp::NewFrame(DocumentFace& face)
{
    auto* frame = new CChildFrame(face, *m_mainFrame);
    m_mainFrame->AddChild(frame);
    return frame;
}

CLumoraDoc* CLumoraApp::OpenDocumentFile(const QString& path)
{
    // Untitled numbers only grow: the first new document is Lumora1 and the next Lumora2, even if
    // Lumora1 was closed.
    if (path.isEmpty()) {
        DocumentFace& face = NewDocumentFace();
        face.Document().OnNewDocument();
        face.Document().SetTitle("Lumora" + std::to_string(++m_untitledCount));
        NewFrame(face);
        return &face.Document();
    }
    if (DocumentFace* open = FindOpenFile(path)) {
        // The file is not read again. Its first frame comes forward and the same document is
        // returned.
        if (!open->Frames().empty()) m_mainFrame->MdiArea().setActiveSubWindow(open->Frames().front());
        return &open->Document();
    }
    DocumentFace& face = NewDocumentFace();
    // The frame exists before the load. If the load fails, CloseDocument deletes the frame and the
    // face, and the caller gets null.
    NewFrame(face);
    if (!face.Document().OnOpenDocument(path.toStdString())) {
        CloseDocument(face);
        return nullptr;
    }
    // The canonical path is stored so that a later FindOpenFile matches the same file under
    // another spelling, such as a relative path or a link.
    face.Document().SetPathName(CanonicalPath(path).toStdString());
    m_mainFrame->Actions().Refresh();
    return &face.Document();
}

void CLumoraApp::OpenInBackground(const QString& path)
{
    // Paths are compared here as given, not canonically.
    if (m_pendingOpens.contains(path)) return;  // on its way already
    // A file already open comes forward, and one the preloader does not decode (it has no
    // extension) takes the ordinary way.
    if (FindOpenFile(path) || !m_preloads.Start(path.toStdString())) {
        OpenDocumentFile(path);
        return;
    }
    // Appending keeps the opens in the order they were requested.
    m_pendingOpens << path;
    ShowOpeningProgress();
}

void CLumoraApp::FinishDecodedOpens(bool waitForDecodes)
{
    // A message box shown by OpenDocumentFile spins an event loop, in which queued
    // FinishDecodedOpens calls arrive and return at once.
    if (m_finishingOpens) return;  // the outer call goes on when the message box closes
    m_finishingOpens = true;
    // The loop stops at the first file still decoding, even if later ones are done. For example,
    // with a still decoding and b finished, nothing opens until a ends.
    while (!m_pendingOpens.isEmpty() &&
           (waitForDecodes || m_preloads.IsDecoded(m_pendingOpens.front().toStdString()))) {
        // The path leaves the queue before it opens, so the status bar names the next file and a
        // re-entrant OpenInBackground no longer sees this path as pending.
        const QString path = m_pendingOpens.takeFirst();
        ShowOpeningProgress();
        OpenDocumentFile(path);  // takes the decoded image
        // A file that came forward as open already leaves its image behind: let it go.
        float seconds = 0;
        // After OpenDocumentFile has taken the image, this Take returns null. Otherwise the
        // leftover image is destroyed here.
        m_preloads.Take(path.toStdString(), seconds);
    }
    m_finishingOpens = false;
}

void CLumoraApp::ShowOpeningProgress()
{
    const bool opening = !m_pendingOpens.isEmpty();
    m_mainFrame->SetPaneText(kPaneMessage,
                             opening ? "Opening " + QFileInfo(m_pendingOpens.front()).fileName() + "..." : "Ready");
    m_mainFrame->ShowProgress(opening);
}

DocumentFace* CLumoraApp::FindOpenFile(const QString& path) const
{
    const QString wanted = CanonicalPath(path);
    for (const auto& face : m_documents)
        if (QString::fromStdString(face->Document().GetPathName()) == wanted) return face.get();
    return nullptr;
}

void CLumoraApp::CloseDocument(DocumentFace& face)
{
    // Deleting a frame takes it out of the face's list.
    while (!face.Frames().empty()) delete face.Frames().back();
    ReleaseDocument(&face);
}

void CLumoraApp::ReleaseDocument(DocumentFace* face)
{
    const auto found = std::find_if(m_documents.begin(), m_documents.end(),
                                    [face](const auto& owned) { return owned.get() == face; });
    // An unknown face, or one that still has frames, is left alone. A frame that is not the last
    // one therefore releases nothing.
    if (found == m_documents.end() || !(*found)->Frames().empty()) return;
    m_documents.erase(found);
    // Closing the last document switches the menus back to the no-document menu.
    DocumentCountChanged();
}

void CLumoraApp::DocumentCountChanged()
{
    // Nothing is updated before InitInstance has made the main frame.
    if (m_mainFrame) m_mainFrame->UpdateMenus();
}

std::vector<DocumentFace*> CLumoraApp::Documents() const
{
    std::vector<DocumentFace*> faces;
    // The pointers stay owned by m_documents and are valid only until their document is closed.
    for (const auto& face : m_documents) faces.push_back(face.get());
    return faces;
}

DocumentFace* CLumoraApp::FaceOf(const CLumoraDoc* document) const
{
    for (const auto& face : m_documents)
        if (&face->Document() == document) return face.get();
    return nullptr;
}

// ---- Application commands ------------------------------------------------------------------------

void CLumoraApp::OnFileNew() { OpenDocumentFile(QString()); }

void CLumoraApp::OnFileOpen()
{
    std::string name;
    int format = -1;
    // A chosen file takes the background route, so an open file comes forward and others decode
    // off this thread.
    if (RunImageFileDialog(m_mainFrame.get(), name, true, format)) OpenInBackground(QString::fromStdString(name));
}

void CLumoraApp::OnFileClose(CLumoraDoc* document)
{
    DocumentFace* face = FaceOf(document);
    // When SaveModified returns false the document stays open. A document with no face is ignored.
    if (face && document->SaveModified()) CloseDocument(*face);
}

void CLumoraApp::OnFilePrintSetup()
{
    // The printer is kept, so the page settings chosen here last for later dialogs.
    QPageSetupDialog dialog(&Printer(), m_mainFrame.get());
    dialog.exec();
}

void CLumoraApp::OnAppAbout()
{
    QMessageBox box(m_mainFrame.get());
    box.setWindowTitle("About Lumora");
    // The icon is scaled to fit 64 by 64 while keeping its aspect ratio. A null pixmap stays null.
    box.setIconPixmap(ProgramIcon().scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box.setText("Lumora Version 5.0.0");
    box.setInformativeText(QString("An image viewer and editor for Linux.\nImage library: %1\nQt %2")
                               .arg(QString::fromUtf8(LmImage::GetVersion()), QString(qVersion())));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void CLumoraApp::CloseAllDocuments()
{
    while (!m_documents.empty()) CloseDocument(*m_documents.back());
}

void CLumoraApp::OpenRecentFile(int index)
{
    if (index < 0 || index >= m_recentFiles.Files().size()) return;
    // A recent file that fails to open is removed, the profile is rewritten, and the menu is
    // refreshed.
    if (!OpenDocumentFile(m_recentFiles.Files()[index])) {
        // A file that no longer opens leaves the list.
        m_recentFiles.Remove(index);
        m_recentFiles.Write(*m_profile);
        m_mainFrame->Actions().SetRecentFiles(m_recentFiles.Files());
    }
}

void CLumoraApp::AddRecentFile(const QString& path)
{
    m_recentFiles.Add(path);
    // Both guards let AddRecentFile run before InitInstance has made the profile or the main
    // frame.
    if (m_profile) m_recentFiles.Write(*m_profile);
    if (m_mainFrame) m_mainFrame->Actions().SetRecentFiles(m_recentFiles.Files());
}

bool CLumoraApp::SaveAllModified()
{
    for (DocumentFace* face : Documents())
        if (!face->Document().SaveModified()) return false;
    return true;
}

void CLumoraApp::WriteSettings()
{
    WriteTextTool(*m_profile, textInfo);
    WriteJpegQuality(*m_profile, jpegQuality);
    // sync() writes the profile to storage now instead of waiting until it is destroyed.
    m_profile->sync();
}

QWidget* CLumoraApp::DialogParent() const { return m_mainFrame.get(); }

ParameterDialogs& CLumoraApp::Dialogs()
{
    // The dialogs and the printer are made on first use only.
    if (!m_dialogs) m_dialogs = std::make_unique<DialogRunner>(*this);
    return *m_dialogs;
}

QPrinter& CLumoraApp::Printer()
{
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

// ---- Command handlers of the application, the main frame and the child frame ---------------------

void CLumoraApp::RegisterCommands()
{
    using L = CommandLevel;
    CommandRouter& router = *m_router;
    router.SetHandler(ID_FILE_NEW, L::Application, [this](const CommandContext&) { OnFileNew(); });
    router.SetHandler(ID_FILE_OPEN, L::Application, [this](const CommandContext&) { OnFileOpen(); });
    router.SetHandler(
        ID_FILE_CLOSE, L::Application, [this](const CommandContext& c) { OnFileClose(c.document); },
        [](const CommandContext& c, CommandState& state) { state.enabled = c.document != nullptr; });
    router.SetHandler(ID_FILE_PRINT_SETUP, L::Application, [this](const CommandContext&) { OnFilePrintSetup(); });
    router.SetHandler(ID_APP_ABOUT, L::Application, [this](const CommandContext&) { OnAppAbout(); });
    router.SetHandler(ID_WINDOW_CLOSE_ALL, L::Application, [this](const CommandContext&) { CloseAllDocuments(); });
    router.SetHandler(ID_APP_EXIT, L::Application, [this](const CommandContext&) { m_mainFrame->close(); });
    // There is one handler per recent slot, and each captures its index. With two recent files,
    // only slots 0 and 1 are enabled.
    for (int i = 0; i < kRecentFileCount; i++)
        router.SetHandler(
            ID_FILE_MRU_FILE1 + i, L::Application, [this, i](const CommandContext&) { OpenRecentFile(i); },
            [this, i](const CommandContext&, CommandState& state) { state.enabled = i < m_recentFiles.Files().size(); });

    router.SetHandler(ID_WINDOW_NEW, L::MainFrame, [this](const CommandContext& c) {
        // The new view is sent HINT_IMAGE_CHANGED so that it shows the document's image at once.
        if (c.childFrame) NewFrame(c.childFrame->Face())->View()->OnUpdate(HINT_IMAGE_CHANGED);
    });
    router.SetHandler(ID_WINDOW_CASCADE, L::MainFrame, [](const CommandContext& c) { c.mainFrame->MdiArea().cascadeSubWindows(); });
    router.SetHandler(ID_WINDOW_TILE, L::MainFrame, [](const CommandContext& c) { c.mainFrame->MdiArea().tileSubWindows(); });
    router.SetHandler(ID_WINDOW_ARRANGE, L::MainFrame, [](const CommandContext& c) { ArrangeIcons(c.mainFrame->MdiArea()); });
    router.SetHandler(ID_NEXT_PANE, L::MainFrame, [](const CommandContext& c) { c.mainFrame->MdiArea().activateNextSubWindow(); });
    router.SetHandler(ID_PREV_PANE, L::MainFrame, [](const CommandContext& c) { c.mainFrame->MdiArea().activatePreviousSubWindow(); });
    router.SetHandler(
        ID_VIEW_STATUS_BAR, L::MainFrame,
        [](const CommandContext& c) { c.mainFrame->statusBar()->setVisible(!c.mainFrame->statusBar()->isVisible()); },
        [](const CommandContext& c, CommandState& state) {
            state.enabled = true;
            // The menu check mark follows the status bar's visibility.
            state.checked = c.mainFrame->statusBar()->isVisible();
        });
    // Handlers from the view, the frames, the palette and folder browsing join the same router.
    CLumoraView::RegisterCommands(router);
    RegisterFrameCommands(router);
    RegisterPaletteCommand(router);
    lumora::RegisterFolderBrowsing(router);
}
