/*
 * Records failing hold paths and statistics for one timing analysis and moves them on when asked.
 * Failures pile up through add_hold_failure until clear_for_new_timing_analysis drops them, so
 * dumping does not consume them. The local counters are separate: update_global_stats adds them
 * into the RTM_STATS totals and zeroes them.
 */
#include "rtm/hold/rtm_dynamic_hold.h"

#include <algorithm>
#include <tuple>

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_drix_slot.h"

RTM_FILE_INIT();

RTM_DYNAMIC_HOLD::RTM_DYNAMIC_HOLD(const RTM_DRIX_SLOT_MGR& drix_slot_mgr) : m_drix_slot_mgr(&drix_slot_mgr) {}

void RTM_DYNAMIC_HOLD::add_hold_failure(int slack, RNL_NODE_P src, RNL_NODE_P dst)
{
    if (!src) MSG_INTERNAL_ERROR::report("rnl_src_node", "RTM", __FILE__, __LINE__);
    if (!dst) MSG_INTERNAL_ERROR::report("rnl_dst_node", "RTM", __FILE__, __LINE__);
    m_hold_failures.push_back(HOLD_FAILURE_NODE{slack, src, dst});
}

void RTM_DYNAMIC_HOLD::clear_for_new_timing_analysis()
{
    RTM_DBG::msg("clear_for_new_timing_analysis");
    clear_local_stats();
    m_hold_failures.clear();
}

void RTM_DYNAMIC_HOLD::clear_local_stats()
{
    std::fill(std::begin(m_local_int_stats), std::end(m_local_int_stats), 0);
    m_local_hold_path_failure_types.clear();
}

void RTM_DYNAMIC_HOLD::update_global_stats()
{
    // The totals are added to, not overwritten, so repeated analyses accumulate: a total of 7 and
    // a local count of 3 give 10.
    for (int i = 0; i < RTM_STATS::NUM_INT_STATS; ++i)
        RTM_STATS::INT_STATS[i].fetch_add(static_cast<int64_t>(m_local_int_stats[i]));
    // A failure type seen for the first time has no global entry yet, so it is inserted with its
    // local count as the starting value.
    for (const auto& entry : m_local_hold_path_failure_types) {
        auto found = RTM_STATS::s_hold_path_failure_types.find(entry.first);
        if (found != RTM_STATS::s_hold_path_failure_types.end())
            found->second += entry.second;
        else
            RTM_STATS::s_hold_path_failure_types.insert(entry.first, entry.second);
    }
    // Without this clear, a second call would add the same counts to the totals again.
    clear_local_stats();
}

void RTM_DYNAMIC_HOLD::dump_hold_failures()
{
    if (!RTM_CFG::RTM_DYNAMIC_HOLD_VERBOSE.m_value || !MSG_D::debug_messages_enabled("RTM", 2)) return;
    // Leaving here keeps the "Hold failures:" heading out of the log when there is nothing to
    // list.
    if (m_hold_failures.empty()) return;
    // Equal slacks in (source id, destination id) order, so the log does not
    // depend on the order the failures were noted in.
    std::sort(m_hold_failures.begin(), m_hold_failures.end(),
              [](const HOLD_FAILURE_NODE& a, const HOLD_FAILURE_NODE& b) {
                  return std::make_tuple(a.m_slack, a.m_src_node.get_id(), a.m_dst_node.get_id()) <
                         std::make_tuple(b.m_slack, b.m_src_node.get_id(), b.m_dst_node.get_id());
              });
    const RNL_NETLIST* rnl = m_drix_slot_mgr->rnl_netlist();
    RTM_DBG::msg("Hold failures:");
    for (const HOLD_FAILURE_NODE& f : m_hold_failures)
        RTM_DBG::msg("    slack %d : %d:%s => %d:%s", f.m_slack, f.m_src_node.get_id(),
                     f.m_src_node.get_string_name(rnl).c_str(), f.m_dst_node.get_id(),
                     f.m_dst_node.get_string_name(rnl).c_str());
}
