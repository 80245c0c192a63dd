// Worst setup and hold path search of the retimer's timing analysis: the
// walks from an endpoint to the register slot at the other end of its worst
// path, the self-timing step, the hold-victim choice, the clock and
// clock-to-data delays and the edge budget of the all-paths heuristic.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_debug.h"

// Follows a chain of worst edges from a first edge until it meets a timing node, always within one
// (super clock transfer, requirement) bucket. The two setup walks add up delays and leave a
// history entry for each node passed, one on the host netlist and one on the retiming netlist,
// where a routed connection is resolved into its routing elements. The hold walk keeps no delays;
// it notes the registers it passes over, and a separate step weighs setup slacks to decide whether
// one of two end slots is given up as the victim. The rest turns a skipped worst edge into a
// self-timing constraint, reads clock and clock-to-data delays, and trims edge lists by depth and
// atom kind.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Marks an absent delay, one above the smallest int. It must not enter a path sum as a number, so
// the walks pass each delay through l_known first; get_clock_delay returns it for a node that is
// no register.
constexpr int l_no_delay = static_cast<int>(0x80000001u);
// Edge flag bits a routing-element walk must not cross (bit 29: the
// strongly-connected-component flag).
constexpr unsigned int l_no_re_walk_flags = 0x1u | 0x20000000u;
// Host edge flag bit 1: with RTM_NETLIST_EXPAND_TDB_RES off, an edge without
// a retiming edge that is walked as a plain edge.
constexpr unsigned int l_plain_walk_flag = 0x2u;
// Lines "Couldn't get rtm re edges ..." written per process while the
// message limit is enforced.
RTM_DBG_CAP s_re_edges_cap(100);

// Does not return, so code after a failed check can rely on the pointer or state it tested. The
// line is passed in so that the report names the check, not this helper.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Direction 0 follows the signal flow; any other value counts as backward, here and in the
// end-selection helpers below.
const char* l_direction_text(int direction) { return direction == 0 ? "forward" : "backward"; }

std::string l_name(const TDB_NODE* node)
{
    // Null is accepted because messages are also built for ends that may be missing.
    if (node == nullptr) return "<null>";
    std::string out;
    node->get_string_name(out);
    return out;
}
std::string l_name(const RTM_NODE* node, const RTM_NETLIST* netlist)
{
    return node == nullptr ? std::string("<null>") : node->get_string_name(netlist);
}
std::string l_edge_text(const TDB_EDGE* edge)
{
    if (edge == nullptr) return "<null>";
    return std::to_string(edge->get_id()) + ": " + l_name(edge->get_src_node()) + " => " + l_name(edge->get_dst_node());
}

// The far end of a timing edge in the search direction.
const TDB_NODE* l_far_end(const TDB_EDGE* edge, int direction)
{
    return direction == 0 ? edge->get_dst_node() : edge->get_src_node();
}
// The end the walk comes from, the counterpart of l_far_end for the same edge and direction.
const TDB_NODE* l_near_end(const TDB_EDGE* edge, int direction)
{
    return direction == 0 ? edge->get_src_node() : edge->get_dst_node();
}
const RTM_NODE* l_far_end(const RTM_EDGE* edge, int direction, const RTM_NETLIST* netlist)
{
    return direction == 0 ? edge->get_dst_node(netlist) : edge->get_src_node(netlist);
}

// The corner path delays are read at: the setup corner, or without a corner
// manager the current corner of the edge's netlist.
const TDB_CORNER* l_setup_corner(const RTM_CORNER_MGR* corners, const TDB_EDGE* edge)
{
    if (corners != nullptr) return corners->get_setup_corner();
    // A null edge gives a null corner. The setup walks do not read a delay in that case, since
    // their loops do not run without a first edge.
    const TDB_NODE* end = edge != nullptr ? edge->get_src_node() : nullptr;
    return end != nullptr ? end->get_netlist()->get_current_internal_corner() : nullptr;
}

// A missing delay counts as 0 so that the path sum stays a delay.
int l_known(int delay) { return delay == l_no_delay ? 0 : delay; }

// A node backed by a host timing node (flag 0x4 with a timing-node pointer).
const TDB_NODE* l_backing_node(const RTM_NODE* node)
{
    return node != nullptr && node->is_tdb_backed() ? node->get_tdb_node() : nullptr;
}

// Pushes the synchronous fanins of `node` at `depth`: the type-1 run of a
// register or latch, every fanin of another node, in list order.
void l_push_synch_fanins(const RTM_NODE* node, int depth, const RTM_NETLIST* netlist,
                         std::vector<std::pair<const RTM_EDGE*, int>>& stack)
{
    // The stack is popped from the back, so the last fanin pushed is explored first.
    for (auto range = node->synch_edges(netlist); range.first != range.second; ++range.first)
        stack.emplace_back(*range.first, depth);
}

// A relationship floored at 1, for exact 64-bit ratio comparisons.
int64_t l_floored(int relationship) { return relationship < 1 ? 1 : relationship; }

}  // namespace

