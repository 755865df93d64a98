// The parameter dialogs' models: start values, the linked fields, range checks with their
// messages, and the values each dialog hands to its command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/core/exiftext.h"
#include "app/core/paramdialogs.h"
#include "app/core/textdialog.h"

namespace {

// One row of the ReadField table: the typed text, whether it must be accepted, and the number it
// must store then; the value is unused for refused rows.
struct FieldCase {
    const char* text;
    bool accepted;
    double value;
};

}  // namespace

// Every field goes through ReadField: numbers in range pass, everything else is refused with a
// message that names the field and its range.
TEST(ParamDialogs, FieldsRefuseTextOutsideTheirRange)
{
    // In these cases the last flag goes with whole numbers: 1.5 is refused here and the message
    // says "whole number", while kAngle's message asks only for "a number".
    const FieldRange level{"Level", 0, 255, true};
    // Surrounding spaces and a single leading plus pass. Fractions, nan and inf in either case,
    // hex, trailing letters, a double sign, empty text and 1e300 (far past 255) are refused.
    const FieldCase cases[] = {
        {"0", true, 0},      {"255", true, 255}, {" 17 ", true, 17}, {"-1", false, 0},   {"256", false, 0},
        {"1.5", false, 0},   {"nan", false, 0},  {"NaN", false, 0},  {"inf", false, 0},  {"", false, 0},
        {"12abc", false, 0}, {"1e300", false, 0}, {"+5", true, 5},   {"+-5", false, 0}, {"0x10", false, 0},
    };
    for (const FieldCase& c : cases) {
        // Seeded with -7, which no case produces, so a refusal that still wrote into value would
        // show up below.
        double value = -7;
        std::string message;
        EXPECT_EQ(ReadField(c.text, level, value, message), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_TRUE(message.empty());
        } else {
            EXPECT_EQ(value, -7) << c.text;
            // Every refusal gets the same message, whatever made the text unreadable.
            EXPECT_EQ(message, "Level: enter a whole number from 0 to 255.") << c.text;
        }
    }
    double value = 0;
    std::string message;
    // -400 lies below the angle's lower bound of -360.
    EXPECT_FALSE(ReadField("-400", RotateDialog::kAngle, value, message));
    EXPECT_EQ(message, "Angle [degrees]: enter a number from -360 to 360.");
}

TEST(ParamDialogs, RotateHandsTheAngleInThousandths)
{
    RotateDialog rotate;
    // The defaults carry 12345, which is 12.345 degrees in thousandths, and a kept size shows as 1
    // in the fourth slot.
    EXPECT_EQ(rotate.JobArgs(), (JobArguments{12345, 1, 0, 1, 0}));
    rotate.angle = -90.5;
    rotate.keepSize = false;
    rotate.interpolation = 6;
    rotate.overflow = 3;
    // -90.5 degrees × 1000 = -90500, and keepSize false now shows as 0 in the fourth slot.
    EXPECT_EQ(rotate.JobArgs(), (JobArguments{-90500, 6, 3, 0, 0}));
    EXPECT_EQ(RotateDialog::Interpolations().size(), 7u);
    EXPECT_EQ(RotateDialog::Overflows().size(), 7u);
}

TEST(ParamDialogs, ResizeKeepsTheRatioAndWaitsForUnfinishedFactors)
{
    LmImage image(200, 100, 24);
    // For takes the image's 200 x 100 as the start size, with factor mode off and interpolation 2.
    ResizeDialog resize = ResizeDialog::For(image);
    EXPECT_EQ(resize.width, 200);
    EXPECT_EQ(resize.height, 100);
    EXPECT_FALSE(resize.byFactor);
    EXPECT_EQ(resize.interpolation, 2);

    // 1.5 applied to 200 x 100 gives 300 x 150, and typing a factor switches factor mode on.
    resize.FactorEdited("1.5");
    EXPECT_TRUE(resize.byFactor);
    EXPECT_EQ(resize.width, 300);
    EXPECT_EQ(resize.height, 150);
    // A trailing dot, a trailing zero after the point and letters all count as unfinished, so the
    // size stays at 300 instead of jumping.
    for (const char* unfinished : {"1.", "2.50", "abc"}) {
        resize.FactorEdited(unfinished);
        EXPECT_EQ(resize.width, 300) << unfinished;
    }
    resize.FactorEdited("-0.5");  // the factor's size is taken
    // 200 × 0.5 = 100 and 100 × 0.5 = 50; the first three slots are width, height and
    // interpolation.
    EXPECT_EQ(resize.JobArgs(), (JobArguments{100, 50, 2, 0, 0}));

    // With keepRatio on, height follows as 99 × 100 / 200 = 49.5, stored as 49. Typing a width
    // also turns factor mode off.
    resize.WidthEdited(99);
    EXPECT_FALSE(resize.byFactor);
    EXPECT_EQ(resize.height, 49);
    // 33 × 200 / 100 = 66.
    resize.HeightEdited(33);
    EXPECT_EQ(resize.width, 66);
    resize.keepRatio = false;
    // With keepRatio off, the width alone changes and the height stays 33.
    resize.WidthEdited(10);
    EXPECT_EQ(resize.height, 33);
    EXPECT_EQ(resize.Validate(), "");
}

