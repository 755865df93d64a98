// CMainFrame: menus, status panes, the MDI area, dropped files, closing, and the views' host.
#include "app/ui/frame/mainframe.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>

#include "app/core/menulayout.h"
#include "app/ui/app.h"
#include "app/ui/docface.h"
#include "app/ui/frame/childframe.h"
#include "app/ui/frame/framefeatures.h"
#include "app/ui/frame/fullscreen.h"
#include "app/ui/frame/histogrambar.h"
#include "app/ui/frame/infodock.h"
#include "app/ui/frame/placement.h"
#include "app/ui/frame/twainframe.h"
#include "app/ui/frame/windowlist.h"
#include "app/ui/view/view.h"

namespace {

// The texts that size the status panes; pane 0 takes the rest of the bar.
const char* const kPaneTexts[CMainFrame::kPaneCount] = {
    "", " ", "                            ", "        ", "                            ", "CAP", "NUM", "SCRL"};

// The lock-key indicators, grey until the frame's features light them (lockkeypanes).
constexpr int kFirstIndicator = 5;

// The bare window title. UpdateTitle appends " - " and the active document's title to it.
const char* const kTitle = "Lumora";

// The width of the progress bar beside pane 0.
constexpr int kProgressWidth = 160;

}  // namespace

CMainFrame::CMainFrame(CLumoraApp& app) : m_app(app), m_mdiArea(new QMdiArea(this))
{
    setObjectName("CMainFrame");
    setWindowTitle(kTitle);
    setCentralWidget(m_mdiArea);
    setAcceptDrops(true);
    // The actions are made before anything that fills or refreshes menus (the activation handler,
    // UpdateMenus). The status panes are made before the frame's features, which look among them
    // for the lock panes.
    m_actions = new CommandActions(this, app.Router(), [this] { return Context(); });
    CreateStatusPanes();
    // Each change of active child retitles the window, re-evaluates the command states for the new
    // context, and repaints the histogram with the new document's counts.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
        UpdateTitle();
        m_actions->Refresh();
        RepaintHistogramBar(this);
    });
    // The first call always fills the menu bar, because the bar has no actions yet, whether or not
    // documents are open.
    UpdateMenus();
    InstallFrameFeatures(*this, app.Profile());
    CreateScannerConnection(*this, app);
}

CMainFrame::~CMainFrame() = default;

// Every pane is named "pane0" to "pane7" so other code can find it by name. Pane 0 stretches with
// factor 1 and says "Ready". The others sit at the right as permanent widgets.
void CMainFrame::CreateStatusPanes()
{
    QStatusBar* bar = statusBar();
    for (int pane = 0; pane < kPaneCount; pane++) {
        auto* label = new QLabel(bar);
        label->setObjectName(QString("pane%1").arg(pane));
        if (pane == 0) {
            label->setText("Ready");
            bar->addWidget(label, 1);
        } else {
            // The minimum width is the sizing text's advance plus 8 pixels. Pane 2's 28 spaces
            // reserve room for about 28 characters, while pane 1's single space gives a narrow
            // pane.
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(kPaneTexts[pane]) + 8);
            label->setFrameShape(QFrame::StyledPanel);
            // Only panes 5 to 7 show their sizing text, greyed. The rest start empty and are
            // filled through SetPaneText.
            if (pane >= kFirstIndicator) {
                label->setText(kPaneTexts[pane]);
                label->setEnabled(false);
            }
            bar->addPermanentWidget(label);
        }
        m_panes[static_cast<std::size_t>(pane)] = label;
    }
    // It is added after pane 0 in the normal area, so it sits to the right of the status text, and
    // stays hidden until ShowProgress(true).
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName("progress");
    m_progress->setMaximumWidth(kProgressWidth);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 0);  // activity without a percentage
    m_progress->hide();
    bar->addWidget(m_progress);
}

void CMainFrame::ShowProgress(bool shown) { m_progress->setVisible(shown); }

bool CMainFrame::ProgressShown() const { return !m_progress->isHidden(); }

void CMainFrame::Follow(DocumentFace& face)
{
    connect(&face, &DocumentFace::TitlesChanged, this, &CMainFrame::UpdateTitle);
    connect(&face, &DocumentFace::StatusText, this, &CMainFrame::SetPaneText);
}

void CMainFrame::SetPaneText(int pane, const QString& text)
{
    // A pane number outside 0 to 7 is ignored rather than indexing past the array.
    if (pane < 0 || pane >= kPaneCount) return;
    m_panes[static_cast<std::size_t>(pane)]->setText(text);
}

QString CMainFrame::PaneText(int pane) const
{
    // An out-of-range pane reads as an empty string.
    return pane >= 0 && pane < kPaneCount ? m_panes[static_cast<std::size_t>(pane)]->text() : QString();
}