// ---------------------------------------------------------------------------
// Worst setup path
// ---------------------------------------------------------------------------

const TDB_EDGE* RTM_TIMING_ANALYSIS::get_worst_setup_path_with_tdb_netlist(const TDB_NODE* node, int direction, int sct,
                                                                           int requirement, const TDB_EDGE* first_edge,
                                                                           TDB_HISTORY& history, int num_reg,
                                                                           ATOM_LIST& atoms) const
{
    (void)node;
    // The walk returns the edge that enters the timing node, not the node itself. Null means that
    // there was no first edge or that the worst edges ran out inside the bucket before a timing
    // node was met; entries already added to the history and the atom list stay there.
    const TDB_CORNER* corner = l_setup_corner(corner_mgr(), first_edge);
    int delay = 0;
    const TDB_EDGE* edge = first_edge;
    while (edge != nullptr) {
        // The maximum delay over both transitions is taken, as suits a setup path. With delays
        // 120, missing and 80 the sum runs 120, 120, 200.
        delay += l_known(edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, corner));
        const TDB_NODE* other_node = l_far_end(edge, direction);
        if (other_node == nullptr) l_internal_error("other_node", __LINE__);
        // Runs before the timing-node test, so the endpoint is offered to the atom list too, and
        // before the history entry, so the entry's atom count includes whatever this node added.
        add_skyhopable_atom_from_node<const TDB_NODE*, TDB_NETLIST>(other_node, other_node->get_netlist(), atoms);
        // The endpoint gets no history entry. For edge delays 100, 40 and 60 the history holds 100
        // and 140, and the last 60 is not recorded.
        if (rtm_is_timing_node(other_node)) return edge;
        history.push_back(TDB_HISTORY_INFO{other_node, delay, num_reg, static_cast<unsigned int>(atoms.size())});
        // Asks for the worst unskipped setup edge with the same transfer and requirement, which
        // keeps the whole walk in the bucket it started in.
        edge = get_worst_edge(other_node, direction, false, static_cast<unsigned int>(sct), requirement, true).first;
    }
    return nullptr;
}

// Follows worst edges until it stands on a node that the retiming netlist also has. The start node
// is tested first, so it is returned unchanged when it already has a counterpart. Null comes back
// for a null start or when the bucket has no further unskipped edge.
const TDB_NODE* RTM_TIMING_ANALYSIS::get_next_non_re_worst_endpoint(const TDB_NODE* node, int direction, int sct,
                                                                    int requirement, bool setup,
                                                                    const RTM_NETLIST* rtm_netlist) const
{
    const bool verbose = rtm_ta_extra_verbose_channel();
    if (verbose) RTM_DBG::msg("    searching for next tdb node:");
    const TDB_NODE* current = node;
    while (current != nullptr) {
        if (verbose) RTM_DBG::msg("        %s", l_name(current).c_str());
        if (rtm_netlist->rtm_node_from_tdb_node(current) != nullptr) {
            if (verbose) RTM_DBG::msg("    found non-re other_node %s", l_name(current).c_str());
            return current;
        }
        // The setup flag selects the kind of slack that ranks the edges, so it has to match the
        // walk that asks.
        const TDB_EDGE* edge =
            get_worst_edge(current, direction, false, static_cast<unsigned int>(sct), requirement, setup).first;
        if (edge == nullptr) return nullptr;
        current = l_far_end(edge, direction);
    }
    return nullptr;
}

