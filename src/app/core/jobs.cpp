// The job pipeline of a document: StartJob on the user-interface thread, RunJob on the worker
// thread, ReportProgress on the reporter thread, and the table of the operations they run.
//
// The worker owns the image and the undo ring while the document is busy. The reporter reads
// only the image's progress and escape words, and only until the worker says the operation is
// over (under m_jobMutex), so the interface may replace or free images from then on. Messages to
// the view are posted, never sent synchronously: a document that closes during a job waits for
// both threads, and a reporter waiting for that same interface thread would never end.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

#include "app/core/commandtable.h"
#include "app/core/document.h"
#include "app/core/jobs.h"
#include "processing/operations.h"

namespace {

using Values = std::vector<lm::OperationValue>;

// The operation a job command runs and the values its arguments give.
struct JobCall {
    const char* operation;
    Values values;
};

using Maker = JobCall (*)(const JobArguments&);

struct JobOperation {
    int command;
    Maker make;
};

lm::OperationValue Number(double value) { return lm::OperationValue::Of(value); }
lm::OperationValue Name(const std::string& name) { return lm::OperationValue::Named(name); }

// Floating arguments travel in thousandths.
lm::OperationValue Thousandths(int32_t value) { return Number(static_cast<float>(value) / 1000.0f); }

lm::OperationValue Flag(int32_t value, const char* on, const char* off) { return Name(value != 0 ? on : off); }

// The dialogs' lists, in the order they show them, each entry named as the operation table
// names the choice.
constexpr const char* kRotateMethods[] = {"nearest", "bilinear", "bicubic", "bicubic2",
                                          "bspline", "lanczos",  "hermite"};
constexpr const char* kRotateOverflows[] = {"corner", "black", "white", "wrap", "repeat", "mirror", "transparent"};
constexpr const char* kResizeMethods[] = {"fast-nearest", "fast-bilinear", "bilinear", "bicubic",
                                          "bicubic2",     "bspline",       "lanczos",  "hermite"};

// The entry of a list picked by its index. An index outside the list reaches the binder as a
// number, which a choice refuses with the names it accepts.
template <std::size_t N>
lm::OperationValue ListEntry(const char* const (&list)[N], int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? Name(list[index]) : Number(index);
}

JobCall Colorize(const JobArguments& a)
{
    return {a[0] != 0 ? "colorize" : "shift-rgb", {Number(a[1]), Number(a[2]), Number(a[3])}};
}

const JobOperation kJobOperations[] = {
    {ID_IMAGE_MIRROR, [](const JobArguments&) { return JobCall{"mirror", {}}; }},
    {ID_IMAGE_FLIP, [](const JobArguments&) { return JobCall{"flip", {}}; }},
    {ID_IMAGE_NEGATIVE, [](const JobArguments&) { return JobCall{"negative", {}}; }},
    {ID_IMAGE_GRAYSCALE, [](const JobArguments&) { return JobCall{"gray", {}}; }},
    {ID_IMAGE_ROTATE_LEFT, [](const JobArguments&) { return JobCall{"rotate-left", {}}; }},
    {ID_IMAGE_ROTATE_RIGHT, [](const JobArguments&) { return JobCall{"rotate-right", {}}; }},
    {ID_IMAGE_ROTATE,
     [](const JobArguments& a) {
         return JobCall{"rotate", {Thousandths(a[0]), ListEntry(kRotateMethods, a[1]),
                                   ListEntry(kRotateOverflows, a[2]), Flag(a[3], "keep", "grow")}};
     }},
    {ID_IMAGE_RESIZE,
     [](const JobArguments& a) {
         return JobCall{"resample", {Number(a[0]), Number(a[1]), ListEntry(kResizeMethods, a[2])}};
     }},
    {ID_IMAGE_SKEW,
     [](const JobArguments& a) {
         return JobCall{"skew", {Thousandths(a[0]), Thousandths(a[1]), Number(a[2]), Number(a[3]),
                                 Number(a[4] != 0 ? 1 : 0)}};
     }},
    {ID_IMAGE_DECREASE_BPP,
     [](const JobArguments& a) {
         return JobCall{"bpp", {Name(std::to_string(a[0])), Flag(a[2], "diffuse", "none"),
                                Name(a[1] == 1 ? "optimized" : "standard"), Number(a[3])}};
     }},
    {ID_IMAGE_INCREASE_BPP,
     [](const JobArguments& a) { return JobCall{"increase-bpp", {Name(std::to_string(a[0]))}}; }},
    {ID_IMAGE_DITHER, [](const JobArguments& a) { return JobCall{"dither", {Number(a[0])}}; }},
    {ID_FILTER_THRESHOLD, [](const JobArguments& a) { return JobCall{"threshold", {Number(a[0] & 0xFF)}}; }},
    {ID_FILTER_COLORIZE, Colorize},
    {ID_FILTER_GAMMA, [](const JobArguments& a) { return JobCall{"gamma", {Thousandths(a[0])}}; }},
    {ID_FILTER_LIGHTEN, [](const JobArguments&) { return JobCall{"light", {Number(20), Number(0)}}; }},
    {ID_FILTER_DARKEN, [](const JobArguments&) { return JobCall{"light", {Number(-20), Number(0)}}; }},
    {ID_FILTER_MORE_CONTRAST, [](const JobArguments& a) { return JobCall{"light", {Number(a[0]), Number(25)}}; }},
    {ID_FILTER_LESS_CONTRAST, [](const JobArguments& a) { return JobCall{"light", {Number(a[0]), Number(-25)}}; }},
    {ID_FILTER_EMBOSS, [](const JobArguments&) { return JobCall{"emboss", {}}; }},
    {ID_FILTER_BLUR, [](const JobArguments&) { return JobCall{"blur", {}}; }},
    {ID_FILTER_SOFTEN, [](const JobArguments&) { return JobCall{"soften", {}}; }},
    {ID_FILTER_SHARPEN, [](const JobArguments&) { return JobCall{"sharpen", {}}; }},
    {ID_FILTER_EDGE_LINEAR, [](const JobArguments&) { return JobCall{"laplacian", {}}; }},
    {ID_FILTER_GAUSSIAN3, [](const JobArguments&) { return JobCall{"gaussian3", {}}; }},
    {ID_FILTER_GAUSSIAN5, [](const JobArguments&) { return JobCall{"gaussian5", {}}; }},
    {ID_FILTER_ERODE, [](const JobArguments&) { return JobCall{"erode", {Number(2)}}; }},
    {ID_FILTER_DILATE, [](const JobArguments&) { return JobCall{"dilate", {Number(2)}}; }},
    {ID_FILTER_MEDIAN, [](const JobArguments&) { return JobCall{"median", {Number(3)}}; }},
    {ID_FILTER_NOISE, [](const JobArguments&) { return JobCall{"noise", {Number(50)}}; }},
    {ID_HISTOGRAM_STRETCH, [](const JobArguments&) { return JobCall{"stretch", {Number(0)}}; }},
    {ID_HISTOGRAM_STRETCH1, [](const JobArguments&) { return JobCall{"stretch", {Number(1)}}; }},
    {ID_HISTOGRAM_STRETCH2, [](const JobArguments&) { return JobCall{"stretch", {Number(2)}}; }},
    {ID_HISTOGRAM_EQUALIZE, [](const JobArguments&) { return JobCall{"equalize", {}}; }},
    {ID_HISTOGRAM_NORMALIZE, [](const JobArguments&) { return JobCall{"normalize", {}}; }},
    {ID_HISTOGRAM_LOG, [](const JobArguments&) { return JobCall{"log", {}}; }},
    {ID_HISTOGRAM_ROOT, [](const JobArguments&) { return JobCall{"root", {}}; }},
    {ID_FILTER_CONTOUR, [](const JobArguments&) { return JobCall{"contour", {}}; }},
    {ID_FILTER_JITTER, [](const JobArguments&) { return JobCall{"jitter", {Number(2)}}; }},
    {ID_FILTER_EDGE, [](const JobArguments&) { return JobCall{"edge", {Number(2)}}; }},
    {ID_FILTER_PINCH, [](const JobArguments&) { return JobCall{"pinch", {}}; }},
    {ID_FILTER_PUNCH, [](const JobArguments&) { return JobCall{"punch", {}}; }},
    {ID_FILTER_TWIRL, [](const JobArguments&) { return JobCall{"twirl", {}}; }},
    {ID_FILTER_CYLINDER, [](const JobArguments&) { return JobCall{"cylinder", {}}; }},
    {ID_FILTER_BATHROOM, [](const JobArguments&) { return JobCall{"bathroom", {}}; }},
};

const JobOperation* FindJobOperation(int command)
{
    const auto found = std::find_if(std::begin(kJobOperations), std::end(kJobOperations),
                                    [command](const JobOperation& op) { return op.command == command; });
    return found == std::end(kJobOperations) ? nullptr : &*found;
}

// "Increase Bpp: reason": the command as its status-bar prompt names it, without the dots of a
// command that opens a dialog.
std::string JobFailureText(int command, const std::string& reason)
{
    const CommandInfo* info = FindCommand(command);
    std::string name(info ? CommandPrompt(*info) : std::string_view("Image command"));
    while (name.ends_with('.')) name.pop_back();
    return name + ": " + reason;
}

constexpr auto kProgressPeriod = std::chrono::milliseconds(333);
constexpr auto kDonePause = std::chrono::milliseconds(111);

}  // namespace

