// Points and rectangles in real image coordinates.
#include "lmgeometry.h"

#include <algorithm>
#include <cmath>

float LmPoint2::Distance(float px, float py) const
{
    return std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
}

float LmPoint2::Distance(LmPoint2 p) const { return Distance(p.x, p.y); }

LmPoint2 LmRect2::Center() const
{
    return LmPoint2((maxCorner.x + minCorner.x) * 0.5f, (maxCorner.y + minCorner.y) * 0.5f);
}

LmRect2 LmRect2::CrossSection(const LmRect2& r) const
{
    // The larger of the minimum corners and the smaller of the maximum corners are the overlap's
    // corners. For example, (0,0,4,4) and (2,1,6,3) give (2,1,4,3).
    LmRect2 cross(std::max(minCorner.x, r.minCorner.x), std::max(minCorner.y, r.minCorner.y),
                  std::min(maxCorner.x, r.maxCorner.x), std::min(maxCorner.y, r.maxCorner.y));
    // The test is strict, so equal edges still count as overlapping.
    if (cross.minCorner.x > cross.maxCorner.x || cross.minCorner.y > cross.maxCorner.y)
        return LmRect2(0, 0, 0, 0);
    return cross;
}
