// CMainFrame: the main window. A QMainWindow around a QMdiArea with the menu bar built from the
// command table (menu 128 while no document is open, menu 129 otherwise), the eight status-bar
// panes and a progress bar for files being opened, dropped files, and the settings written when
// it closes. It is the views' host: settings, commands, context menu and printer reach them
// through it.
#pragma once

#include <QMainWindow>
#include <array>

#include "app/ui/commands.h"
#include "app/ui/view/viewhost.h"

class CLumoraApp;
class CChildFrame;
class DocumentFace;
class QLabel;
class QMdiArea;
class QMimeData;
class QProgressBar;

class CMainFrame : public QMainWindow, public ViewHost {
    Q_OBJECT

public:
    static constexpr int kPaneCount = 8;

    explicit CMainFrame(CLumoraApp& app);
    ~CMainFrame() override;

    QMdiArea& MdiArea() const { return *m_mdiArea; }
    CommandActions& Actions() const { return *m_actions; }
    // The active child frame (the current one even while another window has the focus), or null.
    CChildFrame* ActiveChild() const;
    // The routing context of the active child frame, its view and its document.
    CommandContext Context() const;

    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;
    // Shows or hides the status bar's progress bar. It shows activity, not a percentage: a
    // decode running on its own thread does not report how far it is.
    void ShowProgress(bool shown);
    bool ProgressShown() const;

    // Follows a document: its titles retitle this window, its status texts fill the panes.
    void Follow(DocumentFace& face);

    // Shows a new child frame in the MDI area.
    void AddChild(CChildFrame* frame);
    // Menu 129 while documents are open, menu 128 otherwise.
    void UpdateMenus();
    // "Lumora" alone, or followed by " - " and the active document's title.
    void UpdateTitle();
    // Opens the local files of a drop, each as Open would.
    void OpenDroppedFiles(const QMimeData& data);

    // ViewHost
    int JpegQuality() const override;
    LmImage::tagLmTextInfo& TextTool() override;
    bool HistogramShown() const override;
    void HistogramChanged() override;
    bool FullScreenOn() const override;
    void ViewActivated(CLumoraView& view) override;
    void RunCommand(CLumoraView& view, int id) override;
    QMenu* ContextMenu(QWidget* parent) override;
    QPrinter& Printer() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateStatusPanes();

    CLumoraApp& m_app;
    QMdiArea* m_mdiArea;
    CommandActions* m_actions;  // a child of this window
    std::array<QLabel*, kPaneCount> m_panes{};
    QProgressBar* m_progress = nullptr;
    bool m_showsDocumentMenu = false;
};
