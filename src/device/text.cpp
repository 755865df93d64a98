// Text burnt into an image: the text tool's record and its defaults, DrawString (font by face
// name and size, mnemonic ampersands) and DrawStringEx (the record, with alignment and an
// optional rounded box mixed with the picture). Glyph edges are painted solid: a pixel is text
// when the text covers any of it. Without the text libraries nothing is drawn and the last-error
// text says which one is missing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "device/text_font.h"
#include "lmimage.h"

namespace {

// The scratch bitmap is rendered in pieces of at most this many pixels a side, so that its size
// never depends on the text's.
constexpr long kPieceSize = 2048;

// Where a scratch bitmap of width x height lands in the image: scratch column i goes to image
// column originX + i, scratch row k counted from the bottom to stored row originY + k.
struct Placement {
    long width;
    long height;
    long originX;
    long originY;
};

// Paints every pixel that the text covers in colour. Only the part of the scratch bitmap that
// falls inside the image is rendered.
void BurnCoverage(LmImage& image, const lm::TextFont& font, const lm::TextLayout& layout, long boxWidth, int align,
                  const Placement& place, RGBQUAD colour, bool setAlpha)
{
    const long imageWidth = image.GetWidth();
    const long imageHeight = image.GetHeight();
    const long firstColumn = std::max(0L, -place.originX);
    const long endColumn = std::min(place.width, imageWidth - place.originX);
    const long firstFromBottom = std::max(0L, -place.originY);
    const long endFromBottom = std::min(place.height, imageHeight - place.originY);
    // The same range as top-down scratch rows.
    const long firstRow = place.height - endFromBottom;
    const long endRow = place.height - firstFromBottom;

    for (long top = firstRow; top < endRow; top += kPieceSize) {
        const long rows = std::min(kPieceSize, endRow - top);
        for (long left = firstColumn; left < endColumn; left += kPieceSize) {
            const long columns = std::min(kPieceSize, endColumn - left);
            const std::vector<BYTE> coverage =
                lm::RenderCoverage(font, layout, boxWidth, align, left, top, columns, rows);
            if (coverage.empty()) continue;
            for (long r = 0; r < rows; r++) {
                const long stored = place.originY + (place.height - 1 - (top + r));
                for (long c = 0; c < columns; c++) {
                    if (coverage[static_cast<std::size_t>(r * columns + c)])
                        image.SetPixelColor(place.originX + left + c, stored, colour, setAlpha);
                }
            }
        }
    }
}

// Makes the record's alignment, corner radius and opacity usable, in place.
void NormaliseRecord(LmImage::tagLmTextInfo& record)
{
    if (record.align < 0 || record.align > 2) record.align = 1;
    if (record.roundradius > 50) record.roundradius = 10;
    if (!(record.opacity >= 0.0f && record.opacity <= 1.0f)) record.opacity = 0.0f;
}

// The first row of the box column i (W wide, corner radius r) that is inside the rounded corners,
// counted from either end of the column.
long CornerInset(long i, long boxWidth, long r)
{
    double v = 0;
    if (i <= r) {
        v = r + 0.5 - std::sqrt(static_cast<double>(r) * r - static_cast<double>(i - r) * (i - r));
    } else if (i >= boxWidth - r - 1) {
        const double d = static_cast<double>(boxWidth - i - r - 1);
        v = r + 0.5 - std::sqrt(static_cast<double>(r) * r - d * d);
    }
    return static_cast<long>(v);
}

// Paints the box (columns x.., stored rows o..) with rounded corners; an opacity strictly between
// 0 and 1 mixes it with the picture.
void PaintBox(LmImage& image, long x, long o, long boxWidth, long boxHeight, long r, float opacity, RGBQUAD colour,
              bool setAlpha)
{
    const bool mixed = opacity != 0.0f && opacity != 1.0f;
    const long firstColumn = std::max(0L, -x);
    const long endColumn = std::min<long>(boxWidth, static_cast<long>(image.GetWidth()) - x);
    for (long i = firstColumn; i < endColumn; i++) {
        const long v = CornerInset(i, boxWidth, r);
        const long firstRow = std::max(v, -o);
        const long endRow = std::min(boxHeight - v, static_cast<long>(image.GetHeight()) - o);
        for (long k = firstRow; k < endRow; k++) {
            RGBQUAD c = colour;
            if (mixed) {
                const RGBQUAD p = image.GetPixelColor(x + i, o + k);
                auto mix = [&](BYTE picture, BYTE box) {
                    return static_cast<BYTE>(picture * opacity + box * (1.0f - opacity));
                };
                c = RGBQUAD{mix(p.rgbBlue, colour.rgbBlue), mix(p.rgbGreen, colour.rgbGreen),
                            mix(p.rgbRed, colour.rgbRed), 0};
            }
            image.SetPixelColor(x + i, o + k, c, setAlpha);
        }
    }
}

}  // namespace

