// The dialogs our source manager shows through the main window: the list of scanners, a
// scanner's settings (resolution, mode, area) with Scan and Cancel, and the progress of a scan.
#pragma once

#include "acquisition/twain_window.h"

class QWidget;

// Fills window with the three dialogs, parented to parent.
void InstallTwainDialogs(TwainWindow& window, QWidget* parent);
// Closes the progress dialog of a scan that ended before it was complete.
void EndTwainProgress();