bool IsJobCommand(int command) { return FindJobOperation(command) != nullptr; }

bool BindJob(int command, const JobArguments& args, lm::OperationCall& call, std::string& reason)
{
    const JobOperation* job = FindJobOperation(command);
    if (!job) {
        reason = "not an image command";
        return false;
    }
    const JobCall made = job->make(args);
    const lm::Operation* operation = lm::FindOperation(made.operation);
    if (!operation) {
        reason = std::string("no operation ") + made.operation;
        return false;
    }
    return lm::BindOperation(*operation, made.values, call, reason);
}

bool RunJobOperation(int command, const JobArguments& args, LmImage& image, std::string& error)
{
    lm::OperationCall call;
    std::string reason;
    if (BindJob(command, args, call, reason) && lm::ApplyOperation(call, image, reason)) return true;
    error = JobFailureText(command, reason);
    return false;
}

// ---- The pipeline ------------------------------------------------------------------------------

void CLumoraDoc::StartJob(int command)
{
    if (IsBusy() || !image) return;
    JoinFinishedJob();
    jobCommand = command;
    {
        std::lock_guard lock(m_jobMutex);
        m_operationFinished = false;
        m_jobNumber++;
    }
    {
        std::lock_guard lock(m_displayMutex);
        m_jobActive = true;
        m_jobDisplayImage = image.get();
    }
    m_workerActive.store(true);
    try {
        workerThread = std::thread(&CLumoraDoc::RunJob, this);
    } catch (...) {
        // No thread, no job: the document stays usable and the command reports the failure.
        std::lock_guard lock(m_displayMutex);
        m_jobActive = false;
        m_workerActive.store(false);
        throw;
    }
}

