// The application's format table: extension mapping and the lookups behind the file dialogs.
#include <gtest/gtest.h>

#include <string>

#include "formats/format_table.h"
#include "lmimage.h"

namespace {

using lm::FormatTable;

TEST(FormatTable, MapsEveryExtensionToItsFormat)
{
    const std::pair<const char*, int> cases[] = {
        {"bmp", 1},  {"jpg", 3},  {"jpeg", 3}, {"gif", 2},   {"png", 4},  {"ico", 5},
        {"tiff", 6}, {"tif", 6},  {"tga", 7},  {"pcx", 8},   {"wbmp", 9}, {"wmf", 10},
        {"emf", 10}, {"jp2", 11}, {"j2k", 11}, {"jpc", 12},  {"j2c", 12}, {"pgx", 13},
        {"ras", 15}, {"pnm", 14}, {"pgm", 14}, {"ppm", 14},  {"cur", 0},  {"jbg", 0},
        {"BMP", 0},  {"", 0},     {"bm", 0},   {"bmpx", 0},
    };
    for (const auto& [extension, id] : cases) EXPECT_EQ(lm::FormatFromExtension(extension), id) << extension;
}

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
    EXPECT_FALSE(FormatTable::CanSave(16));
    // RAS comes before PNM in the dialogs; WMF is listed only for opening.
    EXPECT_EQ(FormatTable::PositionOf(FormatTable::kAllFormats, true), 0);
    EXPECT_EQ(FormatTable::PositionOf(15, false), 14);
    EXPECT_EQ(FormatTable::PositionOf(15, true), 13);
    EXPECT_EQ(FormatTable::PositionOf(10, true), -1);
    EXPECT_EQ(FormatTable::IdAt(15, false), 14);
    EXPECT_EQ(FormatTable::IdAt(15, true), 0);
    EXPECT_EQ(FormatTable::IdAt(-1, true), 0);
}

}  // namespace
