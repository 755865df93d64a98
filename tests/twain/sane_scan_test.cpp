// End to end through SANE's test backend: the connection, our source manager and the backend
// give the backend's colour pattern, pixel for pixel what scanimage gives with the same options,
// in colour, grey and line-art; lumora-cli scan does the same; a device that fails to read gives
// no image. The backend is listed through a private SANE_CONFIG_DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "acquisition/twain_connection.h"
#include "acquisition/twain_window.h"
#include "lmimage.h"

namespace {

namespace fs = std::filesystem;

class PageConnection : public TwainConnection {
public:
    ~PageConnection() override { DisconnectManager(); }
    std::unique_ptr<LmImage> image;

protected:
    void DeliverImage(HANDLE dib, const TW_IMAGEINFO&) override
    {
        image = std::make_unique<LmImage>();
        if (!image->CreateFromHANDLE(dib)) image.reset();
    }
};

struct ModeCase {
    const char* name;
    TwainScanMode mode;
    const char* scanimageMode;  // scanimage's options for the same scan
    const char* cliMode;
    WORD bpp;
};

class SaneScanTest : public testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override
    {
        if (std::system("command -v scanimage > /dev/null 2>&1") != 0) GTEST_SKIP() << "scanimage not installed";
        m_folder = fs::temp_directory_path() / ("lumora_sane_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "config");
        WriteConfig(false);
        setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
        setenv("LUMORA_TWAIN_DSM", SANE_MANAGER, 1);
    }
    void TearDown() override
    {
        unsetenv("LUMORA_TWAIN_DSM");
        unsetenv("SANE_CONFIG_DIR");
        if (!m_folder.empty()) fs::remove_all(m_folder);
    }

    // The test backend alone, drawing its colour pattern; failing = every read fails.
    void WriteConfig(bool failing)
    {
        const fs::path sane = m_folder / (failing ? "sane-failing" : "sane");
        fs::create_directories(sane);
        std::ofstream(sane / "dll.conf") << "test\n";
        std::ofstream(sane / "test.conf") << "number_of_devices 2\ntest-picture \"Color pattern\"\n"
                                          << (failing ? "read-status-code \"SANE_STATUS_IO_ERROR\"\n" : "");
        setenv("SANE_CONFIG_DIR", sane.c_str(), 1);
    }

    // scanimage's picture of the same scan (the backend's default resolution is unusable, so
    // it is always given).
    std::unique_ptr<LmImage> Reference(const char* mode)
    {
        const fs::path file = m_folder / "reference.pnm";
        const std::string command = std::string("scanimage -d test:0 --resolution 100 ") + mode +
                                    " --format=pnm > '" + file.string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return nullptr;
        auto image = std::make_unique<LmImage>();
        return image->Load(file.c_str(), 0) ? std::move(image) : nullptr;
    }

    // A scan through the connection with the settings dialog setting 100 dpi and mode.
    std::unique_ptr<LmImage> Scan(TwainScanMode mode)
    {
        struct Asked {
            TwainScanMode mode;
        } asked{mode};
        TwainWindow window;
        window.context = &asked;
        window.editSettings = [](void* context, const TwainScanChoices* choices, TwainScanSettings* settings) {
            EXPECT_STREQ(choices->deviceName, "test:0");
            settings->resolution = 100;
            settings->mode = static_cast<Asked*>(context)->mode;
            return true;
        };
        PageConnection connection;
        if (!connection.ConnectManager(&window) || !connection.StartAcquisition()) return nullptr;
        for (int i = 0; i < 10 && connection.SourceEnabled(); i++) connection.HandleWindowMessage(nullptr);
        EXPECT_FALSE(connection.SourceOpen());
        return std::move(connection.image);
    }

    fs::path m_folder;
};

// Every pixel's colour, with the first difference named.
void ExpectSamePixels(LmImage& actual, LmImage& expected)
{
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
    ASSERT_EQ(actual.GetHeight(), expected.GetHeight());
    for (long y = 0; y < static_cast<long>(actual.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(actual.GetWidth()); x++) {
            const RGBQUAD a = actual.GetPixelColor(x, y);
            const RGBQUAD e = expected.GetPixelColor(x, y);
            if (a.rgbRed != e.rgbRed || a.rgbGreen != e.rgbGreen || a.rgbBlue != e.rgbBlue) {
                ADD_FAILURE() << "pixel " << x << "," << y << " differs";
                return;
            }
        }
    }
}

TEST_P(SaneScanTest, GivesWhatScanimageGives)
{
    const ModeCase& c = GetParam();
    const std::unique_ptr<LmImage> scanned = Scan(c.mode);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->GetWidth(), 314u);
    EXPECT_EQ(scanned->GetHeight(), 393u);
    EXPECT_EQ(scanned->GetBpp(), c.bpp);
    EXPECT_EQ(scanned->GetXDPI(), 100);
    const std::unique_ptr<LmImage> reference = Reference(c.scanimageMode);
    ASSERT_TRUE(reference);
    ExpectSamePixels(*scanned, *reference);
}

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
    const std::unique_ptr<LmImage> reference = Reference(c.scanimageMode);
    ASSERT_TRUE(reference);
    ExpectSamePixels(saved, *reference);
}

INSTANTIATE_TEST_SUITE_P(Modes, SaneScanTest,
                         testing::Values(ModeCase{"colour", TwainScanMode::Color, "--mode Color", "color", 24},
                                         ModeCase{"grey", TwainScanMode::Gray, "--mode Gray", "gray", 8},
                                         ModeCase{"lineart", TwainScanMode::Lineart, "--mode Gray --depth 1",
                                                  "lineart", 1}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

class SaneFailureTest : public SaneScanTest {};

TEST_F(SaneFailureTest, AReadErrorGivesNoImageAndAClearMessage)
{
    WriteConfig(true);
    EXPECT_FALSE(Scan(TwainScanMode::Color));
    const std::string command = std::string(LUMORA_CLI) + " scan --resolution 100 '" + (m_folder / "x.png").string() +
                                "' 2> '" + (m_folder / "err.txt").string() + "'";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream err(m_folder / "err.txt");
    std::string line;
    std::getline(err, line);
    EXPECT_EQ(line, "scan: The scanner failed during the scan");
    EXPECT_FALSE(fs::exists(m_folder / "x.png"));
}

TEST_F(SaneFailureTest, NoDeviceIsSaidPlainly)
{
    const fs::path empty = m_folder / "sane-empty";
    fs::create_directories(empty);
    std::ofstream(empty / "dll.conf") << "\n";
    setenv("SANE_CONFIG_DIR", empty.c_str(), 1);
    const std::string command = std::string(LUMORA_CLI) + " scan '" + (m_folder / "x.png").string() + "' 2> '" +
                                (m_folder / "err.txt").string() + "'";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream err(m_folder / "err.txt");
    std::string line;
    std::getline(err, line);
    EXPECT_EQ(line, "scan: No scanner was found");
}

}  // namespace
