// CLumoraView: drawing, scrolling, frame fitting, keyboard, Ctrl + wheel zoom, context menu,
// printing, the zoom commands and Fit to Window. The pointer tools are in viewtools.cpp.
#include "app/ui/view/view.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <climits>
#include <cstdlib>
#include <tuple>

#include "app/core/commandrouter.h"
#include "app/core/document.h"
#include "app/core/histogramplot.h"
#include "app/core/textformat.h"
#include "app/ui/view/printing.h"
#include "app/ui/view/qimage_surface.h"
#include "app/ui/view/viewhost.h"

using namespace lumora;

namespace {

// The background behind and around the image: a grey diagonal cross hatch on white, one 8 x 8
// tile of it.
QImage HatchTile()
{
    QImage tile(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) tile.setPixel(x, y, x == y || x + y == 7 ? qRgb(191, 191, 191) : qRgb(255, 255, 255));
    return tile;
}

// The view's sunken border: the frame's client area is the scaled image plus the slack each way.
constexpr int kBorderWidth = kFrameSlack / 2;

}  // namespace

CLumoraView::CLumoraView(CLumoraDoc& document, ViewHost& host, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document), m_host(host)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorderWidth);
    // The drawing covers every pixel, so the background is never erased separately.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CLumoraView::~CLumoraView() = default;

QPoint CLumoraView::ScrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

ViewMapping CLumoraView::Mapping(long imageWidth, long imageHeight) const
{
    ViewMapping mapping;
    mapping.zoom = m_document.zoomFactor;
    mapping.stretch = m_document.stretchMode;
    // An image moved into the middle maps as one scrolled back by as much.
    const QPoint origin = ImageOrigin(imageWidth, imageHeight);
    mapping.scrollX = -origin.x();
    mapping.scrollY = -origin.y();
    mapping.imageWidth = imageWidth;
    mapping.imageHeight = imageHeight;
    mapping.clientWidth = viewport()->width();
    mapping.clientHeight = viewport()->height();
    return mapping;
}

QPoint CLumoraView::ImageOrigin(long imageWidth, long imageHeight) const
{
    const QPoint scroll = ScrollPosition();
    if (m_document.stretchMode || !m_host.FullScreenOn()) return -scroll;
    const SIZE scaled = ScaledSize(imageWidth, imageHeight, m_document.zoomFactor);
    return QPoint(static_cast<int>(CentredOffset(scaled.cx, viewport()->width())),
                  static_cast<int>(CentredOffset(scaled.cy, viewport()->height()))) -
           scroll;
}

POINT CLumoraView::ToImage(const LmImage& image, const QPoint& point) const
{
    return Mapping(image.GetWidth(), image.GetHeight()).ToImage(point.x(), point.y());
}

// ---- Updates ---------------------------------------------------------------------------------------

void CLumoraView::OnUpdate(int hint)
{
    QSize scaled;
    bool selection = false;
    {
        const DisplayImage shown = m_document.AcquireDisplayImage();
        if (shown) {
            const SIZE size = ScaledSize(shown->GetWidth(), shown->GetHeight(), m_document.zoomFactor);
            scaled = QSize(size.cx, size.cy);
            selection = shown->SelectionIsValid();
        }
    }
    // A stretched image fills the window whatever the hint: it never has scroll bars.
    const QSize scrollSize = m_document.stretchMode ? QSize() : scaled;
    if (hint == HINT_IMAGE_CHANGED && scaled.isValid()) {
        m_tracker.SetEmpty();
        SetScrollSize(scrollSize);
        FitFrameToImage();
        // An outline belongs to the image it was drawn on: a new image without a selection
        // (a crop, a job, an undo) leaves nothing for it to mark.
        if (!selection) DropOutline();
        if (!m_document.IsBusy() && m_document.image) {
            m_document.image->SetJpegQuality(static_cast<BYTE>(m_host.JpegQuality()));
            RefreshHistogram();
        }
    } else if (scaled.isValid()) {
        m_scrollSize = scrollSize;
        UpdateScrollBars();
    }
    viewport()->update();
}

