// Decodes the files named on the command line on threads of their own while the main window is
// being built, so that start-up takes little longer than the decoding itself. The documents
// then take the decoded images instead of loading the files again.
#pragma once

#include <QStringList>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "lmimage.h"

class ImagePreloader {
public:
    // Starts one decode per file that has an extension (the others do not open anyway).
    void Start(const QStringList& files);
    // The decoded image of a path given to Start, with the seconds its decoding took; null
    // when the path was not preloaded or was taken before.
    std::unique_ptr<LmImage> Take(const std::string& path, float& seconds);
    // Forgets the images nobody took (waiting for decodes still running).
    void Clear() { m_loads.clear(); }

private:
    struct Loaded {
        std::unique_ptr<LmImage> image;
        float seconds = 0;
    };
    std::map<std::string, std::future<Loaded>> m_loads;
};
