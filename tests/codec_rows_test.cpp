// The codec rows: each row's pieces agree with each other and with the format table that the
// dialogs and the extension mapping read, and the detection order is the one the dispatcher
// promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "formats/codec_registry.h"
#include "formats/format_table.h"
#include "lmimage.h"

namespace {

// Walks every format id and checks that the row stored at that index carries the same id and is
// the row LmCodecFor returns. Outside the unknown id it also checks that the row's description,
// patterns and save flag match the format table, and that every extension maps back to the id.
TEST(CodecRows, OneRowPerIdWhosePiecesAgree)
{
    const std::span<const LmCodecRow> rows = LmCodecRows();
    // The registry holds exactly CMAX_IMAGE_FORMATS rows, so indexing rows by id below stays in
    // range.
    ASSERT_EQ(rows.size(), std::size_t{CMAX_IMAGE_FORMATS});
    for (DWORD id = 0; id < CMAX_IMAGE_FORMATS; id++) {
        const LmCodecRow& row = rows[id];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.id, id);
        EXPECT_EQ(LmCodecFor(id), &row);
        // A codec that decodes can tell the header without decoding, and the other way round.
        EXPECT_EQ(row.decode != nullptr, row.readHeader != nullptr);
        // Written as an implication: a row may have encodeSeveral only if writesSeveral is set,
        // while writesSeveral alone is allowed.
        EXPECT_EQ(row.writesSeveral || !row.encodeSeveral, true);
        // The unknown id has no format table entry, so its row is held only to the structural
        // rules above.
        if (id == LMIMAGE_FORMAT_UNKNOWN) continue;

        EXPECT_EQ(lm::FormatTable::Description(static_cast<int>(id)), row.description);
        EXPECT_EQ(lm::FormatTable::Patterns(static_cast<int>(id)), row.patterns);
        EXPECT_EQ(lm::FormatTable::CanSave(static_cast<int>(id)), row.canSave);
        ASSERT_FALSE(row.extensions.empty());
        // lumora-cli names the format by the short name of its filter in --option.
        EXPECT_EQ(lm::FormatFromExtension(lm::AsciiLower(lm::FormatTable::ShortName(static_cast<int>(id)))),
                  static_cast<int>(id));
        // Wrapping the list in ';' lets an extension match only as a whole item. For example,
        // "*.jpg;*.jpeg" becomes ";*.jpg;*.jpeg;", where "jpg" is found as ";*.jpg;" but "jp" is
        // not.
        const std::string patterns = std::string(";") + row.patterns + ";";
        for (std::string_view extension : row.extensions) {
            EXPECT_EQ(lm::FormatFromExtension(extension), static_cast<int>(id)) << extension;
            EXPECT_NE(patterns.find(";*." + std::string(extension) + ";"), std::string::npos) << extension;
        }
        // Within one codec no name may repeat and no two names may share a value, so the lookup is
        // unambiguous in both directions.
        std::set<std::string_view> names;
        std::set<DWORD> values;
        for (const LmCodecOptionName& option : row.options.names) {
            EXPECT_TRUE(names.insert(option.name).second) << option.name;
            EXPECT_TRUE(values.insert(option.value).second) << option.name;
        }
    }
    // One past the last id yields null rather than a row beyond the registry.
    EXPECT_EQ(LmCodecFor(CMAX_IMAGE_FORMATS), nullptr);
}

TEST(CodecRows, DetectionOrderIsFixed)
{
    // Each pair is (row id, detectionType). JP2 comes last and its detection type is UNKNOWN,
    // unlike every other row.
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {LMIMAGE_FORMAT_BMP, LMIMAGE_FORMAT_BMP},   {LMIMAGE_FORMAT_JPG, LMIMAGE_FORMAT_JPG},
        {LMIMAGE_FORMAT_ICO, LMIMAGE_FORMAT_ICO},   {LMIMAGE_FORMAT_GIF, LMIMAGE_FORMAT_GIF},
        {LMIMAGE_FORMAT_PNG, LMIMAGE_FORMAT_PNG},   {LMIMAGE_FORMAT_TIF, LMIMAGE_FORMAT_TIF},
        {LMIMAGE_FORMAT_TGA, LMIMAGE_FORMAT_TGA},   {LMIMAGE_FORMAT_PCX, LMIMAGE_FORMAT_PCX},
        {LMIMAGE_FORMAT_WBMP, LMIMAGE_FORMAT_WBMP}, {LMIMAGE_FORMAT_WMF, LMIMAGE_FORMAT_WMF},
        {LMIMAGE_FORMAT_JP2, LMIMAGE_FORMAT_UNKNOWN},
    };
    std::vector<std::pair<DWORD, DWORD>> order;
    // Only the id and detection type are collected, so the check pins the order without depending
    // on other row fields.
    for (const LmCodecRow* row : LmDetectionOrder()) order.emplace_back(row->id, row->detectionType);
    EXPECT_EQ(order, expected);
}

// The option names refer to the codecs' own constants.
TEST(CodecRows, OptionNamesCarryTheCodecsValues)
{
    struct Case {
        DWORD format;
        std::string_view name;
        DWORD value;
    };
    const Case cases[] = {
        {LMIMAGE_FORMAT_TIF, "none", 1},     {LMIMAGE_FORMAT_TIF, "lzw", 5},       {LMIMAGE_FORMAT_TIF, "deflate", 8},
        {LMIMAGE_FORMAT_TIF, "g4", 4},       {LMIMAGE_FORMAT_TIF, "packbits", 32773},
        {LMIMAGE_FORMAT_TIF, "auto", 0},     {LMIMAGE_FORMAT_GIF, "rle", 2},       {LMIMAGE_FORMAT_PNG, "interlaced", 1},
        {LMIMAGE_FORMAT_JPG, "progressive", 0x10}, {LMIMAGE_FORMAT_JPG, "no-fancy-upsampling", 0x800},
    };
    for (const Case& c : cases) {
        // The result is dereferenced without a null check; every format listed in cases is below
        // CMAX_IMAGE_FORMATS, for which the first test shows a row exists.
        const LmCodecOptionNames& options = LmCodecFor(c.format)->options;
        // The projection searches by the name member, so a value shared with another codec cannot
        // produce a false match.
        const auto found = std::ranges::find(options.names, c.name, &LmCodecOptionName::name);
        ASSERT_NE(found, options.names.end()) << c.name;
        EXPECT_EQ(found->value, c.value) << c.name;
    }
}

}  // namespace