void CLumoraDoc::RunJob()
{
    image->SetProgress(0);
    image->SetEscape(0);
    // A close that came before the reset above must still stop the operation.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_closing.load()) image->SetEscape(1);

    // Nothing may leave a thread (the program would end): memory running out for the snapshot
    // or the operation leaves the image as the operation left it, and the job ends as usual.
    bool snapshot = false;
    try {
        SubmitUndo();
        snapshot = image->IsValid();
    } catch (...) {
    }
    {
        // From here on the worker writes the image: views draw the snapshot just taken.
        std::lock_guard lock(m_displayMutex);
        m_jobDisplayImage = snapshot ? undoRing[undoPos - 1].get() : nullptr;
    }
    try {
        // The previous job's reporter may still be in its closing pause.
        if (progressThread.joinable()) progressThread.join();
        std::lock_guard lock(m_jobMutex);
        progressThread = std::thread(&CLumoraDoc::ReportProgress, this, m_jobNumber);
    } catch (...) {
    }

    StopwatchStart();
    // A failed operation leaves the image as it left it (the snapshot allows undo); its reason
    // waits for OnJobDone, which shows it on the interface thread.
    std::string failure;
    try {
        if (!m_closing.load()) RunJobOperation(jobCommand, jobArgs, *image, failure);
    } catch (...) {
        failure = "out of memory";  // binding allocates; the operation itself reports its own
    }
    StopwatchStop();
    {
        std::lock_guard lock(m_jobMutex);
        image->SetProgress(100);
        m_operationFinished = true;
        m_jobFailure = std::move(failure);
    }
    m_jobWake.notify_all();
    SetModifiedFlag(true);
    {
        std::lock_guard lock(m_displayMutex);
        m_jobActive = false;
        m_jobDisplayImage = nullptr;
    }
    m_workerActive.store(false);
}

