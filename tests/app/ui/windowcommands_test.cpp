// Window > Arrange Icons: minimised document windows line up along the bottom of the area and
// the others stay where they are.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "app/ui/app.h"
#include "app/ui/frame/mainframe.h"

class WindowCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void arrangeIconsLinesUpMinimisedWindows();
};

void WindowCommandsTest::arrangeIconsLinesUpMinimisedWindows()
{
    CLumoraApp app;
    QVERIFY(app.InitInstance({}));
    for (int i = 0; i < 3; i++) QVERIFY(app.OpenDocumentFile(QString()));
    QMdiArea& area = app.MainFrame()->MdiArea();
    const QList<QMdiSubWindow*> windows = area.subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(windows.size(), 3);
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

QTEST_MAIN(WindowCommandsTest)
#include "windowcommands_test.moc"
