// The metafile player's device context over cairo. Shapes are traced in logical coordinates under
// the logical-to-output transform and painted with an identity matrix, so pen widths are in output
// pixels as in the Windows drawing model. Drawing is not antialiased, as on a Windows screen: a
// filled rectangle covers exactly its pixels and a one-pixel pen exactly one row or column.
#include "formats/metafile_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "device/text_font.h"

namespace lm::metafile {

namespace {

// The low four bits of Pen::style hold the line style. Style 5 is the null pen: UsePen refuses it,
// so nothing is stroked.
constexpr DWORD kPenStyleMask = 0x0F;
constexpr DWORD kPenNull = 5;
// End-cap bits of Pen::style. UsePen reads them only for pens wider than one pixel. Zero, or any
// value other than square and flat, gives a round cap.
constexpr DWORD kPenEndCapMask = 0x0F00;
constexpr DWORD kPenEndCapSquare = 0x0100;
constexpr DWORD kPenEndCapFlat = 0x0200;
// Join bits of Pen::style, read only for pens wider than one pixel. Zero, or any value other than
// bevel and miter, gives a round join.
constexpr DWORD kPenJoinMask = 0xF000;
constexpr DWORD kPenJoinBevel = 0x1000;
constexpr DWORD kPenJoinMiter = 0x2000;

// Values of Brush::style. A style that matches none of these is painted with its pattern bitmap
// when it has one, and otherwise as a solid colour.
constexpr DWORD kBrushSolid = 0;
constexpr DWORD kBrushNull = 1;
constexpr DWORD kBrushHatched = 2;

// Curves whose box reaches farther than this from the raster (in output pixels) are not drawn:
// cairo would split them into millions of segments.
constexpr double kFarthestCurve = 1 << 20;

// SaveDC beyond this depth is ignored: a file cannot make the player hoard states.
constexpr std::size_t kMaxSavedStates = 1024;
// A hatch brush's tile: eight pixels as in the Windows drawing model.
constexpr int kHatchTile = 8;

double Red(COLORREF c) { return (c & 0xFF) / 255.0; }
double Green(COLORREF c) { return ((c >> 8) & 0xFF) / 255.0; }
double Blue(COLORREF c) { return ((c >> 16) & 0xFF) / 255.0; }

// cairo_matrix_t holds xx, yx, xy, yy, x0, y0 in that order. That order matches Transform's m11,
// m12, m21, m22, dx, dy under the row-vector convention of Transform::Apply.
cairo_matrix_t ToCairo(const Transform& t) { return {t.m11, t.m12, t.m21, t.m22, t.dx, t.dy}; }

// The elliptic angle of p on the ellipse inscribed in the box of centre c and radii r.
double AngleOn(Point c, Point r, Point p) { return std::atan2((p.y - c.y) / r.y, (p.x - c.x) / r.x); }

}  // namespace

// Owns the cairo path that EndPath copies. It frees the path when m_path is reset or replaced.
struct Canvas::SavedPath {
    cairo_path_t* path = nullptr;
    ~SavedPath()
    {
        if (path) cairo_path_destroy(path);
    }
};

// Row-vector composition: a point goes through this transform first and then through n. For
// example, a shift of dx 5 followed by a scale of 2 gives dx 10.
Transform Transform::Then(const Transform& n) const
{
    return {m11 * n.m11 + m12 * n.m21, m11 * n.m12 + m12 * n.m22, m21 * n.m11 + m22 * n.m21,
            m21 * n.m12 + m22 * n.m22, dx * n.m11 + dy * n.m21 + n.dx, dx * n.m12 + dy * n.m22 + n.dy};
}

// cairo_set_matrix puts the context into an error state when given a non-invertible matrix.
// Rejecting determinants of magnitude 1e-12 or less, and any non-finite entry, keeps such matrices
// away from Trace and from DrawBitmap.
bool Transform::IsUsable() const
{
    const double d = Determinant();
    return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) &&
           std::isfinite(dx) && std::isfinite(dy) && std::isfinite(d) && std::fabs(d) > 1e-12;
}

// Drawing starts with antialiasing off. The default font is Arial 12 units high; a negative
// lfHeight asks for the character height rather than the cell height. Every other setting starts
// from the defaults in DcState.
Canvas::Canvas(cairo_t* cr, const Transform& deviceToOutput, double pixelsPerMillimetre)
    : m_cr(cr), m_deviceToOutput(deviceToOutput), m_pixelsPerMillimetre(pixelsPerMillimetre)
{
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    m_dc.font.lfHeight = -12;
    std::strcpy(m_dc.font.lfFaceName, "Arial");
}

// Defined here because SavedPath is only a forward declaration in the header. unique_ptr needs the
// complete type where it is destroyed.
Canvas::~Canvas() = default;

// Each of the four corners is mapped on its own. A rotating or shearing transform therefore yields
// a true parallelogram and not the box around it.
std::vector<Point> Canvas::RectanglePolygon(const Transform& t, Point a, Point b)
{
    return {t.Apply(a), t.Apply({b.x, a.y}), t.Apply(b), t.Apply({a.x, b.y})};
}

// Each polygon becomes one closed sub-path in whatever matrix cr currently holds. Empty polygons
// are skipped, so no stray move_to is left behind.
void Canvas::TracePolygons(cairo_t* cr, const Polygons& polygons)
{
    for (const auto& polygon : polygons) {
        if (polygon.empty()) continue;
        cairo_move_to(cr, polygon[0].x, polygon[0].y);
        for (std::size_t i = 1; i < polygon.size(); i++) cairo_line_to(cr, polygon[i].x, polygon[i].y);
        cairo_close_path(cr);
    }
}

