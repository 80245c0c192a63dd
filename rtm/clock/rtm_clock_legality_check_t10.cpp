/*
 * Compares the clocks that registers have after retiming with the clocks found when the object was
 * built, and tightens the constraint graph where the two disagree. The constructor fills three
 * lookup maps from the incoming netlist. populate_clock_map walks the keeper sites, gives new
 * routing-element registers to the chip model and turns other mismatches into constraints;
 * detect_clock_overuse then passes on the conflicts the chip model reports. m_overuse_found joins
 * the two steps, since population clears it and later raises it, so population has to run first
 * for each solution. Worker threads do lookups, while the calling thread updates the maps, the
 * chip model and the constraints in id order.
 */
#include "rtm/clock/rtm_clock_legality_check_t10.h"

#include <climits>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/put/put_ranges.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

bool l_verbose() { return CFG::RTM_CLOCK_COUNT_RESTRICTIONS_VERBOSE.m_value; }
bool l_extra_verbose() { return CFG::RTM_CLOCK_COUNT_RESTRICTIONS_EXTRA_VERBOSE.m_value; }
bool l_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

// Control does not come back from here, so callers go on as if the tested expression held. The
// text is the wording of the check and need not match a variable name in the calling function.
[[noreturn]] void l_internal_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

const char* l_polarity(bool inverted) { return inverted ? "INVERTED" : "NON-INVERTED"; }

// Messages about clock conflicts can be reached with a clock that could not be traced, so a null
// terminal gets a printable name.
std::string l_clock_path(const CDB_ATOM_OTERM* clock)
{
    return clock == nullptr ? "<null>" : clock->get_string_hpath();
}

// The device and the die's routing data must both exist. A null die is folded into the second
// assert by way of a null dygr pointer.
const DYGR_PLACE_INFO* l_current_place_info()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device != nullptr);
    const DEV_DIE_INFO* die = device->get_die_info();
    const DYGR_DIE_INFO* dygr = die == nullptr ? nullptr : die->get_dygr_die_info();
    RTM_ASSERT(dygr != nullptr);
    return dygr->get_place_info();
}

// Elements that share both coordinates get the same key, which is what lets the flip-flops of one
// logic block be compared with each other.
std::pair<int, int> l_xy_of(unsigned int gid, const DYGR_PLACE_INFO* place_info)
{
    const DYGR_PLACE_ELEMENT e = place_info->get_place_element(gid);
    return {e.m_x, e.m_y};
}

// The host timing netlist the slot manager works on.
const TDB_NETLIST* l_tdb_netlist(const RTM_DRIX_SLOT_MGR& mgr)
{
    // The slot manager's own netlist takes precedence; the one behind its view is the fallback.
    return mgr.tdb_netlist() != nullptr ? mgr.tdb_netlist() : mgr.rnl_netlist()->get_tdb_netlist();
}

// The host timing node of a view node: itself, or the node a retiming node
// stands for; null for a retiming-only node.
const TDB_NODE* l_tdb_node(RNL_NODE_P node)
{
    // A view node wraps either a host node or a retiming node, so its kind has to be tested before
    // it is unwrapped.
    if (!node.is_rtm()) return node.get_tdb_node();
    return node.get_rtm_node()->get_tdb_node();
}

// The view node that stands for a host timing node (null handle when none).
RNL_NODE_P l_view_node(const TDB_NODE* tdb_node, const RNL_NETLIST* view)
{
    if (!view->is_rtm_based()) return RNL_NODE_P(tdb_node);
    // The cast picks the retiming-node form of the handle, so that the result matches the view
    // even when there is no node.
    if (tdb_node == nullptr) return RNL_NODE_P(static_cast<const RTM_NODE*>(nullptr));
    return RNL_NODE_P(static_cast<const RTM_NODE*>(view->get_rtm_netlist()->rtm_node_from_tdb_node(tdb_node)));
}