void LmImage::InitTextInfo(tagLmTextInfo* record)
{
    if (!record) return;
    std::memset(record, 0, sizeof(*record));
    // "o" and "u" with double acute, as UTF-8.
    std::strcpy(record->text, "Sample Text 01234\xC5\x91\xC5\xB1");
    record->font.lfHeight = -36;
    record->font.lfWeight = 400;
    record->font.lfCharSet = 238;
    record->font.lfQuality = 2;
    std::strcpy(record->font.lfFaceName, "Arial");
    record->fcolor = RGB(255, 255, 160);
    record->align = 1;
    record->opaque = 1;
    record->bcolor = RGB(32, 96, 0);
    record->opacity = 0.0f;
    record->roundradius = 20;
}

long LmImage::DrawString(HDC, long x, long y, const char* text, RGBQUAD colour, const char* faceName, long height,
                         long weight, BYTE italic, BYTE underline, bool setAlpha)
{
    if (!pDib || !text) return 1;
    try {
        LOGFONT font{};
        if (faceName) std::strncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
        font.lfHeight = static_cast<LONG>(std::clamp<long>(height, -INT32_MAX, INT32_MAX));
        font.lfWeight = static_cast<LONG>(std::clamp<long>(weight, 0, INT32_MAX));
        font.lfItalic = italic;
        font.lfUnderline = underline;
        std::string missing;
        if (!lm::LoadDrawingLibraries(missing)) {
            SetLastError(missing.c_str());
            return 1;
        }
        const lm::TextFont textFont(font);
        if (!textFont.IsValid()) return 1;
        const lm::TextLayout layout = lm::LayOutText(textFont, text, true);
        const long w = layout.width;
        const long h = layout.height;
        const Placement place{w + h, h, x, static_cast<long>(head.biHeight) - y - 1};
        BurnCoverage(*this, textFont, layout, w + h, 0, place, colour, setAlpha);
    } catch (...) {
        // Out of memory while laying out: the text is not drawn.
    }
    return 1;
}

long LmImage::DrawStringEx(HDC, long x, long y, tagLmTextInfo* record, bool setAlpha)
{
    if (!pDib) return -1;
    if (!record) return 1;
    try {
        const RGBQUAD textColour = RGBtoRGBQUAD(record->fcolor);
        const RGBQUAD boxColour = RGBtoRGBQUAD(record->bcolor);
        NormaliseRecord(*record);
        const std::string_view text(record->text, strnlen(record->text, sizeof(record->text)));
        const long lines = 1 + static_cast<long>(std::count(text.begin(), text.end(), '\r'));

        std::string missing;
        if (!lm::LoadDrawingLibraries(missing)) {
            SetLastError(missing.c_str());
            return 1;
        }
        const lm::TextFont font(record->font);
        if (!font.IsValid()) return 1;
        const lm::TextLayout layout = lm::LayOutText(font, text, false);
        long w = layout.width;
        const long h = layout.height;
        if (record->font.lfItalic) w += (h / 2) / lines;
        long r = 0;
        long e = 0;
        if (record->opaque) {
            const long lineHeight = h / lines;
            r = lineHeight * record->roundradius / 100;
            e = static_cast<long>(r * 0.29289);
            w += lineHeight / 3;
        }
        const long boxWidth = w + 2 * e;
        const long boxHeight = h + 2 * e;
        const long o = static_cast<long>(head.biHeight) - y - 1;
        if (record->align == 1) x -= boxWidth / 2;
        if (record->align == 2) x -= boxWidth;
        x = std::max(0L, x);

        if (record->opaque) PaintBox(*this, x, o, boxWidth, boxHeight, r, record->opacity, boxColour, setAlpha);
        const Placement place{boxWidth, boxHeight, x + e, o - e};
        BurnCoverage(*this, font, layout, w, static_cast<int>(record->align), place, textColour, setAlpha);
    } catch (...) {
        // Out of memory while laying out: the text is not drawn.
    }
    return 1;
}
