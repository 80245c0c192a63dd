// Fixed ranges of an index interval, on the host's threads.
#pragma once

#include <algorithm>
#include <atomic>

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
// below mark the order the loop gives between its caller and the bodies
// (fork before, each body between an acquire and a release, join after).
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

// f(first, last) over [0, size) in fixed ranges `range` long, on the host's
// threads when it has several, else in one call; the calls must write apart.
template <class I, class F>
void put_for_ranges(I size, I range, F&& f)
{
    if (size <= range || PUT_PROCESSOR_MANAGER::get_max_threads(0) <= 1) {
        f(I{0}, size);
        return;
    }
    char mark = 0;
    put_race_check_release(&mark);
    tbb::parallel_for(
        tbb::blocked_range<I>(0, (size + range - 1) / range, 1),
        [&](const tbb::blocked_range<I>& r) {
            put_race_check_acquire(&mark);
            for (I k = r.begin(); k < r.end(); ++k) f(k * range, std::min(size, (k + 1) * range));
            put_race_check_release(&mark);
        },
        tbb::simple_partitioner());
    put_race_check_acquire(&mark);
}

// f(i, i + 1) for each i of [0, count), on at most `count` of the host's
// threads (else f(0, count) in one call): for a few long parts, so that no
// more workers are woken than there are parts; the calls must write apart.
template <class F>
void put_for_parts(size_t count, F&& f)
{
    const size_t threads = static_cast<size_t>(PUT_PROCESSOR_MANAGER::get_max_threads(0));
    if (count <= 1 || threads <= 1) {
        f(size_t{0}, count);
        return;
    }
    tbb::task_arena arena(static_cast<int>(std::min(count, threads)));
    arena.execute([&] { put_for_ranges(count, size_t{1}, f); });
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
