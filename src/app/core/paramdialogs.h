// The parameter dialogs without their widgets: for each image command that asks for values, the
// values its dialog starts with, the ranges it accepts (with the message that names the range),
// the arithmetic that keeps linked fields in step, and what it hands to the command (the job's
// five arguments or the values of a direct command). The Qt dialogs only show these models.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/jobs.h"
#include "formats/jpg.h"
#include "lmimage.h"

// A numeric field: its label as the dialog shows it and the range it accepts.
struct FieldRange {
    const char* label;
    double minimum;
    double maximum;
    bool integer;
};

// Reads the text typed into a field. False with a message naming the field and its range when
// the text is not a number (NaN and infinities included), not whole for an integer field, or
// outside the range.
bool ReadField(std::string_view text, const FieldRange& range, double& value, std::string& message);
// The range check alone, for values already held as numbers; empty when the value is fine.
std::string CheckField(double value, const FieldRange& range);

// The documents a dialog lists: titles in the order of the program's document list.
using DocumentTitles = std::vector<std::string>;

struct RotateDialog {
    static const FieldRange kAngle;
    static const std::vector<const char*>& Interpolations();
    static const std::vector<const char*>& Overflows();

    double angle = 12.345;
    int interpolation = 1;
    int overflow = 0;
    bool keepSize = true;

    std::string Validate() const;
    JobArguments JobArgs() const;
};

struct ResizeDialog {
    static const FieldRange kFactor;
    static const FieldRange kWidth;
    static const FieldRange kHeight;
    static const std::vector<const char*>& Interpolations();

    // Starts with the image's size: pixels selected, the ratio kept, "Bilinear 2 (pixel center)".
    static ResizeDialog For(const LmImage& image);

    // The linked fields; each selects the radio of the field that was edited.
    void WidthEdited(long newWidth);
    void HeightEdited(long newHeight);
    // An unfinished decimal ("1." or "1.50") leaves the size alone until the next digit.
    void FactorEdited(std::string_view text);

    // The size the command asks for: recomputed from the factor when "Size factor" is on.
    long ResultWidth() const;
    long ResultHeight() const;
    std::string Validate() const;
    JobArguments JobArgs() const;

    unsigned long imageWidth = 0;
    unsigned long imageHeight = 0;
    unsigned bitsPerPixel = 24;
    float ratio = 1;
    bool byFactor = false;
    double factor = 2;
    long width = 0;
    long height = 0;
    bool keepRatio = true;
    int interpolation = 2;
};

struct DecreaseBppDialog {
    static const FieldRange kColors;

    int bits = 4;
    bool optimized = true;
    bool errorDiffusion = false;
    bool limitColors = false;
    int colors = 256;

    std::string Validate() const;
    // The colour count the command gets: the depth's full count, or the typed one clamped to it.
    int ResultColors() const;
    JobArguments JobArgs() const;
};

struct IncreaseBppDialog {
    // The depths above the image's; empty for a 24-bit image.
    static std::vector<int> Choices(unsigned currentBits);

    int bits = 24;
    JobArguments JobArgs() const { return {bits, 0, 0, 0, 0}; }
};

struct DitherDialog {
    static const std::vector<const char*>& Methods();

    int method = 0;
    JobArguments JobArgs() const { return {method, 0, 0, 0, 0}; }
};

// Threshold and Opacity: one byte level.
struct LevelDialog {
    static const FieldRange kLevel;

    int level = 0;
    std::string Validate() const { return CheckField(level, kLevel); }
};

struct GammaDialog {
    static const FieldRange kGamma;

    double gamma = 1.23;
    std::string Validate() const { return CheckField(gamma, kGamma); }
    JobArguments JobArgs() const;
};

struct ColorizeDialog {
    static const FieldRange kHue;
    static const FieldRange kSaturation;
    static const FieldRange kBlend;
    static const FieldRange kRed;
    static const FieldRange kGreen;
    static const FieldRange kBlue;

    bool hsl = true;
    int hue = 12;
    int saturation = 50;
    int blend = 50;
    int red = 50;
    int green = 0;
    int blue = -50;

    // The colour the colour dialog starts at, and the fields the chosen colour gives.
    RGBQUAD PickerStart() const;
    void PickerChose(RGBQUAD colour);
    std::string Validate() const;
    JobArguments JobArgs() const;
};

