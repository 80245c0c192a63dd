/*
 * Holds the process-wide retimer counters and prints them, and supplies the clocks, sums and text
 * rows of the solver records. Both public print functions go through one local routine, which
 * always writes the debug log and also fills a table when given one. Values and their names sit in
 * parallel arrays linked by index alone. Solver counters add up through operator+=, which expects
 * stopped timers, and each row function is paired with a header function that must list the same
 * columns in the same order.
 */
#include "rtm/config/rtm_stats.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

// ---------------------------------------------------------------------------
// RTM_STATS
// ---------------------------------------------------------------------------

std::atomic<int64_t> RTM_STATS::INT_STATS[RTM_STATS::NUM_INT_STATS];
float RTM_STATS::FLOAT_STATS[RTM_STATS::NUM_FLOAT_STATS];
KTL_HASH_LITE<std::string, uint64_t> RTM_STATS::s_hold_path_failure_types;

// Entry i labels INT_STATS[i] and is also the lookup key of int_stat, so a rename must reach the
// callers that pass the text. Insert a name at the position of its counter and adjust
// NUM_INT_STATS with it: too many names fail to compile, while too few leave null pointers at the
// end, which strcmp and "%s" cannot take.
const char* const RTM_STATS::INT_STATS_NAMES[RTM_STATS::NUM_INT_STATS] = {
    "Number of iterations",
    "Number of BF clock transfers",
    "Number of all-clock-transfer BF calls",
    "Number of single-clock-transfer BF calls",
    "Number of BF iterations",
    "Number of dual graph edges",
    "Number of dual graph nodes",
    "Number of dual graph nodes that failed EA",
    "Number of register moves",
    "Number of backward register moves attempted",
    "Number of failed register moves due to initial condition",
    "Number of failed register moves due to backward reconvergent",
    "Number of failed register moves due to incompatibility",
    "Number of failed register moves due to unsupported high power-ups on BLE FFs",
    "Number of failed register moves due to power-up unknown buried slots",
    "Number of cumulative register moves",
    "Number of clock pairs with new timing paths",
    "Number of dont_touch nodes",
    "Number of dont_touch useless nodes",
    "Number of traversed subdomains",
    "Number of negative cycles found",
    "Number of BF edges checked",
    "Number of constraints in the constraint graph",
    "Number of locations disabled due to clock overuse",
    "Number of dont_touch nodes to prevent self clock transfers",
    "Number of cut edges extended for variable latency by zero",
    "Number of cut edges extended for variable latency by one",
    "Number of cut edges extended for variable latency by two",
    "Number of cut edges extended for variable latency by three",
    "Number of cut edges extended for variable latency by four or more",
    "Number of cut edges extended for variable latency already used",
    "Number of sclr/ena slots that can't be used because only one retimable",
    "Number of sclr/ena slots that must be retimed together",
    "Number of dynamic hold constraint calls made",
    "Number of dynamic hold constraint call failures",
    "Number of dynamic hold constraints added",
    "Number of dynamic duplicate hold constraints skipped",
    "Number of dynamic hold clock conflict",
    "Number of dynamic hold setup slack too small",
    "Number of dynamic hold should already be fixed",
    "Number of dynamic hold fixed",
    "Number of setup constraints updated by setup constraints",
    "Number of setup constraints updated by heuristic constraints",
    "Number of heuristic constraints updated by setup constraints",
    "Number of heuristic constraints updated by heuristic constraints",
    "Number of setup constraints not updated by setup constraints",
    "Number of setup constraints not updated by heuristic constraints",
    "Number of heuristic constraints not updated by setup constraints",
    "Number of heuristic constraints not updated by heuristic constraints",
    "Number of heuristic constraints looser than setup constraints",
    "Number of heuristic constraints tighter than setup constraints",
    "Number of failing heuristic constraints that appear on final critical chains",
    "Number of clock legality calls",
    "Number of clock legality call failures",
    "Number of power-up legality calls",
    "Number of power-up legality call failures",
    "Number of BLE registers with power-up CARE",
    "Maximum number of forward register moves over a dual graph node",
    "Maximum number of backward register moves over a dual graph node",
};

// Same index pairing as the counter names, here two or three to a row: index 2 is the average
// retiming depth, index 3 the cpu time.
const char* const RTM_STATS::FLOAT_STATS_NAMES[RTM_STATS::NUM_FLOAT_STATS] = {
    "Fraction of relaxed nodes in BF", "RTM report generation time (seconds)", "Average retiming depth",
    "Total retimer cpu time",          "Total retimer wall-clock time",        "Total retimer giga instructions",
};

