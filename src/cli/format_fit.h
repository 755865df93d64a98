// What each format lumora-cli writes can hold (depths, palettes, alpha, transparency), and the
// conversion of an image to what its target format holds before it is saved. One row per format
// in format_fit.cpp; a format without a row takes the image as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lmimage.h"

namespace lm::cli {

struct FitSettings {
    RGBQUAD background{255, 255, 255, 0};  // what alpha and transparent colours are flattened on
    bool keepAsIs = false;  // the format's keep name was given (--option gif=truecolor)
};

// Converts image to what format holds: lossless where the format allows, else by flattening
// alpha onto the background, reducing colours or turning them grey. note tells what was lost
// ("alpha flattened on white"), empty when nothing was. False with error when a step failed.
bool FitToFormat(LmImage& image, DWORD format, const FitSettings& settings, std::string& note,
                 std::string& error);

// The --option value that writes the image as it is for the format ("truecolor" for GIF), or
// empty when the format has none.
std::string_view KeepAsIsName(DWORD format);

// The name of the codec option convert uses for the format when --option gives none (TIFF:
// lossless), or nothing.
std::optional<std::string_view> DefaultOptionName(DWORD format, const LmImage& image);

// A line for the help text about the format's conversion options, or empty.
std::string_view ConversionHelp(DWORD format);

}  // namespace lm::cli
