// Profile bins and the stopwatch: wall-clock and process CPU seconds, CPU
// time of every thread counted, and an open bin's seconds so far.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host/gen/gen_profile_bins.h"
#include "host/gen/gen_stopwatch.h"
#include "host/msg/msg.h"

namespace {

double l_thread_cpu()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each of `threads` threads spins until it has used `seconds` of CPU itself,
// however busy the machine is.
void l_burn(int threads, double seconds)
{
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([seconds] {
            const double start = l_thread_cpu();
            volatile unsigned long sink = 0;
            while (l_thread_cpu() - start < seconds) sink = sink + 1;
        });
    for (std::thread& t : pool) t.join();
}

}  // namespace

TEST(HostProfileBins, ClosedBinsAddWallAndCpuSecondsOfEveryThread)
{
    GEN_PROFILE_BINS::clear_records();
    GEN_PROFILE_BINS::open_with_tag("busy", "RTM");
    l_burn(2, 0.03);
    GEN_PROFILE_BINS::close("busy");
    GEN_PROFILE_BINS::open_with_tag("idle", "RTM");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    GEN_PROFILE_BINS::close("idle");

    const GEN_PROFILE_BIN_RECORD busy = GEN_PROFILE_BINS::get_record("busy");
    EXPECT_EQ(busy.tag, "RTM");
    EXPECT_EQ(busy.closed, 1);
    EXPECT_GE(busy.cpu_seconds, 0.06);  // both threads
    const GEN_PROFILE_BIN_RECORD idle = GEN_PROFILE_BINS::get_record("idle");
    EXPECT_GE(idle.seconds, 0.04);
    EXPECT_LT(idle.cpu_seconds, idle.seconds);

    // A second round adds to the first.
    GEN_PROFILE_BINS::open("busy");
    l_burn(1, 0.02);
    GEN_PROFILE_BINS::close("busy");
    EXPECT_GE(GEN_PROFILE_BINS::get_record("busy").cpu_seconds, busy.cpu_seconds + 0.02);
}

TEST(HostProfileBins, OpenBinsAnswerTheirMostRecentOpenSoFar)
{
    GEN_PROFILE_BINS::clear_records();
    double wall = -1.0, cpu = -1.0;
    EXPECT_THROW(GEN_PROFILE_BINS::get_open_seconds("outer", wall, cpu), MSG_INTERNAL_ERROR_EXCEPTION);

    GEN_PROFILE_BINS::open("outer");
    l_burn(1, 0.03);
    GEN_PROFILE_BINS::open("outer");  // re-entered: the inner open answers
    GEN_PROFILE_BINS::get_open_seconds("outer", wall, cpu);
    EXPECT_LT(cpu, 0.03);
    GEN_PROFILE_BINS::close("outer");
    GEN_PROFILE_BINS::get_open_seconds("outer", wall, cpu);
    EXPECT_GE(cpu, 0.03);
    // The burn took at least its CPU seconds of wall time; the process CPU
    // clock and the wall clock tick apart, so allow a millisecond.
    EXPECT_GE(wall, 0.03 - 1e-3);
    // Reading leaves the bin open and its record alone.
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("outer").closed, 1);
    GEN_PROFILE_BINS::close("outer");
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("outer").closed, 2);
    EXPECT_THROW(GEN_PROFILE_BINS::get_open_seconds("outer", wall, cpu), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(HostStopwatch, CpuSecondsRunFromStartToStop)
{
    GEN_STOPWATCH watch(false, 0);
    EXPECT_EQ(watch.cpu_elapsed(), 0.0);
    watch.start();
    l_burn(2, 0.02);
    EXPECT_GE(watch.cpu_elapsed(), 0.04);
    watch.stop();
    const double at_stop = watch.cpu_elapsed();
    l_burn(1, 0.02);
    EXPECT_EQ(watch.cpu_elapsed(), at_stop);
    EXPECT_GE(watch.elapsed(), 0.0);
    // A restart counts from zero again.
    watch.start();
    EXPECT_LT(watch.cpu_elapsed(), at_stop);
}
