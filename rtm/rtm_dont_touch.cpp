/*
 * Decides whether a timing node must be left alone, by two independent checks. One runs a callback
 * over the slacks of the node's fan-out and fan-in edges and reads the flags it gathered; the
 * other asks whether the timing database can update the node and whether a data input comes from
 * the clock network. Their answers have opposite senses: true forbids the change in the first and
 * permits it in the second.
 */
#include "rtm/rtm_dont_touch.h"

#include <string>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/rtm_assert.h"
#include "rtm/rtm_cfg.h"
#include "rtm/rtm_dbg.h"
#include "rtm/rtm_file_init.h"
#include "rtm/rtm_ksf.h"
#include "rtm/rtm_skip.h"

RTM_FILE_INIT();

namespace {

// Don't-touch lines that also need the host debug channel.
bool l_channel_verbose()
{
    return RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

std::string l_name(const TDB_NODE* node)
{
    std::string name;
    node->get_string_name(name, 0);
    return name;
}

}  // namespace

// Flags are set here and never cleared, so one hit on one edge decides the node's result. A
// multicycle constraint that is also a latency-insensitive false path sets m_constraint_found but
// not m_exception_found, so the two modes answer differently for it. Clock-to-clock exceptions
// return early and set neither flag.
bool RTM_DONT_TOUCH_MGR::NON_FALSE_PATH_EXCEPTION_CALLBACK::classify(const STA_SLACK_CALCULATOR_HELPER& h)
{
    if (h.is_clk_to_clk_exception()) return true;
    if (h.is_minmax_constraint() || h.is_multicycle_constraint() ||
        (h.is_max_skew_constraint() && (m_latency_insensitive_mode || RTM_CFG::RTM_MAX_SKEW_IS_DONT_TOUCH.m_value))) {
        m_constraint_found = true;
        const bool r = !h.is_latency_insensitive_false_path();
        if (r) m_exception_found = true;
        return r;
    }
    if (h.is_latency_insensitive_false_path()) return true;
    const bool r = h.is_false_path_constraint();
    if (r) m_exception_found = true;
    return r;
}

void RTM_DONT_TOUCH_MGR::NON_FALSE_PATH_EXCEPTION_CALLBACK::callback_on_valid_slack(
    const STA_SLACK_CALCULATOR_HELPER& helper)
{
    (void)classify(helper);
}

bool RTM_DONT_TOUCH_MGR::is_dont_touch_sdc_constraints(const TDB_NODE* node, const TDB_NETLIST* netlist,
                                                       const RTM_KSF* ksf, STA_SLACK_CALCULATOR* calculator,
                                                       bool non_re_mode)
{
    RTM_ASSERT(node != nullptr);
    const bool skyhop_compile = ksf != nullptr && (ksf->m_is_skyhop_flow || ksf->m_is_skyhop_emulate_enabled);
    bool latency_insensitive_mode;
    if (skyhop_compile && !non_re_mode) {
        latency_insensitive_mode = false;
    } else if (!RTM_CFG::RTM_SUPPORT_LATENCY_INSENSITIVE_FALSE_PATH.m_value) {
        // With the option off the answer comes from the subdomain test alone; the calculator is
        // not used on this path, so it is checked only afterwards.
        return !is_node_only_in_default_subdomain(node, true);
    } else {
        latency_insensitive_mode = true;
    }
    RTM_ASSERT(calculator != nullptr);
    NON_FALSE_PATH_EXCEPTION_CALLBACK callback(latency_insensitive_mode);
    for (TDB_EDGE_ITER it = node->begin_fanout(); it.m_edge_id != -1; ++it)
        calculator->iterate_over_edge_slacks(callback, *it);
    // For a register or latch only the synchronous inputs are examined, so constraints on its
    // clock or asynchronous fan-in edges do not influence the answer.
    const TDB_EDGE_FANIN_TYPE fanins = node->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
    for (TDB_EDGE_ITER it = node->fanin_edges().begin(fanins); it.m_edge_id != -1; ++it)
        calculator->iterate_over_edge_slacks(callback, *it);
    (void)netlist;
    return latency_insensitive_mode ? callback.m_exception_found : callback.m_constraint_found;
}

bool RTM_DONT_TOUCH_MGR::sta_is_ok_to_modify(const TDB_NODE* node, const TDB_NETLIST* netlist)
{
    RTM_ASSERT(node != nullptr);
    if (!sta_get_db_mgr()->is_node_updatable_incrementally(node)) {
        if (l_channel_verbose())
            RTM_DBG::msg("tdb_node %d (%s) can't be updated incrementally... don't touch", node->get_id(),
                         l_name(node).c_str());
        return false;
    }
    // Data fan-ins: of a register or latch its synchronous and asynchronous
    // inputs, of any other node every input.
    const bool keeper = node->is_reg_or_latch();
    for (TDB_EDGE_ITER it = node->begin_fanin(); it.m_edge_id != -1; ++it) {
        const TDB_EDGE* e = *it;
        if (keeper && e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) continue;
        const TDB_NODE* src = e->get_src_node(netlist);
        if (src == nullptr) continue;
        // This test has to come before the clock-network test: an edge it accepts is skipped even
        // when its source lies on the clock network, which would otherwise make the node
        // untouchable.
        if (RTM_SKIP::is_non_ff_clk_as_data_edge<const TDB_EDGE*, TDB_NETLIST>(e, netlist)) continue;
        if (sta_is_node_in_clock_network(src)) {
            if (l_channel_verbose())
                RTM_DBG::msg("fanin %d %s of tdb_node %d (%s) is on clock network... don't touch", src->get_id(),
                             l_name(src).c_str(), node->get_id(), l_name(node).c_str());
            return false;
        }
    }
    return true;
}
