// RE-node marking of the run state: which dual-graph nodes are pure routing
// regions between simple registers; and the hold-fix cost of a hold
// constraint's destination.
#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_hold_fix_cost_est.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"

// Clears the RE flag of dual-graph nodes that touch something other than plain routing and simple
// registers, and prices hold constraints by the place of their destination. Marking works by
// elimination: nothing here sets a flag, so the flags must be set beforehand and the nodes that
// keep theirs are the result. One sweep goes through the atoms and their terms, a second through
// the slots on the edges. Their order does not matter, since clearing twice changes nothing.
RTM_FILE_INIT();

namespace {

void l_clear_re_flag(RTM_DUAL_GRAPH& dual_graph, RDG_NODE_ID node_id)
{
    // A term may have no dual-graph node; it then has no flag to clear.
    if (node_id == RDG_INVALID_NODE_ID) return;
    RTM_ASSERT(node_id < static_cast<RDG_NODE_ID>(dual_graph.get_num_nodes()));
    dual_graph.get_node(node_id).set_re_node(false);
}

}  // namespace

void RTM_FLOW_STATE::find_re_rdg_nodes(const NODE_TO_RDG_NODE_ID* node_to_rdg_node_id)
{
    RTM_DBG::msg("Marking RE nodes...");
    RTM_ASSERT(tdb_netlist() != nullptr);
    RTM_ASSERT(node_to_rdg_node_id != nullptr);
    RTM_ASSERT(m_dual_graph != nullptr);
    const TDB_NETLIST* netlist = tdb_netlist();
    RTM_DUAL_GRAPH& dual_graph = *m_dual_graph;

    // The dual-graph node of a host timing node, through its mirror in the
    // retiming netlist when the run has one.
    auto clear_node_of = [&](const TDB_NODE* tdb_node) {
        // The id map is indexed by the node ids of the netlist the run works on. With a retiming
        // netlist that is the id of the mirror node, otherwise the host node's own id; mixing them
        // up would clear the flag of an unrelated node.
        int rnl_node_id = -1;
        if (m_rtm_netlist != nullptr) {
            const RTM_NODE* rnl_node = m_rtm_netlist->rtm_node_from_tdb_node(tdb_node);
            RTM_ASSERT(rnl_node);
            rnl_node_id = rnl_node->get_id();
        } else {
            const TDB_NODE* rnl_node = tdb_node;
            RTM_ASSERT(rnl_node);
            rnl_node_id = rnl_node->get_id();
        }
        l_clear_re_flag(dual_graph, node_to_rdg_node_id->get_id(rnl_node_id));
    };

    // Atoms that are logic, RAMs, DSPs or flip-flops with secondary signals.
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!rtm_atom_is_retimable(atom)) continue;
        // Simple flip-flops may border an RE node, so their terms leave the flags alone.
        if (atom->is_ff() && CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(atom)) continue;
        for (const auto& iterm : atom->iterms()) {
            // Only primary signals count for inputs. A clock or other secondary connection does
            // not take the flag from the node behind it.
            if (!iterm->is_connected() || !rtm_is_primary_signal_iterm(iterm.get())) continue;
            if (const TDB_NODE* tdb_node = netlist->get_tdb_node_from_iterm(iterm.get())) clear_node_of(tdb_node);
        }
        for (const auto& oterm : atom->oterms()) {
            if (!cdb_is_connected(oterm.get(), CDB_TRAVERSE::FLATTEN)) continue;
            if (const TDB_NODE* tdb_node = netlist->get_tdb_node_from_oterm(oterm.get())) clear_node_of(tdb_node);
        }
    }

    // Slots of flip-flops with secondary signals clear both sides.
    for (unsigned int edge_id = 0; edge_id < dual_graph.get_num_edges(); ++edge_id) {
        const RDG_EDGE& edge = dual_graph.get_edge(edge_id);
        const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(edge.get_drix_slot_id());
        const RTM_NODE_TYPE type = slot.get_type();
        // Slots of pseudo terms do not count as flip-flops here and leave both neighbouring nodes
        // as they are.
        const bool is_ff =
            type == RTM_NODE_TYPE_FF && !(slot.is_rtm_invariant_oterm() && slot.get_invariant_oterm().is_pseudo_type());
        if (!is_ff && type != RTM_NODE_TYPE_FREE_FF) continue;
        if (m_dont_touch_mgr->is_dont_touch(slot)) {
            const RTM_DONT_TOUCH* record = m_dont_touch_mgr->get_dont_touch(slot);
            // Only the useless mark exempts a slot. One that is don't-touch for another reason
            // still clears its neighbours.
            if (record != nullptr && record->m_types.test(RTM_DONT_TOUCH::DT_USELESS)) continue;
        }
        if (CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(slot.get_atom_node(*m_drix_slot_mgr))) continue;
        // The flip-flop separates two regions, and neither side is a pure routing region between
        // simple registers any more.
        l_clear_re_flag(dual_graph, edge.get_src_node_id());
        l_clear_re_flag(dual_graph, edge.get_dst_node_id());
    }
}

float RTM_FLOW_STATE::get_hold_fix_cost_est(const RBF_EDGE& hold_edge) const
{
    // 1.0 is the neutral cost, used when no estimator exists and also when the destination cannot
    // be located, so a caller gets a usable factor in each of these cases.
    if (m_hold_fix_cost_est == nullptr) return 1.0f;
    // The second edge of the constraint is its destination, and the cost is taken from where that
    // slot lies. An id of all ones means that there is none.
    const unsigned int edge_id = hold_edge.get_edge2();
    if (edge_id == 0xFFFFFFFFu) {
        RTM_DEV_ASSERT(false, "No destination location for hold constraint: %s", hold_edge.dump().c_str());
        return 1.0f;
    }
    RTM_ASSERT(m_dual_graph != nullptr && m_drix_slot_mgr != nullptr);
    const RDG_EDGE& edge = m_dual_graph->get_edge(edge_id);
    const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(edge.get_drix_slot_id());
    const unsigned int gid = slot.get_global_id(*m_drix_slot_mgr);
    if (gid == 0xFFFFFFFFu) {
        RTM_DEV_ASSERT(false, "No gid for constraint destination: %s",
                       slot.get_detailed_string(*m_drix_slot_mgr).c_str());
        return 1.0f;
    }
    return m_hold_fix_cost_est->get_cost_est(gid);
}
