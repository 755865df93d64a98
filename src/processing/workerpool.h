// The library's one set of worker threads. Every parallel loop (lm::ForEachRow, the codecs'
// strip loops) hands its tasks to this pool, so the number of threads a process runs stays at
// the thread setting however many operations and codecs work at once. Threads are made when the
// first parallel work arrives, never before, and then reused. A task that itself asks for
// parallel work runs that work inline on its own thread: nesting neither multiplies threads nor
// waits for a thread that is busy with the outer loop.
#pragma once

#include <type_traits>

namespace lm {

// Runs call(context, i) for every i in [0, count) and returns when all are done. The calling
// thread takes part; the pool's threads take the other tasks as they become free. An exception
// thrown by a task is passed on to the caller after every task has finished.
using TaskCall = void (*)(void* context, unsigned index);
void RunTasks(unsigned count, TaskCall call, void* context);

template <class Task>
void RunTasks(unsigned count, Task&& task)
{
    using Stored = std::remove_reference_t<Task>;
    RunTasks(
        count, [](void* context, unsigned index) { (*static_cast<Stored*>(context))(index); },
        const_cast<void*>(static_cast<const void*>(&task)));
}

// Whether the calling thread is running a pool task (where parallel work runs inline).
bool InsidePoolTask();

// The pool threads made so far (they live as long as the process).
unsigned PoolThreadsStarted();

// The thread setting in the text of LUMORA_THREADS: a whole number, 0 meaning one thread per
// core; 0 as well for a missing text or one that is not a whole number.
unsigned ThreadCountFromText(const char* text);

}  // namespace lm
