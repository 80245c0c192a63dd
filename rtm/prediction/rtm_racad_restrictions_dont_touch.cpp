// The basic don't-touch rules of the prediction on the timing netlist, the
// movable-register counts per super clock transfer and the atom export.
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_synchronizer.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// As an int this is -2147483647, below any ordinary slack, so a minimum taken without filtering it
// out would pick it every time.
constexpr int l_invalid_slack = static_cast<int>(0x80000001u);
// The largest int doubles as the start value of the minimum search, so a node with no usable slack
// reports this same number.
constexpr int l_unconstrained_slack = 0x7FFFFFFF;
constexpr unsigned int l_level_always = 0x7FFFFFFFu;
constexpr unsigned int l_level_detail = 0x7FFFFEFFu;

// Being noreturn, it lets callers use a pointer straight after a null check without an else path.
// The line comes in as an argument because __LINE__ in this body would name the helper and not the
// failed check.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

}  // namespace

// Empties what an earlier prediction run left, so that the identify passes start from nothing; two
// of them stop with an internal error when their container still has entries. m_tdb_netlist must
// be set before the call, since the bit set is sized from its node count.
void PREDICTION::reset_restrictions()
{
    // Back to the default bucket count, pools freed.
    m_depop_drix_tdb_nodes.clear();
    m_extra_racad_dont_touch_tdb_nodes.clear();
    // Going through size zero makes the next resize fill every bit with false. Resizing straight
    // to the new count would keep the old bits of the ids that both sizes share.
    m_is_tdb_node_dont_touch.resize(0, false);
    m_is_tdb_node_dont_touch.resize(static_cast<unsigned int>(m_tdb_netlist->get_node_count()), false);
    m_bad_lutram_clock_edges.clear();
    m_implied_restrictions_tdb_nodes.clear();
    m_downstream_min_reg_from_dont_touch.clear();
    m_upstream_min_reg_from_dont_touch.clear();
    m_in_vlat_registers.clear();
    m_out_vlat_registers.clear();
    m_registers_with_initial_condition.clear();
    m_skippable_tdb_nodes.clear();
    // Later router calls keep what the first one recorded.
    if (m_num_calls_in_router == 1) m_extra_dont_touch_regs_for_router_only.clear();
    // Left empty here; count_movable_registers gives it its size again once the number of super
    // clock transfers is known.
    m_num_movable_registers_per_sct.clear();
}

// Maps the id of each live keeper whose atom carries the DRIX mark to its type. It has to run
// before the hold pass, which walks this map by type to choose the registers for the micro-hold
// override and to find the drivers of locked ones.
void PREDICTION::identify_depop_drix_tdb_nodes()
{
    RACAD_PROFILE_BIN bin("identify_depop_drix_tdb_nodes", "RTM", l_level_always);
    if (m_tdb_netlist == nullptr) l_internal_error("m_tdb_netlist", __LINE__);
    // Entries at this point mean reset_restrictions did not run first; ids of an earlier netlist
    // state would then mix with the new ones.
    if (!m_depop_drix_tdb_nodes.empty()) l_internal_error("m_depop_drix_tdb_nodes.empty()", __LINE__);
    int locked = 0;
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || !node->is_keeper()) continue;
        const TDB_NETLIST_CELL* cell = m_tdb_netlist->get_cell_from_tdb_node(node);
        const CDB_ATOM_NODE* atom = cell != nullptr ? cell->get_atom() : nullptr;
        if (atom == nullptr || !CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        // Simple is the default, and the locked type needs both the setting and the A2C lock. With
        // the setting off, a locked register is stored as simple too, the locked count stays 0 and
        // the driver search at the end of the hold pass finds nothing to start from.
        RACAD_DRIX_REG_TYPES type = RACAD_SIMPLE_DEPOP_DRIX_REG;
        if (CFG::RTM_RACAD_MARK_A2C_LOCKED_DRIX_REG_AS_DT.m_value && rtm_is_locked_by_a2c(atom)) {
            type = RACAD_A2C_LOCKED_DRIX_REG;
            ++locked;
        }
        m_depop_drix_tdb_nodes[i] = type;
    }
    RTM_DBG::msg("Number of depop drix registers: %u", m_depop_drix_tdb_nodes.size());
    RTM_DBG::msg("Number of depop drix registers locked by a2c (DONT_TOUCH in RACAD): %d", locked);
}

