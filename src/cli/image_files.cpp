// Loading and saving image files for lumora-cli.
#include "cli/image_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "formats/format_table.h"
#include "formats/load_failure.h"
#include "formats/wmf.h"
#include "lmimage.h"

namespace lm::cli {

namespace {

// Explains a failed save when the library left no new error text. A directory at path is named as
// such first, because errno alone would not say so. Otherwise it gives the errno captured just
// after the save, or a generic phrase when that errno was 0.
std::string WriteProblem(const std::string& path, int savedErrno)
{
    // The error_code overload makes a failing check return false instead of throwing, so an
    // unreadable path falls through to the errno text.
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

bool LoadImageFile(LmImage& image, const std::string& path, std::string& error)
{
    // Read before the load so that NewError can tell whether this call wrote a new text or the old
    // one is still there.
    const std::string before = image.GetLastError();
    if (image.Load(path.c_str(), static_cast<DWORD>(FormatOfPath(path)))) return true;
    error = LoadFailureText(NewError(image, before), path);
    return false;
}

bool LoadMetafileAtSize(LmImage& image, const std::string& path, long width, long height, bool& isMetafile,
                        std::string& error)
{
    isMetafile = false;
    LmIOFile file;
    LmImageWMF codec;
    // When the file cannot be opened, isMetafile stays false and the reason is built from an empty
    // library text.
    if (!file.Open(path.c_str(), "rb")) {
        error = LoadFailureText("", path);
        return false;
    }
    if (codec.Decode(&file, width, height)) {
        isMetafile = true;
        return image.Transfer(codec);
    }
    // Only the codec text "corrupted WMF" marks the file as no metafile. Any other failure text
    // counts as a metafile that failed, so the caller does not retry it as a raster image.
    isMetafile = std::string(codec.GetLastError()) != "corrupted WMF";
    error = LoadFailureText(codec.GetLastError(), path);
    return false;
}

bool LoadImageHeader(const std::string& path, LmImage::HeaderInfo& header, std::string& error)
{
    LmImage image;
    if (image.LoadHeader(path.c_str(), static_cast<DWORD>(FormatOfPath(path)), header)) return true;
    error = LoadFailureText(image.GetLastError(), path);
    return false;
}

bool SaveImageFile(LmImage& image, const std::string& path, int format, std::string& error, const LmImageJPG* exif)
{
    const std::string before = image.GetLastError();
    // Cleared so that a value left by earlier calls is not taken as the cause of this save's
    // failure.
    errno = 0;
    const bool saved = exif && format == LMIMAGE_FORMAT_JPG ? exif->SaveWithExif(image, path.c_str())
                                                           : image.Save(path.c_str(), static_cast<DWORD>(format));
    if (saved) return true;
    // Copied at once, because NewError and the string building after it may change errno.
    const int savedErrno = errno;
    error = NewError(image, before);
    if (error.empty()) error = WriteProblem(path, savedErrno);
    return false;
}

}  // namespace lm::cli
