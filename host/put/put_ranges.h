// Fixed ranges of an index interval, on the host's threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <type_traits>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include "host/put/put.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

// oneTBB's scheduler is not instrumented: under ThreadSanitizer the loops
// below mark the order the loop gives between its bodies and the caller's
// join (each body ends in a release, the caller acquires after the loop).
// Outside such a build the marks are nothing.
inline void put_race_check_release([[maybe_unused]] void* mark)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(mark);
#endif
}
inline void put_race_check_acquire([[maybe_unused]] void* mark)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(mark);
#endif
}

// The loop body of put_for_ranges. The loop copies its body into the tasks
// it hands to other threads; the checker cannot see those handoffs, so the
// body carries the call's state through an atomic pointer, whose release
// and acquire it does see (from the caller to every copy, and so to every
// body). Outside such a build the pointer costs a plain load.
template <class I, class F>
struct PUT_RANGES_CALL
{
    I size;
    I range;
    F* f;
    char mark;
};
template <class I, class F>
class PUT_RANGES_BODY
{
public:
    explicit PUT_RANGES_BODY(PUT_RANGES_CALL<I, F>* call) { m_call.store(call, std::memory_order_release); }
    PUT_RANGES_BODY(const PUT_RANGES_BODY& other)
    {
        m_call.store(other.m_call.load(std::memory_order_acquire), std::memory_order_release);
    }
    PUT_RANGES_BODY& operator=(const PUT_RANGES_BODY&) = delete;

    void operator()(const tbb::blocked_range<I>& r) const
    {
        PUT_RANGES_CALL<I, F>* call = m_call.load(std::memory_order_acquire);
        for (I k = r.begin(); k < r.end(); ++k)
            (*call->f)(k * call->range, std::min(call->size, (k + 1) * call->range));
        put_race_check_release(&call->mark);
    }

private:
    std::atomic<PUT_RANGES_CALL<I, F>*> m_call;
};

// f(first, last) over [0, size) in fixed ranges `range` long, on the host's
// threads when it has several, else in one call; the calls must write apart.
template <class I, class F>
void put_for_ranges(I size, I range, F&& f)
{
    if (size <= range || PUT_PROCESSOR_MANAGER::get_max_threads(0) <= 1) {
        f(I{0}, size);
        return;
    }
    using FN = std::remove_reference_t<F>;
    PUT_RANGES_CALL<I, FN> call{size, range, &f, 0};
    tbb::parallel_for(tbb::blocked_range<I>(0, (size + range - 1) / range, 1), PUT_RANGES_BODY<I, FN>(&call),
                      tbb::simple_partitioner());
    put_race_check_acquire(&call.mark);
}

// An arena of `concurrency` slots, made once and kept for the process.
tbb::task_arena& put_arena(int concurrency);

// f() with its parallel loops on at most `limit` of the host's threads.
template <class F>
auto put_on_at_most(int limit, F&& f) -> decltype(f())
{
    if (PUT_PROCESSOR_MANAGER::get_max_threads(0) <= limit || tbb::this_task_arena::max_concurrency() <= limit)
        return f();
    return put_arena(limit).execute(f);
}

// Sets [first, first + count) to `value` on the host's threads, in fixed
// ranges: the threads take the first touches of fresh memory.
template <class T>
void put_fill(T* first, size_t count, const T& value)
{
    put_for_ranges(count, size_t{1} << 16,
                   [first, &value](size_t lo, size_t hi) { std::fill(first + lo, first + hi, value); });
}

// The smallest index in [0, size) for which `pred` holds, or `size`; ranges
// `range` long are searched on the host's threads, and a range stops once
// an earlier index is known to hold.
template <class I, class PRED>
I put_find_first(I size, I range, PRED&& pred)
{
    std::atomic<I> first{size};
    put_for_ranges(size, range, [&](I lo, I hi) {
        for (I i = lo; i < hi && i < first.load(std::memory_order_relaxed); ++i)
            if (pred(i)) {
                I seen = first.load(std::memory_order_relaxed);
                while (i < seen && !first.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
                }
                return;
            }
    });
    return first.load();
}
