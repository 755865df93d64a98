// CLumoraView's pointer tools. The document's activeTool chooses what a left drag does: 0 pans,
// 1 draws a selection outline (free hand, or a rectangle with Shift), 2 zooms in (the right
// button zooms out), 3 places the text tool's text once, 4 drags a rubber-band tracker that
// becomes a rectangular selection. With the select tool the right button turns a rectangle
// outline about its centre, or with Ctrl moves the outline. Any tool shows the pixel under the
// pointer in the status bar, and a left click picks the transparent colour once that command
// armed it. While a job runs the worker owns the image: the tools then leave it alone.
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "app/core/commandtable.h"
#include "app/core/document.h"
#include "app/core/readout.h"
#include "app/ui/view/view.h"
#include "app/ui/view/viewhost.h"

using namespace lumora;

namespace {

constexpr int kToolMove = 0;
constexpr int kToolSelect = 1;
constexpr int kToolZoom = 2;
constexpr int kToolText = 3;
constexpr int kToolTracker = 4;
constexpr int kNoTool = -1;

constexpr int kAntPeriodMs = 333;

}  // namespace

// ---- Buttons ---------------------------------------------------------------------------------------

void CLumoraView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) LeftButtonDown(event);
    else if (event->button() == Qt::RightButton) RightButtonDown(event);
    UpdateCursor(event);
}

void CLumoraView::LeftButtonDown(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_leftDown = true;
    switch (m_document.activeTool) {
    case kToolZoom:
        if (!m_document.pickTransparent) PostCommand(ID_VIEW_ZOOM_IN);
        break;
    case kToolText:
        m_document.activeTool = kNoTool;
        PlaceText(point);
        break;
    case kToolTracker: BeginTracker(point); break;
    case kToolMove:
    case kToolSelect:
        m_document.selIsRectangle = event->modifiers().testFlag(Qt::ShiftModifier);
        m_dragStart = point;
        m_scrollAtDragStart = ScrollPosition();
        break;
    default: break;
    }
    if (m_document.pickTransparent) {
        PickTransparentColour(point);
        return;
    }
    // A new press starts a new outline, at the pressed pixel: the first move already lies a
    // pixel or more away from it.
    DropOutline();
    if (m_document.activeTool == kToolSelect) ExtendOutline(point, event->modifiers());
    OutlineChanged();
}

// Adds the image pixel under point to the outline: a rectangle corner with Shift, else the next
// free-hand point.
void CLumoraView::ExtendOutline(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
    POINT mapped;
    {
        const DisplayImage shown = m_document.AcquireDisplayImage();
        if (!shown) return;
        mapped = ToImage(*shown.get(), point);
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        m_document.selIsRectangle = true;
        ExtendRectangleOutline(m_document.selPoints, m_document.selPointCount, mapped);
    } else {
        ExtendFreeHandOutline(m_document.selPoints, m_document.selPointCount, mapped);
    }
    OutlineChanged();
}

void CLumoraView::RightButtonDown(QMouseEvent* event)
{
    const int tool = m_document.activeTool;
    m_rightDrag = false;
    if (tool == kToolZoom) {
        if (!m_document.pickTransparent) PostCommand(ID_VIEW_ZOOM_OUT);
        return;
    }
    if (tool != kToolSelect) return;
    const DisplayImage shown = m_document.AcquireDisplayImage();
    if (!shown) return;
    const QPoint point = event->position().toPoint();
    const POINT mapped = ToImage(*shown.get(), point);
    const bool rectangle = m_document.selIsRectangle && m_document.selPointCount == 5;
    if (rectangle) m_rotation.Begin(m_document.selPoints, mapped.x, mapped.y);
    if (rectangle || event->modifiers().testFlag(Qt::ControlModifier)) {
        m_lastX = mapped.x;
        m_lastY = mapped.y;
        m_rightDrag = true;
    }
}

void CLumoraView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_leftDown = false;
        if (m_tracker.IsTracking()) EndTracker();
        else if (m_document.activeTool == kToolSelect) FinishOutline();
    }
    UpdateCursor(event);
}

