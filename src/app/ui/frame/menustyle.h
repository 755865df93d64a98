// The two looks of the program's menus: the desktop's own (Default) and a flat, light look with
// framed highlights (XP). The choice lasts until the program ends.
#pragma once

enum class MenuStyle { Default = 0, XP = 1 };

// Applies the look to every menu bar and menu of the program.
void ApplyMenuStyle(MenuStyle style);
