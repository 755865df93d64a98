// The "Place text to image" dialog: the text to place, its font and colour, the background box
// with its colour, opacity and corner radius, and the alignment, all on a TextPlacement (the
// working copy of the text tool's record).
#pragma once

#include <QDialog>

#include "app/core/textdialog.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

class TextPlacementView : public QDialog {
    Q_OBJECT

public:
    TextPlacementView(TextPlacement& values, QWidget* parent);

    void accept() override;

private:
    void SetBackground(bool on);
    void PickFont();
    // A colour dialog from colour; true with the chosen one.
    bool PickColour(COLORREF& colour);
    // The text box in the record's font and colours.
    void ShowTextStyle();
    void ShowSliders();

    TextPlacement& m_values;
    QPlainTextEdit* m_text;
    QCheckBox* m_background;
    QPushButton* m_backgroundColour;
    QSlider* m_opacity;
    QSlider* m_radius;
    QLabel* m_opacityLabel;
    QLabel* m_radiusLabel;
    QButtonGroup* m_alignment;
};
