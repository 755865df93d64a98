// lumora-cli animate: loads each input (its first frame), reduces images of more than 8 bits to
// 256 colours (octree palette, error diffusion) since a GIF frame holds a palette, and writes
// them as the frames of one GIF with the delay and loop count asked for. The file is written
// beside OUT first and renamed over it, so a failure leaves an existing OUT as it was.
#include "cli/animate.h"

#include <cstdio>
#include <memory>

#include "cli/image_files.h"
#include "cli/options.h"
#include "formats/gif.h"
#include "lmimage.h"
#include "processing/quantizer.h"

namespace lm::cli {

namespace {

// A whole number from min to max, or false.
bool ParseNumber(std::string_view text, long min, long max, long& value)
{
    // The view is copied into a std::string so strtol gets a terminated string. Empty text,
    // leftover characters ("12x" stops at the x) or a number outside min..max give false and leave
    // value as it was. An overflowing number comes back from strtol as LONG_MAX, which fails the
    // max check.
    const std::string s(text);
    char* end = nullptr;
    const long number = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || number < min || number > max) return false;
    value = number;
    return true;
}

// Images of 8 bits or fewer pass through unchanged. Deeper ones are quantized by the octree into
// up to 256 colours, whose table is copied into palette before the image drops to 8 bits with it.
// False if either step fails.
bool ReduceToPalette(LmImage& image)
{
    if (image.GetBpp() <= 8) return true;
    OctreeQuantizer quantizer(256, 8);
    RGBQUAD palette[256] = {};
    if (!quantizer.ProcessImage(image.GetDIB())) return false;
    quantizer.SetColorTable(palette);
    return image.DecreaseBpp(8, true, palette);
}

// Writes the whole buffer to path plus a suffix, then renames that file over path. An open failure
// names the temporary file; any later failure removes it and names path.
bool WriteFile(const std::string& path, LmMemFile& data, std::string& error)
{
    const std::string temporary = path + ".lumora-tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = "cannot write " + temporary;
        return false;
    }
    const size_t size = static_cast<size_t>(data.Size());
    const bool written = std::fwrite(data.GetBuffer(false), 1, size, f) == size;
    // fclose comes first in the chain, so the file is closed even after a short write, and rename
    // runs only once both the write and the close succeeded.
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

// Options may stand anywhere among the file names, and a repeated option keeps its last value.
// Every other argument is a file: the last is OUT, the rest are the inputs in order. For example,
// "a.png --delay 5 b.png out.gif" gives inputs a.png and b.png, a delay of 5 and out.gif.
bool ParseAnimateArguments(Arguments args, AnimateRequest& request, std::string& error)
{
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string_view arg = args[i];
        if (arg == "--delay" || arg == "--loop" || arg == "--option") {
            if (i + 1 >= args.size()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            // The ++i consumes the value so it is not read again as a file; a value that begins
            // with "--" is still taken as the value.
            const std::string_view value = args[++i];
            if (arg == "--delay" && !ParseNumber(value, 0, 65535, request.delay)) {
                error = "--delay needs hundredths of a second from 0 to 65535, not " + QuotedArgument(value);
                return false;
            }
            if (arg == "--loop" && !ParseNumber(value, 0, 65535, request.loops)) {
                error = "--loop needs a count from 0 (forever) to 65535, not " + QuotedArgument(value);
                return false;
            }
            if (arg == "--option") {
                CodecOptionSetting setting{};
                if (!ParseCodecOption(value, setting, error)) return false;
                if (setting.format != LMIMAGE_FORMAT_GIF) {
                    error = "animate takes only gif options, not " + QuotedArgument(value);
                    return false;
                }
                // Only the option's value is kept, since its format has just been checked to be
                // GIF.
                request.compression = setting.value;
            }
            continue;
        }
        if (arg.starts_with("--")) {
            error = "unknown option " + QuotedArgument(arg);
            return false;
        }
        files.emplace_back(arg);
    }
    // Two files are the least, so "x.png out.gif" makes a one-frame GIF.
    if (files.size() < 2) {
        error = "animate needs at least one IN and the OUT file";
        return false;
    }
    request.output = files.back();
    files.pop_back();
    request.inputs = std::move(files);
    return true;
}

int RunAnimate(Arguments args)
{
    AnimateRequest request;
    std::string error;
    if (!ParseAnimateArguments(args, request, error)) return UsageError(error);

    // frames owns the images for the whole run, and list holds the same images as raw pointers in
    // input order, the form Encode takes.
    std::vector<std::unique_ptr<LmImage>> frames;
    std::vector<LmImage*> list;
    for (const std::string& input : request.inputs) {
        auto image = std::make_unique<LmImage>();
        if (!LoadImageFile(*image, input, error)) {
            ReportFailure(input, error);
            return kExitFailure;
        }
        if (!ReduceToPalette(*image)) {
            ReportFailure(input, "cannot reduce the image to 256 colours");
            return kExitFailure;
        }
        // Every frame gets the same delay, a zero offset and the same codec option word.
        image->SetFrameDelay(static_cast<DWORD>(request.delay));
        image->SetOffset(0, 0);
        image->SetCodecOption(static_cast<DWORD>(request.compression), LMIMAGE_FORMAT_GIF);
        list.push_back(image.get());
        frames.push_back(std::move(image));
    }

    auto gif = std::make_unique<LmImageGIF>();
    gif->SetLoops(static_cast<int>(request.loops));
    LmMemFile data;
    // The GIF is built in memory first, so OUT is touched only once the whole animation has
    // encoded.
    if (!data.Open() || !gif->Encode(&data, list.data(), static_cast<int>(list.size()), true)) {
        ReportFailure(request.output, gif->GetLastError());
        return kExitFailure;
    }
    if (!WriteFile(request.output, data, error)) {
        ReportFailure(request.output, error);
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace lm::cli