struct OptionsDialog {
    static const FieldRange kQuality;
    static const FieldRange kResolution;
    static const FieldRange kOptionWord;
    // The radios of each codec's group: their labels and option values.
    struct Choice {
        const char* label;
        DWORD value;
    };
    static const std::vector<Choice>& TiffChoices();
    static const std::vector<Choice>& GifChoices();
    static const std::vector<Choice>& PngChoices();
    static constexpr DWORD kJpegProgressive = LmImageJPG::ENCODE_PROGRESSIVE;
    static constexpr DWORD kJpegOptimize = LmImageJPG::ENCODE_OPTIMIZE;

    // Starts from the image's settings; hasExif enables the "Exif" button.
    static OptionsDialog For(LmImage& image, bool hasExif);
    std::string Validate() const;
    // Writes the settings back into the image.
    void Apply(LmImage& image) const;

    int quality = 90;
    long xResolution = 0;
    long yResolution = 0;
    DWORD tiff = 0;
    DWORD gif = 0;
    DWORD png = 0;
    bool progressive = false;
    bool optimize = false;
    bool hasExif = false;
    // "Rotate photos by their orientation tag": a setting of the program, not of the image,
    // which the command reads and writes itself.
    bool turnPhotosUpright = true;
    // The option words of the other formats that save (their codec rows name the values).
    struct OtherOption {
        DWORD format;
        DWORD value;
    };
    std::vector<OtherOption> others;
};

// A list entry of the channel, colour-space and document lists of Combine, FFT, Repair and Mix.
struct CombineDialog {
    static const std::vector<const char*>& Channels();
    static const std::vector<const char*>& ColorSpaces();

    explicit CombineDialog(DocumentTitles titles = {}) : documents(std::move(titles)) {}

    DocumentTitles documents;
    // Indices into documents; the alpha source may be -1, "(None)".
    int source[4] = {0, 0, 0, -1};
    int channel[4] = {1, 2, 3, 0};
    int colorSpace = 0;

    std::string Validate() const;
};

struct FftDialog {
    explicit FftDialog(DocumentTitles titles = {}) : documents(std::move(titles)) {}

    DocumentTitles documents;
    int real = -1;  // -1: "(None)"
    int imaginary = -1;
    bool inverse = false;
    bool magnitude = false;
    bool force = true;

    // OK does nothing while both parts are "(None)".
    bool Acceptable() const { return real >= 0 || imaginary >= 0; }
    long Direction() const { return inverse ? -1 : 1; }
};

struct RepairDialog {
    static const FieldRange kRadius;
    static const FieldRange kIterations;

    int colorSpace = 0;
    double radius = 0.25;
    int iterations = 2;
    std::string Validate() const;
};

struct MixDialog {
    struct Operation {
        const char* name;
        LmImage::ImageOpType code;
    };
    static const std::vector<Operation>& Operations();
    static const FieldRange kOffset;

    explicit MixDialog(DocumentTitles titles = {});

    DocumentTitles documents;
    int destination = 0;
    int source = 0;
    int operation = 1;  // index into Operations(): "OpAnd"
    long offsetX = 0;
    long offsetY = 0;
    bool mixAlpha = false;

    std::string Validate() const;
    // The preview: both images shrunk so that the destination's larger side is at most 200
    // pixels, mixed with the offsets scaled alike, alpha flattened onto white when mixed.
    LmImage Preview(LmImage& destinationImage, LmImage& sourceImage) const;
    LmImage::ImageOpType OperationCode() const { return Operations().at(static_cast<std::size_t>(operation)).code; }
};

struct SkewDialog {
    static const FieldRange kPivotX;
    static const FieldRange kPivotY;
    static const FieldRange kSkew;

    static SkewDialog For(const LmImage& image);

    double SlopeX() const;
    double SlopeY() const;
    // atan of the slopes, in degrees.
    double AngleX() const;
    double AngleY() const;
    std::string Validate() const;
    JobArguments JobArgs() const;

    unsigned long imageWidth = 1;
    unsigned long imageHeight = 1;
    long pivotX = 0;
    long pivotY = 0;
    double skewX = 5.5;
    double skewY = -5.0;
    bool interpolate = true;
};

struct JpegCompressionDialog {
    static const FieldRange kLevel;

    int level = 50;
    bool jpeg2000 = false;
    std::string Validate() const { return CheckField(level, kLevel); }
    DWORD Format() const { return jpeg2000 ? LMIMAGE_FORMAT_JPC : LMIMAGE_FORMAT_JPG; }
};

struct BorderDialog {
    static constexpr int kMaxThickness = 10;

    int thickness = 1;
    RGBQUAD colour{0, 0, 0, 0};
};
