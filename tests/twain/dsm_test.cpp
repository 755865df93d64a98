// Our source manager: scan lines to packed DIBs (every depth, row order, palettes, refused
// frames), and the manager behind the real connection with scripted devices: a page delivered
// with the dialog's settings, cancelling, a device that goes away mid-scan, zero and absurd
// sizes, a height known only at the end, the source list and the remembered default.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/dsm_dib.h"
#include "acquisition/twain_connection.h"
#include "acquisition/twain_window.h"
#include "fake_scan_backend.h"
#include "lmimage.h"

namespace {

// ---- Lines to DIB -------------------------------------------------------------------------------

struct DibCase {
    // The case's label, printed by PrintTo and used as the test name.
    const char* name;
    // The fourth value is the bytes of one line, which may exceed what the pixels need:
    // colour8PaddedLines gives 4 bytes a line for one 3-byte pixel.
    ScanFrame frame;
    // Holds every line of the frame, each one line length long, with the first scanned line first.
    std::vector<std::uint8_t> lines;  // top-down
    // The depth the DIB is expected to have: 16-bit sources come out at 24 or 8 bits, keeping the
    // high byte, so grey16's first sample 0x1234 becomes 0x12.
    WORD bpp;
    // The colours of the top-left and bottom-right pixels.
    RGBQUAD topLeft, bottomRight;
};

// Test names show the case, not its bytes.
void PrintTo(const DibCase& c, std::ostream* out) { *out << c.name; }

// Returns null both when MakeScanDib refuses the frame and when LmImage cannot read the DIB, so a
// single ASSERT_TRUE covers both failures.
std::unique_ptr<LmImage> ImageOf(const DibCase& c, int dpi = 300)
{
    TW_HANDLE dib = MakeScanDib(c.frame, c.lines.data(), c.frame.lines, dpi);
    if (!dib) return nullptr;
    LmByteBlock block{TwainLock(dib), TwainSize(dib)};
    auto image = std::make_unique<LmImage>();
    const bool made = image->CreateFromHANDLE(&block);
    // The handle is freed once CreateFromHANDLE has returned, whether or not it succeeded.
    TwainFree(dib);
    return made ? std::move(image) : nullptr;
}

// Ignores rgbReserved, which the expected colours leave at zero.
bool SameColour(RGBQUAD a, RGBQUAD b) { return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue; }

class ScanDibTest : public testing::TestWithParam<DibCase> {};

// RGBQUAD braces run blue, green, red: in colour8, {30, 20, 10, 0} is red 10, green 20, blue 30,
// the first three bytes of the first line.
TEST_P(ScanDibTest, KeepsPixelsAndTurnsTheRowsBottomUp)
{
    const DibCase& c = GetParam();
    const std::unique_ptr<LmImage> image = ImageOf(c);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetBpp(), c.bpp);
    EXPECT_EQ(image->GetWidth(), static_cast<DWORD>(c.frame.pixelsPerLine));
    EXPECT_EQ(image->GetHeight(), static_cast<DWORD>(c.frame.lines));
    const long right = static_cast<long>(c.frame.pixelsPerLine) - 1;
    // DIB rows are stored bottom-up, so the scan's first line is image row lines - 1 and its last
    // line is row 0.
    const long top = static_cast<long>(c.frame.lines) - 1;
    EXPECT_TRUE(SameColour(image->GetPixelColor(0, top), c.topLeft));
    EXPECT_TRUE(SameColour(image->GetPixelColor(right, 0), c.bottomRight));
    // 300 is the default dpi of ImageOf.
    EXPECT_EQ(image->GetXDPI(), 300);
}

