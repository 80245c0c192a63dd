/*
 * Sets up the state of one exploration run, collects its warning lines and finds the path edge
 * whose delay is most worth reducing. The constructor takes a private copy of the class-wide
 * reason mask and adapts it to the configuration. Warnings go through one function that both
 * stores and logs them, so the stored list matches the log. The delay search works on the retiming
 * netlist when there is one and on the host timing netlist otherwise, but it hands back a host
 * edge in both cases.
 */
#include "rtm/recommendations/rtm_shc.h"

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"

RTM_FILE_INIT();

// A set bit forbids relaxing. The lowest digit, 9, is binary 1001, so types 0 and 3 are locked
// while 1 and 2 may be relaxed.
uint64_t RTM_SHC::s_non_shc_dt_reasons = 0x7BFFDFFFFEFFFF9ull;

// Flow, state and frequency info are held by reference and must outlive the object. Taking out bit
// 19 turns the F covering bits 16 to 19 into a 7 in the object's copy only.
RTM_SHC::RTM_SHC(RTM_FLOW& flow, RTM_FLOW_STATE& flow_state, RTM_FMAX_INFO& fmax_info, Tcl_Interp* interp)
    : m_flow(flow),
      m_flow_state(flow_state),
      m_fmax_info(fmax_info),
      m_interp(interp),
      m_non_shc_dt_reasons(s_non_shc_dt_reasons)
{
    // Clearing the bit in the class mask would outlive the run: later runs
    // with the option off would still relax dual-clock RAMs.
    if (RTM_CFG::RTM_ENABLE_SH_OF_DUAL_CLOCK_RAMS.m_value)
        m_non_shc_dt_reasons &= ~(uint64_t(1) << RTM_DONT_TOUCH::DT_DUAL_CLOCK_RAM);
}

void RTM_SHC::lp_warning_msg(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    lp_warning_msg_v(format, args);
    va_end(args);
}

// The argument list is used up by the formatting, so a caller must not read from it again
// afterwards.
void RTM_SHC::lp_warning_msg_v(const char* format, va_list args)
{
    m_lp_warnings.push_back(rtm_vformat(format, args));
    // The finished line is passed as an argument, not as the format, so percent signs in node
    // names are printed as they are.
    RTM_DBG::msg("CRITICAL LONG PATH BREAKER: %s", m_lp_warnings.back().c_str());
}

void RTM_SHC::lp_warning_dump_rbf_edge(const RBF_EDGE* edge, const std::vector<RTM_NC_PATH_ENTRY>& path)
{
    RTM_ASSERT(edge);
    lp_warning_msg(" %s", edge->dump(m_flow_state.rbf_edge_info_mgr()).c_str());
    const RNL_NETLIST* rnl = m_flow_state.rnl_netlist();
    for (const RTM_NC_PATH_ENTRY& entry : path) {
        const RNL_NODE_P node = entry.get_rnl_node();
        // An absent node still gets a line, which keeps the lines in step with the path entries.
        lp_warning_msg("  %s", node.is_present() ? node.get_string_name(rnl).c_str() : "");
    }
}

namespace {

// The timing edge from a to b: a retiming node's fan-out edge, or the host
// fan-in edge of b from a (for a register or latch b its data, clock and
// synchronous runs in that order).
RNL_EDGE_P l_edge_between(const RNL_NETLIST* rnl, RNL_NODE_P a, RNL_NODE_P b)
{
    // The netlist decides which kind of node the handles are read as, so both nodes must belong to
    // the one in use.
    if (const RTM_NETLIST* rtm = rnl->get_rtm_netlist()) {
        const RTM_EDGE* e = a.get_rtm_node()->fanout_edges_find_edge_with_destination(rtm, b.get_rtm_node());
        return e != nullptr ? RNL_EDGE_P(e) : RNL_EDGE_P();
    }
    const TDB_NODE* from = a.get_tdb_node();
    const TDB_NODE* to = b.get_tdb_node();
    if (!b.is_reg_or_latch()) {
        const TDB_EDGE* e = to->fanin_edges().find_edge_with_source(from, TDB_EDGE_FANIN_TYPE_ANY);
        return e != nullptr ? RNL_EDGE_P(e) : RNL_EDGE_P();
    }
    // The first match wins: if one node drives both the clock and a synchronous input, the clock
    // edge is returned.
    for (const TDB_EDGE_FANIN_TYPE type :
         {TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, TDB_EDGE_FANIN_TYPE_CLOCK, TDB_EDGE_FANIN_TYPE_SYNCH})
        if (const TDB_EDGE* e = to->fanin_edges().find_edge_with_source(from, type)) return RNL_EDGE_P(e);
    return RNL_EDGE_P();
}

}  // namespace

