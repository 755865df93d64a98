// The command table as a reference listing (lumora --list-commands): one line per command with
// its id, where the menus show it, its text, its shortcuts and whether it is enabled.
#pragma once

#include <string>

#include "app/core/commandtable.h"

// "Image > Alpha Channel > Remove": the first place a command appears in the document menu, the
// menu without documents or the context menu ("Context > ..."); empty for a command that only a
// key or the tool bar sends.
std::string MenuPath(int id);

// The heading of the listing's columns.
std::string CommandListHeading();
// One tab-separated line: id, menu path, text (without '&' and shortcut), shortcuts, "yes" or "no".
std::string CommandListLine(const CommandInfo& info, bool enabled);
