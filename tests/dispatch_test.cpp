// The format dispatch: detection and its seek-back, named formats and formats without a codec,
// the error texts, memory encoding, multi-image encoding, RGBA export, pixel-array import, and
// Save, which never damages the file it replaces.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/codec_registry.h"
#include "lmimage.h"
#include "support/fixtures.h"

namespace {

using fixtures::Bytes;

// The 7 x 5 BMP that most of these tests read.
const std::string kBmp = fixtures::Path("bmp/rgb24.bmp");

// A 3 x 2 true-colour image with a marker pixel, so that a change shows.
void MakeMarked(LmImage& image)
{
    // The PNG type and the marker let later checks tell whether a failed call replaced the image.
    // RGBQUAD is ordered blue, green, red, so the marker's red is 3.
    image.Create(3, 2, 24, LMIMAGE_FORMAT_PNG);
    image.Clear(0);
    image.SetPixelColor(2, 1, RGBQUAD{1, 2, 3, 0});
}

TEST(Detection, FindsTheFormatWhereTheStreamStands)
{
    // Five junk bytes come before the BMP and the stream is placed at offset 5, so detection must
    // start reading from the current position, not from the start.
    Bytes data = {'j', 'u', 'n', 'k', '!'};
    const Bytes bmp = fixtures::ReadBytes(kBmp);
    data.insert(data.end(), bmp.begin(), bmp.end());
    LmMemFile stream(data.data(), static_cast<DWORD>(data.size()));
    ASSERT_TRUE(stream.Seek(5, SEEK_SET));
    LmImage image;
    ASSERT_TRUE(image.Decode(&stream, LMIMAGE_FORMAT_UNKNOWN)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_BMP});
    EXPECT_EQ(image.GetWidth(), 7u);
}

TEST(Detection, FailureNamesNoFormatAndReturnsToTheStart)
{
    // 100 bytes of 0x33 match no format. After the failure the stream is expected back at offset
    // 10, where detection began, and the marked image must still hold its marker pixel.
    Bytes junk(100, 0x33);
    LmMemFile stream(junk.data(), static_cast<DWORD>(junk.size()));
    ASSERT_TRUE(stream.Seek(10, SEEK_SET));
    LmImage image;
    MakeMarked(image);
    EXPECT_FALSE(image.Decode(&stream, LMIMAGE_FORMAT_UNKNOWN));
    EXPECT_STREQ(image.GetLastError(), "Decode: Unknown or wrong format");
    EXPECT_EQ(stream.Tell(), 10);
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetPixelColor(2, 1, false).rgbRed, 3);
}

TEST(Detection, DimensionsOnlyStopsAtTheFirstDecoderThatAnswers)
{
    // Escape -1 asks for dimensions only. Load returns true and the image holds no pixels, yet its
    // width and height read 7 and 5.
    LmImage image;
    image.SetEscape(-1);
    ASSERT_TRUE(image.Load(kBmp.c_str(), LMIMAGE_FORMAT_UNKNOWN));
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 7u);
    EXPECT_EQ(image.GetHeight(), 5u);
}

TEST(NamedFormats, UnknownIdReadsNothing)
{
    // Id 16 names no format, so decoding fails with the generic text and the stream stays at
    // offset 0.
    const Bytes bmp = fixtures::ReadBytes(kBmp);
    LmMemFile stream(const_cast<BYTE*>(bmp.data()), static_cast<DWORD>(bmp.size()));
    LmImage image;
    EXPECT_FALSE(image.Decode(&stream, 16));
    EXPECT_STREQ(image.GetLastError(), "Decode: Unknown or wrong format");
    EXPECT_EQ(stream.Tell(), 0);
}

// The first format whose row lacks the entry that has picks out, or null once every codec is in.
template <class Has>
const LmCodecRow* FormatWithout(Has has)
{
    // Ids run from 1 up to CMAX_IMAGE_FORMATS - 1. LmCodecFor's result is dereferenced, so every
    // id in that range needs a row.
    for (DWORD id = 1; id < CMAX_IMAGE_FORMATS; id++) {
        if (!has(*LmCodecFor(id))) return LmCodecFor(id);
    }
    return nullptr;
}

std::string NotAvailable(const LmCodecRow& row) { return std::string(row.name) + " codec not available"; }

