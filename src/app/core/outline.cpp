// Selection outline editing: rectangle and free-hand growth, rotation, moving, closing.
#include "app/core/outline.h"

#include <cmath>

namespace lumora {

void ExtendRectangleOutline(POINT* points, int& count, POINT point)
{
    // The first point only anchors the rectangle; the count stays 1 until a second point arrives.
    if (count == 0) {
        points[0] = point;
        count = 1;
        return;
    }
    // Every later point rebuilds all corners from points[0]: anchor (10,20) and point (30,5) give
    // (10,20),(30,20),(30,5),(10,5),(10,20).
    const POINT anchor = points[0];
    points[1] = POINT{point.x, anchor.y};
    points[2] = point;
    points[3] = POINT{anchor.x, point.y};
    points[4] = anchor;
    count = 5;
}

void ExtendFreeHandOutline(POINT* points, int& count, POINT point)
{
    // Once count is 7998, each new point lands in slot 7998 and count stays put, which leaves room
    // for the closing point.
    points[count] = point;
    if (count < kFreeHandLimit) count++;
}

void MoveOutline(POINT* points, int count, LONG dx, LONG dy)
{
    for (int i = 0; i < count; i++) {
        points[i].x += dx;
        points[i].y += dy;
    }
}

void OutlineRotation::Begin(const POINT* points, double pointerX, double pointerY)
{
    // Integer halves, so that the centre is a pixel corner the outline can come back to.
    m_centreX = (points[1].x + points[0].x) / 2;
    // The centre comes from points[1].x and points[3].y, the opposite corners in the rectangle's
    // five-point layout.
    m_centreY = (points[3].y + points[0].y) / 2;
    for (int i = 0; i < 5; i++) {
        m_exact[i][0] = points[i].x;
        m_exact[i][1] = points[i].y;
    }
    m_lastX = pointerX;
    m_lastY = pointerY;
}

void OutlineRotation::TurnTo(double pointerX, double pointerY, POINT* points)
{
    // Only the turn since the previous pointer position is applied, so Begin must come first to
    // set the centre and the last position.
    const double angle = std::atan2(pointerY - m_centreY, pointerX - m_centreX) -
                         std::atan2(m_lastY - m_centreY, m_lastX - m_centreX);
    m_lastX = pointerX;
    m_lastY = pointerY;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (int i = 0; i < 5; i++) {
        const double x = m_exact[i][0] - m_centreX;
        const double y = m_exact[i][1] - m_centreY;
        m_exact[i][0] = m_centreX + c * x - s * y;
        m_exact[i][1] = m_centreY + s * x + c * y;
        // The cast truncates toward zero, but the exact values stay in m_exact for the next turn.
        points[i] = POINT{static_cast<LONG>(m_exact[i][0]), static_cast<LONG>(m_exact[i][1])};
    }
}

std::vector<POINT> ClosedSelectionPolygon(POINT* points, int& count, bool isRectangle,
                                          long imageHeight)
{
    if (count < 3) return {};
    // A rectangle's fifth point already repeats its first, so only a free-hand outline gets the
    // closing point.
    if (!isRectangle && count < kOutlineCapacity) points[count++] = points[0];
    std::vector<POINT> polygon(points, points + count);
    // With imageHeight 100, outline row 0 becomes library row 99.
    for (POINT& p : polygon) p.y = static_cast<LONG>(imageHeight - p.y - 1);
    return polygon;
}

}  // namespace lumora
