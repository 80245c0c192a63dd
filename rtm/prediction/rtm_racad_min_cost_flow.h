// The prediction's min-cost flow: among the lag vectors that meet the
// constraint graph's difference constraints, one with the smallest total
// |lag - host lag|.
//
// Every constraint w + r(u) - r(v) >= 0 becomes an arc u -> v of cost w and
// unbounded capacity ("unrelaxed"); an arc pair of cost 0 and capacity 1
// between each node and the host ("relaxed") charges one unit per unit of
// |r(node) - r(host)|. The potentials of the optimal circulation are the new
// lags (the skews). Network simplex first; past its pivot limit, cost
// scaling on the costs reduced by the feasible lags.
//
// Costs and skews are 16-bit values, computed in 64 bits: a constraint
// weight outside 16 bits is an internal error, while a tight weight, a
// reduced cost or a skew outside them makes the solve fail (false), so that
// the caller keeps its Bellman-Ford lags. The solvers themselves run on
// 64-bit costs, so no potential wraps during the pivots.
//
// Threads: the parallel pivot rule and cost scaling use worker threads,
// joined before they return; everything else runs on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lemon/smart_graph.h>

#include "rtm/lemon/cost_scaling.h"
#include "rtm/lemon/network_simplex.h"
#include "rtm/netlist/rtm_slack.h"

class RTM_PERF;
class RTM_RETIMING_SOLUTION;
class RTM_TDB_CG_ADAPTER;
class TDB_NETLIST;

// The flow network: a circulation (every supply 0) on a SmartDigraph whose
// node and arc ids count up from 0.
class RACAD_FLOW_PROBLEM
{
public:
    using GRAPH = lemon::SmartDigraph;
    using COST = short;
    using NETWORK_SIMPLEX = lemon::NetworkSimplex<GRAPH, long, long>;
    using COST_SCALING = lemon::CostScaling<GRAPH, long, long>;
    static constexpr long INFINITE_CAPACITY = 0x7FFFFFFFFFFFFFFFL;

    RACAD_FLOW_PROBLEM(int nodes, int arcs);
    ~RACAD_FLOW_PROBLEM();
    RACAD_FLOW_PROBLEM(const RACAD_FLOW_PROBLEM&) = delete;
    RACAD_FLOW_PROBLEM& operator=(const RACAD_FLOW_PROBLEM&) = delete;

    int add_node();
    int add_arc(int source, int target, COST cost, long capacity);
    const GRAPH& get_network() const { return m_network; }

    int get_num_nodes() const { return m_num_nodes; }
    int get_num_arcs() const { return m_num_arcs; }
    int get_source(int arc) const { return GRAPH::id(m_network.source(GRAPH::arcFromId(arc))); }
    int get_target(int arc) const { return GRAPH::id(m_network.target(GRAPH::arcFromId(arc))); }
    COST get_cost(int arc) const { return m_cost[static_cast<size_t>(arc)]; }
    void set_cost(int arc, COST cost) { m_cost[static_cast<size_t>(arc)] = cost; }
    long get_capacity(int arc) const { return m_capacity[static_cast<size_t>(arc)]; }
    bool is_relaxed(int arc) const { return get_capacity(arc) != INFINITE_CAPACITY; }

    // Complementary slackness of the solver's last optimal run over every
    // arc it holds; a broken condition is an internal error.
    void check_optimality_condition(const NETWORK_SIMPLEX& solver) const;
    void check_optimality_condition(const COST_SCALING& solver) const;

private:
    GRAPH m_network;
    std::vector<COST> m_cost;
    std::vector<long> m_capacity;
    int m_num_nodes = 0;
    int m_num_arcs = 0;
};

class RTM_RACAD_MIN_COST_FLOW
{
public:
    using NETWORK_SIMPLEX = RACAD_FLOW_PROBLEM::NETWORK_SIMPLEX;
    using COST_SCALING = RACAD_FLOW_PROBLEM::COST_SCALING;
    static constexpr uint32_t NO_FLOW_NODE = 0xFFFFFFFFu;

    RTM_RACAD_MIN_COST_FLOW(RTM_TDB_CG_ADAPTER* graph, const RTM_SLACK_VEC& targets);

    // The whole solve from lags that meet every constraint; consumes them.
    // True with the skews set; false leaves every skew 0.
    bool compute_solution_using_min_cost_flow(std::unique_ptr<const RTM_RETIMING_SOLUTION> feasible);

    // The unrelaxed arcs (and the host's flow node, created first); false
    // when a tight weight does not fit 16 bits.
    bool init_unrelaxed_constraints(RACAD_FLOW_PROBLEM& problem, const RTM_RETIMING_SOLUTION* feasible);
    void init_relaxed_constraints(RACAD_FLOW_PROBLEM& problem);
    bool run_racad_retiming_algorithm(RACAD_FLOW_PROBLEM& problem, NETWORK_SIMPLEX& solver,
                                      const RTM_RETIMING_SOLUTION& feasible);
    bool run_racad_retiming_algorithm(const RACAD_FLOW_PROBLEM& problem, COST_SCALING& solver, RTM_PERF& perf,
                                      const RTM_RETIMING_SOLUTION& feasible);
    // Adds every violated graph edge (skip cache ignored) and continues the
    // solver; the unrelaxed constraints still violated, or -1 when a skew
    // left 16 bits.
    int solve_for_failed_arcs(NETWORK_SIMPLEX& solver, const RACAD_FLOW_PROBLEM& problem);
    int check_unrelaxed_constraints() const;
    // False, with the skews unchanged, when a skew does not fit 16 bits.
    bool get_skews_from_solver(const NETWORK_SIMPLEX& solver);
    bool get_skews_from_solver(const COST_SCALING& solver, const RTM_RETIMING_SOLUTION& feasible);
    std::vector<short> get_clock_skew_solution() const { return m_skews; }
    void dump_clock_skews(const std::string& path, TDB_NETLIST* netlist) const;

    // --- State, in declared order --------------------------------------------------------------
    std::vector<int> m_adjusted_edge_weight;
    RTM_SLACK_VEC m_targets;
    RTM_TDB_CG_ADAPTER* m_constraint_graph;
    std::vector<uint32_t> m_node_map;
    std::vector<short> m_skews;
    // The flow node of the graph's host (0: created first).
    int m_host_flow_node = -1;
    RTM_LEMON_STATS m_stats;

private:
    // Sets m_skews from 64-bit values; false, unchanged, when one does not
    // fit.
    bool l_set_skews(const std::vector<long long>& skews);
};