void RTM_SHC::get_edge_to_reduce_delays(const std::vector<RTM_NC_PATH_ENTRY>& path, TDB_EDGE*& edge,
                                        unsigned int& rdg_node) const
{
    if (path.size() < 2) MSG_INTERNAL_ERROR::report("path.size() >= 2", "RTM", __FILE__, __LINE__);
    // Both outputs are reset before the search, so a path without a usable edge never leaves the
    // caller's old values in place.
    edge = nullptr;
    rdg_node = RDG_INVALID_NODE_ID;
    // Starting at zero rules out edges with zero or negative delay.
    int best = 0;
    const RNL_NETLIST* rnl = m_flow_state.rnl_netlist();
    const RTM_NETLIST* rtm = rnl->get_rtm_netlist();
    const TDB_CORNER* corner = m_flow_state.corner_mgr()->get_current_corner();
    const RTM_DUAL_GRAPH& dg = *m_flow_state.dual_graph();
    // A path of n entries has n - 1 hops; adding to the index avoids subtracting from an unsigned
    // size.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const RNL_NODE_P a = path[i].get_rnl_node();
        const RNL_NODE_P b = path[i + 1].get_rnl_node();
        if (!a.is_present()) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
        if (!b.is_present()) MSG_INTERNAL_ERROR::report("next_node", "RTM", __FILE__, __LINE__);
        // Register delays are not on the path between registers.
        if (a.is_reg() || b.is_reg()) continue;
        const RNL_EDGE_P found = l_edge_between(rnl, a, b);
        RTM_DEV_ASSERT(found.is_present(), "candidate_edge");
        if (!found.is_present()) continue;
        TDB_EDGE* host = nullptr;
        if (rtm != nullptr) {
            // A routing hop of the retiming netlist between nodes the host
            // timing netlist does not have carries no host delay to remove.
            const RTM_EDGE* rtm_edge = found.get_rtm_edge();
            host = rtm_edge->get_tdb_edge(m_flow_state.tdb_netlist());
            // The substitute edge is tried only when both ends exist in the host netlist;
            // otherwise the hop is skipped below.
            if (host == nullptr && a.get_rtm_node()->get_tdb_node() != nullptr &&
                b.get_rtm_node()->get_tdb_node() != nullptr)
                host = rtm->get_any_edge_for_test<TDB_EDGE, RTM_EDGE>(rtm_edge);
        } else {
            host = const_cast<TDB_EDGE*>(found.get_tdb_edge());
        }
        if (host == nullptr) continue;
        const int delay = host->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, corner);
        if (delay <= best) continue;
        RTM_DBG::msg("Found delay (%d) we can reduce for edge %s", delay, a.get_string_name(rnl).c_str());
        // The dual-graph lookup comes before the best delay is raised, so an edge without a node
        // cannot hide a smaller usable one. With delays 300, 500 and 400, where 500 has no node,
        // the edge with 400 is chosen.
        const RDG_NODE_ID id = dg.get_rdg_node_id_from_edge(found, m_flow_state.skip());
        if (id == RDG_INVALID_NODE_ID) {
            RTM_DBG::msg("couldn't find rdg node for edge; skipping");
            continue;
        }
        // Edge, node and delay change together, so the two outputs describe the same hop.
        edge = host;
        rdg_node = id;
        best = delay;
    }
}