// Lines: colour pixels are red, green, blue; 16-bit samples little-endian (this machine's order).
INSTANTIATE_TEST_SUITE_P(
    Depths, ScanDibTest,
    testing::Values(
        DibCase{"colour8", {true, 8, 2, 6, 2}, {10, 20, 30, 0, 0, 0, 0, 0, 0, 40, 50, 60}, 24, {30, 20, 10, 0}, {60, 50, 40, 0}},
        DibCase{"colour8PaddedLines", {true, 8, 1, 4, 2}, {1, 2, 3, 99, 4, 5, 6, 99}, 24, {3, 2, 1, 0}, {6, 5, 4, 0}},
        DibCase{"colour16",
                {true, 16, 1, 6, 2},
                {0, 10, 0, 20, 0, 30, 0xFF, 40, 0xFF, 50, 0xFF, 60},
                24,
                {30, 20, 10, 0},
                {60, 50, 40, 0}},
        DibCase{"grey8", {false, 8, 3, 3, 2}, {7, 0, 0, 0, 0, 200}, 8, {7, 7, 7, 0}, {200, 200, 200, 0}},
        DibCase{"grey16", {false, 16, 1, 2, 2}, {0x34, 0x12, 0x78, 0xAB}, 8, {0x12, 0x12, 0x12, 0}, {0xAB, 0xAB, 0xAB, 0}},
        // Line-art: a set bit is black. Nine pixels need two bytes a line.
        DibCase{"lineart", {false, 1, 9, 2, 2}, {0x80, 0x00, 0x00, 0x80}, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
        DibCase{"lineartWhite", {false, 1, 9, 2, 2}, {0x00, 0x00, 0xFF, 0x00}, 1, {255, 255, 255, 0}, {255, 255, 255, 0}}),
    [](const testing::TestParamInfo<DibCase>& info) { return std::string(info.param.name); });

TEST(ScanDib, RefusesFramesThatCannotBecomeAnImage)
{
    struct Case {
        const char* why;
        ScanFrame frame;
    };
    // Each frame here must fail ScanFrameUsable, and MakeScanDib must give null for it.
    const Case refused[] = {
        {"no pixels", {true, 8, 0, 0, 10}},
        {"no lines", {true, 8, 10, 30, 0}},
        {"negative lines below -1", {true, 8, 10, 30, -2}},
        {"lines shorter than their pixels", {true, 8, 10, 29, 10}},
        {"a depth of 4", {false, 4, 10, 5, 10}},
        {"colour line-art", {true, 1, 8, 3, 10}},
        {"absurd width", {true, 8, 1LL << 40, 3LL << 40, 1}},
        {"absurd size", {true, 8, 100000, 300000, 100000}},
        {"absurd line length", {false, 8, 10, 1LL << 40, 1}},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(ScanFrameUsable(c.frame)) << c.why;
        const std::uint8_t byte = 0;
        // Only one byte and one line are passed, so the refusal has to come from the frame alone,
        // before any line is read.
        EXPECT_EQ(MakeScanDib(c.frame, &byte, 1, 100), nullptr) << c.why;
    }
    // A line count of -1 is accepted while -2 is refused, so only -1 stands for an unknown height.
    EXPECT_TRUE(ScanFrameUsable(ScanFrame{true, 8, 10, 30, -1})) << "a height known at the end";
    // 4961 one-bit pixels need 4961 / 8 = 620.125 bytes, rounded up to 621, the exact line length,
    // so a line with no spare byte is accepted.
    EXPECT_TRUE(ScanFrameUsable(ScanFrame{false, 1, 4961, 621, 7016})) << "600 dpi A4 line-art";
}

// ---- The manager behind the connection -------------------------------------------------------

class ScanningConnection : public TwainConnection {
public:
    // Disconnects when each connection goes, including the second one opened in the source list
    // test.
    ~ScanningConnection() override { DisconnectManager(); }
    // Holds the delivered pages in the order they arrived.
    std::vector<std::unique_ptr<LmImage>> images;

protected:
    // ASSERT_TRUE returns from this method when the DIB cannot be read, so a failed page is never
    // stored.
    void DeliverImage(HANDLE dib, const TW_IMAGEINFO&) override
    {
        auto image = std::make_unique<LmImage>();
        ASSERT_TRUE(image->CreateFromHANDLE(dib));
        images.push_back(std::move(image));
    }
};

// The dialog callbacks reach this state through window.context and record into it what the manager
// asked for.
struct Dialogs {
    bool scan = true;                // the settings dialog's answer
    TwainScanSettings asked{};       // what it set
    int settingsShown = 0;
    // An index into the listed sources; -1 cancels the list.
    int chosen = 0;                  // the source list's answer
    std::vector<std::string> listed;
    // The progress callback continues while the percent is below this value, so 101 lets every
    // report up to 100 through.
    int stopAt = 101;                // progress at which the user stops the scan
    std::vector<int> progress;
};

class ManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each process and test gets its own folder, so a default source remembered by one test
        // cannot reach another.
        m_config = std::filesystem::temp_directory_path() /
                   ("lumora_dsm_test_" + std::to_string(::getpid()) + "_" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_config);
        // Configuration written under XDG_CONFIG_HOME during the test lands in this folder, which
        // TearDown removes.
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        setenv("LUMORA_TWAIN_DSM", FAKE_SCAN_MANAGER, 1);
        // The same library is loaded here to reach its script. Loading a library that is already
        // loaded gives the same copy, so the connection and the test see one script.
        m_module = dlopen(FAKE_SCAN_MANAGER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_module, nullptr) << dlerror();
        // Reset to defaults because state in the library can outlive a test while the library
        // stays loaded.
        script = reinterpret_cast<FakeScanScript* (*)()>(dlsym(m_module, "FakeScanScriptOf"))();
        *script = FakeScanScript{};
        window.context = &dialogs;
        window.chooseSource = [](void* context, const char* const* names, int count, int) {
            auto* d = static_cast<Dialogs*>(context);
            d->listed.assign(names, names + count);
            // Returns the answer set by the test, and -1 when cancelling.
            return d->chosen;
        };
        window.editSettings = [](void* context, const TwainScanChoices*, TwainScanSettings* settings) {
            auto* d = static_cast<Dialogs*>(context);
            d->settingsShown++;
            *settings = d->asked;
            // A false answer cancels the scan before it starts.
            return d->scan;
        };
        window.progress = [](void* context, int percent) {
            auto* d = static_cast<Dialogs*>(context);
            d->progress.push_back(percent);
            // Once the percent reaches stopAt the callback answers false, so a stopAt of 40 stops
            // the scan at the first report of 40 or more.
            return percent < d->stopAt;
        };
        // The settings the dialog hands back, checked later through script->applied: 150 dpi,
        // grey, and 30 as the right edge.
        dialogs.asked = TwainScanSettings{150, TwainScanMode::Gray, 1, 2, 30, 40};
    }
    void TearDown() override
    {
        // Disconnects before dlclose, so the connection no longer calls into the library by the
        // time it is unloaded.
        connection.DisconnectManager();
        dlclose(m_module);
        unsetenv("LUMORA_TWAIN_DSM");
        std::filesystem::remove_all(m_config);
    }

    // Acquires as the program's Acquire command does and feeds events until the source closes.
    void Acquire()
    {
        ASSERT_TRUE(connection.ConnectManager(&window));
        // If StartAcquisition fails there is nothing to pump; the no-image cases still check the
        // condition code and the counts afterwards.
        if (!connection.StartAcquisition()) return;
        // Capped at ten messages, so a source that never closes fails the check below instead of
        // hanging the test.
        for (int i = 0; i < 10 && connection.SourceEnabled(); i++) connection.HandleWindowMessage(nullptr);
        EXPECT_FALSE(connection.SourceOpen()) << "the source asks to be closed at the end";
    }

    FakeScanScript* script = nullptr;
    Dialogs dialogs;
    TwainWindow window;
    ScanningConnection connection;

