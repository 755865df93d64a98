// CLumoraApp: the application object. Starts the program in a fixed order, owns the documents
// (the document template: a document, its child frame and its view are made together), the
// settings profile with the recent files, the text tool's record, the JPEG quality and
// imageCounter, and carries out the commands that concern no single document.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/core/preload.h"
#include "app/ui/settings.h"
#include "lmimage.h"

class CLumoraDoc;
class CMainFrame;
class CChildFrame;
class CommandRouter;
class DialogRunner;
class DocumentFace;
class ParameterDialogs;
class QPrinter;
class QWidget;

class CLumoraApp : public QObject {
    Q_OBJECT

public:
    CLumoraApp();
    ~CLumoraApp() override;

    // Starts decoding the files named on the command line, with the profile's pixel limit in
    // force, before the window system is reached: the program calls it before it makes its
    // QApplication and hands the result to InitInstance.
    static ImagePreloader StartDecoding(const QStringList& files);

    // Start-up: profile and recent files, the text tool's record and the JPEG quality, main frame
    // and menus, the files named on the command line, the window shown. The settings come
    // before the files, so that the files opened take them. The window shows at once; each file
    // is decoded on a thread of its own (or goes on with its decode from `decodes`) and its
    // window appears when its decode ends, in the order of the command line (a run with console
    // messages, which only reports, waits for them instead). A file that does not open shows its
    // reason and leaves the main window as it is. False when the main frame cannot be made.
    bool InitInstance(const QStringList& files, ImagePreloader decodes = {});

    // The document template. An empty path makes a new untitled document without an image;
    // a path already open brings its window forward. Null when the file does not open.
    CLumoraDoc* OpenDocumentFile(const QString& path);
    // Opens a file once it has been decoded on a thread of its own, so that the window stays
    // responsive; the status bar shows the progress meanwhile. Files open in the order they
    // were given. A file already open comes forward at once.
    void OpenInBackground(const QString& path);
    // Whether files given to OpenInBackground are still being decoded or waiting their turn.
    bool IsOpening() const { return !m_pendingOpens.isEmpty(); }
    // Another frame and view for a document (Window > New Window).
    CChildFrame* NewFrame(DocumentFace& face);
    // Closes the document's windows and destroys it, without asking.
    void CloseDocument(DocumentFace& face);
    // Destroys a document whose last window has closed (a document still shown stays).
    void ReleaseDocument(DocumentFace* face);
    // Enters a path at the top of the recent-file list.
    void AddRecentFile(const QString& path);
    // Every open document, oldest first.
    std::vector<DocumentFace*> Documents() const;
    DocumentFace* FaceOf(const CLumoraDoc* document) const;

    // Commands of the application level.
    void OnFileNew();
    void OnFileOpen();
    void OnFileClose(CLumoraDoc* document);
    void OnFilePrintSetup();
    void OnAppAbout();
    void CloseAllDocuments();
    void OpenRecentFile(int index);
    // The decoded image of a file opened at start-up or in the background, or null.
    std::unique_ptr<LmImage> TakePreloadedImage(const std::string& path, float& seconds)
    {
        return m_preloads.Take(path, seconds);
    }
    // Asks about every modified document; false when the user cancels.
    bool SaveAllModified();
    // The settings written when the main window closes: the text tool and the JPEG quality.
    void WriteSettings();

    CMainFrame* MainFrame() const { return m_mainFrame.get(); }
    // The parent of the program's message boxes and dialogs: the main window, or null.
    QWidget* DialogParent() const;
    CommandRouter& Router() { return *m_router; }
    // The dialogs of the image commands.
    ParameterDialogs& Dialogs();
    QSettings& Profile() { return *m_profile; }
    RecentFileList& RecentFiles() { return m_recentFiles; }
    QPrinter& Printer();

    // Messages go to the standard error and questions take their cautious answer (a run that
    // only reports, such as lumora --list-commands, has nobody to click).
    bool consoleMessages = false;
    int imageCounter = 1;
    int jpegQuality = 90;
    LmImage::tagLmTextInfo textInfo{};

private:
    DocumentFace* FindOpenFile(const QString& path) const;
    DocumentFace& NewDocumentFace();
    void RegisterCommands();
    void DocumentCountChanged();
    // Opens the files of OpenInBackground whose decoding has ended, in their order; with
    // waitForDecodes, every file, each once its decoding ends.
    void FinishDecodedOpens(bool waitForDecodes = false);
    // The status bar while files are opening: the next file's name and the busy bar.
    void ShowOpeningProgress();

    std::unique_ptr<QSettings> m_profile;
    RecentFileList m_recentFiles;
    std::unique_ptr<CommandRouter> m_router;
    std::unique_ptr<DialogRunner> m_dialogs;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::vector<std::unique_ptr<DocumentFace>> m_documents;
    std::unique_ptr<QPrinter> m_printer;
    ImagePreloader m_preloads;
    QStringList m_pendingOpens;
    // Set while FinishDecodedOpens runs: a message box it shows runs its own event loop.
    bool m_finishingOpens = false;
    int m_untitledCount = 0;
};
