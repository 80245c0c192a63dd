/*
 * Compares each atom-level connection with the paths of the timing netlist and, where the two
 * disagree, reports the pin and constrains the dual graph so that the nodes concerned are tied
 * together or held still. find_and_fix_mismatches runs check_atom over the atoms in a parallel
 * loop; check_atom sends the input pins through check_iterm and then, for some atoms, ties the
 * nodes inside the atom. Lookups turn timing nodes into dual-graph node and edge ids; repairs
 * write to the constraint graph and the don't-touch manager, which the workers share. The
 * constraint graph's batch is opened before the loop and ended after it.
 */
#include "rtm/delay/rtm_tdb_atom_mismatch.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/cut/cut_lutcell_util.h"
#include "host/dygr/dygr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow/rtm_parallel_pass_guard.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// One sentinel serves for both node ids and edge ids. The debug messages cast ids to int, so it
// prints as -1 there.
constexpr unsigned int l_none = 0xFFFFFFFFu;
constexpr int l_msg_limit = 10;

// Host values the rules name.
constexpr int l_iport_cin = 2;
constexpr int l_iport_carry_in_arith = 273;
constexpr int l_iport_lutram_a = 41;
constexpr int l_iport_lutram_b = 42;
constexpr int l_iport_lutram_data = 83;
constexpr int l_oport_cout = 0;
constexpr int l_oport_carry_out_arith = 252;
constexpr int l_oport_used_a = 8;
constexpr int l_reason_dual_clock_ram = 19;
constexpr int l_reason_dual_clock = 21;

// Both verbose switches are combined with this test, so turning an option on has no effect until
// the RTM debug channel is at level 2.
bool l_level2() { return MSG_D::debug_messages_enabled("RTM", 2); }
bool l_v() { return CFG::RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_VERBOSE.m_value && l_level2(); }
bool l_ev() { return CFG::RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_EXTRA_VERBOSE.m_value && l_level2(); }
bool l_report_only() { return CFG::RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_REPORT_ONLY.m_value; }

// The process-wide counter of one limited-warning site.
struct L_SITE : RTM_DBG_CAP
{
    L_SITE() : RTM_DBG_CAP(l_msg_limit) {}
};

// The limited warning of a site: written only with the RTM debug channel at
// level 2; with the limit option on, the first 10 only, the 10th followed by
// the limit line.
void l_limited_warning(L_SITE& site, int line, const std::string& text)
{
    // The text holds netlist names, so it is passed as an argument of "%s"; used as the format
    // itself, a percent sign in a name would be read as a conversion.
    if (l_level2()) RTM_DBG::msg_capped(site, __FILE__, line, "%s", text.c_str());
}

void l_dev_assert(const std::string& text) { RTM_DEV_ASSERT(false, "%s", text.c_str()); }

// The error report of the no-fanout, no-path and internal-connectivity sites.
void l_error_report(L_SITE& site, int line, const std::string& message, const std::string& warning)
{
    // The option chooses between an assertion and a capped warning for the same finding. The two
    // texts are passed separately because the warning form carries a prefix that the assertion
    // form does not.
    if (CFG::RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_IE.m_value)
        l_dev_assert(message);
    else
        l_limited_warning(site, line, warning);
}

// The graded report of a one-sided missing dual-graph node.
void l_graded_report(L_SITE& site, int line, const std::string& message, bool expected)
{
    // An expected case never reaches the assertion, whatever the option says; it is only logged,
    // with "Warning" in place of "WARNING" so that the two kinds can be told apart in the log.
    if (CFG::RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_IE.m_value && !expected) {
        l_dev_assert(message);
        return;
    }
    l_limited_warning(site, line, rtm_format("%s: %s", expected ? "Warning" : "WARNING", message.c_str()));
}

// One counter for each kind of finding, shared by all atoms and worker threads. A flood of one
// kind therefore does not use up the limit of another, and which ten messages appear can differ
// between parallel runs.
L_SITE s_site_no_fanout;
L_SITE s_site_both_missing;
L_SITE s_site_no_oterm_rdg;
L_SITE s_site_no_iterm_rdg;
L_SITE s_site_no_path;
L_SITE s_site_internal;

bool l_parallel_on()
{
    // A function-local static: the option is read on the first call and kept for the rest of the
    // process, so a later change of the setting is not seen. The other option helpers below work
    // the same way.
    static const bool s_on = cfg_is_on("rtm_parallel_find_and_fix_mismatches", true);
    return s_on;
}

bool l_clock_invert_check_on()
{
    static const bool s_on = cfg_is_on("rtm_tdb_atom_clock_invert_mismatch", true);
    return s_on;
}

// Read on the calling thread before the per-atom loop starts.
bool l_dt_not_tie()
{
    static const bool s_on = cfg_is_on("rtm_dt_not_tie", false);
    return s_on;
}

bool l_tie_failure_dt()
{
    static const bool s_on = cfg_is_on("rtm_tdb_atom_edge_mismatch_constraints_tie_failure_dt", true);
    return s_on;
}

std::string l_tdb_name(const TDB_NODE* node)
{
    // Log calls pass nodes that may be absent, so null is a valid argument here and in the name
    // helpers that follow.
    if (node == nullptr) return "<none>";
    std::string out;
    node->get_string_name(out);
    return out;
}

std::string l_iport_name(const CDB_ATOM_ITERM* iterm)
{
    return iterm == nullptr ? std::string("<none>") : dsym_enum_to_string<DB_INPUT_PORT_TYPE>(iterm->get_port_type());
}

std::string l_oport_name(const CDB_ATOM_OTERM* oterm)
{
    return oterm == nullptr ? std::string("<none>") : dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(oterm->get_port_type());
}

const std::string& l_path(const CDB_ATOM_NODE* atom)
{
    // The function returns a reference, so the fallback text has to outlive the call; a local
    // string would leave the caller with a dangling reference.
    static const std::string s_none("<none>");
    return atom == nullptr ? s_none : atom->get_string_hpath();
}

const CDB_ATOM_NODE* l_atom_of(const CDB_ATOM_OTERM* oterm)
{
    return oterm == nullptr ? nullptr : oterm->get_my_node();
}

// The three segments of an atom's timing cell, each in cell order. An id
// naming no timing node is the internal error "tdb_node".
struct L_CELL_SEGMENTS
{
    std::vector<const TDB_NODE*> m_inputs;
    std::vector<const TDB_NODE*> m_outputs;
    std::vector<const TDB_NODE*> m_buried;
};

// Appends to the three lists without clearing them, so callers pass a fresh object. False means
// that the atom has no timing cell, and callers read that differently: find_one_rdg_node_in_cell
// gives up, while check_internal_iterm_connectivity treats it as nothing to complain about.
bool l_cell_segments(const TDB_NETLIST& netlist, const CDB_ATOM_NODE* atom, L_CELL_SEGMENTS& out)
{
    const TDB_NETLIST_CELL* cell = netlist.get_cell_from_atom_id(atom->get_id());
    if (cell == nullptr) return false;
    for (int id : cell->get_node_ids()) {
        const TDB_NODE* tdb_node = netlist.get_node(id);
        RTM_ASSERT(tdb_node);
        switch (tdb_node->get_sta_type()) {
            case TDB_IPIN_TYPE:
                out.m_inputs.push_back(tdb_node);
                break;
            case TDB_OPIN_TYPE:
                out.m_outputs.push_back(tdb_node);
                break;
            // Whatever is neither an input pin nor an output pin lands in the buried list,
            // registers included.
            default:
                out.m_buried.push_back(tdb_node);
                break;
        }
    }
    return true;
}

// The end marker is static and common to all nodes and edge directions, so comparing the first
// edge with it is the whole emptiness test.
bool l_synch_edges_empty(const TDB_NODE* node) { return node->begin_synch_edges() == TDB_NODE::end_edges(); }

// The LUT-RAM rule: the first two inputs of port type 41/42 share a driver.
bool l_lutram_shared_driver(const CDB_ATOM_ITERM* iterm)
{
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (atom == nullptr || !atom->is_lutram()) return false;
    if (iterm->get_port_type() != l_iport_lutram_a && iterm->get_port_type() != l_iport_lutram_b) return false;
    const CDB_ATOM_ITERM* first = nullptr;
    for (const auto& t : atom->iterms()) {
        if (t == nullptr) continue;
        if (t->get_port_type() != l_iport_lutram_a && t->get_port_type() != l_iport_lutram_b) continue;
        if (first == nullptr) {
            first = t.get();
            continue;
        }
        // The answer is given at the second matching pin and later ones are not looked at. With 41
        // and 42 both driven by X the result is true; with drivers X and Y it is false; an atom
        // with only one such pin falls through to false.
        return t->get_source(CDB_TRAVERSE::FLATTEN) == first->get_source(CDB_TRAVERSE::FLATTEN);
    }
    return false;
}

bool l_lutram_data_in(const CDB_ATOM_ITERM* iterm)
{
    const CDB_ATOM_NODE* atom = iterm == nullptr ? nullptr : iterm->get_my_node();
    return atom != nullptr && atom->is_lutram() && iterm->get_port_type() == l_iport_lutram_data;
}

// Follows the fan-out through internal nodes until one of them has a routing element id, and then
// lets that id's location type decide. The met set is shared by all branches, so a node already
// ruled out on one branch is not walked again on another.
bool l_is_buried_lab_drix_node_rec(const TDB_NODE* node, const RNL_NETLIST* view, const DRIX::UTIL& util,
                                   std::set<int>& met)
{
    if (!node->is_sta_type(TDB_BURIED_TYPE) || node->is_reg()) return false;
    // A node met again closes a cycle of internal nodes: not a routing register.
    if (!met.insert(node->get_id()).second) return false;
    unsigned int gid = DEV_ILLEGAL_GLOBAL_ID;
    const RTM_NETLIST* rtm = view->get_rtm_netlist();
    // The id comes from whichever netlist backs the view. When an RTM netlist is present but has
    // no counterpart for the node, the id stays illegal and the search goes on through the
    // fan-out.
    if (rtm != nullptr) {
        const RTM_NODE* rtm_node = rtm->rtm_node_from_tdb_node(node);
        if (rtm_node != nullptr) gid = rtm->get_re_gid_for_node(rtm_node);
    } else {
        gid = view->get_tdb_netlist()->get_re_gid_for_node(node);
    }
    // A legal id settles the matter for this node: at any other location the answer is false, even
    // if a node further on would have qualified.
    if (gid != DEV_ILLEGAL_GLOBAL_ID) return util.get_drix_loc_type(gid) == DRIX::LOC_TYPE_LAB;
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        if (edge == nullptr) continue;
        const TDB_NODE* dst = edge->get_dst_node();
        if (dst != nullptr && l_is_buried_lab_drix_node_rec(dst, view, util, met)) return true;
    }
    return false;
}

