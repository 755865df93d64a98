// Tool bar 128 of the main window: the buttons of the most used commands, in a fixed order, each
// showing the command's tool tip and status-bar prompt. Icons come from the desktop's icon theme,
// or from the program's own 16 x 15 pictures when the theme has none.
#pragma once

class CMainFrame;
class QToolBar;

// Builds the tool bar from the frame's command actions and docks it at the top.
QToolBar* CreateMainToolBar(CMainFrame& frame);
