// A progress bar on stderr for long operations: a second thread polls the image's progress word
// while the operation runs on the calling thread. Nothing is shown unless stderr is a terminal.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

class LmImage;

namespace lm::cli {

class ProgressBar {
public:
    // Starts watching image; label names the work ("rotate").
    ProgressBar(const LmImage& image, std::string label);
    // Stops watching and clears the bar's line.
    ~ProgressBar();

    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    void Watch(std::stop_token stop);
    void Draw(long percent);

    const LmImage& m_image;
    std::string m_label;
    bool m_drawn = false;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::jthread m_thread;  // last: starts after everything it uses
};

}  // namespace lm::cli
