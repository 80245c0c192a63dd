/*
 * Lowers the cost of a retiming by repeated minimum cuts: each step builds a network on the
 * current solution, solves it and moves one side of the cut. Control runs from
 * retime_at_achievable_slack through the two directions to do_max_flow_iteration, which prices the
 * solution before and after the solve. The prices exist twice, as arc capacities in the network
 * functions and as sums in the accounting functions, and an assertion compares them after each
 * solve, so a change to one needs the same change in the other. Targets and direction are member
 * state and must be set before a network is built.
 */
#include "rtm/flow_retimers/rtm_max_flow_retimer.h"

#include <algorithm>
#include <map>
#include <memory>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow_retimers/rtm_max_flow_network.h"

RTM_FILE_INIT();

namespace {
using CFG = RTM_CFG;
}

// The two solutions, the graph and the domain manager are held by reference and must outlive this
// object. Costs and switches are copied out of the configuration here, so a setting changed later
// does not reach an existing retimer.
RTM_MAX_FLOW_RETIMER::RTM_MAX_FLOW_RETIMER(RTM_RETIMING_SOLUTION& current_solution,
                                           const RTM_RETIMING_SOLUTION& cumulative_solution,
                                           RTM_CONSTRAINT_GRAPH& constraint_graph, const RTM_DOMAIN_MGR& domain_mgr,
                                           bool minimize_register_area)
    : m_current_retiming_solution(current_solution),
      m_cumulative_retiming_solution(cumulative_solution),
      m_constraint_graph(constraint_graph),
      m_domain_mgr(domain_mgr),
      m_minimize_register_area(minimize_register_area)
{
    m_verbosity = CFG::RTM_FLOW_RETIMER_VERBOSITY.m_value;
    // A setting of 3 leaves a relaxation of 2. A setting of 1 leaves 0, with which
    // get_architectural_relaxation_for_edge answers 0 for each edge, and a setting of 0 would give
    // -1 and trip the first assertion.
    m_drix_architectural_relaxation = CFG::RTM_BASE_NUM_REG_PER_NODE.m_value - 1;
    m_minimize_register_moves = CFG::RTM_MINIMIZE_REGISTER_MOVES.m_value;
    // With move minimisation off the move cost below is 0, so the flag then decides just which
    // count the cost table shows, the cumulative one.
    m_minimize_cumulative_register_moves =
        m_minimize_register_moves ? CFG::RTM_MINIMIZE_CUMULATIVE_REGISTER_MOVES.m_value : true;
    m_register_move_cost = m_minimize_register_moves ? CFG::RTM_FLOW_RETIMER_REGISTER_MOVE_COST.m_value : 0;
    m_minimize_architectural_violations = CFG::RTM_MINIMIZE_ARCHITECTURAL_VIOLATIONS.m_value;
    // The area cost must be 0 when area is not minimised: compute_total_register_area still counts
    // registers then, while build_flow_network adds no area arcs, and a non-zero cost would pull
    // the two totals apart.
    m_register_area_cost = m_minimize_register_area ? CFG::RTM_FLOW_RETIMER_REGISTER_AREA_COST.m_value : 0;
    m_cost_initial_register = CFG::RTM_FLOW_RETIMER_COST_INITIAL_REGISTERS.m_value;
    m_unrelaxed_nontiming_cost = CFG::RTM_FLOW_RETIMER_NONTIMING_COST.m_value;
    m_relaxed_hold_cost = CFG::RTM_FLOW_RETIMER_HOLD_COST.m_value;
    m_relaxed_architectural_cost = CFG::RTM_FLOW_RETIMER_ARCHITECTURAL_COST.m_value;
    m_unrelaxed_timing_cost = CFG::RTM_FLOW_RETIMER_TIMING_COST.m_value;

    RTM_ASSERT(m_drix_architectural_relaxation >= 0);
    // The order of the costs steers the cut. Were a hold violation no dearer than a register move,
    // a cut that keeps the violation could be as cheap as one that clears it with a single move.
    RTM_ASSERT(m_relaxed_hold_cost > m_register_move_cost);
    RTM_ASSERT(m_relaxed_architectural_cost > m_register_move_cost);
    // A violated hard constraint has to outweigh the soft costs, otherwise a minimum cut could
    // leave it standing and the final check would report it.
    RTM_ASSERT(m_unrelaxed_timing_cost > m_register_area_cost);
    RTM_ASSERT(m_unrelaxed_timing_cost > m_relaxed_hold_cost);
    RTM_ASSERT(m_unrelaxed_timing_cost > m_relaxed_architectural_cost);
    RTM_ASSERT(m_unrelaxed_nontiming_cost > m_register_area_cost);
    RTM_ASSERT(m_unrelaxed_nontiming_cost > m_relaxed_hold_cost);
    RTM_ASSERT(m_unrelaxed_nontiming_cost > m_relaxed_architectural_cost);
    RTM_ASSERT(m_unrelaxed_nontiming_cost >= m_unrelaxed_timing_cost);
}