// Gives the exclusive upper bound of the ids that populate_clock_map walks. An id below it may
// still have no node, which l_keeper_facts tests for.
unsigned int l_num_view_nodes(const RNL_NETLIST* view)
{
    if (view->is_rtm_based()) return static_cast<unsigned int>(view->get_rtm_netlist()->get_num_nodes());
    return view->get_tdb_netlist() == nullptr ? 0u
                                              : static_cast<unsigned int>(view->get_tdb_netlist()->get_node_count());
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

RTM_CLOCK_LEGALITY_CHECK_T10::RTM_CLOCK_LEGALITY_CHECK_T10(RTM_FLOW_STATE* flow_state)
    : RTM_CLOCK_LEGALITY_CHECK(flow_state),
      m_lchip_mgr(flow_state->chip_db())
{
    const RTM_PROFILE_BIN bin("RTM_CLOCK_LEGALITY_CHECK_T10");
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const DYGR_PLACE_INFO* place_info = l_current_place_info();

    {
        const RTM_PROFILE_BIN gid_bin("build re gid hash");
        const bool use_free_ffs = CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value();
        for (CDB_ATOM_ITERATOR<false> it(flow_state->atom_netlist()); !it.at_end(); ++it) {
            CDB_ATOM_NODE* atom = *it;
            if (atom == nullptr) continue;
            // An unplaced flip-flop has location -1 and so no coordinates, and one without a clock
            // source has nothing to compare. Both are passed over and leave no entry for their
            // block.
            if (use_free_ffs && rtm_atom_is_lab_ff(atom)) {
                const CDB_ATOM_ITERM* clk = atom->get_input_term_by_type(DB_IPORT_CLK, 0);
                const CDB_ATOM_OTERM* source = clk == nullptr ? nullptr : clk->get_source(1);
                const int location = atom->get_location_index();
                if (source != nullptr && location != -1) {
                    // Clocks are reduced to their non-hierarchical terminal before they are
                    // stored, and l_populate_clock_edge does the same for free flip-flops. The
                    // comparison is by pointer, so both sides must use the same form.
                    const CDB_ATOM_OTERM* phys_clk_oterm = rtm_get_equivalent_non_hierarchical_oterm(source);
                    RTM_ASSERT(phys_clk_oterm);
                    const std::pair<int, int> xy = l_xy_of(static_cast<unsigned int>(location), place_info);
                    // The first flip-flop at a coordinate fixes the block's clock and later ones
                    // must agree. With two flip-flops at (12, 7), the first inserts its clock
                    // under that key and the second is checked against it.
                    if (m_lab_clock_map.exists(xy)) {
                        RTM_ASSERT(m_lab_clock_map[xy] == phys_clk_oterm);
                    } else {
                        m_lab_clock_map.insert(xy, phys_clk_oterm);
                    }
                }
            }
            // The location is the key, so l_populate_clock_edge can tell a place that already held
            // a register from one that retiming has filled.
            if (CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true))
                m_re_gid_atom_map.insert(static_cast<unsigned int>(atom->get_location_index()), atom);
        }
    }

    {
        const RTM_PROFILE_BIN slot_bin("build slot/clock-invert hash");
        const TDB_NETLIST* tdb_netlist = l_tdb_netlist(mgr);
        // The clock of an edge's slot: false when the slot records none.
        auto slot_clock = [&](unsigned int edge_id, int& slot_id, RTM_CLOCK_INVERT_PAIR& pair) {
            const RDG_EDGE& edge = m_dual_graph->get_edge(edge_id);
            const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(edge.get_drix_slot_id());
            slot_id = slot.get_id();
            const RNL_NODE_P keeper = slot.get_keeper_site(mgr);
            if (keeper == nullptr) l_internal_error("anchor_node != nullptr", __LINE__);
            // A register, latch or pin site takes its clock from the first clock edge in the host
            // netlist. Other sites go on to the bypassed flip-flop case below.
            if (keeper.is_reg() || keeper.is_latch() || keeper.is_pin()) {
                const TDB_NODE* tdb_node = l_tdb_node(keeper);
                RTM_ASSERT(tdb_node != nullptr);
                const TDB_EDGE* clk_edge = *tdb_node->begin_clock_edges();
                const TDB_NODE* clk_node = clk_edge == nullptr ? nullptr : clk_edge->get_src_node();
                const CDB_ATOM_OTERM* clock =
                    clk_node == nullptr
                        ? nullptr
                        : RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_clk_node(clk_node, mgr.drix_util());
                // A clock that cannot be traced to an output terminal leaves the slot without a
                // record.
                if (clock == nullptr) return false;
                pair.clock_oterm = clock;
                // The call gives 0 for an even number of inversions and 1 for an odd one. A trace
                // that cannot be completed gives 2, which is recorded as inverted too.
                pair.inverted = RTM_NEAREST_CLOCK_MAP::get_unateness_to_logical_clock_source(
                                    clk_edge, tdb_netlist, mgr.drix_util(), true) != 0;
                return true;
            }
            // Pseudo-type slots need no record of their own, because l_check_slot maps them to
            // their flip-flop's slot before the comparison.
            if (slot.get_type() != RTM_NODE_TYPE_FF || slot.get_invariant_oterm().is_pseudo_type()) return false;
            const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
            const CDB_ATOM_ITERM* clk = atom == nullptr ? nullptr : atom->get_input_term_by_type(DB_IPORT_CLK, 0);
            // The atom of a bypassed flip-flop still has a clock terminal. Its clock becomes the
            // reference in case retiming puts a register into the slot.
            if (atom == nullptr || !CUT_DRIX_UTIL::is_ff_bypassed(atom) || clk == nullptr) return false;
            pair.clock_oterm = clk->get_source(0);
            pair.inverted = clk->is_inverted();
            return true;
        };
        const unsigned int num_edges = m_dual_graph->get_num_edges();
        // Both branches insert in ascending edge order, so the map is filled in the same sequence
        // whichever one runs.
        if (num_edges <= RTM_PRL_PART_WALKED || PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX) <= 1) {
            for (unsigned int edge_id = 0; edge_id < num_edges; ++edge_id) {
                int slot_id = 0;
                RTM_CLOCK_INVERT_PAIR pair;
                if (slot_clock(edge_id, slot_id, pair)) m_slot_clock_invert_map.insert(slot_id, pair);
            }
        } else {
            // The edges' clocks on the workers, taken into the map in edge
            // order.
            struct L_SLOT_CLOCK
            {
                int slot_id = 0;
                bool found = false;
                RTM_CLOCK_INVERT_PAIR pair;
            };
            // One element per edge is allocated before the workers start. Each of them writes to
            // the elements of its own range and the vector does not grow meanwhile, so no lock is
            // needed.
            std::vector<L_SLOT_CLOCK> clocks(num_edges);
            put_for_ranges(num_edges, static_cast<unsigned int>(RTM_PRL_PART_WALKED),
                           [&](unsigned int first, unsigned int last) {
                               for (unsigned int edge_id = first; edge_id < last; ++edge_id) {
                                   L_SLOT_CLOCK& c = clocks[edge_id];
                                   c.found = slot_clock(edge_id, c.slot_id, c.pair);
                               }
                           });
            for (const L_SLOT_CLOCK& c : clocks)
                if (c.found) m_slot_clock_invert_map.insert(c.slot_id, c.pair);
        }
    }
}

