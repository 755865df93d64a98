// Runs a per-row function over a range of image rows on the worker pool (processing/workerpool.h),
// with as many threads as lm::GetThreadCount allows. Rows must be independent:
// each call may only write its own row (of the image, its alpha plane or a second image), so the
// result is byte for byte the one a single thread gives. The image's progress word is written
// per finished row and its escape word checked before each row, as every long operation does.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "lmimage.h"
#include "processing/workerpool.h"

namespace lm {

// Below this many bytes of work a second thread costs more than it saves.
constexpr std::size_t kParallelMinimumBytes = 256 * 1024;

inline unsigned RowWorkerCount(long rows, std::size_t bytesPerRow)
{
    if (rows < 2 || static_cast<std::size_t>(rows) * bytesPerRow < kParallelMinimumBytes) return 1;
    return static_cast<unsigned>(std::min<long>(std::min(GetThreadCount(), 16u), rows));
}

// How ForEachRow shares rows among its threads: contiguous bands of `size` rows from `begin`,
// the last one ending at `end`, each band one pool task whose rows run in increasing order.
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

// Calls bandFunction(first, last) for every band of bands, each on one thread of the pool.
template <class BandFunction>
void ForEachBand(const RowBands& bands, BandFunction&& bandFunction)
{
    RunTasks(bands.count, [&](unsigned band) {
        const long first = bands.begin + static_cast<long>(band) * bands.size;
        bandFunction(first, std::min(bands.end, first + bands.size));
    });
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
    ForEachBand(SplitRows(begin, end, bytesPerRow), [&](long first, long last) {
        for (long y = first; y < last; y++) {
            if (escape.load() != 0) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            rowFunction(y);
            const long done = rowsDone.fetch_add(1, std::memory_order_relaxed) + 1;
            progress.store(static_cast<int32_t>(done * 100 / rows));
        }
    });
    return !stopped.load(std::memory_order_relaxed);
}

}  // namespace lm
