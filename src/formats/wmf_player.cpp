// The 16-bit Windows metafile player. Records are a size in 16-bit words, a function number and
// parameters, most of them in reverse order (y before x, bottom-right before top-left). Objects
// go into the lowest free slot of a table as large as the header says.
#include "formats/wmf_player.h"

#include <algorithm>
#include <cstring>

#include "formats/metafile_bitmap.h"

namespace lm::metafile {

namespace {

// The fixed header that PlayWmf requires whole: it takes the header's own size in words from
// offset 2 and the size of the object table from offset 10.
constexpr std::size_t kHeaderBytes = 18;
constexpr std::size_t kRecordHead = 6;  // size in words (4 bytes) and function (2 bytes)

// Function numbers that Play switches on; a record whose number is not listed falls to the default
// case and draws nothing.
enum Function : uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_REALIZEPALETTE = 0x0035,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_RESTOREDC = 0x0127,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEPALETTE = 0x00F7,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

// When either of these bits is set in ExtTextOut's options word, an 8-byte rectangle follows the
// options before the string.
constexpr uint16_t kEtoClipOrOpaque = 0x0006;

// Turns one record at a time into calls on the canvas, keeping the table of created objects that
// later select, delete and fill records name by index.
class WmfPlayer {
public:
    // The table holds objects slots; Store treats a monostate slot as free, and an index at or
    // past the table's size is ignored by every record that uses one.
    WmfPlayer(Canvas& canvas, std::size_t objects) : m_canvas(canvas), m_objects(objects) {}

    // Plays one record; false at the end-of-file record.
    bool Play(uint16_t function, const Bytes& p);

private:
    // Single points are stored y first: with y 20 at offset and x 10 at offset + 2, the point is
    // {10, 20}.
    Point At(const Bytes& p, std::size_t offset) const { return {double(p.S16(offset + 2)), double(p.S16(offset))}; }
    // The point pairs of a rectangle stored bottom, right, top, left from offset.
    std::pair<Point, Point> Box(const Bytes& p, std::size_t offset) const
    {
        return {{double(p.S16(offset + 6)), double(p.S16(offset + 4))}, {double(p.S16(offset + 2)), double(p.S16(offset))}};
    }
    std::vector<Point> Points(const Bytes& p, std::size_t offset, std::size_t count) const;
    void Store(GdiObject object);
    void PolyPolygon(const Bytes& p);
    void TextOut(const Bytes& p);
    void ExtTextOut(const Bytes& p);
    void CreateFont(const Bytes& p);
    void CreateRegion(const Bytes& p);
    void Bitmap(uint16_t function, const Bytes& p);
    void Arc(ArcKind kind, const Bytes& p);

