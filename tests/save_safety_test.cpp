// Saves on failing disks never harm the file already there: a full file system, one without
// inodes, a folder the user may not write to, a file name as long as the system allows. Each case
// runs on a small tmpfs mounted in a private mount namespace (root only; skipped elsewhere) and
// checks the old file byte for byte and that nothing is left behind. Saving through a dangling
// symbolic link needs no special disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_fixtures.h"
#include "lmimage.h"

namespace {

using fixtures::Bytes;

constexpr uid_t kNobody = 65534;

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A picture whose every pixel differs, so that a wrong or partial file shows.
LmImage Picture(DWORD side)
{
    LmImage image(side, side, 24, LMIMAGE_FORMAT_BMP);
    for (DWORD y = 0; y < side; y++)
        for (DWORD x = 0; x < side; x++) image.SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y), BYTE(x ^ y), 0});
    return image;
}

Bytes Encoded(LmImage& image)
{
    BYTE* data = nullptr;
    long size = 0;
    EXPECT_TRUE(image.Encode(data, size, LMIMAGE_FORMAT_BMP));
    Bytes bytes(data, data + size);
    LmImage::FreeMemory(data);
    return bytes;
}

// Takes the effective user id of nobody for one save, as a user without the right to write to the
// folder; the test process stays root underneath and returns to it.
class AsNobody {
public:
    AsNobody() { ok_ = seteuid(kNobody) == 0; }
    ~AsNobody()
    {
        if (ok_) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

class FailingDisk : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The mounts of this test stay invisible to the rest of the system.
        s_private = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }

    void SetUp() override
    {
        if (!s_private) GTEST_SKIP() << "a private tmpfs cannot be mounted here (needs root and mount namespaces)";
        char pattern[] = "/tmp/lumora-disk-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        chmod(m_dir.c_str(), 0755);
    }

    void TearDown() override
    {
        if (m_dir.empty()) return;
        if (m_mounted) umount2(m_dir.c_str(), MNT_DETACH);
        rmdir(m_dir.c_str());
    }

    // A tmpfs of a few pages and inodes over the test's folder.
    void Mount(const char* options)
    {
        if (mount("tmpfs", m_dir.c_str(), "tmpfs", 0, options) != 0) {
            GTEST_SKIP() << "tmpfs cannot be mounted: " << std::strerror(errno);
        }
        m_mounted = true;
    }

    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }

    // The old file the failing saves must leave alone.
    Bytes WriteOldFile(const std::string& path, DWORD side)
    {
        LmImage old = Picture(side);
        EXPECT_TRUE(old.Save(path.c_str(), LMIMAGE_FORMAT_BMP)) << old.GetLastError();
        return fixtures::ReadBytes(path);
    }

    // Fills the file system's blocks with one file, new or already there.
    void FillBlocks(const std::string& name = "filler")
    {
        const int fd = open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }

    // Creates empty files until no inode is left.
    void UseUpInodes()
    {
        for (int i = 0;; i++) {
            const int fd = open(PathOf("inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) break;
            close(fd);
        }
    }

    // The save fails, the old file is whole, and the folder holds what it held before.
    void ExpectRefusedSave(const std::string& target, const Bytes& old, DWORD side)
    {
        const std::vector<std::string> before = Entries(m_dir);
        LmImage bigger = Picture(side);
        EXPECT_FALSE(bigger.Save(target.c_str(), LMIMAGE_FORMAT_BMP));
        EXPECT_NE(std::string(bigger.GetLastError()), "") << "the reason is given";
        EXPECT_EQ(fixtures::ReadBytes(target), old) << "the old file is kept byte for byte";
        EXPECT_EQ(Entries(m_dir), before) << "nothing is left behind";
    }

    // The save succeeds and the file holds exactly the new picture.
    void ExpectSaved(const std::string& target, DWORD side)
    {
        const std::vector<std::string> before = Entries(m_dir);
        LmImage image = Picture(side);
        ASSERT_TRUE(image.Save(target.c_str(), LMIMAGE_FORMAT_BMP)) << image.GetLastError();
        EXPECT_EQ(fixtures::ReadBytes(target), Encoded(image));
        EXPECT_EQ(Entries(m_dir), before);
    }

    static inline bool s_private = false;
    std::string m_dir;
    bool m_mounted = false;
};

TEST_F(FailingDisk, FullFileSystemKeepsTheOldFile)
{
    Mount("size=256k,nr_inodes=64,mode=0755");
    const std::string target = PathOf("picture.bmp");
    const Bytes old = WriteOldFile(target, 40);
    FillBlocks();
    ExpectRefusedSave(target, old, 150);
}

TEST_F(FailingDisk, LongestFileNameOnAFullFileSystemKeepsTheOldFile)
{
    Mount("size=256k,nr_inodes=64,mode=0755");
    const std::string target = PathOf(std::string(250, 'n') + ".bmp");
    WriteOldFile(target, 40);
    ExpectSaved(target, 30);
    const Bytes current = fixtures::ReadBytes(target);
    FillBlocks();
    ExpectRefusedSave(target, current, 150);
}

TEST_F(FailingDisk, NoInodeLeftReplacesInPlaceOnlyWhenTheSpaceIsReserved)
{
    Mount("size=256k,nr_inodes=8,mode=0755");
    const std::string target = PathOf("picture.bmp");
    WriteOldFile(target, 40);
    UseUpInodes();
    ExpectSaved(target, 60);
    const Bytes current = fixtures::ReadBytes(target);
    FillBlocks("inode0");
    ExpectRefusedSave(target, current, 150);
    // A smaller picture fits in the blocks the old file holds.
    ExpectSaved(target, 20);
}

TEST_F(FailingDisk, FolderTheUserCannotWriteToKeepsTheOldFileWhenFull)
{
    Mount("size=256k,nr_inodes=64,mode=0755");
    const std::string target = PathOf("picture.bmp");
    const Bytes old = WriteOldFile(target, 40);
    ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
    FillBlocks();
    {
        const AsNobody nobody;
        ASSERT_TRUE(nobody.Ok());
        ExpectRefusedSave(target, old, 150);
        ExpectSaved(target, 20);
    }
}

TEST(SaveThroughLink, DanglingLinkCreatesTheFileItNames)
{
    char pattern[] = "/tmp/lumora-link-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    // A relative link, resolved from the link's own folder.
    ASSERT_EQ(symlink("sub/real.bmp", (dir + "/link.bmp").c_str()), 0);

    LmImage image = Picture(5);
    EXPECT_TRUE(image.Save((dir + "/link.bmp").c_str(), LMIMAGE_FORMAT_BMP)) << image.GetLastError();
    struct stat st {};
    EXPECT_EQ(lstat((dir + "/link.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(fixtures::ReadBytes(dir + "/sub/real.bmp"), Encoded(image));
    EXPECT_EQ(Entries(dir + "/sub"), std::vector<std::string>{"real.bmp"});

    unlink((dir + "/sub/real.bmp").c_str());
    unlink((dir + "/link.bmp").c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
}

}  // namespace
