// Command-line parsing of lumora-cli: the arguments of info and convert, and the codec option
// words that --option FMT=VALUE names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "lmtypes.h"
#include "processing/operations.h"

namespace lm::cli {

struct InfoRequest {
    bool json = false;
    std::vector<std::string> files;
};

// One --option: the option word of a format.
struct CodecOptionSetting {
    DWORD format;
    DWORD value;
};

struct ConvertRequest {
    long frame = 0;
    std::optional<BYTE> quality;
    std::vector<CodecOptionSetting> codecOptions;
    // Formats whose --option asked to write the image as it is (gif=truecolor).
    std::vector<DWORD> keptAsIs;
    RGBQUAD background{255, 255, 255, 0};  // --background R,G,B
    bool autoOrient = false;
    std::vector<OperationCall> operations;
    // --size W,H: the size at which a metafile is drawn (0 keeps the file's own side).
    std::optional<std::pair<long, long>> metafileSize;
    std::string input;
    std::string output;
};

// Each returns false with a one-line reason on a usage error.
bool ParseInfoArguments(Arguments args, InfoRequest& request, std::string& error);
bool ParseConvertArguments(Arguments args, ConvertRequest& request, std::string& error);
// Takes every --limit-pixels N (or --limit-pixels=N) out of the arguments of any command and
// sets the library's pixel limit of decoding from it; false with a reason for a bad value.
bool TakePixelLimit(std::vector<std::string_view>& args, std::string& error);
// Takes every --threads N out of the arguments of any command and sets the library's thread
// count from it (0: every core; more than the cores: every core); false with a reason for a bad value.
constexpr long long kMaxThreadOption = 4096;
bool TakeThreadCount(std::vector<std::string_view>& args, std::string& error);
// "tif=lzw", "jpg=optimize+progressive", "png=1".
bool ParseCodecOption(std::string_view text, CodecOptionSetting& setting, std::string& error);
// ParseCodecOption, or the format's keep-as-is name ("gif=truecolor"), which goes to keptAsIs.
bool ParseConvertOption(std::string_view text, ConvertRequest& request, std::string& error);

// The formats --option takes: "bmp gif jpg ...".
std::string CodecOptionFormats();
// Lines for the help text: the option names of each format that has some.
std::vector<std::string> CodecOptionHelp();

}  // namespace lm::cli