// A depth-first search over synchronous fanins with an explicit stack of (edge, depth) pairs. The
// result runs in the caller's search direction, so its first edge touches `current` and its last
// edge touches `other`. An empty result means that no chain could be given.
std::vector<const RTM_EDGE*> RTM_TIMING_ANALYSIS::get_rtm_re_edges(const RTM_NODE* current, const RTM_NODE* other,
                                                                   int direction, const RTM_NETLIST* rtm_netlist)
{
    // Always against the signal flow: from the downstream node back to the
    // upstream node.
    const RTM_NODE* downstream = direction == 0 ? other : current;
    const RTM_NODE* upstream = direction == 0 ? current : other;
    if (rtm_ta_extra_verbose_channel())
        RTM_DBG::msg("    Finding RTM REs edges between %s and %s (direction %s)",
                     l_name(downstream, rtm_netlist).c_str(), l_name(upstream, rtm_netlist).c_str(),
                     l_direction_text(direction));

    std::vector<std::pair<const RTM_EDGE*, int>> stack;
    if (downstream != nullptr) l_push_synch_fanins(downstream, 0, rtm_netlist, stack);
    std::vector<const RTM_EDGE*> path;
    // The last node entered, kept for the end test and for the error text.
    const RTM_NODE* reached = downstream;
    bool found = false;
    while (!found) {
        if (stack.empty()) {
            // The search is exhausted. Entering the upstream node ends the loop through `found`,
            // so equality here means that both ends were the same from the start and no edge was
            // followed; anything else is reported as an internal error.
            if (reached != upstream)
                MSG_INTERNAL_ERROR::report_varg(
                    "RTM", __FILE__, __LINE__, "hit %s instead of %s while traversing backward from %s",
                    l_name(reached, rtm_netlist).c_str(), l_name(upstream, rtm_netlist).c_str(),
                    l_name(downstream, rtm_netlist).c_str());
            break;
        }
        const std::pair<const RTM_EDGE*, int> top = stack.back();
        stack.pop_back();
        const RTM_EDGE* edge = top.first;
        const size_t depth = static_cast<size_t>(top.second);
        // A blocked edge closes just its own branch when routing elements are expanded. Without
        // expansion it gives up the whole search, and the empty result sends the caller to its
        // handling of unresolved connections.
        if (edge == nullptr || (edge->get_flags() & l_no_re_walk_flags) != 0) {
            if (CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) continue;
            return {};
        }
        // Going back to an earlier branch drops the edges below it. With path e0, e1, e2 and a
        // popped edge of depth 1, the path is cut to e0 and the new edge becomes its second
        // element.
        if (path.size() > depth) path.resize(depth);
        // Fanins are pushed one level deeper than the edge that led to them, so after the cut the
        // path length must equal the depth. A difference would mean that the path is no longer
        // connected.
        if (path.size() != depth) l_internal_error("rtm_edges.size() == depth", __LINE__);
        path.push_back(edge);
        reached = edge->get_src_node(rtm_netlist);
        // Nodes backed by a host timing node are not expanded. Apart from the two ends, a chain
        // therefore passes only through nodes without a host node, and a backed node other than
        // the upstream one is a dead end.
        if (reached == upstream) {
            found = true;
        } else if (reached != nullptr && l_backing_node(reached) == nullptr) {
            l_push_synch_fanins(reached, top.second + 1, rtm_netlist, stack);
        }
    }
    // Edges were gathered from downstream to upstream, which is already the order of a backward
    // search; a forward search needs the reverse.
    if (direction == 0) std::reverse(path.begin(), path.end());
    return path;
}

