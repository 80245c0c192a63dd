// Register compatibility: registers that merge in a move, or end up sharing
// a slot, must have the same clock source and clock unateness. A mismatch
// becomes a bound on the node that caused it (or a restart from scratch).
#include <cstdint>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/resolution/rtm_resolution.h"

// Compares the clock source and unateness of registers and turns a mismatch into a bound in the
// constraint graph. One path looks ahead at a node or its SCC group and feeds the registers one by
// one to a RTM_RESOLUTION_CLOCK_COMPATIBILITY_CHECK, which holds the first clocked one as the
// reference for the rest. The other path walks the register queues of the slots as they stand.
// Both read m_edge_state and the round's lags, and both get clocks through a lookup that is cached
// during a round. Neither moves a register: they add bounds and report the mismatch through their
// result.
RTM_FILE_INIT();

using CFG = RTM_CFG;

namespace {

[[noreturn]] void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

bool l_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

bool l_verbose() { return CFG::RTM_RESOLUTION_VERBOSE.m_value; }

// The host timing node behind a keeper: the node itself in the host view,
// the mirrored node of a retiming-netlist keeper (none when it mirrors none).
const TDB_NODE* l_timing_node(RNL_NODE_P keeper)
{
    // A null keeper is a normal input and gives null, so callers test only the returned node.
    if (!keeper) return nullptr;
    if (keeper.is_rtm()) return keeper.get_rtm_node()->get_tdb_node();
    return keeper.get_tdb_node();
}

// Used for debug text only; -1 stands for a keeper that has no timing node.
int l_timing_node_id(const TDB_NODE* node) { return node == nullptr ? -1 : node->get_id(); }

std::string l_slot_text(const RTM_FLOW_STATE& flow_state, uint32_t rdg_edge_id)
{
    // The text is built by going from edge to slot id to slot, so rdg_edge_id must be a valid edge
    // of the dual graph; the "no origin" value may not be passed in.
    const RTM_DRIX_SLOT_MGR& slots = *flow_state.drix_slot_mgr();
    const int slot_id = flow_state.dual_graph()->get_edge(rdg_edge_id).get_drix_slot_id();
    return slots.get_slot_from_slot_id(slot_id).get_detailed_string(slots);
}

std::string l_oterm_text(const CDB_ATOM_OTERM* oterm) { return oterm == nullptr ? "" : oterm->get_string_hpath(); }

// |value| without overflow.
uint64_t l_magnitude(int64_t value) { return value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value); }

// The lags of a node in the round's three solutions.
struct L_LAGS
{
    // What the node still has to move in this round; it also picks the direction of the emit and
    // produce edges.
    int32_t remaining;
    // The node's full lag for this round, so incremental minus remaining is what has already been
    // moved.
    int32_t incremental;
    // The lag gathered in earlier rounds, used only to decide on a restart from scratch.
    int32_t cumulative;
};

}  // namespace

