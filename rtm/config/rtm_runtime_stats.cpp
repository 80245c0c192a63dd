/*
 * Writes the statistics gathered in one global object to tab-separated log files when that object
 * is destroyed. Each print method turns one view of the nested call, bin, thread and iteration
 * records into text and hands it to l_write_log under a name from log_name. The dump counter is
 * part of every name, so it is raised only after the last log. The two info types add their own
 * columns to the rows.
 */
#include "rtm/config/rtm_runtime_stats.h"

#include <exception>
#include <fstream>

#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

using RTM_BF_RUNTIME_COMMON::COMMON_STATS;
using RTM_BF_RUNTIME_COMMON::RTM_NOW_WC_TIME;
using RTM_BF_RUNTIME_COMMON::TIMER;

namespace rtm_runtime_detail {

// Takes the caller's file and line, so that the error points to where the level was used.
void unknown_level(const std::string& level, const char* file, int line)
{
    MSG_INTERNAL_ERROR::report_varg("RTM", file, line, "Unknown run-time statistics level '%s'", level.c_str());
}

}  // namespace rtm_runtime_detail

// The order must match get_str_header. Counts 10, 4 and 3 give three tab-separated fields without
// a trailing tab, so the caller supplies the separators around them.
std::string ADDITIONAL_INFO_PER_BIN::get_str() const
{
    return std::to_string(num_sct) + '\t' + std::to_string(num_sct_enabled) + '\t' + std::to_string(num_sct_succeeded);
}

std::string ADDITIONAL_INFO_PER_BIN::get_str_header() { return "num_sct\tnum_sct_enabled\tnum_sct_succeeded"; }

std::string ADDITIONAL_INFO_PER_CALL::get_str() const
{
    std::ostringstream os;
    os << make_adapter.get();
    return os.str();
}

std::string ADDITIONAL_INFO_PER_CALL::get_str_header() { return "make_adapter"; }

namespace {

// Replaces an existing file of the same name. A file that cannot be opened costs a debug message
// and this one log; the caller carries on with the next.
void l_write_log(const std::string& name, const std::string& text)
{
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out) {
        RTM_DBG::msg("Cannot create run-time statistics log %s", name.c_str());
        return;
    }
    out << text;
}

}  // namespace

RTM_RACAD_RUNTIME_STATS racad_runtime_stats;

RTM_RACAD_RUNTIME_STATS::~RTM_RACAD_RUNTIME_STATS()
{
    if (!m_print_runtime_info) return;
    // Runs at unload: an internal error (a timer left running) must not end
    // the process from a destructor.
    try {
        // An exception from one of these calls skips the remaining logs and the counter step, but
        // the logs already written stay.
        print_racad_summary();
        print_per_call_summary();
        print_per_call_lap_times();
        print_aggregate_bin_summary();
        print_per_bin_summary();
        print_per_thread_summary();
        print_per_iter_summary();
        m_dump_counter.fetch_add(1);
    } catch (const std::exception& e) {
        RTM_DBG::msg("Run-time statistics logs not written: %s", e.what());
    }
}

// The logs of one dump share a number because the counter does not move between them: with counter
// 0, "_per_bin.log" becomes racad_runtime_0_per_bin.log in the current directory.
std::string RTM_RACAD_RUNTIME_STATS::log_name(const char* suffix) const
{
    return "racad_runtime_" + std::to_string(m_dump_counter.load()) + suffix;
}

void RTM_RACAD_RUNTIME_STATS::print_racad_summary() const
{
    l_write_log(log_name("_total.log"), get_summary_str_header("") + '\n' + get_summary_str("") + "\n\n");
}

// Header and rows must be requested for the same hierarchy name, or the columns would not fit each
// other. The bin and thread summaries follow the same pattern.
void RTM_RACAD_RUNTIME_STATS::print_per_call_summary() const
{
    l_write_log(log_name("_per_call.log"), get_summary_str_at_hierarchy_header("", HIER_NAME_CALL::s_name) + '\n' +
                                               get_summary_str_at_hierarchy("", HIER_NAME_CALL::s_name) + "\n\n");
}

