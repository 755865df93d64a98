// The drawing side of the metafile player: a device context of the Windows drawing model (mapping
// modes, window and viewport, world transform, pens, brushes, fonts, text and background settings,
// ROP2, fill mode, clipping, paths, SaveDC/RestoreDC) whose drawing calls take logical
// coordinates and draw through cairo into the output raster. The 16-bit and enhanced record
// players decode records into these calls; the canvas never reads file bytes itself.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "lmtypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace lm {

class TextFont;

namespace metafile {

struct Point {
    double x = 0;
    double y = 0;
};

// An affine transform p' = (x m11 + y m21 + dx, x m12 + y m22 + dy), the layout of an XFORM.
struct Transform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    Point Apply(Point p) const { return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy}; }
    // This transform followed by next.
    Transform Then(const Transform& next) const;
    double Determinant() const { return m11 * m22 - m12 * m21; }
    // Whether it can map drawing: finite and invertible.
    bool IsUsable() const;
};

struct Pen {
    DWORD style = 0;  // PS_* style, end cap, join and type bits
    double width = 0;  // logical units; 0 draws one pixel wide
    COLORREF colour = 0;
    bool cosmetic = false;  // one pixel wide whatever the mapping (ExtCreatePen's PS_COSMETIC)
};

struct Bitmap;

struct Brush {
    DWORD style = 0;  // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN / BS_DIBPATTERN
    COLORREF colour = 0;
    DWORD hatch = 0;
    std::shared_ptr<const Bitmap> pattern;
};

// Rectangles in logical units (16-bit region objects) or device units (enhanced region data).
struct Region {
    std::vector<RECT> rects;
};

using GdiObject = std::variant<std::monostate, Pen, Brush, LOGFONT, Region>;

// Pixels of a device-independent bitmap, top row first, as cairo's premultiplied ARGB words.
struct Bitmap {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<uint32_t> pixels;
};

enum class ShapeFill { Outline, Filled };
enum class ArcKind { Arc, Chord, Pie };

// What a text record asks: its reference point, the text as UTF-8 characters (one string each,
// so that spacing arrays apply per character), the advances of a spacing array in logical units
// (empty: the font's own), and the ExtTextOut options and rectangle.
struct TextRun {
    Point at;
    std::vector<std::string> characters;
    std::vector<double> advances;
    DWORD options = 0;
    bool hasRect = false;
    RECT rect{};
};

class Canvas {
public:
    // Draws into cr (an image surface of width x height pixels). deviceToOutput maps the
    // metafile's device units to output pixels; pixelsPerMillimetre is the reference device's
    // resolution for the metric mapping modes.
    Canvas(cairo_t* cr, const Transform& deviceToOutput, double pixelsPerMillimetre);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // ---- Mapping ------------------------------------------------------------------------------
    void SetMapMode(int mode);
    void SetWindowOrg(Point origin) { m_dc.windowOrg = origin; }
    void SetWindowExt(Point extent);
    void SetViewportOrg(Point origin);
    void SetViewportExt(Point extent);
    void OffsetWindowOrg(Point by) { m_dc.windowOrg = {m_dc.windowOrg.x + by.x, m_dc.windowOrg.y + by.y}; }
    void OffsetViewportOrg(Point by);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    // The viewport stays where the player put it: the 16-bit player maps the window onto the
    // output rectangle itself, as the conversion to an enhanced metafile does.
    void LockViewport() { m_viewportLocked = true; }
    void SetWorldTransform(const Transform& world) { m_dc.world = world; }
    // MWT_IDENTITY 1, MWT_LEFTMULTIPLY 2, MWT_RIGHTMULTIPLY 3, MWT_SET 4.
    void ModifyWorldTransform(const Transform& by, DWORD mode);

    // ---- Settings -----------------------------------------------------------------------------
    void SetTextColour(COLORREF colour) { m_dc.textColour = colour; }
    void SetBackgroundColour(COLORREF colour) { m_dc.backgroundColour = colour; }
    void SetBackgroundMode(int mode) { m_dc.backgroundMode = mode; }
    void SetTextAlign(DWORD align) { m_dc.textAlign = align; }
    void SetRop2(int rop) { m_dc.rop2 = rop; }
    void SetFillMode(int mode) { m_dc.fillMode = mode; }
    void SetStretchMode(int mode) { m_dc.stretchMode = mode; }
    void SetArcDirection(int direction) { m_dc.clockwise = direction == 2; }
    void SetMiterLimit(double limit) { m_dc.miterLimit = limit; }
    void SaveDC();
    // A positive number restores that saved state, a negative one counts back from the last.
    void RestoreDC(long which);

    // ---- Objects ------------------------------------------------------------------------------
    void Select(const GdiObject& object);
    // Stock objects of the enhanced format (WHITE_BRUSH 0 ... DC_PEN 19).
    void SelectStock(DWORD index);

