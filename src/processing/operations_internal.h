// Building blocks of the operation table, shared by the files that hold its families
// (operations_geometry.cpp, operations_color.cpp, operations_filters.cpp,
// operations_histogram.cpp, operations_frequency.cpp).
#pragma once

#include <span>

#include "processing/operations.h"

namespace lm {

// Parameter builders: the forms with a default value make the argument optional.
constexpr OperationParameter IntegerParameter(const char* name, long minimum, long maximum)
{
    return {name, OperationParameter::Kind::Integer, double(minimum), double(maximum), {}, false, 0};
}

constexpr OperationParameter IntegerParameter(const char* name, long minimum, long maximum,
                                              long defaultValue)
{
    return {name, OperationParameter::Kind::Integer, double(minimum), double(maximum), {}, true,
            double(defaultValue)};
}

constexpr OperationParameter RealParameter(const char* name, double minimum, double maximum)
{
    return {name, OperationParameter::Kind::Real, minimum, maximum, {}, false, 0};
}

constexpr OperationParameter RealParameter(const char* name, double minimum, double maximum,
                                           double defaultValue)
{
    return {name, OperationParameter::Kind::Real, minimum, maximum, {}, true, defaultValue};
}

constexpr OperationParameter ChoiceParameter(const char* name,
                                             std::span<const OperationChoice> choices)
{
    return {name, OperationParameter::Kind::Choice, 0, 0, choices, false, 0};
}

constexpr OperationParameter ChoiceParameter(const char* name,
                                             std::span<const OperationChoice> choices,
                                             int defaultValue)
{
    return {name, OperationParameter::Kind::Choice, 0, 0, choices, true, double(defaultValue)};
}

// The families of the table, each defined in its own file.
std::span<const Operation> GeometryOperations();
std::span<const Operation> ColorOperations();
std::span<const Operation> FilterOperations();
std::span<const Operation> HistogramOperations();
std::span<const Operation> FrequencyOperations();

}  // namespace lm
