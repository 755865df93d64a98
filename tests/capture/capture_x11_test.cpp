// The capture through a real X server: a private Xvfb, with openbox as window manager (the
// stacking list it publishes) and without one (the root's children), a window of known colours
// shown by another process (capture_test_window), and lumora-cli capture. Skipped with a
// message where Xvfb (or openbox, for its part) is not installed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "acquisition/capture.h"
#include "acquisition/capture_x11.h"
#include "support/colours.h"

// The environment handed to spawned processes, so they inherit the DISPLAY that XServer sets.
extern char** environ;

namespace {

using namespace lm::capture;
using fixtures::Quad;
using fixtures::SameRgb;
using Clock = std::chrono::steady_clock;

constexpr long kScreenWidth = 640;
constexpr long kScreenHeight = 480;
// Expected colours of the helper window's areas: red is its default body colour, yellow the FFFF00
// given to one window.
const RGBQUAD kMagenta = Quad(255, 0, 255), kRed = Quad(0, 0, 255), kYellow = Quad(0, 255, 255),
              kBlue = Quad(255, 0, 0), kGreen = Quad(0, 255, 0);

// Looks only in these three folders, not along PATH, for an executable file.
bool Installed(const std::string& program)
{
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((folder + program).c_str(), X_OK) == 0) return true;
    return false;
}

// A process of the test, killed when the object goes; its standard output can be read by line.
class Child {
public:
    // The child's standard output becomes the pipe's write end; the parent keeps only the read end
    // and closes its own copy of the write end, so reading meets end of file once the child exits.
    // If the pipe or the spawn fails, m_pid stays -1 and Running is false.
    explicit Child(const std::vector<std::string>& command)
    {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // posix_spawnp searches PATH for the program named by the first argument.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
    }
    ~Child()
    {
        Stop();
        if (m_out >= 0) close(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Running() const { return m_pid > 0; }
    // SIGTERM then waitpid, which also reaps the child; resetting m_pid makes a second Stop, as
    // from the destructor, do nothing.
    void Stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // The next line of output, or empty when none comes within the timeout.
    std::string ReadLine(std::chrono::milliseconds timeout)
    {
        // Reads one byte at a time so nothing after the newline is taken from the pipe, waiting in
        // 50 ms polls until the deadline; end of file or a read error gives an empty string, and a
        // partial line is dropped.
        std::string line;
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            pollfd fd{m_out, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) continue;
            char c = 0;
            if (read(m_out, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// The condition is tested before every deadline check, so one already true returns at once;
// otherwise it is retried every 20 ms.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A private Xvfb on a free display number, DISPLAY pointing at it while it runs.
class XServer {
public:
    XServer()
    {
        // The starting number depends on the process id, so test processes running side by side
        // tend to pick different displays; the loop ends once a server is running.
        for (int number = 70 + getpid() % 200; number < 400 && !m_server; number++) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            // A lock file or a socket means another server holds that display.
            if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) continue;
            const std::string display = ":" + std::to_string(number);
            const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            // -nolisten tcp keeps the server on its local socket only; -noreset stops it resetting
            // whenever its last client disconnects between steps of a test.
            m_server = std::make_unique<Child>(
                std::vector<std::string>{"Xvfb", display, "-screen", "0", size, "-nolisten", "tcp", "-noreset"});
            // The socket appearing is the sign the server accepts connections; if it does not
            // appear within 5 seconds, resetting the pointer kills that Xvfb and the next number
            // is tried.
            if (!WaitFor([&] { return std::filesystem::exists(socket); })) {
                m_server.reset();
                continue;
            }
            // Read by every xcb_connect(nullptr, ...) in this file and by the spawned helper
            // windows and CLI.
            setenv("DISPLAY", display.c_str(), 1);
        }
    }
    // m_server is destroyed after this body, which stops Xvfb.
    ~XServer() { unsetenv("DISPLAY"); }
    bool Running() const { return m_server != nullptr; }

private:
    std::unique_ptr<Child> m_server;
};

struct ShownWindow {
    std::unique_ptr<Child> process;
    WindowId id = 0;
};

ShownWindow Show(const std::string& title, int x, int y, int width, int height, const std::string& extra = "")
{
    // CAPTURE_TEST_WINDOW is a macro naming the helper program.
    std::vector<std::string> command{CAPTURE_TEST_WINDOW, title, std::to_string(x), std::to_string(y),
                                     std::to_string(width), std::to_string(height)};
    if (!extra.empty()) command.push_back(extra);
    ShownWindow shown{std::make_unique<Child>(command)};
    // Waits up to 10 seconds for the helper's ready line; without it the id stays 0, which callers
    // check.
    const std::string line = shown.process->ReadLine(std::chrono::seconds(10));
    // The id is parsed from the decimal the helper prints with %u.
    if (line.starts_with("ready ")) shown.id = static_cast<WindowId>(std::stoul(line.substr(6)));
    return shown;
}

// The window's id among the windows that may be captured, 0 when it is not listed.
WindowId Listed(WindowSource& source, const std::string& title)
{
    // Filters the source's current top-level windows with the listing rules, so a returned id is
    // one that may be captured; the first title match wins.
    for (const CaptureWindow& window : CollectWindows(source.TopLevelWindows()))
        if (window.title == title) return window.id;
    return 0;
}

// The colour at (x, y) of a picture, counted from its top-left corner.
RGBQUAD At(LmImage& image, long x, long y)
{
    // Rows are stored bottom-up: in a 120-row picture, y 0 is row 119.
    return image.GetPixelColor(x, static_cast<long>(image.GetHeight()) - 1 - y);
}

// The frame a window manager draws around a window (_NET_FRAME_EXTENTS), zero without one.
struct Extents {
    std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

// Uses a connection of its own; only a 32-bit property of exactly four values, 16 bytes, is
// accepted, read as left, right, top, bottom. Anything else leaves all four at zero.
Extents FrameExtents(WindowId window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    Extents extents;
    if (atom) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (property && property->format == 32 && xcb_get_property_value_length(property) == 16) {
            const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property));
            extents = {values[0], values[1], values[2], values[3]};
        }
        std::free(property);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return extents;
}

class CaptureX11 : public testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body; Xvfb is only started when it is installed.
        if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: the X11 capture is not tested";
        m_server = std::make_unique<XServer>();
        ASSERT_TRUE(m_server->Running()) << "no private Xvfb could be started";
    }

    // A failure to open is reported with the source's error text.
    std::unique_ptr<WindowSource> Source()
    {
        std::string error;
        std::unique_ptr<WindowSource> source = OpenX11WindowSource(error);
        EXPECT_TRUE(source) << error;
        return source;
    }

    // Starts openbox and waits until it manages windows; false when it is not installed.
    bool StartWindowManager()
    {
        if (!Installed("openbox")) return false;
        m_manager = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"});
        // The probe stays until the test ends: a window id freed while the window manager still
        // handles the window could come back as the id of the next window.
        m_probe = Show("probe", 10, 10, 50, 50);
        // Reparenting of the probe shows that openbox has taken over window management, so windows
        // shown later are framed too.
        return m_probe.id && WaitFor([&] { return Reparented(m_probe.id); });
    }

    // Whether a window manager has put the window into a frame of its own.
    static bool Reparented(WindowId window)
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        // Without a window manager a top-level window's parent is the root; any other parent is a
        // frame.
        const bool framed = tree && tree->parent != root;
        std::free(tree);
        xcb_disconnect(connection);
        return framed;
    }

