// The capture of a whole 1920 x 1080 screen into a new image, against the floor set by the X
// server: one bare GetImage of the same area, whose reply is dropped. Without DISPLAY the
// benchmark runs itself again under xvfb-run with a screen of that size.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/capture.h"
#include "acquisition/capture_x11.h"
#include "ratio_reporter.h"

namespace {

constexpr const char* kUnderXvfb = "LUMORA_CAPTURE_BENCH_UNDER_XVFB";

void BM_CaptureScreenToNewImage(benchmark::State& state)
{
    std::string error;
    const std::unique_ptr<lm::capture::WindowSource> source = lm::capture::OpenX11WindowSource(error);
    if (!source) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        LmImage image;
        if (lm::capture::CaptureWindowImage(*source, source->Desktop(), image, error) !=
            lm::capture::CaptureOutcome::Captured) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(image.GetBits());
    }
    state.counters["pixels"] = static_cast<double>(source->ScreenWidth() * source->ScreenHeight());
}
BENCHMARK(BM_CaptureScreenToNewImage)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ServerGetImage(benchmark::State& state)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        state.SkipWithError("no X display");
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    for (auto _ : state) {
        const auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(connection, cookie, nullptr);
        benchmark::DoNotOptimize(reply);
        std::free(reply);
    }
    xcb_disconnect(connection);
}
BENCHMARK(BM_ServerGetImage)->Unit(benchmark::kMillisecond)->Iterations(20);

// Runs this program again under xvfb-run with a 1920 x 1080 screen; returns only when that fails.
void RunUnderXvfb(int argc, char** argv)
{
    setenv(kUnderXvfb, "1", 1);
    std::vector<char*> command{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1920x1080x24 -noreset")};
    for (int i = 0; i < argc; i++) command.push_back(argv[i]);
    command.push_back(nullptr);
    execvp(command[0], command.data());
}

// xvfb-run may start the program before its server takes connections: wait for it a while.
// (The server runs with -noreset, so that this probe closing does not make it start over.)
bool WaitForDisplay()
{
    for (int attempt = 0; attempt < 100; attempt++) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool connected = !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        if (connected) return true;
        usleep(50000);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !std::getenv(kUnderXvfb)) {
        RunUnderXvfb(argc, argv);
        std::printf("capture_bench: no X display and no xvfb-run: nothing measured\n");
        return 0;
    }
    if (!WaitForDisplay()) {
        std::printf("capture_bench: the X display does not answer: nothing measured\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double capture = reporter.RealTime("BM_CaptureScreenToNewImage");
    const double server = reporter.RealTime("BM_ServerGetImage");
    const double pixels = reporter.Counter("BM_CaptureScreenToNewImage", "pixels");
    if (capture > 0 && server > 0) {
        std::printf("Screen of %.0f pixels to a new image: %.1f ms (goal: under 100 ms, %s); the X server's "
                    "GetImage alone %.1f ms; capture / GetImage %.2fx\n",
                    pixels, capture, capture < 100 ? "met" : "missed", server, capture / server);
    }
    return 0;
}
