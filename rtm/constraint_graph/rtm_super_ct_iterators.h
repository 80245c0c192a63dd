// Iterators over one part of the constraint graph: the constraint edges,
// dual-graph edges and dual-graph node ids of one super clock transfer (SCT)
// or of one retiming partition (pid).
//
// List mode walks the served node list in its stored order (increasing node
// id for an SCT, the partition's order for a pid) and, per node, its edges
// leaving that node, so every edge whose source is in the served set is met once,
// at its source, and yielded when both its ends belong to it. All mode
// (index ALL_SUPER_CTS in the factories, -1 inside) walks every id; the
// constraint-edge form stops at the store's id count at creation, so edges
// added later are not seen. Disabled and free constraint-edge records are
// never yielded.
//
// Iterators only read and hold references to the graphs and node lists they
// walk: several threads may iterate at once while nobody changes the graphs.
// Adding an edge to a crowded node under an open iterator is caught by the
// index's bucket-count check, except at the host node of an SCT walk: its
// edges come from the graph's per-SCT snapshot (host_src_edges_by_super_ct),
// which the iterator holds from the first time it reaches the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "rtm/config/rtm_assert.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_dual_graph.h"

// Constraint edges of an SCT (by SCT) or of a partition (by region).
class CONSTRAINT_EDGE_ITERATOR
{
public:
    using PAIR = std::pair<CONSTRAINT_EDGE_ITERATOR, CONSTRAINT_EDGE_ITERATOR>;

    // The begin/end pair of SCT index (by_region false) or partition index
    // (by_region true); ALL_SUPER_CTS for every edge id below the current
    // count.
    static PAIR edges(uint32_t index, const RTM_CONSTRAINT_GRAPH& graph, bool by_region);

    // List mode over nodes: at the first accepted edge, or at the end.
    CONSTRAINT_EDGE_ITERATOR(int index, const std::vector<uint32_t>& nodes, bool at_end,
                             const RTM_CONSTRAINT_GRAPH& graph, bool by_region);
    // List mode over the node positions [first, last) only: walks over
    // consecutive position ranges, one after the other, meet the edges of
    // the walk over all of them, in its order.
    CONSTRAINT_EDGE_ITERATOR(int index, const std::vector<uint32_t>& nodes, size_t first, size_t last, bool at_end,
                             const RTM_CONSTRAINT_GRAPH& graph, bool by_region);
    // All mode at the first live edge id from id on, ids below end_id.
    CONSTRAINT_EDGE_ITERATOR(const RTM_CONSTRAINT_GRAPH& graph, uint32_t id, uint32_t end_id);

    // The current edge; null at the end.
    RBF_EDGE* operator*() const;
    CONSTRAINT_EDGE_ITERATOR& operator++();
    // Equal: both in all mode at the same id, or both in list mode at the
    // same node position and either at its end or at the same edge.
    bool operator==(const CONSTRAINT_EDGE_ITERATOR& o) const;
    bool operator!=(const CONSTRAINT_EDGE_ITERATOR& o) const { return !(*this == o); }

    bool all_components() const { return m_index == -1; }
    int get_index() const { return m_index; }

protected:
    struct DEFER
    {};
    // List mode without initialize(): derived classes run their own.
    CONSTRAINT_EDGE_ITERATOR(DEFER, int index, const std::vector<uint32_t>& nodes, bool at_end,
                             const RTM_CONSTRAINT_GRAPH& graph, bool by_region);

    // Takes the first node's edge range and finds the first accepted edge.
    virtual void initialize();
    // Moves over nodes without edges, stopping at the last node.
    virtual void advance_past_empty_inner_containers();
    // From the current edge on, the next accepted one (or the end).
    virtual void find_next_entry();

    // The list-mode walk with the acceptance test of the caller.
    template <class ACCEPT>
    void find_next_entry_with(ACCEPT accept);
    // The walk accepting edges with both ends in the SCT m_index.
    void find_next_entry_in_super_ct();
    void take_node_range();
    void next_live_id();

