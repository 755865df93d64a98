// The job pipeline: which commands run on the worker and with which operation and arguments,
// every job command bound and run with its default arguments, failures shown to the user, the
// busy state and the enable rules while a job runs, the progress and done messages, the image
// views draw during a job, and closing a document in the middle of a job.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/core/commandtable.h"
#include "app/core/jobs.h"
#include "fakehost.h"
#include "processing/operations.h"

using namespace std::chrono_literals;

namespace {

struct Job {
    FakeHost::World world;
    FakeHost host{world};
    std::unique_ptr<CLumoraDoc> doc = std::make_unique<CLumoraDoc>(host);
    Job(DWORD width, DWORD height)
    {
        doc->image = std::make_unique<LmImage>(width, height, 24);
        for (DWORD y = 0; y < height; y++)
            for (DWORD x = 0; x < width; x++)
                doc->image->SetPixelColor(x, y, RGBQUAD{BYTE(x * 7), BYTE(y * 3), BYTE(x ^ y), 0});
    }
};

bool Enabled(const CLumoraDoc& doc, int id)
{
    CommandState state;
    return doc.UpdateCommand(id, state) && state.enabled;
}

// The five job arguments a dialog hands over, the first ones given, the rest zero.
JobArguments ToJobArguments(const std::vector<int>& given)
{
    JobArguments args{};
    std::copy_n(given.begin(), std::min(given.size(), args.size()), args.begin());
    return args;
}

// The arguments a job command starts with: its dialog's starting values, which depend on the
// image for Resize (its size), Skew (5.5 and -5 pixels over the size) and Threshold (its mean);
// zero for commands without a dialog.
JobArguments DefaultArguments(int command, LmImage& image)
{
    const auto width = static_cast<int32_t>(image.GetWidth());
    const auto height = static_cast<int32_t>(image.GetHeight());
    switch (command) {
    case ID_IMAGE_ROTATE: return {12345, 1, 0, 1, 0};
    case ID_IMAGE_RESIZE: return {width, height, 2, 0, 0};
    case ID_IMAGE_SKEW: return {int32_t(5.5f / float(width) * 1000), int32_t(-5.0f / float(height) * 1000), 0, 0, 1};
    case ID_IMAGE_DECREASE_BPP: return {4, 1, 0, 16, 0};
    case ID_IMAGE_INCREASE_BPP: return {24, 0, 0, 0, 0};
    case ID_FILTER_THRESHOLD: return {int32_t(image.Mean()), 0, 0, 0, 0};
    case ID_FILTER_COLORIZE: return {1, 12, 50, 50, 0};
    case ID_FILTER_GAMMA: return {1230, 0, 0, 0, 0};
    default: return {};
    }
}

// A small picture with some detail: 24-bit colours, or the same made 8-bit grey.
LmImage SmallImage(DWORD bpp)
{
    LmImage image(12, 9, 24);
    for (DWORD y = 0; y < 9; y++)
        for (DWORD x = 0; x < 12; x++) image.SetPixelColor(x, y, RGBQUAD{BYTE(x * 20), BYTE(y * 28), BYTE(x ^ y), 0});
    if (bpp == 8) image.GrayScale();
    return image;
}

// Runs a job on the document's worker and hands the document its done message, as the
// document's Qt face does when the message arrives.
void RunToTheEnd(Job& job, int command)
{
    job.doc->StartJob(command);
    job.doc->workerThread.join();
    job.doc->OnJobMessage(MSG_JOB_DONE, 0);
}

}  // namespace

