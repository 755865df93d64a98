// The text of a failed load, as the desktop program and lumora-cli show it.
#pragma once

#include <string>
#include <string_view>

namespace lm {

// Why loading path failed: libraryText, the text the failed call left in the image (empty when it
// left none), or else the system's reason the file cannot be read ("No such file or directory",
// "Is a directory"): the library says nothing about a file it cannot open.
std::string LoadFailureText(std::string_view libraryText, const std::string& path);

}  // namespace lm
