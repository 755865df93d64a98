// lumora-cli animate: writes several image files as the frames of one animated GIF.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"

namespace lm::cli {

struct AnimateRequest {
    long delay = 10;  // hundredths of a second per frame
    long loops = 0;  // 0 plays forever, n plays n times
    unsigned long compression = 0;  // the GIF codec option word
    std::vector<std::string> inputs;
    std::string output;
};

// False with a one-line reason on a usage error.
bool ParseAnimateArguments(Arguments args, AnimateRequest& request, std::string& error);
int RunAnimate(Arguments args);

}  // namespace lm::cli