// ---- Mapping ------------------------------------------------------------------------------------

void Canvas::SetMapMode(int mode)
{
    // Modes outside 1..8 are ignored. This way PageToDevice's switch only ever meets 7 or 8 in its
    // default branch.
    if (mode >= 1 && mode <= 8) m_dc.mapMode = mode;
}

void Canvas::SetWindowExt(Point extent)
{
    // A zero extent is refused because PageToDevice divides by windowExt in modes 7 and 8.
    if (extent.x != 0 && extent.y != 0) m_dc.windowExt = extent;
}

void Canvas::SetViewportOrg(Point origin)
{
    // Once LockViewport has been called, the player's own viewport wins over any later record.
    if (!m_viewportLocked) m_dc.viewportOrg = origin;
}

void Canvas::SetViewportExt(Point extent)
{
    // Zero extents are refused for the same reason as the window extent: they would make the
    // isotropic scale zero.
    if (!m_viewportLocked && extent.x != 0 && extent.y != 0) m_dc.viewportExt = extent;
}

void Canvas::OffsetViewportOrg(Point by)
{
    // This goes through SetViewportOrg, so a locked viewport ignores offsets as well.
    SetViewportOrg({m_dc.viewportOrg.x + by.x, m_dc.viewportOrg.y + by.y});
}

void Canvas::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom)
{
    // The result passes through SetWindowExt. For example, an extent of 100 scaled by 1/2 becomes
    // 50, while a zero numerator produces a zero extent, which is dropped.
    if (xDenom != 0 && yDenom != 0) SetWindowExt({m_dc.windowExt.x * xNum / xDenom, m_dc.windowExt.y * yNum / yDenom});
}

void Canvas::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom)
{
    if (xDenom != 0 && yDenom != 0)
        SetViewportExt({m_dc.viewportExt.x * xNum / xDenom, m_dc.viewportExt.y * yNum / yDenom});
}

// Mode 2 puts `by` before the current world transform and mode 3 puts it after. Any other mode
// leaves the world transform as it is.
void Canvas::ModifyWorldTransform(const Transform& by, DWORD mode)
{
    if (mode == 1) m_dc.world = Transform{};
    else if (mode == 2) m_dc.world = by.Then(m_dc.world);
    else if (mode == 3) m_dc.world = m_dc.world.Then(by);
    else if (mode == 4) m_dc.world = by;
}

