// Saving to a path without ever damaging the file that is already there: the image is encoded
// into a temporary file beside the target, flushed to disk, and renamed over the target only when
// everything succeeded. Targets that are not regular files (a terminal, a pipe, a device) are
// written directly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lmimage.h"

namespace {

constexpr const char* kWriteFailed = "Save: error writing the file";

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

// The directory part of path, with its final slash; empty for a bare file name.
int DirectoryLength(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<int>(slash - path + 1) : 0;
}

// A mkstemp pattern for a hidden file in the target's directory.
bool TempPattern(const char* target, char* pattern, size_t size)
{
    const int dirLength = DirectoryLength(target);
    const int n = std::snprintf(pattern, size, "%.*s.%s.XXXXXX", dirLength, target, target + dirLength);
    return n > 0 && static_cast<size_t>(n) < size;
}

// Makes a completed rename survive a crash.
void SyncDirectoryOf(const char* path)
{
    char directory[PATH_MAX];
    const int dirLength = DirectoryLength(path);
    std::snprintf(directory, sizeof(directory), "%.*s", dirLength, dirLength ? path : ".");
    const int fd = open(directory, O_RDONLY | O_DIRECTORY);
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

// For a directory that takes no new files: the target is only opened once the encoded bytes
// exist, so a failing encoder still leaves it untouched.
SaveResult EncodeThenWrite(LmImage& image, const char* path, DWORD type)
{
    BYTE* data = nullptr;
    long size = 0;
    if (!image.Encode(data, size, type)) return SaveResult::EncodeFailed;
    std::unique_ptr<BYTE, void (*)(void*)> owned(data, &LmImage::FreeMemory);
    LmIOFile file;
    if (!file.Open(path, "wb")) return SaveResult::NotOpened;
    const bool written = file.Write(data, 1, static_cast<size_t>(size)) == static_cast<size_t>(size) &&
                         file.Flush();
    return file.Close() && written ? SaveResult::Saved : SaveResult::WriteFailed;
}

SaveResult EncodeIntoTemp(LmImage& image, int fd, const char* temp, const char* target, mode_t mode, DWORD type)
{
    fchmod(fd, mode);
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(temp);
        return SaveResult::NotOpened;
    }
    bool encoded;
    {
        LmIOFile file(fp);
        encoded = image.Encode(&file, type);
    }
    const bool written = encoded && std::fflush(fp) == 0 && fsync(fileno(fp)) == 0;
    const bool closed = std::fclose(fp) == 0;
    if (written && closed && std::rename(temp, target) == 0) {
        SyncDirectoryOf(target);
        return SaveResult::Saved;
    }
    unlink(temp);
    return encoded ? SaveResult::WriteFailed : SaveResult::EncodeFailed;
}

}  // namespace

bool LmImage::Save(const char* path, DWORD type)
{
    if (!path) return false;
    // Saving through a symbolic link replaces the file it points to, not the link.
    char resolved[PATH_MAX];
    const char* target = realpath(path, resolved) ? resolved : path;

    struct stat st;
    const bool exists = stat(target, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return EncodeStraightTo(*this, target, type);

    const mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
    char temp[PATH_MAX];
    const int fd = TempPattern(target, temp, sizeof(temp)) ? mkstemp(temp) : -1;
    const SaveResult result = fd >= 0 ? EncodeIntoTemp(*this, fd, temp, target, mode, type)
                                      : EncodeThenWrite(*this, target, type);
    if (result == SaveResult::WriteFailed) SetLastError(kWriteFailed);
    return result == SaveResult::Saved;
}