RTM_MAX_FLOW_RETIMER::~RTM_MAX_FLOW_RETIMER() = default;

// --- Passes ------------------------------------------------------------------------------

void RTM_MAX_FLOW_RETIMER::retime_at_achievable_slack(const RTM_SLACK_VEC& targets)
{
    // Stored before anything else because include_edge compares setup edges with these targets in
    // the network build, in the cost sums and in the final check alike.
    m_targets = targets;
    RTM_RETIMING_SOLUTION total = m_cumulative_retiming_solution;
    if (m_verbosity > 0) {
        total.add(m_current_retiming_solution);
        RTM_DBG::msg("FLWRTM: current before flow retimer: %s", get_r_histogram(m_current_retiming_solution).c_str());
        RTM_DBG::msg("FLWRTM: total before flow retimer: %s", get_r_histogram(total).c_str());
    }
    retime_in_both_directions();
    // Checked once after both passes, since an edge that the forward pass leaves violated may
    // still be repaired by the backward one.
    check_unrelaxed_constraints();
    if (m_verbosity > 0) {
        total = m_cumulative_retiming_solution;
        total.add(m_current_retiming_solution);
        RTM_DBG::msg("FLWRTM: current after flow retimer: %s", get_r_histogram(m_current_retiming_solution).c_str());
        RTM_DBG::msg("FLWRTM: total after flow retimer: %s", get_r_histogram(total).c_str());
    }
}

long RTM_MAX_FLOW_RETIMER::retime_in_both_directions()
{
    // The backward pass starts from the solution the forward pass left behind, as both edit the
    // same current solution; the sum of the two changes is therefore the change of the whole run.
    const long forward = retime_in_one_direction(true);
    const long backward = retime_in_one_direction(false);
    const long total = forward + backward;
    RTM_DBG::msg("FLWRTM: Cumulative retiming cost change: %lld", static_cast<long long>(total));
    return total;
}

long RTM_MAX_FLOW_RETIMER::retime_in_one_direction(bool forward)
{
    // Set before the first iteration because the arc builders and the sign of the applied move
    // both read it.
    m_forward = forward;
    const char* name = forward ? "Forward" : "Backward";
    long pass_total = 0;
    int i = 0;
    long delta = 0;
    do {
        // A step moves a node by at most one register, so a lag of 3 takes three steps. The loop
        // stops at the first step without gain and after 100 steps at the latest: i is 99 during
        // the hundredth, becomes 100 and fails the test.
        delta = do_max_flow_iteration();
        pass_total += delta;
        RTM_DBG::msg("FLWRTM: %s retiming iteration %d: delta cost=%4lld cumulative delta cost=%4lld", name, i,
                     static_cast<long long>(delta), static_cast<long long>(pass_total));
        ++i;
    } while (delta < 0 && i <= 99);
    return pass_total;
}

