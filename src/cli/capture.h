// lumora-cli capture: a picture of the desktop or of one window (X11), saved in the format of
// OUT's extension.
#pragma once

#include <optional>
#include <string>

#include "cli/cli.h"

namespace lm::cli {

struct CaptureRequest {
    std::optional<std::string> windowTitle;  // --window TITLE; none captures the desktop
    double delaySeconds = 0;  // --delay S: waited before the windows are looked at
    std::string output;
};

// False with a one-line reason on a usage error.
bool ParseCaptureArguments(Arguments args, CaptureRequest& request, std::string& error);
int RunCapture(Arguments args);

}  // namespace lm::cli