// ---- Moves -------------------------------------------------------------------------------------------

void CLumoraView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    POINT mapped{0, 0};
    {
        const DisplayImage shown = m_document.AcquireDisplayImage();
        if (!shown) return;
        mapped = ToImage(*shown.get(), point);
        m_document.Host().SetStatusText(kPaneMessage, PixelReadout(*shown.get(), mapped.x, mapped.y));
    }
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons.testFlag(Qt::RightButton) && !buttons.testFlag(Qt::LeftButton) &&
        m_document.activeTool == kToolSelect && m_rightDrag) {
        DragOutline(event, mapped);
    } else if (buttons.testFlag(Qt::LeftButton) && m_leftDown) {
        if (m_tracker.IsTracking()) {
            m_tracker.TrackTo(point);
            viewport()->update();
        } else if (m_document.activeTool == kToolMove) {
            PanTo(point);
        } else if (m_document.activeTool == kToolSelect) {
            ExtendOutline(point, event->modifiers());
        }
    }
    UpdateCursor(event);
}

// A right drag with the select tool: Ctrl moves the outline, otherwise a rectangle turns.
void CLumoraView::DragOutline(QMouseEvent* event, const POINT& mapped)
{
    const bool rectangle = m_document.selIsRectangle && m_document.selPointCount == 5;
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        MoveOutline(m_document.selPoints, m_document.selPointCount, static_cast<LONG>(mapped.x - m_lastX),
                    static_cast<LONG>(mapped.y - m_lastY));
        m_lastX = mapped.x;
        m_lastY = mapped.y;
        // A later turn starts from where the rectangle now is.
        if (rectangle) m_rotation.Begin(m_document.selPoints, mapped.x, mapped.y);
    } else if (rectangle) {
        m_rotation.TurnTo(mapped.x, mapped.y, m_document.selPoints);
    }
    OutlineChanged();
}

// The move tool: on each axis where the image is larger than the window, the image follows the
// pointer from where the drag started.
void CLumoraView::PanTo(const QPoint& point)
{
    const QSize client = viewport()->size();
    const QPoint target = m_scrollAtDragStart + m_dragStart - point;
    horizontalScrollBar()->setValue(m_scrollSize.width() > client.width() ? target.x() : 0);
    verticalScrollBar()->setValue(m_scrollSize.height() > client.height() ? target.y() : 0);
    viewport()->update();
}

// Dragging shows what the drag does; otherwise the tracker's handles show theirs.
void CLumoraView::UpdateCursor(QMouseEvent* event)
{
    Qt::CursorShape shape = CTracker::CursorShape(m_tracker.HitTest(event->position().toPoint()));
    if (m_tracker.IsTracking()) shape = Qt::CrossCursor;
    else if (m_leftDown && m_document.activeTool == kToolMove) shape = Qt::SizeAllCursor;
    else if (m_leftDown && m_document.activeTool == kToolSelect) shape = Qt::CrossCursor;
    if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
}

// ---- One-click tools -----------------------------------------------------------------------------------

void CLumoraView::PlaceText(const QPoint& point)
{
    LmImage* image = m_document.image.get();
    if (image && image->IsValid() && !m_document.IsBusy()) {
        m_document.SubmitUndo();
        const POINT mapped = ToImage(*image, point);
        image->DrawStringEx(nullptr, mapped.x, mapped.y, &m_host.TextTool(), false);
    }
    viewport()->update();
}

// The armed transparent-colour pick: the clicked pixel's index and colour become the image's
// transparent index and colour. A click outside the image only disarms it.
void CLumoraView::PickTransparentColour(const QPoint& point)
{
    m_document.pickTransparent = false;
    LmImage* image = m_document.image.get();
    if (!image || !image->IsValid() || m_document.IsBusy()) return;
    const POINT mapped = ToImage(*image, point);
    const long row = static_cast<long>(image->GetHeight()) - 1 - mapped.y;
    if (!image->IsInside(mapped.x, row)) return;
    m_document.SubmitUndo();
    image->SetTransIndex(image->GetPixelIndex(mapped.x, row));
    image->SetTransColor(image->GetPixelColor(mapped.x, row, false));
    m_document.UpdateAllViews(0);
}

