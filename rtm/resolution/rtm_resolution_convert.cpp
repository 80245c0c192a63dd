// Slot conversion records: once a round's walk has succeeded, every changed
// register slot becomes one record per register. The second phase hands the
// records to the timing-netlist manager's pending list; the atom phase tells
// the atom manager what to do with each slot in the atom netlist.
#include <array>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "rtm/resolution/rtm_resolution.h"

// Turns the edge states left by a round into conversion records, which say whether a slot is a
// register, and with which clock, delays and power-up value. Both fill functions walk the dual
// graph's edges, filter them with needs_a2t_changes and let derive_reg_info choose an instruction;
// derive_reg_info_helper does the clock search when a register has to be recorded. One phase only
// reads the queues and can fail, dropping its records. The atom phase may reverse the queues and
// pop them empty, so if both run on the same state it has to come last, and there a failed clock
// search is an internal error.
RTM_FILE_INIT();

using CFG = RTM_CFG;

// Indexed by the instruction value in debug messages, so the order here must follow the
// enumeration.
const char* const REG_INFO_INSTRUCTION_STR[NUM_REG_INFO_INSTRUCTIONS] = {
    "ADD_INFO_AS_NON_REG", "ADD_INFO_AS_REG",  "BYPASS_FF_AS_NON_REG", "RESTORE_RE_AS_NON_REG",
    "RESTORE_FF_AS_REG",   "ENABLE_RE_AS_REG", "RESOLUTION_FAILED",    "NOOP",
};

