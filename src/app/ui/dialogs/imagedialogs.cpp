// The single-image dialogs: their controls and texts, shown from the models and read back on OK.
#include "app/ui/dialogs/imagedialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/ui/dialogs/colordropbutton.h"

namespace {

// Adds a checkbox as a full-width row of the form, already set to on, and returns it so Collect
// can read isChecked later.
QCheckBox* Check(QFormLayout& form, const QString& text, bool on)
{
    auto* box = new QCheckBox(text);
    box->setChecked(on);
    form.addRow(box);
    return box;
}

// A line edit the user cannot type in. Skew uses these for the derived angle and slope values that
// ShowSlopes rewrites.
QLineEdit* ReadOnlyField(QFormLayout& form, const QString& label)
{
    auto* field = new QLineEdit;
    field->setReadOnly(true);
    form.addRow(label, field);
    return field;
}

// Fixed-point text with the given decimals, e.g. Number(0.5, 4) gives "0.5000".
QString Number(double value, int decimals) { return QString::number(value, 'f', decimals); }

// The first refusal of several fields read in turn.
template <typename... Reads>
std::string FirstRefusal(Reads&&... reads)
{
    // A comma fold runs the reads left to right. Once one returns a non-empty refusal, the rest
    // are skipped, so later fields are neither read nor written into the model. With no reads, or
    // when all of them pass, the result is empty.
    std::string refusal;
    ((refusal.empty() ? void(refusal = reads()) : void()), ...);
    return refusal;
}

}  // namespace

// ---- Rotate ------------------------------------------------------------------------------------

RotateView::RotateView(RotateDialog& values, QWidget* parent) : DialogFrame("Rotate", parent), m_values(values)
{
    QFormLayout& form = NewForm();
    m_angle = NumberField(form, "Angle [degrees]", values.angle);
    m_angle->setObjectName("angle");
    // The combo index is the model's interpolation value itself, so the order of Interpolations()
    // must match the values Collect writes back.
    m_interpolation = ListField(form, "Interpolation method", Texts(RotateDialog::Interpolations()), values.interpolation);
    m_overflow = ListField(form, "Overflow method", Texts(RotateDialog::Overflows()), values.overflow);
    m_keepSize = Check(form, "Keep original size", values.keepSize);
}

std::string RotateView::Collect()
{
    // The angle is read first, and a refusal returns before the other controls are copied, so a
    // rejected angle leaves interpolation, overflow and keepSize in the model as they were.
    if (std::string refusal = Read(m_angle, RotateDialog::kAngle, m_values.angle); !refusal.empty()) return refusal;
    m_values.interpolation = m_interpolation->currentIndex();
    m_values.overflow = m_overflow->currentIndex();
    m_values.keepSize = m_keepSize->isChecked();
    // Even when every field passes its range, the model's own Validate can still refuse, and its
    // text is what Collect returns.
    return m_values.Validate();
}

// ---- Resize ------------------------------------------------------------------------------------

ResizeView::ResizeView(ResizeDialog& values, QWidget* parent) : DialogFrame("Resize", parent), m_values(values)
{
    // Button id 0 is factor mode and 1 is pixel size; Collect and ShowSize rely on that mapping.
    m_mode = Radios("Size", {"Size factor", "Pixel Width x Height"}, values.byFactor ? 0 : 1);
    QFormLayout& form = NewForm();
    m_factor = NumberField(form, "Factor", values.factor);
    m_factor->setObjectName("factor");
    m_width = NumberField(form, "Width", values.width);
    m_width->setObjectName("width");
    m_height = NumberField(form, "Height", values.height);
    m_height->setObjectName("height");
    m_keepRatio = Check(form, "Maintain original aspect ratio", values.keepRatio);
    m_interpolation = ListField(form, "Interpolation:", Texts(ResizeDialog::Interpolations()), values.interpolation);
    // keepRatio is pushed into the model at once, so WidthEdited and HeightEdited see the current
    // choice while the user types.
    connect(m_keepRatio, &QCheckBox::toggled, this, [this](bool on) { m_values.keepRatio = on; });
    // Each width edit that parses as a whole number goes to the model, then ShowSize shows the
    // model's result. Text that does not parse, such as an empty field mid-typing, is ignored and
    // the model keeps its last width.
    connect(m_width, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const long width = text.toLong(&ok);
        if (!ok) return;
        m_values.WidthEdited(width);
        ShowSize();
    });
    connect(m_height, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const long height = text.toLong(&ok);
        if (!ok) return;
        m_values.HeightEdited(height);
        ShowSize();
    });
    // The factor text goes to the model unparsed; what to make of it is left to FactorEdited.
    connect(m_factor, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_values.FactorEdited(text.toStdString());
        ShowSize();
    });
    // idClicked fires only on user clicks. Collect re-reads the checked id anyway, so both paths
    // end in the same byFactor.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) { m_values.byFactor = id == 0; });
}

