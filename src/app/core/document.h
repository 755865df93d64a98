// CLumoraDoc: the document of one open image window. Plain C++: it owns the image, the undo ring,
// the state the views and tools share and the job hand-off; everything it needs from windows
// (message boxes, file dialogs, views, status bar, clipboard, new documents) goes through the
// DocumentHost interface, so that the document's logic runs and is tested without any window.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formats/jpg.h"
#include "lmimage.h"

class CLumoraDoc;
class ParameterDialogs;
struct CommandInfo;

// View-update hint: recompute scroll sizes, frame size, tracker and histogram.
constexpr int HINT_IMAGE_CHANGED = 1025;
// Job messages to the document's first view (the user message base + 1 and + 2).
constexpr int MSG_JOB_DONE = 1025;
constexpr int MSG_JOB_PROGRESS = 1026;

// Status-bar panes the document writes.
constexpr int kPaneMessage = 0;
constexpr int kPaneTime = 2;
constexpr int kPaneFormat = 3;
constexpr int kPaneSize = 4;

// What a document needs from the windows around it. Every member is called on the user-interface
// thread, except PostJobMessage, which the progress reporter calls from its own thread.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;

    // A message box with an OK button; information selects the information icon.
    virtual void ShowMessage(const std::string& text, bool information) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool AskOkCancel(const std::string& text) = 0;
    // The framework's question before closing a modified document: 1 yes, 0 no, -1 cancel.
    virtual int AskYesNoCancel(const std::string& text) = 0;
    // The image-file dialog: name in and out, the dialog's title and filters for opening or
    // saving, formatId in and out (the chosen filter's id). True when the user pressed OK.
    virtual bool PromptImageFile(std::string& name, bool open, int& formatId) = 0;
    // A new untitled document from the document template (with its frame and view), or null.
    virtual CLumoraDoc* NewUntitledDocument() = 0;
    // The application's counter of titles of documents that do not come from a file.
    virtual int& ImageCounter() = 0;
    // Redraws every view of this document with the hint.
    virtual void UpdateAllViews(int hint) = 0;
    // Writes a pane of the main frame's status bar.
    virtual void SetStatusText(int pane, const std::string& text) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Places a packed DIB on the clipboard; false when that failed. The block stays the caller's.
    virtual bool SetClipboardDib(const LmByteBlock& dib) = 0;
    // The title or the path name changed (frames retitle; a new path enters the recent files).
    virtual void TitleChanged() = 0;
    virtual void PathNameChanged() = 0;
    // Delivers a job message to the document's first view, later, on the user-interface thread.
    // Never waits for the interface, so a closing document can always wait for its threads.
    virtual void PostJobMessage(int message, int value) = 0;
    // The image of a file decoded ahead of its document (the files named on the command line
    // load while the main window is built, those of File > Open while the window stays
    // responsive), with the seconds it took; null when there is none.
    virtual std::unique_ptr<LmImage> TakePreloadedImage(const std::string& /*path*/, float& /*seconds*/)
    {
        return nullptr;
    }
    // The dialogs of the image commands; null where there are none (commands that need one
    // are then disabled).
    virtual ParameterDialogs* Dialogs() { return nullptr; }
    // Every open document, oldest first: the lists of Combine, FFT and Mix.
    virtual std::vector<CLumoraDoc*> OpenDocuments() { return {}; }
    // Makes the JPEG quality of the Options dialog the program-wide one.
    virtual void SetJpegQuality(int /*quality*/) {}
    // Whether photos open turned upright by the orientation their EXIF block gives (the Options
    // choice "Rotate photos by their orientation tag", on unless the user turned it off).
    virtual bool TurnsPhotosUpright() { return true; }
    virtual void SetTurnsPhotosUpright(bool /*turn*/) {}
};

// Enable and check state of a command as the menus and the tool bar show it.
struct CommandState {
    bool enabled = false;
    bool checked = false;
    std::string text;  // a replacement menu text, or empty to keep the table's
};

