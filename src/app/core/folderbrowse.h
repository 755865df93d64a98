// Browsing the folder of an open image: the images beside it in natural name order, the next or
// previous one from a given file, and the command that loads it into the same document. The
// ends of the folder stop the browsing (no wrap-around): a user holding the key down sees where
// the folder ends instead of starting over unnoticed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CLumoraDoc;
class CommandRouter;

namespace lumora {

// Whether a file name's extension (any case) is one a codec of the library reads.
bool HasReadableImageExtension(std::string_view name);

// The order file managers show names in: letters compared without regard to case, runs of
// digits compared as numbers ("img2" before "img10"); names equal in that sense keep a fixed
// order by their bytes.
bool NaturalNameLess(std::string_view a, std::string_view b);

// The names of the image files in a folder (regular files with a readable extension, hidden
// files left out), in natural name order; empty when the folder cannot be read.
std::vector<std::string> ImageNamesInFolder(const std::string& folder);

// The names to try, nearest first, for the image after (step > 0) or before (step < 0) the file
// named current: everything from current's place by name up to that end of the list. current
// need not be in the list (it may have been deleted or renamed meanwhile).
std::vector<std::string> BrowseCandidates(const std::vector<std::string>& names, std::string_view current, int step);

// Whether a document can browse its folder: it shows a file and no job runs.
bool CanBrowseFolder(const CLumoraDoc& document);

enum class BrowseOutcome {
    Opened,     // the document shows the neighbouring image
    AtEnd,      // no readable image lies that way
    Cancelled,  // the user kept the modified image
};

// Loads the next (step > 0) or previous (step < 0) readable image of the document's folder into
// the document, in place of its image: a modified image is offered for saving first, as closing
// would; files that fail to decode are skipped with their reason in the status bar. The document
// takes the new file's name (entering it in the recent files), starts a fresh undo history and
// is unmodified.
BrowseOutcome BrowseFolder(CLumoraDoc& document, int step);

// The Next Image and Previous Image commands at the document level.
void RegisterFolderBrowsing(CommandRouter& router);

}  // namespace lumora
