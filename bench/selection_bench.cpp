// Polygon selection speed: SelectionAddPolygon with a 1,000-point star (500 spikes) filling most of
// a 4000 x 3000 image, the shape of a long freehand lasso. Reports milliseconds per call; the
// outline drawing and the flood fill of the outside are the parts that cost. Its peer is
// SelectionAddRect over the star's bounding box, a plain fill of the same area of the mask; the
// ratio of the two is printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "lmimage.h"
#include "ratio_reporter.h"

namespace {

constexpr DWORD kWidth = 4000;
constexpr DWORD kHeight = 3000;
constexpr int kPoints = 1000;

std::vector<POINT> Star()
{
    std::vector<POINT> points;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < kPoints; i++) {
        const double radius = i % 2 == 0 ? 1450.0 : 800.0;
        const double angle = 2.0 * pi * i / kPoints;
        points.push_back({static_cast<LONG>(2000 + radius * std::cos(angle)),
                          static_cast<LONG>(1500 + radius * std::sin(angle))});
    }
    return points;
}

// Times addSelection on a cleared mask per iteration and reports the mean in milliseconds.
template <class AddSelection>
void TimeSelection(benchmark::State& state, AddSelection addSelection)
{
    LmImage img(kWidth, kHeight, 24);
    double milliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        img.SelectionClear();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(addSelection(img));
        milliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms/call"] = benchmark::Counter(milliseconds, benchmark::Counter::kAvgIterations);
}

void BM_SelectionAddPolygonStar(benchmark::State& state)
{
    std::vector<POINT> star = Star();
    TimeSelection(state, [&](LmImage& img) { return img.SelectionAddPolygon(star.data(), kPoints); });
}
BENCHMARK(BM_SelectionAddPolygonStar)->Unit(benchmark::kMillisecond);

void BM_SelectionAddRectSameBox(benchmark::State& state)
{
    TimeSelection(state, [](LmImage& img) { return img.SelectionAddRect({550, 2950, 3451, 50}); });
}
BENCHMARK(BM_SelectionAddRectSameBox)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double polygon = reporter.Counter("BM_SelectionAddPolygonStar", "ms/call");
    const double rect = reporter.Counter("BM_SelectionAddRectSameBox", "ms/call");
    if (polygon > 0 && rect > 0) {
        std::printf("Star polygon / rectangle of the same box: %.1fx (%.2f vs %.2f ms per call)\n", polygon / rect,
                    polygon, rect);
    }
    return 0;
}
