// LmIOFile and LmMemFile: growth, seeks, reads past the end, ownership of blocks and streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "lmimage.h"

namespace {

// Exposes m_capacity through a public accessor, because no public member of LmMemFile reports how
// much memory the stream has reserved.
class ProbeMemFile : public LmMemFile {
public:
    using LmMemFile::LmMemFile;
    DWORD Capacity() const { return m_capacity; }
};

TEST(MemFile, OpenedStreamStartsEmpty)
{
    // A null block of size 0 gives a stream with no storage yet; Open gives it an empty block, and
    // only then do reads and writes work.
    LmMemFile f(nullptr, 0);
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.Size(), 0);
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_TRUE(f.Eof());
    // At the end of the data GetC returns -1, not a byte value.
    EXPECT_EQ(f.GetC(), -1);
    EXPECT_FALSE(f.Open()) << "a stream with a block cannot be opened again";
}

TEST(MemFile, GrowsInPageStepsAndCountsWholeItems)
{
    ProbeMemFile f(nullptr, 0);
    ASSERT_TRUE(f.Open());
    const char data[5] = {'a', 'b', 'c', 'd', 'e'};
    // One 5-byte write reserves a whole 4096-byte page, while Size counts only the 5 bytes
    // written.
    EXPECT_EQ(f.Write(data, 1, 5), 5u);
    EXPECT_EQ(f.Capacity(), 4096u);
    EXPECT_EQ(f.Size(), 5);

    char out[6] = {};
    ASSERT_TRUE(f.Seek(0, SEEK_SET));
    // Read counts whole items only: 5 bytes hold two items of 2, so it returns 2, yet it still
    // copies all 5 bytes and moves to 5, as the memcmp and Tell show.
    EXPECT_EQ(f.Read(out, 2, 3), 2u) << "5 bytes make two whole items of 2";
    EXPECT_EQ(std::memcmp(out, data, 5), 0);
    EXPECT_EQ(f.Tell(), 5);
}

TEST(MemFile, CapacityGrowsByHalfInWholePages)
{
    ProbeMemFile f(nullptr, 0);
    ASSERT_TRUE(f.Open());
    const struct {
        int bytesWritten;
        DWORD capacity;
    } steps[] = {{1, 4096},     {4096, 4096},   {4097, 8192},
                 {8192, 8192},  {8193, 12288},  {12289, 20480},
                 {20481, 32768}, {32769, 49152}};
    int written = 0;
    for (const auto& step : steps) {
        while (written < step.bytesWritten) {
            // Writing one byte at a time crosses each growth boundary exactly; the cast wraps the
            // value into byte range.
            ASSERT_TRUE(f.PutC(static_cast<unsigned char>(written)));
            written++;
        }
        EXPECT_EQ(f.Capacity(), step.capacity) << "after " << written << " bytes";
    }
}

TEST(MemFile, SeekRules)
{
    LmMemFile f(nullptr, 0);
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.Write("abcde", 1, 5), 5u);

    ASSERT_TRUE(f.Seek(3, SEEK_SET));
    // Seeking before the start still succeeds, and the position is clamped to 0.
    EXPECT_TRUE(f.Seek(-10, SEEK_CUR));
    EXPECT_EQ(f.Tell(), 0) << "a negative position is clamped to 0";
    // 7 is none of SEEK_SET, SEEK_CUR or SEEK_END, so Seek refuses it.
    EXPECT_FALSE(f.Seek(0, 7));
    // On "abcde", 2 back from the end is index 3, which is 'd'.
    EXPECT_TRUE(f.Seek(-2, SEEK_END));
    EXPECT_EQ(f.GetC(), 'd');

    // Seeking past the end succeeds; while the position lies beyond the data, Eof is true, Error
    // is 1 and Read returns 0.
    ASSERT_TRUE(f.Seek(100, SEEK_SET));
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Error(), 1);
    char c;
    EXPECT_EQ(f.Read(&c, 1, 1), 0u);
    EXPECT_EQ(f.Write("z", 1, 1), 1u);
    // The write at position 100 extends the data to 101 bytes and clears the error state.
    EXPECT_EQ(f.Size(), 101);
    EXPECT_EQ(f.Error(), 0);
}

// The gap a write past the end leaves holds zeros, never what the heap held before (writers seek
// past the end to align what follows, e.g. a TIFF directory).
TEST(MemFile, GapBeforeAWritePastTheEndReadsAsZeros)
{
    // Heap memory that held something else, likely to be handed out again below.
    void* used = std::malloc(16384);
    std::memset(used, 'x', 16384);
    std::free(used);
    LmMemFile g(nullptr, 0);
    ASSERT_TRUE(g.Open());
    ASSERT_EQ(g.Write("a", 1, 1), 1u);
    // Seeking to 9000 leaves bytes 1 to 8999 unwritten and forces growth past two pages, into
    // memory that may still hold the 'x' fill.
    ASSERT_TRUE(g.Seek(9000, SEEK_SET));
    ASSERT_EQ(g.Write("b", 1, 1), 1u);
    // With false the stream keeps its block; compare GetBuffer(true) in
    // DetachedBufferOutlivesTheStream.
    const BYTE* data = g.GetBuffer(false);
    for (long i = 1; i < 9000; i++) ASSERT_EQ(data[i], 0) << "byte " << i;
    EXPECT_EQ(data[9000], 'b');
}

