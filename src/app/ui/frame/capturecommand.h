// The main frame's Capture command: the Capture dialog lists the desktop and the windows of the
// X11 session, and the chosen one's picture opens as a new document "Captured Image %d".
#pragma once

#include "acquisition/capture.h"

class CLumoraApp;
class CLumoraDoc;
class CommandRouter;

void RegisterCaptureCommand(CommandRouter& router);

// Copies what the screen shows of window (raised for the copy) into a new untitled document
// titled "Captured Image %d" (imageCounter, then counted up). Null without a document when the
// copy fails (the reason is shown) or nothing of the window is on the screen.
CLumoraDoc* CaptureAsNewDocument(CLumoraApp& app, lm::capture::WindowSource& source, lm::capture::WindowId window);
