// The flow network of one step of the max-flow retimer: a LEMON ListDigraph
// with 64-bit capacities, one source and one target, its maximum flow by
// LEMON's preflow, and the one-step retiming change given by the source side
// of the minimum cut.
//
// Network node ids are dual-graph node ids (the source is added last). Arcs
// that can never cross a source-target cut are not stored: arcs leaving the
// target and arcs from the source to the target. The capacities of the arcs
// leaving the source sum to the initial cut value, the cost of moving
// nothing. One thread builds, solves and applies a network, then drops it.
#pragma once

#include <memory>

#include <lemon/list_graph.h>
#include <lemon/preflow.h>

class RTM_RETIMING_SOLUTION;

using FLOW_NODE = lemon::ListDigraph::Node;

// One frame of the minimum-cut search: a node with iterators over its
// outgoing arcs (walked first) and its incoming arcs.
class DFS_STACK_ENTRY
{
public:
    DFS_STACK_ENTRY(const lemon::ListDigraph& graph, lemon::ListDigraphBase::Node node);

    void advance();
    lemon::ListDigraph::Arc get_current_arc() const;
    // Outgoing: capacity - flow > 0; incoming: flow > 0.
    template <class CAP, class FLOW>
    bool is_current_arc_in_residual_graph(const CAP& capacity, const FLOW& flow) const
    {
        const lemon::ListDigraph::Arc a = get_current_arc();
        return m_walking_out ? capacity[a] - flow[a] > 0 : flow[a] > 0;
    }
    FLOW_NODE get_current_neighbor(const lemon::ListDigraph& graph) const;
    bool is_fully_expanded() const { return !m_walking_out && m_in == lemon::INVALID; }
    FLOW_NODE get_node() const { return m_node; }

private:
    FLOW_NODE m_node;
    lemon::ListDigraph::InArcIt m_in;
    lemon::ListDigraph::OutArcIt m_out;
    bool m_walking_out;
};

class RTM_MAX_FLOW_NETWORK
{
public:
    using CAPACITY_MAP = lemon::ListDigraph::ArcMap<long>;
    using PREFLOW = lemon::Preflow<lemon::ListDigraph, CAPACITY_MAP>;

    // Reserves room for num_nodes + 1 nodes (the source) and num_arcs arcs.
    RTM_MAX_FLOW_NETWORK(int num_nodes, int num_arcs);
    ~RTM_MAX_FLOW_NETWORK();
    RTM_MAX_FLOW_NETWORK(const RTM_MAX_FLOW_NETWORK&) = delete;
    RTM_MAX_FLOW_NETWORK& operator=(const RTM_MAX_FLOW_NETWORK&) = delete;

    int add_node();
    // Each once ("m_flow_source == FLOW_NODE(lemon::INVALID)" and the
    // target's text otherwise).
    void set_flow_source(int id);
    void set_flow_target(int id);
    // tail -> head; nothing from the target.
    void add_arc(lemon::ListDigraphBase::Node tail, lemon::ListDigraphBase::Node head, long capacity);
    void add_arc(int tail, int head, long capacity);
    // source -> head, adding the capacity to the initial cut value; nothing
    // (and no change) when head is the target.
    void add_arc_from_source(int head, long capacity);
    // tail -> target; nothing from the target.
    void add_arc_to_target(int tail, long capacity);
    long get_initial_cut_value() const { return m_initial_cut_value; }
    int num_arcs() const;
    const lemon::ListDigraph& graph() const { return *m_graph; }
    long get_capacity(lemon::ListDigraph::Arc arc) const { return (*m_capacity)[arc]; }

    // The preflow over the network; both ends must be set.
    void create_max_flow_algorithm();
    // Both phases; the flow into the target.
    long run_max_flow_algorithm();
    // Adds delta to r of every node reachable from the source in the
    // residual network (the source excluded); returns how many changed.
    // Reaching the target is "neighbor_node != m_flow_target".
    int update_retiming_solution_using_min_cut(RTM_RETIMING_SOLUTION& solution, int delta) const;

private:
    std::unique_ptr<lemon::ListDigraph> m_graph;
    std::unique_ptr<CAPACITY_MAP> m_capacity;
    FLOW_NODE m_flow_source = FLOW_NODE(lemon::INVALID);
    FLOW_NODE m_flow_target = FLOW_NODE(lemon::INVALID);
    long m_initial_cut_value = 0;
    std::unique_ptr<PREFLOW> m_max_flow_algorithm;
};
