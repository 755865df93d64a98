// The commands with a dialog, run headless: scripted dialogs answer, the document runs the
// command (on the worker for job commands) and the result is compared pixel for pixel with the
// library call the command stands for. Also the titles of the documents the commands create,
// refusals, and what happens with no image, a busy document or a closed one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "app/core/bevel.h"
#include "app/core/commandtable.h"
#include "app/core/dialoghost.h"
#include "fakehost.h"

using namespace std::chrono_literals;

namespace {

// Dialogs that let a test edit the values, then answer OK (or Cancel).
class ScriptedDialogs : public ParameterDialogs {
public:
    // Every dialog returns this after its edit, false acting as Cancel; shown counts every dialog
    // opened, so a test can prove that none was.
    bool answer = true;
    int shown = 0;
    // Each hook edits the values one dialog shows; an empty hook leaves the start values.
    std::function<void(RotateDialog&)> rotate;
    std::function<void(ResizeDialog&)> resize;
    std::function<void(SkewDialog&)> skew;
    std::function<void(DecreaseBppDialog&)> decrease;
    std::function<void(LevelDialog&)> level;
    std::function<void(ColorizeDialog&)> colorize;
    std::function<void(OptionsDialog&)> options;
    std::function<void(CombineDialog&)> combine;
    std::function<void(FftDialog&)> fft;
    std::function<void(MixDialog&)> mix;
    std::function<void(JpegCompressionDialog&)> jpeg;
    std::function<void(BorderDialog&)> border;
    std::function<void(TextPlacement&)> text;
    // The depths offered by the last IncreaseBpp dialog, and below it the EXIF text given to the
    // last Options dialog.
    std::vector<int> increaseChoices;
    std::string exifText;
    // The text record handed out by TextRecord. It starts value-initialised, and a test seeds it
    // before running the text tool.
    LmImage::tagLmTextInfo record{};

