// The operation table: the one list of image operations behind lumora-cli's --op NAME:ARGS and
// the desktop program's image commands. Each entry names an operation, describes its arguments
// (ranges, choices, defaults) and runs the library operation on an LmImage. Both front ends
// hand their values to one binder, BindOperation, which checks them, fills in the defaults and
// words the failure; the command line only turns its text into values first (ParseOperation).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LmImage;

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

// One argument as a front end hands it to the binder: left out (the parameter's default
// applies), a number, or a name, which is how Choice parameters are given ("bicubic").
struct OperationValue {
    enum class Kind { LeftOut, Number, Name };

    static OperationValue Of(double number) { return {Kind::Number, number, {}}; }
    static OperationValue Named(std::string_view name) { return {Kind::Name, 0, std::string(name)}; }

    Kind kind = Kind::LeftOut;
    double number = 0;
    std::string name;
};

// Every operation, in the order the help text lists them.
std::span<const Operation> Operations();

// Null when there is no operation of that name.
const Operation* FindOperation(std::string_view name);

// The argument check of every front end: values in parameter order, at most one per parameter.
// Integers must be whole and in range, numbers in range, choices one of the parameter's names;
// a parameter left out (or missing at the end) takes its default when it is optional. On
// success fills call; on failure returns false, leaves call alone and gives the reason without
// the operation's name ("DEG must be a number from -360 to 360, not 400").
bool BindOperation(const Operation& operation, std::span<const OperationValue> values,
                   OperationCall& call, std::string& reason);

// Parses "NAME" or "NAME:ARG,ARG,..." into values for BindOperation; an empty argument is left
// out. On failure returns false with a one-line reason that starts with the operation's name.
bool ParseOperation(std::string_view text, OperationCall& call, std::string& error);

// Whether the library operation behind the entry exists in this build.
bool IsAvailable(const Operation& operation);

// Runs a bound operation on the image. On failure returns false with the reason alone: the
// library's text, "out of memory", or "not available in this build".
bool ApplyOperation(const OperationCall& call, LmImage& image, std::string& reason);

// ApplyOperation with the reason after the operation's name ("crop: ..."), as lumora-cli
// reports it.
bool RunOperation(const OperationCall& call, LmImage& image, std::string& error);

// Untrusted text as messages echo it: in quotes, control bytes shown as '?', long texts cut.
std::string QuotedArgument(std::string_view text);

// "rotate:DEG[,METHOD[,OVERFLOW[,SIZE]]]"
std::string OperationUsage(const Operation& operation);

// One line per parameter with its range or choices and its default:
// "METHOD: nearest|bilinear|... (default bilinear)".
std::vector<std::string> ParameterDescriptions(const Operation& operation);

}  // namespace lm
