// Resolution services a round calls: the keeper of a slot, the one-line dump
// of a slot's queue and the node-to-slot consistency check; and the
// retiming-depth statistics of the atom phase.
#include <map>
#include <string>

#include "host/dev/dev_device.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/resolution/rtm_resolution.h"

// Answers which keeper node belongs to a dual-graph edge, and uses the answers to print register
// queues and depth statistics; a separate check tests that nodes and slots agree. A lookup goes
// from the edge to its slot id, to the slot and to the slot's keeper. While a round is open the
// keeper's id is kept in m_edge_keeper, which finalize_for_new_round clears. The dumps read
// m_edge_state, so they have to run before the round is finalized.
RTM_FILE_INIT();

namespace {

[[noreturn]] void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

// The host timing node of a keeper (the mirrored one for a retiming node).
const TDB_NODE* l_keeper_tdb_node(RNL_NODE_P keeper)
{
    if (!keeper) return nullptr;
    return keeper.is_rtm() ? keeper.get_rtm_node()->get_tdb_node() : keeper.get_tdb_node();
}

}  // namespace

RNL_NODE_P RTM_RESOLUTION::keeper_site_of_edge(unsigned int rdg_edge_id) const
{
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    const RDG_EDGE& edge = m_flow_state->dual_graph()->get_edge(rdg_edge_id);
    return slots.get_slot_from_slot_id(edge.get_drix_slot_id()).get_keeper_site(slots);
}

RNL_NODE_P RTM_RESOLUTION::get_keeper_node_from_rdg_edge_id(unsigned int rdg_edge_id)
{
    // The netlists stand still while a round is open: a recorded keeper is
    // the one the slot would give again.
    if (m_in_round) {
        const auto it = m_edge_keeper.find(rdg_edge_id);
        if (it != m_edge_keeper.end()) return recorded_keeper_node(it->second);
    }
    // Either this is the first lookup of the edge in the round, or no round is open. The slot is
    // resolved in both cases, but the id is recorded just in the first.
    return record_keeper_node_of_rdg_edge(rdg_edge_id, keeper_site_of_edge(rdg_edge_id));
}

RNL_NODE_P RTM_RESOLUTION::recorded_keeper_node(int keeper_id) const
{
    // A recorded keeper must still be a node of the view.
    const RNL_NETLIST* view = m_flow_state->drix_slot_mgr()->rnl_netlist();
    // Only the id is recorded, so the node is looked up in the view at each use, and an id that no
    // longer resolves raises an internal error.
    const RNL_NODE_P rnl_node = view->find_node(keeper_id);
    if (!rnl_node) l_internal_error("rnl_node");
    return rnl_node;
}

RNL_NODE_P RTM_RESOLUTION::record_keeper_node_of_rdg_edge(unsigned int rdg_edge_id, RNL_NODE_P keeper_rnl_node)
{
    // An earlier entry must still resolve to a node. The call checks that by itself, so its result
    // is not used, and the entry is then overwritten with the new keeper's id.
    if (m_in_round && m_edge_keeper.exists(rdg_edge_id)) recorded_keeper_node(m_edge_keeper.at(rdg_edge_id));
    if (!keeper_rnl_node) l_internal_error("keeper_rnl_node");
    if (m_in_round) m_edge_keeper[rdg_edge_id] = keeper_rnl_node.get_id();
    return keeper_rnl_node;
}

// A register from edge 3 that powers up high with don't-care set, whose keeper is 42 and clock
// node 17, prints as "3->High, Dont Care (42)(17)". The method is not const because a keeper
// lookup may add to m_edge_keeper.
void RTM_RESOLUTION::dump_edge_state(uint32_t rdg_edge_id, bool skip_empty)
{
    RTM_ASSERT(rdg_edge_id < m_edge_state.size());
    const RES_EDGE_STATE& state = m_edge_state[rdg_edge_id];
    if (skip_empty && state.m_q.empty()) return;

    const TDB_NETLIST* tdb_netlist = m_flow_state->tdb_netlist();
    const unsigned int num_edges = m_flow_state->dual_graph()->get_num_edges();
    std::string regs;
    for (const QUEUE_POWERS_UP_INFO& reg : state.m_q) {
        if (!regs.empty()) regs += ' ';
        RNL_NODE_P origin_keeper;
        // An origin of -1 or past the last edge has no slot to ask, so the keeper stays empty and
        // prints as -1.
        if (reg.m_origin_edge != static_cast<unsigned int>(-1) && reg.m_origin_edge < num_edges)
            origin_keeper = get_keeper_node_from_rdg_edge_id(reg.m_origin_edge);
        regs += rtm_format("%u->%s%s (%d)", reg.m_origin_edge, reg.m_power_up ? "High" : "Low",
                           reg.m_dont_care ? ", Dont Care" : ", Care", origin_keeper ? origin_keeper.get_id() : -1);
        const TDB_NODE* keeper_tdb_node = l_keeper_tdb_node(origin_keeper);
        if (keeper_tdb_node == nullptr) continue;
        const CDB_ATOM_OTERM* clock_oterm = get_clock_oterm_from_keeper_node(keeper_tdb_node);
        if (clock_oterm == nullptr) continue;
        const TDB_NODE* clock_node =
            tdb_netlist != nullptr ? tdb_netlist->get_tdb_node_from_oterm(clock_oterm) : nullptr;
        // A clock without a host timing node prints as 4294967295, the unsigned form of -1.
        regs += rtm_format("(%u)", clock_node != nullptr ? static_cast<unsigned int>(clock_node->get_id())
                                                         : static_cast<unsigned int>(-1));
    }

    const RNL_NODE_P keeper = get_keeper_node_from_rdg_edge_id(rdg_edge_id);
    RTM_DBG::msg("  %u(%d): reg=%c byp=%c Q=[%s]       (%s)", rdg_edge_id, keeper.get_id(), state.m_reg ? 'Y' : 'N',
                 state.m_bypassed ? 'Y' : 'N', regs.c_str(),
                 keeper.get_string_name(m_flow_state->rnl_netlist()).c_str());
}