long RTM_MAX_FLOW_RETIMER::do_max_flow_iteration()
{
    const RTM_DUAL_GRAPH& dual = *m_constraint_graph.dual_graph();
    // The network is built anew for each step, since which arcs exist depends on whether a retimed
    // weight is positive, zero or negative, and the step before may have changed that.
    RTM_MAX_FLOW_NETWORK network(static_cast<int>(dual.get_num_nodes()),
                                 static_cast<int>(m_constraint_graph.get_num_edges()));
    build_flow_network(network);
    // A step changes the cost by the maximum flow minus this value, and a flow is not negative. At
    // 0 there is nothing to gain, so neither the solver nor the cost table runs.
    if (network.get_initial_cut_value() <= 0) return 0;
    // Priced before the solve, because compute_retiming_using_max_flow edits the current solution
    // in place.
    const long old_cost = print_costs_and_num_violations("before flow retiming");
    const long delta_cost = compute_retiming_using_max_flow(network);
    const long new_cost = print_costs_and_num_violations("after flow retiming");
    const long delta_total_cost = new_cost - old_cost;
    RTM_DBG::msg("FLWRTM: old cost=%lld new cost=%lld cost change=%lld delta cost=%lld",
                 static_cast<long long>(old_cost), static_cast<long long>(new_cost),
                 static_cast<long long>(delta_total_cost), static_cast<long long>(delta_cost));
    // Ties the two pricings together: if an edge, move or register were charged differently by the
    // arcs and by the accounting, the promised and the measured change would differ here.
    RTM_ASSERT(delta_cost == delta_total_cost);
    return delta_cost;
}

long RTM_MAX_FLOW_RETIMER::compute_retiming_using_max_flow(RTM_MAX_FLOW_NETWORK& network)
{
    RTM_PROFILE_BIN bin("compute_retiming_using_max_flow");
    const long initial_cut_value = network.get_initial_cut_value();
    network.create_max_flow_algorithm();
    const long max_flow_value = network.run_max_flow_algorithm();
    // Leaving every node in place is itself a cut, so the minimum cannot lie above it. With an
    // initial cut of 30 and a flow of 18 the step changes the cost by -12.
    RTM_ASSERT(max_flow_value <= initial_cut_value);
    const long delta = max_flow_value - initial_cut_value;
    RTM_DBG::msg("FLWRTM: initial cut=%6lld max flow=%6lld delta cost=%6lld", static_cast<long long>(initial_cut_value),
                 static_cast<long long>(max_flow_value), static_cast<long long>(delta));
    // Needs the finished flow, as the cut is read from it. The step is +1 for the moved nodes in a
    // forward pass and -1 in a backward one.
    const int moved = network.update_retiming_solution_using_min_cut(m_current_retiming_solution, m_forward ? 1 : -1);
    if (m_verbosity > 2) m_current_retiming_solution.dump_compact("Post-retime current retiming solution");
    RTM_DBG::msg("FLWRTM: # min-cost-flow retiming moves    : %d", moved);
    RTM_DBG::msg("FLWRTM: # hold-minimization retiming moves: %d",
                 static_cast<int>(m_current_retiming_solution.num_of_register_moves()));
    return delta;
}

// --- Network -----------------------------------------------------------------------------

int RTM_MAX_FLOW_RETIMER::get_retimed_edge_weight(const RBF_EDGE& edge) const
{
    const uint32_t src_node_id = edge.get_src_node_id();
    const uint32_t dst_node_id = edge.get_dst_node_id();
    RTM_ASSERT(src_node_id != RDG_INVALID_NODE_ID);
    RTM_ASSERT(dst_node_id != RDG_INVALID_NODE_ID);
    // A weight of 1 with lags 0 at the source and 2 at the destination gives 1 + 0 - 2 = -1, a
    // violation by one. Equal lags at both ends leave the weight as it is.
    return edge.get_unrelaxed_weight() + m_current_retiming_solution.get_r(src_node_id) -
           m_current_retiming_solution.get_r(dst_node_id);
}

bool RTM_MAX_FLOW_RETIMER::constraint_is_relaxed(const RBF_EDGE& edge) const { return edge.has_relaxed_weight(); }

