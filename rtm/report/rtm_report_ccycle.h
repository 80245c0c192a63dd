// The reset-cycle report: how many additional reset-sequence cycles each
// clock domain needs after retiming, and the counts kept per clock name
// across compiles in the generic database.
//
// A clock's latency is the largest forward retiming (r > 0 of the
// cumulative solution) of a dual-graph node whose constraints touch a
// transfer from that clock; -1 stands for the top-level input ports.
// Reset-cycle retiming is active with RTM_ENABLE_CCYCLE_RETIMING or
// RTM_ENABLE_CCYCLE_HYBRID_RETIMING on, or in a design with a
// partial-reconfiguration partition.
//
// The report object forwards its members of the same names to these
// functions. Calling thread only.
#pragma once

#include "ktl_hash_lite_sys.h"

class RDB_TABLE_OBJECT;
class RTM_CONSTRAINT_GRAPH;
class RTM_DOMAIN_MGR;
class RTM_DUAL_GRAPH;
class RTM_FLOW_STATE;
class RTM_RETIMING_SOLUTION;

// What the reset-cycle functions read of a run. The graphs and the
// solution are read only while reset-cycle retiming is active.
struct RTM_CCYCLE_RUN
{
    const RTM_DOMAIN_MGR* domain_mgr = nullptr;
    const RTM_DUAL_GRAPH* dual_graph = nullptr;
    const RTM_CONSTRAINT_GRAPH* constraint_graph = nullptr;
    const RTM_RETIMING_SOLUTION* cumulative_solution = nullptr;
};

// The run's parts: the timing analysis's clock-domain manager, the dual and
// constraint graphs and the cumulative solution.
RTM_CCYCLE_RUN rtm_ccycle_run(const RTM_FLOW_STATE& state);

bool rtm_ccycle_retiming_active();

// Fills `map` (clock id to latency): 0 for the source clock of every clock
// transfer and for -1, then, when active, the latencies. Internal errors:
// "ct_index < m_reverse_ct_mapper.size()", and
// "clock_to_max_latency.exists(clk_pair.first)" for a relevant transfer
// whose source clock has no entry.
void rtm_report_get_clock_to_max_latency_map(const RTM_CCYCLE_RUN& run, KTL_HASH_LITE<int, int>& map);
void rtm_report_get_clock_to_max_latency_map(const RTM_FLOW_STATE& state, KTL_HASH_LITE<int, int>& map);

// A new reset-sequence table, owned by the caller: one row per clock of the
// host's clock list (and "Top-level Input ports" when its latency is above
// 1) with its count, persisted count + latency, plus 1 when positive; "0"
// everywhere when inactive. When active, the positive counts are stored and
// the generic database is written back.
RDB_TABLE_OBJECT* rtm_report_generate_ccycle_report(const RTM_CCYCLE_RUN& run);
RDB_TABLE_OBJECT* rtm_report_generate_ccycle_report(const RTM_FLOW_STATE& state);

// Adds the run's latencies to the persisted counts (positive results are
// stored) and writes the generic database.
void rtm_report_write_to_ccycle_db(const RTM_CCYCLE_RUN& run);
void rtm_report_write_to_ccycle_db(const RTM_FLOW_STATE& state);

// The debug log: "%s --> %d" per persisted entry, in the map's order;
// nothing without a database.
void rtm_report_read_from_ccycle_db_for_debug();
