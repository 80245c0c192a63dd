/*
 * Walks the constraint edges, dual-graph edges or node ids of one super clock transfer, one
 * partition or the whole graph, as begin/end pairs. In list mode an edge iterator keeps a position
 * in a node list plus a position among that node's outgoing edges, and a filter loop moves both
 * until an edge passes the membership test. In all mode, marked by index -1, it counts ids
 * instead. Construction and increment share that search. Node lists are held by pointer and their
 * length is read at creation, so a list must stay alive and unchanged during the walk.
 */
#include "rtm/constraint_graph/rtm_super_ct_iterators.h"

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

// ---------------------------------------------------------------------------
// CONSTRAINT_EDGE_ITERATOR
// ---------------------------------------------------------------------------

CONSTRAINT_EDGE_ITERATOR::PAIR CONSTRAINT_EDGE_ITERATOR::edges(uint32_t index, const RTM_CONSTRAINT_GRAPH& graph,
                                                               bool by_region)
{
    // Handled before the cast to int below, because inside the iterator all mode is index -1 and
    // has no node list. The count is read once, so both ends of the pair agree on it.
    if (index == RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS) {
        const uint32_t end_id = graph.get_num_edges();
        return PAIR(CONSTRAINT_EDGE_ITERATOR(graph, 0, end_id), CONSTRAINT_EDGE_ITERATOR(graph, end_id, end_id));
    }
    const std::vector<uint32_t>& nodes =
        by_region ? graph.get_rdg_nodes_for_cc(index) : graph.get_rdg_nodes_for_super_ct(index);
    const int i = static_cast<int>(index);
    return PAIR(CONSTRAINT_EDGE_ITERATOR(i, nodes, false, graph, by_region),
                CONSTRAINT_EDGE_ITERATOR(i, nodes, true, graph, by_region));
}

// Only sets the positions and searches nothing, so each public constructor, here or in a derived
// class, can run its own initialize() exactly once. At the end the node position equals the list
// size and the edge range stays untouched.
CONSTRAINT_EDGE_ITERATOR::CONSTRAINT_EDGE_ITERATOR(DEFER, int index, const std::vector<uint32_t>& nodes, bool at_end,
                                                   const RTM_CONSTRAINT_GRAPH& graph, bool by_region)
    : m_index(index),
      m_nodes(&nodes),
      m_node_pos(at_end ? nodes.size() : 0),
      m_node_end(nodes.size()),
      m_graph(&graph),
      m_by_region(by_region)
{}

CONSTRAINT_EDGE_ITERATOR::CONSTRAINT_EDGE_ITERATOR(int index, const std::vector<uint32_t>& nodes, bool at_end,
                                                   const RTM_CONSTRAINT_GRAPH& graph, bool by_region)
    : CONSTRAINT_EDGE_ITERATOR(DEFER(), index, nodes, at_end, graph, by_region)
{
    // While this constructor runs, virtual calls resolve to this class, so an override in a
    // derived class would not be reached from here. The qualified name makes that visible.
    if (!at_end) CONSTRAINT_EDGE_ITERATOR::initialize();
}

// Starts from the deferred end state and then narrows both node positions. With five nodes, [0, 2)
// and [2, 5) visit positions 0, 1 and then 2, 3, 4, so no node is walked twice or left out.
CONSTRAINT_EDGE_ITERATOR::CONSTRAINT_EDGE_ITERATOR(int index, const std::vector<uint32_t>& nodes, size_t first,
                                                   size_t last, bool at_end, const RTM_CONSTRAINT_GRAPH& graph,
                                                   bool by_region)
    : CONSTRAINT_EDGE_ITERATOR(DEFER(), index, nodes, true, graph, by_region)
{
    RTM_ASSERT(first <= last && last <= nodes.size());
    m_node_pos = at_end ? last : first;
    m_node_end = last;
    // Must follow the two assignments above, since the search starts at m_node_pos and stops at
    // m_node_end.
    if (!at_end) CONSTRAINT_EDGE_ITERATOR::initialize();
}

CONSTRAINT_EDGE_ITERATOR::CONSTRAINT_EDGE_ITERATOR(const RTM_CONSTRAINT_GRAPH& graph, uint32_t id, uint32_t end_id)
    : m_index(-1),
      m_store(&graph.edge_store()),
      m_id(id),
      m_end_id(end_id),
      m_graph(&graph)
{
    // The given id may be a free or disabled record, so the begin iterator moves to the first live
    // one. If there is none it lands on end_id and equals the end iterator.
    next_live_id();
}

