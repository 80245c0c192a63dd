// Statistics of the retimer.
//
// RTM_STATS: process-wide counters and figures that every stage of a run
// adds to, printed to the debug log and as a table of the retiming report.
//
// RTM_BF_RUNTIME_COMMON: the measuring kit of the Bellman-Ford solver and the
// retiming-aware prediction (clock policies, timers, solver counters, the
// record of one solver thread), and RTM_BF_SOLVER_ITER_STATS, the record of
// one binary-search iteration. Every record renders itself as one
// tab-separated row and names its columns in a matching header; the
// run-time hierarchy (rtm_runtime_stats.h) nests them and writes the logs.
// None of these types locks: each object is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>

#include "ktl_hash_lite_sys.h"
#include "rtm/config/rtm_assert.h"

class RDB_FOLDER_OBJECT;
class RTM_REPORT;

class RTM_STATS
{
public:
    static constexpr int NUM_INT_STATS = 59;
    static constexpr int NUM_FLOAT_STATS = 6;

    // Updated from worker threads with atomic additions (or a store, for
    // sizes and maxima).
    static std::atomic<int64_t> INT_STATS[NUM_INT_STATS];
    static const char* const INT_STATS_NAMES[NUM_INT_STATS];
    // Written on the host's calling thread only.
    static float FLOAT_STATS[NUM_FLOAT_STATS];
    static const char* const FLOAT_STATS_NAMES[NUM_FLOAT_STATS];
    // Hold-path failure type -> count. Never cleared: counts accumulate for
    // the life of the process.
    static KTL_HASH_LITE<std::string, uint64_t> s_hold_path_failure_types;

    // The counter with that name; an unknown name is an internal error
    // naming it.
    static std::atomic<int64_t>& int_stat(const char* name);
    // Zeroes the counters and figures; the hold-failure counts stay.
    static void reset_stats();
    // Writes the statistics block to the debug log.
    static void print_retimer_stats_for_early_rtm();
    // Writes the block and appends the two-column statistics table (header,
    // one row per counter, one per figure) to `folder`, which takes it.
    static void print_report(RTM_REPORT* report, RDB_FOLDER_OBJECT& folder);
};

namespace RTM_BF_RUNTIME_COMMON {

// The engine's invalid slack value.
constexpr int32_t s_invalid_slack = static_cast<int32_t>(0x80000001u);

// CPU seconds consumed by the calling thread.
struct THREAD_CPU_TIME
{
    static double now();
};

// Wall-clock seconds since the epoch.
struct RTM_NOW_WC_TIME
{
    static double now();
};

// Accumulating stopwatch: `total` sums every completed start/stop interval.
template <class CLOCK>
struct TIMER
{
    double total = 0.0;
    double started_at = 0.0;
    uint64_t count = 0;
    bool running = false;

    void start()
    {
        const double t = CLOCK::now();
        started_at = t;
        RTM_ASSERT(!running);
        ++count;
        running = true;
    }

    void stop()
    {
        const double t = CLOCK::now();
        total += t - started_at;
        RTM_ASSERT(running);
        running = false;
    }

    double get() const
    {
        RTM_ASSERT(!running);
        return total;
    }

    // Adds b's total; `started_at` and `count` stay.
    TIMER& operator+=(const TIMER& b)
    {
        RTM_ASSERT(!running);
        RTM_ASSERT(!b.running);
        total += b.total;
        return *this;
    }
};

// Writes `total` in the stream's current format.
template <class CLOCK>
std::ostream& operator<<(std::ostream& os, const TIMER<CLOCK>& timer)
{
    RTM_ASSERT(!timer.running);
    return os << timer.total;
}

// Records named intervals: each lap measures the time since the previous
// lap, or since start() for the first. Never stopped.
template <class CLOCK>
struct LAP_TIMER
{
    std::deque<std::string> names;
    std::deque<double> laps;
    double lap_start = 0.0;
    bool running = false;

    void start()
    {
        const double t = CLOCK::now();
        lap_start = t;
        RTM_ASSERT(!running);
        running = true;
    }

