// Decodes image files on threads of their own: the files named on the command line while the
// main window is being built and shown, so that the first picture appears about as soon as the
// decoding alone would allow, and the files of File > Open, so that the window stays responsive.
// The documents then take the decoded images instead of loading the files again.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lmimage.h"

class ImagePreloader {
public:
    // Told, on the decoding thread, that the decode of a path has ended: its image can be
    // taken from then on. The program hands the news to its own thread from here.
    using DecodedCallback = std::function<void(const std::string& path)>;

    // The callback of the decodes that end from now on, those already running included: a
    // preloader can start before its listener exists and be moved to it.
    void SetOnDecoded(DecodedCallback callback);
    // Starts one decode per file that has an extension (the others do not open anyway).
    void Start(const std::vector<std::string>& files);
    // Starts the decode of one file; true when it runs or ran already, false for a file
    // without an extension.
    bool Start(const std::string& file);
    // Whether the decode of a path given to Start has ended and its image waits to be taken.
    bool IsDecoded(const std::string& path) const;
    // The decoded image of a path given to Start (waiting for its decode to end), with the
    // seconds its decoding took; null when the path was not preloaded or was taken before.
    std::unique_ptr<LmImage> Take(const std::string& path, float& seconds);

private:
    struct Loaded {
        std::unique_ptr<LmImage> image;
        float seconds = 0;
    };
    struct Load {
        std::future<Loaded> result;
        // The decoding thread, which tells the callback after the result is ready; declared
        // last so that it is waited for first when the entry goes.
        std::future<void> thread;
    };
    // Shared with the decoding threads, so that the callback can be set while they run.
    struct Listener {
        std::mutex mutex;
        DecodedCallback callback;
    };
    std::shared_ptr<Listener> m_listener = std::make_shared<Listener>();
    std::map<std::string, Load> m_loads;
};
