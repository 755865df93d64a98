// Full-screen mode of the main window: no caption or border, over the whole screen with its
// active child frame maximised, tool bars and status bar hidden (the menu bar stays); leaving it
// shows them again.
#pragma once

class QMainWindow;
class QMdiArea;

class CFullScreen {
public:
    // Whether window is in full-screen mode (false for null).
    static bool IsOn(const QMainWindow* window);
    // Turns the mode on or off; area's active child frame is maximised when it turns on.
    static void Set(QMainWindow& window, QMdiArea& area, bool on);
};
