// The scanner dialogs: Qt widgets behind the callbacks of a TwainWindow.
#include "app/ui/frame/twaindialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

namespace {

// A dialog with the given buttons under its content, accepted by the first.
QDialogButtonBox* AddButtons(QDialog& dialog, QVBoxLayout& layout, const QString& accept)
{
    auto* buttons = new QDialogButtonBox(&dialog);
    // The accept button is named "accept" so that EditSettings can find it with findChild and
    // enable or disable it.
    buttons->addButton(accept, QDialogButtonBox::AcceptRole)->setObjectName("accept");
    buttons->addButton(QDialogButtonBox::Cancel);
    // These connections make exec return Accepted for the first button and Rejected for Cancel or
    // for closing the window.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(buttons);
    return buttons;
}

// Returns the chosen row, which is an index into names, or -1 on Cancel. Names must hold count
// strings.
int ChooseSource(void* parent, const char* const* names, int count, int current)
{
    QDialog dialog(static_cast<QWidget*>(parent));
    dialog.setObjectName("SelectSourceDialog");
    dialog.setWindowTitle("Select Source");
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName("sources");
    for (int i = 0; i < count; i++) list->addItem(QString::fromUtf8(names[i]));
    // A current value that is out of range, -1 included, preselects the first row. With count 0
    // the list stays empty and currentRow stays -1, so even Select returns -1.
    list->setCurrentRow(current >= 0 && current < count ? current : 0);
    layout->addWidget(list);
    AddButtons(dialog, *layout, "Select");
    // Double-clicking an entry accepts the dialog at once, with that entry as the current row.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    return dialog.exec() == QDialog::Accepted ? list->currentRow() : -1;
}

QWidget* ResolutionField(QDialog& dialog, const TwainScanChoices& choices, int resolution)
{
    // The combo box's current index ends at the last listed value that is not above resolution.
    // With 75, 150, 300 and a resolution of 200, the loop picks 150. If no value fits, the first
    // item, which the combo made current when it was added, stays selected.
    if (choices.resolutionCount > 0) {
        auto* list = new QComboBox(&dialog);
        for (int i = 0; i < choices.resolutionCount; i++) {
            list->addItem(QString("%1 dpi").arg(choices.resolutions[i]), choices.resolutions[i]);
            if (choices.resolutions[i] <= resolution) list->setCurrentIndex(i);
        }
        return list;
    }
    auto* box = new QSpinBox(&dialog);
    box->setRange(choices.minResolution, choices.maxResolution);
    box->setSuffix(" dpi");
    // setValue clamps a saved resolution that lies outside the device's range to the nearest
    // bound.
    box->setValue(resolution);
    return box;
}

int ResolutionOf(const QWidget* field)
{
    // The combo's item data holds the plain dpi number, so the " dpi" label is never parsed. Any
    // other widget is taken to be the spin box that ResolutionField built.
    if (const auto* list = qobject_cast<const QComboBox*>(field)) return list->currentData().toInt();
    return static_cast<const QSpinBox*>(field)->value();
}

QDoubleSpinBox* LengthField(QDialog& dialog, const char* name, double max, double value)
{
    auto* box = new QDoubleSpinBox(&dialog);
    box->setObjectName(name);
    // The field runs from 0 to the device's size in whole tenths. setValue clamps a saved edge
    // that lies beyond the device's size.
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSuffix(" mm");
    box->setValue(value);
    return box;
}

// Returns true and writes settings only when Scan is pressed. On Cancel, settings keep the values
// they came in with.
bool EditSettings(void* parent, const TwainScanChoices* choices, TwainScanSettings* settings)
{
    QDialog dialog(static_cast<QWidget*>(parent));
    dialog.setObjectName("ScanSettingsDialog");
    dialog.setWindowTitle(QString("Scan - %1").arg(QString::fromUtf8(choices->deviceName)));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    QWidget* resolution = ResolutionField(dialog, *choices, settings->resolution);
    resolution->setObjectName("resolution");
    form->addRow("Resolution:", resolution);

    auto* mode = new QComboBox(&dialog);
    mode->setObjectName("mode");
    // The loop index kind is both the TwainScanMode value stored as item data and the index into
    // choices->modes. A mode the device lacks is not listed.
    const char* const modeNames[3] = {"Colour", "Grey", "Line art"};
    for (int kind = 0; kind < 3; kind++) {
        if (!choices->modes[kind]) continue;
        mode->addItem(modeNames[kind], kind);
        // The saved mode is preselected when the device offers it. Otherwise the first offered
        // mode stays current.
        if (kind == static_cast<int>(settings->mode)) mode->setCurrentIndex(mode->count() - 1);
    }
    form->addRow("Mode:", mode);

    // The area only where the device tells its size.
    QDoubleSpinBox* area[4] = {};
    // All four fields exist only when both maximum sizes are positive. Otherwise every area
    // pointer stays null, and the saved area is written back unchanged.
    if (choices->maxWidth > 0 && choices->maxHeight > 0) {
        area[0] = LengthField(dialog, "left", choices->maxWidth, settings->left);
        area[1] = LengthField(dialog, "top", choices->maxHeight, settings->top);
        area[2] = LengthField(dialog, "right", choices->maxWidth, settings->right);
        area[3] = LengthField(dialog, "bottom", choices->maxHeight, settings->bottom);
        form->addRow("Left:", area[0]);
        form->addRow("Top:", area[1]);
        form->addRow("Right:", area[2]);
        form->addRow("Bottom:", area[3]);
    }
    QPushButton* scan = AddButtons(dialog, *layout, "Scan")->findChild<QPushButton*>("accept");
    // An area without width or height cannot be scanned.
    const auto checkArea = [area, scan] {
        // A null area[0] means there are no area fields, so Scan stays enabled. Otherwise right
        // must exceed left and bottom must exceed top: left 10 with right 10 disables Scan.
        scan->setEnabled(!area[0] || (area[2]->value() > area[0]->value() && area[3]->value() > area[1]->value()));
    };
    for (QDoubleSpinBox* field : area)
        if (field) QObject::connect(field, &QDoubleSpinBox::valueChanged, &dialog, checkArea);
    // This runs once before exec, so a saved empty area opens with Scan already disabled.
    checkArea();

    if (dialog.exec() != QDialog::Accepted) return false;
    settings->resolution = ResolutionOf(resolution);
    // An empty mode list leaves the saved mode as it was.
    if (mode->count() > 0) settings->mode = static_cast<TwainScanMode>(mode->currentData().toInt());
    if (area[0]) {
        settings->left = area[0]->value();
        settings->top = area[1]->value();
        settings->right = area[2]->value();
        settings->bottom = area[3]->value();
    }
    return true;
}

// The progress dialog of the scan running now; made at the first report and gone at 100.
std::unique_ptr<QProgressDialog> g_progress;

// Returns whether to go on, which is false once Cancel has been pressed.
bool ReportProgress(void* parent, int percent)
{
    if (!g_progress) {
        g_progress = std::make_unique<QProgressDialog>("Scanning...", "Cancel", 0, 100, static_cast<QWidget*>(parent));
        g_progress->setObjectName("ScanProgress");
        g_progress->setWindowTitle("Lumora");
        g_progress->setWindowModality(Qt::WindowModal);
        // The 500 ms minimum duration keeps a quick scan from flashing the dialog onto the screen.
        g_progress->setMinimumDuration(500);
    }
    g_progress->setValue(percent);
    // Processing events here lets a Cancel click reach the dialog before wasCanceled is read.
    QApplication::processEvents();
    const bool goOn = !g_progress->wasCanceled();
    // Dropping the dialog at 100 or on cancel means the next scan's first report builds a new one.
    // A scan that stops earlier is closed by EndTwainProgress.
    if (percent >= 100 || !goOn) g_progress.reset();
    return goOn;
}

}  // namespace

void EndTwainProgress() { g_progress.reset(); }

void InstallTwainDialogs(TwainWindow& window, QWidget* parent)
{
    // Each callback casts its void* parent back to QWidget*, so whatever it is given as parent
    // must be a QWidget or null.
    window.context = parent;
    window.chooseSource = ChooseSource;
    window.editSettings = EditSettings;
    window.progress = ReportProgress;
}
