// The worker pool and the thread setting: threads made once and capped, nested and concurrent
// parallel loops, the escape word, LUMORA_THREADS, and operations giving the same pixels with one
// thread as with every core.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lmimage.h"
#include "processing/rowparallel.h"
#include "processing/workerpool.h"

namespace {

// Rows of this many bytes always make ForEachRow use every thread it may.
constexpr std::size_t kBusyRow = lm::kParallelMinimumBytes;

// Restores the thread setting a test changed.
struct ThreadSetting {
    // A count of 0 asks for the default, which the destructor restores for later tests.
    explicit ThreadSetting(unsigned count) { lm::SetThreadCount(count); }
    ~ThreadSetting() { lm::SetThreadCount(0); }
};

// The threads that ran the rows of one ForEachRow over [0, rows).
std::set<std::thread::id> ThreadsOfOneLoop(long rows)
{
    std::mutex lock;
    std::set<std::thread::id> seen;
    LmSharedWord progress;
    const LmSharedWord escape;
    // With rows as wide as kBusyRow, the loop is always large enough to be split over every
    // allowed thread.
    lm::ForEachRow(0, rows, kBusyRow, progress, escape, [&](long) {
        std::lock_guard<std::mutex> guard(lock);
        seen.insert(std::this_thread::get_id());
    });
    return seen;
}

TEST(WorkerPool, ThreadsAreMadeOnceAndReusedWithinTheSetting)
{
    const ThreadSetting setting(0);
    const unsigned threads = lm::GetThreadCount();
    std::set<std::thread::id> everyThread;
    for (int call = 0; call < 200; call++) {
        const std::set<std::thread::id> seen = ThreadsOfOneLoop(64);
        everyThread.insert(seen.begin(), seen.end());
    }
    // The calling thread takes part, so at most threads - 1 pool threads are ever started, and a
    // further loop starts none.
    EXPECT_LE(everyThread.size(), threads);
    EXPECT_LE(lm::PoolThreadsStarted(), threads - 1);
    const unsigned started = lm::PoolThreadsStarted();
    ThreadsOfOneLoop(64);
    EXPECT_EQ(lm::PoolThreadsStarted(), started);
}

TEST(WorkerPool, SettingIsCappedAtTheHardwareAndOneMeansTheCallingThreadOnly)
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    {
        // Any count above the hardware's is capped at it; restoring the default gives the same
        // number.
        const ThreadSetting setting(100000);
        EXPECT_EQ(lm::GetThreadCount(), hardware);
    }
    EXPECT_EQ(lm::GetThreadCount(), hardware);
    const ThreadSetting setting(1);
    EXPECT_EQ(lm::GetThreadCount(), 1u);
    const std::set<std::thread::id> seen = ThreadsOfOneLoop(64);
    ASSERT_EQ(seen.size(), 1u);
    // With a setting of 1, every row runs on the caller's own thread.
    EXPECT_EQ(*seen.begin(), std::this_thread::get_id());
}