TEST(NamedFormats, FormatWithoutCodecSaysSo)
{
    const Bytes bmp = fixtures::ReadBytes(kBmp);
    // Each block runs only when some format lacks that entry. If none does, the test is skipped
    // rather than passed.
    bool checked = false;
    // A format with no decoder must fail on valid BMP bytes, name itself in the error and keep the
    // 3-wide marked image.
    if (const LmCodecRow* row = FormatWithout([](const LmCodecRow& r) { return r.decode != nullptr; })) {
        LmImage image;
        MakeMarked(image);
        EXPECT_FALSE(fixtures::Decode(image, bmp, row->id));
        EXPECT_EQ(image.GetLastError(), NotAvailable(*row));
        EXPECT_EQ(image.GetWidth(), 3u);
        checked = true;
    }
    if (const LmCodecRow* row = FormatWithout([](const LmCodecRow& r) { return r.encode != nullptr; })) {
        LmImage image(2, 2, 24);
        LmMemFile stream;
        ASSERT_TRUE(stream.Open());
        EXPECT_FALSE(image.Encode(&stream, row->id));
        EXPECT_EQ(image.GetLastError(), NotAvailable(*row));
        checked = true;
    }
    // This predicate is false only for a format that writes several images but has no
    // encodeSeveral.
    if (const LmCodecRow* row = FormatWithout([](const LmCodecRow& r) { return !r.writesSeveral || r.encodeSeveral; })) {
        LmImage image(2, 2, 24);
        LmImage* pages[] = {&image};
        LmMemFile stream;
        ASSERT_TRUE(stream.Open());
        EXPECT_FALSE(image.Encode(&stream, pages, 1, row->id));
        EXPECT_EQ(image.GetLastError(), NotAvailable(*row));
        checked = true;
    }
    if (!checked) GTEST_SKIP() << "every format has its codec";
}

TEST(Load, FallsBackToDetectionWhenTheNamedFormatFails)
{
    // A BMP file named as PNG, JPG or RAS still loads, with detection settling its type as BMP.
    for (DWORD named : {DWORD{LMIMAGE_FORMAT_PNG}, DWORD{LMIMAGE_FORMAT_JPG}, DWORD{LMIMAGE_FORMAT_RAS}}) {
        LmImage image;
        ASSERT_TRUE(image.Load(kBmp.c_str(), named)) << named;
        EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_BMP}) << named;
    }
}

TEST(Load, ReportsWhyTheNamedFormatFailed)
{
    // mkstemp replaces the X's with a unique name and opens the file. The 200 bytes of 'z' written
    // to it match no format.
    char path[] = "/tmp/lumora-junk-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string junk(200, 'z');
    ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    close(fd);

    const struct {
        DWORD type;
        const char* message;
    } cases[] = {
        {LMIMAGE_FORMAT_BMP, "Error reading BMP info"},
        {LMIMAGE_FORMAT_UNKNOWN, "Decode: Unknown or wrong format"},
    };
    // When the named BMP decoder fails, its own message is kept even though detection also fails.
    // With no named format, only the generic message remains.
    for (const auto& c : cases) {
        LmImage image;
        EXPECT_FALSE(image.Load(path, c.type)) << c.type;
        EXPECT_STREQ(image.GetLastError(), c.message) << c.type;
    }
    unlink(path);
}