TEST(Jobs, EveryPlainJobCommandRunsOnTheWorker)
{
    const int plainJobs[] = {ID_IMAGE_MIRROR,         ID_IMAGE_FLIP,          ID_IMAGE_NEGATIVE,     ID_IMAGE_ROTATE_LEFT,
                             ID_IMAGE_ROTATE_RIGHT,   ID_IMAGE_GRAYSCALE,     ID_HISTOGRAM_STRETCH,  ID_HISTOGRAM_STRETCH1,
                             ID_HISTOGRAM_STRETCH2,   ID_HISTOGRAM_EQUALIZE,  ID_HISTOGRAM_NORMALIZE, ID_HISTOGRAM_LOG,
                             ID_HISTOGRAM_ROOT,       ID_FILTER_LIGHTEN,      ID_FILTER_DARKEN,      ID_FILTER_MORE_CONTRAST,
                             ID_FILTER_LESS_CONTRAST, ID_FILTER_BLUR,         ID_FILTER_SOFTEN,      ID_FILTER_GAUSSIAN3,
                             ID_FILTER_GAUSSIAN5,     ID_FILTER_SHARPEN,      ID_FILTER_EDGE_LINEAR, ID_FILTER_EMBOSS,
                             ID_FILTER_NOISE,         ID_FILTER_MEDIAN,       ID_FILTER_ERODE,       ID_FILTER_DILATE,
                             ID_FILTER_CONTOUR,       ID_FILTER_EDGE,         ID_FILTER_JITTER,      ID_FILTER_PINCH,
                             ID_FILTER_PUNCH,         ID_FILTER_TWIRL,        ID_FILTER_CYLINDER,    ID_FILTER_BATHROOM};
    FakeHost::World world;
    FakeHost host(world);
    CLumoraDoc doc(host);
    doc.image = std::make_unique<LmImage>(8, 8, 24);
    for (int id : plainJobs) {
        EXPECT_TRUE(IsJobCommand(id)) << id;
        EXPECT_TRUE(Enabled(doc, id)) << id;
    }
    // Direct commands and dialog commands are not started by the document as jobs here.
    ASSERT_FALSE(IsJobCommand(ID_IMAGE_CROP));
    ASSERT_FALSE(Enabled(doc, ID_FILTER_GAMMA));
}

// Every job command of the command table binds its default arguments and runs on a small
// 24-bit and 8-bit image without failing.
TEST(Jobs, EveryJobCommandRunsWithItsDefaultArguments)
{
    for (const DWORD bpp : {DWORD{24}, DWORD{8}}) {
        SCOPED_TRACE(testing::Message() << bpp << "-bit");
        int jobs = 0;
        for (const CommandInfo& info : CommandTable()) {
            if (!IsJobCommand(info.id)) continue;
            jobs++;
            LmImage image = SmallImage(bpp);
            const JobArguments args = DefaultArguments(info.id, image);
            lm::OperationCall call;
            std::string reason;
            EXPECT_TRUE(BindJob(info.id, args, call, reason)) << info.id << ": " << reason;
            std::string error;
            EXPECT_TRUE(RunJobOperation(info.id, args, image, error)) << info.id << ": " << error;
            EXPECT_TRUE(image.IsValid()) << info.text;
        }
        EXPECT_EQ(jobs, 45);
    }
}