    Canvas& m_canvas;
    std::vector<GdiObject> m_objects;
};

// Point arrays, unlike single points, are stored x then y, 4 bytes per point.
std::vector<Point> WmfPlayer::Points(const Bytes& p, std::size_t offset, std::size_t count) const
{
    std::vector<Point> points;
    // A count larger than the record holds is cut to what it holds.
    count = std::min<std::size_t>(count, p.Size() > offset ? (p.Size() - offset) / 4 : 0);
    points.reserve(count);
    for (std::size_t i = 0; i < count; i++) points.push_back({double(p.S16(offset + 4 * i)), double(p.S16(offset + 4 * i + 2))});
    return points;
}

// The object goes into the lowest free slot; when every slot is taken it is dropped, and later
// indices can no longer reach it.
void WmfPlayer::Store(GdiObject object)
{
    // Every create record takes a slot, even one whose object could not be read, so that later
    // indices stay right.
    for (GdiObject& slot : m_objects) {
        if (std::holds_alternative<std::monostate>(slot)) {
            slot = std::move(object);
            // An object that is itself monostate would leave the slot looking free, so an empty
            // region holds the place.
            if (std::holds_alternative<std::monostate>(slot)) slot = Region{};
            return;
        }
    }
}

// Parameters: the polygon count, then one point count per polygon, then all points packed one
// polygon after another.
void WmfPlayer::PolyPolygon(const Bytes& p)
{
    const std::size_t polygons = p.U16(0);
    if (!p.Has(2, 2 * uint64_t(polygons))) return;
    std::vector<Point> points;
    std::vector<std::size_t> counts;
    // For counts of 3 and 4 the points start at 2 + 2 * 2 = 6, and the second polygon at 6 + 3 * 4
    // = 18; a cut-short polygon advances only by the points actually read.
    uint64_t offset = 2 + 2 * polygons;
    for (std::size_t i = 0; i < polygons; i++) {
        const std::vector<Point> polygon = Points(p, offset, p.U16(2 + 2 * i));
        counts.push_back(polygon.size());
        points.insert(points.end(), polygon.begin(), polygon.end());
        offset += 4 * uint64_t(polygon.size());
    }
    // Spans are built only once all points are gathered, because insert may reallocate and move
    // points that an earlier span would point into.
    std::vector<std::span<const Point>> spans;
    std::size_t start = 0;
    for (std::size_t count : counts) {
        spans.emplace_back(points.data() + start, count);
        start += count;
    }
    m_canvas.PolyPolygon(spans);
}

// Parameters: the length, the string padded to an even byte count, then y and x; a length of 5
// pads to 6, putting the position at offset 8.
void WmfPlayer::TextOut(const Bytes& p)
{
    const std::size_t length = p.U16(0);
    const std::size_t padded = (length + 1) & ~std::size_t(1);
    // The whole string and the 4-byte position must be present, or nothing is drawn.
    if (!p.Has(2, padded + 4)) return;
    TextRun run;
    run.characters = AnsiCharacters(p.From(2, length));
    run.at = At(p, 2 + padded);
    m_canvas.Text(run);
}

// Unlike TextOut, the position comes first, followed by the length, the options, the optional
// rectangle, the padded string and the optional per-character advances.
void WmfPlayer::ExtTextOut(const Bytes& p)
{
    TextRun run;
    run.at = At(p, 0);
    const std::size_t length = p.U16(4);
    run.options = p.U16(6);
    std::size_t offset = 8;
    if (run.options & kEtoClipOrOpaque) {
        if (!p.Has(offset, 8)) return;
        run.hasRect = true;
        run.rect = {p.S16(offset), p.S16(offset + 2), p.S16(offset + 4), p.S16(offset + 6)};
        offset += 8;
    }
    if (!p.Has(offset, length)) return;
    run.characters = AnsiCharacters(p.From(offset, length));
    offset += (length + 1) & ~std::size_t(1);
    // Advances are taken only when the record holds one for every character; otherwise the run has
    // none.
    if (p.Has(offset, 2 * uint64_t(length)))
        for (std::size_t i = 0; i < length; i++) run.advances.push_back(p.S16(offset + 2 * i));
    m_canvas.Text(run);
}

// Out-of-range reads give zero, so a short record yields a font with zero fields rather than
// failing; it still takes a slot.
void WmfPlayer::CreateFont(const Bytes& p)
{
    LOGFONT font{};
    font.lfHeight = p.S16(0);
    font.lfWidth = p.S16(2);
    font.lfEscapement = p.S16(4);
    font.lfOrientation = p.S16(6);
    font.lfWeight = p.S16(8);
    const std::span<const BYTE> flags = p.From(10, 8);
    // The italic, underline, strike-out, charset and pitch bytes are taken only when all 8 flag
    // bytes are present.
    if (flags.size() == 8) {
        font.lfItalic = flags[0];
        font.lfUnderline = flags[1];
        font.lfStrikeOut = flags[2];
        font.lfCharSet = flags[3];
        font.lfPitchAndFamily = flags[7];
    }
    // At most LF_FACESIZE - 1 bytes are copied, so the zero-initialised last byte of lfFaceName
    // stays as a terminator.
    const std::span<const BYTE> face = p.From(18, LF_FACESIZE - 1);
    std::copy(face.begin(), face.end(), font.lfFaceName);
    Store(font);
}

// A region: a header of 7 words, the bounding box, then scans of (count, top, bottom,
// count / 2 pairs of left and right, count).
void WmfPlayer::CreateRegion(const Bytes& p)
{
    // The scan count is the word at offset 10; the scans begin after the 22 bytes of header and
    // bounding box.
    Region region;
    const std::size_t scans = p.U16(10);
    uint64_t offset = 22;
    for (std::size_t s = 0; s < scans && p.Has(offset, 6); s++) {
        const std::size_t count = p.U16(offset);
        const int16_t top = p.S16(offset + 2);
        const int16_t bottom = p.S16(offset + 4);
        // Each left, right pair becomes one rectangle spanning the scan's top to bottom; an odd
        // last word has no partner and is skipped.
        for (std::size_t i = 0; i + 1 < count && p.Has(offset + 6 + 2 * i, 4); i += 2)
            region.rects.push_back({p.S16(offset + 6 + 2 * i), top, p.S16(offset + 8 + 2 * i), bottom});
        // A scan with count 4 spans 8 + 2 * 4 = 16 bytes: count, top, bottom, four words and the
        // trailing count.
        offset += 8 + 2 * uint64_t(count);
    }
    Store(region);
}

// Stored reversed: the point at offset 0, the point at offset 4, then the bounding box from offset
// 8.
void WmfPlayer::Arc(ArcKind kind, const Bytes& p)
{
    const auto [a, b] = Box(p, 8);
    m_canvas.ArcShape(kind, a, b, At(p, 4), At(p, 0));
}

// The blits: raster operation, source rectangle, destination rectangle and a packed bitmap, all
// reversed. DIBSTRETCHBLT and DIBBITBLT without a bitmap carry one reserved word instead.
void WmfPlayer::Bitmap(uint16_t function, const Bytes& p)
{
    const DWORD rop = p.U32(0);
    std::size_t at = 4;
    if (function == META_STRETCHDIB) at += 2;  // colour usage
    Point sourceSize{};
    Point source{};
    if (function != META_DIBBITBLT) {
        sourceSize = At(p, at);
        at += 4;
    }
    source = At(p, at);
    at += 4;
    // Without a bitmap, DIBBITBLT holds rop 4 + source 4 + reserved 2 + destination size 4 +
    // destination 4 = 18 bytes, and DIBSTRETCHBLT 4 more for the source size; any longer record
    // carries a bitmap.
    const bool withBitmap = function == META_STRETCHDIB || p.Size() > (function == META_DIBBITBLT ? 18u : 22u);
    if (!withBitmap) at += 2;
    const Point destSize = At(p, at);
    const Point dest = At(p, at + 4);
    at += 8;
    // DIBBITBLT has no source size, so the source area equals the destination size and nothing is
    // stretched.
    if (function == META_DIBBITBLT) sourceSize = destSize;
    if (!withBitmap) {
        m_canvas.Blit(nullptr, dest, destSize, source, sourceSize, rop);
        return;
    }
    // Only STRETCHDIB has a colour-usage word (offset 4); a value of 1 makes the bitmap's colours
    // palette indices.
    const bool paletteIndices = function == META_STRETCHDIB && p.U16(4) == 1;
    if (const auto bitmap = ReadPackedBitmap(p.From(at), paletteIndices))
        m_canvas.Blit(&*bitmap, dest, destSize, source, sourceSize, rop);
}

// Records whose parameters are shorter than they should be still play, with the missing words read
// as zero.
bool WmfPlayer::Play(uint16_t function, const Bytes& p)
{
    switch (function) {
    case META_EOF: return false;
    case META_SAVEDC: m_canvas.SaveDC(); break;
    case META_RESTOREDC: m_canvas.RestoreDC(p.S16(0)); break;
    case META_SETBKMODE: m_canvas.SetBackgroundMode(p.U16(0)); break;
    case META_SETMAPMODE: m_canvas.SetMapMode(p.U16(0)); break;
    case META_SETROP2: m_canvas.SetRop2(p.U16(0)); break;
    case META_SETPOLYFILLMODE: m_canvas.SetFillMode(p.U16(0)); break;
    case META_SETSTRETCHBLTMODE: m_canvas.SetStretchMode(p.U16(0)); break;
    case META_SETTEXTALIGN: m_canvas.SetTextAlign(p.U16(0)); break;
    // Colour references keep only their low 24 bits.
    case META_SETBKCOLOR: m_canvas.SetBackgroundColour(p.U32(0) & 0xFFFFFF); break;
    case META_SETTEXTCOLOR: m_canvas.SetTextColour(p.U32(0) & 0xFFFFFF); break;
    case META_SETWINDOWORG: m_canvas.SetWindowOrg(At(p, 0)); break;
    case META_SETWINDOWEXT: m_canvas.SetWindowExt(At(p, 0)); break;
    case META_SETVIEWPORTORG: m_canvas.SetViewportOrg(At(p, 0)); break;
    case META_SETVIEWPORTEXT: m_canvas.SetViewportExt(At(p, 0)); break;
    case META_OFFSETWINDOWORG: m_canvas.OffsetWindowOrg(At(p, 0)); break;
    case META_OFFSETVIEWPORTORG: m_canvas.OffsetViewportOrg(At(p, 0)); break;
    // The four words are passed in reverse of their stored order, the last-stored word first.
    case META_SCALEWINDOWEXT: m_canvas.ScaleWindowExt(p.S16(6), p.S16(4), p.S16(2), p.S16(0)); break;
    case META_SCALEVIEWPORTEXT: m_canvas.ScaleViewportExt(p.S16(6), p.S16(4), p.S16(2), p.S16(0)); break;
    case META_MOVETO: m_canvas.MoveTo(At(p, 0)); break;
    case META_LINETO: m_canvas.LineTo(At(p, 0)); break;
    case META_POLYLINE: m_canvas.Polyline(Points(p, 2, p.U16(0))); break;
    case META_POLYGON: m_canvas.Polygon(Points(p, 2, p.U16(0))); break;
    case META_POLYPOLYGON: PolyPolygon(p); break;
    case META_RECTANGLE: {
        const auto [a, b] = Box(p, 0);
        m_canvas.Rectangle(a, b);
        break;
    }
    case META_ROUNDRECT: {
        const auto [a, b] = Box(p, 4);
        m_canvas.RoundRect(a, b, At(p, 0));
        break;
    }
    case META_ELLIPSE: {
        const auto [a, b] = Box(p, 0);
        m_canvas.Ellipse(a, b);
        break;
    }
    case META_ARC: Arc(ArcKind::Arc, p); break;
    case META_CHORD: Arc(ArcKind::Chord, p); break;
    case META_PIE: Arc(ArcKind::Pie, p); break;
    case META_SETPIXEL: m_canvas.SetPixel(At(p, 4), p.U32(0) & 0xFFFFFF); break;
    case META_TEXTOUT: TextOut(p); break;
    case META_EXTTEXTOUT: ExtTextOut(p); break;
    case META_INTERSECTCLIPRECT: {
        const auto [a, b] = Box(p, 0);
        m_canvas.IntersectClip(a, b);
        break;
    }
    case META_EXCLUDECLIPRECT: {
        const auto [a, b] = Box(p, 0);
        m_canvas.ExcludeClip(a, b);
        break;
    }
    case META_OFFSETCLIPRGN: m_canvas.OffsetClip(At(p, 0)); break;
    case META_SELECTCLIPREGION: {
        const std::size_t index = p.U16(0);
        const Region* region = index < m_objects.size() ? std::get_if<Region>(&m_objects[index]) : nullptr;
        m_canvas.SelectClipRegion(region, 5, false);
        break;
    }
    case META_FILLREGION: {
        const std::size_t region = p.U16(2);
        const std::size_t brush = p.U16(0);
        if (region < m_objects.size() && brush < m_objects.size()) {
            const Region* r = std::get_if<Region>(&m_objects[region]);
            const Brush* b = std::get_if<Brush>(&m_objects[brush]);
            if (r && b) m_canvas.FillRegion(*r, *b, false);
        }
        break;
    }
    // PATBLT has no source bitmap: rop, then the size at offset 4 and the position at offset 8,
    // with a 1 by 1 source.
    case META_PATBLT: m_canvas.Blit(nullptr, At(p, 8), At(p, 4), {}, {1, 1}, p.U32(0)); break;
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB: Bitmap(function, p); break;
    case META_SELECTOBJECT: {
        const std::size_t index = p.U16(0);
        if (index < m_objects.size()) m_canvas.Select(m_objects[index]);
        break;
    }
    case META_DELETEOBJECT: {
        const std::size_t index = p.U16(0);
        // The freed slot is the one the next create record fills.
        if (index < m_objects.size()) m_objects[index] = std::monostate{};
        break;
    }
    // Style, the pen width from the x word at offset 2, and the colour at offset 6; the y width
    // word at offset 4 is not read.
    case META_CREATEPENINDIRECT: Store(Pen{p.U16(0), double(p.S16(2)), p.U32(6) & 0xFFFFFF, false}); break;
    case META_CREATEBRUSHINDIRECT: Store(Brush{p.U16(0), p.U32(2) & 0xFFFFFF, p.U16(6), nullptr}); break;
    // Usage word at offset 2 (1 for palette indices), bitmap from offset 4; when the bitmap cannot
    // be read, a style 1 brush with no pattern still takes the slot.
    case META_DIBCREATEPATTERNBRUSH: {
        auto bitmap = ReadPackedBitmap(p.From(4), p.U16(2) == 1);
        Brush brush{3, 0, 0, nullptr};
        if (bitmap) brush.pattern = std::make_shared<const struct Bitmap>(std::move(*bitmap));
        else brush.style = 1;
        Store(brush);
        break;
    }
    case META_CREATEFONTINDIRECT: CreateFont(p); break;
    case META_CREATEREGION: CreateRegion(p); break;
    // Palettes and device-dependent pattern brushes take a slot but draw nothing of their own.
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH: Store(Brush{1, 0, 0, nullptr}); break;
    default: break;  // escapes, palette realisation and the rest: nothing to draw
    }
    return true;
}

}  // namespace

// Reads past the end give 0 instead of touching memory beyond the span, which is what lets
// truncated records play safely.
uint16_t Bytes::U16(uint64_t offset) const
{
    if (!Has(offset, 2)) return 0;
    return static_cast<uint16_t>(m_bytes[offset] | m_bytes[offset + 1] << 8);
}

uint32_t Bytes::U32(uint64_t offset) const
{
    if (!Has(offset, 4)) return 0;
    return m_bytes[offset] | m_bytes[offset + 1] << 8 | m_bytes[offset + 2] << 16 | uint32_t(m_bytes[offset + 3]) << 24;
}

// The four little-endian bytes are taken as the bit pattern of a float; past the end this is 0.0f.
float Bytes::F32(uint64_t offset) const
{
    const uint32_t bits = U32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The span is clipped to the bytes that exist, and is empty when offset lies at or past the end.
std::span<const BYTE> Bytes::From(uint64_t offset, uint64_t length) const
{
    if (offset >= m_bytes.size()) return {};
    return m_bytes.subspan(offset, std::min<uint64_t>(length, m_bytes.size() - offset));
}

// Records follow the header one after another: a 32-bit size in words, a 16-bit function number,
// then the parameters; playing stops at the end-of-file record, at a malformed record, or when
// fewer than 6 bytes remain.
void PlayWmf(std::span<const BYTE> metafile, Canvas& canvas)
{
    const Bytes file(metafile);
    if (!file.Has(0, kHeaderBytes)) return;
    WmfPlayer player(canvas, file.U16(10));
    // The header's size in words says where the records start.
    uint64_t offset = std::max<uint64_t>(kHeaderBytes, 2 * uint64_t(file.U16(2)));
    while (file.Has(offset, kRecordHead)) {
        const uint64_t size = 2 * uint64_t(file.U32(offset));
        // A size below the 6-byte head would never advance offset (size 0 loops forever), and a
        // size past the end would read outside the file; both end playback.
        if (size < kRecordHead || !file.Has(offset, size)) return;
        const Bytes parameters(file.From(offset + kRecordHead, size - kRecordHead));
        if (!player.Play(file.U16(offset + 4), parameters)) return;
        offset += size;
    }
}

}  // namespace lm::metafile
