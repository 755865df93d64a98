// Start-up of the desktop program: the time from the start of main to the first painted frame
// of a view showing the file named on the command line, and the peak memory at that moment;
// or, with --decode, the same file decoded alone by the library, the baseline the start-up is
// measured against. bench/app_startup.sh runs both in separate processes and prints the ratios.
// Output: one line "seconds peak_rss_bytes decoded_bytes".
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

#include "app/ui/app.h"
#include "app/ui/docface.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/view/view.h"
#include "lmimage.h"

namespace {

using Clock = std::chrono::steady_clock;

long PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

void Report(Clock::time_point start, long decodedBytes)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.4f %ld %ld\n", seconds, PeakResidentBytes(), decodedBytes);
}

// Ends the program once the first paint of a view's viewport has been handled.
class FirstFrame : public QObject {
public:
    FirstFrame(Clock::time_point start, long decodedBytes) : m_start(start), m_decodedBytes(decodedBytes) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Runs after the paint event returns: the frame is drawn.
            QTimer::singleShot(0, [this] {
                Report(m_start, m_decodedBytes);
                QApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Clock::time_point m_start;
    long m_decodedBytes;
    bool m_seen = false;
};

int Decode(const char* path, Clock::time_point start)
{
    LmImage image(path, LMIMAGE_FORMAT_JPG);
    if (!image.IsValid()) return 1;
    Report(start, image.GetSize());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const Clock::time_point start = Clock::now();
    if (argc == 3 && std::strcmp(argv[1], "--decode") == 0) return Decode(argv[2], start);
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_startup FILE.jpg | app_startup --decode FILE.jpg\n");
        return 2;
    }
    QApplication application(argc, argv);
    CLumoraApp app;
    if (!app.InitInstance({QString::fromLocal8Bit(argv[1])})) return 1;
    const auto views = app.MainFrame()->findChildren<CLumoraView*>();
    long decodedBytes = 0;
    for (auto* document : app.Documents()) decodedBytes = document->Document().image->GetSize();
    FirstFrame watcher(start, decodedBytes);
    for (CLumoraView* view : views) view->viewport()->installEventFilter(&watcher);
    return QApplication::exec();
}