// Argument values cross from the dialogs as integers: numbers in thousandths, list entries by
// their index, which the job turns into the name the operation table gives the choice.
TEST(Jobs, ArgumentsTravelInThousandthsAndListNames)
{
    using L = std::vector<int>;
    using D = std::vector<double>;
    const struct {
        const char* name;
        int command;
        L args;
        std::string operation;
        D values;
    } cases[] = {
        {"gamma 1.2345", ID_FILTER_GAMMA, L{1234}, "gamma", D{double(1.234f)}},
        {"rotate bicubic, corner", ID_IMAGE_ROTATE, L{-45500, 2, 0, 1}, "rotate", D{double(-45.5f), 4, 0, 1}},
        {"rotate B-spline, black", ID_IMAGE_ROTATE, L{90000, 4, 1, 0}, "rotate", D{90, 3, 1, 0}},
        {"rotate Hermite, transparent", ID_IMAGE_ROTATE, L{1, 6, 6, 0}, "rotate", D{double(0.001f), 8, 6, 0}},
        {"resize nearest", ID_IMAGE_RESIZE, L{10, 20, 0}, "resample", D{10, 20, 101}},
        {"resize bilinear corner", ID_IMAGE_RESIZE, L{10, 20, 1}, "resample", D{10, 20, 100}},
        {"resize lanczos", ID_IMAGE_RESIZE, L{10, 20, 6}, "resample", D{10, 20, 6}},
        {"skew", ID_IMAGE_SKEW, L{500, -250, 3, 4, 1}, "skew", D{0.5, -0.25, 3, 4, 1}},
        {"colorize HSL", ID_FILTER_COLORIZE, L{1, 12, 50, 50}, "colorize", D{12, 50, 50}},
        {"colorize RGB", ID_FILTER_COLORIZE, L{0, 50, 0, -50}, "shift-rgb", D{50, 0, -50}},
        {"threshold as a byte", ID_FILTER_THRESHOLD, L{300}, "threshold", D{44}},
        {"decrease bpp", ID_IMAGE_DECREASE_BPP, L{8, 1, 1, 16}, "bpp", D{8, 1, 1, 16}},
        {"decrease bpp, standard", ID_IMAGE_DECREASE_BPP, L{1, 0, 0, 2}, "bpp", D{1, 0, 0, 2}},
        {"increase bpp", ID_IMAGE_INCREASE_BPP, L{8}, "increase-bpp", D{8}},
        {"more contrast", ID_FILTER_MORE_CONTRAST, L{0}, "light", D{0, 25}},
        {"darken", ID_FILTER_DARKEN, L{}, "light", D{-20, 0}},
        {"bathroom", ID_FILTER_BATHROOM, L{}, "bathroom", D{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lm::OperationCall call;
        std::string reason;
        ASSERT_TRUE(BindJob(c.command, ToJobArguments(c.args), call, reason)) << reason;
        EXPECT_EQ(call.operation->name, c.operation);
        D bound;
        for (std::size_t i = 0; i < call.arguments.Count(); i++) bound.push_back(double(call.arguments.Real(i)));
        EXPECT_EQ(bound, c.values);
    }
}

// Values a dialog could hand over that the operation table refuses: the binder's reason.
TEST(Jobs, RefusedArgumentsNameTheParameter)
{
    using L = std::vector<int>;
    const struct {
        const char* name;
        int command;
        L args;
        std::string reason;
    } cases[] = {
        {"rotate list index beyond the list", ID_IMAGE_ROTATE, L{1000, 7, 0, 0}, "METHOD must be one of nearest|"},
        {"overflow index below the list", ID_IMAGE_ROTATE, L{1000, 1, -1, 0},
         "OVERFLOW must be one of corner|black|white|wrap|repeat|mirror|transparent, not -1"},
        {"resize to nothing", ID_IMAGE_RESIZE, L{0, 20, 2}, "W must be an integer from 1 to 1000000, not 0"},
        {"decrease to 2 bits", ID_IMAGE_DECREASE_BPP, L{2, 1, 0, 4}, "N must be one of 1|4|8|24, not \"2\""},
        {"too many colours", ID_IMAGE_DECREASE_BPP, L{8, 1, 0, 999}, "COLORS must be an integer from 2 to 256, not 999"},
        {"increase to 1 bit", ID_IMAGE_INCREASE_BPP, L{1}, "N must be one of 4|8|24, not \"1\""},
        {"gamma 0", ID_FILTER_GAMMA, L{0}, "G must be a number from 0.001 to 10, not 0"},
        {"negative pivot", ID_IMAGE_SKEW, L{100, 100, -1, 0, 1}, "XPIVOT must be an integer from 0"},
        {"not a job", ID_IMAGE_CROP, L{}, "not an image command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lm::OperationCall call;
        std::string why;
        EXPECT_FALSE(BindJob(c.command, ToJobArguments(c.args), call, why));
        EXPECT_TRUE(why.starts_with(c.reason)) << why;
        EXPECT_EQ(call.operation, nullptr);
    }
}

// A job whose operation fails tells the user why, once: status pane 0 and a message box; a job
// that succeeds shows nothing. Increase Bpp to the image's own depth succeeds and changes nothing.
TEST(Jobs, FailedJobShowsItsReason)
{
    Job job(16, 8);
    const RGBQUAD before = job.doc->image->GetPixelColor(3, 2);
    job.doc->jobArgs = {24, 0, 0, 0, 0};
    RunToTheEnd(job, ID_IMAGE_INCREASE_BPP);
    EXPECT_TRUE(job.host.messages.empty());
    EXPECT_FALSE(job.world.statusPanes.count(kPaneMessage));
    EXPECT_EQ(job.doc->image->GetBpp(), DWORD{24});
    EXPECT_EQ(job.doc->image->GetPixelColor(3, 2).rgbGreen, before.rgbGreen);
    EXPECT_TRUE(job.world.statusPanes[kPaneTime].starts_with("Time (s): ")) << job.world.statusPanes[kPaneTime];

    job.doc->jobArgs = {8, 0, 0, 0, 0};
    RunToTheEnd(job, ID_IMAGE_INCREASE_BPP);
    const std::string expected = "Increase Bpp: the image already has 24 bits per pixel, more than 8";
    ASSERT_EQ(job.host.messages.size(), std::size_t{1});
    EXPECT_EQ(job.host.messages.front(), expected);
    EXPECT_EQ(job.world.statusPanes[kPaneMessage], expected);
    EXPECT_EQ(job.doc->image->GetBpp(), DWORD{24});
    EXPECT_EQ(int{job.doc->undoPos}, 2);  // the snapshot was taken; undo restores the same image
    job.doc->OnJobMessage(MSG_JOB_DONE, 0);  // a second done message shows nothing more
    EXPECT_EQ(job.host.messages.size(), std::size_t{1});

    job.doc->jobArgs = {45000, 42, 0, 0, 0};
    RunToTheEnd(job, ID_IMAGE_ROTATE);
    ASSERT_EQ(job.host.messages.size(), std::size_t{2});
    EXPECT_TRUE(job.host.messages.back().starts_with("Rotate: METHOD must be one of nearest|")) << job.host.messages.back();
    EXPECT_TRUE(job.host.messages.back().ends_with(", not 42")) << job.host.messages.back();
    EXPECT_EQ(job.doc->image->GetWidth(), DWORD{16});
}

TEST(Jobs, JobRunsAndReportsItsEnd)
{
    Job job(64, 32);
    LmImage expected(*job.doc->image);
    expected.Mirror();
    ASSERT_TRUE(job.doc->OnCommand(ID_IMAGE_MIRROR));
    ASSERT_TRUE(job.host.WaitForJobDone(20s));
    job.doc->workerThread.join();
    ASSERT_FALSE(job.doc->IsBusy());

    const auto messages = job.host.JobMessages();
    ASSERT_TRUE(messages.size() >= 2);
    ASSERT_EQ(messages[messages.size() - 2], std::make_pair(MSG_JOB_PROGRESS, 100));
    ASSERT_EQ(messages.back().first, MSG_JOB_DONE);
    for (std::size_t i = 1; i + 1 < messages.size(); i++) ASSERT_TRUE(messages[i].second >= messages[i - 1].second);

    ASSERT_EQ(job.doc->image->GetPixelColor(0, 5).rgbBlue, expected.GetPixelColor(0, 5).rgbBlue);
    ASSERT_EQ(job.doc->image->GetPixelColor(63, 9).rgbRed, expected.GetPixelColor(63, 9).rgbRed);
    ASSERT_EQ(int{job.doc->undoPos}, 1);
    ASSERT_TRUE(job.doc->IsModified());
    ASSERT_TRUE(job.doc->elapsedSeconds >= 0);
}

TEST(Jobs, BusyDocumentDisablesItsImageCommands)
{
    Job busy(2400, 1600);  // large enough that the job outlasts the checks below on a loaded machine
    Job other(8, 8);
    busy.doc->SubmitUndo();
    busy.doc->StartJob(ID_FILTER_MEDIAN);
    ASSERT_TRUE(busy.doc->IsBusy());  // busy from the moment the job starts
    for (int id : {ID_IMAGE_MIRROR, ID_FILTER_MEDIAN, ID_EDIT_UNDO, ID_EDIT_COPY, ID_WINDOW_DUPLICATE,
                   ID_FILE_SAVE_AS, ID_IMAGE_CROP, ID_SPLIT_RGB})
        EXPECT_FALSE(Enabled(*busy.doc, id)) << id;
    ASSERT_TRUE(Enabled(*busy.doc, ID_TOOL_MOVE));  // tools stay available
    // A job command for the busy document is ignored; another document starts at once.
    busy.doc->StartJob(ID_IMAGE_FLIP);
    ASSERT_EQ(busy.doc->jobCommand, int32_t{ID_FILTER_MEDIAN});
    ASSERT_TRUE(other.doc->OnCommand(ID_IMAGE_FLIP));
    ASSERT_TRUE(other.doc->IsBusy() || other.host.WaitForJobDone(20s));

    ASSERT_TRUE(busy.host.WaitForJobDone(60s));
    ASSERT_TRUE(other.host.WaitForJobDone(20s));
    busy.doc->workerThread.join();
    ASSERT_TRUE(Enabled(*busy.doc, ID_IMAGE_MIRROR));
    ASSERT_TRUE(Enabled(*busy.doc, ID_EDIT_UNDO));
    ASSERT_EQ(int{busy.doc->undoPos}, 2);
}

// Jobs started one right after the other each end and report their end once. A reporter
// thread that starts only after its own tiny job is over must not take the next job's progress
// for its own: the next worker waits for that reporter before its operation begins, so the two
// would wait for each other for ever (the test then hangs until CTest's timeout).
TEST(Jobs, JobsStartedBackToBackEachEnd)
{
    Job job(4, 4);
    const RGBQUAD before = job.doc->image->GetPixelColor(1, 2);
    constexpr int kJobs = 10;
    for (int i = 0; i < kJobs; i++) {
        job.doc->StartJob(ID_IMAGE_NEGATIVE);
        job.doc->workerThread.join();
    }
    job.doc->progressThread.join();  // the last reporter; each earlier one ended before the next job ran
    const auto messages = job.host.JobMessages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const auto& m) { return m.first == MSG_JOB_DONE; }), kJobs);
    EXPECT_EQ(job.doc->image->GetPixelColor(1, 2).rgbRed, before.rgbRed);  // an even number of negatives
}