// The image a view may draw while the document is in use: during a job the worker is replacing
// the document's image, so the lease hands out the snapshot taken before the job started (or
// nothing). The lease keeps the worker from switching images while the view draws.
class DisplayImage {
public:
    DisplayImage(std::unique_lock<std::mutex> lock, LmImage* image) : m_lock(std::move(lock)), m_image(image) {}
    LmImage* get() const { return m_image; }
    LmImage* operator->() const { return m_image; }
    explicit operator bool() const { return m_image && m_image->IsValid(); }

private:
    std::unique_lock<std::mutex> m_lock;
    LmImage* m_image;
};

class CLumoraDoc {
public:
    static constexpr int kUndoLevels = 8;
    static constexpr int kMaxSelPoints = 8000;

    explicit CLumoraDoc(DocumentHost& host);
    // Stops a running job (escape) and waits for its two threads.
    ~CLumoraDoc();
    CLumoraDoc(const CLumoraDoc&) = delete;
    CLumoraDoc& operator=(const CLumoraDoc&) = delete;

    // ---- Framework operations ---------------------------------------------------------------
    bool OnNewDocument();
    bool OnOpenDocument(const std::string& path);
    // The image just read from path becomes the document's, with the file's camera data, turned
    // upright when photos are to be (Open and browsing the folder both come here).
    void AdoptFileImage(std::unique_ptr<LmImage> opened, const std::string& path);
    bool OnSaveDocument(const std::string& path);
    // path empty: ask for a name (Save As). replace: the name becomes the document's path.
    bool DoSave(const std::string& path, bool replace);
    // Before closing: asks about unsaved changes and saves on Yes; false when the user cancels.
    bool SaveModified();
    bool IsModified() const { return m_modified.load(); }
    void SetModifiedFlag(bool modified = true) { m_modified.store(modified); }
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_pathName; }
    // Sets the path and titles the document with the file name.
    void SetPathName(const std::string& path);
    void UpdateAllViews(int hint) { m_host.UpdateAllViews(hint); }
    DocumentHost& Host() { return m_host; }

    // ---- Edits, status and timing ------------------------------------------------------------
    void SubmitUndo();
    void Undo();
    void Redo();
    void UpdateStatusBar();
    void StopwatchStart();
    void StopwatchStop();
    void Duplicate();
    void CopyToClipboard();

    // ---- Commands ----------------------------------------------------------------------------
    // The state of a command this document handles; false when it handles no such command.
    bool UpdateCommand(int id, CommandState& state) const;
    // Carries out a command this document handles (the caller has checked its state); false
    // when it handles no such command.
    bool OnCommand(int id);
    // Whether the document's state allows a command of this row (rules R1 to R7, tools, undo).
    bool RuleAllows(const CommandInfo& info) const;
    // Whether the command asks for values in a dialog first (docdialogs.cpp).
    static bool HasDialogCommand(int id);

    // ---- Jobs ----------------------------------------------------------------------------------
    // Runs the operation of a job command on the worker thread; the handler has set jobArgs.
    // Does nothing while busy or without an image.
    void StartJob(int command);
    bool IsBusy() const { return m_workerActive.load(); }
    // A job message on the user-interface thread: MSG_JOB_PROGRESS shows the percentage,
    // MSG_JOB_DONE ends the job (OnJobDone).
    void OnJobMessage(int message, int value);
    // The end of a job, when its done message arrives: updates the views and the status bar,
    // and shows why the operation failed, if it did (status pane 0 and a message box).
    void OnJobDone();
    // The image views draw (see DisplayImage). Call on the user-interface thread only.
    DisplayImage AcquireDisplayImage();

    // ---- Fields ----------------------------------------------------------------------------------
    std::unique_ptr<LmImage> image;
    std::thread workerThread;
    std::thread progressThread;
    std::array<int32_t, 5> jobArgs{};
    int32_t jobCommand = 0;
    POINT selPoints[kMaxSelPoints]{};
    int32_t selPointCount = 0;
    int32_t activeTool = 0;
    bool selIsRectangle = false;
    long histRed[256]{};
    long histGreen[256]{};
    long histBlue[256]{};
    long histGray[256]{};
    long histMax = 0;
    LmImageJPG exifSource;
    bool stretchMode = false;
    bool smoothMode = false;
    std::unique_ptr<LmImage> undoRing[kUndoLevels];
    std::atomic<int32_t> undoPos{0};  // atomic: menus read it while a job's worker may write it
    float zoomFactor = 1.0f;
    bool pickTransparent = false;
    struct Stopwatch {
        int64_t frequency = 0;  // counts per second; 0 means that no clock is available
        int64_t start = 0;
        int64_t end = 0;
    } stopwatch;
    float elapsedSeconds = 0;

