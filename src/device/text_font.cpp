// Fonts, layout and coverage rendering for text burnt into images, on fontconfig (matching),
// FreeType (metrics) and cairo (glyphs and rasterising).
#include "device/text_font.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ondemand_libraries.h"

namespace lm {

namespace {

// Character heights beyond this are drawn at this height.
constexpr double kMaxEm = 16384;
// Above this height glyphs are filled as outlines, so that no glyph bitmap of that size is made.
constexpr double kLargestCachedEm = 256;
// The cell height of a LOGFONT height of 0.
constexpr double kDefaultCellHeight = 16;
// The family asked of fontconfig when the LOGFONT's face name is empty.
constexpr const char* kFallbackFamily = "sans-serif";

// Vertical metrics of a face in font units, as the LOGFONT height rule and the decorations use.
struct FaceUnits {
    // These values stay as they are only when FreeType's face cannot be locked; otherwise
    // ReadFaceUnits replaces the ascent and descent with the face's own values.
    double unitsPerEm = 2048;
    double ascent = 1854;
    double descent = 434;
    double underlinePosition = -217;  // baseline to the bar's centre, up positive
    double underlineThickness = 150;
    double strikePosition = 530;      // baseline to the bar's top, up positive
    double strikeThickness = 102;
};

// Reads the face's metrics from FreeType while the face is locked. The horizontal-header ascent
// and descent are read first, and the OS/2 Windows ascent and descent then replace them when their
// sum is positive. The early return on a null face needs no unlock, but every later path must
// reach the unlock below.
FaceUnits ReadFaceUnits(cairo_scaled_font_t* font)
{
    FaceUnits units;
    FT_Face face = cairo_ft_scaled_font_lock_face(font);
    if (!face) return units;
    if (face->units_per_EM > 0) units.unitsPerEm = face->units_per_EM;
    units.ascent = face->ascender;
    units.descent = -face->descender;
    if (face->underline_thickness > 0) {
        units.underlinePosition = face->underline_position;
        units.underlineThickness = face->underline_thickness;
    }
    // The strike-out bar takes the underline's thickness and sits at 30% of the ascent unless the
    // OS/2 table gives its own size and position.
    units.strikeThickness = units.underlineThickness;
    units.strikePosition = units.ascent * 0.3;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        // The Windows metrics decide the cell height, as they do for the LOGFONT rule.
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            units.ascent = os2->usWinAscent;
            units.descent = os2->usWinDescent;
        }
        if (os2->yStrikeoutSize > 0) {
            units.strikePosition = os2->yStrikeoutPosition;
            units.strikeThickness = os2->yStrikeoutSize;
        }
    }
    cairo_ft_scaled_font_unlock_face(font);
    // EmOf divides by ascent plus descent, so a face reporting a zero or negative cell gets 0.9
    // and 0.2 of its em instead.
    if (units.ascent + units.descent <= 0) {
        units.ascent = units.unitsPerEm * 0.9;
        units.descent = units.unitsPerEm * 0.2;
    }
    return units;
}

// A negative height is taken as the em size directly, so -36 gives 36. A positive height is a cell
// height: 20 with 2048 units per em and a 2288-unit cell gives about 17.9. Zero uses the 16-pixel
// default cell. The result is clamped to 1..16384.
double EmOf(LONG height, const FaceUnits& units)
{
    const double cell = units.ascent + units.descent;
    double em;
    if (height < 0) {
        em = -static_cast<double>(height);
    } else {
        em = (height > 0 ? height : kDefaultCellHeight) * units.unitsPerEm / cell;
    }
    return std::clamp(em, 1.0, kMaxEm);
}

// Returns a fontconfig match that the caller must destroy, or null. The face name is copied into a
// buffer one byte longer, because lfFaceName may fill all LF_FACESIZE bytes without a terminator.
// A weight of 0 or less becomes 400, and weights above 1000 are capped there. The configuration
// and default substitutions must run before FcFontMatch, or unknown names and unset properties
// would not be filled in.
FcPattern* MatchLogFont(const LOGFONT& font)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, font.lfFaceName, LF_FACESIZE);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face[0] ? face : kFallbackFamily));
    const int weight = font.lfWeight <= 0 ? 400 : std::min<LONG>(font.lfWeight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

// Scales the face uniformly to em pixels, with grey antialiasing and hinted metrics, so advances
// come out in whole pixels. Returns null on any cairo error; otherwise the caller destroys the
// font.
cairo_scaled_font_t* ScaledFont(cairo_font_face_t* face, double em)
{
    cairo_matrix_t fontMatrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&fontMatrix, em, em);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &identity, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        return nullptr;
    }
    return font;
}

// A bar given in font units (top edge, up positive) as whole pixels below the baseline.
TextBar BarOf(double top, double thickness, double scale)
{
    // Flips the sign so that down is positive and keeps at least one pixel of thickness. An
    // underline at -217 units, 150 thick, at em 36 of 2048 has its top at -142 units, which gives
    // an offset of 2 and a thickness of 3.
    TextBar bar;
    bar.thickness = std::max(1L, std::lround(thickness * scale));
    bar.offset = -std::lround(top * scale);
    return bar;
}

