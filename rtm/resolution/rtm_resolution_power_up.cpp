// Power-up values during resolution: don't-care moves, the polarity check of
// initialised RAMs, and the bounds added when no power-up value is found.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/resolution/rtm_resolution.h"

// Decides whether a move's power-up values matter, collects the values that initialised RAMs
// demand, and turns a failed move into lag bounds. A move first asks is_power_up_dont_care_move,
// while queues and lags are still unchanged. Going backward it then calls look_for_ram_with_mif
// for its consumed edges, which fills one polarity map shared by the whole move. On failure
// add_power_up_failure_constraints limits the group's lag and asks for a retry.
RTM_FILE_INIT();

using CFG = RTM_CFG;

namespace {

[[noreturn]] void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

// Whether the front register of the edge has an origin and a power-up that
// matters (`care`); false for an empty queue or a register without origin.
bool l_front_has_origin(const RES_EDGE_STATE& state, bool& care)
{
    // care is written only when the answer is true, so callers set it beforehand.
    if (state.m_q.empty() || state.m_q.front().m_origin_edge == static_cast<unsigned int>(-1)) return false;
    care = !state.m_q.front().m_dont_care;
    return true;
}

}  // namespace

// Consumed registers come first: one that matters gives false at once, and if none matters but one
// has an origin the answer is true. The producing side is looked at only when no consumed register
// has an origin, and there one front that matters gives false. With no origin on either side the
// move is don't-care.
bool RTM_RESOLUTION::is_power_up_dont_care_move(const RDG_NODE& node) const
{
    const std::vector<unsigned int> node_list = get_scc_node_list(node);
    if (node_list.empty()) return true;
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();

    // Calls f(state) for every edge on one side of every group node (the
    // emit side or the producing side), edges inside the group included;
    // stops when f answers false.
    const auto each_edge = [&](bool emit_side, const auto& f) {
        for (const unsigned int node_id : node_list) {
            if (!(node_id < graph.get_num_nodes()))
                l_internal_error("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())");
            const RDG_NODE& n = graph.get_node(node_id);
            // Read afresh for each node, so the caller must not have lowered the lags yet; a lag
            // of 0 would no longer show the direction.
            const int r_val = m_remaining.get_r(node_id);
            const unsigned int begin = emit_side ? begin_emit_edges(n, r_val) : begin_produce_edges(n, r_val);
            const unsigned int end = emit_side ? end_emit_edges(n, r_val) : end_produce_edges(n, r_val);
            for (unsigned int off = begin; off < end; ++off) {
                const unsigned int edge_id = graph.get_combined_edge_from_offset(off);
                if (!(edge_id < m_edge_state.size())) l_internal_error("edge_id < m_edge_state.size()");
                if (!f(m_edge_state[edge_id])) return false;
            }
        }
        return true;
    };

    // The registers about to be consumed decide when any has an origin.
    bool seen_dont_care = false;
    const bool consumed_dont_care = each_edge(true, [&seen_dont_care](const RES_EDGE_STATE& state) {
        bool care = false;
        // A register without origin says nothing either way, so the scan goes on.
        if (!l_front_has_origin(state, care)) return true;
        if (care) return false;
        seen_dont_care = true;
        return true;
    });
    if (!consumed_dont_care) return false;
    if (seen_dont_care) return true;

    // Otherwise the registers already standing on the producing side.
    return each_edge(false, [](const RES_EDGE_STATE& state) {
        bool care = false;
        return !(l_front_has_origin(state, care) && care);
    });
}

// False means two demands contradict each other. An edge whose slot is not a buried RAM with
// initial contents demands nothing and gives true.
bool RTM_RESOLUTION::look_for_ram_with_mif(uint32_t rdg_edge_id, RTM_POWER_UP_OTERM_MAP& polarity_map)
{
    if (CFG::RTM_ENABLE_SKYHOP_COMPILE) return true;
    if (!(rdg_edge_id < m_edge_state.size())) return true;
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    const RTM_DRIX_SLOT slot =
        slots.get_slot_from_slot_id(m_flow_state->dual_graph()->get_edge(rdg_edge_id).get_drix_slot_id());
    if (slot.get_type() != RTM_NODE_TYPE_BURIED) return true;
    const CDB_ATOM_NODE* atom = slot.get_atom_node(slots);
    if (atom == nullptr) return true;
    if (!(atom->is_ram() || atom->is_lutram()) || !rtm_ram_has_mif(atom)) return true;

    // Any conflict refuses the move.
    if (atom->is_ram()) {
        // On a conflict, entries added before it stay in the map.
        if (!update_oterm_polarity_map(atom, DB_IPORT_WE, polarity_map)) return false;
        if (!update_oterm_polarity_map(atom, DB_IPORT_WE_B, polarity_map)) return false;
    }
    if (atom->is_lutram() && !update_oterm_polarity_map(atom, DB_IPORT_LUTRAM_WE, polarity_map)) return false;
    return true;
}