// The counts the histogram bar shows, taken from the document's image (not busy). While the bar
// is hidden the counts are only marked stale, and the bar counts them when it next paints.
void CLumoraView::RefreshHistogram()
{
    if (!m_host.HistogramShown()) {
        m_document.histMax = 0;
        return;
    }
    lumora::CountHistogram(m_document, *m_document.image);
    m_host.HistogramChanged();
}

// Sets the scroll size; when the view had one, the new position keeps the view's place.
void CLumoraView::SetScrollSize(QSize size)
{
    const QSize old = m_scrollSize;
    const QPoint position = ScrollPosition();
    const QSize client = viewport()->size();
    m_scrollSize = size;
    UpdateScrollBars();
    if (old.width() > 0 && old.height() > 0) {
        horizontalScrollBar()->setValue(KeptScrollPosition(size.width(), old.width(), position.x(), client.width()));
        verticalScrollBar()->setValue(KeptScrollPosition(size.height(), old.height(), position.y(), client.height()));
    }
}

void CLumoraView::UpdateScrollBars()
{
    // Scroll bars only when the image does not fit without them: measuring the viewport while
    // bars are still shown would keep them for an image that just fits.
    const QSize whole = maximumViewportSize();
    const bool fits = m_scrollSize.width() <= whole.width() && m_scrollSize.height() <= whole.height();
    const QSize page = fits ? whole : viewport()->size();
    for (auto [bar, extent, pageExtent] : {std::tuple{horizontalScrollBar(), m_scrollSize.width(), page.width()},
                                           std::tuple{verticalScrollBar(), m_scrollSize.height(), page.height()}}) {
        bar->setRange(0, std::max(0, extent - pageExtent));
        bar->setPageStep(std::max(1, pageExtent));
        bar->setSingleStep(std::max(1, pageExtent / 10));
    }
}

// Sizes the child frame so that its client area shows the scaled image plus the slack, within
// the room the MDI area leaves it.
void CLumoraView::FitFrameToImage()
{
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!frame || frame->isMinimized() || frame->isMaximized() || m_scrollSize.isEmpty()) return;
    // Before the window is on screen neither the frame's borders nor the room are known.
    m_fitPending = !isVisible();
    if (m_fitPending) return;
    const QSize borders = frame->size() - size();
    const QSize area = frame->mdiArea() ? frame->mdiArea()->viewport()->size() : QSize(INT_MAX / 2, INT_MAX / 2);
    // The borders come on top of the room the image is given, so a large image would push the
    // frame's lower and right edges (and its scroll bars) out of the visible area: the frame
    // stops at the area's edge. A tiny image still gets a frame whose title-bar buttons show.
    const QSize fitted(std::min<long>(FittedFrameExtent(m_scrollSize.width(), area.width(), frame->x(), borders.width()),
                                      area.width() - frame->x()),
                       std::min<long>(FittedFrameExtent(m_scrollSize.height(), area.height(), frame->y(), borders.height()),
                                      area.height() - frame->y()));
    frame->resize(fitted.expandedTo(frame->minimumSizeHint()));
}

QSize CLumoraView::FitRoom() const
{
    const auto* frame = qobject_cast<const QMdiSubWindow*>(parentWidget());
    if (!frame || !frame->mdiArea() || frame->isMaximized() || frame->isMinimized()) return maximumViewportSize();
    // The room FitFrameToImage gives the scaled image from where the frame stands: the margin
    // to the area's edge, or, where the frame's borders and slack take more, what they leave.
    const QSize area = frame->mdiArea()->viewport()->size();
    const QSize frameExtras = frame->size() - size() + QSize(kFrameSlack, kFrameSlack);
    const QSize keep(std::max<int>(kFrameMargin, frameExtras.width()), std::max<int>(kFrameMargin, frameExtras.height()));
    return QSize(area.width() - frame->x(), area.height() - frame->y()) - keep;
}

void CLumoraView::FitToWindow()
{
    QSize imageSize;
    {
        const DisplayImage shown = m_document.AcquireDisplayImage();
        if (!shown) return;
        imageSize = QSize(static_cast<int>(shown->GetWidth()), static_cast<int>(shown->GetHeight()));
    }
    const QSize room = FitRoom();
    m_document.zoomFactor = FitZoom(imageSize.width(), imageSize.height(), room.width(), room.height());
    m_document.Host().SetStatusText(kPaneTime, FormatText("%4.1f %%", m_document.zoomFactor * 100.0));
    m_document.UpdateAllViews(HINT_IMAGE_CHANGED);
}

