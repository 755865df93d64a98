// ColorDropButton: a button that shows its colour and drops down a palette of colours to pick
// from, with "Custom..." for the colour dialog.
#pragma once

#include <QColor>
#include <QToolButton>

class ColorDropButton : public QToolButton {
    Q_OBJECT

public:
    explicit ColorDropButton(QColor colour, QWidget* parent = nullptr);

    QColor Colour() const { return m_colour; }
    void SetColour(const QColor& colour);

signals:
    void ColourChanged(const QColor& colour);

private:
    void ShowColour();
    QColor m_colour;
};
