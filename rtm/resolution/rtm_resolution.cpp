/*
 * Searches the netlist graph for an acceptable register, starting at a given node and following
 * edges in both directions. The public entry point computes the start's relevant clock transfers
 * once, then hands them with a fresh visited set to the search loop. The loop keeps its own stack
 * of half-walked nodes and asks one gate function, for the start and for each neighbour it
 * reaches, whether to return the node, drop the branch or walk on. The clock-transfer filter works
 * only when a resolution is passed, because the flow state comes from it.
 */
#include "rtm/resolution/rtm_resolution.h"

#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "host/tdb/tdb_node_info.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/resolution/rtm_resolution_internal.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

RTM_FILE_INIT();

namespace rtm_resolution_detail {

namespace {

// Does not return, so code after a failed check can rely on the checked condition.
[[noreturn]] void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

}  // namespace

// Maps a netlist node to its dual-graph region and returns the address of that region's bit
// vector, which the constraint graph hands out by reference, so the caller must not free it. Null
// means the node has no region; l_enter then lets the node pass unfiltered.
const KTL_BOOL_VECTOR* l_find_relevant_cts(RNL_NODE_P rnl_node, RTM_FLOW_STATE* flow_state)
{
    RTM_ASSERT(rnl_node != nullptr);
    const RTM_DRIX_SLOT_MGR& slots = *flow_state->drix_slot_mgr();
    const RTM_DUAL_GRAPH& graph = *flow_state->dual_graph();
    RDG_NODE_ID rdg_node_id = RDG_INVALID_NODE_ID;
    if (slots.is_node_keeper_site(rnl_node)) {
        // The region the slot feeds.
        if (slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_node) == RTM_NODE_TYPE_UNKNOWN)
            l_internal_error("rdg_edge != nullptr");
        // Edges are looked up by the id of the slot's anchor, not of the keeper site, so the
        // anchor has to be found first.
        const RNL_NODE_P anchor = slots.get_anchor_node_from_keeper_site(rnl_node);
        if (!anchor) l_internal_error("anchor");
        if (!slots.is_node_anchor_site(anchor)) l_internal_error("is_node_anchor_site(anchor)");
        const int edge_id = graph.find_edge(anchor.get_id());
        // The sign test must come before the casts below: -1 turned into unsigned would become a
        // huge edge id.
        if (edge_id < 0) l_internal_error("rdg_edge != nullptr");
        if (!graph.is_valid_edge_id(static_cast<unsigned int>(edge_id))) l_internal_error("is_valid_edge_id(edge_id)");
        rdg_node_id = graph.get_edge(static_cast<unsigned int>(edge_id)).get_dst_node_id();
    } else {
        rdg_node_id = graph.get_rdg_node_id_from_node(rnl_node, flow_state->skip());
    }
    if (rdg_node_id == RDG_INVALID_NODE_ID) return nullptr;
    return &flow_state->constraint_graph()->get_relevant_cts(rdg_node_id);
}

// Tests for a common set bit when the vectors may differ in length. With lengths 3 and 5, the
// 3-bit one is copied and padded with two false bits, so positions it lacks never count as
// overlap.
bool l_has_overlap_with_safe(const KTL_BOOL_VECTOR* a, const KTL_BOOL_VECTOR* b)
{
    RTM_ASSERT(a != nullptr && b != nullptr);
    if (a->size() == b->size()) return a->has_overlap_with(*b);
    const KTL_BOOL_VECTOR* longer = a->size() > b->size() ? a : b;
    // Works on a copy because the inputs are const and one may belong to the constraint graph.
    KTL_BOOL_VECTOR shorter(a->size() > b->size() ? *b : *a);
    shorter.resize(longer->size(), false);
    return shorter.has_overlap_with(*longer);
}

