// lumora-cli scan: one page from a scanner through the same TWAIN connection and source manager
// the desktop program uses, without their dialogs, saved as convert saves its result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/twain_connection.h"
#include "acquisition/twain_window.h"
#include "cli/cli.h"
#include "cli/convert.h"
#include "cli/progress.h"
#include "lmimage.h"
#include "processing/operations.h"

namespace lm::cli {

namespace {

// An unset optional leaves that setting of the source as the scanner has it.
struct ScanRequest {
    std::optional<std::string> device;
    std::optional<int> resolution;
    std::optional<TW_INT16> pixelType;
    std::string output;
};

bool ParseScanArguments(Arguments args, ScanRequest& request, std::string& error)
{
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string_view arg = args[i];
        // Anything other than the three value-taking options is either an unknown option (leading
        // "--") or the OUT file.
        if (arg != "--device" && arg != "--resolution" && arg != "--mode") {
            if (arg.starts_with("--")) {
                error = "unknown option " + QuotedArgument(arg);
                return false;
            }
            files.emplace_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) {
            error = std::string(arg) + " needs a value";
            return false;
        }
        // The value is consumed here, so the loop skips it on the next pass.
        const std::string value(args[++i]);
        if (arg == "--device") {
            request.device = value;
        } else if (arg == "--resolution") {
            char* end = nullptr;
            const long dpi = std::strtol(value.c_str(), &end, 10);
            // strtol stops at the first non-digit, so "300dpi" leaves end on 'd' and is rejected;
            // 32767 is the largest whole part a TW_FIX32 holds.
            if (value.empty() || *end != '\0' || dpi < 1 || dpi > 32767) {
                error = "--resolution needs dots per inch from 1 to 32767, not " + QuotedArgument(value);
                return false;
            }
            request.resolution = static_cast<int>(dpi);
        } else if (value == "color" || value == "gray" || value == "lineart") {
            request.pixelType = value == "color" ? TWPT_RGB : value == "gray" ? TWPT_GRAY : TWPT_BW;
        } else {
            error = "--mode needs color, gray or lineart, not " + QuotedArgument(value);
            return false;
        }
    }
    // Zero files or two files are both usage errors.
    if (files.size() != 1) {
        error = "scan needs one OUT file";
        return false;
    }
    request.output = files.front();
    return true;
}

// The connection of the command line: it keeps the first image the source sends.
class CliScanner final : public TwainConnection {
public:
    // Disconnecting when the object is destroyed releases the manager even on early returns from
    // RunScan.
    ~CliScanner() override { DisconnectManager(); }

    std::unique_ptr<LmImage> image;
    std::string imageError;

protected:
    void DeliverImage(HANDLE dib, const TW_IMAGEINFO&) override
    {
        // Once an image is held, later deliveries are ignored; a failed conversion leaves image
        // empty, so a later page can still be kept.
        if (image) return;
        auto delivered = std::make_unique<LmImage>();
        if (delivered->CreateFromHANDLE(dib))
            image = std::move(delivered);
        else
            imageError = delivered->GetLastError();
    }
};

// The source named name (its first characters, as the identity holds them), or false.
bool FindSource(CliScanner& scanner, const std::string& name, TW_IDENTITY& found, std::string& error)
{
    std::string names;
    TW_IDENTITY identity{};
    // Sources are listed with MSG_GETFIRST, then MSG_GETNEXT, until the manager returns false.
    for (TW_UINT16 message = MSG_GETFIRST;
         scanner.CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, message, &identity); message = MSG_GETNEXT) {
        // Only as many characters of name as ProductName can hold are compared, so a longer name
        // matches a source by its leading part.
        if (name.compare(0, sizeof(TW_STR32) - 1, identity.ProductName) == 0) {
            found = identity;
            return true;
        }
        // The names seen are gathered only for the error message.
        names += std::string(names.empty() ? "" : ", ") + identity.ProductName;
    }
    error = "no scanner named " + QuotedArgument(name) + (names.empty() ? "; no scanner was found" : "; found: " + names);
    return false;
}