// Decides for network, accounting and final check alike which edges count; a different rule in one
// of them would break the cost comparison. A setup edge of a real clock transfer counts while its
// slack ratio is below the target's.
bool RTM_MAX_FLOW_RETIMER::include_edge(const RBF_EDGE& edge) const
{
    if (edge.is_disabled()) return false;
    if (edge.is_setup() && !edge.is_all_clock_transfers()) {
        const RTM_SLACK& t = m_targets[edge.get_super_ct()];
        const int64_t rel_e = edge.get_relationship() == 0 ? 1 : static_cast<int64_t>(edge.get_relationship());
        const int64_t rel_t = t.m_relationship < 1 ? 1 : t.m_relationship;
        // Slack over relationship is compared by cross-multiplying in 64 bits. For a target of 10
        // over 100 and an edge slack of 5 over 100, 1000 > 500 includes the edge; at slack 10 both
        // sides are 1000 and the edge is left out.
        return rel_e * t.m_slack > rel_t * static_cast<int64_t>(edge.get_raw_slack());
    }
    return true;
}

// The price of one unit of violation. A relaxed edge that is not a hold edge costs 0, which makes
// add_arcs_for_edge skip its arc, and the accounting only counts it.
long RTM_MAX_FLOW_RETIMER::compute_arc_capacity(const RBF_EDGE& edge) const
{
    const int type = edge.get_int_type();
    if (edge.has_relaxed_weight()) return RBF_EDGE::is_hold(type) ? m_relaxed_hold_cost : 0;
    return RBF_EDGE::is_setup(type) || RBF_EDGE::is_hold(type) ? m_unrelaxed_timing_cost : m_unrelaxed_nontiming_cost;
}

int RTM_MAX_FLOW_RETIMER::get_architectural_relaxation_for_edge(const RBF_EDGE& edge) const
{
    if (m_drix_architectural_relaxation <= 0 || edge.get_int_type() != RBF_EDGE::ARCHITECTURAL) return 0;
    const unsigned int rdg_edge_id = edge.get_edge1();
    RTM_ASSERT(rdg_edge_id != RDG_INVALID_EDGE_ID);
    const int c = m_constraint_graph.dual_graph()->get_edge(rdg_edge_id).get_reg_capacity();
    // One register of the capacity is kept out of the relaxation: capacity 2 with a relaxation of
    // 3 gives 1, capacity 5 gives 3, and capacities below 2 give 0.
    return c < 2 ? 0 : std::min(c - 1, m_drix_architectural_relaxation);
}

// The weight of one register on this slot in the area sum. Unless initial registers are costed
// too, a slot that began with registers weighs 0, which matches the slots
// add_arcs_for_register_area_cost passes over.
int RTM_MAX_FLOW_RETIMER::get_register_area(const RDG_EDGE& edge) const
{
    if (edge.get_reg_capacity() <= 0) return 0;
    if (m_cost_initial_register) return 1;
    return edge.get_reg_count() == 0 ? 1 : 0;
}

void RTM_MAX_FLOW_RETIMER::add_arcs_to_network(RTM_MAX_FLOW_NETWORK& network, int u, int v, long capacity,
                                               int weight) const
{
    // A single step lowers a weight by at most 1, so a positive weight stays at 0 or above and
    // needs no arc.
    if (weight > 0) return;
    if (weight == 0) {
        // At weight 0 the constraint breaks only when one end moves alone: v in a forward pass, u
        // in a backward one. The arc leaves that end, so it is cut, and charged, in just that
        // case.
        if (m_forward)
            network.add_arc(v, u, capacity);
        else
            network.add_arc(u, v, capacity);
        return;
    }
    // Already violated: moving the helpful end saves one unit and moving the other adds one. For
    // weight -2 and capacity 10 in a forward pass, the cut charges 10 when neither moves, 0 for u
    // alone and 20 for v alone; the real costs are 20, 10 and 30, a constant 10 apart.
    if (m_forward) {
        network.add_arc_from_source(u, capacity);
        network.add_arc_to_target(v, capacity);
    } else {
        network.add_arc_from_source(v, capacity);
        network.add_arc_to_target(u, capacity);
    }
}

