// CChildFrame: a QMdiSubWindow holding one CLumoraView.
#include "childframe.h"

#include <QCloseEvent>

#include "docface.h"
#include "view.h"

CChildFrame::CChildFrame(DocumentFace& face)
    : m_face(face), m_view(new CLumoraView(face.Document(), this))
{
    setWidget(m_view);
    // With WA_DeleteOnClose the frame is destroyed once closed, and its destructor unregisters it
    // from the face.
    setAttribute(Qt::WA_DeleteOnClose);
    m_face.AddFrame(this);
}

CChildFrame::~CChildFrame() { m_face.RemoveFrame(this); }

void CChildFrame::closeEvent(QCloseEvent* event)
{
    // Only the document's last frame asks to save changes; when SaveModified returns false the
    // close is ignored and the window stays.
    const bool lastFrame = m_face.Frames().size() == 1;
    if (lastFrame && !m_face.Document().SaveModified()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
