// The enhanced metafile player. Records are a type, a size in bytes (a multiple of four) and
// their fields at fixed offsets; bitmaps inside a record are found by offsets from the record's
// start, which are checked against the record before use. Objects live at the indices the records
// name; indices with the top bit set are stock objects.
#include "formats/wmf_player.h"

#include <cstring>

#include "formats/metafile_bitmap.h"

namespace lm::metafile {

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// ReadEmfHeader reads fields up to offset 84, four bytes each, so 84 + 4 = 88 bytes must be
// present before any field is trusted.
constexpr std::size_t kHeaderMinimum = 88;
// Select strips this bit and passes the remaining bits to SelectStock instead of looking in the
// object table.
constexpr uint32_t kStockObject = 0x80000000u;
// Upper bound on the object table; PlayEmf passes the header's 16-bit handle count, which stays
// below it.
constexpr std::size_t kMaxObjects = 65536;
// With this option set, the spacing array holds two values per character, so Text steps 8 bytes
// per character instead of 4 and reads only the first value of each pair.
constexpr uint32_t kEtoPdy = 0x2000;
// EXTCREATEPEN stores true as the Pen's last value exactly when the style word lacks this bit.
constexpr uint32_t kPenGeometric = 0x10000;

// Play switches on the record's first 32-bit word against these numbers; any type not named here
// falls to the default case and draws nothing.
enum Record : uint32_t {
    EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14,
    EMR_SETPIXELV = 15, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47, EMR_LINETO = 54, EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68,
    EMR_FILLRGN = 71, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76, EMR_STRETCHBLT = 77,
    EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91,
    EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95, EMR_ALPHABLEND = 114,
};

// Plays one metafile's records against a canvas, one record at a time. The object table is the
// only state kept between records: created pens, brushes and fonts stay at their index until they
// are deleted or overwritten, and selecting an index hands the stored object to the canvas.
class EmfPlayer {
public:
    // Indices at or above the table size are dropped by Store and yield null from ObjectAt, so a
    // record naming such an index has no effect.
    EmfPlayer(Canvas& canvas, std::size_t objects) : m_canvas(canvas), m_objects(std::min(objects, kMaxObjects)) {}

    // Plays one record; false at the end-of-file record.
    bool Play(uint32_t type, const Bytes& r);

private:
    // Reads two signed 32-bit values, at offset and offset + 4, as x and y.
    Point At(const Bytes& r, std::size_t offset) const { return {double(r.S32(offset)), double(r.S32(offset + 4))}; }
    std::vector<Point> Points(const Bytes& r, uint64_t offset, uint64_t count, bool shortPoints) const;
    void Poly(uint32_t type, const Bytes& r, bool shortPoints);
    void PolyPoly(bool polygons, const Bytes& r, bool shortPoints);
    void Box(uint32_t type, const Bytes& r);
    void Text(const Bytes& r, bool wide);
    void Blit(uint32_t type, const Bytes& r);
    std::optional<Bitmap> BitmapAt(const Bytes& r, std::size_t offsets, bool paletteIndices) const;
    Region RegionAt(const Bytes& r, uint64_t offset, uint64_t size) const;
    Transform TransformAt(const Bytes& r, std::size_t offset) const;
    void CreateFont(const Bytes& r);
    void CreatePatternBrush(const Bytes& r);
    void Store(uint32_t index, GdiObject object);
    void Select(uint32_t index);
    const GdiObject* ObjectAt(uint32_t index) const { return index < m_objects.size() ? &m_objects[index] : nullptr; }