    int m_index = -1;
    const std::vector<uint32_t>* m_nodes = nullptr;
    size_t m_node_pos = 0;
    size_t m_node_end = 0;
    RTM_CONSTRAINT_GRAPH::NODE_ITERATOR m_rbf_edge_it;
    RTM_CONSTRAINT_GRAPH::NODE_ITERATOR m_rbf_edge_it_end;
    // At the host node of an SCT walk: its out-edges into the SCT, from the
    // graph's snapshot (the host's own list holds every SCT's edges).
    std::shared_ptr<const RTM_CONSTRAINT_GRAPH::HOST_SCT_EDGES> m_host_edges;
    RBF_EDGE* const* m_host_pos = nullptr;
    RBF_EDGE* const* m_host_end = nullptr;
    bool m_on_host = false;
    bool range_done() const { return m_on_host ? m_host_pos == m_host_end : m_rbf_edge_it == m_rbf_edge_it_end; }
    RBF_EDGE* range_edge() const { return m_on_host ? *m_host_pos : *m_rbf_edge_it; }
    void range_step()
    {
        if (m_on_host)
            ++m_host_pos;
        else
            ++m_rbf_edge_it;
    }
    // All mode; m_live is the record of m_id, found by next_live_id.
    const RTM_CONSTRAINT_GRAPH::EDGE_STORE* m_store = nullptr;
    RBF_EDGE* m_live = nullptr;
    uint32_t m_id = 0;
    uint32_t m_end_id = 0;
    const RTM_CONSTRAINT_GRAPH* m_graph = nullptr;
    bool m_by_region = false;
};

// Constraint edges of one SCT over a node list given by the caller (the
// region search builds it on the SCT's node list).
class SUPER_CT_CONSTRAINT_EDGE_ITERATOR : public CONSTRAINT_EDGE_ITERATOR
{
public:
    SUPER_CT_CONSTRAINT_EDGE_ITERATOR(int sct, const std::vector<uint32_t>& nodes, bool at_end,
                                      const RTM_CONSTRAINT_GRAPH& graph);

protected:
    void initialize() override;
    void find_next_entry() override;
};

// Dual-graph edges of an SCT (by SCT) or of a partition (by region): for each
// node of the list its outgoing edges in the order of the combined list.
class RDG_EDGE_ITERATOR
{
public:
    using PAIR = std::pair<RDG_EDGE_ITERATOR, RDG_EDGE_ITERATOR>;

    // List mode over nodes: at the first accepted edge, or at the end.
    RDG_EDGE_ITERATOR(int index, const std::vector<uint32_t>& nodes, bool at_end, const RTM_DUAL_GRAPH& dual_graph,
                      const RTM_CONSTRAINT_GRAPH& graph, bool by_region);
    // All mode at dual-graph edge edge_id.
    RDG_EDGE_ITERATOR(const RTM_DUAL_GRAPH& dual_graph, const RTM_CONSTRAINT_GRAPH& graph, uint32_t edge_id);

    const RDG_EDGE& operator*() const;
    RDG_EDGE_ITERATOR& operator++();
    bool operator==(const RDG_EDGE_ITERATOR& o) const;
    bool operator!=(const RDG_EDGE_ITERATOR& o) const { return !(*this == o); }

    bool all_components() const { return m_index == -1; }

protected:
    struct DEFER
    {};
    RDG_EDGE_ITERATOR(DEFER, int index, const std::vector<uint32_t>& nodes, bool at_end,
                      const RTM_DUAL_GRAPH& dual_graph, const RTM_CONSTRAINT_GRAPH& graph, bool by_region);

    virtual void initialize();
    virtual void find_next_entry();

    template <class ACCEPT>
    void find_next_entry_with(ACCEPT accept);
    // The walk accepting edges with both ends in the SCT m_index.
    void find_next_entry_in_super_ct();
    void take_node_range();