namespace {

// All bits set; passed as the source or name edge of a register that has none.
constexpr unsigned int l_no_edge = static_cast<unsigned int>(-1);
// The hop table's mark of a hop whose unateness is NON.
constexpr int l_hop_unateness_non_mark = -2;

[[noreturn]] void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

[[noreturn]] void l_not_built(const std::string& name)
{
    const std::string text = "not built yet: " + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

bool l_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

// RTM_RESOLUTION_VERBOSE with the host debug channel open.
bool l_verbose_channel() { return CFG::RTM_RESOLUTION_VERBOSE.m_value && l_channel(); }

// Read once per process.
bool l_skip_clock_re()
{
    static const bool s_skip_clock_re = cfg_is_on("rtm_skip_clock_re", false);
    return s_skip_clock_re;
}

// Takes the timing node that a retiming-netlist keeper mirrors, or the host node itself; null when
// there is no keeper.
const TDB_NODE* l_keeper_tdb_node(RNL_NODE_P keeper)
{
    if (!keeper) return nullptr;
    return keeper.is_rtm() ? keeper.get_rtm_node()->get_tdb_node() : keeper.get_tdb_node();
}

// Groups the slots that keep their record when their register goes away: derive_reg_info bypasses
// and later restores them, while the records of other slots are erased and made again.
bool l_is_ff_or_pre_placed(const RTM_DRIX_SLOT& slot)
{
    return slot.get_type() == RTM_NODE_TYPE_FF || slot.is_drix_pre_placed();
}

const char* l_high_low(bool high) { return high ? "High" : "Low"; }

// The clock of a slot as saved before retiming started.
// The slot's pre-retiming record, when the timing-netlist manager saved one.
const RTM_ORIGINAL_NODE_INFO* l_find_saved_clock(const RTM_FLOW_STATE& flow_state, int slot_id)
{
    // A missing manager is treated like a missing record, so callers need only one null test.
    const RTM_TDB_NETLIST_MGR* mgr = flow_state.tdb_netlist_mgr();
    if (mgr == nullptr || !mgr->has_original_node_info(slot_id)) return nullptr;
    return &mgr->get_original_node_info(slot_id);
}

// Stores a hop's four delays (seconds) as picoseconds in the even entries
// for a positive-unate hop, else in the odd ones.
void l_store_hop_delays(const TDB_NETLIST& tdb_netlist, int hop, RTM_DRIX_DELAYS& delays)
{
    const TDB_RE_HOP_DELAYS& hop_delays = tdb_netlist.get_re_hop_delays(tdb_netlist.get_corner(0));
    // The hop must be known in the first corner, since its delays are read without another test.
    if (!hop_delays.has_re_hop(hop)) l_internal_error("has_re_hop(id)");
    int unateness = tdb_netlist.get_re_hop_manager().get_unateness(hop);
    // The mark has to be translated before the cast to unsigned char below, which would turn -2
    // into 254.
    if (unateness == l_hop_unateness_non_mark) unateness = CDB_UNATENESS_NON;
    const std::array<float, 4>& values = hop_delays.get_re_hop(hop);
    // A positive-unate hop fills entries 0, 2, 4 and 6; a negative or non-unate one fills 1, 3, 5
    // and 7. The other four entries keep what the caller passed in.
    const int first = unateness == CDB_UNATENESS_POS ? 0 : 1;
    for (int i = 0; i < 4; ++i) delays.m_delays[first + 2 * i] = mc_seconds_to_ps(values[static_cast<size_t>(i)]);
    delays.m_unateness = static_cast<unsigned char>(unateness);
}

// Clears a flag for the duration of a scope.
class L_SCOPED_CLEAR
{
public:
    // The old value is saved before the flag is cleared, so nested scopes each put back what they
    // found. The flag is held by reference and must outlive the object.
    explicit L_SCOPED_CLEAR(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = false; }
    ~L_SCOPED_CLEAR() { m_flag = m_saved; }
    // A copy would restore the flag a second time, possibly after it had been changed again.
    L_SCOPED_CLEAR(const L_SCOPED_CLEAR&) = delete;
    L_SCOPED_CLEAR& operator=(const L_SCOPED_CLEAR&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

}  // namespace

// Finds a clock for one register and fills in its record. It goes from the source register to its
// clock node, then picks a clock hop and delays, and writes nearly all fields only at the end.
// Each return of false has first restricted the use of the slot in the constraint graph, so that a
// later attempt can avoid it. A true result outside early retiming guarantees a valid hop, unless
// clock hops are skipped by configuration.
bool RTM_RESOLUTION::derive_reg_info_helper(const RTM_DRIX_SLOT& slot, unsigned int src_edge, unsigned int name_edge,
                                            bool power_up, bool dont_care, RTM_DRIX_CONVERT_INFO* info,
                                            bool capture_clock_iterm)
{
    RTM_ASSERT(info != nullptr);
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    const RNL_NETLIST* rnl_netlist = slots.rnl_netlist();
    const TDB_NETLIST* tdb_netlist = m_flow_state->tdb_netlist();
    const DRIX::UTIL& util = slots.drix_util();
    const bool early = m_flow_state->is_in_early_rtm();
    // Marks the slot so that the next solution does not rely on it again; without this a retry
    // could run into the same missing clock.
    const auto restrict_slot = [&]() {
        m_flow_state->constraint_graph()->restrict_used_slot_use(slot.get_id(), RBF_EDGE::RESTRICT_SLOT_USE);
    };

    // The register that supplies the clock.
    RNL_NODE_P src_rnl_node_keeper;
    // A register without a source edge borrows its clock from the next register downstream of the
    // slot's own keeper. Without the variable-latency setting this case is reported as an internal
    // error.
    if (src_edge == l_no_edge) {
        const RNL_NODE_P keeper_node = slot.get_keeper_site(slots);
        if (!CFG::RTM_VARIABLE_LATENCY_NODE_NOT_ALWAYS_REG.m_value)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                            "Variable latency enabled but no source for slot %s",
                                            keeper_node ? keeper_node.get_string_name(rnl_netlist).c_str() : "");
        if (!keeper_node) l_internal_error("keeper_node != nullptr");
        const RNL_NODE_P found = find_next_register(keeper_node, rnl_netlist, m_flow_state->skip(), slots, false, this);
        if (!found) {
            RTM_DBG::msg("Could not find source node for slot %d/%s; marking slot unusable", keeper_node.get_id(),
                         keeper_node.get_string_name(rnl_netlist).c_str());
            restrict_slot();
            return false;
        }
        if (CFG::RTM_RESOLUTION_VERBOSE.m_value)
            RTM_DBG::msg("No src node for %d/%s; using next downstream reg %d/%s", keeper_node.get_id(),
                         keeper_node.get_string_name(rnl_netlist).c_str(), found.get_id(),
                         found.get_string_name(rnl_netlist).c_str());
        src_rnl_node_keeper = found;
    } else {
        // In the usual case the keeper of the edge the register came from supplies the clock.
        src_rnl_node_keeper = get_keeper_node_from_rdg_edge_id(src_edge);
    }
    if (!src_rnl_node_keeper) l_internal_error("src_rnl_node_keeper != nullptr");
    const TDB_NODE* src_tdb_node_keeper = l_keeper_tdb_node(src_rnl_node_keeper);
    if (src_tdb_node_keeper == nullptr) l_internal_error("src_tdb_node_keeper != nullptr");

    // Clock edge, clock node, clock input edge and clock source.
    const TDB_EDGE* clk_edge = src_tdb_node_keeper->begin_clock_edges() != TDB_NODE::end_edges()
                                   ? *src_tdb_node_keeper->begin_clock_edges()
                                   : nullptr;
    if (clk_edge == nullptr) l_internal_error("clk_edge != nullptr");
    const TDB_NODE* clk_node = clk_edge->get_src_node(tdb_netlist);
    if (clk_node == nullptr) l_internal_error("clk_node != nullptr");
    if (clk_node->begin_fanin() == TDB_NODE::end_edges())
        l_internal_error("clk_node->begin_fanin() != clk_node->end_fanin()");
    // From the keeper's first clock edge the walk reaches the clock node, and from that node's
    // first fan-in edge the clock source. A gap anywhere in this chain is an internal error and
    // not a failed round.
    const TDB_EDGE* clk_input_edge = *clk_node->begin_fanin();
    if (clk_input_edge == nullptr) l_internal_error("clk_input_edge != nullptr");
    const TDB_NODE* clk_node_fanin = clk_input_edge->get_src_node(tdb_netlist);
    if (clk_node_fanin == nullptr) l_internal_error("clk_node_fanin != nullptr");

    RTM_DRIX_DELAYS delays;
    int clk_re_hop_id = -1;
    bool invert = false;
    // Early retiming needs no clock hop: the delay of the clock input edge is enough, and the
    // clock iterm is recorded only if the caller asks for it.
    if (early) {
        if (capture_clock_iterm) {
            CDB_ATOM_ITERM* clk_iterm = clk_node->get_iterm();
            if (clk_iterm == nullptr || clk_iterm->get_source(1) == nullptr) {
                restrict_slot();
                if (l_verbose_channel())
                    RTM_DBG::msg("Workaround: this pass of resolution fails because we can't find a usable clock for "
                                 "slot %s",
                                 slot.get_string(slots).c_str());
                return false;
            }
            info->m_clk_iterm = clk_iterm;
        }
        delays.set_delay(clk_input_edge, tdb_netlist->get_current_internal_corner());
    } else {
        // Otherwise a hop is looked for in three places in turn: the clock saved for the slot, the
        // clock map, and the clock leaf of the source register. The first one found wins.
        const CDB_ATOM_OTERM* clock_oterm = RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_clk_node(clk_node, util);
        bool have_hop = false;

        // The clock saved before retiming, when it still comes from the same
        // source.
        const RTM_ORIGINAL_NODE_INFO* saved = l_find_saved_clock(*m_flow_state, slot.get_id());
        // The saved clock fits only if it has the same oterm as the register now coming in; two
        // null oterms do not count as equal.
        if (saved != nullptr && saved->m_clk_oterm != nullptr && saved->m_clk_oterm == clock_oterm) {
            if (l_verbose_channel())
                RTM_DBG::msg("Reusing clock info for slot %s", slot.get_detailed_string(slots).c_str());
            delays = saved->m_clk_delays;
            clk_re_hop_id = saved->m_clk_re_hop_id;
            // A saved record may lack a hop, and then the search goes on below.
            have_hop = clk_re_hop_id != -1;
        }

        if (!have_hop && CFG::RTM_ENABLE_CLOCK_MAP.m_value) {
            if (clock_oterm != nullptr) {
                const RTM_NEAREST_CLOCK_MAP* clock_map = m_flow_state->clock_map();
                if (clock_map == nullptr) l_not_built("RTM_NEAREST_CLOCK_MAP");
                // The clock map is queried with the non-hierarchical equivalent of the oterm, not
                // with the oterm found on the clock node.
                const CDB_ATOM_OTERM* flat_clock_oterm = rtm_get_equivalent_non_hierarchical_oterm(clock_oterm);
                if (flat_clock_oterm == nullptr) l_internal_error("clock_oterm");
                if (slot.get_type() == RTM_NODE_TYPE_FF && slot.is_drix_placeholder())
                    l_internal_error("!slot.is_drix_placeholder()");
                const int hop = clock_map->get_nearest_clock_re_hop_id(flat_clock_oterm, slot);
                // A result of -1 means the map knows no hop for this clock and slot; the source
                // register's own leaf is tried next.
                if (hop != -1) {
                    l_store_hop_delays(*tdb_netlist, hop, delays);
                    clk_re_hop_id = hop;
                    have_hop = true;
                }
            } else {
                RTM_DBG::msg("WARNING: clock oterm not found for src (keeper) tdb node %d. Using old approach to "
                             "route clock.",
                             src_tdb_node_keeper->get_id());
            }
        }

        // Inversion is worked out from the source register's clock path, whichever way the hop was
        // found.
        invert = RTM_NEAREST_CLOCK_MAP::get_unateness_to_logical_clock_source(clk_edge, tdb_netlist, util, true) != 0;
        if (!have_hop) {
            // The clock leaf of the source register itself.
            if (l_verbose_channel())
                RTM_DBG::msg("Couldn't find entry for %s in clock map: using %s",
                             slot.get_detailed_string(slots).c_str(),
                             src_rnl_node_keeper.get_string_name(rnl_netlist).c_str());
            clk_re_hop_id =
                l_skip_clock_re()
                    ? -1
                    : RTM_NEAREST_CLOCK_MAP::keeper_tdb_node_to_clock_re_hop_id(tdb_netlist, src_tdb_node_keeper, util);
            // A missing hop is accepted only when hops are skipped on purpose; otherwise the slot
            // is restricted and the round fails.
            if (clk_re_hop_id == -1 && !l_skip_clock_re()) {
                restrict_slot();
                if (l_verbose_channel())
                    RTM_DBG::msg("This pass of resolution fails because we can't find a usable clock for slot %s",
                                 slot.get_string(slots).c_str());
                return false;
            }
            // Clears delays that a saved record without a hop may have left behind, so that only
            // the delay of the clock input edge counts.
            delays = RTM_DRIX_DELAYS();
            delays.set_delay(clk_input_edge, tdb_netlist->get_current_internal_corner());
        }
    }

    // From here on the search has succeeded. Failures return earlier, so they do not leave a
    // half-written set of these fields in the record.
    info->m_clk_src_node = clk_node_fanin;
    info->m_delays = delays;
    info->set_is_reg(true);
    info->set_is_ff(slot.get_type() == RTM_NODE_TYPE_FF);
    info->set_clock_inverted(invert && !early);
    info->m_clk_re_hop_id = early ? -1 : clk_re_hop_id;
    if (!early && !(info->m_clk_re_hop_id != KGL::INVALID_ID || l_skip_clock_re()))
        l_internal_error("clk_re_hop_id != KGL::INVALID_ID || rtm_skip_clock_re");
    info->set_power_up(power_up);
    info->set_dont_care(dont_care);
    // May be l_no_edge, for a register that takes its name from no edge.
    info->m_name_edge = name_edge;
    return true;
}

// Looks up the slot of the edge and passes everything on to the overload below, for callers that
// do not have the slot at hand.
REG_INFO_INSTRUCTION RTM_RESOLUTION::derive_reg_info(unsigned int rdg_edge_id, bool in_map, RTM_DRIX_CONVERT_INFO* info,
                                                     bool atom_phase)
{
    RTM_ASSERT(info != nullptr && rdg_edge_id < m_edge_state.size());
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    const RTM_DRIX_SLOT slot =
        slots.get_slot_from_slot_id(m_flow_state->dual_graph()->get_edge(rdg_edge_id).get_drix_slot_id());
    return derive_reg_info(rdg_edge_id, slot, in_map, info, atom_phase);
}

// Chooses what to do with a slot from its queue, its bypass flag and whether the atom manager
// already has records for it (in_map). An empty queue leads to a non-register instruction, an
// unchanged register to NOOP, and anything else to a clock search for the front register. The
// record in info is updated along the way, and the caller carries out the instruction.
REG_INFO_INSTRUCTION RTM_RESOLUTION::derive_reg_info(unsigned int rdg_edge_id, const RTM_DRIX_SLOT& slot, bool in_map,
                                                     RTM_DRIX_CONVERT_INFO* info, bool atom_phase)
{
    RTM_ASSERT(info != nullptr && rdg_edge_id < m_edge_state.size());
    const RES_EDGE_STATE& state = m_edge_state[rdg_edge_id];
    const bool verbose = needs_verbose_ic_debug();
    const RNL_NODE_P keeper = get_keeper_node_from_rdg_edge_id(rdg_edge_id);
    const std::string keeper_name = verbose ? keeper.get_string_name(m_flow_state->rnl_netlist()) : std::string();

    REG_INFO_INSTRUCTION instruction = NOOP;
    if (state.m_q.empty()) {
        // An empty queue is valid only for a bypassed slot; otherwise the register would have
        // vanished without a reason.
        if (!state.m_bypassed) l_internal_error("state.m_q.size() != 0 || state.m_bypassed");
        if (!in_map) {
            info->set_is_reg(false);
            instruction = ADD_INFO_AS_NON_REG;
        } else {
            // A slot that is being bypassed while it has a record must so far have been recorded
            // as a register.
            if (!info->get_is_reg()) l_internal_error("convert_info->get_is_reg()");
            if (slot.get_type() == RTM_NODE_TYPE_LATCH) l_internal_error("slot.get_type() != RTM_NODE_TYPE_LATCH");
            if (l_is_ff_or_pre_placed(slot)) {
                info->set_is_reg(false);
                instruction = BYPASS_FF_AS_NON_REG;
            } else {
                // Here info keeps its register flag: the caller erases the slot's records and does
                // not use this one.
                instruction = RESTORE_RE_AS_NON_REG;
            }
        }
        if (verbose) RTM_DBG::msg("derive_reg_info: bypassing (%d)%s", keeper.get_id(), keeper_name.c_str());
    } else if (!state.m_bypassed && state.m_reg && !(l_is_ff_or_pre_placed(slot) && atom_phase)) {
        // The slot keeps the register it had at round start.
        instruction = NOOP;
    } else {
        // A kept register also gets here when its slot is an FF or pre-placed and this is the atom
        // phase, so such a slot is recorded anew. Only the front register is handled; the atom
        // phase records the others afterwards.
        const QUEUE_POWERS_UP_INFO& front = state.m_q.front();
        if (!derive_reg_info_helper(slot, front.m_origin_edge, front.m_name_edge, front.m_power_up, front.m_dont_care,
                                    info, atom_phase)) {
            // The helper has already restricted the slot; the caller decides whether this ends the
            // round or is an internal error.
            instruction = RESOLUTION_FAILED;
        } else {
            if (verbose)
                RTM_DBG::msg("derive_reg_info: registering (%d)%s, power_up = %s", keeper.get_id(), keeper_name.c_str(),
                             l_high_low(info->get_power_up()));
            if (!in_map) {
                instruction = ADD_INFO_AS_REG;
            } else {
                if (slot.get_type() == RTM_NODE_TYPE_LATCH) l_internal_error("slot.get_type() != RTM_NODE_TYPE_LATCH");
                // With records present, an FF or pre-placed slot gets its own register back, while
                // any other slot has its register enabled.
                instruction = l_is_ff_or_pre_placed(slot) ? RESTORE_FF_AS_REG : ENABLE_RE_AS_REG;
            }
        }
    }
    // Set for every instruction, also for NOOP and a failed search, because the helper may not
    // have reached its own assignment.
    info->set_is_ff(slot.get_type() == RTM_NODE_TYPE_FF);
    if (verbose)
        RTM_DBG::msg("derive_reg_info: processed (%d)%s, instruction %s", keeper.get_id(), keeper_name.c_str(),
                     REG_INFO_INSTRUCTION_STR[instruction]);
    return instruction;
}

// Tells both fill functions whether an edge's slot needs a record. Besides the slots changed in
// the round, it lets through those with a pipelining request in early retiming before placement.
bool RTM_RESOLUTION::needs_a2t_changes(unsigned int rdg_edge_id)
{
    RTM_ASSERT(rdg_edge_id < m_edge_state.size());
    const RES_EDGE_STATE& state = m_edge_state[rdg_edge_id];
    const RDG_EDGE& rdg_edge = m_flow_state->dual_graph()->get_edge(rdg_edge_id);

    if (CFG::RTM_SANITY_CHECKS.m_value) {
        RTM_ASSERT(m_cumulative_solution != nullptr && m_incremental_solution != nullptr);
        const unsigned int src = rdg_edge.get_src_node_id();
        const unsigned int dst = rdg_edge.get_dst_node_id();
        // The expected count is the original one plus the lag of the source minus the lag of the
        // destination, over both solutions. With 1 register, a cumulative source lag of 1 and an
        // incremental destination lag of 1, it is 1 + 1 - 1 = 1, and the queue must hold exactly
        // one entry.
        const int new_reg_count = rdg_edge.get_reg_count() +
                                  (m_cumulative_solution->get_r(src) - m_cumulative_solution->get_r(dst)) +
                                  (m_incremental_solution->get_r(src) - m_incremental_solution->get_r(dst));
        if (new_reg_count != static_cast<int>(state.m_q.size())) {
            RTM_DBG::msg("Sanity check FAILED for %lu. new_reg_count should be %d, but state.m_q.size() is %lu.",
                         static_cast<unsigned long>(rdg_edge_id), new_reg_count,
                         static_cast<unsigned long>(state.m_q.size()));
            l_internal_error("new_reg_count == static_cast<int>(state.m_q.size())");
        }
    }

    if (CFG::RTM_ADD_PIPELINING_FIXED_DEPTH.m_value && m_flow_state->is_in_early_rtm() &&
        !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) {
        // A register asked to be pipelined keeps the stages it was given.
        const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(rdg_edge.get_drix_slot_id());
        // Only FF and pre-placed slots are tested for a pipelining option, and the option counts
        // only if its value is above 0. Such a slot is converted even if the round did not touch
        // it.
        if (l_is_ff_or_pre_placed(slot)) {
            const CDB_ATOM_NODE* atom = slot.get_atom_node(slots);
            int count = 0;
            if (atom != nullptr && atom->is_modifiable() && CFG::RTM_SUPPORT_ADD_PIPELINING.m_value &&
                RTM_KSF::get_node_int_option(atom->get_instance_name(), ACF_ADD_PIPELINING, count) && count > 0)
                return true;
        }
    }
    // A touched slot with an empty queue and no bypass is left out, since derive_reg_info treats
    // that state as an internal error.
    return state.m_touched && (!state.m_q.empty() || state.m_bypassed);
}

// Appends a record to the pending list for each changed slot and returns 1, or returns 0 with the
// list emptied if some register found no clock. The queues are only read, so the edge states are
// unchanged afterwards.
int RTM_RESOLUTION::fill_in_a2t_convert_info()
{
    RTM_PROFILE_BIN bin("fill_in_a2t_convert_info");
    if (l_verbose_channel()) RTM_DBG::msg("* Calling fill_in_a2t_convert_info *");

    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    // This is a reference to the manager's own list, so pushing and clearing act on it directly.
    RTM_DRIX_CONVERT_INFO_COLLECTION& pending = m_flow_state->tdb_netlist_mgr()->get_convert_info();
    bool failed = false;
    for (unsigned int edge_id = 0; edge_id < graph.get_num_edges(); ++edge_id) {
        if (!needs_a2t_changes(edge_id)) continue;
        if (!get_keeper_node_from_rdg_edge_id(edge_id)) l_internal_error("rnl_node");
        if (!graph.is_valid_edge_id(edge_id)) l_internal_error("is_valid_edge_id(edge_id)");
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(graph.get_edge(edge_id).get_drix_slot_id());
        RTM_DRIX_CONVERT_INFO info(slot, slots);
        // The false for in_map limits the outcome to the two add instructions, NOOP and failure;
        // the remaining cases below cannot occur and are internal errors.
        switch (derive_reg_info(edge_id, slot, false, &info, false)) {
            case ADD_INFO_AS_NON_REG:
            case ADD_INFO_AS_REG:
                pending.push_back(info);
                break;
            case RESOLUTION_FAILED:
                // The walk continues after a failure, so that further slots without a usable clock
                // are restricted in the same pass and not one per retry.
                failed = true;
                break;
            case NOOP:
                break;
            case BYPASS_FF_AS_NON_REG:
                l_internal_error("BYPASS_FF_AS_NON_REG implies in-map which is not supported");
            case RESTORE_RE_AS_NON_REG:
                l_internal_error("RESTORE_RE_AS_NON_REG implies in-map which is not supported");
            case RESTORE_FF_AS_REG:
                l_internal_error("RESTORE_FF_AS_REG implies in-map which is not supported");
            case ENABLE_RE_AS_REG:
                l_internal_error("ENABLE_RE_AS_REG implies in-map which is not supported");
            default:
                l_internal_error("Unexpected reg info instruction");
        }
    }

    // The dump comes before the list is cleared, so the records of a failed pass can still be
    // seen.
    if (needs_verbose_ic_debug()) {
        RTM_DBG::msg("DRIX_CONVERT_INFO::dump():");
        for (const RTM_DRIX_CONVERT_INFO& info : pending) RTM_DBG::msg("%s", info.get_string(slots).c_str());
        RTM_DBG::msg("DRIX_CONVERT_INFO::dump() end.");
    }
    // The pass is all or nothing: a partial set of records would describe a netlist in which some
    // registers are missing. The clear also drops whatever the list held before the call.
    if (failed) pending.clear();
    RTM_DBG::msg("Second phase of resolution %s.", failed ? "failed" : "succeeded");
    return failed ? 0 : 1;
}

// Carries out each slot's instruction on the atom manager. Unlike the second phase it knows about
// records from earlier conversions, and it also records the second and later registers of a slot.
// There is no result to report a failure with, so a missing clock stops the program here.
void RTM_RESOLUTION::fill_in_atom_convert_info()
{
    RTM_PROFILE_BIN bin("fill_in_atom_reg_convert_info");
    if (l_verbose_channel()) RTM_DBG::msg("* Calling fill_in_atom_convert_info *");
    dump_max_depth();

    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    RTM_ATOM_MGR& atom_mgr = *m_flow_state->atom_mgr();
    for (unsigned int edge_id = 0; edge_id < graph.get_num_edges(); ++edge_id) {
        if (!needs_a2t_changes(edge_id)) continue;
        if (!graph.is_valid_edge_id(edge_id)) l_internal_error("is_valid_edge_id(edge_id)");
        const RDG_EDGE& rdg_edge = graph.get_edge(edge_id);
        // Taken without const because the queue may be reversed below and is emptied by
        // process_edge_queue_extra.
        RES_EDGE_STATE& state = m_edge_state[edge_id];
        // The capacity limit is checked only in normal runs: a checkpoint stop, early retiming or
        // a base count above 1 register per node may leave more registers in a slot.
        if (!is_stopped_for_checkpoint() && !m_flow_state->is_in_early_rtm() &&
            CFG::RTM_BASE_NUM_REG_PER_NODE.m_value <= 1 &&
            !(state.m_q.size() <= static_cast<size_t>(rdg_edge.get_reg_capacity())))
            l_internal_error("state.m_q.size() <= rdg_edge.get_reg_capacity()");

        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(rdg_edge.get_drix_slot_id());
        const auto convert_info_vec_it = atom_mgr.slot_to_convert_info_vec_hash().find(slot.get_id());
        const bool in_map = convert_info_vec_it != atom_mgr.slot_to_convert_info_vec_hash().end();
        if (!get_keeper_node_from_rdg_edge_id(edge_id)) l_internal_error("rnl_node");
        RTM_DRIX_CONVERT_INFO info(slot, slots);
        if (in_map) {
            if (!(convert_info_vec_it->second.size() > 0)) l_internal_error("convert_info_vec_it->second.size() > 0");
            // The work is done on a copy of the first record, so the stored one changes only
            // through the atom manager calls below.
            info = convert_info_vec_it->second.front();
        }
        // The extra registers are recorded from the destination end.
        if (state.m_q.size() > 1 && !state.m_forward_order) state.reverse();

        switch (derive_reg_info(edge_id, slot, in_map, &info, true)) {
            case ADD_INFO_AS_NON_REG:
                if (!state.m_q.empty()) l_internal_error("state.m_q.empty()");
                // Other slots need no record here: for them, having no entry already means that
                // they hold no register.
                if (l_is_ff_or_pre_placed(slot)) atom_mgr.add_convert_info(slot, info);
                break;
            case ADD_INFO_AS_REG:
                if (in_map) l_internal_error("!in_map");
                // The front register must be recorded first, because process_edge_queue_extra
                // drops it from the queue as already handled.
                atom_mgr.add_convert_info(slot, info);
                process_edge_queue_extra(edge_id, slot);
                break;
            case BYPASS_FF_AS_NON_REG:
                atom_mgr.bypass_ff(slot);
                break;
            case RESTORE_RE_AS_NON_REG:
                // Removes all records of the slot, including those of extra registers.
                atom_mgr.slot_to_convert_info_vec_hash().erase(slot.get_id());
                break;
            case RESTORE_FF_AS_REG:
                atom_mgr.restore_ff_as_reg(slot, info);
                process_edge_queue_extra(edge_id, slot);
                break;
            case ENABLE_RE_AS_REG:
                atom_mgr.register_re(slot, info);
                process_edge_queue_extra(edge_id, slot);
                break;
            case RESOLUTION_FAILED:
                // The atom phase cannot undo the slots it has already converted, so there is no
                // retry from here.
                l_internal_error("Resolution shouldn't have failed here");
            case NOOP:
                break;
            default:
                l_internal_error("Unexpected reg info instruction");
        }
    }
}

// Records the registers behind the first one and uses up the queue in doing so. With three
// registers queued, the front is dropped, two records are added and the queue ends up empty.
void RTM_RESOLUTION::process_edge_queue_extra(unsigned int rdg_edge_id, const RTM_DRIX_SLOT& slot)
{
    RTM_ASSERT(rdg_edge_id < m_edge_state.size());
    RES_EDGE_STATE& state = m_edge_state[rdg_edge_id];
    // In these cases the function returns without popping anything, so a queue with one register
    // keeps it.
    if (state.m_q.size() <= 1 || CFG::RTM_NO_EXTRA_K_ATOM_NETLIST.m_value) return;
    const RDG_EDGE& edge = m_flow_state->dual_graph()->get_edge(rdg_edge_id);
    if (!is_stopped_for_checkpoint() && !m_flow_state->is_in_early_rtm() &&
        !(state.m_q.size() <= static_cast<size_t>(edge.get_reg_capacity())))
        l_internal_error("state.m_q.size() <= edge.get_reg_capacity()");

    // The front register is the one the slot's instruction recorded.
    state.m_q.pop_front();
    // The keeper is fetched for the check and the debug message only; the clocks come from each
    // register's own origin edge.
    const RNL_NODE_P rnl_node = get_keeper_node_from_rdg_edge_id(rdg_edge_id);
    if (!rnl_node) l_internal_error("rnl_node");

    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    RTM_ATOM_MGR& atom_mgr = *m_flow_state->atom_mgr();
    while (!state.m_q.empty()) {
        // This reference dies with the pop at the end of the loop body, so everything needed from
        // the entry must be read before that.
        const QUEUE_POWERS_UP_INFO& front = state.m_q.front();
        RTM_DRIX_CONVERT_INFO info(slot, slots);
        const bool clock_found = derive_reg_info_helper(slot, front.m_origin_edge, front.m_name_edge, front.m_power_up,
                                                        front.m_dont_care, &info, true);
        // The helper also returns false when it has just restricted the slot, but at this stage no
        // further round could make use of that.
        if (!clock_found) l_internal_error("clock_found");
        atom_mgr.add_convert_info(slot, info);
        if (CFG::RTM_RESOLUTION_EXTRA_VERBOSE.m_value)
            RTM_DBG::msg("process_edge_queue_extra: registering (%d)%s, power_up = %s", rnl_node.get_id(),
                         rnl_node.get_string_name(m_flow_state->rnl_netlist()).c_str(),
                         l_high_low(info.get_power_up()));
        // Popping last, and on each pass, is what ends the loop.
        state.m_q.pop_front();
    }
}

// Adds a register to an empty slot outside the normal round, using the clock of the register
// behind src_edge, or of the next one downstream if src_edge is l_no_edge. The record goes to the
// same pending list that the second phase fills.
void RTM_RESOLUTION::add_new_reg(const RTM_DRIX_SLOT& slot, unsigned int src_edge)
{
    // Turns off the per-round clock cache for this call, so that lookups made here neither read
    // nor fill it; the flag is put back on return.
    const L_SCOPED_CLEAR out_of_round(m_in_round);
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    // The slot must be empty, because the record describes its first register and nothing here
    // deals with one already present.
    if (!(slot.num_registers(slots) == 0)) l_internal_error("slot.num_registers(m_flow_state->drix_slot_mgr()) == 0");
    RTM_DRIX_CONVERT_INFO info(slot, slots);
    // The new register has no name edge, and its power-up value is passed as low but marked as
    // don't care. The clock iterm is not captured, as in the second phase.
    const bool found_clock = derive_reg_info_helper(slot, src_edge, l_no_edge, false, true, &info, false);
    if (!found_clock) l_internal_error("found_clock");
    m_flow_state->tdb_netlist_mgr()->get_convert_info().push_back(info);
}