// Records that the source of a write-enable pin must power up at the pin's inversion. If one RAM
// uses a source inverted, true is stored; a second RAM using it plainly wants false, and the
// answer is false. A pin that is missing or has no source demands nothing.
bool RTM_RESOLUTION::update_oterm_polarity_map(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port,
                                               RTM_POWER_UP_OTERM_MAP& polarity_map)
{
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port, 0);
    if (iterm == nullptr) return true;
    CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
    if (source == nullptr) return true;
    const bool inverted = iterm->is_inverted();
    const auto found = polarity_map.find(source);
    // Equal demands share one entry, so the map's size counts distinct sources, which the move
    // relies on when it compares sizes.
    if (found != polarity_map.end()) return found->second == inverted;
    polarity_map.emplace(source, inverted);
    return true;
}

// r_val is the lag left before the failed move, and key identifies that move. The answer is retry
// in each case, even if no bound was new.
RTM_RESOLUTION_RESULT_TYPE RTM_RESOLUTION::add_power_up_failure_constraints(const RDG_NODE& node, int r_val,
                                                                            const POWER_UP_KEY& key)
{
    const std::vector<unsigned int> node_list = get_scc_node_list(node);
    if (node_list.empty()) return RTM_RESOLUTION_RETRY;
    RTM_CONSTRAINT_GRAPH& constraints = *m_flow_state->constraint_graph();
    const bool dont_care_verbose = CFG::RTM_INITIAL_CONDITION_DONT_CARE_VERBOSE.m_value;
    const bool verbose = CFG::RTM_RESOLUTION_VERBOSE.m_value || dont_care_verbose;
    const bool upper = r_val > 0;

    // Every group node may move no further than it already has this round.
    bool logged = false;
    for (const unsigned int node_id : node_list) {
        const int init_r_val = m_incremental_solution->get_r(node_id);
        // A failed move had lag left to make, so neither value can be zero, and the direction
        // cannot change within a round.
        if (!(r_val != 0 && init_r_val != 0)) l_internal_error("r_val != 0 && init_r_val != 0");
        if (!((r_val > 0) == (init_r_val > 0))) l_internal_error("(r_val > 0) == (init_r_val > 0)");
        // The bound is the lag already used up before the failed move: starting at 3 with 1 left
        // gives r <= 2, starting at -3 with -1 left gives r >= -2.
        const int bound = init_r_val - r_val;
        // The call stands first in the condition, so the bound is added whether or not tracing is
        // on.
        if (!constraints.add_power_up_failure_constraint(node_id, upper, bound, key) || !verbose) continue;
        RTM_DBG::msg("initial condition failed, added a constraint r(%d) %s %d, key: (rdg_edge_id %u, rd_node_id %u, "
                     "r_val %d)",
                     static_cast<int>(node_id), upper ? "<=" : ">=", bound, std::get<0>(key), std::get<1>(key),
                     std::get<2>(key));
        logged = true;
    }

    // The support is printed once for the group, as all its bounds carry the same key.
    if (logged && dont_care_verbose) {
        std::set<unsigned int> support;
        constraints.get_support_edge_set(key, support);
        const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
        const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
        std::string text;
        for (const unsigned int edge_id : support) {
            const RNL_NODE_P rnl_node = graph.get_edge(edge_id).get_keeper_node(slots);
            if (!rnl_node) l_internal_error("rnl_node != nullptr");
            text += "\n\t\t" + rnl_node.get_string_name(m_flow_state->rnl_netlist());
        }
        RTM_DBG::msg("The support set: %s", text.c_str());
    }
    return RTM_RESOLUTION_RETRY;
}