TEST(Load, MissingFileKeepsTheLastError)
{
    LmImage image;
    // Decoding a null stream sets the generic error first. A Load on a path that cannot be opened
    // must then fail without replacing that error.
    image.Decode(static_cast<LmFile*>(nullptr), 99);
    EXPECT_FALSE(image.Load("/nonexistent/lumora.bmp", LMIMAGE_FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "Decode: Unknown or wrong format");
}

TEST(Encode, ErrorTexts)
{
    LmImage empty;
    LmImage valid(2, 2, 8, LMIMAGE_FORMAT_BMP);
    LmMemFile stream;
    ASSERT_TRUE(stream.Open());
    // The cases run in order on one stream, which must still be empty afterwards because every
    // call fails before writing.
    const struct {
        LmImage* image;
        LmFile* stream;
        DWORD type;
        const char* message;
    } cases[] = {
        {&empty, &stream, LMIMAGE_FORMAT_BMP, "null image!!!"},
        {&valid, nullptr, LMIMAGE_FORMAT_BMP, "null file handler"},
        {&valid, &stream, LMIMAGE_FORMAT_WMF, "Save WMF not supported"},
        {&valid, &stream, LMIMAGE_FORMAT_UNKNOWN, "Encode: Unknown format"},
        {&valid, &stream, 16, "Encode: Unknown format"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.image->Encode(c.stream, c.type)) << c.message;
        EXPECT_STREQ(c.image->GetLastError(), c.message);
    }
    EXPECT_EQ(stream.Size(), 0) << "nothing was written";
}

TEST(Encode, IntoMemoryHandsTheBlockToTheCaller)
{
    LmImage image(7, 5, 24, LMIMAGE_FORMAT_PNG);
    // On entry the buffer pointer must be null. A non-null pointer is refused, and both it and
    // size stay untouched.
    BYTE sentinel = 0;
    BYTE* buffer = &sentinel;
    long size = -1;
    EXPECT_FALSE(image.Encode(buffer, size, LMIMAGE_FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "the buffer must be empty");
    EXPECT_EQ(buffer, &sentinel);
    EXPECT_EQ(size, -1);

    buffer = nullptr;
    EXPECT_FALSE(image.Encode(buffer, size, LMIMAGE_FORMAT_WMF));
    EXPECT_EQ(buffer, nullptr);

    // A successful encode allocates the block, whose size is the 14-byte BMP file header plus
    // GetSize(). FreeMemory releases it and also accepts null.
    ASSERT_TRUE(image.Encode(buffer, size, LMIMAGE_FORMAT_BMP));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 14 + image.GetSize());
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_PNG}) << "encoding does not change the type";
    LmImage::FreeMemory(buffer);
    LmImage::FreeMemory(nullptr);
}

TEST(Encode, SeveralImagesOnlyForFormatsThatHoldThem)
{
    // The same host is passed twice as two pages. BMP, unknown, PNG and id 99 all refuse
    // multi-image output with one message.
    LmImage host(2, 2, 8);
    LmImage* pages[] = {&host, &host};
    LmMemFile stream;
    ASSERT_TRUE(stream.Open());
    const struct {
        DWORD type;
        const char* message;
    } cases[] = {
        {LMIMAGE_FORMAT_BMP, "Multipage Encode, Unsupported operation for this format"},
        {LMIMAGE_FORMAT_UNKNOWN, "Multipage Encode, Unsupported operation for this format"},
        {LMIMAGE_FORMAT_PNG, "Multipage Encode, Unsupported operation for this format"},
        {99, "Multipage Encode, Unsupported operation for this format"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(host.Encode(&stream, pages, 2, c.type)) << c.type;
        EXPECT_STREQ(host.GetLastError(), c.message) << c.type;
    }
}

TEST(Encode2RGBA, WritesRedGreenBlueAlphaBottomRowFirst)
{
    LmImage image(2, 2, 24);
    // RGBQUAD is ordered blue, green, red, so (0, 0) holds red 1, green 2, blue 3. It is written
    // first as 1, 2, 3 with alpha 0, since there is no alpha plane yet.
    image.SetPixelColor(0, 0, RGBQUAD{3, 2, 1, 0});
    image.SetPixelColor(1, 0, RGBQUAD{6, 5, 4, 0});
    image.SetPixelColor(0, 1, RGBQUAD{9, 8, 7, 0});
    image.SetPixelColor(1, 1, RGBQUAD{12, 11, 10, 0});
    BYTE* buffer = nullptr;
    long size = 0;
    ASSERT_TRUE(image.Encode2RGBA(buffer, size));
    EXPECT_EQ(Bytes(buffer, buffer + size), (Bytes{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}));
    LmImage::FreeMemory(buffer);

    // Once an alpha plane exists, its values fill the fourth byte: 255 is expected for (0, 0) from
    // a fresh plane, and 77 for (1, 0) at byte 7.
    image.AlphaCreate();
    image.AlphaSet(1, 0, 77);
    buffer = nullptr;
    ASSERT_TRUE(image.Encode2RGBA(buffer, size));
    EXPECT_EQ(buffer[3], 255);
    EXPECT_EQ(buffer[7], 77);
    LmImage::FreeMemory(buffer);

    LmImage empty;
    buffer = nullptr;
    EXPECT_FALSE(empty.Encode2RGBA(buffer, size));
    EXPECT_STREQ(empty.GetLastError(), "null image!!!");
    EXPECT_FALSE(image.Encode2RGBA(static_cast<LmFile*>(nullptr)));
    EXPECT_STREQ(image.GetLastError(), "null file handler");
}

TEST(CreateFromArray, RefusesOtherDepthsWithoutTouchingTheImage)
{
    BYTE pixels[64] = {};
    // Depths 0, 2, 16 and 48 are refused before anything is built, so the marked image keeps its
    // width of 3.
    for (DWORD bpp : {0u, 2u, 16u, 48u}) {
        LmImage image;
        MakeMarked(image);
        EXPECT_FALSE(image.CreateFromArray(pixels, 2, 2, bpp, 8, false)) << bpp;
        EXPECT_EQ(image.GetWidth(), 3u) << bpp;
    }
    LmImage image;
    EXPECT_FALSE(image.CreateFromArray(nullptr, 2, 2, 8, 8, false));
}

TEST(CreateFromArray, ThirtyTwoBitsFlippedPutAlphaWithItsColour)
{
    const BYTE pixels[2 * 8] = {
        10, 20, 30, 40, 11, 21, 31, 41,  // source row 0: the top of the picture
        50, 60, 70, 80, 51, 61, 71, 81,
    };
    LmImage image;
    // Two rows of two 32-bit pixels, 8 bytes apart. With flip set, source row 0 lands in image row
    // 1, so (1, 1) takes 11, 21, 31, 41 as blue, green, red and alpha. (0, 0) takes alpha 80 from
    // source row 1. The result is 24 bits plus an alpha plane.
    ASSERT_TRUE(image.CreateFromArray(const_cast<BYTE*>(pixels), 2, 2, 32, 8, true));
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetType(), DWORD{LMIMAGE_FORMAT_UNKNOWN});
    ASSERT_TRUE(image.AlphaIsValid());
    const RGBQUAD top = image.GetPixelColor(1, 1, false);
    EXPECT_EQ(top.rgbBlue, 11);
    EXPECT_EQ(top.rgbRed, 31);
    EXPECT_EQ(image.AlphaGet(1, 1), 41);
    EXPECT_EQ(image.AlphaGet(0, 0), 80);
}

