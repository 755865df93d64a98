// Full-screen mode: the flag lives on the window as a property, so that any part of the
// program that has the window can ask for it.
#include "app/ui/frame/fullscreen.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>

namespace {

const char kFlag[] = "lumoraFullScreen";

void ShowBars(QMainWindow& window, bool visible)
{
    for (QToolBar* bar : window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) bar->setVisible(visible);
    window.statusBar()->setVisible(visible);
}

}  // namespace

bool CFullScreen::IsOn(const QMainWindow* window) { return window && window->property(kFlag).toBool(); }

void CFullScreen::Set(QMainWindow& window, QMdiArea& area, bool on)
{
    window.setProperty(kFlag, on);
    window.setWindowFlag(Qt::FramelessWindowHint, on);
    if (on) {
        // The whole screen, over the desktop's panels, as F11 gives elsewhere; a maximised window
        // would stop at them.
        window.showFullScreen();
        if (QMdiSubWindow* child = area.activeSubWindow()) child->showMaximized();
    } else {
        window.showNormal();
    }
    ShowBars(window, !on);
}
