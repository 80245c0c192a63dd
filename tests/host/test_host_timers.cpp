// Profile bins and the stopwatch: wall-clock and process CPU seconds, CPU
// time of every thread counted, and an open bin's seconds so far.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/gen/gen_phase_timer.h"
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

// Lists each phase the timer tells as "PARENT/.../NAME end" or "... step S".
void l_tell_into(GEN_PHASE_TIMER& timer, std::vector<std::string>& told)
{
    timer.set_listener([&told](const GEN_PHASE& p, GEN_PHASE_EVENT event) {
        std::string line;
        for (const std::string& parent : p.parents) line += parent + "/";
        told.push_back(line + p.name + (event == GEN_PHASE_EVENT_STEP ? " step " + p.step : " end"));
    });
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

// The engine's main profile bins, opened on the calling thread, become
// nested phases, told at their ends, inner ones first; an iteration's bin is
// a step of the phase it closes in. Bins the map does not name, and any bin
// of another thread, are no phases.
TEST(HostPhaseTimer, EngineBinsOfTheCallingThreadBecomeNestedPhases)
{
    GEN_PHASE_TIMER timer;
    std::vector<std::string> told;
    l_tell_into(timer, told);
    timer.begin("request");
    {
        int percent = -1;
        const GEN_ENGINE_PHASES engine(timer, [&percent] { return percent; });
        {
            const GEN_SCOPED_PROFILE_BIN build("RTM_FLOW_STATE::initialize", "RTM");
            const GEN_SCOPED_PROFILE_BIN inner("build_dual_graph", "RTM");
            std::thread([] { const GEN_SCOPED_PROFILE_BIN other("run_retiming_algorithm", "RTM"); }).join();
        }
        GEN_PROFILE_BINS::open_with_tag("run_retiming_algorithm", "RTM");
        for (int i = 0; i < 2; ++i) {
            const GEN_SCOPED_PROFILE_BIN iteration("retiming iterations", "RTM");
            percent = 30 + i;
        }
        // Still open when the listener goes: ended with it.
        GEN_PROFILE_BINS::open_with_tag("apply_changes_to_atom_netlist", "RTM");
    }
    GEN_PROFILE_BINS::close("apply_changes_to_atom_netlist");
    GEN_PROFILE_BINS::close("run_retiming_algorithm");
    timer.end();
    timer.end();  // nothing open: nothing happens
    const std::vector<std::string> expected = {
        "request/run-state build end",
        "request/solve step iteration 1, 30%",
        "request/solve step iteration 2, 31%",
        "request/solve/conversion end",
        "request/solve end",
        "request end",
    };
    EXPECT_EQ(told, expected);
    ASSERT_EQ(timer.phases().size(), 4u);
    EXPECT_EQ(timer.phases()[0].name, "request");
    EXPECT_EQ(timer.phases()[3].depth, 2);
    EXPECT_EQ(timer.phases()[2].steps, 2);
    for (const GEN_PHASE& p : timer.phases()) {
        EXPECT_TRUE(p.ended) << p.name;
        EXPECT_GT(p.peak_bytes, 0u) << p.name;
        EXPECT_LE(p.begin + p.seconds, timer.elapsed()) << p.name;
    }
}

// With passes, every other bin of the calling thread opened inside an
// engine phase becomes a phase under it, named as its bin, at any depth;
// bins outside the engine's phases stay none, and an iteration's bin is a
// phase of its own that ends before the step it makes.
TEST(HostPhaseTimer, PassesOfTheEnginePhasesBecomePhasesWhenAsked)
{
    GEN_PHASE_TIMER timer;
    std::vector<std::string> told;
    l_tell_into(timer, told);
    {
        const GEN_ENGINE_PHASES engine(timer, nullptr, true);
        { const GEN_SCOPED_PROFILE_BIN outside("load_models", "RTM"); }
        {
            const GEN_SCOPED_PROFILE_BIN build("RTM_FLOW_STATE::initialize", "RTM");
            const GEN_SCOPED_PROFILE_BIN pass("build_dual_graph", "RTM");
            // The same name nested again is a phase of its own.
            const GEN_SCOPED_PROFILE_BIN inner("build_dual_graph", "RTM");
        }
        {
            const GEN_SCOPED_PROFILE_BIN solve("run_retiming_algorithm", "RTM");
            const GEN_SCOPED_PROFILE_BIN iteration("retiming iterations", "RTM");
            const GEN_SCOPED_PROFILE_BIN solver("Bellman Ford binary-solver", "RTM");
        }
    }
    const std::vector<std::string> expected = {
        "run-state build/build_dual_graph/build_dual_graph end",
        "run-state build/build_dual_graph end",
        "run-state build end",
        "solve/retiming iterations/Bellman Ford binary-solver end",
        "solve/retiming iterations end",
        "solve step iteration 1",
        "solve end",
    };
    EXPECT_EQ(told, expected);
}

// With phase peaks, a phase's peak is the peak resident memory while it
// ran: a phase after one that touched much memory and gave it back shows
// less, and the phase around both shows the larger.
TEST(HostPhaseTimer, PhasePeaksAreThePeaksWhileEachPhaseRan)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks resident for a while";
#endif
    if (!std::ofstream("/proc/self/clear_refs")) GTEST_SKIP() << "the peak mark cannot be reset here";
    constexpr size_t big = size_t{96} << 20;
    GEN_PHASE_TIMER timer;
    timer.set_phase_peaks(true);
    timer.begin("both");
    timer.begin("large");
    {
        // Large blocks are mapped for themselves and unmapped when freed.
        std::unique_ptr<char[]> block(new char[big]);
        for (size_t i = 0; i < big; i += 4096) block[i] = static_cast<char>(i);
        const volatile char last = block[big - 4096];
        (void)last;
    }
    timer.end();
    timer.begin("small");
    timer.end();
    timer.end();
    const std::vector<GEN_PHASE>& p = timer.phases();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_GE(p[1].peak_bytes, p[2].peak_bytes + big / 2);
    EXPECT_GE(p[0].peak_bytes, p[1].peak_bytes);
    EXPECT_GE(timer.process_peak_bytes(), p[1].peak_bytes);
}