private:
    std::filesystem::path m_config;
    void* m_module = nullptr;
};

TEST_F(ManagerTest, DeliversOnePageWithTheDialogsSettings)
{
    Acquire();
    ASSERT_EQ(connection.images.size(), 1u);
    EXPECT_EQ(dialogs.settingsShown, 1);
    EXPECT_EQ(script->applied.resolution, 150);
    EXPECT_EQ(script->applied.mode, TwainScanMode::Gray);
    EXPECT_EQ(script->applied.right, 30);
    LmImage& image = *connection.images[0];
    EXPECT_EQ(image.GetWidth(), 4u);
    EXPECT_EQ(image.GetHeight(), 3u);
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetXDPI(), 150);
    // The top-left pixel is the scan's first three bytes (red, green, blue).
    const RGBQUAD first = image.GetPixelColor(0, 2);
    // The fake's default frame is 4 pixels by 3 lines of colour at 12 bytes a line, so the image
    // is 24-bit even though grey was asked for.
    EXPECT_EQ(first.rgbRed, FakeScanByte(0));
    EXPECT_EQ(first.rgbGreen, FakeScanByte(1));
    EXPECT_EQ(first.rgbBlue, FakeScanByte(2));
    // The bottom-right pixel ends the 36-byte scan (3 lines of 12), so its blue is byte 35.
    const RGBQUAD last = image.GetPixelColor(3, 0);
    EXPECT_EQ(last.rgbBlue, FakeScanByte(35));
    EXPECT_EQ(dialogs.progress.back(), 100);
}

