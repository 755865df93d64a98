// The floating histogram bar of the main window: hidden at first, never docked, and shown or
// hidden by the Histogram command. Its content is drawn by the histogram view placed in it.
#pragma once

class QDockWidget;
class QMainWindow;

// Makes the bar, floating with its top-left corner 300 pixels left of the window's right edge
// and 80 below its top.
QDockWidget* CreateHistogramBar(QMainWindow& window);
// The bar of window, or null.
QDockWidget* HistogramBar(const QMainWindow* window);