// Restricts the router's first call to moving simple depop registers by entering the remaining
// live keepers in the router-only set. The hold pass demands that this set be empty when it starts
// its work, so where both are active in one call, the hold pass has to come first.
void PREDICTION::identify_non_depop_registers_as_dont_touch()
{
    RACAD_PROFILE_BIN bin("identify_non_depop_registers_as_dont_touch", "RTM", l_level_detail);
    if (!CFG::RTM_RACAD_SPECIAL_POST_PLACE_RETIME_ROUTER_MODE.m_value || m_num_calls_in_router != 1) return;
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    if (tdc == nullptr) l_internal_error("tdc", __LINE__);
    // Fetched from the timing accessories and stored in the member, so the pass works even if the
    // member was not set before; the code after it then uses this netlist too.
    m_tdb_netlist = tdc->get_tdb_netlist();
    int count = 0;
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || !node->is_keeper()) continue;
        if (is_tdb_node_simple_depop_drix_reg(i)) continue;
        m_extra_dont_touch_regs_for_router_only.insert(i);
        ++count;
    }
    RTM_DBG::msg("Number of keepers that are not simple depop FFs (now mark as don't touch in router): %d", count);
}

// Copies the verdict of the don't-touch manager for each live node into the bit set, then sorts
// the marked nodes into four groups for the log. It must be the first writer of the bits:
// add_first_level_dsp_regs_as_dt sets some as well and therefore has to run later, or the check
// for an empty set fails.
void PREDICTION::identify_general_dont_touch_keepers()
{
    RACAD_PROFILE_BIN bin("identify_general_dont_touch_keepers", "RTM", l_level_always);
    if (m_tdb_netlist == nullptr) l_internal_error("m_tdb_netlist", __LINE__);
    if (m_is_tdb_node_dont_touch.count() != 0) l_internal_error("m_is_tdb_node_dont_touch.none()", __LINE__);
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = get_dont_touch_mgr();
    const RTM_DRIX_SLOT_MGR& slots = get_drix_slot_mgr();
    int keepers = 0, slot_nodes = 0, timing_nodes = 0, comb_nodes = 0;
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node)) continue;
        const RNL_NODE_P handle(node);
        if (!dont_touch_mgr->is_node_dont_touch(handle)) continue;
        m_is_tdb_node_dont_touch.set(static_cast<unsigned int>(i));
        const bool timing = rtm_is_timing_node(node);
        // Applies to marked nodes of whatever group below, so it stands before the branches: a
        // node outside the timing nodes has to be announced to the timing analysis separately.
        if (!timing) m_racad_timing_analysis->mark_additional_node_for_clock_timing_data(node);
        if (node->is_keeper()) {
            // For a buried register inside a LUTRAM, the incoming edges that start at a clock
            // terminal are collected by edge id. Incoming edges from other terminals are left out,
            // and the edges themselves are not changed here.
            if (CFG::RTM_RACAD_CG_SKIP_BAD_CLOCK_TO_LUTRAM_BURIED_FF_EDGES.m_value && slots.is_buried_reg(handle)) {
                const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, node);
                if (atom != nullptr && atom->is_lutram()) {
                    for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
                        const TDB_EDGE* edge = *it;
                        const TDB_NODE* src = edge->get_src_node();
                        const CDB_ATOM_ITERM* iterm = src != nullptr ? src->get_iterm() : nullptr;
                        if (iterm != nullptr && CUT_ATOM_UTIL::is_iterm_clock(iterm))
                            m_bad_lutram_clock_edges.insert(edge->get_id());
                    }
                }
            }
            ++keepers;
        } else if (slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, handle) != RTM_NODE_TYPE_UNKNOWN) {
            // The branches are tried in order, so a slot node that is also a timing node is
            // counted here and not below. Each marked node lands in exactly one counter, and the
            // four add up to the number of bits set by this pass.
            ++slot_nodes;
        } else if (timing) {
            ++timing_nodes;
        } else {
            // A node that is neither keeper, slot node nor timing node may be don't-touch only if
            // one of these two settings is on; otherwise the manager's answer contradicts the
            // configuration and the run stops.
            if (!CFG::RTM_RACAD_MODEL_COMB_DT.m_value && !CFG::RTM_RACAD_MODEL_NON_SLOT_DT.m_value)
                l_internal_error("RTM_CFG::RTM_RACAD_MODEL_COMB_DT||RTM_CFG::RTM_RACAD_MODEL_NON_SLOT_DT", __LINE__);
            ++comb_nodes;
        }
    }
    RTM_DBG::msg("Num of DT keeper tdb_nodes obtained from dont_touch_mgr: %d", keepers);
    RTM_DBG::msg("Num of DT non-keeper, drix-slot tdb_nodes obtained from dont_touch_mgr: %d", slot_nodes);
    RTM_DBG::msg("Num of DT timing tdb_nodes obtained from dont_touch_mgr: %d", timing_nodes);
    RTM_DBG::msg("Num of DT comb tdb_nodes obtained from dont_touch_mgr: %d", comb_nodes);
    RTM_DBG::msg("Num of edges skipped due to bad lutram timing arcs (clk0->~reg1): %u",
                 m_bad_lutram_clock_edges.size());
}

