// The selection outline drawn with the select tool: its points are image pixels counted from
// the top row, kept in the document. This unit grows the outline free hand or as a rectangle,
// rotates and moves a finished rectangle, turns the outline into the polygon the library's
// selection takes, and lays out the marching-ants dash pattern that shows it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "lmtypes.h"

namespace lumora {

// Room for the outline's points; free hand drawing stops growing one short of the last slot
// so that closing the outline always fits.
inline constexpr int kOutlineCapacity = 8000;
inline constexpr int kFreeHandLimit = 7998;

// Shift-drag: the first point anchors the rectangle, every later one makes the five points
// anchor, (x, anchor.y), point, (anchor.x, y), anchor.
void ExtendRectangleOutline(POINT* points, int& count, POINT point);
// Free hand: stores point at the end; once count reaches kFreeHandLimit the last point is
// overwritten instead.
void ExtendFreeHandOutline(POINT* points, int& count, POINT point);
// Adds (dx, dy) to every point.
void MoveOutline(POINT* points, int count, LONG dx, LONG dy);

// Turns a rectangle outline of five points about its integer centre, following the pointer's
// angle around that centre. The exact (unrounded) corners are kept between steps so that many
// small turns do not wear the rectangle down.
class OutlineRotation {
public:
    void Begin(const POINT* points, double pointerX, double pointerY);
    // Turns by the angle between the last pointer position and this one and stores the
    // corners, truncated, into points.
    void TurnTo(double pointerX, double pointerY, POINT* points);

private:
    double m_centreX = 0;
    double m_centreY = 0;
    double m_lastX = 0;
    double m_lastY = 0;
    double m_exact[5][2] = {};
};

// Finishes the outline for the library: unless it is a rectangle (already closed), the first
// point is appended as a closing point (count grows by one). Returns the points with y turned
// into library rows (imageHeight - y - 1). Empty when there are fewer than three points.
std::vector<POINT> ClosedSelectionPolygon(POINT* points, int& count, bool isRectangle,
                                          long imageHeight);

// Calls visit(x, y) for every pixel of the line from a towards b, b itself left out; the pixels
// form an 8-connected run with one pixel per step along the longer axis.
template <typename Visit>
void StepLine(POINT a, POINT b, Visit visit)
{
    const long dx = static_cast<long>(b.x) - a.x;
    const long dy = static_cast<long>(b.y) - a.y;
    const long steps = std::max(std::labs(dx), std::labs(dy));
    // delta * i / steps rounded to the nearest pixel, halves away from the start.
    const auto along = [steps](long delta, long i) {
        return (2 * delta * i + (delta < 0 ? -steps : steps)) / (2 * steps);
    };
    for (long i = 0; i < steps; i++) visit(a.x + along(dx, i), a.y + along(dy, i));
}

// The moving dash of an outline: four white pixels, four black, starting `phase` pixels into
// the pattern, continuing across the corners. The phase advances by one on every timer tick.
class MarchingAnts {
public:
    int Phase() const { return m_phase; }
    void Reset() { m_phase = 0; }
    void Advance() { m_phase = (m_phase + 1) % 8; }

    // Lays the dash along the outline through the given view points (nothing for fewer than
    // three) and calls paint(x, y, white) for each of its pixels.
    template <typename Paint>
    void Trace(const std::vector<POINT>& viewPoints, Paint paint) const
    {
        if (viewPoints.size() < 3) return;
        int counter = m_phase;
        for (std::size_t i = 1; i < viewPoints.size(); i++) {
            StepLine(viewPoints[i - 1], viewPoints[i], [&](long x, long y) {
                counter++;
                paint(x, y, counter <= 4);
                if (counter == 8) counter = 0;
            });
        }
    }

private:
    int m_phase = 0;
};

}  // namespace lumora
