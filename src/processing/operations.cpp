// The operation table: lookup by name, the argument binder and the text parsing in front of it,
// running with the library's error text, and the usage texts. The entries themselves live in one file per family.
#include "processing/operations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <new>

#include "lmimage.h"
#include "processing/operations_internal.h"

namespace lm {

namespace {

// Formats a bound, default or refused value for messages. A whole value under 1e15 in size goes
// through long long, so -360.0 prints "-360" and 2147483647 stays exact. Anything else, such as
// 0.001, gets the shortest form to_chars finds. Infinity and NaN fail the first test and print as
// to_chars writes them.
std::string NumberText(double value)
{
    // Whole numbers as integers: to_chars would write 1000000 as "1e+06".
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    // 32 bytes hold the longest shortest form of a double (24 characters), so to_chars cannot run
    // out of room and result.ptr marks the end of the text.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Joins the choice names in table order with '|', e.g. "none|diffuse"; a parameter with no choices
// gives an empty string.
std::string ChoiceNames(const OperationParameter& parameter)
{
    std::string names;
    for (const OperationChoice& choice : parameter.choices) {
        if (!names.empty()) names += '|';
        names += choice.name;
    }
    return names;
}

// A Choice default is stored as its number, so it is turned back into the first name with that
// value: 2 in the rotate METHOD list gives "bilinear". When no name has that value, the number
// itself is shown.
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
    // The '+' is stripped only when something other than a sign follows. So "+5" becomes "5",
    // while "+", "++5" and "+-5" stay as they are and the parse refuses them.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

// The whole text must be consumed: "12x" and "1.5" stop early and fail, and a value outside long
// long fails with an error code. ValueOfText then keeps the text as a name for the refusal
// message.
bool ParseInteger(std::string_view text, double& value)
{
    text = WithoutPlus(text);
    long long parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    value = static_cast<double>(parsed);
    return true;
}

// from_chars also reads "inf", "nan" and exponents such as "1e3"; isfinite turns away the first
// two, so only finite numbers reach the range check.
bool ParseReal(std::string_view text, double& value)
{
    text = WithoutPlus(text);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           std::isfinite(value);
}

// Exact, case-sensitive comparison against each name, where the first match wins; digit names such
// as "8" in a depth list are matched as text, not as numbers.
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

// Both ends are included; a NaN fails both comparisons and is refused.
bool InRange(const OperationParameter& parameter, double value)
{
    return value >= parameter.minimum && value <= parameter.maximum;
}

bool IsWhole(double value) { return std::trunc(value) == value; }

// Whether a value fits the parameter (a value of the wrong kind never does), and its bound form.
bool Accepts(const OperationParameter& parameter, const OperationValue& value, double& bound)
{
    // A Choice parameter takes only a name, so a number equal to one of its values, such as Of(4),
    // is still refused.
    if (parameter.kind == OperationParameter::Kind::Choice)
        return value.kind == OperationValue::Kind::Name && ParseChoice(parameter, value.name, bound);
    // bound is written before the test, even when the value is then refused; callers use it only
    // on a true result. For an Integer parameter, 2.5 in range still fails IsWhole.
    bound = value.number;
    return value.kind == OperationValue::Kind::Number && InRange(parameter, value.number) &&
           (parameter.kind == OperationParameter::Kind::Real || IsWhole(value.number));
}

// Names are quoted and cleaned through QuotedArgument and numbers are printed bare, so a refusal
// reads "not 400" or "not \"abc\"".
std::string ValueText(const OperationValue& value)
{
    return value.kind == OperationValue::Kind::Name ? QuotedArgument(value.name) : NumberText(value.number);
}

// What a parameter accepts, for the failure text: "DEG must be a number from -360 to 360, not 400".
std::string Refusal(const OperationParameter& parameter, const OperationValue& value)
{
    // Example: "resample:0,..." binds W to Of(0), which fails InRange and gives "W must be an
    // integer from 1 to 1000000, not 0". Text that did not parse as a number arrives as a name and
    // is shown quoted.
    std::string accepted;
    switch (parameter.kind) {
    case OperationParameter::Kind::Integer:
        accepted = "an integer from " + NumberText(parameter.minimum) + " to " + NumberText(parameter.maximum);
        break;
    case OperationParameter::Kind::Real:
        accepted = "a number from " + NumberText(parameter.minimum) + " to " + NumberText(parameter.maximum);
        break;
    case OperationParameter::Kind::Choice: accepted = "one of " + ChoiceNames(parameter); break;
    }
    return std::string(parameter.name) + " must be " + accepted + ", not " + ValueText(value);
}

// Text to a value: a number where the parameter takes one and the text is one, else a name,
// which the binder refuses with what the parameter accepts.
OperationValue ValueOfText(const OperationParameter* parameter, std::string_view text)
{
    // An empty piece becomes the default value, kind LeftOut, so "rotate:30,,white" leaves METHOD
    // to its default.
    if (text.empty()) return {};
    double number = 0;
    // A null parameter means a piece past the last parameter; it is kept as a name, and
    // BindOperation refuses the count before looking at it.
    if (parameter && parameter->kind == OperationParameter::Kind::Integer && ParseInteger(text, number))
        return OperationValue::Of(number);
    if (parameter && parameter->kind == OperationParameter::Kind::Real && ParseReal(text, number))
        return OperationValue::Of(number);
    return OperationValue::Named(text);
}

// Splits at every comma and keeps empty pieces: n commas give n + 1 pieces, "a,,b" gives "a", ""
// and "b", and an empty text gives one empty piece.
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

// The families are joined in a fixed order (geometry, colour, filter, histogram, frequency), which
// is the order Operations reports.
std::vector<Operation> CollectOperations()
{
    std::vector<Operation> all;
    for (const auto family : {GeometryOperations(), ColorOperations(), FilterOperations(),
                              HistogramOperations(), FrequencyOperations()})
        all.insert(all.end(), family.begin(), family.end());
    return all;
}

}  // namespace

std::span<const Operation> Operations()
{
    // Built once, on the first call, as a function-local static; the span returned here and the
    // pointers FindOperation hands out stay valid for the rest of the program.
    static const std::vector<Operation> all = CollectOperations();
    return all;
}

const Operation* FindOperation(std::string_view name)
{
    // Linear, case-sensitive search; if two entries share a name, the first in Operations wins.
    const auto all = Operations();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [name](const Operation& op) { return name == op.name; });
    return found == all.end() ? nullptr : &*found;
}

bool BindOperation(const Operation& operation, std::span<const OperationValue> values,
                   OperationCall& call, std::string& reason)
{
    const auto parameters = operation.parameters;
    // The count is checked before any value, so an extra argument is reported even when an earlier
    // one is also wrong.
    if (values.size() > parameters.size()) {
        reason = parameters.empty() ? "takes no arguments" : "too many arguments";
        return false;
    }
    std::vector<double> bound;
    for (std::size_t i = 0; i < parameters.size(); i++) {
        const OperationParameter& parameter = parameters[i];
        // Arguments missing at the end and explicit LeftOut values are treated alike.
        const bool leftOut = i >= values.size() || values[i].kind == OperationValue::Kind::LeftOut;
        // Starts at the default so that a left-out optional parameter keeps it; Accepts overwrites
        // it when a value is given.
        double value = parameter.defaultValue;
        if (leftOut && !parameter.optional) {
            reason = std::string("missing argument ") + parameter.name;
            return false;
        }
        // Only the first failing parameter is reported.
        if (!leftOut && !Accepts(parameter, values[i], value)) {
            reason = Refusal(parameter, values[i]);
            return false;
        }
        bound.push_back(value);
    }
    // call is written only here, after every parameter has passed, so a failed bind leaves it as
    // it was. Example: values [Of(30)] for four parameters leave positions 1 to 3 out, so each of
    // them must be optional and contributes its defaultValue.
    call.operation = &operation;
    call.arguments = OperationArguments(std::move(bound));
    return true;
}

bool ParseOperation(std::string_view text, OperationCall& call, std::string& error)
{
    // The name ends at the first colon; without a colon, values stay empty and every parameter
    // counts as left out.
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const Operation* operation = FindOperation(name);
    if (!operation) {
        error = name.empty() ? "missing operation name" : "unknown operation " + QuotedArgument(name);
        return false;
    }
    std::vector<OperationValue> values;
    if (colon != std::string_view::npos) {
        // "NAME:" holds one (empty) argument, which an operation without parameters refuses.
        const std::vector<std::string_view> texts = SplitArguments(text.substr(colon + 1));
        for (std::size_t i = 0; i < texts.size(); i++) {
            const auto& parameters = operation->parameters;
            // Each piece is parsed by the kind of the parameter at its position, so "90" becomes a
            // number for DEG but a name for METHOD.
            values.push_back(ValueOfText(i < parameters.size() ? &parameters[i] : nullptr, texts[i]));
        }
    }
    std::string reason;
    if (BindOperation(*operation, values, call, reason)) return true;
    // The reason gets the operation's name in front and its usage text behind.
    error = std::string(operation->name) + ": " + reason + " (usage: " + OperationUsage(*operation) + ")";
    return false;
}

// Control bytes become '?' and long texts are cut, so a hostile argument cannot drive the
// terminal or flood the output.
std::string QuotedArgument(std::string_view text)
{
    constexpr std::size_t kLongest = 40;
    std::string shown;
    // The cast to unsigned char keeps bytes of 0x80 and above from counting as control bytes,
    // since they are negative where char is signed; they pass unchanged.
    for (char c : text.substr(0, kLongest))
        shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    // A 45-byte text shows its first 40 bytes followed by "..."; a text of 40 bytes or fewer is
    // shown whole.
    if (text.size() > kLongest) shown += "...";
    return "\"" + shown + "\"";
}

bool IsAvailable(const Operation& operation) { return operation.run != nullptr; }

bool ApplyOperation(const OperationCall& call, LmImage& image, std::string& reason)
{
    // Checked before the last-error text is read, so an entry without run never touches the image.
    if (!IsAvailable(*call.operation)) {
        reason = "not available in this build";
        return false;
    }
    // Success never clears the last-error text, so only a text that changed is this call's.
    const std::string errorBefore = image.GetLastError();
    // Cleared so that a reason left in the caller's string is not mistaken for one from this run.
    reason.clear();
    try {
        if (call.operation->run(image, call.arguments, reason)) return true;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (...) {
        reason = "unexpected internal failure";
    }
    // The order of preference is run's own reason, then the library's error if it changed during
    // the call, then a generic text that tells an image without pixels apart from any other
    // failure.
    if (reason.empty() && image.GetLastError() != errorBefore) reason = image.GetLastError();
    if (reason.empty()) reason = image.IsValid() ? "the operation failed" : "the image has no pixels";
    return false;
}

bool RunOperation(const OperationCall& call, LmImage& image, std::string& error)
{
    std::string reason;
    if (ApplyOperation(call, image, reason)) return true;
    // A failure from ApplyOperation thus reads, for example, "crop: the image has no pixels".
    error = std::string(call.operation->name) + ": " + reason;
    return false;
}

std::string OperationUsage(const Operation& operation)
{
    std::string usage = operation.name;
    // Each optional parameter opens a bracket before its separator, and all the brackets close at
    // the end. So an operation whose only parameter N is optional gives "NAME[:N]".
    std::size_t openBrackets = 0;
    for (std::size_t i = 0; i < operation.parameters.size(); i++) {
        const OperationParameter& parameter = operation.parameters[i];
        if (parameter.optional) {
            usage += '[';
            openBrackets++;
        }
        // ':' goes before the first parameter and ',' before each later one.
        usage += i == 0 ? ':' : ',';
        usage += parameter.name;
    }
    return usage + std::string(openBrackets, ']');
}

std::vector<std::string> ParameterDescriptions(const Operation& operation)
{
    std::vector<std::string> lines;
    // Choice parameters list their names, Integer and Real their inclusive range (e.g. "DEG: -360
    // to 360"). The default is appended only for optional parameters.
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
