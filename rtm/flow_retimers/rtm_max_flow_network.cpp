/*
 * Computes a maximum flow and shifts the retiming values of the nodes on the source side of a
 * minimum cut. Nodes come first, then both ends, then arcs, because the arc methods compare
 * against the target to decide what to leave out. The solver is then created and run before
 * update_retiming_solution_using_min_cut walks the residual graph depth first.
 */
#include "rtm/flow_retimers/rtm_max_flow_network.h"

#include <deque>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"

RTM_FILE_INIT();

// m_walking_out reads m_out and so must stay declared after it; a node without outgoing arcs
// starts on its incoming ones.
DFS_STACK_ENTRY::DFS_STACK_ENTRY(const lemon::ListDigraph& graph, lemon::ListDigraphBase::Node node)
    : m_node(node),
      m_in(graph, node),
      m_out(graph, node),
      m_walking_out(m_out != lemon::INVALID)
{}

void DFS_STACK_ENTRY::advance()
{
    if (m_walking_out) {
        ++m_out;
        // m_in already stands on the first incoming arc, so the switch must not move it.
        if (m_out == lemon::INVALID) m_walking_out = false;
    } else {
        ++m_in;
    }
}

lemon::ListDigraph::Arc DFS_STACK_ENTRY::get_current_arc() const
{
    return m_walking_out ? lemon::ListDigraph::Arc(m_out) : lemon::ListDigraph::Arc(m_in);
}

FLOW_NODE DFS_STACK_ENTRY::get_current_neighbor(const lemon::ListDigraph& graph) const
{
    return m_walking_out ? graph.target(get_current_arc()) : graph.source(get_current_arc());
}

RTM_MAX_FLOW_NETWORK::RTM_MAX_FLOW_NETWORK(int num_nodes, int num_arcs)
    : m_graph(std::make_unique<lemon::ListDigraph>())
{
    m_graph->reserveNode(num_nodes + 1);
    m_graph->reserveArc(num_arcs > 0 ? num_arcs : 0);
    m_capacity = std::make_unique<CAPACITY_MAP>(*m_graph);
}

RTM_MAX_FLOW_NETWORK::~RTM_MAX_FLOW_NETWORK()
{
    // The solver points to the graph and the capacities, so it goes first.
    m_max_flow_algorithm.reset();
    m_capacity.reset();
    m_graph.reset();
}

int RTM_MAX_FLOW_NETWORK::add_node() { return m_graph->id(m_graph->addNode()); }

void RTM_MAX_FLOW_NETWORK::set_flow_source(int id)
{
    RTM_ASSERT(m_flow_source == FLOW_NODE(lemon::INVALID));
    m_flow_source = m_graph->nodeFromId(id);
}

void RTM_MAX_FLOW_NETWORK::set_flow_target(int id)
{
    RTM_ASSERT(m_flow_target == FLOW_NODE(lemon::INVALID));
    m_flow_target = m_graph->nodeFromId(id);
}

void RTM_MAX_FLOW_NETWORK::add_arc(lemon::ListDigraphBase::Node tail, lemon::ListDigraphBase::Node head, long capacity)
{
    if (tail == m_flow_target) return;
    (*m_capacity)[m_graph->addArc(tail, head)] = capacity;
}

void RTM_MAX_FLOW_NETWORK::add_arc(int tail, int head, long capacity)
{
    add_arc(m_graph->nodeFromId(tail), m_graph->nodeFromId(head), capacity);
}

void RTM_MAX_FLOW_NETWORK::add_arc_from_source(int head, long capacity)
{
    const FLOW_NODE h = m_graph->nodeFromId(head);
    // Leaving before the sum grows keeps the initial cut value equal to the source capacities
    // actually stored.
    if (h == m_flow_target) return;
    add_arc(m_flow_source, h, capacity);
    m_initial_cut_value += capacity;
}

void RTM_MAX_FLOW_NETWORK::add_arc_to_target(int tail, long capacity)
{
    add_arc(m_graph->nodeFromId(tail), m_flow_target, capacity);
}

// Walks the arcs to count them, so the cost is linear.
int RTM_MAX_FLOW_NETWORK::num_arcs() const { return lemon::countArcs(*m_graph); }

void RTM_MAX_FLOW_NETWORK::create_max_flow_algorithm()
{
    RTM_ASSERT(m_flow_source != FLOW_NODE(lemon::INVALID));
    RTM_ASSERT(m_flow_target != FLOW_NODE(lemon::INVALID));
    m_max_flow_algorithm = std::make_unique<PREFLOW>(*m_graph, *m_capacity, m_flow_source, m_flow_target);
}

long RTM_MAX_FLOW_NETWORK::run_max_flow_algorithm()
{
    RTM_ASSERT(m_max_flow_algorithm.get() != nullptr);
    // The second phase turns the preflow into a true flow, which the per-arc residual test relies
    // on.
    m_max_flow_algorithm->run();
    return m_max_flow_algorithm->flowValue();
}

// With source -> a of capacity 5 and a -> target of 3, the flow is 3; 2 units stay free on the
// first arc, so a moves by delta and the count is 1. With 3 and 5 the first arc is full and
// nothing moves.
int RTM_MAX_FLOW_NETWORK::update_retiming_solution_using_min_cut(RTM_RETIMING_SOLUTION& solution, int delta) const
{
    RTM_PROFILE_BIN bin("update_retiming_solution_using_min_cut");
    RTM_ASSERT(m_max_flow_algorithm.get() != nullptr);
    const PREFLOW::FlowMap& flow = m_max_flow_algorithm->flowMap();
    lemon::ListDigraph::NodeMap<bool> visited(*m_graph, false);
    std::deque<DFS_STACK_ENTRY> stack;
    stack.emplace_back(*m_graph, m_flow_source);
    int count = 0;
    while (!stack.empty()) {
        DFS_STACK_ENTRY& top = stack.back();
        if (top.is_fully_expanded()) {
            stack.pop_back();
            continue;
        }
        if (!top.is_current_arc_in_residual_graph(*m_capacity, flow)) {
            top.advance();
            continue;
        }
        const FLOW_NODE neighbor_node = top.get_current_neighbor(*m_graph);
        if (visited[neighbor_node]) {
            top.advance();
            continue;
        }
        // Moves on before the push, so this frame resumes at its next arc once the neighbor's
        // frame is popped.
        top.advance();
        visited[neighbor_node] = true;
        stack.emplace_back(*m_graph, neighbor_node);
        // The source is not marked at the start and can be reached once more over an arc that
        // carries flow; its r must stay unchanged.
        if (neighbor_node == m_flow_source) continue;
        // A residual path to the target would mean the flow was not maximal.
        RTM_ASSERT(neighbor_node != m_flow_target);
        const unsigned int id = static_cast<unsigned int>(m_graph->id(neighbor_node));
        solution.set_r(id, solution.get_r(id) + delta);
        ++count;
    }
    return count;
}