RTM_CLOCK_LEGALITY_CHECK_T10::~RTM_CLOCK_LEGALITY_CHECK_T10() = default;

// ---------------------------------------------------------------------------
// Detection and restriction
// ---------------------------------------------------------------------------

bool RTM_CLOCK_LEGALITY_CHECK_T10::detect_clock_overuse(const RTM_RETIMING_SOLUTION* solution)
{
    (void)solution;
    // The conflicts come from what the last populate_clock_map call placed, so the result belongs
    // to that solution and not to the argument, which is not read.
    const std::vector<LCHIP_DRIX_CONFLICT> conflicts = m_lchip_mgr.get_illegal_drix_re_gids();
    if (!conflicts.empty()) m_overuse_found = true;
    for (const LCHIP_DRIX_CONFLICT& conflict : conflicts)
        fix_single_clock_overuse(RTM_DRIX_CONFLICT(conflict, *m_drix_slot_mgr));
    // Population alone can make this true: with one slot restricted earlier and no conflicts
    // reported, the loop above runs zero times and the flag is still set.
    return m_overuse_found;
}

void RTM_CLOCK_LEGALITY_CHECK_T10::restrict_slot(const RTM_DRIX_SLOT& slot)
{
    if (l_verbose() && l_channel()) RTM_DBG::msg("Making SLOT %s a bridge", slot.get_string(*m_drix_slot_mgr).c_str());
    m_constraint_graph->restrict_used_slot_use(slot.get_id(), RBF_EDGE::RESTRICT_SLOT_USE);
    // The constraint graph has changed, and detect_clock_overuse reports that through this flag.
    m_overuse_found = true;
}

