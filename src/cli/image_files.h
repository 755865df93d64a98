// Loading and saving image files for lumora-cli, with reasons for every failure: the library's
// text, or what the file system says when the library could not even open the file.
#pragma once

#include <string>

#include "formats/jpg.h"
#include "lmimage.h"

namespace lm::cli {

// Loads the file into image: the format its extension names is tried first, then the content
// decides. Settings already in image (frame, codec options, the dimensions-only request) apply.
bool LoadImageFile(LmImage& image, const std::string& path, std::string& error);

// Loads a metafile (WMF or EMF) drawn at width x height (0 keeps the file's own side). False
// with isMetafile false when the file is none, so the caller may load it as a raster image.
bool LoadMetafileAtSize(LmImage& image, const std::string& path, long width, long height, bool& isMetafile,
                        std::string& error);

// Reads what the file's header tells, decoding no pixels; the extension's format is tried first,
// then the content decides.
bool LoadImageHeader(const std::string& path, LmImage::HeaderInfo& header, std::string& error);

// Saves image to path in the format; a JPEG file gets the EXIF block exif read, when given. The
// library writes a temporary file and renames it, so a failure leaves an existing file as it was.
bool SaveImageFile(LmImage& image, const std::string& path, int format, std::string& error,
                   const LmImageJPG* exif = nullptr);

}  // namespace lm::cli
