// The application's format table: extension mapping and the lookups behind the file dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/format_table.h"
#include "formats/load_failure.h"
#include "lmimage.h"

namespace {

using lm::FormatTable;

// Each pair is an extension and the id FormatFromExtension must return for it; 0 is what every
// unmatched case below expects.
TEST(FormatTable, MapsEveryExtensionToItsFormat)
{
    // The last row shows the match is exact and case-sensitive: "BMP", the shorter "bm" and the
    // longer "bmpx" all give 0. "jbg" also gives 0, although *.jbg appears in the Supported files
    // pattern further down.
    const std::pair<const char*, int> cases[] = {
        {"bmp", 1},  {"jpg", 3},  {"jpeg", 3}, {"gif", 2},   {"png", 4},  {"ico", 5},
        {"tiff", 6}, {"tif", 6},  {"tga", 7},  {"pcx", 8},   {"wbmp", 9}, {"wmf", 10},
        {"emf", 10}, {"jp2", 11}, {"j2k", 11}, {"jpc", 12},  {"j2c", 12}, {"pgx", 13},
        {"ras", 15}, {"pnm", 14}, {"pgm", 14}, {"ppm", 14},  {"pbm", 14}, {"cur", 5},  {"jbg", 0},
        {"BMP", 0},  {"", 0},     {"bm", 0},   {"bmpx", 0},
    };
    for (const auto& [extension, id] : cases) EXPECT_EQ(lm::FormatFromExtension(extension), id) << extension;
}

// ExtensionOf searches the whole path, not just the file name, so "dir.v2/file" yields "v2/file";
// the case of the text is kept, and a trailing dot or no dot yields an empty string.
TEST(FormatTable, ExtensionIsTheTextAfterTheLastDotAnywhere)
{
    const std::pair<const char*, const char*> cases[] = {
        {"photo.JPEG", "JPEG"}, {"a.b.png", "png"}, {"notes", ""}, {"dir.v2/file", "v2/file"},
        {"trailing.", ""},
    };
    for (const auto& [path, extension] : cases) EXPECT_EQ(lm::ExtensionOf(path), extension) << path;
}

TEST(FormatTable, LookupsFollowTheTableOrder)
{
    EXPECT_EQ(FormatTable::Patterns(3), "*.jpg;*.jpeg");
    EXPECT_EQ(FormatTable::Patterns(0), "");
    EXPECT_EQ(FormatTable::Description(10), "WMF EMF files");
    EXPECT_EQ(FormatTable::ShortName(9), "WBMP");
    EXPECT_TRUE(FormatTable::CanOpen(10));
    EXPECT_FALSE(FormatTable::CanSave(10));
    // 16 is past every row's id, so CanSave has nothing to allow.
    EXPECT_FALSE(FormatTable::CanSave(16));
    // RAS comes before PNM in the dialogs; WMF is listed only for opening.
    EXPECT_EQ(FormatTable::PositionOf(FormatTable::kAllFormats, true), 0);
    // Id 15 is 15th in the open list but 14th in the save list, because the WMF row (id 10), which
    // cannot be saved, is left out of the save list and every later row moves up one.
    EXPECT_EQ(FormatTable::PositionOf(15, false), 14);
    EXPECT_EQ(FormatTable::PositionOf(15, true), 13);
    EXPECT_EQ(FormatTable::PositionOf(10, true), -1);
    EXPECT_EQ(FormatTable::IdAt(15, false), 14);
    // The save list has 15 rows (positions 0 to 14), so position 15 is past its end and yields 0,
    // as a negative position does.
    EXPECT_EQ(FormatTable::IdAt(15, true), 0);
    EXPECT_EQ(FormatTable::IdAt(-1, true), 0);
}

TEST(FormatTable, FiltersInTheirOrderWithEveryFormatUnderSupportedFiles)
{
    std::vector<int> ids;
    for (const FormatTable::Row& row : FormatTable::Rows()) ids.push_back(row.id);
    // The first row, id -1, is the all-formats entry at position 0; after it the ids ascend except
    // that 15 is placed before 14.
    EXPECT_EQ(ids, (std::vector<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14}));
    EXPECT_EQ(FormatTable::Description(FormatTable::kAllFormats), "Supported files");
    // This pattern is not built from the rows in their order: *.jbg sits between the JPEG 2000
    // patterns, and *.ras comes last although its row comes before PNM.
    EXPECT_EQ(FormatTable::Patterns(FormatTable::kAllFormats),
              "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.cur;*.tif;*.tiff;*.tga;*.pcx;*.wbmp;*.wmf;*.emf;*.j2k;*.jp2;"
              "*.jbg;*.j2c;*.jpc;*.pgx;*.pnm;*.pgm;*.ppm;*.pbm;*.ras");
    // A row can carry several patterns; the ico row also holds *.cur, which matches cur mapping to
    // 5 above.
    EXPECT_EQ(FormatTable::Patterns(5), "*.ico;*.cur");
    EXPECT_EQ(FormatTable::Patterns(11), "*.j2k;*.jp2");
}

TEST(FormatTable, FormatOfAPathComparesItsExtensionInLowerCase)
{
    const std::pair<const char*, int> cases[] = {
        {"photo.JPEG", 3}, {"a.b.Png", 4}, {"notes", 0}, {"icon.cur", 5}, {"dir.tif/file", 0}, {"scan.TIFF", 6},
    };
    for (const auto& [path, id] : cases) EXPECT_EQ(lm::FormatOfPath(path), id) << path;
}

TEST(LoadFailure, LibraryTextOrTheSystemsReason)
{
    const std::string fixtures = LUMORA_FIXTURES;
    // A non-empty library message is returned as it is, even though the path does not exist.
    EXPECT_EQ(lm::LoadFailureText("Not a BMP", fixtures + "/no/such/file.bmp"), "Not a BMP");
    // With an empty message the text is the system's reason for the path, here the usual strerror
    // texts for a missing file and for a directory.
    EXPECT_EQ(lm::LoadFailureText("", fixtures + "/no/such/file.bmp"), "No such file or directory");
    EXPECT_EQ(lm::LoadFailureText("", fixtures), "Is a directory");
}

}  // namespace