// The result is null when there is no current subwindow or when it is not a CChildFrame.
CChildFrame* CMainFrame::ActiveChild() const { return qobject_cast<CChildFrame*>(m_mdiArea->currentSubWindow()); }

CommandContext CMainFrame::Context() const
{
    // Without an active child, the view, document and child frame are left as CommandContext sets
    // them. The main frame and app are filled in every time.
    CommandContext context;
    context.childFrame = ActiveChild();
    if (context.childFrame) {
        context.view = context.childFrame->View();
        context.document = &context.childFrame->Face().Document();
    }
    // Context is const, but commands receive a mutable frame pointer.
    context.mainFrame = const_cast<CMainFrame*>(this);
    context.app = &m_app;
    return context;
}

void CMainFrame::AddChild(CChildFrame* frame)
{
    m_mdiArea->addSubWindow(frame);
    frame->show();
    // Activating the new frame fires subWindowActivated (title, command states, histogram).
    // UpdateMenus then switches to the document menu if the app now has documents.
    m_mdiArea->setActiveSubWindow(frame);
    UpdateMenus();
}

void CMainFrame::UpdateMenus()
{
    const bool documents = !m_app.Documents().empty();
    // The bar is rebuilt only when it is empty or when the documents-open state flips, so opening
    // a second document keeps the menus. After each rebuild, the window list is attached again to
    // the menu titled "&Window".
    if (menuBar()->actions().isEmpty() || documents != m_showsDocumentMenu) {
        m_actions->FillMenuBar(*menuBar(), documents ? DocumentMenu() : NoDocumentMenu());
        m_showsDocumentMenu = documents;
        for (QAction* popup : menuBar()->actions())
            if (popup->menu() && popup->text() == "&Window") AttachWindowList(*popup->menu(), *m_mdiArea);
    }
    // The title and command states are refreshed on every call, even when the menus are kept.
    UpdateTitle();
    m_actions->Refresh();
}

void CMainFrame::UpdateTitle()
{
    const CChildFrame* child = ActiveChild();
    const std::string document = child ? child->Face().Document().GetTitle() : std::string();
    // An active document with an empty title leaves the bare name.
    setWindowTitle(document.empty() ? kTitle : QString(kTitle) + " - " + QString::fromStdString(document));
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The scanner connection, placement, info dock state and settings are all handled before the
    // save prompt. So they happen even when the user then cancels and the window stays open.
    CloseScannerConnection(*this);
    SavePlacement(*this, m_app.Profile());
    SaveInfoDockShown(*this, m_app.Profile());
    m_app.WriteSettings();
    // A false return keeps the window and its documents open by ignoring the event.
    if (!m_app.SaveAllModified()) {
        event->ignore();
        return;
    }
    m_app.CloseAllDocuments();
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags carrying URLs are accepted, so drops reach dropEvent only with such data.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    OpenDroppedFiles(*event->mimeData());
    event->acceptProposedAction();
}

void CMainFrame::OpenDroppedFiles(const QMimeData& data)
{
    // Non-local URLs are skipped, and each local file opens as through Open.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) m_app.OpenDocumentFile(url.toLocalFile());
}

// ---- The views' host ---------------------------------------------------------------------------

int CMainFrame::JpegQuality() const { return m_app.jpegQuality; }

LmImage::tagLmTextInfo& CMainFrame::TextTool() { return m_app.textInfo; }

bool CMainFrame::HistogramShown() const
{
    // Null when no histogram bar was created. A bar that exists but is hidden counts as not shown.
    const QDockWidget* histogram = HistogramBar(this);
    return histogram && histogram->isVisible();
}

bool CMainFrame::FullScreenOn() const { return CFullScreen::IsOn(this); }

void CMainFrame::ViewActivated(CLumoraView&)
{
    // The main window's bars, the histogram bar among them, now show the view's document.
    update();
    RepaintHistogramBar(this);
}

void CMainFrame::HistogramChanged() { RepaintHistogramBar(this); }

void CMainFrame::RunCommand(CLumoraView& view, int id)
{
    // The command starts from the active context, but view, document and child frame become the
    // calling view's. That way a command from an inactive view acts on that view. The child frame
    // is null if the view's parent is not a CChildFrame.
    CommandContext context = Context();
    context.view = &view;
    context.document = &view.GetDocument();
    context.childFrame = qobject_cast<CChildFrame*>(view.parentWidget());
    m_app.Router().Execute(id, context);
}

// Built from the first entry of the view context menu layout, which therefore must not be empty.
QMenu* CMainFrame::ContextMenu(QWidget* parent) { return m_actions->BuildPopup(ViewContextMenu().front(), parent); }

QPrinter& CMainFrame::Printer() { return m_app.Printer(); }
