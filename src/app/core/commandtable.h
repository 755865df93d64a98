// The program's command table: every menu item, tool-bar button and accelerator is a numbered
// command with its menu text, status-bar prompt, shortcuts, enable rule and the level of the
// routing chain that handles it. Plain data, shared by the menus, the tool bar, the router and
// the document's enable rules.
#pragma once

#include <span>
#include <string_view>

// Command ids. The framework's own commands keep their usual numbers.
enum CommandId : int {
    // File
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,  // .. ID_FILE_MRU_FILE1 + 8
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    ID_TWAIN_SELECT = 32824,
    ID_TWAIN_ACQUIRE = 32825,
    ID_CAPTURE = 32789,
    ID_FILE_NEXT_IMAGE = 32950,
    ID_FILE_PREV_IMAGE = 32951,
    // Edit
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    // View
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_HISTOGRAM = 32876,
    ID_VIEW_PALETTE = 32877,
    ID_VIEW_IMAGE_INFO = 32952,
    ID_TOOL_MOVE = 32869,
    ID_TOOL_SELECT = 32871,
    ID_TOOL_ZOOM = 32874,
    ID_TOOL_TEXT = 32886,
    ID_TOOL_TRACKER = 32916,
    ID_MENU_STYLE_DEFAULT = 32846,
    ID_MENU_STYLE_XP = 32847,
    ID_VIEW_STRETCH = 32771,
    ID_VIEW_SMOOTH = 32919,
    ID_VIEW_FULLSCREEN = 32872,
    ID_VIEW_ZOOM_IN = 32786,
    ID_VIEW_ZOOM_OUT = 32787,
    ID_VIEW_NORMAL = 32788,
    ID_VIEW_FIT_WINDOW = 32940,
    // Image
    ID_IMAGE_MIRROR = 32774,
    ID_IMAGE_FLIP = 32775,
    ID_IMAGE_NEGATIVE = 32777,
    ID_IMAGE_BORDER = 32920,
    ID_IMAGE_ROTATE_LEFT = 32855,
    ID_IMAGE_ROTATE_RIGHT = 32856,
    ID_IMAGE_ROTATE = 32779,
    ID_IMAGE_RESIZE = 32794,
    ID_IMAGE_SKEW = 32915,
    ID_IMAGE_CROP = 32848,
    ID_IMAGE_SET_TRANSPARENCY = 32792,
    ID_IMAGE_REMOVE_TRANSPARENCY = 32793,
    ID_ALPHA_OPACITY = 32851,
    ID_ALPHA_REMOVE = 32850,
    ID_ALPHA_SPLIT = 32885,
    ID_ALPHA_STRIP = 32854,
    ID_ALPHA_INVERT = 32852,
    ID_ALPHA_TOGGLE_PALETTE = 32853,
    ID_ALPHA_FROM_LIGHTNESS = 32888,
    ID_IMAGE_GRAYSCALE = 32778,
    ID_IMAGE_DITHER = 32798,
    ID_IMAGE_DECREASE_BPP = 32795,
    ID_IMAGE_INCREASE_BPP = 32796,
    ID_HISTOGRAM_STRETCH = 32889,
    ID_HISTOGRAM_STRETCH1 = 32911,
    ID_HISTOGRAM_STRETCH2 = 32912,
    ID_HISTOGRAM_EQUALIZE = 32890,
    ID_HISTOGRAM_NORMALIZE = 32891,
    ID_HISTOGRAM_LOG = 32894,
    ID_HISTOGRAM_ROOT = 32895,
    ID_IMAGE_OPTIONS = 32797,
    // Filters
    ID_FILTER_THRESHOLD = 32799,
    ID_FILTER_COLORIZE = 32808,
    ID_FILTER_GAMMA = 32863,
    ID_FILTER_LIGHTEN = 32809,
    ID_FILTER_DARKEN = 32810,
    ID_FILTER_MORE_CONTRAST = 32811,
    ID_FILTER_LESS_CONTRAST = 32900,
    ID_FILTER_BLUR = 32813,
    ID_FILTER_SOFTEN = 32814,
    ID_FILTER_GAUSSIAN3 = 32896,
    ID_FILTER_GAUSSIAN5 = 32897,
    ID_FILTER_SHARPEN = 32815,
    ID_FILTER_EDGE_LINEAR = 32816,
    ID_FILTER_EMBOSS = 32812,
    ID_FILTER_NOISE = 32865,
    ID_FILTER_MEDIAN = 32864,
    ID_FILTER_ERODE = 32817,
    ID_FILTER_DILATE = 32818,
    ID_FILTER_CONTOUR = 32898,
    ID_FILTER_EDGE = 32914,
    ID_FILTER_JITTER = 32901,
    ID_FILTER_PINCH = 32904,
    ID_FILTER_PUNCH = 32905,
    ID_FILTER_TWIRL = 32906,
    ID_FILTER_CYLINDER = 32907,
    ID_FILTER_BATHROOM = 32909,
    ID_FILTER_PSEUDO_COLORS = 32803,
    ID_SPLIT_RGB = 32800,
    ID_SPLIT_HSL = 32802,
    ID_SPLIT_YUV = 32801,
    ID_SPLIT_YIQ = 32881,
    ID_SPLIT_XYZ = 32882,
    ID_SPLIT_CMYK = 32887,
    ID_FILTER_COMBINE = 32879,
    ID_FILTER_FFT = 32880,
    ID_FILTER_REPAIR = 32883,
    ID_FILTER_MIX = 32903,
    ID_FILTER_JPEG_COMPRESSION = 32918,
    // Window
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    ID_WINDOW_CLOSE_ALL = 32791,
    ID_WINDOW_DUPLICATE = 32776,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
};

constexpr int kRecentFileCount = 9;

// When a command may run. R1 to R7 and the tool rules are evaluated from the document's state;
// Custom commands are enabled (and checked) by their handler.
enum class EnableRule {
    Always,
    Never,
    R1,  // an image and not busy
    R2,  // R1 and a valid selection
    R3,  // R1 and an alpha channel
    R4,  // R1 and a palette alpha
    R5,  // R1 and an alpha channel or a palette alpha
    R6,  // R1 and a transparent index
    R7,  // R1 and a palette
    Tool,  // always enabled, checked when the document's active tool is the row's tool
    Undo,
    Redo,
    Custom,
};

// The level of the routing chain (view, document, child frame, main frame, application) whose
// handler carries the command out.
enum class CommandLevel { View, Document, ChildFrame, MainFrame, Application };

struct CommandInfo {
    int id;
    const char* text;  // menu text; "\t" introduces the shortcut shown in the menu
    const char* prompt;  // status-bar prompt, then "\n" and the tool tip when there is one
    const char* shortcuts;  // key sequences separated by ';' (Qt's portable text), or ""
    EnableRule rule;
    CommandLevel level;
    int tool = -1;  // EnableRule::Tool: the tool number
};

// Every command, in menu order.
std::span<const CommandInfo> CommandTable();

// The row of an id, or null.
const CommandInfo* FindCommand(int id);

// The status-bar prompt: the prompt text up to its "\n".
std::string_view CommandPrompt(const CommandInfo& info);
// The tool tip: the prompt text after its "\n", or the prompt when there is no tool tip.
std::string_view CommandToolTip(const CommandInfo& info);
