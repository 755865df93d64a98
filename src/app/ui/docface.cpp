// DocumentFace: the document's host on the Qt side.
#include "app/ui/docface.h"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>

#include "app/ui/app.h"
#include "app/ui/clipboard.h"
#include "app/ui/filedialog.h"
#include "app/ui/frame/childframe.h"
#include "app/ui/settings.h"

// A new event type is registered once, at static initialisation, so that customEvent can tell job
// events from all others.
const QEvent::Type JobEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

// The document gets this object as its host. The app reference must outlive the face.
DocumentFace::DocumentFace(CLumoraApp& app) : m_app(app), m_document(std::make_unique<CLumoraDoc>(*this)) {}

// The reset runs in the destructor's body, so the document is destroyed while every member and the
// QObject base are still whole.
DocumentFace::~DocumentFace() { m_document.reset(); }

// Adding a frame can change every frame's numbering, so all titles are refreshed.
void DocumentFace::AddFrame(CChildFrame* frame)
{
    m_frames.push_back(frame);
    emit TitlesChanged();
}

void DocumentFace::RemoveFrame(CChildFrame* frame)
{
    // Every entry for the frame is removed, and the remaining frames are renumbered through
    // TitlesChanged.
    m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
    emit TitlesChanged();
    // The document goes with its last window, once the window has finished closing.
    if (m_frames.empty())
        QMetaObject::invokeMethod(&m_app, [app = &m_app, face = this] { app->ReleaseDocument(face); },
                                  Qt::QueuedConnection);
}

// This reads the first frame added that is still open.
CLumoraView* DocumentFace::FirstView() const { return m_frames.empty() ? nullptr : m_frames.front()->View(); }

QString DocumentFace::FrameTitle(const CChildFrame* frame) const
{
    // A face without a document gives an empty title.
    const QString title = QString::fromStdString(m_document ? m_document->GetTitle() : std::string());
    const auto found = std::find(m_frames.begin(), m_frames.end(), frame);
    // With one frame, or a frame not in the list, the plain title is used. With three frames, the
    // second is titled "Name:2".
    if (m_frames.size() < 2 || found == m_frames.end()) return title;
    return QString("%1:%2").arg(title).arg(found - m_frames.begin() + 1);
}

void DocumentFace::ShowMessage(const std::string& text, bool information)
{
    // In console mode, messages go to stderr instead of a box, so nothing waits for a click.
    if (m_app.consoleMessages) {
        std::fprintf(stderr, "lumora: %s\n", text.c_str());
        return;
    }
    // The box is modal, with an information icon or a warning icon.
    QMessageBox box(information ? QMessageBox::Information : QMessageBox::Warning, "Lumora",
                    QString::fromStdString(text), QMessageBox::Ok, m_app.DialogParent());
    box.exec();
}

bool DocumentFace::AskOkCancel(const std::string& text)
{
    // In console mode this always answers false, as Cancel would.
    if (m_app.consoleMessages) return false;
    return QMessageBox::question(m_app.DialogParent(), "Lumora", QString::fromStdString(text),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

// The answer is 1 for Yes, 0 for No and -1 for anything else, such as Cancel or Escape. In console
// mode it is always 0.
int DocumentFace::AskYesNoCancel(const std::string& text)
{
    if (m_app.consoleMessages) return 0;
    switch (QMessageBox::question(m_app.DialogParent(), "Lumora", QString::fromStdString(text),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return 1;
    case QMessageBox::No: return 0;
    default: return -1;
    }
}

bool DocumentFace::PromptImageFile(std::string& name, bool open, int& formatId)
{
    return RunImageFileDialog(m_app.DialogParent(), name, open, formatId);
}

CLumoraDoc* DocumentFace::NewUntitledDocument() { return m_app.OpenDocumentFile(QString()); }

// The counter is returned by reference, so every document counts up the one number kept by the
// app.
int& DocumentFace::ImageCounter() { return m_app.imageCounter; }

ParameterDialogs* DocumentFace::Dialogs() { return &m_app.Dialogs(); }

// The result collects the document of every face the app holds.
std::vector<CLumoraDoc*> DocumentFace::OpenDocuments()
{
    std::vector<CLumoraDoc*> documents;
    for (DocumentFace* face : m_app.Documents()) documents.push_back(&face->Document());
    return documents;
}

void DocumentFace::SetJpegQuality(int quality) { m_app.jpegQuality = quality; }

bool DocumentFace::TurnsPhotosUpright() { return ReadAutoOrient(m_app.Profile()); }

void DocumentFace::SetTurnsPhotosUpright(bool turn) { WriteAutoOrient(m_app.Profile(), turn); }

void DocumentFace::UpdateAllViews(int hint) { emit ViewsNeedUpdate(hint); }

void DocumentFace::SetStatusText(int pane, const std::string& text) { emit StatusText(pane, QString::fromStdString(text)); }

// Qt stacks override cursors, so each Begin needs a matching End to restore the cursor underneath.
void DocumentFace::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void DocumentFace::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

bool DocumentFace::SetClipboardDib(const LmByteBlock& dib) { return PutDibOnClipboard(dib); }

void DocumentFace::TitleChanged() { emit TitlesChanged(); }

// The document's new path goes into the app's recent-file list.
void DocumentFace::PathNameChanged() { m_app.AddRecentFile(QString::fromStdString(m_document->GetPathName())); }

// postEvent may be called from any thread. Qt's event queue takes ownership of the event and
// delivers it to customEvent on this object's thread.
void DocumentFace::PostJobMessage(int message, int value)
{
    QCoreApplication::postEvent(this, new JobEvent(message, value));
}

std::unique_ptr<LmImage> DocumentFace::TakePreloadedImage(const std::string& path, float& seconds)
{
    return m_app.TakePreloadedImage(path, seconds);
}

// A job event that arrives after the last frame has gone is dropped.
void DocumentFace::customEvent(QEvent* event)
{
    // The messages of a job are shown while the document has a window.
    if (event->type() != JobEvent::kType || m_frames.empty()) return;
    // The type check above is what makes this cast valid.
    const auto* job = static_cast<JobEvent*>(event);
    m_document->OnJobMessage(job->message, job->value);
}
