// The text placement dialog. Sliders change the record only while their thumb is dragged, so a
// stored radius above the slider's range survives until the user drags it.
#include "app/ui/dialogs/textplacementdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <cstring>

namespace {

// COLORREF keeps red in the low byte, then green, then blue; for example 0x00FF8000 gives red
// 0x00, green 0x80, blue 0xFF. The top byte is dropped.
QColor ColourOf(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// This is the inverse of ColourOf, so a colour goes to the record and comes back unchanged.
COLORREF ColorRef(const QColor& c) { return COLORREF(c.red()) | COLORREF(c.green()) << 8 | COLORREF(c.blue()) << 16; }

// The record's LOGFONT gives the face name, a pixel size and weight, italic, underline and
// strike-out. Other LOGFONT fields play no part.
QFont FontOf(const LOGFONT& f)
{
    QFont font(QString::fromUtf8(f.lfFaceName));
    // A negative lfHeight (character height) and a positive one both become a pixel size. For
    // example, -16 gives 16 px, and 0 gives the minimum of 1 px.
    font.setPixelSize(std::max<int>(1, std::abs(static_cast<int>(f.lfHeight))));
    // The weight has only two steps: 600 and above is Bold, and anything lighter (400, say) is
    // Normal.
    font.setWeight(f.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(f.lfItalic != 0);
    font.setUnderline(f.lfUnderline != 0);
    font.setStrikeOut(f.lfStrikeOut != 0);
    return font;
}

// This writes the dialog's font back into the record: face, height, weight and the three style
// flags. The other fields keep their values.
void TakeFont(LOGFONT& f, const QFont& font)
{
    const QByteArray face = font.family().toUtf8();
    // The face field is cleared first and the copy stops one byte short of its size. That way the
    // name always ends with a terminator, and a longer family name is cut off.
    std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
    std::strncpy(f.lfFaceName, face.constData(), sizeof f.lfFaceName - 1);
    // A font given in points is turned into pixels at 96 per inch. For example, 12 pt gives 12 *
    // 96 / 72 = 16.
    f.lfHeight = font.pixelSize() > 0 ? font.pixelSize() : static_cast<LONG>(font.pointSizeF() * 96 / 72);
    // Only two weights are written back, which FontOf reads again as Bold or Normal.
    f.lfWeight = font.bold() ? 700 : 400;
    f.lfItalic = font.italic();
    f.lfUnderline = font.underline();
    f.lfStrikeOut = font.strikeOut();
}

// The range is set before the value, so a position above maximum shows as maximum. Nothing here
// writes to the record, so the stored value stays as it is.
QSlider* Slider(int maximum, int tickInterval, int single, int page, int position)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(tickInterval);
    slider->setSingleStep(single);
    slider->setPageStep(page);
    slider->setRange(0, maximum);
    slider->setValue(position);
    return slider;
}

// The button is flat and shows a standard icon from the parent's style beside its text.
QPushButton* IconButton(const QString& text, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    button->setFlat(true);
    return button;
}

}  // namespace

// The widgets are built and laid out, then the signals are connected. The last three calls bring
// the record, the enabled state and the labels into line with the controls.
TextPlacementView::TextPlacementView(TextPlacement& values, QWidget* parent) : QDialog(parent), m_values(values)
{
    setWindowTitle("Place text to image");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Text to place:"));
    m_text = new QPlainTextEdit(QString::fromUtf8(values.Record().text));
    m_text->setObjectName("text");
    // With all the text selected, the first key the user types replaces the stored text.
    m_text->selectAll();
    layout->addWidget(m_text);
    auto* fontRow = new QHBoxLayout;
    QPushButton* font = IconButton("Font", QStyle::SP_FileDialogDetailedView, this);
    QPushButton* textColour = IconButton("Color...", QStyle::SP_DesktopIcon, this);
    fontRow->addWidget(font);
    fontRow->addWidget(textColour);
    fontRow->addStretch();
    layout->addLayout(fontRow);

    auto* background = new QGroupBox("Background");
    auto* grid = new QGridLayout(background);
    m_background = new QCheckBox("Text has background");
    m_background->setObjectName("background");
    m_backgroundColour = IconButton("Color...", QStyle::SP_DesktopIcon, this);
    // Opacity runs from 0 to 100. Ticks fall every 5, arrow keys step by 10 and page keys by 20.
    m_opacity = Slider(100, 5, 10, 20, values.OpacityPosition());
    m_opacity->setObjectName("opacity");
    // The radius slider stops at kMaxRadius. A larger stored radius is shown at the end of the
    // track.
    m_radius = Slider(TextPlacement::kMaxRadius, 5, 5, 10, values.RadiusPosition());
    m_radius->setObjectName("radius");
    m_opacityLabel = new QLabel;
    m_opacityLabel->setObjectName("opacityLabel");
    m_radiusLabel = new QLabel;
    m_radiusLabel->setObjectName("radiusLabel");
    grid->addWidget(m_background, 0, 0, 1, 2);
    grid->addWidget(m_backgroundColour, 0, 2);
    grid->addWidget(new QLabel("Opacity:"), 1, 0);
    grid->addWidget(m_opacity, 1, 1);
    grid->addWidget(m_opacityLabel, 1, 2);
    grid->addWidget(new QLabel("Round radius:"), 2, 0);
    grid->addWidget(m_radius, 2, 1);
    grid->addWidget(m_radiusLabel, 2, 2);
    layout->addWidget(background);

    auto* alignment = new QGroupBox("Alignment");
    auto* radios = new QHBoxLayout(alignment);
    m_alignment = new QButtonGroup(this);
    // Ids are the record's alignment values.
    const std::pair<const char*, int> kRadios[] = {{"centered", 1}, {"to left", 0}, {"to right", 2}};
    // The buttons appear in the order centered, left, right. Each button's id is the record's
    // alignment value, so no mapping is needed between the two.
    for (const auto& [text, align] : kRadios) {
        auto* radio = new QRadioButton(text);
        m_alignment->addButton(radio, align);
        radios->addWidget(radio);
    }
    // The button whose id equals the record's alignment starts checked.
    m_alignment->button(values.AlignmentRadio())->setChecked(true);
    layout->addWidget(alignment);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    buttons->button(QDialogButtonBox::Cancel)->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &TextPlacementView::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TextPlacementView::reject);
    // Each toggle updates the record and enables or disables the background controls together.
    connect(m_background, &QCheckBox::toggled, this, [this](bool on) { SetBackground(on); });
    // The clicked button's id is itself the alignment value, so it goes to the record unchanged.
    connect(m_alignment, &QButtonGroup::idClicked, this, [this](int align) { m_values.SetAlignment(align); });
    connect(font, &QPushButton::clicked, this, [this] { PickFont(); });
    connect(textColour, &QPushButton::clicked, this, [this] {
        // The colour is edited in place in the record. The text box is restyled only when the
        // colour dialog ends with OK.
        if (PickColour(m_values.Record().fcolor)) ShowTextStyle();
    });
    connect(m_backgroundColour, &QPushButton::clicked, this, [this] {
        // The background colour is also edited directly in the record; a cancelled dialog leaves
        // it unchanged.
        if (PickColour(m_values.Record().bcolor)) ShowTextStyle();
    });
    // sliderMoved fires only while the thumb is dragged. Key presses and clicks on the groove move
    // the thumb without reaching the record.
    connect(m_opacity, &QSlider::sliderMoved, this, [this](int position) {
        m_values.OpacityDragged(position);
        // The labels are read back from the record, so they show the value the record stored, not
        // the raw position.
        ShowSliders();
    });
    connect(m_radius, &QSlider::sliderMoved, this, [this](int position) {
        m_values.RadiusDragged(position);
        ShowSliders();
    });
    // The check box starts unchecked. This call puts the record in line with it and disables the
    // background controls.
    SetBackground(false);
    ShowTextStyle();
    ShowSliders();
}

