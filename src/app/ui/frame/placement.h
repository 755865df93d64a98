// The main window's place on the screen, kept in the profile's "Screen" section.
#pragma once

class QSettings;
class QWidget;

// Moves and sizes the window as saved, when all four saved values are set.
void RestorePlacement(QWidget& window, QSettings& profile);
// Saves whether the window is maximised (full screen counts as maximised) and, when it is
// neither maximised nor minimised, its rectangle with its top-left corner kept at least 100
// pixels inside the screen.
void SavePlacement(const QWidget& window, QSettings& profile);