TEST(CreateFromArray, ShortSourceRowsCopyOnlyWhatTheyHave)
{
    const BYTE pixels[3 * 2] = {1, 2, 3, 4, 5, 6};
    LmImage image;
    // The width is 6 but the source row length is 3, so each image row receives only 3 bytes. Row
    // 1 gets 4, 5, 6 followed by zeros, and without flip source row 1 stays row 1.
    ASSERT_TRUE(image.CreateFromArray(const_cast<BYTE*>(pixels), 6, 2, 8, 3, false));
    EXPECT_TRUE(image.IsGrayScale());
    EXPECT_EQ(Bytes(image.GetBits(1), image.GetBits(1) + 6), (Bytes{4, 5, 6, 0, 0, 0}));
}

TEST(CreateFromMatrix, NullRowsAreSkipped)
{
    BYTE row0[] = {9, 8, 7, 6};
    BYTE* rows[] = {row0, nullptr};
    LmImage image;
    // With flip set, row0 becomes image row 1. The null pointer for the second row leaves image
    // row 0 zeroed, and a null matrix is refused outright.
    ASSERT_TRUE(image.CreateFromMatrix(rows, 4, 2, 8, 4, true));
    EXPECT_EQ(Bytes(image.GetBits(1), image.GetBits(1) + 4), (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(Bytes(image.GetBits(0), image.GetBits(0) + 4), (Bytes{0, 0, 0, 0}));
    EXPECT_FALSE(image.CreateFromMatrix(nullptr, 4, 2, 8, 4, true));
}

// ---- Save -------------------------------------------------------------------------------------

class Save : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp gives each test its own empty directory. TearDown unlinks each entry and then
        // removes the directory, which needs every entry to be a plain file.
        char pattern[] = "/tmp/lumora-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        for (const std::string& name : Entries()) unlink((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        // Lists the directory without "." and "..", so a test can check that no temporary file
        // remains.
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* e = readdir(d)) {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            }
            closedir(d);
        }
        return names;
    }

    static mode_t ModeOf(const std::string& path)
    {
        // The stat result is not checked, and the zeroed struct gives mode 0 for a missing file.
        // Masking with 07777 keeps only the permission and special bits.
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    static void WriteFile(const std::string& path, const std::string& content, mode_t mode)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        // chmod after writing sets the exact mode, whatever the umask did when the file was
        // created.
        chmod(path.c_str(), mode);
    }

    std::string dir;
};

