// Every file in fixtures/damaged (hand-made damage and whatever the fuzzers found) must load or
// fail with a clear error, through every road into the decoders: never crash, hang or throw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/format_table.h"
#include "lmimage.h"
#include "support/fixtures.h"

namespace {

std::vector<std::string> DamagedFiles()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures::Path("damaged"))) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && ext != ".py" && ext != ".md") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Damaged : public testing::TestWithParam<std::string> {};

// A failure explains itself; a success leaves an image that can be written again.
void ExpectLoadedOrExplained(LmImage& image, bool loaded, const std::string& road)
{
    if (!loaded) {
        EXPECT_STRNE(image.GetLastError(), "") << road;
        return;
    }
    ASSERT_TRUE(image.IsValid()) << road;
    EXPECT_FALSE(fixtures::Encode(image, LMIMAGE_FORMAT_BMP).empty()) << road;
}

TEST_P(Damaged, LoadsOrFailsClearly)
{
    const std::string path = fixtures::Path("damaged/" + GetParam());
    const fixtures::Bytes bytes = fixtures::ReadBytes(path);
    // By detection, as a BMP, and as the format its extension names.
    for (DWORD type : {DWORD{LMIMAGE_FORMAT_UNKNOWN}, DWORD{LMIMAGE_FORMAT_BMP},
                       static_cast<DWORD>(lm::FormatOfPath(GetParam()))}) {
        LmImage fromMemory;
        ExpectLoadedOrExplained(fromMemory, fixtures::Decode(fromMemory, bytes, type), "memory, type " + std::to_string(type));
        LmImage fromFile;
        ExpectLoadedOrExplained(fromFile, fromFile.Load(path.c_str(), type), "file, type " + std::to_string(type));
    }
    // Detection takes the file to its own decoder, whose header reading is checked here too.
    LmImage dimensions;
    dimensions.SetEscape(-1);
    if (!fixtures::Decode(dimensions, bytes, LMIMAGE_FORMAT_UNKNOWN)) {
        EXPECT_STRNE(dimensions.GetLastError(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Damaged, testing::ValuesIn(DamagedFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