// Maps page coordinates (after the world transform) to device units. The metric modes turn one
// logical unit into device pixels through the reference resolution. For example, at 4 pixels per
// millimetre MM_LOMETRIC (0.1 mm) gives 0.4, and MM_LOENGLISH (0.01 inch, 0.254 mm) gives about
// 1.02.
Transform Canvas::PageToDevice() const
{
    double sx = 1;
    double sy = 1;
    switch (m_dc.mapMode) {
    case 1:  // MM_TEXT
        // One logical unit is one device unit, whatever the extents are. Only the two origins
        // shift the drawing.
        return {1, 0, 0, 1, m_dc.viewportOrg.x - m_dc.windowOrg.x, m_dc.viewportOrg.y - m_dc.windowOrg.y};
    case 2: sx = m_pixelsPerMillimetre / 10; break;  // MM_LOMETRIC
    case 3: sx = m_pixelsPerMillimetre / 100; break;  // MM_HIMETRIC
    case 4: sx = m_pixelsPerMillimetre * 0.254; break;  // MM_LOENGLISH
    case 5: sx = m_pixelsPerMillimetre * 0.0254; break;  // MM_HIENGLISH
    case 6: sx = m_pixelsPerMillimetre * 25.4 / 1440; break;  // MM_TWIPS
    default: {  // MM_ISOTROPIC, MM_ANISOTROPIC
        sx = m_dc.viewportExt.x / m_dc.windowExt.x;
        sy = m_dc.viewportExt.y / m_dc.windowExt.y;
        // Isotropic mode keeps the smaller magnitude on both axes and the sign of each. A viewport
        // of 200 by 100 over a window of 100 by 100 gives sx 2 and sy 1, which both become 1.
        if (m_dc.mapMode == 7) {
            const double s = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        // Device = viewportOrg + (logical − windowOrg) × scale, so the window origin lands exactly
        // on the viewport origin.
        return {sx, 0, 0, sy, m_dc.viewportOrg.x - m_dc.windowOrg.x * sx, m_dc.viewportOrg.y - m_dc.windowOrg.y * sy};
    }
    }
    // The metric modes: y grows upwards.
    sy = -sx;
    return {sx, 0, 0, sy, m_dc.viewportOrg.x - m_dc.windowOrg.x * sx, m_dc.viewportOrg.y - m_dc.windowOrg.y * sy};
}

// All four corners of the box are tested. Writing the test as a negated "less than" also rejects
// NaN coordinates, because every comparison with NaN is false.
bool Canvas::WithinReach(Point a, Point b) const
{
    const Transform t = LogicalToOutput();
    for (const Point& p : {t.Apply(a), t.Apply(b), t.Apply({a.x, b.y}), t.Apply({b.x, a.y})})
        if (!(std::fabs(p.x) < kFarthestCurve && std::fabs(p.y) < kFarthestCurve)) return false;
    return true;
}

// The world transform applies first, then the mapping mode, then the player's device-to-output
// transform.
Transform Canvas::LogicalToOutput() const { return m_dc.world.Then(PageToDevice()).Then(m_deviceToOutput); }

// ---- Settings and objects -----------------------------------------------------------------------

void Canvas::SaveDC()
{
    // A SaveDC beyond the limit stores nothing. RestoreDC counts only the states that were
    // actually stored.
    if (m_saved.size() < kMaxSavedStates) m_saved.push_back(m_dc);
}

void Canvas::RestoreDC(long which)
{
    const long depth = static_cast<long>(m_saved.size());
    // A positive `which` is a 1-based index and a negative one counts back from the top. With
    // three saved states, −1 gives index 2 and 1 gives index 0; 0, or anything out of range, is
    // ignored. The restored state is popped, together with every state saved after it.
    const long target = which < 0 ? depth + which : which - 1;
    if (target < 0 || target >= depth) return;
    m_dc = std::move(m_saved[static_cast<std::size_t>(target)]);
    m_saved.resize(static_cast<std::size_t>(target));
    // The restored state may hold a different clip list, so the cairo clip is rebuilt before the
    // next drawing.
    m_clipDirty = true;
}

void Canvas::Select(const GdiObject& object)
{
    // A selected region replaces the clip (RGN_COPY) in logical units. A monostate selects
    // nothing.
    if (const Pen* pen = std::get_if<Pen>(&object)) m_dc.pen = *pen;
    else if (const Brush* brush = std::get_if<Brush>(&object)) m_dc.brush = *brush;
    else if (const LOGFONT* font = std::get_if<LOGFONT>(&object)) m_dc.font = *font;
    else if (const Region* region = std::get_if<Region>(&object)) SelectClipRegion(region, 5, false);
}

void Canvas::SelectStock(DWORD index)
{
    // Indices 0–4 are solid brushes from white to black, 5 is the null brush, 6 and 7 are white
    // and black one-pixel pens, and 8 is the null pen. The fonts among 10–17 reset to a 12-unit
    // font. Indices 10, 11 and 16 get Courier New and the others Arial. All remaining indices are
    // ignored.
    static constexpr COLORREF kBrushGreys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    if (index < 5) {
        m_dc.brush = {kBrushSolid, kBrushGreys[index], 0, nullptr};
    } else if (index == 5) {
        m_dc.brush = {kBrushNull, 0, 0, nullptr};
    } else if (index == 6 || index == 7) {
        m_dc.pen = {0, 0, index == 6 ? 0xFFFFFFu : 0u, false};
    } else if (index == 8) {
        m_dc.pen = {kPenNull, 0, 0, false};
    } else if (index >= 10 && index <= 17 && index != 15) {
        m_dc.font = LOGFONT{};
        m_dc.font.lfHeight = -12;
        std::strcpy(m_dc.font.lfFaceName, index == 10 || index == 11 || index == 16 ? "Courier New" : "Arial");
    }
}

// ---- Painting -----------------------------------------------------------------------------------

void Canvas::UseColour(COLORREF colour) { cairo_set_source_rgb(m_cr, Red(colour), Green(colour), Blue(colour)); }

// The raster operations of pens and brushes as cairo operators. XOR, AND and OR of colours have
// no exact cairo counterpart; difference, multiply and lighten give the same result on black and
// white, which is where metafiles use them (rubber bands, masks).
void Canvas::UseOperator(int rop2)
{
    // The default operator, SOURCE, replaces the destination, as R2_COPYPEN does. The black and
    // white modes override the colour the caller has just set. R2_NOT paints white with
    // DIFFERENCE, which gives 1 − d in every channel, so the destination is inverted. Any mode not
    // listed draws as a plain copy.
    cairo_operator_t op = CAIRO_OPERATOR_SOURCE;
    switch (rop2) {
    case 1: UseColour(0); break;  // R2_BLACK
    case 16: UseColour(0xFFFFFF); break;  // R2_WHITE
    case 6:  // R2_NOT
        UseColour(0xFFFFFF);
        op = CAIRO_OPERATOR_DIFFERENCE;
        break;
    case 7: op = CAIRO_OPERATOR_DIFFERENCE; break;  // R2_XORPEN
    case 9: op = CAIRO_OPERATOR_MULTIPLY; break;  // R2_MASKPEN
    case 15: op = CAIRO_OPERATOR_LIGHTEN; break;  // R2_MERGEPEN
    default: break;
    }
    cairo_set_operator(m_cr, op);
}

double Canvas::PenWidthInPixels() const
{
    // Widths are logical units, scaled with the drawing; 0 and cosmetic pens are one pixel.
    if (m_dc.pen.width <= 0 || m_dc.pen.cosmetic) return 1;
    const Transform t = LogicalToOutput();
    // The square root of |determinant| is the mean linear scale of the mapping. A pen 3 units wide
    // under a 2×2 scale has determinant 4 and becomes 6 pixels. A 2 by 0.5 scale has determinant 1
    // and keeps the width at 3.
    const double width = m_dc.pen.width * std::sqrt(std::fabs(t.Determinant()));
    return std::isfinite(width) ? std::clamp(width, 1.0, 1e5) : 1.0;
}

bool Canvas::UsePen()
{
    const DWORD style = m_dc.pen.style & kPenStyleMask;
    // Returning false tells callers to skip the stroke, so a null pen or R2_NOP leaves the raster
    // untouched.
    if (style == kPenNull || m_dc.rop2 == 11) return false;  // R2_NOP
    const double width = PenWidthInPixels();
    cairo_set_line_width(m_cr, width);
    // A pen that ends up one pixel wide draws like a cosmetic pen: butt caps, miter joins, and
    // dashes measured in pixels. For example, PS_DASH is 18 and 6 pixels at width 1, but 72 and 24
    // pixels at width 4.
    const bool geometric = width > 1;
    const DWORD cap = m_dc.pen.style & kPenEndCapMask;
    cairo_set_line_cap(m_cr, !geometric || cap == kPenEndCapFlat ? CAIRO_LINE_CAP_BUTT
                             : cap == kPenEndCapSquare           ? CAIRO_LINE_CAP_SQUARE
                                                                 : CAIRO_LINE_CAP_ROUND);
    const DWORD join = m_dc.pen.style & kPenJoinMask;
    cairo_set_line_join(m_cr, !geometric || join == kPenJoinMiter ? CAIRO_LINE_JOIN_MITER
                              : join == kPenJoinBevel             ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(m_cr, std::max(1.0, m_dc.miterLimit));
    // Dashes of PS_DASH, PS_DOT, PS_DASHDOT and PS_DASHDOTDOT, in pen widths.
    static constexpr double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                            kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    const std::span<const double> pattern = style == 1 ? std::span<const double>(kDash)
                                            : style == 2 ? std::span<const double>(kDot)
                                            : style == 3 ? std::span<const double>(kDashDot)
                                            : style == 4 ? std::span<const double>(kDashDotDot)
                                                         : std::span<const double>();
    std::vector<double> dashes;
    for (double d : pattern) dashes.push_back(d * (geometric ? width : 1));
    // Solid and unknown styles pass an empty pattern, and a count of 0 turns dashing off. Without
    // that, the dashes of the previous pen would persist on the context.
    cairo_set_dash(m_cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    // The colour is set before the operator because UseOperator may replace it for the black,
    // white and invert modes.
    UseColour(m_dc.pen.colour);
    UseOperator(m_dc.rop2);
    return true;
}

bool Canvas::UseBrush(const Brush& brush)
{
    if (brush.style == kBrushNull || m_dc.rop2 == 11) return false;
    // The surface wraps the bitmap's own pixel words with a stride of four bytes per pixel. The
    // source is set while the matrix is identity, because Trace resets it after every shape. The
    // tile therefore repeats in output pixels from the raster's origin. cairo keeps its own
    // references, so the pattern and surface can be released at once.
    if (brush.pattern && brush.pattern->width > 0) {
        const Bitmap& b = *brush.pattern;
        cairo_surface_t* tile = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(b.pixels.data())), CAIRO_FORMAT_ARGB32, b.width,
            b.height, b.width * 4);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_set_source(m_cr, pattern);
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(tile);
    } else if (brush.style == kBrushHatched) {
        // A fresh 8×8 tile starts transparent. Only the opaque background mode paints the gaps; in
        // transparent mode the destination shows through between the lines.
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kHatchTile, kHatchTile);
        cairo_t* t = cairo_create(tile);
        cairo_set_antialias(t, CAIRO_ANTIALIAS_NONE);
        if (m_dc.backgroundMode == kOpaqueBackground) {
            cairo_set_source_rgb(t, Red(m_dc.backgroundColour), Green(m_dc.backgroundColour), Blue(m_dc.backgroundColour));
            cairo_paint(t);
        }
        cairo_set_source_rgb(t, Red(brush.colour), Green(brush.colour), Blue(brush.colour));
        const DWORD h = brush.hatch;
        // Each step adds one pixel to every line the hatch needs, so each line crosses the whole
        // tile and meets its copy in the next tile. Hatch values above 5 leave only the
        // background.
        for (int i = 0; i < kHatchTile; i++) {
            if (h == 0 || h == 4) cairo_rectangle(t, i, kHatchTile / 2, 1, 1);  // HS_HORIZONTAL, HS_CROSS
            if (h == 1 || h == 4) cairo_rectangle(t, kHatchTile / 2, i, 1, 1);  // HS_VERTICAL
            if (h == 2 || h == 5) cairo_rectangle(t, i, i, 1, 1);  // HS_FDIAGONAL
            if (h == 3 || h == 5) cairo_rectangle(t, kHatchTile - 1 - i, i, 1, 1);  // HS_BDIAGONAL
        }
        cairo_fill(t);
        cairo_destroy(t);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_set_source(m_cr, pattern);
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(tile);
    } else {
        // Solid brushes, and any other style without a usable pattern, paint their colour.
        UseColour(brush.colour);
    }
    // The operator comes last, so that R2_BLACK, R2_WHITE and R2_NOT can override the brush
    // colour.
    UseOperator(m_dc.rop2);
    return true;
}