// The same walk as on the host netlist, but the history holds retiming nodes, including the
// routing elements inside a connection, and the result is a retiming edge. The host edges still
// choose the way; the retiming edges refine it. Null is returned when the walk cannot go on, and
// also when the final step into the timing node has no retiming edge, so null alone does not prove
// that no endpoint was met.
const RTM_EDGE* RTM_TIMING_ANALYSIS::get_worst_setup_path_with_rtm_netlist(const TDB_NODE* node, int direction, int sct,
                                                                           int requirement, const TDB_EDGE* first_edge,
                                                                           RTM_HISTORY& history, int num_reg,
                                                                           ATOM_LIST& atoms) const
{
    const RTM_NETLIST* rtm = rtm_netlist();
    RTM_ASSERT(rtm != nullptr);
    const RTM_CORNER_MGR* corners = corner_mgr();
    const TDB_CORNER* corner = l_setup_corner(corners, first_edge);
    // Retiming edges are read by corner index and host edges by corner object. With a corner
    // manager both mean its setup corner, so delays from the two netlists can be added into one
    // sum.
    const unsigned long corner_index = corners != nullptr ? corners->get_setup_corner_index() : 0;
    const bool verbose = rtm_ta_extra_verbose_channel();
    if (verbose)
        RTM_DBG::msg("RTM_NETLIST (setup): searching %s from %s", l_direction_text(direction), l_name(node).c_str());

    int delay = 0;
    const TDB_EDGE* edge = first_edge;
    // `edge` and `rtm_edge` describe the same step and must change together, because the test in
    // the loop decides from the pair how the step is handled.
    const RTM_EDGE* rtm_edge = edge != nullptr ? rtm->rtm_edge_from_tdb_edge(edge) : nullptr;
    while (edge != nullptr) {
        const TDB_NODE* other_node = l_far_end(edge, direction);
        if (other_node == nullptr) l_internal_error("other_tdb_node", __LINE__);
        if (verbose) RTM_DBG::msg("    other_node %s", l_name(other_node).c_str());

        const int edge_delay = l_known(edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, corner));
        const bool expand = CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value;
        // A step that needs no resolving: the host edge has a direct retiming edge, or expansion
        // is off and the edge is flagged as plain.
        if (rtm_edge != nullptr || (!expand && (edge->get_flags() & l_plain_walk_flag) != 0)) {
            delay += edge_delay;
        } else {
            // A routed connection: resolve it into its routing-element chain.
            if (expand) {
                // With expansion on, the far end may be a node that the retiming netlist lacks.
                // Moving on to the next known node gives the chain search a valid target, and the
                // rest of this round continues from that node.
                other_node = get_next_non_re_worst_endpoint(other_node, direction, sct, requirement, true, rtm);
                if (other_node == nullptr) return nullptr;
            }
            const RTM_NODE* other_rtm_node = rtm->rtm_node_from_tdb_node(other_node);
            if (other_rtm_node == nullptr) l_internal_error("other_rtm_node != nullptr", __LINE__);
            // Later rounds start from a node whose counterpart was checked at the end of the round
            // before. On the first round the near end of the caller's edge must have one.
            const TDB_NODE* near_node = l_near_end(edge, direction);
            const RTM_NODE* current_rtm_node = near_node != nullptr ? rtm->rtm_node_from_tdb_node(near_node) : nullptr;
            if (current_rtm_node == nullptr) l_internal_error("current_rtm_node != nullptr", __LINE__);
            const std::vector<const RTM_EDGE*> chain =
                get_rtm_re_edges(current_rtm_node, other_rtm_node, direction, rtm);
            if (!chain.empty()) {
                // Stops before the last edge, because that edge ends on `other_node`, whose entry
                // is made by the common code below. From a sum of 100 and chain delays 30, 50 and
                // 20, the entries here read 130 and 180, and `other_node` follows with 200.
                for (size_t i = 0; i + 1 < chain.size(); ++i) {
                    delay += l_known(chain[i]->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, corner_index, rtm));
                    const RTM_NODE* re_node = l_far_end(chain[i], direction, rtm);
                    add_skyhopable_atom_from_node<const RTM_NODE*, RTM_NETLIST>(re_node, rtm, atoms);
                    history.push_back(
                        RTM_HISTORY_INFO{re_node, delay, num_reg, static_cast<unsigned int>(atoms.size())});
                }
                const RTM_EDGE* last = chain.back();
                delay += l_known(last->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, corner_index, rtm));
                // Kept so that a walk ending on this node returns the edge that actually enters
                // it.
                rtm_edge = last;
                const RTM_NODE* last_node = l_far_end(last, direction, rtm);
                const TDB_NODE* last_tdb_node = l_backing_node(last_node);
                if (last_tdb_node == nullptr)
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "last rtm node %s has no tdb map",
                                                    l_name(last_node, rtm).c_str());
                // The next worst edge is asked for at `other_node`, so a chain ending elsewhere
                // would join two unrelated pieces of path.
                if (last_tdb_node != other_node)
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "expected %s but ended with %s",
                                                    l_name(other_node).c_str(), l_name(last_tdb_node).c_str());
            } else {
                if (rtm_ta_channel())
                    RTM_DBG::msg_capped(s_re_edges_cap, __FILE__, __LINE__,
                                        "Couldn't get rtm re edges between %s and %s",
                                        l_name(current_rtm_node, rtm).c_str(), l_name(other_rtm_node, rtm).c_str());
                // Without a chain the walk either stops here or, with the option on, treats the
                // whole connection as one step with the host edge's delay and no retiming edge.
                if (!CFG::RTM_HANDLE_SCC_EDGES_AS_NO_RE.m_value) return nullptr;
                delay += edge_delay;
                rtm_edge = nullptr;
            }
        }

        add_skyhopable_atom_from_node<const TDB_NODE*, TDB_NETLIST>(other_node, other_node->get_netlist(), atoms);
        if (rtm_is_timing_node(other_node)) {
            if (verbose) RTM_DBG::msg("Hit timing node: %s", l_name(other_node).c_str());
            return rtm_edge;
        }
        // The history stores retiming nodes, so a node in the middle of the path must have a
        // counterpart; the endpoint has already returned above and needs none.
        const RTM_NODE* other_rtm_node = rtm->rtm_node_from_tdb_node(other_node);
        if (other_rtm_node == nullptr)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "not rtm node for tdb node %s",
                                            l_name(other_node).c_str());
        if (verbose)
            RTM_DBG::msg("    Updating history for tdb node: %s %d %lu", l_name(other_node).c_str(), delay,
                         static_cast<unsigned long>(atoms.size()));
        history.push_back(RTM_HISTORY_INFO{other_rtm_node, delay, num_reg, static_cast<unsigned int>(atoms.size())});
        edge = get_worst_edge(other_node, direction, false, static_cast<unsigned int>(sct), requirement, true).first;
        // Looked up again for the new edge; the old value would make the next round take a routed
        // connection for a direct one.
        rtm_edge = edge != nullptr ? rtm->rtm_edge_from_tdb_edge(edge) : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Self-timing constraint
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS::add_self_timing_constraints(const TDB_NODE* node, int direction, unsigned int sct,
                                                      int requirement)
{
    // Looks at the skipped edges, which the path walks leave out by asking for unskipped ones.
    // Without a skipped edge in the bucket there is nothing to constrain.
    const EDGE_SLACK worst = get_worst_edge(node, direction, true, sct, requirement, true);
    if (worst.first == nullptr) return;
    const RNL_NODE_P rnl_node = view_node(node);
    if (!rnl_node.is_present()) l_internal_error("rnl_node", __LINE__);
    const RTM_DRIX_SLOT_MGR* slots = drix_slot_mgr();
    RTM_ASSERT(slots != nullptr);
    // The dual graph is searched by the debug id of the slot's anchor node, so the keeper site is
    // first mapped to its anchor.
    const RNL_NODE_P anchor = slots->get_anchor_node_from_keeper_site(rnl_node);
    if (!anchor.is_present()) l_internal_error("anchor", __LINE__);
    if (!slots->is_node_anchor_site(anchor)) l_internal_error("is_node_anchor_site(anchor)", __LINE__);
    const int slot_id = anchor.get_debug_id();

    const RTM_DUAL_GRAPH* dual = dual_graph();
    RTM_ASSERT(dual != nullptr);
    const int edge_id = dual->find_edge(slot_id);
    // The slot has no edge in the dual graph, so no constraint is added.
    if (edge_id == -1) return;
    const RDG_EDGE& rdg_edge = dual->get_edge(static_cast<unsigned int>(edge_id));
    // Picks the end of the slot's edge that belongs to the search: the source for a forward
    // search, the destination for a backward one.
    const unsigned int rdg_node = direction == 0 ? rdg_edge.get_src_node_id() : rdg_edge.get_dst_node_id();
    if (rtm_ta_dump())
        RTM_DBG::msg("%s search resulted in self-timing arc (%s) for node %d (%s); rdg_edge %d",
                     l_direction_text(direction), worst.second.get_string().c_str(), node->get_id(),
                     l_name(node).c_str(), edge_id);
    RTM_CONSTRAINT_GRAPH* graph = constraint_graph();
    RTM_ASSERT(graph != nullptr);
    graph->add_self_setup_constraint(rdg_edge.get_drix_slot_id(), rdg_node, worst.second, static_cast<int>(sct));
}

