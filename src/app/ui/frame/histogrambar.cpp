// The floating histogram bar.
#include "app/ui/frame/histogrambar.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "app/core/document.h"
#include "app/core/histogramplot.h"

namespace {

// This object name is how HistogramBar finds the dock again.
const char kName[] = "histogramBar";
// The client area of the bar's template (186 x 115 dialog units at the usual dialog font).
constexpr QSize kClientSize(279, 187);
// Where the "log" box sits (148,7 and 30 x 15 dialog units).
constexpr QRect kLogBox(222, 11, 45, 24);

// A channel's button: its label, its place in client pixels, and the colour of its curve.
struct ChannelLook {
    const char* text;
    QRect rect;  // client pixels
    QColor pen;  // the curve's colour
};
// The order R, G, B, gray must match the counts array in PaintCurves. QRect built from two points
// includes both corners, so 10 to 59 spans 50 pixels.
const ChannelLook kChannelLooks[CHistogramBar::kChannels] = {
    {"R", QRect(QPoint(10, 8), QPoint(59, 35)), QColor(222, 0, 0)},
    {"G", QRect(QPoint(60, 8), QPoint(109, 35)), QColor(0, 222, 0)},
    {"B", QRect(QPoint(110, 8), QPoint(159, 35)), QColor(0, 0, 222)},
    {"gray", QRect(QPoint(160, 8), QPoint(209, 35)), QColor(64, 64, 64)},
};

// The button's picture: a small swatch of the curve's colour.
QIcon ChannelIcon(const QColor& colour)
{
    QPixmap swatch(12, 12);
    swatch.fill(colour);
    return QIcon(swatch);
}

// The button is flat and checkable, starts checked, and sits at a fixed place in the bar.
QAbstractButton* MakeChannelButton(const ChannelLook& look, QWidget* parent)
{
    auto* button = new QPushButton(ChannelIcon(look.pen), QString::fromLatin1(look.text), parent);
    button->setCheckable(true);
    button->setChecked(true);
    button->setFlat(true);
    button->setGeometry(look.rect);
    return button;
}

}  // namespace

// Each of the four buttons and the log box calls ReadControls when clicked.
CHistogramBar::CHistogramBar(HistogramSource source, QWidget* parent) : QWidget(parent), m_source(std::move(source))
{
    setFixedSize(kClientSize);
    for (int channel = 0; channel < kChannels; channel++) {
        m_buttons[channel] = MakeChannelButton(kChannelLooks[channel], this);
        connect(m_buttons[channel], &QAbstractButton::clicked, this, &CHistogramBar::ReadControls);
    }
    m_log = new QCheckBox(QStringLiteral("log"), this);
    m_log->setGeometry(kLogBox);
    // The log box starts checked.
    m_log->setChecked(true);
    connect(m_log, &QAbstractButton::clicked, this, &CHistogramBar::ReadControls);
}

// The button states are copied into m_shown and m_logScale, which paintEvent reads, and then a
// repaint is scheduled.
void CHistogramBar::ReadControls()
{
    for (int channel = 0; channel < kChannels; channel++) m_shown[channel] = m_buttons[channel]->isChecked();
    m_logScale = m_log->isChecked();
    update();
}

// The dotted grid is drawn first, then the solid frame, then the curves, so the curves lie on top.
void CHistogramBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int height = this->height();
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    for (const lumora::PlotLine& line : lumora::HistogramGrid(height))
        painter.drawLine(line.from.x, line.from.y, line.to.x, line.to.y);
    painter.setPen(QPen(palette().color(QPalette::Dark), 1));
    const auto frame = lumora::HistogramFrame(height);
    // Each point is joined to the one before it, so fewer than two points draw nothing.
    for (std::size_t i = 1; i < frame.size(); i++)
        painter.drawLine(frame[i - 1].x, frame[i - 1].y, frame[i].x, frame[i].y);
    // With no source, or a source that gives null, only the grid and frame are drawn.
    if (CLumoraDoc* document = m_source ? m_source() : nullptr) PaintCurves(painter, *document);
}

void CHistogramBar::PaintCurves(QPainter& painter, CLumoraDoc& document)
{
    // A histMax of zero means the counts are missing. They are counted here, and the curves appear
    // on the next paint.
    if (document.histMax == 0) {
        // No counts yet (the bar was hidden while the image changed): count now, draw next time.
        // A histogram that stays empty asks for no further paint.
        const DisplayImage shown = document.AcquireDisplayImage();
        if (!shown) return;
        lumora::CountHistogram(document, *shown.get());
        // A repaint is asked for only when counting produced counts, so an empty histogram does
        // not repaint over and over.
        if (document.histMax != 0) update();
        return;
    }
    // This order matches kChannelLooks, so channel i's counts are drawn in channel i's colour.
    const long* counts[kChannels] = {document.histRed, document.histGreen, document.histBlue, document.histGray};
    // The one polygon is reused for every channel. Each level is a point, with x running on from
    // kCurveLeft.
    QPolygon curve(lumora::kHistogramLevels);
    for (int channel = 0; channel < kChannels; channel++) {
        // Channels whose button is unchecked are skipped.
        if (!m_shown[channel]) continue;
        const auto y = lumora::HistogramCurve(counts[channel], document.histMax, height(), m_logScale);
        for (int i = 0; i < lumora::kHistogramLevels; i++) curve.setPoint(i, lumora::kCurveLeft + i, y[i]);
        painter.setPen(QPen(kChannelLooks[channel].pen, 1));
        painter.drawPolyline(curve);
    }
}

// With no dock area allowed, and only Closable and Floatable features, the bar can only float. It
// starts hidden.
QDockWidget* CreateHistogramBar(QMainWindow& window, HistogramSource source)
{
    auto* bar = new QDockWidget(QStringLiteral("Histogram"), &window);
    bar->setObjectName(QString::fromLatin1(kName));
    bar->setAllowedAreas(Qt::NoDockWidgetArea);
    bar->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
    bar->setWidget(new CHistogramBar(std::move(source), bar));
    // The dock is added to the window before it is made floating and hidden.
    window.addDockWidget(Qt::TopDockWidgetArea, bar);
    bar->setFloating(true);
    bar->hide();
    const QRect frame = window.geometry();
    // The bar's corner is placed 300 pixels left of the window's right edge and 80 below its top.
    // For example, a right edge of 1279 gives x = 979.
    bar->move(frame.right() - 300, frame.top() + 80);
    return bar;
}

QDockWidget* HistogramBar(const QMainWindow* window)
{
    // For a null window this gives null.
    return window ? window->findChild<QDockWidget*>(QString::fromLatin1(kName)) : nullptr;
}

void RepaintHistogramBar(const QMainWindow* window)
{
    // A repaint is scheduled only when the dock exists and holds a widget.
    if (QDockWidget* bar = HistogramBar(window); bar && bar->widget()) bar->widget()->update();
}