// cairo can only narrow a clip, so the whole list is rebuilt from scratch and intersected item by
// item. This happens only when some change has marked it dirty. The polygons are already in output
// pixels, so the matrix must be identity here.
void Canvas::ApplyClip()
{
    if (!m_clipDirty) return;
    m_clipDirty = false;
    cairo_identity_matrix(m_cr);
    cairo_reset_clip(m_cr);
    for (const ClipItem& item : m_dc.clip) {
        cairo_new_path(m_cr);
        if (item.exclude) {
            // Everything outside the polygons: a frame far beyond the raster, even-odd.
            cairo_rectangle(m_cr, -1e6, -1e6, 3e6, 3e6);
        }
        TracePolygons(m_cr, item.polygons);
        // Inside the frame, the even-odd rule leaves the polygons as holes, so an excluding item
        // keeps everything outside them.
        cairo_set_fill_rule(m_cr, item.exclude || item.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(m_cr);
    }
    cairo_new_path(m_cr);
}

// The transform becomes cairo's matrix only while build adds to the path, so build can use logical
// coordinates. cairo reads the line width through the matrix in force at stroke time. Going back
// to identity therefore keeps widths and hatch tiles in output pixels. An unusable transform
// traces nothing and returns false, and the caller then skips the fill or stroke.
bool Canvas::Trace(const Transform& transform, auto&& build)
{
    if (!transform.IsUsable()) return false;
    const cairo_matrix_t matrix = ToCairo(transform);
    cairo_set_matrix(m_cr, &matrix);
    build(m_cr);
    cairo_identity_matrix(m_cr);
    return true;
}

template <class Build>
void Canvas::Draw(Build&& build, ShapeFill fill)
{
    const Transform t = LogicalToOutput();
    // Inside a path bracket the shape only adds to cairo's current path. There is no clip, no
    // brush and no pen, and EndPath later copies the path.
    if (m_inPath) {
        Trace(t, build);
        return;
    }
    ApplyClip();
    // The fill comes before the stroke so the outline lies on top. Fill mode 2 (WINDING) uses the
    // nonzero rule; every other value uses the even-odd rule.
    if (fill == ShapeFill::Filled && UseBrush(m_dc.brush)) {
        cairo_new_path(m_cr);
        if (Trace(t, build)) {
            cairo_set_fill_rule(m_cr, m_dc.fillMode == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(m_cr);
        }
    }
    if (UsePen()) {
        cairo_new_path(m_cr);
        // A line of odd width lies on pixel centres, so that it covers whole pixels.
        const double offset = std::fmod(std::lround(PenWidthInPixels()), 2.0) == 1 ? 0.5 : 0;
        if (Trace(t.Then(Transform{1, 0, 0, 1, offset, offset}), build)) cairo_stroke(m_cr);
    }
    // The path is cleared so that nothing traced here carries into the next shape.
    cairo_new_path(m_cr);
}

// ---- Drawing ------------------------------------------------------------------------------------

void Canvas::MoveTo(Point p)
{
    m_dc.position = p;
    // Outside a path only the current position moves. Inside one, the move starts a new figure.
    if (m_inPath) Trace(LogicalToOutput(), [&](cairo_t* cr) { cairo_move_to(cr, p.x, p.y); });
}

void Canvas::LineTo(Point p)
{
    // A single point drawn from the current position, which then moves to that point.
    PolylineTo(std::span<const Point>(&p, 1));
}

void Canvas::Polyline(std::span<const Point> points)
{
    // A single point makes no segment, so it draws nothing and, unlike PolylineTo, leaves the
    // position alone.
    if (points.size() < 2) return;
    const std::span<const Point> lines[] = {points};
    PolyPolyline(lines);
}

void Canvas::PolyPolyline(std::span<const std::span<const Point>> lines)
{
    Draw(
        [&](cairo_t* cr) {
            for (const auto& line : lines) {
                // Each line is its own open sub-path. The outline fill means the brush is never
                // used.
                if (line.empty()) continue;
                cairo_move_to(cr, line[0].x, line[0].y);
                for (const Point& p : line.subspan(1)) cairo_line_to(cr, p.x, p.y);
            }
        },
        ShapeFill::Outline);
}

void Canvas::PolylineTo(std::span<const Point> points)
{
    if (points.empty()) return;
    // Outside a path, the line always starts at the current position. Inside one, it continues the
    // open figure if cairo has a current point. The position moves to the last point even when a
    // null pen draws nothing.
    const Point start = m_dc.position;
    Draw(
        [&](cairo_t* cr) {
            if (!m_inPath || !cairo_has_current_point(cr)) cairo_move_to(cr, start.x, start.y);
            for (const Point& p : points) cairo_line_to(cr, p.x, p.y);
        },
        ShapeFill::Outline);
    m_dc.position = points.back();
}

void Canvas::Polygon(std::span<const Point> points)
{
    // Polygons are neither checked for a minimum size nor closed by the caller; each one is closed
    // while it is traced.
    const std::span<const Point> polygons[] = {points};
    PolyPolygon(polygons);
}

void Canvas::PolyPolygon(std::span<const std::span<const Point>> polygons)
{
    Draw(
        [&](cairo_t* cr) {
            for (const auto& polygon : polygons) {
                if (polygon.empty()) continue;
                cairo_move_to(cr, polygon[0].x, polygon[0].y);
                for (const Point& p : polygon.subspan(1)) cairo_line_to(cr, p.x, p.y);
                cairo_close_path(cr);
            }
        },
        ShapeFill::Filled);
}

void Canvas::PolyBezier(std::span<const Point> points)
{
    // At least a start point and one curve's three points are needed.
    if (points.size() < 4) return;
    m_dc.position = points[0];
    PolyBezierTo(points.subspan(1));
}

void Canvas::PolyBezierTo(std::span<const Point> points)
{
    // Points beyond a multiple of three are ignored. With 7 points there are 2 curves: index 5
    // becomes the new position and index 6 is unused.
    const std::size_t curves = points.size() / 3;
    if (curves == 0) return;
    const Point start = m_dc.position;
    Draw(
        [&](cairo_t* cr) {
            if (!m_inPath || !cairo_has_current_point(cr)) cairo_move_to(cr, start.x, start.y);
            for (std::size_t i = 0; i < curves; i++) {
                const Point* c = &points[3 * i];
                cairo_curve_to(cr, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y);
            }
        },
        ShapeFill::Outline);
    m_dc.position = points[3 * curves - 1];
}

void Canvas::Rectangle(Point a, Point b)
{
    // The corners may come in any order, because cairo_rectangle accepts negative sizes.
    Draw([&](cairo_t* cr) { cairo_rectangle(cr, a.x, a.y, b.x - a.x, b.y - a.y); }, ShapeFill::Filled);
}

void Canvas::RoundRect(Point a, Point b, Point corner)
{
    // The corner size gives the diameters of the corner ellipse. They are halved and capped at
    // half the box. A 100 by 40 box with a 60 by 60 corner gives radii 30 and 20.
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    const double rx = std::min(std::fabs(corner.x) / 2, (right - left) / 2);
    const double ry = std::min(std::fabs(corner.y) / 2, (bottom - top) / 2);
    if (!WithinReach(a, b)) return;
    // With no rounding left, the shape is a plain rectangle.
    if (rx <= 0 || ry <= 0) {
        Rectangle(a, b);
        return;
    }
    Draw(
        [&](cairo_t* cr) {
            // Each quarter of a unit circle is scaled to the corner radii; cairo_save and
            // cairo_restore undo the scale but keep the path. The arcs go top-right, bottom-right,
            // bottom-left, then top-left, and cairo joins each one to the last with the straight
            // sides.
            const auto corner_arc = [&](double cx, double cy, double from) {
                cairo_save(cr);
                cairo_translate(cr, cx, cy);
                cairo_scale(cr, rx, ry);
                cairo_arc(cr, 0, 0, 1, from, from + std::numbers::pi / 2);
                cairo_restore(cr);
            };
            cairo_new_sub_path(cr);
            corner_arc(right - rx, top + ry, -std::numbers::pi / 2);
            corner_arc(right - rx, bottom - ry, 0);
            corner_arc(left + rx, bottom - ry, std::numbers::pi / 2);
            corner_arc(left + rx, top + ry, std::numbers::pi);
            cairo_close_path(cr);
        },
        ShapeFill::Filled);
}

void Canvas::Ellipse(Point a, Point b)
{
    // A box of zero width or height draws nothing.
    const Point c{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const Point r{std::fabs(b.x - a.x) / 2, std::fabs(b.y - a.y) / 2};
    if (r.x <= 0 || r.y <= 0 || !WithinReach(a, b)) return;
    Draw(
        [&](cairo_t* cr) {
            cairo_save(cr);
            cairo_translate(cr, c.x, c.y);
            cairo_scale(cr, r.x, r.y);
            // A new sub-path keeps cairo from drawing a line from an earlier point to the ellipse
            // when inside a path bracket.
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_close_path(cr);
            cairo_restore(cr);
        },
        ShapeFill::Filled);
}

void Canvas::ArcShape(ArcKind kind, Point a, Point b, Point start, Point end)
{
    const Point c{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const Point r{std::fabs(b.x - a.x) / 2, std::fabs(b.y - a.y) / 2};
    if (r.x <= 0 || r.y <= 0 || !WithinReach(a, b)) return;
    // The start and end points only give directions from the centre. AngleOn measures them on the
    // unit circle that the scaled arc is drawn on.
    const double from = AngleOn(c, r, start);
    const double to = AngleOn(c, r, end);
    // Arcs run counterclockwise as seen on the output, unless the arc direction says otherwise.
    const bool flipped = LogicalToOutput().Determinant() < 0;
    // cairo_arc runs clockwise on a y-down raster. With no mirroring and the default direction,
    // negative is true and the arc runs counterclockwise. A mirroring mapping, such as a metric
    // mode with y growing upwards, flips the choice.
    const bool negative = m_dc.clockwise == flipped;
    Draw(
        [&](cairo_t* cr) {
            cairo_save(cr);
            cairo_translate(cr, c.x, c.y);
            cairo_scale(cr, r.x, r.y);
            // A pie starts at the centre and is closed back to it. A chord's closing line joins
            // the arc's two ends. A plain arc stays open and is never filled.
            if (kind == ArcKind::Pie) cairo_move_to(cr, 0, 0);
            else cairo_new_sub_path(cr);
            if (negative) cairo_arc_negative(cr, 0, 0, 1, from, to);
            else cairo_arc(cr, 0, 0, 1, from, to);
            if (kind != ArcKind::Arc) cairo_close_path(cr);
            cairo_restore(cr);
        },
        kind == ArcKind::Arc ? ShapeFill::Outline : ShapeFill::Filled);
}

void Canvas::SetPixel(Point p, COLORREF colour)
{
    // SetPixel does nothing inside a path. Otherwise it fills the one output pixel containing the
    // mapped point with SOURCE, whatever the ROP2 mode.
    if (m_inPath) return;
    const Transform t = LogicalToOutput();
    const Point o = t.Apply(p);
    if (!std::isfinite(o.x) || !std::isfinite(o.y)) return;
    ApplyClip();
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    UseColour(colour);
    cairo_rectangle(m_cr, std::floor(o.x), std::floor(o.y), 1, 1);
    cairo_fill(m_cr);
}

void Canvas::FillRegion(const Region& region, const Brush& brush, bool deviceUnits)
{
    if (m_inPath) return;
    // Device units skip the world transform and mapping mode. The nonzero rule keeps overlapping
    // rectangles covered, where even-odd would cut holes where they overlap.
    const Transform t = deviceUnits ? m_deviceToOutput : LogicalToOutput();
    if (!t.IsUsable() || !UseBrush(brush)) return;
    ApplyClip();
    Polygons polygons;
    for (const RECT& r : region.rects)
        polygons.push_back(RectanglePolygon(t, {double(r.left), double(r.top)}, {double(r.right), double(r.bottom)}));
    cairo_new_path(m_cr);
    TracePolygons(m_cr, polygons);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(m_cr);
}

// ---- Bitmaps ------------------------------------------------------------------------------------

void Canvas::DrawBitmap(const Bitmap& bitmap, Point dest, Point destSize, Point source, Point sourceSize,
                        double alpha, int cairoOperator)
{
    // A zero source size would divide by zero below.
    if (bitmap.width <= 0 || bitmap.height <= 0 || sourceSize.x == 0 || sourceSize.y == 0) return;
    const Transform t = LogicalToOutput();
    // `place` maps bitmap pixels to logical units and then to output. With source (10,0) of size
    // 20 and dest (100,100) of size 40, the scale is 2 and dx is 100 − 20 = 80. Bitmap x 10 lands
    // on 100 and x 30 on 140. A negative destination size mirrors the bitmap.
    const Transform place = Transform{destSize.x / sourceSize.x, 0, 0, destSize.y / sourceSize.y,
                                      dest.x - source.x * destSize.x / sourceSize.x,
                                      dest.y - source.y * destSize.y / sourceSize.y}
                                .Then(t);
    if (!place.IsUsable() || !t.IsUsable()) return;
    ApplyClip();
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.pixels.data())), CAIRO_FORMAT_ARGB32,
        bitmap.width, bitmap.height, bitmap.width * 4);
    // Only the source rectangle is painted, into the destination rectangle.
    cairo_new_path(m_cr);
    // The destination rectangle is added to the clip for this paint only. m_clipDirty is set at
    // the end so the next drawing rebuilds the clip without it.
    Trace(t, [&](cairo_t* cr) { cairo_rectangle(cr, dest.x, dest.y, destSize.x, destSize.y); });
    const cairo_matrix_t matrix = ToCairo(place);
    cairo_set_matrix(m_cr, &matrix);
    // The source is set under `place`, so the pattern is laid out in bitmap pixels. PAD repeats
    // the edge pixels, so smoothing at the edges does not fade into transparency. Stretch mode 4
    // smooths; every other mode takes the nearest pixel.
    cairo_set_source_surface(m_cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(m_cr), m_dc.stretchMode == 4 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
    cairo_identity_matrix(m_cr);
    cairo_set_operator(m_cr, static_cast<cairo_operator_t>(cairoOperator));
    cairo_clip(m_cr);
    cairo_paint_with_alpha(m_cr, alpha);
    cairo_surface_destroy(surface);
    m_clipDirty = true;
}

void Canvas::Blit(const Bitmap* bitmap, Point dest, Point destSize, Point source, Point sourceSize, DWORD rop)
{
    if (m_inPath) return;
    // The ternary raster code is the third byte of the DWORD: 0x00CC0020 gives 0xCC.
    const DWORD code = (rop >> 16) & 0xFF;
    if (code == 0xAA) return;  // the destination unchanged
    // Bit index P·4 + S·2 + D holds the result for pattern, source and destination bits. Shifting
    // by 2 lines up the S=1 entries with the S=0 ones. Equal halves mean the source never matters.
    // For example, 0xF0 gives 0x30 on both sides, but 0xCC gives 0x33 against 0x00.
    const bool usesSource = ((code >> 2) & 0x33) != (code & 0x33);
    if (bitmap && usesSource) {
        // Any other code that uses a source copies it. A code that uses a source but comes with no
        // bitmap falls through to the pattern path below.
        const int op = code == 0x88 ? CAIRO_OPERATOR_MULTIPLY     // SRCAND
                       : code == 0xEE ? CAIRO_OPERATOR_LIGHTEN    // SRCPAINT
                       : code == 0x66 ? CAIRO_OPERATOR_DIFFERENCE  // SRCINVERT
                                      : CAIRO_OPERATOR_SOURCE;
        DrawBitmap(*bitmap, dest, destSize, source, sourceSize, 1.0, op);
        return;
    }
    // Raster operations without a source: black, white, the pattern, or inverting.
    const int savedRop = m_dc.rop2;
    // 0x00 paints black, 0xFF white, 0x55 inverts and 0x5A XORs with the brush. Any other code
    // copies the brush. The rectangle is filled with the current brush and no pen, so a null brush
    // paints nothing. The pen and ROP2 are restored afterwards.
    m_dc.rop2 = code == 0x00 ? 1 : code == 0xFF ? 16 : code == 0x55 ? 6 : code == 0x5A ? 7 : 13;
    const Pen savedPen = m_dc.pen;
    m_dc.pen.style = kPenNull;
    Rectangle(dest, {dest.x + destSize.x, dest.y + destSize.y});
    m_dc.pen = savedPen;
    m_dc.rop2 = savedRop;
}

void Canvas::AlphaBlit(const Bitmap& bitmap, Point dest, Point destSize, Point source, Point sourceSize, BYTE alpha,
                       bool perPixel)
{
    if (m_inPath) return;
    if (perPixel || !bitmap.hasAlpha) {
        DrawBitmap(bitmap, dest, destSize, source, sourceSize, alpha / 255.0, CAIRO_OPERATOR_OVER);
        return;
    }
    // Without AC_SRC_ALPHA the bitmap's fourth byte is not alpha.
    Bitmap opaque = bitmap;
    // The copy forces every fourth byte to 0xFF, so only the constant alpha applies.
    for (uint32_t& p : opaque.pixels) p |= 0xFF000000u;
    DrawBitmap(opaque, dest, destSize, source, sourceSize, alpha / 255.0, CAIRO_OPERATOR_OVER);
}

// ---- Clipping -----------------------------------------------------------------------------------

void Canvas::AddClip(ClipItem item, int mode)
{
    // Every item is intersected in ApplyClip, so RGN_AND and any unknown mode simply append.
    // RGN_DIFF appends the region as an exclusion.
    if (mode == 5) m_dc.clip.clear();  // RGN_COPY
    if (mode == 4) item.exclude = !item.exclude;  // RGN_DIFF
    // RGN_OR and RGN_XOR would widen the clip, which cairo cannot; the new region then replaces it.
    if (mode == 2 || mode == 3) m_dc.clip.clear();
    m_dc.clip.push_back(std::move(item));
    m_clipDirty = true;
}

void Canvas::IntersectClip(Point a, Point b)
{
    const Transform t = LogicalToOutput();
    // The rectangle is converted to output pixels at once. Later mapping changes do not move it.
    if (t.IsUsable()) AddClip({{RectanglePolygon(t, a, b)}, false, false}, 1);
}

void Canvas::ExcludeClip(Point a, Point b)
{
    const Transform t = LogicalToOutput();
    if (t.IsUsable()) AddClip({{RectanglePolygon(t, a, b)}, true, false}, 1);
}

void Canvas::SelectClipRegion(const Region* region, int mode, bool deviceUnits)
{
    // A null region with a mode other than RGN_COPY changes nothing.
    if (!region) {
        if (mode == 5) {
            m_dc.clip.clear();
            m_clipDirty = true;
        }
        return;
    }
    const Transform t = deviceUnits ? m_deviceToOutput : LogicalToOutput();
    if (!t.IsUsable()) return;
    ClipItem item;
    // All rectangles share one item under the nonzero rule, so overlapping rectangles do not
    // cancel each other.
    for (const RECT& r : region->rects)
        item.polygons.push_back(RectanglePolygon(t, {double(r.left), double(r.top)}, {double(r.right), double(r.bottom)}));
    AddClip(std::move(item), mode);
}

void Canvas::OffsetClip(Point by)
{
    // A logical offset moves the stored pixel polygons by t(by) − t(0). With a scale of 2 and a
    // shift of 5, an offset of 3 gives 11 − 5 = 6 pixels.
    const Transform t = LogicalToOutput();
    if (!t.IsUsable()) return;
    const Point o = t.Apply({0, 0});
    const Point d = t.Apply(by);
    for (ClipItem& item : m_dc.clip)
        for (auto& polygon : item.polygons)
            for (Point& p : polygon) p = {p.x + d.x - o.x, p.y + d.y - o.y};
    m_clipDirty = true;
}

// ---- Paths --------------------------------------------------------------------------------------

void Canvas::BeginPath()
{
    // Any finished path that has not been used is discarded, together with whatever cairo's
    // current path held.
    m_inPath = true;
    m_path.reset();
    cairo_new_path(m_cr);
}

void Canvas::EndPath()
{
    if (!m_inPath) return;
    m_inPath = false;
    m_path = std::make_unique<SavedPath>();
    // Trace leaves the matrix at identity, so the copied coordinates are output pixels. FillPath
    // and the others append them as they are.
    m_path->path = cairo_copy_path(m_cr);
    cairo_new_path(m_cr);
}

void Canvas::AbortPath()
{
    m_inPath = false;
    m_path.reset();
    cairo_new_path(m_cr);
}

void Canvas::CloseFigure()
{
    // The figure is closed only inside a path bracket; elsewhere this does nothing.
    if (m_inPath) cairo_close_path(m_cr);
}

void Canvas::FillPath()
{
    // A finished path and a closed bracket are required. The path is used up afterwards, even when
    // a null brush paints nothing.
    if (!m_path || m_inPath) return;
    ApplyClip();
    cairo_new_path(m_cr);
    cairo_append_path(m_cr, m_path->path);
    if (UseBrush(m_dc.brush)) {
        cairo_set_fill_rule(m_cr, m_dc.fillMode == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(m_cr);
    }
    cairo_new_path(m_cr);
    m_path.reset();
}

void Canvas::StrokePath()
{
    if (!m_path || m_inPath) return;
    ApplyClip();
    cairo_new_path(m_cr);
    cairo_append_path(m_cr, m_path->path);
    if (UsePen()) cairo_stroke(m_cr);
    cairo_new_path(m_cr);
    m_path.reset();
}

void Canvas::StrokeAndFillPath()
{
    if (!m_path || m_inPath) return;
    ApplyClip();
    cairo_new_path(m_cr);
    cairo_append_path(m_cr, m_path->path);
    if (UseBrush(m_dc.brush)) {
        cairo_set_fill_rule(m_cr, m_dc.fillMode == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        // Preserving the filled path lets the pen stroke the same outline.
        cairo_fill_preserve(m_cr);
    }
    if (UsePen()) cairo_stroke(m_cr);
    cairo_new_path(m_cr);
    m_path.reset();
}

// Callers must check m_path first. Flattening turns curves into line segments. Each move_to starts
// a new polygon, and close_path elements add no point because TracePolygons closes every polygon.
// header.length steps over each element's points.
Canvas::Polygons Canvas::CurrentPathPolygons()
{
    Polygons polygons;
    cairo_new_path(m_cr);
    cairo_append_path(m_cr, m_path->path);
    cairo_path_t* flat = cairo_copy_path_flat(m_cr);
    cairo_new_path(m_cr);
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t& d = flat->data[i];
        if (d.header.type == CAIRO_PATH_MOVE_TO) polygons.emplace_back();
        if ((d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) && !polygons.empty())
            polygons.back().push_back({flat->data[i + 1].point.x, flat->data[i + 1].point.y});
    }
    cairo_path_destroy(flat);
    return polygons;
}

void Canvas::SelectClipPath(int mode)
{
    if (!m_path || m_inPath) return;
    // The path's even-odd flag follows the fill mode: the alternate mode (anything but 2) uses
    // even-odd. The path is used up, as with FillPath.
    AddClip({CurrentPathPolygons(), false, m_dc.fillMode != 2}, mode);
    m_path.reset();
}

}  // namespace lm::metafile