    // Members are destroyed in reverse order: the probe and openbox are stopped before Xvfb goes
    // and DISPLAY is unset.
    std::unique_ptr<XServer> m_server;
    std::unique_ptr<Child> m_manager;
    ShownWindow m_probe;
};

TEST_F(CaptureX11, AWindowOfAnotherProcessWithoutAWindowManager)
{
    // Without a window manager the helper's window is the only top-level one, so it is the first
    // choice after the desktop.
    ShownWindow shown = Show("Colours", 50, 60, 200, 120);
    ASSERT_NE(shown.id, 0u);
    auto source = Source();
    const std::vector<CaptureWindow> choices = CaptureChoices(*source);
    ASSERT_GE(choices.size(), 2u);
    EXPECT_EQ(choices[0].title, "Desktop");
    EXPECT_EQ(choices[1].id, shown.id);
    EXPECT_EQ(choices[1].title, "Colours");

    LmImage image;
    std::string error;
    ASSERT_EQ(CaptureWindowImage(*source, shown.id, image, error), CaptureOutcome::Captured) << error;
    ASSERT_EQ(image.GetWidth(), 200u);
    ASSERT_EQ(image.GetHeight(), 120u);
    // Checks the known layout for 200 x 120: columns 0-29 magenta, column 30 the first red, row 59
    // the last of the top half, row 60 the first of the bottom half, where column 30 is blue and
    // column 199 green.
    EXPECT_TRUE(SameRgb(At(image, 0, 0), kMagenta));
    EXPECT_TRUE(SameRgb(At(image, 29, 119), kMagenta));
    EXPECT_TRUE(SameRgb(At(image, 30, 0), kRed));
    EXPECT_TRUE(SameRgb(At(image, 199, 59), kRed));
    EXPECT_TRUE(SameRgb(At(image, 30, 60), kBlue));
    EXPECT_TRUE(SameRgb(At(image, 199, 119), kGreen));
}

