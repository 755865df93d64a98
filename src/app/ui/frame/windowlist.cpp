// The Window menu's list of open child windows, rebuilt each time the menu opens.
#include "app/ui/frame/windowlist.h"

#include <QAction>
#include <QActionGroup>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

// Entries 1 to 9 get their digit as the menu's mnemonic.
QString EntryText(int number, const QString& title)
{
    return (number <= 9 ? QString("&%1 ").arg(number) : QString("%1 ").arg(number)) + title;
}

void FillWindowList(QMenu& menu, QActionGroup& entries, QMdiArea& area)
{
    for (QAction* old : entries.actions()) delete old;
    const QList<QMdiSubWindow*> windows = area.subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    entries.addAction(menu.addSeparator());
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        QAction* entry = menu.addAction(EntryText(++number, window->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(window == area.currentSubWindow());
        entries.addAction(entry);
        QObject::connect(entry, &QAction::triggered, &area, [&area, window] {
            if (area.subWindowList().contains(window)) area.setActiveSubWindow(window);
        });
    }
}

}  // namespace

void AttachWindowList(QMenu& windowMenu, QMdiArea& area)
{
    // The group only gathers the list's actions so that the next opening can replace them.
    auto* entries = new QActionGroup(&windowMenu);
    entries->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    QObject::connect(&windowMenu, &QMenu::aboutToShow, entries,
                     [&windowMenu, entries, &area] { FillWindowList(windowMenu, *entries, area); });
}
