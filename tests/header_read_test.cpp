// The header-only read: for every fixture of every codec it tells what the full decode gives
// (type, size, depth, frames, alpha, transparent index, resolution) without decoding pixels, by
// the named format and through detection; reading settings apply as they do to a decode; files
// that cannot be read fail with a text and never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_fixtures.h"
#include "formats/codec_registry.h"
#include "formats/jpg.h"
#include "lmimage.h"

namespace {

namespace fs = std::filesystem;

// What a full decode of the same file with the same settings says, in the header's terms.
LmImage::HeaderInfo DecodedHeader(LmImage& image)
{
    return {image.GetType(), image.GetWidth(),          image.GetHeight(),
            image.GetBpp(),  std::max(1L, image.GetNumFrames()), image.AlphaIsValid(),
            image.GetTransIndex(), image.GetXDPI(),       image.GetYDPI()};
}

void ExpectSame(const LmImage::HeaderInfo& header, const LmImage::HeaderInfo& decoded, const std::string& what)
{
    EXPECT_EQ(header.type, decoded.type) << what;
    EXPECT_EQ(header.width, decoded.width) << what;
    EXPECT_EQ(header.height, decoded.height) << what;
    EXPECT_EQ(header.bpp, decoded.bpp) << what;
    EXPECT_EQ(header.frames, decoded.frames) << what;
    EXPECT_EQ(header.alpha, decoded.alpha) << what;
    EXPECT_EQ(header.transIndex, decoded.transIndex) << what;
    EXPECT_EQ(header.xDPI, decoded.xDPI) << what;
    EXPECT_EQ(header.yDPI, decoded.yDPI) << what;
}

// Every image fixture of a codec's folder.
std::vector<std::string> FixturesOf(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(fixtures::Path(folder)))
        if (entry.path().extension() == extension) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct CodecFolder {
    const char* folder;
    const char* extension;
    DWORD type;
};

constexpr CodecFolder kFolders[] = {
    {"bmp", ".bmp", LMIMAGE_FORMAT_BMP},
    {"jpeg", ".jpg", LMIMAGE_FORMAT_JPG},
    {"png", ".png", LMIMAGE_FORMAT_PNG},
    {"tiff", ".tif", LMIMAGE_FORMAT_TIF},
};

TEST(HeaderRead, TellsWhatTheFullDecodeGivesForEveryFixture)
{
    for (const CodecFolder& codec : kFolders) {
        const std::vector<std::string> paths = FixturesOf(codec.folder, codec.extension);
        ASSERT_FALSE(paths.empty()) << codec.folder;
        for (const std::string& path : paths) {
            LmImage image;
            ASSERT_TRUE(image.Load(path.c_str(), codec.type)) << path << ": " << image.GetLastError();
            const LmImage::HeaderInfo decoded = DecodedHeader(image);
            for (DWORD asked : {codec.type, DWORD{LMIMAGE_FORMAT_UNKNOWN}}) {
                LmImage reader;
                LmImage::HeaderInfo header{};
                ASSERT_TRUE(reader.LoadHeader(path.c_str(), asked, header)) << path << ": " << reader.GetLastError();
                ExpectSame(header, decoded, path + " asked as " + std::to_string(asked));
                EXPECT_FALSE(reader.IsValid()) << path;
            }
        }
    }
}

// Settings that change the decoded image change the header in the same way.
TEST(HeaderRead, FollowsTheReadingSettings)
{
    struct Case {
        const char* file;
        DWORD format;
        long frame;
        DWORD options;
        BYTE jpegScale;
    };
    const Case cases[] = {
        {"jpeg/baseline.jpg", LMIMAGE_FORMAT_JPG, 0, LmImageJPG::DECODE_GRAYSCALE, 1},
        {"jpeg/baseline.jpg", LMIMAGE_FORMAT_JPG, 0, LmImageJPG::DECODE_QUANTIZE, 1},
        {"jpeg/baseline.jpg", LMIMAGE_FORMAT_JPG, 0, 0, 2},
        {"jpeg/baseline.jpg", LMIMAGE_FORMAT_JPG, 0, 0, 8},
        {"jpeg/cmyk.jpg", LMIMAGE_FORMAT_JPG, 0, 0, 1},
        {"tiff/pages3.tif", LMIMAGE_FORMAT_TIF, 1, 0, 1},
        {"tiff/pages3.tif", LMIMAGE_FORMAT_TIF, 2, 0, 1},
    };
    for (const Case& c : cases) {
        const std::string path = fixtures::Path(c.file);
        const std::string what = std::string(c.file) + " frame " + std::to_string(c.frame) + " options " +
                                 std::to_string(c.options) + " scale " + std::to_string(c.jpegScale);
        const auto configure = [&](LmImage& image) {
            image.SetFrame(c.frame);
            image.SetCodecOption(c.options, c.format);
            image.SetJpegScale(c.jpegScale);
        };
        LmImage image;
        configure(image);
        ASSERT_TRUE(image.Load(path.c_str(), c.format)) << what << ": " << image.GetLastError();
        LmImage reader;
        configure(reader);
        LmImage::HeaderInfo header{};
        ASSERT_TRUE(reader.LoadHeader(path.c_str(), c.format, header)) << what << ": " << reader.GetLastError();
        ExpectSame(header, DecodedHeader(image), what);
    }
}

TEST(HeaderRead, StreamFormStartsWhereTheStreamStandsAndLeavesTheImageAlone)
{
    fixtures::Bytes data = {'j', 'u', 'n', 'k'};
    const fixtures::Bytes png = fixtures::ReadBytes(fixtures::Path("png/rgba8.png"));
    data.insert(data.end(), png.begin(), png.end());
    LmMemFile stream(data.data(), static_cast<DWORD>(data.size()));
    ASSERT_TRUE(stream.Seek(4, SEEK_SET));
    LmImage image(3, 2, 8);
    LmImage::HeaderInfo header{};
    ASSERT_TRUE(image.ReadHeader(&stream, LMIMAGE_FORMAT_UNKNOWN, header)) << image.GetLastError();
    EXPECT_EQ(header.type, DWORD{LMIMAGE_FORMAT_PNG});
    EXPECT_TRUE(header.alpha);
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetBpp(), 8);
}

