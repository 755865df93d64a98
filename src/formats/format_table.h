// The application's view of the image formats: what the file dialogs offer, which formats can
// be written, and the mapping from a file name's extension to a format id, all read from the
// library's codec rows (codec_registry.h). Shared by the desktop program and lumora-cli.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lm {

class FormatTable {
public:
    // Id -1 is the row that stands for every format ("Supported files").
    static constexpr int kAllFormats = -1;

    struct Row {
        int id;
        bool canOpen;
        bool canSave;
        const char* description;
        const char* patterns;  // "*.jpg;*.jpeg"
    };

    static std::span<const Row> Rows();

    // Empty text when the id is not in the table.
    static std::string Patterns(int id);
    static std::string Description(int id);
    // The first word of the description ("BMP", "ICO", "WBMP"); empty when the id is absent.
    static std::string ShortName(int id);
    static bool CanOpen(int id);
    static bool CanSave(int id);

    // Position of an id among the rows that can be saved (forSaving) or opened, in table
    // order; -1 when it is not among them.
    static int PositionOf(int id, bool forSaving);
    // The id at a position among those rows; 0 (unknown) when the position is out of range.
    static int IdAt(int position, bool forSaving);

private:
    static const Row* Find(int id);
};

// Format id of a lower-case extension ("jpeg" -> 3); 0 when it is not recognised.
int FormatFromExtension(std::string_view extension);

// The text after the last '.' anywhere in the path, or an empty text when there is none.
std::string ExtensionOf(std::string_view path);

// Extensions and format keys are compared in lower case.
std::string AsciiLower(std::string_view text);

// The format id the path's extension names, compared in lower case; 0 when the path has no
// extension or it names no format.
int FormatOfPath(std::string_view path);

}  // namespace lm