void ResizeView::ShowSize()
{
    // Only the fields the user is not typing in change.
    if (!m_width->hasFocus()) m_width->setText(QString::number(m_values.width));
    if (!m_height->hasFocus()) m_height->setText(QString::number(m_values.height));
    // Re-checks the radio from the model's byFactor, since the model's edit handlers run just
    // before this and their effect on the mode is shown here.
    m_mode->button(m_values.byFactor ? 0 : 1)->setChecked(true);
}

std::string ResizeView::Collect()
{
    // The mode, ratio and interpolation are copied before any field is read, so they reach the
    // model even when a field is refused.
    m_values.byFactor = m_mode->checkedId() == 0;
    m_values.keepRatio = m_keepRatio->isChecked();
    m_values.interpolation = m_interpolation->currentIndex();
    // Only the fields of the checked mode are range-checked. In factor mode width and height are
    // not read; in pixel mode the factor is not read, and a refused width stops the height from
    // being read.
    std::string refusal = m_values.byFactor
                              ? Read(m_factor, ResizeDialog::kFactor, m_values.factor)
                              : FirstRefusal([&] { return Read(m_width, ResizeDialog::kWidth, m_values.width); },
                                             [&] { return Read(m_height, ResizeDialog::kHeight, m_values.height); });
    return refusal.empty() ? m_values.Validate() : refusal;
}

// ---- Skew --------------------------------------------------------------------------------------

SkewView::SkewView(SkewDialog& values, QWidget* parent) : DialogFrame("Skew", parent), m_values(values)
{
    // Each group gets its own form; passing the group box's address lays the form inside that box.
    QFormLayout& pivot = NewForm(&NewGroup("Pivot"));
    m_pivotX = NumberField(pivot, "x :", values.pivotX);
    m_pivotY = NumberField(pivot, "y :", values.pivotY);
    QFormLayout& skew = NewForm(&NewGroup("Skew"));
    m_skewX = NumberField(skew, "x :", values.skewX);
    m_skewX->setObjectName("skewX");
    m_skewY = NumberField(skew, "y :", values.skewY);
    m_skewY->setObjectName("skewY");
    QFormLayout& angle = NewForm(&NewGroup("Angle"));
    // The angle and slope fields are outputs filled by ShowSlopes; Collect never reads them.
    m_angleX = ReadOnlyField(angle, "x :");
    m_angleX->setObjectName("angleX");
    m_angleY = ReadOnlyField(angle, "y :");
    QFormLayout& slope = NewForm(&NewGroup("Slope"));
    m_slopeX = ReadOnlyField(slope, "x :");
    m_slopeX->setObjectName("slopeX");
    m_slopeY = ReadOnlyField(slope, "y :");
    m_interpolate = Check(NewForm(), "Enable interpolation", values.interpolate);
    // textChanged also fires on programmatic setText, not only on typing, so the derived values
    // follow any change of either skew field.
    for (QLineEdit* field : {m_skewX, m_skewY}) connect(field, &QLineEdit::textChanged, this, [this] { ShowSlopes(); });
    // Called once so the derived fields show values before the first edit.
    ShowSlopes();
}