// A buried node of a routing register at a logic-block location.
bool l_is_buried_lab_drix_node(const TDB_NODE* node, const RNL_NETLIST* view, const DRIX::UTIL& util)
{
    std::set<int> met;
    return l_is_buried_lab_drix_node_rec(node, view, util, met);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and small helpers
// ---------------------------------------------------------------------------

namespace {
// Lets the constructor bind its members straight from the flow state's pointers while still
// checking each one, since an initializer list has no room for a separate statement.
template <class T>
T& l_deref(T* p)
{
    RTM_ASSERT(p != nullptr);
    return *p;
}
}  // namespace

// Seven objects must already be present in the flow state; an absent one stops here with an
// assertion instead of failing later inside a worker thread.
RTM_TDB_ATOM_MISMATCH::RTM_TDB_ATOM_MISMATCH(RTM_FLOW_STATE& flow_state, const NODE_TO_RDG_NODE_ID& node_to_rdg_node_id)
    : m_atom_netlist(l_deref(flow_state.atom_netlist())),
      m_tdb_netlist(l_deref(flow_state.tdb_netlist())),
      m_dont_touch_mgr(l_deref(flow_state.dont_touch_mgr())),
      m_constraint_graph(l_deref(flow_state.constraint_graph())),
      m_dual_graph(l_deref(flow_state.dual_graph())),
      m_skip(l_deref(flow_state.skip())),
      m_drix_slot_mgr(l_deref(flow_state.drix_slot_mgr())),
      m_node_to_rdg_node_id(node_to_rdg_node_id)
{}

// Gives the form of the node that the view works with: a handle on the RTM node if the view has an
// RTM netlist, otherwise one on the timing node itself. The handle is empty for null and for a
// timing node that has no RTM counterpart, so callers test it before use.
RNL_NODE_P RTM_TDB_ATOM_MISMATCH::handle_of(const TDB_NODE* node) const
{
    if (node == nullptr) return RNL_NODE_P();
    const RTM_NETLIST* rtm = m_drix_slot_mgr.rnl_netlist()->get_rtm_netlist();
    if (rtm != nullptr) return RNL_NODE_P(static_cast<const RTM_NODE*>(rtm->rtm_node_from_tdb_node(node)));
    return RNL_NODE_P(node);
}

// Goes from a keeper to its slot's anchor, and from there to the dual-graph edge that carries the
// slot. The argument must be a keeper site that has an anchor; callers check is_node_keeper_site
// first, and the assertions catch the rest.
unsigned int RTM_TDB_ATOM_MISMATCH::slot_edge_of_keeper(RNL_NODE_P keeper) const
{
    const RNL_NODE_P anchor = m_drix_slot_mgr.get_anchor_site_from_keeper(keeper);
    RTM_ASSERT(anchor);
    RTM_ASSERT(m_drix_slot_mgr.is_node_anchor_site(anchor));
    const int edge_id = m_dual_graph.find_edge(anchor.get_id());
    // find_edge signals failure with a negative number. It is turned into the common sentinel here
    // so that callers have a single value to test.
    if (edge_id < 0) return l_none;
    // The dual graph checks the id ("is_valid_edge_id(edge_id)").
    return m_dual_graph.get_edge(static_cast<unsigned int>(edge_id)).get_id();
}

std::string RTM_TDB_ATOM_MISMATCH::keeper_name_of_edge(unsigned int rdg_edge) const
{
    const RNL_NODE_P keeper = m_dual_graph.get_edge(rdg_edge).get_keeper_node(m_drix_slot_mgr);
    return keeper ? keeper.get_string_name(m_drix_slot_mgr.rnl_netlist()) : std::string("<none>");
}

namespace {
// The keeper type recorded for a slot (UNKNOWN for slot -1 or an unmapped
// slot).
RTM_NODE_TYPE l_slot_keeper_type(const RTM_DRIX_SLOT_MGR& mgr, int slot_id)
{
    if (slot_id < 0) return RTM_NODE_TYPE_UNKNOWN;
    const RNL_NODE_P anchor = mgr.rnl_netlist()->find_node(slot_id);
    // An anchor that cannot be found yields UNKNOWN rather than an assertion, so callers comparing
    // against a particular type simply treat the slot as not of that type.
    if (!anchor) return RTM_NODE_TYPE_UNKNOWN;
    return mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, anchor);
}
}  // namespace

// ---------------------------------------------------------------------------
// Dual-graph lookups
// ---------------------------------------------------------------------------

unsigned int RTM_TDB_ATOM_MISMATCH::get_rdg_node_from_rnl_node(RNL_NODE_P node, bool prefer_source) const
{
    const RNL_NODE_P rnl_node = node;
    RTM_ASSERT(rnl_node != nullptr);
    // A keeper lies on an edge, which has two end nodes, so the flag has to choose one. For a
    // keeper on an edge from node 3 to node 5, true gives 3 and false gives 5. A node that is not
    // a keeper maps straight to one dual-graph node, and the flag is then ignored.
    if (m_drix_slot_mgr.is_node_keeper_site(node)) {
        const unsigned int edge_id = slot_edge_of_keeper(node);
        if (edge_id == l_none) return l_none;
        const RDG_EDGE& edge = m_dual_graph.get_edge(edge_id);
        return prefer_source ? edge.get_src_node_id() : edge.get_dst_node_id();
    }
    return m_node_to_rdg_node_id.get_id(node);
}

unsigned int RTM_TDB_ATOM_MISMATCH::get_rdg_node_from_tdb_node(const TDB_NODE* node, bool prefer_source) const
{
    const RNL_NODE_P handle = handle_of(node);
    // Null and a node unknown to the view both end as "no dual-graph node", which lets callers
    // look up optional nodes without testing them first.
    if (!handle) return l_none;
    return get_rdg_node_from_rnl_node(handle, prefer_source);
}

unsigned int RTM_TDB_ATOM_MISMATCH::find_input_re_rdg_node_from_rnl_node(RNL_NODE_P node) const
{
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    // Bounded by the view's node count: a cycle of internal nodes ends the
    // walk instead of looping.
    for (int steps = 0; node && steps <= view->get_tdb_netlist()->get_node_count() + 1; ++steps) {
        // Only the first synchronous fan-in is followed at each step, so this is a walk along one
        // chain and not a search; where nodes have several fan-ins the other branches are not
        // tried.
        const RNL_EDGE_RANGE fanins = node.synch_edges(view);
        if (fanins.first == fanins.second) return l_none;
        const RNL_EDGE_P edge = *fanins.first;
        if (!edge) return l_none;
        const RNL_NODE_P src = edge.get_src_node(view);
        if (!src) return l_none;
        // The source is looked up before the test for an atom output below, so an output pin that
        // has a dual-graph node of its own still counts as a hit. For a keeper the source side is
        // taken, the side further from the starting pin.
        const unsigned int r = get_rdg_node_from_rnl_node(src, true);
        if (r != l_none) return r;
        // An atom output without a node ends the walk, which therefore does not continue into the
        // driving atom's internals.
        if (src.get_oterm() != nullptr) return l_none;
        node = src;
    }
    return l_none;
}

unsigned int RTM_TDB_ATOM_MISMATCH::find_input_re_rdg_node_from_tdb_node(const TDB_NODE* node) const
{
    const RNL_NODE_P handle = handle_of(node);
    if (!handle) return l_none;
    return find_input_re_rdg_node_from_rnl_node(handle);
}

unsigned int RTM_TDB_ATOM_MISMATCH::find_one_rdg_node_in_cell(const CDB_ATOM_NODE* atom, bool inside) const
{
    L_CELL_SEGMENTS cell;
    if (!l_cell_segments(m_tdb_netlist, atom, cell)) return l_none;
    const bool ev = l_ev();
    const std::vector<const TDB_NODE*>& first = inside ? cell.m_inputs : cell.m_outputs;
    const std::vector<const TDB_NODE*>& last = inside ? cell.m_outputs : cell.m_inputs;
    for (const TDB_NODE* node : first) {
        if (ev) RTM_DBG::msg("          --> trying iterm %s", l_tdb_name(node).c_str());
        const CDB_ATOM_ITERM* iterm = node->get_iterm();
        // The clock test applies to the segment tried first. A clock pin's node says nothing about
        // the data path this lookup is meant to represent.
        if (iterm != nullptr && CUT_ATOM_UTIL::is_iterm_clock(iterm)) {
            if (ev) RTM_DBG::msg("              skipping clock");
            continue;
        }
        // The flag matters only for keepers: the segment tried first uses the destination end of
        // the keeper's edge, while the buried and last segments use the source end.
        const unsigned int r = get_rdg_node_from_tdb_node(node, false);
        if (r != l_none) return r;
    }
    for (const TDB_NODE* node : cell.m_buried) {
        // Routing registers at logic-block locations are passed over here just as in
        // get_all_rdg_node_and_clocks_in_cell, so neither lookup lets them represent the atom.
        if (l_is_buried_lab_drix_node(node, m_drix_slot_mgr.rnl_netlist(), m_drix_slot_mgr.drix_util())) continue;
        if (ev) RTM_DBG::msg("          --> trying buried %s", l_tdb_name(node).c_str());
        const unsigned int r = get_rdg_node_from_tdb_node(node, true);
        if (r != l_none) return r;
    }
    for (const TDB_NODE* node : last) {
        if (ev) RTM_DBG::msg("          --> trying oterm %s", l_tdb_name(node).c_str());
        const unsigned int r = get_rdg_node_from_tdb_node(node, true);
        if (r != l_none) return r;
    }
    return l_none;
}

