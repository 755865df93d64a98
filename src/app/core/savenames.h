// What the image-file dialog of Open and Save As shows: its title, its filters from the format
// table, the filter it starts on and its default extension, and the name Save As proposes. Plain
// logic; the dialog itself is in app/ui/filedialog.h.
#pragma once

#include <string>
#include <vector>

struct ImageFileDialogSetup {
    std::string title;  // "Open image file" or "Save image file"
    std::vector<std::string> filters;  // "BMP files (*.bmp)", in table order
    std::vector<int> filterIds;  // the format id of each filter (-1 for "Supported files")
    std::size_t initialFilter = 0;
    std::string defaultSuffix;  // "bmp", "jpg", "wbm"
};

// The dialog for opening or saving, starting on formatId's filter (BMP for 0).
ImageFileDialogSetup ImageFileDialogFor(bool open, int formatId);

// The name Save As proposes: the path name; for a document without one (with replace set) its
// title, or "UntitledImage" when the title holds '#', '%', ';', '/' or '\', followed by the
// extension of the image's format.
std::string ProposedSaveName(const std::string& pathName, const std::string& title, int formatId,
                             bool replace);
