// The Capture dialog: "Desktop" and the windows that may be captured in a single-selection
// list, the first item selected; OK hands over the chosen window and its title.
#pragma once

#include <string>
#include <vector>

#include "acquisition/capture.h"
#include "app/ui/dialogs/dialogframe.h"

class QListWidget;

class CCaptureDialog : public DialogFrame {
    Q_OBJECT

public:
    // choices: the list to show, "Desktop" first (lm::capture::CaptureChoices).
    CCaptureDialog(const std::vector<lm::capture::CaptureWindow>& choices, QWidget* parent);

    // The window and title chosen with OK.
    lm::capture::WindowId ChosenWindow() const { return m_window; }
    const std::string& ChosenTitle() const { return m_title; }
    QListWidget& List() const { return *m_list; }

protected:
    std::string Collect() override;

private:
    QListWidget* m_list;
    lm::capture::WindowId m_window = 0;
    std::string m_title;
};