TEST_F(Save, FailingEncodeLeavesTheExistingFileUntouched)
{
    const std::string target = dir + "/picture.bmp";
    const std::string original = "the user's precious picture";
    // Three failing saves (empty image, WMF and unknown format) must leave the content, mode 0640
    // and the directory listing as they were.
    WriteFile(target, original, 0640);

    LmImage empty;
    LmImage valid(4, 4, 24);
    EXPECT_FALSE(empty.Save(target.c_str(), LMIMAGE_FORMAT_BMP));
    EXPECT_STREQ(empty.GetLastError(), "null image!!!");
    EXPECT_FALSE(valid.Save(target.c_str(), LMIMAGE_FORMAT_WMF));
    EXPECT_STREQ(valid.GetLastError(), "Save WMF not supported");
    EXPECT_FALSE(valid.Save(target.c_str(), LMIMAGE_FORMAT_UNKNOWN));

    const Bytes after = fixtures::ReadBytes(target);
    EXPECT_EQ(std::string(after.begin(), after.end()), original);
    EXPECT_EQ(ModeOf(target), mode_t{0640});
    EXPECT_EQ(Entries(), std::vector<std::string>{"picture.bmp"}) << "no temporary file is left behind";
}

TEST_F(Save, ReplacesTheFileAndKeepsItsPermissions)
{
    const std::string target = dir + "/picture.bmp";
    // A successful save over a 0604 file keeps 0604 and leaves only the one file.
    WriteFile(target, "old", 0604);
    LmImage image(7, 5, 8);
    ASSERT_TRUE(image.Save(target.c_str(), LMIMAGE_FORMAT_BMP));
    EXPECT_EQ(ModeOf(target), mode_t{0604});
    LmImage back;
    ASSERT_TRUE(back.Load(target.c_str(), LMIMAGE_FORMAT_BMP));
    EXPECT_EQ(back.GetWidth(), 7u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"picture.bmp"});
}

TEST_F(Save, NewFileGetsTheUsualPermissions)
{
    // With umask 027, a new file is expected at 0666 & ~027 = 0640. The previous umask is restored
    // before any assertion, so a failure cannot leave it changed.
    const mode_t previous = umask(027);
    LmImage image(2, 2, 24);
    const bool saved = image.Save((dir + "/new.bmp").c_str(), LMIMAGE_FORMAT_BMP);
    umask(previous);
    ASSERT_TRUE(saved);
    EXPECT_EQ(ModeOf(dir + "/new.bmp"), mode_t{0640});
}

TEST_F(Save, ThroughASymbolicLinkReplacesItsTarget)
{
    const std::string target = dir + "/real.bmp";
    const std::string link = dir + "/link.bmp";
    WriteFile(target, "old", 0644);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    LmImage image(3, 3, 24);
    // Saving through the link must keep link.bmp a symbolic link and put the new bytes, 14 +
    // GetSize(), in the file it points to.
    ASSERT_TRUE(image.Save(link.c_str(), LMIMAGE_FORMAT_BMP));
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(static_cast<long>(fixtures::ReadBytes(target).size()), 14 + image.GetSize());
}

TEST_F(Save, WritesStraightIntoWhatIsNotARegularFile)
{
    LmImage image(3, 3, 24);
    // Saving to a character device succeeds, and the device is still one afterwards, so Save wrote
    // into it rather than replacing it.
    EXPECT_TRUE(image.Save("/dev/null", LMIMAGE_FORMAT_BMP));
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(Save, UnopenablePathKeepsTheLastError)
{
    LmImage image(3, 3, 24);
    // The null-stream encode sets the error first. The save into a directory that does not exist
    // then fails and keeps that error.
    image.Encode(static_cast<LmFile*>(nullptr), LMIMAGE_FORMAT_UNKNOWN);
    EXPECT_FALSE(image.Save((dir + "/missing/x.bmp").c_str(), LMIMAGE_FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "Encode: Unknown format");
}

}  // namespace
