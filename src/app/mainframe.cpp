// CMainFrame: menus, status panes, the MDI area, dropped files and closing.
#include "mainframe.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>

#include "app.h"
#include "childframe.h"
#include "docface.h"
#include "framefeatures.h"
#include "placement.h"
#include "view.h"

namespace {

// The texts that size the status panes; pane 0 takes the rest of the bar.
const char* const kPaneTexts[CMainFrame::kPaneCount] = {
    "", " ", "                            ", "        ", "                            ", "CAP", "NUM", "SCRL"};

// The lock-key indicators; their state is not known portably, so they stay greyed.
constexpr int kFirstIndicator = 5;

// Shown alone as the window title whenever no child is active or the active document's title is
// empty.
const char* const kTitle = "Lumora ";

}  // namespace

// The MDI area is created in the initializer list as a child of this window, so Qt deletes it with
// the window.
CMainFrame::CMainFrame(CLumoraApp& app) : m_app(app), m_mdiArea(new QMdiArea(this))
{
    setObjectName("CMainFrame");
    setWindowTitle(kTitle);
    setCentralWidget(m_mdiArea);
    setAcceptDrops(true);
    // The actions hold a callback rather than a fixed context, so each command sees the child,
    // view and document active when it runs. This must come before the connection and UpdateMenus
    // below, which both use m_actions.
    m_actions = new CommandActions(this, app.Router(), [this] { return Context(); });
    CreateStatusPanes();
    // Activating another sub-window changes both the title and which commands apply, so both
    // follow it.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
        UpdateTitle();
        m_actions->Refresh();
    });
    // On this first call the menu bar has no actions, so UpdateMenus always fills it here.
    UpdateMenus();
    InstallFrameFeatures(*this, app.Profile());
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateStatusPanes()
{
    QStatusBar* bar = statusBar();
    // Pane 0 is added with stretch 1 and takes the free width. The others are permanent widgets at
    // the right, in index order.
    for (int pane = 0; pane < kPaneCount; pane++) {
        auto* label = new QLabel(bar);
        label->setObjectName(QString("pane%1").arg(pane));
        if (pane == 0) {
            label->setText("Ready");
            bar->addWidget(label, 1);
        } else {
            // The width is the advance of the pane's sizing text plus 8 pixels. For example, pane
            // 2 is as wide as 28 spaces. Panes 1 to 4 keep empty text until SetPaneText fills
            // them.
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(kPaneTexts[pane]) + 8);
            label->setFrameShape(QFrame::StyledPanel);
            // Panes 5 to 7 show CAP, NUM and SCRL, disabled.
            if (pane >= kFirstIndicator) {
                label->setText(kPaneTexts[pane]);
                label->setEnabled(false);
            }
            bar->addPermanentWidget(label);
        }
        // Each label is stored by its index, which SetPaneText and PaneText use.
        m_panes[static_cast<std::size_t>(pane)] = label;
    }
}

void CMainFrame::SetPaneText(int pane, const QString& text)
{
    // Indexes outside 0..7, such as -1 or 8, are ignored silently.
    if (pane < 0 || pane >= kPaneCount) return;
    m_panes[static_cast<std::size_t>(pane)]->setText(text);
}

QString CMainFrame::PaneText(int pane) const
{
    return pane >= 0 && pane < kPaneCount ? m_panes[static_cast<std::size_t>(pane)]->text() : QString();
}

// Null both when the area has no current sub-window and when that sub-window is not a CChildFrame.
CChildFrame* CMainFrame::ActiveChild() const { return qobject_cast<CChildFrame*>(m_mdiArea->currentSubWindow()); }

CommandContext CMainFrame::Context() const
{
    CommandContext context;
    context.childFrame = ActiveChild();
    // Without an active child, the child, view and document fields keep their default values. The
    // main frame and app are always filled in.
    if (context.childFrame) {
        context.view = context.childFrame->View();
        context.document = &context.childFrame->Face().Document();
    }
    // The const_cast is needed because Context is const but handlers get a mutable main-frame
    // pointer.
    context.mainFrame = const_cast<CMainFrame*>(this);
    context.app = &m_app;
    return context;
}

void CMainFrame::AddChild(CChildFrame* frame)
{
    m_mdiArea->addSubWindow(frame);
    // A sub-window added once the area is already visible stays hidden until it is shown.
    frame->show();
    m_mdiArea->setActiveSubWindow(frame);
    // Adding the first document switches the menu bar from the no-document menu.
    UpdateMenus();
}

void CMainFrame::UpdateMenus()
{
    const bool documents = !m_app.Documents().empty();
    // The menu bar is rebuilt only on the first call or when the app changes between having
    // documents and having none. Opening a second document keeps the bar as it is.
    if (menuBar()->actions().isEmpty() || documents != m_showsDocumentMenu) {
        m_actions->FillMenuBar(*menuBar(), documents ? DocumentMenu() : NoDocumentMenu());
        m_showsDocumentMenu = documents;
    }
    // The title and command states are refreshed on every call, whether or not the menus were
    // rebuilt.
    UpdateTitle();
    m_actions->Refresh();
}

void CMainFrame::UpdateTitle()
{
    const CChildFrame* child = ActiveChild();
    const std::string document = child ? child->Face().Document().GetTitle() : std::string();
    setWindowTitle(document.empty() ? kTitle : QString(kTitle) + " - " + QString::fromStdString(document));
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The placement and settings are written before the save questions, so they are stored even
    // when the user cancels the close.
    SavePlacement(*this, m_app.Profile());
    m_app.WriteSettings();
    if (!m_app.SaveAllModified()) {
        // Ignoring the event keeps the window and every document open.
        event->ignore();
        return;
    }
    m_app.CloseAllDocuments();
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags that carry no URLs are not accepted, so dropEvent is not called for them.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    OpenDroppedFiles(*event->mimeData());
    event->acceptProposedAction();
}

void CMainFrame::OpenDroppedFiles(const QMimeData& data)
{
    // Non-local URLs, such as http ones, are skipped. Each local file goes through
    // OpenDocumentFile in the drop's order.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) m_app.OpenDocumentFile(url.toLocalFile());
}