// Bad input and cancelling: no image, the source closed, no hang.
struct NoImageCase {
    const char* name;
    void (*arrange)(FakeScanScript&, Dialogs&);
    // TWCC_SUCCESS here means no condition code is checked.
    TW_UINT16 condition;
};

// Test names show the case, not its bytes.
void PrintTo(const NoImageCase& c, std::ostream* out) { *out << c.name; }

// Gives each case a fresh fake and fresh dialogs through ManagerTest's SetUp.
class ManagerNoImageTest : public ManagerTest, public testing::WithParamInterface<NoImageCase> {};

TEST_P(ManagerNoImageTest, EndsWithoutAnImage)
{
    // Arranges the script or the dialogs before the connection is made.
    GetParam().arrange(*script, dialogs);
    Acquire();
    EXPECT_TRUE(connection.images.empty());
    if (GetParam().condition != TWCC_SUCCESS) {
        EXPECT_EQ(connection.ConditionCode(), GetParam().condition);
    }
    // Each scan the fake began must have been cancelled, even when the device failed.
    EXPECT_EQ(script->scans, script->cancels) << "every scan started is stopped";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManagerNoImageTest,
    testing::Values(
        NoImageCase{"CancelledInTheSettingsDialog", [](FakeScanScript&, Dialogs& d) { d.scan = false; }, TWCC_SUCCESS},
        NoImageCase{"StoppedDuringTheScan", [](FakeScanScript&, Dialogs& d) { d.stopAt = 40; }, TWCC_SUCCESS},
        NoImageCase{"DeviceGoneMidScan", [](FakeScanScript& s, Dialogs&) { s.failAfter = 20; }, TWCC_OPERATIONERROR},
        NoImageCase{"DeviceGoneBeforeTheFirstLine", [](FakeScanScript& s, Dialogs&) { s.failAfter = 0; },
                    TWCC_OPERATIONERROR},
        NoImageCase{"StartFails", [](FakeScanScript& s, Dialogs&) { s.startFails = true; }, TWCC_OPERATIONERROR},
        NoImageCase{"ZeroWidth", [](FakeScanScript& s, Dialogs&) { s.frame = ScanFrame{true, 8, 0, 0, 3}; },
                    TWCC_BADVALUE},
        NoImageCase{"ZeroHeight", [](FakeScanScript& s, Dialogs&) { s.frame = ScanFrame{true, 8, 4, 12, 0}; },
                    TWCC_BADVALUE},
        NoImageCase{"AbsurdSize",
                    [](FakeScanScript& s, Dialogs&) { s.frame = ScanFrame{true, 8, 1000000, 3000000, 1000000}; },
                    TWCC_BADVALUE},
        NoImageCase{"LinesShorterThanTheirPixels", [](FakeScanScript& s, Dialogs&) { s.frame = ScanFrame{true, 8, 4, 2, 3}; },
                    TWCC_BADVALUE},
        NoImageCase{"NoDevice", [](FakeScanScript& s, Dialogs&) { s.devices = 0; }, TWCC_NODS}),
    [](const testing::TestParamInfo<NoImageCase>& info) { return std::string(info.param.name); });