// Valid UTF-8 of text: every byte that does not start or continue a well-formed sequence
// becomes U+FFFD.
std::string ValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        // A sequence is only valid when all of its bytes lie inside the text and every byte after
        // the lead is a continuation byte.
        bool valid = length > 0 && i + length <= text.size();
        uint32_t code = length == 1 ? lead : lead & (0x3F >> length);
        for (std::size_t k = 1; valid && k < length; k++) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are refused as well.
        static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            i++;
        }
    }
    return out;
}

// Takes the mnemonic ampersands out of a line and notes the characters they mark.
void ApplyPrefixes(TextLine& line)
{
    // "&&" gives "&", a trailing lone ampersand is dropped, and "&x" keeps x while recording its
    // byte range in the stripped text, so "S&ave" becomes "Save" with range (1, 2). The range
    // extends over continuation bytes, so a multibyte character is marked whole.
    std::string plain;
    for (std::size_t i = 0; i < line.text.size(); i++) {
        if (line.text[i] != '&') {
            plain.push_back(line.text[i]);
            continue;
        }
        if (++i >= line.text.size()) break;
        if (line.text[i] == '&') {
            plain.push_back('&');
            continue;
        }
        std::size_t length = 1;
        while (i + length < line.text.size() && (static_cast<unsigned char>(line.text[i + length]) & 0xC0) == 0x80)
            length++;
        line.mnemonics.emplace_back(plain.size(), plain.size() + length);
        plain.append(line.text, i, length);
        i += length - 1;
    }
    line.text = std::move(plain);
}

// Fills a bar of the given pixel rows between x0 and x1, cut to the range that can be seen.
void FillBar(cairo_t* cr, double x0, double x1, long top, long thickness, double left, double right)
{
    // Rounding outward to whole pixels makes a bar cover every pixel it touches, because
    // antialiasing is off while bars are drawn. Clipping to one pixel beyond the piece keeps the
    // rectangles of very long lines small.
    x0 = std::max(std::floor(x0), left - 1);
    x1 = std::min(std::ceil(x1), right + 1);
    if (x1 <= x0) return;
    cairo_rectangle(cr, x0, static_cast<double>(top), x1 - x0, static_cast<double>(thickness));
    cairo_fill(cr);
}

// The line's advance is rounded up before aligning: with boxWidth 100 and advance 40.3, centring
// gives 29 and right alignment gives 59. Any other align value places the line at the left.
long AlignedLeft(long boxWidth, double advance, int align)
{
    const long lineWidth = static_cast<long>(std::ceil(advance));
    if (align == 1) return (boxWidth - lineWidth) / 2;
    if (align == 2) return boxWidth - lineWidth;
    return 0;
}

}  // namespace

// On failure, ondemand::Load puts the name of the missing library into reason.
bool LoadDrawingLibraries(std::string& reason)
{
    return ondemand::Load({ondemand::kCairo, ondemand::kFontconfig, ondemand::kFreetype}, reason);
}

// Any failure leaves m_font null, so IsValid reports false. The face is first scaled to 64 only to
// read its font-unit metrics; the real em is derived from those metrics and the LOGFONT height.
// Ascent, descent and the bars are rounded to whole pixels, so every line height is an integer.
TextFont::TextFont(const LOGFONT& font)
{
    FcPattern* match = MatchLogFont(font);
    if (!match) return;
    m_face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    if (cairo_font_face_status(m_face) != CAIRO_STATUS_SUCCESS) return;

    cairo_scaled_font_t* probe = ScaledFont(m_face, 64);
    if (!probe) return;
    const FaceUnits units = ReadFaceUnits(probe);
    cairo_scaled_font_destroy(probe);

    m_em = EmOf(font.lfHeight, units);
    // If this scaling fails, the metrics below are still filled in, but IsValid stays false.
    m_font = ScaledFont(m_face, m_em);
    const double scale = m_em / units.unitsPerEm;
    m_ascent = std::lround(units.ascent * scale);
    m_descent = std::lround(units.descent * scale);
    m_underlined = font.lfUnderline != 0;
    m_struckOut = font.lfStrikeOut != 0;
    m_underline = BarOf(units.underlinePosition + units.underlineThickness / 2, units.underlineThickness, scale);
    m_strikeOut = BarOf(units.strikePosition, units.strikeThickness, scale);
}

TextFont::~TextFont()
{
    if (m_font) cairo_scaled_font_destroy(m_font);
    if (m_face) cairo_font_face_destroy(m_face);
}

// Copies the text because cairo needs NUL-terminated text. The x advance counts trailing spaces,
// which the ink extents would not.
double TextFont::Advance(std::string_view utf8) const
{
    if (!m_font || utf8.empty()) return 0;
    const std::string text(utf8);
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(m_font, text.c_str(), &extents);
    return extents.x_advance;
}

