// The painted area behind the child windows of the main frame: a picture tiled over the whole
// area, tinted with the hue of the desktop's workspace colour, and the maker's name drawn three
// times in the bottom-right corner (black, then white and the button colour a little to the
// left, for an engraved look).
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>

#include "lmimage.h"

class QMdiArea;
class QFont;
class QPalette;

class CMdiBackground : public QObject {
    Q_OBJECT

public:
    // Loads the tile, a JPEG, from the program's resources and tints it with the hue and (at
    // most 100) saturation of workspace; without the resource the area is filled with the
    // palette's workspace colour instead.
    explicit CMdiBackground(const QColor& workspace, const char* tileResource = "IDR_JPG1",
                            QObject* parent = nullptr);

    bool HasTile() const { return m_tile.IsValid(); }
    // The background of an area of the given size; guiFont is the font whose average character
    // width and height place the text.
    QImage Render(QSize size, const QPalette& palette, const QFont& guiFont);

    // Makes this the background of area, drawn anew whenever the area changes size.
    void Attach(QMdiArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Repaint();

    LmImage m_tile;
    QMdiArea* m_area = nullptr;
    QWidget* m_viewport = nullptr;  // the area's viewport, whose size changes are watched
    QSize m_lastSize;
};
