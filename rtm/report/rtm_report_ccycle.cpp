/*
 * Computes the largest positive retiming value per source clock and merges it with counts that the
 * generic database keeps by clock name. The report and the plain write take the same path: open
 * the persisted database or a temporary one, build the latency map, walk the clock list, update
 * m_c_cycle_map and write the database back. Overloads taking an RTM_FLOW_STATE just collect the
 * pointers and delegate. The stored counts are shared state that accumulates: a call starts from
 * what the previous one stored.
 */
#include "rtm/report/rtm_report_ccycle.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/khd/khd.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/sta/sta.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/report/rtm_generic_database.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

RTM_FILE_INIT();

namespace {

const char* const l_cycles_column = "Number of additional cycles";
const char* const l_footer =
    "Note: Due to retiming optimizations, a clock domain may require a longer reset sequence to ensure correct "
    "functionality.  The table above indicates the minimum number of additional reset sequence cycles needed for "
    "each clock domain.";

// The host's clocks in its order, and -1 when its latency is above 1.
std::vector<int> l_clock_list(const KTL_HASH_LITE<int, int>& latency)
{
    const STA_CLOCK_UTIL* clock_util = tdc_get_clock_util();
    if (clock_util == nullptr) MSG_INTERNAL_ERROR::report("clock_util", "RTM", __FILE__, __LINE__);
    std::vector<int> clocks = clock_util->get_all_clock_ids();
    // A latency of exactly 1 on -1 adds no entry, while 2 does. The std::find keeps -1 from being
    // listed twice, which would add its latency to the stored count twice.
    auto top = latency.find(-1);
    if (top != latency.end() && top->second > 1 && std::find(clocks.begin(), clocks.end(), -1) == clocks.end())
        clocks.push_back(-1);
    return clocks;
}

// The persisted database, or a fresh one this call owns.
RTM_GENERIC_DATABASE* l_database(std::unique_ptr<RTM_GENERIC_DATABASE>& own)
{
    RTM_GENERIC_DATABASE* db = rtm_get_generic_rtm_db();
    if (db != nullptr) return db;
    // The caller's `own` keeps the fresh database alive, so it has to outlive every use of the
    // returned raw pointer.
    own = std::make_unique<RTM_GENERIC_DATABASE>();
    return own.get();
}

int l_persisted(const RTM_GENERIC_DATABASE& db, const std::string& name)
{
    // A name without an entry counts as 0, and find leaves no zero entry behind to be written
    // back.
    auto it = db.m_c_cycle_map.find(name);
    return it == db.m_c_cycle_map.end() ? 0 : it->second;
}

void l_add_row(RDB_TABLE_OBJECT& table, const std::string& a, const std::string& b)
{
    table.add_row({new RDB_TABLE_STRING_ELEMENT(a), new RDB_TABLE_STRING_ELEMENT(b)});
}

}  // namespace

RTM_CCYCLE_RUN rtm_ccycle_run(const RTM_FLOW_STATE& state)
{
    RTM_CCYCLE_RUN run;
    RTM_TIMING_ANALYSIS_ITERATOR* analysis = state.timing_analysis();
    // Only the timing analysis is required here, because the domain manager is reached through it.
    // The other three pointers may be null until the latency function finds retiming active and
    // asserts them.
    RTM_ASSERT(analysis != nullptr);
    run.domain_mgr = &analysis->m_common_timing_analysis->get_domain_mgr();
    run.dual_graph = state.dual_graph();
    run.constraint_graph = state.constraint_graph();
    run.cumulative_solution = state.cumulative_solution();
    return run;
}

bool rtm_ccycle_retiming_active()
{
    return RTM_CFG::RTM_ENABLE_CCYCLE_RETIMING.m_value || RTM_CFG::RTM_ENABLE_CCYCLE_HYBRID_RETIMING.m_value ||
           rtm_has_a_pr_partition();
}

void rtm_report_get_clock_to_max_latency_map(const RTM_CCYCLE_RUN& run, KTL_HASH_LITE<int, int>& clock_to_max_latency)
{
    RTM_ASSERT(run.domain_mgr != nullptr);
    const RTM_DOMAIN_MGR& domain_mgr = *run.domain_mgr;
    // 1.-2.
    for (unsigned int ct = 0; ct < domain_mgr.get_num_ct(); ++ct)
        clock_to_max_latency.insert(domain_mgr.get_clk_pair(ct).first, 0);
    clock_to_max_latency[-1] = 0;
    // When inactive, the map keeps its zeros and the graph and solution pointers are not touched.
    if (!rtm_ccycle_retiming_active()) return;

    // 3.
    RTM_ASSERT(run.dual_graph != nullptr);
    RTM_ASSERT(run.constraint_graph != nullptr);
    RTM_ASSERT(run.cumulative_solution != nullptr);
    const unsigned int num_nodes = run.dual_graph->get_num_nodes();
    for (unsigned int node = 0; node < num_nodes; ++node) {
        const int r = run.cumulative_solution->get_r(node);
        if (r <= 0) continue;
        const KTL_BOOL_VECTOR& cts = run.constraint_graph->get_relevant_cts(node);
        for (unsigned int ct = 0; ct < cts.size(); ++ct) {
            if (!cts[ct]) continue;
            const std::pair<int, int> clk_pair = domain_mgr.get_clk_pair(ct);
            auto entry = clock_to_max_latency.find(clk_pair.first);
            if (entry == clock_to_max_latency.end())
                MSG_INTERNAL_ERROR::report("clock_to_max_latency.exists(clk_pair.first)", "RTM", __FILE__, __LINE__);
            // The latency is a maximum, not a sum: nodes with r of 2 and 3 relevant to transfers
            // from the same clock give 3.
            entry->second = std::max(entry->second, r);
        }
    }
}