// Searches backwards from an atom, depth first and atom by atom, until one cell yields a
// dual-graph node. It returns at the first hit, so a call adds at most one id to the set, and an
// unchanged set means that nothing was found.
void RTM_TDB_ATOM_MISMATCH::find_rdg_nodes_for_fanin_cone(const CDB_ATOM_NODE* start, bool inside,
                                                          std::set<unsigned int>& out) const
{
    const bool ev = l_ev();
    std::vector<const CDB_ATOM_NODE*> stack{start};
    std::set<int> visited;
    int pushes = 0;
    while (!stack.empty()) {
        const CDB_ATOM_NODE* a = stack.back();
        stack.pop_back();
        // An atom can be pushed several times through different pins before it is popped, so
        // duplicates and loops are dropped here, on the way out of the stack.
        if (!visited.insert(a->get_id()).second) continue;
        const unsigned int r = find_one_rdg_node_in_cell(a, inside);
        if (r != l_none) {
            if (ev) RTM_DBG::msg("    Found rdg node %d", static_cast<int>(r));
            out.insert(r);
            return;
        }
        if (a->has_fanin()) {
            for (const auto& t : a->iterms()) {
                if (t == nullptr) continue;
                // Only data connections are followed; clock and reset drivers are not part of the
                // cone that the caller wants to tie to.
                if (!rtm_is_iterm_truly_connected(t.get()) || rtm_is_clk_reset_iterm(t.get())) continue;
                // Limits the search to 100 pushes from atoms other than the start; the start's own
                // pins are not counted. A start with 8 usable pins can thus push 8 plus 100 atoms.
                // Reaching the limit only stops further pushes, and what is already on the stack
                // is still examined.
                if (pushes > 99) break;
                if (a != start) ++pushes;
                const CDB_ATOM_OTERM* oterm = t->get_source(CDB_TRAVERSE::FLATTEN);
                // The pin passed the connection test above, so a driver is required to exist; a
                // null one is an internal error and not an end of the cone.
                RTM_ASSERT(oterm);
                const CDB_ATOM_NODE* src_atom = oterm->get_my_node();
                RTM_ASSERT(src_atom);
                stack.push_back(src_atom);
            }
        } else if (ev) {
            RTM_DBG::msg("    Failed to find rdg set at %s", a->get_string_hpath().c_str());
        }
    }
    if (l_v()) RTM_DBG::msg("Failed to recursively find rdg node for %s", start->get_string_hpath().c_str());
}

// Looks inside one atom for a keeper whose dual-graph edge touches rdg_node on the near side:
// going forward the edge must start at rdg_node, going backward it must end there. For node 5, a
// forward walk accepts an edge from 5 to 6 and a backward walk accepts one from 4 to 5. The
// visited set is shared by the whole recursion, so each node is expanded once.
unsigned int RTM_TDB_ATOM_MISMATCH::find_rdg_edge_for_tdb_node(const TDB_NODE* node, unsigned int rdg_node,
                                                               bool forward, std::set<int>& visited) const
{
    if (!visited.insert(node->get_id()).second) return l_none;
    const TDB_NETLIST* netlist = &m_tdb_netlist;
    for (TDB_EDGE_ITER it = forward ? node->begin_fanout() : node->begin_synch_edges(); it != TDB_NODE::end_edges();
         ++it) {
        const TDB_EDGE* edge = *it;
        if (edge == nullptr) continue;
        const TDB_NODE* next_node = forward ? edge->get_dst_node(netlist) : edge->get_src_node(netlist);
        RTM_ASSERT(next_node);
        // The walk stays within the starting node's atom, since an edge found in a neighbouring
        // atom would not describe this one.
        if (next_node->get_atom_id() != node->get_atom_id()) continue;
        const RNL_NODE_P next = handle_of(next_node);
        if (!next) continue;
        // A keeper with an edge is a boundary: it either matches or ends this branch. A keeper
        // whose slot has no edge is walked through like an ordinary node.
        if (m_drix_slot_mgr.is_node_keeper_site(next)) {
            const unsigned int edge_id = slot_edge_of_keeper(next);
            if (edge_id != l_none) {
                const RDG_EDGE& rdg_edge = m_dual_graph.get_edge(edge_id);
                if ((forward ? rdg_edge.get_src_node_id() : rdg_edge.get_dst_node_id()) == rdg_node) return edge_id;
                continue;
            }
        }
        const unsigned int r = find_rdg_edge_for_tdb_node(next_node, rdg_node, forward, visited);
        if (r != l_none) return r;
    }
    return l_none;
}

// Picks an edge to go with a dual-graph node in three stages: a walk through the timing cell, then
// an edge whose slot keeper is not of type RE, then any edge of the node. Output pins favour
// incoming edges, the other types outgoing ones. Without a start node the first stage is skipped,
// as fanin_cone_repair does.
unsigned int RTM_TDB_ATOM_MISMATCH::find_rdg_edge_for_rdg_node(const TDB_NODE* start, unsigned int rdg_node_id,
                                                               TDB_NODE_TYPE type) const
{
    if (start != nullptr) {
        std::set<int> visited;
        // An output pin can only look backwards inside its atom, an input pin only forwards. A
        // buried node has both sides, so it gets a second, backward try below.
        unsigned int r = find_rdg_edge_for_tdb_node(start, rdg_node_id, type != TDB_OPIN_TYPE, visited);
        if (r == l_none && type == TDB_BURIED_TYPE) {
            // The second try needs its own set: the first walk has already recorded the start
            // node, and with the old set the search would return at once.
            std::set<int> visited_back;
            r = find_rdg_edge_for_tdb_node(start, rdg_node_id, false, visited_back);
        }
        if (r != l_none) return r;
    }
    const RDG_NODE& rdg_node = m_dual_graph.get_node(rdg_node_id);
    const bool in_first = type == TDB_OPIN_TYPE;
    // The range holds positions in the combined edge table, not edge ids, so each position is
    // translated first. A slot of -1 has the keeper type UNKNOWN, so an edge without a slot
    // qualifies too.
    const auto qualifying = [&](unsigned int begin, unsigned int end) -> unsigned int {
        for (unsigned int off = begin; off < end; ++off) {
            const unsigned int edge_id = m_dual_graph.get_combined_edge_from_offset(off);
            const int slot_id = m_dual_graph.get_edge(edge_id).get_drix_slot_id();
            if (l_slot_keeper_type(m_drix_slot_mgr, slot_id) != RTM_NODE_TYPE_RE) return edge_id;
        }
        return l_none;
    };
    unsigned int r = in_first ? qualifying(rdg_node.in_begin(), rdg_node.in_end())
                              : qualifying(rdg_node.out_begin(), rdg_node.out_end());
    if (r != l_none) return r;
    // The other side is tried for a qualifying edge before any RE edge is accepted, so the kind of
    // keeper outranks the direction.
    r = in_first ? qualifying(rdg_node.out_begin(), rdg_node.out_end())
                 : qualifying(rdg_node.in_begin(), rdg_node.in_end());
    if (r != l_none) return r;
    // No edge qualified, so the first edge of the preferred side is taken, or failing that the
    // first of the other. A node with no edges at all is an internal error here, unlike in
    // get_representative_rdg_edge_for_rdg_node, which returns the sentinel.
    if (in_first) {
        if (!rdg_node.in_edges_empty()) return m_dual_graph.get_combined_edge_from_offset(rdg_node.in_begin());
        RTM_ASSERT(!rdg_node.out_edges_empty());
        return m_dual_graph.get_combined_edge_from_offset(rdg_node.out_begin());
    }
    if (!rdg_node.out_edges_empty()) return m_dual_graph.get_combined_edge_from_offset(rdg_node.out_begin());
    RTM_ASSERT(!rdg_node.in_edges_empty());
    return m_dual_graph.get_combined_edge_from_offset(rdg_node.in_begin());
}

unsigned int RTM_TDB_ATOM_MISMATCH::get_representative_rdg_edge_for_rdg_node(unsigned int rdg_node,
                                                                             bool prefer_outgoing) const
{
    const RDG_NODE& node = m_dual_graph.get_node(rdg_node);
    // When outgoing edges are preferred the order is outgoing, then incoming; otherwise it is
    // incoming, then outgoing. In each case the first edge of the range is taken, whatever its
    // keeper, and only a node without edges gives the sentinel.
    if (prefer_outgoing && !node.out_edges_empty()) return m_dual_graph.get_combined_edge_from_offset(node.out_begin());
    if (!node.in_edges_empty()) return m_dual_graph.get_combined_edge_from_offset(node.in_begin());
    if (!node.out_edges_empty()) return m_dual_graph.get_combined_edge_from_offset(node.out_begin());
    return l_none;
}

bool RTM_TDB_ATOM_MISMATCH::find_tdb_path_from_iterm_to_oterm(const TDB_NODE* input_node,
                                                              const TDB_NODE* output_node) const
{
    const TDB_NODE* iterm_tdb_node = input_node;
    const TDB_NODE* oterm_tdb_node = output_node;
    RTM_ASSERT(iterm_tdb_node);
    RTM_ASSERT(oterm_tdb_node);
    const RNL_NODE_P from = handle_of(input_node);
    const RNL_NODE_P target = handle_of(output_node);
    // A pin that the view does not know counts as having no path, so the caller goes on to treat
    // the connection as a mismatch.
    if (!from || !target) return false;
    // A fresh set for each query: nodes marked while searching from one pin must not hide a path
    // for the next.
    KTL::DENSE_HASH_SET<int, KTL_OPS<int, void>> visited;
    return find_rnl_path_from_iterm_to_oterm(from, target, visited);
}

// Walks backwards from the receiving pin towards the driver's output, so "from" is the input pin
// and the target is expected upstream of it.
bool RTM_TDB_ATOM_MISMATCH::find_rnl_path_from_iterm_to_oterm(
    RNL_NODE_P from, RNL_NODE_P target, KTL::DENSE_HASH_SET<int, KTL_OPS<int, void>>& visited) const
{
    const bool iterm_rnl_node = from.is_present();
    const bool oterm_rnl_node = target.is_present();
    RTM_ASSERT(iterm_rnl_node);
    RTM_ASSERT(oterm_rnl_node);
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    // Depth-first over the fan-ins, on an explicit stack: a route of routing
    // elements can be thousands of nodes deep. A node's walk ends at a fan-in
    // driven by an atom that is not a port, and goes on at its parent's next
    // fan-in.
    struct FRAME
    {
        // A frame keeps only its position among the fan-ins. The node itself is not needed again,
        // because visited nodes stay in the set after their frame is popped.
        RNL_EDGE_ITER it, end;
    };
    std::vector<FRAME> stack;
    auto enter = [&](RNL_NODE_P node) {
        // A node already seen pushes no frame, so callers may enter one without checking, and
        // loops in the routing end here.
        if (!visited.insert(node.get_id()).second) return;
        const RNL_EDGE_RANGE fanins = node.synch_edges(view);
        stack.push_back({fanins.first, fanins.second});
    };
    enter(from);
    while (!stack.empty()) {
        FRAME& frame = stack.back();
        if (frame.it == frame.end) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P edge = *frame.it;
        // The position is advanced before anything is entered: entering pushes onto the vector,
        // which may move its storage and leave this reference dangling.
        ++frame.it;
        if (!edge) continue;
        const RNL_NODE_P src = edge.get_src_node(view);
        if (!src) continue;
        // The target is compared before the test for an atom output, because the target is itself
        // normally such an output and would otherwise be taken for a foreign driver.
        if (src == target) return true;
        const CDB_ATOM_OTERM* oterm = src.get_oterm();
        if (oterm != nullptr) {
            const CDB_ATOM_NODE* atom = oterm->get_my_node();
            // Ports are passed through, so a path may continue behind a port atom. An output of
            // any other kind of atom, or one with no atom, means that this node has a different
            // driver.
            if (atom == nullptr || !atom->is_port()) {
                stack.pop_back();
                continue;
            }
        }
        enter(src);
    }
    return false;
}