TEST(WorkerPool, NestedLoopsRunInlineOnTheOuterTasksThread)
{
    const ThreadSetting setting(0);
    constexpr long kOuter = 16;
    constexpr long kInner = 32;
    std::vector<std::atomic<int>> visits(kOuter * kInner);
    std::atomic<int> foreignInnerRows{0};
    LmSharedWord progress;
    const LmSharedWord escape;
    const bool finished = lm::ForEachRow(0, kOuter, kBusyRow, progress, escape, [&](long outer) {
        const std::thread::id outerThread = std::this_thread::get_id();
        LmSharedWord innerProgress;
        // The inner loop shares the outer escape but has its own progress; it must run inline on
        // the outer row's thread, and each of the 16 * 32 cells is visited once.
        lm::ForEachRow(0, kInner, kBusyRow, innerProgress, escape, [&](long inner) {
            if (std::this_thread::get_id() != outerThread) foreignInnerRows++;
            visits[static_cast<std::size_t>(outer * kInner + inner)]++;
        });
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(foreignInnerRows.load(), 0);
    for (const std::atomic<int>& count : visits) ASSERT_EQ(count.load(), 1);
    // The outer loop's progress ends at 100 once every row is done.
    EXPECT_EQ(progress.load(), 100);
    EXPECT_LE(lm::PoolThreadsStarted(), lm::GetThreadCount() - 1);
}

TEST(WorkerPool, LoopsFromSeveralThreadsShareThePool)
{
    const ThreadSetting setting(0);
    constexpr int kCallers = 4;
    constexpr long kRows = 257;
    std::vector<std::thread> callers;
    std::atomic<long> wrongSums{0};
    for (int c = 0; c < kCallers; c++) {
        callers.emplace_back([&] {
            for (int call = 0; call < 50; call++) {
                std::vector<long> rows(kRows, 0);
                LmSharedWord progress;
                const LmSharedWord escape;
                // Each caller fills its own vector, and the row numbers 0 to 256 must sum to 257 *
                // 256 / 2 = 32896 even while four callers share the pool.
                lm::ForEachRow(0, kRows, kBusyRow, progress, escape, [&](long y) { rows[static_cast<std::size_t>(y)] = y; });
                long sum = 0;
                for (long v : rows) sum += v;
                if (sum != kRows * (kRows - 1) / 2) wrongSums++;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrongSums.load(), 0);
    EXPECT_LE(lm::PoolThreadsStarted(), lm::GetThreadCount() - 1);
}

TEST(WorkerPool, EscapeStopsEveryBand)
{
    const ThreadSetting setting(0);
    constexpr long kRows = 4000;
    LmSharedWord progress;
    LmSharedWord escape;
    std::atomic<long> done{0};
    const bool finished = lm::ForEachRow(0, kRows, kBusyRow, progress, escape, [&](long) {
        // Only the first row to run sets the escape word; the others keep going until their band's
        // next check.
        if (done++ == 0) escape.store(1);
    });
    EXPECT_FALSE(finished);
    // The first row sets the word; a band that had already passed its check does one row more.
    EXPECT_LE(done.load(), static_cast<long>(lm::SplitRows(0, kRows, kBusyRow).count));

    std::atomic<long> afterEscape{0};
    // An escape already set makes a new loop return false without running any row.
    EXPECT_FALSE(lm::ForEachRow(0, kRows, kBusyRow, progress, escape, [&](long) { afterEscape++; }));
    EXPECT_EQ(afterEscape.load(), 0);
}

TEST(WorkerPool, AFailingTaskReachesTheCallerAfterTheOthersFinish)
{
    const ThreadSetting setting(0);
    std::atomic<int> finished{0};
    EXPECT_THROW(lm::RunTasks(8,
                              [&](unsigned task) {
                                  // Task 3 throws; the exception reaches the caller only after the
                                  // other seven tasks have finished.
                                  if (task == 3) throw std::runtime_error("task failed");
                                  finished++;
                              }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 7);
}

TEST(ThreadSettingText, WholeNumbersAreTakenAndAnythingElseMeansTheDefault)
{
    const struct {
        const char* text;
        unsigned count;
    } cases[] = {
        {nullptr, 0}, {"", 0},    {"0", 0},   {"1", 1},     {"4", 4},   {"0012", 12},
        {"-1", 0},    {"+2", 0},  {" 2", 0},  {"2 ", 0},    {"2x", 0},  {"two", 0},
        {"1.5", 0},   {"4294967295", 0},      {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lm::ThreadCountFromText(c.text), c.count) << (c.text ? c.text : "(none)");
    }
}

// Runs in a fresh process, where nothing has asked for the setting yet.
TEST(ThreadSettingEnvironment, IsReadOnceAtFirstUse)
{
    // Each EXPECT_EXIT block runs in a child process, so every child reads the setting for the
    // first time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Once the variable has been read as 1, changing it to 0 afterwards has no effect.
    EXPECT_EXIT(
        {
            setenv("LUMORA_THREADS", "1", 1);
            const bool one = lm::GetThreadCount() == 1;
            setenv("LUMORA_THREADS", "0", 1);
            std::exit(one && lm::GetThreadCount() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Text that is not a number means the default, every hardware thread.
    EXPECT_EXIT(
        {
            setenv("LUMORA_THREADS", "many", 1);
            std::exit(lm::GetThreadCount() == std::max(1u, std::thread::hardware_concurrency()) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // An explicit call to SetThreadCount(0) overrides the variable's 1 even before the setting has
    // been read.
    EXPECT_EXIT(
        {
            setenv("LUMORA_THREADS", "1", 1);
            lm::SetThreadCount(0);  // a call wins over the environment
            std::exit(lm::GetThreadCount() == std::max(1u, std::thread::hardware_concurrency()) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A deterministic, busy 24-bit image large enough for every operation to split its rows.
LmImage Busy(DWORD width, DWORD height)
{
    LmImage image(width, height, 24);
    uint32_t state = 2024;
    for (DWORD y = 0; y < height; y++) {
        BYTE* row = image.GetBits(y);
        for (DWORD x = 0; x < 3 * width; x++) {
            // A linear congruential step; the top four bits (0 to 15) are added as noise over a
            // ramp that rises every four pixels.
            state = state * 1103515245u + 12345u;
            // Smooth ramps with noise, so that every filter has something to do.
            row[x] = static_cast<BYTE>((x / 3 + y) / 4 + (state >> 28));
        }
    }
    return image;
}

std::vector<BYTE> PixelsOf(LmImage& image)
{
    const BYTE* bits = image.GetBits(0);
    // Copies the whole buffer from row 0, row padding included, so the padding must match too.
    return std::vector<BYTE>(bits, bits + image.GetEffWidth() * image.GetHeight());
}

TEST(ThreadSetting, OperationsGiveTheSamePixelsWithOneThreadAsWithEvery)
{
    const struct {
        const char* name;
        bool (*run)(LmImage&);
    } operations[] = {
        {"resample", [](LmImage& i) { return i.Resample(731, 509, 2); }},
        {"rotate", [](LmImage& i) { return i.Rotate(17.5f); }},
        {"blur 3x3",
         [](LmImage& i) {
             long kernel[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
             return i.Filter(kernel, 3, 16, 0);
         }},
        {"median", [](LmImage& i) { return i.Median(5); }},
        {"equalise", [](LmImage& i) { return i.HistogramEqualize(); }},
    };
    // Each operation runs on two identical images, once with every thread and once with one, and
    // must give the same size and the same bytes.
    for (const auto& operation : operations) {
        LmImage every = Busy(1200, 900);
        LmImage one = Busy(1200, 900);
        {
            const ThreadSetting setting(0);
            ASSERT_TRUE(operation.run(every)) << operation.name;
        }
        {
            const ThreadSetting setting(1);
            ASSERT_TRUE(operation.run(one)) << operation.name;
        }
        ASSERT_EQ(one.GetWidth(), every.GetWidth()) << operation.name;
        ASSERT_EQ(one.GetHeight(), every.GetHeight()) << operation.name;
        EXPECT_TRUE(PixelsOf(one) == PixelsOf(every)) << operation.name;
    }
}

}  // namespace
