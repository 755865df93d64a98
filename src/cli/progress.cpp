// The progress bar of lumora-cli.
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "lmimage.h"

namespace lm::cli {

namespace {

// Polling every 100 ms bounds the redraw rate; a bar is drawn only when the percentage has changed
// since the last draw.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar(const LmImage& image, std::string label)
    : m_image(image), m_label(std::move(label))
{
    // Without a terminal no thread starts, m_thread stays unjoinable and the destructor returns at
    // once.
    if (isatty(STDERR_FILENO)) m_thread = std::jthread([this](std::stop_token stop) { Watch(stop); });
}

ProgressBar::~ProgressBar()
{
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_wake.notify_all();
    // Joining before the clearing write keeps a late Draw from printing over the cleared line.
    m_thread.join();
    // The blank width covers a full bar: the label, the bar's 30 cells and 8 more characters for "
    // [", "] ", the three digits and "%".
    if (m_drawn) std::fprintf(stderr, "\r%*s\r", int(m_label.size()) + kBarWidth + 8, "");
}

void ProgressBar::Watch(std::stop_token stop)
{
    // Starting at -1 makes the first poll that reaches here draw, even at 0%.
    long shown = -1;
    std::unique_lock lock(m_mutex);
    // The first wait also keeps quick operations from flashing a bar.
    while (!m_wake.wait_for(lock, stop, kPollInterval, [&stop] { return stop.stop_requested(); })) {
        // Clamping keeps filled inside 0..kBarWidth whatever the image reports.
        const long percent = std::clamp(m_image.GetProgress(), 0L, 100L);
        if (percent == shown) continue;
        Draw(percent);
        shown = percent;
    }
}

void ProgressBar::Draw(long percent)
{
    // For example 50% gives 50 * 30 / 100 = 15 '#' cells and 15 spaces.
    const int filled = static_cast<int>(percent * kBarWidth / 100);
    std::fprintf(stderr, "\r%s [%s%s] %3ld%%", m_label.c_str(), std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, ' ').c_str(), percent);
    std::fflush(stderr);
    m_drawn = true;
}

}  // namespace lm::cli