TEST(ParamDialogs, ResizeRefusesSizesNoImageCanHave)
{
    LmImage image(200, 100, 24);
    ResizeDialog resize = ResizeDialog::For(image);
    resize.keepRatio = false;
    // Each side alone is checked first, against 1 to 1000000.
    resize.WidthEdited(0);
    EXPECT_EQ(resize.Validate(), "Width: enter a whole number from 1 to 1000000.");
    resize.WidthEdited(100000);
    resize.HeightEdited(100000);
    // Each side is within range here; only the memory the whole image would take is refused.
    EXPECT_EQ(resize.Validate(), "100000 x 100000 pixels is too large: an image may take at most 256 MB.");
    // 200 × 0.001 and 100 × 0.001 both fall below one pixel. Only the refusal is checked, not its
    // wording.
    resize.FactorEdited("0.001");  // 0 x 0
    EXPECT_NE(resize.Validate(), "");
}

TEST(ParamDialogs, DecreaseBppClampsTheColourCount)
{
    // One row: bit depth, whether the limit box is ticked, the colour count typed, and the count
    // ResultColors must give.
    struct Case {
        int bits;
        bool limit;
        int typed;
        int colours;
    } const cases[] = {{4, false, 200, 16}, {4, true, 200, 16}, {4, true, 10, 10},
                       {1, false, 256, 2},  {8, true, 100, 100}, {8, false, 2, 256}};
    for (const Case& c : cases) {
        DecreaseBppDialog d;
        d.bits = c.bits;
        d.limitColors = c.limit;
        d.colors = c.typed;
        // Without the limit the result is 2^bits whatever was typed (8 bits with 2 typed gives
        // 256). With it, the typed count is capped at 2^bits (200 at 4 bits gives 16, 10 stays
        // 10).
        EXPECT_EQ(d.ResultColors(), c.colours) << c.bits << " " << c.limit << " " << c.typed;
    }
    DecreaseBppDialog d;
    // The default dialog hands 4 bits in the first slot and its 16 result colours in the fourth.
    EXPECT_EQ(d.JobArgs(), (JobArguments{4, 1, 0, 16, 0}));
    d.colors = 1;
    // Validate checks the typed count even though the default 4 bits would cap it anyway.
    EXPECT_EQ(d.Validate(), "Limit max colors: enter a whole number from 2 to 256.");
}

TEST(ParamDialogs, IncreaseBppOffersOnlyDeeperDepths)
{
    // Only depths above the current one, from 1, 4, 8 and 24, are offered. At 24 bits the list is
    // empty.
    EXPECT_EQ(IncreaseBppDialog::Choices(1), (std::vector<int>{4, 8, 24}));
    EXPECT_EQ(IncreaseBppDialog::Choices(4), (std::vector<int>{8, 24}));
    EXPECT_EQ(IncreaseBppDialog::Choices(8), (std::vector<int>{24}));
    EXPECT_TRUE(IncreaseBppDialog::Choices(24).empty());
}

TEST(ParamDialogs, GammaAndLevels)
{
    GammaDialog gamma;
    // Gamma goes out in thousandths: the default 1.23 gives 1230, and 1.2345 gives 1234, dropping
    // the last digit.
    EXPECT_EQ(gamma.JobArgs()[0], 1230);
    gamma.gamma = 1.2345;
    EXPECT_EQ(gamma.JobArgs()[0], 1234);
    gamma.gamma = 0;
    // Zero and NaN are both refused, so Validate does not rely on a range comparison alone.
    EXPECT_NE(gamma.Validate(), "");
    gamma.gamma = NAN;
    EXPECT_NE(gamma.Validate(), "");
    LevelDialog level;
    level.level = 256;
    EXPECT_EQ(level.Validate(), "Level: enter a whole number from 0 to 255.");
}

