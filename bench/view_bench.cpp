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
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/view/view.h"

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

// Per-repaint times of a benchmark's last run, for the ratios printed at the end.
struct Times {
    double wallMs = 0;
    double cpuMs = 0;
};
std::map<std::string, Times> g_times;

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs body once per iteration and keeps the average wall and CPU time under key.
template <typename Body>
void Timed(benchmark::State& state, const std::string& key, Body body)
{
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuMs();
    for (auto _ : state) body();
    const double n = static_cast<double>(state.iterations());
    g_times[key] = Times{std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count() / n,
                         (ProcessCpuMs() - cpu) / n};
}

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
    Timed(state, std::string("view ") + c.name, [&] {
        f.view->viewport()->render(&window);
        benchmark::DoNotOptimize(window.bits());
    });
    state.SetLabel(c.name);
}

void BM_QPainterPeer(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    const QImage& picture = QtPicture();
    QImage window(kViewport, QImage::Format_RGB32);
    Timed(state, std::string("peer ") + c.name, [&] {
        QPainter painter(&window);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, c.stretchSmooth);
        painter.drawImage(c.target, picture, c.source);
        painter.end();
        benchmark::DoNotOptimize(window.bits());
    });
    state.SetLabel(c.name);
}

BENCHMARK(BM_ViewRepaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QPainterPeer)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_fixture.reset();
    std::printf("\n%-16s %12s %12s %10s %14s %14s\n", "case", "view CPU ms", "goal ms", "goal met", "CPU / peer", "wall / peer");
    for (const Case& c : kCases) {
        const Times view = g_times[std::string("view ") + c.name];
        const Times peer = g_times[std::string("peer ") + c.name];
        if (view.cpuMs <= 0 || peer.cpuMs <= 0 || peer.wallMs <= 0) continue;
        std::printf("%-16s %12.2f %12.0f %10s %14.2f %14.2f\n", c.name, view.cpuMs, c.goalMs,
                    view.cpuMs < c.goalMs ? "yes" : "NO", view.cpuMs / peer.cpuMs, view.wallMs / peer.wallMs);
    }
    benchmark::Shutdown();
    return 0;
}