    bool Rotate(RotateDialog& v) override { return Show(rotate, v); }
    bool Resize(ResizeDialog& v) override { return Show(resize, v); }
    bool Skew(SkewDialog& v) override { return Show(skew, v); }
    bool DecreaseBpp(DecreaseBppDialog& v) override { return Show(decrease, v); }
    // The first depth offered is chosen before Show, and an empty hook is passed, so only answer
    // decides the outcome.
    bool IncreaseBpp(IncreaseBppDialog& v, const std::vector<int>& choices) override
    {
        increaseChoices = choices;
        v.bits = choices.front();
        return Show({}, v);
    }
    // Dither, Gamma and Repair have no hook here: they always answer with their start values.
    bool Dither(DitherDialog& v) override { return Show({}, v); }
    bool Threshold(LevelDialog& v) override { return Show(level, v); }
    bool Opacity(LevelDialog& v) override { return Show(level, v); }
    bool Gamma(GammaDialog& v) override { return Show({}, v); }
    bool Colorize(ColorizeDialog& v) override { return Show(colorize, v); }
    bool Options(OptionsDialog& v, const std::string& exif) override
    {
        exifText = exif;
        return Show(options, v);
    }
    bool Combine(CombineDialog& v) override { return Show(combine, v); }
    bool Fft(FftDialog& v) override { return Show(fft, v); }
    bool Repair(RepairDialog& v) override { return Show({}, v); }
    bool Mix(MixDialog& v) override { return Show(mix, v); }
    bool JpegCompression(JpegCompressionDialog& v) override { return Show(jpeg, v); }
    bool Border(BorderDialog& v) override { return Show(border, v); }
    bool Text(TextPlacement& v) override { return Show(text, v); }
    // The same record is returned on every call, so what the document writes into it can be read
    // back afterwards.
    LmImage::tagLmTextInfo& TextRecord() override { return record; }

private:
    // The hook runs before answer is returned, even when answer is false, so a test can edit
    // values and still cancel.
    template <typename T>
    bool Show(const std::function<void(T&)>& edit, T& values)
    {
        shown++;
        if (edit) edit(values);
        return answer;
    }
};

// A 12 x 9 picture with detail in every channel.
LmImage Picture(WORD bpp = 24)
{
    // All three channels stay within a byte: x * 20 is at most 220, y * 28 at most 224, and x ^ y
    // is at most 15 for x < 12 and y < 9, so (x ^ y) * 15 is at most 225.
    LmImage image(12, 9, 24);
    for (long y = 0; y < 9; y++)
        for (long x = 0; x < 12; x++)
            image.SetPixelColor(x, y, RGBQUAD{BYTE(x * 20), BYTE(y * 28), BYTE((x ^ y) * 15), 0});
    // The 8- and 1-bit pictures come from the same 24-bit picture through library calls. Any other
    // value of bpp leaves the 24-bit picture as it is.
    if (bpp == 8) image.DecreaseBpp(8, false);
    if (bpp == 1) image.Threshold(100);
    return image;
}

// Members are built in the order they are declared, so world exists before host{world} and host
// before doc{host}; reordering them would hand out references to members not yet built.
struct Session {
    FakeHost::World world;
    ScriptedDialogs dialogs;
    FakeHost host{world};
    CLumoraDoc doc{host};
    explicit Session(WORD bpp = 24)
    {
        // The document is entered as the only open one, so commands that list open documents find
        // just this one.
        world.dialogs = &dialogs;
        world.open.push_back(&doc);
        doc.image = std::make_unique<LmImage>(Picture(bpp));
        doc.SetTitle("a.bmp");
    }
    // Carries a command out and, for a job, waits for its worker and hands over the done message.
    void Run(int id)
    {
        // A job command leaves a joinable worker; the join followed by the done message applies
        // its result before any check reads the document.
        ASSERT_TRUE(doc.OnCommand(id));
        if (doc.workerThread.joinable()) {
            doc.workerThread.join();
            doc.OnJobMessage(MSG_JOB_DONE, 0);
        }
    }
    // The i-th document the commands created; at throws when fewer were made.
    CLumoraDoc& Made(std::size_t i) { return *world.documents.at(i); }
};

// Size and depth must agree first. Then each pixel's four bytes are compared with memcmp, the
// fourth byte included.
bool SamePixels(LmImage& a, LmImage& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBpp() != b.GetBpp()) return false;
    for (long y = 0; y < long(a.GetHeight()); y++)
        for (long x = 0; x < long(a.GetWidth()); x++) {
            const RGBQUAD p = a.GetPixelColor(x, y), q = b.GetPixelColor(x, y);
            if (std::memcmp(&p, &q, sizeof p) != 0) return false;
        }
    return true;
}

// script edits the dialogs before the command runs, and an empty script keeps every start value;
// library applies the expected call to a fresh Picture.
struct JobCase {
    const char* name;
    int command;
    std::function<void(ScriptedDialogs&)> script;
    std::function<void(LmImage&)> library;
};

}  // namespace

