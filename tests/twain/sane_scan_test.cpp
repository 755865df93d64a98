// End to end through SANE's test backend: the connection, our source manager and the backend
// give the backend's colour pattern, pixel for pixel what scanimage gives with the same options,
// in colour, grey and line-art; lumora-cli scan does the same; a device that fails to read gives
// no image. The backend is listed through a private SANE_CONFIG_DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "acquisition/twain_connection.h"
#include "acquisition/twain_window.h"
#include "lmimage.h"
#include "sane_fixture.h"

namespace {

namespace fs = std::filesystem;

// Keeps the image of the last delivery; its destructor disconnects, so each Scan leaves no manager
// open for the next test.
class PageConnection : public TwainConnection {
public:
    ~PageConnection() override { DisconnectManager(); }
    std::unique_ptr<LmImage> image;

protected:
    // A DIB that fails to convert leaves image null, so Scan returns null.
    void DeliverImage(HANDLE dib, const TW_IMAGEINFO&) override
    {
        image = std::make_unique<LmImage>();
        if (!image->CreateFromHANDLE(dib)) image.reset();
    }
};

// One scan mode, spelled for the connection, for scanimage and for the command line, with the bits
// per pixel each should give.
struct ModeCase {
    const char* name;
    TwainScanMode mode;
    const char* scanimageMode;  // scanimage's options for the same scan
    const char* cliMode;
    WORD bpp;
};

// Test names show the case, not its bytes.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class SaneScanTest : public testing::TestWithParam<ModeCase> {
protected:
    // Skips without scanimage, because every reference image comes from it; the folder is named
    // per process, and the configuration and manager paths point into it.
    void SetUp() override
    {
        if (!ScanimageInstalled()) GTEST_SKIP() << "scanimage not installed";
        m_folder = fs::temp_directory_path() / ("lumora_sane_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "config");
        UseTestBackend(m_folder, "sane");
        setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
        setenv("LUMORA_TWAIN_DSM", SANE_MANAGER, 1);
    }
    void TearDown() override
    {
        unsetenv("LUMORA_TWAIN_DSM");
        unsetenv("SANE_CONFIG_DIR");
        // m_folder is still empty when SetUp skipped, and then nothing is removed.
        if (!m_folder.empty()) fs::remove_all(m_folder);
    }

    // A scan through the connection with the settings dialog setting 100 dpi and mode.
    std::unique_ptr<LmImage> Scan(TwainScanMode mode)
    {
        // The settings callback captures nothing, so the mode reaches it through window.context.
        struct Asked {
            TwainScanMode mode;
        } asked{mode};
        TwainWindow window;
        window.context = &asked;
        window.editSettings = [](void* context, const TwainScanChoices* choices, TwainScanSettings* settings) {
            EXPECT_STREQ(choices->deviceName, "test:0");
            // 100 dpi is the resolution ScanimageReference always passes, so both pictures are
            // comparable.
            settings->resolution = 100;
            settings->mode = static_cast<Asked*>(context)->mode;
            return true;
        };
        PageConnection connection;
        // A manager that does not connect or an acquisition that does not start gives no image.
        if (!connection.ConnectManager(&window) || !connection.StartAcquisition()) return nullptr;
        // At most ten rounds of message handling, stopping once the source is disabled, so a stuck
        // source cannot hang the test.
        for (int i = 0; i < 10 && connection.SourceEnabled(); i++) connection.HandleWindowMessage(nullptr);
        // After its transfer the source must have been closed again.
        EXPECT_FALSE(connection.SourceOpen());
        return std::move(connection.image);
    }

    fs::path m_folder;
};

void ExpectSamePixels(LmImage& actual, LmImage& expected)
{
    std::string where;
    EXPECT_TRUE(SamePixels(actual, expected, where)) << where;
}

// Checks size, depth and resolution first, then compares every pixel with scanimage's picture of
// the same scan.
TEST_P(SaneScanTest, GivesWhatScanimageGives)
{
    const ModeCase& c = GetParam();
    const std::unique_ptr<LmImage> scanned = Scan(c.mode);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->GetWidth(), 314u);
    EXPECT_EQ(scanned->GetHeight(), 393u);
    EXPECT_EQ(scanned->GetBpp(), c.bpp);
    EXPECT_EQ(scanned->GetXDPI(), 100);
    const std::unique_ptr<LmImage> reference = ScanimageReference(m_folder, c.scanimageMode);
    ASSERT_TRUE(reference);
    ExpectSamePixels(*scanned, *reference);
}

// The command-line tool with the same options must save a file whose pixels match scanimage's.
TEST_P(SaneScanTest, LumoraCliScanSavesTheSamePicture)
{
    const ModeCase& c = GetParam();
    const fs::path out = m_folder / "scan.png";
    const std::string command = std::string(LUMORA_CLI) + " scan --device test:0 --resolution 100 --mode " +
                                c.cliMode + " '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    LmImage saved;
    ASSERT_TRUE(saved.Load(out.c_str(), 0));
    EXPECT_EQ(saved.GetBpp(), c.bpp);
    const std::unique_ptr<LmImage> reference = ScanimageReference(m_folder, c.scanimageMode);
    ASSERT_TRUE(reference);
    ExpectSamePixels(saved, *reference);
}

// Test names come from each case's name, for instance ".../grey", through the name generator.
INSTANTIATE_TEST_SUITE_P(Modes, SaneScanTest,
                         testing::Values(ModeCase{"colour", TwainScanMode::Color, "--mode Color", "color", 24},
                                         ModeCase{"grey", TwainScanMode::Gray, "--mode Gray", "gray", 8},
                                         ModeCase{"lineart", TwainScanMode::Lineart, "--mode Gray --depth 1",
                                                  "lineart", 1}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// Reuses SetUp and TearDown without the mode parameter.
class SaneFailureTest : public SaneScanTest {};

TEST_F(SaneFailureTest, AReadErrorGivesNoImageAndAClearMessage)
{
    // A second configuration folder whose backend fails every read replaces the working one in
    // SANE_CONFIG_DIR.
    UseTestBackend(m_folder, "sane-failing", true);
    EXPECT_FALSE(Scan(TwainScanMode::Color));
    // No --device here, so the tool picks the device itself.
    const std::string command = std::string(LUMORA_CLI) + " scan --resolution 100 '" + (m_folder / "x.png").string() +
                                "' 2> '" + (m_folder / "err.txt").string() + "'";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream err(m_folder / "err.txt");
    std::string line;
    std::getline(err, line);
    EXPECT_EQ(line, "scan: The scanner failed during the scan");
    // A failed scan must leave no output file.
    EXPECT_FALSE(fs::exists(m_folder / "x.png"));
}

TEST_F(SaneFailureTest, NoDeviceIsSaidPlainly)
{
    // An empty dll.conf lists no backend, so no device is found.
    UseTestBackend(m_folder, "sane-empty", false, true);
    const std::string command = std::string(LUMORA_CLI) + " scan '" + (m_folder / "x.png").string() + "' 2> '" +
                                (m_folder / "err.txt").string() + "'";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream err(m_folder / "err.txt");
    std::string line;
    std::getline(err, line);
    EXPECT_EQ(line, "scan: No scanner was found");
}

}  // namespace
