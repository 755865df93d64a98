// The Options dialog: the image's JPEG quality and resolution, the option words of every format
// that saves (radios for TIFF, GIF, PNG and JPEG, the named values or the number for the
// others), the program's choice of turning photos upright on opening, the "Exif" button that
// shows the document's camera data, and the program's thread count (a setting of the profile, not
// of the image).
#pragma once

#include <QString>
#include <vector>

#include "app/core/paramdialogs.h"
#include "app/ui/dialogs/dialogframe.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLayout;
class QLineEdit;

class OptionsView : public DialogFrame {
public:
    OptionsView(OptionsDialog& values, const std::string& exifText, QWidget* parent);

private:
    std::string Collect() override;
    void ShowExif();
    // A group of radios for a list of option values; the checked one is the value's.
    QButtonGroup* OptionRadios(const QString& title, const std::vector<OptionsDialog::Choice>& choices, DWORD value,
                               QLayout* into);
    static DWORD CheckedValue(const QButtonGroup* group, const std::vector<OptionsDialog::Choice>& choices);
    void AddOtherFormats();

    OptionsDialog& m_values;
    QString m_exifText;
    QLineEdit* m_quality;
    QLineEdit* m_xResolution;
    QLineEdit* m_yResolution;
    QLineEdit* m_threads;
    int m_storedThreads;
    QButtonGroup* m_tiff;
    QButtonGroup* m_gif;
    QButtonGroup* m_png;
    QButtonGroup* m_jpeg;
    QCheckBox* m_optimize;
    QCheckBox* m_turnPhotosUpright;
    // One per entry of the values' other formats: a list of named values, or a number field.
    std::vector<QComboBox*> m_otherLists;
    std::vector<QLineEdit*> m_otherFields;
};
