// Text of the metafile player: fonts matched and cached per LOGFONT at the output's scale,
// ExtTextOut's options, alignment, escapement and spacing arrays, and the conversion of the
// metafiles' ANSI and UTF-16 strings to UTF-8 characters.
#include "formats/metafile_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "device/text_font.h"

namespace lm::metafile {

namespace {

constexpr DWORD kAlignUpdateCp = 1;
constexpr DWORD kAlignRight = 2;
// kAlignCenter contains the kAlignRight bit, so TextLine masks textAlign with 6 and compares the
// result: 6 centres the text, 2 right-aligns it, and 0 or 4 left-aligns it.
constexpr DWORD kAlignCenter = 6;
constexpr DWORD kAlignBottom = 8;
// kAlignBaseline contains the kAlignBottom bit in the same way: 24 puts the baseline at the
// reference, 8 the bottom, and 0 or 16 the top.
constexpr DWORD kAlignBaseline = 24;
// These bits are tested against run.options, and only when run.hasRect is set.
constexpr DWORD kTextOpaque = 2;
constexpr DWORD kTextClipped = 4;

// Encodes one code point as UTF-8 in 1 to 4 bytes by range; 0xE9 gives 0xC3 0xA9. Callers pass at
// most 0x10FFFF, so four bytes always suffice.
void Append(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Windows-1252 bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

}  // namespace

// scale is sqrt(|det|) of the logical-to-output transform; an x factor of 2 and a y factor of 8
// give 4, so lfHeight -10 becomes -40. The TextFont is rebuilt only when the scaled key differs,
// and the reference is valid until a later call rebuilds it.
const TextFont& Canvas::FontForText(double& scale)
{
    const Transform t = LogicalToOutput();
    scale = std::sqrt(std::fabs(t.Determinant()));
    LOGFONT key = m_dc.font;
    const double scaled = key.lfHeight * scale;
    // A zero or non-finite height falls back to -12, which is already in output units and is not
    // scaled.
    const double height = key.lfHeight == 0 || !std::isfinite(scaled) ? -12.0 : scaled;
    key.lfHeight = static_cast<LONG>(std::clamp(std::round(height), -4000.0, 4000.0));
    // A height that rounds to 0 becomes -1, so zero never reaches the cache.
    if (key.lfHeight == 0) key.lfHeight = -1;
    // Keeps the face name terminated even when it fills the whole array.
    key.lfFaceName[LF_FACESIZE - 1] = 0;
    // The key is compared byte for byte, so a change in any field, not only the height or the
    // face, builds a new TextFont.
    if (!m_cachedFont || std::memcmp(&key, &m_cachedFontKey, sizeof key) != 0) {
        m_cachedFont = std::make_unique<TextFont>(key);
        m_cachedFontKey = key;
    }
    return *m_cachedFont;
}

void Canvas::Text(const TextRun& run)
{
    const Transform t = LogicalToOutput();
    // Nothing is drawn while a path is being recorded, for an empty run, or through an unusable
    // transform.
    if (m_inPath || run.characters.empty() || !t.IsUsable()) return;
    double scale = 1;
    const TextFont& font = FontForText(scale);
    if (!font.IsValid()) return;
    ApplyClip();

    std::vector<double> advances;
    double advance = 0;
    for (std::size_t i = 0; i < run.characters.size(); i++) {
        // Spacing-array entries are logical and are multiplied by scale; characters past the array
        // use the font's own advance, already in output units. With advances {10,10}, three
        // characters and scale 2, this gives 20, 20, then font.Advance of the third character.
        advances.push_back(i < run.advances.size() ? run.advances[i] * scale : font.Advance(run.characters[i]));
        advance += advances.back();
    }

    const bool updateCp = (m_dc.textAlign & kAlignUpdateCp) != 0;
    // With update-CP the run starts at the current position, not at run.at, and moves the position
    // afterwards.
    const Point reference = updateCp ? m_dc.position : run.at;
    if (run.hasRect && (run.options & (kTextOpaque | kTextClipped))) {
        const Polygons box = {RectanglePolygon(t, {double(run.rect.left), double(run.rect.top)},
                                                {double(run.rect.right), double(run.rect.bottom)})};
        if (run.options & kTextOpaque) {
            // SOURCE makes the background colour replace what is under the rectangle instead of
            // blending with it.
            cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
            UseColour(m_dc.backgroundColour);
            TracePolygons(m_cr, box);
            cairo_fill(m_cr);
        }
        if (run.options & kTextClipped) {
            // cairo_clip intersects the rectangle with the clip ApplyClip set up above.
            TracePolygons(m_cr, box);
            cairo_clip(m_cr);
            m_clipDirty = true;
        }
    }
    // Escapement is in tenths of a degree, counterclockwise on the output.
    const double angle = -m_dc.font.lfEscapement * std::numbers::pi / 1800;
    TextLine(run, font, t.Apply(reference), angle, advances);
    if (updateCp) {
        // The advance is in output units; dividing by scale gives logical units, so 60 at scale 2
        // moves the position 30 along the angle.
        const double logicalAdvance = advance / scale;
        m_dc.position = {reference.x + logicalAdvance * std::cos(angle), reference.y + logicalAdvance * std::sin(angle)};
    }
    // Resets the matrix and path so later drawing inherits neither TextLine's translation and
    // rotation nor leftover shapes.
    cairo_identity_matrix(m_cr);
    cairo_new_path(m_cr);
}

// Draws in a frame moved to origin and rotated by angle, so x runs along the text. A total advance
// of 90 with centring starts at -45; top alignment puts the baseline at +Ascent and bottom
// alignment at -(LineHeight - Ascent).
void Canvas::TextLine(const TextRun& run, const TextFont& font, Point origin, double angle,
                      const std::vector<double>& advances)
{
    double advance = 0;
    for (double a : advances) advance += a;
    const DWORD horizontal = m_dc.textAlign & kAlignCenter;
    const double left = horizontal == kAlignCenter ? -advance / 2 : horizontal == kAlignRight ? -advance : 0;
    const DWORD vertical = m_dc.textAlign & kAlignBaseline;
    const double descent = static_cast<double>(font.LineHeight() - font.Ascent());
    const double baseline = vertical == kAlignBaseline ? 0 : vertical == kAlignBottom ? -descent : double(font.Ascent());

    cairo_identity_matrix(m_cr);
    cairo_translate(m_cr, origin.x, origin.y);
    cairo_rotate(m_cr, angle);
    // Opaque background mode paints the line's box behind the glyphs, unless the opaque rectangle
    // was already filled.
    if (m_dc.backgroundMode == kOpaqueBackground && !(run.options & kTextOpaque)) {
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        UseColour(m_dc.backgroundColour);
        cairo_rectangle(m_cr, left, baseline - font.Ascent(), advance, static_cast<double>(font.LineHeight()));
        cairo_fill(m_cr);
    }
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    UseColour(m_dc.textColour);
    double x = left;
    for (std::size_t i = 0; i < run.characters.size(); i++) {
        font.DrawGlyphs(m_cr, run.characters[i], x, baseline, -1e9, 1e9);
        x += advances[i];
    }
    // Each bar spans the whole advance at the font's offset from the baseline and is filled in the
    // text colour set above.
    for (const auto& [on, bar] : {std::pair{font.Underlined(), font.Underline()}, {font.StruckOut(), font.StrikeOut()}}) {
        if (!on) continue;
        cairo_rectangle(m_cr, left, baseline + bar.offset, advance, static_cast<double>(bar.thickness));
        cairo_fill(m_cr);
    }
}

// Returns one UTF-8 string per byte, so entries line up with run.advances. Bytes 0x80 to 0x9F go
// through the table; every other byte keeps its value as the code point, so 0xE9 gives U+00E9.
std::vector<std::string> AnsiCharacters(std::span<const BYTE> bytes)
{
    std::vector<std::string> characters;
    characters.reserve(bytes.size());
    for (BYTE b : bytes) {
        std::string c;
        Append(c, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
        characters.push_back(std::move(c));
    }
    return characters;
}

std::vector<std::string> WideCharacters(std::span<const WORD> units)
{
    std::vector<std::string> characters;
    characters.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); i++) {
        uint32_t code = units[i];
        // A high surrogate followed by a low one makes a single character, and i skips the low
        // unit; D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A pair yields one entry,
        // so there can be fewer entries than units.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        } else if (code >= 0xD800 && code < 0xE000) {
            // An unpaired surrogate of either kind becomes U+FFFD.
            code = 0xFFFD;
        }
        std::string c;
        Append(c, code);
        characters.push_back(std::move(c));
    }
    return characters;
}

}  // namespace lm::metafile