void RTM_MAX_FLOW_RETIMER::add_arcs_for_edge(RTM_MAX_FLOW_NETWORK& network, const RBF_EDGE& edge) const
{
    if (!include_edge(edge)) return;
    const uint32_t src_dual_node_id = edge.get_src_node_id();
    const uint32_t dst_dual_node_id = edge.get_dst_node_id();
    RTM_ASSERT(src_dual_node_id != RDG_INVALID_NODE_ID);
    RTM_ASSERT(dst_dual_node_id != RDG_INVALID_NODE_ID);
    const int u = get_network_node_id_of_dual_node_id(src_dual_node_id);
    const int v = get_network_node_id_of_dual_node_id(dst_dual_node_id);
    const int w = get_retimed_edge_weight(edge);
    const long arc_capacity = compute_arc_capacity(edge);
    RTM_ASSERT(arc_capacity >= 0);
    if (arc_capacity > 0) {
        if (m_verbosity > 2) RTM_DBG::msg("FLWRTM: Add arc for edge %s", edge.dump().c_str());
        add_arcs_to_network(network, u, v, arc_capacity, w);
    }
    if (m_minimize_architectural_violations) {
        // The soft bound w >= a is priced as an ordinary constraint shifted by a. With a = 1, a
        // weight of 1 enters as 0 and is charged if it drops, while a weight of 2 enters as 1 and
        // adds no arc.
        const int a = get_architectural_relaxation_for_edge(edge);
        if (a > 0) {
            if (m_verbosity > 2) RTM_DBG::msg("FLWRTM: Add arch arc for edge %s", edge.dump().c_str());
            add_arcs_to_network(network, u, v, m_relaxed_architectural_cost, w - a);
        }
    }
}

void RTM_MAX_FLOW_RETIMER::create_arcs_that_minimize_retiming(RTM_MAX_FLOW_NETWORK& network) const
{
    if (m_verbosity > 2) RTM_DBG::msg("FLWRTM: Add arcs that minimize number of register moves:");
    const RTM_DUAL_GRAPH& dual = *m_constraint_graph.dual_graph();
    const unsigned int host_node_id = dual.get_host_node_id();
    // The host is the reference for all lags. A non-zero lag there would make each distance below
    // wrong by the same amount.
    RTM_ASSERT(m_cumulative_retiming_solution.get_r(host_node_id) == 0);
    RTM_ASSERT(m_current_retiming_solution.get_r(host_node_id) == 0);
    for (unsigned int n = 0; n < dual.get_num_nodes(); ++n) {
        const unsigned int dual_node_id = dual.get_node(n).get_id();
        RTM_ASSERT(dual_node_id != RDG_INVALID_NODE_ID);
        if (dual_node_id == host_node_id) continue;
        long m = m_current_retiming_solution.get_r(dual_node_id);
        if (m_minimize_cumulative_register_moves) m += m_cumulative_retiming_solution.get_r(dual_node_id);
        const int node = get_network_node_id_of_dual_node_id(dual_node_id);
        // True when a step in this direction brings the lag nearer to 0. At m = -3 a forward step
        // gives -2, so staying put is charged; at m = 0 it gives 1, so moving is charged.
        const bool from_source = m_forward ? m < 0 : m > 0;
        if (from_source)
            network.add_arc_from_source(node, m_register_move_cost);
        else
            network.add_arc_to_target(node, m_register_move_cost);
    }
}