    // ---- Drawing in logical coordinates ---------------------------------------------------------
    void MoveTo(Point p);
    void LineTo(Point p);
    void Polyline(std::span<const Point> points);
    void PolylineTo(std::span<const Point> points);
    void Polygon(std::span<const Point> points);
    void PolyPolygon(std::span<const std::span<const Point>> polygons);
    void PolyPolyline(std::span<const std::span<const Point>> lines);
    // points: a start point and then three per curve; To starts at the current position.
    void PolyBezier(std::span<const Point> points);
    void PolyBezierTo(std::span<const Point> points);
    void Rectangle(Point a, Point b);
    void RoundRect(Point a, Point b, Point corner);
    void Ellipse(Point a, Point b);
    void ArcShape(ArcKind kind, Point a, Point b, Point start, Point end);
    void SetPixel(Point p, COLORREF colour);
    void Text(const TextRun& run);
    // Draws the source rectangle of bitmap into the destination rectangle, combined by the
    // ternary raster operation; a null bitmap paints the pattern (PatBlt).
    void Blit(const Bitmap* bitmap, Point dest, Point destSize, Point source, Point sourceSize, DWORD rop);
    // Source-over with a constant alpha and, when perPixel, the bitmap's own alpha (AlphaBlend).
    void AlphaBlit(const Bitmap& bitmap, Point dest, Point destSize, Point source, Point sourceSize, BYTE alpha,
                   bool perPixel);
    void FillRegion(const Region& region, const Brush& brush, bool deviceUnits);

    // ---- Clipping -----------------------------------------------------------------------------
    void IntersectClip(Point a, Point b);
    void ExcludeClip(Point a, Point b);
    // RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4, RGN_COPY 5; null region: no clipping.
    void SelectClipRegion(const Region* region, int mode, bool deviceUnits);
    void OffsetClip(Point by);

    // ---- Paths --------------------------------------------------------------------------------
    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(int mode);

private:
    using Polygons = std::vector<std::vector<Point>>;  // in output pixels
    static constexpr int kOpaqueBackground = 2;  // OPAQUE, the background mode
    struct ClipItem {
        Polygons polygons;
        bool exclude = false;
        bool evenOdd = false;
    };
    struct DcState {
        int mapMode = 1;
        Point windowOrg, windowExt{1, 1}, viewportOrg, viewportExt{1, 1};
        Transform world;
        Pen pen{0, 0, 0, false};
        Brush brush{0, 0xFFFFFF, 0, nullptr};
        LOGFONT font{};
        COLORREF textColour = 0;
        COLORREF backgroundColour = 0xFFFFFF;
        int backgroundMode = kOpaqueBackground;
        DWORD textAlign = 0;
        int rop2 = 13;  // R2_COPYPEN
        int fillMode = 1;  // ALTERNATE
        int stretchMode = 1;
        bool clockwise = false;
        double miterLimit = 10;
        Point position;
        std::vector<ClipItem> clip;
    };

    // An axis-aligned rectangle of two corners as a polygon in output pixels.
    static std::vector<Point> RectanglePolygon(const Transform& t, Point a, Point b);
    static void TracePolygons(cairo_t* cr, const Polygons& polygons);
    Transform PageToDevice() const;
    Transform LogicalToOutput() const;
    // Whether the box of a curve lies near enough to the raster to be drawn.
    bool WithinReach(Point a, Point b) const;
    // Draws a shape that build traces in logical coordinates: filled with the brush, then
    // outlined with the pen; in a path bracket only traced.
    template <class Build>
    void Draw(Build&& build, ShapeFill fill);
    bool Trace(const Transform& transform, auto&& build);
    bool UsePen();
    bool UseBrush(const Brush& brush);
    void UseOperator(int rop2);
    void UseColour(COLORREF colour);
    double PenWidthInPixels() const;
    void ApplyClip();
    void AddClip(ClipItem item, int mode);
    Polygons CurrentPathPolygons();
    void TextLine(const TextRun& run, const TextFont& font, Point origin, double angle,
                  const std::vector<double>& advances);
    const TextFont& FontForText(double& scale);
    void DrawBitmap(const Bitmap& bitmap, Point dest, Point destSize, Point source, Point sourceSize,
                    double alpha, int cairoOperator);

    cairo_t* m_cr;
    Transform m_deviceToOutput;
    double m_pixelsPerMillimetre;
    bool m_viewportLocked = false;
    DcState m_dc;
    std::vector<DcState> m_saved;
    bool m_inPath = false;
    bool m_clipDirty = true;
    struct SavedPath;
    std::unique_ptr<SavedPath> m_path;
    LOGFONT m_cachedFontKey{};
    std::unique_ptr<TextFont> m_cachedFont;
};

// Text of a metafile in the ANSI code page (Windows-1252) as UTF-8 characters.
std::vector<std::string> AnsiCharacters(std::span<const BYTE> bytes);
// UTF-16 code units as UTF-8 characters; a lone surrogate becomes U+FFFD.
std::vector<std::string> WideCharacters(std::span<const WORD> units);

}  // namespace metafile
}  // namespace lm
