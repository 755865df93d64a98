// CChildFrame: a QMdiSubWindow holding one CLumoraView.
#include "app/ui/frame/childframe.h"

#include <QCloseEvent>

#include "app/ui/docface.h"
#include "app/ui/view/view.h"

// The view is created with this frame as its parent, so the frame owns it.
CChildFrame::CChildFrame(DocumentFace& face, ViewHost& host)
    : m_face(face), m_view(new CLumoraView(face.Document(), host, this))
{
    setWidget(m_view);
    // Closing deletes the frame, so its destructor always runs and takes it off the face's list.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(&face, &DocumentFace::ViewsNeedUpdate, m_view, &CLumoraView::OnUpdate);
    connect(&face, &DocumentFace::TitlesChanged, this, [this] { setWindowTitle(m_face.FrameTitle(this)); });
    // The frame registers last, after the title connection exists, so the TitlesChanged this sends
    // also titles this frame.
    m_face.AddFrame(this);
}

CChildFrame::~CChildFrame()
{
    // This frame, half gone, takes no more titles.
    disconnect(&m_face, nullptr, this, nullptr);
    m_face.RemoveFrame(this);
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    // Only the last frame asks to save. Closing any other view leaves the document open.
    const bool lastFrame = m_face.Frames().size() == 1;
    // When SaveModified returns false, the event is ignored and the frame stays open.
    if (lastFrame && !m_face.Document().SaveModified()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
