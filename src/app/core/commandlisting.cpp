// The listing walks the same menu layouts the menus are built from.
#include "app/core/commandlisting.h"

#include <map>
#include <string_view>

#include "app/core/menulayout.h"

namespace {

// A menu text as it reads: without its '&' marks and the shortcut after a tab.
std::string PlainText(const char* text)
{
    std::string plain;
    for (const char* c = text; *c && *c != '\t'; c++)
        if (*c != '&') plain += *c;
    return plain;
}

void CollectPaths(const std::vector<MenuEntry>& entries, const std::string& prefix, std::map<int, std::string>& paths)
{
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::Popup) {
            std::string title = PlainText(entry.title);
            // Trailing blanks of a popup title are part of the title, not of the path.
            while (!title.empty() && title.back() == ' ') title.pop_back();
            CollectPaths(entry.children, prefix.empty() ? title : prefix + " > " + title, paths);
        } else if (entry.kind == MenuEntry::Kind::Command) {
            const CommandInfo* info = FindCommand(entry.id);
            if (info && !paths.count(entry.id))
                paths[entry.id] = prefix + " > " + PlainText(entry.title ? entry.title : info->text);
        }
    }
}

const std::map<int, std::string>& Paths()
{
    static const std::map<int, std::string> paths = [] {
        std::map<int, std::string> all;
        CollectPaths(DocumentMenu(), "", all);
        CollectPaths(NoDocumentMenu(), "", all);
        for (const MenuEntry& popup : ViewContextMenu()) CollectPaths(popup.children, "Context", all);
        return all;
    }();
    return paths;
}

}  // namespace

std::string MenuPath(int id)
{
    const auto found = Paths().find(id);
    return found == Paths().end() ? std::string() : found->second;
}

std::string CommandListHeading() { return "ID\tMENU\tTEXT\tSHORTCUT\tENABLED"; }

std::string CommandListLine(const CommandInfo& info, bool enabled)
{
    std::string shortcuts;
    for (const char* c = info.shortcuts; *c; c++) shortcuts += *c == ';' ? std::string(", ") : std::string(1, *c);
    return std::to_string(info.id) + "\t" + MenuPath(info.id) + "\t" + PlainText(info.text) + "\t" + shortcuts + "\t" +
           (enabled ? "yes" : "no");
}