// ---------------------------------------------------------------------------
// Population
// ---------------------------------------------------------------------------

bool RTM_CLOCK_LEGALITY_CHECK_T10::l_keeper_facts(unsigned int id, L_KEEPER& keeper) const
{
    // Several workers run this at the same time, so it writes to the caller's keeper object and to
    // no member. m_id is left alone; the parallel walk fills it in.
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const RNL_NETLIST* view = mgr.rnl_netlist();
    keeper.m_node = view->find_node(static_cast<int>(id));
    if (keeper.m_node == nullptr || !mgr.is_node_keeper_site(keeper.m_node)) return false;
    const RNL_NODE_P anchor = mgr.get_anchor_site_from_keeper(keeper.m_node);
    if (anchor == nullptr) l_internal_error("anchor_node != nullptr", __LINE__);
    // Callers reuse one keeper object for many ids, so the slot is reset to keep anything of the
    // previous one from carrying over.
    keeper.m_slot = RTM_DRIX_SLOT();
    keeper.m_slot.init_drix_slot_from_anchor_node(anchor, nullptr, nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID, mgr);
    keeper.m_is_reg = keeper.m_node.is_reg();
    // A worker's object still has this set after a failed id. If id 5 failed and id 6 succeeds, id
    // 6 would be looked up twice without the reset.
    keeper.m_redo = false;
    if (l_extra_verbose())
        RTM_DBG::msg("    Checking %s type=%s is_reg=%c", keeper.m_node.get_string_name(view).c_str(),
                     RTM_DRIX_SLOT::get_node_type_string(keeper.m_slot.get_type()), keeper.m_is_reg ? 'Y' : 'N');
    // Constraints are put on dual-graph edges, so a keeper whose slot has no edge is dropped here;
    // add_bounded_constraint treats a missing edge as an internal error.
    if (m_dual_graph->find_edge(keeper.m_slot) == -1) {
        if (l_extra_verbose()) RTM_DBG::msg("        Not in dual graph");
        return false;
    }
    return true;
}

