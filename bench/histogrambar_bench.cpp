// Refreshing the histogram bar for a 6000 x 4000 24-bit image, as the program does after every
// edit while the bar is shown: the document's four histograms counted, then the bar repainted
// (grid, frame and four curves). The peer counts the same four histograms with one plain pass over
// the pixel rows, the least any refresh has to do. Prints the refresh's wall time against the
// 30 ms goal and the ratio to the peer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <array>
#include <cstdio>

#include "app/core/document.h"
#include "app/core/histogramplot.h"
#include "app/ui/frame/histogrambar.h"
#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr double kGoalMs = 30;

// A picture with every level of every channel in use.
LmImage& Picture()
{
    static LmImage image(kWidth, kHeight, 24);
    static bool filled = false;
    if (!filled) {
        for (long y = 0; y < kHeight; y++) {
            BYTE* row = image.GetBits(static_cast<DWORD>(y));
            for (long x = 0; x < kWidth; x++)
                for (int c = 0; c < 3; c++) row[3 * x + c] = static_cast<BYTE>((x * (3 + c) + y * (5 - c) + (x * y >> 7)) & 0xFF);
        }
        filled = true;
    }
    return image;
}

struct NoHost : DocumentHost {
    void ShowMessage(const std::string&, bool) override {}
    bool AskOkCancel(const std::string&) override { return false; }
    int AskYesNoCancel(const std::string&) override { return -1; }
    bool PromptImageFile(std::string&, bool, int&) override { return false; }
    CLumoraDoc* NewUntitledDocument() override { return nullptr; }
    int& ImageCounter() override { return counter; }
    void UpdateAllViews(int) override {}
    void SetStatusText(int, const std::string&) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    bool SetClipboardDib(const LmByteBlock&) override { return false; }
    void TitleChanged() override {}
    void PathNameChanged() override {}
    void PostJobMessage(int, int) override {}
    int counter = 0;
};

void BM_HistogramBarRefresh(benchmark::State& state)
{
    NoHost host;
    CLumoraDoc document(host);
    CHistogramBar bar([&] { return &document; });
    QImage window(bar.size(), QImage::Format_RGB32);
    LmImage& image = Picture();
    for (auto _ : state) {
        lumora::CountHistogram(document, image);
        bar.render(&window);
        benchmark::DoNotOptimize(window.bits());
    }
}

void BM_PlainCountPeer(benchmark::State& state)
{
    LmImage& image = Picture();
    for (auto _ : state) {
        std::array<std::array<long, 256>, 4> counts{};
        for (long y = 0; y < kHeight; y++) {
            const BYTE* p = image.GetBits(static_cast<DWORD>(y));
            for (long x = 0; x < kWidth; x++, p += 3) {
                counts[0][p[2]]++;
                counts[1][p[1]]++;
                counts[2][p[0]]++;
                counts[3][(306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10]++;
            }
        }
        benchmark::DoNotOptimize(counts.data());
    }
}

BENCHMARK(BM_HistogramBarRefresh)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PlainCountPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double refreshMs = reporter.RealTime("BM_HistogramBarRefresh");
    const double peerMs = reporter.RealTime("BM_PlainCountPeer");
    if (refreshMs > 0 && peerMs > 0)
        std::printf("\nhistogram bar refresh, 6000 x 4000: %.2f ms wall (goal %.0f ms: %s), %.2f x the plain count\n",
                    refreshMs, kGoalMs, refreshMs < kGoalMs ? "met" : "NOT met", refreshMs / peerMs);
    benchmark::Shutdown();
    return 0;
}
