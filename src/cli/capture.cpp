// lumora-cli capture: looks the window up among those the program's capture dialog lists (by
// its whole title, else the top-most whose title contains the text), captures it as the
// program does and writes it through convert's output path.
#include "cli/capture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "acquisition/capture.h"
#include "acquisition/capture_x11.h"
#include "cli/convert.h"
#include "cli/options.h"

namespace lm::cli {

namespace {

// The upper bound in seconds that the usage message also states.
constexpr double kMaxDelaySeconds = 3600;

// strtod accepts fractions such as "0.5". Empty text, trailing characters, negatives and values
// above the bound fail, and so does "nan", because every comparison with NaN is false.
bool ParseDelay(std::string_view text, double& seconds)
{
    const std::string s(text);
    char* end = nullptr;
    seconds = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0' && seconds >= 0 && seconds <= kMaxDelaySeconds;
}

// The chosen window: the desktop without a title, else the listed window of that title, or the
// top-most one whose title holds it. False with the reason when none does.
bool FindWindow(capture::WindowSource& source, const std::optional<std::string>& title, capture::WindowId& window,
                std::string& error)
{
    if (!title) {
        window = source.Desktop();
        return true;
    }
    // Two passes over the listed windows: first the whole title, then any title that contains the
    // text. Within each pass the first window in list order wins. With "Editor - notes" listed
    // before "Editor", the text "Editor" picks the second window, because the exact match is tried
    // first.
    const std::vector<capture::CaptureWindow> listed = capture::CollectWindows(source.TopLevelWindows());
    for (const bool whole : {true, false}) {
        for (const capture::CaptureWindow& candidate : listed) {
            if (whole ? candidate.title == *title : candidate.title.find(*title) != std::string::npos) {
                window = candidate.id;
                return true;
            }
        }
    }
    // The message gives the number of windows searched, to show that the list was not empty.
    error = "no window titled " + QuotedArgument(*title) + " among the " + std::to_string(listed.size()) +
            " windows that can be captured";
    return false;
}

}  // namespace

bool ParseCaptureArguments(Arguments args, CaptureRequest& request, std::string& error)
{
    // With no title the desktop is captured anyway, so --desktop is kept only to reject it
    // together with --window.
    bool desktop = false;
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string_view arg = args[i];
        if (arg == "--desktop") {
            desktop = true;
            continue;
        }
        if (arg == "--window" || arg == "--delay") {
            if (i + 1 >= args.size()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            const std::string_view value = args[++i];
            if (arg == "--window") request.windowTitle = std::string(value);
            if (arg == "--delay" && !ParseDelay(value, request.delaySeconds)) {
                error = "--delay needs seconds from 0 to 3600, not " + QuotedArgument(value);
                return false;
            }
            continue;
        }
        if (arg.starts_with("--")) {
            error = "unknown option " + QuotedArgument(arg);
            return false;
        }
        // Only one argument that is not an option is allowed, and it becomes OUT.
        if (!request.output.empty()) {
            error = "capture writes one file; " + QuotedArgument(arg) + " is one too many";
            return false;
        }
        request.output = std::string(arg);
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (desktop && request.windowTitle) {
        error = "--desktop and --window exclude each other";
        return false;
    }
    if (request.output.empty()) {
        error = "capture needs the OUT file";
        return false;
    }
    return true;
}

int RunCapture(Arguments args)
{
    CaptureRequest request;
    std::string error;
    if (!ParseCaptureArguments(args, request, error)) return UsageError(error);
    // The format comes from the OUT name before the display is opened or the delay waited out, so
    // a bad name fails at once.
    int format = 0;
    if (!CheckOutputFormat(request.output, format, error)) {
        ReportFailure(request.output, error);
        return kExitFailure;
    }
    const std::unique_ptr<capture::WindowSource> source = capture::OpenX11WindowSource(error);
    if (!source) {
        ReportFailure("capture", error);
        return kExitFailure;
    }
    // A fractional delay is honoured, and zero returns at once. The window is looked up only after
    // the wait, so a window opened during it can be found.
    std::this_thread::sleep_for(std::chrono::duration<double>(request.delaySeconds));

    capture::WindowId window = 0;
    if (!FindWindow(*source, request.windowTitle, window, error)) {
        ReportFailure("capture", error);
        return kExitFailure;
    }
    LmImage image;
    switch (capture::CaptureWindowImage(*source, window, image, error)) {
    case capture::CaptureOutcome::Captured: break;
    case capture::CaptureOutcome::OffScreen:
        // Without --window the message names "Desktop".
        ReportFailure("capture", "the window " + QuotedArgument(request.windowTitle.value_or("Desktop")) + " is not on the screen");
        return kExitFailure;
    case capture::CaptureOutcome::Failed: ReportFailure("capture", error); return kExitFailure;
    }

    // Only the output path is set, and the other conversion settings keep their defaults.
    ConvertRequest output;
    output.output = request.output;
    std::string note;
    if (!WriteOutput(image, output, format, note, error)) {
        ReportFailure(request.output, error);
        return kExitFailure;
    }
    // A note from the writer is printed like a failure, but the run still exits with success.
    if (!note.empty()) ReportFailure("capture", note);
    return kExitSuccess;
}

}  // namespace lm::cli
