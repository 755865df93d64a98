// The job pipeline: which commands run on the worker and with which operation and arguments,
// the busy state and the enable rules while a job runs, the progress and done messages, the
// image views draw during a job, and closing a document in the middle of a job.
#include <gtest/gtest.h>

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

TEST(Jobs, JobCallsUseTheSharedOperationTable)
{
    for (const CommandInfo& info : CommandTable()) {
        if (!IsJobCommand(info.id)) continue;
        const JobCall call = JobCallFor(info.id, JobArguments{});
        const lm::Operation* operation = lm::FindOperation(call.operation);
        ASSERT_TRUE(operation) << info.id;
        ASSERT_TRUE(call.arguments.size() <= operation->parameters.size());
        for (std::size_t i = call.arguments.size(); i < operation->parameters.size(); i++)
            EXPECT_TRUE(operation->parameters[i].optional) << call.operation;
    }
}

TEST(Jobs, ArgumentsTravelInThousandthsAndListIndices)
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
        {"more contrast", ID_FILTER_MORE_CONTRAST, L{0}, "light", D{0, 25}},
        {"darken", ID_FILTER_DARKEN, L{}, "light", D{-20, 0}},
        {"bathroom", ID_FILTER_BATHROOM, L{}, "bathroom", D{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobArguments jobArgs{};
        for (std::size_t i = 0; i < c.args.size(); i++) jobArgs[i] = c.args[i];
        const JobCall call = JobCallFor(c.command, jobArgs);
        ASSERT_TRUE(call.operation);
        EXPECT_EQ(call.operation, c.operation);
        EXPECT_EQ(call.arguments, c.values);
    }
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
    Job busy(600, 600);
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