private:
    // Job pipeline (jobs.cpp).
    void RunJob();
    // The reporter of job number job (see m_jobNumber).
    void ReportProgress(uint64_t job);
    // Whether the operation of job number job is over: it finished, or a later job started (a
    // reporter that starts late must not take the next job's progress for its own). Under
    // m_jobMutex.
    bool OperationOver(uint64_t job) const;
    // The job's progress, or 100 once its operation is over; escape tells whether the image's
    // escape flag is set. Never touches the image after the operation finished.
    long ReadJobProgress(uint64_t job, bool& escape);
    void StopJob();
    void JoinFinishedJob();

    // Direct commands (doccommands.cpp).
    bool RunDirectCommand(int id);
    void Crop();
    void PseudoColors();
    void AlphaFromLightness();
    void SplitChannels(int id);

    // Commands with a dialog (docdialogs.cpp). Each asks for its values and carries the command
    // out on OK; a job command starts its job.
    void RunDialogCommand(int id);
    void AskJob(int id, ParameterDialogs& dialogs);
    void Opacity(ParameterDialogs& dialogs);
    void Options(ParameterDialogs& dialogs);
    void Repair(ParameterDialogs& dialogs);
    void Border(ParameterDialogs& dialogs);
    void PlaceText(ParameterDialogs& dialogs);
    void Combine(ParameterDialogs& dialogs);
    void Fft(ParameterDialogs& dialogs);
    void Mix(ParameterDialogs& dialogs);
    void JpegCompression(ParameterDialogs& dialogs);
    // The documents the lists of Combine, FFT and Mix show, and their titles.
    std::vector<CLumoraDoc*> ListedDocuments();
    // The document of a list entry, if it is still open and has an image; else null.
    LmImage* ImageOfListed(const std::vector<CLumoraDoc*>& listed, int index);

    // Gives a new untitled document the image and the title and updates its views; false when
    // the template gave no document.
    bool OpenAsNewDocument(std::unique_ptr<LmImage> newImage, const std::string& title);

    std::string StatusSize() const;
    void OpenOtherFrames(const std::string& path, DWORD format, long frames);
    void ReadExif(const std::string& path);

    DocumentHost& m_host;
    std::string m_title;
    std::string m_pathName;
    std::atomic<bool> m_modified{false};

    // Between the user-interface thread, the worker and the reporter.
    std::atomic<bool> m_workerActive{false};
    std::atomic<bool> m_closing{false};
    std::mutex m_jobMutex;  // guards the three fields below and the reporter's reads of the image
    std::condition_variable m_jobWake;
    bool m_operationFinished = true;
    uint64_t m_jobNumber = 0;  // counts the jobs started
    std::string m_jobFailure;  // the last job's failure text until OnJobDone shows it
    std::mutex m_displayMutex;  // guards the two fields below
    bool m_jobActive = false;
    LmImage* m_jobDisplayImage = nullptr;
};