// Compares one register with the reference held in the object. The caller must have set m_node and
// the three lag values for the node under examination, because a mismatch is charged to that node.
// The result is success, a retry after a new bound, or a retry from scratch, and the last one adds
// no bound.
RTM_RESOLUTION_RESULT_TYPE RTM_RESOLUTION_CLOCK_COMPATIBILITY_CHECK::do_check(uint32_t rdg_edge_id,
                                                                              const TDB_NODE* keeper,
                                                                              const CDB_ATOM_OTERM* clock_oterm,
                                                                              CDB_UNATENESS_ENUM unateness)
{
    // As long as the stored clock is null, the call only records its register and succeeds. A
    // register with a null clock therefore gives way to the next one as the reference.
    if (m_clock_oterm == nullptr) {
        m_clock_oterm = clock_oterm;
        m_rdg_edge_id = rdg_edge_id;
        m_keeper = keeper;
        m_unateness = static_cast<uint8_t>(unateness);
        return RTM_RESOLUTION_SUCCESS;
    }
    // Clocks are compared by pointer, so both registers must come from the very same oterm, and
    // the unateness must match as well.
    if (clock_oterm == m_clock_oterm && static_cast<uint8_t>(unateness) == m_unateness) return RTM_RESOLUTION_SUCCESS;

    const bool verbose = l_verbose() && l_channel();
    if (verbose)
        RTM_DBG::msg("Compatibility failure, checking r_vals: prev %d init %d curr %d", m_prev_r_val, m_init_r_val,
                     m_r_val);

    // Earlier rounds moved the node one way and this round moves it back,
    // not yet past where it started: a netlist rebuilt from scratch may
    // never merge these registers.
    const bool opposite = m_prev_r_val != 0 && m_init_r_val != 0 && (m_prev_r_val > 0) != (m_init_r_val > 0);
    // Widening to 64 bits before the subtraction keeps lags near the 32-bit limits from
    // overflowing.
    const uint64_t moved = l_magnitude(static_cast<int64_t>(m_init_r_val) - static_cast<int64_t>(m_r_val));
    // With a previous lag of 3, a lag of -2 in this round and -1 still remaining, the signs are
    // opposite and 1 step was moved. As 1 < 3, the node is still short of its starting point and a
    // restart is chosen, provided the configuration allows it.
    const bool restart =
        CFG::RTM_ALLOW_RESOLUTION_RESTART_FROM_SCRATCH.m_value && opposite && moved < l_magnitude(m_prev_r_val);

    if (verbose)
        RTM_DBG::msg("merging rdg edges %d(%s)(keeper id %d) and %d(%s)(keeper id %d) don't have the same %s so we "
                     "can't merge",
                     static_cast<int>(m_rdg_edge_id), l_slot_text(*m_flow_state, m_rdg_edge_id).c_str(),
                     l_timing_node_id(m_keeper), static_cast<int>(rdg_edge_id),
                     l_slot_text(*m_flow_state, rdg_edge_id).c_str(), l_timing_node_id(keeper),
                     clock_oterm != m_clock_oterm ? "clock" : "unateness");
    // This must come before the sign checks and the bound below: on a restart the constraint graph
    // is left untouched.
    if (restart) {
        if (verbose) RTM_DBG::msg("Need to restart from scratch (reg incompatibility)");
        return RTM_RESOLUTION_RETRY_FROM_SCRATCH;
    }

    // A zero lag has no direction, so no bound could be derived from it.
    if (!(m_r_val != 0 && m_init_r_val != 0)) l_internal_error("m_r_val != 0 && m_init_r_val != 0");
    // The remaining lag has to point the same way as the round's lag; otherwise the difference
    // below would not be the number of steps already moved.
    if (!((m_r_val > 0) == (m_init_r_val > 0))) l_internal_error("(m_r_val > 0) == (m_init_r_val > 0)");
    const bool upper = m_r_val > 0;
    // The bound lets the node go as far as it got before the clash. With a lag of 3 and 1
    // remaining it is 2, giving r <= 2; with -3 and -1 it is -2, giving r >= -2.
    const int bound = m_init_r_val - m_r_val;
    const bool added = m_flow_state->constraint_graph()->add_reg_compatibility_constraint(
        m_node, upper, bound, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
    if (added && l_verbose())
        RTM_DBG::msg("regs are incompatible: added a constraint to enforce r(%d) %s %d", static_cast<int>(m_node),
                     upper ? "<=" : ">=", bound);
    // A retry is requested even when the graph reports that no constraint was added.
    return RTM_RESOLUTION_RETRY;
}

// Tests whether the registers that the node, or its whole SCC group, is about to move could merge.
// It runs two passes over the same check object, first the emitted registers and then those that
// must stay on the produce edges, so the second pass compares against the reference set by the
// first. The first result other than success ends the walk.
RTM_RESOLUTION_RESULT_TYPE RTM_RESOLUTION::are_emitting_registers_compatible(const RDG_NODE& node)
{
    // Nodes not flagged in m_check_node are passed without looking at their edges.
    if (!m_check_node[node.get_id()]) return RTM_RESOLUTION_SUCCESS;

    RTM_RESOLUTION_CLOCK_COMPATIBILITY_CHECK check(m_flow_state);
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    const RTM_SCC& scc = *m_flow_state->scc();
    const unsigned int group_id = scc.node_id_to_group_id(node.get_id());
    const std::vector<unsigned int> node_list = get_scc_node_list(node);

    const auto lags_of = [this](unsigned int node_id) {
        return L_LAGS{m_remaining.get_r(node_id), m_incremental_solution->get_r(node_id),
                      m_cumulative_solution->get_r(node_id)};
    };
    // Has to run before do_check for each new node; otherwise a mismatch would put its bound on
    // the node examined before.
    const auto examine = [&check](unsigned int node_id, const L_LAGS& lags) {
        check.m_node = node_id;
        check.m_r_val = lags.remaining;
        check.m_init_r_val = lags.incremental;
        check.m_prev_r_val = lags.cumulative;
    };

    // The registers about to leave the emit edges, against each other.
    for (const unsigned int node_id : node_list) {
        const L_LAGS lags = lags_of(node_id);
        examine(node_id, lags);
        // A node that stays put emits nothing: its far end counts as itself.
        if (lags.remaining == 0) continue;
        const RDG_NODE& n = graph.get_node(node_id);
        for (unsigned int off = begin_emit_edges(n, lags.remaining); off < end_emit_edges(n, lags.remaining); ++off) {
            const unsigned int edge_id = graph.get_combined_edge_from_offset(off);
            const RDG_EDGE& edge = graph.get_edge(edge_id);
            // A positive lag takes registers from the edges entering the node, so the far end is
            // the source; a negative lag takes them from the leaving edges, so it is the
            // destination.
            const RDG_NODE_ID far = lags.remaining > 0 ? edge.get_src_node_id() : edge.get_dst_node_id();
            const bool inside =
                group_id == RTM_INVALID_SCC_GROUP_ID ? far == node_id : scc.node_id_to_group_id(far) == group_id;
            // Edges within the group, or self-loops when the node has no group, do not cross its
            // border, so their registers are not compared.
            if (inside) continue;
            if (!(edge_id < m_edge_state.size())) l_internal_error("*edge_it < m_edge_state.size()");
            const RES_EDGE_STATE& state = m_edge_state[edge_id];
            if (!(state.m_q.size() > 0)) l_internal_error("state.m_q.size() > 0");
            // Only the register at the front of the queue is examined, through the edge it
            // originally came from, since that edge's keeper supplies the clock.
            const unsigned int origin = state.m_q.front().m_origin_edge;
            // A register without an origin edge has no keeper to take a clock from, so it cannot
            // clash.
            if (origin == static_cast<unsigned int>(-1)) continue;
            const TDB_NODE* keeper = l_timing_node(get_keeper_node_from_rdg_edge_id(origin));
            const CDB_ATOM_OTERM* clock_oterm = keeper == nullptr ? nullptr : get_clock_oterm_from_keeper_node(keeper);
            const RTM_RESOLUTION_RESULT_TYPE result =
                check.do_check(origin, keeper, clock_oterm, get_total_unateness(origin));
            if (result != RTM_RESOLUTION_SUCCESS) return result;
        }
    }

    // Without a recorded clock there is nothing to compare the staying registers with.
    if (check.m_clock_oterm == nullptr || !CFG::RTM_CHECK_MIN_REG_CLOCK_COMPATIBILITY.m_value)
        return RTM_RESOLUTION_SUCCESS;

    // The registers that must stay on the receiving side, against the
    // emitted ones.
    for (const unsigned int node_id : node_list) {
        const L_LAGS lags = lags_of(node_id);
        examine(node_id, lags);
        const RDG_NODE& n = graph.get_node(node_id);
        for (unsigned int off = begin_produce_edges(n, lags.remaining); off < end_produce_edges(n, lags.remaining);
             ++off) {
            const unsigned int rdg_edge_id = graph.get_combined_edge_from_offset(off);
            if (!(rdg_edge_id < m_edge_state.size())) l_internal_error("rdg_edge_id < m_edge_state.size()");
            // Only edges with a required minimum of at least one register matter here, as the
            // others need not hold one back.
            if (graph.get_edge(rdg_edge_id).get_reg_min() <= 0) continue;
            const RNL_NODE_P keeper_node = get_keeper_node_from_rdg_edge_id(rdg_edge_id);
            if (!keeper_node.is_reg_or_latch()) l_internal_error("keeper_node->is_reg_or_latch()");
            const TDB_NODE* keeper = l_timing_node(keeper_node);
            const CDB_ATOM_OTERM* clock_oterm = keeper == nullptr ? nullptr : get_clock_oterm_from_keeper_node(keeper);
            const RTM_RESOLUTION_RESULT_TYPE result =
                check.do_check(rdg_edge_id, keeper, clock_oterm, get_total_unateness(rdg_edge_id));
            if (result != RTM_RESOLUTION_SUCCESS) return result;
        }
    }
    return RTM_RESOLUTION_SUCCESS;
}

// Looks through the slots that hold several registers and returns 1 if a mismatch was found,
// otherwise 0. The walk goes on after a mismatch, so one call can add bounds for several nodes.
int RTM_RESOLUTION::check_for_incompatible_regs_in_slot()
{
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    RTM_CONSTRAINT_GRAPH& constraints = *m_flow_state->constraint_graph();
    const bool verbose = l_verbose();
    // An edge end may have no node; it counts as a lag of 0 so that the solution is not asked
    // about an invalid id.
    const auto incremental_r = [this](RDG_NODE_ID node_id) {
        return node_id == RDG_INVALID_NODE_ID ? 0 : m_incremental_solution->get_r(node_id);
    };

    int result = 0;
    for (unsigned int edge_id = 0; edge_id < m_edge_state.size(); ++edge_id) {
        const RES_EDGE_STATE& state = m_edge_state[edge_id];
        // A single register cannot disagree with itself, so only queues of two or more are
        // examined.
        if (state.m_q.size() <= 1) continue;
        const CDB_ATOM_OTERM* ref_clock = nullptr;
        CDB_UNATENESS_ENUM ref_unateness = CDB_UNATENESS_ENUM();
        unsigned int ref_edge = static_cast<unsigned int>(-1);
        std::string ref_name;
        bool have_ref = false;
        for (const QUEUE_POWERS_UP_INFO& reg : state.m_q) {
            // A register without origin has no clock to compare.
            if (reg.m_origin_edge == static_cast<unsigned int>(-1)) continue;
            const RNL_NODE_P keeper = get_keeper_node_from_rdg_edge_id(reg.m_origin_edge);
            const std::string keeper_name = keeper ? keeper.get_string_name(rnl) : std::string();
            const TDB_NODE* tdb_node = l_timing_node(keeper);
            // Such an entry is reported and left out: it neither becomes the reference nor counts
            // as a mismatch.
            if (tdb_node == nullptr || !tdb_node->is_reg()) {
                RTM_DEV_ASSERT(false, "tdb node for %s not register", keeper_name.c_str());
                continue;
            }
            const CDB_ATOM_OTERM* clock_oterm = get_clock_oterm_from_keeper_node(tdb_node);
            if (clock_oterm == nullptr) {
                std::string tdb_name;
                tdb_node->get_string_name(tdb_name);
                RTM_DEV_ASSERT(false, "No clock oterm for %s", tdb_name.c_str());
                continue;
            }
            const CDB_UNATENESS_ENUM unateness = get_total_unateness(reg.m_origin_edge);
            // The first register with a usable clock becomes the reference, and the later ones in
            // the queue are compared with it, not with each other.
            if (!have_ref) {
                have_ref = true;
                ref_clock = clock_oterm;
                ref_unateness = unateness;
                ref_edge = reg.m_origin_edge;
                ref_name = keeper_name;
                continue;
            }
            if (clock_oterm == ref_clock && unateness == ref_unateness) continue;

            if (verbose) {
                const bool clock = clock_oterm != ref_clock;
                const std::string ref_value = clock ? l_oterm_text(ref_clock) : unateness_string(ref_unateness);
                const std::string value = clock ? l_oterm_text(clock_oterm) : unateness_string(unateness);
                RTM_DBG::msg("multiple incompatible registers in slot %s: rdg edges %d (%s) and %d (%s) don't have "
                             "the same %s so we can't merge (%s != %s)",
                             l_slot_text(*m_flow_state, edge_id).c_str(), static_cast<int>(ref_edge), ref_name.c_str(),
                             static_cast<int>(reg.m_origin_edge), keeper_name.c_str(), clock ? "clock" : "unateness",
                             ref_value.c_str(), value.c_str());
            }

            // The node that moved the registers into the slot may not move
            // that way again.
            const RDG_EDGE& edge = graph.get_edge(edge_id);
            RDG_NODE_ID node_id = RDG_INVALID_NODE_ID;
            // The source end is tried first and the destination only if the source has a lag of 0.
            // If neither moved in this round, no node can take the bound, which is an internal
            // error.
            if (incremental_r(edge.get_src_node_id()) != 0)
                node_id = edge.get_src_node_id();
            else if (incremental_r(edge.get_dst_node_id()) != 0)
                node_id = edge.get_dst_node_id();
            else
                l_internal_error("could not find any constraint to add for multiple incompatible registers in slot");
            // The sign of the lag picks the side: a lag of 2 gives r <= 0, and a lag of -1 gives r
            // >= 0.
            const bool upper = incremental_r(node_id) > 0;
            if (constraints.add_reg_compatibility_constraint(node_id, upper, 0, static_cast<uint32_t>(-1),
                                                             static_cast<uint32_t>(-1)) &&
                verbose)
                RTM_DBG::msg("Register clocks are incompatible: added a constraint to enforce r(%d) %s 0",
                             static_cast<int>(node_id), upper ? "<=" : ">=");
            // Set whether or not the bound was new, so the caller learns of the mismatch either
            // way.
            result = 1;
        }
    }
    return result;
}

// Looks up the clock of a keeper, with a cache keyed by node id that is used only while m_in_round
// is set. Outside a round the clock map is asked afresh and the result is not stored.
const CDB_ATOM_OTERM* RTM_RESOLUTION::get_clock_oterm_from_keeper_node(const TDB_NODE* keeper)
{
    if (m_in_round && keeper != nullptr) {
        const auto found = m_keeper_clock_oterm.find(keeper->get_id());
        // A stored null counts as a hit, so a keeper without a clock is not searched for again in
        // the round.
        if (found != m_keeper_clock_oterm.end()) return found->second;
    }
    const CDB_ATOM_OTERM* clock_oterm =
        RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(keeper, m_flow_state->drix_slot_mgr()->drix_util());
    if (m_in_round) m_keeper_clock_oterm.insert(keeper->get_id(), clock_oterm);
    return clock_oterm;
}
