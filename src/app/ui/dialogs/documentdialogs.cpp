// The document-listing dialogs. Lists hold the documents' titles in the program's order; the
// models keep indices into that order.
#include "app/ui/dialogs/documentdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

// Builds the Combine, FFT and Mix views, whose lists show the open documents' titles in the
// program's order. Lists that start with "(None)" are shifted by one against the model, where -1
// means no document: model -1 is list row 0, and model 0 is row 1. Each Collect copies the widgets
// back into the model and returns the model's own check as the refusal.
constexpr const char* kNone = "(None)";

QStringList Titles(const DocumentTitles& titles, bool withNone)
{
    QStringList list;
    // The "(None)" entry is prepended when asked for, which shifts every title down one row.
    if (withNone) list << kNone;
    for (const std::string& title : titles) list << QString::fromStdString(title);
    return list;
}

QCheckBox* Check(QFormLayout& form, const QString& text, bool on)
{
    auto* box = new QCheckBox(text);
    box->setChecked(on);
    form.addRow(box);
    return box;
}

// The picture of an image for a label.
QImage Picture(LmImage& image)
{
    const int width = static_cast<int>(image.GetWidth());
    const int height = static_cast<int>(image.GetHeight());
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; y++) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(height - 1 - y));
        for (int x = 0; x < width; x++) {
            const RGBQUAD c = image.GetPixelColor(x, y, false);
            line[x] = qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
        }
    }
    return picture;
}

}  // namespace

// ---- Combine -----------------------------------------------------------------------------------

CombineView::CombineView(CombineDialog& values, QWidget* parent) : DialogFrame("Combine", parent), m_values(values)
{
    const char* const labels[4] = {"Red / H /  Y /  X channel source:", "Green / S / U /  I /  Y channel source:",
                                   "Blue / L /  V / Q /  Z channel source:", "Alpha channel source:"};
    QFormLayout& form = NewForm();
    for (int i = 0; i < 4; i++) {
        const bool alpha = i == 3;
        // The document and its channel side by side under the channel's label.
        auto* row = new QHBoxLayout;
        m_sources[i] = new QComboBox;
        m_sources[i]->addItems(Titles(values.documents, alpha));
        // Only the alpha source has "(None)", so its model index gets +1 here: a source of -1
        // selects "(None)" and 0 selects the first document.
        m_sources[i]->setCurrentIndex(values.source[i] + (alpha ? 1 : 0));
        m_sources[i]->setObjectName(QString("source%1").arg(i));
        m_channels[i] = new QComboBox;
        m_channels[i]->addItems(Texts(CombineDialog::Channels()));
        m_channels[i]->setCurrentIndex(values.channel[i]);
        row->addWidget(m_sources[i], 1);
        row->addWidget(m_channels[i]);
        form.addRow(labels[i], row);
    }
    m_colorSpace = ListField(form, "Color Space", Texts(CombineDialog::ColorSpaces()), values.colorSpace);
}

std::string CombineView::Collect()
{
    for (int i = 0; i < 4; i++) {
        // This undoes the alpha list's shift; the three colour sources map row to index directly.
        m_values.source[i] = m_sources[i]->currentIndex() - (i == 3 ? 1 : 0);
        m_values.channel[i] = m_channels[i]->currentIndex();
    }
    m_values.colorSpace = m_colorSpace->currentIndex();
    return m_values.Validate();
}

// ---- FFT ---------------------------------------------------------------------------------------

FftView::FftView(FftDialog& values, QWidget* parent) : DialogFrame("FFT", parent), m_values(values)
{
    QFormLayout& form = NewForm();
    // Both FFT lists start with "(None)", so a model value of -1 selects it and every document
    // sits one row lower.
    m_real = ListField(form, "Real", Titles(values.documents, true), values.real + 1);
    m_real->setObjectName("real");
    m_imaginary = ListField(form, "Imaginary", Titles(values.documents, true), values.imaginary + 1);
    m_inverse = Check(form, "Inverse", values.inverse);
    m_magnitude = Check(form, "Compute magnitude", values.magnitude);
    m_force = Check(form, "Force FFT", values.force);
}

