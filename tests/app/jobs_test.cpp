// The job pipeline: which commands run on the worker and with which operation and arguments,
// every job command bound and run with its default arguments, failures shown to the user, the
// busy state and the enable rules while a job runs, the progress and done messages, the image
// views draw during a job, and closing a document in the middle of a job.
#include <QTest>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commandtable.h"
#include "fakehost.h"
#include "jobs.h"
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

// Runs a job on the document's worker and ends it as the view does when the done message comes.
void RunToTheEnd(Job& job, int command)
{
    job.doc->StartJob(command);
    job.doc->workerThread.join();
    job.doc->OnJobDone();
}

}  // namespace

class JobsTest : public QObject {
    Q_OBJECT

private slots:
    void everyPlainJobCommandRunsOnTheWorker();
    void everyJobCommandRunsWithItsDefaultArguments_data();
    void everyJobCommandRunsWithItsDefaultArguments();
    void argumentsTravelInThousandthsAndListNames_data();
    void argumentsTravelInThousandthsAndListNames();
    void refusedArgumentsNameTheParameter_data();
    void refusedArgumentsNameTheParameter();
    void failedJobShowsItsReason();
    void jobRunsAndReportsItsEnd();
    void busyDocumentDisablesItsImageCommands();
    void viewsDrawTheSnapshotDuringAJob();
    void closingDuringAJobEndsItEarly();
};

void JobsTest::everyPlainJobCommandRunsOnTheWorker()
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
        QVERIFY2(IsJobCommand(id), qPrintable(QString::number(id)));
        QVERIFY2(Enabled(doc, id), qPrintable(QString::number(id)));
    }
    // Direct commands and dialog commands are not started by the document as jobs here.
    QVERIFY(!IsJobCommand(ID_IMAGE_CROP));
    QVERIFY(!Enabled(doc, ID_FILTER_GAMMA));
}

// Every job command of the command table binds its default arguments and runs on a small
// 24-bit and 8-bit image without failing.
void JobsTest::everyJobCommandRunsWithItsDefaultArguments_data()
{
    QTest::addColumn<int>("bpp");
    QTest::newRow("24-bit") << 24;
    QTest::newRow("8-bit grey") << 8;
}

void JobsTest::everyJobCommandRunsWithItsDefaultArguments()
{
    QFETCH(int, bpp);
    int jobs = 0;
    for (const CommandInfo& info : CommandTable()) {
        if (!IsJobCommand(info.id)) continue;
        jobs++;
        LmImage image = SmallImage(DWORD(bpp));
        const JobArguments args = DefaultArguments(info.id, image);
        lm::OperationCall call;
        std::string reason;
        QVERIFY2(BindJob(info.id, args, call, reason), qPrintable(QString::number(info.id) + ": " + reason.c_str()));
        std::string error;
        QVERIFY2(RunJobOperation(info.id, args, image, error), qPrintable(QString::number(info.id) + ": " + error.c_str()));
        QVERIFY2(image.IsValid(), info.text);
    }
    QCOMPARE(jobs, 45);
}