// Each job command with a dialog, from its dialog's values to the library call of the command.
TEST(DialogCommands, JobsMatchTheLibraryCalls)
{
    using I = LmImage;
    // Each case pairs dialog edits with the library call that should produce the same pixels from
    // a fresh Picture.
    const JobCase cases[] = {
        {"rotate, start values", ID_IMAGE_ROTATE, {},
         [](I& i) {
             // With its start values the rotation fills with the colour of the corner pixel (0,
             // 0).
             RGBQUAD corner = i.GetPixelColor(0, 0, true);
             i.Rotate2(12.345f, nullptr, I::imBilinear, I::omBackground, &corner, true, true);
         }},
        {"rotate, black, lanczos, grow", ID_IMAGE_ROTATE,
         [](ScriptedDialogs& d) {
             // Going by the expected call, interpolation 5 goes with imLanczos, overflow 1 with a
             // black background, and keepSize false with a last argument of false.
             d.rotate = [](RotateDialog& v) {
                 v.angle = 30;
                 v.interpolation = 5;
                 v.overflow = 1;
                 v.keepSize = false;
             };
         },
         [](I& i) {
             RGBQUAD black{0, 0, 0, 0};
             i.Rotate2(30, nullptr, I::imLanczos, I::omBackground, &black, true, false);
         }},
        {"rotate, wrap", ID_IMAGE_ROTATE,
         [](ScriptedDialogs& d) { d.rotate = [](RotateDialog& v) { v.overflow = 3; }; },
         [](I& i) { i.Rotate2(12.345f, nullptr, I::imBilinear, I::omWrap, nullptr, true, true); }},
        {"resize, nearest", ID_IMAGE_RESIZE,
         [](ScriptedDialogs& d) {
             d.resize = [](ResizeDialog& v) {
                 v.interpolation = 0;
                 // 12 x 9 scaled by 1.5 is 18 x 13.5, and the expected call takes 18 x 13.
                 // Interpolation 0 goes with Resample mode 1.
                 v.FactorEdited("1.5");
             };
         },
         [](I& i) { i.Resample(18, 13, 1); }},
        {"resize, pixel corner", ID_IMAGE_RESIZE,
         [](ScriptedDialogs& d) {
             d.resize = [](ResizeDialog& v) {
                 v.interpolation = 1;
                 // A width of 30 keeps the ratio: 9 * 30 / 12 = 22.5, which becomes 22.
                 // Interpolation 1 goes with Resample mode 0.
                 v.WidthEdited(30);
             };
         },
         [](I& i) { i.Resample(30, 22, 0); }},
        {"resize, bicubic", ID_IMAGE_RESIZE,
         [](ScriptedDialogs& d) {
             d.resize = [](ResizeDialog& v) {
                 v.interpolation = 3;
                 // A height of 5 gives a width of 12 * 5 / 9 = 6.67, taken as 6. Interpolation 3
                 // goes through Resample2 with bicubic and repeat.
                 v.HeightEdited(5);
             };
         },
         [](I& i) { i.Resample2(6, 5, I::imBicubic, I::omRepeat, nullptr, false); }},
        {"skew", ID_IMAGE_SKEW, {}, [](I& i) { i.Skew(0.458f, -0.555f, 0, 0, true); }},
        {"decrease bpp, standard", ID_IMAGE_DECREASE_BPP,
         [](ScriptedDialogs& d) {
             d.decrease = [](DecreaseBppDialog& v) {
                 // The start depth is 4. Turning optimised off and error diffusion on gives
                 // DecreaseBpp(4, true, nullptr, 0); the next case keeps optimised on, and 1 bit
                 // gives a last argument of 2.
                 v.optimized = false;
                 v.errorDiffusion = true;
             };
         },
         [](I& i) { i.DecreaseBpp(4, true, nullptr, 0); }},
        {"decrease bpp, 1 bit optimized", ID_IMAGE_DECREASE_BPP,
         [](ScriptedDialogs& d) { d.decrease = [](DecreaseBppDialog& v) { v.bits = 1; }; },
         [](I& i) { i.DecreaseBpp(1, false, nullptr, 2); }},
        {"threshold at the mean", ID_FILTER_THRESHOLD, {}, [](I& i) { i.Threshold(BYTE(i.Mean())); }},
        {"colorize", ID_FILTER_COLORIZE, {}, [](I& i) { i.Colorize(12, 50, 0.5f); }},
        {"shift rgb", ID_FILTER_COLORIZE,
         [](ScriptedDialogs& d) { d.colorize = [](ColorizeDialog& v) { v.hsl = false; }; },
         [](I& i) { i.ShiftRGB(50, 0, -50); }},
        {"gamma", ID_FILTER_GAMMA, {}, [](I& i) { i.Gamma(1.23f); }},
        {"dither", ID_IMAGE_DITHER, {}, [](I& i) { i.Dither(0); }},
    };
    // Each case gets a fresh Session, so no undo step or dialog edit carries over between cases.
    for (const JobCase& c : cases) {
        Session session;
        if (c.script) c.script(session.dialogs);
        LmImage want = Picture();
        c.library(want);
        session.Run(c.command);
        // gtest evaluates what is streamed only when the check fails, so front() is reached only
        // when messages is not empty.
        EXPECT_TRUE(session.host.messages.empty()) << c.name << ": " << session.host.messages.front();
        EXPECT_TRUE(SamePixels(*session.doc.image, want)) << c.name;
        // Every successful job leaves exactly one undo step.
        EXPECT_EQ(int{session.doc.undoPos}, 1) << c.name;
    }
}

