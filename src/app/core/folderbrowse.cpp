// Folder browsing: the listing in natural name order, the choice of the neighbour, and the load
// into the document with the skipping of files that do not decode.
#include "app/core/folderbrowse.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/core/commandrouter.h"
#include "app/core/document.h"
#include "app/core/textformat.h"
#include "formats/codec_registry.h"
#include "formats/format_table.h"
#include "formats/load_failure.h"

namespace lumora {

namespace {

namespace fs = std::filesystem;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

unsigned char FoldCase(char c)
{
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// The digit run starting at text[at], without its leading zeros; at moves past the run.
std::string_view NumberAt(std::string_view text, std::size_t& at)
{
    std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) at++;
    while (start + 1 < at && text[start] == '0') start++;
    return text.substr(start, at - start);
}

// Negative, zero or positive as a sorts before, with or after b in natural order.
int NaturalCompare(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::string_view x = NumberAt(a, i);
            const std::string_view y = NumberAt(b, j);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y); order != 0) return order;
            continue;
        }
        const unsigned char x = FoldCase(a[i++]);
        const unsigned char y = FoldCase(b[j++]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// The file's full name with links and dots resolved where it exists, as files opened are named.
std::string CanonicalName(const std::string& path)
{
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    return error ? path : canonical.string();
}

// The image of path, or null with the reason in failure.
std::unique_ptr<LmImage> LoadImageFile(CLumoraDoc& document, const std::string& path, std::string& failure)
{
    document.StopwatchStart();
    auto image = std::make_unique<LmImage>(path.c_str(), static_cast<DWORD>(lm::FormatOfPath(path)));
    document.StopwatchStop();
    if (image->IsValid()) return image;
    failure = lm::LoadFailureText(image->GetLastError(), path);
    return nullptr;
}

// Hands the document the image of another file: nothing of the old image's history, selection,
// histogram or camera data may stay with it.
void TakeImage(CLumoraDoc& document, std::unique_ptr<LmImage> image, const std::string& path)
{
    document.AdoptFileImage(std::move(image), path);
    for (auto& snapshot : document.undoRing) snapshot.reset();
    document.undoPos = 0;
    document.selPointCount = 0;
    document.selIsRectangle = false;
    document.histMax = 0;
    document.SetModifiedFlag(false);
    document.SetPathName(path);
    document.UpdateStatusBar();
    document.UpdateAllViews(HINT_IMAGE_CHANGED);
}

std::string PlaceText(const std::vector<std::string>& names, const std::string& name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    return FormatText("%s (%d of %d)", name.c_str(), static_cast<int>(found - names.begin()) + 1,
                      static_cast<int>(names.size()));
}

}  // namespace

bool HasReadableImageExtension(std::string_view name)
{
    const std::string extension = lm::AsciiLower(lm::ExtensionOf(name));
    if (extension.empty()) return false;
    for (const LmCodecRow& row : LmCodecRows()) {
        if (!row.canOpen || !row.decode) continue;
        if (std::find(row.extensions.begin(), row.extensions.end(), extension) != row.extensions.end()) return true;
    }
    return false;
}

bool NaturalNameLess(std::string_view a, std::string_view b)
{
    const int order = NaturalCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

std::vector<std::string> ImageNamesInFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name.front() == '.' || !it->is_regular_file(typeError)) continue;
        if (HasReadableImageExtension(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NaturalNameLess(a, b); });
    return names;
}

std::vector<std::string> BrowseCandidates(const std::vector<std::string>& names, std::string_view current, int step)
{
    const auto less = [](std::string_view a, std::string_view b) { return NaturalNameLess(a, b); };
    if (step > 0) return {std::upper_bound(names.begin(), names.end(), current, less), names.end()};
    const auto before = std::lower_bound(names.begin(), names.end(), current, less);
    return {std::make_reverse_iterator(before), names.rend()};
}

bool CanBrowseFolder(const CLumoraDoc& document) { return !document.GetPathName().empty() && !document.IsBusy(); }

BrowseOutcome BrowseFolder(CLumoraDoc& document, int step)
{
    if (!CanBrowseFolder(document)) return BrowseOutcome::AtEnd;
    DocumentHost& host = document.Host();
    const std::string folder = FolderOf(document.GetPathName());
    // Listed afresh each time, so that files added, renamed or deleted meanwhile count as they are now.
    const std::vector<std::string> names = ImageNamesInFolder(folder);
    // Why the files passed over were skipped (the last one's reason, and how many).
    std::string skipped;
    int skippedCount = 0;
    for (const std::string& name : BrowseCandidates(names, FileNameOf(document.GetPathName()), step)) {
        const std::string path = (fs::path(folder) / name).string();
        std::string failure;
        host.BeginWaitCursor();
        std::unique_ptr<LmImage> image = LoadImageFile(document, path, failure);
        host.EndWaitCursor();
        if (!image) {
            skippedCount++;
            skipped = skippedCount == 1 ? FormatText("skipped %s: %s", name.c_str(), failure.c_str())
                                        : FormatText("skipped %d files, the last %s: %s", skippedCount, name.c_str(),
                                                     failure.c_str());
            continue;
        }
        if (!document.SaveModified()) return BrowseOutcome::Cancelled;
        TakeImage(document, std::move(image), CanonicalName(path));
        host.SetStatusText(kPaneMessage, PlaceText(names, name) + (skipped.empty() ? "" : "; " + skipped));
        return BrowseOutcome::Opened;
    }
    const std::string end = step > 0 ? "No image after this one in the folder" : "No image before this one in the folder";
    host.SetStatusText(kPaneMessage, skipped.empty() ? end : end + "; " + skipped);
    return BrowseOutcome::AtEnd;
}

void RegisterFolderBrowsing(CommandRouter& router)
{
    const struct {
        int id;
        int step;
    } commands[] = {{ID_FILE_NEXT_IMAGE, 1}, {ID_FILE_PREV_IMAGE, -1}};
    for (const auto& command : commands) {
        const int step = command.step;
        router.SetHandler(
            command.id, CommandLevel::Document,
            [step](const CommandContext& c) {
                if (c.document) BrowseFolder(*c.document, step);
            },
            [](const CommandContext& c, CommandState& state) {
                state.enabled = c.document && CanBrowseFolder(*c.document);
            });
    }
}

}  // namespace lumora
