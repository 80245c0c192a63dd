// The prediction's min-cost flow: the flow network, its network-simplex
// solve with the repair passes, and the cost-scaling fall-back.
#include "rtm/prediction/rtm_racad_min_cost_flow.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/gen/gen_stopwatch.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "rtm/prediction/rtm_tdb_cg_pre_solve.h"
#include "rtm/solver/rtm_bf_tdb_cg.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_TDB_CG_ADAPTER;
using NS = RACAD_FLOW_PROBLEM::NETWORK_SIMPLEX;
using CS = RACAD_FLOW_PROBLEM::COST_SCALING;
using GRAPH = RACAD_FLOW_PROBLEM::GRAPH;

constexpr const char* l_solver_name = "RACAD-FLWRTM";
// Pivot limit for the repair passes only. The first solve uses a configured limit and falls back
// to cost scaling when it is hit; a repair pass that does not end optimal is an internal error.
constexpr int l_repair_pivot_limit = 100000000;

// The line is a parameter because __LINE__ would otherwise name this helper. As the function never
// returns, the switches below can end in it without a return value.
[[noreturn]] void l_internal_error(const std::string& text, int line)
{
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, line);
}

// Must be asked before a value is narrowed to short. The argument is 64 bits wide so that sums and
// negations reach it without wrapping: 40000 is rejected here, where a bare cast to 16 bits would
// give -25536.
bool l_fits_cost(long long v)
{
    return v >= std::numeric_limits<RACAD_FLOW_PROBLEM::COST>::min() &&
           v <= std::numeric_limits<RACAD_FLOW_PROBLEM::COST>::max();
}

// Complementary slackness of one arc.
void l_check_arc(long long reduced_cost, long flow, long capacity)
{
    // Pushing more flow through an arc with negative reduced cost would still lower the total, so
    // at the optimum it must be full. One with positive reduced cost must be empty, and at zero
    // any flow within the bounds is allowed.
    if (reduced_cost < 0) {
        if (flow != capacity) l_internal_error("flow == capacity", __LINE__);
    } else if (reduced_cost > 0) {
        if (flow != 0) l_internal_error("flow == 0", __LINE__);
    } else {
        if (!(flow >= 0)) l_internal_error("flow >= 0", __LINE__);
        if (!(flow <= capacity)) l_internal_error("flow <= capacity", __LINE__);
    }
}

// The caller must have enabled perf before the work being measured, since this only reads the
// counter.
void l_log_time(const char* what, GEN_STOPWATCH& watch, RTM_PERF& perf)
{
    RTM_DBG::msg("%s took %.2f seconds", what, watch.lap());
    RTM_DBG::msg("%s took %.2f giga-instructions", what, static_cast<double>(perf.get_value()) / 1e9);
}

}  // namespace

// ---------------------------------------------------------------------------
// RACAD_FLOW_PROBLEM
// ---------------------------------------------------------------------------

RACAD_FLOW_PROBLEM::RACAD_FLOW_PROBLEM(int nodes, int arcs)
{
    // Negative counts are treated as 0. These are reservations, not limits: the skew bounds are
    // added later and may grow the arrays.
    m_network.reserveNode(std::max(nodes, 0));
    m_network.reserveArc(std::max(arcs, 0));
    m_cost.reserve(static_cast<size_t>(std::max(arcs, 0)));
    m_capacity.reserve(static_cast<size_t>(std::max(arcs, 0)));
}

RACAD_FLOW_PROBLEM::~RACAD_FLOW_PROBLEM() = default;

// LEMON's node and arc records are copied uninitialised into its vectors
// before it sets them; GCC sees the copy.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
int RACAD_FLOW_PROBLEM::add_node()
{
    ++m_num_nodes;
    // LEMON numbers nodes from 0 in the order they are added, so the first node added, the host's,
    // gets id 0.
    return GRAPH::id(m_network.addNode());
}

int RACAD_FLOW_PROBLEM::add_arc(int source, int target, COST cost, long capacity)
{
    const GRAPH::Arc a = m_network.addArc(GRAPH::nodeFromId(source), GRAPH::nodeFromId(target));
    // Cost and capacity are pushed in the order in which LEMON numbers the arcs, so the arc id is
    // the index into both vectors. An arc added to the network by another route would shift that
    // match.
    m_cost.push_back(cost);
    m_capacity.push_back(capacity);
    ++m_num_arcs;
    return GRAPH::id(a);
}
#pragma GCC diagnostic pop

