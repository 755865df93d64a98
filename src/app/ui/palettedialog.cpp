// The Palette dialog and the Palette command.
#include "app/ui/palettedialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/core/commandrouter.h"
#include "app/ui/frame/mainframe.h"

using lumora::PaletteEditor;
using lumora::PaletteLoadOption;

namespace {

// The grid's client area: the cells of 16 x 16 entries inside an etched frame.
constexpr QSize kGridSize(220, 220);
// Two lines give the etched look: a Dark rectangle at this frame, then a Light one shifted one
// pixel right and down. Both lie inside the 220 x 220 widget.
constexpr QRect kGridFrame(7, 7, 205, 205);

// The RGBQUAD's fourth byte is not read, so the resulting QColor is always opaque.
QColor ToQColor(const RGBQUAD& c) { return QColor(c.rgbRed, c.rgbGreen, c.rgbBlue); }

// The grid of colour cells: draws the editor's entries and hands pointer events to the dialog.
class CPaletteGrid : public QWidget {
public:
    explicit CPaletteGrid(CPaletteDialog& dialog) : QWidget(&dialog), m_dialog(dialog)
    {
        setFixedSize(kGridSize);
        // Mouse tracking delivers move events even when no button is held, so the read-out follows
        // the bare pointer.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Dark), 1));
        painter.drawRect(kGridFrame);
        painter.setPen(QPen(palette().color(QPalette::Light), 1));
        painter.drawRect(kGridFrame.translated(1, 1));
        const PaletteEditor& editor = m_dialog.Editor();
        // Only Count() entries are painted at the places given by CellOf. A smaller palette leaves
        // the rest of the frame empty.
        for (int i = 0; i < editor.Count(); i++) PaintCell(painter, editor, i);
    }
    // Positions go to the dialog in the grid's own client pixels, which are the coordinates
    // HitTest works in.
    void mouseMoveEvent(QMouseEvent* event) override { m_dialog.PointerMovedTo(event->position().toPoint()); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { m_dialog.DoubleClickedAt(event->position().toPoint()); }

private:
    // The last entry edited through the colour dialog has a darker, wider outline.
    void PaintCell(QPainter& painter, const PaletteEditor& editor, int index) const
    {
        const lumora::PaletteCell cell = PaletteEditor::CellOf(index);
        // CellOf's right and bottom are treated as exclusive, so a cell with left 8 and right 20
        // fills x 8 to 19.
        const QRect box(QPoint(cell.left, cell.top), QPoint(cell.right - 1, cell.bottom - 1));
        // The alpha check box only changes editAlpha and repaints, so any change it makes to the
        // cells has to come through Shown.
        painter.fillRect(box, ToQColor(editor.Shown(index)));
        const bool selected = index == editor.selected;
        painter.setPen(QPen(palette().color(selected ? QPalette::Shadow : QPalette::Dark), selected ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        // Shrinking the rectangle by one pixel keeps the outline on the cell's own pixels.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }

    CPaletteDialog& m_dialog;
};

QString ChoosePaletteFile(QWidget* parent, bool open)
{
    QFileDialog dialog(parent, open ? QStringLiteral("Open file") : QStringLiteral("Save file"));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // On save, the default suffix appends ".pal" to a typed name that has no suffix.
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pal"));
    dialog.setNameFilters({QStringLiteral("*.pal"), QStringLiteral("*.*")});
    // Returns the first selected path, or an empty string on Cancel, which every caller treats as
    // "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

}  // namespace

CPaletteDialog::CPaletteDialog(PaletteEditor editor, QWidget* parent) : QDialog(parent), m_editor(std::move(editor))
{
    setWindowTitle(QStringLiteral("Palette"));
    // The three callbacks start out as real dialogs. Tests can replace them after construction,
    // before any grid event or button calls them.
    chooseColor = [this](QColor start) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(start, this);
        // getColor returns an invalid colour on Cancel, and that becomes nullopt.
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };
    choosePath = [this](bool open) { return ChoosePaletteFile(this, open); };
    showMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    m_grid = new CPaletteGrid(*this);
    auto* load = new QPushButton(QStringLiteral("Load ..."));
    auto* save = new QPushButton(QStringLiteral("Save ..."));
    connect(load, &QPushButton::clicked, this, &CPaletteDialog::LoadPalette);
    connect(save, &QPushButton::clicked, this, &CPaletteDialog::SavePalette);

    auto* options = new QGroupBox(QStringLiteral("Load Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    const char* optionTexts[] = {"Maintain indexes", "Nearest color matching", "Error diffusion dithering"};
    // m_options[i] stands for the PaletteLoadOption value i + 1. OptionButton and accept both rely
    // on this offset.
    for (int i = 0; i < 3; i++) {
        m_options[i] = new QRadioButton(QString::fromLatin1(optionTexts[i]));
        optionsLayout->addWidget(m_options[i]);
    }
    // The first option starts checked, whatever loadOption the editor came with. Accept then
    // overwrites loadOption from the buttons.
    m_options[0]->setChecked(true);

    m_editAlpha = new QCheckBox(QStringLiteral("Edit alpha component"));
    // clicked fires only on user clicks and toggles, not on setChecked, so a checked state set in
    // code does not reach editAlpha.
    connect(m_editAlpha, &QCheckBox::clicked, this, [this](bool on) {
        m_editor.editAlpha = on;
        m_grid->update();
    });
    // The read-out keeps this text until the pointer first passes over a cell.
    m_readout = new QLabel(QString::fromLatin1(PaletteEditor::kInitialReadout));

    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    ok->setDefault(true);
    // OK goes through the overridden accept, which stores the chosen load option before the dialog
    // closes.
    connect(ok, &QPushButton::clicked, this, &CPaletteDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CPaletteDialog::reject);

    auto* files = new QHBoxLayout;
    files->addWidget(load);
    files->addWidget(save);
    auto* closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(ok);
    closing->addWidget(cancel);
    auto* side = new QVBoxLayout;
    side->addLayout(files);
    side->addWidget(options);
    side->addWidget(m_editAlpha);
    side->addWidget(m_readout);
    side->addStretch();
    side->addLayout(closing);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 0, Qt::AlignTop);
    layout->addLayout(side);
}

QRadioButton* CPaletteDialog::OptionButton(PaletteLoadOption option) const
{
    // The option must have a value from 1 to 3, which maps to m_options[0] to m_options[2].
    return m_options[static_cast<int>(option) - 1];
}

void CPaletteDialog::PointerMovedTo(QPoint point)
{
    // Elsewhere than over a cell the read-out keeps its last text.
    const int index = m_editor.HitTest(point.x(), point.y());
    // HitTest gives a negative index when the point is between or outside the cells.
    if (index >= 0) m_readout->setText(QString::fromStdString(m_editor.Readout(index)));
}

void CPaletteDialog::DoubleClickedAt(QPoint point)
{
    const int index = m_editor.HitTest(point.x(), point.y());
    if (index < 0) return;
    // The colour dialog starts from the cell's shown colour. Only red, green and blue are passed
    // on, so the chosen colour's alpha plays no part.
    const std::optional<QColor> chosen = chooseColor(ToQColor(m_editor.Shown(index)));
    if (!chosen) return;
    m_editor.ApplyChosenColor(index, static_cast<BYTE>(chosen->red()), static_cast<BYTE>(chosen->green()),
                              static_cast<BYTE>(chosen->blue()));
    m_grid->update();
}

void CPaletteDialog::LoadPalette()
{
    const QString path = choosePath(true);
    if (path.isEmpty()) return;
    // Load can return several messages. The grid is repainted after any load attempt, whether it
    // succeeded or failed.
    ShowMessages(m_editor.Load(path.toStdString()));
    m_grid->update();
}

void CPaletteDialog::SavePalette()
{
    const QString path = choosePath(false);
    if (path.isEmpty()) return;
    // Save gives one message, which is wrapped in a list. An empty message shows nothing.
    ShowMessages({m_editor.Save(path.toStdString())});
}

void CPaletteDialog::ShowMessages(const std::vector<std::string>& messages)
{
    // Empty strings mean "no message" and are skipped, so a fully successful load or save shows no
    // box.
    for (const std::string& text : messages)
        if (!text.empty()) showMessage(QString::fromStdString(text));
}

void CPaletteDialog::accept()
{
    // The radio buttons share one group box and are therefore mutually exclusive. If none were
    // checked, loadOption would stay as the editor had it.
    for (int i = 0; i < 3; i++)
        if (m_options[i]->isChecked()) m_editor.loadOption = static_cast<PaletteLoadOption>(i + 1);
    QDialog::accept();
}

void RegisterPaletteCommand(CommandRouter& router)
{
    router.SetHandler(ID_VIEW_PALETTE, CommandLevel::Document, [](const CommandContext& c) {
        CLumoraDoc* document = c.document;
        // Without an active document, or with a document that has no image, the command does
        // nothing.
        if (!document || !document->image) return;
        CPaletteDialog dialog(PaletteEditor(*document->image), c.mainFrame);
        // Only an accepted dialog changes the document. On Cancel the edited palette is dropped
        // together with the dialog.
        if (dialog.exec() == QDialog::Accepted) lumora::ApplyEditedPalette(*document, dialog.Editor());
    });
}