// Searches forwards from an input pin to an output pin, through nodes that are not pins
// themselves. It is the opposite direction to find_rnl_path_from_iterm_to_oterm, which covers the
// routing between atoms.
bool RTM_TDB_ATOM_MISMATCH::find_internal_tdb_path_from_iterm_to_oterm(const TDB_NODE* from, const TDB_NODE* to) const
{
    const TDB_NODE* iterm_tdb_node = from;
    const TDB_NODE* oterm_tdb_node = to;
    RTM_ASSERT(iterm_tdb_node);
    RTM_ASSERT(oterm_tdb_node);
    // Depth-first without memo; the visited set only breaks cycles.
    std::set<int> on_path;
    std::vector<std::pair<const TDB_NODE*, TDB_EDGE_ITER>> stack;
    stack.emplace_back(from, from->begin_fanout());
    on_path.insert(from->get_id());
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.second == TDB_NODE::end_edges()) {
            on_path.erase(top.first->get_id());
            stack.pop_back();
            continue;
        }
        const TDB_EDGE* edge = *top.second;
        // Advance first: the push at the end of the loop may move the stack's storage, after which
        // this reference must not be used.
        ++top.second;
        if (edge == nullptr) continue;
        const TDB_NODE* d = edge->get_dst_node(&m_tdb_netlist);
        if (d == nullptr) continue;
        // The target is an output pin, so it has to be recognised before the next test discards
        // pins.
        if (d == to) return true;
        // Reaching any other pin ends this branch, which keeps the search inside the cell instead
        // of leaving through one output and coming back through another input.
        if (d->get_oterm() != nullptr || d->get_iterm() != nullptr) continue;
        if (!on_path.insert(d->get_id()).second) continue;
        stack.emplace_back(d, d->begin_fanout());
    }
    return false;
}

// Tells whether a walk in one direction meets a keeper or a truly connected pin. The starting node
// itself is not tested, so a register does not count as its own connection.
bool RTM_TDB_ATOM_MISMATCH::is_buried_truly_connected(const TDB_NODE* node, bool forward) const
{
    // Depth first over simple paths, on an explicit stack: a node is on the
    // path while its edges are being tried.
    const auto first_edge = [forward](const TDB_NODE* n) {
        return forward ? n->begin_fanout() : n->begin_synch_edges();
    };
    std::set<int> on_path{node->get_id()};
    std::vector<std::pair<const TDB_NODE*, TDB_EDGE_ITER>> stack;
    stack.emplace_back(node, first_edge(node));
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.second == TDB_NODE::end_edges()) {
            on_path.erase(top.first->get_id());
            stack.pop_back();
            continue;
        }
        const TDB_EDGE* edge = *top.second;
        ++top.second;
        // Edges flagged as cut or as part of a strongly connected component are not followed, so a
        // connection that exists only through them does not count.
        if (edge == nullptr || (edge->get_flags() & (TDB_EDGE_FLAG_CUT | TDB_EDGE_FLAG_SCC)) != 0) continue;
        const TDB_NODE* far = forward ? edge->get_dst_node(&m_tdb_netlist) : edge->get_src_node(&m_tdb_netlist);
        if (far == nullptr) continue;
        if (far->is_keeper()) return true;
        // A pin decides its branch whichever way the test goes: an unconnected one is not walked
        // through, and the search resumes with the remaining edges.
        if (far->get_oterm() != nullptr) {
            if (rtm_is_oterm_truly_connected(far->get_oterm())) return true;
            continue;
        }
        if (far->get_iterm() != nullptr) {
            if (rtm_is_iterm_truly_connected(far->get_iterm())) return true;
            continue;
        }
        // The entry is erased again when the node's edges are used up, so the set breaks cycles
        // but does not stop a node from being reached by a second route.
        if (!on_path.insert(far->get_id()).second) continue;
        stack.emplace_back(far, first_edge(far));
    }
    return false;
}

bool RTM_TDB_ATOM_MISMATCH::is_buried_truly_connected(const TDB_NODE* node) const
{
    const bool f = is_buried_truly_connected(node, true);
    const bool b = is_buried_truly_connected(node, false);
    // A keeper needs a connection on one side only, an ordinary buried node on both. A register
    // with live fan-in and dead fan-out is therefore connected, while a combinational node in the
    // same position is not.
    return node->is_keeper() ? (f || b) : (f && b);
}

// ---------------------------------------------------------------------------
// Rule predicates
// ---------------------------------------------------------------------------

bool RTM_TDB_ATOM_MISMATCH::skip_iterm(const TDB_NODE* node, const CDB_ATOM_ITERM* iterm,
                                       const CDB_ATOM_NODE* atom) const
{
    (void)atom;
    // Two kinds of pin are uninteresting: a LUT-RAM pin of the pair that shares a driver, provided
    // it has no synchronous timing fan-in, and any clock pin. Since clock pins are dropped here,
    // check_iterm has to check clock polarity before calling this.
    if (node != nullptr && l_synch_edges_empty(node) && l_lutram_shared_driver(iterm)) return true;
    return CUT_ATOM_UTIL::is_iterm_clock(iterm);
}

bool RTM_TDB_ATOM_MISMATCH::expected_case_no_fanout(const TDB_NODE* node, const CDB_ATOM_ITERM* iterm,
                                                    const CDB_ATOM_NODE* atom) const
{
    // Any one of three excuses is enough: the carry-in of a LUT cell whose timing node leads
    // nowhere, an atom without true fan-out, or a LUT-RAM data pin. Each test guards its own null
    // arguments, so a caller may pass what it has.
    if (node != nullptr && iterm != nullptr && atom != nullptr && atom->is_lutcell_comb() &&
        iterm->is_used_as(l_iport_cin) && node->fanout_edges_empty())
        return true;
    if (atom != nullptr && !rtm_does_atom_have_true_fanout(atom)) return true;
    return l_lutram_data_in(iterm);
}

bool RTM_TDB_ATOM_MISMATCH::expected_case_no_path_from_oterm(const TDB_NODE* node, const CDB_ATOM_ITERM* iterm,
                                                             const CDB_ATOM_NODE* atom) const
{
    (void)iterm;
    // All of these conditions must hold together, and each missing object means "not expected", so
    // the mismatch is then reported.
    if (atom == nullptr || node == nullptr || !CUT_ATOM_UTIL::is_drix_marked_reg(atom)) return false;
    if (m_drix_slot_mgr.drix_util().get_lab_drix_type(static_cast<unsigned int>(atom->get_location_index())) != 2)
        return false;
    if (node->fanin_edges_empty()) return false;
    const TDB_EDGE* first = *node->begin_fanin();
    if (first == nullptr) return false;
    // Only the first fan-in edge is examined. The case applies when that edge comes from a node
    // that is itself an input pin.
    const TDB_NODE* src = first->get_src_node(&m_tdb_netlist);
    return src != nullptr && src->get_iterm() != nullptr;
}

bool RTM_TDB_ATOM_MISMATCH::expected_case_no_rdg_node(const TDB_NODE* node, const CDB_ATOM_ITERM* iterm,
                                                      const CDB_ATOM_NODE* atom) const
{
    // Similar to expected_case_no_fanout, but an atom without true fan-out is no excuse here, and
    // the shared-driver LUT-RAM pin is accepted in addition.
    if (node != nullptr && iterm != nullptr) {
        if (atom != nullptr && atom->is_lutcell_comb() && iterm->is_used_as(l_iport_cin) && node->fanout_edges_empty())
            return true;
        if (l_synch_edges_empty(node) && l_lutram_shared_driver(iterm)) return true;
    }
    return l_lutram_data_in(iterm);
}

// True for a LUT cell that has a connected output although none of the listed inputs is truly
// connected. check_iterm skips pins driven by such a cell, since it has no data path of its own to
// tie to.
bool RTM_TDB_ATOM_MISMATCH::is_idle_driver_cell(const CDB_ATOM_NODE* atom) const
{
    if (atom == nullptr || !atom->is_lutcell_comb()) return false;
    // A cell with neither of these outputs connected is not called idle; it drives nothing through
    // them, so the question does not arise.
    if (!rtm_is_connected(atom, static_cast<DB_OUTPUT_PORT_TYPE>(l_oport_used_a)) &&
        !rtm_is_connected(atom, static_cast<DB_OUTPUT_PORT_TYPE>(l_oport_cout)))
        return false;
    // The last entry is the carry-in, the same value as l_iport_cin. Only index 0 of each port
    // type is looked up.
    static const int s_inputs[] = {12, 13, 14, 15, 16, 17, 18, 2};
    for (int port_type : s_inputs) {
        const CDB_ATOM_ITERM* t = atom->get_input_term_by_type(port_type, 0);
        if (t != nullptr && rtm_is_iterm_truly_connected(t)) return false;
    }
    return true;
}

bool RTM_TDB_ATOM_MISMATCH::expected_case_have_iterm_no_oterm_rdg_node(const CDB_ATOM_ITERM* iterm,
                                                                       const CDB_ATOM_OTERM* oterm) const
{
    // The tie test reads the input pin without a null check, so iterm must be present; the output
    // pin may be null.
    return should_tie_together(iterm, oterm) || is_idle_driver_cell(l_atom_of(oterm));
}