// ---------------------------------------------------------------------------
// Worst hold path and the hold victim
// ---------------------------------------------------------------------------

const TDB_NODE* RTM_TIMING_ANALYSIS::get_worst_hold_path(const TDB_NODE* node, int direction, int sct, int requirement,
                                                         const TDB_EDGE* first_edge, int slack_limit,
                                                         const TDB_NODE*& bypassed_ff,
                                                         const TDB_NODE*& bypassed_free_ff,
                                                         const TDB_NODE*& multi_reg_node, bool& more_ffs) const
{
    // Cleared before the walk because the check for passed registers builds on earlier values, and
    // so that each return leaves them defined.
    bypassed_ff = nullptr;
    bypassed_free_ff = nullptr;
    multi_reg_node = nullptr;
    more_ffs = false;
    const TDB_EDGE* edge = first_edge;
    while (edge != nullptr) {
        const TDB_NODE* curr_node = l_far_end(edge, direction);
        if (curr_node == nullptr) l_internal_error("curr_node", __LINE__);
        // Tested before the register check, so the endpoint does not count as bypassed. The start
        // node is not examined either, as the walk begins at the far end of the first edge.
        if (rtm_is_timing_node(curr_node)) return curr_node;
        check_for_bypassed_ff(curr_node, bypassed_ff, bypassed_free_ff, multi_reg_node, more_ffs);
        const EDGE_SLACK next =
            get_worst_edge(curr_node, direction, false, static_cast<unsigned int>(sct), requirement, false);
        // The path ends without a timing node in this bucket. The registers noted so far stay in
        // the output arguments.
        if (next.first == nullptr) return nullptr;
        // Going forward, the next edge's slack is expected not to exceed the limit. With a limit
        // of 50, a next edge of 70 raises the assertion, while 50 passes. Backward walks are not
        // held to this.
        if (direction == 0 && next.second.m_slack > slack_limit)
            RTM_DEV_ASSERT(false, "slack (dir %s) on edge %s %d > slack %d on %d:%s", "forward",
                           l_edge_text(next.first).c_str(), next.second.m_slack, slack_limit,
                           node != nullptr ? node->get_id() : -1, l_name(node).c_str());
        edge = next.first;
    }
    return nullptr;
}

void RTM_TIMING_ANALYSIS::check_for_bypassed_ff(const TDB_NODE* node, const TDB_NODE*& bypassed_ff,
                                                const TDB_NODE*& bypassed_free_ff, const TDB_NODE*& multi_reg_node,
                                                bool& more_ffs) const
{
    // Called for one node after another, with the outputs carried along. The first ordinary
    // register is kept and a second one only sets `more_ffs`, while for free registers and
    // multi-register nodes the latest one met replaces the earlier.
    const RTM_DRIX_SLOT_MGR* slots = drix_slot_mgr();
    RTM_ASSERT(slots != nullptr);
    const RNL_NODE_P handle = view_node(node);
    if (!handle.is_present()) return;
    const RTM_NODE_TYPE type = slots->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, handle);
    // A node without a known keeper type leaves here, so its capacity is not looked at either.
    if (type == RTM_NODE_TYPE_UNKNOWN) return;
    // A placeholder register counts neither as an ordinary nor as a free one, but it still reaches
    // the capacity test below. The slot object is built only if the option is on.
    const bool placeholder_ff = type == RTM_NODE_TYPE_FF && CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value &&
                                RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, handle, *slots).is_drix_placeholder();
    if (type == RTM_NODE_TYPE_FF && !placeholder_ff) {
        // A keeper should have ended the walk as a timing node, so meeting one in mid-path is an
        // internal error.
        if (node->is_keeper()) l_internal_error("!curr_node->is_keeper()", __LINE__);
        if (bypassed_ff == nullptr)
            bypassed_ff = node;
        else
            more_ffs = true;
    } else if (type == RTM_NODE_TYPE_FREE_FF) {
        if (node->is_keeper()) l_internal_error("!curr_node->is_keeper()", __LINE__);
        bypassed_free_ff = node;
    }
    if (node_capacity(handle) >= 2) multi_reg_node = node;
}

