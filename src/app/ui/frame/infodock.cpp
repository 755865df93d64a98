// The Image Information dock: a read-only text in the system's fixed-width font (the labels are
// aligned by spaces), wrapped at the dock's width, written by the core's DocumentInfoText.
#include "app/ui/frame/infodock.h"

#include <QFontDatabase>
#include <QMdiArea>
#include <QPlainTextEdit>

#include "app/core/imageinfo.h"
#include "app/ui/docface.h"
#include "app/ui/frame/childframe.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/settings.h"

namespace {

const char kName[] = "imageInfoDock";
const char kProfileKey[] = "ImageInformation";
constexpr int kMinimumWidth = 280;

}  // namespace

CInfoDock::CInfoDock(CMainFrame& frame)
    : QDockWidget(QStringLiteral("Image Information"), &frame), m_frame(frame), m_text(new QPlainTextEdit(this))
{
    setObjectName(QString::fromLatin1(kName));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_text->setReadOnly(true);
    // Long paths and comments break anywhere rather than widen the panel.
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setMinimumWidth(kMinimumWidth);
    // The browsing keys (Space, Backspace, Page Up and Down) stay with the main window.
    m_text->setFocusPolicy(Qt::ClickFocus);
    setWidget(m_text);
    connect(&frame.MdiArea(), &QMdiArea::subWindowActivated, this, &CInfoDock::FollowActiveDocument);
    FollowActiveDocument();
}

QString CInfoDock::Text() const { return m_text->toPlainText(); }

void CInfoDock::FollowActiveDocument()
{
    disconnect(m_imageChanges);
    disconnect(m_titleChanges);
    if (CChildFrame* child = m_frame.ActiveChild()) {
        DocumentFace* face = &child->Face();
        m_imageChanges = connect(face, &DocumentFace::ViewsNeedUpdate, this, &CInfoDock::Refresh);
        m_titleChanges = connect(face, &DocumentFace::TitlesChanged, this, &CInfoDock::Refresh);
    }
    Refresh();
}

void CInfoDock::Refresh()
{
    if (isHidden()) return;
    CChildFrame* child = m_frame.ActiveChild();
    const std::string text = DocumentInfoText(child ? &child->Face().Document() : nullptr);
    m_text->setPlainText(QString::fromStdString(text));
}

void CInfoDock::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    Refresh();
}

CInfoDock* CreateInfoDock(CMainFrame& frame, QSettings& profile)
{
    auto* dock = new CInfoDock(frame);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->setVisible(ReadScreenFlag(profile, kProfileKey));
    return dock;
}

CInfoDock* InfoDock(const QMainWindow* window)
{
    return window ? window->findChild<CInfoDock*>(QString::fromLatin1(kName)) : nullptr;
}

void SaveInfoDockShown(const QMainWindow& window, QSettings& profile)
{
    if (const CInfoDock* dock = InfoDock(&window)) WriteScreenFlag(profile, kProfileKey, !dock->isHidden());
}