// Returns the smallest usable slack over the incoming edges for BACKWARD, or over the fanout edges
// otherwise. Slacks of -2147483647, 120 and -35 give -35; no edges, or nothing but markers, give
// 0x7FFFFFFF, which callers read as unconstrained. It reads what the last slack update stored on
// the edges, so the meaning of the result, such as hold slack in the hold pass, depends on the
// analysis run before.
int PREDICTION::get_wc_slack_from_tdb_node(const TDB_NODE* node, DIRECTION dir) const
{
    int worst = l_unconstrained_slack;
    for (TDB_EDGE_ITER it = dir == BACKWARD ? node->begin_synch_edges() : node->begin_fanout();
         it != TDB_NODE::end_edges(); ++it) {
        const int slack = (*it)->get_wc_slack();
        if (slack == l_invalid_slack || slack == l_unconstrained_slack) continue;
        if (slack < worst) worst = slack;
    }
    return worst;
}

// Adds two rules of the prediction's own: pins with a constrained slack and, if enabled, keepers
// in synchronizer slots. The edge slacks must be up to date, as the pin rule rests on them. Each
// found counter counts matches and each marked counter those for which the marking call returned
// true, so marked cannot exceed found.
void PREDICTION::identify_racad_general_extra_dont_touch_rules()
{
    RACAD_PROFILE_BIN bin("identify_racad_general_extra_dont_touch_rules", "RTM", l_level_always);
    int io_found = 0, io_marked = 0, sync_found = 0, sync_marked = 0;
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node)) continue;
        if (node->is_pin()) {
            // One constrained side is enough. A pin with no edges, or with marker slacks alone,
            // yields the unconstrained value on both sides and stays unmarked.
            if (get_wc_slack_from_tdb_node(node, BACKWARD) != l_unconstrained_slack ||
                get_wc_slack_from_tdb_node(node, FORWARD) != l_unconstrained_slack) {
                ++io_found;
                if (mark_tdb_node_as_extra_racad_dont_touch(i, RACAD_DONT_TOUCH_ON_CONSTRAINTED_IO_PIN)) ++io_marked;
            }
            // Pins are finished here whether marked or not, so the synchronizer rule below does
            // not see them.
            continue;
        }
        if (!CFG::RTM_RACAD_MARK_SYNC_AS_DT.m_value || !node->is_keeper()) continue;
        const RTM_DRIX_SLOT_MGR& slots = get_drix_slot_mgr();
        const RNL_NODE_P handle(node);
        // The slot id is looked up from the keeper site, so keepers that the slot manager does not
        // know as slot keepers have to be dropped first.
        if (slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, handle) == RTM_NODE_TYPE_UNKNOWN) continue;
        const int slot_id = slots.get_id_from_keeper_site(handle);
        // Checked at the point of use: a null manager is tolerated as long as the setting is off
        // or no slot keeper turns up.
        if (m_object_ptrs.m_synch_mgr == nullptr) l_internal_error("m_object_ptrs.m_synch_mgr != nullptr", __LINE__);
        if (!m_object_ptrs.m_synch_mgr->get_synchronizer_slots().exists(slot_id)) continue;
        ++sync_found;
        if (mark_tdb_node_as_extra_racad_dont_touch(i, RACAD_DONT_TOUCH_ON_SYNCHRONIZER)) ++sync_marked;
    }
    RTM_DBG::msg("Number of marked DTs due to IO pins: %d (found = %d)", io_marked, io_found);
    RTM_DBG::msg("Number of marked DTs due to sync regs: %d (found = %d)", sync_marked, sync_found);
}

