// Repainting the desktop program's image view: a 6000 x 4000 24-bit image in a 1920 x 1080
// viewport at zoom 0.25, 1 and 4 and stretched with smoothing, through the view's own paint path
// (hatch, the library's Draw into the back buffer, the copy to the window). The peer is Qt
// drawing the same part of the same picture to the same size with QPainter::drawImage from its
// fastest source format. Prints, per case, the CPU time of one repaint summed over all threads
// (the time it takes on one core) against the goal, and the ratios to the peer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/view/view.h"
#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr QSize kViewport(1920, 1080);

BYTE PatternByte(long x, long y, int channel) { return static_cast<BYTE>((x * (3 + channel) + y * (5 - channel)) & 0xFF); }

// One case: the view's zoom and stretch settings, the part of the picture Qt draws, and the
// rectangle it draws it into.
struct Case {
    const char* name;
    float zoom;
    bool stretchSmooth;
    QRect source;
    QRect target;
    double goalMs;
};

const Case kCases[] = {
    {"zoom 0.25", 0.25f, false, QRect(0, 0, kWidth, kHeight), QRect(0, 0, kWidth / 4, kHeight / 4), 16},
    {"zoom 1", 1.0f, false, QRect(QPoint(0, 0), kViewport), QRect(QPoint(0, 0), kViewport), 16},
    {"zoom 4", 4.0f, false, QRect(0, 0, kViewport.width() / 4, kViewport.height() / 4), QRect(QPoint(0, 0), kViewport), 16},
    {"stretch smooth", 1.0f, true, QRect(0, 0, kWidth, kHeight), QRect(QPoint(0, 0), kViewport), 40},
};

// The program with one document holding the picture, and a view of it of its own.
struct ViewFixture {
    CLumoraApp app;
    CLumoraDoc* document = nullptr;
    std::unique_ptr<CLumoraView> view;

    ViewFixture()
    {
        app.InitInstance({});
        document = app.OpenDocumentFile(QString());
        auto image = std::make_unique<LmImage>(kWidth, kHeight, 24);
        for (long y = 0; y < kHeight; y++) {
            BYTE* row = image->GetBits(static_cast<DWORD>(y));
            for (long x = 0; x < kWidth; x++)
                for (int c = 0; c < 3; c++) row[3 * x + c] = PatternByte(x, kHeight - 1 - y, c);
        }
        document->image = std::move(image);
        view = std::make_unique<CLumoraView>(*document, *app.MainFrame());
        // The whole view is the viewport and its two-pixel border.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(kViewport + QSize(4, 4));
        view->show();
        QCoreApplication::processEvents();
    }
};

// Made on first use, gone before the application object.
std::unique_ptr<ViewFixture> g_fixture;

ViewFixture& Fixture()
{
    if (!g_fixture) g_fixture = std::make_unique<ViewFixture>();
    return *g_fixture;
}

const QImage& QtPicture()
{
    static QImage picture;
    if (picture.isNull()) {
        picture = QImage(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; y++) {
            QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < kWidth; x++) row[x] = qRgb(PatternByte(x, y, 2), PatternByte(x, y, 1), PatternByte(x, y, 0));
        }
    }
    return picture;
}

void BM_ViewRepaint(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    ViewFixture& f = Fixture();
    f.document->zoomFactor = c.zoom;
    f.document->stretchMode = c.stretchSmooth;
    f.document->smoothMode = c.stretchSmooth;
    f.view->OnUpdate(HINT_IMAGE_CHANGED);
    QCoreApplication::processEvents();
    if (f.view->viewport()->size() != kViewport) {
        state.SkipWithError("the viewport is not 1920 x 1080");
        return;
    }
    QImage window(kViewport, QImage::Format_RGB32);
    for (auto _ : state) {
        f.view->viewport()->render(&window);
        benchmark::DoNotOptimize(window.bits());
    }
    state.SetLabel(c.name);
}

void BM_QPainterPeer(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    const QImage& picture = QtPicture();
    QImage window(kViewport, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&window);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, c.stretchSmooth);
        painter.drawImage(c.target, picture, c.source);
        painter.end();
        benchmark::DoNotOptimize(window.bits());
    }
    state.SetLabel(c.name);
}

// Wall time, and the CPU time of every thread of the process (the time a repaint takes on one core).
BENCHMARK(BM_ViewRepaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_QPainterPeer)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_fixture.reset();
    std::printf("\n%-16s %12s %12s %10s %14s %14s\n", "case", "view CPU ms", "goal ms", "goal met", "CPU / peer", "wall / peer");
    for (std::size_t i = 0; i < std::size(kCases); i++) {
        const Case& c = kCases[i];
        const std::string view = "BM_ViewRepaint/" + std::to_string(i);
        const std::string peer = "BM_QPainterPeer/" + std::to_string(i);
        const double viewCpuMs = reporter.CpuTime(view);
        if (viewCpuMs <= 0 || reporter.CpuTime(peer) <= 0 || reporter.RealTime(peer) <= 0) continue;
        std::printf("%-16s %12.2f %12.0f %10s %14.2f %14.2f\n", c.name, viewCpuMs, c.goalMs,
                    viewCpuMs < c.goalMs ? "yes" : "NO", viewCpuMs / reporter.CpuTime(peer),
                    reporter.RealTime(view) / reporter.RealTime(peer));
    }
    benchmark::Shutdown();
    return 0;
}
