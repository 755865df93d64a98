// Saving and restoring the main window's placement.
#include "app/ui/frame/placement.h"

#include <QScreen>
#include <QWidget>

#include "app/core/viewgeometry.h"
#include "app/ui/settings.h"

using namespace lumora;

void RestorePlacement(QWidget& window, QSettings& profile)
{
    const ScreenPlacement saved = ReadPlacement(profile);
    if (!IsRestorablePlacement(RECT{saved.left, saved.top, saved.right, saved.bottom})) return;
    window.move(saved.left, saved.top);
    window.resize(saved.right - saved.left, saved.bottom - saved.top);
}

void SavePlacement(const QWidget& window, QSettings& profile)
{
    // Full-screen mode covers the screen as a maximised window does: neither rectangle is the
    // one to come back to.
    const bool maximized = window.isMaximized() || window.isFullScreen();
    WriteMaximized(profile, maximized);
    if (maximized || window.isMinimized()) return;
    const QSize screen = window.screen() ? window.screen()->size() : QSize(0, 0);
    const RECT r = ClampedPlacement(RECT{window.x(), window.y(), window.x() + window.width(), window.y() + window.height()},
                                    screen.width(), screen.height());
    WritePlacement(profile, ScreenPlacement{r.left, r.top, r.right, r.bottom});
}