void CLumoraDoc::OnJobDone()
{
    UpdateAllViews(HINT_IMAGE_CHANGED);
    UpdateStatusBar();
    std::string failure;
    {
        std::lock_guard lock(m_jobMutex);
        failure.swap(m_jobFailure);
    }
    if (failure.empty()) return;
    m_host.SetStatusText(kPaneMessage, failure);
    m_host.ShowMessage(failure, false);
}

bool CLumoraDoc::OperationOver(uint64_t job) const { return m_operationFinished || job != m_jobNumber; }

long CLumoraDoc::ReadJobProgress(uint64_t job, bool& escape)
{
    std::lock_guard lock(m_jobMutex);
    const bool over = OperationOver(job);
    escape = !over && image->GetEscape() != 0;
    return over ? 100 : image->GetProgress();
}

void CLumoraDoc::ReportProgress(uint64_t job)
{
    try {
        bool escape = false;
        long progress = ReadJobProgress(job, escape);
        while (progress < 100) {
            {
                // Woken early when the operation ends, so the last step does not wait a full period.
                std::unique_lock lock(m_jobMutex);
                m_jobWake.wait_for(lock, kProgressPeriod, [this, job] { return OperationOver(job) || m_closing.load(); });
            }
            if (m_closing.load()) return;
            const long next = ReadJobProgress(job, escape);
            if (escape) break;
            m_host.PostJobMessage(MSG_JOB_PROGRESS, static_cast<int>(progress));
            progress = next;
        }
        m_host.PostJobMessage(MSG_JOB_PROGRESS, 100);
        {
            std::unique_lock lock(m_jobMutex);
            if (m_jobWake.wait_for(lock, kDonePause, [this] { return m_closing.load(); })) return;
        }
        m_host.PostJobMessage(MSG_JOB_DONE, 0);
    } catch (...) {
        // A message that could not be posted is lost; the job itself is over or ends on its own.
    }
}

void CLumoraDoc::JoinFinishedJob()
{
    if (workerThread.joinable()) workerThread.join();
}

void CLumoraDoc::StopJob()
{
    {
        std::lock_guard lock(m_jobMutex);
        m_closing.store(true);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (IsBusy() && image) image->SetEscape(1);
    m_jobWake.notify_all();
    // The worker starts the reporter, so the reporter's handle is settled once the worker ended.
    if (workerThread.joinable()) workerThread.join();
    if (progressThread.joinable()) progressThread.join();
}

DisplayImage CLumoraDoc::AcquireDisplayImage()
{
    std::unique_lock lock(m_displayMutex);
    LmImage* shown = m_jobActive ? m_jobDisplayImage : image.get();
    return DisplayImage(std::move(lock), shown);
}