bool RTM_TIMING_ANALYSIS::check_kill_slot(const TDB_NODE* src_node, RTM_DRIX_SLOT& src_slot, const TDB_NODE* dst_node,
                                          RTM_DRIX_SLOT& dst_slot, bool more_ffs) const
{
    // With a virtual register at either end no slot is given up, and both slots stay as they were.
    // True is returned only after a victim has been chosen.
    if (src_slot.is_ff_virtual() || dst_slot.is_ff_virtual()) return false;

    // Worst-slack data of both ends and of their super clock transfer.
    WC_SLACK_INFO src_info;
    WC_SLACK_INFO dst_info;
    // Set once both ends have slack data and their transfer's worst slack is known. Until then
    // `wc` holds an illegal value and must not be compared.
    bool complete = false;
    RTM_SLACK wc = RTM_SLACK::ILLEGAL_SLACK;
    // The two -1 arguments exclude no clock. The query fails when a node has no single clear
    // answer, for instance records with differing clocks.
    if (get_wc_slack_info(src_node, -1, -1, true, src_info) && get_wc_slack_info(dst_node, -1, -1, true, dst_info)) {
        RTM_ASSERT(m_common_timing_analysis != nullptr);
        const RTM_DOMAIN_MGR& domains = m_common_timing_analysis->get_domain_mgr();
        unsigned int ct = 0;
        bool ct_found = false;
        // The transfer is found from the source end's clocks, and its super transfer is the index
        // into the worst-slack vector.
        domains.find_ct_index(src_info.m_src_clock_id, src_info.m_dst_clock_id, ct, ct_found);
        RTM_ASSERT(ct_found);
        const unsigned int sct = domains.find_super_ct_index(ct);
        RTM_SLACK_VEC wc_vec;
        m_common_timing_analysis->get_adjusted_wc_slack_vec(wc_vec);
        RTM_ASSERT(sct < wc_vec.size());
        wc = wc_vec[sct];
        complete = true;
    }
    const int margin = 2 * CFG::RTM_DYNAMIC_HOLD_SLACK_MARGIN.m_value;
    // An end is short when its slack, less the margin, is relatively better than the transfer's
    // worst. Cross-multiplying compares the ratios without division, and relationships floored at
    // 1 keep the direction of the comparison. With margin 100, both relationships 1000 and worst
    // slack -100, a slack of 400 gives -100000 < 300000 and is short; a slack of 0 gives -100000
    // on both sides and is not.
    const auto is_short = [&](const WC_SLACK_INFO& info) {
        return l_floored(info.m_slack.m_relationship) * wc.m_slack <
               (static_cast<int64_t>(info.m_slack.m_slack) - margin) * l_floored(wc.m_relationship);
    };
    // Without complete data neither end counts as short, and the comparison is not run.
    const bool src_short = complete && is_short(src_info);
    const bool dst_short = complete && is_short(dst_info);
    const auto log_policy = [&](const char* policy) {
        if (!rtm_ta_hold_verbose()) return;
        // Computed in double and then rounded, so that taking the margin off an extreme slack
        // cannot overflow. Used for the log text alone.
        const RTM_SLACK src_margin(RTM_SLACK::round_to_slack(static_cast<double>(src_info.m_slack.m_slack) - margin),
                                   src_info.m_slack.m_relationship);
        const RTM_SLACK dst_margin(RTM_SLACK::round_to_slack(static_cast<double>(dst_info.m_slack.m_slack) - margin),
                                   dst_info.m_slack.m_relationship);
        RTM_DBG::msg("%s: src %s short (slack %d, margin %s); dst %s short (slack %d, margin %s); wc_slack %s", policy,
                     src_short ? "IS" : "IS NOT", src_info.m_slack.m_slack, src_margin.get_string().c_str(),
                     dst_short ? "IS" : "IS NOT", dst_info.m_slack.m_slack, dst_margin.get_string().c_str(),
                     wc.get_string().c_str());
    };

    bool kill = false;
    // The four policies are tried in this order and the first one switched on decides. Having none
    // of them on is an internal error.
    if (CFG::RTM_HOLD_ALWAYS_ADD_CONSTRAINTS_OVER_FF.m_value) {
        return false;
    } else if (CFG::RTM_HOLD_NEVER_ADD_CONSTRAINTS_OVER_FF.m_value) {
        kill = true;
    } else if (CFG::RTM_HOLD_USUALLY_ADD_CONSTRAINTS_OVER_FF.m_value) {
        // Leans towards keeping the slots: more than one bypassed register forces the kill, and a
        // single one leads to it only if the option is on, the data is complete and both ends are
        // short.
        if (more_ffs)
            kill = true;
        else if (CFG::RTM_HOLD_NO_CONSTRAINTS_OVER_FF_SHORT_PATHS.m_value && complete)
            kill = src_short && dst_short;
        log_policy("usually_add_hold");
    } else if (CFG::RTM_HOLD_RARELY_ADD_CONSTRAINTS_OVER_FF.m_value) {
        // Leans towards the kill: the slots are kept only for a single bypassed register with the
        // option on, complete data and a destination that is not short.
        if (more_ffs || !CFG::RTM_HOLD_ADD_CONSTRAINTS_OVER_FF_DEST_LONG_PATHS.m_value || !complete)
            kill = true;
        else
            kill = dst_short;
        log_policy("rarely_add_hold");
    } else {
        l_internal_error("Handling of bypassed FF for hold not configured", __LINE__);
    }
    if (!kill) return false;

    // The victim: a routing-fabric register slot is preferred.
    const RNL_NODE_P rnl_src_node = view_node(src_node);
    if (!rnl_src_node.is_present()) l_internal_error("rnl_src_node", __LINE__);
    const RNL_NODE_P rnl_dst_node = view_node(dst_node);
    if (!rnl_dst_node.is_present()) l_internal_error("rnl_dst_node", __LINE__);
    const auto is_tesso = [](const RTM_DRIX_SLOT& slot) {
        return slot.get_type() == RTM_NODE_TYPE_ITERM || slot.get_type() == RTM_NODE_TYPE_RE;
    };
    const bool src_tesso = is_tesso(src_slot);
    const bool dst_tesso = is_tesso(dst_slot);
    const auto say = [](const char* text) {
        if (rtm_ta_hold_verbose()) RTM_DBG::msg("%s", text);
    };
    // Stays false in each branch where the destination is the victim, so those branches merely
    // log. Slot type is weighed first, then capacity, then the two forcing options and last the
    // slacks.
    bool src_is_victim = false;
    if (dst_tesso && !src_tesso) {
        say("Source node is not DRIX or capacity > 1, so using dst as hold victim");
    } else if (src_tesso && !dst_tesso) {
        say("Destination node is not DRIX, so using src");
        src_is_victim = true;
    } else if (!src_tesso && !dst_tesso) {
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Neither src nor dest is tesso_reg: %s => %s",
                                        l_name(src_node).c_str(), l_name(dst_node).c_str());
    } else if (node_capacity(rnl_src_node) > 1) {
        say("Source node is not DRIX or capacity > 1, so using dst as hold victim");
    } else if (node_capacity(rnl_dst_node) > 1) {
        say("Dest node has capacity > 1, so using src as hold victim");
        src_is_victim = true;
    } else if (CFG::RTM_HOLD_ALWAYS_KILL_SRC_SLOT.m_value) {
        say("always kill src slot; src is victim");
        src_is_victim = true;
    } else if (CFG::RTM_HOLD_ALWAYS_KILL_DST_SLOT.m_value) {
        say("always kill dst slot; dst is victim");
    } else if (!complete) {
        // There is nothing to compare without slack data, so the source is taken.
        say("WARNING: Failed to get src or dst slack");
        src_is_victim = true;
    } else if (src_info.m_slack.m_slack < dst_info.m_slack.m_slack) {
        // The end with more setup slack gives up its slot. With 30 at the source and 80 at the
        // destination the destination is the victim; a tie falls to the source.
        if (rtm_ta_hold_verbose())
            RTM_DBG::msg("src slack %d < %d dst: dst is victim", src_info.m_slack.m_slack, dst_info.m_slack.m_slack);
    } else {
        if (rtm_ta_hold_verbose())
            RTM_DBG::msg("src slack %d >= %d dst: src is victim", src_info.m_slack.m_slack, dst_info.m_slack.m_slack);
        src_is_victim = true;
    }
    // The choice is handed back by overwriting the other slot, so both arguments name the victim
    // when true is returned.
    if (src_is_victim)
        dst_slot = src_slot;
    else
        src_slot = dst_slot;
    return true;
}