bool ChooseAndOpen(CliScanner& scanner, const ScanRequest& request, std::string& error)
{
    TW_IDENTITY identity{};
    // A named device is searched for; without one the manager's default source is opened.
    if (request.device) {
        if (!FindSource(scanner, *request.device, identity, error)) return false;
    } else if (!scanner.CallManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity)) {
        error = TwainConditionText(scanner.ConditionCode());
        return false;
    }
    if (!scanner.OpenDataSource(&identity)) {
        error = std::string("cannot open the scanner ") + identity.ProductName + ": " +
                TwainConditionText(scanner.ConditionCode());
        return false;
    }
    return true;
}

bool ApplySettings(CliScanner& scanner, const ScanRequest& request, std::string& error)
{
    if (request.resolution) {
        TW_FIX32 fix = TwainFix32(*request.resolution);
        TW_UINT32 item = 0;
        // The TW_FIX32 is copied byte for byte into the 32-bit item SetCapability takes, and the
        // same item sets both axes.
        std::memcpy(&item, &fix, sizeof(fix));
        if (!scanner.SetCapability(ICAP_XRESOLUTION, TWTY_FIX32, item) ||
            !scanner.SetCapability(ICAP_YRESOLUTION, TWTY_FIX32, item)) {
            error = "the scanner does not offer " + std::to_string(*request.resolution) + " dpi";
            return false;
        }
    }
    if (request.pixelType &&
        !scanner.SetCapability(ICAP_PIXELTYPE, TWTY_UINT16, static_cast<TW_UINT16>(*request.pixelType))) {
        error = "the scanner does not offer this mode";
        return false;
    }
    return true;
}

// Feeds the source its events until it has closed; a source with nothing to say ends it.
void RunAcquisition(CliScanner& scanner)
{
    // When the handler reports nothing to do, closing the source ends the loop.
    while (scanner.SourceEnabled())
        if (!scanner.HandleWindowMessage(nullptr)) scanner.CloseDataSource();
}

bool ReportScanProgress(void* context, int percent)
{
    // The percentage goes into the image that the ProgressBar polls; returning true lets the scan
    // go on.
    static_cast<LmImage*>(context)->SetProgress(percent);
    return true;
}

}  // namespace

int RunScan(Arguments args)
{
    ScanRequest request;
    std::string error;
    if (!ParseScanArguments(args, request, error)) return UsageError(error);
    // The output format is checked before the scanner is touched, so a bad OUT name fails without
    // any scanning.
    int format = LMIMAGE_FORMAT_UNKNOWN;
    if (!CheckOutputFormat(request.output, format, error)) {
        ReportFailure(request.output, error);
        return kExitFailure;
    }

    LmImage progress;  // carries the scan's percentage to the progress bar
    TwainWindow window;
    window.context = &progress;
    window.progress = ReportScanProgress;
    CliScanner scanner;
    if (!scanner.ConnectManager(&window)) {
        ReportFailure("scan", "cannot load the scanner support (" + TwainManagerPath() + ")");
        return kExitFailure;
    }
    if (!ChooseAndOpen(scanner, request, error) || !ApplySettings(scanner, request, error)) {
        ReportFailure("scan", error);
        return kExitFailure;
    }
    {
        // The inner block destroys the bar, clearing its line, before any failure is printed.
        ProgressBar bar(progress, "scan");
        if (scanner.StartAcquisition(1)) RunAcquisition(scanner);
    }
    if (!scanner.image) {
        // A failed conversion of the delivered DIB is reported in preference to the TWAIN
        // condition code.
        ReportFailure("scan", scanner.imageError.empty() ? TwainConditionText(scanner.ConditionCode())
                                                          : scanner.imageError);
        return kExitFailure;
    }
    // A default ConvertRequest carrying only the output path writes the scan as convert would with
    // no options.
    ConvertRequest output;
    output.output = request.output;
    std::string note;
    if (!WriteOutput(*scanner.image, output, format, note, error)) {
        ReportFailure(request.output, error);
        return kExitFailure;
    }
    // The note is printed as a message, but the scan still counts as a success.
    if (!note.empty()) ReportFailure("scan", note);
    return kExitSuccess;
}

}  // namespace lm::cli