bool RTM_TDB_ATOM_MISMATCH::check_internal_iterm_connectivity(const CDB_ATOM_NODE* atom) const
{
    L_CELL_SEGMENTS cell;
    // An atom without a timing cell or without input pins has no pairs to test and passes.
    if (!l_cell_segments(m_tdb_netlist, atom, cell) || cell.m_inputs.empty()) return true;
    for (const TDB_NODE* i : cell.m_inputs) {
        if (i->fanout_edges_empty() && !expected_case_no_fanout(i, i->get_iterm(), atom)) {
            if (l_v()) RTM_DBG::msg("No fanout from iterm %s", l_tdb_name(i).c_str());
            return false;
        }
        // Every input must reach every output. With 3 inputs and 2 outputs up to 6 searches run,
        // and the first pair without a path ends the check with false.
        for (const TDB_NODE* o : cell.m_outputs) {
            if (!find_internal_tdb_path_from_iterm_to_oterm(i, o)) {
                if (l_v()) RTM_DBG::msg("No connectivity from %s to %s", l_tdb_name(i).c_str(), l_tdb_name(o).c_str());
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Repairs
// ---------------------------------------------------------------------------

void RTM_TDB_ATOM_MISMATCH::tie(unsigned int u, unsigned int v, unsigned int edge_u, unsigned int edge_v)
{
    // The edges follow the order of the nodes: edge_u goes with u and edge_v with v. A caller that
    // swaps the nodes has to swap the edges as well.
    m_constraint_graph.tie_nodes_together(u, v, edge_u, edge_v);
}

// Freezing takes two steps that belong together: the don't-touch manager records the node as
// constant and the constraint graph makes it unmovable. With only one of them done, the two would
// disagree about the node. Worker threads call this at the same time, hence the thread-safe form
// of the first step.
void RTM_TDB_ATOM_MISMATCH::freeze(unsigned int rdg_node)
{
    m_dont_touch_mgr.add_constant_thread_safe(rdg_node);
    m_constraint_graph.make_node_unmovable(rdg_node);
}

// Chooses between the two repairs for a mismatched connection: true lets check_iterm tie the two
// ends together, false lets it freeze both. The special cases come first because they hold
// whatever the later retimability tests would say.
bool RTM_TDB_ATOM_MISMATCH::should_tie_together(const CDB_ATOM_ITERM* iterm, const CDB_ATOM_OTERM* oterm) const
{
    const CDB_ATOM_NODE* a = iterm->get_my_node();
    const CDB_ATOM_NODE* b = l_atom_of(oterm);
    const bool v = l_v();
    // This case needs its option on, a flip-flop as driver and the LUT-RAM data pin as receiver;
    // with the option off, such a pair goes on to the general tests.
    if (CFG::RTM_FIX_LUTRAM_DATAIN_CONNECTIVITY_IN_CONSTRAINT_GRAPH.m_value && rtm_atom_is_lab_or_drix_ff(b) &&
        a != nullptr && a->is_lutram() && iterm->get_port_type() == l_iport_lutram_data) {
        if (v) RTM_DBG::msg("Found LUTRAM DATA_IN special case: tying %s to %s", l_path(b).c_str(), l_path(a).c_str());
        return true;
    }
    const bool cells = b != nullptr && b->is_lutcell_comb() && a != nullptr && a->is_lutcell_comb();
    // The two carry forms are matched as pairs: plain carry-out with plain carry-in, or the
    // arithmetic ones with each other. A mixed pair is no special case.
    if (cells && ((oterm->is_used_as(l_oport_cout) && iterm->is_used_as(l_iport_cin)) ||
                  (oterm->is_used_as(l_oport_carry_out_arith) && iterm->is_used_as(l_iport_carry_in_arith)))) {
        if (v) RTM_DBG::msg("Found cout/cin special case: tying %s to %s", l_path(b).c_str(), l_path(a).c_str());
        return true;
    }
    // A PLL as receiver has to be answered before the next line, which would return true for any
    // receiver that is not retimable.
    if (rtm_atom_is_pll(a)) return false;
    if (!rtm_atom_is_retimable(a)) return true;
    if (!rtm_atom_is_retimable(b)) return true;
    // With both atoms retimable, only a LUT cell that has no true fan-out is still tied to its
    // driver; other receivers answer false.
    if (a->is_lutcell_comb()) return !rtm_does_atom_have_true_fanout(a);
    return false;
}

bool RTM_TDB_ATOM_MISMATCH::skip_tie_atom_together(const CDB_ATOM_NODE* atom) const
{
    return !rtm_atom_is_retimable(atom);
}

// Finds the dual-graph node and edge for one timing node and adds them as a pair. The result says
// whether a node was found, not whether a pair was added: a node whose edge was seen before
// returns true and leaves the set alone. The caller shares seen_edges between calls to get that
// effect.
bool RTM_TDB_ATOM_MISMATCH::add_rdg_node_from_tdb_node_to_set(const TDB_NODE* node, TDB_NODE_TYPE type,
                                                              std::set<RDG_NODE_EDGE_PAIR>& pairs,
                                                              std::set<unsigned int>& seen_edges) const
{
    const bool ev = l_ev();
    if (ev)
        RTM_DBG::msg("          Finding rdg node for %s (type %d)", l_tdb_name(node).c_str(), static_cast<int>(type));
    RNL_NODE_P handle = handle_of(node);
    if (!handle) return false;
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    // The output of a marked register may have no mapping of its own. If exactly one fan-in leads
    // to it, the source of that fan-in is looked up instead; with none or several there is no
    // clear substitute and the original node is kept.
    if (!m_drix_slot_mgr.is_node_keeper_site(handle) && m_node_to_rdg_node_id.get_id(handle) == l_none) {
        const CDB_ATOM_OTERM* oterm = handle.get_oterm();
        if (oterm != nullptr && CUT_ATOM_UTIL::is_drix_marked_reg(oterm->get_my_node())) {
            int count = 0;
            RNL_EDGE_P first;
            for (RNL_EDGE_ITER it = handle.begin_fanin(view); it != RNL_NODE_P::end_fanin(); ++it) {
                if (count == 0) first = *it;
                ++count;
            }
            if (count == 1 && first) {
                const RNL_NODE_P src = first.get_src_node(view);
                if (src) handle = src;
            }
        }
    }
    unsigned int rdg_node = l_none;
    unsigned int rdg_edge = l_none;
    if (m_drix_slot_mgr.is_node_keeper_site(handle)) {
        const int edge_id = m_dual_graph.find_edge(handle);
        if (edge_id < 0) {
            if (ev) RTM_DBG::msg("            Failed to find rdg node for %s", l_tdb_name(node).c_str());
            return false;
        }
        rdg_edge = static_cast<unsigned int>(edge_id);
        const RDG_EDGE& edge = m_dual_graph.get_edge(rdg_edge);
        // A keeper on an edge from node 3 to node 5 gives 5 for a pin. For a buried node it gives
        // 3 when nothing enters node 3, and 5 otherwise.
        if (type == TDB_IPIN_TYPE || type == TDB_OPIN_TYPE) {
            rdg_node = edge.get_dst_node_id();
        } else {
            const TDB_NODE_TYPE node_type = type;
            if (node_type != TDB_BURIED_TYPE) RTM_ASSERT(node_type == ::TDB_OPIN_TYPE);
            rdg_node = m_dual_graph.get_node(edge.get_src_node_id()).in_edges_empty() ? edge.get_src_node_id()
                                                                                      : edge.get_dst_node_id();
        }
    } else {
        rdg_node = m_node_to_rdg_node_id.get_id(handle);
        if (rdg_node == l_none) {
            const RDG_EDGE* found = nullptr;
            // The map had no entry, so the dual graph is searched directly. It also hands back the
            // edge it went through; when there is none, the pair carries the sentinel as its edge.
            rdg_node = m_dual_graph.get_rdg_node_id_from_node(handle, &m_skip, &found);
            rdg_edge = found != nullptr ? found->get_id() : l_none;
        } else {
            rdg_edge = find_rdg_edge_for_rdg_node(node, rdg_node, type);
        }
    }
    if (rdg_node == l_none) {
        if (ev) RTM_DBG::msg("            Failed to find rdg node for %s", l_tdb_name(node).c_str());
        return false;
    }
    const bool vlat = m_dual_graph.get_node(rdg_node).is_variable_latency();
    const bool seen = rdg_edge != l_none && seen_edges.count(rdg_edge) != 0;
    // An edge already recorded stands for a register that is covered, so it is not added twice. A
    // variable-latency node is the exception and is added all the same, which means that two pairs
    // may carry the same edge id.
    if (seen && !vlat) {
        if (ev)
            RTM_DBG::msg("            Already seen edge %d; skipping node %d", static_cast<int>(rdg_edge),
                         static_cast<int>(rdg_node));
        return true;
    }
    pairs.insert(RDG_NODE_EDGE_PAIR{rdg_node, rdg_edge});
    if (rdg_edge == l_none) return true;
    if (ev) RTM_DBG::msg("            Found node %d, edge %d", static_cast<int>(rdg_node), static_cast<int>(rdg_edge));
    if (seen) {
        if (ev)
            RTM_DBG::msg("              (Already seen edge %d, but node %d is vlat)", static_cast<int>(rdg_edge),
                         static_cast<int>(rdg_node));
    } else {
        seen_edges.insert(rdg_edge);
    }
    return true;
}

// Follows a carry chain from a carry-out pin, alternating carry-out and carry-in, each with a
// single fan-out. If A feeds B, B feeds C and C's carry-in leads nowhere, the result is true. A
// branch, or a pin that is not part of the carry path, gives false.
bool RTM_TDB_ATOM_MISMATCH::is_dangling_carry_chain(const TDB_NODE* node) const
{
    std::set<int> met;
    const TDB_NODE* x = node;
    while (x != nullptr && met.insert(x->get_id()).second) {
        const CDB_ATOM_OTERM* oterm = x->get_oterm();
        const CDB_ATOM_NODE* xa = l_atom_of(oterm);
        if (xa == nullptr || !xa->is_lutcell_comb() || !oterm->is_used_as(l_oport_cout)) return false;
        if (x->fanout_edges_size() != 1) return false;
        const TDB_EDGE* e = *x->begin_fanout();
        const TDB_NODE* y = e == nullptr ? nullptr : e->get_dst_node(&m_tdb_netlist);
        if (y == nullptr) return false;
        const CDB_ATOM_ITERM* iterm = y->get_iterm();
        const CDB_ATOM_NODE* ya = iterm == nullptr ? nullptr : iterm->get_my_node();
        if (ya == nullptr || !ya->is_lutcell_comb() || !iterm->is_used_as(l_iport_cin)) return false;
        // Zero means that the chain ends unused at this carry-in. One continues to the cell's next
        // node, which the top of the loop requires to be a carry-out again.
        const int n = y->fanout_edges_size();
        if (n == 0) return true;
        if (n != 1) return false;
        const TDB_EDGE* ye = *y->begin_fanout();
        x = ye == nullptr ? nullptr : ye->get_dst_node(&m_tdb_netlist);
    }
    // A node met twice: a cycle, not a dangling chain.
    return false;
}

// Fills the three pair sets and the set of clock drivers. It returns false when a connected node
// of a retimable atom has no dual-graph node and no accepted excuse; for an atom that is not
// retimable the result is true whatever was found.
bool RTM_TDB_ATOM_MISMATCH::get_all_rdg_node_and_clocks_in_cell(const CDB_ATOM_NODE* atom,
                                                                std::set<RDG_NODE_EDGE_PAIR>& input_pairs,
                                                                std::set<RDG_NODE_EDGE_PAIR>& buried_pairs,
                                                                std::set<RDG_NODE_EDGE_PAIR>& output_pairs,
                                                                std::set<CDB_ATOM_OTERM*>& clock_sources) const
{
    if (l_ev()) RTM_DBG::msg("    Finding all rdg nodes in cell");
    L_CELL_SEGMENTS cell;
    // No timing cell leaves the sets empty and reports success; tie_atom_together then stops
    // because there are fewer than two pairs.
    if (!l_cell_segments(m_tdb_netlist, atom, cell)) return true;
    const bool retimable = rtm_atom_is_retimable(atom);
    const bool v = l_v();
    // Shared by the three loops, so their order matters: an edge reached from both an input pin
    // and a buried node is recorded with the input, and the later one is dropped unless its node
    // has variable latency.
    std::set<unsigned int> seen;
    bool all_found = true;
    for (const TDB_NODE* node : cell.m_inputs) {
        const CDB_ATOM_ITERM* t = node->get_iterm();
        if (CUT_ATOM_UTIL::is_iterm_clock(t)) {
            // Drivers are collected, not pins, so two clock pins fed by the same flattened source
            // count as one clock in the caller's dual-clock test.
            clock_sources.insert(t->get_source(CDB_TRAVERSE::FLATTEN));
            continue;
        }
        // A reset pin is left out altogether: it adds no pair, and its lack of a node does not
        // count as a failure.
        if (rtm_is_reset_iterm(t)) continue;
        // The add call has to stay first in this condition because it fills the set. Behind one of
        // the other tests it would be skipped by short-circuit evaluation. The same holds in the
        // two loops below.
        if (!add_rdg_node_from_tdb_node_to_set(node, TDB_IPIN_TYPE, input_pairs, seen) && retimable &&
            rtm_is_iterm_truly_connected(t) && !expected_case_no_rdg_node(node, t, t->get_my_node())) {
            all_found = false;
            if (v) RTM_DBG::msg("        *** no rdg node, but iterm %s is connected", l_tdb_name(node).c_str());
        }
    }
    for (const TDB_NODE* node : cell.m_buried) {
        if (l_is_buried_lab_drix_node(node, m_drix_slot_mgr.rnl_netlist(), m_drix_slot_mgr.drix_util())) continue;
        if (!add_rdg_node_from_tdb_node_to_set(node, TDB_BURIED_TYPE, buried_pairs, seen) && retimable &&
            is_buried_truly_connected(node)) {
            all_found = false;
            if (v) RTM_DBG::msg("        *** no rdg node, but buried %s is connected", l_tdb_name(node).c_str());
        }
    }
    for (const TDB_NODE* node : cell.m_outputs) {
        // An output whose carry chain ends unused has no node for a good reason, so it is not held
        // against the atom.
        if (!add_rdg_node_from_tdb_node_to_set(node, TDB_OPIN_TYPE, output_pairs, seen) && retimable &&
            rtm_is_oterm_truly_connected(node->get_oterm()) && !is_dangling_carry_chain(node)) {
            all_found = false;
            if (v) RTM_DBG::msg("        *** no rdg node, but oterm %s is connected", l_tdb_name(node).c_str());
        }
    }
    return all_found;
}

// Works out an edge for each end and then ties the two nodes. The edge comes from the pin's timing
// node when that gives one, otherwise from the dual-graph node's own edge list.
void RTM_TDB_ATOM_MISMATCH::tie_iterm_oterm_together(const TDB_NODE* input_node, unsigned int input_rdg_node,
                                                     const TDB_NODE* output_node, unsigned int output_rdg_node)
{
    unsigned int input_edge = l_none;
    if (input_node != nullptr) {
        std::set<RDG_NODE_EDGE_PAIR> pairs;
        std::set<unsigned int> seen;
        add_rdg_node_from_tdb_node_to_set(input_node, TDB_IPIN_TYPE, pairs, seen);
        if (!pairs.empty()) {
            // An id passed in by the caller is kept and only the edge is taken from the lookup. On
            // the output side below, a successful lookup replaces the caller's id as well.
            if (input_rdg_node == l_none) input_rdg_node = pairs.begin()->m_rdg_node_id;
            input_edge = pairs.begin()->m_rdg_edge_id;
        }
    }
    if (input_edge == l_none) input_edge = get_representative_rdg_edge_for_rdg_node(input_rdg_node, true);
    unsigned int output_edge = l_none;
    if (output_node != nullptr) {
        std::set<RDG_NODE_EDGE_PAIR> pairs;
        std::set<unsigned int> seen;
        // The output pin is looked up with the input pin type. For a keeper both pin types choose
        // the same end of the edge; for other nodes this type makes the edge search run forwards
        // and favour outgoing edges.
        add_rdg_node_from_tdb_node_to_set(output_node, TDB_IPIN_TYPE, pairs, seen);
        if (!pairs.empty()) {
            output_rdg_node = pairs.begin()->m_rdg_node_id;
            output_edge = pairs.begin()->m_rdg_edge_id;
        }
    }
    if (output_edge == l_none) output_edge = get_representative_rdg_edge_for_rdg_node(output_rdg_node, true);
    // The report-only test sits here because check_iterm calls this method without testing it
    // first.
    if (!l_report_only()) tie(input_rdg_node, output_rdg_node, input_edge, output_edge);
}

// Keeps the parts of one atom together in three stages: an atom with several clocks gets its
// registers marked as don't-touch, an atom with unmapped nodes may be frozen as a whole, and
// otherwise the nodes found are tied segment to segment. The first stage does not return, so a
// dual-clock atom still passes through the other two.
void RTM_TDB_ATOM_MISMATCH::tie_atom_together(const CDB_ATOM_NODE* atom)
{
    const bool v = l_v();
    const bool ev = l_ev();
    const bool report_only = l_report_only();
    if (v) RTM_DBG::msg("  Tying atom together");
    // The index order is relied on below, where each non-empty set is tied to the next one in
    // signal direction.
    std::set<RDG_NODE_EDGE_PAIR> sets[3];  // input pins, buried nodes, output pins
    std::set<CDB_ATOM_OTERM*> clocks;
    const bool all_found = get_all_rdg_node_and_clocks_in_cell(atom, sets[0], sets[1], sets[2], clocks);
    const bool retimable = rtm_atom_is_retimable(atom);

    if (retimable && clocks.size() >= 2) {
        if (v) RTM_DBG::msg("      atom %s has multiple clocks; marking as DT", l_path(atom).c_str());
        const int reason = (atom->is_ram() || atom->is_lutram()) ? l_reason_dual_clock_ram : l_reason_dual_clock;
        bool marked = false;
        bool skipped_own = false;
        for (int s : {1, 0, 2}) {
            for (const RDG_NODE_EDGE_PAIR& p : sets[s]) {
                const unsigned int edge_id = p.m_rdg_edge_id;
                const RDG_EDGE& edge = m_dual_graph.get_edge(edge_id);
                const int slot_id = edge.get_drix_slot_id();
                // With the skip option on, only slots whose keeper is buried are marked; with it
                // off, every edge found in the atom is.
                if (l_slot_keeper_type(m_drix_slot_mgr, slot_id) == RTM_NODE_TYPE_BURIED ||
                    !CFG::RTM_TDB_ATOM_EDGE_MISMATCH_DUAL_CLOCK_SKIP_NON_BURIED.m_value) {
                    if (ev) RTM_DBG::msg("        Marking %s as dual-clock DT", keeper_name_of_edge(edge_id).c_str());
                    // Report-only leaves out the changes but still sets the flag below, so the
                    // assertion after the loops does not fire merely because nothing was written.
                    if (!report_only) {
                        RTM_DONT_TOUCH dt(reason, slot_id);
                        // The register is entered in both places, the don't-touch manager and the
                        // constraint graph, for the same slot.
                        m_dont_touch_mgr.add_dont_touch_thread_safe(dt);
                        m_constraint_graph.make_reg_unmovable(slot_id);
                    }
                    marked = true;
                } else {
                    const RNL_NODE_P keeper = edge.get_keeper_node(m_drix_slot_mgr);
                    // Remembers that a passed-over register belongs to this very atom. Registers
                    // of neighbouring atoms are expected among the pairs and prove nothing.
                    if (keeper && m_drix_slot_mgr.rnl_netlist()->get_atom_from_node(keeper) == atom) skipped_own = true;
                }
            }
        }
        // Fails only if nothing was marked although one of the atom's own registers was passed
        // over. An atom that led only to foreign registers goes by without complaint.
        if (!marked && skipped_own)
            RTM_DEV_ASSERT(false, "Failed to find DT edge for dual-clock %s", l_path(atom).c_str());
    }

    // Merging drops pairs that occur in more than one segment, so the count further down is of
    // distinct pairs.
    std::set<RDG_NODE_EDGE_PAIR> merged;
    for (const auto& s : sets) merged.insert(s.begin(), s.end());

    if (!all_found) {
        bool any_vlat = false;
        for (const RDG_NODE_EDGE_PAIR& p : merged)
            any_vlat = any_vlat || m_dual_graph.get_node(p.m_rdg_node_id).is_variable_latency();
        // One variable-latency node among the pairs is enough to accept the gap, and the nodes
        // that were found are then tied as usual.
        if (retimable && any_vlat) {
            // If neither branch applies, because the option is off, control also falls through to
            // the tying below with whatever was found.
            if (ev) RTM_DBG::msg("      Failed to find RDG nodes for all tdb nodes, but vlat, so ok");
        } else if (retimable && l_tie_failure_dt()) {
            if (ev) RTM_DBG::msg("      Failed to find RDG nodes for all tdb nodes; marking as DT");
            for (const RDG_NODE_EDGE_PAIR& p : merged) {
                if (ev) {
                    RTM_DBG::msg("        Marking %s (rdg_node_id %d) as constant DT",
                                 keeper_name_of_edge(p.m_rdg_edge_id).c_str(), static_cast<int>(p.m_rdg_node_id));
                }
                // Freezing replaces tying here: since part of the atom could not be mapped, ties
                // would leave that part unconstrained, so the known nodes are held still and the
                // method returns.
                if (!report_only) freeze(p.m_rdg_node_id);
            }
            return;
        }
    }
    if (merged.size() < 2) {
        if (ev) RTM_DBG::msg("      %lu node(s); no tying-together needed", static_cast<unsigned long>(merged.size()));
        return;
    }
    if (ev) RTM_DBG::msg("      Tying all rdg nodes in atom together:");
    bool any_tied = false;
    // Ties every pair of one set to every pair of the next non-empty set. With 2 inputs, 1 buried
    // node and 3 outputs that makes 2 + 3 = 5 ties; without the buried node the inputs meet the
    // outputs directly in 2 * 3 = 6.
    for (int x = 0; x < 3; ++x) {
        if (sets[x].empty()) continue;
        int y = x + 1;
        while (y < 3 && sets[y].empty()) ++y;
        if (y < 3) {
            if (ev)
                RTM_DBG::msg("        Tying set %lu to set %lu", static_cast<unsigned long>(x),
                             static_cast<unsigned long>(y));
            for (const RDG_NODE_EDGE_PAIR& a : sets[x]) {
                for (const RDG_NODE_EDGE_PAIR& b : sets[y]) {
                    (void)m_dual_graph.get_edge(a.m_rdg_edge_id);
                    (void)m_dual_graph.get_edge(b.m_rdg_edge_id);
                    if (ev)
                        RTM_DBG::msg("          Tying %d/%s and %d/%s", static_cast<int>(a.m_rdg_node_id),
                                     keeper_name_of_edge(a.m_rdg_edge_id).c_str(), static_cast<int>(b.m_rdg_node_id),
                                     keeper_name_of_edge(b.m_rdg_edge_id).c_str());
                    if (!report_only) tie(a.m_rdg_node_id, b.m_rdg_node_id, a.m_rdg_edge_id, b.m_rdg_edge_id);
                }
            }
            any_tied = true;
        } else if (!any_tied) {
            int num_non_empty_sets = 0;
            for (const auto& s : sets) num_non_empty_sets += s.empty() ? 0 : 1;
            RTM_ASSERT(num_non_empty_sets == 1);
            const RDG_NODE_EDGE_PAIR* q = nullptr;
            // A lone set is tied as a chain of neighbours: three pairs give two ties, first to
            // second and second to third, which links all of them.
            for (const RDG_NODE_EDGE_PAIR& p : sets[x]) {
                if (q != nullptr) {
                    if (ev)
                        RTM_DBG::msg("        Tying %d/%d and %d/%d", static_cast<int>(q->m_rdg_node_id),
                                     static_cast<int>(q->m_rdg_edge_id), static_cast<int>(p.m_rdg_node_id),
                                     static_cast<int>(p.m_rdg_edge_id));
                    if (!report_only) tie(q->m_rdg_node_id, p.m_rdg_node_id, q->m_rdg_edge_id, p.m_rdg_edge_id);
                }
                q = &p;
            }
        }
    }
}

// Ties an input pin without fan-out to the nearest node upstream. The caller has already ruled out
// report-only mode and made sure that both ids exist, since the calls below test neither.
void RTM_TDB_ATOM_MISMATCH::nearest_source_repair(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm,
                                                  const TDB_NODE* input_node, unsigned int input_rdg,
                                                  const CDB_ATOM_OTERM* oterm, const TDB_NODE* output_node,
                                                  unsigned int output_rdg, unsigned int source_rdg)
{
    const bool v = l_v();
    // The nearest source is the driver's own node, so the pins can be tied with edges taken from
    // their timing nodes. Otherwise the source lies between the two atoms, and representative
    // edges have to do.
    if (source_rdg == output_rdg) {
        if (v)
            RTM_DBG::msg("Tying iterm %s [%s] and source oterm %s) [%s] together", l_path(atom).c_str(),
                         l_iport_name(iterm).c_str(), l_path(l_atom_of(oterm)).c_str(), l_oport_name(oterm).c_str());
        tie_iterm_oterm_together(input_node, input_rdg, output_node, source_rdg);
        return;
    }
    // The source contributes an incoming edge if it has one, the input an outgoing one, so the two
    // edges lie on the outer sides of the nodes being tied.
    const unsigned int edge_s = get_representative_rdg_edge_for_rdg_node(source_rdg, false);
    const unsigned int edge_t = get_representative_rdg_edge_for_rdg_node(input_rdg, true);
    if (v)
        RTM_DBG::msg("Tying iterm %s [%s] rdg nod %d and nearest source rdg node %d together", l_path(atom).c_str(),
                     l_iport_name(iterm).c_str(), static_cast<int>(input_rdg), static_cast<int>(source_rdg));
    // With this option on, the two nodes are held still instead of tied. The case handled above is
    // tied regardless of the option.
    if (l_dt_not_tie()) {
        freeze(input_rdg);
        freeze(source_rdg);
    } else {
        tie(input_rdg, source_rdg, edge_t, edge_s);
    }
}

// Used when the driving atom has no dual-graph node: looks further back through its fan-in for a
// node and ties the input to that. The caller has already excluded report-only mode.
void RTM_TDB_ATOM_MISMATCH::fanin_cone_repair(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm,
                                              const CDB_ATOM_OTERM* oterm, unsigned int input_rdg)
{
    const bool v = l_v();
    std::set<unsigned int> cone;
    // The search begins with the driver's atom, outputs first, because those lie closest to the
    // connection being repaired.
    find_rdg_nodes_for_fanin_cone(l_atom_of(oterm), false, cone);
    if (cone.empty()) {
        if (v)
            RTM_DBG::msg("Marking iterm %s [%s] as constant DT (cone set is empty)", l_path(atom).c_str(),
                         l_iport_name(iterm).c_str());
        // There is nothing to tie to, so the input's node is held still on its own.
        freeze(input_rdg);
        return;
    }
    if (v) RTM_DBG::msg("Tying iterm %s [%s] to fanin cone", l_path(atom).c_str(), l_iport_name(iterm).c_str());
    // No timing node is given, so the edge is chosen from the dual graph's edge lists alone. The
    // node must have at least one edge, or the lookup asserts.
    const unsigned int edge_t = find_rdg_edge_for_rdg_node(nullptr, input_rdg, TDB_IPIN_TYPE);
    for (unsigned int c : cone) {
        const unsigned int edge_c = find_rdg_edge_for_rdg_node(nullptr, c, TDB_OPIN_TYPE);
        if (l_dt_not_tie()) {
            freeze(c);
            freeze(input_rdg);
        } else {
            // Each edge is paired with its own node; the cone's node comes first here, while
            // nearest_source_repair passes the input first.
            tie(c, input_rdg, edge_c, edge_t);
        }
    }
}

// ---------------------------------------------------------------------------
// The check
// ---------------------------------------------------------------------------

void RTM_TDB_ATOM_MISMATCH::check_clock_polarity(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm,
                                                 const TDB_NODE* node) const
{
    // Applies only to clock pins of flip-flops that have a timing fan-in; without one there is no
    // clock path whose polarity could be compared.
    if (!l_clock_invert_check_on() || !CUT_ATOM_UTIL::is_iterm_clock(iterm) || node == nullptr ||
        !rtm_atom_is_lab_or_drix_ff(atom) || node->fanin_edges_empty())
        return;
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        if (edge == nullptr) continue;
        const TDB_NODE* reg = edge->get_dst_node(&m_tdb_netlist);
        if (reg == nullptr || !reg->is_reg()) continue;
        // A register node with neither synchronous fan-in nor fan-out takes part in no data path,
        // so its polarity is not checked.
        if (l_synch_edges_empty(reg) && reg->fanout_edges_empty()) continue;
        const int u = RTM_NEAREST_CLOCK_MAP::get_unateness_to_logical_clock_source(edge, &m_tdb_netlist,
                                                                                   m_drix_slot_mgr.drix_util(), false);
        // A result of 2 is left out of the comparison. Of the remaining results only 1 counts as
        // inverted.
        if (u == 2) continue;
        const bool path_inverted = u == 1;
        // Path and pin must agree: a result of 1 with an inverted pin passes, and so does 0 with a
        // plain one, while 0 with an inverted pin goes on to the assertion below.
        if (path_inverted == iterm->is_inverted()) continue;
        const std::string name = l_tdb_name(reg);
        static const std::string s_nff("__nff");
        // Registers whose names end in this suffix are exempt. The length is tested first because
        // the sizes are unsigned: a shorter name would make the subtraction wrap and the start
        // position invalid.
        if (name.size() >= s_nff.size() && name.compare(name.size() - s_nff.size(), s_nff.size(), s_nff) == 0) continue;
        RTM_DEV_ASSERT(false, "ERROR: clock path to edge %s is %s while iterm is %s",
                       edge_string_name(edge, &m_tdb_netlist).c_str(), path_inverted ? "INVERTED" : "NOT INVERTED",
                       iterm->is_inverted() ? "INVERTED" : "NOT INVERTED");
    }
}

// Checks one connection from its receiving end. Cheap reasons to stop come first, then the path
// search; what remains is a mismatch, and the ids known for the two ends decide the repair: none
// for neither, cone or freeze for one, tie or freeze for both.
void RTM_TDB_ATOM_MISMATCH::check_iterm(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm)
{
    const bool ev = l_ev();
    const bool v = l_v();
    const bool report_only = l_report_only();
    const TDB_NODE* input_node = m_tdb_netlist.get_tdb_node_from_iterm(iterm);
    const CDB_ATOM_OTERM* oterm = iterm->get_source(CDB_TRAVERSE::FLATTEN);
    const CDB_ATOM_NODE* driver = l_atom_of(oterm);
    const TDB_NODE* output_node = oterm == nullptr ? nullptr : m_tdb_netlist.get_tdb_node_from_oterm(oterm);
    if (ev)
        RTM_DBG::msg("    ITERM: %s (tdb %s); OTERM: %s [%s] (tdb %s)", l_iport_name(iterm).c_str(),
                     l_tdb_name(input_node).c_str(), driver == nullptr ? "<none" : driver->get_string_hpath().c_str(),
                     l_oport_name(oterm).c_str(), l_tdb_name(output_node).c_str());

    // Has to come before the skip test, which returns for every clock pin.
    check_clock_polarity(atom, iterm, input_node);

    if (skip_iterm(input_node, iterm, atom)) {
        if (ev) RTM_DBG::msg("        Skipping uninteresting iterm");
        return;
    }
    // The input takes the source end of a keeper's edge and the output, further down, the
    // destination end. With the driver on an edge from 2 to 3 and the receiver on one from 3 to 5,
    // both lookups give node 3, where the two registers meet.
    unsigned int input_rdg = input_node != nullptr ? get_rdg_node_from_tdb_node(input_node, true) : l_none;
    if (!rtm_is_iterm_truly_connected(iterm) || (oterm != nullptr && is_idle_driver_cell(driver))) {
        if (ev) RTM_DBG::msg("      iterm is not truly connected, so skipping checks");
        return;
    }
    if (oterm == nullptr) {
        if (ev) RTM_DBG::msg("      no oterm, so skipping checks");
        return;
    }
    // Both parts are needed for a healthy pin: a path back to the driver and a fan-out into the
    // atom. A pin with a path but no fan-out goes on to the report below. The null tests come
    // first because the path search asserts on absent nodes.
    if (input_node != nullptr && output_node != nullptr && find_tdb_path_from_iterm_to_oterm(input_node, output_node) &&
        !input_node->fanout_edges_empty()) {
        if (ev) RTM_DBG::msg("      iterm is connected in tdb netlist, so skipping further checks");
        return;
    }
    if (input_node != nullptr && expected_case_no_path_from_oterm(input_node, iterm, atom)) {
        if (ev) RTM_DBG::msg("      expected no path back to oterm, so skipping checks");
        return;
    }
    if (ev) RTM_DBG::msg("      *** tdb/atom mismatch");
    if (input_node == nullptr || input_rdg == l_none) {
        if (ev)
            RTM_DBG::msg("        *** %s iterm tdb node; %s iterm rdg node; looking for substitute",
                         input_node != nullptr ? "YES" : "NO", input_rdg != l_none ? "YES" : "NO");
        // The pin has no node of its own, so one from the same atom takes its place, searched from
        // the inputs. It may still be none, and the cases below deal with that.
        input_rdg = find_one_rdg_node_in_cell(atom, true);
        if (ev) RTM_DBG::msg("          *** found %d", static_cast<int>(input_rdg));
    }
    unsigned int output_rdg = output_node != nullptr ? get_rdg_node_from_tdb_node(output_node, false) : l_none;
    if (output_rdg == l_none) {
        if (ev)
            RTM_DBG::msg("        *** %s oterm tdb node; %s oterm rdg node; looking for substitute",
                         output_node != nullptr ? "YES" : "NO", "NO");
        // The driver is also searched from its inputs first, unlike the cone search in
        // fanin_cone_repair, which begins with outputs.
        output_rdg = find_one_rdg_node_in_cell(driver, true);
        if (ev) RTM_DBG::msg("          *** found %d", static_cast<int>(output_rdg));
    }

    // The texts are built only once a mismatch is certain, so the many pins that match do not pay
    // for them.
    const std::string a_path = l_path(atom);
    const std::string b_path = l_path(driver);
    const std::string t_name = l_iport_name(iterm);
    const std::string d_name = l_oport_name(oterm);

    if (input_node != nullptr && input_node->fanout_edges_empty() &&
        !expected_case_no_fanout(input_node, iterm, atom)) {
        const std::string message =
            rtm_format("iterm %s [%s] rdg node %d has no fanout; path from oterm %s [%s] suspect", a_path.c_str(),
                       t_name.c_str(), static_cast<int>(input_rdg), b_path.c_str(), d_name.c_str());
        // Reporting does not end the handling. Unless the tie below is made, the pin continues to
        // the general cases and may be reported there a second time.
        l_error_report(s_site_no_fanout, __LINE__, message, "Warning: " + message);
        if (!report_only) {
            unsigned int source_rdg = find_input_re_rdg_node_from_tdb_node(input_node);
            // No node was found on the way back from the pin, so the driver's node stands in. That
            // makes the two ids equal and sends nearest_source_repair into its pin-to-pin case.
            if (source_rdg == l_none) source_rdg = output_rdg;
            if (CFG::RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS_TIE_WHEN_MISSING.m_value && input_rdg != l_none &&
                source_rdg != l_none) {
                nearest_source_repair(atom, iterm, input_node, input_rdg, oterm, output_node, output_rdg, source_rdg);
                return;
            }
        }
    }

    // Without a node on either side there is nothing to tie or freeze, so the connection is only
    // mentioned. After this test at least one id is valid, and the next two cases rely on that.
    if (input_rdg == l_none && output_rdg == l_none) {
        l_limited_warning(s_site_both_missing, __LINE__,
                          rtm_format("Warning: iterm %s [%s] and oterm %s [%s] have no rdg node; ignoring",
                                     a_path.c_str(), t_name.c_str(), b_path.c_str(), d_name.c_str()));
        return;
    }
    if (output_rdg == l_none) {
        const bool expected = expected_case_have_iterm_no_oterm_rdg_node(iterm, oterm);
        l_graded_report(s_site_no_oterm_rdg, __LINE__,
                        rtm_format("iterm %s [%s] rdg node %d has no matching oterm %s [%s] rdg node", a_path.c_str(),
                                   t_name.c_str(), static_cast<int>(input_rdg), b_path.c_str(), d_name.c_str()),
                        expected);
        // The repair is made for expected cases too; "expected" only softens the report. The
        // opposite case below leaves expected ones alone.
        if (!report_only) fanin_cone_repair(atom, iterm, oterm, input_rdg);
        return;
    }
    if (input_rdg == l_none) {
        const bool expected = expected_case_have_iterm_no_oterm_rdg_node(iterm, oterm);
        l_graded_report(s_site_no_iterm_rdg, __LINE__,
                        rtm_format("oterm %s [%s] rdg node %d has no matching iterm %s [%s] rdg node", b_path.c_str(),
                                   d_name.c_str(), static_cast<int>(output_rdg), a_path.c_str(), t_name.c_str()),
                        expected);
        if (!report_only && !expected) {
            if (v)
                RTM_DBG::msg("Marking oterm %s [%s] rdg node %d as constant DT", b_path.c_str(), d_name.c_str(),
                             static_cast<int>(output_rdg));
            freeze(output_rdg);
        }
        return;
    }
    // From here on both ids are valid. Tying lets the two ends still move as one, so it is
    // preferred wherever should_tie_together allows it, and no mismatch is reported.
    if (should_tie_together(iterm, oterm)) {
        if (v)
            RTM_DBG::msg("Tying iterm %s [%s] and oterm %s [%s] together", a_path.c_str(), t_name.c_str(),
                         b_path.c_str(), d_name.c_str());
        tie_iterm_oterm_together(input_node, input_rdg, output_node, output_rdg);
        return;
    }
    const std::string message = rtm_format("No path from iterm %s [%s] back to oterm %s [%s] or no fanout",
                                           a_path.c_str(), t_name.c_str(), b_path.c_str(), d_name.c_str());
    l_error_report(s_site_no_path, __LINE__, message, "WARNING: " + message);
    if (!report_only) {
        if (v)
            RTM_DBG::msg("Marking iterm %s [%s] and oterm %s [%s] as constant DT", a_path.c_str(), t_name.c_str(),
                         b_path.c_str(), d_name.c_str());
        // The last resort: the ends may not be tied and no path is known, so both are held still,
        // each on its own.
        freeze(input_rdg);
        freeze(output_rdg);
    }
}

// Handles the connections into the atom first and its internal connectivity afterwards. It runs on
// several threads at once, one atom per call and in no fixed order, so it must not depend on what
// was done for another atom.
void RTM_TDB_ATOM_MISMATCH::check_atom(const CDB_ATOM_NODE* atom)
{
    if (l_ev())
        RTM_DBG::msg("  ATOM: %s [%s]", atom->get_string_hpath().c_str(), rtm_get_atom_type_string(atom).c_str());
    for (const auto& iterm : atom->iterms())
        if (iterm != nullptr) check_iterm(atom, iterm.get());

    // Flip-flops and LUT cells are normally left untied, since tying would keep registers from
    // moving across them. They go on to the tie only if all three tests fail: not arithmetic, no
    // true fan-out and a gap inside the cell. The pairwise path search stands last because it
    // costs the most.
    if (rtm_atom_is_lab_or_drix_ff(atom) || atom->is_lutcell_comb()) {
        if (CUT_LUTCELL_UTIL::atom_is_arithmetic_mode_lutcell(atom) || rtm_does_atom_have_true_fanout(atom) ||
            check_internal_iterm_connectivity(atom)) {
            if (l_ev()) RTM_DBG::msg("    is FF/LUTCELL; not tying nodes together");
            return;
        }
        const std::string message = rtm_format("Missing internal connectivity of atom %s", l_path(atom).c_str());
        l_error_report(s_site_internal, __LINE__, message, "WARNING: " + message);
    }
    // An atom that is not retimable is not tied internally; its connections have already been
    // dealt with pin by pin.
    if (rtm_atom_is_retimable(atom)) tie_atom_together(atom);
}

// Runs the whole pass: prepares the claim and the batch, checks the atoms, then closes the batch.
// The option changes only this preparation and closing; the loop itself is the same in both modes.
void RTM_TDB_ATOM_MISMATCH::find_and_fix_mismatches()
{
    GEN_SCOPED_PROFILE_BIN bin("find_and_fix_mismatches", "RTM");
    if (l_v()) RTM_DBG::msg("handle_tdb_atom_connectivity_mismatches:");
    (void)l_dt_not_tie();
    const bool parallel = l_parallel_on();
    PUT_SCOPED_PARALLEL_CLAIM claim(1, 0, true);
    // Leaves no batch open and no multi-threaded flag set when a worker's
    // internal error unwinds the loop.
    RTM_PARALLEL_PASS_GUARD guard(&m_constraint_graph);
    if (!parallel) {
        claim.start();
    } else {
        // The batch is opened before the multi-threaded flag is set, and the end of the method
        // undoes the two in reverse order.
        guard.start_batch();
        guard.start_multi_threaded();
    }
    // The host iterator only steps forward, whereas the loop needs to reach atoms by index to
    // split the range, so the pointers are collected first and null entries dropped.
    std::vector<const CDB_ATOM_NODE*> atoms;
    for (CDB_ATOM_ITERATOR<true> it(&m_atom_netlist); !it.at_end(); ++it)
        if (*it != nullptr) atoms.push_back(*it);
    if (!atoms.empty()) {
        // If a worker throws, TBB cancels the remaining work of this context and rethrows in the
        // calling thread, where the guard then cleans up.
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, atoms.size(), 1),
            [&](const tbb::blocked_range<size_t>& range) {
                for (size_t i = range.begin(); i != range.end(); ++i) check_atom(atoms[i]);
            },
            tbb::auto_partitioner(), context);
    }
    // The loop has returned, so no worker is adding constraints any more. Multi-threaded mode ends
    // first, then the batch is ended; the number of added constraints is handed back but not used.
    if (parallel) {
        guard.end_multi_threaded();
        unsigned int num_added = 0;
        m_constraint_graph.end_batch_constraint_update_for_non_timing(num_added);
    }
    claim.release();
}