void SkewView::ShowSlopes()
{
    bool okX = false, okY = false;
    // A field that does not parse leaves the model's previous skew in place, so the slopes and
    // angles keep showing the last valid value.
    const double x = m_skewX->text().toDouble(&okX);
    const double y = m_skewY->text().toDouble(&okY);
    if (okX) m_values.skewX = x;
    if (okY) m_values.skewY = y;
    // Slopes get 4 decimals and angles 3; e.g. a slope of 0.25 shows "0.2500".
    m_slopeX->setText(Number(m_values.SlopeX(), 4));
    m_slopeY->setText(Number(m_values.SlopeY(), 4));
    m_angleX->setText(Number(m_values.AngleX(), 3));
    m_angleY->setText(Number(m_values.AngleY(), 3));
}

std::string SkewView::Collect()
{
    // The checkbox is copied before the fields, so it reaches the model even when a field is
    // refused.
    m_values.interpolate = m_interpolate->isChecked();
    // The fields are read in this order: pivot X, pivot Y, skew X, skew Y. The read stops at the
    // first refusal, and both skew fields share the kSkew range.
    std::string refusal = FirstRefusal([&] { return Read(m_pivotX, SkewDialog::kPivotX, m_values.pivotX); },
                                       [&] { return Read(m_pivotY, SkewDialog::kPivotY, m_values.pivotY); },
                                       [&] { return Read(m_skewX, SkewDialog::kSkew, m_values.skewX); },
                                       [&] { return Read(m_skewY, SkewDialog::kSkew, m_values.skewY); });
    return refusal.empty() ? m_values.Validate() : refusal;
}

// ---- Colour depth ------------------------------------------------------------------------------

DecreaseBppView::DecreaseBppView(DecreaseBppDialog& values, QWidget* parent)
    : DialogFrame("Decrease Bpp", parent), m_values(values)
{
    // The model's bits map to button ids: 1 to 0, 4 to 1, and any other value to 2 (8 bpp).
    m_bits = Radios("Bpp", {"1", "4", "8"}, values.bits == 1 ? 0 : values.bits == 4 ? 1 : 2);
    m_palette = Radios("Palette", {"Standard", "Optimized"}, values.optimized ? 1 : 0);
    QFormLayout& form = NewForm();
    m_diffusion = Check(form, " Error Diffusion", values.errorDiffusion);
    m_limit = new QCheckBox("Limit max colors:");
    m_limit->setChecked(values.limitColors);
    m_colors = new QLineEdit(QString::number(values.colors));
    m_colors->setObjectName("colors");
    // The limit checkbox and the colours field share one form row, with the checkbox in the
    // label's place.
    form.addRow(m_limit, m_colors);
}

std::string DecreaseBppView::Collect()
{
    constexpr int kBits[] = {1, 4, 8};
    // checkedId is -1 when no radio is checked. max clamps it to 0, so kBits is never indexed with
    // -1 and 1 bpp is stored.
    m_values.bits = kBits[std::max(0, m_bits->checkedId())];
    m_values.optimized = m_palette->checkedId() == 1;
    m_values.errorDiffusion = m_diffusion->isChecked();
    m_values.limitColors = m_limit->isChecked();
    // The colour count is range-checked whether or not the limit box is ticked.
    return Read(m_colors, DecreaseBppDialog::kColors, m_values.colors);
}

IncreaseBppView::IncreaseBppView(IncreaseBppDialog& values, const std::vector<int>& choices, QWidget* parent)
    : DialogFrame("Increase Bpp", parent), m_values(values)
{
    // Button i stands for kBits[i]. Collect uses the same table, so the two must stay in step.
    constexpr int kBits[] = {4, 8, 24};
    // -1 starts with no radio checked, and the loop then checks only a button that is both offered
    // and equal to the model's bits. E.g. with choices {8, 24} and bits 4, the 4 button is
    // disabled and nothing is checked.
    m_bits = Radios("Bpp", {"4", "8", "24"}, -1);
    for (int i = 0; i < 3; i++) {
        const bool offered = std::find(choices.begin(), choices.end(), kBits[i]) != choices.end();
        m_bits->button(i)->setEnabled(offered);
        m_bits->button(i)->setChecked(offered && kBits[i] == values.bits);
    }
}