// Checks the result against the solver's own arcs and not the problem's, because arcs held back by
// the arc threshold exist only in the problem.
void RACAD_FLOW_PROBLEM::check_optimality_condition(const NETWORK_SIMPLEX& solver) const
{
    // Every arc the solver holds, the repair passes' included.
    for (int k = 0; k < solver._arc_num; ++k) {
        // Two numberings meet here: cost, capacity and end nodes are indexed by k, but flow by the
        // internal index i. Using one for the other would test an arc against another arc's flow.
        const int i = solver._internal_arc_of[static_cast<size_t>(k)];
        // With cost 5 and potentials 2 at the source and 7 at the target the reduced cost is 0, so
        // any flow within capacity passes. With 8 at the target it is -1 and the arc has to be
        // full.
        const long long rc = static_cast<long long>(solver._arc_cost[static_cast<size_t>(k)]) +
                             solver._pi[static_cast<size_t>(solver._arc_source[static_cast<size_t>(k)])] -
                             solver._pi[static_cast<size_t>(solver._arc_target[static_cast<size_t>(k)])];
        l_check_arc(rc, solver._flow[static_cast<size_t>(i)], solver._arc_capacity[static_cast<size_t>(k)]);
    }
}

// The cost-scaling solver runs on the problem's network, so the problem's arcs are the full set.
// By this time their costs have been replaced by the reduced ones the solver worked with, which is
// what its potentials belong to.
void RACAD_FLOW_PROBLEM::check_optimality_condition(const COST_SCALING& solver) const
{
    for (int a = 0; a < m_num_arcs; ++a) {
        const GRAPH::Arc arc = GRAPH::arcFromId(a);
        const long long rc = static_cast<long long>(get_cost(a)) + solver.potential(m_network.source(arc)) -
                             solver.potential(m_network.target(arc));
        l_check_arc(rc, solver.flow(arc), get_capacity(a));
    }
}

// ---------------------------------------------------------------------------
// RTM_RACAD_MIN_COST_FLOW
// ---------------------------------------------------------------------------

RTM_RACAD_MIN_COST_FLOW::RTM_RACAD_MIN_COST_FLOW(RTM_TDB_CG_ADAPTER* graph, const RTM_SLACK_VEC& targets)
    : m_targets(targets),
      m_constraint_graph(graph)
{
    RTM_ASSERT(graph != nullptr);
    const size_t n = static_cast<size_t>(std::max(graph->get_node_count(), 0));
    // Maps a graph node to its flow node. An entry stays NO_FLOW_NODE until an edge that is not
    // skipped touches the node, and the skew of such a node stays 0.
    m_node_map.assign(n, NO_FLOW_NODE);
    m_skews.assign(n, 0);
}

