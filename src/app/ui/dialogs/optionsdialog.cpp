// The Options dialog's groups, laid out in two columns of format groups under the image fields.
#include "app/ui/dialogs/optionsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/settings.h"
#include "formats/codec_registry.h"

namespace {

// The range for the thread field. That field has no model member: it is read into a local and
// stored in the profile.
const FieldRange kThreads = {"Threads", 0, 4096, true};

}  // namespace

OptionsView::OptionsView(OptionsDialog& values, const std::string& exifText, QWidget* parent)
    : DialogFrame("Options", parent), m_values(values), m_exifText(QString::fromStdString(exifText))
{
    QFormLayout& form = NewForm();
    m_quality = NumberField(form, "JPEG quality [0 ... 100]", values.quality);
    m_quality->setObjectName("quality");
    m_xResolution = NumberField(form, "X resolution [DPI]", values.xResolution);
    m_yResolution = NumberField(form, "Y resolution [DPI]", values.yResolution);
    m_turnPhotosUpright = new QCheckBox("Rotate photos by their orientation tag");
    m_turnPhotosUpright->setObjectName("turnPhotosUpright");
    m_turnPhotosUpright->setChecked(values.turnPhotosUpright);
    form.addRow(m_turnPhotosUpright);
    // The stored count comes from the profile, not the model. It is kept so Collect writes the
    // profile only when the count changed.
    m_storedThreads = ReadThreadSetting(*OpenProfile());
    m_threads = NumberField(form, "Threads [0 = all cores]", m_storedThreads);
    m_threads->setObjectName("threads");
    // The format groups in two columns.
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    Body().addLayout(columns);
    // TIFF sits alone in the left column and GIF, PNG and JPEG stack on the right; the left
    // stretch keeps TIFF at the top.
    m_tiff = OptionRadios("TIFF", OptionsDialog::TiffChoices(), values.tiff, left);
    m_gif = OptionRadios("GIF", OptionsDialog::GifChoices(), values.gif, right);
    m_png = OptionRadios("PNG", OptionsDialog::PngChoices(), values.png, right);
    // Built from an inline list rather than a Choices() table: id 0 is baseline and id 1
    // progressive, which is what Collect tests.
    m_jpeg = OptionRadios("JPEG", {{"Default : baseline", 0}, {"progressive", OptionsDialog::kJpegProgressive}},
                          values.progressive ? OptionsDialog::kJpegProgressive : 0, right);
    left->addStretch();
    m_optimize = new QCheckBox("Optimize");
    m_optimize->setChecked(values.optimize);
    // Optimize is put inside the JPEG group by going from its first radio to the parent widget's
    // layout, so this depends on Radios placing the buttons in a widget that has a layout.
    m_jpeg->buttons().front()->parentWidget()->layout()->addWidget(m_optimize);
    AddOtherFormats();
    QPushButton* exif = ExtraButton("Exif");
    exif->setObjectName("exif");
    // Disabled when the model says the document has no EXIF data.
    exif->setEnabled(values.hasExif);
    connect(exif, &QPushButton::clicked, this, [this] { ShowExif(); });
}

// Labels follow the order of choices, so a button's id is its choice's index. A value that matches
// no choice leaves the first button checked.
QButtonGroup* OptionsView::OptionRadios(const QString& title, const std::vector<OptionsDialog::Choice>& choices,
                                        DWORD value, QLayout* into)
{
    QStringList labels;
    int checked = 0;
    for (std::size_t i = 0; i < choices.size(); i++) {
        labels << QString::fromUtf8(choices[i].label);
        if (choices[i].value == value) checked = static_cast<int>(i);
    }
    return Radios(title, labels, checked, into);
}

// Maps the checked button back to its choice's value. With none checked, or an id past the list,
// it returns 0.
DWORD OptionsView::CheckedValue(const QButtonGroup* group, const std::vector<OptionsDialog::Choice>& choices)
{
    const int id = group->checkedId();
    return id >= 0 && id < static_cast<int>(choices.size()) ? choices[static_cast<std::size_t>(id)].value : 0;
}

