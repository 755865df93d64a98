// The text of a failed load.
#include "formats/load_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lm {

namespace {

// Why a file the library could not open for reading is unreadable. A directory opens with
// fopen on this system and fails only on reading, so it is named first.
std::string ReadProblem(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return "Is a directory";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::strerror(errno);
    std::fclose(file);
    return "cannot be read";
}

}  // namespace

std::string LoadFailureText(std::string_view libraryText, const std::string& path)
{
    return libraryText.empty() ? ReadProblem(path) : std::string(libraryText);
}

}  // namespace lm
