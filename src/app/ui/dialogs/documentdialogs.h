// The dialogs that list the open documents: Combine (a document and a channel per channel of
// the new image), FFT (the real and imaginary parts) and Mix (with its preview).
#pragma once

#include <functional>

#include "app/core/paramdialogs.h"
#include "app/ui/dialogs/dialogframe.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CombineView : public DialogFrame {
public:
    CombineView(CombineDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    CombineDialog& m_values;
    QComboBox* m_sources[4];
    QComboBox* m_channels[4];
    QComboBox* m_colorSpace;
};

class FftView : public DialogFrame {
public:
    FftView(FftDialog& values, QWidget* parent);

private:
    std::string Collect() override;
    FftDialog& m_values;
    QComboBox* m_real;
    QComboBox* m_imaginary;
    QCheckBox* m_inverse;
    QCheckBox* m_magnitude;
    QCheckBox* m_force;
};

class MixView : public DialogFrame {
public:
    // imageOf: the image of a listed document, or null when it has none (no preview then).
    MixView(MixDialog& values, std::function<LmImage*(int)> imageOf, QWidget* parent);

    // Reads the fields and draws the preview again.
    void RefreshPreview();

private:
    std::string Collect() override;
    std::string ReadFields();
    MixDialog& m_values;
    std::function<LmImage*(int)> m_imageOf;
    QComboBox* m_destination;
    QComboBox* m_source;
    QComboBox* m_operation;
    QLineEdit* m_offsetX;
    QLineEdit* m_offsetY;
    QCheckBox* m_mixAlpha;
    QLabel* m_preview;
};
