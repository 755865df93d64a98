// What the image view needs from the program around it: the settings it applies, the main
// window's state it reacts to, the command router, its context menu and the printer. The main
// frame implements it, so the view knows neither the application nor the frames.
#pragma once

#include "lmimage.h"

class CLumoraView;
class QMenu;
class QPrinter;
class QWidget;

class ViewHost {
public:
    virtual ~ViewHost() = default;

    // The JPEG quality an image takes when it changes (the program's setting).
    virtual int JpegQuality() const = 0;
    // The text tool's record: font, colours and the rest the text tool draws with (drawing
    // normalises it in place).
    virtual LmImage::tagLmTextInfo& TextTool() = 0;
    // Whether the histogram bar is shown; the view counts the histogram only then.
    virtual bool HistogramShown() const = 0;
    // The document's histogram counts were refreshed: the bar repaints.
    virtual void HistogramChanged() = 0;
    // Whether the main window is in full-screen mode (Escape leaves it).
    virtual bool FullScreenOn() const = 0;
    // The view got the focus: the main window's bars now show its document.
    virtual void ViewActivated(CLumoraView& view) = 0;
    // Carries a command out through the routing chain as if it came from the view (the
    // command's enable rule still decides).
    virtual void RunCommand(CLumoraView& view, int id) = 0;
    // The view's context menu, owned by parent.
    virtual QMenu* ContextMenu(QWidget* parent) = 0;
    // The printer Print, Print Direct and Print Preview use.
    virtual QPrinter& Printer() = 0;
};