// Collects the keepers that can still move and whose power-up value matters. It belongs after the
// don't-touch and vlat passes, because nodes those have already fixed are left out; run earlier,
// it would list registers that need no such restriction. With the setting off, it returns before
// the clear and leaves the set as it was.
void PREDICTION::identify_registers_with_initial_condition()
{
    RACAD_PROFILE_BIN bin("identify_registers_with_initial_condition", "RTM", l_level_always);
    if (!CFG::RTM_RACAD_RESTRICT_REGS_WITH_IC.m_value) return;
    m_registers_with_initial_condition.clear();
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || !node->is_keeper()) continue;
        if (is_tdb_node_dont_touch(i, nullptr) || is_tdb_node_vlat_dont_touch(i)) continue;
        const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, node);
        // A keeper that is still movable must have an atom, since its power-up value is read from
        // there; skipping it silently would lose the restriction.
        if (atom == nullptr) l_internal_error("atom != NULL", __LINE__);
        if (!rtm_is_reg_power_up_dc(atom)) m_registers_with_initial_condition.insert(i);
    }
    RTM_DBG::msg("Number of registers with power up care: %u", m_registers_with_initial_condition.size());
}

// Cross-checks the compressor's first-level registers against the don't-touch rules gathered so
// far. They are expected to be covered already; one that is not gets its bit set here and is
// reported as an inconsistency. The compressor must have finished its search, which its loaded
// flag tells.
void PREDICTION::add_first_level_dsp_regs_as_dt()
{
    RACAD_PROFILE_BIN bin("add_first_level_dsp_regs_as_dt", "RTM", l_level_detail);
    if (!m_dsp_compressor.loaded()) l_internal_error("m_dsp_compressor.loaded()", __LINE__);
    unsigned long inconsistencies = 0;
    for (const int id : m_dsp_compressor.m_first_level_dsp_regs) {
        if (is_tdb_node_dont_touch(id, nullptr)) continue;
        m_is_tdb_node_dont_touch.set(static_cast<unsigned int>(id));
        // Limits the log and not the work: with 25 uncovered registers, 20 warnings are printed,
        // all 25 bits are set and the summary says 25.
        if (inconsistencies < 20)
            RTM_DBG::msg("WARNING: TDB Node %u was identified as first level DSP register but wasn't already don't "
                         "touch. Possible inconsistency",
                         static_cast<unsigned int>(id));
        ++inconsistencies;
    }
    if (inconsistencies > 0)
        RTM_DBG::msg("Warning: Found %lu inconsistencies between DSP compressor and existing don't touches!",
                     inconsistencies);
    else
        RTM_DBG::msg("Passed consistency tests. Big success!");
}

