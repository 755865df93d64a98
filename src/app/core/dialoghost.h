// What the document needs to ask the user for an image command's values: one modal dialog per
// command, each editing its model (paramdialogs.h, textdialog.h) and answering true for OK.
// The program shows Qt dialogs; the core's tests answer with scripted values.
#pragma once

#include <string>

#include "app/core/paramdialogs.h"
#include "app/core/textdialog.h"

class ParameterDialogs {
public:
    virtual ~ParameterDialogs() = default;

    virtual bool Rotate(RotateDialog& values) = 0;
    virtual bool Resize(ResizeDialog& values) = 0;
    virtual bool Skew(SkewDialog& values) = 0;
    virtual bool DecreaseBpp(DecreaseBppDialog& values) = 0;
    // choices: the depths above the image's.
    virtual bool IncreaseBpp(IncreaseBppDialog& values, const std::vector<int>& choices) = 0;
    virtual bool Dither(DitherDialog& values) = 0;
    virtual bool Threshold(LevelDialog& values) = 0;
    virtual bool Opacity(LevelDialog& values) = 0;
    virtual bool Gamma(GammaDialog& values) = 0;
    virtual bool Colorize(ColorizeDialog& values) = 0;
    // exifText: what the "Exif" button shows.
    virtual bool Options(OptionsDialog& values, const std::string& exifText) = 0;
    virtual bool Combine(CombineDialog& values) = 0;
    virtual bool Fft(FftDialog& values) = 0;
    virtual bool Repair(RepairDialog& values) = 0;
    // The Mix dialog's preview needs the documents' images: the host resolves its titles.
    virtual bool Mix(MixDialog& values) = 0;
    virtual bool JpegCompression(JpegCompressionDialog& values) = 0;
    virtual bool Border(BorderDialog& values) = 0;
    virtual bool Text(TextPlacement& values) = 0;
    // The application's text tool record, which the Text dialog edits a copy of.
    virtual LmImage::tagLmTextInfo& TextRecord() = 0;
};
