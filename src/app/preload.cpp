// ImagePreloader: one std::async decode per command-line file.
#include "preload.h"

#include <chrono>

#include "formats/format_table.h"

void ImagePreloader::Start(const QStringList& files)
{
    for (const QString& file : files) {
        const std::string path = file.toStdString();
        // A path without an extension is skipped, and so is a path already started, which keeps
        // its first future and decode.
        if (lm::ExtensionOf(path).empty() || m_loads.count(path)) continue;
        // std::launch::async runs each decode on a thread of its own. The path is captured by
        // value, so it outlives the loop.
        m_loads[path] = std::async(std::launch::async, [path] {
            const auto start = std::chrono::steady_clock::now();
            Loaded loaded;
            loaded.image = std::make_unique<LmImage>(path.c_str(), static_cast<DWORD>(lm::FormatOfPath(path)));
            // The time covers only the image's construction inside the thread, not any wait in
            // Take.
            loaded.seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
            return loaded;
        });
    }
}

std::unique_ptr<LmImage> ImagePreloader::Take(const std::string& path, float& seconds)
{
    const auto found = m_loads.find(path);
    if (found == m_loads.end()) return nullptr;
    // get() blocks until the decode ends. Erasing the entry makes a second Take of the path return
    // null.
    Loaded loaded = found->second.get();
    m_loads.erase(found);
    seconds = loaded.seconds;
    return std::move(loaded.image);
}
