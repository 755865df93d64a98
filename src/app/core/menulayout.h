// The layout of the program's menus: menu 128 (no document open), menu 129 (documents open) and
// the view's context menu 142. Plain data; the items refer to the command table by id.
#pragma once

#include <vector>

struct MenuEntry {
    enum class Kind { Command, Separator, Popup, RecentFiles };

    Kind kind;
    int id = 0;  // Command
    const char* title = nullptr;  // Popup: its title; Command: a text in place of the table's, or null
    std::vector<MenuEntry> children;  // Popup
};

// The top-level popups of a menu bar (or the single popup of the context menu).
const std::vector<MenuEntry>& NoDocumentMenu();  // menu 128
const std::vector<MenuEntry>& DocumentMenu();  // menu 129
const std::vector<MenuEntry>& ViewContextMenu();  // menu 142