TEST_F(CaptureX11, AWindowHangingOffTheLeftEdgeGivesItsVisiblePart)
{
    // The window spans x -30 to 129, leaving 130 of its 160 columns on the screen.
    ShownWindow shown = Show("Half out", -30, 100, 160, 80);
    ASSERT_NE(shown.id, 0u);
    auto source = Source();
    ASSERT_EQ(Listed(*source, "Half out"), shown.id);
    LmImage image;
    std::string error;
    ASSERT_EQ(CaptureWindowImage(*source, shown.id, image, error), CaptureOutcome::Captured) << error;
    ASSERT_EQ(image.GetWidth(), 130u);
    ASSERT_EQ(image.GetHeight(), 80u);
    // The 30 magenta columns are off the screen: the picture starts 30 pixels into the window.
    EXPECT_TRUE(SameRgb(At(image, 0, 0), kRed));
    // Column 0 of the picture is window column 30, left of the midpoint 80, hence blue at the
    // bottom; column 129 is window column 159, hence green.
    EXPECT_TRUE(SameRgb(At(image, 0, 79), kBlue));
    EXPECT_TRUE(SameRgb(At(image, 129, 79), kGreen));
}

TEST_F(CaptureX11, TheDesktopShowsEveryWindowInPlace)
{
    ShownWindow shown = Show("On the desktop", 300, 200, 100, 60);
    ASSERT_NE(shown.id, 0u);
    auto source = Source();
    LmImage image;
    std::string error;
    // The window sits in place on the whole screen: its stripe at (300, 200), red at its
    // top-right, green at its bottom-right (399, 259), and the pixel diagonally past that corner
    // not green.
    ASSERT_EQ(CaptureWindowImage(*source, source->Desktop(), image, error), CaptureOutcome::Captured) << error;
    ASSERT_EQ(image.GetWidth(), static_cast<DWORD>(kScreenWidth));
    ASSERT_EQ(image.GetHeight(), static_cast<DWORD>(kScreenHeight));
    EXPECT_TRUE(SameRgb(At(image, 300, 200), kMagenta));
    EXPECT_TRUE(SameRgb(At(image, 399, 200), kRed));
    EXPECT_TRUE(SameRgb(At(image, 399, 259), kGreen));
    EXPECT_FALSE(SameRgb(At(image, 400, 260), kGreen));
}

TEST_F(CaptureX11, AWindowClosedAfterTheListIsAClearFailure)
{
    ShownWindow shown = Show("Soon gone", 20, 20, 100, 60);
    ASSERT_NE(shown.id, 0u);
    auto source = Source();
    ASSERT_EQ(Listed(*source, "Soon gone"), shown.id);
    // Stopping the helper closes its connection, so the X server destroys its window; waiting
    // until it leaves the list keeps the capture from racing that.
    shown.process->Stop();
    ASSERT_TRUE(WaitFor([&] { return Listed(*source, "Soon gone") == 0; }));
    LmImage image;
    std::string error;
    EXPECT_EQ(CaptureWindowImage(*source, shown.id, image, error), CaptureOutcome::Failed);
    EXPECT_EQ(error, "The window to capture no longer exists");
    EXPECT_FALSE(image.IsValid());
}