std::string FftView::Collect()
{
    m_values.real = m_real->currentIndex() - 1;
    m_values.imaginary = m_imaginary->currentIndex() - 1;
    m_values.inverse = m_inverse->isChecked();
    m_values.magnitude = m_magnitude->isChecked();
    m_values.force = m_force->isChecked();
    // Acceptable decides whether the real and imaginary choices can be used; when it fails, the
    // same refusal text is shown whichever list is at fault.
    return m_values.Acceptable() ? std::string() : "Choose a document for the real or the imaginary part.";
}

// ---- Mix ---------------------------------------------------------------------------------------

MixView::MixView(MixDialog& values, std::function<LmImage*(int)> imageOf, QWidget* parent)
    : DialogFrame("Mix", parent), m_values(values), m_imageOf(std::move(imageOf))
{
    QFormLayout& form = NewForm();
    m_destination = ListField(form, "Dst :", Titles(values.documents, false), values.destination);
    m_source = ListField(form, "Src :", Titles(values.documents, false), values.source);
    QStringList operations;
    for (const MixDialog::Operation& op : MixDialog::Operations()) operations << op.name;
    m_operation = ListField(form, "OpType :", operations, values.operation);
    m_offsetX = NumberField(form, "X offset :", values.offsetX);
    m_offsetX->setObjectName("offsetX");
    m_offsetY = NumberField(form, "Y offset :", values.offsetY);
    m_mixAlpha = Check(form, "Mix alpha channel", values.mixAlpha);
    m_preview = new QLabel;
    m_preview->setObjectName("preview");
    m_preview->setMinimumSize(200, 200);
    m_preview->setAlignment(Qt::AlignCenter);
    form.addRow(m_preview);
    auto* refresh = new QPushButton("Refresh Preview");
    form.addRow(refresh);
    connect(refresh, &QPushButton::clicked, this, [this] { RefreshPreview(); });
    // Changing a document or the operation refreshes the preview at once; offset edits show up
    // only after Refresh Preview or OK.
    for (QComboBox* list : {m_destination, m_source, m_operation})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { RefreshPreview(); });
    RefreshPreview();
}

std::string MixView::ReadFields()
{
    m_values.destination = m_destination->currentIndex();
    m_values.source = m_source->currentIndex();
    // An empty operation list reports -1, which is clamped to 0.
    m_values.operation = std::max(0, m_operation->currentIndex());
    m_values.mixAlpha = m_mixAlpha->isChecked();
    // The offsets are read X first, and Y is read only if X passed, so at most one field is
    // refused and focused at a time. The model's Validate runs only when both offsets are fine.
    std::string refusal = Read(m_offsetX, MixDialog::kOffset, m_values.offsetX);
    if (refusal.empty()) refusal = Read(m_offsetY, MixDialog::kOffset, m_values.offsetY);
    return refusal.empty() ? m_values.Validate() : refusal;
}

void MixView::RefreshPreview()
{
    // A refused read blanks the preview instead of mixing with bad values; the source image is
    // looked up only once a usable destination is found.
    LmImage* destination = ReadFields().empty() ? m_imageOf(m_values.destination) : nullptr;
    LmImage* source = destination ? m_imageOf(m_values.source) : nullptr;
    if (!destination || !source) {
        m_preview->setPixmap(QPixmap());
        return;
    }
    // The preview is computed by the model from the two images and drawn through Picture.
    LmImage preview = m_values.Preview(*destination, *source);
    m_preview->setPixmap(QPixmap::fromImage(Picture(preview)));
}

std::string MixView::Collect()
{
    std::string refusal = ReadFields();
    // A successful OK refreshes the preview with the values just accepted.
    if (refusal.empty()) RefreshPreview();
    return refusal;
}
