// The histogram bar's drawing without a window: the dotted grid, the frame and the four curves
// of the red, green, blue and grey counts, on a linear or a logarithmic scale, in client pixels
// of a bar whose client area is height pixels high.
#pragma once

#include <array>
#include <vector>

class CLumoraDoc;
class LmImage;

namespace lumora {

struct PlotPoint {
    int x, y;
};
struct PlotLine {
    PlotPoint from, to;
};

inline constexpr int kHistogramLevels = 256;
// x of the first curve point; level i is drawn at kCurveLeft + i.
inline constexpr int kCurveLeft = 10;
// The top of the plot: a count equal to the maximum is drawn here.
inline constexpr int kPlotTop = 40;

// The grid's vertical lines, then its horizontal ones.
std::vector<PlotLine> HistogramGrid(int height);
// The frame, one open line of four points.
std::array<PlotPoint, 4> HistogramFrame(int height);
// The y of each level's count: the base line for 0, kPlotTop for max (max > 0).
std::array<int, kHistogramLevels> HistogramCurve(const long* counts, long max, int height, bool logScale);

// Counts image (the document's, or the picture a view shows while a job runs) into the
// document's histogram arrays and histMax, the largest count.
void CountHistogram(CLumoraDoc& document, LmImage& image);

}  // namespace lumora
