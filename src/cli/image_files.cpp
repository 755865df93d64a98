// Loading and saving image files for lumora-cli.
#include "image_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli.h"
#include "formats/format_table.h"
#include "lmimage.h"

namespace lm::cli {

namespace {

// Why a file the library could not open for reading is unreadable.
std::string ReadProblem(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return "Is a directory";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::strerror(errno);
    std::fclose(file);
    return "cannot be read";
}

std::string WriteProblem(const std::string& path, int savedErrno)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return "Is a directory";
    return savedErrno != 0 ? std::strerror(savedErrno) : "cannot be written";
}

// The library keeps its last error text until the next failure, so only a changed text
// belongs to the call that just failed.
std::string NewError(LmImage& image, const std::string& before)
{
    const std::string after = image.GetLastError();
    return after != before ? after : std::string();
}

}  // namespace

int FormatOfPath(std::string_view path) { return FormatFromExtension(AsciiLower(ExtensionOf(path))); }

bool LoadImageFile(LmImage& image, const std::string& path, std::string& error)
{
    const std::string before = image.GetLastError();
    if (image.Load(path.c_str(), static_cast<DWORD>(FormatOfPath(path)))) return true;
    error = NewError(image, before);
    if (error.empty()) error = ReadProblem(path);
    return false;
}

bool SaveImageFile(LmImage& image, const std::string& path, int format, std::string& error)
{
    const std::string before = image.GetLastError();
    errno = 0;
    if (image.Save(path.c_str(), static_cast<DWORD>(format))) return true;
    const int savedErrno = errno;
    error = NewError(image, before);
    if (error.empty()) error = WriteProblem(path, savedErrno);
    return false;
}

}  // namespace lm::cli
