// The drop-down palette: a grid of swatches in a menu, which closes on a pick.
#include "app/ui/dialogs/colordropbutton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Eight columns: greys, then full, dark and light hues.
const QRgb kSwatches[] = {
    0x000000, 0x404040, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x800000, 0x008000, 0x000080,
    0xFF0000, 0xFF8000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0x8000FF, 0xFF00FF,
    0x804000, 0x808000, 0x008080, 0x004080, 0x400080, 0x800040, 0xFF8080, 0x80FF80,
};
// Builds a tool button whose icon shows its colour and whose popup menu holds a swatch grid and a
// Custom button. Both paths close the menu and go through SetColour, which stores the colour,
// redraws the icon and emits ColourChanged. The grid is eight columns wide, so the 24 swatches
// fill three rows.
constexpr int kColumns = 8;

QIcon Swatch(const QColor& colour, QSize size)
{
    QPixmap picture(size);
    picture.fill(colour);
    QPainter painter(&picture);
    painter.setPen(Qt::darkGray);
    // The border is drawn one pixel in from the far edges so it stays inside the pixmap: a 14 by
    // 14 swatch gets a rectangle from 0,0 to 13,13.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(picture);
}

}  // namespace

ColorDropButton::ColorDropButton(QColor colour, QWidget* parent) : QToolButton(parent), m_colour(colour)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setText("Color");
    auto* menu = new QMenu(this);
    auto* grid = new QWidget(menu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(2);
    for (int i = 0; i < int(std::size(kSwatches)); i++) {
        auto* swatch = new QToolButton(grid);
        const QColor c(kSwatches[i]);
        swatch->setIcon(Swatch(c, QSize(14, 14)));
        swatch->setToolTip(c.name());
        swatch->setAutoRaise(true);
        connect(swatch, &QToolButton::clicked, this, [this, menu, c] {
            menu->close();
            SetColour(c);
        });
        // Swatch i goes to row i / 8 and column i % 8, so swatch 13 lands at row 1, column 5.
        layout->addWidget(swatch, i / kColumns, i % kColumns);
    }
    auto* custom = new QPushButton("Custom...", grid);
    // The menu is closed before the colour dialog opens, so the popup does not stay up behind it.
    connect(custom, &QPushButton::clicked, this, [this, menu] {
        menu->close();
        const QColor chosen = QColorDialog::getColor(m_colour, this, "Color");
        // An invalid colour, as returned when the colour dialog is cancelled, leaves the current
        // colour and emits nothing.
        if (chosen.isValid()) SetColour(chosen);
    });
    // rowCount() is the first free row below the swatches, so the Custom button spans the full
    // width under the grid.
    layout->addWidget(custom, layout->rowCount(), 0, 1, kColumns);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    setMenu(menu);
    ShowColour();
}

void ColorDropButton::SetColour(const QColor& colour)
{
    m_colour = colour;
    ShowColour();
    // The signal is emitted on every pick, even when the colour is unchanged.
    emit ColourChanged(colour);
}

void ColorDropButton::ShowColour() { setIcon(Swatch(m_colour, QSize(24, 14))); }