// The record is updated first, then every control that belongs to the background is enabled or
// disabled with it.
void TextPlacementView::SetBackground(bool on)
{
    m_values.SetBackground(on);
    for (QWidget* control : std::initializer_list<QWidget*>{m_backgroundColour, m_opacity, m_radius, m_opacityLabel,
                                                           m_radiusLabel})
        control->setEnabled(on);
}

// Both labels take their text from the record, not from the sliders.
void TextPlacementView::ShowSliders()
{
    m_opacityLabel->setText(QString::fromStdString(m_values.OpacityLabel()));
    m_radiusLabel->setText(QString::fromStdString(m_values.RadiusLabel()));
}

// The text box previews the record's font and text colour on a white base.
void TextPlacementView::ShowTextStyle()
{
    const LmImage::tagLmTextInfo& record = m_values.Record();
    m_text->setFont(FontOf(record.font));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Text, ColourOf(record.fcolor));
    palette.setColor(QPalette::Base, Qt::white);
    m_text->setPalette(palette);
    // The style sheet repeats the colours set in the palette. Where a style sheet applies, it
    // takes precedence over the palette.
    m_text->setStyleSheet(QString("QPlainTextEdit { color: %1; background: white; }")
                              .arg(ColourOf(record.fcolor).name()));
}

// The dialog opens at kFontDialogHeight, using a copy of the record's font. The record keeps its
// own height until a font is chosen.
void TextPlacementView::PickFont()
{
    LOGFONT start = m_values.Record().font;
    start.lfHeight = TextPlacement::kFontDialogHeight;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FontOf(start), this, "Font");
    // Cancelling leaves the record's font untouched.
    if (!ok) return;
    TakeFont(m_values.Record().font, chosen);
    ShowTextStyle();
}

// Cancelling the colour dialog returns an invalid colour. The function then returns false and
// colour stays as it was.
bool TextPlacementView::PickColour(COLORREF& colour)
{
    const QColor chosen = QColorDialog::getColor(ColourOf(colour), this, "Color");
    if (!chosen.isValid()) return false;
    colour = ColorRef(chosen);
    return true;
}

// The background flag is written again from the check box before the text is handed to the record.
// After that, the dialog closes as accepted.
void TextPlacementView::accept()
{
    // The check box's current state is the final word on the background, whatever state the record
    // was left in.
    m_values.SetBackground(m_background->isChecked());
    // The record keeps lines separated by carriage returns and line feeds, as placed text does.
    m_values.Accept(m_text->toPlainText().replace("\n", "\r\n").toStdString());
    // The dialog closes with the Accepted result.
    QDialog::accept();
}
