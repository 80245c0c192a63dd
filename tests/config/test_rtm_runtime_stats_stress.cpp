// Many searches appending their thread entries to one bin at once: no entry
// is lost, and each thread keeps writing its own entry while others append.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "rtm/config/rtm_runtime_stats.h"

TEST(RtmRuntimeStatsStress, ConcurrentAppendsLoseNoEntry)
{
    constexpr int s_threads = 16;
    constexpr int s_entries_per_thread = 2000;

    RTM_RACAD_BIN_STATS bin;
    std::vector<std::thread> threads;
    for (int t = 0; t < s_threads; ++t)
        threads.emplace_back([&bin, t] {
            for (int i = 0; i < s_entries_per_thread; ++i) {
                RTM_RACAD_THD_STATS& entry = bin.concurrent_add_new_entry();
                // Written after the lock is released, as a solver does.
                entry.info.sct = t;
                entry.info.id = i;
                entry.timer.start();
                RTM_BF_SOLVER_ITER_STATS& iter = entry.entries.emplace_back();
                iter.ct = t;
                iter.stats.success = 1;
                entry.timer.stop();
            }
        });
    for (std::thread& t : threads) t.join();

    ASSERT_EQ(bin.entries.size(), static_cast<size_t>(s_threads * s_entries_per_thread));
    std::set<std::pair<int, int>> seen;
    for (const RTM_RACAD_THD_STATS& entry : bin.entries) {
        EXPECT_TRUE(seen.insert({entry.info.sct, entry.info.id}).second);
        ASSERT_EQ(entry.entries.size(), 1u);
        EXPECT_EQ(entry.entries.front().ct, entry.info.sct);
        EXPECT_FALSE(entry.timer.running);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(s_threads * s_entries_per_thread));
    EXPECT_EQ(bin.get_common_stats().success, static_cast<uint64_t>(s_threads * s_entries_per_thread));
    EXPECT_FALSE(bin.lock.is_held());
}
