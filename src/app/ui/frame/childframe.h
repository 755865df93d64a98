// CChildFrame: the MDI child window of one view of a document. Closing the last frame of a
// modified document asks whether to save it first.
#pragma once

#include <QMdiSubWindow>

class CLumoraView;
class DocumentFace;
class ViewHost;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT

public:
    // A frame with a view of the face's document; it follows the face's signals.
    CChildFrame(DocumentFace& face, ViewHost& host);
    ~CChildFrame() override;

    CLumoraView* View() const { return m_view; }
    DocumentFace& Face() const { return m_face; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DocumentFace& m_face;
    CLumoraView* m_view;
};