// Tests the round trip from keeper node to slot and back. The range of ids comes from whichever
// netlist the view is based on, and ids without a node are passed over.
void RTM_RESOLUTION::verify_node_drix_slot_mapping() const
{
    const RTM_DRIX_SLOT_MGR& drix_slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NETLIST* rnl_netlist = drix_slot_mgr.rnl_netlist();
    const int num_ids = rnl_netlist->is_rtm_based() ? rnl_netlist->get_rtm_netlist()->get_num_nodes()
                                                    : rnl_netlist->get_tdb_netlist()->get_node_count();
    for (int id = 0; id < num_ids; ++id) {
        const RNL_NODE_P rnl_node = rnl_netlist->find_node(id);
        if (!rnl_node) continue;
        const RTM_NODE_TYPE type = drix_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_node);
        if (type == RTM_NODE_TYPE_UNKNOWN || type == RTM_NODE_TYPE_BURIED) continue;
        const RTM_DRIX_SLOT drix_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_node, drix_slot_mgr);
        if (!(drix_slot.get_keeper_site(drix_slot_mgr) == rnl_node))
            l_internal_error("drix_slot.get_keeper_site(drix_slot_mgr) == rnl_node");
        // The slot id doubles as the node id of the slot's anchor. Comparing the two tests with !=
        // fails when exactly one holds: an RE slot whose anchor has no global id, or another slot
        // whose anchor has one.
        const RNL_NODE_P anchor_node = rnl_netlist->find_node(drix_slot.get_id());
        if ((drix_slot.get_type() == RTM_NODE_TYPE_RE) !=
            (rnl_netlist->get_re_gid_for_node(anchor_node) != DEV_ILLEGAL_GLOBAL_ID))
            l_internal_error(
                "(drix_slot.get_type() == RTM_NODE_TYPE_RE) == (rnl_netlist->get_re_gid_for_node(anchor_node) != "
                "DEV_ILLEGAL_GLOBAL_ID)");
    }
}

void RTM_RESOLUTION::dump_max_depth()
{
    static const char* const dashes = "-----------------------------------------------------------";
    RTM_DBG::msg("%s", dashes);
    RTM_DBG::msg("  Registers and Retiming Depths Stats");
    RTM_DBG::msg("%s", dashes);

    // Ordered by depth, so the rows print in rising order and the last key visited below is the
    // maximum.
    std::map<int, int> histogram;
    int count = 0;
    float average = 0.0f;
    for (unsigned int edge_id = 0; edge_id < m_edge_state.size(); ++edge_id) {
        for (const QUEUE_POWERS_UP_INFO& reg : m_edge_state[edge_id].m_q) {
            if (reg.m_depth < 1) continue;
            if (RTM_CFG::RTM_RETIMING_DEPTH_VERBOSE.m_value)
                RTM_DBG::msg(
                    " Reg %s : retiming depth = %d",
                    get_keeper_node_from_rdg_edge_id(edge_id).get_string_name(m_flow_state->rnl_netlist()).c_str(),
                    reg.m_depth);
            ++count;
            // Running mean, which needs no separate sum. Depths 2, 4 and 6 give 2, then 2 + 2/2 =
            // 3, then 3 + 3/3 = 4.
            average += (static_cast<float>(reg.m_depth) - average) / static_cast<float>(count);
            ++histogram[reg.m_depth];
        }
    }
    RTM_STATS::FLOAT_STATS[2] = average;

    RTM_DBG::msg("\tRetiming depth : percentage of registers");
    // Stays -1 when no register had a depth of at least 1; the average is then 0.
    int max_depth = -1;
    if (count > 0) {
        for (const auto& [depth, num] : histogram) {
            RTM_DBG::msg("\t%4d : %.2f", depth,
                         static_cast<double>(static_cast<float>(num) / static_cast<float>(count) * 100.0f));
            max_depth = depth;
        }
    }
    RTM_DBG::msg("\tAverage retiming depth = %.2f", static_cast<double>(average));
    RTM_DBG::msg("\tMaximum retiming depth = %d", max_depth);
    RTM_DBG::msg("\tTotal number of registers considered = %d", count);
    RTM_DBG::msg("%s", dashes);
}