// Sorts the live timing nodes by super clock transfer and counts, per transfer, all of them and
// those free to move. It relies on the don't-touch and vlat passes being complete. A blocked node
// is charged to the first reason that fits, so the five reason counters add up to the timing nodes
// less the movable ones.
void PREDICTION::count_movable_registers()
{
    RACAD_PROFILE_BIN bin("count_movable_registers", "RTM", l_level_detail);
    const unsigned int num_scts = m_racad_timing_analysis->get_domain_mgr().get_num_superct();
    // The extra last slot takes nodes without a super clock transfer: with 3 transfers there are 4
    // slots, 0 to 2 for the transfers and 3 for the rest.
    m_num_movable_registers_per_sct.assign(num_scts + 1, 0);
    std::vector<int> total(num_scts + 1, 0);
    int timing_nodes = 0, movable_io_pins = 0;
    int by_manager = 0, by_depop = 0, by_extra = 0, by_in_vlat = 0, by_out_vlat = 0;
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || !rtm_is_timing_node(node)) continue;
        ++timing_nodes;
        // The index must lie in 0 to num_scts. A negative value turns into a huge unsigned one,
        // and at() below then throws instead of writing outside the vector.
        const unsigned int s = static_cast<unsigned int>(m_racad_timing_analysis->get_node_single_sct(i));
        ++total.at(s);
        RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
        if (is_tdb_node_dont_touch(i, &reason)) {
            if (reason == DETERMINED_BY_DONT_TOUCH_MGR)
                ++by_manager;
            else if (reason == RACAD_DONT_TOUCH_DRIX_REG)
                ++by_depop;
            else
                ++by_extra;
            continue;
        }
        // A limit of 0 blocks the node, while another limit leaves it movable as far as this map
        // goes. With an in-limit of 2 and an out-limit of 0 the node is counted under out-vlat;
        // with 0 in both it is counted here and not again.
        const auto in = m_in_vlat_registers.find(i);
        if (in != m_in_vlat_registers.end() && in->second == 0) {
            ++by_in_vlat;
            continue;
        }
        const auto out = m_out_vlat_registers.find(i);
        if (out != m_out_vlat_registers.end() && out->second == 0) {
            ++by_out_vlat;
            continue;
        }
        ++m_num_movable_registers_per_sct.at(s);
        if (s == num_scts && node->is_pin()) ++movable_io_pins;
    }
    RTM_DBG::msg("Num of movable tdb_nodes:");
    // The index is an unsigned long to match %03lu in the format. The loop stops before the last
    // slot, which gets its own message with the IO pin count.
    for (unsigned long s = 0; s < num_scts; ++s)
        RTM_DBG::msg("super clock transfer #%03lu = %d (out of %d)", s, m_num_movable_registers_per_sct[s], total[s]);
    RTM_DBG::msg("no super clock transfer = %d (%d are IO pins) (out of %d)", m_num_movable_registers_per_sct[num_scts],
                 movable_io_pins, total[num_scts]);
    RTM_DBG::msg("Total timing nodes = %d (out of %d)", timing_nodes, m_tdb_netlist->get_node_count());
    RTM_DBG::msg("Total Num of DT regs for RACAD: %d", by_manager + by_depop + by_extra + by_in_vlat + by_out_vlat);
    RTM_DBG::msg("Num of DT regs from dont_touch_manager: %d", by_manager);
    RTM_DBG::msg("Num of DT regs due to depop drix: %d", by_depop);
    RTM_DBG::msg("Num of DT regs due to extra RACAD restrictions: %d", by_extra);
    RTM_DBG::msg("Num of regs due to in-vlat with zero limit: %d", by_in_vlat);
    RTM_DBG::msg("Num of regs due to out-vlat with zero limit: %d", by_out_vlat);
}

// Adds to the caller's set without clearing it. Nodes that share an atom collapse into one entry,
// so the logged size counts atoms, including those the set held before the call. Nodes blocked by
// a vlat limit are exported like the don't-touch ones.
void PREDICTION::populate_dont_touch_atom_id_set(KTL_HASH_SET_LITE<unsigned int>* dt_atom_id_set)
{
    if (dt_atom_id_set == nullptr) l_internal_error("dt_atom_id_set", __LINE__);
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node)) continue;
        if (!is_tdb_node_dont_touch(i, nullptr) && !is_tdb_node_vlat_dont_touch(i)) continue;
        const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, node);
        if (atom != nullptr) dt_atom_id_set->insert(static_cast<unsigned int>(atom->get_id()));
    }
    RTM_DBG::msg("%u atoms are don't touch", dt_atom_id_set->size());
}