TEST(ParamDialogs, ColorizeTakesThePickedColour)
{
    ColorizeDialog d;
    // The default dialog is in HSL mode, shown by the 1 in the first slot.
    EXPECT_EQ(d.JobArgs(), (JobArguments{1, 12, 50, 50, 0}));
    // RGBQUAD stores blue, green, red, reserved, so the 255 here is the red byte.
    d.PickerChose(RGBQUAD{0, 0, 255, 0});  // pure red
    EXPECT_EQ(d.hue, 0);
    EXPECT_EQ(d.saturation, 255);
    d.hsl = false;
    const RGBQUAD start = d.PickerStart();  // the low bytes of 50, 0, -50
    EXPECT_EQ(start.rgbRed, 50);
    EXPECT_EQ(start.rgbGreen, 0);
    // -50 kept as a byte is 256 − 50 = 206.
    EXPECT_EQ(start.rgbBlue, 206);
    d.PickerChose(RGBQUAD{3, 2, 1, 0});
    // {3, 2, 1} is blue 3, green 2, red 1. In RGB mode the command gets 0, then red, green and
    // blue.
    EXPECT_EQ(d.JobArgs(), (JobArguments{0, 1, 2, 3, 0}));
    d.red = 300;
    // Red, green and blue are offsets, so negative values down to -255 are allowed.
    EXPECT_EQ(d.Validate(), "Red: enter a whole number from -255 to 255.");
}

TEST(ParamDialogs, OptionsReadAndWriteTheImageSettings)
{
    LmImage image(4, 4, 24);
    image.SetJpegQuality(77);
    image.SetXDPI(300);
    image.SetYDPI(150);
    image.SetCodecOption(3, LMIMAGE_FORMAT_TIF);
    image.SetCodecOption(9, LMIMAGE_FORMAT_GIF);
    image.SetCodecOption(1, LMIMAGE_FORMAT_PNG);
    // 16 and 8 are two separate flags. The check below shows 16 as progressive and 8 as optimize:
    // clearing progressive leaves 8.
    image.SetCodecOption(16 | 8, LMIMAGE_FORMAT_JPG);
    OptionsDialog d = OptionsDialog::For(image, false);
    EXPECT_EQ(d.quality, 77);
    EXPECT_EQ(d.xResolution, 300);
    EXPECT_EQ(d.yResolution, 150);
    EXPECT_EQ(d.tiff, 4u);  // fax
    EXPECT_EQ(d.gif, 0u);   // unlisted: the default
    EXPECT_EQ(d.png, 1u);
    EXPECT_TRUE(d.progressive);
    EXPECT_TRUE(d.optimize);
    d.quality = 0;
    // JPEG quality runs from 1 to 255 here, so 0 is refused.
    EXPECT_EQ(d.Validate(), "JPEG quality: enter a whole number from 1 to 255.");
    d.quality = 50;
    d.tiff = 32773;
    d.progressive = false;
    // Apply writes quality, the TIFF value exactly as typed, and the JPEG flags back into the
    // image's codec options.
    d.Apply(image);
    EXPECT_EQ(image.GetJpegQuality(), 50);
    EXPECT_EQ(image.GetCodecOption(LMIMAGE_FORMAT_TIF), 32773u);
    EXPECT_EQ(image.GetCodecOption(LMIMAGE_FORMAT_JPG), 8u);
}

TEST(ParamDialogs, SkewKeepsSlopesAndAnglesInStep)
{
    LmImage image(100, 50, 24);
    // For a 100 x 50 image, For starts the slopes at 0.055 and -0.1.
    SkewDialog d = SkewDialog::For(image);
    EXPECT_DOUBLE_EQ(d.SlopeX(), 0.055);
    EXPECT_DOUBLE_EQ(d.SlopeY(), -0.1);
    // The angles are the arctangent of the slopes in degrees: atan(0.055) ≈ 3.148 and atan(-0.1) ≈
    // -5.711.
    EXPECT_NEAR(d.AngleX(), 3.148, 0.001);
    EXPECT_NEAR(d.AngleY(), -5.711, 0.001);
    // The slopes go out in thousandths: 0.055 becomes 55 and -0.1 becomes -100.
    EXPECT_EQ(d.JobArgs(), (JobArguments{55, -100, 0, 0, 1}));
    d.skewX = 5000;  // a slope of 50
    EXPECT_EQ(d.Validate(), "Skew x / width: enter a number from -10 to 10.");
}

