// The QActions and menus built from the command table.
#include "app/ui/commands.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <algorithm>
#include <exception>

namespace {

// How often the tool bar's buttons are brought up to date while the program is idle.
constexpr int kIdleRefreshMs = 250;

// Turns the command table into one QAction per command plus a fixed set of recent-file actions,
// all routed through Trigger to the CommandRouter with a context fetched fresh on every call.
// Menus are built from layout entries that reuse those actions. Their enabled, checked and text
// state is re-evaluated when a menu is about to show, after every command, and on an idle timer.
// Shortcut text is split on ';' with empty parts skipped, so "Ctrl+C;Ctrl+Insert" gives two key
// sequences and an empty string gives none.
QList<QKeySequence> Shortcuts(const char* text)
{
    QList<QKeySequence> keys;
    for (const QString& key : QString(text).split(';', Qt::SkipEmptyParts))
        keys << QKeySequence::fromString(key, QKeySequence::PortableText);
    return keys;
}

// Commands whose menu item shows a check mark: the tools and the view's on/off switches.
bool IsCheckable(const CommandInfo& info)
{
    // A command is checkable when its rule is Tool or its id is one of these view switches; every
    // other command gets a plain menu item.
    constexpr int kSwitches[] = {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_HISTOGRAM, ID_VIEW_IMAGE_INFO,
                                 ID_VIEW_STRETCH, ID_VIEW_SMOOTH,     ID_VIEW_FULLSCREEN};
    return info.rule == EnableRule::Tool ||
           std::find(std::begin(kSwitches), std::end(kSwitches), info.id) != std::end(kSwitches);
}

// The index is shown one-based with a mnemonic, so index 0 with path "a.png" gives "&1 a.png".
QString RecentFileText(int index, const QString& path) { return QString("&%1 %2").arg(index + 1).arg(path); }

}  // namespace

CommandActions::CommandActions(QWidget* owner, CommandRouter& router, std::function<CommandContext()> context)
    : QObject(owner), m_router(router), m_context(std::move(context))
{
    for (const CommandInfo& info : CommandTable()) {
        auto* action = new QAction(QString::fromUtf8(info.text), owner);
        action->setData(info.id);
        action->setShortcuts(Shortcuts(info.shortcuts));
        // Shortcuts fire whenever the owner's window is active, not only when a particular child
        // has focus.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setStatusTip(QString::fromUtf8(CommandPrompt(info).data(), CommandPrompt(info).size()));
        action->setToolTip(QString::fromUtf8(CommandToolTip(info).data(), CommandToolTip(info).size()));
        action->setCheckable(IsCheckable(info));
        connect(action, &QAction::triggered, this, [this, id = info.id] { Trigger(id); });
        owner->addAction(action);
        m_actions[info.id] = action;
    }
    // Recent-file actions start with no text and are not added to the owner; SetRecentFiles gives
    // them their text and visibility.
    for (int i = 0; i < kRecentFileCount; i++) {
        auto* action = new QAction(owner);
        action->setData(ID_FILE_MRU_FILE1 + i);
        action->setStatusTip("Open this document");
        connect(action, &QAction::triggered, this, [this, id = ID_FILE_MRU_FILE1 + i] { Trigger(id); });
        m_recentActions.push_back(action);
        m_actions[ID_FILE_MRU_FILE1 + i] = action;
    }
    // The timer keeps the always-visible tool bar buttons current, since they have no aboutToShow
    // to refresh them.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { Refresh(); });
    m_idleTimer.start(kIdleRefreshMs);
}

QAction* CommandActions::Action(int id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

void CommandActions::FillMenuBar(QMenuBar& bar, const std::vector<MenuEntry>& layout)
{
    // Clearing first lets the bar be refilled with another layout without keeping the old popups.
    bar.clear();
    for (const MenuEntry& popup : layout) bar.addMenu(BuildPopup(popup, &bar));
}

QMenu* CommandActions::BuildPopup(const MenuEntry& popup, QWidget* parent)
{
    auto* menu = new QMenu(QString::fromUtf8(popup.title), parent);
    AddEntries(*menu, popup.children);
    // Only this menu's direct actions are refreshed here; a submenu's action is skipped by Refresh
    // and updated when that submenu itself shows.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions()) Refresh(action);
    });
    return menu;
}

