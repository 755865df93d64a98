// The application's format table and the extension mapping, derived from the codec rows.
#include "formats/format_table.h"

#include <algorithm>
#include <vector>

#include "formats/codec_registry.h"
#include "lmimage.h"

namespace lm {

namespace {

// A row counts in the save list when it can be saved and in the open list when it can be opened;
// PositionOf and IdAt both go through this test, so a position one returns is a position the other
// accepts.
bool Listed(const FormatTable::Row& row, bool forSaving) { return forSaving ? row.canSave : row.canOpen; }

// "*.bmp;*.gif;...": every format's extensions in id order, and the ones offered besides.
std::string SupportedPatterns()
{
    std::string patterns;
    // A separator goes before every pattern but the first, so the text never starts with ';': the
    // extensions "bmp" and "dib" give "*.bmp;*.dib".
    const auto add = [&](std::string_view extension) {
        if (!patterns.empty()) patterns += ';';
        patterns += "*.";
        patterns += extension;
    };
    for (const LmCodecRow& row : LmCodecRows()) {
        std::ranges::for_each(row.extensions, add);
        std::ranges::for_each(row.alsoOffered, add);
    }
    return patterns;
}

// "Supported files" first, then each format that can be opened or saved in its filter's rank.
std::vector<FormatTable::Row> MakeRows()
{
    // Built once and kept for the program's life, because the first row stores only its c_str
    // pointer; a local string would leave that row pointing at freed text.
    static const std::string supported = SupportedPatterns();
    std::vector<const LmCodecRow*> formats;
    for (const LmCodecRow& row : LmCodecRows())
        if (row.canOpen || row.canSave) formats.push_back(&row);
    // Formats with an equal filterRank keep their codec-row order.
    std::ranges::stable_sort(formats, {}, &LmCodecRow::filterRank);

    // The "Supported files" row comes first with both flags set, so it is position 0 in the open
    // list and in the save list alike.
    std::vector<FormatTable::Row> rows{{FormatTable::kAllFormats, true, true, "Supported files", supported.c_str()}};
    for (const LmCodecRow* format : formats)
        rows.push_back({static_cast<int>(format->id), format->canOpen, format->canSave, format->description,
                        format->patterns});
    return rows;
}

}  // namespace

std::span<const FormatTable::Row> FormatTable::Rows()
{
    // The table is built on the first call only; the span stays valid for the program's life.
    static const std::vector<Row> rows = MakeRows();
    return rows;
}

const FormatTable::Row* FormatTable::Find(int id)
{
    const std::span<const Row> rows = Rows();
    const auto row = std::ranges::find(rows, id, &Row::id);
    return row == rows.end() ? nullptr : &*row;
}

std::string FormatTable::Patterns(int id)
{
    const Row* row = Find(id);
    return row ? row->patterns : "";
}

std::string FormatTable::Description(int id)
{
    const Row* row = Find(id);
    return row ? row->description : "";
}

std::string FormatTable::ShortName(int id)
{
    const std::string description = Description(id);
    // With no space, find gives npos and substr keeps the whole description; an absent id gives an
    // empty description and so an empty name.
    return description.substr(0, description.find(' '));
}

bool FormatTable::CanOpen(int id)
{
    const Row* row = Find(id);
    return row && row->canOpen;
}

bool FormatTable::CanSave(int id)
{
    const Row* row = Find(id);
    return row && row->canSave;
}

int FormatTable::PositionOf(int id, bool forSaving)
{
    int position = 0;
    for (const Row& row : Rows()) {
        if (!Listed(row, forSaving)) continue;
        if (row.id == id) return position;
        position++;
    }
    return -1;
}

int FormatTable::IdAt(int position, bool forSaving)
{
    if (position < 0) return LMIMAGE_FORMAT_UNKNOWN;
    for (const Row& row : Rows()) {
        if (!Listed(row, forSaving)) continue;
        // The comparison uses the value before the decrement: position 2 passes over two listed
        // rows and returns the third.
        if (position-- == 0) return row.id;
    }
    return LMIMAGE_FORMAT_UNKNOWN;
}

int FormatFromExtension(std::string_view extension)
{
    for (const LmCodecRow& row : LmCodecRows())
        if (std::ranges::find(row.extensions, extension) != row.extensions.end()) return static_cast<int>(row.id);
    return LMIMAGE_FORMAT_UNKNOWN;
}

std::string ExtensionOf(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // A path ending in '.' gives an empty extension, the same as a path with no dot.
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    // Only the bytes 'A' to 'Z' change; every other byte, non-ASCII ones included, is kept as it
    // is.
    std::ranges::transform(lower, lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

int FormatOfPath(std::string_view path) { return FormatFromExtension(AsciiLower(ExtensionOf(path))); }

}  // namespace lm
