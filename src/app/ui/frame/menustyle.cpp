// Menu looks as application style sheets that touch menus and menu bars only.
#include "app/ui/frame/menustyle.h"

#include <QApplication>

namespace {

// Only QMenuBar and QMenu selectors appear, so other widgets keep the desktop style. The 26-pixel
// left padding of items and separators leaves the icon column.
const char kXpLook[] = R"(
QMenuBar { background: #ece9d8; }
QMenuBar::item { padding: 3px 8px; border: 1px solid transparent; }
QMenuBar::item:selected { background: #c1d2ee; border: 1px solid #316ac5; }
QMenu { background: #fcfcf9; border: 1px solid #8a867a; padding: 2px; }
QMenu::item { padding: 3px 24px 3px 26px; border: 1px solid transparent; color: black; }
QMenu::item:selected { background: #c1d2ee; border: 1px solid #316ac5; }
QMenu::item:disabled { color: #a7a6aa; }
QMenu::icon { padding-left: 5px; }
QMenu::separator { height: 1px; background: #c5c2b8; margin: 3px 2px 3px 26px; }
)";

}  // namespace

void ApplyMenuStyle(MenuStyle style)
{
    // Default clears the application's whole style sheet, not only the menu rules.
    qApp->setStyleSheet(style == MenuStyle::XP ? QString::fromLatin1(kXpLook) : QString());
}