void CommandActions::AddEntries(QMenu& menu, const std::vector<MenuEntry>& entries)
{
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Separator: menu.addSeparator(); break;
        case MenuEntry::Kind::Popup: menu.addMenu(BuildPopup(entry, &menu)); break;
        case MenuEntry::Kind::RecentFiles: {
            // An empty list shows one disabled placeholder, as the recent-file list does.
            QAction* placeholder = menu.addAction("Recent File");
            placeholder->setEnabled(false);
            // The placeholder shows only while there are no recent files, and the same check runs
            // again each time the menu opens.
            placeholder->setVisible(m_recentFiles.isEmpty());
            connect(&menu, &QMenu::aboutToShow, placeholder,
                    [this, placeholder] { placeholder->setVisible(m_recentFiles.isEmpty()); });
            // The same recent-file QActions are added to every menu that holds this entry, so
            // SetRecentFiles updates them all at once.
            for (QAction* action : m_recentActions) menu.addAction(action);
            break;
        }
        case MenuEntry::Kind::Command:
            // An id with no action in the table adds nothing to the menu.
            if (QAction* action = Action(entry.id)) {
                if (entry.title) {
                    // A context-menu text of its own: a twin action routed like the original.
                    QAction* twin = menu.addAction(QString::fromUtf8(entry.title));
                    twin->setData(entry.id);
                    // The twin is not kept in m_actions, so Refresh updates its enabled state but
                    // leaves its own text alone.
                    connect(twin, &QAction::triggered, this, [this, id = entry.id] { Trigger(id); });
                } else {
                    menu.addAction(action);
                }
            }
            break;
        }
    }
}

void CommandActions::SetRecentFiles(const QStringList& files)
{
    m_recentFiles = files;
    for (int i = 0; i < kRecentFileCount; i++) {
        // Actions past the end of the list are hidden. With two files, the first two become "&1 …"
        // and "&2 …" and the rest disappear; files beyond kRecentFileCount are not shown.
        QAction* action = m_recentActions[static_cast<std::size_t>(i)];
        action->setVisible(i < files.size());
        if (i < files.size()) action->setText(RecentFileText(i, files[i]));
    }
}

void CommandActions::Refresh()
{
    for (const auto& [id, action] : m_actions) Refresh(action);
}

void CommandActions::Refresh(QAction* action)
{
    bool isCommand = false;
    const int id = action->data().toInt(&isCommand);
    // Actions with no integer id, such as the placeholder, separators and submenu entries, are
    // left untouched.
    if (!isCommand || action->isSeparator() || action->menu()) return;
    const CommandState state = m_router.Evaluate(id, m_context());
    action->setEnabled(state.enabled);
    if (action->isCheckable()) action->setChecked(state.checked);
    // Only the action registered for the id takes the router's text, so context-menu twins keep
    // their own titles; an empty state text restores the table text.
    if (const CommandInfo* info = FindCommand(id); info && m_actions[id] == action)
        action->setText(state.text.empty() ? QString::fromUtf8(info->text) : QString::fromStdString(state.text));
}

void CommandActions::Trigger(int id)
{
    // A handler's failure is reported, never allowed to unwind through Qt's event loop.
    try {
        m_router.Execute(id, m_context());
    } catch (const std::exception& error) {
        QMessageBox::warning(QApplication::activeWindow(), "Lumora", QString::fromUtf8(error.what()));
    } catch (...) {
        QMessageBox::warning(QApplication::activeWindow(), "Lumora", "The command failed unexpectedly.");
    }
    // Refreshing right after the command shows its effect on every action without waiting for the
    // idle timer.
    Refresh();
}