void RTM_CLOCK_LEGALITY_CHECK_T10::l_place_keeper(const L_KEEPER& keeper, const RTM_RETIMING_SOLUTION* solution,
                                                  LAB_CLOCK_MAP& lab_clocks)
{
    if (!keeper.m_is_reg) {
        l_check_non_register(keeper.m_node, keeper.m_slot);
        return;
    }
    const TDB_NODE* tdb_node = l_tdb_node(keeper.m_node);
    // A retiming-only register has no clock edges to walk.
    if (tdb_node == nullptr) return;
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const TDB_NETLIST* tdb_netlist = l_tdb_netlist(mgr);
    const CDB_ATOM_OTERM* first_clock = nullptr;
    for (TDB_EDGE_ITER it = tdb_node->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* clk_edge = *it;
        if (clk_edge == nullptr) l_internal_error("clk_edge != NULL", __LINE__);
        const TDB_NODE* clk_node = clk_edge->get_src_node();
        RTM_ASSERT(clk_node != nullptr);
        const CDB_ATOM_OTERM* clock = RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_clk_node(clk_node, mgr.drix_util());
        // All clock edges of a register must lead to one source. Edges without a traceable clock
        // are skipped until a first clock is found, and count as a mismatch afterwards: the
        // sequence null, A, A is accepted, while A, null is reported.
        if (first_clock == nullptr) {
            if (clock == nullptr) continue;
            first_clock = clock;
        } else if (clock != first_clock) {
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                            "Have multiple different clocks connected to tdb node %s: %s and %s",
                                            keeper.m_node.get_string_name(mgr.rnl_netlist()).c_str(),
                                            l_clock_path(first_clock).c_str(), l_clock_path(clock).c_str());
        }
        const bool inverted = RTM_NEAREST_CLOCK_MAP::get_unateness_to_logical_clock_source(clk_edge, tdb_netlist,
                                                                                           mgr.drix_util(), true) != 0;
        // Runs once for each accepted edge, since two edges from the same clock can still differ
        // in polarity.
        l_populate_clock_edge(keeper.m_node, keeper.m_slot, clock, inverted, solution, lab_clocks);
    }
}

void RTM_CLOCK_LEGALITY_CHECK_T10::populate_clock_map(const RTM_RETIMING_SOLUTION* solution)
{
    const RTM_PROFILE_BIN bin("populate_clock_map");
    if (l_verbose()) RTM_DBG::msg("populate clock map");
    // The chip model must be emptied first, or registers of an earlier solution would be judged
    // together with the current ones.
    m_lchip_mgr.unplace_all();
    m_lchip_mgr.initialize(true, false, false);
    // A working copy takes the clocks that free flip-flops claim in this solution. The map
    // recorded at construction stays as it was, and the next call starts from it again.
    LAB_CLOCK_MAP lab_clocks(m_lab_clock_map);
    // Has to be cleared before the walk, because restrict_slot and add_bounded_constraint raise it
    // while keepers are being placed.
    m_overuse_found = false;

    const RTM_PROFILE_BIN do_bin("do_populate_clock_map");
    const unsigned int num_nodes = l_num_view_nodes(m_drix_slot_mgr->rnl_netlist());
    L_KEEPER keeper;
    // The debug lines keep the id order: one walk then. Otherwise the
    // keepers of fixed id ranges are found on the workers and placed here in
    // id order; a node whose lookups failed there is looked up again in its
    // turn, to fail as the walk does.
    if (l_extra_verbose() || num_nodes <= RTM_PRL_PART_WALKED || PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX) <= 1) {
        for (unsigned int id = 0; id < num_nodes; ++id)
            if (l_keeper_facts(id, keeper)) l_place_keeper(keeper, solution, lab_clocks);
        return;
    }
    constexpr unsigned int range = RTM_PRL_PART_WALKED;
    // The division rounds up so that a partial last range gets its own list. If range were 1000,
    // 2500 nodes would need (2500 + 999) / 1000 = 3 lists.
    std::vector<std::vector<L_KEEPER>> parts((num_nodes + range - 1) / range);
    put_for_ranges(num_nodes, range, [&](unsigned int first, unsigned int last) {
        // Relies on ranges that begin at multiples of range, so that each worker call appends to a
        // list no other call uses.
        std::vector<L_KEEPER>& part = parts[first / range];
        L_KEEPER found;
        for (unsigned int id = first; id < last; ++id) {
            try {
                if (!l_keeper_facts(id, found)) continue;
            } catch (...) {
                // The half-filled keeper is thrown away. For an entry to be redone, m_id and
                // m_redo are the fields that get read.
                found = L_KEEPER();
                found.m_redo = true;
            }
            // Set after the try block, because the catch branch replaces the whole object, m_id
            // included.
            found.m_id = id;
            part.push_back(found);
        }
    });
    // Going through the lists in order, and through each list in order, gives ascending ids. The
    // order affects the result: the first free flip-flop to claim a block decides its clock, and
    // later ones are measured against it.
    for (const std::vector<L_KEEPER>& part : parts) {
        for (const L_KEEPER& found : part) {
            if (!found.m_redo)
                l_place_keeper(found, solution, lab_clocks);
            else if (l_keeper_facts(found.m_id, keeper))
                l_place_keeper(keeper, solution, lab_clocks);
        }
    }
}

