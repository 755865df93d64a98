// lumora-cli convert: load one image (or one frame of it), apply operations in order, bring it to
// what the output's format holds, and save it in the format that the output's extension names.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/convert.h"
#include "cli/format_fit.h"
#include "cli/image_files.h"
#include "cli/options.h"
#include "cli/orientation.h"
#include "cli/progress.h"
#include "formats/format_table.h"
#include "lmimage.h"

namespace lm::cli {

namespace {

bool CheckOperationsAvailable(const ConvertRequest& request, std::string& error)
{
    for (const OperationCall& call : request.operations) {
        if (!IsAvailable(*call.operation)) {
            error = std::string(call.operation->name) + ": not available in this build";
            return false;
        }
    }
    return true;
}

// Quality and option words go in before loading (some steer the decoder) and again after it,
// because a decoder records the file's own settings there (TIFF compression, PNG interlacing).
void ApplyCodecSettings(LmImage& image, const ConvertRequest& request)
{
    if (request.quality) image.SetJpegQuality(*request.quality);
    for (const CodecOptionSetting& setting : request.codecOptions)
        image.SetCodecOption(setting.value, setting.format);
}

std::string FrameOutOfRange(long frame, long frames)
{
    return "frame " + std::to_string(frame) + " is out of range: the file holds " +
           std::to_string(frames) + (frames == 1 ? " image" : " images");
}

// Loads the input and, from a JPEG file, its EXIF block, which the output carries when it is
// JPEG as well.
bool LoadInput(LmImage& image, LmImageJPG& exif, const ConvertRequest& request, std::string& error)
{
    image.SetFrame(request.frame);
    ApplyCodecSettings(image, request);
    if (request.metafileSize) {
        bool isMetafile = false;
        const auto [width, height] = *request.metafileSize;
        if (LoadMetafileAtSize(image, request.input, width, height, isMetafile, error)) return true;
        if (isMetafile) return false;
        // A raster image has no drawing size: it loads as it is.
        std::fprintf(stderr, "%s: not a metafile; --size ignored\n", request.input.c_str());
        error.clear();
    }
    const bool loaded = LoadImageFile(image, request.input, error);
    // Multi-frame decoders refuse a frame they do not have and report the count; single-image
    // decoders ignore the request, so a frame beyond the first is refused here.
    const long frames = std::max(1L, image.GetNumFrames());
    if (request.frame >= frames && (loaded || image.GetNumFrames() > 0)) {
        error = FrameOutOfRange(request.frame, frames);
        return false;
    }
    if (!loaded) return false;
    ApplyCodecSettings(image, request);
    ReadInputExif(image, request.input, exif);
    return !request.autoOrient || TurnUpright(image, exif, error);
}

bool ApplyOperations(LmImage& image, const ConvertRequest& request, std::string& error)
{
    for (const OperationCall& call : request.operations) {
        image.SetProgress(0);
        const ProgressBar bar(image, call.operation->name);
        if (!RunOperation(call, image, error)) return false;
    }
    return true;
}

bool Asked(const std::vector<DWORD>& formats, int format)
{
    return std::ranges::find(formats, static_cast<DWORD>(format)) != formats.end();
}

bool OptionGiven(const ConvertRequest& request, int format)
{
    return std::ranges::any_of(request.codecOptions, [&](const CodecOptionSetting& setting) {
        return setting.format == static_cast<DWORD>(format);
    });
}

// Converts the image to what the output format holds and gives the format's codec the option
// convert uses when none was asked for. note tells what was lost.
bool PrepareForOutput(LmImage& image, const ConvertRequest& request, int format, std::string& note,
                      std::string& error)
{
    const FitSettings settings{request.background, Asked(request.keptAsIs, format)};
    if (!FitToFormat(image, static_cast<DWORD>(format), settings, note, error)) return false;
    if (OptionGiven(request, format)) return true;
    if (const auto name = DefaultOptionName(static_cast<DWORD>(format), image)) {
        CodecOptionSetting setting{};
        if (!ParseCodecOption(FormatTable::ShortName(format) + "=" + std::string(*name), setting, error)) return false;
        image.SetCodecOption(setting.value, setting.format);
    }
    return true;
}

}  // namespace

bool CheckOutputFormat(const std::string& path, int& format, std::string& error)
{
    format = FormatOfPath(path);
    if (format == LMIMAGE_FORMAT_UNKNOWN) {
        error = "unknown file extension " + QuotedArgument(ExtensionOf(path)) +
                "; the output format is chosen by the extension (see lumora-cli --help)";
        return false;
    }
    if (!FormatTable::CanSave(format)) {
        error = FormatTable::Description(format) + " cannot be written";
        return false;
    }
    return true;
}

bool WriteOutput(LmImage& image, const ConvertRequest& request, int format, std::string& note, std::string& error,
                 const LmImageJPG* exif)
{
    return PrepareForOutput(image, request, format, note, error) &&
           SaveImageFile(image, request.output, format, error, exif);
}

int RunConvert(Arguments args)
{
    ConvertRequest request;
    std::string error;
    if (!ParseConvertArguments(args, request, error)) return UsageError(error);

    int outputFormat = LMIMAGE_FORMAT_UNKNOWN;
    if (!CheckOutputFormat(request.output, outputFormat, error)) {
        ReportFailure(request.output, error);
        return kExitFailure;
    }
    if (!CheckOperationsAvailable(request, error)) {
        ReportFailure("lumora-cli", error);
        return kExitFailure;
    }

    LmImage image;
    LmImageJPG exif;
    if (!LoadInput(image, exif, request, error) || !ApplyOperations(image, request, error)) {
        ReportFailure(request.input, error);
        return kExitFailure;
    }
    std::string note;
    if (!WriteOutput(image, request, outputFormat, note, error, &exif)) {
        ReportFailure(request.output, error);
        return kExitFailure;
    }
    // What was lost goes to stderr in the form of the failures: "IN: alpha flattened on white for JPEG".
    if (!note.empty()) ReportFailure(request.input, note);
    return kExitSuccess;
}

}  // namespace lm::cli
