// Rubber-band tracker: hit testing, tracking and drawing.
#include "app/ui/view/tracker.h"

#include <QPainter>
#include <QPoint>
#include <algorithm>

namespace {

// Half-open test: right and bottom are exclusive, so {0, 0, 7, 7} holds x and y from 0 to 6, and
// an inside-out or empty rectangle contains no point.
bool Contains(const RECT& r, const QPoint& p)
{
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

// Puts an inside-out rectangle the right way round by swapping edges, for example {10, 5, 2, 8}
// becomes {2, 5, 10, 8}.
RECT Normalized(const RECT& r)
{
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

// Tests the raw rectangle, so one turned inside out during a drag counts as having no area.
bool CTracker::HasArea() const { return m_rect.right > m_rect.left && m_rect.bottom > m_rect.top; }

RECT CTracker::HandleRect(Hit handle) const
{
    constexpr LONG s = kHandleSize;
    // Handles are placed on the normalized rectangle, so they stay at the visible corners even
    // while the tracked rectangle is inside out.
    const RECT r = Normalized(m_rect);
    // Centres a handle on the edge: with left 0, right 100 and size 7, midX is 50 - 3 = 47, giving
    // a handle from 47 to 54.
    const LONG midX = (r.left + r.right) / 2 - s / 2;
    const LONG midY = (r.top + r.bottom) / 2 - s / 2;
    // Each handle sits just outside its corner or edge, so it never hides the picture inside.
    switch (handle) {
    case HitTopLeft: return RECT{r.left - s, r.top - s, r.left, r.top};
    case HitTopRight: return RECT{r.right, r.top - s, r.right + s, r.top};
    case HitBottomRight: return RECT{r.right, r.bottom, r.right + s, r.bottom + s};
    case HitBottomLeft: return RECT{r.left - s, r.bottom, r.left, r.bottom + s};
    case HitTop: return RECT{midX, r.top - s, midX + s, r.top};
    case HitRight: return RECT{r.right, midY, r.right + s, midY + s};
    case HitBottom: return RECT{midX, r.bottom, midX + s, r.bottom + s};
    case HitLeft: return RECT{r.left - s, midY, r.left, midY + s};
    default: return RECT{0, 0, 0, 0};
    }
}

CTracker::Hit CTracker::HitTest(const QPoint& point) const
{
    if (!HasArea()) return HitNothing;
    // Handles are tried in enum order before the inside, so on a tiny rectangle whose handles
    // overlap, the first one listed wins.
    for (int h = HitTopLeft; h <= HitLeft; h++) {
        if (Contains(HandleRect(static_cast<Hit>(h)), point)) return static_cast<Hit>(h);
    }
    return Contains(m_rect, point) ? HitMiddle : HitNothing;
}

Qt::CursorShape CTracker::CursorShape(Hit hit)
{
    switch (hit) {
    case HitTopLeft:
    case HitBottomRight: return Qt::SizeFDiagCursor;
    case HitTopRight:
    case HitBottomLeft: return Qt::SizeBDiagCursor;
    case HitTop:
    case HitBottom: return Qt::SizeVerCursor;
    case HitLeft:
    case HitRight: return Qt::SizeHorCursor;
    case HitMiddle: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

void CTracker::BeginRubberBand(const QPoint& point)
{
    // The band starts with zero size; tracking by the bottom-right corner lets the drag pull it
    // out from the press point.
    m_rect = RECT{point.x(), point.y(), point.x(), point.y()};
    m_startRect = m_rect;
    m_startX = point.x();
    m_startY = point.y();
    m_tracking = HitBottomRight;
}

bool CTracker::BeginTrack(const QPoint& point)
{
    m_tracking = HitTest(point);
    m_startRect = m_rect;
    m_startX = point.x();
    m_startY = point.y();
    return IsTracking();
}

void CTracker::TrackTo(const QPoint& point)
{
    if (!IsTracking()) return;
    const LONG dx = point.x() - m_startX;
    const LONG dy = point.y() - m_startY;
    const bool left = m_tracking == HitTopLeft || m_tracking == HitBottomLeft ||
                      m_tracking == HitLeft || m_tracking == HitMiddle;
    const bool right = m_tracking == HitTopRight || m_tracking == HitBottomRight ||
                       m_tracking == HitRight || m_tracking == HitMiddle;
    const bool top = m_tracking == HitTopLeft || m_tracking == HitTopRight ||
                     m_tracking == HitTop || m_tracking == HitMiddle;
    const bool bottom = m_tracking == HitBottomLeft || m_tracking == HitBottomRight ||
                        m_tracking == HitBottom || m_tracking == HitMiddle;
    // Each move starts again from the rectangle at the press, so deltas never accumulate;
    // HitMiddle shifts all four edges, which moves without resizing.
    m_rect = m_startRect;
    if (left) m_rect.left += dx;
    if (right) m_rect.right += dx;
    if (top) m_rect.top += dy;
    if (bottom) m_rect.bottom += dy;
}

bool CTracker::EndTrack()
{
    m_tracking = HitNothing;
    // A click without a drag leaves zero area, so it returns false.
    m_rect = Normalized(m_rect);
    return HasArea();
}

void CTracker::Draw(QPainter& painter) const
{
    const RECT r = Normalized(m_rect);
    if (r.right <= r.left || r.bottom <= r.top) return;
    // The painter's pen and brush are restored afterwards, leaving the caller's drawing state
    // unchanged.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // A one-pixel outline covers width + 1 pixels, so the minus one keeps it inside the exclusive
    // right and bottom edges.
    painter.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
    for (int h = HitTopLeft; h <= HitLeft; h++) {
        painter.fillRect(ToQRect(HandleRect(static_cast<Hit>(h))), Qt::black);
    }
    painter.restore();
}