// Loads the outgoing edges of the node at m_node_pos, which must be below m_node_end. Either the
// snapshot pointers or the graph's own iterators are set, and m_on_host tells the range helpers
// which pair is valid.
void CONSTRAINT_EDGE_ITERATOR::take_node_range()
{
    const uint32_t node = (*m_nodes)[m_node_pos];
    const RTM_DUAL_GRAPH* dual = m_graph->dual_graph();
    // Partition walks read the host through its ordinary edge list, because the snapshot is
    // grouped by super clock transfer and m_index would be the wrong key.
    m_on_host = !m_by_region && m_index >= 0 && dual != nullptr && dual->has_host_node() &&
                node == dual->get_host_node_id();
    if (m_on_host) {
        // Fetched once and kept by shared ownership, so the raw pointers taken below stay valid
        // for this iterator and for copies of it.
        if (m_host_edges == nullptr) m_host_edges = m_graph->host_src_edges_by_super_ct();
        const std::vector<RBF_EDGE*>& edges = (*m_host_edges)[static_cast<size_t>(m_index)];
        m_host_pos = edges.data();
        m_host_end = edges.data() + edges.size();
        return;
    }
    m_rbf_edge_it = m_graph->begin_src_edges(node);
    m_rbf_edge_it_end = m_graph->end_src_edges(node);
}

void CONSTRAINT_EDGE_ITERATOR::initialize()
{
    RTM_ASSERT(!all_components());
    // With an empty list both ends sit at position 0, so begin equals end without a node being
    // read.
    if (m_node_pos >= m_node_end) return;
    take_node_range();
    find_next_entry();
}

// Stops on the last node even if that one is exhausted too; the caller turns this state into the
// end. With edge counts 0, 0, 3 it goes from position 0 to 2 and stops at the first edge there.
void CONSTRAINT_EDGE_ITERATOR::advance_past_empty_inner_containers()
{
    RTM_ASSERT(!all_components());
    while (m_node_pos < m_node_end && range_done() && m_node_pos + 1 < m_node_end) {
        ++m_node_pos;
        take_node_range();
    }
}

// Tests the current edge before moving, so a caller that has already yielded it must step first.
// Each rejected edge is stepped over and the loop starts again, because that step may have used up
// the node's range.
template <class ACCEPT>
void CONSTRAINT_EDGE_ITERATOR::find_next_entry_with(ACCEPT accept)
{
    RTM_ASSERT(!all_components());
    for (;;) {
        advance_past_empty_inner_containers();
        if (m_node_pos >= m_node_end) return;
        if (range_done()) {
            // The last node has no edges left.
            m_node_pos = m_node_end;
            return;
        }
        const RBF_EDGE* edge = range_edge();
        // The order matters: accept() takes a reference and must not see a null entry. Host edges
        // from the snapshot pass the same tests, so one disabled since the snapshot was made is
        // skipped as well.
        if (edge != nullptr && !edge->is_disabled() && accept(*edge)) return;
        range_step();
    }
}

void CONSTRAINT_EDGE_ITERATOR::find_next_entry()
{
    if (m_by_region) {
        // Both ends are tested against the partition, so an edge that leaves it is dropped even
        // though its source is in the node list.
        const uint32_t pid = static_cast<uint32_t>(m_index);
        find_next_entry_with([this, pid](const RBF_EDGE& e) {
            return m_graph->edge_part_of_cc(e.get_src_node_id(), e.get_dst_node_id(), pid);
        });
    } else {
        find_next_entry_in_super_ct();
    }
}

// Kept apart from the virtual find_next_entry() so that the derived class can run this walk
// directly, without the test of m_by_region.
void CONSTRAINT_EDGE_ITERATOR::find_next_entry_in_super_ct()
{
    const int sct = m_index;
    find_next_entry_with([this, sct](const RBF_EDGE& e) { return m_graph->constraint_edge_part_of_super_ct(e, sct); });
}

