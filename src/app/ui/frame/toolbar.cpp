// The main tool bar.
#include "app/ui/frame/toolbar.h"

#include <QIcon>
#include <QPixmap>
#include <QToolBar>

#include "app/ui/commands.h"
#include "app/ui/frame/mainframe.h"
#include "lmresource.h"

namespace {

// A button whose id is 0 is a separator. CreateMainToolBar checks each entry's id against this
// value, so an entry with id 0 is always drawn as a separator and takes no picture from the strip.
constexpr int kSeparator = 0;

// A button: its command and the name of its icon in the desktop's icon theme.
struct Button {
    int id;
    // This is null only for separators, and separators never reach ButtonIcon.
    const char* themeIcon;
};

// In button order; the program's fallback pictures are a strip in the same order.
const Button kButtons[] = {
    {ID_FILE_NEW, "document-new"},     {ID_FILE_OPEN, "document-open"},     {ID_FILE_SAVE, "document-save"},
    {ID_FILE_PRINT, "document-print"}, {ID_TWAIN_ACQUIRE, "scanner"},        {kSeparator, nullptr},
    {ID_EDIT_CUT, "edit-cut"},         {ID_EDIT_COPY, "edit-copy"},         {ID_EDIT_PASTE, "edit-paste"},
    {kSeparator, nullptr},             {ID_EDIT_UNDO, "edit-undo"},         {ID_EDIT_REDO, "edit-redo"},
    {kSeparator, nullptr},             {ID_VIEW_ZOOM_IN, "zoom-in"},        {ID_VIEW_NORMAL, "zoom-original"},
    {ID_VIEW_ZOOM_OUT, "zoom-out"},    {kSeparator, nullptr},               {ID_TOOL_MOVE, "transform-move"},
    {ID_TOOL_SELECT, "edit-select"},   {ID_TOOL_TRACKER, "draw-rectangle"}, {ID_TOOL_ZOOM, "zoom-select"},
    {ID_TOOL_TEXT, "insert-text"},     {kSeparator, nullptr},               {ID_VIEW_HISTOGRAM, "view-statistics"},
    {ID_VIEW_PALETTE, "color-management"}, {ID_IMAGE_OPTIONS, "preferences-system"}, {kSeparator, nullptr},
    {ID_APP_ABOUT, "help-about"},
};

// This is the size of each fallback picture and of the bar's icons. Picture n is the cell that
// starts at x = n * 16, so picture 4 covers x 64 to 79 and y 0 to 14.
constexpr QSize kImageSize(16, 15);

// The program's own pictures: one strip of kImageSize images compiled in as "IDR_TOOLBAR".
QPixmap FallbackStrip()
{
    // The strip stays a null pixmap when the resource is missing or is not valid PNG. ButtonIcon
    // then finds no cell inside its empty rect and gives every button an empty fallback.
    QPixmap strip;
    if (const LmResource* resource = LmFindResource("IDR_TOOLBAR", "PNG"))
        strip.loadFromData(resource->data, static_cast<uint>(resource->size), "PNG");
    return strip;
}

QIcon ButtonIcon(const char* themeIcon, const QPixmap& strip, int index)
{
    // The index counts buttons only, not separators. A strip too narrow to hold the whole cell
    // gives no fallback at all, rather than a clipped picture.
    const QRect cell(QPoint(index * kImageSize.width(), 0), kImageSize);
    const QIcon fallback = strip.rect().contains(cell) ? QIcon(strip.copy(cell)) : QIcon();
    // The theme's icon wins whenever the current icon theme has this name, and the strip picture
    // is used only otherwise.
    return QIcon::fromTheme(QString::fromLatin1(themeIcon), fallback);
}

}  // namespace

QToolBar* CreateMainToolBar(CMainFrame& frame)
{
    auto* bar = new QToolBar(QStringLiteral("Toolbar"), &frame);
    bar->setObjectName(QStringLiteral("toolBar128"));
    bar->setIconSize(kImageSize);
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    const QPixmap strip = FallbackStrip();
    int image = 0;
    for (const Button& button : kButtons) {
        if (button.id == kSeparator) {
            bar->addSeparator();
            continue;
        }
        // A null action means the frame has no command for this id, so the button is left off the
        // bar.
        QAction* action = frame.Actions().Action(button.id);
        if (action) {
            // An icon already set on the action is kept. Only actions without an icon get the
            // theme or strip picture.
            if (action->icon().isNull()) action->setIcon(ButtonIcon(button.themeIcon, strip, image));
            bar->addAction(action);
        }
        // This advances even when the action is missing, so the next button still takes its own
        // cell in the strip.
        image++;
    }
    frame.addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}