    int m_index = -1;
    const std::vector<uint32_t>* m_nodes = nullptr;
    size_t m_node_pos = 0;
    size_t m_node_end = 0;
    // Offsets into the dual graph's combined edge-id list.
    uint32_t m_edge_pos = 0;
    uint32_t m_edge_end = 0;
    const RTM_DUAL_GRAPH* m_dual_graph = nullptr;
    // All mode: the current dual-graph edge id.
    uint32_t m_edge = 0;
    const RTM_CONSTRAINT_GRAPH* m_graph = nullptr;
    bool m_by_region = false;
};

// Dual-graph edges of one SCT.
class SUPER_CT_RDG_EDGE_ITERATOR : public RDG_EDGE_ITERATOR
{
public:
    // The begin/end pair of sct; ALL_SUPER_CTS for every dual-graph edge in
    // id order.
    static std::pair<SUPER_CT_RDG_EDGE_ITERATOR, SUPER_CT_RDG_EDGE_ITERATOR>
    edges(uint32_t sct, const RTM_DUAL_GRAPH& dual_graph, const RTM_CONSTRAINT_GRAPH& graph);

    SUPER_CT_RDG_EDGE_ITERATOR(int sct, const std::vector<uint32_t>& nodes, bool at_end,
                               const RTM_DUAL_GRAPH& dual_graph, const RTM_CONSTRAINT_GRAPH& graph);
    SUPER_CT_RDG_EDGE_ITERATOR(const RTM_DUAL_GRAPH& dual_graph, const RTM_CONSTRAINT_GRAPH& graph, uint32_t edge_id)
        : RDG_EDGE_ITERATOR(dual_graph, graph, edge_id)
    {}

protected:
    void initialize() override;
    void find_next_entry() override;
};

// Node ids of an SCT or partition; all mode counts 0 .. N-1.
class RDG_NODE_ID_ITERATOR
{
public:
    using PAIR = std::pair<RDG_NODE_ID_ITERATOR, RDG_NODE_ID_ITERATOR>;

    static PAIR nodes(uint32_t index, const RTM_CONSTRAINT_GRAPH& graph, bool by_region);

    // All mode at counter.
    explicit RDG_NODE_ID_ITERATOR(uint32_t counter) : m_all_nodes(true), m_counter(counter) {}
    // List mode at position pos of nodes.
    RDG_NODE_ID_ITERATOR(int index, const std::vector<uint32_t>& nodes, size_t pos)
        : m_all_nodes(false),
          m_index(index),
          m_nodes(&nodes),
          m_pos(pos),
          m_end(nodes.size())
    {}

    // Inline: the retimers' node loops make one step per node.
    uint32_t operator*() const
    {
        if (m_all_nodes) return m_counter;
        RTM_ASSERT(m_pos < m_end);
        return (*m_nodes)[m_pos];
    }
    RDG_NODE_ID_ITERATOR& operator++()
    {
        if (m_all_nodes)
            ++m_counter;
        else if (m_pos < m_end)
            ++m_pos;
        return *this;
    }
    bool operator==(const RDG_NODE_ID_ITERATOR& o) const
    {
        return m_all_nodes == o.m_all_nodes && (m_all_nodes ? m_counter == o.m_counter : m_pos == o.m_pos);
    }
    bool operator!=(const RDG_NODE_ID_ITERATOR& o) const { return !(*this == o); }

private:
    bool m_all_nodes;
    int m_index = -1;
    uint32_t m_counter = 0;
    const std::vector<uint32_t>* m_nodes = nullptr;
    size_t m_pos = 0;
    size_t m_end = 0;
};

// Node ids of an SCT; all mode counts 0 .. N-1.
class SUPER_CT_RDG_NODE_ID_ITERATOR : public RDG_NODE_ID_ITERATOR
{
public:
    using PAIR = std::pair<SUPER_CT_RDG_NODE_ID_ITERATOR, SUPER_CT_RDG_NODE_ID_ITERATOR>;

    static PAIR nodes(uint32_t sct, const RTM_CONSTRAINT_GRAPH& graph);

    using RDG_NODE_ID_ITERATOR::RDG_NODE_ID_ITERATOR;

    SUPER_CT_RDG_NODE_ID_ITERATOR& operator++()
    {
        RDG_NODE_ID_ITERATOR::operator++();
        return *this;
    }
};