// Looks at m_id itself first, so an increment has to raise it beforehand. If ids 1 and 2 are free
// or disabled, stepping from 0 raises m_id to 1 and ends on 3. The record found is cached for
// operator*, and null is cached when the ids run out.
void CONSTRAINT_EDGE_ITERATOR::next_live_id()
{
    // Free and disabled records are not constraints.
    while (m_id < m_end_id) {
        RBF_EDGE* edge = m_graph->get_edge_ptr(m_id);
        if (edge != nullptr && !edge->is_disabled()) {
            m_live = edge;
            return;
        }
        ++m_id;
    }
    m_live = nullptr;
}

RBF_EDGE* CONSTRAINT_EDGE_ITERATOR::operator*() const
{
    if (all_components()) return m_id < m_end_id ? m_live : nullptr;
    return m_node_pos < m_node_end ? range_edge() : nullptr;
}

CONSTRAINT_EDGE_ITERATOR& CONSTRAINT_EDGE_ITERATOR::operator++()
{
    if (all_components()) {
        if (m_id < m_end_id) {
            ++m_id;
            next_live_id();
        }
        return *this;
    }
    if (m_node_pos >= m_node_end) return *this;
    // The step has to come first: the search accepts the edge it stands on and would otherwise
    // return the same one forever.
    range_step();
    find_next_entry();
    return *this;
}

bool CONSTRAINT_EDGE_ITERATOR::operator==(const CONSTRAINT_EDGE_ITERATOR& o) const
{
    if (all_components() != o.all_components()) return false;
    if (all_components()) return m_id == o.m_id;
    if (m_node_pos != o.m_node_pos) return false;
    // Decided before any edge position is compared, since an end iterator never loaded a range and
    // its edge iterators hold no meaningful position.
    if (m_node_pos >= m_node_end || o.m_node_pos >= o.m_node_end) return true;
    // The two kinds of position cannot be compared with each other; only the one selected by
    // m_on_host is current.
    if (m_on_host != o.m_on_host) return false;
    return m_on_host ? m_host_pos == o.m_host_pos : m_rbf_edge_it == o.m_rbf_edge_it;
}

// ---------------------------------------------------------------------------
// SUPER_CT_CONSTRAINT_EDGE_ITERATOR
// ---------------------------------------------------------------------------

SUPER_CT_CONSTRAINT_EDGE_ITERATOR::SUPER_CT_CONSTRAINT_EDGE_ITERATOR(int sct, const std::vector<uint32_t>& nodes,
                                                                     bool at_end, const RTM_CONSTRAINT_GRAPH& graph)
    : CONSTRAINT_EDGE_ITERATOR(DEFER(), sct, nodes, at_end, graph, false)
{
    // The base was built with DEFER, so no search has run yet and this is the only one.
    if (!at_end) SUPER_CT_CONSTRAINT_EDGE_ITERATOR::initialize();
}

void SUPER_CT_CONSTRAINT_EDGE_ITERATOR::initialize()
{
    RTM_ASSERT(!all_components());
    if (m_node_pos >= m_node_end) return;
    take_node_range();
    // Qualified to bind at compile time; otherwise this repeats the base initialize().
    SUPER_CT_CONSTRAINT_EDGE_ITERATOR::find_next_entry();
}

void SUPER_CT_CONSTRAINT_EDGE_ITERATOR::find_next_entry() { find_next_entry_in_super_ct(); }

// ---------------------------------------------------------------------------
// RDG_EDGE_ITERATOR
// ---------------------------------------------------------------------------

RDG_EDGE_ITERATOR::RDG_EDGE_ITERATOR(DEFER, int index, const std::vector<uint32_t>& nodes, bool at_end,
                                     const RTM_DUAL_GRAPH& dual_graph, const RTM_CONSTRAINT_GRAPH& graph,
                                     bool by_region)
    : m_index(index),
      m_nodes(&nodes),
      m_node_pos(at_end ? nodes.size() : 0),
      m_node_end(nodes.size()),
      m_dual_graph(&dual_graph),
      m_graph(&graph),
      m_by_region(by_region)
{}

RDG_EDGE_ITERATOR::RDG_EDGE_ITERATOR(int index, const std::vector<uint32_t>& nodes, bool at_end,
                                     const RTM_DUAL_GRAPH& dual_graph, const RTM_CONSTRAINT_GRAPH& graph,
                                     bool by_region)
    : RDG_EDGE_ITERATOR(DEFER(), index, nodes, at_end, dual_graph, graph, by_region)
{
    if (!at_end) RDG_EDGE_ITERATOR::initialize();
}

