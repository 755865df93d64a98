// Points and axis-aligned rectangles in real (float) image coordinates: the geometry that the
// sampling layer measures pixel coverage with and that the rotation code carries corners in.
#pragma once

#include "lmexport.h"

class LMIMAGE_API LmPoint2 {
public:
    // The origin, or (px, py).
    LmPoint2() : x(0), y(0) {}
    LmPoint2(float px, float py) : x(px), y(py) {}
    LmPoint2(const LmPoint2& p) = default;
    LmPoint2& operator=(const LmPoint2& p) = default;

    // Euclidean distance to (px, py), or to p.
    float Distance(float px, float py) const;
    float Distance(LmPoint2 p) const;

    float x;
    float y;
};

// The rectangle does not enforce minCorner <= maxCorner; the library always builds it that way.
class LMIMAGE_API LmRect2 {
public:
    // All corners at the origin, or the corners (x1, y1) and (x2, y2).
    LmRect2() = default;
    LmRect2(float x1, float y1, float x2, float y2) : minCorner(x1, y1), maxCorner(x2, y2) {}
    LmRect2(const LmRect2& r) = default;
    LmRect2& operator=(const LmRect2& r) = default;

    // Extents; negative for a rectangle whose corners are swapped.
    float Width() const { return maxCorner.x - minCorner.x; }
    float Height() const { return maxCorner.y - minCorner.y; }
    // Negative when exactly one extent is negative.
    float Surface() const { return Height() * Width(); }
    // The midpoint of the two corners.
    LmPoint2 Center() const;
    // The intersection; (0, 0, 0, 0) when the rectangles are apart. Touching rectangles give a
    // rectangle of zero width or height.
    LmRect2 CrossSection(const LmRect2& r) const;

    LmPoint2 minCorner;
    LmPoint2 maxCorner;
};
