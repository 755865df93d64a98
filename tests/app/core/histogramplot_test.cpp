// The histogram bar's geometry (grid, frame, curves on both scales) and the counts it shows,
// checked against pixel counts made here and against the library's Histogram for every depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "app/core/histogramplot.h"
#include "fakehost.h"

namespace {

// The bar's usual client height: the grid's rows are 14 pixels apart.
constexpr int kHeight = 187;

}  // namespace

TEST(HistogramPlot, GridAndFrame)
{
    const std::vector<lumora::PlotLine> grid = lumora::HistogramGrid(kHeight);
    ASSERT_EQ(grid.size(), 7u + 11u);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(grid[i].from.x, 41 + 32 * i);
        EXPECT_EQ(grid[i].to.x, 41 + 32 * i);
        EXPECT_EQ(grid[i].from.y, 40);
        EXPECT_EQ(grid[i].to.y, kHeight - 6);
    }
    for (int j = 0; j < 11; j++) {  // j = 0, 14, ..., 140, all below H - 40 = 147
        const lumora::PlotLine& row = grid[7 + j];
        EXPECT_EQ(row.from.x, 8);
        EXPECT_EQ(row.to.x, 268);
        EXPECT_EQ(row.from.y, kHeight - 9 - 14 * j);
        EXPECT_EQ(row.to.y, row.from.y);
    }
    EXPECT_EQ(lumora::HistogramGrid(45).size(), 7u) << "no rows when the bar is too low for them";

    const auto frame = lumora::HistogramFrame(kHeight);
    const int expected[4][2] = {{9, 38}, {9, kHeight - 9}, {266, kHeight - 9}, {266, 38}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(frame[i].x, expected[i][0]);
        EXPECT_EQ(frame[i].y, expected[i][1]);
    }
}

// On both scales 0 lies on the base line H - 10 and the maximum at 40, whatever the maximum.
TEST(HistogramPlot, CurveEndsOnBothScales)
{
    for (bool logScale : {false, true}) {
        for (long max : {1L, 3L, 7L, 100L, 4095L, 65535L, 1000003L, 24000000L}) {
            std::array<long, 256> counts{};
            counts[0] = 0;
            counts[1] = max;
            counts[2] = max / 2;
            const auto y = lumora::HistogramCurve(counts.data(), max, kHeight, logScale);
            EXPECT_EQ(y[0], kHeight - 10) << max;
            EXPECT_EQ(y[1], lumora::kPlotTop) << max;
            EXPECT_GE(y[2], lumora::kPlotTop);
            EXPECT_LE(y[2], kHeight - 10);
        }
    }
    // Half the maximum: half the height on the linear scale, far more on the logarithmic one.
    std::array<long, 256> counts{};
    counts[0] = 500;
    const int available = kHeight - 50;
    EXPECT_EQ(lumora::HistogramCurve(counts.data(), 1000, kHeight, false)[0], kHeight - 10 - available / 2 - 1);
    EXPECT_LT(lumora::HistogramCurve(counts.data(), 1000, kHeight, true)[0], 40 + available / 5);
}

TEST(HistogramPlot, NoMaximumDrawsTheBaseLine)
{
    std::array<long, 256> counts{};
    const auto y = lumora::HistogramCurve(counts.data(), 0, kHeight, true);
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](int v) { return v == kHeight - 10; }));
}

// The document's counts for images of every depth, against counts of the pixels made here.
TEST(HistogramCounts, MatchThePixelsAtEveryDepth)
{
    for (DWORD bits : {1u, 4u, 8u, 24u}) {
        FakeHost::World world;
        FakeHost host(world);
        CLumoraDoc doc(host);
        LmImage image(37, 23, bits);
        const DWORD entries = bits == 24 ? 0 : (1u << bits);
        for (DWORD i = 0; i < entries; i++)
            image.SetPaletteColor(static_cast<BYTE>(i), RGBQUAD{BYTE(7 * i), BYTE(255 - i), BYTE(3 * i + 1), 0});
        std::array<long, 256> red{}, green{}, blue{}, grey{};
        for (long y = 0; y < 23; y++)
            for (long x = 0; x < 37; x++) {
                const int v = static_cast<int>((x * 13 + y * 7) % 256);
                RGBQUAD c{BYTE(v), BYTE(255 - v), BYTE(v / 2), 0};
                if (bits == 24) {
                    image.SetPixelColor(x, y, c);
                } else {
                    const BYTE index = static_cast<BYTE>(v % entries);
                    image.SetPixelIndex(x, y, index);
                    c = image.GetPaletteColor(index);
                }
                red[c.rgbRed]++;
                green[c.rgbGreen]++;
                blue[c.rgbBlue]++;
                grey[(306 * c.rgbRed + 601 * c.rgbGreen + 117 * c.rgbBlue) >> 10]++;
            }
        lumora::CountHistogram(doc, image);
        long largest = 0;
        for (int i = 0; i < 256; i++) {
            EXPECT_EQ(doc.histRed[i], red[i]) << bits << " bits, level " << i;
            EXPECT_EQ(doc.histGreen[i], green[i]) << bits << " bits, level " << i;
            EXPECT_EQ(doc.histBlue[i], blue[i]) << bits << " bits, level " << i;
            EXPECT_EQ(doc.histGray[i], grey[i]) << bits << " bits, level " << i;
            largest = std::max({largest, red[i], green[i], blue[i], grey[i]});
        }
        EXPECT_EQ(doc.histMax, largest) << bits << " bits";
        long libraryRed[256], libraryGrey[256];
        EXPECT_EQ(image.Histogram(libraryRed, nullptr, nullptr, libraryGrey), std::max(*std::max_element(red.begin(), red.end()), *std::max_element(grey.begin(), grey.end())));
        EXPECT_TRUE(std::equal(red.begin(), red.end(), libraryRed));
    }
}
