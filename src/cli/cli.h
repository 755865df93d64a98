// The commands of lumora-cli and what they share: exit codes and the error stream's format.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lm::cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

using Arguments = std::span<const std::string_view>;

int RunInfo(Arguments args);
int RunConvert(Arguments args);
int RunScan(Arguments args);
void PrintHelp();

// "SUBJECT: text" on stderr, the form every failure is reported in.
void ReportFailure(std::string_view subject, std::string_view text);
// Reports a usage error and returns kExitUsage.
int UsageError(std::string_view text);

}  // namespace lm::cli