// Takes the id as it is, with no search for a live record as in the constraint-edge form. An id
// equal to the edge count serves as the end.
RDG_EDGE_ITERATOR::RDG_EDGE_ITERATOR(const RTM_DUAL_GRAPH& dual_graph, const RTM_CONSTRAINT_GRAPH& graph,
                                     uint32_t edge_id)
    : m_index(-1),
      m_dual_graph(&dual_graph),
      m_edge(edge_id),
      m_graph(&graph)
{}

// Stores offsets into the combined edge list, not edge ids; each offset is translated to an id
// when the edge is read.
void RDG_EDGE_ITERATOR::take_node_range()
{
    const RDG_NODE& node = m_dual_graph->get_node((*m_nodes)[m_node_pos]);
    m_edge_pos = node.out_begin();
    m_edge_end = node.out_end();
}

void RDG_EDGE_ITERATOR::initialize()
{
    RTM_ASSERT(!all_components());
    if (m_node_pos >= m_node_end) return;
    take_node_range();
    find_next_entry();
}

// Expects the range of the current node to be loaded and m_node_pos to be below m_node_end. Unlike
// the constraint-edge walk, the inner loop itself leaves the last node: with edge counts 2, 0, 1,
// using up offset range 0 moves past position 1 to position 2, and using up that one gives
// position 3, the end.
template <class ACCEPT>
void RDG_EDGE_ITERATOR::find_next_entry_with(ACCEPT accept)
{
    RTM_ASSERT(!all_components());
    for (;;) {
        while (m_edge_pos >= m_edge_end) {
            if (++m_node_pos >= m_node_end) {
                m_node_pos = m_node_end;
                return;
            }
            take_node_range();
        }
        const RDG_EDGE& edge = m_dual_graph->get_edge(m_dual_graph->get_combined_edge_from_offset(m_edge_pos));
        if (accept(edge)) return;
        ++m_edge_pos;
    }
}

// Uses the same partition test as the constraint edges, applied to the node ids at both ends of
// the dual-graph edge.
void RDG_EDGE_ITERATOR::find_next_entry()
{
    if (m_by_region) {
        const uint32_t pid = static_cast<uint32_t>(m_index);
        find_next_entry_with([this, pid](const RDG_EDGE& e) {
            return m_graph->edge_part_of_cc(e.get_src_node_id(), e.get_dst_node_id(), pid);
        });
    } else {
        find_next_entry_in_super_ct();
    }
}

void RDG_EDGE_ITERATOR::find_next_entry_in_super_ct()
{
    const int sct = m_index;
    find_next_entry_with([this, sct](const RDG_EDGE& e) { return m_graph->rdg_edge_part_of_super_ct(e, sct); });
}

// Returns a reference, so there is no null to signal the end as in the constraint-edge iterator;
// compare with the end iterator before reading.
const RDG_EDGE& RDG_EDGE_ITERATOR::operator*() const
{
    if (all_components()) return m_dual_graph->get_edge(m_edge);
    RTM_ASSERT(m_node_pos < m_node_end);
    return m_dual_graph->get_edge(m_dual_graph->get_combined_edge_from_offset(m_edge_pos));
}

RDG_EDGE_ITERATOR& RDG_EDGE_ITERATOR::operator++()
{
    if (all_components()) {
        // The bound keeps an iterator at the end from running past the edge count, where it would
        // no longer equal the end.
        if (m_edge < m_dual_graph->get_num_edges()) ++m_edge;
        return *this;
    }
    if (m_node_pos >= m_node_end) return *this;
    ++m_edge_pos;
    find_next_entry();
    return *this;
}

bool RDG_EDGE_ITERATOR::operator==(const RDG_EDGE_ITERATOR& o) const
{
    if (all_components() != o.all_components()) return false;
    if (all_components()) return m_edge == o.m_edge;
    if (m_node_pos != o.m_node_pos) return false;
    // An end iterator built from a list still has edge offset 0, while one that walked there keeps
    // its last offset, so offsets must not be compared at the end.
    if (m_node_pos >= m_node_end || o.m_node_pos >= o.m_node_end) return true;
    return m_edge_pos == o.m_edge_pos;
}

// ---------------------------------------------------------------------------
// SUPER_CT_RDG_EDGE_ITERATOR
// ---------------------------------------------------------------------------