RTM_DRIX_SLOT RTM_CLOCK_LEGALITY_CHECK_T10::l_check_slot(const RTM_DRIX_SLOT& slot) const
{
    if (slot.get_type() != RTM_NODE_TYPE_FF) return slot;
    if (!slot.get_invariant_oterm().is_pseudo_type()) return slot;
    // A clock-enable loop or Q-feedback slot compares with its flip-flop's
    // own slot.
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
    RTM_ASSERT(atom && atom->is_ff());
    // The way to the flip-flop's own slot leads from its output terminal to the host node, then to
    // the view node, then to the keeper slot. With no host node, or a node that is no keeper site,
    // a default-built slot is returned.
    const CDB_ATOM_OTERM* oterm = RTM_DRIX_SLOT_MGR::get_ff_oterm_from_atom(atom);
    RTM_ASSERT(oterm->get_my_node() && oterm->get_my_node()->is_ff());
    const TDB_NETLIST* tdb_netlist = l_tdb_netlist(mgr);
    const TDB_NODE* tdb_node = tdb_netlist == nullptr ? nullptr : tdb_netlist->get_tdb_node_from_oterm(oterm);
    if (tdb_node == nullptr) return RTM_DRIX_SLOT();
    const RNL_NODE_P the_node = l_view_node(tdb_node, mgr.rnl_netlist());
    RTM_ASSERT(the_node);
    if (!mgr.is_node_keeper_site(the_node)) return RTM_DRIX_SLOT();
    return RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, the_node, mgr);
}

