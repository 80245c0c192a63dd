// Netlist-to-dual-graph mapping: which dual-graph node or edge stands for a
// netlist node or edge, and which netlist nodes make up one region.
//
// A keeper site maps to the edge of its slot. Any other node lies in a
// combinational region, found by searching the netlist to the nearest slot:
// the source of the first slot downstream, else the destination of the first
// slot upstream. Searches never cross an edge the skip rules' traversal test
// skips, never pass through a keeper, and visit each node once. They run
// depth first with an explicit stack (a chain of any length fits), in the
// netlist's iteration order, and keep all their state local, so any number
// may run at once on a finished graph.
#include <vector>

#include "host/msg/msg.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"

RTM_FILE_INIT();

namespace {

// The slot edge of a keeper site, null when its slot has none.
const RDG_EDGE* l_slot_edge(const RTM_DUAL_GRAPH& graph, const RTM_DRIX_SLOT_MGR& mgr, RNL_NODE_P keeper)
{
    const int slot_id = mgr.get_id_from_keeper_site(keeper);
    const int edge_id = graph.find_edge(slot_id);
    if (edge_id == -1) return nullptr;
    return &graph.get_edge(static_cast<unsigned int>(edge_id));
}

// The edges a search follows from a node: its fanouts downstream, its
// synchronous fanins upstream.
RNL_EDGE_ITER l_first_edge(RNL_NODE_P node, bool forward, const RNL_NETLIST* view)
{
    return forward ? node.fanouts(view).first : node.begin_synch_edges(view);
}

// The keeper site of a slot, through the slot's anchor.
RNL_NODE_P l_keeper_of_slot(const RTM_DRIX_SLOT_MGR& mgr, int slot_id)
{
    return mgr.get_slot_from_slot_id(slot_id).get_keeper_site(mgr);
}

}  // namespace

const RDG_EDGE* RTM_DUAL_GRAPH::find_rdg_edge_from_node(RNL_NODE_P node, bool forward, RTM_SKIP* skip) const
{
    RTM_ASSERT(skip != nullptr);
    KTL_HASH_SET_LITE<int> visited;
    return find_rdg_edge_from_node_recurse(node, forward, visited, skip);
}

const RDG_EDGE* RTM_DUAL_GRAPH::find_rdg_edge_from_node_recurse(RNL_NODE_P node, bool forward,
                                                                KTL_HASH_SET_LITE<int>& visited, RTM_SKIP* skip) const
{
    RTM_ASSERT(skip != nullptr);
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    RTM_ASSERT(view != nullptr);
    if (!node.is_present()) return nullptr;
    if (!visited.insert(node.get_id()).second) return nullptr;
    if (m_drix_slot_mgr.is_node_keeper_site(node)) return l_slot_edge(*this, m_drix_slot_mgr, node);

    // One iterator per node on the current path; the top one is the next
    // edge to try. A keeper ends its path whether or not its slot has an
    // edge; the first slot edge found is the answer.
    std::vector<RNL_EDGE_ITER> stack;
    stack.push_back(l_first_edge(node, forward, view));
    while (!stack.empty()) {
        RNL_EDGE_ITER& top = stack.back();
        if (top.m_edge_id == -1) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P edge = *top;
        ++top;
        if (!edge.is_present() || skip->should_skip_edge_for_traversal(edge)) continue;
        const RNL_NODE_P next = forward ? edge.get_dst_node(view) : edge.get_src_node(view);
        if (!next.is_present() || !visited.insert(next.get_id()).second) continue;
        if (m_drix_slot_mgr.is_node_keeper_site(next)) {
            if (const RDG_EDGE* found = l_slot_edge(*this, m_drix_slot_mgr, next)) return found;
            continue;
        }
        stack.push_back(l_first_edge(next, forward, view));
    }
    return nullptr;
}