std::string IncreaseBppView::Collect()
{
    constexpr int kBits[] = {4, 8, 24};
    // With no depth checked, as in the {8, 24} example, Collect refuses until the user picks one
    // instead of indexing kBits with -1.
    if (m_bits->checkedId() < 0) return "Choose a depth above the image's.";
    m_values.bits = kBits[m_bits->checkedId()];
    return {};
}

DitherView::DitherView(DitherDialog& values, QWidget* parent) : DialogFrame("Dither", parent), m_values(values)
{
    // Radio ids are the indices of Methods() and equal the model's method value.
    m_method = Radios("Method", Texts(DitherDialog::Methods()), values.method);
}

std::string DitherView::Collect()
{
    // A -1 id (nothing checked) is clamped, so the first method is stored.
    m_values.method = std::max(0, m_method->checkedId());
    return {};
}

// ---- Levels and colours ------------------------------------------------------------------------

LevelView::LevelView(const QString& title, LevelDialog& values, QWidget* parent)
    : DialogFrame(title, parent), m_values(values)
{
    m_level = NumberField(NewForm(), "Level [0 ... 255]", values.level);
    m_level->setObjectName("level");
}

std::string LevelView::Collect() { return Read(m_level, LevelDialog::kLevel, m_values.level); }

GammaView::GammaView(GammaDialog& values, QWidget* parent) : DialogFrame("Gamma", parent), m_values(values)
{
    m_gamma = NumberField(NewForm(), "Correction [0...5]", values.gamma);
    m_gamma->setObjectName("gamma");
}

std::string GammaView::Collect() { return Read(m_gamma, GammaDialog::kGamma, m_values.gamma); }

ColorizeView::ColorizeView(ColorizeDialog& values, QWidget* parent) : DialogFrame("Colorize", parent), m_values(values)
{
    // HSL is id 0 and RGB id 1. Collect treats any id other than 1, including none checked, as
    // HSL.
    m_mode = Radios("Mode", {"HSL", "RGB"}, values.hsl ? 0 : 1);
    QFormLayout& hsl = NewForm(&NewGroup("HSL"));
    // m_fields holds the HSL fields at indices 0 to 2 and the RGB fields at 3 to 5; ShowValues and
    // Collect index them in the same order.
    m_fields[0] = NumberField(hsl, "Hue: [0 : 255]", values.hue);
    m_fields[1] = NumberField(hsl, "Saturation: [0 : 255]", values.saturation);
    m_fields[2] = NumberField(hsl, "Blend: [%]", values.blend);
    QFormLayout& rgb = NewForm(&NewGroup("RGB"));
    m_fields[3] = NumberField(rgb, "Red:    [-255 : 255]", values.red);
    m_fields[4] = NumberField(rgb, "Green: [-255 : 255]", values.green);
    m_fields[5] = NumberField(rgb, "Blue:    [-255 : 255]", values.blue);
    m_fields[0]->setObjectName("hue");
    m_fields[3]->setObjectName("red");
    // The extra "Colors..." button opens the colour picker through PickColour.
    connect(ExtraButton("Colors..."), &QPushButton::clicked, this, [this] { PickColour(); });
}

void ColorizeView::ShowValues()
{
    // This order must match m_fields: hue, saturation, blend, red, green, blue.
    const int shown[] = {m_values.hue, m_values.saturation, m_values.blend, m_values.red, m_values.green, m_values.blue};
    for (int i = 0; i < 6; i++) m_fields[i]->setText(QString::number(shown[i]));
}

void ColorizeView::PickColour()
{
    // Collect first copies the mode and fields on screen into the model, so the picker starts from
    // what the user sees. Its refusal text is discarded here.
    Collect();
    const RGBQUAD start = m_values.PickerStart();
    // RGBQUAD stores blue, green, red in that order, which is why the members are named when
    // reading and swapped when building one.
    const QColor chosen = QColorDialog::getColor(QColor(start.rgbRed, start.rgbGreen, start.rgbBlue), this, "Color");
    // isValid is false when the user cancels the colour dialog, so the model is only changed on a
    // choice. The fields are redrawn either way.
    if (chosen.isValid())
        m_values.PickerChose(RGBQUAD{BYTE(chosen.blue()), BYTE(chosen.green()), BYTE(chosen.red()), 0});
    ShowValues();
}

