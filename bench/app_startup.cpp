// Start-up of the desktop program as a user sees it, timed from the launch of the process: the
// main window mapped (its first exposure on the screen) and the first painted frame of the view
// of the file named on the command line, with the peak memory at that moment.
// bench/app_startup.sh runs it and app_startup_decode (the same file decoded alone by the
// library) in the same run and prints the ratios.
// Output: one line "mapped_seconds first_frame_seconds peak_rss_bytes decoded_bytes
// decode_seconds", the last the time the decode took inside the program (beside the building of
// the window, on a thread of its own).
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <sys/resource.h>

#include "app/core/document.h"
#include "app/ui/app.h"
#include "app/ui/frame/mainframe.h"
#include "app/ui/view/view.h"
#include "app_startup_clock.h"

namespace {

using startup_bench::SecondsSinceLaunch;

long PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// Watches every event of the program for the two moments, then ends it.
class StartupWatch : public QObject {
public:
    explicit StartupWatch(CLumoraApp& app) : m_app(app) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_mapped < 0 && IsExposedMainWindow(watched))
            m_mapped = SecondsSinceLaunch();
        if (event->type() == QEvent::Paint && !m_painting) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (auto* view = widget ? qobject_cast<CLumoraView*>(widget->parentWidget()) : nullptr) {
                m_painting = true;
                // Runs after the paint event returns and the window's backing store is flushed
                // to the screen: the frame is there.
                QTimer::singleShot(0, [this, view] { Report(view->GetDocument()); });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool IsExposedMainWindow(QObject* watched) const
    {
        auto* window = qobject_cast<QWindow*>(watched);
        return window && m_app.MainFrame() && window == m_app.MainFrame()->windowHandle() && window->isExposed();
    }

    void Report(const CLumoraDoc& document)
    {
        const double painted = SecondsSinceLaunch();
        const long decodedBytes = document.image ? document.image->GetSize() : 0;
        std::printf("%.4f %.4f %ld %ld %.4f\n", m_mapped, painted, PeakResidentBytes(), decodedBytes,
                    document.elapsedSeconds);
        QApplication::exit(decodedBytes > 0 ? 0 : 1);
    }

    CLumoraApp& m_app;
    double m_mapped = -1;
    bool m_painting = false;
};

}  // namespace

int main(int argc, char** argv)
{
    SecondsSinceLaunch();  // starts the clock when no launch time was given
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_startup FILE\n");
        return 2;
    }
    // As the program starts: the decode first, then the window system.
    const QStringList files = {QString::fromLocal8Bit(argv[1])};
    ImagePreloader decodes = CLumoraApp::StartDecoding(files);
    QApplication application(argc, argv);
    QApplication::setApplicationName("Lumora");
    QApplication::setOrganizationName("Lumora");
    CLumoraApp app;
    StartupWatch watch(app);
    application.installEventFilter(&watch);
    if (!app.InitInstance(files, std::move(decodes))) return 1;
    return QApplication::exec();
}
