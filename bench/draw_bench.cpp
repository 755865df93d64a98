// Draw of a 4000 x 3000 24-bit image stretched into a 1920 x 1080 memory surface: plain, smooth,
// and with an alpha plane, against QPainter::drawImage of the same picture to the same size
// (fast and smooth transformation, from Qt's own fastest source format) when Qt is built in.
// Prints the time of each Draw as a ratio of its QPainter counterpart measured in this run, twice:
// in wall time with the threads each side uses (Draw runs its rows on every core, QPainter's
// raster engine has its own worker threads), and in CPU time summed over all threads of the
// process, which is the time the same work takes on one core. Under `taskset -c 0` both sides
// run on one core and the wall times are one-core figures too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "lmimage.h"
#include "ratio_reporter.h"

#ifdef LUMORA_BENCH_WITH_QT
#include <QImage>
#include <QPainter>
#endif

namespace {

constexpr long kWidth = 4000, kHeight = 3000;
constexpr long kSurfaceWidth = 1920, kSurfaceHeight = 1080;

BYTE PatternByte(long x, long y, int channel) { return static_cast<BYTE>((x * (3 + channel) + y * (5 - channel)) & 0xFF); }

LmImage& Source(bool withAlpha)
{
    static LmImage plain, alpha;
    LmImage& img = withAlpha ? alpha : plain;
    if (!img.IsValid()) {
        img.Create(kWidth, kHeight, 24);
        for (long y = 0; y < kHeight; y++) {
            BYTE* row = img.GetBits(static_cast<DWORD>(y));
            for (long x = 0; x < kWidth; x++)
                for (int c = 0; c < 3; c++) row[3 * x + c] = PatternByte(x, y, c);
        }
        if (withAlpha) {
            img.AlphaCreate();
            for (long y = 0; y < kHeight; y++)
                for (long x = 0; x < kWidth; x++) img.AlphaSet(x, y, static_cast<BYTE>((x + y) & 0xFF));
        }
    }
    return img;
}

void DrawInto(benchmark::State& state, bool smooth, bool withAlpha)
{
    LmImage& img = Source(withAlpha);
    LmMemorySurface surface(kSurfaceWidth, kSurfaceHeight);
    for (auto _ : state) {
        img.Draw(&surface, 0, 0, kSurfaceWidth, kSurfaceHeight, nullptr, smooth);
        benchmark::DoNotOptimize(surface.Bits());
    }
}

void BM_Draw(benchmark::State& state) { DrawInto(state, false, false); }
void BM_DrawSmooth(benchmark::State& state) { DrawInto(state, true, false); }
void BM_DrawAlpha(benchmark::State& state) { DrawInto(state, false, true); }

BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DrawSmooth)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_DrawAlpha)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

#ifdef LUMORA_BENCH_WITH_QT
const QImage& QtSource()
{
    static QImage img;
    if (img.isNull()) {
        img = QImage(kWidth, kHeight, QImage::Format_RGB32);
        for (long y = 0; y < kHeight; y++) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
            for (long x = 0; x < kWidth; x++)
                row[x] = qRgb(PatternByte(x, y, 2), PatternByte(x, y, 1), PatternByte(x, y, 0));
        }
    }
    return img;
}

void QtDraw(benchmark::State& state, bool smooth)
{
    const QImage& source = QtSource();
    QImage target(kSurfaceWidth, kSurfaceHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(QRect(0, 0, kSurfaceWidth, kSurfaceHeight), source);
        painter.end();
        benchmark::DoNotOptimize(target.bits());
    }
}

void BM_QPainterFast(benchmark::State& state) { QtDraw(state, false); }
void BM_QPainterSmooth(benchmark::State& state) { QtDraw(state, true); }

BENCHMARK(BM_QPainterFast)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_QPainterSmooth)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
#endif

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("Draw runs its rows on up to %u threads (one per core)\n", std::max(1u, std::thread::hardware_concurrency()));
    auto ratio = [&](const std::string& ours, const std::string& peer, const char* goal) {
        if (reporter.RealTime(ours) > 0 && reporter.RealTime(peer) > 0 && reporter.CpuTime(peer) > 0) {
            std::printf("%s / %s: wall %.2f, one-core CPU %.2f (goal %s)\n", ours.c_str(), peer.c_str(),
                        reporter.RealTime(ours) / reporter.RealTime(peer), reporter.CpuTime(ours) / reporter.CpuTime(peer),
                        goal);
        }
    };
    ratio("BM_Draw", "BM_QPainterFast", "<= 1.00");
    ratio("BM_DrawSmooth", "BM_QPainterSmooth", "<= 2.00");
    ratio("BM_DrawAlpha", "BM_QPainterFast", "none, for scale");
    const double plain = reporter.CpuTime("BM_Draw");
    if (plain > 0) std::printf("BM_Draw: %.2f ms of CPU per frame (goal < 10 ms on one core)\n", plain);
    benchmark::Shutdown();
    return 0;
}
