// The application's format table and the extension mapping.
#include "format_table.h"

#include <algorithm>

#include "lmimage.h"

namespace lm {

namespace {

constexpr FormatTable::Row kRows[] = {
    {FormatTable::kAllFormats, true, true, "Supported files",
     "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx;*.wbmp;*.wmf;*.emf;*.j2k;*.jp2;"
     "*.jbg;*.j2c;*.jpc;*.pgx;*.pnm;*.pgm;*.ppm;*.ras"},
    {LMIMAGE_FORMAT_BMP, true, true, "BMP files", "*.bmp"},
    {LMIMAGE_FORMAT_GIF, true, true, "GIF files", "*.gif"},
    {LMIMAGE_FORMAT_JPG, true, true, "JPG files", "*.jpg;*.jpeg"},
    {LMIMAGE_FORMAT_PNG, true, true, "PNG files", "*.png"},
    {LMIMAGE_FORMAT_ICO, true, true, "ICO CUR files", "*.ico;*.cur"},
    {LMIMAGE_FORMAT_TIF, true, true, "TIF files", "*.tif;*.tiff"},
    {LMIMAGE_FORMAT_TGA, true, true, "TGA files", "*.tga"},
    {LMIMAGE_FORMAT_PCX, true, true, "PCX files", "*.pcx"},
    {LMIMAGE_FORMAT_WBMP, true, true, "WBMP files", "*.wbmp"},
    {LMIMAGE_FORMAT_WMF, true, false, "WMF EMF files", "*.wmf;*.emf"},
    {LMIMAGE_FORMAT_JP2, true, true, "JP2 files", "*.j2k;*.jp2"},
    {LMIMAGE_FORMAT_JPC, true, true, "JPC files", "*.j2c;*.jpc"},
    {LMIMAGE_FORMAT_PGX, true, true, "PGX files", "*.pgx"},
    {LMIMAGE_FORMAT_RAS, true, true, "RAS files", "*.ras"},
    {LMIMAGE_FORMAT_PNM, true, true, "PNM files", "*.pnm;*.pgm;*.ppm"},
};

struct ExtensionMapping {
    std::string_view extension;
    int id;
};

// "cur" and "jbg" are offered by the "Supported files" pattern but are deliberately absent:
// such files are loaded through content detection.
constexpr ExtensionMapping kExtensions[] = {
    {"bmp", LMIMAGE_FORMAT_BMP},  {"jpg", LMIMAGE_FORMAT_JPG},  {"jpeg", LMIMAGE_FORMAT_JPG},
    {"gif", LMIMAGE_FORMAT_GIF},  {"png", LMIMAGE_FORMAT_PNG},  {"ico", LMIMAGE_FORMAT_ICO},
    {"tiff", LMIMAGE_FORMAT_TIF}, {"tif", LMIMAGE_FORMAT_TIF},  {"tga", LMIMAGE_FORMAT_TGA},
    {"pcx", LMIMAGE_FORMAT_PCX},  {"wbmp", LMIMAGE_FORMAT_WBMP}, {"wmf", LMIMAGE_FORMAT_WMF},
    {"emf", LMIMAGE_FORMAT_WMF},  {"jp2", LMIMAGE_FORMAT_JP2},  {"j2k", LMIMAGE_FORMAT_JP2},
    {"jpc", LMIMAGE_FORMAT_JPC},  {"j2c", LMIMAGE_FORMAT_JPC},  {"pgx", LMIMAGE_FORMAT_PGX},
    {"ras", LMIMAGE_FORMAT_RAS},  {"pnm", LMIMAGE_FORMAT_PNM},  {"pgm", LMIMAGE_FORMAT_PNM},
    {"ppm", LMIMAGE_FORMAT_PNM},
};

bool Listed(const FormatTable::Row& row, bool forSaving) { return forSaving ? row.canSave : row.canOpen; }

}  // namespace

std::span<const FormatTable::Row> FormatTable::Rows() { return kRows; }

const FormatTable::Row* FormatTable::Find(int id)
{
    const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                  [id](const Row& r) { return r.id == id; });
    return row == std::end(kRows) ? nullptr : row;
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
    for (const Row& row : kRows) {
        if (!Listed(row, forSaving)) continue;
        if (row.id == id) return position;
        position++;
    }
    return -1;
}

int FormatTable::IdAt(int position, bool forSaving)
{
    if (position < 0) return LMIMAGE_FORMAT_UNKNOWN;
    for (const Row& row : kRows) {
        if (!Listed(row, forSaving)) continue;
        if (position-- == 0) return row.id;
    }
    return LMIMAGE_FORMAT_UNKNOWN;
}

int FormatFromExtension(std::string_view extension)
{
    for (const ExtensionMapping& mapping : kExtensions)
        if (mapping.extension == extension) return mapping.id;
    return LMIMAGE_FORMAT_UNKNOWN;
}

std::string ExtensionOf(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

}  // namespace lm