void RTM_RACAD_RUNTIME_STATS::print_per_call_lap_times()
{
    std::ostringstream os;
    // Points into entries, which the loop does not change, so the names are compared without a
    // copy. Calls with laps {a, b}, {a, b} and {a} give a header, two rows, a new header and one
    // row.
    const std::deque<std::string>* previous = nullptr;
    size_t i = 0;
    for (const RTM_RACAD_CALL_STATS& call : entries) {
        const auto& laps = call.info.lap_timer;
        // The header repeats only when the lap names change.
        if (previous == nullptr || *previous != laps.names) {
            os << "call\ttotal\t";
            for (size_t n = 0; n < laps.names.size(); ++n) os << (n ? "\t" : "") << laps.names[n];
            os << '\n';
        }
        previous = &laps.names;
        // The index counts calls from 0 across the whole file and does not restart under a
        // repeated header.
        os << i++ << '\t' << call.timer << '\t';
        for (size_t n = 0; n < laps.laps.size(); ++n) os << (n ? "\t" : "") << laps.laps[n];
        os << '\n';
    }
    l_write_log(log_name("_per_call_lap_times.log"), os.str());
}

// Adds up bins of equal index over all calls: if bin 1 has num_sct 5 in one call and 7 in another,
// row 1 shows 12.
void RTM_RACAD_RUNTIME_STATS::print_aggregate_bin_summary() const
{
    std::ostringstream os;
    os << HIER_NAME_BIN::s_name << '\t' << RTM_RACAD_BIN_STATS::get_summary_str_header("") << '\n';
    // The accumulators are created anew for each index, so no bin's sums leak into the next. Rows
    // 0 to 2 are written even if no call has such a bin; higher bins are not part of this log.
    for (size_t b = 0; b < 3; ++b) {
        TIMER<RTM_NOW_WC_TIME> duration;
        COMMON_STATS stats;
        ADDITIONAL_INFO_PER_BIN counts;
        for (const RTM_RACAD_CALL_STATS& call : entries) {
            // A call may hold fewer than three bins; without this test the access below would run
            // past the end.
            if (b >= call.entries.size()) continue;
            const RTM_RACAD_BIN_STATS& bin = call.entries[b];
            duration += bin.timer;
            stats += bin.get_common_stats();
            counts.num_sct += bin.info.num_sct;
            counts.num_sct_enabled += bin.info.num_sct_enabled;
            counts.num_sct_succeeded += bin.info.num_sct_succeeded;
        }
        // The three bin counts close the row, as the header names them.
        os << b << '\t' << duration << '\t' << stats.get_content_str() << '\t' << counts.get_str() << '\n';
    }
    l_write_log(log_name("_per_bin_aggregate.log"), os.str());
}

void RTM_RACAD_RUNTIME_STATS::print_per_bin_summary() const
{
    l_write_log(log_name("_per_bin.log"), get_summary_str_at_hierarchy_header("", HIER_NAME_BIN::s_name) + '\n' +
                                              get_summary_str_at_hierarchy("", HIER_NAME_BIN::s_name) + "\n\n");
}

void RTM_RACAD_RUNTIME_STATS::print_per_thread_summary() const
{
    l_write_log(log_name("_per_thd.log"), get_summary_str_at_hierarchy_header("", HIER_NAME_THD::s_name) + '\n' +
                                              get_summary_str_at_hierarchy("", HIER_NAME_THD::s_name) + "\n\n");
}

// Uses the content functions, not the summaries used by most of the other logs. The header is
// given the call level's name and a tab as its prefix, while the rows start from an empty one.
void RTM_RACAD_RUNTIME_STATS::print_per_iter_summary() const
{
    l_write_log(log_name("_per_iter.log"),
                RTM_RACAD_CALL_STATS::get_content_str_header(std::string(HIER_NAME_CALL::s_name) + '\t') + '\n' +
                    get_content_str("") + "\n\n");
}
