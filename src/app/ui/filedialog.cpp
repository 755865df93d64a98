// The image-file dialog: QFileDialog set up for opening or saving an image.
#include "app/ui/filedialog.h"

#include <QFileDialog>
#include <QStringList>

#include "app/core/savenames.h"

// The filter strings keep the set-up's order, so a filter's index also indexes setup.filterIds.
bool RunImageFileDialog(QWidget* parent, std::string& name, bool open, int& formatId)
{
    const ImageFileDialogSetup setup = ImageFileDialogFor(open, formatId);
    QStringList filters;
    for (const std::string& filter : setup.filters) filters << QString::fromStdString(filter);

    QFileDialog dialog(parent, QString::fromStdString(setup.title));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // QStringList::value gives an empty string for an index out of range. In that case no filter
    // is preselected.
    dialog.selectNameFilter(filters.value(static_cast<int>(setup.initialFilter)));
    dialog.setDefaultSuffix(QString::fromStdString(setup.defaultSuffix));
    if (!name.empty()) dialog.selectFile(QString::fromStdString(name));
    // On Cancel, or with nothing selected, both name and formatId keep their values.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;

    name = dialog.selectedFiles().constFirst().toStdString();
    // A filter that cannot be found gives -1, and formatId is then left as it was.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0) formatId = setup.filterIds[static_cast<std::size_t>(chosen)];
    return true;
}
