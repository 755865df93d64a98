// Command-line parsing of lumora-cli. Options may come before, between or after the file names;
// "--" ends the options. Numbers are parsed strictly: no sign where none is allowed, no
// trailing characters, no values out of range.
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "cli/format_fit.h"
#include "formats/codec_registry.h"
#include "formats/format_table.h"
#include "lmimage.h"

namespace lm::cli {

namespace {

// The option names of a format, from its codec row; null when it has none.
const LmCodecOptionNames* NamesOf(DWORD format)
{
    // Null both for a format with no codec row and for a row with an empty name list.
    // ParseOptionNames reads null as "numbers only".
    const LmCodecRow* row = LmCodecFor(format);
    return row && !row->options.names.empty() ? &row->options : nullptr;
}

// The FMT that names a format in --option and the help text: the short name of its file
// dialog filter ("jpg", "tif", "jp2"), which is one of its extensions.
std::string OptionKey(const LmCodecRow& row) { return AsciiLower(FormatTable::ShortName(static_cast<int>(row.id))); }

// A decimal number in [minimum, maximum], nothing else.
bool ParseWholeNumber(std::string_view text, long long minimum, long long maximum, long long& value)
{
    // from_chars takes no '+' and no spaces. The explicit '-' test also refuses "-0", which would
    // otherwise parse to 0 and pass a range starting at 0. An overflowing value fails through ec,
    // and trailing characters such as "12a" fail the ptr test.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The emptiness test comes first so that text[0] is never read on an empty view.
    return !text.empty() && text[0] != '-' && result.ec == std::errc() &&
           result.ptr == text.data() + text.size() && value >= minimum && value <= maximum;
}

// A whole option word: decimal, or hexadecimal after "0x".
bool ParseOptionWord(std::string_view text, DWORD& value)
{
    int base = 10;
    // The prefix is taken only when a digit position follows. A bare "0x" stays decimal and fails
    // on the 'x'. "0x1F" gives 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // Any sign is refused, also after the prefix, as in "0x-1". A value too large for DWORD fails
    // through ec.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::optional<DWORD> ValueOfName(const LmCodecOptionNames& names, std::string_view name)
{
    // Exact, case-sensitive comparison; the first matching entry wins.
    for (const LmCodecOptionName& entry : names.names)
        if (entry.name == name) return entry.value;
    return std::nullopt;
}

// The names in table order, separated by spaces, for error messages and the help lines.
std::string NameList(const LmCodecOptionNames& names)
{
    std::string list;
    for (const LmCodecOptionName& entry : names.names) {
        if (!list.empty()) list += ' ';
        list += entry.name;
    }
    return list;
}

bool ParseOptionNames(const LmCodecOptionNames* names, std::string_view format, std::string_view text,
                      DWORD& value, std::string& error)
{
    if (!names) {
        error = "--option " + std::string(format) + " takes a number, not " + QuotedArgument(text);
        return false;
    }
    // Reset because a failed ParseOptionWord may already have stored a partial number: "12abc"
    // leaves 12. The named values are ORed onto this.
    value = 0;
    std::size_t joins = 0;
    // joins counts the '+' separators. With names a=1 and b=4, "a+b" gives 5 with joins 1.
    for (std::string_view rest = text;; joins++) {
        const std::size_t plus = rest.find('+');
        const std::string_view name = rest.substr(0, plus);
        const std::optional<DWORD> named = ValueOfName(*names, name);
        if (!named) {
            error = "--option " + std::string(format) + ": unknown value " + QuotedArgument(name) +
                    "; expected a number or " + NameList(*names);
            return false;
        }
        value |= *named;
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    // Checked only after every name was looked up, so an unknown name is reported before a
    // combination the format does not accept.
    if (joins > 0 && !names->combinable) {
        error = "--option " + std::string(format) + " takes one of " + NameList(*names) +
                ", not several";
        return false;
    }
    return true;
}

// "R,G,B", each 0..255.
bool ParseColour(std::string_view text, RGBQUAD& colour)
{
    BYTE channels[3] = {};
    for (int i = 0; i < 3; i++) {
        const std::size_t comma = text.find(',');
        // The first two parts must end in a comma and the third must have none. "1,2" fails at the
        // third part, and "1,2,3,4" fails because a comma follows the third.
        if ((i < 2) == (comma == std::string_view::npos)) return false;
        long long value = 0;
        // For the third part, substr(0, npos) takes the rest of the text.
        if (!ParseWholeNumber(text.substr(0, comma), 0, 255, value)) return false;
        channels[i] = static_cast<BYTE>(value);
        if (i < 2) text.remove_prefix(comma + 1);
    }
    // RGBQUAD holds blue, green, red, reserved in that order, so "255,0,0" sets red to 255.
    colour = {channels[2], channels[1], channels[0], 0};
    return true;
}

// "W,H": the size of a metafile's raster; 0 keeps the file's own width or height.
bool ParseMetafileSize(std::string_view text, std::optional<std::pair<long, long>>& size)
{
    // Each side may be at most 1000000. "800,0" gives (800, 0), while "0,0" is refused because it
    // would set neither side.
    constexpr long long kLargest = 1000000;
    const std::size_t comma = text.find(',');
    long long width = 0;
    long long height = 0;
    if (comma == std::string_view::npos || !ParseWholeNumber(text.substr(0, comma), 0, kLargest, width) ||
        !ParseWholeNumber(text.substr(comma + 1), 0, kLargest, height) || (width == 0 && height == 0)) {
        return false;
    }
    size = std::pair<long, long>(static_cast<long>(width), static_cast<long>(height));
    return true;
}

// A lone "-" has size 1, so it counts as a file name, not an option.
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// "--name=value" gives the value; "--name" none (it may follow as the next argument).
std::pair<std::string_view, std::optional<std::string_view>> SplitOption(std::string_view arg)
{
    // Splits at the first '=', so the value may itself contain '=': "--option=jpg=90" gives name
    // "--option" and value "jpg=90".
    const std::size_t equals = arg.find('=');
    if (equals == std::string_view::npos) return {arg, std::nullopt};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// Walks the arguments: file names go to positional, each option to handle(name, value).
// Options listed in withValue take a value, inline or from the next argument; the others none.
template <class Handler>
bool ScanArguments(Arguments args, std::span<const std::string_view> withValue,
                   std::span<const std::string_view> withoutValue,
                   std::vector<std::string>& positional, std::string& error, Handler&& handle)
{
    // After "--" every argument is positional, even one starting with '-'; the "--" itself is not
    // kept.
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string_view arg = args[i];
        if (optionsEnded || !IsOption(arg)) {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const auto [name, inlineValue] = SplitOption(arg);
        // A name found in withValue takes a value even if it is also listed in withoutValue.
        const bool takesValue = std::ranges::find(withValue, name) != withValue.end();
        if (!takesValue && std::ranges::find(withoutValue, name) == withoutValue.end()) {
            error = "unknown option " + QuotedArgument(name);
            return false;
        }
        // Refuses a flag written with a value, such as "--json=1".
        if (!takesValue && inlineValue) {
            error = "option " + std::string(name) + " takes no value";
            return false;
        }
        std::string_view value;
        if (takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value even when it starts with '-'. "--frame
                // -1" hands "-1" to the handler, which then refuses it.
                value = args[++i];
            } else {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
        }
        // The handler sets error itself when it refuses a value, and the scan stops there.
        if (!handle(name, value)) return false;
    }
    return true;
}

}  // namespace

bool ParseInfoArguments(Arguments args, InfoRequest& request, std::string& error)
{
    constexpr std::string_view kFlags[] = {"--json"};
    const bool scanned = ScanArguments(args, {}, kFlags, request.files, error,
                                       [&](std::string_view, std::string_view) {
                                           request.json = true;
                                           return true;
                                       });
    if (!scanned) return false;
    if (request.files.empty()) {
        error = "info needs at least one FILE";
        return false;
    }
    return true;
}

bool ParseConvertArguments(Arguments args, ConvertRequest& request, std::string& error)
{
    // A later --frame, --quality, --background or --size overwrites an earlier one, while --option
    // and --op accumulate in command-line order.
    constexpr std::string_view kWithValue[] = {"--frame", "--quality", "--option", "--op", "--background", "--size"};
    constexpr std::string_view kFlags[] = {"--auto-orient"};
    std::vector<std::string> files;
    const auto handle = [&](std::string_view name, std::string_view value) {
        long long number = 0;
        if (name == "--auto-orient") {
            request.autoOrient = true;
        } else if (name == "--background") {
            if (!ParseColour(value, request.background)) {
                error = "--background needs R,G,B with each from 0 to 255, not " + QuotedArgument(value);
                return false;
            }
        } else if (name == "--frame") {
            // 2147483647 fits a long on every platform, so the cast below cannot overflow.
            if (!ParseWholeNumber(value, 0, 2147483647, number)) {
                error = "--frame needs a frame number from 0, not " + QuotedArgument(value);
                return false;
            }
            request.frame = static_cast<long>(number);
        } else if (name == "--quality") {
            if (!ParseWholeNumber(value, 1, 100, number)) {
                error = "--quality needs a number from 1 to 100, not " + QuotedArgument(value);
                return false;
            }
            request.quality = static_cast<BYTE>(number);
        } else if (name == "--size") {
            if (!ParseMetafileSize(value, request.metafileSize)) {
                error = "--size needs W,H with numbers from 0 to 1000000, not both 0, not " + QuotedArgument(value);
                return false;
            }
        } else if (name == "--option") {
            if (!ParseConvertOption(value, request, error)) return false;
        } else {
            // Only --op reaches this branch, since every other name in the two lists is handled
            // above.
            OperationCall call;
            if (!ParseOperation(value, call, error)) return false;
            request.operations.push_back(std::move(call));
        }
        return true;
    };
    if (!ScanArguments(args, kWithValue, kFlags, files, error, handle)) return false;
    // Exactly two positionals are required, and the message says whether there were too few or too
    // many.
    if (files.size() != 2) {
        error = files.size() < 2 ? "convert needs IN and OUT" : "convert takes exactly IN and OUT";
        return false;
    }
    request.input = files[0];
    request.output = files[1];
    return true;
}

std::string CodecOptionFormats()
{
    // Only rows that can save are listed, because ParseCodecOption refuses the others.
    std::string list;
    for (const LmCodecRow& row : LmCodecRows()) {
        if (!row.canSave) continue;
        if (!list.empty()) list += ' ';
        list += OptionKey(row);
    }
    return list;
}

namespace {

// Takes every `name` N (or `name`=N) out of the arguments, up to a lone "--", and hands each N
// to apply; false with a reason naming `wanted` for a missing value or one outside the range.
template <class Apply>
bool TakeNumberOption(std::vector<std::string_view>& args, std::string_view name, long long maximum,
                      std::string_view wanted, std::string& error, Apply apply)
{
    std::size_t i = 0;
    // i advances only past arguments that do not match. After an erase, the next argument slides
    // into position i, so "--threads 2 --threads 4" applies 2 and then 4, and the last one wins.
    // The lone "--" is left in place for ScanArguments.
    while (i < args.size() && args[i] != "--") {
        const auto [option, inlineValue] = SplitOption(args[i]);
        if (option != name) {
            i++;
            continue;
        }
        // A separate value is whatever argument follows, even a command name: "--threads info"
        // fails because "info" is no number.
        if (!inlineValue && i + 1 == args.size()) {
            error = "option " + std::string(name) + " needs a value";
            return false;
        }
        const std::string_view value = inlineValue ? *inlineValue : args[i + 1];
        long long number = 0;
        if (!ParseWholeNumber(value, 0, maximum, number)) {
            error = std::string(name) + " needs " + std::string(wanted) + ", not " + QuotedArgument(value);
            return false;
        }
        apply(number);
        const auto first = args.begin() + static_cast<std::ptrdiff_t>(i);
        // An inline "name=N" removes one argument, and "name N" removes two.
        args.erase(first, first + (inlineValue ? 1 : 2));
    }
    return true;
}

}  // namespace

bool TakePixelLimit(std::vector<std::string_view>& args, std::string& error)
{
    // The range goes up to INT64_MAX, so the cast to uint64_t never sees a negative value; 0 is
    // passed on as it is.
    return TakeNumberOption(args, "--limit-pixels", INT64_MAX, "a number of pixels from 0 (no limit)", error,
                            [](long long pixels) { LmImage::SetMaxDecodePixels(static_cast<uint64_t>(pixels)); });
}

bool TakeThreadCount(std::vector<std::string_view>& args, std::string& error)
{
    return TakeNumberOption(args, "--threads", kMaxThreadOption, "a number of threads from 0 (every core)", error,
                            [](long long threads) { lm::SetThreadCount(static_cast<unsigned>(threads)); });
}

bool ParseCodecOption(std::string_view text, CodecOptionSetting& setting, std::string& error)
{
    const std::size_t equals = text.find('=');
    // FMT is lowercased, so "JPG=90" works. Without '=', substr(0, npos) makes the whole text FMT,
    // and the '=' check below then refuses it.
    const std::string format = AsciiLower(text.substr(0, equals));
    const LmCodecRow* row = LmCodecFor(static_cast<DWORD>(FormatFromExtension(format)));
    if (equals == std::string_view::npos || !row || !row->canSave) {
        error = "--option needs FMT=VALUE with FMT one of " + CodecOptionFormats() + ", not " +
                QuotedArgument(text);
        return false;
    }
    const std::string_view value = text.substr(equals + 1);
    setting.format = row->id;
    // A number is tried first, so "jpg=0x10" stores 16. Only text that is no number is looked up
    // as names joined by '+'.
    if (ParseOptionWord(value, setting.value)) return true;
    return ParseOptionNames(NamesOf(setting.format), format, value, setting.value, error);
}

bool ParseConvertOption(std::string_view text, ConvertRequest& request, std::string& error)
{
    const std::size_t equals = text.find('=');
    // A format's keep-as-is word (compared case-sensitively) is recorded in keptAsIs instead of
    // becoming a codec option. Any other value goes through ParseCodecOption.
    if (equals != std::string_view::npos) {
        const auto format = static_cast<DWORD>(FormatFromExtension(AsciiLower(text.substr(0, equals))));
        const std::string_view keep = KeepAsIsName(format);
        if (!keep.empty() && text.substr(equals + 1) == keep) {
            request.keptAsIs.push_back(format);
            return true;
        }
    }
    CodecOptionSetting setting{};
    if (!ParseCodecOption(text, setting, error)) return false;
    request.codecOptions.push_back(setting);
    return true;
}

std::vector<std::string> CodecOptionHelp()
{
    std::vector<std::string> lines;
    for (const LmCodecRow& row : LmCodecRows()) {
        const LmCodecOptionNames* names = NamesOf(row.id);
        // Only rows with option names get a line, whether or not they can save. A line reads "key:
        // names", then the keep-as-is word if there is one, then a note in parentheses.
        if (!names) continue;
        std::string line = OptionKey(row) + ": " + NameList(*names);
        if (const std::string_view keep = KeepAsIsName(row.id); !keep.empty()) {
            line += ' ';
            line += keep;
        }
        // What convert does with the word takes the place of the codec's own note.
        const std::string_view conversion = ConversionHelp(row.id);
        const std::string_view note = conversion.empty() ? std::string_view(names->note) : conversion;
        if (!note.empty()) line += " (" + std::string(note) + ")";
        lines.push_back(line);
    }
    return lines;
}

}  // namespace lm::cli
