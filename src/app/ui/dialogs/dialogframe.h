// DialogFrame: what every parameter dialog shares. Fields laid out top to bottom, OK and Cancel
// as flat icon buttons with tool tips, and the refusal of a value outside its range shown under
// the fields (naming the field and its range) while the dialog stays open.
#pragma once

#include <QDialog>
#include <QStringList>
#include <string>

#include "app/core/paramdialogs.h"

class QButtonGroup;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class DialogFrame : public QDialog {
    Q_OBJECT

public:
    DialogFrame(const QString& title, QWidget* parent);

    // The message of the last refused OK, empty after an accepted one.
    QString Refusal() const;
    // OK: reads the fields into the dialog's values; a refusal keeps the dialog open.
    void accept() override;

protected:
    // Reads every field into the values; the refusal text, or empty when all are fine.
    virtual std::string Collect() = 0;

    // The layout the fields go into, above the refusal line and the buttons.
    QVBoxLayout& Body() { return *m_body; }
    // A form with labelled rows, added to the body (or to a group box when one is given).
    QFormLayout& NewForm(QGroupBox* group = nullptr);
    // A group box in the body, or in the given layout.
    QGroupBox& NewGroup(const QString& title, QLayout* into = nullptr);

    static QLineEdit* NumberField(QFormLayout& form, const QString& label, double value);
    static QComboBox* ListField(QFormLayout& form, const QString& label, const QStringList& items, int index);
    static QStringList Texts(const std::vector<const char*>& items);
    // A column of radios in a group box (in the body, or in the given layout); the radio ids are
    // their positions.
    QButtonGroup* Radios(const QString& title, const QStringList& labels, int checked, QLayout* into = nullptr);
    // A push button in the dialog's own row of buttons, with icon 156's look.
    QPushButton* ExtraButton(const QString& text);

    // A field's value; empty when it is fine, else the refusal (the field takes the focus).
    static std::string Read(QLineEdit* field, const FieldRange& range, double& value);
    template <typename Integer>
    static std::string Read(QLineEdit* field, const FieldRange& range, Integer& value)
    {
        double number = 0;
        std::string refusal = Read(field, range, number);
        if (refusal.empty()) value = static_cast<Integer>(number);
        return refusal;
    }
    // The Cancel button's text ("Close" in the Border dialog).
    void RenameCancel(const QString& text);
    // Shows a refusal found outside the fields (a check over several of them).
    void Refuse(const std::string& text);

private:
    QVBoxLayout* m_body;
    QLabel* m_refusal;
    QWidget* m_extraButtons;
    QPushButton* m_cancel;
};