std::string ColorizeView::Collect()
{
    m_values.hsl = m_mode->checkedId() != 1;
    // Each pair ties a model member to its range, in the order of m_fields, so index i addresses
    // one field, its target and its range.
    const std::pair<int*, const FieldRange*> fields[] = {
        {&m_values.hue, &ColorizeDialog::kHue}, {&m_values.saturation, &ColorizeDialog::kSaturation},
        {&m_values.blend, &ColorizeDialog::kBlend}, {&m_values.red, &ColorizeDialog::kRed},
        {&m_values.green, &ColorizeDialog::kGreen}, {&m_values.blue, &ColorizeDialog::kBlue}};
    // Only the fields of the chosen mode must be valid.
    const int first = m_values.hsl ? 0 : 3;
    // E.g. in RGB mode first is 3, so red, green and blue (indices 3 to 5) are read and the HSL
    // fields are left out.
    for (int i = first; i < first + 3; i++)
        if (std::string refusal = Read(m_fields[i], *fields[i].second, *fields[i].first); !refusal.empty())
            return refusal;
    return m_values.Validate();
}

// ---- Repair, JPEG compression, Border ------------------------------------------------------------

RepairView::RepairView(RepairDialog& values, QWidget* parent) : DialogFrame("Repair", parent), m_values(values)
{
    QFormLayout& form = NewForm();
    // The colour space list reuses CombineDialog's names, and its index is stored as it is.
    m_colorSpace = ListField(form, "Color Space", Texts(CombineDialog::ColorSpaces()), values.colorSpace);
    m_radius = NumberField(form, "Radius", values.radius);
    m_iterations = NumberField(form, "Iterations", values.iterations);
    m_iterations->setObjectName("iterations");
}

std::string RepairView::Collect()
{
    m_values.colorSpace = m_colorSpace->currentIndex();
    // The colour space is copied before any field is read. Radius is then read before iterations,
    // and the read stops at the first refusal.
    return FirstRefusal([&] { return Read(m_radius, RepairDialog::kRadius, m_values.radius); },
                        [&] { return Read(m_iterations, RepairDialog::kIterations, m_values.iterations); });
}

JpegCompressionView::JpegCompressionView(JpegCompressionDialog& values, QWidget* parent)
    : DialogFrame("JPEG compression", parent), m_values(values)
{
    m_level = NumberField(NewForm(), "Level [0 ... 255]", values.level);
    m_level->setObjectName("level");
    // Format id 1 is JPEG 2000 and 0 is standard JPEG; Collect tests for 1.
    m_format = Radios("Format", {"Jpeg standard (JPG)", "Jpeg 2000 (JPC, JP2)"}, values.jpeg2000 ? 1 : 0);
}

std::string JpegCompressionView::Collect()
{
    m_values.jpeg2000 = m_format->checkedId() == 1;
    return Read(m_level, JpegCompressionDialog::kLevel, m_values.level);
}

BorderView::BorderView(BorderDialog& values, QWidget* parent) : DialogFrame("Border", parent), m_values(values)
{
    QStringList thicknesses;
    // Item i of the list is thickness i + 1, from 1 to kMaxThickness. The model's thickness is
    // therefore shown at index thickness - 1 and read back as index + 1; e.g. thickness 3 is index
    // 2.
    for (int i = 1; i <= BorderDialog::kMaxThickness; i++) thicknesses << QString::number(i);
    QFormLayout& form = NewForm();
    m_thickness = ListField(form, "Border thinkness:", thicknesses, values.thickness - 1);
    m_colour = new ColorDropButton(QColor(values.colour.rgbRed, values.colour.rgbGreen, values.colour.rgbBlue));
    form.addRow("Color", m_colour);
    RenameCancel("Close");
}

std::string BorderView::Collect()
{
    m_values.thickness = m_thickness->currentIndex() + 1;
    const QColor c = m_colour->Colour();
    // QColor converted to RGBQUAD order: blue, green, red, then a zero reserved byte.
    m_values.colour = RGBQUAD{BYTE(c.blue()), BYTE(c.green()), BYTE(c.red()), 0};
    // No field here can be out of range, so this Collect never refuses.
    return {};
}