// ---- Tracker ---------------------------------------------------------------------------------------------

void CLumoraView::BeginTracker(const QPoint& point)
{
    if (!m_tracker.BeginTrack(point)) m_tracker.BeginRubberBand(point);
}

void CLumoraView::EndTracker()
{
    if (m_tracker.EndTrack()) ApplyTrackerAsSelection();
    else m_tracker.SetEmpty();
    OnUpdate(0);
}

// The tracker's rectangle becomes the image's selection: the pixels inside it, whose top-down
// rows top .. bottom - 1 are the library rows height - bottom .. height - top - 1.
void CLumoraView::ApplyTrackerAsSelection()
{
    LmImage* image = m_document.image.get();
    if (!image || !image->IsValid() || m_document.IsBusy()) return;
    const ViewMapping mapping = Mapping(image->GetWidth(), image->GetHeight());
    const RECT& r = m_tracker.Rect();
    const POINT topLeft = mapping.ToImage(r.left, r.top);
    const POINT bottomRight = mapping.ToImage(r.right, r.bottom);
    const LONG height = static_cast<LONG>(image->GetHeight());
    image->SelectionClear();
    image->SelectionAddRect(RECT{topLeft.x, height - topLeft.y, bottomRight.x, height - bottomRight.y});
}

// ---- Selection outline -----------------------------------------------------------------------------------

// Releasing the left button: fewer than three points drop the selection, more become it.
void CLumoraView::FinishOutline()
{
    LmImage* image = m_document.image.get();
    if (!image || !image->IsValid() || m_document.IsBusy()) return;
    std::vector<POINT> polygon = ClosedSelectionPolygon(m_document.selPoints, m_document.selPointCount,
                                                        m_document.selIsRectangle, image->GetHeight());
    if (polygon.empty()) {
        image->SelectionDelete();
    } else {
        m_antTimer.start(kAntPeriodMs, this);
        m_document.StopwatchStart();
        image->SelectionClear();
        image->SelectionAddPolygon(polygon.data(), static_cast<long>(polygon.size()));
        m_document.StopwatchStop();
        m_document.UpdateStatusBar();
    }
    OutlineChanged();
    viewport()->update();
}

void CLumoraView::StopAnts() { m_antTimer.stop(); }

// Stops the ants and forgets the outline's points, repainting where it was drawn.
void CLumoraView::DropOutline()
{
    StopAnts();
    m_document.selPointCount = 0;
    m_ants.Reset();
    OutlineChanged();
}

void CLumoraView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_antTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    m_ants.Advance();
    OutlineChanged();
}

std::vector<POINT> CLumoraView::OutlineOnScreen() const
{
    const int count = m_document.selPointCount;
    if (count < 3) return {};
    ViewMapping mapping;
    {
        const DisplayImage shown = m_document.AcquireDisplayImage();
        if (!shown) return {};
        mapping = Mapping(shown->GetWidth(), shown->GetHeight());
    }
    std::vector<POINT> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; i++) points.push_back(mapping.ToView(m_document.selPoints[i].x, m_document.selPoints[i].y));
    return points;
}

// Repaints where the outline was and where it is now.
void CLumoraView::OutlineChanged()
{
    QRect area;
    for (const POINT& p : OutlineOnScreen()) area |= QRect(p.x, p.y, 1, 1);
    viewport()->update(m_outlineArea | area);
    m_outlineArea = area;
}

void CLumoraView::DrawOutline(QPainter& painter) const
{
    QVector<QPoint> white, black;
    m_ants.Trace(OutlineOnScreen(), [&](long x, long y, bool isWhite) {
        (isWhite ? white : black).append(QPoint(static_cast<int>(x), static_cast<int>(y)));
    });
    painter.setPen(Qt::white);
    painter.drawPoints(white.constData(), static_cast<int>(white.size()));
    painter.setPen(Qt::black);
    painter.drawPoints(black.constData(), static_cast<int>(black.size()));
}
