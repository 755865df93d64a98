// CPaletteDialog: the modal "Palette" dialog. A grid of the image's palette entries (double-click
// edits one through the colour dialog, "Edit alpha component" shows and edits the alpha bytes),
// a read-out of the entry under the pointer, Load ... and Save ... of palette files, and the three
// ways of applying the edited palette. The logic lives in lumora::PaletteEditor; the dialog asks
// for colours, file names and messages through replaceable functions, so tests can answer them.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "app/core/paletteeditor.h"

class CommandRouter;
class QCheckBox;
class QLabel;
class QRadioButton;

class CPaletteDialog : public QDialog {
    Q_OBJECT

public:
    CPaletteDialog(lumora::PaletteEditor editor, QWidget* parent = nullptr);

    lumora::PaletteEditor& Editor() { return m_editor; }
    QLabel* Readout() const { return m_readout; }
    QCheckBox* EditAlphaBox() const { return m_editAlpha; }
    QRadioButton* OptionButton(lumora::PaletteLoadOption option) const;
    QWidget* Grid() const { return m_grid; }

    // The colour dialog: a colour chosen from start, or nothing on Cancel.
    std::function<std::optional<QColor>(QColor start)> chooseColor;
    // The file dialog: a path, or empty on Cancel.
    std::function<QString(bool open)> choosePath;
    // A message box with an OK button.
    std::function<void(const QString& text)> showMessage;

    // The grid's events, in its client pixels.
    void PointerMovedTo(QPoint point);
    void DoubleClickedAt(QPoint point);
    void LoadPalette();
    void SavePalette();

    void accept() override;

private:
    void ShowMessages(const std::vector<std::string>& messages);

    lumora::PaletteEditor m_editor;
    QWidget* m_grid = nullptr;
    QLabel* m_readout = nullptr;
    QCheckBox* m_editAlpha = nullptr;
    QRadioButton* m_options[3] = {};
};

// The Palette command: the dialog with the document's palette, then the edited palette applied
// to the image through the document.
void RegisterPaletteCommand(CommandRouter& router);
