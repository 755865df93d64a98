// The parameter dialogs and the text placement dialog as widgets: values typed into their
// fields reach the models, values outside a range keep the dialog open with the range named,
// linked fields follow each other, and every dialog leaves a picture of itself in the test
// artifacts (dialog_<name>.png offscreen, dialog_xvfb_<name>.png under Xvfb).
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/dialogs/documentdialogs.h"
#include "app/ui/dialogs/imagedialogs.h"
#include "app/ui/dialogs/optionsdialog.h"
#include "app/ui/dialogs/textplacementdialog.h"

namespace {

// dialog_<name>.png, or dialog_xvfb_<name>.png when the test runs under a real X server.
void SaveArtifact(QWidget& dialog, const QString& name)
{
    dialog.show();
    // Processing events before grab lets the shown dialog lay out and paint.
    QCoreApplication::processEvents();
    // The xcb platform means a real X server, and it gets its own file name prefix.
    const QString prefix = QGuiApplication::platformName() == "xcb" ? "/dialog_xvfb_" : "/dialog_";
    QVERIFY(dialog.grab().save(QString(LUMORA_TEST_ARTIFACTS) + prefix + name + ".png"));
}

QLineEdit* Field(QWidget& dialog, const char* name)
{
    auto* field = dialog.findChild<QLineEdit*>(name);
    // Field returns a pointer, so QVERIFY, which expands to a plain return, cannot be used here.
    // qFatal stops the whole run instead.
    if (!field) qFatal("no field %s", name);
    return field;
}

// Types text into a field as a user would, replacing what it held.
void Type(QLineEdit* field, const QString& text)
{
    // Select-all followed by Backspace clears the field. keyClicks then types each character,
    // sending the same edit signals a user would.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

LmImage Picture(int width, int height)
{
    LmImage image(width, height, 24);
    for (long y = 0; y < height; y++)
        for (long x = 0; x < width; x++) image.SetPixelColor(x, y, RGBQUAD{BYTE(x * 3), BYTE(y * 3), 128, 0});
    return image;
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void everyDialogShowsItself();
    void outOfRangeValuesKeepTheDialogOpen();
    void resizeFieldsFollowEachOther();
    void skewShowsSlopesAndAngles();
    void increaseBppOffersDeeperDepthsOnly();
    void optionsRefuseQualityZeroAndHideExif();
    void fftIgnoresOkWithoutDocuments();
    void mixDrawsAPreview();
    void textDialogEnablesTheBackgroundControls();
};

void DialogsTest::everyDialogShowsItself()
{
    // Each model outlives its view, so the values read after the loop show what accepting wrote
    // back.
    LmImage image = Picture(200, 100);
    RotateDialog rotate;
    ResizeDialog resize = ResizeDialog::For(image);
    SkewDialog skew = SkewDialog::For(image);
    DecreaseBppDialog decrease;
    IncreaseBppDialog increase;
    DitherDialog dither;
    LevelDialog level;
    GammaDialog gamma;
    ColorizeDialog colorize;
    OptionsDialog options = OptionsDialog::For(image, true);
    CombineDialog combine({"a.bmp", "b.png"});
    FftDialog fft({"a.bmp"});
    RepairDialog repair;
    MixDialog mix({"a.bmp", "b.png"});
    JpegCompressionDialog jpeg;
    BorderDialog border;
    LmImage::tagLmTextInfo record;
    // InitTextInfo fills the record with start values, whose text is checked at the end.
    LmImage::InitTextInfo(&record);
    TextPlacement text(record);
    // FFT alone refuses OK at its start values, both parts being "(None)".
    const std::pair<const char*, std::function<std::unique_ptr<QDialog>()>> dialogs[] = {
        {"rotate", [&] { return std::make_unique<RotateView>(rotate, nullptr); }},
        {"resize", [&] { return std::make_unique<ResizeView>(resize, nullptr); }},
        {"skew", [&] { return std::make_unique<SkewView>(skew, nullptr); }},
        {"decrease_bpp", [&] { return std::make_unique<DecreaseBppView>(decrease, nullptr); }},
        {"increase_bpp", [&] { return std::make_unique<IncreaseBppView>(increase, std::vector<int>{8, 24}, nullptr); }},
        {"dither", [&] { return std::make_unique<DitherView>(dither, nullptr); }},
        {"threshold", [&] { return std::make_unique<LevelView>("Threshold", level, nullptr); }},
        {"gamma", [&] { return std::make_unique<GammaView>(gamma, nullptr); }},
        {"colorize", [&] { return std::make_unique<ColorizeView>(colorize, nullptr); }},
        {"options", [&] { return std::make_unique<OptionsView>(options, "Camera make  : X\n", nullptr); }},
        {"combine", [&] { return std::make_unique<CombineView>(combine, nullptr); }},
        {"fft", [&] { return std::make_unique<FftView>(fft, nullptr); }},
        {"repair", [&] { return std::make_unique<RepairView>(repair, nullptr); }},
        {"mix", [&] { return std::make_unique<MixView>(mix, [&](int) { return &image; }, nullptr); }},
        {"jpeg_compression", [&] { return std::make_unique<JpegCompressionView>(jpeg, nullptr); }},
        {"border", [&] { return std::make_unique<BorderView>(border, nullptr); }},
        {"text", [&] { return std::make_unique<TextPlacementView>(text, nullptr); }},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QDialog> dialog = make();
        SaveArtifact(*dialog, name);
        // OK with the start values is accepted everywhere.
        dialog->accept();
        // A failed check names the dialog whose result was unexpected.
        QVERIFY2((dialog->result() == QDialog::Accepted) == (std::string(name) != "fft"), name);
    }
    // Accepting untouched fields must keep every start value: angle 12.345, 16 colours, 24 bits
    // and border thickness 1.
    QCOMPARE(rotate.angle, 12.345);
    QCOMPARE(decrease.ResultColors(), 16);
    QCOMPARE(increase.bits, 24);
    QCOMPARE(border.thickness, 1);
    QCOMPARE(QString(text.Record().text), QString("Sample Text 01234"));
}

void DialogsTest::outOfRangeValuesKeepTheDialogOpen()
{
    struct Case {
        const char* typed;
        bool accepted;
    } const cases[] = {{"400", false}, {"nan", false}, {"abc", false}, {"", false}, {"-360", true}, {"30.5", true}};
    for (const Case& c : cases) {
        // A fresh model and view for each case keep a refused case from seeing an earlier accepted
        // angle.
        RotateDialog values;
        RotateView dialog(values, nullptr);
        dialog.show();
        Type(Field(dialog, "angle"), c.typed);
        dialog.accept();
        QCOMPARE(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            QCOMPARE(values.angle, QString(c.typed).toDouble());
            QVERIFY(dialog.Refusal().isEmpty());
        } else {
            QCOMPARE(dialog.Refusal(), QString("Angle [degrees]: enter a number from -360 to 360."));
            // A refusal leaves the model at its start angle.
            QCOMPARE(values.angle, 12.345);
        }
    }
    LevelDialog level;
    LevelView threshold("Threshold", level, nullptr);
    threshold.show();
    // 256 is one above the threshold's highest level, and the refusal asks for a whole number.
    Type(Field(threshold, "level"), "256");
    threshold.accept();
    QVERIFY(threshold.result() != QDialog::Accepted);
    QCOMPARE(threshold.Refusal(), QString("Level: enter a whole number from 0 to 255."));
    SaveArtifact(threshold, "threshold_refused");
}

void DialogsTest::resizeFieldsFollowEachOther()
{
    LmImage image = Picture(200, 100);
    ResizeDialog values = ResizeDialog::For(image);
    ResizeView dialog(values, nullptr);
    dialog.show();
    // The picture is 200×100, so factor 1.5 gives 300×150.
    Type(Field(dialog, "factor"), "1.5");
    QCOMPARE(Field(dialog, "width")->text(), QString("300"));
    QCOMPARE(Field(dialog, "height")->text(), QString("150"));
    Type(Field(dialog, "factor"), "2");
    QTest::keyClicks(Field(dialog, "factor"), ".");  // unfinished: nothing changes
    QCOMPARE(Field(dialog, "width")->text(), QString("400"));
    // The factor now reads "2.5", giving width 500.
    QTest::keyClicks(Field(dialog, "factor"), "5");
    QCOMPARE(Field(dialog, "width")->text(), QString("500"));
    // The 2:1 ratio turns width 50 into height 25, and these are the values the job gets.
    Type(Field(dialog, "width"), "50");
    QCOMPARE(Field(dialog, "height")->text(), QString("25"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(values.JobArgs()[0], 50);
    QCOMPARE(values.JobArgs()[1], 25);

    ResizeDialog huge = ResizeDialog::For(image);
    // With the ratio released, both sides can be typed on their own. 100000 by 100000 is refused
    // with a message containing "too large".
    huge.keepRatio = false;
    ResizeView refused(huge, nullptr);
    refused.show();
    Type(Field(refused, "width"), "100000");
    Type(Field(refused, "height"), "100000");
    refused.accept();
    QVERIFY(refused.result() != QDialog::Accepted);
    QVERIFY(refused.Refusal().contains("too large"));
}

void DialogsTest::skewShowsSlopesAndAngles()
{
    LmImage image = Picture(100, 50);
    SkewDialog values = SkewDialog::For(image);
    SkewView dialog(values, nullptr);
    // The start slope 0.0550 and the angle 3.148 match, since atan(0.055) is about 3.148 degrees.
    QCOMPARE(Field(dialog, "slopeX")->text(), QString("0.0550"));
    QCOMPARE(Field(dialog, "angleX")->text(), QString("3.148"));
    Type(Field(dialog, "skewX"), "10");
    // A skew of 10 gives 0.1000, which is 10 over the width 100.
    QCOMPARE(Field(dialog, "slopeX")->text(), QString("0.1000"));
}

void DialogsTest::increaseBppOffersDeeperDepthsOnly()
{
    IncreaseBppDialog values;
    // The image is already 24 bits deep. So of the three choices, only the third is enabled, and
    // it starts checked.
    IncreaseBppView dialog(values, {24}, nullptr);
    const QList<QRadioButton*> radios = dialog.findChildren<QRadioButton*>();
    QCOMPARE(radios.size(), 3);
    QVERIFY(!radios[0]->isEnabled());
    QVERIFY(!radios[1]->isEnabled());
    QVERIFY(radios[2]->isEnabled() && radios[2]->isChecked());
}

void DialogsTest::optionsRefuseQualityZeroAndHideExif()
{
    LmImage image = Picture(4, 4);
    OptionsDialog values = OptionsDialog::For(image, false);
    OptionsView dialog(values, "", nullptr);
    // The dialog was built with For(image, false) and empty Exif text, and its Exif button is
    // disabled.
    QVERIFY(!dialog.findChild<QPushButton*>("exif")->isEnabled());
    dialog.show();
    Type(Field(dialog, "quality"), "0");
    dialog.accept();
    QVERIFY(dialog.result() != QDialog::Accepted);
    QCOMPARE(dialog.Refusal(), QString("JPEG quality: enter a whole number from 1 to 255."));
    Type(Field(dialog, "quality"), "60");
    auto* turn = dialog.findChild<QCheckBox*>("turnPhotosUpright");
    QVERIFY(turn && turn->isChecked() && turn->text() == "Rotate photos by their orientation tag");
    // The box starts checked, and unchecking it before OK must reach the model as false.
    turn->setChecked(false);
    dialog.accept();
    QCOMPARE(values.quality, 60);
    QVERIFY(!values.turnPhotosUpright);
}

void DialogsTest::fftIgnoresOkWithoutDocuments()
{
    // There is a single file, so OK stays refused and the model reports it cannot be accepted.
    FftDialog values({"a.bmp"});
    FftView dialog(values, nullptr);
    dialog.show();
    dialog.accept();
    QVERIFY(dialog.result() != QDialog::Accepted);
    QVERIFY(!values.Acceptable());
}

void DialogsTest::mixDrawsAPreview()
{
    LmImage destination = Picture(400, 100);
    LmImage source = Picture(50, 50);
    MixDialog values({"dst", "src"});
    LmImage* images[] = {&source, &destination};  // the second document is the destination
    // Index 0 gives the 50×50 source and index 1 gives the 400×100 destination. Any other index
    // gives null.
    MixView dialog(values, [&](int i) { return i >= 0 && i < 2 ? images[i] : nullptr; }, nullptr);
    const QPixmap preview = dialog.findChild<QLabel*>("preview")->pixmap();
    QCOMPARE(preview.width(), 200);  // the larger side shrunk to 200
    // 400×100 shrunk by half is 200×50.
    QCOMPARE(preview.height(), 50);
    // A lookup that finds no image leaves the preview without a pixmap.
    MixView empty(values, [](int) { return nullptr; }, nullptr);
    QVERIFY(empty.findChild<QLabel*>("preview")->pixmap().isNull());
}

void DialogsTest::textDialogEnablesTheBackgroundControls()
{
    LmImage::tagLmTextInfo record;
    LmImage::InitTextInfo(&record);
    // Opacity 0.37 shows as slider value 37 and label "37%", and radius 25 shows as "25%".
    record.opacity = 0.37f;
    record.roundradius = 25;
    TextPlacement values(record);
    TextPlacementView dialog(values, nullptr);
    auto* background = dialog.findChild<QCheckBox*>("background");
    auto* opacity = dialog.findChild<QSlider*>("opacity");
    QCOMPARE(opacity->value(), 37);
    QCOMPARE(dialog.findChild<QLabel*>("opacityLabel")->text(), QString("37%"));
    QCOMPARE(dialog.findChild<QLabel*>("radiusLabel")->text(), QString("25%"));
    // The background box starts unchecked, so its controls start disabled.
    QVERIFY(!opacity->isEnabled());
    background->setChecked(true);
    QVERIFY(opacity->isEnabled());
    QVERIFY(dialog.findChild<QSlider*>("radius")->isEnabled());
    opacity->setValue(80);  // a keyboard move: the record keeps its opacity
    QCOMPARE(values.Record().opacity, 0.37f);
    dialog.findChild<QPlainTextEdit*>("text")->setPlainText("two\nlines");
    dialog.accept();
    // Line breaks typed as \n are stored as \r\n. The checked background box sets opaque to 1.
    QCOMPARE(QString(values.Record().text), QString("two\r\nlines"));
    QCOMPARE(int{values.Record().opaque}, 1);
}

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