void JobsTest::argumentsTravelInThousandthsAndListNames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("args");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<double>>("values");
    using L = QList<int>;
    using D = QList<double>;
    QTest::newRow("gamma 1.2345") << int(ID_FILTER_GAMMA) << L{1234} << "gamma" << D{double(1.234f)};
    QTest::newRow("rotate bicubic, corner") << int(ID_IMAGE_ROTATE) << L{-45500, 2, 0, 1} << "rotate"
                                            << D{double(-45.5f), 4, 0, 1};
    QTest::newRow("rotate B-spline, black") << int(ID_IMAGE_ROTATE) << L{90000, 4, 1, 0} << "rotate"
                                            << D{90, 3, 1, 0};
    QTest::newRow("rotate Hermite, transparent") << int(ID_IMAGE_ROTATE) << L{1, 6, 6, 0} << "rotate"
                                                 << D{double(0.001f), 8, 6, 0};
    QTest::newRow("resize nearest") << int(ID_IMAGE_RESIZE) << L{10, 20, 0} << "resample" << D{10, 20, 101};
    QTest::newRow("resize bilinear corner") << int(ID_IMAGE_RESIZE) << L{10, 20, 1} << "resample" << D{10, 20, 100};
    QTest::newRow("resize lanczos") << int(ID_IMAGE_RESIZE) << L{10, 20, 6} << "resample" << D{10, 20, 6};
    QTest::newRow("skew") << int(ID_IMAGE_SKEW) << L{500, -250, 3, 4, 1} << "skew" << D{0.5, -0.25, 3, 4, 1};
    QTest::newRow("colorize HSL") << int(ID_FILTER_COLORIZE) << L{1, 12, 50, 50} << "colorize" << D{12, 50, 50};
    QTest::newRow("colorize RGB") << int(ID_FILTER_COLORIZE) << L{0, 50, 0, -50} << "shift-rgb" << D{50, 0, -50};
    QTest::newRow("threshold as a byte") << int(ID_FILTER_THRESHOLD) << L{300} << "threshold" << D{44};
    QTest::newRow("decrease bpp") << int(ID_IMAGE_DECREASE_BPP) << L{8, 1, 1, 16} << "bpp" << D{8, 1, 1, 16};
    QTest::newRow("decrease bpp, standard") << int(ID_IMAGE_DECREASE_BPP) << L{1, 0, 0, 2} << "bpp" << D{1, 0, 0, 2};
    QTest::newRow("increase bpp") << int(ID_IMAGE_INCREASE_BPP) << L{8} << "increase-bpp" << D{8};
    QTest::newRow("more contrast") << int(ID_FILTER_MORE_CONTRAST) << L{0} << "light" << D{0, 25};
    QTest::newRow("darken") << int(ID_FILTER_DARKEN) << L{} << "light" << D{-20, 0};
    QTest::newRow("bathroom") << int(ID_FILTER_BATHROOM) << L{} << "bathroom" << D{};
}

void JobsTest::argumentsTravelInThousandthsAndListNames()
{
    QFETCH(int, command);
    QFETCH(QList<int>, args);
    QFETCH(QString, operation);
    QFETCH(QList<double>, values);
    JobArguments jobArgs{};
    for (qsizetype i = 0; i < args.size(); i++) jobArgs[static_cast<std::size_t>(i)] = args[i];
    lm::OperationCall call;
    std::string reason;
    QVERIFY2(BindJob(command, jobArgs, call, reason), reason.c_str());
    QCOMPARE(QString(call.operation->name), operation);
    QList<double> bound;
    for (std::size_t i = 0; i < call.arguments.Count(); i++) bound.append(double(call.arguments.Real(i)));
    QCOMPARE(bound, values);
}

// Values a dialog could hand over that the operation table refuses: the binder's reason.
void JobsTest::refusedArgumentsNameTheParameter_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("args");
    QTest::addColumn<QString>("reason");
    using L = QList<int>;
    QTest::newRow("rotate list index beyond the list")
        << int(ID_IMAGE_ROTATE) << L{1000, 7, 0, 0} << "METHOD must be one of nearest|";
    QTest::newRow("overflow index below the list") << int(ID_IMAGE_ROTATE) << L{1000, 1, -1, 0}
                                                   << "OVERFLOW must be one of corner|black|white|wrap|repeat|mirror|transparent, not -1";
    QTest::newRow("resize to nothing") << int(ID_IMAGE_RESIZE) << L{0, 20, 2} << "W must be an integer from 1 to 1000000, not 0";
    QTest::newRow("decrease to 2 bits") << int(ID_IMAGE_DECREASE_BPP) << L{2, 1, 0, 4} << "N must be one of 1|4|8|24, not \"2\"";
    QTest::newRow("too many colours") << int(ID_IMAGE_DECREASE_BPP) << L{8, 1, 0, 999} << "COLORS must be an integer from 2 to 256, not 999";
    QTest::newRow("increase to 1 bit") << int(ID_IMAGE_INCREASE_BPP) << L{1} << "N must be one of 4|8|24, not \"1\"";
    QTest::newRow("gamma 0") << int(ID_FILTER_GAMMA) << L{0} << "G must be a number from 0.001 to 10, not 0";
    QTest::newRow("negative pivot") << int(ID_IMAGE_SKEW) << L{100, 100, -1, 0, 1} << "XPIVOT must be an integer from 0";
    QTest::newRow("not a job") << int(ID_IMAGE_CROP) << L{} << "not an image command";
}

