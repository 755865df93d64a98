// The main window's features around its MDI area: tool bar 128, the floating histogram bar, the
// Image Information dock, the painted background, the placement restored from the profile and the
// lock-key panes; and the main frame's commands: Paste, Capture, Full Screen, the Histogram,
// Image Information and Toolbar switches, the two menu styles, and the scanner's Select Source
// and Acquire.
#pragma once

class CLumoraApp;
class CLumoraDoc;
class CMainFrame;
class CommandRouter;
class QSettings;

// Called once while the frame is built, after its menus and status bar.
void InstallFrameFeatures(CMainFrame& frame, QSettings& profile);
void RegisterFrameCommands(CommandRouter& router);

// Paste: a new untitled document titled "Clipboard Image %d" (imageCounter, then counted up)
// holding the clipboard's image; it stays empty when the clipboard has no image that reads.
CLumoraDoc* PasteAsNewDocument(CLumoraApp& app);