void rtm_report_get_clock_to_max_latency_map(const RTM_FLOW_STATE& state, KTL_HASH_LITE<int, int>& map)
{
    rtm_report_get_clock_to_max_latency_map(rtm_ccycle_run(state), map);
}

void rtm_report_write_to_ccycle_db(const RTM_CCYCLE_RUN& run)
{
    std::unique_ptr<RTM_GENERIC_DATABASE> own;
    RTM_GENERIC_DATABASE* db = l_database(own);
    // The default bucket count: the host's prime after 60.
    KTL_HASH_LITE<int, int> latency;
    rtm_report_get_clock_to_max_latency_map(run, latency);
    for (const int clock : l_clock_list(latency)) {
        auto entry = latency.find(clock);
        // A host clock that is the source of no transfer has no entry, so its stored count stays
        // as it is.
        if (entry == latency.end()) continue;
        const std::string name = RTM_DOMAIN_MGR::get_clock_name(clock, true);
        // No extra cycle is added here, unlike in the report: 2 stored and a latency of 3 give 5.
        const int count = entry->second + l_persisted(*db, name);
        if (count > 0) db->m_c_cycle_map[name] = count;
    }
    rtm_write_to_generic_rtm_db(*db);
}

void rtm_report_write_to_ccycle_db(const RTM_FLOW_STATE& state)
{
    rtm_report_write_to_ccycle_db(rtm_ccycle_run(state));
}

RDB_TABLE_OBJECT* rtm_report_generate_ccycle_report(const RTM_CCYCLE_RUN& run)
{
    const bool active = rtm_ccycle_retiming_active();
    // 1.
    std::unique_ptr<RTM_GENERIC_DATABASE> own;
    // When inactive, the database is neither opened nor written, so stored counts don't show in
    // the table.
    RTM_GENERIC_DATABASE* db = active ? l_database(own) : nullptr;
    // 2.
    std::unique_ptr<RDB_TABLE_OBJECT> table(rdb_create_rdb_tcl_table(RDB_FINAL_RESET_SEQUENCE));
    l_add_row(*table, RDB_RTM_CLOCK_NAME, l_cycles_column);
    // 3.
    // The default bucket count: the host's prime after 60.
    KTL_HASH_LITE<int, int> latency;
    // The map has to be filled before the clock list is made, since the list looks up the latency
    // of -1.
    rtm_report_get_clock_to_max_latency_map(run, latency);
    // 4.
    for (const int clock : l_clock_list(latency)) {
        const std::string name = RTM_DOMAIN_MGR::get_clock_name(clock, true);
        if (!active) {
            l_add_row(*table, name, "0");
            continue;
        }
        if (db == nullptr) MSG_INTERNAL_ERROR::report("rtm_db != nullptr", "RTM", __FILE__, __LINE__);
        auto entry = latency.find(clock);
        int count = (entry == latency.end() ? 0 : entry->second) + l_persisted(*db, name);
        // Zero stays zero and a positive count gets one more cycle. Nothing stored and a latency
        // of 2 give 3, which goes into both the row and the database; a later run with a latency
        // of 1 then gives 3 + 1 + 1 = 5.
        if (count > 0) ++count;
        l_add_row(*table, name, std::to_string(count));
        if (count > 0) db->m_c_cycle_map[name] = count;
    }
    // 5.
    table->set_footer(l_footer);
    if (active) rtm_write_to_generic_rtm_db(*db);
    // The unique_ptr owns the table up to this point, so an exception in the steps above frees it.
    return table.release();
}

RDB_TABLE_OBJECT* rtm_report_generate_ccycle_report(const RTM_FLOW_STATE& state)
{
    return rtm_report_generate_ccycle_report(rtm_ccycle_run(state));
}

void rtm_report_read_from_ccycle_db_for_debug()
{
    const RTM_GENERIC_DATABASE* db = rtm_get_generic_rtm_db();
    if (db == nullptr) return;
    for (const auto& entry : db->m_c_cycle_map) RTM_DBG::msg("%s --> %d", entry.first.c_str(), entry.second);
}
