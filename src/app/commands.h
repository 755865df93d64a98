// Carrying commands out. CommandRouter finds the handler of a command along the routing chain
// view -> document -> child frame -> main frame -> application and evaluates its enable state;
// a disabled command is never carried out, whatever sent it. CommandActions turns the command
// table into QActions and the menu layouts into QMenus, and keeps their enable, check and text
// state fresh (when a menu opens, and on an idle timer for the tool bar).
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "commandtable.h"
#include "document.h"
#include "menulayout.h"

class CLumoraApp;
class CLumoraView;
class CChildFrame;
class CMainFrame;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The objects a command may be routed to; any of the first three may be null.
struct CommandContext {
    CLumoraView* view = nullptr;
    CLumoraDoc* document = nullptr;
    CChildFrame* childFrame = nullptr;
    CMainFrame* mainFrame = nullptr;
    CLumoraApp* app = nullptr;
};

// Fills the state of a command; when a handler has none, the table's enable rule decides
// (evaluated on the document for document commands).
using CommandUpdate = std::function<void(const CommandContext&, CommandState&)>;
using CommandRun = std::function<void(const CommandContext&)>;

class CommandRouter {
public:
    // The handler of a command at one level; a later registration replaces an earlier one. A
    // document command registered here takes precedence over the document's own handling.
    void SetHandler(int id, CommandLevel level, CommandRun run, CommandUpdate update = nullptr);

    // Enable, check and text state; disabled when nothing along the chain handles the command.
    CommandState Evaluate(int id, const CommandContext& context) const;
    // Carries the command out when it is enabled; false when it was ignored.
    bool Execute(int id, const CommandContext& context) const;

private:
    struct Handler {
        CommandRun run;
        CommandUpdate update;
    };
    // The first handler along the chain, with the level where it was found.
    const Handler* Find(int id, const CommandContext& context, CommandLevel& level) const;

    std::map<std::pair<int, CommandLevel>, Handler> m_handlers;
};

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