// Formats the set bits as clock pairs for the skip message, for example <(0,1),(2,2)>. Null and a
// vector without set bits both give <>.
std::string l_relevant_cts_to_string(const KTL_BOOL_VECTOR* cts, RTM_FLOW_STATE* flow_state)
{
    std::string text = "<";
    if (cts != nullptr) {
        const RTM_DOMAIN_MGR& domain_mgr = flow_state->timing_analysis()->m_common_timing_analysis->get_domain_mgr();
        bool first = true;
        for (KTL_BOOL_VECTOR::set_bit_iterator it(*cts, false), end(*cts, true); it != end; ++it) {
            const std::pair<int, int> clk_pair = domain_mgr.get_clk_pair(*it);
            if (!first) text += ",";
            first = false;
            text += "(" + std::to_string(clk_pair.first) + "," + std::to_string(clk_pair.second) + ")";
        }
    }
    return text + ">";
}

}  // namespace rtm_resolution_detail

namespace {

using rtm_resolution_detail::l_find_relevant_cts;
using rtm_resolution_detail::l_has_overlap_with_safe;
using rtm_resolution_detail::l_relevant_cts_to_string;

// A node the nearest-register search never enters.
constexpr unsigned int l_never_entered = TDB_NODE_FLAG_NEVER_ENTERED;

// Clock-network kinds 0, 1, 3 and 4 are not global.
bool l_is_global_kind(int kind) { return !(kind == 0 || kind == 1 || kind == 3 || kind == 4); }

enum class ENTER
{
    FOUND,   // the node is the answer
    STOP,    // nothing on this branch
    EXPAND,  // walk the node's edges
};

// Decides what the search does with one node. The order matters: the visited test comes first,
// then the clock-transfer filter, and only then the register tests, so a register in an unrelated
// region is dropped before its clock is looked at.
ENTER l_enter(RNL_NODE_P node, const RNL_NETLIST* netlist, const RTM_DRIX_SLOT_MGR& slots, bool any_keeper,
              const KTL_BOOL_VECTOR* start_cts, KTL_HASH_LITE<int, bool, KTL_OPS<int, void>>& visited,
              RTM_RESOLUTION* resolution)
{
    const int id = node.get_id();
    if (visited.exists(id)) return ENTER::STOP;
    // Marked before any verdict, so a node that is stopped is not tested again through another
    // edge, and loops in the netlist end.
    visited[id] = true;
    if (resolution != nullptr && start_cts != nullptr && start_cts->any()) {
        // Regions that share no relevant clock transfer with the start's are
        // not searched.
        const KTL_BOOL_VECTOR* cts = l_find_relevant_cts(node, resolution->flow_state());
        // A node without a region, or whose region has no relevant transfers, is not filtered out;
        // only two non-empty sets without a common bit stop the branch.
        if (cts != nullptr && cts->any() && !l_has_overlap_with_safe(start_cts, cts)) {
            RTM_DBG::msg("    Skipping %s because different relevant cts: %s vs %s",
                         node.get_string_name(netlist).c_str(),
                         l_relevant_cts_to_string(start_cts, resolution->flow_state()).c_str(),
                         l_relevant_cts_to_string(cts, resolution->flow_state()).c_str());
            return ENTER::STOP;
        }
    }

    if (!node.is_keeper()) return ENTER::EXPAND;
    const TDB_NODE* tdb_node = node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node();
    if (tdb_node == nullptr) return ENTER::EXPAND;
    const bool has_clock = tdb_node->deprecated_clock_edges_size() != 0;
    // Without any_keeper, latches, pins and unclocked registers are walked through rather than
    // ending the branch.
    if (!(tdb_node->is_reg() && has_clock) && !any_keeper) return ENTER::EXPAND;
    if (!has_clock) {
        // Any keeper: pins and latches count as found; a register without a
        // clock is no register to find.
        return (tdb_node->get_flags() & (TDB_NODE_FLAG_PIN | TDB_NODE_FLAG_LATCH)) != 0 ? ENTER::FOUND : ENTER::EXPAND;
    }
    // Only the first clock edge is examined; has_clock guarantees there is one to dereference.
    const TDB_EDGE* clk_edge = *tdb_node->begin_clock_edges();
    RTM_ASSERT(clk_edge != nullptr);
    const TDB_NODE* clk_node = clk_edge->get_src_node();
    RTM_ASSERT(clk_node != nullptr);
    int kind = 0;
    const bool has_description = tdb_get_clock_network_kind(clk_node, kind);
    // The slot type counts only when the clock source has no description. Kind 2 is accepted
    // whatever the slot; kind 3 is refused even in a routing-element slot.
    if ((has_description && l_is_global_kind(kind)) ||
        (!has_description && slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_RE))
        return ENTER::FOUND;
    RTM_DBG::msg("    Clock for %s is not global; skipping", node.get_string_name(netlist).c_str());
    return ENTER::STOP;
}

// Holds the position within a node's edge list, so the walk resumes there once a neighbour's
// branch is exhausted.
struct FRAME
{
    RNL_NODE_P m_node;
    RNL_EDGE_ITER m_it;
    bool m_fanins;  // walking the fanins (after the fanouts)
};

}  // namespace

