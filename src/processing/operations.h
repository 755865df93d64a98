// The operation table: the one list of image operations behind lumora-cli's --op NAME:ARGS and
// the desktop program's image commands. Each entry names an operation, describes and validates
// its arguments (ranges, choices, defaults) and runs the library operation on an LmImage, so
// both front ends parse and run an operation the same way.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LmImage;
struct RGBQUAD;

namespace lm {

// A named value of a Choice parameter ("bicubic" -> 4).
struct OperationChoice {
    const char* name;
    int value;
};

struct OperationParameter {
    enum class Kind { Integer, Real, Choice };

    const char* name;  // as shown in the usage text: "DEG", "METHOD"
    Kind kind;
    double minimum;  // Integer and Real: the accepted range, both ends included
    double maximum;
    std::span<const OperationChoice> choices;  // Choice: the accepted names
    bool optional;
    double defaultValue;  // used when an optional argument is left out or empty
};

// The validated arguments of one operation, one value per parameter (defaults filled in).
class OperationArguments {
public:
    OperationArguments() = default;
    explicit OperationArguments(std::vector<double> values) : m_values(std::move(values)) {}

    long Integer(std::size_t i) const { return static_cast<long>(m_values.at(i)); }
    float Real(std::size_t i) const { return static_cast<float>(m_values.at(i)); }
    int Choice(std::size_t i) const { return static_cast<int>(m_values.at(i)); }
    std::size_t Count() const { return m_values.size(); }

private:
    std::vector<double> m_values;
};

// Runs the library operation. On failure returns false; error may be left empty, and the
// caller then reports the image's last-error text.
using OperationFunction = bool (*)(LmImage& image, const OperationArguments& args,
                                   std::string& error);

struct Operation {
    const char* name;
    std::span<const OperationParameter> parameters;
    const char* summary;  // one line for the help text
    OperationFunction run;  // null while the library operation is not part of this build
};

// An operation with its arguments, ready to run.
struct OperationCall {
    const Operation* operation = nullptr;
    OperationArguments arguments;
};

// Builds an optimised palette of at most maxColors entries, colorBits deep, for the image and
// returns the number of entries written (0 on failure). The bpp operation's optimised palette
// comes from the application's octree quantizer, which lives above the library, so each front
// end registers it once at start-up; without one, bpp refuses the optimised palette.
using PaletteBuilder = unsigned (*)(const LmImage& image, unsigned maxColors, int colorBits,
                                    RGBQUAD* palette);
void SetOptimizedPaletteBuilder(PaletteBuilder builder);
PaletteBuilder OptimizedPaletteBuilder();

// Every operation, in the order the help text lists them.
std::span<const Operation> Operations();

// Null when there is no operation of that name.
const Operation* FindOperation(std::string_view name);

// Parses "NAME" or "NAME:ARG,ARG,...". An empty optional argument takes its default. On failure
// returns false with a one-line reason in error.
bool ParseOperation(std::string_view text, OperationCall& call, std::string& error);

// Whether the library operation behind the entry exists in this build.
bool IsAvailable(const Operation& operation);

// Runs a parsed operation on the image. On failure returns false with a text that starts with
// the operation's name: the library's reason, or "NAME: not available in this build".
bool RunOperation(const OperationCall& call, LmImage& image, std::string& error);

// Untrusted text as messages echo it: in quotes, control bytes shown as '?', long texts cut.
std::string QuotedArgument(std::string_view text);

// "rotate:DEG[,METHOD[,OVERFLOW[,SIZE]]]"
std::string OperationUsage(const Operation& operation);

// One line per parameter with its range or choices and its default:
// "METHOD: nearest|bilinear|... (default bilinear)".
std::vector<std::string> ParameterDescriptions(const Operation& operation);

}  // namespace lm