void JobsTest::refusedArgumentsNameTheParameter()
{
    QFETCH(int, command);
    QFETCH(QList<int>, args);
    QFETCH(QString, reason);
    JobArguments jobArgs{};
    for (qsizetype i = 0; i < args.size(); i++) jobArgs[static_cast<std::size_t>(i)] = args[i];
    lm::OperationCall call;
    std::string why;
    QVERIFY(!BindJob(command, jobArgs, call, why));
    QVERIFY2(QString::fromStdString(why).startsWith(reason), why.c_str());
    QCOMPARE(call.operation, nullptr);
}

// A job whose operation fails tells the user why, once: status pane 0 and a message box; a job
// that succeeds shows nothing. Increase Bpp to the image's own depth succeeds and changes nothing.
void JobsTest::failedJobShowsItsReason()
{
    Job job(16, 8);
    const RGBQUAD before = job.doc->image->GetPixelColor(3, 2);
    job.doc->jobArgs = {24, 0, 0, 0, 0};
    RunToTheEnd(job, ID_IMAGE_INCREASE_BPP);
    QVERIFY(job.host.messages.empty());
    QVERIFY(!job.world.statusPanes.count(kPaneMessage));
    QCOMPARE(job.doc->image->GetBpp(), DWORD{24});
    QCOMPARE(job.doc->image->GetPixelColor(3, 2).rgbGreen, before.rgbGreen);
    QVERIFY(job.world.statusPanes[kPaneTime].starts_with("Time (s): "));

    job.doc->jobArgs = {8, 0, 0, 0, 0};
    RunToTheEnd(job, ID_IMAGE_INCREASE_BPP);
    const std::string expected = "Increase Bpp: the image already has 24 bits per pixel, more than 8";
    QCOMPARE(job.host.messages.size(), std::size_t{1});
    QCOMPARE(job.host.messages.front(), expected);
    QCOMPARE(job.world.statusPanes[kPaneMessage], expected);
    QCOMPARE(job.doc->image->GetBpp(), DWORD{24});
    QCOMPARE(int{job.doc->undoPos}, 2);  // the snapshot was taken; undo restores the same image
    job.doc->OnJobDone();  // a second done message shows nothing more
    QCOMPARE(job.host.messages.size(), std::size_t{1});

    job.doc->jobArgs = {45000, 42, 0, 0, 0};
    RunToTheEnd(job, ID_IMAGE_ROTATE);
    QCOMPARE(job.host.messages.size(), std::size_t{2});
    QVERIFY2(job.host.messages.back().starts_with("Rotate: METHOD must be one of nearest|"), job.host.messages.back().c_str());
    QVERIFY(job.host.messages.back().ends_with(", not 42"));
    QCOMPARE(job.doc->image->GetWidth(), DWORD{16});
}

