// ImagePreloader: one thread per file, which decodes it and then says so.
#include "app/core/preload.h"

#include <chrono>

#include "app/core/document.h"
#include "formats/format_table.h"

void ImagePreloader::SetOnDecoded(DecodedCallback callback)
{
    // The decoding threads call the callback under this same mutex, so replacing it waits for any
    // call already running.
    const std::lock_guard<std::mutex> lock(m_listener->mutex);
    m_listener->callback = std::move(callback);
}

void ImagePreloader::Start(const std::vector<std::string>& files)
{
    for (const std::string& file : files) Start(file);
}

bool ImagePreloader::Start(const std::string& path)
{
    // A path without an extension gets no entry in m_loads, so IsDecoded is false for it and Take
    // returns null.
    if (lm::ExtensionOf(path).empty()) return false;
    // A path started before keeps its first decode and gets no second thread, so a repeated name
    // in the list costs nothing.
    if (m_loads.count(path)) return true;
    // The task owns its copy of the path; the seconds it records cover only the LmImage
    // construction, not the wait to be scheduled.
    std::packaged_task<Loaded()> decode([path] {
        const auto start = std::chrono::steady_clock::now();
        Loaded loaded;
        loaded.image = std::make_unique<LmImage>(path.c_str(), static_cast<DWORD>(lm::FormatOfPath(path)));
        loaded.seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
        return loaded;
    });
    // The entry exists before the thread starts, so IsDecoded and Take find it from the moment
    // Start returns.
    Load& load = m_loads[path];
    load.result = decode.get_future();
    // The result is ready when the task returns, so whoever hears the callback can take it.
    load.thread = std::async(std::launch::async, [decode = std::move(decode), path, listener = m_listener]() mutable {
        decode();
        const std::lock_guard<std::mutex> lock(listener->mutex);
        if (listener->callback) listener->callback(path);
    });
    return true;
}

bool ImagePreloader::IsDecoded(const std::string& path) const
{
    const auto found = m_loads.find(path);
    // A zero timeout only polls; it never blocks the caller.
    return found != m_loads.end() &&
           found->second.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::unique_ptr<LmImage> ImagePreloader::Take(const std::string& path, float& seconds)
{
    const auto found = m_loads.find(path);
    if (found == m_loads.end()) return nullptr;
    // This blocks until the decode ends; an exception thrown while decoding is rethrown here by
    // the future.
    Loaded loaded = found->second.result.get();
    // Once erased, a second Take of the same path returns null.
    m_loads.erase(found);
    seconds = loaded.seconds;
    return std::move(loaded.image);
}
