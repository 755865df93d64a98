// The worker pool behind lm::RunTasks and the thread setting (lm::SetThreadCount, LUMORA_THREADS).
// Tasks are handed out one at a time from a queue of batches under one lock: a batch has at most
// a few dozen tasks, each a band of many rows, so the lock is never the cost.
#include "processing/workerpool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "lmimage.h"

namespace lm {
namespace {

// The setting before anything asked for it: LUMORA_THREADS is read on first use.
constexpr unsigned kNotRead = UINT_MAX;
std::atomic<unsigned> g_requested{kNotRead};

thread_local bool t_insideTask = false;

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned RequestedThreads()
{
    unsigned requested = g_requested.load(std::memory_order_relaxed);
    if (requested != kNotRead) return requested;
    unsigned expected = kNotRead;
    g_requested.compare_exchange_strong(expected, ThreadCountFromText(std::getenv("LUMORA_THREADS")));
    return g_requested.load(std::memory_order_relaxed);
}

// One RunTasks call: its tasks, how far they are handed out and done, the first failure.
struct Batch {
    TaskCall call = nullptr;
    void* context = nullptr;
    unsigned count = 0;
    unsigned next = 0;
    unsigned finished = 0;
    std::exception_ptr failure;
};

class WorkerPool {
public:
    // Never destroyed: idle threads wait on it until the process ends.
    static WorkerPool& Instance()
    {
        static WorkerPool* pool = new WorkerPool;
        return *pool;
    }

    void Run(Batch& batch, unsigned helpers)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        StartThreads(helpers);
        m_queue.push_back(&batch);
        m_work.notify_all();
        // The caller works through its own batch too, so it finishes even with no thread to help.
        while (batch.next < batch.count) {
            const unsigned index = TakeTask(batch);
            RunTask(batch, index, lock);
        }
        m_done.wait(lock, [&batch] { return batch.finished == batch.count; });
    }

    unsigned Started()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_started;
    }

private:
    void StartThreads(unsigned wanted)
    {
        while (m_started < wanted) {
            try {
                std::thread([this] { Serve(); }).detach();
            } catch (...) {
                return;  // no more threads to be had: the ones there (or the caller) do the work
            }
            m_started++;
        }
    }

    // Hands out the batch's next task; the batch leaves the queue with its last one.
    unsigned TakeTask(Batch& batch)
    {
        const unsigned index = batch.next++;
        if (batch.next == batch.count) m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &batch));
        return index;
    }

    // Runs one task without the lock; the batch may be gone once its last task is counted.
    void RunTask(Batch& batch, unsigned index, std::unique_lock<std::mutex>& lock)
    {
        lock.unlock();
        std::exception_ptr failure;
        try {
            batch.call(batch.context, index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !batch.failure) batch.failure = failure;
        if (++batch.finished == batch.count) m_done.notify_all();
    }

    void Serve()
    {
        t_insideTask = true;
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_work.wait(lock, [this] { return !m_queue.empty(); });
            Batch& batch = *m_queue.front();
            const unsigned index = TakeTask(batch);
            RunTask(batch, index, lock);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<Batch*> m_queue;
    unsigned m_started = 0;
};

}  // namespace

void RunTasks(unsigned count, TaskCall call, void* context)
{
    const unsigned threads = GetThreadCount();
    if (count <= 1 || threads <= 1 || t_insideTask) {
        for (unsigned i = 0; i < count; i++) call(context, i);
        return;
    }
    Batch batch;
    batch.call = call;
    batch.context = context;
    batch.count = count;
    t_insideTask = true;
    WorkerPool::Instance().Run(batch, std::min(count, threads) - 1);
    t_insideTask = false;
    if (batch.failure) std::rethrow_exception(batch.failure);
}

bool InsidePoolTask() { return t_insideTask; }

unsigned PoolThreadsStarted() { return WorkerPool::Instance().Started(); }

unsigned ThreadCountFromText(const char* text)
{
    if (!text || *text < '0' || *text > '9') return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > UINT_MAX - 1) return 0;
    return static_cast<unsigned>(value);
}

void SetThreadCount(unsigned count) { g_requested.store(count == kNotRead ? 0 : count, std::memory_order_relaxed); }

unsigned GetThreadCount()
{
    const unsigned requested = RequestedThreads();
    const unsigned hardware = HardwareThreads();
    return requested == 0 ? hardware : std::min(requested, hardware);
}

}  // namespace lm
