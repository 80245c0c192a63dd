// The report's reset-cycle and variable-latency members: the work sits in
// free functions over the run state (rtm_report_ccycle, rtm_report_vlat).
#include <utility>
#include <vector>

#include "rtm/config/rtm_file_init.h"
#include "rtm/report/rtm_report.h"
#include "rtm/report/rtm_report_ccycle.h"
#include "rtm/report/rtm_report_vlat.h"

// Forwards each of these RTM_REPORT methods to a free function, passing the run state behind
// m_flow_state where the function takes one, so that pointer must be set before those calls.
RTM_FILE_INIT();

void RTM_REPORT::get_clock_to_max_latency_map(KTL_HASH_LITE<int, int>& clock_to_max_latency)
{
    rtm_report_get_clock_to_max_latency_map(*m_flow_state, clock_to_max_latency);
}

RDB_TABLE_OBJECT* RTM_REPORT::generate_ccycle_report() { return rtm_report_generate_ccycle_report(*m_flow_state); }

void RTM_REPORT::write_to_ccycle_db() { rtm_report_write_to_ccycle_db(*m_flow_state); }

// The only forwarder here that passes no run state.
void RTM_REPORT::read_from_ccycle_db_for_debug() { rtm_report_read_from_ccycle_db_for_debug(); }

int RTM_REPORT::build_legacy_variable_latency_report(RDB_TCL_TABLE_OBJECT** tables, const char* title_suffix)
{
    // The leading :: is needed because the member has the same name: an unqualified call would
    // find the member first and fail to match these arguments.
    return ::build_legacy_variable_latency_report(*m_flow_state, tables, title_suffix);
}

int RTM_REPORT::dump_vlat_node_info(const RDG_NODE& node, int lag, std::vector<std::pair<int, int>>* matrices)
{
    return ::dump_vlat_node_info(*m_flow_state, node, lag, matrices);
}

void RTM_REPORT::dump_legacy_variable_latency_report() { ::dump_legacy_variable_latency_report(*m_flow_state); }
