// The text of the Image Information panel: what the active document's image is (size, depth,
// format, file size, resolution, frames, transparency) and the camera data of its EXIF block,
// one labelled line per fact.
#pragma once

#include <string>

#include "formats/jpg.h"

class CLumoraDoc;

// What the panel describes. Any part may be missing: a document made in the program has no
// path, an empty document no image, a file without EXIF no camera data.
struct ImageInfoSubject {
    std::string title;
    std::string path;
    LmImage* image = nullptr;
    const LmImageJPG::tag_ExifInfo* exif = nullptr;
};

std::string ImageInfoText(const ImageInfoSubject& subject);

// The text for a document, or for none (null). While a job runs it describes the image the views
// show; call it on the user-interface thread.
std::string DocumentInfoText(CLumoraDoc* document);