TEST_F(CaptureX11, UnderAWindowManagerACoveredWindowIsRaisedForItsPicture)
{
    if (!StartWindowManager()) GTEST_SKIP() << "openbox is not installed (or did not start): not tested";
    // Lower's title has a multi-byte UTF-8 character and must be listed with its exact bytes.
    // Upper has the same place and size with a yellow body, so it covers Lower entirely.
    ShownWindow lower = Show("Lower \xE2\x9C\x93", 100, 100, 200, 120);
    ShownWindow upper = Show("Upper", 100, 100, 200, 120, "FFFF00");
    ShownWindow minimised = Show("Minimised", 400, 50, 100, 100, "--iconic");
    ASSERT_NE(lower.id, 0u);
    ASSERT_NE(upper.id, 0u);
    auto source = Source();
    // openbox applies stacking and minimising after the helpers report ready, so the wait lasts
    // until Upper is listed first, on top, and the iconic window has dropped out.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<CaptureWindow> listed = CollectWindows(source->TopLevelWindows());
        return listed.size() >= 2 && listed[0].id == upper.id && Listed(*source, "Minimised") == 0;
    })) << "the windows did not settle under the window manager";
    EXPECT_EQ(Listed(*source, "Lower \xE2\x9C\x93"), lower.id);

    // The picture holds the window with the frame the window manager draws around it.
    const Extents frame = FrameExtents(lower.id);
    EXPECT_GT(frame.top, 0u) << "openbox gives its windows a title bar";
    LmImage image;
    std::string error;
    ASSERT_EQ(CaptureWindowImage(*source, lower.id, image, error), CaptureOutcome::Captured) << error;
    // The picture covers the frame: the 200 x 120 client plus the extents on each side.
    ASSERT_EQ(image.GetWidth(), 200u + frame.left + frame.right);
    ASSERT_EQ(image.GetHeight(), 120u + frame.top + frame.bottom);
    // Client column 100, row 10 lies under Upper's yellow; reading Lower's red there shows Lower
    // was raised.
    EXPECT_TRUE(SameRgb(At(image, frame.left + 100, frame.top + 10), kRed))
        << "the covered window was not raised for its picture";
    EXPECT_TRUE(SameRgb(At(image, frame.left + 10, frame.top + 10), kMagenta));
    EXPECT_TRUE(SameRgb(At(image, frame.left + 199, frame.top + 119), kGreen));
    // The window that was on top is on top again.
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<CaptureWindow> listed = CollectWindows(source->TopLevelWindows());
        return !listed.empty() && listed[0].id == upper.id;
    }));
}

#ifdef LUMORA_CLI
// lumora-cli capture, its exit status and what it wrote.
struct CliRun {
    int status = -1;
    std::string errors;
};

// Runs through the shell: the environment prefix (such as env -u ...), then the CLI, with standard
// error redirected to a temporary file read back afterwards. A status not from a normal exit is
// -1; at most 1024 bytes of errors are kept.
CliRun RunCli(const std::string& arguments, const std::string& environment = "")
{
    const std::string errorsFile = testing::TempDir() + "capture_cli_errors.txt";
    const std::string command = environment + " " LUMORA_CLI " " + arguments + " 2>" + errorsFile;
    CliRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    FILE* f = std::fopen(errorsFile.c_str(), "rb");
    if (f) {
        char buffer[1024];
        const std::size_t length = std::fread(buffer, 1, sizeof buffer, f);
        run.errors.assign(buffer, length);
        std::fclose(f);
    }
    return run;
}

TEST_F(CaptureX11, LumoraCliCapturesAWindowOrTheDesktopIntoAFile)
{
    ShownWindow shown = Show("Cli window", 40, 30, 120, 90);
    ASSERT_NE(shown.id, 0u);
    const std::string windowFile = testing::TempDir() + "capture_window.bmp";
    // --window picks the window by its title.
    const CliRun window = RunCli("capture --window 'Cli window' " + windowFile);
    ASSERT_EQ(window.status, 0) << window.errors;
    LmImage image;
    ASSERT_TRUE(image.Load(windowFile.c_str()));
    EXPECT_EQ(image.GetWidth(), 120u);
    EXPECT_EQ(image.GetHeight(), 90u);
    EXPECT_TRUE(SameRgb(At(image, 119, 89), kGreen));

    const std::string desktopFile = testing::TempDir() + "capture_desktop.png";
    // With no --window the desktop is captured after the delay; (40 + 119, 30 + 89) is the
    // window's bottom-right pixel, green there.
    ASSERT_EQ(RunCli("capture --delay 0.1 " + desktopFile).status, 0);
    ASSERT_TRUE(image.Load(desktopFile.c_str()));
    EXPECT_EQ(image.GetWidth(), static_cast<DWORD>(kScreenWidth));
    EXPECT_TRUE(SameRgb(At(image, 40 + 119, 30 + 89), kGreen));

    const CliRun missing = RunCli("capture --window 'No such window' " + windowFile);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("no window titled"), std::string::npos) << missing.errors;
}

// A plain TEST with no fixture, so no X server is started.
TEST(CaptureWithoutX11, SaysThatCaptureNeedsAnX11Session)
{
    const std::string out = testing::TempDir() + "capture_nothing.bmp";
    // Removed first so the existence check reflects only this run.
    std::remove(out.c_str());
    // DISPLAY and WAYLAND_DISPLAY are unset for the CLI only.
    const CliRun run = RunCli("capture --desktop " + out, "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("Capture needs an X11 session"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
    // --desktop together with --window exits with 2, distinct from the capture failure's 1.
    EXPECT_EQ(RunCli("capture --desktop --window X " + out).status, 2);
}

#endif  // LUMORA_CLI

}  // namespace
