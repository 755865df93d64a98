// The main window's scanner connection: made when the window is built (it connects the source
// manager then), closed when the window closes, and behind the Select Source and Acquire
// commands. Every image a source transfers opens as a new document "Acquired Image %d".
#pragma once

#include <QObject>
#include <QTimer>

#include "acquisition/twain_connection.h"
#include "acquisition/twain_window.h"

class CLumoraApp;
class CMainFrame;
class CommandRouter;

class CScannerConnection : public QObject, public TwainConnection {
    Q_OBJECT

public:
    CScannerConnection(CMainFrame& frame, CLumoraApp& app);
    ~CScannerConnection() override;

    // The window record the manager and its sources receive; its dialogs are the program's.
    TwainWindow& Window() { return m_window; }

    // Select Source: the manager's list of sources, the default preselected.
    void SelectSource();
    // Acquire: opens the selected (or default) source with its settings dialog; the images come
    // while the window's events are fed to the source.
    void Acquire();

protected:
    void DeliverImage(HANDLE dib, const TW_IMAGEINFO& info) override;

private:
    // Loads the manager again after the window's closing was cancelled.
    bool EnsureConnected();
    // Passes the window's events to the source while it is enabled.
    void FeedEvents();
    void ShowFailure();

    CMainFrame& m_frame;
    CLumoraApp& m_app;
    TwainWindow m_window;
    QTimer m_events;
    bool m_feeding = false;
};

// The frame's scanner connection, or null.
CScannerConnection* ScannerConnection(const CMainFrame& frame);
// Made at the frame's creation: the connection opens the source manager.
void CreateScannerConnection(CMainFrame& frame, CLumoraApp& app);
// At the frame's closing: an open source is disabled and closed, then the manager.
void CloseScannerConnection(CMainFrame& frame);
void RegisterScannerCommands(CommandRouter& router);