TEST(MemFile, NullDestinationReadsNothing)
{
    BYTE data[4] = {1, 2, 3, 4};
    LmMemFile f(data, sizeof(data));
    // A null destination reads nothing, leaves the position at 0, and the first byte can still be
    // read next.
    EXPECT_EQ(f.Read(nullptr, 1, 2), 0u);
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.GetC(), 1);
}

TEST(MemFile, DetachedStreamAnswersDefaults)
{
    // Without Open there is no block, so every call fails; Tell, Size and Error all answer -1.
    LmMemFile f(nullptr, 0);
    char c = 0;
    EXPECT_EQ(f.Read(&c, 1, 1), 0u);
    EXPECT_EQ(f.Write(&c, 1, 1), 0u);
    EXPECT_FALSE(f.Seek(0, SEEK_SET));
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(f.Size(), -1);
    EXPECT_FALSE(f.Flush());
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Error(), -1);
    EXPECT_FALSE(f.PutC('x'));
    EXPECT_EQ(f.GetC(), -1);
}

TEST(MemFile, DetachedBufferOutlivesTheStream)
{
    BYTE* block = nullptr;
    {
        LmMemFile f(nullptr, 0);
        ASSERT_TRUE(f.Open());
        f.PutC(42);
        // With true the block is handed to the caller, so it survives the stream's destructor and
        // must be released with LmImage::FreeMemory.
        block = f.GetBuffer(true);
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 42);
    LmImage::FreeMemory(block);
}

TEST(MemFile, CallerBlockIsNotFreedButGrownBlockIs)
{
    BYTE data[2] = {7, 8};
    {
        LmMemFile f(data, sizeof(data));
        EXPECT_EQ(f.Size(), 2);
    }
    // The stack array is still intact after the stream is destroyed, so the stream did not write
    // to or release it.
    EXPECT_EQ(data[0], 7) << "the caller's block is left alone";

    // Growing reallocates the caller's block, so this one comes from malloc; no free follows it
    // here.
    BYTE* heap = static_cast<BYTE*>(std::malloc(2));
    LmMemFile grown(heap, 2);
    ASSERT_TRUE(grown.Seek(0, SEEK_END));
    EXPECT_EQ(grown.Write("xyz", 1, 3), 3u);  // reallocates; the stream now owns the block
    EXPECT_EQ(grown.Size(), 5);
}

TEST(IOFile, DetachedStreamAnswersDefaults)
{
    // Unlike LmMemFile's detached defaults, Tell answers 0 and Close succeeds.
    LmIOFile f(nullptr);
    char c = 0;
    EXPECT_EQ(f.Read(&c, 1, 1), 0u);
    EXPECT_EQ(f.Write(&c, 1, 1), 0u);
    EXPECT_FALSE(f.Seek(0, SEEK_SET));
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.Size(), -1);
    EXPECT_FALSE(f.Flush());
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Error(), -1);
    EXPECT_FALSE(f.PutC('x'));
    EXPECT_EQ(f.GetC(), -1);
    EXPECT_TRUE(f.Close());
}

TEST(IOFile, CallersStreamStaysOpen)
{
    FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    {
        LmIOFile f(fp);
        EXPECT_EQ(f.Write("hello", 1, 5), 5u);
        EXPECT_EQ(f.Size(), 5);
        // Size finds the length by moving the position, then puts it back at 5.
        EXPECT_EQ(f.Tell(), 5) << "Size returns to where it was";
        EXPECT_TRUE(f.Close()) << "closing a caller's stream is a no-op";
    }
    EXPECT_EQ(std::fseek(fp, 0, SEEK_SET), 0) << "the stream is still open";
    EXPECT_EQ(std::fgetc(fp), 'h');
    std::fclose(fp);
}

TEST(IOFile, OpenedStreamRefusesSecondOpen)
{
    char path[] = "/tmp/lmiofileXXXXXX";
    // mkstemp only creates a unique path; the descriptor is closed at once, because Open works
    // from the path.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    LmIOFile f;
    ASSERT_TRUE(f.Open(path, "wb"));
    EXPECT_FALSE(f.Open(path, "rb"));
    EXPECT_TRUE(f.PutC('q'));
    EXPECT_TRUE(f.Close());
    // After Close the stream has no file, so Size falls back to -1.
    EXPECT_EQ(f.Size(), -1);
    LmIOFile missing;
    EXPECT_FALSE(missing.Open("/nonexistent/dir/file", "rb"));
    std::remove(path);
}

}  // namespace