// ---- Drawing ---------------------------------------------------------------------------------------

void CLumoraView::paintEvent(QPaintEvent* event)
{
    const QRect area = event->rect() & viewport()->rect();
    if (area.isEmpty()) return;
    RenderArea(area);
    QPainter painter(viewport());
    painter.drawImage(area.topLeft(), m_canvas, area);
    if (m_tracker.HasArea() || m_tracker.IsTracking()) m_tracker.Draw(painter);
    DrawOutline(painter);
}

void CLumoraView::RenderArea(const QRect& area)
{
    if (!m_buffer || QSize(m_buffer->Width(), m_buffer->Height()) != viewport()->size()) {
        m_buffer = std::make_unique<QImageSurface>(viewport()->size());
        m_canvas = m_buffer->Image();
    }
    if (m_canvas.isNull()) return;
    DisplayImage shown = m_document.AcquireDisplayImage();
    // An opaque image hides the hatch under it, so the hatch is only laid around it.
    QRegion hatched(area);
    if (shown && !shown->IsTransparent() && !shown->AlphaIsValid() && !shown->AlphaPaletteIsEnabled())
        hatched -= ImageRect(*shown.get());
    {
        static const QImage hatch = HatchTile();
        QPainter painter(&m_canvas);
        // The hatch stays fixed to the image while scrolling: its origin is the image's corner.
        const QPoint origin = shown ? ImageOrigin(shown->GetWidth(), shown->GetHeight()) : -ScrollPosition();
        painter.setBrushOrigin(QPoint(origin.x() % 8, origin.y() % 8));
        for (const QRect& part : hatched) painter.fillRect(part, QBrush(hatch));
    }
    if (shown) DrawImage(*shown.get(), area);
}

QRect CLumoraView::ImageRect(const LmImage& image) const
{
    if (m_document.stretchMode) return viewport()->rect();
    const SIZE scaled = ScaledSize(image.GetWidth(), image.GetHeight(), m_document.zoomFactor);
    // Clipped to the viewport first: a zoomed giant's size does not fit a QRect.
    const QPoint origin = ImageOrigin(image.GetWidth(), image.GetHeight());
    const long right = std::min<long>(static_cast<long>(scaled.cx) + origin.x(), viewport()->width());
    const long bottom = std::min<long>(static_cast<long>(scaled.cy) + origin.y(), viewport()->height());
    return QRect(origin, QPoint(static_cast<int>(right) - 1, static_cast<int>(bottom) - 1));
}

void CLumoraView::DrawImage(LmImage& image, const QRect& area)
{
    m_buffer->SetClipRects({RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1}});
    const QPoint origin = ImageOrigin(image.GetWidth(), image.GetHeight());
    const float zoom = m_document.zoomFactor;
    if (m_document.stretchMode) {
        image.Draw(m_buffer.get(), 0, 0, viewport()->width(), viewport()->height(), nullptr, m_document.smoothMode);
    } else if (zoom != 1.0f) {
        const SIZE scaled = ScaledSize(image.GetWidth(), image.GetHeight(), zoom);
        image.Draw(m_buffer.get(), origin.x(), origin.y(), scaled.cx, scaled.cy, nullptr, m_document.smoothMode);
    } else {
        image.Draw(m_buffer.get(), origin.x(), origin.y());
    }
}

// ---- Window events ---------------------------------------------------------------------------------

void CLumoraView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_document.UpdateStatusBar();
    m_host.ViewActivated(*this);
}

void CLumoraView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (m_fitPending) FitFrameToImage();
}

void CLumoraView::scrollContentsBy(int, int) { viewport()->update(); }

void CLumoraView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CLumoraView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_host.FullScreenOn()) PostCommand(ID_VIEW_FULLSCREEN);
    QAbstractScrollArea::keyPressEvent(event);
}

void CLumoraView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    // Whole notches only: the small steps of a fine wheel or a touch pad add up to one.
    m_wheelTurn += event->angleDelta().y();
    const int notches = m_wheelTurn / QWheelEvent::DefaultDeltasPerStep;
    m_wheelTurn -= notches * QWheelEvent::DefaultDeltasPerStep;
    const QPoint pointer = event->position().toPoint();
    for (int i = 0; i < std::abs(notches); i++) ZoomAbout(pointer, notches > 0 ? ID_VIEW_ZOOM_IN : ID_VIEW_ZOOM_OUT);
}

