// The image-file dialog's set-up from the format table, and the name Save As proposes.
#include "app/core/savenames.h"

#include "formats/format_table.h"
#include "lmimage.h"

namespace {

// "*.jpg;*.jpeg" -> "JPG files (*.jpg *.jpeg)"
std::string FilterText(const lm::FormatTable::Row& row)
{
    std::string patterns = row.patterns;
    for (char& c : patterns)
        if (c == ';') c = ' ';
    return std::string(row.description) + " (" + patterns + ")";
}

// Characters from..from+count of the id's patterns ("*.wbmp": 1, 4 -> ".wbm").
std::string PatternPart(int id, std::size_t from, std::size_t count)
{
    const std::string patterns = lm::FormatTable::Patterns(id);
    // A patterns string no longer than from gives an empty part; substr cuts the count at the
    // string's end.
    return patterns.size() > from ? patterns.substr(from, count) : std::string();
}

}  // namespace

ImageFileDialogSetup ImageFileDialogFor(bool open, int formatId)
{
    ImageFileDialogSetup setup;
    setup.title = open ? "Open image file" : "Save image file";
    // Filters and their ids are pushed together, so index i of both lists names the same table
    // row.
    for (const lm::FormatTable::Row& row : lm::FormatTable::Rows()) {
        if (!(open ? row.canOpen : row.canSave)) continue;
        setup.filters.push_back(FilterText(row));
        setup.filterIds.push_back(row.id);
    }
    // An unknown format (0) starts on BMP for both the filter and the default suffix.
    const int start = formatId == LMIMAGE_FORMAT_UNKNOWN ? LMIMAGE_FORMAT_BMP : formatId;
    const int position = lm::FormatTable::PositionOf(start, !open);
    // A negative position, for a format with no matching filter, puts the dialog on its first
    // filter.
    setup.initialFilter = position < 0 ? 0 : static_cast<std::size_t>(position);
    // Three characters after "*.": "*.jpg;*.jpeg" gives "jpg", "*.wbmp" gives "wbm".
    setup.defaultSuffix = PatternPart(start, 2, 3);
    return setup;
}

std::string ProposedSaveName(const std::string& pathName, const std::string& title, int formatId,
                             bool replace)
{
    // A document with a path keeps it; with replace false the path is returned as it is, even when
    // empty.
    if (!pathName.empty() || !replace) return pathName;
    std::string name = title.find_first_of("#%;/\\") == std::string::npos ? title : "UntitledImage";
    // Four characters from the dot: "*.jpg;*.jpeg" adds ".jpg"; an unknown format adds nothing.
    if (formatId != LMIMAGE_FORMAT_UNKNOWN) name += PatternPart(formatId, 1, 4);
    return name;
}