    void lap(std::string name)
    {
        const double t = CLOCK::now();
        const double d = t - lap_start;
        names.push_back(std::move(name));
        laps.push_back(d);
        lap_start = t;
        RTM_ASSERT(running);
    }
};

// Runs a timer it does not own from activate() to the end of its scope
// (also when the scope is left by an exception). The timer must outlive it.
template <class CLOCK>
class SCOPED_TIMER
{
public:
    explicit SCOPED_TIMER(TIMER<CLOCK>& timer) : m_timer(&timer) {}
    SCOPED_TIMER(const SCOPED_TIMER&) = delete;
    SCOPED_TIMER& operator=(const SCOPED_TIMER&) = delete;
    // A timer stopped behind the guard's back is reported, not swallowed.
    ~SCOPED_TIMER() noexcept(false)
    {
        if (m_active) m_timer->stop();
    }

    void activate()
    {
        RTM_ASSERT(!m_active);
        m_timer->start();
        m_active = true;
    }

private:
    TIMER<CLOCK>* m_timer;
    bool m_active = false;
};

// Counters of Bellman-Ford solver work. Sums add everything except `nodes`
// and `edges`, which keep the largest graph seen.
struct COMMON_STATS
{
    TIMER<THREAD_CPU_TIME> timer;
    uint64_t success = 0;
    uint64_t fail = 0;
    uint64_t checked = 0;
    uint64_t skipped = 0;
    uint64_t relaxed = 0;
    uint64_t edge_iters = 0;
    uint64_t queue_iters = 0;
    uint64_t loop_iters = 0;
    uint64_t nodes = 0;
    uint64_t edges = 0;

    COMMON_STATS& operator+=(const COMMON_STATS& b);
    // The timer's total (default double format), then the ten counters.
    std::string get_content_str() const;
    // "duration" and the ten counter names (eleven columns).
    static std::string get_content_str_header();
};

std::ostream& operator<<(std::ostream& os, const COMMON_STATS& stats);

// The extra record of one solver thread entry (one solve of one super clock
// transfer).
struct ADDITIONAL_INFO_PER_THD
{
    int32_t final_target = s_invalid_slack;
    int32_t final_fail = s_invalid_slack;
    int32_t init_low = s_invalid_slack;
    int32_t init_high = s_invalid_slack;
    double start_time = 0.0;
    double end_time = 0.0;
    double duration = 0.0;
    int32_t id = -1;
    int32_t sct = -1;

    static constexpr bool s_is_empty = false;

    // Each mark is taken once.
    void mark_start_time();
    void mark_end_time();

    // Slack fields print "illegal" for the invalid value; times print with
    // six decimals.
    std::string get_str() const;
    static std::string get_str_header();
};

}  // namespace RTM_BF_RUNTIME_COMMON

// The record of one binary-search iteration of the solver.
struct RTM_BF_SOLVER_ITER_STATS
{
    enum EXIT_STATUS : int32_t
    {
        UNSET = 0,
        CONT = 1,
        CONVERGE = 2,
        FAIL_CONVERGE = 3,
        BAD_NEG_CYCLE = 4,
    };

    int32_t ct = -2;
    int32_t target = RTM_BF_RUNTIME_COMMON::s_invalid_slack;
    int32_t low = RTM_BF_RUNTIME_COMMON::s_invalid_slack;
    int32_t high = RTM_BF_RUNTIME_COMMON::s_invalid_slack;
    int32_t pivot = RTM_BF_RUNTIME_COMMON::s_invalid_slack;
    int32_t low_new = RTM_BF_RUNTIME_COMMON::s_invalid_slack;
    int32_t high_new = RTM_BF_RUNTIME_COMMON::s_invalid_slack;
    EXIT_STATUS exit_status = UNSET;
    RTM_BF_RUNTIME_COMMON::COMMON_STATS stats;

    // `prefix` unchanged, then ct, target, the stats row, low, high, pivot,
    // low_new, high_new and the status name. Integers are plain signed
    // decimals (the invalid value prints -2147483647).
    std::string get_content_str(const std::string& prefix) const;
    // `prefix` and the nineteen column names of the row.
    static std::string get_content_str_header(const std::string& prefix);
};

std::ostream& operator<<(std::ostream& os, RTM_BF_SOLVER_ITER_STATS::EXIT_STATUS status);
