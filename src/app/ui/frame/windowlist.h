// The Window menu's list of the open child windows: one numbered entry per window, the active
// one checked; choosing an entry activates its window.
#pragma once

class QMdiArea;
class QMenu;

// Fills the list at the end of the menu each time it opens, after a separator.
void AttachWindowList(QMenu& windowMenu, QMdiArea& area);