void RTM_CLOCK_LEGALITY_CHECK_T10::l_populate_clock_edge(RNL_NODE_P keeper, const RTM_DRIX_SLOT& slot,
                                                         const CDB_ATOM_OTERM* clock, bool inverted,
                                                         const RTM_RETIMING_SOLUTION* solution,
                                                         LAB_CLOCK_MAP& lab_clocks)
{
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const RTM_DRIX_SLOT check_slot = l_check_slot(slot);
    // A return ends the handling of this clock edge, while a break leads to the comparison with
    // the recorded clock after the switch.
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_RE: {
            const unsigned int gid = slot.get_re_gid();
            // A place that held a register at construction has its clock compared. A newly filled
            // one goes to the chip model, and detect_clock_overuse picks up the verdict.
            if (m_re_gid_atom_map.exists(gid)) break;
            if (l_extra_verbose())
                RTM_DBG::msg("        Adding RE clock %s [%s]", l_clock_path(clock).c_str(), l_polarity(inverted));
            const CDB_ATOM_OTERM* phys_clk_oterm =
                clock == nullptr ? nullptr : rtm_get_equivalent_non_hierarchical_oterm(clock);
            RTM_ASSERT(phys_clk_oterm);
            m_lchip_mgr.place(gid, phys_clk_oterm, inverted, true);
            return;
        }
        case RTM_NODE_TYPE_FREE_FF: {
            if (l_extra_verbose() && l_channel())
                RTM_DBG::msg("        Adding FREE_FF clock %s [%s]", l_clock_path(clock).c_str(), l_polarity(inverted));
            const CDB_ATOM_OTERM* phys_clk_oterm =
                clock == nullptr ? nullptr : rtm_get_equivalent_non_hierarchical_oterm(clock);
            RTM_ASSERT(phys_clk_oterm);
            const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
            if (atom == nullptr) l_internal_error("oterm", __LINE__);
            const RTM_INVARIANT_OTERM& identity = slot.get_invariant_oterm();
            // A type above the largest output port value names no real port. It becomes null and
            // stops at the assert below instead of being used for a lookup.
            const CDB_ATOM_OTERM* oterm =
                identity.m_type > static_cast<unsigned int>(dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>())
                    ? nullptr
                    : atom->get_output_term_by_type(static_cast<int>(identity.m_type), identity.m_index);
            RTM_ASSERT(oterm);
            const RTM_LUTCELL_OTERM_TO_FREE_FF* free_ffs = mgr.free_ff_map();
            // A missing map and a missing entry both end as the illegal id, so one test covers
            // them.
            const unsigned int gid =
                free_ffs == nullptr ? DEV_ILLEGAL_GLOBAL_ID : free_ffs->get_free_ff_gid_connected_to_oterm(oterm);
            if (gid == DEV_ILLEGAL_GLOBAL_ID) l_internal_error("gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
            const std::pair<int, int> xy = l_xy_of(gid, l_current_place_info());
            // The first free flip-flop in a block without a clock claims it. If (3, 4) is
            // unclaimed, clock A is inserted; a later slot with A there is accepted, and one with
            // B is restricted.
            const auto found = lab_clocks.find(xy);
            if (found == lab_clocks.end()) {
                lab_clocks.insert(xy, phys_clk_oterm);
            } else if (found->second != phys_clk_oterm) {
                if (l_verbose() && l_channel())
                    RTM_DBG::msg("        Conflict for FREE_FF clock %s [%s]", l_clock_path(clock).c_str(),
                                 l_polarity(inverted));
                restrict_slot(slot);
            }
            return;
        }
        case RTM_NODE_TYPE_FF: {
            const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
            RTM_ASSERT(atom);
            // A flip-flop that is not bypassed goes straight to the clock comparison.
            if (!CUT_DRIX_UTIL::is_ff_bypassed(atom)) break;
            if (l_verbose() && l_channel()) RTM_DBG::msg("Found bypassed FF %s", atom->get_string_hpath().c_str());
            if (atom->get_input_term_by_type(DB_IPORT_CLK, 0) == nullptr) {
                RTM_DEV_ASSERT(false, "Unsupported bypassed FF %s with no clock on entry to retimer",
                               atom->get_string_hpath().c_str());
                return;
            }
            // Pseudo-type slots of a bypassed flip-flop are not compared, whereas those of an
            // active one are, by way of l_check_slot.
            if (slot.get_invariant_oterm().is_pseudo_type()) return;
            break;
        }
        default:
            break;
    }
    // The comparison uses the record of check_slot, but the constraint goes on slot, which is
    // where the register now sits.
    if (clock_changed(keeper, check_slot, clock, inverted, false)) add_bounded_constraint(keeper, slot, solution);
}

