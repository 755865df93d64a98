// The histogram bar's geometry.
#include "app/core/histogramplot.h"

#include <algorithm>
#include <cmath>

#include "app/core/document.h"

namespace lumora {
namespace {

constexpr int kGridTop = 40;
constexpr int kGridFirstColumn = 41;
constexpr int kGridColumnStep = 32;
constexpr int kGridRight = 265;

}  // namespace

std::vector<PlotLine> HistogramGrid(int height)
{
    std::vector<PlotLine> lines;
    for (int x = kGridFirstColumn; x < kGridRight; x += kGridColumnStep) lines.push_back({{x, kGridTop}, {x, height - 6}});
    const int span = height - kGridTop;
    const int step = span / 10;
    if (step <= 0) return lines;  // a bar too low for rows: columns only
    for (int j = 0; j < span; j += step) lines.push_back({{8, height - 9 - j}, {268, height - 9 - j}});
    return lines;
}

std::array<PlotPoint, 4> HistogramFrame(int height) { return {{{9, 38}, {9, height - 9}, {266, height - 9}, {266, 38}}}; }

std::array<int, kHistogramLevels> HistogramCurve(const long* counts, long max, int height, bool logScale)
{
    const int base = height - 10;
    const auto available = static_cast<float>(height - 50);
    std::array<int, kHistogramLevels> y{};
    // The scale is kept in single precision, and every y truncated toward zero.
    const float k = max <= 0 ? 0.0f
                    : logScale ? available / static_cast<float>(std::log10(static_cast<double>(max) + 1))
                               : available / static_cast<float>(max);
    for (int i = 0; i < kHistogramLevels; i++) {
        const float value = logScale ? static_cast<float>(std::log10(static_cast<double>(counts[i]) + 1))
                                     : static_cast<float>(counts[i]);
        // Rounding of the scale may put the maximum a hair above the top: it stays on the top.
        y[i] = std::max(kPlotTop, static_cast<int>(static_cast<float>(base) - value * k));
    }
    return y;
}

void CountHistogram(CLumoraDoc& document, LmImage& image)
{
    document.histMax = image.Histogram(document.histRed, document.histGreen, document.histBlue, document.histGray);
}

}  // namespace lumora
