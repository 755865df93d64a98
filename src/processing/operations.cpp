// The operation table: lookup by name, argument parsing and validation, running with the
// library's error text, and the usage texts. The entries themselves live in one file per family.
#include "operations.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <new>

#include "lmimage.h"
#include "operations_internal.h"

namespace lm {

namespace {

std::string NumberText(double value)
{
    // Whole numbers as integers: to_chars would write 1000000 as "1e+06".
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ChoiceNames(const OperationParameter& parameter)
{
    std::string names;
    for (const OperationChoice& choice : parameter.choices) {
        if (!names.empty()) names += '|';
        names += choice.name;
    }
    return names;
}

std::string DefaultText(const OperationParameter& parameter)
{
    if (parameter.kind != OperationParameter::Kind::Choice) return NumberText(parameter.defaultValue);
    for (const OperationChoice& choice : parameter.choices)
        if (choice.value == static_cast<int>(parameter.defaultValue)) return choice.name;
    return NumberText(parameter.defaultValue);
}

// A leading '+' is accepted for symmetry with '-'; std::from_chars takes only the latter.
std::string_view WithoutPlus(std::string_view text)
{
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

bool ParseInteger(std::string_view text, double& value)
{
    text = WithoutPlus(text);
    long long parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    value = static_cast<double>(parsed);
    return true;
}

bool ParseReal(std::string_view text, double& value)
{
    text = WithoutPlus(text);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           std::isfinite(value);
}

bool ParseChoice(const OperationParameter& parameter, std::string_view text, double& value)
{
    for (const OperationChoice& choice : parameter.choices) {
        if (text == choice.name) {
            value = choice.value;
            return true;
        }
    }
    return false;
}

bool InRange(const OperationParameter& parameter, double value)
{
    return value >= parameter.minimum && value <= parameter.maximum;
}

// Parses one argument; on failure says what the parameter accepts.
bool ParseArgument(const Operation& operation, const OperationParameter& parameter,
                   std::string_view text, double& value, std::string& error)
{
    const std::string prefix = std::string(operation.name) + ": " + parameter.name + " must be ";
    switch (parameter.kind) {
    case OperationParameter::Kind::Integer:
        if (ParseInteger(text, value) && InRange(parameter, value)) return true;
        error = prefix + "an integer from " + NumberText(parameter.minimum) + " to " +
                NumberText(parameter.maximum) + ", not " + QuotedArgument(text);
        return false;
    case OperationParameter::Kind::Real:
        if (ParseReal(text, value) && InRange(parameter, value)) return true;
        error = prefix + "a number from " + NumberText(parameter.minimum) + " to " +
                NumberText(parameter.maximum) + ", not " + QuotedArgument(text);
        return false;
    case OperationParameter::Kind::Choice:
        if (ParseChoice(parameter, text, value)) return true;
        error = prefix + "one of " + ChoiceNames(parameter) + ", not " + QuotedArgument(text);
        return false;
    }
    return false;
}

std::vector<std::string_view> SplitArguments(std::string_view text)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t comma = text.find(',');
        pieces.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return pieces;
        text.remove_prefix(comma + 1);
    }
}

std::vector<Operation> CollectOperations()
{
    std::vector<Operation> all;
    for (const auto family : {GeometryOperations(), ColorOperations(), FilterOperations(),
                              HistogramOperations(), FrequencyOperations()})
        all.insert(all.end(), family.begin(), family.end());
    return all;
}

std::atomic<PaletteBuilder> paletteBuilder{nullptr};

}  // namespace

void SetOptimizedPaletteBuilder(PaletteBuilder builder) { paletteBuilder.store(builder); }

PaletteBuilder OptimizedPaletteBuilder() { return paletteBuilder.load(); }

std::span<const Operation> Operations()
{
    static const std::vector<Operation> all = CollectOperations();
    return all;
}

const Operation* FindOperation(std::string_view name)
{
    const auto all = Operations();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [name](const Operation& op) { return name == op.name; });
    return found == all.end() ? nullptr : &*found;
}

bool ParseOperation(std::string_view text, OperationCall& call, std::string& error)
{
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const Operation* operation = FindOperation(name);
    if (!operation) {
        error = name.empty() ? "missing operation name" : "unknown operation " + QuotedArgument(name);
        return false;
    }
    const std::string usage = " (usage: " + OperationUsage(*operation) + ")";
    std::vector<std::string_view> texts;
    if (colon != std::string_view::npos) texts = SplitArguments(text.substr(colon + 1));
    if (texts.size() > operation->parameters.size()) {
        error = std::string(operation->name) +
                (operation->parameters.empty() ? ": takes no arguments" : ": too many arguments") +
                usage;
        return false;
    }

    std::vector<double> values;
    for (std::size_t i = 0; i < operation->parameters.size(); i++) {
        const OperationParameter& parameter = operation->parameters[i];
        const std::string_view argument = i < texts.size() ? texts[i] : std::string_view();
        double value = parameter.defaultValue;
        if (argument.empty() && !parameter.optional) {
            error = std::string(operation->name) + ": missing argument " + parameter.name + usage;
            return false;
        }
        if (!argument.empty() && !ParseArgument(*operation, parameter, argument, value, error))
            return false;
        values.push_back(value);
    }
    call.operation = operation;
    call.arguments = OperationArguments(std::move(values));
    return true;
}

// Control bytes become '?' and long texts are cut, so a hostile argument cannot drive the
// terminal or flood the output.
std::string QuotedArgument(std::string_view text)
{
    constexpr std::size_t kLongest = 40;
    std::string shown;
    for (char c : text.substr(0, kLongest))
        shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    if (text.size() > kLongest) shown += "...";
    return "\"" + shown + "\"";
}

bool IsAvailable(const Operation& operation) { return operation.run != nullptr; }

bool RunOperation(const OperationCall& call, LmImage& image, std::string& error)
{
    const Operation& operation = *call.operation;
    const std::string name = operation.name;
    if (!IsAvailable(operation)) {
        error = name + ": not available in this build";
        return false;
    }
    // Success never clears the last-error text, so only a text that changed is this call's.
    const std::string errorBefore = image.GetLastError();
    std::string reason;
    try {
        if (operation.run(image, call.arguments, reason)) return true;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (...) {
        reason = "unexpected internal failure";
    }
    if (reason.empty() && image.GetLastError() != errorBefore) reason = image.GetLastError();
    if (reason.empty()) reason = image.IsValid() ? "the operation failed" : "the image has no pixels";
    error = name + ": " + reason;
    return false;
}

std::string OperationUsage(const Operation& operation)
{
    std::string usage = operation.name;
    std::size_t openBrackets = 0;
    for (std::size_t i = 0; i < operation.parameters.size(); i++) {
        const OperationParameter& parameter = operation.parameters[i];
        if (parameter.optional) {
            usage += '[';
            openBrackets++;
        }
        usage += i == 0 ? ':' : ',';
        usage += parameter.name;
    }
    return usage + std::string(openBrackets, ']');
}

std::vector<std::string> ParameterDescriptions(const Operation& operation)
{
    std::vector<std::string> lines;
    for (const OperationParameter& parameter : operation.parameters) {
        std::string line = std::string(parameter.name) + ": ";
        if (parameter.kind == OperationParameter::Kind::Choice)
            line += ChoiceNames(parameter);
        else
            line += NumberText(parameter.minimum) + " to " + NumberText(parameter.maximum);
        if (parameter.optional) line += " (default " + DefaultText(parameter) + ")";
        lines.push_back(line);
    }
    return lines;
}

}  // namespace lm
