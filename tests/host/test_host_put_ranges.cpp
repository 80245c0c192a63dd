// Searches over fixed ranges on the host's threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "host/put/put.h"
#include "host/put/put_ranges.h"

// The smallest index that holds is found whatever the thread count and the
// order in which the ranges run; ranges after it stop early.
TEST(HostPutRanges, FindFirstGivesTheSmallestIndexThatHolds)
{
    struct CASE
    {
        std::vector<size_t> hits;
        size_t expected;
    };
    const size_t size = 10000, range = 64;
    const CASE cases[] = {
        {{}, size}, {{0}, 0}, {{9999}, 9999}, {{7000, 130, 5000}, 130}, {{64, 63}, 63}, {{128, 129, 9000}, 128}};
    for (const int threads : {1, 4}) {
        PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        for (const CASE& c : cases) {
            std::vector<char> hit(size, 0);
            for (size_t i : c.hits) hit[i] = 1;
            std::atomic<size_t> tested{0};
            const size_t first = put_find_first(size, range, [&](size_t i) {
                tested.fetch_add(1, std::memory_order_relaxed);
                return hit[i] != 0;
            });
            EXPECT_EQ(first, c.expected) << threads << " threads";
            if (threads == 1 && c.expected < size) {
                EXPECT_EQ(tested.load(), c.expected + 1);
            }
        }
    }
}

// A capped call runs its loops on at most `limit` threads, nested calls and
// all, gives back the call's value and lets its exceptions through; with no
// more threads than the cap it runs where it is.
TEST(HostPutRanges, OnAtMostCapsTheThreadsOfItsLoops)
{
    for (const int threads : {1, 2, 8}) {
        PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        const int outer = tbb::this_task_arena::max_concurrency();
        const int limit = 2;
        std::atomic<int> most{0}, nested{0};
        const int value = put_on_at_most(limit, [&] {
            most = tbb::this_task_arena::max_concurrency();
            put_for_ranges(size_t{4096}, size_t{16}, [&](size_t, size_t) {
                put_on_at_most(limit,
                               [&] { nested = std::max(nested.load(), tbb::this_task_arena::max_concurrency()); });
            });
            return 7;
        });
        EXPECT_EQ(value, 7);
        EXPECT_EQ(most.load(), threads <= limit ? outer : limit) << threads << " threads";
        EXPECT_LE(nested.load(), std::max(limit, threads <= limit ? outer : limit));
        EXPECT_THROW(put_on_at_most(limit, []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    }
}