// ---------------------------------------------------------------------------
// Delays
// ---------------------------------------------------------------------------

int RTM_TIMING_ANALYSIS::get_clock_delay(const TDB_NODE* node, TDB_MAXMIN maxmin, TDB_CORNER* corner) const
{
    // Null and nodes without the register flag have no clock delay. Callers must test for this
    // marker before calculating with the result.
    if (node == nullptr || (node->get_flags() & TDB_NODE_FLAG_REG) == 0) return l_no_delay;
    const TDB_NETLIST* netlist = node->get_netlist();
    const TDB_CORNER* at = corner != nullptr ? corner : netlist->get_current_internal_corner();
    const RTM_DRIX_SLOT_MGR* slots = drix_slot_mgr();
    RTM_ASSERT(slots != nullptr);
    const DRIX::UTIL& util = slots->drix_util();
    const TDB_EDGE* clock_edge = RTM_NEAREST_CLOCK_MAP::get_clock_edge_from_keeper(node, netlist, util);
    // Read once per process; a later change of the setting has no effect.
    static const bool s_from_logical_clock_source = cfg_is_on("rtm_get_clock_delay_from_logical_clock_source", false);
    if (s_from_logical_clock_source)
        return RTM_NEAREST_CLOCK_MAP::get_delay_to_logical_clock_source(clock_edge, maxmin, at, util);
    const TDB_NODE* tdb_node = clock_edge != nullptr ? clock_edge->get_src_node() : nullptr;
    if (tdb_node == nullptr) l_internal_error("tdb_node", __LINE__);
    // The delay returned is that of the single edge feeding the clock edge's source node, not of
    // the clock edge itself. More or fewer than one fanin leaves no clear edge to read and is
    // reported as an internal error.
    const TDB_EDGE* fanin = RTM_NEAREST_CLOCK_MAP::get_first_fanin_edge_if_has_exactly_one_fanin(tdb_node, util);
    if (fanin == nullptr)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "tdb node %d has %ld fanins", tdb_node->get_id(),
                                        static_cast<long>(tdb_node->fanin_edges_size()));
    return fanin->get_delay(maxmin, TDB_DELAY_EDGE_BOTH, at);
}