// While the worker replaces the image, the views get the snapshot taken before the operation,
// whose pixels never change.
TEST(Jobs, ViewsDrawTheSnapshotDuringAJob)
{
    Job job(800, 600);
    const RGBQUAD before = job.doc->image->GetPixelColor(10, 10);
    job.doc->StartJob(ID_IMAGE_NEGATIVE);
    while (job.doc->IsBusy()) {
        DisplayImage shown = job.doc->AcquireDisplayImage();
        if (shown.get() && shown.get() != job.doc->image.get()) {
            ASSERT_EQ(shown->GetPixelColor(10, 10).rgbRed, before.rgbRed);
        }
    }
    ASSERT_TRUE(job.host.WaitForJobDone(20s));
    ASSERT_EQ(job.doc->AcquireDisplayImage().get(), job.doc->image.get());
    ASSERT_EQ(job.doc->image->GetPixelColor(10, 10).rgbRed, BYTE(255 - before.rgbRed));
}

TEST(Jobs, ClosingDuringAJobEndsItEarly)
{
    Job job(3000, 2000);
    LmImage* image = job.doc->image.get();
    job.doc->StartJob(ID_FILTER_MEDIAN);
    while (job.doc->IsBusy() && image->GetProgress() == 0) std::this_thread::sleep_for(1ms);
    job.doc.reset();  // sets the escape flag and waits for both threads
    const auto messages = job.host.JobMessages();
    ASSERT_TRUE(messages.empty() || messages.back().first != MSG_JOB_DONE);
}