void RTM_MAX_FLOW_RETIMER::add_arcs_for_register_area_cost(RTM_MAX_FLOW_NETWORK& network) const
{
    const RTM_DUAL_GRAPH& dual = *m_constraint_graph.dual_graph();
    for (unsigned int e = 0; e < dual.get_num_edges(); ++e) {
        const RDG_EDGE& slot = dual.get_edge(e);
        if (slot.get_reg_capacity() <= 0) continue;
        // The same slots as in get_register_area: without the initial-register cost, a slot that
        // began with registers is free.
        if (!m_cost_initial_register && slot.get_reg_count() != 0) continue;
        if (m_cost_initial_register) RTM_ASSERT(slot.get_reg_count() >= 0);
        const uint32_t src_dual_node_id = slot.get_src_node_id();
        const uint32_t dst_dual_node_id = slot.get_dst_node_id();
        RTM_ASSERT(src_dual_node_id != RDG_INVALID_NODE_ID);
        RTM_ASSERT(dst_dual_node_id != RDG_INVALID_NODE_ID);
        // Registers on the slot now. The stored count is from before any retiming, so both the
        // cumulative and the current lags are added, unlike in get_retimed_edge_weight.
        const long n = static_cast<long>(slot.get_reg_count()) +
                       m_cumulative_retiming_solution.get_r(src_dual_node_id) +
                       m_current_retiming_solution.get_r(src_dual_node_id) -
                       m_cumulative_retiming_solution.get_r(dst_dual_node_id) -
                       m_current_retiming_solution.get_r(dst_dual_node_id);
        if (n < 0) continue;
        const int src = get_network_node_id_of_dual_node_id(src_dual_node_id);
        const int dst = get_network_node_id_of_dual_node_id(dst_dual_node_id);
        // An empty slot can only gain: in a forward pass it gets a register when the source moves
        // and the destination does not, and that is the arc cut.
        if (n == 0) {
            if (m_forward)
                network.add_arc(src, dst, m_register_area_cost);
            else
                network.add_arc(dst, src, m_register_area_cost);
        } else if (m_forward) {
            // With registers present the step can also save one: not moving the destination is
            // charged and so is moving the source, which puts the slot's change at -1, 0 or +1 as
            // in add_arcs_to_network.
            network.add_arc_from_source(dst, m_register_area_cost);
            network.add_arc_to_target(src, m_register_area_cost);
        } else {
            network.add_arc_from_source(src, m_register_area_cost);
            network.add_arc_to_target(dst, m_register_area_cost);
        }
    }
}

void RTM_MAX_FLOW_RETIMER::build_flow_network(RTM_MAX_FLOW_NETWORK& network) const
{
    RTM_PROFILE_BIN bin("build_flow_network");
    const RTM_DUAL_GRAPH& dual = *m_constraint_graph.dual_graph();
    const unsigned int num_dual_nodes = dual.get_num_nodes();
    // Nodes are added in the dual graph's order so that both ids agree;
    // get_network_node_id_of_dual_node_id is a plain cast and relies on it.
    for (unsigned int n = 0; n < num_dual_nodes; ++n) {
        const unsigned int dual_node_id = dual.get_node(n).get_id();
        const int network_node_id = network.add_node();
        RTM_ASSERT(network_node_id == static_cast<int>(dual_node_id));
    }
    const unsigned int m_host_node_id = dual.has_host_node() ? dual.get_host_node_id() : RDG_INVALID_NODE_ID;
    RTM_ASSERT(m_host_node_id != RDG_INVALID_NODE_ID);
    // As the flow target the host lies on the side of the cut that does not move, which keeps its
    // lag at the 0 that the move arcs and the move count assert.
    network.set_flow_target(get_network_node_id_of_dual_node_id(m_host_node_id));
    // Added after the dual nodes, so that its id lies past theirs and does not shift them.
    const int network_source_id = network.add_node();
    RTM_ASSERT(network_source_id >= static_cast<int>(num_dual_nodes));
    network.set_flow_source(network_source_id);
    if (m_minimize_register_moves) create_arcs_that_minimize_retiming(network);
    if (m_minimize_register_area) add_arcs_for_register_area_cost(network);
    for (uint32_t id = 0; id < m_constraint_graph.get_num_edges(); ++id) {
        const RBF_EDGE* edge = m_constraint_graph.get_edge_ptr(id);
        if (edge != nullptr) add_arcs_for_edge(network, *edge);
    }
}

// --- Accounting --------------------------------------------------------------------------

void RTM_MAX_FLOW_RETIMER::accumulate_costs_and_num_violations_of_edge(long& arch_viols, long& arch_cost,
                                                                       long& hold_viols, long& hold_cost,
                                                                       long& relaxed_viols, long& timing_viols,
                                                                       long& nontiming_viols,
                                                                       const RBF_EDGE& edge) const
{
    if (!include_edge(edge)) return;
    const int w = get_retimed_edge_weight(edge);
    const int type = edge.get_int_type();
    // The architectural soft constraint w >= a, counted as the network
    // prices it: only while architectural violations are minimised, and by
    // its own violation a - w.
    if (m_minimize_architectural_violations && type == RBF_EDGE::ARCHITECTURAL) {
        const int a = get_architectural_relaxation_for_edge(edge);
        if (a > 0 && w < a) {
            const long v = static_cast<long>(a) - w;
            arch_viols += v;
            arch_cost += v * m_relaxed_architectural_cost;
        }
    }
    // From here on the hard bound w >= 0 is counted. An architectural edge may be charged twice,
    // with w = -1 and a = 1 giving 2 units of soft violation above and 1 hard unit here, just as
    // it gets two sets of arcs.
    if (w >= 0) return;
    const long v = -static_cast<long>(w);
    if (edge.has_relaxed_weight()) {
        if (RBF_EDGE::is_hold(type)) {
            hold_viols += v;
            hold_cost += v * m_relaxed_hold_cost;
        } else {
            // Counted for the table without a cost, because compute_arc_capacity gives these edges
            // no arc.
            relaxed_viols += v;
        }
    } else if (RBF_EDGE::is_setup(type) || RBF_EDGE::is_hold(type)) {
        timing_viols += v;
    } else {
        nontiming_viols += v;
    }
}

