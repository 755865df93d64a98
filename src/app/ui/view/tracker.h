// The view's rubber-band tracker: a rectangle drawn as a dotted line with eight square resize
// handles just outside it. The user drags out a new rectangle, moves it by its inside or
// resizes it by a handle; a handle may be dragged past the opposite edge (the rectangle turns
// inside out while tracking and is put the right way round when the drag ends).
#pragma once

#include <Qt>

#include "lmtypes.h"

class QPainter;
class QPoint;

class CTracker {
public:
    // What lies under a point: a handle, the inside, or nothing.
    enum Hit {
        HitNothing = -1,
        HitTopLeft,
        HitTopRight,
        HitBottomRight,
        HitBottomLeft,
        HitTop,
        HitRight,
        HitBottom,
        HitLeft,
        HitMiddle
    };
    static constexpr int kHandleSize = 7;

    // The rectangle in view pixels, right and bottom exclusive; inside out only while tracking.
    const RECT& Rect() const { return m_rect; }
    void SetRect(const RECT& rect) { m_rect = rect; }
    void SetEmpty() { m_rect = RECT{0, 0, 0, 0}; }
    // Whether the rectangle has a positive width and height (only then is it drawn and hit).
    bool HasArea() const;

    Hit HitTest(const QPoint& point) const;
    // The pointer shape over a hit: diagonal arrows on corners, straight ones on sides, the
    // four-way arrow inside; Qt::ArrowCursor for nothing.
    static Qt::CursorShape CursorShape(Hit hit);

    // Starts a new rubber band at point: its bottom-right corner follows the pointer.
    void BeginRubberBand(const QPoint& point);
    // Starts moving or resizing by whatever lies under point; false (and no tracking) when
    // that is nothing.
    bool BeginTrack(const QPoint& point);
    bool IsTracking() const { return m_tracking != HitNothing; }
    void TrackTo(const QPoint& point);
    // Ends tracking and puts the rectangle the right way round; true when the user completed
    // it, that is when the rectangle has an area.
    bool EndTrack();
    // Ends tracking without completing it.
    void CancelTrack() { m_tracking = HitNothing; }

    void Draw(QPainter& painter) const;

private:
    RECT HandleRect(Hit handle) const;

    RECT m_rect{0, 0, 0, 0};
    Hit m_tracking = HitNothing;
    RECT m_startRect{0, 0, 0, 0};
    LONG m_startX = 0;
    LONG m_startY = 0;
};
