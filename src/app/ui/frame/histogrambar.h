// The floating histogram bar of the main window: hidden at first, never docked, and shown or
// hidden by the Histogram command. It plots the active document's red, green, blue and grey
// counts over a dotted grid, each curve switched by its own button, on a linear or (with "log")
// a logarithmic scale. It keeps no counts of its own: every paint reads the active document's.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

class CLumoraDoc;
class QAbstractButton;
class QCheckBox;
class QDockWidget;
class QMainWindow;

// The document whose histogram is shown (the main window's active one), or null.
using HistogramSource = std::function<CLumoraDoc*()>;

class CHistogramBar : public QWidget {
    Q_OBJECT

public:
    enum Channel { Red, Green, Blue, Grey };
    static constexpr int kChannels = 4;

    explicit CHistogramBar(HistogramSource source, QWidget* parent = nullptr);

    QAbstractButton* ChannelButton(int channel) const { return m_buttons[channel]; }
    QCheckBox* LogBox() const { return m_log; }
    bool ChannelShown(int channel) const { return m_shown[channel]; }
    bool LogScale() const { return m_logScale; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Reads the buttons and the "log" box into the flags and repaints.
    void ReadControls();
    void PaintCurves(QPainter& painter, CLumoraDoc& document);

    HistogramSource m_source;
    std::array<QAbstractButton*, kChannels> m_buttons{};
    QCheckBox* m_log = nullptr;
    std::array<bool, kChannels> m_shown{true, true, true, true};
    bool m_logScale = true;
};

// Makes the bar, floating with its top-left corner 300 pixels left of the window's right edge
// and 80 below its top.
QDockWidget* CreateHistogramBar(QMainWindow& window, HistogramSource source);
// The bar of window, or null.
QDockWidget* HistogramBar(const QMainWindow* window);
// Repaints the bar's plot (the counts or the active document changed).
void RepaintHistogramBar(const QMainWindow* window);