// The text is converted to glyphs positioned from (x, baseline). A glyph is kept when its origin
// lies more than two ems to the right of left and less than one em to the left of right, which
// bounds the work for very wide lines. Glyphs are drawn with cr's current source.
void TextFont::DrawGlyphs(cairo_t* cr, std::string_view utf8, double x, double baseline, double left,
                          double right) const
{
    if (!m_font || utf8.empty()) return;
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(m_font, x, baseline, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                         &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    // Only glyphs that may reach the range are drawn: a glyph stays within a few ems of its origin.
    std::vector<cairo_glyph_t> visible;
    for (int i = 0; i < count; i++) {
        if (glyphs[i].x > left - 2 * m_em && glyphs[i].x < right + m_em) visible.push_back(glyphs[i]);
    }
    cairo_glyph_free(glyphs);
    if (visible.empty()) return;
    cairo_set_scaled_font(cr, m_font);
    // At sizes beyond 256 pixels the outlines are filled directly, so cairo caches no huge glyph
    // images.
    if (m_em > kLargestCachedEm) {
        cairo_glyph_path(cr, visible.data(), static_cast<int>(visible.size()));
        cairo_fill(cr);
    } else {
        cairo_show_glyphs(cr, visible.data(), static_cast<int>(visible.size()));
    }
}

// Splits at each "\r", "\n" or "\r\n" pair. Empty text still yields one empty line, and a trailing
// line break adds an empty last line, so "ab\r\ncd\n" gives three lines. Height is the number of
// lines times the font's line height.
TextLayout LayOutText(const TextFont& font, std::string_view text, bool prefixes)
{
    TextLayout layout;
    const std::string valid = ValidUtf8(text);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = valid.find_first_of("\r\n", start);
        TextLine line;
        line.text = valid.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (prefixes) ApplyPrefixes(line);
        line.advance = font.Advance(line.text);
        layout.width = std::max(layout.width, static_cast<long>(std::ceil(line.advance)));
        layout.lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + (valid.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    layout.height = static_cast<long>(layout.lines.size()) * font.LineHeight();
    return layout;
}

// Draws onto an A8 surface shifted so that the scratch point (left, top) lands at the surface
// origin. Returns an empty vector for an invalid font, an empty piece, or surface data that cannot
// be read. Rows are copied without cairo's stride padding, so the result holds exactly width ×
// height bytes.
std::vector<BYTE> RenderCoverage(const TextFont& font, const TextLayout& layout, long boxWidth, int align, long left,
                                 long top, long width, long height)
{
    std::vector<BYTE> coverage;
    if (!font.IsValid() || width <= 0 || height <= 0) return coverage;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width),
                                                          static_cast<int>(height));
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
        cairo_translate(cr, -static_cast<double>(left), -static_cast<double>(top));
        const double right = static_cast<double>(left + width);
        const long lineHeight = font.LineHeight();
        const long margin = static_cast<long>(font.Em()) + 1;
        for (std::size_t j = 0; j < layout.lines.size(); j++) {
            const long lineTop = static_cast<long>(j) * lineHeight;
            // Lines whose cell, widened by one em plus a pixel, misses the piece's rows are
            // skipped; the margin keeps glyphs that overhang their cell.
            if (lineTop + lineHeight + margin < top || lineTop - margin > top + height) continue;
            const TextLine& line = layout.lines[j];
            const double x = static_cast<double>(AlignedLeft(boxWidth, line.advance, align));
            const long baseline = lineTop + font.Ascent();
            font.DrawGlyphs(cr, line.text, x, static_cast<double>(baseline), static_cast<double>(left), right);
            // Bars are drawn unantialiased so that they cover whole pixel rows. The default
            // antialiasing is restored before the next line's glyphs are drawn.
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            if (font.Underlined())
                FillBar(cr, x, x + line.advance, baseline + font.Underline().offset, font.Underline().thickness,
                        static_cast<double>(left), right);
            if (font.StruckOut())
                FillBar(cr, x, x + line.advance, baseline + font.StrikeOut().offset, font.StrikeOut().thickness,
                        static_cast<double>(left), right);
            // A mnemonic's underline runs from the advance of the text before the marked character
            // to the advance through its end.
            for (const auto& [first, last] : line.mnemonics) {
                const std::string_view text(line.text);
                FillBar(cr, x + font.Advance(text.substr(0, first)), x + font.Advance(text.substr(0, last)),
                        baseline + font.Underline().offset, font.Underline().thickness, static_cast<double>(left),
                        right);
            }
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        }
        // The surface must be flushed before its data is read, so that all drawing has reached
        // memory.
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        if (data) {
            coverage.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (long row = 0; row < height; row++)
                std::memcpy(coverage.data() + row * width, data + row * stride, static_cast<std::size_t>(width));
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return coverage;
}

}  // namespace lm
