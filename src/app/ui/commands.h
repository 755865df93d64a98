// CommandActions: the command table as QActions and the menu layouts as QMenus, carried out
// through the CommandRouter. Keeps their enable, check and text state fresh (when a menu opens,
// and on an idle timer for the tool bar).
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

#include "app/core/commandrouter.h"
#include "app/core/menulayout.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class CommandActions : public QObject {
    Q_OBJECT

public:
    // Actions for every command of the table, children of owner (whose shortcuts they serve).
    CommandActions(QWidget* owner, CommandRouter& router, std::function<CommandContext()> context);

    QAction* Action(int id) const;
    // Fills a menu bar with the popups of a menu layout.
    void FillMenuBar(QMenuBar& bar, const std::vector<MenuEntry>& layout);
    // A popup menu of a layout entry (for context menus), owned by parent.
    QMenu* BuildPopup(const MenuEntry& popup, QWidget* parent);
    // Re-evaluates every action now.
    void Refresh();
    // The recent-file entries of the File menus, rebuilt before a menu shows them.
    void SetRecentFiles(const QStringList& files);

private:
    void AddEntries(QMenu& menu, const std::vector<MenuEntry>& entries);
    void Refresh(QAction* action);
    void Trigger(int id);

    CommandRouter& m_router;
    std::function<CommandContext()> m_context;
    std::map<int, QAction*> m_actions;
    std::vector<QAction*> m_recentActions;
    QStringList m_recentFiles;
    QTimer m_idleTimer;
};