// Changes no state. The routing-element and flip-flop cases just write debug lines, and the buried
// case asserts.
void RTM_CLOCK_LEGALITY_CHECK_T10::l_check_non_register(RNL_NODE_P keeper, const RTM_DRIX_SLOT& slot) const
{
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_RE: {
            const auto found = m_re_gid_atom_map.find(slot.get_re_gid());
            if (found != m_re_gid_atom_map.end() && l_extra_verbose())
                RTM_DBG::msg("        Should be unplacing drix atom %s", found->second->get_string_hpath().c_str());
            break;
        }
        case RTM_NODE_TYPE_FF: {
            const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
            RTM_ASSERT(atom);
            if (CUT_DRIX_UTIL::is_ff_enabled(atom) && l_extra_verbose())
                RTM_DBG::msg("        Should be unplacing bypassed ff atom %s", atom->get_string_hpath().c_str());
            break;
        }
        case RTM_NODE_TYPE_BURIED: {
            const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
            RTM_ASSERT(atom);
            const bool registered = !atom->is_ff() || CUT_DRIX_UTIL::is_ff_enabled(atom);
            RTM_DEV_ASSERT(!registered, "Buried node %s is not registered",
                           keeper.get_string_name(mgr.rnl_netlist()).c_str());
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Clock changes
// ---------------------------------------------------------------------------

bool RTM_CLOCK_LEGALITY_CHECK_T10::clock_changed(RNL_NODE_P keeper, const RTM_DRIX_SLOT& slot,
                                                 const CDB_ATOM_OTERM* clock, bool inverted, bool fatal_if_changed)
{
    const RNL_NETLIST* view = m_drix_slot_mgr->rnl_netlist();
    const auto found = m_slot_clock_invert_map.find(slot.get_id());
    // Counting a slot without a record as changed makes the caller add a constraint instead of
    // accepting a clock that has no reference.
    if (found == m_slot_clock_invert_map.end()) {
        RTM_DEV_ASSERT(false, "No original clock when checking clock change for %s",
                       keeper.get_string_name(view).c_str());
        return true;
    }
    const RTM_CLOCK_INVERT_PAIR& orig = found->second;
    // Terminal and polarity must both match, so the same clock with the opposite inversion is a
    // change. The terminals are compared as traced, without the reduction used for block clocks.
    if (orig.clock_oterm == clock && orig.inverted == inverted) return false;
    RTM_DBG::msg("Source clock for %s has changed clock due to retiming: Orig %s [%s] != %s [%s]",
                 keeper.get_string_name(view).c_str(), l_clock_path(orig.clock_oterm).c_str(),
                 orig.inverted ? "INVERTED" : "NON_INVERTED", l_clock_path(clock).c_str(),
                 inverted ? "INVERTED" : "NON_INVERTED");
    if (fatal_if_changed) l_internal_error("Unexpected change of clock", __LINE__);
    return true;
}

void RTM_CLOCK_LEGALITY_CHECK_T10::add_bounded_constraint(RNL_NODE_P keeper, const RTM_DRIX_SLOT& slot,
                                                          const RTM_RETIMING_SOLUTION* solution)
{
    const int edge = m_dual_graph->find_edge(slot);
    const unsigned int edge_id = static_cast<unsigned int>(edge);
    // find_edge gives -1 for an unknown slot, which turns into a very large unsigned id, so the
    // signed value is tested as well.
    if (edge < 0 || !m_dual_graph->is_valid_edge_id(edge_id)) l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
    RTM_ASSERT(solution);
    const RDG_EDGE& rdg_edge = m_dual_graph->get_edge(edge_id);
    const unsigned int src = rdg_edge.get_src_node_id();
    const unsigned int dst = rdg_edge.get_dst_node_id();
    const int r_src = solution->get_r(src);
    const int r_dst = solution->get_r(dst);
    const std::string name = keeper.get_string_name(m_drix_slot_mgr->rnl_netlist());
    // Equal values at both ends leave the edge's register count as it was, and a nonzero value
    // means that registers moved across it. The choice of bound below depends on both.
    RTM_DEV_ASSERT(r_src == r_dst && r_src != 0, "unexpected rval: src=%d dst=%d for %s", r_src, r_dst, name.c_str());

    // The bound has the opposite sign to the move. With both values at 2 the source gets an upper
    // bound of -1; with both at -3 the destination gets a lower bound of 1.
    const bool upper = r_src > 0;
    const unsigned int node = upper ? src : dst;
    const int value = upper ? -1 : 1;
    if (l_verbose())
        RTM_DBG::msg("Adding bounded constraint for %s: rdg_node_id %d, upper_bound %c, rval %d", name.c_str(),
                     static_cast<int>(node), upper ? 'Y' : 'N', value);
    m_constraint_graph->add_reg_compatibility_constraint(node, upper, value, edge_id, edge_id);
    m_overuse_found = true;
}
