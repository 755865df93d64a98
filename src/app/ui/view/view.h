// CLumoraView: the scrolling view of a document's image in a child frame. It draws the image at
// the document's zoom factor (or stretched to the window, or centred in full-screen mode) over a
// hatched background through an off-screen buffer, keeps its scroll range and its frame fitted to the image, zooms with Ctrl +
// wheel, prints, and carries out the pointer tools: pan, selection outlines with marching ants,
// zoom clicks, text placement, the rubber-band tracker, the transparent-colour pick and the pixel
// readout. What it needs from the program comes through its ViewHost.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QImage>
#include <QSize>
#include <memory>

#include "app/core/outline.h"
#include "app/core/viewgeometry.h"
#include "app/ui/view/tracker.h"

class CLumoraDoc;
class CommandRouter;
class LmImage;
class QImageSurface;
class QPrinter;
class ViewHost;

class CLumoraView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The host gives the settings, the main window's state, commands and the printer.
    CLumoraView(CLumoraDoc& document, ViewHost& host, QWidget* parent = nullptr);
    ~CLumoraView() override;

    CLumoraDoc& GetDocument() const { return m_document; }

    // Hint HINT_IMAGE_CHANGED empties the tracker, sets the scroll size keeping the view's place,
    // fits the frame to the image, drops the outline and its ants without a selection and hands the program's
    // JPEG quality to the image; other hints only reset the scroll size. Both redraw.
    void OnUpdate(int hint);

    // Zooms so that the whole image fits the room the window gives it, proportions kept: the
    // child frame's room in the MDI area, or its client area when it is maximised.
    void FitToWindow();

    // Print (with the print dialog or straight to the program's printer) and print preview.
    void OnFilePrint(bool showDialog);
    void OnFilePrintPreview();
    // Registers the zoom commands (document level), Fit to Window and the printing commands
    // (view level).
    static void RegisterCommands(CommandRouter& router);

    // The scroll range the view was given (empty in stretch mode or without an image).
    QSize ScrollSize() const { return m_scrollSize; }
    QPoint ScrollPosition() const;
    const CTracker& Tracker() const { return m_tracker; }
    // Whether the marching ants are running.
    bool AntsRunning() const { return m_antTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Ctrl + wheel zooms about the pointer; the plain wheel scrolls.
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The pointer tools (viewtools.cpp).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // ---- Display (view.cpp) ----
    // The mapping between view and image pixels for an image of the given size.
    lumora::ViewMapping Mapping(long imageWidth, long imageHeight) const;
    // Where the top-left corner of an image of the given size lies in the viewport: scrolled, and
    // in full-screen mode moved to the middle on each axis where the image is smaller than the view.
    QPoint ImageOrigin(long imageWidth, long imageHeight) const;
    // The viewport size that Fit to Window fills.
    QSize FitRoom() const;
    // The image pixel under a view pixel.
    POINT ToImage(const LmImage& image, const QPoint& point) const;
    void SetScrollSize(QSize size);
    void UpdateScrollBars();
    void FitFrameToImage();
    void RefreshHistogram();
    // Fills area of the back buffer with the hatch and draws the image over it.
    void RenderArea(const QRect& area);
    void DrawImage(LmImage& image, const QRect& area);
    // Where the image shows in the viewport, cut to the viewport's right and bottom edges.
    QRect ImageRect(const LmImage& image) const;
    // Carries a command out through the routing chain as if it came from this view, after the
    // current event (the command's enable rule still decides).
    void PostCommand(int id);
    // Runs a zoom command now and scrolls so that the image point under the pointer stays there.
    void ZoomAbout(const QPoint& pointer, int command);
    void PrintTo(QPrinter& printer);

    // ---- Pointer tools (viewtools.cpp) ----
    void LeftButtonDown(QMouseEvent* event);
    void RightButtonDown(QMouseEvent* event);
    void PlaceText(const QPoint& point);
    void PickTransparentColour(const QPoint& point);
    void BeginTracker(const QPoint& point);
    void EndTracker();
    void ApplyTrackerAsSelection();
    void FinishOutline();
    void ExtendOutline(const QPoint& point, Qt::KeyboardModifiers modifiers);
    void DragOutline(QMouseEvent* event, const POINT& mapped);
    void PanTo(const QPoint& point);
    void UpdateCursor(QMouseEvent* event);
    void StopAnts();
    void DropOutline();
    // The outline's pixels on screen; the area they cover is repainted when they change.
    std::vector<POINT> OutlineOnScreen() const;
    void OutlineChanged();
    void DrawOutline(QPainter& painter) const;

    CLumoraDoc& m_document;
    ViewHost& m_host;
    QSize m_scrollSize;
    bool m_fitPending = false;
    std::unique_ptr<QImageSurface> m_buffer;  // the back buffer, the viewport's size
    QImage m_canvas;                          // the back buffer's pixels as a QImage

    CTracker m_tracker;
    QPoint m_dragStart;
    QPoint m_scrollAtDragStart;
    bool m_leftDown = false;
    bool m_rightDrag = false;
    double m_lastX = 0;
    double m_lastY = 0;
    lumora::OutlineRotation m_rotation;
    lumora::MarchingAnts m_ants;
    QBasicTimer m_antTimer;
    QRect m_outlineArea;  // where the outline was last drawn
    int m_wheelTurn = 0;  // Ctrl + wheel turning not yet a whole notch
};
