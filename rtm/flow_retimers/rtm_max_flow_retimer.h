// The max-flow retimer: improves one iteration's retiming by one-register
// steps, a forward pass and then a backward pass. A step builds a flow
// network whose arc capacities are the costs the step adds when the arc is
// cut (constraint violations, register moves, register area), moves the
// source side of the minimum cut one step, and checks that the cost change
// of the whole accounting equals the flow's promise (max flow - initial cut
// value). After both passes no included unrelaxed constraint is violated.
//
// Constraint weights already hold the earlier iterations' retiming, so a
// retimed weight uses the iteration's r only; register counts and moves use
// the cumulative r plus the iteration's r.
//
// Runs on the flow driver's thread; writes only the iteration solution.
#pragma once

#include <string>

#include "rtm/netlist/rtm_slack.h"

class RBF_EDGE;
class RDG_EDGE;
class RTM_CONSTRAINT_GRAPH;
class RTM_DOMAIN_MGR;
class RTM_MAX_FLOW_NETWORK;
class RTM_RETIMING_SOLUTION;

class RTM_MAX_FLOW_RETIMER
{
public:
    // Reads the cost settings and checks their order (internal errors
    // "m_drix_architectural_relaxation >= 0", then the nine cost orders,
    // before anything is built).
    RTM_MAX_FLOW_RETIMER(RTM_RETIMING_SOLUTION& current_solution, const RTM_RETIMING_SOLUTION& cumulative_solution,
                         RTM_CONSTRAINT_GRAPH& constraint_graph, const RTM_DOMAIN_MGR& domain_mgr,
                         bool minimize_register_area);
    virtual ~RTM_MAX_FLOW_RETIMER();

    // The entry point: both passes over a copy of the targets, then the
    // final check.
    void retime_at_achievable_slack(const RTM_SLACK_VEC& targets);
    long retime_in_both_directions();
    // All steps of one direction; their summed cost change.
    long retime_in_one_direction(bool forward);
    // One step; its cost change (0 or negative).
    long do_max_flow_iteration();
    long compute_retiming_using_max_flow(RTM_MAX_FLOW_NETWORK& network);

    // --- Network ----------------------------------------------------------------------
    int get_network_node_id_of_dual_node_id(unsigned int dual_node_id) const { return static_cast<int>(dual_node_id); }
    int get_retimed_edge_weight(const RBF_EDGE& edge) const;
    bool constraint_is_relaxed(const RBF_EDGE& edge) const;
    bool include_edge(const RBF_EDGE& edge) const;
    long compute_arc_capacity(const RBF_EDGE& edge) const;
    int get_architectural_relaxation_for_edge(const RBF_EDGE& edge) const;
    int get_register_area(const RDG_EDGE& edge) const;
    void add_arcs_to_network(RTM_MAX_FLOW_NETWORK& network, int u, int v, long capacity, int weight) const;
    void add_arcs_for_edge(RTM_MAX_FLOW_NETWORK& network, const RBF_EDGE& edge) const;
    void create_arcs_that_minimize_retiming(RTM_MAX_FLOW_NETWORK& network) const;
    void add_arcs_for_register_area_cost(RTM_MAX_FLOW_NETWORK& network) const;
    void build_flow_network(RTM_MAX_FLOW_NETWORK& network) const;
    void set_forward(bool forward) { m_forward = forward; }
    void set_targets(const RTM_SLACK_VEC& targets) { m_targets = targets; }

    // --- Accounting -------------------------------------------------------------------
    // Adds one edge to the seven totals: architectural violations and cost,
    // relaxed hold violations and cost, relaxed non-hold violations,
    // unrelaxed timing and non-timing violations.
    void accumulate_costs_and_num_violations_of_edge(long& arch_viols, long& arch_cost, long& hold_viols,
                                                     long& hold_cost, long& relaxed_viols, long& timing_viols,
                                                     long& nontiming_viols, const RBF_EDGE& edge) const;
    void accumulate_costs_and_num_violations(long& arch_viols, long& arch_cost, long& hold_viols, long& hold_cost,
                                             long& relaxed_viols, long& timing_viols, long& nontiming_viols) const;
    long get_num_register_moves(bool cumulative) const;
    long compute_total_register_area() const;
    // Writes the cost table; returns the total cost.
    long print_costs_and_num_violations(const char* label) const;
    void check_unrelaxed_constraints() const;
    void print_constraint_violation(const RBF_EDGE& edge) const;
    void print_constraint_violations() const;

private:
    RTM_RETIMING_SOLUTION& m_current_retiming_solution;
    const RTM_RETIMING_SOLUTION& m_cumulative_retiming_solution;
    RTM_CONSTRAINT_GRAPH& m_constraint_graph;
    const RTM_DOMAIN_MGR& m_domain_mgr;
    RTM_SLACK_VEC m_targets;
    long m_unrelaxed_nontiming_cost;
    long m_unrelaxed_timing_cost;
    long m_relaxed_architectural_cost;
    long m_relaxed_hold_cost;
    long m_register_area_cost;
    long m_register_move_cost;
    int m_drix_architectural_relaxation;
    int m_verbosity;
    bool m_minimize_register_moves;
    bool m_minimize_cumulative_register_moves;
    bool m_minimize_architectural_violations;
    bool m_minimize_register_area;
    bool m_forward = true;
    bool m_cost_initial_register;
};

// "Histogram: r:count =" then " r:count" per distinct lag of every node,
// ascending.
std::string get_r_histogram(const RTM_RETIMING_SOLUTION& solution);