    Canvas& m_canvas;
    std::vector<GdiObject> m_objects;
};

std::vector<Point> EmfPlayer::Points(const Bytes& r, uint64_t offset, uint64_t count, bool shortPoints) const
{
    // 16-bit points take two 2-byte values, 32-bit points two 4-byte values.
    const uint64_t size = shortPoints ? 4 : 8;
    // A count larger than the record holds is cut to what it holds.
    count = std::min<uint64_t>(count, r.Size() > offset ? (r.Size() - offset) / size : 0);
    std::vector<Point> points;
    // The reservation uses the clipped count, so a huge count in the file cannot drive the
    // allocation.
    points.reserve(count);
    for (uint64_t i = 0; i < count; i++) {
        const uint64_t at = offset + i * size;
        points.push_back(shortPoints ? Point{double(r.S16(at)), double(r.S16(at + 2))}
                                     : Point{double(r.S32(at)), double(r.S32(at + 4))});
    }
    return points;
}

void EmfPlayer::Poly(uint32_t type, const Bytes& r, bool shortPoints)
{
    // The point count sits at 24 and the points start at 28.
    const std::vector<Point> points = Points(r, 28, r.U32(24), shortPoints);
    switch (type) {
    case EMR_POLYBEZIER: m_canvas.PolyBezier(points); break;
    case EMR_POLYGON: m_canvas.Polygon(points); break;
    case EMR_POLYLINE: m_canvas.Polyline(points); break;
    case EMR_POLYBEZIERTO: m_canvas.PolyBezierTo(points); break;
    // This also serves POLYLINETO16, because Play maps each 16-bit type onto its 32-bit
    // counterpart first.
    default: m_canvas.PolylineTo(points); break;
    }
}

void EmfPlayer::PolyPoly(bool polygons, const Bytes& r, bool shortPoints)
{
    // The part count sits at 24 and the total point count at 28. Then come count 32-bit part sizes
    // starting at 32, and the points after them.
    const uint64_t count = r.U32(24);
    // The part-size array must lie inside the record before it is read. count is below 2^32, so 4
    // * count cannot overflow a 64-bit value.
    if (!r.Has(32, 4 * count)) return;
    const std::vector<Point> points = Points(r, 32 + 4 * count, r.U32(28), shortPoints);
    // The spans point into points, which lives until the canvas call returns.
    std::vector<std::span<const Point>> parts;
    std::size_t start = 0;
    // Each part is clipped to the points left, and the loop stops once they run out. With 5 points
    // and sizes 3 and 4, the parts hold 3 and 2 points.
    for (uint64_t i = 0; i < count && start < points.size(); i++) {
        const std::size_t n = std::min<std::size_t>(r.U32(32 + 4 * i), points.size() - start);
        parts.emplace_back(points.data() + start, n);
        start += n;
    }
    if (polygons) m_canvas.PolyPolygon(parts);
    else m_canvas.PolyPolyline(parts);
}

// The box corners are at 8 and 16. RoundRect takes its corner size from 24, and the arc shapes
// take their start and end points from 24 and 32.
void EmfPlayer::Box(uint32_t type, const Bytes& r)
{
    const Point a = At(r, 8);
    const Point b = At(r, 16);
    switch (type) {
    case EMR_ELLIPSE: m_canvas.Ellipse(a, b); break;
    case EMR_RECTANGLE: m_canvas.Rectangle(a, b); break;
    case EMR_ROUNDRECT: m_canvas.RoundRect(a, b, At(r, 24)); break;
    case EMR_ARC: m_canvas.ArcShape(ArcKind::Arc, a, b, At(r, 24), At(r, 32)); break;
    case EMR_CHORD: m_canvas.ArcShape(ArcKind::Chord, a, b, At(r, 24), At(r, 32)); break;
    default: m_canvas.ArcShape(ArcKind::Pie, a, b, At(r, 24), At(r, 32)); break;
    }
}

// EMRTEXT at offset 36: reference point, character count, string offset, options, rectangle and
// the offset of the spacing array (two values per character with ETO_PDY).
void EmfPlayer::Text(const Bytes& r, bool wide)
{
    TextRun run;
    run.at = At(r, 36);
    const uint64_t count = r.U32(44);
    const uint64_t stringAt = r.U32(48);
    run.options = r.U32(52);
    run.hasRect = true;
    run.rect = {r.S32(56), r.S32(60), r.S32(64), r.S32(68)};
    const uint64_t unit = wide ? 2 : 1;
    // When the string does not lie wholly inside the record, nothing is drawn.
    if (!r.Has(stringAt, count * unit)) return;
    if (wide) {
        std::vector<WORD> units;
        // Wide text is read as 16-bit units, two bytes each, starting at the string offset.
        for (uint64_t i = 0; i < count; i++) units.push_back(r.U16(stringAt + 2 * i));
        run.characters = WideCharacters(units);
    } else {
        run.characters = AnsiCharacters(r.From(stringAt, count));
    }
    const uint64_t dxAt = r.U32(72);
    const uint64_t step = run.options & kEtoPdy ? 8 : 4;
    // A zero offset means there is no spacing array. If the array does not fit the record,
    // advances stay empty and the text is still drawn.
    if (dxAt && r.Has(dxAt, count * step))
        for (uint64_t i = 0; i < count; i++) run.advances.push_back(r.S32(dxAt + i * step));
    m_canvas.Text(run);
}

// The bitmap of a record whose offsets and sizes of header and rows start at offsets.
std::optional<Bitmap> EmfPlayer::BitmapAt(const Bytes& r, std::size_t offsets, bool paletteIndices) const
{
    // Four 32-bit values start at offsets: header offset, header size, bits offset and bits size,
    // all relative to the record's start.
    const uint64_t infoAt = r.U32(offsets), infoSize = r.U32(offsets + 4);
    const uint64_t bitsAt = r.U32(offsets + 8), bitsSize = r.U32(offsets + 12);
    // A zero header size, or either block reaching past the record, yields no bitmap.
    if (!infoSize || !r.Has(infoAt, infoSize) || !r.Has(bitsAt, bitsSize)) return std::nullopt;
    return ReadBitmap(r.From(infoAt, infoSize), r.From(bitsAt, bitsSize), paletteIndices);
}

void EmfPlayer::Blit(uint32_t type, const Bytes& r)
{
    // These two records keep the destination at 24, the source origin at 32, the source size at
    // 40, the bitmap offsets at 48 and the usage word at 64. STRETCHDIBITS adds a raster op at 68
    // and a destination size at 72. SETDIBITSTODEVICE reuses the source size as the destination
    // size and a fixed raster op.
    if (type == EMR_STRETCHDIBITS || type == EMR_SETDIBITSTODEVICE) {
        const Point dest = At(r, 24), source = At(r, 32), sourceSize = At(r, 40);
        const Point destSize = type == EMR_STRETCHDIBITS ? At(r, 72) : sourceSize;
        const DWORD rop = type == EMR_STRETCHDIBITS ? r.U32(68) : 0x00CC0020;
        // A usage value of 1 makes ReadBitmap treat the colour table as palette indices.
        const auto bitmap = BitmapAt(r, 48, r.U32(64) == 1);
        if (bitmap) m_canvas.Blit(&*bitmap, dest, destSize, source, sourceSize, rop);
        return;
    }
    // BITBLT, STRETCHBLT and ALPHABLEND share the layout up to the source's bitmap.
    const Point dest = At(r, 24), destSize = At(r, 32), source = At(r, 44);
    // BITBLT copies without scaling, so its source size equals the destination size. STRETCHBLT
    // and ALPHABLEND read theirs at 100.
    const Point sourceSize = type == EMR_BITBLT ? destSize : At(r, 100);
    const auto bitmap = BitmapAt(r, 84, r.U32(80) == 1);
    // The four bytes at 40 are a blend descriptor. Its third byte and whether its fourth is
    // non-zero go to AlphaBlit, and without a bitmap nothing is drawn.
    if (type == EMR_ALPHABLEND) {
        const std::span<const BYTE> blend = r.From(40, 4);
        if (bitmap && blend.size() == 4) m_canvas.AlphaBlit(*bitmap, dest, destSize, source, sourceSize, blend[2], blend[3] != 0);
        return;
    }
    // BITBLT and STRETCHBLT reach the canvas even without a bitmap, passing null, so the raster op
    // at 40 still applies.
    m_canvas.Blit(bitmap ? &*bitmap : nullptr, dest, destSize, source, sourceSize, r.U32(40));
}

// RGNDATA: a 32-byte header (size, type, count, bytes, bounds) and count rectangles.
Region EmfPlayer::RegionAt(const Bytes& r, uint64_t offset, uint64_t size) const
{
    Region region;
    if (size < 32 || !r.Has(offset, size)) return region;
    // The rectangle count is clipped to what the region's bytes hold: a 64-byte region has room
    // for (64 - 32) / 16 = 2 rectangles.
    const uint64_t count = std::min<uint64_t>(r.U32(offset + 8), (size - 32) / 16);
    for (uint64_t i = 0; i < count; i++) {
        const uint64_t at = offset + 32 + 16 * i;
        region.rects.push_back({r.S32(at), r.S32(at + 4), r.S32(at + 8), r.S32(at + 12)});
    }
    return region;
}

Transform EmfPlayer::TransformAt(const Bytes& r, std::size_t offset) const
{
    // Six 32-bit floats are read in stored order, starting at offset.
    return {r.F32(offset), r.F32(offset + 4), r.F32(offset + 8), r.F32(offset + 12), r.F32(offset + 16), r.F32(offset + 20)};
}

void EmfPlayer::CreateFont(const Bytes& r)
{
    // Zero-initialised, so the face name stays terminated after the strncpy below.
    LOGFONT font{};
    font.lfHeight = r.S32(12);
    font.lfWidth = r.S32(16);
    font.lfEscapement = r.S32(20);
    font.lfOrientation = r.S32(24);
    font.lfWeight = r.S32(28);
    const std::span<const BYTE> flags = r.From(32, 8);
    // The eight bytes at 32 hold the flag and character-set bytes. Bytes 4 to 6 are not used.
    if (flags.size() == 8) {
        font.lfItalic = flags[0];
        font.lfUnderline = flags[1];
        font.lfStrikeOut = flags[2];
        font.lfCharSet = flags[3];
        font.lfPitchAndFamily = flags[7];
    }
    std::vector<WORD> face;
    // The face name is read as UTF-16 units from 40. It stops at a zero unit, at LF_FACESIZE
    // units, or at the record's end.
    for (uint64_t i = 0; i < LF_FACESIZE && r.Has(40 + 2 * i, 2) && r.U16(40 + 2 * i); i++) face.push_back(r.U16(40 + 2 * i));
    std::string name;
    for (const std::string& c : WideCharacters(face)) name += c;
    std::strncpy(font.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    Store(r.U32(8), font);
}

void EmfPlayer::CreatePatternBrush(const Bytes& r)
{
    // The object index sits at 8, the usage word at 12 and the bitmap offsets at 16.
    auto bitmap = BitmapAt(r, 16, r.U32(12) == 1);
    Brush brush{3, 0, 0, nullptr};
    if (bitmap) brush.pattern = std::make_shared<const Bitmap>(std::move(*bitmap));
    else brush.style = 1;
    Store(r.U32(8), brush);
}

void EmfPlayer::Store(uint32_t index, GdiObject object)
{
    // An index outside the table is ignored, so the object is never created.
    if (index < m_objects.size()) m_objects[index] = std::move(object);
}

void EmfPlayer::Select(uint32_t index)
{
    if (index & kStockObject) m_canvas.SelectStock(index & ~kStockObject);
    else if (const GdiObject* object = ObjectAt(index)) m_canvas.Select(*object);
}

bool EmfPlayer::Play(uint32_t type, const Bytes& r)
{
    switch (type) {
    case EMR_EOF: return false;
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: Poly(type, r, false); break;
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    // EMR_POLYBEZIER16 - EMR_POLYBEZIER is 83, so POLYLINE16 (87) becomes 4, which is POLYLINE.
    // This needs both runs of five types to keep the same order.
    case EMR_POLYLINETO16: Poly(type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER), r, true); break;
    case EMR_POLYPOLYLINE: PolyPoly(false, r, false); break;
    case EMR_POLYPOLYGON: PolyPoly(true, r, false); break;
    case EMR_POLYPOLYLINE16: PolyPoly(false, r, true); break;
    case EMR_POLYPOLYGON16: PolyPoly(true, r, true); break;
    case EMR_SETWINDOWEXTEX: m_canvas.SetWindowExt(At(r, 8)); break;
    case EMR_SETWINDOWORGEX: m_canvas.SetWindowOrg(At(r, 8)); break;
    case EMR_SETVIEWPORTEXTEX: m_canvas.SetViewportExt(At(r, 8)); break;
    case EMR_SETVIEWPORTORGEX: m_canvas.SetViewportOrg(At(r, 8)); break;
    case EMR_SCALEVIEWPORTEXTEX: m_canvas.ScaleViewportExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case EMR_SCALEWINDOWEXTEX: m_canvas.ScaleWindowExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    // Colour values are masked to their low 24 bits, and the top byte is discarded.
    case EMR_SETPIXELV: m_canvas.SetPixel(At(r, 8), r.U32(16) & 0xFFFFFF); break;
    case EMR_SETMAPMODE: m_canvas.SetMapMode(r.S32(8)); break;
    case EMR_SETBKMODE: m_canvas.SetBackgroundMode(r.S32(8)); break;
    case EMR_SETPOLYFILLMODE: m_canvas.SetFillMode(r.S32(8)); break;
    case EMR_SETROP2: m_canvas.SetRop2(r.S32(8)); break;
    case EMR_SETSTRETCHBLTMODE: m_canvas.SetStretchMode(r.S32(8)); break;
    case EMR_SETTEXTALIGN: m_canvas.SetTextAlign(r.U32(8)); break;
    case EMR_SETTEXTCOLOR: m_canvas.SetTextColour(r.U32(8) & 0xFFFFFF); break;
    case EMR_SETBKCOLOR: m_canvas.SetBackgroundColour(r.U32(8) & 0xFFFFFF); break;
    case EMR_SETARCDIRECTION: m_canvas.SetArcDirection(r.S32(8)); break;
    case EMR_SETMITERLIMIT: m_canvas.SetMiterLimit(r.U32(8)); break;
    case EMR_OFFSETCLIPRGN: m_canvas.OffsetClip(At(r, 8)); break;
    case EMR_MOVETOEX: m_canvas.MoveTo(At(r, 8)); break;
    case EMR_LINETO: m_canvas.LineTo(At(r, 8)); break;
    case EMR_EXCLUDECLIPRECT: m_canvas.ExcludeClip(At(r, 8), At(r, 16)); break;
    case EMR_INTERSECTCLIPRECT: m_canvas.IntersectClip(At(r, 8), At(r, 16)); break;
    case EMR_SAVEDC: m_canvas.SaveDC(); break;
    case EMR_RESTOREDC: m_canvas.RestoreDC(r.S32(8)); break;
    case EMR_SETWORLDTRANSFORM: m_canvas.SetWorldTransform(TransformAt(r, 8)); break;
    case EMR_MODIFYWORLDTRANSFORM: m_canvas.ModifyWorldTransform(TransformAt(r, 8), r.U32(32)); break;
    case EMR_SELECTOBJECT: Select(r.U32(8)); break;
    // The slot is left holding an empty value, so a later SELECTOBJECT of that index hands the
    // canvas an empty object.
    case EMR_DELETEOBJECT: Store(r.U32(8), std::monostate{}); break;
    // The object index sits at 8, the style at 12, the width at 16 and the colour at 24.
    case EMR_CREATEPEN: Store(r.U32(8), Pen{r.U32(12), double(r.S32(16)), r.U32(24) & 0xFFFFFF, false}); break;
    case EMR_EXTCREATEPEN:
        // Here the style sits at 28, the width at 32 and the colour at 40.
        Store(r.U32(8), Pen{r.U32(28), double(r.U32(32)), r.U32(40) & 0xFFFFFF, (r.U32(28) & kPenGeometric) == 0});
        break;
    // The style sits at 12, the colour at 16 and the hatch at 20.
    case EMR_CREATEBRUSHINDIRECT: Store(r.U32(8), Brush{r.U32(12), r.U32(16) & 0xFFFFFF, r.U32(20), nullptr}); break;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: CreatePatternBrush(r); break;
    case EMR_EXTCREATEFONTINDIRECTW: CreateFont(r); break;
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_ROUNDRECT:
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE: Box(type, r); break;
    case EMR_BEGINPATH: m_canvas.BeginPath(); break;
    case EMR_ENDPATH: m_canvas.EndPath(); break;
    case EMR_CLOSEFIGURE: m_canvas.CloseFigure(); break;
    case EMR_FILLPATH: m_canvas.FillPath(); break;
    case EMR_STROKEPATH: m_canvas.StrokePath(); break;
    case EMR_STROKEANDFILLPATH: m_canvas.StrokeAndFillPath(); break;
    case EMR_SELECTCLIPPATH: m_canvas.SelectClipPath(r.S32(8)); break;
    case EMR_ABORTPATH: m_canvas.AbortPath(); break;
    case EMR_FILLRGN: {
        // The region size sits at 24, the brush index at 28 and the region data at 32. Only a
        // stored Brush fills, so a pen, font or empty slot skips the record.
        const GdiObject* brush = ObjectAt(r.U32(28));
        const Brush* b = brush ? std::get_if<Brush>(brush) : nullptr;
        if (b) m_canvas.FillRegion(RegionAt(r, 32, r.U32(24)), *b, true);
        break;
    }
    case EMR_EXTSELECTCLIPRGN: {
        const uint64_t size = r.U32(8);
        const Region region = RegionAt(r, 16, size);
        // A zero region size passes null with the mode at 12 rather than an empty region.
        m_canvas.SelectClipRegion(size ? &region : nullptr, r.S32(12), true);
        break;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_SETDIBITSTODEVICE:
    case EMR_STRETCHDIBITS:
    case EMR_ALPHABLEND: Blit(type, r); break;
    case EMR_EXTTEXTOUTA: Text(r, false); break;
    case EMR_EXTTEXTOUTW: Text(r, true); break;
    default: break;  // comments (EMF+ included), palettes and the rest: nothing to draw
    }
    return true;
}

}  // namespace

std::optional<EmfHeader> ReadEmfHeader(std::span<const BYTE> metafile)
{
    const Bytes file(metafile);
    // The header must be the first record and carry the signature at 40.
    if (file.Size() < kHeaderMinimum || file.U32(0) != EMR_HEADER || file.U32(40) != kEmfSignature) return std::nullopt;
    const uint32_t size = file.U32(4);
    // The declared header size must be at least 88, a multiple of four and inside the data.
    if (size < kHeaderMinimum || size % 4 || size > file.Size()) return std::nullopt;
    EmfHeader header{};
    header.bounds = {file.S32(8), file.S32(12), file.S32(16), file.S32(20)};
    header.frame = {file.S32(24), file.S32(28), file.S32(32), file.S32(36)};
    // The handle count is a 16-bit field; it sizes the player's object table.
    header.handles = file.U16(56);
    header.deviceWidth = file.S32(72);
    header.deviceHeight = file.S32(76);
    header.millimetresWidth = file.S32(80);
    header.millimetresHeight = file.S32(84);
    return header;
}

DeviceRect PictureRect(const EmfHeader& h)
{
    // The frame can be used only when it has positive extent and every device and millimetre size
    // is positive, so the scales below never divide by zero.
    const bool frameUsable = h.frame.right > h.frame.left && h.frame.bottom > h.frame.top && h.deviceWidth > 0 &&
                             h.deviceHeight > 0 && h.millimetresWidth > 0 && h.millimetresHeight > 0;
    if (!frameUsable)
        return {double(h.bounds.left), double(h.bounds.top), double(h.bounds.right), double(h.bounds.bottom)};
    // The frame is in hundredths of a millimetre, inclusive.
    const double sx = double(h.deviceWidth) / (h.millimetresWidth * 100.0);
    const double sy = double(h.deviceHeight) / (h.millimetresHeight * 100.0);
    return {h.frame.left * sx, h.frame.top * sy, h.frame.right * sx, h.frame.bottom * sy};
}

void PlayEmf(std::span<const BYTE> metafile, Canvas& canvas)
{
    const auto header = ReadEmfHeader(metafile);
    if (!header) return;
    const Bytes file(metafile);
    EmfPlayer player(canvas, header->handles);
    uint64_t offset = 0;
    // Each record needs 8 bytes for its type and size. The header record is played as well, and
    // Play ignores it.
    while (file.Has(offset, 8)) {
        const uint64_t size = file.U32(offset + 4);
        // A size of at least 8 keeps the walk moving forward, so a malformed size ends playback
        // instead of looping.
        if (size < 8 || size % 4 || !file.Has(offset, size)) return;
        // An end-of-file record stops playback, even when more data follows.
        if (!player.Play(file.U32(offset), Bytes(file.From(offset, size)))) return;
        offset += size;
    }
}

}  // namespace lm::metafile