void RTM_MAX_FLOW_RETIMER::accumulate_costs_and_num_violations(long& arch_viols, long& arch_cost, long& hold_viols,
                                                               long& hold_cost, long& relaxed_viols, long& timing_viols,
                                                               long& nontiming_viols) const
{
    for (uint32_t id = 0; id < m_constraint_graph.get_num_edges(); ++id) {
        const RBF_EDGE* edge = m_constraint_graph.get_edge_ptr(id);
        if (edge != nullptr)
            accumulate_costs_and_num_violations_of_edge(arch_viols, arch_cost, hold_viols, hold_cost, relaxed_viols,
                                                        timing_viols, nontiming_viols, *edge);
    }
}

long RTM_MAX_FLOW_RETIMER::get_num_register_moves(bool cumulative) const
{
    const RTM_DUAL_GRAPH& dual = *m_constraint_graph.dual_graph();
    const unsigned int host_node_id = dual.get_host_node_id();
    long moves = 0;
    for (unsigned int n = 0; n < dual.get_num_nodes(); ++n) {
        const unsigned int dual_node_id = dual.get_node(n).get_id();
        RTM_ASSERT(dual_node_id != RDG_INVALID_NODE_ID);
        long m = m_current_retiming_solution.get_r(dual_node_id);
        if (cumulative) m += m_cumulative_retiming_solution.get_r(dual_node_id);
        // The host takes part in the walk but must contribute 0.
        if (dual_node_id == host_node_id) {
            const long delta_register_moves = m;
            RTM_ASSERT(delta_register_moves == 0);
        }
        moves += m < 0 ? -m : m;
    }
    return moves;
}

long RTM_MAX_FLOW_RETIMER::compute_total_register_area() const
{
    const RTM_DUAL_GRAPH& dual = *m_constraint_graph.dual_graph();
    long area = 0;
    for (unsigned int e = 0; e < dual.get_num_edges(); ++e) {
        const RDG_EDGE& slot = dual.get_edge(e);
        const uint32_t src_dual_node_id = slot.get_src_node_id();
        const uint32_t dst_dual_node_id = slot.get_dst_node_id();
        RTM_ASSERT(src_dual_node_id != RDG_INVALID_NODE_ID);
        RTM_ASSERT(dst_dual_node_id != RDG_INVALID_NODE_ID);
        const long current_reg_count = static_cast<long>(slot.get_reg_count()) +
                                       m_cumulative_retiming_solution.get_r(src_dual_node_id) +
                                       m_current_retiming_solution.get_r(src_dual_node_id) -
                                       m_cumulative_retiming_solution.get_r(dst_dual_node_id) -
                                       m_current_retiming_solution.get_r(dst_dual_node_id);
        RTM_ASSERT(current_reg_count >= 0);
        // The negative check above covers all slots, also those of weight 0, since a slot with
        // fewer than no registers means the retiming itself is not legal.
        area += get_register_area(slot) * current_reg_count;
    }
    return area;
}