void OptionsView::AddOtherFormats()
{
    // Nothing is added when there are no other formats, so m_otherLists and m_otherFields stay
    // empty to match.
    if (m_values.others.empty()) return;
    // Two formats to a row.
    QGroupBox& group = NewGroup("Other formats");
    auto* columns = new QHBoxLayout(&group);
    QFormLayout* halves[2] = {new QFormLayout, new QFormLayout};
    columns->addLayout(halves[0]);
    columns->addLayout(halves[1]);
    for (const OptionsDialog::OtherOption& other : m_values.others) {
        // Entries alternate between the halves by the count so far: the first goes left, the
        // second right, the third left.
        QFormLayout& form = *halves[(m_otherLists.size()) % 2];
        const LmCodecRow* row = LmCodecFor(other.format);
        // Without a codec row, the format number serves as the label.
        const QString name = row ? QString::fromUtf8(row->name) : QString::number(other.format);
        QComboBox* list = nullptr;
        QLineEdit* field = nullptr;
        // A list is used only for a codec whose named values are not combinable. A combinable
        // codec, one without names, or an unknown format gets a number field.
        if (row && !row->options.combinable && !row->options.names.empty()) {
            list = new QComboBox;
            for (const LmCodecOptionName& option : row->options.names) {
                list->addItem(QString::fromUtf8(option.name.data(), int(option.name.size())), QVariant::fromValue(option.value));
                if (option.value == other.value) list->setCurrentIndex(list->count() - 1);
            }
            // A stored value that matches no name is appended as its number and selected, so
            // opening the dialog and pressing OK keeps it unchanged.
            if (list->findData(QVariant::fromValue(other.value)) < 0) {
                list->addItem(QString::number(other.value), QVariant::fromValue(other.value));
                list->setCurrentIndex(list->count() - 1);
            }
            form.addRow(name, list);
        } else {
            field = NumberField(form, name, other.value);
        }
        // Each entry has exactly one of list and field non-null. Both vectors grow together, so
        // index i matches others[i].
        m_otherLists.push_back(list);
        m_otherFields.push_back(field);
    }
}

void OptionsView::ShowExif()
{
    // A modal box whose label is set to a monospace font.
    QMessageBox box(QMessageBox::Question, "EXIF", m_exifText, QMessageBox::Ok, this);
    box.setStyleSheet("QLabel { font-family: monospace; }");
    box.exec();
}

std::string OptionsView::Collect()
{
    const std::pair<QLineEdit*, const FieldRange*> fields[] = {{m_quality, &OptionsDialog::kQuality},
                                                               {m_xResolution, &OptionsDialog::kResolution},
                                                               {m_yResolution, &OptionsDialog::kResolution}};
    // Quality has no entry here because it is read into its own member at index 0.
    long* targets[] = {nullptr, &m_values.xResolution, &m_values.yResolution};
    for (int i = 0; i < 3; i++) {
        std::string refusal = i == 0 ? Read(fields[i].first, *fields[i].second, m_values.quality)
                                     : Read(fields[i].first, *fields[i].second, *targets[i]);
        if (!refusal.empty()) return refusal;
    }
    // The thread count goes into a local, not the model. A refusal returns before the format
    // choices are copied.
    int threads = 0;
    if (std::string refusal = Read(m_threads, kThreads, threads); !refusal.empty()) return refusal;
    m_values.tiff = CheckedValue(m_tiff, OptionsDialog::TiffChoices());
    m_values.gif = CheckedValue(m_gif, OptionsDialog::GifChoices());
    m_values.png = CheckedValue(m_png, OptionsDialog::PngChoices());
    m_values.progressive = m_jpeg->checkedId() == 1;
    m_values.optimize = m_optimize->isChecked();
    m_values.turnPhotosUpright = m_turnPhotosUpright->isChecked();
    for (std::size_t i = 0; i < m_values.others.size(); i++) {
        // List entries take the selected item's data. Number entries are range-checked against
        // kOptionWord, and the first refusal stops the loop.
        if (m_otherLists[i]) {
            m_values.others[i].value = m_otherLists[i]->currentData().toUInt();
        } else if (std::string refusal = Read(m_otherFields[i], OptionsDialog::kOptionWord, m_values.others[i].value);
                   !refusal.empty()) {
            return refusal;
        }
    }
    std::string refusal = m_values.Validate();
    // The thread count belongs to the program: stored and applied at once, when it changed.
    if (refusal.empty() && threads != m_storedThreads) WriteThreadSetting(*OpenProfile(), threads);
    return refusal;
}
