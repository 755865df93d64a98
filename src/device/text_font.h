// Fonts and text layout for burning text into images: a LOGFONT matched through fontconfig and
// scaled by cairo, text split into lines with optional mnemonic ampersands, measured the way the
// text tool expects, and rendered as a coverage mask (non-zero where the text touches a pixel).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lmtypes.h"

typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo cairo_t;

namespace lm {

// Opens cairo, fontconfig and FreeType, which drawing text and metafiles needs, unless they are
// open: they are loaded on first use. False with the reason when one of them is missing.
bool LoadDrawingLibraries(std::string& reason);

// A horizontal bar relative to the baseline: offset of its top edge (down is positive) and
// thickness, in whole pixels.
struct TextBar {
    long offset = 0;
    long thickness = 1;
};

class TextFont {
public:
    // Face name through fontconfig's substitution (an unknown or empty name gets its default
    // face); height with the LOGFONT sign rule (negative: character height, positive: cell
    // height, 0: a default cell height); weight, italic, underline and strike-out.
    explicit TextFont(const LOGFONT& font);
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    bool IsValid() const { return m_font != nullptr; }
    long Ascent() const { return m_ascent; }
    long LineHeight() const { return m_ascent + m_descent; }
    double Em() const { return m_em; }
    // Horizontal advance of a line of valid UTF-8.
    double Advance(std::string_view utf8) const;
    // Draws glyphs of a line with its origin at (x, baseline) into cr, only those that may touch
    // the horizontal range [left, right).
    void DrawGlyphs(cairo_t* cr, std::string_view utf8, double x, double baseline, double left, double right) const;

    bool Underlined() const { return m_underlined; }
    bool StruckOut() const { return m_struckOut; }
    const TextBar& Underline() const { return m_underline; }
    const TextBar& StrikeOut() const { return m_strikeOut; }

private:
    cairo_font_face_t* m_face = nullptr;
    cairo_scaled_font_t* m_font = nullptr;
    double m_em = 0;
    long m_ascent = 0;
    long m_descent = 0;
    bool m_underlined = false;
    bool m_struckOut = false;
    TextBar m_underline;
    TextBar m_strikeOut;
};

// One laid-out line: its text, the byte ranges of characters marked by an ampersand, and its
// advance.
struct TextLine {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> mnemonics;
    double advance = 0;
};

// Text split at carriage returns and line feeds (a pair counts once) and measured: width of the
// widest line, height of all lines.
struct TextLayout {
    std::vector<TextLine> lines;
    long width = 0;
    long height = 0;
};

// With prefixes, a single ampersand marks the next character and is not drawn, two draw one.
// Bytes that are not UTF-8 become U+FFFD.
TextLayout LayOutText(const TextFont& font, std::string_view text, bool prefixes);

// The text's coverage of a rectangle of a scratch bitmap (top-down rows) on which the layout
// is drawn from its top-left corner, each line aligned (0 left, 1 centre, 2 right) within
// boxWidth. Coverage rows are width bytes long.
std::vector<BYTE> RenderCoverage(const TextFont& font, const TextLayout& layout, long boxWidth, int align, long left,
                                 long top, long width, long height);

}  // namespace lm
