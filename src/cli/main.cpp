// lumora-cli: the command-line face of the lmimage library. Dispatches to the commands, prints
// the version and the help text, and turns anything unexpected into exit status 1.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/animate.h"
#include "cli/capture.h"
#include "cli/cli.h"
#include "cli/options.h"
#include "formats/codec_registry.h"
#include "formats/format_table.h"
#include "lmimage.h"
#include "processing/operations.h"

namespace lm::cli {

namespace {

// Printed both by PrintHelp and after every usage error, so it stays a bare synopsis; the details
// live in kCommands.
constexpr const char* kUsage =
    "Usage:\n"
    "  lumora-cli info [--json] [--limit-pixels N] FILE...\n"
    "  lumora-cli convert [--frame N] [--quality Q] [--option FMT=VALUE]... [--op OP]...\n"
    "                     [--background R,G,B] [--auto-orient] [--size W,H]\n"
    "                     [--limit-pixels N] IN OUT\n"
    "  lumora-cli animate [--delay CS] [--loop N] [--option gif=VALUE] IN... OUT.gif\n"
    "  lumora-cli capture [--desktop | --window TITLE] [--delay S] OUT\n"
    "  lumora-cli scan [--device NAME] [--resolution DPI] [--mode color|gray|lineart] OUT\n"
    "  (every command also takes --threads N)\n"
    "  lumora-cli --version\n"
    "  lumora-cli --help\n";

// PrintHelp prints this right after kUsage. The codec option words, the writable extensions and
// the operations follow it, generated from tables at run time.
constexpr const char* kCommands =
    "\n"
    "info      one line per file (format, size, depth, frames, alpha, transparency, resolution);\n"
    "          --json prints one JSON object per line instead. Only the headers are read: no\n"
    "          pixels are decoded.\n"
    "animate   writes the first frame of each IN as the frames of one animated GIF OUT, in order;\n"
    "          images of more than 256 colours are reduced to 256 (octree palette, error\n"
    "          diffusion). --delay CS: hundredths of a second per frame (default 10); --loop N:\n"
    "          times the animation plays, 0 (default) forever. A failure leaves OUT as it was.\n"
    "capture   saves a picture of the screen (X11) in the format of OUT's extension: the whole\n"
    "          desktop (--desktop, the default) or the part of the window --window TITLE that is\n"
    "          on the screen, raised above the others for the picture. TITLE is a window's whole\n"
    "          title, else a part of it (the top-most such window). --delay S waits S seconds\n"
    "          (fractions allowed) before the windows are looked at.\n"
    "scan      scans one page from a scanner (SANE) and saves it as OUT, in the format of its\n"
    "          extension. --device NAME picks the scanner (as scanimage -L lists it; default: the\n"
    "          one last chosen in the program, else the first); --resolution DPI and --mode\n"
    "          color|gray|lineart (24-bit, 8-bit grey, 1-bit) default to the scanner's settings.\n"
    "--threads N   (any command) the threads that operations and codecs use: 0, the default,\n"
    "          one per core, or the number in LUMORA_THREADS. Results are the same whatever it is.\n"
    "convert   loads IN (the format is detected from the content; --frame picks a frame, page\n"
    "          or icon, counted from 0), applies each --op in order and saves OUT in the format\n"
    "          of its extension. A failed save leaves an existing OUT as it was. A JPEG OUT\n"
    "          made from a JPEG IN carries its EXIF block.\n"
    "          When OUT's format cannot hold the image, it is converted, and one line on stderr\n"
    "          (\"IN: alpha flattened on white for JPEG\") says what was lost: colour palettes\n"
    "          become 24-bit for JPEG and JPEG 2000; alpha and transparent colours are flattened\n"
    "          on the background where the format holds neither; true colour is reduced to 256\n"
    "          colours (octree, error diffusion; alpha on/off as the transparent index) for GIF\n"
    "          and to 1 bit (error diffusion) for WBMP; PGX gets grey. TIFF is written lossless\n"
    "          (lzw, g4 for 1 bit) unless --option tif= asks for another compression.\n"
    "          --quality Q   JPEG quality 1..100 (also the JPEG 2000 rate)\n"
    "          --background R,G,B   what alpha is flattened on (0..255 each; default white)\n"
    "          --auto-orient   turns a photo upright by its EXIF orientation tag (as orient:N\n"
    "                        does) and resets the tag to 1 in the EXIF block a JPEG output carries\n"
    "          --size W,H    the size in pixels at which a metafile (WMF, EMF) is drawn; 0 keeps\n"
    "                        the file's own width or height (at most 4000 a side, aspect kept)\n"
    "          --limit-pixels N   (info and convert) refuse to decode a frame of more than N\n"
    "                        pixels; default 268435456 (2^28) or LUMORA_MAX_PIXELS; 0 = no limit\n";


// Lists only codec rows that can save. Each row is its short name padded to six columns, then
// every extension with a leading dot; a row with extensions "a" and "b" ends in " .a .b".
void PrintWritableExtensions()
{
    std::printf("          Extensions of OUT:\n");
    for (const LmCodecRow& row : LmCodecRows()) {
        if (!row.canSave) continue;
        std::string extensions;
        for (std::string_view extension : row.extensions) extensions += " ." + std::string(extension);
        std::printf("            %-6s%s\n", FormatTable::ShortName(static_cast<int>(row.id)).c_str(),
                    extensions.c_str());
    }
}

// Lines of at most width characters, broken after a space or a '|' (choice lists).
std::vector<std::string> WrapText(std::string_view text, std::size_t width)
{
    // Each pass cuts just after the last space or '|' within the first width characters, or at
    // exactly width when there is none. With "alpha beta gamma" and width 10, the last space is at
    // index 5, so "alpha" is emitted and "beta gamma" (10 characters, not more) becomes the last
    // line.
    std::vector<std::string> lines;
    while (text.size() > width) {
        std::size_t cut = text.substr(0, width).find_last_of(" |");
        cut = cut == std::string_view::npos ? width : cut + 1;
        std::string_view line = text.substr(0, cut);
        while (line.ends_with(' ')) line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(cut);
    }
    lines.emplace_back(text);
    return lines;
}

// The first line goes after lead (padded to indent columns), the others under it.
void PrintWrapped(std::string_view lead, std::size_t indent, std::string_view text)
{
    constexpr std::size_t kHelpWidth = 96;
    const std::string padding(indent, ' ');
    std::string first(lead);
    // A lead that reaches the indent column gets a line of its own, without trailing spaces, and
    // the text starts on the next line at the indent. The --option lead in PrintHelp is exactly 31
    // characters against an indent of 31, so it takes this path.
    if (first.size() >= indent) {
        while (first.ends_with(' ')) first.pop_back();
        std::printf("%s\n", first.c_str());
        first = padding;
    }
    // Pads a shorter lead to exactly indent columns, so the first text line lines up with the ones
    // under it.
    first.resize(indent, ' ');
    // The text gets 96 minus indent columns, so no line passes 96 characters unless a single word
    // is longer.
    const std::vector<std::string> lines = WrapText(text, kHelpWidth - indent);
    for (std::size_t i = 0; i < lines.size(); i++)
        std::printf("%s%s\n", i == 0 ? first.c_str() : padding.c_str(), lines[i].c_str());
}

void PrintOperations()
{
    // Summaries start at column 27, and parameter descriptions two columns further in at 29.
    // Operations missing from this build are still listed, marked as such.
    constexpr std::size_t kSummaryColumn = 27;
    std::printf("\nOperations (--op NAME or --op NAME:ARG,ARG,...; an empty optional ARG takes its "
                "default):\n");
    for (const Operation& operation : Operations()) {
        const std::string summary = std::string(operation.summary) +
                                    (IsAvailable(operation) ? "" : " [not available in this build]");
        PrintWrapped("  " + OperationUsage(operation) + " ", kSummaryColumn, summary);
        for (const std::string& line : ParameterDescriptions(operation))
            PrintWrapped("", kSummaryColumn + 2, line);
    }
}

int PrintVersion()
{
    std::printf("lumora-cli %s (%s)\n", LUMORA_VERSION, LmImage::GetVersion());
    return kExitSuccess;
}

// The global options --limit-pixels and --threads are removed from the whole list before the
// command is read. They may therefore stand before or after the command name, and they take effect
// before any command runs.
int Dispatch(std::vector<std::string_view> args)
{
    std::string error;
    // If the pixel limit fails, the thread count is never parsed. Both scans stop at a lone "--".
    if (!TakePixelLimit(args, error) || !TakeThreadCount(args, error)) return UsageError(error);
    if (args.empty()) return UsageError("missing command");
    const std::string_view command = args[0];
    // The subcommands see the arguments without the command name.
    const Arguments rest = Arguments(args).subspan(1);
    if (command == "info") return RunInfo(rest);
    if (command == "convert") return RunConvert(rest);
    if (command == "animate") return RunAnimate(rest);
    if (command == "capture") return RunCapture(rest);
    if (command == "scan") return RunScan(rest);
    // --version and --help accept nothing after them. "--version x" falls through to the
    // unknown-command error naming "--version".
    if (command == "--version" && rest.empty()) return PrintVersion();
    if ((command == "--help" || command == "-h") && rest.empty()) {
        PrintHelp();
        return kExitSuccess;
    }
    return UsageError("unknown command " + QuotedArgument(command));
}

}  // namespace

void PrintHelp()
{
    // Help is printed in a fixed order: synopsis, command notes, codec option words, writable
    // extensions, operations, exit status.
    std::printf("lumora-cli %s: converts and processes image files with the lmimage library.\n\n%s%s",
                LUMORA_VERSION, kUsage, kCommands);
    PrintWrapped("          --option FMT=VALUE   ", 31,
                 "the codec option word of a format (FMT: " + CodecOptionFormats() +
                     "); VALUE is a number or names joined by '+':");
    // Each option-word line from CodecOptionHelp is wrapped at column 12.
    for (const std::string& line : CodecOptionHelp()) PrintWrapped("", 12, line);
    PrintWritableExtensions();
    PrintOperations();
    std::printf("\nExit status: 0 success, 1 failure (\"FILE: reason\" on stderr), 2 usage error.\n"
                "A progress bar is shown on stderr while an operation runs, when stderr is a "
                "terminal.\n");
}

// Flushes stdout first, so lines already written there appear before this stderr line when both go
// to the same terminal.
void ReportFailure(std::string_view subject, std::string_view text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s: %.*s\n", int(subject.size()), subject.data(), int(text.size()),
                 text.data());
}

// Prints the reason, the whole synopsis and a pointer to --help, then returns the usage exit
// status (2 in the help text).
int UsageError(std::string_view text)
{
    std::fprintf(stderr, "lumora-cli: %.*s\n%sTry 'lumora-cli --help' for more.\n", int(text.size()),
                 text.data(), kUsage);
    return kExitUsage;
}

}  // namespace lm::cli

int main(int argc, char** argv)
{
    // Every exception that escapes a command becomes one stderr line and the failure status,
    // instead of terminating the program.
    try {
        // argv[0] is skipped. The views point into argv, which lives as long as the program.
        const std::vector<std::string_view> args(argv + 1, argv + argc);
        return lm::cli::Dispatch(args);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "lumora-cli: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumora-cli: unexpected failure: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "lumora-cli: unexpected failure\n");
    }
    return lm::cli::kExitFailure;
}
