// The menus of the program as trees of command ids.
#include "app/core/menulayout.h"

#include "app/core/commandtable.h"

namespace {

// A command entry; a null text leaves the command table's text in use, and the id and empty
// children are what the menu builder reads for this kind.
MenuEntry Item(int id, const char* text = nullptr) { return {MenuEntry::Kind::Command, id, text, {}}; }
// Separators and the recent-files marker carry id 0 and no title, so only their kind matters.
MenuEntry Separator() { return {MenuEntry::Kind::Separator, 0, nullptr, {}}; }
// Marks the spot in a File popup where the recent file list goes; both menu bars place it just
// before the last separator and Exit.
MenuEntry RecentFiles() { return {MenuEntry::Kind::RecentFiles, 0, nullptr, {}}; }
// The children are taken by value and moved into the entry, so the braced lists the builders below
// pass in end up in the tree.
MenuEntry Popup(const char* title, std::vector<MenuEntry> children)
{
    return {MenuEntry::Kind::Popup, 0, title, std::move(children)};
}

// The sub-popups below are built by functions, so each menu that uses one gets its own copy of the
// entries.
MenuEntry AlphaPopup()
{
    return Popup("Alpha Channel", {Item(ID_ALPHA_OPACITY), Item(ID_ALPHA_REMOVE), Item(ID_ALPHA_SPLIT),
                                   Item(ID_ALPHA_STRIP), Item(ID_ALPHA_INVERT), Item(ID_ALPHA_TOGGLE_PALETTE),
                                   Item(ID_ALPHA_FROM_LIGHTNESS)});
}

MenuEntry HistogramPopup()
{
    return Popup("Histogram", {Item(ID_HISTOGRAM_STRETCH), Item(ID_HISTOGRAM_STRETCH1),
                               Item(ID_HISTOGRAM_STRETCH2), Item(ID_HISTOGRAM_EQUALIZE),
                               Item(ID_HISTOGRAM_NORMALIZE), Item(ID_HISTOGRAM_LOG), Item(ID_HISTOGRAM_ROOT)});
}

MenuEntry LinearPopup()
{
    return Popup("Linear", {Item(ID_FILTER_BLUR), Item(ID_FILTER_SOFTEN), Item(ID_FILTER_GAUSSIAN3),
                            Item(ID_FILTER_GAUSSIAN5), Item(ID_FILTER_SHARPEN), Item(ID_FILTER_EDGE_LINEAR),
                            Item(ID_FILTER_EMBOSS)});
}

MenuEntry NonLinearPopup()
{
    return Popup("Non Linear", {Item(ID_FILTER_NOISE), Item(ID_FILTER_MEDIAN), Item(ID_FILTER_ERODE),
                                Item(ID_FILTER_DILATE), Item(ID_FILTER_CONTOUR), Item(ID_FILTER_EDGE),
                                Item(ID_FILTER_JITTER)});
}

MenuEntry CirclePopup()
{
    return Popup("CircleTransform ", {Item(ID_FILTER_PINCH), Item(ID_FILTER_PUNCH), Item(ID_FILTER_TWIRL),
                                      Item(ID_FILTER_CYLINDER), Item(ID_FILTER_BATHROOM)});
}

MenuEntry SplitPopup()
{
    return Popup("Split", {Item(ID_SPLIT_RGB), Item(ID_SPLIT_HSL), Item(ID_SPLIT_YUV), Item(ID_SPLIT_YIQ),
                           Item(ID_SPLIT_XYZ), Item(ID_SPLIT_CMYK)});
}

// Used by the View popup of both menu bars.
MenuEntry MenuStylePopup()
{
    return Popup("Menu Style", {Item(ID_MENU_STYLE_DEFAULT), Item(ID_MENU_STYLE_XP)});
}

// Last popup of both menu bars.
MenuEntry HelpPopup() { return Popup("&Help", {Item(ID_APP_ABOUT)}); }

// With no document, the menus hold only commands that need no image: File has no Close, Save or
// print entries, Edit holds only Paste, and there are no Image, Filters or Window popups. The
// vector's order is the bar's left-to-right order.
std::vector<MenuEntry> BuildNoDocumentMenu()
{
    return {
        Popup("&File", {Item(ID_FILE_OPEN), Separator(), Item(ID_TWAIN_SELECT), Item(ID_TWAIN_ACQUIRE),
                        Item(ID_CAPTURE), Separator(), Item(ID_FILE_PRINT_SETUP), Separator(), RecentFiles(),
                        Separator(), Item(ID_APP_EXIT)}),
        Popup("&Edit", {Item(ID_EDIT_PASTE)}),
        Popup("&View", {Item(ID_VIEW_TOOLBAR), Item(ID_VIEW_STATUS_BAR), Item(ID_VIEW_HISTOGRAM), Item(ID_VIEW_IMAGE_INFO),
                        Separator(), MenuStylePopup(), Item(ID_VIEW_FULLSCREEN)}),
        HelpPopup(),
    };
}

// Seven top-level popups in bar order: File, Edit, View, Image, Filters, Window, Help.
std::vector<MenuEntry> BuildDocumentMenu()
{
    return {
        Popup("&File", {Item(ID_FILE_OPEN), Item(ID_FILE_CLOSE), Item(ID_FILE_SAVE), Item(ID_FILE_SAVE_AS),
                        Separator(), Item(ID_FILE_NEXT_IMAGE), Item(ID_FILE_PREV_IMAGE), Separator(),
                        Item(ID_TWAIN_SELECT), Item(ID_TWAIN_ACQUIRE), Item(ID_CAPTURE),
                        Separator(), Item(ID_FILE_PRINT), Item(ID_FILE_PRINT_PREVIEW), Item(ID_FILE_PRINT_SETUP),
                        Separator(), RecentFiles(), Separator(), Item(ID_APP_EXIT)}),
        Popup("&Edit", {Item(ID_EDIT_UNDO), Item(ID_EDIT_REDO), Separator(), Item(ID_EDIT_CUT), Item(ID_EDIT_COPY),
                        Item(ID_EDIT_PASTE)}),
        Popup("&View", {Item(ID_VIEW_TOOLBAR), Item(ID_VIEW_STATUS_BAR), Item(ID_VIEW_HISTOGRAM),
                        Item(ID_VIEW_IMAGE_INFO), Item(ID_VIEW_PALETTE), Separator(), Item(ID_TOOL_MOVE), Item(ID_TOOL_SELECT),
                        Item(ID_TOOL_ZOOM), Item(ID_TOOL_TEXT), Item(ID_TOOL_TRACKER), Separator(),
                        MenuStylePopup(), Separator(), Item(ID_VIEW_STRETCH), Item(ID_VIEW_SMOOTH),
                        Item(ID_VIEW_FULLSCREEN), Separator(), Item(ID_VIEW_ZOOM_IN), Item(ID_VIEW_ZOOM_OUT),
                        Item(ID_VIEW_NORMAL), Item(ID_VIEW_FIT_WINDOW)}),
        Popup("&Image", {Item(ID_IMAGE_MIRROR), Item(ID_IMAGE_FLIP), Item(ID_IMAGE_NEGATIVE), Item(ID_IMAGE_BORDER),
                         Separator(), Item(ID_IMAGE_ROTATE_LEFT), Item(ID_IMAGE_ROTATE_RIGHT),
                         Item(ID_IMAGE_ROTATE), Item(ID_IMAGE_RESIZE), Item(ID_IMAGE_SKEW), Item(ID_IMAGE_CROP),
                         Separator(), Item(ID_IMAGE_SET_TRANSPARENCY), Item(ID_IMAGE_REMOVE_TRANSPARENCY),
                         AlphaPopup(), Separator(), Item(ID_IMAGE_GRAYSCALE), Item(ID_IMAGE_DITHER),
                         Item(ID_IMAGE_DECREASE_BPP), Item(ID_IMAGE_INCREASE_BPP), HistogramPopup(), Separator(),
                         Item(ID_IMAGE_OPTIONS)}),
        Popup("Fi&lters", {Item(ID_FILTER_THRESHOLD), Item(ID_FILTER_COLORIZE), Item(ID_FILTER_GAMMA),
                           Item(ID_FILTER_LIGHTEN), Item(ID_FILTER_DARKEN), Item(ID_FILTER_MORE_CONTRAST),
                           Item(ID_FILTER_LESS_CONTRAST), Separator(), LinearPopup(), NonLinearPopup(),
                           CirclePopup(), Separator(), Item(ID_FILTER_PSEUDO_COLORS), SplitPopup(),
                           Item(ID_FILTER_COMBINE), Item(ID_FILTER_FFT), Item(ID_FILTER_REPAIR),
                           Item(ID_FILTER_MIX), Item(ID_FILTER_JPEG_COMPRESSION)}),
        Popup("&Window", {Item(ID_WINDOW_NEW), Item(ID_WINDOW_CASCADE), Item(ID_WINDOW_TILE),
                          Item(ID_WINDOW_ARRANGE), Separator(), Item(ID_WINDOW_CLOSE_ALL),
                          Item(ID_WINDOW_DUPLICATE)}),
        HelpPopup(),
    };
}

// One popup only, since a context menu is that single popup and not a bar.
std::vector<MenuEntry> BuildViewContextMenu()
{
    // Combine is the only item here with its own text, "Combine...", in place of the command
    // table's.
    return {Popup("Corvane", {Item(ID_EDIT_UNDO), Item(ID_EDIT_REDO), Separator(), Item(ID_EDIT_COPY),
                              Item(ID_EDIT_PASTE), Separator(), Item(ID_VIEW_ZOOM_IN), Item(ID_VIEW_ZOOM_OUT),
                              Item(ID_VIEW_NORMAL), Separator(), Item(ID_IMAGE_MIRROR), Item(ID_IMAGE_FLIP),
                              Item(ID_IMAGE_ROTATE_LEFT), Item(ID_IMAGE_ROTATE_RIGHT), Item(ID_IMAGE_CROP),
                              Separator(), Item(ID_FILTER_COMBINE, "Combine..."), Item(ID_WINDOW_DUPLICATE)})};
}

}  // namespace

// Each menu is built on the first call and kept in a function-local static; C++11 runs that
// initialisation once, and the returned reference stays valid until the program exits.
const std::vector<MenuEntry>& NoDocumentMenu()
{
    static const std::vector<MenuEntry> menu = BuildNoDocumentMenu();
    return menu;
}

// Built once, like the menu above.
const std::vector<MenuEntry>& DocumentMenu()
{
    static const std::vector<MenuEntry> menu = BuildDocumentMenu();
    return menu;
}

// Built once, like the menus above.
const std::vector<MenuEntry>& ViewContextMenu()
{
    static const std::vector<MenuEntry> menu = BuildViewContextMenu();
    return menu;
}