// The edges are expected in signal order, with the saved original delays looked up by the id of
// the second. A missing edge, no netlist manager or no saved entry gives 0, so the caller's sum
// stays unchanged.
int RTM_TIMING_ANALYSIS::get_tdq_delay(const TDB_EDGE* first, const TDB_EDGE* second) const
{
    const RTM_TDB_NETLIST_MGR* mgr = first != nullptr && second != nullptr ? tdb_netlist_mgr() : nullptr;
    if (mgr == nullptr || mgr->original_ff_delays().empty()) return 0;
    const auto saved = mgr->original_ff_delays().find(second->get_id());
    if (saved == mgr->original_ff_delays().end()) return 0;
    if (MC_MICRO_DELAYS::s_num_corners == 0) l_internal_error("s_num_corners > 0", __LINE__);
    MC_MICRO_DELAYS result;
    mgr->get_tdq_delays(first, second, saved->second, true, result);
    const MICRO_DELAYS& at = result[setup_corner_index()];
    // The slower transition counts for setup: a rise of 45 and a fall of 52 give 52.
    return std::max(at.max_rise, at.max_fall);
}

int RTM_TIMING_ANALYSIS::get_tdq_delay(const TDB_EDGE* first, const TDB_EDGE* second, int direction) const
{
    // A backward walk meets the edges against the signal flow, so they are swapped back into
    // signal order.
    return direction == 0 ? get_tdq_delay(first, second) : get_tdq_delay(second, first);
}

// ---------------------------------------------------------------------------
// Edge budget of the all-paths heuristic
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS::limit_all_paths_edges(EDGE_SLACK_LIST& edges, const TDB_NETLIST* tdb_netlist, int depth)
{
    // These four limits are read once per process, so later changes of the settings are not seen.
    static const int s_max_edges = cfg_get_int_value("rtm_all_paths_heuristic_max_edges", 10);
    static const int s_max_depth = cfg_get_int_value("rtm_all_paths_heuristic_max_depth", 10);
    static const int s_max_edges_deep = cfg_get_int_value("rtm_all_paths_heuristic_max_edges_deep", 1);
    static const int s_max_ram_dsp_edges = cfg_get_int_value("rtm_all_paths_heuristic_max_ram_dsp_edges", 3);

    // With the default limits, 25 edges are cut to 10. At depth 12 the deep limit lowers that to
    // 1, while next to a RAM at depth 3 it becomes 3. Each rule can only lower the limit.
    int limit = std::min(static_cast<int>(edges.size()), s_max_edges);
    // The comparison is strict, so a depth equal to the maximum still gets the normal limit.
    if (depth > s_max_depth) limit = std::min(limit, s_max_edges_deep);
    if (!edges.empty() && edges.front().first != nullptr) {
        const auto is_ram_or_mac = [tdb_netlist](const TDB_NODE* node) {
            const CDB_ATOM_NODE* atom = node != nullptr ? tdb_get_atom_from_node(tdb_netlist, node) : nullptr;
            return atom != nullptr && (atom->is_lutram() || atom->is_ram() || CUT_DRIX_UTIL::is_a_mac(atom));
        };
        const TDB_EDGE* first = edges.front().first;
        // Only the first edge is examined. Testing both of its ends covers the node the list was
        // built for, whichever direction was searched.
        if (is_ram_or_mac(first->get_dst_node()) || is_ram_or_mac(first->get_src_node()))
            limit = std::min(limit, s_max_ram_dsp_edges);
    }
    // Cuts from the back, so the edges worth keeping must come first, as in the slack-sorted lists
    // of get_worst_edge_helper. A negative setting is raised to 0, since the cast would otherwise
    // turn it into a huge size.
    edges.resize(static_cast<size_t>(std::max(limit, 0)));
}