// Builds the flow problem from the constraint graph, copies it into a network simplex solver and
// reads the skews off the node potentials. The feasible lags must satisfy each constraint in use;
// they serve as a check, as skew bounds and as the starting point for cost scaling. On false, all
// skews are 0.
bool RTM_RACAD_MIN_COST_FLOW::compute_solution_using_min_cost_flow(
    std::unique_ptr<const RTM_RETIMING_SOLUTION> feasible)
{
    RACAD_PROFILE_BIN bin("compute_solution_using_min_cost_flow", "RTM", 0x7FFFFFFFu);
    RTM_ASSERT(feasible != nullptr);
    CG& graph = *m_constraint_graph;
    int lo = 0x7FFFFFFF, hi = static_cast<int>(0x80000000u);
    for (const int r : feasible->get_r_vector()) {
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    RTM_DBG::msg("Min skew before MCF: %d, max skew: %d", lo, hi);
    const unsigned int host = static_cast<unsigned int>(graph.get_host_node_id());
    // Skews are measured relative to the host, so a lag other than 0 there would shift the skew
    // bounds and the costs reduced by these lags.
    if (feasible->get_r(host) != 0)
        l_internal_error("solution->get_r(m_constraint_graph->get_host_node_id()) == 0", __LINE__);

    // The skip data lives for this solve only.
    struct RELEASE_SKIP_DATA
    {
        CG::SKIP_EDGE_MGR& mgr;
        ~RELEASE_SKIP_DATA()
        {
            // Running this from a destructor covers each return below. It must not happen earlier,
            // because check_unrelaxed_constraints reads the skip flags after the solve and after
            // each repair pass.
            std::vector<int32_t>().swap(mgr.m_all_sct_global_to_local);
            std::vector<int32_t>().swap(mgr.m_all_sct_local_to_global);
            mgr.m_all_sct_edge_skipped = KTL_BOOL_VECTOR();
        }
    } release{graph.m_skip_edge_mgr};

    // At most: an arc per edge (two with timing costs), a relaxed pair per
    // node, and a skew bound per node.
    const long long nodes = std::max(graph.get_node_count(), 0);
    const long long edges = static_cast<long long>(graph.get_num_edges());
    const bool bounds = CFG::RTM_RACAD_MCF_CONSTRAIN_SKEW_BOUNDS.m_value;
    // With 1000 edges, 300 nodes, timing costs and skew bounds this gives 2000 + 600 + 300 = 2900.
    // It only sizes the reservation, so it is computed in 64 bits and then cut to the int range.
    const long long most_arcs = edges * (CFG::RTM_RACAD_MCF_MINIMIZE_TIMING_COST.m_value ? 2 : 1) + 2 * nodes +
                                (bounds ? nodes : 0);
    RACAD_FLOW_PROBLEM problem(static_cast<int>(nodes),
                               static_cast<int>(std::min<long long>(most_arcs, std::numeric_limits<int>::max())));
    // Has to run before init_relaxed_constraints, which needs the host's flow node and the map
    // entries created here.
    if (!init_unrelaxed_constraints(problem, feasible.get())) return false;
    init_relaxed_constraints(problem);

    // The solver's own (empty) graph: it is filled arc by arc.
    const GRAPH no_graph;
    NS solver(no_graph, false, nullptr);
    // Nodes are added in the same number and order as in the problem, so a problem node id can be
    // used directly as a solver node id in the arcs below.
    for (int v = 0; v < problem.get_num_nodes(); ++v) solver.add_node();
    solver.reserve_arcs(problem.get_num_arcs() + (bounds ? problem.get_num_nodes() : 0));
    RTM_DBG::msg("Number of arcs in CG: %lu", static_cast<unsigned long>(problem.get_num_arcs()));
    const long threshold = CFG::RTM_RACAD_MCF_ARC_THRESHOLD.m_value;
    int skipped = 0, relaxed = 0, unrelaxed = 0;
    long k = 0;
    for (int a = problem.get_num_arcs() - 1; a >= 0; --a) {
        // The relaxed test comes first, so only unrelaxed arcs are counted and relaxed ones all go
        // in. With a threshold of 1000 the solver gets the first 999 unrelaxed arcs, counting down
        // from the highest id. Those held back are added by solve_for_failed_arcs only if the
        // solution violates them, which keeps the first solve small.
        if (!problem.is_relaxed(a) && ++k >= threshold) {
            ++skipped;
            continue;
        }
        solver.add_arc(problem.get_source(a), problem.get_target(a), problem.get_cost(a), problem.get_capacity(a));
        ++(problem.is_relaxed(a) ? relaxed : unrelaxed);
    }
    RTM_DBG::msg("Skipped %d arcs in the solver (relaxed: %d, unrelaxed: %d)", skipped, relaxed, unrelaxed);

    if (bounds) {
        // skew <= r for r > 0, skew >= r for r < 0. Also kept in the problem,
        // so that the cost-scaling fall-back honours them.
        for (unsigned int g = 0; g < m_node_map.size(); ++g) {
            if (g == host || m_node_map[g] == NO_FLOW_NODE) continue;
            const int r = feasible->get_r(g);
            if (r == 0) continue;
            // An arc with cost c from src to dst means skew(src) + c >= skew(dst). A lag of 7
            // gives host to node with cost 7, so the skew is at most 7; a lag of -4 gives node to
            // host with cost 4, so it is at least -4. Negating in 64 bits also works for the
            // smallest int.
            const long long cost = r > 0 ? r : -static_cast<long long>(r);
            if (!l_fits_cost(cost)) {
                RTM_DBG::msg("Skew bound %d of node %u does not fit the solver's costs; no min cost flow solution", r,
                             g);
                return false;
            }
            const int node = static_cast<int>(m_node_map[g]);
            const int src = r > 0 ? m_host_flow_node : node;
            const int dst = r > 0 ? node : m_host_flow_node;
            problem.add_arc(src, dst, static_cast<short>(cost), RACAD_FLOW_PROBLEM::INFINITE_CAPACITY);
            solver.add_arc(src, dst, cost, RACAD_FLOW_PROBLEM::INFINITE_CAPACITY);
        }
    }
    const bool ok = run_racad_retiming_algorithm(problem, solver, *feasible);
    // A repair pass can fail after an earlier one has stored its skews, so they are cleared to
    // keep a partial result from being used.
    if (!ok) std::fill(m_skews.begin(), m_skews.end(), static_cast<short>(0));
    return ok;
}

// Turns each edge that is not skipped into an arc whose cost is the edge weight, and creates flow
// nodes as they are needed. Returns false only when a timing cost weight is out of range; a
// constraint weight out of range or a violated constraint is an internal error.
bool RTM_RACAD_MIN_COST_FLOW::init_unrelaxed_constraints(RACAD_FLOW_PROBLEM& problem,
                                                         const RTM_RETIMING_SOLUTION* feasible)
{
    using POLICY = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;
    CG& graph = *m_constraint_graph;
    // The weights are kept in a member because the constraint check and the repair passes test the
    // final skews against the same values.
    graph.build_recalculated_edge_weight_vector_pre_solve<POLICY>(m_adjusted_edge_weight, m_targets, -1);
    const bool minimize_timing_cost = CFG::RTM_RACAD_MCF_MINIMIZE_TIMING_COST.m_value;
    std::vector<int> tight;
    if (minimize_timing_cost) {
        // Copying the targets gives epsilon the same layout; its slacks are then all overwritten.
        // The second weight set therefore shows what each edge would need if each target were
        // higher by epsilon.
        RTM_SLACK_VEC epsilon = m_targets;
        epsilon.set_abs_slacks(CFG::RTM_RACAD_MCF_TIMING_COST_EPSILON.m_value);
        graph.build_recalculated_edge_weight_vector_pre_solve<POLICY>(tight, m_targets + epsilon, -1);
    }
    // The flags loaded here decide which edges take part, both in this loop and later in
    // check_unrelaxed_constraints, so the two agree on the set of constraints.
    graph.m_skip_edge_mgr.all_sct_load(graph, m_targets);
    const KTL_BOOL_VECTOR& skipped = graph.m_skip_edge_mgr.m_all_sct_edge_skipped;

    // The host's flow node first: the relaxed arcs, the solver's host and
    // the skews are anchored there, and the parallel pivot rule wants it at 0.
    const unsigned int host = static_cast<unsigned int>(graph.get_host_node_id());
    m_host_flow_node = problem.add_node();
    m_node_map[host] = static_cast<uint32_t>(m_host_flow_node);
    const auto flow_node = [&](int g) {
        uint32_t& m = m_node_map[static_cast<size_t>(g)];
        // Nodes are created on first use, so a graph node touched only by skipped edges adds
        // nothing to the network.
        if (m == NO_FLOW_NODE) m = static_cast<uint32_t>(problem.add_node());
        return static_cast<int>(m);
    };
    int timing_cost_arcs = 0;
    for (size_t i = 0; i < graph.get_num_edges(); ++i) {
        if (skipped[static_cast<unsigned int>(i)]) continue;
        const CG::EDGE_TDB_CG& e = graph.get_edge(i);
        const int src = flow_node(e.get_src_node_id());
        const int dst = flow_node(e.get_dst_node_id());
        const int w = m_adjusted_edge_weight[i];
        if (!l_fits_cost(w))
            l_internal_error("m_adjusted_edge_weight[i] <= std::numeric_limits<COST>::max() && "
                             "m_adjusted_edge_weight[i] >= std::numeric_limits<COST>::min()",
                             __LINE__);
        // With weight 4, r(src) 3 and r(dst) 6 the slack is 1 and the edge is met. With r(dst) 8
        // it is -1, which means the lags were not solved for these targets and weights.
        const long long slack = static_cast<long long>(w) +
                                feasible->get_r(static_cast<unsigned int>(e.get_src_node_id())) -
                                feasible->get_r(static_cast<unsigned int>(e.get_dst_node_id()));
        if (slack < 0) {
            std::ostringstream os;
            e.dump(os, graph.m_tdb_netlist, graph.m_is_flipped);
            l_internal_error("BF solution MCF received does not satisfy the constraint " + os.str(), __LINE__);
        }
        // Infinite capacity makes this a hard constraint: violating it would have an unlimited
        // price in the dual problem that the skews solve.
        problem.add_arc(src, dst, static_cast<short>(w), RACAD_FLOW_PROBLEM::INFINITE_CAPACITY);
        if (minimize_timing_cost && tight[i] != w) {
            if (!l_fits_cost(tight[i])) {
                RTM_DBG::msg("Timing cost weight %d of edge %lu does not fit the solver's costs; no min cost flow "
                             "solution",
                             tight[i], static_cast<unsigned long>(i));
                return false;
            }
            // The finite capacity makes the tighter weight a preference: each unit by which it is
            // missed costs that capacity. With w 10, tight 7 and capacity 5, a skew difference of
            // 9 is allowed but costs 2 * 5 = 10.
            problem.add_arc(src, dst, static_cast<short>(tight[i]), CFG::RTM_FLOW_RETIMER_SETUP_COST.m_value);
            ++timing_cost_arcs;
        }
    }
    if (minimize_timing_cost) RTM_DBG::msg("Number of timing cost arcs: %d", timing_cost_arcs);
    return true;
}

void RTM_RACAD_MIN_COST_FLOW::init_relaxed_constraints(RACAD_FLOW_PROBLEM& problem)
{
    const unsigned int host = static_cast<unsigned int>(m_constraint_graph->get_host_node_id());
    RTM_ASSERT(m_host_flow_node >= 0);
    for (unsigned int g = 0; g < m_node_map.size(); ++g) {
        if (g == host || m_node_map[g] == NO_FLOW_NODE) continue;
        const int node = static_cast<int>(m_node_map[g]);
        // The pair pulls each skew towards the host's 0: the first arc charges 1 per unit below
        // it, the second 1 per unit above. A skew of -3 and one of 3 both cost 3, so the solve
        // favours a small total of absolute skews.
        problem.add_arc(node, m_host_flow_node, 0, 1);
        problem.add_arc(m_host_flow_node, node, 0, 1);
    }
}

// Runs network simplex, then repairs violated constraints until none is left. Only the pivot limit
// leads on to cost scaling; infeasible and unbounded results return false at once.
bool RTM_RACAD_MIN_COST_FLOW::run_racad_retiming_algorithm(RACAD_FLOW_PROBLEM& problem, NETWORK_SIMPLEX& solver,
                                                           const RTM_RETIMING_SOLUTION& feasible)
{
    GEN_STOPWATCH watch(true, 0);
    RTM_PERF perf;
    perf.enable();
    const int rule = CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_PIVOT_RULE.m_value;
    const int limit = CFG::RTM_RACAD_EXTREME_PIVOT_LIMIT.m_value;
    // Starting from INFEASIBLE means that a failed init, or a pivot rule outside 0 to 5, is
    // reported as infeasible and not read as a result.
    int code = NS::INFEASIBLE;
    // A new incremental solver lays its arcs out in reset.
    solver.reset(rule == 5);
    if (solver.init()) {
        solver._host_node = m_host_flow_node;
        if (rule >= 0 && rule <= 4)
            code = solver.start(static_cast<NS::PivotRule>(rule), l_solver_name, m_stats, true, limit, false);
        else if (rule == 5)
            code = solver.start_parallel_list_pivot_rule(l_solver_name, m_stats, true, limit, false);
    }
    l_log_time("Network simplex", watch, perf);
    switch (code) {
        case NS::INFEASIBLE:
            RTM_DBG::msg("Min cost flow problem is infeasible. The flow-balance constraints cannot be satisfied.");
            return false;
        case NS::UNBOUNDED:
            RTM_DBG::msg("Min cost flow problem is unbounded. There is an edge with negative cost and infinite "
                         "capacity.");
            return false;
        case NS::OPTIMAL: {
            if (!get_skews_from_solver(solver)) return false;
            RTM_DBG::msg("Min cost flow problem is feasible, and can find an optimal solution.");
            // The solver may have been given only part of the constraints, so an optimal result
            // can still violate some. Each pass adds the violated ones as arcs and solves on. A
            // negative count means the new skews did not fit, and the whole solve is given up.
            int failed = check_unrelaxed_constraints();
            for (int pass = 1; failed != 0; ++pass) {
                RTM_DBG::msg("Adding %d failed arcs in pass %d", failed, pass);
                failed = solve_for_failed_arcs(solver, problem);
                if (failed < 0) return false;
            }
            // Comes after the repair loop, so it tests the flow and potentials from which the
            // final skews were read.
            problem.check_optimality_condition(solver);
            return true;
        }
        case NS::PIVOT_LIMIT:
            break;
        default:
            l_internal_error("Unknown min cost flow solver return code", __LINE__);
    }

    RTM_DBG::msg("Runtime of the solver was excessive, will use cost-scaling instead");
    RTM_DBG::msg("Modifying the costs for cost-scaling");
    // Reverse of m_node_map: arcs name flow nodes, while the feasible lags are stored by graph
    // node.
    std::vector<int> graph_node_of(static_cast<size_t>(problem.get_num_nodes()), -1);
    for (size_t g = 0; g < m_node_map.size(); ++g)
        if (m_node_map[g] != NO_FLOW_NODE) graph_node_of[m_node_map[g]] = static_cast<int>(g);
    for (int a = problem.get_num_arcs() - 1; a >= 0; --a) {
        const int cg_source = graph_node_of[static_cast<size_t>(problem.get_source(a))];
        const int cg_target = graph_node_of[static_cast<size_t>(problem.get_target(a))];
        if (cg_source == -1 || cg_target == -1) l_internal_error("cg_source != -1", __LINE__);
        // Shifting costs by the lags leaves the optimal flow unchanged, as the lags cancel around
        // any cycle, and makes each satisfied constraint non-negative. A cost of 4 with lags 3 and
        // 6 becomes 1, and a skew bound arc becomes 0. get_skews_from_solver adds the lags back
        // afterwards.
        const long long new_cost = static_cast<long long>(problem.get_cost(a)) +
                                   feasible.get_r(static_cast<unsigned int>(cg_source)) -
                                   feasible.get_r(static_cast<unsigned int>(cg_target));
        // The feasible lags meet every unrelaxed constraint; a capacity-bounded
        // arc (relaxed or timing cost) may have a negative reduced cost.
        if (!(new_cost >= 0 || problem.is_relaxed(a)))
            l_internal_error("new_cost >= 0 || flow_problem.get_capacity(a) == 1", __LINE__);
        if (!l_fits_cost(new_cost)) {
            RTM_DBG::msg("Reduced cost %lld of arc %d does not fit the solver's costs; no min cost flow solution",
                         new_cost, a);
            return false;
        }
        // Overwrites the cost in the problem, which from here on holds reduced costs. The
        // cost-scaling solver and its optimality check both rely on that, and running this loop
        // twice would subtract the lags twice.
        problem.set_cost(a, static_cast<short>(new_cost));
    }
    RTM_PERF cs_perf;
    // Works on the whole problem network, so the arcs held back from network simplex by the
    // threshold are included.
    CS cost_scaling(problem.get_network(), &cs_perf);
    const bool ok = run_racad_retiming_algorithm(problem, cost_scaling, cs_perf, feasible);
    if (ok) {
        // This option outlives the call, so later readers see 1000 too. It is changed only when
        // the fall-back succeeds.
        CFG::RTM_RACAD_FMAX_CAP_MHZ.m_value = 1000;
        RTM_DBG::msg("RTM_RACAD_FMAX_CAP_MHZ is now 1000 after the cost-scaling fall-back, until the options are "
                     "next loaded");
    }
    return ok;
}

// Solves the problem with costs already reduced by the feasible lags. It has no repair loop,
// because each constraint arc is in the network from the start.
bool RTM_RACAD_MIN_COST_FLOW::run_racad_retiming_algorithm(const RACAD_FLOW_PROBLEM& problem, COST_SCALING& solver,
                                                           RTM_PERF& perf, const RTM_RETIMING_SOLUTION& feasible)
{
    const GRAPH& network = problem.get_network();
    solver.reset();
    GRAPH::ArcMap<long> cost(network), capacity(network);
    for (int a = problem.get_num_arcs() - 1; a >= 0; --a) {
        cost[GRAPH::arcFromId(a)] = problem.get_cost(a);
        capacity[GRAPH::arcFromId(a)] = problem.get_capacity(a);
    }
    // The cost map also gives each reverse residual arc the negated cost.
    solver.costMap(cost).upperMap(capacity);
    GEN_STOPWATCH watch(true, 0);
    perf.enable();
    // Set before init, because LEMON uses this factor there to scale the costs and to derive the
    // first epsilon.
    solver._alpha = 16;
    const int code = solver.init();
    // Here OPTIMAL from init only means that the problem can be solved. The flow and potentials do
    // not exist until start has run.
    if (code == CS::OPTIMAL) {
        solver.start(CS::PARTIAL_AUGMENT, l_solver_name);
        RTM_DBG::msg("%s: Total paths augmented: %lu", l_solver_name, static_cast<unsigned long>(solver._num_passes));
    }
    l_log_time("Cost-scaling", watch, perf);
    switch (code) {
        case CS::INFEASIBLE:
            RTM_DBG::msg("Min cost flow problem is infeasible. The flow-balance constraints cannot be satisfied.");
            return false;
        case CS::UNBOUNDED:
            RTM_DBG::msg("Min cost flow problem is unbounded. There is an edge with negative cost and infinite "
                         "capacity.");
            return false;
        case CS::OPTIMAL: {
            RTM_DBG::msg("Min cost flow problem is feasible, and can find an optimal solution.");
            if (!get_skews_from_solver(solver, feasible)) return false;
            const int failed = check_unrelaxed_constraints();
            // All constraints were in the network, so a violation here cannot come from a missing
            // arc and is treated as an internal error.
            if (failed != 0) l_internal_error("failed == 0", __LINE__);
            problem.check_optimality_condition(solver);
            return true;
        }
        default:
            l_internal_error("Unknown min cost flow solver return code", __LINE__);
    }
}

// Adds each edge that the current skews violate and continues from the solver's present state, not
// from scratch. Returns the number of constraints still violated, 0 when done, or -1 if the new
// skews do not fit. The solver must already have reached an optimal result.
int RTM_RACAD_MIN_COST_FLOW::solve_for_failed_arcs(NETWORK_SIMPLEX& solver, const RACAD_FLOW_PROBLEM& /*problem*/)
{
    const CG& graph = *m_constraint_graph;
    int added = 0;
    // The skip cache is not consulted: any violated edge goes in.
    for (size_t i = 0; i < graph.get_num_edges(); ++i) {
        const CG::EDGE_TDB_CG& e = graph.get_edge(i);
        const size_t s = static_cast<size_t>(e.get_src_node_id()), d = static_cast<size_t>(e.get_dst_node_id());
        const int w = m_adjusted_edge_weight[i];
        // With skew 3 at the source and weight 4 the target may be at most 7, so a target skew of
        // 9 is a violation and an equal value is not.
        if (!(static_cast<long long>(m_skews[s]) + w < m_skews[d])) continue;
        // An end without a flow node keeps skew 0 and cannot be reached.
        if (m_node_map[s] == NO_FLOW_NODE || m_node_map[d] == NO_FLOW_NODE) continue;
        if (!l_fits_cost(w))
            l_internal_error("m_adjusted_edge_weight[i] <= std::numeric_limits<COST>::max() && "
                             "m_adjusted_edge_weight[i] >= std::numeric_limits<COST>::min()",
                             __LINE__);
        solver.add_additional_arc(static_cast<int>(m_node_map[s]), static_cast<int>(m_node_map[d]), w,
                                  RACAD_FLOW_PROBLEM::INFINITE_CAPACITY);
        ++added;
    }
    RTM_DBG::msg("Added %d additional arcs", added);
    GEN_STOPWATCH watch(true, 0);
    RTM_PERF perf;
    perf.enable();
    const int res = solver.runContinuation(l_solver_name, m_stats, perf, false, false, l_repair_pivot_limit);
    if (res != NS::OPTIMAL) l_internal_error("res == NETWORK_SIMPLEX::OPTIMAL", __LINE__);
    // The skews must be read back before the check below, which works on m_skews and would
    // otherwise count the violations of the previous pass.
    if (!get_skews_from_solver(solver)) return -1;
    const int failed = check_unrelaxed_constraints();
    RTM_DBG::msg("Pass with %d failed constraints", failed);
    l_log_time("Network simplex", watch, perf);
    return failed;
}

// Counts the edges with skew(src) + weight < skew(dst), using the stored skews and the weights
// from init_unrelaxed_constraints. It depends on the skip flags loaded there still being in place.
int RTM_RACAD_MIN_COST_FLOW::check_unrelaxed_constraints() const
{
    const CG& graph = *m_constraint_graph;
    const KTL_BOOL_VECTOR& skipped = graph.m_skip_edge_mgr.m_all_sct_edge_skipped;
    int failed = 0;
    for (size_t i = 0; i < graph.get_num_edges(); ++i) {
        // The size test comes first so that empty or short skip data is not read past its end;
        // edges beyond it are checked as not skipped.
        if (static_cast<unsigned int>(i) < skipped.size() && skipped[static_cast<unsigned int>(i)]) continue;
        const CG::EDGE_TDB_CG& e = graph.get_edge(i);
        const long long v = static_cast<long long>(m_skews[static_cast<size_t>(e.get_src_node_id())]) +
                            m_adjusted_edge_weight[i] - m_skews[static_cast<size_t>(e.get_dst_node_id())];
        if (v >= 0) continue;
        RTM_DBG::msg("Found unrelaxed constraint edge violation");
        RTM_DBG::msg("Source node %d, Dest node %d, violation = %lld", e.get_src_node_id(), e.get_dst_node_id(), v);
        ++failed;
    }
    return failed;
}

// Range-checks all skews before storing any, so m_skews is either replaced as a whole or left as
// it was. With one value of 40000 nothing is written and the result is false. Nodes without a flow
// node are passed over in both loops.
bool RTM_RACAD_MIN_COST_FLOW::l_set_skews(const std::vector<long long>& skews)
{
    for (size_t g = 0; g < skews.size(); ++g) {
        if (m_node_map[g] == NO_FLOW_NODE || l_fits_cost(skews[g])) continue;
        RTM_DBG::msg("Skew %lld of node %lu does not fit 16 bits; no min cost flow solution", skews[g],
                     static_cast<unsigned long>(g));
        return false;
    }
    for (size_t g = 0; g < skews.size(); ++g)
        if (m_node_map[g] != NO_FLOW_NODE) m_skews[g] = static_cast<short>(skews[g]);
    return true;
}

bool RTM_RACAD_MIN_COST_FLOW::get_skews_from_solver(const NETWORK_SIMPLEX& solver)
{
    // Potentials are fixed only up to a common offset, so the host's is subtracted to put the host
    // at 0. With 100 at the host and 97 at a node, that node's skew is -3.
    const long long h = solver._pi[static_cast<size_t>(m_host_flow_node)];
    std::vector<long long> skews(m_node_map.size(), 0);
    for (size_t g = 0; g < m_node_map.size(); ++g)
        if (m_node_map[g] != NO_FLOW_NODE) skews[g] = static_cast<long long>(solver._pi[m_node_map[g]]) - h;
    return l_set_skews(skews);
}

bool RTM_RACAD_MIN_COST_FLOW::get_skews_from_solver(const COST_SCALING& solver, const RTM_RETIMING_SOLUTION& feasible)
{
    // The host's potential is removed here as well, and each node's feasible lag is added because
    // the costs had been reduced by it. With lag 6, potential 12 and host potential 10 the skew is
    // 6 + 12 - 10 = 8. The host itself comes out at 0, as its lag is 0.
    const long long h = solver.potential(GRAPH::nodeFromId(m_host_flow_node));
    std::vector<long long> skews(m_node_map.size(), 0);
    // The solver worked on costs reduced by the feasible lags.
    for (size_t g = 0; g < m_node_map.size(); ++g)
        if (m_node_map[g] != NO_FLOW_NODE)
            skews[g] = static_cast<long long>(feasible.get_r(static_cast<unsigned int>(g))) +
                       solver.potential(GRAPH::nodeFromId(static_cast<int>(m_node_map[g]))) - h;
    return l_set_skews(skews);
}

// Writes the skews as text, replacing an existing file. If it cannot be opened, this is logged and
// nothing else happens.
void RTM_RACAD_MIN_COST_FLOW::dump_clock_skews(const std::string& path, TDB_NETLIST* netlist) const
{
    std::ofstream os(path, std::ios::out | std::ios::trunc);
    if (!os) {
        RTM_DBG::msg("Open failed: %s", path.c_str());
        return;
    }
    const int host = m_constraint_graph->get_host_node_id();
    os << "Skew at host node = " << m_skews[static_cast<size_t>(host)] << "\n";
    // With no netlist the count is 0, so only the host line is written. Graph nodes past the
    // netlist's count have no name to look up and are left out.
    const int num_tdb_nodes = netlist != nullptr ? netlist->get_node_count() : 0;
    for (size_t g = 0; g < m_node_map.size(); ++g) {
        if (static_cast<int>(g) == host || m_node_map[g] == NO_FLOW_NODE) continue;
        if (static_cast<int>(g) >= num_tdb_nodes) continue;
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(netlist, static_cast<int>(g), node) || !rtm_is_timing_node(node)) continue;
        std::string name;
        node->get_string_name(name);
        os << "Node " << g << ": " << name << "\n"
           << "\tadj clock skew = " << m_skews[g] << "\n\n";
    }
}
