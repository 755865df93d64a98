// Geometry of the image view, free of widgets so that it is tested on its own: the zoom steps and
// when they are allowed, the zoom that fits a room, the image centred in the view, the scroll
// size and the place kept across zooms, the mapping between
// view pixels and image pixels, fitting a child frame to its image, the rectangle an image is
// printed into, and the main window's saved placement.
#pragma once

#include "lmtypes.h"

namespace lumora {

inline constexpr float kMaxZoom = 16.0f;
inline constexpr float kMinZoom = 0.125f;

// The next zoom step up or down: 0.5, 0.75, 1, 1.5 and 2 step by their neighbours, every other
// factor doubles or halves. A factor already at the end of its range is returned unchanged.
float ZoomedIn(float zoom);
float ZoomedOut(float zoom);

// Whether Zoom In, Zoom Out and Normal Viewing may run; none of them in stretch mode.
bool CanZoomIn(float zoom, bool stretchMode);
bool CanZoomOut(float zoom, bool stretchMode);
bool CanZoomNormal(float zoom, bool stretchMode);

// The image's size on screen at a zoom factor, truncated (the view's scroll size).
SIZE ScaledSize(long width, long height, float zoom);

// The zoom factor at which an image fills a room of roomWidth x roomHeight view pixels without
// passing it, its proportions kept: the tighter axis decides, and the image touches the room's
// edges on that axis. At most kMaxZoom; 1 for an empty image or room.
float FitZoom(long imageWidth, long imageHeight, long roomWidth, long roomHeight);

// Where an image of scaledExtent starts on one axis to sit in the middle of clientExtent: half
// the room left over, or 0 when the image fills the axis or passes it.
long CentredOffset(long scaledExtent, long clientExtent);

// The scroll position on one axis after the scroll size changed from oldSize to newSize: the
// same fraction of the new size when the new size is larger than the client area, else 0.
long KeptScrollPosition(long newSize, long oldSize, long oldPosition, long clientSize);

// The scroll position on one axis that keeps the image point under the pointer in place when the
// zoom changes from oldZoom to newZoom: the pointer is at viewPosition in the view, which was
// scrolled to oldScroll. Never below 0.
long AnchoredScrollPosition(long viewPosition, long oldScroll, float oldZoom, float newZoom);

// Maps between view pixels (client coordinates) and image pixels counted from the top row.
// Zoomed, a view pixel shows image pixel (x + scroll) / zoom; stretched, the whole image fills
// the client area and the zoom factor and scroll position play no part.
struct ViewMapping {
    float zoom = 1.0f;
    bool stretch = false;
    long scrollX = 0;
    long scrollY = 0;
    long imageWidth = 0;
    long imageHeight = 0;
    long clientWidth = 0;
    long clientHeight = 0;

    // The image pixel under view pixel (x, y), each coordinate truncated toward zero.
    POINT ToImage(long x, long y) const;
    // The view pixel where image pixel (x, y) starts, truncated toward zero.
    POINT ToView(long x, long y) const;
};

// Space between a child frame's right or bottom edge and the main window's client edge.
inline constexpr long kFrameMargin = 12;
// Extra room around the image inside a child frame (the view's sunken border).
inline constexpr long kFrameSlack = 4;

// One axis of a child frame fitted to its image: the frame's outer extent that shows the scaled
// image plus the slack, without passing the edge of the area it lives in (areaExtent, with the
// frame at framePosition inside it) less the margin. border is the frame's outer extent minus
// its client extent.
long FittedFrameExtent(long scaledExtent, long areaExtent, long framePosition, long border);

// An image's size and resolution, and the printable page's size and resolution in printer pixels.
struct PrintedImage {
    long width = 0;
    long height = 0;
    long xdpi = 0;
    long ydpi = 0;
};
struct PrintPage {
    long width = 0;
    long height = 0;
    long xdpi = 0;
    long ydpi = 0;
};

// The margin, in printer pixels, at the top-left corner of the printed image and around it.
inline constexpr long kPrintMargin = 100;

// Where an image is printed, in printer pixels: kPrintMargin in from the top-left corner, at its
// physical size (image pixels x printer resolution / image resolution) when that fits inside the
// page less the margin on every side; otherwise scaled down, keeping its proportions, to the
// largest size that fits there, so that no part of the picture falls off the paper.
RECT PrintRectangle(const PrintedImage& image, const PrintPage& page);

// The main window's rectangle as it is saved: moved back so that its top-left corner lies at
// least 100 pixels inside the screen's right and bottom edges, keeping its size.
RECT ClampedPlacement(const RECT& window, long screenWidth, long screenHeight);
// Whether a saved rectangle is used at start-up: all four values non-zero and a positive size.
bool IsRestorablePlacement(const RECT& saved);

}  // namespace lumora