RNL_NODE_P RTM_RESOLUTION::find_next_register(RNL_NODE_P start, const RNL_NETLIST* netlist, RTM_SKIP* skip,
                                              const RTM_DRIX_SLOT_MGR& slots, bool any_keeper,
                                              RTM_RESOLUTION* resolution)
{
    KTL_HASH_LITE<int, bool, KTL_OPS<int, void>> visited;
    const KTL_BOOL_VECTOR* start_cts =
        resolution != nullptr ? l_find_relevant_cts(start, resolution->flow_state()) : nullptr;
    return find_next_register_recurse(start, netlist, skip, slots, any_keeper, start_cts, visited, resolution);
}

// The visited set belongs to the caller and is both read and extended: nodes already in it are not
// entered, and a start found there yields the empty handle.
RNL_NODE_P RTM_RESOLUTION::find_next_register_recurse(RNL_NODE_P node, const RNL_NETLIST* netlist, RTM_SKIP* skip,
                                                      const RTM_DRIX_SLOT_MGR& slots, bool any_keeper,
                                                      const KTL_BOOL_VECTOR* start_cts,
                                                      KTL_HASH_LITE<int, bool, KTL_OPS<int, void>>& visited,
                                                      RTM_RESOLUTION* resolution)
{
    RTM_ASSERT(netlist != nullptr);
    RTM_ASSERT(skip != nullptr);
    if (!node.is_present()) return RNL_NODE_P();
    // The start passes the same gate as its neighbours, so a start that qualifies is itself the
    // answer.
    switch (l_enter(node, netlist, slots, any_keeper, start_cts, visited, resolution)) {
        case ENTER::FOUND:
            return node;
        case ENTER::STOP:
            return RNL_NODE_P();
        case ENTER::EXPAND:
            break;
    }
    std::vector<FRAME> stack;
    stack.push_back({node, node.fanouts(netlist).first, false});
    while (!stack.empty()) {
        FRAME& top = stack.back();
        // An edge id of -1 marks the end of a list. The first time, the frame switches from
        // fanouts to fanins; the second time, it is popped.
        if (top.m_it.m_edge_id == -1) {
            if (top.m_fanins) {
                stack.pop_back();
            } else {
                top.m_fanins = true;
                top.m_it = top.m_node.begin_synch_edges(netlist);
            }
            continue;
        }
        const RNL_EDGE_P edge = *top.m_it;
        const bool fanins = top.m_fanins;
        // Advance before the push below: push_back may reallocate the stack and leave top
        // dangling, and without the step the same edge would be read again on return.
        ++top.m_it;
        if (!edge.is_present() || skip->should_skip_edge_for_traversal(edge)) continue;
        const RNL_NODE_P next = fanins ? edge.get_src_node(netlist) : edge.get_dst_node(netlist);
        if (!next.is_present() || (next.get_flags() & l_never_entered) != 0) continue;
        switch (l_enter(next, netlist, slots, any_keeper, start_cts, visited, resolution)) {
            case ENTER::FOUND:
                // The first hit in depth-first order wins, even if a later branch holds a register
                // fewer edges away.
                return next;
            case ENTER::STOP:
                // Leaves only the switch; the loop goes on with the next edge of the same frame.
                break;
            case ENTER::EXPAND:
                stack.push_back({next, next.fanouts(netlist).first, false});
                break;
        }
    }
    return RNL_NODE_P();
}
