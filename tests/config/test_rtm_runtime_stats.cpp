// The solvers' run-time statistics: timers and their misuse checks, the
// records' text rows, the four-level tree's sums and the seven logs written
// at destruction.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/config/rtm_stats.h"
#include "tests/support/rtm_test_temp_dir.h"

namespace fs = std::filesystem;
using namespace RTM_BF_RUNTIME_COMMON;

namespace {

// A clock the test moves by hand.
struct FAKE_CLOCK
{
    static double s_now;
    static double now() { return s_now; }
};
double FAKE_CLOCK::s_now = 0.0;

// The expression of the internal error `f` raises; empty when none.
std::string l_error(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.sub_system(), "RTM");
        return e.expression();
    }
    return std::string();
}

size_t l_columns(const std::string& line)
{
    return static_cast<size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
}

const std::string s_common_header =
    "duration\tsuccess\tfail\tchecked\tskipped\trelaxed\tedge_iters\tqueue_iters\tloop_iters\tnodes\tedges";
const std::string s_zero = "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0";

}  // namespace

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------

TEST(RtmRuntimeTimers, TimerAccumulatesIntervals)
{
    TIMER<FAKE_CLOCK> timer;
    FAKE_CLOCK::s_now = 10.0;
    timer.start();
    FAKE_CLOCK::s_now = 10.5;
    timer.stop();
    FAKE_CLOCK::s_now = 20.0;
    timer.start();
    FAKE_CLOCK::s_now = 21.25;
    timer.stop();
    EXPECT_EQ(timer.get(), 1.75);
    EXPECT_EQ(timer.count, 2u);

    TIMER<FAKE_CLOCK> other;
    other.total = 0.25;
    other.count = 7;
    timer += other;
    EXPECT_EQ(timer.total, 2.0);
    EXPECT_EQ(timer.count, 2u);
    std::ostringstream os;
    os << timer;
    EXPECT_EQ(os.str(), "2");
}

TEST(RtmRuntimeTimers, MisuseIsAnInternalError)
{
    TIMER<FAKE_CLOCK> running;
    running.start();
    TIMER<FAKE_CLOCK> stopped;
    LAP_TIMER<FAKE_CLOCK> laps;
    COMMON_STATS busy;
    busy.timer.running = true;
    COMMON_STATS idle;

    struct CASE
    {
        const char* what;
        std::function<void()> f;
        const char* expression;
    };
    const std::vector<CASE> cases = {
        {"start twice", [&] { running.start(); }, "!running"},
        {"stop stopped", [&] { TIMER<FAKE_CLOCK>().stop(); }, "running"},
        {"get running", [&] { (void)running.get(); }, "!running"},
        {"stream running", [&] { std::ostringstream() << running; }, "!timer.running"},
        {"add to running", [&] { running += stopped; }, "!running"},
        {"add running", [&] { stopped += running; }, "!b.running"},
        {"lap before start", [&] { laps.lap("x"); }, "running"},
        {"lap timer start twice",
         [&] {
             LAP_TIMER<FAKE_CLOCK> l;
             l.start();
             l.start();
         },
         "!running"},
        {"activate twice",
         [&] {
             TIMER<FAKE_CLOCK> t;
             SCOPED_TIMER<FAKE_CLOCK> scoped(t);
             scoped.activate();
             scoped.activate();
         },
         "!m_active"},
        {"activate on running timer",
         [&] {
             SCOPED_TIMER<FAKE_CLOCK> scoped(running);
             scoped.activate();
         },
         "!running"},
        {"row of running stats", [&] { (void)busy.get_content_str(); }, "!timer.running"},
        {"sum into running stats", [&] { busy += idle; }, "!running"},
        {"sum of running stats", [&] { idle += busy; }, "!b.running"},
        {"second start mark",
         [&] {
             ADDITIONAL_INFO_PER_THD info;
             info.mark_start_time();
             info.mark_start_time();
         },
         "start_time == 0.0"},
        {"second end mark",
         [&] {
             ADDITIONAL_INFO_PER_THD info;
             info.mark_end_time();
             info.mark_end_time();
         },
         "end_time == 0.0"},
    };
    for (const CASE& c : cases) EXPECT_EQ(l_error(c.f), c.expression) << c.what;
}

