// Saving to a path without ever damaging the file that is already there. The image is encoded
// into a temporary file in the target's folder, flushed to disk, and renamed over the target only
// when everything succeeded. Where no temporary file can be made (a folder the user may not write
// to, no inode left) the image is encoded into memory first, and the target is overwritten only
// once its whole new size is reserved on the disk, so that a full disk fails with the old file
// intact. Targets that are not regular files (a terminal, a pipe, a device) are written directly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "lmimage.h"

namespace {

constexpr const char* kWriteFailed = "Save: error writing the file";
// Symbolic links followed to find the file a path names, as the kernel allows.
constexpr int kMaxLinkHops = 40;

// The permission bits a new file gets: 0666 less the process's umask, read without changing it
// where the system tells it.
mode_t NewFileMode()
{
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof(line), status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return 0666 & ~static_cast<mode_t>(mask);
    }
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The directory part of path with its final slash; empty for a bare file name.
std::string DirectoryOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

// The file path names once every symbolic link is followed. A link whose end does not exist yet
// leads to that end, which the save then creates, as cp does, rather than replacing the link.
std::string ResolveTarget(const char* path)
{
    char resolved[PATH_MAX];
    if (realpath(path, resolved)) return resolved;
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; hop++) {
        char link[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), link, sizeof(link));
        if (length <= 0 || length == static_cast<ssize_t>(sizeof(link))) break;
        const std::string_view next(link, static_cast<size_t>(length));
        current = next.starts_with('/') ? std::string(next) : DirectoryOf(current) + std::string(next);
    }
    return current;
}

// Makes a completed rename survive a crash.
void SyncDirectoryOf(const std::string& path)
{
    const std::string directory = DirectoryOf(path);
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool EncodeStraightTo(LmImage& image, const char* path, DWORD type)
{
    LmIOFile file;
    if (!file.Open(path, "wb")) return false;
    return image.Encode(&file, type);
}

enum class SaveResult { Saved, NotOpened, EncodeFailed, WriteFailed };

bool WriteAll(int fd, const BYTE* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Reserves size bytes for the file before its first byte changes, so that a full disk stops the
// save while the old content is still whole. A file system that cannot reserve space (some
// network and FUSE file systems) gets the bytes written in place unreserved: there, and only
// there, a disk that fills up during the write can still leave the old file cut short.
bool ReserveSpace(int fd, off_t size)
{
    const int error = posix_fallocate(fd, 0, size);
    if (error == 0 || error == EOPNOTSUPP || error == ENOSYS) return true;
    errno = error;
    return false;
}

// For a folder that takes no new files: the image is encoded into memory, and the target is
// opened (never truncated) only once the encoded bytes exist, so a failing encoder leaves it
// untouched; its new size is reserved before it is overwritten.
SaveResult EncodeThenOverwrite(LmImage& image, const std::string& target, bool exists, mode_t mode, DWORD type)
{
    BYTE* data = nullptr;
    long size = 0;
    if (!image.Encode(data, size, type)) return SaveResult::EncodeFailed;
    std::unique_ptr<BYTE, void (*)(void*)> owned(data, &LmImage::FreeMemory);
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return SaveResult::NotOpened;
    const bool written = ReserveSpace(fd, size) && WriteAll(fd, data, static_cast<size_t>(size)) &&
                         ftruncate(fd, size) == 0 && fsync(fd) == 0;
    const int savedErrno = errno;
    const bool closed = close(fd) == 0;
    if (written && closed) return SaveResult::Saved;
    // A file this save created is not left behind half-written.
    if (!exists) unlink(target.c_str());
    errno = savedErrno;
    return SaveResult::WriteFailed;
}

SaveResult EncodeIntoTemp(LmImage& image, int fd, const std::string& temp, const std::string& target, mode_t mode,
                          DWORD type)
{
    fchmod(fd, mode);
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(temp.c_str());
        return SaveResult::NotOpened;
    }
    bool encoded;
    {
        LmIOFile file(fp);
        encoded = image.Encode(&file, type);
    }
    const bool written = encoded && std::fflush(fp) == 0 && fsync(fileno(fp)) == 0;
    const int savedErrno = errno;
    const bool closed = std::fclose(fp) == 0;
    if (written && closed && std::rename(temp.c_str(), target.c_str()) == 0) {
        SyncDirectoryOf(target);
        return SaveResult::Saved;
    }
    unlink(temp.c_str());
    errno = savedErrno;
    return encoded ? SaveResult::WriteFailed : SaveResult::EncodeFailed;
}

// A hidden temporary file in the target's folder. Its name does not grow with the target's, so a
// target whose name is as long as the file system allows still gets one.
int MakeTempBeside(const std::string& target, std::string& temp)
{
    temp = DirectoryOf(target) + ".lumora-save-XXXXXX";
    return mkostemp(temp.data(), O_CLOEXEC);
}

}  // namespace

bool LmImage::Save(const char* path, DWORD type)
{
    if (!path) return false;
    // Saving through a symbolic link replaces the file it points to, not the link.
    const std::string target = ResolveTarget(path);

    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return EncodeStraightTo(*this, target.c_str(), type);

    const mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
    std::string temp;
    const int fd = MakeTempBeside(target, temp);
    const SaveResult result = fd >= 0 ? EncodeIntoTemp(*this, fd, temp, target, mode, type)
                                      : EncodeThenOverwrite(*this, target, exists, mode, type);
    if (result == SaveResult::WriteFailed) {
        const int savedErrno = errno;
        char text[256];
        std::snprintf(text, sizeof(text), "%s (%s)", kWriteFailed, std::strerror(savedErrno));
        SetLastError(savedErrno ? text : kWriteFailed);
        errno = savedErrno;
    }
    return result == SaveResult::Saved;
}
