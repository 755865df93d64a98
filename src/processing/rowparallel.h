// Runs a per-row function over a range of image rows on all cores. Rows must be independent:
// each call may only write its own row (of the image, its alpha plane or a second image), so the
// result is byte for byte the one a single thread gives. The image's progress word is written
// per finished row and its escape word checked before each row, as every long operation does.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "lmimage.h"

namespace lm {

// Below this many bytes of work a second thread costs more than it saves.
constexpr std::size_t kParallelMinimumBytes = 256 * 1024;

inline unsigned RowWorkerCount(long rows, std::size_t bytesPerRow)
{
    if (rows < 2 || static_cast<std::size_t>(rows) * bytesPerRow < kParallelMinimumBytes) return 1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<long>(std::min(cores, 16u), rows));
}

// How ForEachRow shares rows among its threads: contiguous bands of `size` rows from `begin`,
// the last one ending at `end`, one thread per band, each band's rows in increasing order.
struct RowBands {
    long begin = 0;
    long end = 0;
    long size = 0;
    unsigned count = 0;
};

inline RowBands SplitRows(long begin, long end, std::size_t bytesPerRow)
{
    RowBands bands{begin, end, 0, 0};
    if (end <= begin) return bands;
    const unsigned workers = RowWorkerCount(end - begin, bytesPerRow);
    bands.size = (end - begin + workers - 1) / workers;
    bands.count = static_cast<unsigned>((end - begin + bands.size - 1) / bands.size);
    return bands;
}

// Calls rowFunction(y) for every y in [begin, end), in the bands SplitRows gives. bytesPerRow
// estimates the work of one row and decides whether threads are worth it. Returns false when the
// escape word stopped the work; rows already done stay done.
template <class RowFunction>
bool ForEachRow(long begin, long end, std::size_t bytesPerRow, LmSharedWord& progress,
                const LmSharedWord& escape, RowFunction&& rowFunction)
{
    const long rows = end - begin;
    if (rows <= 0) return escape.load() == 0;
    std::atomic<long> rowsDone{0};
    std::atomic<bool> stopped{false};

    auto runBand = [&](long first, long last) {
        for (long y = first; y < last; y++) {
            if (escape.load() != 0) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            rowFunction(y);
            const long done = rowsDone.fetch_add(1, std::memory_order_relaxed) + 1;
            progress.store(static_cast<int32_t>(done * 100 / rows));
        }
    };

    const RowBands bands = SplitRows(begin, end, bytesPerRow);
    if (bands.count == 1) {
        runBand(begin, end);
    } else {
        std::vector<std::thread> helpers;
        helpers.reserve(bands.count - 1);
        for (unsigned w = 1; w < bands.count; w++) {
            const long first = begin + static_cast<long>(w) * bands.size;
            const long last = std::min(end, first + bands.size);
            try {
                helpers.emplace_back(runBand, first, last);
            } catch (...) {
                runBand(first, last);  // no thread to be had: do the band here
            }
        }
        runBand(begin, std::min(end, begin + bands.size));
        for (std::thread& t : helpers) t.join();
    }
    return !stopped.load(std::memory_order_relaxed);
}

}  // namespace lm
