// lumora --list-commands: the command table with each command's menu path, text, shortcuts and
// its enable state as the menus show it, with the first open document active.
#pragma once

#include <cstdio>

class CLumoraApp;

// Writes the listing; the state comes from the same router and enable rules as the menus.
void PrintCommandList(CLumoraApp& app, std::FILE* out);