void JobsTest::jobRunsAndReportsItsEnd()
{
    Job job(64, 32);
    LmImage expected(*job.doc->image);
    expected.Mirror();
    QVERIFY(job.doc->OnCommand(ID_IMAGE_MIRROR));
    QVERIFY(job.host.WaitForJobDone(20s));
    job.doc->workerThread.join();
    QVERIFY(!job.doc->IsBusy());

    const auto messages = job.host.JobMessages();
    QVERIFY(messages.size() >= 2);
    QCOMPARE(messages[messages.size() - 2], std::make_pair(MSG_JOB_PROGRESS, 100));
    QCOMPARE(messages.back().first, MSG_JOB_DONE);
    for (std::size_t i = 1; i + 1 < messages.size(); i++) QVERIFY(messages[i].second >= messages[i - 1].second);

    QCOMPARE(job.doc->image->GetPixelColor(0, 5).rgbBlue, expected.GetPixelColor(0, 5).rgbBlue);
    QCOMPARE(job.doc->image->GetPixelColor(63, 9).rgbRed, expected.GetPixelColor(63, 9).rgbRed);
    QCOMPARE(int{job.doc->undoPos}, 1);
    QVERIFY(job.doc->IsModified());
    QVERIFY(job.doc->elapsedSeconds >= 0);
}

void JobsTest::busyDocumentDisablesItsImageCommands()
{
    Job busy(2400, 1600);  // large enough that the job outlasts the checks below on a loaded machine
    Job other(8, 8);
    busy.doc->SubmitUndo();
    busy.doc->StartJob(ID_FILTER_MEDIAN);
    QVERIFY(busy.doc->IsBusy());  // busy from the moment the job starts
    for (int id : {ID_IMAGE_MIRROR, ID_FILTER_MEDIAN, ID_EDIT_UNDO, ID_EDIT_COPY, ID_WINDOW_DUPLICATE,
                   ID_FILE_SAVE_AS, ID_IMAGE_CROP, ID_SPLIT_RGB})
        QVERIFY2(!Enabled(*busy.doc, id), qPrintable(QString::number(id)));
    QVERIFY(Enabled(*busy.doc, ID_TOOL_MOVE));  // tools stay available
    // A job command for the busy document is ignored; another document starts at once.
    busy.doc->StartJob(ID_IMAGE_FLIP);
    QCOMPARE(busy.doc->jobCommand, int32_t{ID_FILTER_MEDIAN});
    QVERIFY(other.doc->OnCommand(ID_IMAGE_FLIP));
    QVERIFY(other.doc->IsBusy() || other.host.WaitForJobDone(20s));

    QVERIFY(busy.host.WaitForJobDone(60s));
    QVERIFY(other.host.WaitForJobDone(20s));
    busy.doc->workerThread.join();
    QVERIFY(Enabled(*busy.doc, ID_IMAGE_MIRROR));
    QVERIFY(Enabled(*busy.doc, ID_EDIT_UNDO));
    QCOMPARE(int{busy.doc->undoPos}, 2);
}

// While the worker replaces the image, the views get the snapshot taken before the operation,
// whose pixels never change.
void JobsTest::viewsDrawTheSnapshotDuringAJob()
{
    Job job(800, 600);
    const RGBQUAD before = job.doc->image->GetPixelColor(10, 10);
    job.doc->StartJob(ID_IMAGE_NEGATIVE);
    while (job.doc->IsBusy()) {
        DisplayImage shown = job.doc->AcquireDisplayImage();
        if (shown.get() && shown.get() != job.doc->image.get())
            QCOMPARE(shown->GetPixelColor(10, 10).rgbRed, before.rgbRed);
    }
    QVERIFY(job.host.WaitForJobDone(20s));
    QCOMPARE(job.doc->AcquireDisplayImage().get(), job.doc->image.get());
    QCOMPARE(job.doc->image->GetPixelColor(10, 10).rgbRed, BYTE(255 - before.rgbRed));
}

void JobsTest::closingDuringAJobEndsItEarly()
{
    Job job(3000, 2000);
    LmImage* image = job.doc->image.get();
    job.doc->StartJob(ID_FILTER_MEDIAN);
    while (job.doc->IsBusy() && image->GetProgress() == 0) std::this_thread::sleep_for(1ms);
    job.doc.reset();  // sets the escape flag and waits for both threads
    const auto messages = job.host.JobMessages();
    QVERIFY(messages.empty() || messages.back().first != MSG_JOB_DONE);
}

QTEST_GUILESS_MAIN(JobsTest)
#include "jobs_test.moc"
