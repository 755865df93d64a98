// The Window menu: Arrange Icons lines minimised document windows up along the bottom of the
// area and leaves the others where they are; the menu lists the open windows, the active one
// checked, and choosing one activates it.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "app/ui/app.h"
#include "app/ui/frame/mainframe.h"

// The program started with three new documents; their windows in the order they opened (none
// when the program does not start).
static QList<QMdiSubWindow*> OpenThreeWindows(CLumoraApp& app)
{
    if (!app.InitInstance({})) return {};
    for (int i = 0; i < 3; i++)
        if (!app.OpenDocumentFile(QString())) return {};
    return app.MainFrame()->MdiArea().subWindowList(QMdiArea::CreationOrder);
}

class WindowCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void arrangeIconsLinesUpMinimisedWindows();
    void menuListsTheOpenWindows();
};

void WindowCommandsTest::arrangeIconsLinesUpMinimisedWindows()
{
    CLumoraApp app;
    const QList<QMdiSubWindow*> windows = OpenThreeWindows(app);
    QCOMPARE(windows.size(), 3);
    QMdiArea& area = app.MainFrame()->MdiArea();
    windows[0]->showMinimized();
    windows[2]->showMinimized();
    windows[1]->showNormal();
    windows[1]->move(40, 30);
    app.MainFrame()->Actions().Refresh();
    QAction* arrange = app.MainFrame()->Actions().Action(ID_WINDOW_ARRANGE);
    QVERIFY(arrange->isEnabled());
    arrange->trigger();
    const int bottom = area.viewport()->height();
    QCOMPARE(windows[0]->geometry().bottom() + 1, bottom);
    QCOMPARE(windows[0]->x(), 0);
    QCOMPARE(windows[2]->geometry().bottom() + 1, bottom);
    QCOMPARE(windows[2]->x(), windows[0]->width());
    QCOMPARE(windows[1]->pos(), QPoint(40, 30));
    app.CloseAllDocuments();
}

// The entries after the menu's last separator, as the menu shows them when it opens.
static QList<QAction*> WindowEntries(QMenuBar& bar)
{
    QMenu* menu = nullptr;
    for (QAction* popup : bar.actions())
        if (popup->text() == "&Window") menu = popup->menu();
    if (!menu) return {};
    emit menu->aboutToShow();
    QList<QAction*> entries;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) entries.clear();
        else entries.append(action);
    }
    return entries;
}

void WindowCommandsTest::menuListsTheOpenWindows()
{
    CLumoraApp app;
    const QList<QMdiSubWindow*> windows = OpenThreeWindows(app);
    QCOMPARE(windows.size(), 3);
    QMdiArea& area = app.MainFrame()->MdiArea();
    area.setActiveSubWindow(windows[1]);
    QList<QAction*> entries = WindowEntries(*app.MainFrame()->menuBar());
    QCOMPARE(entries.size(), 3);
    for (int i = 0; i < 3; i++) {
        QCOMPARE(entries[i]->text(), QString("&%1 %2").arg(i + 1).arg(windows[i]->windowTitle()));
        QCOMPARE(entries[i]->isChecked(), i == 1);
    }
    entries[2]->trigger();
    QCOMPARE(area.activeSubWindow(), windows[2]);
    // Opened again after a window closed, the menu lists the rest once.
    windows[0]->close();
    QCoreApplication::processEvents();
    entries = WindowEntries(*app.MainFrame()->menuBar());
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries[1]->isChecked());
    app.CloseAllDocuments();
}

QTEST_MAIN(WindowCommandsTest)
#include "windowcommands_test.moc"
