// The dialogs of the image commands that edit one image: each shows its model of
// app/core/paramdialogs.h and writes it back when OK is accepted. Fields carry object names
// ("angle", "width", ...) for the tests.
#pragma once

#include "app/core/paramdialogs.h"
#include "app/ui/dialogs/dialogframe.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class ColorDropButton;

// Shows a RotateDialog and, on Collect, writes back the angle (checked against kAngle), the
// interpolation and overflow indices and the keep-size choice.
class RotateView : public DialogFrame {
public:
    RotateView(RotateDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    // Held by reference, so Collect writes the caller's model directly.
    RotateDialog& m_values;
    QLineEdit* m_angle;
    QComboBox* m_interpolation;
    QComboBox* m_overflow;
    QCheckBox* m_keepSize;
};

// Edits either a factor or a pixel size. Width, height and factor edits update the model as they
// are typed, and ShowSize mirrors the model back into the fields not in focus.
class ResizeView : public DialogFrame {
public:
    ResizeView(ResizeDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    // Shows the model's width, height and radio without echoing the edits back.
    void ShowSize();
    ResizeDialog& m_values;
    // Radio ids: 0 is factor and 1 is pixel size.
    QButtonGroup* m_mode;
    QLineEdit* m_factor;
    QLineEdit* m_width;
    QLineEdit* m_height;
    QCheckBox* m_keepRatio;
    QComboBox* m_interpolation;
    bool m_showing = false;
};

// Pivot and skew are editable. The angle and slope fields are read-only and are derived from the
// model after each skew edit.
class SkewView : public DialogFrame {
public:
    SkewView(SkewDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    // Takes each skew field that parses into the model and refreshes the four derived fields.
    void ShowSlopes();
    SkewDialog& m_values;
    QLineEdit* m_pivotX;
    QLineEdit* m_pivotY;
    QLineEdit* m_skewX;
    QLineEdit* m_skewY;
    QLineEdit* m_angleX;
    QLineEdit* m_angleY;
    QLineEdit* m_slopeX;
    QLineEdit* m_slopeY;
    QCheckBox* m_interpolate;
};

class DecreaseBppView : public DialogFrame {
public:
    DecreaseBppView(DecreaseBppDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    DecreaseBppDialog& m_values;
    // Radio ids 0, 1 and 2 stand for 1, 4 and 8 bpp.
    QButtonGroup* m_bits;
    QButtonGroup* m_palette;
    QCheckBox* m_diffusion;
    QCheckBox* m_limit;
    QLineEdit* m_colors;
};

class IncreaseBppView : public DialogFrame {
public:
    // Depths not in choices are disabled.
    IncreaseBppView(IncreaseBppDialog& values, const std::vector<int>& choices, QWidget* parent);

private:
    std::string Collect() override;
    IncreaseBppDialog& m_values;
    // Radio ids 0, 1 and 2 stand for 4, 8 and 24 bpp.
    QButtonGroup* m_bits;
};

class DitherView : public DialogFrame {
public:
    DitherView(DitherDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    DitherDialog& m_values;
    QButtonGroup* m_method;
};

// Threshold and Opacity.
class LevelView : public DialogFrame {
public:
    // The title is passed through, so one view class serves more than one command on a LevelDialog
    // model.
    LevelView(const QString& title, LevelDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    LevelDialog& m_values;
    QLineEdit* m_level;
};

class GammaView : public DialogFrame {
public:
    GammaView(GammaDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    GammaDialog& m_values;
    QLineEdit* m_gamma;
};

class ColorizeView : public DialogFrame {
public:
    ColorizeView(ColorizeDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    // "Colors...": the platform's colour dialog from the fields' colour.
    void PickColour();
    // Writes all six model values into the fields, whatever the mode.
    void ShowValues();
    ColorizeDialog& m_values;
    QButtonGroup* m_mode;
    // Hue, saturation and blend (HSL), then red, green and blue (RGB).
    QLineEdit* m_fields[6];
};

class RepairView : public DialogFrame {
public:
    RepairView(RepairDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    RepairDialog& m_values;
    QComboBox* m_colorSpace;
    QLineEdit* m_radius;
    QLineEdit* m_iterations;
};

class JpegCompressionView : public DialogFrame {
public:
    JpegCompressionView(JpegCompressionDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    JpegCompressionDialog& m_values;
    QLineEdit* m_level;
    QButtonGroup* m_format;
};

class BorderView : public DialogFrame {
public:
    BorderView(BorderDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    BorderDialog& m_values;
    // The list index is the thickness minus one.
    QComboBox* m_thickness;
    ColorDropButton* m_colour;
};
