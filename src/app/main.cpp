// lumora: the desktop program. Files named on the command line open as documents;
// "lumora --list-commands [FILES]" prints the command table instead and exits.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/ui/app.h"
#include "app/ui/commandlist.h"

namespace {

// Qt aborts without a display; say what to do instead.
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

QStringList CommandLineFiles(int argc, char** argv, int first)
{
    QStringList files;
    for (int i = first; i < argc; i++) files << QString::fromLocal8Bit(argv[i]);
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    // The listing needs no screen: the program starts off-screen, opens the files and reports.
    const bool listCommands = argc > 1 && std::strcmp(argv[1], "--list-commands") == 0;
    if (listCommands) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "lumora: no display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Start it from a desktop session, or under a virtual X server:\n"
                     "  xvfb-run -a lumora [FILE...]\n"
                     "For work without a window use lumora-cli (lumora-cli --help).\n");
        return 1;
    }
    try {
        const int firstFile = listCommands ? 2 : 1;
        // The files decode while the window system starts.
        ImagePreloader decodes = CLumoraApp::StartDecoding(CommandLineFiles(argc, argv, firstFile));
        QApplication application(argc, argv);
        QApplication::setApplicationName("Lumora");
        QApplication::setOrganizationName("Lumora");
        CLumoraApp app;
        app.consoleMessages = listCommands;
        if (!app.InitInstance(QApplication::arguments().mid(firstFile), std::move(decodes))) return 1;
        if (listCommands) {
            PrintCommandList(app, stdout);
            return 0;
        }
        return QApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumora: unexpected failure: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "lumora: unexpected failure\n");
    }
    return 1;
}
