// The Capture dialog.
#include "app/ui/dialogs/capturedialog.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Each list item carries its window id under this role, next to the title text. OK calls Collect,
// which copies the selected item's id and title into the dialog. It refuses with a message when
// nothing is selected.
constexpr int kWindowRole = Qt::UserRole;

}  // namespace

CCaptureDialog::CCaptureDialog(const std::vector<lm::capture::CaptureWindow>& choices, QWidget* parent)
    : DialogFrame("Capture", parent), m_list(new QListWidget(this))
{
    m_list->setObjectName("list1001");
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const lm::capture::CaptureWindow& choice : choices) {
        auto* item = new QListWidgetItem(QString::fromStdString(choice.title), m_list);
        item->setData(kWindowRole, QVariant::fromValue(choice.id));
    }
    // Selecting the first row, when there is one, means OK works without a click; an empty list
    // leaves no selection, so Collect refuses.
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    // A double-click chooses as OK does.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CCaptureDialog::accept);
    Body().addWidget(m_list);
    resize(360, 300);
}

std::string CCaptureDialog::Collect()
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item) return "Choose the window to capture.";
    m_window = item->data(kWindowRole).value<lm::capture::WindowId>();
    m_title = item->text().toStdString();
    return {};
}