RDG_NODE_ID RTM_DUAL_GRAPH::get_rdg_node_id_from_node(RNL_NODE_P rnl_node, RTM_SKIP* skip,
                                                      const RDG_EDGE** found_edge) const
{
    RTM_ASSERT(rnl_node != nullptr);
    RTM_ASSERT(!m_drix_slot_mgr.is_node_keeper_site(rnl_node));
    if (found_edge != nullptr) *found_edge = nullptr;
    const RDG_EDGE* edge = find_rdg_edge_from_node(rnl_node, true, skip);
    if (edge != nullptr && edge->get_src_node_id() != RDG_INVALID_NODE_ID) {
        if (found_edge != nullptr) *found_edge = edge;
        return edge->get_src_node_id();
    }
    edge = find_rdg_edge_from_node(rnl_node, false, skip);
    if (edge != nullptr && edge->get_dst_node_id() != RDG_INVALID_NODE_ID) {
        if (found_edge != nullptr) *found_edge = edge;
        return edge->get_dst_node_id();
    }
    return RDG_INVALID_NODE_ID;
}

RDG_NODE_ID RTM_DUAL_GRAPH::get_rdg_node_id_from_edge(RNL_EDGE_P rnl_edge, RTM_SKIP* skip) const
{
    RTM_ASSERT(rnl_edge != nullptr);
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    RTM_ASSERT(view != nullptr);
    const RDG_EDGE* edge = find_rdg_edge_from_node(rnl_edge.get_dst_node(view), true, skip);
    if (edge != nullptr && edge->get_src_node_id() != RDG_INVALID_NODE_ID) return edge->get_src_node_id();
    edge = find_rdg_edge_from_node(rnl_edge.get_src_node(view), false, skip);
    if (edge != nullptr && edge->get_dst_node_id() != RDG_INVALID_NODE_ID) return edge->get_dst_node_id();
    return RDG_INVALID_NODE_ID;
}

void RTM_DUAL_GRAPH::get_nodes_from_rdg_node_id(unsigned int rdg_node_id, std::vector<RNL_NODE_P>& nodes,
                                                RTM_SKIP* skip) const
{
    RTM_ASSERT(rdg_node_id != RDG_INVALID_NODE_ID);
    RTM_ASSERT(skip != nullptr);
    const RDG_NODE& region = get_node(rdg_node_id);
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    RTM_ASSERT(view != nullptr);

    // Seeds: the keepers of the incoming slots, searched forward; without
    // incoming slots the keepers of the outgoing ones, searched backward.
    const bool forward = !region.in_edges_empty();
    const unsigned int begin = forward ? region.in_begin() : region.out_begin();
    const unsigned int end = forward ? region.in_end() : region.out_end();
    KTL_HASH_SET_LITE<RNL_NODE_P> result;
    std::vector<RNL_NODE_P> stack;
    for (unsigned int offset = begin; offset < end; ++offset) {
        const RDG_EDGE& edge = get_edge(get_combined_edge_from_offset(offset));
        const RNL_NODE_P seed = l_keeper_of_slot(m_drix_slot_mgr, edge.get_drix_slot_id());
        if (!seed.is_present()) continue;
        result.insert(seed);
        stack.push_back(seed);
    }
    while (!stack.empty()) {
        const RNL_NODE_P node = stack.back();
        stack.pop_back();
        for (RNL_EDGE_ITER it = l_first_edge(node, forward, view); it.m_edge_id != -1; ++it) {
            const RNL_EDGE_P edge = *it;
            if (!edge.is_present() || skip->should_skip_edge_for_traversal(edge)) continue;
            const RNL_NODE_P next = forward ? edge.get_dst_node(view) : edge.get_src_node(view);
            if (!next.is_present() || m_drix_slot_mgr.is_node_keeper_site(next)) continue;
            if (result.insert(next).second) stack.push_back(next);
        }
    }
    nodes.insert(nodes.end(), result.begin(), result.end());
}
