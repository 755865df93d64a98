// What the end-to-end scanner tests share: a private SANE configuration that lists the test
// backend alone, drawing its colour pattern, and scanimage's picture of the same scan.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "lmimage.h"

// Writes a SANE configuration folder under folder/name and points SANE_CONFIG_DIR at it.
// failing makes every read of the test backend fail; empty lists no backend at all.
inline std::filesystem::path UseTestBackend(const std::filesystem::path& folder, const std::string& name,
                                            bool failing = false, bool empty = false)
{
    const std::filesystem::path sane = folder / name;
    std::filesystem::create_directories(sane);
    std::ofstream(sane / "dll.conf") << (empty ? "\n" : "test\n");
    std::ofstream(sane / "test.conf") << "number_of_devices 2\ntest-picture \"Color pattern\"\n"
                                      << (failing ? "read-status-code \"SANE_STATUS_IO_ERROR\"\n" : "");
    setenv("SANE_CONFIG_DIR", sane.c_str(), 1);
    return sane;
}

inline bool ScanimageInstalled() { return std::system("command -v scanimage > /dev/null 2>&1") == 0; }

// scanimage's picture of test:0 at 100 dpi with the given mode options (the backend's default
// resolution is unusable, so it is always given); null when scanimage fails.
inline std::unique_ptr<LmImage> ScanimageReference(const std::filesystem::path& folder, const std::string& mode)
{
    const std::filesystem::path file = folder / "reference.pnm";
    const std::string command =
        "scanimage -d test:0 --resolution 100 " + mode + " --format=pnm > '" + file.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return nullptr;
    auto image = std::make_unique<LmImage>();
    return image->Load(file.c_str(), 0) ? std::move(image) : nullptr;
}

// Whether both images have the same size and colours; where names the first difference.
inline bool SamePixels(LmImage& actual, LmImage& expected, std::string& where)
{
    if (actual.GetWidth() != expected.GetWidth() || actual.GetHeight() != expected.GetHeight()) {
        where = "sizes differ";
        return false;
    }
    for (long y = 0; y < static_cast<long>(actual.GetHeight()); y++) {
        for (long x = 0; x < static_cast<long>(actual.GetWidth()); x++) {
            const RGBQUAD a = actual.GetPixelColor(x, y);
            const RGBQUAD e = expected.GetPixelColor(x, y);
            if (a.rgbRed != e.rgbRed || a.rgbGreen != e.rgbGreen || a.rgbBlue != e.rgbBlue) {
                where = "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
                return false;
            }
        }
    }
    return true;
}