namespace {

// The arguments must match the format exactly, since they pass through C varargs; hence the cast
// to long long before "%lld".
template <class... ARGS>
std::string l_format(const char* format, ARGS... args)
{
    // snprintf cuts longer text to 63 characters. A 64-bit integer needs at most 20, and the
    // largest float under "%f" needs 47 with its sign, so both kinds of table value fit.
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

void l_add_row(RDB_TABLE_OBJECT* table, const char* name, const std::string& value)
{
    table->add_row({new RDB_TABLE_STRING_ELEMENT(name), new RDB_TABLE_STRING_ELEMENT(value)});
}

// Writes the statistics block; fills `table` alongside when it is given.
void l_print_stats(RDB_TABLE_OBJECT* table)
{
    RTM_DBG::msg("RTM statistics report [");
    // The column titles are an ordinary first row, so they must be added before any value. The
    // finished table has 1 + 59 + 6 = 66 rows.
    if (table) l_add_row(table, "Statistic", "Value");

    for (int i = 0; i < RTM_STATS::NUM_INT_STATS; ++i) {
        // Loaded once, so the log line and the table row agree even if a worker adds to the
        // counter in between.
        const long long value = static_cast<long long>(RTM_STATS::INT_STATS[i].load());
        RTM_DBG::msg("%s = %lld", RTM_STATS::INT_STATS_NAMES[i], value);
        if (table) l_add_row(table, RTM_STATS::INT_STATS_NAMES[i], l_format("%lld", value));
    }
    for (int i = 0; i < RTM_STATS::NUM_FLOAT_STATS; ++i) {
        const double value = RTM_STATS::FLOAT_STATS[i];
        RTM_DBG::msg("%s = %f", RTM_STATS::FLOAT_STATS_NAMES[i], value);
        if (table) l_add_row(table, RTM_STATS::FLOAT_STATS_NAMES[i], l_format("%f", value));
    }

    // Hold-failure types, most frequent first; they get no table rows.
    std::vector<std::pair<std::string, uint64_t>> failures(RTM_STATS::s_hold_path_failure_types.begin(),
                                                           RTM_STATS::s_hold_path_failure_types.end());
    // Entries with equal counts keep the order in which the hash table yielded them: counts 3, 7,
    // 3 print as 7, 3, 3, with the two 3s in table order.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& failure : failures)
        RTM_DBG::msg("Hold Failure Type '%s' = %lu", failure.first.c_str(), static_cast<unsigned long>(failure.second));

    RTM_DBG::msg("] RTM statistics report");
}

}  // namespace

// Linear search by exact text, so a frequent caller does better to keep the reference. It stays
// valid for the whole process because the array is static.
std::atomic<int64_t>& RTM_STATS::int_stat(const char* name)
{
    for (int i = 0; i < NUM_INT_STATS; ++i)
        if (std::strcmp(INT_STATS_NAMES[i], name) == 0) return INT_STATS[i];
    MSG_INTERNAL_ERROR::report(name, "RTM", __FILE__, __LINE__);
}

void RTM_STATS::reset_stats()
{
    // Each store is atomic but the sweep is not: an addition made by a worker meanwhile may be
    // wiped or may survive, depending on whether its counter was already passed.
    for (std::atomic<int64_t>& stat : INT_STATS) stat.store(0);
    for (float& stat : FLOAT_STATS) stat = 0.0f;
}

void RTM_STATS::print_retimer_stats_for_early_rtm() { l_print_stats(nullptr); }

void RTM_STATS::print_report(RTM_REPORT* /*report*/, RDB_FOLDER_OBJECT& folder)
{
    RDB_TABLE_OBJECT* table = rdb_create_rdb_tcl_table(RTM_REPORT_STRINGS::TBL_INTERNAL_STATISTICS_NAME);
    // Until add_table below hands the table to the folder, this function owns it, so an exception
    // while filling must delete it here. The handover stays outside the try block so that the
    // table is not deleted after the folder has taken it.
    try {
        l_print_stats(table);
    } catch (...) {
        delete table;
        throw;
    }
    RTM_REPORT::add_table(folder, table);
}

// ---------------------------------------------------------------------------
// RTM_BF_RUNTIME_COMMON
// ---------------------------------------------------------------------------

namespace RTM_BF_RUNTIME_COMMON {

// The clock belongs to the calling thread, so a timer using it must be started and stopped on the
// same thread; readings from two threads have no common origin.
double THREAD_CPU_TIME::now()
{
    timespec ts;
    const int status = clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    RTM_ASSERT(status == 0);
    // Joined as integers before the single division: 2 s and 500000000 ns give 2500000000 ns,
    // returned as 2.5.
    const uint64_t ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    return static_cast<double>(ns) / 1e9;
}

double RTM_NOW_WC_TIME::now()
{
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // For a present-day epoch value near 1.7e9 seconds, a double resolves steps of about 0.24
    // microseconds, so shorter wall-clock intervals are lost in rounding.
    return static_cast<double>(ns) / 1e9;
}

COMMON_STATS& COMMON_STATS::operator+=(const COMMON_STATS& b)
{
    // The timer sum checks that neither timer runs.
    timer += b.timer;
    success += b.success;
    fail += b.fail;
    checked += b.checked;
    skipped += b.skipped;
    relaxed += b.relaxed;
    edge_iters += b.edge_iters;
    queue_iters += b.queue_iters;
    loop_iters += b.loop_iters;
    // Two records with nodes 100 and 250 and success 1 and 2 sum to nodes 250 and success 3. The
    // two maxima are independent, so the resulting nodes and edges may come from different
    // records.
    nodes = std::max(nodes, b.nodes);
    edges = std::max(edges, b.edges);
    return *this;
}

std::string COMMON_STATS::get_content_str() const
{
    // Needed because the row streams timer.total directly and so bypasses the check in the timer's
    // own output operator. An interval still open would be missing from the total.
    RTM_ASSERT(!timer.running);
    std::ostringstream os;
    // The default stream format keeps six significant digits, so a total of 1234.5678 seconds
    // prints as 1234.57.
    os << timer.total << '\t' << success << '\t' << fail << '\t' << checked << '\t' << skipped << '\t' << relaxed
       << '\t' << edge_iters << '\t' << queue_iters << '\t' << loop_iters << '\t' << nodes << '\t' << edges;
    return os.str();
}

std::string COMMON_STATS::get_content_str_header()
{
    return "duration\tsuccess\tfail\tchecked\tskipped\trelaxed\tedge_iters\tqueue_iters\tloop_iters\tnodes\tedges";
}

std::ostream& operator<<(std::ostream& os, const COMMON_STATS& stats) { return os << stats.get_content_str(); }

void ADDITIONAL_INFO_PER_THD::mark_start_time()
{
    // Zero stands for "not marked yet", which is how a second mark on the same record is caught.
    RTM_ASSERT(start_time == 0.0);
    start_time = RTM_NOW_WC_TIME::now();
}

void ADDITIONAL_INFO_PER_THD::mark_end_time()
{
    RTM_ASSERT(end_time == 0.0);
    end_time = RTM_NOW_WC_TIME::now();
    // Requires mark_start_time to have run first; with start_time still 0.0 the duration would be
    // the seconds since the epoch.
    duration = end_time - start_time;
}

namespace {

// Turns -2147483647 into "illegal" and -150 into "-150". Only the thread record uses it; iteration
// rows print the raw number.
std::string l_slack_str(int32_t slack)
{
    return slack == s_invalid_slack ? std::string("illegal") : std::to_string(slack);
}

}  // namespace

std::string ADDITIONAL_INFO_PER_THD::get_str() const
{
    // The times go through "%f" because default stream formatting would shorten an epoch time such
    // as 1700000000.25 to 1.7e+09, making start and end indistinguishable.
    return l_slack_str(final_target) + '\t' + l_slack_str(final_fail) + '\t' + l_slack_str(init_low) + '\t' +
           l_slack_str(init_high) + '\t' + l_format("%f", start_time) + '\t' + l_format("%f", end_time) + '\t' +
           l_format("%f", duration) + '\t' + std::to_string(id) + '\t' + std::to_string(sct);
}

std::string ADDITIONAL_INFO_PER_THD::get_str_header()
{
    return "final_target\tfinal_fail\tinit_low\tinit_high\tstart_time\tend_time\tduration\tid\tsct";
}

}  // namespace RTM_BF_RUNTIME_COMMON

// ---------------------------------------------------------------------------
// RTM_BF_SOLVER_ITER_STATS
// ---------------------------------------------------------------------------

std::string RTM_BF_SOLVER_ITER_STATS::get_content_str(const std::string& prefix) const
{
    std::ostringstream os;
    // The prefix must already end in a tab, as no separator is written after it. The status prints
    // as a word through the operator<< below.
    os << prefix << ct << '\t' << target << '\t' << stats.get_content_str() << '\t' << low << '\t' << high << '\t'
       << pivot << '\t' << low_new << '\t' << high_new << '\t' << exit_status;
    return os.str();
}

std::string RTM_BF_SOLVER_ITER_STATS::get_content_str_header(const std::string& prefix)
{
    // The shared counter columns sit in the middle: 2 + 11 + 6 = 19. A counter added to
    // COMMON_STATS therefore shifts "low" and everything after it in the iteration log.
    return prefix + "ct\ttarget\t" + RTM_BF_RUNTIME_COMMON::COMMON_STATS::get_content_str_header() +
           "\tlow\thigh\tpivot\tlow_new\thigh_new\texit_status";
}

std::ostream& operator<<(std::ostream& os, RTM_BF_SOLVER_ITER_STATS::EXIT_STATUS status)
{
    // Indexed by the enum's numeric value, so a new status needs its name at the same position and
    // a higher bound in the range check.
    static const char* const s_names[] = {"unset", "cont", "converge", "fail_converge", "bad_neg_cycle"};
    const int32_t value = static_cast<int32_t>(status);
    // A value outside the enum, such as 7, prints as "7" instead of reading past the array.
    // Streaming the integer copy matters, since streaming `status` would call this operator again
    // without end.
    if (value < 0 || value > 4) return os << value;
    return os << s_names[value];
}