// The header read is a separate step: PNG's decoder still takes escape -1 as a cancel.
TEST(HeaderRead, PngDecodeStillCancelsOnDimensionsOnlyEscape)
{
    LmImage image;
    image.SetEscape(-1);
    EXPECT_FALSE(image.Load(fixtures::Path("png/rgb8.png").c_str(), LMIMAGE_FORMAT_PNG));
    EXPECT_STREQ(image.GetLastError(), "Cancelled");
}

TEST(HeaderRead, FailuresGiveTheCodecsTextAndNeverCrash)
{
    const fixtures::Bytes junk(64, 0x33);
    struct Case {
        DWORD type;
        const char* text;
    };
    const Case cases[] = {
        {LMIMAGE_FORMAT_UNKNOWN, "Decode: Unknown or wrong format"},
        {16, "Decode: Unknown or wrong format"},
        {LMIMAGE_FORMAT_TIF, "Error encountered while opening TIFF file"},
    };
    const auto expectFailure = [&](DWORD type, const std::string& text) {
        LmMemFile stream(const_cast<BYTE*>(junk.data()), static_cast<DWORD>(junk.size()));
        LmImage image;
        LmImage::HeaderInfo header{};
        EXPECT_FALSE(image.ReadHeader(&stream, type, header)) << type;
        EXPECT_EQ(image.GetLastError(), text) << type;
    };
    for (const Case& c : cases) expectFailure(c.type, c.text);
    // Formats whose codec is not written yet.
    for (const LmCodecRow& row : LmCodecRows()) {
        if (row.id != LMIMAGE_FORMAT_UNKNOWN && !row.readHeader)
            expectFailure(row.id, std::string(row.name) + " codec not available");
    }

    LmImage missing;
    LmImage::HeaderInfo header{};
    EXPECT_FALSE(missing.LoadHeader(fixtures::Path("no/such/file.png").c_str(), LMIMAGE_FORMAT_PNG, header));
    EXPECT_STREQ(missing.GetLastError(), "");

    // A page that is not there: the count of pages comes back with the failure.
    LmImage pages;
    pages.SetFrame(7);
    EXPECT_FALSE(pages.LoadHeader(fixtures::Path("tiff/pages3.tif").c_str(), LMIMAGE_FORMAT_TIF, header));
    EXPECT_EQ(pages.GetNumFrames(), 3);

    for (const fs::directory_entry& entry : fs::directory_iterator(fixtures::Path("damaged"))) {
        if (entry.path().extension() == ".py") continue;
        LmImage image;
        if (!image.LoadHeader(entry.path().c_str(), LMIMAGE_FORMAT_UNKNOWN, header)) {
            EXPECT_STRNE(image.GetLastError(), "") << entry.path();
        }
    }
}

// A header that declares far more pixels than the memory limit allows is still read: nothing
// is allocated for the pixels.
TEST(HeaderRead, HugeDeclaredSizesAreReadWithoutAllocating)
{
    for (const char* file : {"damaged/huge_dimensions.bmp", "damaged/jpeg_huge_dimensions.jpg"}) {
        LmImage image;
        LmImage::HeaderInfo header{};
        ASSERT_TRUE(image.LoadHeader(fixtures::Path(file).c_str(), LMIMAGE_FORMAT_UNKNOWN, header)) << file;
        EXPECT_GT(uint64_t{header.width} * header.height * header.bpp / 8, uint64_t{LMIMAGE_MAX_MEMORY}) << file;
    }
}

}  // namespace
