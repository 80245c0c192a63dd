// Concurrency of the host's INI and message services: readers, writers and
// posters running at once must neither race (ThreadSanitizer) nor lose data.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"

// Both tests start threads on shared services, join them, then check the outcome. The INI test has
// a single writer counting upwards, so a reader can detect a wrong value by comparing it with its
// previous one. The message test numbers the lines of each thread, so loss, mixing and reordering
// show in the recorded text.
TEST(HostServicesStress, IniReadsWhileAnotherThreadWrites)
{
    constexpr int kReaders = 6;
    constexpr int kRounds = 20000;
    // Must be set before the threads start: a reader finding no key would get -1, below its
    // initial last of 0, and set bad.
    cfg_set_value("stress_key", "0");
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    threads.emplace_back([] {
        for (int i = 1; i <= kRounds; ++i) cfg_set_value("stress_key", std::to_string(i));
    });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&bad] {
            int last = 0;
            for (int i = 0; i < kRounds; ++i) {
                const int v = cfg_get_int_value("stress_key", -1);
                // Values only grow, and a read never sees a torn text.
                if (v < last || v > kRounds) bad = true;
                last = v;
                (void)cfg_is_on("stress_other", false);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(cfg_get_int_value("stress_key", -1), kRounds);
}

TEST(HostServicesStress, DebugLinesAndMessagesFromManyThreadsStayWhole)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    // Records left from earlier would upset the exact counts below.
    msg_clear_records();
    msg_set_debug_channel("rtm", 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                msg_local_debug("RTM", MSG_D_LEVEL_2, "thread %d line %d", t, i);
                // True for i = 0, 100, ..., 1900: 20 posts per thread, 160 in all.
                if (i % 100 == 0) {
                    MSG_I msg;
                    msg.set_id(static_cast<unsigned>(t));
                    msg.post();
                }
            }
        });
    for (auto& t : threads) t.join();

    const auto lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), size_t(kThreads) * kLines);
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.text.c_str(), "thread %d line %d", &t, &i), 2) << line.text;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // Threads may interleave, so order is checked per thread: next[t] holds the line number
        // expected from thread t.
        EXPECT_EQ(i, next[t]++) << "lines of one thread out of order";
    }
    EXPECT_EQ(msg_posted_messages().size(), size_t(kThreads) * (kLines / 100));
}
