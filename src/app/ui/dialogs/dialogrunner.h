// DialogRunner: the program's ParameterDialogs. Shows each command's Qt dialog modally over the
// main window and keeps the application's text tool record.
#pragma once

#include "app/core/dialoghost.h"

class CLumoraApp;
class QWidget;

class DialogRunner : public ParameterDialogs {
public:
    explicit DialogRunner(CLumoraApp& app) : m_app(app) {}

    bool Rotate(RotateDialog& values) override;
    bool Resize(ResizeDialog& values) override;
    bool Skew(SkewDialog& values) override;
    bool DecreaseBpp(DecreaseBppDialog& values) override;
    bool IncreaseBpp(IncreaseBppDialog& values, const std::vector<int>& choices) override;
    bool Dither(DitherDialog& values) override;
    bool Threshold(LevelDialog& values) override;
    bool Opacity(LevelDialog& values) override;
    bool Gamma(GammaDialog& values) override;
    bool Colorize(ColorizeDialog& values) override;
    bool Options(OptionsDialog& values, const std::string& exifText) override;
    bool Combine(CombineDialog& values) override;
    bool Fft(FftDialog& values) override;
    bool Repair(RepairDialog& values) override;
    bool Mix(MixDialog& values) override;
    bool JpegCompression(JpegCompressionDialog& values) override;
    bool Border(BorderDialog& values) override;
    bool Text(TextPlacement& values) override;
    LmImage::tagLmTextInfo& TextRecord() override;

private:
    template <class View, class... Arguments>
    bool Show(Arguments&&... arguments);
    // The image of the document at a position of the program's document list, if it is idle.
    LmImage* ImageOfDocument(int index) const;

    CLumoraApp& m_app;
};
