// DocumentFace: the Qt side of one document. It owns the CLumoraDoc, knows the child frames that
// show it, and is the document's DocumentHost: message boxes, the file dialog, clipboard and new
// documents itself; views, titles and status bar through signals the frames connect to. Job
// messages from the reporter thread arrive here as posted events and go on to the document.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "app/core/document.h"

class CLumoraApp;
class CChildFrame;
class CLumoraView;

// A job message (MSG_JOB_PROGRESS or MSG_JOB_DONE) on its way to the user-interface thread.
class JobEvent : public QEvent {
public:
    static const QEvent::Type kType;
    JobEvent(int message, int value) : QEvent(kType), message(message), value(value) {}
    const int message;
    const int value;
};

class DocumentFace : public QObject, public DocumentHost {
    Q_OBJECT

public:
    explicit DocumentFace(CLumoraApp& app);
    // Destroys the document first, which ends its job threads before this object goes.
    ~DocumentFace() override;

    CLumoraDoc& Document() { return *m_document; }
    const std::vector<CChildFrame*>& Frames() const { return m_frames; }
    void AddFrame(CChildFrame* frame);
    void RemoveFrame(CChildFrame* frame);
    // The view of the first frame, or null.
    CLumoraView* FirstView() const;
    // The title of one of the frames: the document's title, followed by ":1", ":2" ... when
    // there are several.
    QString FrameTitle(const CChildFrame* frame) const;

    // DocumentHost
    void ShowMessage(const std::string& text, bool information) override;
    bool AskOkCancel(const std::string& text) override;
    int AskYesNoCancel(const std::string& text) override;
    bool PromptImageFile(std::string& name, bool open, int& formatId) override;
    CLumoraDoc* NewUntitledDocument() override;
    int& ImageCounter() override;
    void UpdateAllViews(int hint) override;
    void SetStatusText(int pane, const std::string& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool SetClipboardDib(const LmByteBlock& dib) override;
    void TitleChanged() override;
    void PathNameChanged() override;
    void PostJobMessage(int message, int value) override;
    std::unique_ptr<LmImage> TakePreloadedImage(const std::string& path, float& seconds) override;
    ParameterDialogs* Dialogs() override;
    std::vector<CLumoraDoc*> OpenDocuments() override;
    void SetJpegQuality(int quality) override;
    bool TurnsPhotosUpright() override;
    void SetTurnsPhotosUpright(bool turn) override;

signals:
    // Every view of the document redraws with the hint.
    void ViewsNeedUpdate(int hint);
    // The document's title or its number of frames changed: frames and main window retitle.
    void TitlesChanged();
    // A pane of the main window's status bar.
    void StatusText(int pane, const QString& text);

protected:
    void customEvent(QEvent* event) override;

private:
    CLumoraApp& m_app;
    std::vector<CChildFrame*> m_frames;
    std::unique_ptr<CLumoraDoc> m_document;
};