std::pair<SUPER_CT_RDG_EDGE_ITERATOR, SUPER_CT_RDG_EDGE_ITERATOR>
SUPER_CT_RDG_EDGE_ITERATOR::edges(uint32_t sct, const RTM_DUAL_GRAPH& dual_graph, const RTM_CONSTRAINT_GRAPH& graph)
{
    using RESULT = std::pair<SUPER_CT_RDG_EDGE_ITERATOR, SUPER_CT_RDG_EDGE_ITERATOR>;
    // Begin and end are plain edge ids 0 and the edge count, so a graph without edges gives an
    // equal pair.
    if (sct == RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS)
        return RESULT(SUPER_CT_RDG_EDGE_ITERATOR(dual_graph, graph, 0),
                      SUPER_CT_RDG_EDGE_ITERATOR(dual_graph, graph, dual_graph.get_num_edges()));
    const std::vector<uint32_t>& nodes = graph.get_rdg_nodes_for_super_ct(sct);
    const int i = static_cast<int>(sct);
    return RESULT(SUPER_CT_RDG_EDGE_ITERATOR(i, nodes, false, dual_graph, graph),
                  SUPER_CT_RDG_EDGE_ITERATOR(i, nodes, true, dual_graph, graph));
}

SUPER_CT_RDG_EDGE_ITERATOR::SUPER_CT_RDG_EDGE_ITERATOR(int sct, const std::vector<uint32_t>& nodes, bool at_end,
                                                       const RTM_DUAL_GRAPH& dual_graph,
                                                       const RTM_CONSTRAINT_GRAPH& graph)
    : RDG_EDGE_ITERATOR(DEFER(), sct, nodes, at_end, dual_graph, graph, false)
{
    if (!at_end) SUPER_CT_RDG_EDGE_ITERATOR::initialize();
}

void SUPER_CT_RDG_EDGE_ITERATOR::initialize()
{
    RTM_ASSERT(!all_components());
    if (m_node_pos >= m_node_end) return;
    take_node_range();
    SUPER_CT_RDG_EDGE_ITERATOR::find_next_entry();
}

void SUPER_CT_RDG_EDGE_ITERATOR::find_next_entry() { find_next_entry_in_super_ct(); }

// ---------------------------------------------------------------------------
// Node-id iterators
// ---------------------------------------------------------------------------

namespace {
// Prefers the dual graph's node count and falls back to the constraint graph's own when no dual
// graph is attached.
uint32_t l_num_nodes(const RTM_CONSTRAINT_GRAPH& graph)
{
    return graph.dual_graph() != nullptr ? graph.dual_graph()->get_num_nodes() : graph.get_num_nodes();
}

// The begin/end pair of a node-id iterator over index's node list, or over
// every id for ALL_SUPER_CTS.
template <class ITERATOR>
std::pair<ITERATOR, ITERATOR> l_node_id_range(uint32_t index, const RTM_CONSTRAINT_GRAPH& graph, bool by_region)
{
    using RESULT = std::pair<ITERATOR, ITERATOR>;
    if (index == RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS) return RESULT(ITERATOR(0u), ITERATOR(l_num_nodes(graph)));
    const std::vector<uint32_t>& nodes =
        by_region ? graph.get_rdg_nodes_for_cc(index) : graph.get_rdg_nodes_for_super_ct(index);
    const int i = static_cast<int>(index);
    // Nothing is filtered here: each listed id is yielded in list order, and an empty list gives
    // two iterators at position 0.
    return RESULT(ITERATOR(i, nodes, 0), ITERATOR(i, nodes, nodes.size()));
}
}  // namespace

RDG_NODE_ID_ITERATOR::PAIR RDG_NODE_ID_ITERATOR::nodes(uint32_t index, const RTM_CONSTRAINT_GRAPH& graph,
                                                       bool by_region)
{
    return l_node_id_range<RDG_NODE_ID_ITERATOR>(index, graph, by_region);
}

// Instantiates the shared helper with the derived type, so the pair's iterators keep their own
// operator++ and its return type.
SUPER_CT_RDG_NODE_ID_ITERATOR::PAIR SUPER_CT_RDG_NODE_ID_ITERATOR::nodes(uint32_t sct,
                                                                         const RTM_CONSTRAINT_GRAPH& graph)
{
    return l_node_id_range<SUPER_CT_RDG_NODE_ID_ITERATOR>(sct, graph, false);
}