void CLumoraView::ZoomAbout(const QPoint& pointer, int command)
{
    const float before = m_document.zoomFactor;
    const QPoint scroll = ScrollPosition();
    m_host.RunCommand(*this, command);
    const float after = m_document.zoomFactor;
    if (after == before) return;
    horizontalScrollBar()->setValue(static_cast<int>(AnchoredScrollPosition(pointer.x(), scroll.x(), before, after)));
    verticalScrollBar()->setValue(static_cast<int>(AnchoredScrollPosition(pointer.y(), scroll.y(), before, after)));
}

void CLumoraView::contextMenuEvent(QContextMenuEvent* event)
{
    // The zoom tool's right click zooms out, and a right drag turns or moves the outline.
    if (m_document.activeTool == 2 || m_rightDrag) return;
    std::unique_ptr<QMenu> menu(m_host.ContextMenu(this));
    if (menu) menu->exec(event->globalPos());
}

void CLumoraView::PostCommand(int id)
{
    QTimer::singleShot(0, this, [this, id] { m_host.RunCommand(*this, id); });
}

// ---- Printing --------------------------------------------------------------------------------------

void CLumoraView::PrintTo(QPrinter& printer)
{
    QPainter painter(&printer);
    DisplayImage shown = m_document.AcquireDisplayImage();
    if (shown) PrintImage(*shown.get(), painter);
}

void CLumoraView::OnFilePrint(bool showDialog)
{
    QPrinter& printer = m_host.Printer();
    if (showDialog) {
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, 1);  // the image is one page
        if (dialog.exec() != QDialog::Accepted) return;
    }
    PrintTo(printer);
}

void CLumoraView::OnFilePrintPreview()
{
    QPrintPreviewDialog preview(&m_host.Printer(), this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintTo(*printer); });
    preview.exec();
}

// ---- Commands ----------------------------------------------------------------------------------------

void CLumoraView::RegisterCommands(CommandRouter& router)
{
    using L = CommandLevel;
    const auto zoom = [](float (*step)(float), const char* format) {
        return [step, format](const CommandContext& c) {
            CLumoraDoc& document = *c.document;
            document.zoomFactor = step(document.zoomFactor);
            document.Host().SetStatusText(kPaneTime, FormatText(format, document.zoomFactor * 100.0));
            document.UpdateAllViews(HINT_IMAGE_CHANGED);
        };
    };
    const auto allowed = [](bool (*rule)(float, bool)) {
        return [rule](const CommandContext& c, CommandState& state) {
            state.enabled = c.document && rule(c.document->zoomFactor, c.document->stretchMode);
        };
    };
    router.SetHandler(ID_VIEW_ZOOM_IN, L::Document, zoom(ZoomedIn, "%4.0f %%"), allowed(CanZoomIn));
    router.SetHandler(ID_VIEW_ZOOM_OUT, L::Document, zoom(ZoomedOut, "%4.1f %%"), allowed(CanZoomOut));
    router.SetHandler(
        ID_VIEW_NORMAL, L::Document,
        [](const CommandContext& c) {
            c.document->zoomFactor = 1.0f;
            c.document->UpdateAllViews(HINT_IMAGE_CHANGED);
        },
        allowed(CanZoomNormal));
    router.SetHandler(
        ID_VIEW_FIT_WINDOW, L::View, [](const CommandContext& c) { c.view->FitToWindow(); },
        [](const CommandContext& c, CommandState& state) {
            state.enabled = c.view && c.document && c.document->AcquireDisplayImage() && !c.document->stretchMode;
        });
    router.SetHandler(ID_FILE_PRINT, L::View, [](const CommandContext& c) { c.view->OnFilePrint(true); });
    router.SetHandler(ID_FILE_PRINT_DIRECT, L::View, [](const CommandContext& c) { c.view->OnFilePrint(false); });
    router.SetHandler(ID_FILE_PRINT_PREVIEW, L::View, [](const CommandContext& c) { c.view->OnFilePrintPreview(); });
}