TEST_F(ManagerTest, KeepsTheCompleteLinesOfAScanThatEndsEarly)
{
    // The default frame has 12 bytes a line, so 19 bytes is one whole line and 7 bytes of the
    // next; only the whole line is kept.
    script->endAfter = 12 + 7;  // one line and a part of the next
    Acquire();
    ASSERT_EQ(connection.images.size(), 1u);
    EXPECT_EQ(connection.images[0]->GetHeight(), 1u);
}

TEST_F(ManagerTest, ReadsAHeightKnownOnlyAtTheEnd)
{
    script->frame = ScanFrame{false, 8, 5, 5, -1};
    // 35 bytes at 5 bytes a line make 7 lines, the height the image must report.
    script->endAfter = 5 * 7;
    Acquire();
    ASSERT_EQ(connection.images.size(), 1u);
    EXPECT_EQ(connection.images[0]->GetHeight(), 7u);
    EXPECT_EQ(connection.images[0]->GetBpp(), 8);
}

TEST_F(ManagerTest, TheSourceListRemembersTheChoiceAsTheDefault)
{
    script->devices = 3;
    ASSERT_TRUE(connection.ConnectManager(&window));
    // Index 2 picks the third of the three fake devices.
    dialogs.chosen = 2;
    ASSERT_TRUE(connection.ChooseSource());
    EXPECT_EQ(dialogs.listed, (std::vector<std::string>{"fake:0 (Lumora scripted)", "fake:1 (Lumora scripted)",
                                                         "fake:2 (Lumora scripted)"}));
    EXPECT_STREQ(connection.SourceIdentity().ProductName, "fake:2");
    // Cancelling the list returns true with TWRC_CANCEL and keeps the source chosen before.
    dialogs.chosen = -1;  // cancelled: the choice stays
    EXPECT_TRUE(connection.ChooseSource());
    EXPECT_EQ(connection.ReturnCode(), TWRC_CANCEL);
    EXPECT_STREQ(connection.SourceIdentity().ProductName, "fake:2");

    // A new session opens the remembered source by default.
    connection.DisconnectManager();
    // A new connection on the same configuration folder opens the default that the first
    // connection saved.
    ScanningConnection next;
    ASSERT_TRUE(next.ConnectManager(&window));
    ASSERT_TRUE(next.OpenDataSource());
    EXPECT_STREQ(next.SourceIdentity().ProductName, "fake:2");
}

TEST_F(ManagerTest, WithoutDialogsTheCapabilitiesSetTheScan)
{
    // With no settings dialog, the scan takes the values set through SetCapability below.
    window.editSettings = nullptr;
    ASSERT_TRUE(connection.ConnectManager(&window));
    ASSERT_TRUE(connection.OpenDataSource());
    const TW_FIX32 dpi = TwainFix32(300);
    TW_UINT32 item = 0;
    // A TW_FIX32 is copied byte for byte into the single 32-bit item that SetCapability takes.
    std::memcpy(&item, &dpi, sizeof(dpi));
    EXPECT_TRUE(connection.SetCapability(ICAP_XRESOLUTION, TWTY_FIX32, item));
    EXPECT_TRUE(connection.SetCapability(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW));
    const TW_FIX32 tooFine = TwainFix32(5000);
    std::memcpy(&item, &tooFine, sizeof(tooFine));
    // A resolution of 5000 is refused with TWCC_BADVALUE, and the 300 set before stays, as checked
    // below.
    EXPECT_FALSE(connection.SetCapability(ICAP_XRESOLUTION, TWTY_FIX32, item));
    EXPECT_EQ(connection.ConditionCode(), TWCC_BADVALUE);
    ASSERT_TRUE(connection.StartAcquisition(1));
    for (int i = 0; i < 10 && connection.SourceEnabled(); i++) connection.HandleWindowMessage(nullptr);
    EXPECT_EQ(script->applied.resolution, 300);
    // TWPT_BW arrives at the fake as line-art mode.
    EXPECT_EQ(script->applied.mode, TwainScanMode::Lineart);
    EXPECT_EQ(connection.images.size(), 1u);
}

}  // namespace
