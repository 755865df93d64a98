// The main frame's painted background.
#include "app/ui/frame/mdibackground.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMdiArea>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "app/ui/view/qimage_surface.h"

namespace {

const char kMakerText[] = "Quillfen   ";

// RGBQUAD keeps blue, green, red in that order; the fourth byte is set to 0.
RGBQUAD ToRgbQuad(const QColor& c)
{
    return RGBQUAD{static_cast<BYTE>(c.blue()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.red()), 0};
}

QFont MakerFont()
{
    // The serif style hint lets a serif font stand in when the named family is missing. The font
    // is 36 pixels, bold and italic.
    QFont font("Times New Roman");
    font.setPixelSize(36);
    font.setBold(true);
    font.setItalic(true);
    font.setStyleHint(QFont::Serif);
    return font;
}

// The maker's name in the bottom-right corner of an area of the given size, three times over.
void DrawMakerText(QPainter& painter, QSize size, const QPalette& palette, const QFont& guiFont)
{
    const QFontMetrics gui(guiFont);
    const int a = gui.averageCharWidth();
    const int h = gui.height();
    const QFont font = MakerFont();
    const QFontMetrics metrics(font);
    const int cx = metrics.horizontalAdvance(QString::fromLatin1(kMakerText));
    const int cy = metrics.height();
    // The box ends at the last pixel and starts half an average character plus the text width from
    // the right, a fifth of a line plus the text height from the bottom. For example, an 800x600
    // area with a=6, h=15, cx=200, cy=40 gives (597,545) to (799,599).
    QRect box(QPoint(size.width() - a / 2 - cx, size.height() - h / 5 - cy),
              QPoint(size.width() - 1, size.height() - 1));
    painter.setFont(font);
    const QString text = QString::fromLatin1(kMakerText);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    // Widening the box moves the centred text left by half the widening. With a=6 the left edge
    // goes to 594 and then back to 595, so the last copy lies between the first two.
    box.setLeft(box.left() - 3 * a / 5);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    box.setLeft(box.left() + a / 5);
    painter.setPen(palette.color(QPalette::Button));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

}  // namespace

CMdiBackground::CMdiBackground(const QColor& workspace, const char* tileResource, QObject* parent)
    : QObject(parent)
{
    // Without the resource the tile stays invalid, and Render fills with the palette's Dark
    // colour.
    if (!m_tile.LoadResource(tileResource, "JPG", LMIMAGE_FORMAT_JPG)) return;
    const RGBQUAD hsl = LmImage::RGBtoHSL(ToRgbQuad(workspace));
    // The hue is taken from the red slot and the saturation from the green slot, capped at 100.
    m_tile.Colorize(hsl.rgbRed, std::min<BYTE>(hsl.rgbGreen, 100), 1.0f);
}

QImage CMdiBackground::Render(QSize size, const QPalette& palette, const QFont& guiFont)
{
    QImageSurface surface(size);
    // A surface that cannot be made yields a null image.
    if (!surface.IsValid()) return QImage();
    RECT area{0, 0, size.width(), size.height()};
    if (m_tile.IsValid()) m_tile.Tile(&surface, &area);
    else surface.FillRect(area, ToRgbQuad(palette.color(QPalette::Dark)));
    QImage image = surface.Image();
    QPainter painter(&image);
    DrawMakerText(painter, size, palette, guiFont);
    painter.end();
    return image.copy();
}

void CMdiBackground::Attach(QMdiArea* area)
{
    m_area = area;
    m_viewport = area->viewport();
    m_viewport->installEventFilter(this);
    Repaint();
}

bool CMdiBackground::eventFilter(QObject* watched, QEvent* event)
{
    // Only the pointers are compared: while the area is being destroyed its viewport still
    // sends events, and the area can no longer be asked anything.
    if (watched == m_viewport && event->type() == QEvent::Resize) Repaint();
    return QObject::eventFilter(watched, event);
}

void CMdiBackground::Repaint()
{
    const QSize size = m_viewport->size();
    // Empty and repeated sizes skip rendering, so only real size changes redraw. Attach renders
    // once at once for the current size.
    if (size.isEmpty() || size == m_lastSize) return;
    m_lastSize = size;
    m_area->setBackground(QBrush(Render(size, m_area->palette(), m_area->font())));
}