TEST(ParamDialogs, DocumentListsStartAsTheDialogsSay)
{
    CombineDialog combine({"a", "b"});
    EXPECT_EQ(combine.Validate(), "");
    // The fourth channel starts without a document (-1), and Validate still passes with two
    // titles.
    EXPECT_EQ(combine.source[3], -1);
    EXPECT_EQ(CombineDialog(DocumentTitles{}).Validate(), "Choose a document for each channel.");
    // With two documents the destination starts at the second; with one, source and destination
    // are the same document.
    EXPECT_EQ(MixDialog({"a", "b"}).destination, 1);
    EXPECT_EQ(MixDialog({"a"}).destination, 0);
    EXPECT_EQ(MixDialog({"a"}).OperationCode(), LmImage::OpAnd);
    EXPECT_EQ(MixDialog(DocumentTitles{}).Validate(), "Choose a source and a destination document.");
    FftDialog fft({"a"});
    // With one document, FFT is not acceptable until the imaginary choice points at document 0.
    EXPECT_FALSE(fft.Acceptable());
    fft.imaginary = 0;
    EXPECT_TRUE(fft.Acceptable());
    RepairDialog repair;
    repair.iterations = 51;
    EXPECT_EQ(repair.Validate(), "Iterations: enter a whole number from 1 to 50.");
}

TEST(TextPlacement, OpeningResetsTextColoursAndBackground)
{
    LmImage::tagLmTextInfo record;
    LmImage::InitTextInfo(&record);
    std::strcpy(record.text, "placed before");
    record.fcolor = 0x123456;
    record.opaque = 1;
    record.opacity = 0.37f;
    record.roundradius = 25;
    record.align = 2;
    // The record arrives with earlier text, colours and background. The constructor replaces those
    // but keeps alignment, opacity and radius, as the checks below show.
    TextPlacement d(record);
    EXPECT_STREQ(d.Record().text, "Sample Text 01234");
    EXPECT_EQ(d.Record().fcolor, 0u);
    EXPECT_EQ(d.Record().bcolor, 0xFFFFFFu);
    EXPECT_FALSE(d.Background());
    EXPECT_EQ(d.AlignmentRadio(), 2);
    // Opacity 0.37 shows as slider position 37 and the label "37%".
    EXPECT_EQ(d.OpacityPosition(), 37);
    EXPECT_EQ(d.OpacityLabel(), "37%");
    EXPECT_EQ(d.RadiusLabel(), "25%");
    d.Record().roundradius = 80;
    // A radius of 80 shows the slider at 50, while the record keeps 80 until the slider is
    // dragged.
    EXPECT_EQ(d.RadiusPosition(), 50);
    EXPECT_EQ(d.Record().roundradius, 80);
    d.RadiusDragged(12);
    d.OpacityDragged(60);
    EXPECT_EQ(d.Record().roundradius, 12);
    // Dragging to 60 stores 60 / 100 = 0.6.
    EXPECT_FLOAT_EQ(d.Record().opacity, 0.6f);
    d.SetAlignment(7);
    // Alignment 7 is not one of the radio values and shows as radio 1.
    EXPECT_EQ(d.AlignmentRadio(), 1);

    const std::string longText(5000, 'x');
    d.Accept(longText);
    // Longer text is cut to 4095 bytes.
    EXPECT_EQ(std::strlen(d.Record().text), 4095u);
    std::string accents(4094, 'a');
    accents += "\xC3\xA9";  // the two bytes of one character straddle the limit
    d.Accept(accents);
    // 4094 + 2 bytes would need 4096. Cutting at 4095 would split the é, so the whole character is
    // dropped and 4094 remain.
    EXPECT_EQ(std::strlen(d.Record().text), 4094u);
}

TEST(ExifText, ListsTheKnownValues)
{
    LmImageJPG::tag_ExifInfo info{};
    std::strcpy(info.CameraMake, "Maker");
    std::strcpy(info.CameraModel, "M1");
    info.Width = 640;
    info.Height = 480;
    info.IsColor = 1;
    info.FlashUsed = 1;
    info.FocalLength = 5.4f;
    info.CCDWidth = 5.27f;
    info.ExposureTime = 0.008f;
    info.SubjectDistance = -1;
    info.WhiteBalance = 7;
    info.Process = 194;
    info.Orientation = 6;
    std::strcpy(info.Comments, "one\ntwo\n");
    // Each line comes from one field. The 35mm figure is 5.4 / 5.27 × 36 ≈ 36.9, printed as 37,
    // and 0.008 s is 1/125. A subject distance of -1 prints as Infinite, and each comment line
    // gets its own row.
    EXPECT_EQ(ExifText(info),
              "Camera make  : Maker\n"
              "Camera model : M1\n"
              "Width x Height   : 640 x 480\n"
              "Orientation  : rotated 90 right\n"
              "Flash used   : Yes\n"
              "Focal length :  5.4mm  (35mm equivalent: 37mm)\n"
              "CCD width    : 5.27mm\n"
              "Exposure time: 0.008 s  (1/125)\n"
              "Focus dist.  : Infinite\n"
              "Whitebalance : cloudy\n"
              "Encoding      : Progressive\n"
              "Comment      : one\n"
              "Comment      : two\n"
              "\n");
}