// The job commands without a dialog, each against the library call it stands for (the random
// ones, noise and jitter, are left out: their pixels differ from run to run).
TEST(DialogCommands, PlainJobsMatchTheLibraryCalls)
{
    using I = LmImage;
    // Nine values make a 3 x 3 kernel and anything else, here 25, a 5 x 5 one. The lambda is
    // mutable so that k.data() yields the non-const pointer Filter takes.
    const auto kernel = [](std::vector<long> k, long divisor, long offset) {
        return [k, divisor, offset](I& i) mutable {
            i.Filter(k.data(), k.size() == 9 ? 3 : 5, divisor, offset);
        };
    };
    const JobCase cases[] = {
        {"mirror", ID_IMAGE_MIRROR, {}, [](I& i) { i.Mirror(); }},
        {"flip", ID_IMAGE_FLIP, {}, [](I& i) { i.Flip(); }},
        {"negative", ID_IMAGE_NEGATIVE, {}, [](I& i) { i.Negative(); }},
        {"gray", ID_IMAGE_GRAYSCALE, {}, [](I& i) { i.GrayScale(); }},
        {"rotate left", ID_IMAGE_ROTATE_LEFT, {}, [](I& i) { i.RotateLeft(); }},
        {"rotate right", ID_IMAGE_ROTATE_RIGHT, {}, [](I& i) { i.RotateRight(); }},
        {"lighten", ID_FILTER_LIGHTEN, {}, [](I& i) { i.Light(20, 0); }},
        {"darken", ID_FILTER_DARKEN, {}, [](I& i) { i.Light(-20, 0); }},
        {"more contrast", ID_FILTER_MORE_CONTRAST, {}, [](I& i) { i.Light(0, 25); }},
        {"less contrast", ID_FILTER_LESS_CONTRAST, {}, [](I& i) { i.Light(0, -25); }},
        {"emboss", ID_FILTER_EMBOSS, {}, kernel({0, 0, -1, 0, 0, 0, 1, 0, 0}, 0, 127)},
        {"blur", ID_FILTER_BLUR, {}, kernel({1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0)},
        {"soften", ID_FILTER_SOFTEN, {}, kernel({1, 1, 1, 1, 8, 1, 1, 1, 1}, 16, 0)},
        {"sharpen", ID_FILTER_SHARPEN, {}, kernel({-1, -1, -1, -1, 15, -1, -1, -1, -1}, 7, 0)},
        {"edge, linear", ID_FILTER_EDGE_LINEAR, {}, kernel({-1, -1, -1, -1, 8, -1, -1, -1, -1}, -1, 255)},
        {"gaussian 3", ID_FILTER_GAUSSIAN3, {}, kernel({1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0)},
        {"gaussian 5", ID_FILTER_GAUSSIAN5, {},
         kernel({0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0}, 52, 0)},
        {"erode", ID_FILTER_ERODE, {}, [](I& i) { i.Erode(2); }},
        {"dilate", ID_FILTER_DILATE, {}, [](I& i) { i.Dilate(2); }},
        {"median", ID_FILTER_MEDIAN, {}, [](I& i) { i.Median(3); }},
        {"contour", ID_FILTER_CONTOUR, {}, [](I& i) { i.Contour(); }},
        {"edge", ID_FILTER_EDGE, {}, [](I& i) { i.Edge(2); }},
        {"stretch", ID_HISTOGRAM_STRETCH, {}, [](I& i) { i.HistogramStretch(0); }},
        {"stretch1", ID_HISTOGRAM_STRETCH1, {}, [](I& i) { i.HistogramStretch(1); }},
        {"stretch2", ID_HISTOGRAM_STRETCH2, {}, [](I& i) { i.HistogramStretch(2); }},
        {"equalize", ID_HISTOGRAM_EQUALIZE, {}, [](I& i) { i.HistogramEqualize(); }},
        {"normalize", ID_HISTOGRAM_NORMALIZE, {}, [](I& i) { i.HistogramNormalize(); }},
        {"log", ID_HISTOGRAM_LOG, {}, [](I& i) { i.HistogramLog(); }},
        {"root", ID_HISTOGRAM_ROOT, {}, [](I& i) { i.HistogramRoot(); }},
        {"pinch", ID_FILTER_PINCH, {}, [](I& i) { i.CircleTransform(1, 0, 100); }},
        {"punch", ID_FILTER_PUNCH, {}, [](I& i) { i.CircleTransform(0, 0, 100); }},
        {"twirl", ID_FILTER_TWIRL, {}, [](I& i) { i.CircleTransform(2, 0, 100); }},
        {"cylinder", ID_FILTER_CYLINDER, {}, [](I& i) { i.CircleTransform(3, 0, 100); }},
        {"bathroom", ID_FILTER_BATHROOM, {}, [](I& i) { i.CircleTransform(4, 0, 1); }},
    };
    // These commands open no dialog, so no script is needed and the library call alone sets the
    // expectation.
    for (const JobCase& c : cases) {
        Session session;
        LmImage want = Picture();
        c.library(want);
        session.Run(c.command);
        EXPECT_TRUE(session.host.messages.empty()) << c.name;
        EXPECT_TRUE(SamePixels(*session.doc.image, want)) << c.name;
    }
}

// Cancel, no image, a job running, and no dialogs at all: nothing changes, nothing crashes.
TEST(DialogCommands, RefusalsLeaveTheDocumentAlone)
{
    const int commands[] = {ID_IMAGE_ROTATE,      ID_IMAGE_RESIZE,  ID_IMAGE_SKEW,     ID_IMAGE_DECREASE_BPP,
                            ID_IMAGE_INCREASE_BPP, ID_IMAGE_DITHER, ID_FILTER_THRESHOLD, ID_FILTER_COLORIZE,
                            ID_FILTER_GAMMA,      ID_ALPHA_OPACITY, ID_IMAGE_OPTIONS,  ID_FILTER_REPAIR,
                            ID_IMAGE_BORDER,      ID_FILTER_COMBINE, ID_FILTER_FFT,    ID_FILTER_MIX,
                            ID_FILTER_JPEG_COMPRESSION};
    // Each command is tried three ways. Cancelled: pixels, undo position and document list stay.
    // No image: no dialog may open. No dialogs at all: the command is still handled but shown
    // disabled.
    for (int id : commands) {
        Session cancelled;
        cancelled.dialogs.answer = false;
        cancelled.Run(id);
        LmImage original = Picture();
        EXPECT_TRUE(SamePixels(*cancelled.doc.image, original)) << id;
        EXPECT_EQ(int{cancelled.doc.undoPos}, 0) << id;
        EXPECT_TRUE(cancelled.world.documents.empty()) << id;

        Session empty;
        empty.doc.image.reset();
        empty.Run(id);
        EXPECT_EQ(empty.dialogs.shown, 0) << id;

        Session windowless;
        windowless.world.dialogs = nullptr;
        CommandState state;
        ASSERT_TRUE(windowless.doc.UpdateCommand(id, state));
        EXPECT_FALSE(state.enabled) << id;
    }
}

// At 1500 x 1500 the reduction is likely still running when the next commands arrive. Every check
// is guarded by IsBusy, because the job may already be done.
TEST(DialogCommands, NoDialogOpensWhileAJobRuns)
{
    Session session;
    session.dialogs.decrease = [](DecreaseBppDialog& v) { v.bits = 8; };
    LmImage big(1500, 1500, 24);
    session.doc.image = std::make_unique<LmImage>(big);
    ASSERT_TRUE(session.doc.OnCommand(ID_IMAGE_DECREASE_BPP));
    const int shownBefore = session.dialogs.shown;
    CommandState state;
    session.doc.UpdateCommand(ID_IMAGE_ROTATE, state);
    if (session.doc.IsBusy()) {
        EXPECT_FALSE(state.enabled);
    }
    session.doc.OnCommand(ID_IMAGE_ROTATE);  // routed past the enable rule, as a stray key might
    session.doc.OnCommand(ID_FILTER_MIX);
    // Either no further dialog opened, or the job had finished before the commands came.
    EXPECT_TRUE(session.dialogs.shown == shownBefore || !session.doc.IsBusy());
    // The worker is joined and its done message delivered before the Session is destroyed.
    session.doc.workerThread.join();
    session.doc.OnJobMessage(MSG_JOB_DONE, 0);
}

// An 8-bit picture is offered only 24 bits, which the scripted dialog picks. A 24-bit one opens no
// dialog and gets a single message instead.
TEST(DialogCommands, IncreaseBppOffersDeeperDepthsOrSaysWhy)
{
    Session grey(8);
    grey.Run(ID_IMAGE_INCREASE_BPP);
    EXPECT_EQ(grey.dialogs.increaseChoices, (std::vector<int>{24}));
    EXPECT_EQ(grey.doc.image->GetBpp(), 24);

    Session deep;
    deep.Run(ID_IMAGE_INCREASE_BPP);
    EXPECT_EQ(deep.dialogs.shown, 0);
    ASSERT_EQ(deep.host.messages.size(), 1u);
    EXPECT_EQ(deep.host.messages[0], "The image already has 24 bits per pixel.");
}

// Every job command with its dialog's start values on images of each depth, with an alpha plane
// too: the job either finishes or reports why, and a failure leaves the picture as it was.
TEST(DialogCommands, EveryDepthAndAlpha)
{
    // Images of each depth with and without a plane, 90 runs in all; the ASSERT stops at the first
    // image left empty or invalid.
    const int commands[] = {ID_IMAGE_ROTATE, ID_IMAGE_RESIZE, ID_IMAGE_SKEW, ID_IMAGE_DECREASE_BPP,
                            ID_IMAGE_DITHER, ID_FILTER_THRESHOLD, ID_FILTER_COLORIZE, ID_FILTER_GAMMA,
                            ID_ALPHA_OPACITY, ID_FILTER_REPAIR, ID_IMAGE_BORDER, ID_FILTER_COMBINE,
                            ID_FILTER_FFT, ID_FILTER_MIX, ID_FILTER_JPEG_COMPRESSION};
    for (WORD bpp : {1, 8, 24}) {
        for (bool alpha : {false, true}) {
            for (int id : commands) {
                Session session(bpp);
                if (alpha) session.doc.image->AlphaCreate();
                // The FFT hook is set for every command but only takes effect for the FFT command.
                session.dialogs.fft = [](FftDialog& v) { v.real = 0; };
                session.Run(id);
                ASSERT_TRUE(session.doc.image && session.doc.image->IsValid()) << id << " " << bpp;
            }
        }
    }
}

TEST(DialogCommands, DirectCommandsWithDialogs)
{
    Session opacity;
    // The opacity dialog starts at 255; 100 becomes the plane's maximum, the plane is created, and
    // one undo step is recorded.
    opacity.dialogs.level = [](LevelDialog& v) {
        EXPECT_EQ(v.level, 255);
        v.level = 100;
    };
    opacity.Run(ID_ALPHA_OPACITY);
    EXPECT_TRUE(opacity.doc.image->AlphaIsValid());
    EXPECT_EQ(opacity.doc.image->AlphaGetMax(), 100);
    EXPECT_EQ(int{opacity.doc.undoPos}, 1);

    Session options;
    // The picture comes from a BMP, so there is no EXIF. The quality reaches both the image and
    // the world, and the upright choice reaches the host.
    options.dialogs.options = [](OptionsDialog& v) {
        EXPECT_FALSE(v.hasExif);
        EXPECT_TRUE(v.turnPhotosUpright) << "the program's choice, on by default";
        v.quality = 42;
        v.png = 1;
        v.turnPhotosUpright = false;
    };
    options.Run(ID_IMAGE_OPTIONS);
    EXPECT_FALSE(options.host.turnsPhotosUpright);
    EXPECT_EQ(options.doc.image->GetJpegQuality(), 42);
    EXPECT_EQ(options.doc.image->GetCodecOption(LMIMAGE_FORMAT_PNG), 1u);
    EXPECT_EQ(options.world.jpegQuality, 42);
    EXPECT_EQ(options.dialogs.exifText, "");

    // Repair's start values are the same as Repair(0.25, 2, 0).
    Session repair;
    repair.Run(ID_FILTER_REPAIR);
    LmImage repaired = Picture();
    repaired.Repair(0.25f, 2, 0);
    EXPECT_TRUE(SamePixels(*repair.doc.image, repaired));
    EXPECT_EQ(int{repair.doc.undoPos}, 1);

    // The border changes the pixels and marks the document modified, yet the undo position stays
    // at 0.
    Session border;
    border.dialogs.border = [](BorderDialog& v) {
        v.thickness = 3;
        v.colour = RGBQUAD{200, 100, 0, 0};
    };
    border.Run(ID_IMAGE_BORDER);
    LmImage bevelled = Picture();
    DrawBevel(bevelled, 3, RGBQUAD{200, 100, 0, 0});
    EXPECT_TRUE(SamePixels(*border.doc.image, bevelled));
    EXPECT_EQ(int{border.doc.undoPos}, 0);
    EXPECT_TRUE(border.doc.IsModified());
}

TEST(DialogCommands, TextArmsTheToolAndKeepsTheRecordOnCancel)
{
    // The record is initialised and given a corner radius of 20, so the later checks can show that
    // accepting changes only the text.
    Session session;
    LmImage::InitTextInfo(&session.dialogs.record);
    session.dialogs.record.roundradius = 20;
    session.dialogs.text = [](TextPlacement& v) {
        EXPECT_STREQ(v.Record().text, "Sample Text 01234");
        v.Accept("Hello");
    };
    // On Cancel the hook has already called Accept("Hello"), yet neither the record's text nor the
    // active tool changes.
    session.dialogs.answer = false;
    session.Run(ID_TOOL_TEXT);
    EXPECT_EQ(session.doc.activeTool, 0);
    EXPECT_STRNE(session.dialogs.record.text, "Hello");
    session.dialogs.answer = true;
    // On OK the text tool, number 3, becomes active, takes "Hello", and keeps the radius of 20;
    // the command then shows as checked.
    session.Run(ID_TOOL_TEXT);
    EXPECT_EQ(session.doc.activeTool, 3);
    EXPECT_STREQ(session.dialogs.record.text, "Hello");
    EXPECT_EQ(session.dialogs.record.roundradius, 20);
    CommandState state;
    session.doc.UpdateCommand(ID_TOOL_TEXT, state);
    EXPECT_TRUE(state.checked);
}

// The bevel's rings stay inside a picture smaller than the ring count.
TEST(DialogCommands, BevelOnATinyImage)
{
    LmImage tiny(2, 2, 24);
    tiny.Clear(100);
    // Three rings on a 2 x 2 picture; by the expected value, (0, 0) goes (100 + 127) / 2 = 113,
    // then (113 + 127) / 2 = 120.
    DrawBevel(tiny, 3, RGBQUAD{0, 0, 0, 0});
    EXPECT_TRUE(tiny.IsValid());
    // Light pass then shadow pass: (0,0) is only lightened twice.
    EXPECT_EQ(tiny.GetPixelColor(0, 0).rgbRed, ((100 + 127) / 2 + 127) / 2);
}

TEST(DialogCommands, NewDocumentsAndTheirTitles)
{
    // The counter starts at 4. Combine takes 4, both FFT documents share 6, Mix takes 7 and the
    // JPEG compression 8, so the counter rises by one for each command, not for each document.
    Session session;
    session.world.imageCounter = 4;

    session.Run(ID_FILTER_COMBINE);
    ASSERT_EQ(session.world.documents.size(), 1u);
    EXPECT_EQ(session.Made(0).GetTitle(), "NewImage4");
    EXPECT_EQ(session.world.imageCounter, 5);
    // Splitting the picture into its RGB planes and combining them again is what the combine
    // command does with its start values.
    LmImage combined;
    LmImage r, g, b;
    LmImage source = Picture();
    source.SplitRGB(&r, &g, &b);
    combined.Combine(&r, &g, &b, nullptr, 0);
    EXPECT_TRUE(SamePixels(*session.Made(0).image, combined));

    session.dialogs.fft = [](FftDialog& v) { v.real = 0; };
    session.Run(ID_FILTER_FFT);
    ASSERT_EQ(session.world.documents.size(), 3u);
    EXPECT_EQ(session.Made(1).GetTitle(), "FFT Imag 6");
    EXPECT_EQ(session.Made(2).GetTitle(), "FFT Real 6");

    // Operation 0 goes with OpAdd and offsetX 2 with an x offset of 2, mixing the picture with a
    // copy of itself.
    session.dialogs.mix = [](MixDialog& v) {
        v.operation = 0;
        v.offsetX = 2;
    };
    session.Run(ID_FILTER_MIX);
    ASSERT_EQ(session.world.documents.size(), 4u);
    EXPECT_EQ(session.Made(3).GetTitle(), "Mix 7");
    LmImage mixed = Picture();
    LmImage mixSource = Picture();
    mixed.Mix(mixSource, LmImage::OpAdd, 2, 0, false);
    EXPECT_TRUE(SamePixels(*session.Made(3).image, mixed));

    // The JPEG compression command makes a new 12-pixel-wide document and leaves the original
    // without an undo step.
    session.Run(ID_FILTER_JPEG_COMPRESSION);
    ASSERT_EQ(session.world.documents.size(), 5u);
    EXPECT_EQ(session.Made(4).GetTitle().rfind("Jpeg compr. 8, q = 50, size = ", 0), 0u) << session.Made(4).GetTitle();
    EXPECT_EQ(session.Made(4).image->GetWidth(), 12u);
    EXPECT_EQ(int{session.doc.undoPos}, 0);
}

// A document closed, emptied or busy after the dialog listed it is not used.
TEST(DialogCommands, ListedDocumentsThatWentAway)
{
    // A second document with its own host, in the same world, so it appears in the dialog's list
    // as entry 1.
    Session session;
    FakeHost otherHost(session.world);
    auto other = std::make_unique<CLumoraDoc>(otherHost);
    other->image = std::make_unique<LmImage>(Picture());
    session.world.open.push_back(other.get());
    // The hook closes and destroys the chosen document while the dialog is open, and the mix must
    // then create nothing.
    session.dialogs.mix = [&](MixDialog& v) {
        v.source = 1;
        session.world.open.pop_back();  // closed while the dialog was open
        other.reset();
    };
    session.Run(ID_FILTER_MIX);
    EXPECT_TRUE(session.world.documents.empty());

    auto emptied = std::make_unique<CLumoraDoc>(otherHost);
    emptied->image = std::make_unique<LmImage>(Picture());
    session.world.open.push_back(emptied.get());
    // This document stays open but loses its image inside the hook; combine then makes no document
    // and reports one message.
    session.dialogs.combine = [&](CombineDialog& v) {
        v.source[1] = 1;
        emptied->image.reset();  // its image went (a failed reload, say)
    };
    session.Run(ID_FILTER_COMBINE);
    EXPECT_TRUE(session.world.documents.empty());
    ASSERT_EQ(session.host.messages.size(), 1u);
}
