// CMainFrame: the main window. A QMainWindow around a QMdiArea with the menu bar built from the
// command table (menu 128 while no document is open, menu 129 otherwise), the eight status-bar
// panes, dropped files, and the settings written when it closes.
#pragma once

#include <QMainWindow>
#include <array>

#include "commands.h"

class CLumoraApp;
class CChildFrame;
class QLabel;
class QMdiArea;
class QMimeData;

class CMainFrame : public QMainWindow {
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

    // Shows a new child frame in the MDI area.
    void AddChild(CChildFrame* frame);
    // Menu 129 while documents are open, menu 128 otherwise.
    void UpdateMenus();
    // "Lumora " alone, or followed by " - " and the active document's title.
    void UpdateTitle();
    // Opens the local files of a drop, each as Open would.
    void OpenDroppedFiles(const QMimeData& data);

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
    bool m_showsDocumentMenu = false;
};
