// The shared frame of the parameter dialogs.
#include "app/ui/dialogs/dialogframe.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The dialogs' icon buttons: flat, with the picture of their role and a tool tip.
void DressButton(QPushButton* button, QStyle::StandardPixmap icon, const QString& tip)
{
    // Lays out each parameter dialog top to bottom: a body where subclasses put their fields, a
    // hidden red refusal label, then a row with optional extra buttons and OK/Cancel. OK goes
    // through the overridden accept, which calls the subclass's Collect. A non-empty refusal is
    // shown and the dialog stays open; otherwise the label is cleared and the dialog closes. The
    // field helpers add forms, group boxes, lists and radios to the body. Read parses a line edit
    // against a FieldRange and puts the focus on a bad field.
    button->setIcon(button->style()->standardIcon(icon));
    button->setFlat(true);
    button->setToolTip(tip);
}

}  // namespace

DialogFrame::DialogFrame(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    // The body layout is added before the refusal label and the buttons, so fields always sit
    // above them.
    m_body = new QVBoxLayout;
    outer->addLayout(m_body);
    m_refusal = new QLabel(this);
    m_refusal->setObjectName("refusal");
    m_refusal->setStyleSheet("color: #b00000;");
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    outer->addWidget(m_refusal);
    auto* row = new QHBoxLayout;
    m_extraButtons = new QWidget(this);
    m_extraButtons->setLayout(new QHBoxLayout);
    m_extraButtons->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_extraButtons);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The Cancel button is kept so RenameCancel can change its text later.
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    DressButton(buttons->button(QDialogButtonBox::Ok), QStyle::SP_DialogOkButton, "Accept the values");
    DressButton(buttons->button(QDialogButtonBox::Cancel), QStyle::SP_DialogCancelButton, "Close without change");
    // The button box's accepted signal goes to the overridden accept, so Collect's validation runs
    // before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &DialogFrame::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DialogFrame::reject);
    row->addWidget(buttons);
    outer->addLayout(row);
}

void DialogFrame::RenameCancel(const QString& text) { m_cancel->setText(text); }

// The refusal counts only while its label is visible, so a hidden label reads as no refusal.
QString DialogFrame::Refusal() const { return m_refusal->isVisible() ? m_refusal->text() : QString(); }

void DialogFrame::accept()
{
    const std::string refusal = Collect();
    if (!refusal.empty()) {
        Refuse(refusal);
        return;
    }
    // Hiding and clearing here means Refusal() reads empty after a successful OK.
    m_refusal->hide();
    m_refusal->clear();
    QDialog::accept();
}

void DialogFrame::Refuse(const std::string& text)
{
    m_refusal->setText(QString::fromStdString(text));
    m_refusal->show();
    adjustSize();  // room for the message's lines
    // The beep marks the refusal along with the red text.
    QApplication::beep();
}

QFormLayout& DialogFrame::NewForm(QGroupBox* group)
{
    auto* form = new QFormLayout;
    if (group) {
        // With a group, the form becomes the group's layout; the group itself is expected to be in
        // the dialog already, for example through NewGroup.
        group->setLayout(form);
    } else {
        m_body->addLayout(form);
    }
    return *form;
}

QGroupBox& DialogFrame::NewGroup(const QString& title, QLayout* into)
{
    auto* group = new QGroupBox(title, this);
    (into ? into : m_body)->addWidget(group);
    return *group;
}

QLineEdit* DialogFrame::NumberField(QFormLayout& form, const QString& label, double value)
{
    // The value is written with up to ten significant digits in 'g' form, so 0.5 shows as "0.5"
    // and 1e12 as "1e+12".
    auto* field = new QLineEdit(QString::number(value, 'g', 10));
    form.addRow(label, field);
    return field;
}

QComboBox* DialogFrame::ListField(QFormLayout& form, const QString& label, const QStringList& items, int index)
{
    auto* list = new QComboBox;
    list->addItems(items);
    list->setCurrentIndex(index);
    form.addRow(label, list);
    return list;
}

QStringList DialogFrame::Texts(const std::vector<const char*>& items)
{
    QStringList texts;
    for (const char* item : items) texts << QString::fromUtf8(item);
    return texts;
}

QButtonGroup* DialogFrame::Radios(const QString& title, const QStringList& labels, int checked, QLayout* into)
{
    QGroupBox& group = NewGroup(title, into);
    auto* column = new QVBoxLayout(&group);
    auto* radios = new QButtonGroup(&group);
    for (int i = 0; i < labels.size(); i++) {
        auto* radio = new QRadioButton(labels[i], &group);
        // Button ids are the label positions, so checkedId() returns the chosen label's index; a
        // checked value outside the range leaves every radio unchecked.
        radios->addButton(radio, i);
        column->addWidget(radio);
        radio->setChecked(i == checked);
    }
    return radios;
}

QPushButton* DialogFrame::ExtraButton(const QString& text)
{
    auto* button = new QPushButton(text, m_extraButtons);
    button->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_extraButtons->layout()->addWidget(button);
    return button;
}

std::string DialogFrame::Read(QLineEdit* field, const FieldRange& range, double& value)
{
    std::string refusal;
    // ReadField writes the number into value and any message into refusal.
    if (!ReadField(field->text().toStdString(), range, value, refusal)) {
        // On a bad entry the field takes the focus with its text selected, so the user can retype
        // it at once.
        field->setFocus();
        field->selectAll();
    }
    return refusal;
}
