// The rows of the command table. Texts and prompts are the ones the menus, the tool bar and the
// status bar show; the framework commands carry the usual desktop prompts.
#include "app/core/commandtable.h"

#include <algorithm>

namespace {

using R = EnableRule;
using L = CommandLevel;

// Each row gives the id, the menu text, the prompt, the shortcuts, the enable rule and the
// handling level, in menu order, as CommandTable promises. Only the five Tool rows set the last
// field, numbering the tools 0 to 4 for the document's active-tool check; every other row keeps
// the default -1. A prompt is "status text\ntool tip", and rows without "\n", such as Capture, use
// one text for both. Ids left out of the table, such as the recent-file range from
// ID_FILE_MRU_FILE1, have no row, so FindCommand answers null for them.
const CommandInfo kCommands[] = {
    // File
    {ID_FILE_NEW, "&New\tCtrl+N", "Create a new document\nNew", "Ctrl+N", R::Always, L::Application},
    {ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing document\nOpen", "Ctrl+O", R::Always, L::Application},
    {ID_FILE_CLOSE, "&Close", "Close the active document\nClose", "", R::Always, L::Document},
    {ID_FILE_SAVE, "&Save\tCtrl+S", "Save the active document\nSave", "Ctrl+S", R::Never, L::Document},
    {ID_FILE_SAVE_AS, "Save &As...", "Save the active document with a new name\nSave As", "", R::R1, L::Document},
    // Browsing the folder of the active image. The keys are taken before the view's own paging:
    // arrows, wheel and scroll bars still scroll.
    {ID_FILE_NEXT_IMAGE, "Next Image in Folder\tPgDn", "Show the next image of the same folder\nNext Image",
     "PgDown;Space", R::Custom, L::Document},
    {ID_FILE_PREV_IMAGE, "Previous Image in Folder\tPgUp",
     "Show the previous image of the same folder\nPrevious Image", "PgUp;Backspace", R::Custom, L::Document},
    {ID_TWAIN_SELECT, "Select Source...", "Select Source...\nSelect Source...", "", R::Always, L::MainFrame},
    {ID_TWAIN_ACQUIRE, "Acquire...", "Acquire from Twain source\nAcquire", "", R::Always, L::MainFrame},
    {ID_CAPTURE, "Capture...", "Capture...", "", R::Always, L::MainFrame},
    {ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the active document\nPrint", "Ctrl+P", R::Always, L::View},
    {ID_FILE_PRINT_DIRECT, "&Print", "Print the active document using the current options\nQuick Print", "",
     R::Always, L::View},
    {ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Display full pages\nPrint Preview", "", R::Always, L::View},
    {ID_FILE_PRINT_SETUP, "P&rint Setup...", "Change the printer and printing options\nPrint Setup", "", R::Always,
     L::Application},
    {ID_APP_EXIT, "E&xit", "Quit the application; prompts to save documents\nExit", "", R::Always,
     L::Application},
    // Edit
    {ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last action\nUndo", "Ctrl+Z;Alt+Backspace", R::Undo, L::Document},
    {ID_EDIT_REDO, "Redo\tCtrl+Y", "Redo the previously undone action\nRedo", "Ctrl+Y", R::Redo, L::Document},
    {ID_EDIT_CUT, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard\nCut", "Ctrl+X;Shift+Del",
     R::Never, L::Document},
    {ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard\nCopy", "Ctrl+C;Ctrl+Ins",
     R::R1, L::Document},
    {ID_EDIT_PASTE, "&Paste\tCtrl+V", "Insert Clipboard contents\nPaste", "Ctrl+V;Shift+Ins", R::Custom,
     L::MainFrame},
    // View
    {ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar", "", R::Custom, L::MainFrame},
    {ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle StatusBar", "", R::Custom,
     L::MainFrame},
    {ID_VIEW_HISTOGRAM, "Histogram", "Histogram\nHistogram", "", R::Custom, L::MainFrame},
    {ID_VIEW_IMAGE_INFO, "Image Information", "Show or hide the image information panel\nImage Information", "",
     R::Custom, L::MainFrame},
    {ID_VIEW_PALETTE, "Palette", "Palette\nPalette", "", R::R7, L::Document},
    {ID_TOOL_MOVE, "Move", "Move\nMove", "", R::Tool, L::Document, 0},
    {ID_TOOL_SELECT, "Select",
     "Left = Free Hand /  Left+Shift = Rect --> Right = Rotate / Right+CTRL = Move\nSelect", "", R::Tool,
     L::Document, 1},
    {ID_TOOL_ZOOM, "Zoom", "Zoom\nZoom", "", R::Tool, L::Document, 2},
    {ID_TOOL_TEXT, "Text", "Text", "", R::Tool, L::Document, 3},
    {ID_TOOL_TRACKER, "Tracker", "Tracker", "", R::Tool, L::Document, 4},
    {ID_MENU_STYLE_DEFAULT, "Default", "Default", "", R::Always, L::MainFrame},
    {ID_MENU_STYLE_XP, "XP", "XP", "", R::Always, L::MainFrame},
    {ID_VIEW_STRETCH, "Str&etch mode", "Set stretch mode\nStretch mode", "", R::Always, L::Document},
    {ID_VIEW_SMOOTH, "Smooth", "Smooth", "", R::Always, L::Document},
    {ID_VIEW_FULLSCREEN, "Full Screen", "Full Screen", "F11", R::Custom, L::MainFrame},
    // The main keyboard's keys and the keypad's: a "Num+" sequence matches the keypad alone. "="
    // is the plus key without Shift.
    {ID_VIEW_ZOOM_IN, "Zoom In\t+", "Zoom In\nZoom In", "+;=;Num++", R::Custom, L::Document},
    {ID_VIEW_ZOOM_OUT, "Zoom Out\t-", "Zoom Out\nZoom Out", "-;Num+-", R::Custom, L::Document},
    {ID_VIEW_NORMAL, "Normal Viewing (1:1)\t/", "Normal Viewing (1:1)\nNormal View", "/;Num+/", R::Custom,
     L::Document},
    // Zooms the view so that the whole image shows, unlike Stretch mode without distorting it.
    {ID_VIEW_FIT_WINDOW, "Fit to &Window\tF", "Zoom so that the whole image fits the window\nFit to Window",
     "F;Ctrl+0", R::Custom, L::View},
    // Image
    {ID_IMAGE_MIRROR, "Mirror", "Mirror\nMirror", "", R::R1, L::Document},
    {ID_IMAGE_FLIP, "Flip", "Flip\nFlip", "", R::R1, L::Document},
    {ID_IMAGE_NEGATIVE, "Negative", "Negative\nNegative", "", R::R1, L::Document},
    {ID_IMAGE_BORDER, "Border...", "Border\nBorder", "", R::R1, L::Document},
    {ID_IMAGE_ROTATE_LEFT, "Rotate Left", "Rotate Left", "", R::R1, L::Document},
    {ID_IMAGE_ROTATE_RIGHT, "Rotate Right", "Rotate Right", "", R::R1, L::Document},
    {ID_IMAGE_ROTATE, "Rotate...", "Rotate", "", R::R1, L::Document},
    {ID_IMAGE_RESIZE, "Resize...", "Resample", "", R::R1, L::Document},
    {ID_IMAGE_SKEW, "Skew...", "Skew", "", R::R1, L::Document},
    {ID_IMAGE_CROP, "Crop", "Crop", "", R::R2, L::Document},
    {ID_IMAGE_SET_TRANSPARENCY, "Set Transparency... (click)", "Set Transparency... (click on the image)", "",
     R::R1, L::Document},
    {ID_IMAGE_REMOVE_TRANSPARENCY, "Remove Transparency", "Remove Transparency", "", R::R6, L::Document},
    {ID_ALPHA_OPACITY, "Opacity...", "Opacity", "", R::R1, L::Document},
    {ID_ALPHA_REMOVE, "Remove", "Remove Alpha Channel", "", R::R3, L::Document},
    {ID_ALPHA_SPLIT, "Split", "Split", "", R::R3, L::Document},
    {ID_ALPHA_STRIP, "Strip", "Strip Alpha", "", R::R5, L::Document},
    {ID_ALPHA_INVERT, "Invert", "Invert Alpha Channel", "", R::R3, L::Document},
    {ID_ALPHA_TOGGLE_PALETTE, "Toggle Alpha Palette ", "Toggle Alpha Palette ", "", R::R4, L::Document},
    {ID_ALPHA_FROM_LIGHTNESS, "Create from lightness", "Create from lightness", "", R::R1, L::Document},
    {ID_IMAGE_GRAYSCALE, "Gray Scale", "Gray Scale", "", R::R1, L::Document},
    {ID_IMAGE_DITHER, "Dither...", "Dither", "", R::R1, L::Document},
    {ID_IMAGE_DECREASE_BPP, "Decrease Bpp...", "Decrease Bpp...", "", R::R1, L::Document},
    {ID_IMAGE_INCREASE_BPP, "Increase Bpp...", "Increase Bpp...", "", R::R1, L::Document},
    {ID_HISTOGRAM_STRETCH, "Stretch", "Stretch", "", R::R1, L::Document},
    {ID_HISTOGRAM_STRETCH1, "Stretch1", "Stretch1", "", R::R1, L::Document},
    {ID_HISTOGRAM_STRETCH2, "Stretch2", "Stretch2", "", R::R1, L::Document},
    {ID_HISTOGRAM_EQUALIZE, "Equalize", "Equalize", "", R::R1, L::Document},
    {ID_HISTOGRAM_NORMALIZE, "Normalize", "Normalize", "", R::R1, L::Document},
    {ID_HISTOGRAM_LOG, "Log", "Log", "", R::R1, L::Document},
    {ID_HISTOGRAM_ROOT, "Root", "Root", "", R::R1, L::Document},
    {ID_IMAGE_OPTIONS, "Options...", "Options...", "", R::R1, L::Document},
    // Filters
    {ID_FILTER_THRESHOLD, "Threshold...", "Threshold", "", R::R1, L::Document},
    {ID_FILTER_COLORIZE, "Colorize...", "Colorize...", "", R::R1, L::Document},
    {ID_FILTER_GAMMA, "Gamma...", "Gamma", "", R::R1, L::Document},
    {ID_FILTER_LIGHTEN, "Lighten", "Lighten", "", R::R1, L::Document},
    {ID_FILTER_DARKEN, "Darken", "Darken", "", R::R1, L::Document},
    {ID_FILTER_MORE_CONTRAST, "More Contrast", "More Contrast", "", R::R1, L::Document},
    {ID_FILTER_LESS_CONTRAST, "Less Contrast", "Less Contrast", "", R::R1, L::Document},
    {ID_FILTER_BLUR, "Blur", "Blur", "", R::R1, L::Document},
    {ID_FILTER_SOFTEN, "Soften", "Soften", "", R::R1, L::Document},
    {ID_FILTER_GAUSSIAN3, "Gaussian 3x3", "Gaussian 3x3", "", R::R1, L::Document},
    {ID_FILTER_GAUSSIAN5, "Gaussian 5x5", "Gaussian 5x5", "", R::R1, L::Document},
    {ID_FILTER_SHARPEN, "Sharpen", "Sharpen", "", R::R1, L::Document},
    {ID_FILTER_EDGE_LINEAR, "Edge", "Edge", "", R::R1, L::Document},
    {ID_FILTER_EMBOSS, "Emboss", "Emboss", "", R::R1, L::Document},
    {ID_FILTER_NOISE, "Add Noise", "Noise", "", R::R1, L::Document},
    {ID_FILTER_MEDIAN, "Median", "Median", "", R::R1, L::Document},
    {ID_FILTER_ERODE, "Erode", "Erode", "", R::R1, L::Document},
    {ID_FILTER_DILATE, "Dilate", "Dilate", "", R::R1, L::Document},
    {ID_FILTER_CONTOUR, "Contour", "Contour", "", R::R1, L::Document},
    {ID_FILTER_EDGE, "Edge", "Edge", "", R::R1, L::Document},
    {ID_FILTER_JITTER, "Jitter", "Jitter", "", R::R1, L::Document},
    {ID_FILTER_PINCH, "Pinch", "Pinch", "", R::R1, L::Document},
    {ID_FILTER_PUNCH, "Punch", "Punch", "", R::R1, L::Document},
    {ID_FILTER_TWIRL, "Twirl", "Twirl", "", R::R1, L::Document},
    {ID_FILTER_CYLINDER, "Cylinder", "Cylinder", "", R::R1, L::Document},
    {ID_FILTER_BATHROOM, "Bathroom", "bathroom", "", R::R1, L::Document},
    {ID_FILTER_PSEUDO_COLORS, "Pseudo Colors", "Pseudo Colors", "", R::R1, L::Document},
    {ID_SPLIT_RGB, "Split to RGB", "Split RGB", "", R::R1, L::Document},
    {ID_SPLIT_HSL, "Split to HSL", "Split HSL", "", R::R1, L::Document},
    {ID_SPLIT_YUV, "Split to YUV", "Split YUV", "", R::R1, L::Document},
    {ID_SPLIT_YIQ, "Split to YIQ", "Split YIQ", "", R::R1, L::Document},
    {ID_SPLIT_XYZ, "Split to XYZ", "Split XYZ", "", R::R1, L::Document},
    {ID_SPLIT_CMYK, "Split to CMYK", "Split to CMYK", "", R::R1, L::Document},
    {ID_FILTER_COMBINE, "Combine ...", "Combine", "", R::R1, L::Document},
    {ID_FILTER_FFT, "FFT...", "FFT", "", R::R1, L::Document},
    {ID_FILTER_REPAIR, "Repair...", "Repair...", "", R::R1, L::Document},
    {ID_FILTER_MIX, "Mix ...", "Mix", "", R::R1, L::Document},
    {ID_FILTER_JPEG_COMPRESSION, "JPEG compression ...", "JPEG compression ...", "", R::R1, L::Document},
    // Window
    {ID_WINDOW_NEW, "&New Window", "Open another window for the active document\nNew Window", "", R::Always,
     L::MainFrame},
    {ID_WINDOW_CASCADE, "&Cascade", "Arrange windows so they overlap\nCascade Windows", "", R::Always,
     L::MainFrame},
    {ID_WINDOW_TILE, "&Tile", "Arrange windows as non-overlapping tiles\nTile Windows", "", R::Always,
     L::MainFrame},
    {ID_WINDOW_ARRANGE, "&Arrange Icons", "Arrange icons at the bottom of the window\nArrange Icons", "",
     R::Always, L::MainFrame},
    {ID_WINDOW_CLOSE_ALL, "Close All", "Close all", "", R::Always, L::Application},
    {ID_WINDOW_DUPLICATE, "Duplicate\tCtrl+D", "Duplicate\nDuplicate", "Ctrl+D", R::R1, L::Document},
    {ID_NEXT_PANE, "Next Pane", "Switch to the next window pane\nNext Pane", "F6", R::Always, L::MainFrame},
    {ID_PREV_PANE, "Previous Pane", "Switch back to the previous window pane\nPrevious Pane", "Shift+F6",
     R::Always, L::MainFrame},
    // Help
    {ID_APP_ABOUT, "&About Lumora...", "Display program information, version number and copyright\nAbout", "",
     R::Always, L::Application},
};

}  // namespace

// The span covers the whole static array, its size taken from the array itself, so it stays valid
// for the life of the program and adding a row needs no other change.
std::span<const CommandInfo> CommandTable() { return kCommands; }

// A linear scan over every row on each call, with no index or sorting, so rows may stay in menu
// order.
const CommandInfo* FindCommand(int id)
{
    // find_if stops at the first row whose id matches; if an id were listed twice, only its first
    // row would ever be found.
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [id](const CommandInfo& info) { return info.id == id; });
    // The pointer points into the static table, so callers may keep it; null means the id has no
    // row, for example ID_FILE_MRU_FILE1.
    return found == std::end(kCommands) ? nullptr : &*found;
}

// Splits the prompt at its first "\n" and keeps the part before it.
std::string_view CommandPrompt(const CommandInfo& info)
{
    // Building a string_view from the char pointer needs a non-null, terminated string; every row
    // of the table gives a string literal.
    const std::string_view prompt = info.prompt;
    // When there is no "\n", find returns npos and substr(0, npos) keeps the whole text:
    // "Capture..." stays "Capture...", while "Create a new document\nNew" gives "Create a new
    // document".
    return prompt.substr(0, prompt.find('\n'));
}

// Splits the prompt at its first "\n" and keeps the part after it, falling back to the whole
// prompt.
std::string_view CommandToolTip(const CommandInfo& info)
{
    const std::string_view prompt = info.prompt;
    // Only the first "\n" counts, so any later one would stay inside the tool tip.
    const std::size_t newline = prompt.find('\n');
    // "Open an existing document\nOpen" gives "Open"; "Text", with no "\n", gives "Text" again, so
    // such a row shows the same words on the status bar and in the tool tip. A prompt ending in
    // "\n" would give an empty tool tip.
    return newline == std::string_view::npos ? prompt : prompt.substr(newline + 1);
}
