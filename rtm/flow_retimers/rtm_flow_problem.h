// A min-cost-flow network held apart from any solver: a LEMON SmartDigraph
// with arc costs and capacities (and node supplies when asked for), filled
// by the min-cost-flow retimer and then loaded into one solver.
//
// Arc costs are retimed constraint weights, arc capacities the price per
// unit of violation. One problem belongs to one retimer on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <lemon/smart_graph.h>

// Compile-time flag of the formulation templates: false for a FLOW_PROBLEM,
// true for the solvers that are filled arc by arc.
template <bool INCREMENTAL>
struct RTM_INCREMENTAL_TAG
{};

class FLOW_PROBLEM
{
public:
    using GRAPH = lemon::SmartDigraph;
    using NODE = GRAPH::Node;
    using ARC = GRAPH::Arc;
    using LONG_ARC_MAP = GRAPH::ArcMap<long>;
    using LONG_NODE_MAP = GRAPH::NodeMap<long>;

    // Reserves room for the nodes and arcs; the supply map exists only with
    // `with_supplies`. Debug lines at verbosity 3 and more start with name.
    FLOW_PROBLEM(int expected_nodes, int expected_arcs, bool with_supplies, int verbosity, std::string name);
    ~FLOW_PROBLEM();
    FLOW_PROBLEM(const FLOW_PROBLEM&) = delete;
    FLOW_PROBLEM& operator=(const FLOW_PROBLEM&) = delete;

    // A new node, supply 0.
    NODE add_node();
    // A new arc; returns its id and raises the largest absolute cost.
    int add_arc(NODE source, NODE target, long cost, long capacity);
    // Adds delta to the supply of node; a problem without supplies is
    // "has_supplies()".
    void add_supply(NODE node, long delta);

    const GRAPH& get_network() const { return *m_graph; }
    bool has_supplies() const { return m_supply_map != nullptr; }
    long get_cost(ARC a) const { return (*m_cost_map)[a]; }
    long get_capacity(ARC a) const { return (*m_capacity_map)[a]; }
    // 0 without supplies.
    long get_supply(NODE n) const { return m_supply_map ? (*m_supply_map)[n] : 0; }
    const LONG_ARC_MAP& cost_map() const { return *m_cost_map; }
    const LONG_ARC_MAP& capacity_map() const { return *m_capacity_map; }
    const LONG_NODE_MAP* supply_map() const { return m_supply_map.get(); }
    int64_t get_num_nodes_added() const { return m_num_nodes; }
    int64_t get_num_arcs_added() const { return m_num_arcs; }
    long get_max_abs_cost() const { return m_max_abs_cost; }
    const std::string& get_name() const { return m_name; }

    // Writes the arcs in the LEMON graph format, nodes section skipped, arc
    // maps "costs" and "capacities"; a file that cannot be opened logs
    // "Open failed: %s" and writes nothing. Returns whether it was written.
    bool dump(const std::string& file_name) const;

    // Loads the problem into a solver built on get_network(): costs, upper
    // bounds and (when present) supplies through the solver's maps; with
    // RTM_FLOW_RETIMER_DUMP_NETWORK the problem is also written to
    // "flow_network.<index>.networkdmp". Network simplex resets first.
    template <class SOLVER>
    void initialize_min_cost_flow_algorithm(SOLVER& solver, int index) const;
    // Complementary slackness of a solved solver, every arc from the last
    // to the first: reduced cost > 0 needs flow 0 ("flow == 0"), < 0 needs
    // flow = capacity ("flow == capacity"), and 0 <= flow <= capacity
    // ("flow >= 0", "flow <= capacity").
    template <class SOLVER>
    void check_optimality_conditions(const SOLVER& solver) const;

private:
    void dump_if_asked(int index) const;

    // Declaration order is destruction order reversed: maps go before the
    // graph they observe.
    std::unique_ptr<GRAPH> m_graph;
    std::unique_ptr<LONG_ARC_MAP> m_capacity_map;
    std::unique_ptr<LONG_NODE_MAP> m_supply_map;
    std::unique_ptr<LONG_ARC_MAP> m_cost_map;
    int m_verbosity;
    int64_t m_num_nodes = 0;
    int64_t m_num_arcs = 0;
    std::string m_name;
    long m_max_abs_cost = 0;
};

// Id adapters that let the formulation treat LEMON handles and plain solver
// indices alike.
inline FLOW_PROBLEM::NODE get_node_from_id(int id, RTM_INCREMENTAL_TAG<false>)
{
    return lemon::SmartDigraph::nodeFromId(id);
}
inline int get_node_from_id(int id, RTM_INCREMENTAL_TAG<true>) { return id; }
inline int get_id_from_arc(lemon::SmartDigraphBase::Arc a) { return lemon::SmartDigraph::id(a); }
inline int get_id_from_arc(int a) { return a; }
inline int get_id_from_node(lemon::SmartDigraphBase::Node n) { return lemon::SmartDigraph::id(n); }
inline int get_id_from_node(int n) { return n; }

// --- Templates ------------------------------------------------------------------

#include <type_traits>
#include <utility>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"

namespace rtm_flow_problem_detail {
// Network simplex has reset(bool); cost scaling does not.
template <class S, class = void>
struct HAS_RESET_BOOL : std::false_type
{};
template <class S>
struct HAS_RESET_BOOL<S, std::void_t<decltype(std::declval<S&>().reset(false))>> : std::true_type
{};
}  // namespace rtm_flow_problem_detail

template <class SOLVER>
void FLOW_PROBLEM::initialize_min_cost_flow_algorithm(SOLVER& solver, int index) const
{
    if constexpr (rtm_flow_problem_detail::HAS_RESET_BOOL<SOLVER>::value) solver.reset(false);
    solver.costMap(*m_cost_map);
    solver.upperMap(*m_capacity_map);
    if (m_supply_map) solver.supplyMap(*m_supply_map);
    dump_if_asked(index);
}

template <class SOLVER>
void FLOW_PROBLEM::check_optimality_conditions(const SOLVER& solver) const
{
    for (int id = m_graph->maxArcId(); id >= 0; --id) {
        const ARC a = GRAPH::arcFromId(id);
        const long cost = (*m_cost_map)[a];
        const long capacity = (*m_capacity_map)[a];
        const long flow = static_cast<long>(solver.flow(a));
        const long rc = cost + static_cast<long>(solver.potential(m_graph->source(a))) -
                        static_cast<long>(solver.potential(m_graph->target(a)));
        if (m_verbosity >= 3)
            RTM_DBG::msg("%s: Arc:%d  (%d -> %d)  Cost:%ld  Reduced Cost:%ld  Capacity:%ld  Flow:%ld", m_name.c_str(),
                         id, GRAPH::id(m_graph->source(a)), GRAPH::id(m_graph->target(a)), cost, rc, capacity, flow);
        if (rc > 0) {
            RTM_ASSERT(flow == 0);
        } else if (rc < 0) {
            RTM_ASSERT(flow == capacity);
        } else {
            RTM_ASSERT(flow >= 0);
            RTM_ASSERT(flow <= capacity);
        }
    }
}