TEST(RtmRuntimeTimers, ScopedTimerRunsTheTimerForItsScope)
{
    TIMER<FAKE_CLOCK> timer;
    FAKE_CLOCK::s_now = 1.0;
    {
        SCOPED_TIMER<FAKE_CLOCK> idle(timer);
    }
    EXPECT_EQ(timer.count, 0u);
    EXPECT_FALSE(timer.running);

    {
        SCOPED_TIMER<FAKE_CLOCK> scoped(timer);
        scoped.activate();
        EXPECT_TRUE(timer.running);
        FAKE_CLOCK::s_now = 3.0;
    }
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(timer.total, 2.0);

    try {
        SCOPED_TIMER<FAKE_CLOCK> scoped(timer);
        scoped.activate();
        FAKE_CLOCK::s_now = 3.5;
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(timer.total, 2.5);
    EXPECT_EQ(timer.count, 2u);
}

TEST(RtmRuntimeTimers, LapsMeasureFromThePreviousLap)
{
    LAP_TIMER<FAKE_CLOCK> laps;
    EXPECT_TRUE(laps.names.empty());
    EXPECT_TRUE(laps.laps.empty());
    FAKE_CLOCK::s_now = 10.0;
    laps.start();
    FAKE_CLOCK::s_now = 12.5;
    laps.lap("build");
    laps.lap("solve");
    FAKE_CLOCK::s_now = 13.0;
    laps.lap("write");
    EXPECT_EQ(laps.names, (std::deque<std::string>{"build", "solve", "write"}));
    EXPECT_EQ(laps.laps, (std::deque<double>{2.5, 0.0, 0.5}));
}

TEST(RtmRuntimeTimers, ClocksAdvance)
{
    const double cpu = THREAD_CPU_TIME::now();
    volatile double x = 0;
    for (int i = 0; i < 2000000; ++i) x = x + i;
    EXPECT_GT(THREAD_CPU_TIME::now(), cpu);
    EXPECT_NEAR(RTM_NOW_WC_TIME::now(), static_cast<double>(time(nullptr)), 2.0);

    ADDITIONAL_INFO_PER_THD info;
    info.mark_start_time();
    info.mark_end_time();
    EXPECT_GT(info.start_time, 0.0);
    EXPECT_EQ(info.duration, info.end_time - info.start_time);
    EXPECT_GE(info.duration, 0.0);
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

TEST(RtmRuntimeRecords, CommonStatsSumAddsCountsAndKeepsTheLargestGraph)
{
    COMMON_STATS a;
    a.nodes = 5;
    a.edges = 9;
    a.success = 1;
    a.checked = 10;
    a.timer.total = 0.5;
    COMMON_STATS b;
    b.nodes = 7;
    b.edges = 3;
    b.success = 1;
    b.fail = 2;
    b.checked = 4;
    b.loop_iters = 3;
    b.timer.total = 0.25;
    a += b;
    EXPECT_EQ(a.nodes, 7u);
    EXPECT_EQ(a.edges, 9u);
    EXPECT_EQ(a.success, 2u);
    EXPECT_EQ(a.get_content_str(), "0.75\t2\t2\t14\t0\t0\t0\t0\t3\t7\t9");
    std::ostringstream os;
    os << a;
    EXPECT_EQ(os.str(), a.get_content_str());
}

TEST(RtmRuntimeRecords, RowsOfNewRecords)
{
    EXPECT_EQ(COMMON_STATS().get_content_str(), s_zero);
    EXPECT_EQ(ADDITIONAL_INFO_PER_THD().get_str(),
              "illegal\tillegal\tillegal\tillegal\t0.000000\t0.000000\t0.000000\t-1\t-1");
    EXPECT_EQ(RTM_BF_SOLVER_ITER_STATS().get_content_str(""),
              "-2\t-2147483647\t" + s_zero +
                  "\t-2147483647\t-2147483647\t-2147483647\t-2147483647\t-2147483647\tunset");
}

TEST(RtmRuntimeRecords, HeadersMatchTheirRows)
{
    EXPECT_EQ(COMMON_STATS::get_content_str_header(), s_common_header);
    EXPECT_EQ(ADDITIONAL_INFO_PER_THD::get_str_header(),
              "final_target\tfinal_fail\tinit_low\tinit_high\tstart_time\tend_time\tduration\tid\tsct");
    EXPECT_EQ(RTM_BF_SOLVER_ITER_STATS::get_content_str_header("p\t"),
              "p\tct\ttarget\t" + s_common_header + "\tlow\thigh\tpivot\tlow_new\thigh_new\texit_status");

    EXPECT_EQ(l_columns(COMMON_STATS::get_content_str_header()), l_columns(COMMON_STATS().get_content_str()));
    EXPECT_EQ(l_columns(ADDITIONAL_INFO_PER_THD::get_str_header()), l_columns(ADDITIONAL_INFO_PER_THD().get_str()));
    EXPECT_EQ(l_columns(RTM_BF_SOLVER_ITER_STATS::get_content_str_header("")), 19u);
    EXPECT_EQ(l_columns(RTM_BF_SOLVER_ITER_STATS().get_content_str("")), 19u);
}

TEST(RtmRuntimeRecords, NumberFormats)
{
    COMMON_STATS stats;
    stats.timer.total = 0.00001;
    EXPECT_EQ(stats.get_content_str().substr(0, 6), "1e-05\t");
    stats.timer.total = 1234567;
    EXPECT_EQ(stats.get_content_str().substr(0, 12), "1.23457e+06\t");

    ADDITIONAL_INFO_PER_THD info;
    info.duration = 0.00001;
    info.final_target = -2147483647;
    info.init_high = 250;
    info.id = 4;
    EXPECT_EQ(info.get_str(), "illegal\tillegal\tillegal\t250\t0.000000\t0.000000\t0.000010\t4\t-1");

    const char* const names[] = {"unset", "cont", "converge", "fail_converge", "bad_neg_cycle"};
    for (int s = 0; s < 5; ++s) {
        std::ostringstream os;
        os << static_cast<RTM_BF_SOLVER_ITER_STATS::EXIT_STATUS>(s);
        EXPECT_EQ(os.str(), names[s]);
    }
}

// ---------------------------------------------------------------------------
// Tree and logs
// ---------------------------------------------------------------------------

namespace {

// Runs each test in a fresh directory (the logs go to the current one).
class RtmRuntimeTree : public RTM_TEST_TEMP_DIR_FIXTURE
{
protected:
    void SetUp() override
    {
        RTM_TEST_TEMP_DIR_FIXTURE::SetUp();
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    static void add_call(RTM_RACAD_RUNTIME_STATS& stats, double total, std::vector<std::string> names,
                         std::vector<double> laps)
    {
        RTM_RACAD_CALL_STATS& call = stats.entries.emplace_back();
        call.timer.total = total;
        call.add_n_new_entries(3);
        for (size_t i = 0; i < names.size(); ++i) {
            call.info.lap_timer.names.push_back(names[i]);
            call.info.lap_timer.laps.push_back(laps[i]);
        }
    }

    // Four calls: the first with searches in bins 1 and 2 (bin 0 empty, one
    // search without iterations), the others without searches; the lap
    // names change at the third call, the fourth has no laps.
    static void build(RTM_RACAD_RUNTIME_STATS& stats)
    {
        stats.timer.total = 4;
        add_call(stats, 2, {"a", "b"}, {0.5, 1.5});
        add_call(stats, 1, {"a", "b"}, {0.25, 0.75});
        add_call(stats, 1, {"a", "b", "c"}, {0.125, 0.125, 0.25});
        add_call(stats, 0.5, {}, {});

        RTM_RACAD_CALL_STATS& call0 = stats.entries[0];
        call0.entries[0].timer.total = 0.25;
        RTM_RACAD_BIN_STATS& bin1 = call0.entries[1];
        bin1.timer.total = 1;
        bin1.info = {2, 2, 1};
        RTM_RACAD_THD_STATS& t0 = bin1.concurrent_add_new_entry();
        t0.timer.total = 0.5;
        t0.info.sct = 3;
        t0.info.final_target = 100;
        t0.info.init_low = -50;
        t0.info.init_high = 200;
        t0.info.start_time = 10;
        t0.info.end_time = 10.5;
        t0.info.duration = 0.5;
        RTM_BF_SOLVER_ITER_STATS& i1 = t0.entries.emplace_back();
        i1.ct = 3;
        i1.target = 100;
        i1.low = -50;
        i1.high = 200;
        i1.pivot = 1;
        i1.low_new = 100;
        i1.high_new = 200;
        i1.exit_status = RTM_BF_SOLVER_ITER_STATS::CONVERGE;
        i1.stats.timer.total = 0.125;
        i1.stats.success = 1;
        i1.stats.checked = 10;
        i1.stats.relaxed = 4;
        i1.stats.edge_iters = 10;
        i1.stats.queue_iters = 2;
        i1.stats.loop_iters = 3;
        i1.stats.nodes = 5;
        i1.stats.edges = 9;
        RTM_RACAD_THD_STATS& t1 = bin1.concurrent_add_new_entry();
        t1.timer.total = 0.25;
        t1.info.sct = 4;

        RTM_RACAD_BIN_STATS& bin2 = call0.entries[2];
        bin2.timer.total = 0.5;
        RTM_RACAD_THD_STATS& t2 = bin2.entries.emplace_back();
        t2.timer.total = 0.125;
        RTM_BF_SOLVER_ITER_STATS& i2 = t2.entries.emplace_back();
        i2.ct = 5;
        i2.target = -10;
        i2.exit_status = RTM_BF_SOLVER_ITER_STATS::FAIL_CONVERGE;
        i2.stats.timer.total = 0.0625;
        i2.stats.fail = 1;
        i2.stats.checked = 6;
        i2.stats.nodes = 7;
        i2.stats.edges = 3;

        RTM_RACAD_BIN_STATS& call1_bin1 = stats.entries[1].entries[1];
        call1_bin1.timer.total = 0.5;
        call1_bin1.info = {1, 0, 0};
    }

    static const char* const s_suffixes[7];
};

const char* const RtmRuntimeTree::s_suffixes[7] = {
    "_total.log",   "_per_call.log", "_per_call_lap_times.log", "_per_bin_aggregate.log", "_per_bin.log",
    "_per_thd.log", "_per_iter.log"};

const std::string s_i1 = "0.125\t1\t0\t10\t0\t4\t10\t2\t3\t5\t9";
const std::string s_i2 = "0.0625\t0\t1\t6\t0\t0\t0\t0\t0\t7\t3";
const std::string s_call0 = "0.1875\t1\t1\t16\t0\t4\t10\t2\t3\t7\t9";

}  // namespace

TEST_F(RtmRuntimeTree, SumsRunOverEveryIterationBelow)
{
    RTM_RACAD_RUNTIME_STATS stats;
    build(stats);
    EXPECT_EQ(stats.get_common_stats().get_content_str(), s_call0);
    EXPECT_EQ(stats.entries[0].entries[1].get_common_stats().get_content_str(), s_i1);
    EXPECT_EQ(stats.entries[0].entries[1].entries[1].get_common_stats().get_content_str(), s_zero);
    EXPECT_EQ(stats.entries[3].get_common_stats().get_content_str(), s_zero);

    EXPECT_EQ(l_error([&] { (void)stats.get_summary_str_at_hierarchy("", "iter"); }),
              "Unknown run-time statistics level 'iter'");
}

TEST_F(RtmRuntimeTree, LogsAreWrittenOnlyWhenTheLastFlagIsOn)
{
    {
        RTM_RACAD_RUNTIME_STATS stats;
        build(stats);
        stats.m_print_runtime_info = true;
        stats.m_print_runtime_info = false;
    }
    EXPECT_EQ(file_count(), 0u);
    {
        RTM_RACAD_RUNTIME_STATS stats;
        stats.m_print_runtime_info = false;
        stats.m_print_runtime_info = true;
    }
    EXPECT_EQ(file_count(), 7u);
    for (const char* suffix : s_suffixes) EXPECT_TRUE(fs::exists(std::string("racad_runtime_0") + suffix)) << suffix;
}

TEST_F(RtmRuntimeTree, LogContents)
{
    {
        auto stats = std::make_unique<RTM_RACAD_RUNTIME_STATS>();
        build(*stats);
        stats->m_print_runtime_info = true;
    }
    const std::string thd_header = ADDITIONAL_INFO_PER_THD::get_str_header();
    const std::string bin_header = "\tnum_sct\tnum_sct_enabled\tnum_sct_succeeded";

    EXPECT_EQ(read("racad_runtime_0_total.log"), "duration\t" + s_common_header + "\n4\t" + s_call0 + "\n\n");

    EXPECT_EQ(read("racad_runtime_0_per_call.log"), "call\tduration\t" + s_common_header + "\tmake_adapter\n" +
                                                        "0\t2\t" + s_call0 + "\t0\n" + "1\t1\t" + s_zero + "\t0\n" +
                                                        "2\t1\t" + s_zero + "\t0\n" + "3\t0.5\t" + s_zero + "\t0\n\n");

    EXPECT_EQ(read("racad_runtime_0_per_call_lap_times.log"), "call\ttotal\ta\tb\n0\t2\t0.5\t1.5\n1\t1\t0.25\t0.75\n"
                                                              "call\ttotal\ta\tb\tc\n2\t1\t0.125\t0.125\t0.25\n"
                                                              "call\ttotal\t\n3\t0.5\t\n");

    // Sixteen columns in the header and in every row.
    const std::string aggregate = read("racad_runtime_0_per_bin_aggregate.log");
    EXPECT_EQ(aggregate, "bin\tduration\t" + s_common_header + bin_header + "\n" + "0\t0.25\t" + s_zero +
                             "\t0\t0\t0\n" + "1\t1.5\t" + s_i1 + "\t3\t2\t1\n" + "2\t0.5\t" + s_i2 + "\t0\t0\t0\n");
    std::istringstream lines(aggregate);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(l_columns(line), 16u) << line;

    std::string bins = "call\tbin\tduration\t" + s_common_header + bin_header + "\n" + "0\t0\t0.25\t" + s_zero +
                       "\t0\t0\t0\n" + "0\t1\t1\t" + s_i1 + "\t2\t2\t1\n" + "0\t2\t0.5\t" + s_i2 + "\t0\t0\t0\n" +
                       "1\t0\t0\t" + s_zero + "\t0\t0\t0\n" + "1\t1\t0.5\t" + s_zero + "\t1\t0\t0\n" + "1\t2\t0\t" +
                       s_zero + "\t0\t0\t0\n";
    for (int c = 2; c < 4; ++c)
        for (int b = 0; b < 3; ++b)
            bins += std::to_string(c) + "\t" + std::to_string(b) + "\t0\t" + s_zero + "\t0\t0\t0\n";
    EXPECT_EQ(read("racad_runtime_0_per_bin.log"), bins + "\n");

    // Empty bins leave empty lines; "duration" appears three times in the
    // header; unset bounds read "illegal" here and -2147483647 per iteration.
    const std::string thd_rows =
        "\n0\t1\t0\t0.5\t" + s_i1 + "\t100\tillegal\t-50\t200\t10.000000\t10.500000\t0.500000\t-1\t3\n" +
        "0\t1\t1\t0.25\t" + s_zero + "\tillegal\tillegal\tillegal\tillegal\t0.000000\t0.000000\t0.000000\t-1\t4\n" +
        "0\t2\t0\t0.125\t" + s_i2 + "\tillegal\tillegal\tillegal\tillegal\t0.000000\t0.000000\t0.000000\t-1\t-1";
    EXPECT_EQ(read("racad_runtime_0_per_thd.log"), "call\tbin\tthd\tduration\t" + s_common_header + "\t" + thd_header +
                                                       "\n" + thd_rows + "\n\n\n\n\n\n\n\n\n\n\n");

    const std::string iter_rows = "\n0\t1\t0\t0\t3\t100\t" + s_i1 + "\t-50\t200\t1\t100\t200\tconverge\n\n" +
                                  "0\t2\t0\t0\t5\t-10\t" + s_i2 +
                                  "\t-2147483647\t-2147483647\t-2147483647\t-2147483647\t-2147483647\tfail_converge";
    EXPECT_EQ(read("racad_runtime_0_per_iter.log"), "call\tbin\tthd\titer\tct\ttarget\t" + s_common_header +
                                                        "\tlow\thigh\tpivot\tlow_new\thigh_new\texit_status\n" +
                                                        iter_rows + "\n\n\n\n\n\n\n\n\n\n\n");
}

TEST_F(RtmRuntimeTree, AnEmptyTreeStillWritesHeaders)
{
    RTM_RACAD_RUNTIME_STATS stats;
    stats.print_per_call_summary();
    stats.print_per_call_lap_times();
    stats.print_aggregate_bin_summary();
    EXPECT_EQ(read("racad_runtime_0_per_call.log"), "call\tduration\t" + s_common_header + "\tmake_adapter\n\n\n");
    EXPECT_EQ(read("racad_runtime_0_per_call_lap_times.log"), "");
    EXPECT_EQ(read("racad_runtime_0_per_bin_aggregate.log").substr(0, 4), "bin\t");
}

TEST_F(RtmRuntimeTree, UncreatableLogsAreReportedOnceEach)
{
    // A working directory that no longer exists: no log can be created,
    // whatever the permissions of the user running the test.
    const fs::path gone = m_dir / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    {
        RTM_RACAD_RUNTIME_STATS stats;
        build(stats);
        stats.m_print_runtime_info = true;
    }
    fs::current_path(m_dir);
    std::vector<std::string> reported;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines()) reported.push_back(line.text);
    ASSERT_EQ(reported.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(reported[i], std::string("Cannot create run-time statistics log racad_runtime_0") + s_suffixes[i]);
}

TEST_F(RtmRuntimeTree, ARunningTimerAtUnloadDropsTheLogsWithoutEndingTheProcess)
{
    {
        RTM_RACAD_RUNTIME_STATS stats;
        stats.timer.running = true;
        stats.m_print_runtime_info = true;
    }
    EXPECT_EQ(file_count(), 0u);
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("Run-time statistics logs not written"), std::string::npos);
    EXPECT_NE(lines[0].text.find("!timer.running"), std::string::npos);
}
