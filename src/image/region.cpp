// LmRegion: the platform region that SelectionToHRGN fills, kept as a plain list of rectangles
// whose union is the region. Rectangles are appended as given; overlapping or adjacent ones are
// not merged, which the membership test does not need.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "lmimage.h"

HRGN LmRegionCreate() { return new (std::nothrow) LmRegion; }

void LmRegionDelete(HRGN region)
{
    if (!region) return;
    std::free(region->rects);
    delete region;
}

// Doubles the rectangle list's room; false when it cannot grow.
static bool GrowRegion(LmRegion& region)
{
    const std::size_t capacity = region.capacity ? region.capacity * 2 : 16;
    if (capacity > SIZE_MAX / sizeof(RECT)) return false;
    void* rects = std::realloc(region.rects, capacity * sizeof(RECT));
    if (!rects) return false;
    region.rects = static_cast<RECT*>(rects);
    region.capacity = capacity;
    return true;
}

bool LmRegionAddRect(HRGN region, const RECT& r)
{
    if (!region) return false;
    if (r.left >= r.right || r.top >= r.bottom) return true;  // an empty rectangle adds nothing
    if (region->count == region->capacity && !GrowRegion(*region)) return false;
    region->rects[region->count++] = r;
    return true;
}

bool LmRegionContains(const LmRegion* region, long x, long y)
{
    if (!region) return false;
    for (std::size_t i = 0; i < region->count; i++) {
        const RECT& r = region->rects[i];
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return true;
    }
    return false;
}