// Besides logging, this returns the total that do_max_flow_iteration subtracts, so every term
// priced in the network has to appear in the returned sum.
long RTM_MAX_FLOW_RETIMER::print_costs_and_num_violations(const char* label) const
{
    RTM_PROFILE_BIN bin("print_costs_and_num_violations");
    long arch_viols = 0, arch_cost = 0, hold_viols = 0, hold_cost = 0, relaxed_viols = 0, timing_viols = 0,
         nontiming_viols = 0;
    accumulate_costs_and_num_violations(arch_viols, arch_cost, hold_viols, hold_cost, relaxed_viols, timing_viols,
                                        nontiming_viols);
    const long moves = get_num_register_moves(m_minimize_cumulative_register_moves);
    const long area = compute_total_register_area();
    const long move_cost = moves * m_register_move_cost;
    const long area_cost = area * m_register_area_cost;
    const long timing_cost = timing_viols * m_unrelaxed_timing_cost;
    const long nontiming_cost = nontiming_viols * m_unrelaxed_nontiming_cost;
    using LL = long long;
    RTM_DBG::msg("FLWRTM: Retiming Violations and Costs (%s):", label);
    RTM_DBG::msg("FLWRTM: Relaxed Hold Viols        : %12lld   Hold           Cost      : %12lld", LL(hold_viols),
                 LL(hold_cost));
    RTM_DBG::msg("FLWRTM: Arch Viols                : %12lld   Arch           Cost      : %12lld", LL(arch_viols),
                 LL(arch_cost));
    RTM_DBG::msg("FLWRTM: Num Register Moves        : %12lld   Register Move  Cost      : %12lld", LL(moves),
                 LL(move_cost));
    RTM_DBG::msg("FLWRTM: Register Area             : %12lld   Register Area  Cost      : %12lld", LL(area),
                 LL(area_cost));
    RTM_DBG::msg("FLWRTM: Unrelaxed Timing Viols    : %12lld   Unrelaxed Timing Cost    : %12lld", LL(timing_viols),
                 LL(timing_cost));
    RTM_DBG::msg("FLWRTM: Unrelaxed Non-Timing Viols: %12lld   Unrelaxed Non-Timing Cost: %12lld", LL(nontiming_viols),
                 LL(nontiming_cost));
    RTM_DBG::msg("FLWRTM: Non-Hold Relaxed Viols    : %12lld", LL(relaxed_viols));
    return timing_cost + nontiming_cost + hold_cost + arch_cost + area_cost + move_cost;
}

void RTM_MAX_FLOW_RETIMER::check_unrelaxed_constraints() const
{
    for (uint32_t id = 0; id < m_constraint_graph.get_num_edges(); ++id) {
        const RBF_EDGE* edge = m_constraint_graph.get_edge_ptr(id);
        if (edge == nullptr || !include_edge(*edge) || edge->has_relaxed_weight()) continue;
        const int w = get_retimed_edge_weight(*edge);
        if (w < 0)
            MSG_INTERNAL_ERROR::report_varg(
                "RTM", __FILE__, __LINE__,
                "Found unrelaxed constraint edge with violation (retimed weight=%d) after running flow retimer:\n%s", w,
                edge->dump().c_str());
    }
}

void RTM_MAX_FLOW_RETIMER::print_constraint_violation(const RBF_EDGE& edge) const
{
    if (!include_edge(edge) || edge.has_relaxed_weight()) return;
    const int w = get_retimed_edge_weight(edge);
    if (w < 0) RTM_DBG::msg("FLWRTM: Violated constraint %s has retimed weight %d", edge.dump().c_str(), w);
}

// A log-only counterpart of check_unrelaxed_constraints: it lists the violated hard edges and
// raises no error.
void RTM_MAX_FLOW_RETIMER::print_constraint_violations() const
{
    for (uint32_t id = 0; id < m_constraint_graph.get_num_edges(); ++id) {
        const RBF_EDGE* edge = m_constraint_graph.get_edge_ptr(id);
        if (edge != nullptr) print_constraint_violation(*edge);
    }
}

std::string get_r_histogram(const RTM_RETIMING_SOLUTION& solution)
{
    // The ordered map yields the lags in ascending order: lags 0, 0, 1 and -1 print as -1:1 0:2
    // 1:1.
    std::map<int, int> counts;
    for (const int r : solution.get_r_vector()) ++counts[r];
    std::string text = "Histogram: r:count =";
    for (const auto& c : counts) text += rtm_format(" %d:%d", c.first, c.second);
    return text;
}
