/*
 * Computes a retiming as the dual of a min-cost flow: constraints become arcs whose cost is the
 * retimed weight and whose capacity is the price per unit of violation, and the node potentials of
 * the solution are the new lags. retime_at_achievable_slack picks a solver, init_flow_problem or
 * update_saved_solver supplies the network, and read_back_and_check adds the potentials to the
 * current solution and verifies it. A solver can be kept in the shared flow state between
 * iterations, with arc ids, marks and a snapshot of the solution it was built on; these belong
 * together and must be replaced together. Large edge walks are split into parts on worker threads,
 * with results joined in a fixed order. In early retiming a loop solves repeatedly and adds arcs
 * for long logic chains between the phases.
 */
#include "rtm/flow_retimers/rtm_min_cost_flow_retimer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/gen/gen_stopwatch.h"
#include "host/mem/mem.h"
#include "host/put/put.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_race_check.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_super_ct_iterators.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow_retimers/rtm_small_ns_solver.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/lemon/cost_scaling.h"
#include "rtm/lemon/incremental_cost_scaling.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

int64_t l_abs64(int64_t v) { return v < 0 ? -v : v; }

// a * b, saturated at INT64_MAX for the non-negative products of the
// accounting.
int64_t l_saturating_mul(int64_t a, int64_t b)
{
    if (a == 0 || b == 0) return 0;
    // Tested by division before multiplying, since signed overflow is undefined. For b = 4 the
    // limit is INT64_MAX / 4, so a = 2^62 saturates instead of wrapping. Zero operands have left
    // above, which also keeps the division valid.
    if (a > INT64_MAX / b) return INT64_MAX;
    return a * b;
}

// b must not be negative: INT64_MAX - b would itself overflow then. The accounting only passes
// costs and amounts that are 0 or more.
int64_t l_saturating_add(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// Holder operations of the formulation for a FLOW_PROBLEM.
int l_add_node(FLOW_PROBLEM& problem) { return FLOW_PROBLEM::GRAPH::id(problem.add_node()); }
// Overloads with the same names exist for the graph-based problem and for the solvers addressed by
// index, so the arc builders below are written once as templates and the holder type picks the
// calls.
int l_add_arc(FLOW_PROBLEM& problem, int s, int t, long cost, long capacity)
{
    return problem.add_arc(FLOW_PROBLEM::GRAPH::nodeFromId(s), FLOW_PROBLEM::GRAPH::nodeFromId(t), cost, capacity);
}
void l_add_supply(FLOW_PROBLEM& problem, int n, long delta)
{
    problem.add_supply(FLOW_PROBLEM::GRAPH::nodeFromId(n), delta);
}
// The incremental solvers: arcs and supplies by index.
template <class SOLVER>
int l_add_node(SOLVER& solver)
{
    return solver.add_node();
}
template <class SOLVER>
int l_add_arc(SOLVER& solver, int s, int t, long cost, long capacity)
{
    return solver.add_arc(s, t, cost, capacity);
}
template <class SOLVER>
void l_add_supply(SOLVER& solver, int n, long delta)
{
    // The solver's supply array is written directly, so the node has to exist already.
    solver._supply[n] += delta;
}

// "rtm_no_move_constraint_for_dt", read once.
bool l_no_move_constraint_for_dt()
{
    // A function-local static: the setting is read on the first call, with thread-safe
    // initialisation, and later changes are not seen by this process.
    static const bool on = ::cfg_is_on("rtm_no_move_constraint_for_dt", false);
    return on;
}
bool l_shuffle_min_cost_arcs()
{
    static const bool on = ::cfg_is_on("rtm_shuffle_min_cost_arcs", false);
    return on;
}

}  // namespace

// --- Flow-state services -------------------------------------------------------------

bool RTM_FLOW_STATE::use_cost_scaling() const
{
    // Checked before the value is compared, so that a number outside the solver list is reported
    // rather than taken for network simplex.
    if (CFG::RTM_FLOW_RETIMER_SOLVER.m_value >= static_cast<int>(MCF_SOLVER::NUM_SOLVERS))
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_FLOW_RETIMER_SOLVER < static_cast<int>(MCF_SOLVER::NUM_SOLVERS)",
                                   "RTM", __FILE__, __LINE__);
    if (CFG::RTM_FLOW_RETIMER_SOLVER.m_value == static_cast<int>(MCF_SOLVER::COST_SCALING)) return true;
    // The fallback flag, set after an aborted or very slow solve, outranks a configured network
    // simplex.
    if (use_cost_scaling_fallback()) return true;
    return !CFG::RTM_EARLY_RETIMER_USE_TIMING_ANALYSIS.m_value && m_is_in_early_rtm &&
           !CFG::RTM_EARLY_RETIMER_NETWORK_SIMPLEX.m_value;
}

void RTM_FLOW_STATE::set_kept_solver(std::unique_ptr<RTM_SMALL_NS_SOLVER, RTM_SMALL_NS_SOLVER_DELETER> solver, int sct)
{
    // The solver first: a retimer that reads the id (acquire) sees the
    // solver stored for it.
    m_solver = std::move(solver);
    m_solver_sct.store(sct, std::memory_order_release);
}

// The vector is rebuilt from empty, so the resize creates all n marks as false while the number of
// marks stays the same.
void RTM_FLOW_STATE::clear_used_last_iteration()
{
    const unsigned int n = m_used_last_iteration.size();
    m_used_last_iteration = KTL_BOOL_VECTOR();
    m_used_last_iteration.resize(n, false);
}

// Deleting needs the complete solver type, which is included in this file; the owning pointers
// name this deleter instead.
void RTM_SMALL_NS_SOLVER_DELETER::operator()(RTM_SMALL_NS_SOLVER* solver) const { delete solver; }

// --- Construction ----------------------------------------------------------------------

RTM_MIN_COST_FLOW_RETIMER::RTM_MIN_COST_FLOW_RETIMER(
    RTM_RETIMING_SOLUTION& current_solution, const RTM_RETIMING_SOLUTION& cumulative_solution,
    const RTM_SLACK_VEC& thresholds, const KTL_BOOL_VECTOR& relaxed_setup_costing,
    RTM_CONSTRAINT_GRAPH& constraint_graph, const RTM_DOMAIN_MGR& domain_mgr, bool minimize_register_area,
    bool minimize_hold_cost, bool minimize_setup_cost, int id, RTM_PERF& perf, RTM_FLOW_STATE& flow_state,
    bool cost_failing_unrelaxed_constraints, bool use_small_costs, bool is_cc, int iteration,
    bool early_without_timing_analysis, tbb::mutex* constraint_mutex)
    : m_current_retiming_solution(current_solution),
      m_cumulative_retiming_solution(cumulative_solution),
      m_thresholds(thresholds),
      m_relaxed_setup_costing(relaxed_setup_costing),
      m_constraint_graph(constraint_graph),
      m_domain_mgr(domain_mgr),
      m_minimize_register_area(minimize_register_area),
      m_minimize_hold_cost(minimize_hold_cost),
      m_minimize_setup_cost(minimize_setup_cost),
      m_super_ct(id),
      m_perf(perf),
      m_flow_state(flow_state),
      m_cost_failing_unrelaxed_constraints(cost_failing_unrelaxed_constraints),
      m_use_small_costs(use_small_costs),
      m_is_cc(is_cc),
      m_iteration(iteration),
      m_early_without_timing_analysis(early_without_timing_analysis),
      m_constraint_mutex(constraint_mutex),
      m_sums(HISTOGRAM(25, 100))
{
    const RTM_DUAL_GRAPH* dual = m_constraint_graph.dual_graph();
    RTM_ASSERT(dual != nullptr);
    // A graph without a host cannot be retimed here, since lags are measured against the host node
    // and normalised to it.
    m_host_node_id = dual->has_host_node() ? dual->get_host_node_id() : RDG_INVALID_NODE_ID;
    RTM_ASSERT(m_host_node_id != RDG_INVALID_NODE_ID);
    m_mcf_solution = RTM_RETIMING_SOLUTION(dual->get_num_nodes(), m_host_node_id);

    // A base of 1 register per node gives 0 and turns the soft architectural bound off; a base of
    // 3 gives 2.
    m_drix_architectural_relaxation = CFG::RTM_BASE_NUM_REG_PER_NODE.m_value - 1;
    RTM_ASSERT(m_drix_architectural_relaxation >= 0);
    m_minimize_architectural_violations = CFG::RTM_MINIMIZE_ARCHITECTURAL_VIOLATIONS.m_value;
    // With move minimisation off the cost is 0, so moves are still counted in the report but add
    // nothing to the total.
    m_register_move_cost =
        CFG::RTM_MINIMIZE_REGISTER_MOVES.m_value ? CFG::RTM_FLOW_RETIMER_REGISTER_MOVE_COST.m_value : 0;
    m_register_area_cost = m_minimize_register_area ? CFG::RTM_FLOW_RETIMER_REGISTER_AREA_COST.m_value : 0;
    m_cost_initial_register = CFG::RTM_FLOW_RETIMER_COST_INITIAL_REGISTERS.m_value;
    m_hold_cost = CFG::RTM_FLOW_RETIMER_HOLD_COST.m_value;
    // At cost 0 the accounting goes on counting architectural violations without charging them, in
    // line with add_arcs_for_edge, which then adds no second arc.
    m_architectural_cost = m_minimize_architectural_violations ? CFG::RTM_FLOW_RETIMER_ARCHITECTURAL_COST.m_value : 0;
    m_setup_cost = CFG::RTM_FLOW_RETIMER_SETUP_COST.m_value;
    m_setup_cost_exp = CFG::RTM_FLOW_RETIMER_SETUP_COST_EXP.m_value;
    m_strict_setup_cost = CFG::RTM_FLOW_RETIMER_TIMING_COST.m_value;
    m_nontiming_cost = CFG::RTM_FLOW_RETIMER_NONTIMING_COST.m_value;
    m_unit_wire_delay = CFG::RTM_FLOW_RETIMER_UNIT_WIRE_DELAY.m_value;
    RTM_ASSERT(m_unit_wire_delay > 0);
    m_verbosity = CFG::RTM_FLOW_RETIMER_VERBOSITY.m_value;
    m_discard_bf_solution = CFG::RTM_FLOW_RETIMER_DISCARD_BELLMAN_FORD_RETIMING.m_value;

    if (m_super_ct == -1)
        m_name = "FLWRTM";
    else if (m_is_cc)
        m_name = rtm_format("FLWRTM[%d, %u]", m_super_ct,
                            RTM_CONSTRAINT_GRAPH::get_sct_from_pid(static_cast<uint32_t>(m_super_ct)));
    else
        m_name = rtm_format("FLWRTM[%d]", m_super_ct);

    // Folding move costs into node supplies is used only while failing hard constraints are
    // costed, and not in early retiming before placement.
    m_arcs_as_supplies = CFG::RTM_FLOW_RETIMER_MINIMIZATION_ARCS_AS_SUPPLIES.m_value && !is_early_before_placement()
                             ? m_cost_failing_unrelaxed_constraints
                             : false;

    if (m_verbosity > 1) {
        const char* n = m_name.c_str();
        RTM_DBG::msg("%s: drix_architectural_relaxation    :    %d", n, m_drix_architectural_relaxation);
        RTM_DBG::msg("%s: minimize_architectural_violations:    %d", n, m_minimize_architectural_violations);
        RTM_DBG::msg("%s: minimize_register_area           :    %d", n, m_minimize_register_area);
        RTM_DBG::msg("%s: minimize_hold_cost               :    %d", n, m_minimize_hold_cost);
        RTM_DBG::msg("%s: minimize_setup_cost              :    %d", n, m_minimize_setup_cost);
        RTM_DBG::msg("%s: register_move_cost               :    %d", n, m_register_move_cost);
        RTM_DBG::msg("%s: register_area_cost               :    %d", n, m_register_area_cost);
        RTM_DBG::msg("%s: cost_initial_register            :    %d", n, m_cost_initial_register);
        RTM_DBG::msg("%s: hold_cost                        :    %d", n, m_hold_cost);
        RTM_DBG::msg("%s: architectural_cost               :    %d", n, m_architectural_cost);
        RTM_DBG::msg("%s: setup_cost                       :    %d", n, m_setup_cost);
        RTM_DBG::msg("%s: setup_cost_exp                   :    %d", n, m_setup_cost_exp);
        RTM_DBG::msg("%s: strict_setup_cost                :    %d", n, m_strict_setup_cost);
        RTM_DBG::msg("%s: unit_wire_delay                  :    %d", n, m_unit_wire_delay);
    }

    // Incremental flags. The id -1 never takes the kept path: -1 is also
    // the kept id when no solver is kept.
    const int kept_sct = m_flow_state.solver_sct();
    if (!is_early_before_placement()) {
        // An arc record is useful only when this retimer works on the transfer whose solver is
        // kept and the network keeps its shape between iterations. Costed failing constraints and
        // the greedy modes build other networks, so each of them switches the record off.
        m_record_solver_arcs = CFG::RTM_FLOW_RETIMER_INCREMENTAL_SOLVING.m_value &&
                               !m_cost_failing_unrelaxed_constraints && m_super_ct != -1 && m_super_ct == kept_sct &&
                               m_flow_state.has_solver() && !CFG::RTM_GREEDY_FORWARD_RESOLUTION.m_value &&
                               !CFG::RTM_GREEDY_BACKWARD_RESOLUTION.m_value;
        // Reuse needs the records of a build that took the snapshot: a
        // solver handed over without them is rebuilt first.
        m_reuse_saved_solver = m_record_solver_arcs && m_iteration > 2 && !m_flow_state.solver_arcs().empty() &&
                               m_flow_state.flow_retimer_solution().get_size() == dual->get_num_nodes();
    } else {
        m_record_solver_arcs = false;
        // Early retiming has its own conditions: both save settings, the kept transfer's id, one
        // completed retiming and a solver that is still held. Arc records are not asked for, since
        // update_arcs_for_edge leaves marked arcs as they are in this mode.
        m_reuse_saved_solver = CFG::RTM_EARLY_RETIMER_SAVE_STATE.m_value &&
                               CFG::RTM_EARLY_RETIMER_SAVE_SOLVER.m_value && m_super_ct != -1 &&
                               m_super_ct == kept_sct && m_flow_state.flow_retiming_completed_once() &&
                               m_flow_state.has_solver();
    }
}

RTM_MIN_COST_FLOW_RETIMER::~RTM_MIN_COST_FLOW_RETIMER() = default;

// Hands the solver to the caller and leaves this object without one. The result is empty when no
// small solver was built, or when the step already passed it to the flow state through
// set_kept_solver.
std::unique_ptr<RTM_SMALL_NS_SOLVER, RTM_SMALL_NS_SOLVER_DELETER> RTM_MIN_COST_FLOW_RETIMER::release_ns_solver()
{
    return std::move(m_ns_solver);
}

// Much of the code branches on this mode: setup edges may be left out, the kept solver is updated
// differently, and the incentive arcs are added.
bool RTM_MIN_COST_FLOW_RETIMER::is_early_before_placement() const
{
    return m_flow_state.is_in_early_rtm() && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value;
}

int RTM_MIN_COST_FLOW_RETIMER::num_threads() const { return PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX); }

// --- Node and edge sets ------------------------------------------------------------------

namespace {

// The edge passes on the workers take parts of this many walked edges.
constexpr size_t l_edge_part = 8192;

// fn(p) for each part p below num_parts, on the workers, with the order
// marks of the race checker.
template <class FN>
void l_for_each_part(size_t num_parts, FN fn)
{
    // fn runs concurrently for different parts, so it may write only to data of its own part.
    // Callers keep one slot per part and join the slots in part order afterwards, which makes the
    // result independent of thread timing.
    RTM_RACE_CHECK_ORDER order;
    order.fork();
    tbb::parallel_for(tbb::blocked_range<size_t>(0, num_parts, 1), [&](const tbb::blocked_range<size_t>& r) {
        order.enter();
        for (size_t p = r.begin(); p != r.end(); ++p) fn(p);
        order.leave();
    });
    order.join();
}

// fn on the edges [first, last) of a kept list; the records lie apart in
// the store, so the walk asks for those a few steps ahead.
template <class FN>
void l_walk_edges(const std::vector<const RBF_EDGE*>& edges, size_t first, size_t last, FN& fn)
{
    constexpr size_t ahead = 16;
    // Walks a half-open range. The prefetch looks 16 entries ahead but stays below last, so the
    // tail of the range is walked without it and no pointer past the range is read.
    for (size_t k = first; k < last; ++k) {
        if (k + ahead < last) __builtin_prefetch(edges[k + ahead]);
        fn(*edges[k]);
    }
}

}  // namespace

// Calls fn on the edges of this retimer's transfer, component or whole graph in one fixed order.
// Arc ids follow this order, so a different order would give the same constraints other ids.
template <class FN>
void RTM_MIN_COST_FLOW_RETIMER::for_each_constraint_edge(FN fn) const
{
    const uint32_t index = static_cast<uint32_t>(m_super_ct);
    // Over all edges the walk is a scan of the store already.
    if (index == RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS) {
        auto range = CONSTRAINT_EDGE_ITERATOR::edges(index, m_constraint_graph, m_is_cc);
        for (auto it = range.first; it != range.second; ++it) fn(**it);
        return;
    }
    renew_constraint_edges();
    l_walk_edges(m_constraint_edges, 0, m_constraint_edges.size(), fn);
}

// Keeps the list of edge pointers for repeated walks. The graph's edit count is the stamp: while
// it is unchanged the list is reused, and after an edit it is walked again because the stored
// pointers may no longer match the graph.
void RTM_MIN_COST_FLOW_RETIMER::renew_constraint_edges() const
{
    const uint32_t index = static_cast<uint32_t>(m_super_ct);
    if (m_constraint_edges_walked && m_constraint_edges_edit == m_constraint_graph.edit_count()) return;
    m_constraint_edges.clear();
    // The walk goes node by node: parts of the node list walked apart
    // and joined in their order give the whole walk.
    constexpr size_t l_nodes_per_part = 4096;
    const std::vector<uint32_t>& nodes =
        m_is_cc ? m_constraint_graph.get_rdg_nodes_for_cc(index) : m_constraint_graph.get_rdg_nodes_for_super_ct(index);
    // Rounds up: 10000 nodes make (10000 + 4095) / 4096 = 3 parts, the last one shorter. An empty
    // list makes 0 parts and takes the serial path.
    const size_t num_parts = (nodes.size() + l_nodes_per_part - 1) / l_nodes_per_part;
    const int sct = static_cast<int>(index);
    if (num_parts < 2 || num_threads() < 2) {
        auto range = CONSTRAINT_EDGE_ITERATOR::edges(index, m_constraint_graph, m_is_cc);
        for (auto it = range.first; it != range.second; ++it) m_constraint_edges.push_back(*it);
        // Held through the solve: no room past the walk.
        m_constraint_edges.shrink_to_fit();
    } else {
        // Each part fills its own vector, so no locking is needed. Appending them in part order
        // below gives the sequence the serial walk would give.
        std::vector<std::vector<const RBF_EDGE*>> parts(num_parts);
        l_for_each_part(num_parts, [&](size_t p) {
            const size_t first = p * l_nodes_per_part;
            const size_t last = std::min(nodes.size(), first + l_nodes_per_part);
            CONSTRAINT_EDGE_ITERATOR it(sct, nodes, first, last, false, m_constraint_graph, m_is_cc);
            const CONSTRAINT_EDGE_ITERATOR end(sct, nodes, first, last, true, m_constraint_graph, m_is_cc);
            for (; it != end; ++it) parts[p].push_back(*it);
        });
        // Sizes are summed first so that the joined list is allocated once and exactly.
        size_t total = 0;
        for (const auto& part : parts) total += part.size();
        m_constraint_edges.reserve(total);
        for (const auto& part : parts) m_constraint_edges.insert(m_constraint_edges.end(), part.begin(), part.end());
    }
    // Stamped after the walk is complete; the flag beside it tells a finished walk from the
    // initial state, in which the stamp has no meaning yet.
    m_constraint_edges_edit = m_constraint_graph.edit_count();
    m_constraint_edges_walked = true;
}

// The number of parts for a parallel walk, or 0 when the caller should walk serially. As a side
// effect it renews the edge list, which for_each_constraint_edge_part uses without checking, so
// this call has to come first.
size_t RTM_MIN_COST_FLOW_RETIMER::num_constraint_edge_parts() const
{
    const bool all = static_cast<uint32_t>(m_super_ct) == RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS;
    if (!all) renew_constraint_edges();
    // The price debug lines (verbosity 3) keep the edge order: one walk then.
    if (m_verbosity >= 3) return 0;
    // Over the whole graph the parts divide the range of edge ids, in which free records may leave
    // a part with fewer edges than its size; otherwise they divide the kept list.
    const size_t size = all ? m_constraint_graph.get_num_edges() : m_constraint_edges.size();
    const size_t num_parts = (size + l_edge_part - 1) / l_edge_part;
    return num_parts < 2 || num_threads() < 2 ? 0 : num_parts;
}

// Calls fn(p, walk) for each part; fn then calls walk(g) to visit the part's edges in order. The
// two levels let fn set up state of its own, such as a price memo, before the walk. 20000 edges
// give the ranges 0 to 8191, 8192 to 16383 and 16384 to 19999.
template <class FN>
void RTM_MIN_COST_FLOW_RETIMER::for_each_constraint_edge_part(size_t num_parts, FN fn) const
{
    constexpr size_t part_size = l_edge_part;
    const bool all = static_cast<uint32_t>(m_super_ct) == RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS;
    const size_t size = all ? m_constraint_graph.get_num_edges() : m_constraint_edges.size();
    l_for_each_part(num_parts, [&](size_t p) {
        const size_t first = p * part_size;
        const size_t last = std::min(size, first + part_size);
        fn(p, [&](auto&& g) {
            if (all) {
                CONSTRAINT_EDGE_ITERATOR it(m_constraint_graph, static_cast<uint32_t>(first),
                                            static_cast<uint32_t>(last));
                const CONSTRAINT_EDGE_ITERATOR end(m_constraint_graph, static_cast<uint32_t>(last),
                                                   static_cast<uint32_t>(last));
                for (; it != end; ++it) g(**it);
            } else {
                l_walk_edges(m_constraint_edges, first, last, g);
            }
        });
    });
}

// Visits the nodes in the order in which init_network_nodes numbers them.
template <class FN>
void RTM_MIN_COST_FLOW_RETIMER::for_each_node(FN fn) const
{
    auto range = RDG_NODE_ID_ITERATOR::nodes(static_cast<uint32_t>(m_super_ct), m_constraint_graph, m_is_cc);
    for (auto it = range.first; it != range.second; ++it) fn(*it);
}

// --- Network node ids -----------------------------------------------------------------------

void RTM_MIN_COST_FLOW_RETIMER::set_rdg_node_id_to_network_node_id_map()
{
    // A component uses the map without looking at its size; the id -1 covers the graph as a whole
    // and can use dual ids directly.
    if (m_is_cc) {
        m_use_node_map = true;
    } else if (m_super_ct == -1) {
        m_use_node_map = false;
    } else {
        const unsigned int n =
            static_cast<unsigned int>(m_constraint_graph.get_rdg_nodes_for_super_ct(m_super_ct).size());
        const unsigned int total = m_constraint_graph.dual_graph()->get_num_nodes();
        // A transfer holding a large share of the nodes skips the map: the network then contains
        // all dual nodes and ids are equal, which spares the lookups. With 600 of 1000 nodes the
        // share is 60, compared with s_node_map_percentage.
        m_use_node_map = !(n * 100u / total > s_node_map_percentage);
    }
}

// With the map in use a node must have been entered by init_network_nodes first; asking for a node
// outside the transfer trips the assertion instead of yielding a wrong arc end.
int RTM_MIN_COST_FLOW_RETIMER::get_network_node_id_of_dual_node_id(unsigned int dual_node_id) const
{
    if (!m_use_node_map) return static_cast<int>(dual_node_id);
    auto it = m_rdg_node_id_to_network_id_map.find(dual_node_id);
    RTM_ASSERT(it != m_rdg_node_id_to_network_id_map.end());
    return (*it).second;
}

// The inverse needs no second map: network ids are handed out in the order of the node list, so
// the id is the position in that list.
unsigned int RTM_MIN_COST_FLOW_RETIMER::get_dual_node_id_of_network_node_id(int network_id) const
{
    if (m_is_cc) {
        RTM_ASSERT(network_id >= 0);
        const std::vector<uint32_t>& nodes = m_constraint_graph.get_rdg_nodes_for_cc(m_super_ct);
        RTM_ASSERT(static_cast<size_t>(network_id) < nodes.size());
        return nodes[network_id];
    }
    if (!m_use_node_map) return static_cast<unsigned int>(network_id);
    RTM_ASSERT(m_super_ct != RBF_EDGE::ALL_CLOCK_TRANSFERS);
    RTM_ASSERT(network_id >= 0);
    const std::vector<uint32_t>& nodes = m_constraint_graph.get_rdg_nodes_for_super_ct(m_super_ct);
    RTM_ASSERT(static_cast<size_t>(network_id) < nodes.size());
    return nodes[network_id];
}

// Gives each node of the network its id. With existing_nodes the holder already has them and just
// the map is filled, by counting in the order of the first build; without it a node is added per
// step.
template <class HOLDER, bool INCREMENTAL>
void RTM_MIN_COST_FLOW_RETIMER::init_network_nodes(HOLDER& holder, RTM_INCREMENTAL_TAG<INCREMENTAL>,
                                                   bool existing_nodes)
{
    set_rdg_node_id_to_network_node_id_map();
    // Entries of an earlier attempt would clash with the new ids, so whoever starts over on this
    // object clears the map before coming here.
    RTM_ASSERT(m_rdg_node_id_to_network_id_map.empty());
    // Without the map the network must hold the whole graph, because a dual id serves directly as
    // network id and a gap would shift the ids after it.
    const uint32_t index =
        m_use_node_map || m_is_cc ? static_cast<uint32_t>(m_super_ct) : RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS;
    auto range = RDG_NODE_ID_ITERATOR::nodes(index, m_constraint_graph, m_is_cc);
    int k = 0;
    for (auto it = range.first; it != range.second; ++it, ++k) {
        const unsigned int dual_node_id = *it;
        const int network_node_id = existing_nodes ? k : l_add_node(holder);
        if (m_use_node_map) {
            m_rdg_node_id_to_network_id_map.insert(dual_node_id, network_node_id);
            if (m_verbosity >= 3)
                RTM_DBG::msg("Adding node %d with network_node_id %d", static_cast<int>(dual_node_id), network_node_id);
        } else {
            // Without the map the k-th node visited has to be dual node k; this is what allows
            // get_network_node_id_of_dual_node_id to return its argument.
            RTM_ASSERT(dual_node_id == static_cast<RDG_NODE_ID>(network_node_id));
        }
        // Both directions of the translation are checked for each node, since a mismatch would
        // attach arcs to wrong nodes or read lags back into wrong ones.
        RTM_ASSERT(network_node_id == get_network_node_id_of_dual_node_id(dual_node_id));
        RTM_ASSERT(dual_node_id == get_dual_node_id_of_network_node_id(network_node_id));
    }
}

// --- Formulation ------------------------------------------------------------------------------

int RTM_MIN_COST_FLOW_RETIMER::get_retimed_edge_weight(const RBF_EDGE& edge, bool undo_cumulative) const
{
    const uint32_t src_node_id = edge.get_src_node_id();
    const uint32_t dst_node_id = edge.get_dst_node_id();
    RTM_ASSERT(src_node_id != RDG_INVALID_NODE_ID);
    RTM_ASSERT(dst_node_id != RDG_INVALID_NODE_ID);
    const int w = edge.get_unrelaxed_weight();
    // Edge weights already contain the cumulative retiming, so subtracting its effect gives the
    // weight before any retiming: weight 2 with cumulative lags 1 at the source and 0 at the
    // destination becomes 2 + 0 - 1 = 1.
    if (undo_cumulative)
        return w + m_cumulative_retiming_solution.get_r(dst_node_id) -
               m_cumulative_retiming_solution.get_r(src_node_id);
    return w + m_current_retiming_solution.get_r(src_node_id) - m_current_retiming_solution.get_r(dst_node_id);
}

// Compares slack over relationship without dividing, in 64 bits. Edge slack -20 over 500 against
// target -50 over 1000 gives 500 * -50 = -25000 <= 1000 * -20 = -20000, so the edge meets its
// target: -0.04 is better than -0.05.
bool RTM_MIN_COST_FLOW_RETIMER::meets_target(const RBF_EDGE& edge) const
{
    const RTM_SLACK target = m_thresholds[edge.get_super_ct()];
    // A relationship of 0 is taken as 1 on both sides, so the products keep the sign of the
    // slacks.
    const int64_t rel_e = edge.get_relationship() == 0 ? 1 : static_cast<int64_t>(edge.get_relationship());
    const int64_t rel_target = std::max<int64_t>(target.m_relationship, 1);
    return rel_e * target.m_slack <= rel_target * static_cast<int64_t>(edge.get_raw_slack());
}

// Setup edges that meet the target yet still carry a soft price, so that the solver avoids eating
// up their slack. Needs setup cost minimisation, a real clock transfer and one that the thresholds
// enable; an edge that misses the target is strict instead.
bool RTM_MIN_COST_FLOW_RETIMER::is_relaxed_setup_edge(const RBF_EDGE& edge) const
{
    if (!m_minimize_setup_cost || !edge.is_setup() || edge.is_all_clock_transfers()) return false;
    if (!m_thresholds.is_ct_enabled(edge.get_super_ct())) return false;
    return meets_target(edge);
}

bool RTM_MIN_COST_FLOW_RETIMER::constraint_is_relaxed(const RBF_EDGE& edge) const { return edge.has_relaxed_weight(); }

bool RTM_MIN_COST_FLOW_RETIMER::include_edge(const RBF_EDGE& edge) const
{
    // Uses the member memo, which is shared state despite the const method. Code on worker threads
    // must pass a memo of its own to the other overload.
    return include_edge(edge, m_setup_price_memo);
}

// The one rule for which edges count, used by the build, the update, the accounting and the
// checks. It is written so that included is the same as having a non-zero capacity, which lets
// callers store a capacity and read 0 as excluded.
bool RTM_MIN_COST_FLOW_RETIMER::include_edge(const RBF_EDGE& edge, SETUP_PRICE_MEMO& memo) const
{
    const int type = edge.get_int_type();
    if (type == RBF_EDGE::DISABLED) return false;
    if (RBF_EDGE::is_setup(type)) {
        // An edge that meets its target needs no arc, except when its remaining slack is priced.
        // An edge below target goes on as a strict constraint.
        if (!edge.is_all_clock_transfers() && meets_target(edge) &&
            !(m_minimize_setup_cost && is_relaxed_setup_edge(edge)))
            return false;
        // Without timing analysis the setup slacks do not steer early retiming, so setup edges are
        // dropped even when they miss the target.
        if (is_early_before_placement() && !CFG::RTM_EARLY_RETIMER_USE_TIMING_ANALYSIS.m_value) return false;
    }
    if (RBF_EDGE::is_hold(type) && edge.has_relaxed_weight() && !m_minimize_hold_cost) return false;
    // A soft setup price can round to 0 for an edge with ample slack; such an edge is left out
    // here instead of adding an arc without capacity.
    return compute_arc_capacity(edge, memo) != 0;
}

// The price grows with the square of the missing delay. The slack is split into wire units,
// rounded up to k, and the factor is k(k+1)/2, the sum 1 + 2 + ... + k.
long RTM_MIN_COST_FLOW_RETIMER::compute_hold_price(const RBF_EDGE& edge) const
{
    const int slack = edge.get_hold_slack();
    float est = m_flow_state.get_hold_fix_cost_est(edge);
    // 64 bits: k(k+1)/2 overflows 32 bits for very negative slacks.
    int64_t factor = 1;
    // An extreme slack is flagged and priced with factor 1 and estimate 1, so it cannot blow up
    // the capacity.
    if (slack < -1073741824) {
        RTM_DEV_ASSERT(false, "Bad hold slack value: %d", slack);
        est = 1.0f;
    } else if (slack < -1) {
        // Rounds up: for a unit of 100 and slack -250, (100 + 250 - 1) / 100 = 3 and the factor is
        // 6; for slack -100 it is 1 and the factor is 1. Slacks of -1 and above keep factor 1.
        const int64_t k = (static_cast<int64_t>(m_unit_wire_delay) - slack - 1) / m_unit_wire_delay;
        factor = k * (k + 1) / 2;
    }
    int h = m_hold_cost;
    const int self_scale = CFG::RTM_FLOW_RETIMER_SELF_HOLD_COST_SCALE_FACTOR.m_value;
    // An edge whose two dual edges are the same one is made cheaper by the scale factor; a factor
    // of 0 switches this off and also avoids the division.
    if (edge.get_edge1() != RDG_INVALID_EDGE_ID && edge.get_edge1() == edge.get_edge2() && self_scale != 0)
        h /= self_scale;
    const float capacity_before_cast = static_cast<float>(h) * (static_cast<float>(factor) * est);
    // Converting a float too large for long is undefined, so the range is asserted before the
    // cast.
    RTM_ASSERT(capacity_before_cast <= static_cast<float>(std::numeric_limits<long>::max()));
    const long capacity = static_cast<long>(capacity_before_cast);
    // A product below 1 would truncate to 0, and capacity 0 means excluded everywhere else, so a
    // hold price has to come out positive.
    RTM_ASSERT(capacity > 0);
    return capacity;
}

long RTM_MIN_COST_FLOW_RETIMER::compute_setup_price(const RBF_EDGE& edge) const
{
    return compute_setup_price(edge, m_setup_price_memo);
}

// Prices an edge that meets its target by how far its slack ratio lies above the target's. The
// memo remembers the last edge priced, because include_edge and the caller after it usually ask
// for the same edge in succession.
long RTM_MIN_COST_FLOW_RETIMER::compute_setup_price(const RBF_EDGE& edge, SETUP_PRICE_MEMO& memo) const
{
    const RTM_SLACK target = m_thresholds[edge.get_super_ct()];
    const RTM_SLACK slack = edge.get_slack();
    // The debug lines name every call: no memo then. Exponent, scale and
    // the ratio rule are fixed for the retimer's life.
    if (m_verbosity < 3 && memo.edge == edge.get_id() && memo.slack == slack.m_slack &&
        memo.relationship == edge.get_relationship() && memo.target_slack == target.m_slack &&
        memo.target_relationship == target.m_relationship)
        return memo.price;
    // Relationship 0 would divide by zero. The very low ratio stands for no slack at all, so
    // against a normal target below 1 the excess clamps to 0 and the edge gets the full price.
    const double slack_ratio =
        edge.get_relationship() == 0 ? -2147483647.0 : static_cast<double>(slack.m_slack) / edge.get_relationship();
    const double threshold_ratio =
        target.m_relationship <= 0 ? -2147483647.0 : static_cast<double>(target.m_slack) / target.m_relationship;
    const long price = compute_setup_cost(slack_ratio, threshold_ratio, m_setup_cost_exp, m_setup_cost);
    // The key holds every input that can vary between calls, slack and target included, so a memo
    // survives a change of the edge's values without returning an old price.
    memo = SETUP_PRICE_MEMO{edge.get_id(), slack.m_slack, edge.get_relationship(), target.m_slack,
                            target.m_relationship, price};
    if (m_verbosity >= 3) {
        // 64 bits over max(rel_target, 1): the relationship may be 0.
        const int64_t margin = static_cast<int64_t>(slack.m_slack) - static_cast<int64_t>(target.m_slack) *
                                                                         static_cast<int64_t>(edge.get_relationship()) /
                                                                         std::max<int64_t>(target.m_relationship, 1);
        const std::string e1 = edge.get_edge1() == RDG_INVALID_EDGE_ID ? "<null>" : rtm_format("%u", edge.get_edge1());
        const std::string e2 = edge.get_edge2() == RDG_INVALID_EDGE_ID ? "<null>" : rtm_format("%u", edge.get_edge2());
        RTM_DBG::msg("Constraint w=%d %35s, wc %35s, margin %ld => cost %d --- %s -> %s", edge.get_weight(),
                     slack.get_string().c_str(), target.get_string().c_str(), static_cast<long>(margin),
                     static_cast<int>(price), e1.c_str(), e2.c_str());
    }
    return price;
}

long RTM_MIN_COST_FLOW_RETIMER::compute_arc_capacity(const RBF_EDGE& edge) const
{
    return compute_arc_capacity(edge, m_setup_price_memo);
}

// The price per unit of violation, decided in this order: relaxed weight, soft setup, failing hard
// constraint, hard constraint. The order matters because a soft setup edge has no relaxed weight
// and would otherwise become a hard one.
long RTM_MIN_COST_FLOW_RETIMER::compute_arc_capacity(const RBF_EDGE& edge, SETUP_PRICE_MEMO& memo) const
{
    const int type = edge.get_int_type();
    if (edge.has_relaxed_weight()) {
        if (RBF_EDGE::is_hold(type)) return compute_hold_price(edge);
        // An integer division: a hold cost of 100 gives 25, while one below 4 gives 0 and so
        // excludes the edge.
        if (type == RBF_EDGE::BASIC) return m_hold_cost / 4;
        return m_hold_cost;
    }
    if (m_minimize_setup_cost && is_relaxed_setup_edge(edge)) {
        RTM_ASSERT(edge.is_setup());
        return compute_setup_price(edge, memo);
    }
    // A hard constraint the current solution already breaks gets a finite price, so that the flow
    // problem stays solvable while the solver works the violation off. Hard constraints that hold
    // now keep the unlimited capacity below. This makes the capacity depend on the solution in
    // this mode.
    if (m_cost_failing_unrelaxed_constraints && get_retimed_edge_weight(edge, false) < 0)
        return RBF_EDGE::is_setup(type) ? m_strict_setup_cost : m_nontiming_cost;
    return get_arc_capacity_for_unrelaxed_constraint();
}

// How far above 0 the soft bound of an architectural edge lies. Capacity 4 with a relaxation of 2
// gives 2, capacity 2 gives 1, and capacity 1 or an edge of another type gives 0.
int RTM_MIN_COST_FLOW_RETIMER::get_architectural_relaxation_for_edge(const RBF_EDGE& edge) const
{
    if (m_drix_architectural_relaxation < 1 || edge.get_int_type() != RBF_EDGE::ARCHITECTURAL) return 0;
    const unsigned int rdg_edge_id = edge.get_edge1();
    RTM_ASSERT(rdg_edge_id != RDG_INVALID_EDGE_ID);
    const int capacity = m_constraint_graph.dual_graph()->get_edge(rdg_edge_id).get_reg_capacity();
    if (capacity < 2) return 0;
    return std::min(capacity - 1, m_drix_architectural_relaxation);
}

// Weight of one register on the slot: 0 without capacity, otherwise 1, except that slots which
// began with registers are free unless initial registers are costed.
int RTM_MIN_COST_FLOW_RETIMER::get_register_area(const RDG_EDGE& edge) const
{
    if (edge.get_reg_capacity() < 1) return 0;
    if (m_cost_initial_register) return 1;
    return edge.get_reg_count() == 0 ? 1 : 0;
}

bool RTM_MIN_COST_FLOW_RETIMER::records_solver_arcs() const
{
    // An early retiming marks the edges of the kept transfer; the arc ids go
    // with the marks, so that an edge dropped later can be lowered.
    return m_record_solver_arcs ||
           (is_early_before_placement() && m_super_ct != -1 && m_super_ct == m_flow_state.solver_sct());
}

int RTM_MIN_COST_FLOW_RETIMER::kept_solver_arc(const RBF_EDGE& edge) const
{
    const std::vector<int>& arcs = m_flow_state.solver_arcs();
    // The record may be shorter than the range of edge ids when edges were created after it was
    // sized; such an edge counts as having no arc.
    const int arc = edge.get_id() < arcs.size() ? arcs[edge.get_id()] : -1;
    if (arc == -1) MSG_INTERNAL_ERROR::report("solver_arc != -1", "RTM", __FILE__, __LINE__);
    if (!m_flow_state.has_solver()) MSG_INTERNAL_ERROR::report("m_solver", "RTM", __FILE__, __LINE__);
    return arc;
}

// Brings one included edge of the kept solver up to its new capacity. An edge marked as used owns
// an arc that is adjusted in place; an unmarked one gets a new arc. Returns false when the new
// arc's cost does not fit the solver, and the caller then discards the whole update.
bool RTM_MIN_COST_FLOW_RETIMER::update_arcs_for_edge(RTM_SMALL_NS_SOLVER& solver, const RBF_EDGE& edge,
                                                      const long* known_capacity)
{
    const unsigned int id = edge.get_id();
    const long capacity = known_capacity != nullptr ? *known_capacity : compute_arc_capacity(edge);
    RTM_ASSERT(capacity > 0);
    if (m_reuse_saved_solver && m_flow_state.used_last_iteration(id)) {
        // In early retiming a marked edge keeps its arc with the capacity it was given.
        if (is_early_before_placement()) return true;
        const int arc = kept_solver_arc(edge);
        RTM_ASSERT(arc >= 0 && static_cast<size_t>(arc) < solver._arc_capacity.size());
        const long old_capacity = solver._arc_capacity[arc];
        bool add_again = false;
        // Raising the capacity of an arc at its lower bound or in the tree leaves its flow valid.
        // An arc at its upper bound carries exactly its old capacity, so raising it in place would
        // leave a state that claims a full arc with room to spare.
        if (capacity > old_capacity) {
            // A pending arc is not laid out yet: it sits at its lower bound.
            const bool at_upper = arc < solver._arc_num &&
                                  solver._state[solver._internal_arc_of[arc]] == RTM_SMALL_NS_SOLVER::STATE_UPPER;
            if (!at_upper) {
                solver._arc_capacity[arc] = capacity;
                ++m_num_capacity_increases;
            } else {
                ++m_num_failed_capacity_increases;
                // A soft arc that cannot be raised is tolerated at its old price. A constraint
                // that has turned hard is not, so a second, parallel arc with the hard capacity is
                // added below.
                add_again = capacity == get_arc_capacity_for_unrelaxed_constraint();
            }
        } else if (capacity < old_capacity) {
            // The solver may stop above the wanted value, because capacity cannot drop below the
            // flow on the arc. The returned value tells the two outcomes apart; a hard arc that
            // could not be lowered at all is an error, since the soft edge would go on acting as a
            // hard one.
            const long set = solver.decrease_capacity(arc, capacity);
            if (set == capacity)
                ++m_num_capacity_decreases;
            else if (set == get_arc_capacity_for_unrelaxed_constraint())
                MSG_INTERNAL_ERROR::report("new_capacity != get_arc_capacity_for_unrelaxed_constraint()", "RTM",
                                           __FILE__, __LINE__);
            else
                ++m_num_partial_capacity_decreases;
        }
        if (!add_again) return true;
    }
    // A new arc, its cost relative to the cumulative solution the kept
    // solver was built on.
    const long cost = new_kept_arc_cost(edge);
    // A cost beyond 8 bits rejects the edge: the caller builds afresh.
    if (cost < -128 || cost > 127) return false;
    // A hard arc on an edge already violated leaves no room for the violation while failing
    // constraints are costed, hence the message.
    if (capacity == get_arc_capacity_for_unrelaxed_constraint() && cost < 0 && m_cost_failing_unrelaxed_constraints)
        RTM_DBG::msg("ERROR: max capacity on failing constraint: %s", edge.dump().c_str());
    const bool record = records_solver_arcs();
    // Marked only after the cost test, so a rejected edge leaves no mark without an arc behind.
    if (record) m_flow_state.set_used_last_iteration(id);
    ++m_num_constraint_arcs;
    if (m_verbosity >= 3) RTM_DBG::msg("%s: Add arc for edge %s", m_name.c_str(), edge.dump().c_str());
    const int arc =
        solver.add_additional_arc(get_network_node_id_of_dual_node_id(edge.get_src_node_id()),
                                  get_network_node_id_of_dual_node_id(edge.get_dst_node_id()), cost, capacity);
    // For an edge that got a parallel arc this replaces the old id, so later updates work on the
    // newer arc.
    if (record) m_flow_state.set_solver_arc(id, arc);
    return true;
}

// The kept network speaks in terms of the solution it was built on, while edge weights contain
// today's cumulative one. The cost therefore takes out the present lags and puts in the
// snapshot's: weight 1, snapshot lag 1 and present lag 2 at the source, 0 at the destination,
// gives 1 + 1 - 0 + 0 - 2 = 0.
long RTM_MIN_COST_FLOW_RETIMER::new_kept_arc_cost(const RBF_EDGE& edge) const
{
    if (is_early_before_placement()) return get_retimed_edge_weight(edge, true);
    const RTM_RETIMING_SOLUTION& built_on = m_flow_state.flow_retimer_solution();
    const uint32_t src = edge.get_src_node_id();
    const uint32_t dst = edge.get_dst_node_id();
    return static_cast<long>(edge.get_unrelaxed_weight()) + built_on.get_r(src) - built_on.get_r(dst) +
           m_cumulative_retiming_solution.get_r(dst) - m_cumulative_retiming_solution.get_r(src);
}

// Updates the kept solver instead of rebuilding it, and answers false when it no longer fits.
// After false the solver may be partly changed and must be replaced, not solved.
bool RTM_MIN_COST_FLOW_RETIMER::update_saved_solver(RTM_SMALL_NS_SOLVER& solver)
{
    const RTM_INCREMENTAL_TAG<true> tag;
    // The kept solver's nodes are those the build adds, in its order.
    set_rdg_node_id_to_network_node_id_map();
    const uint32_t index =
        m_use_node_map || m_is_cc ? static_cast<uint32_t>(m_super_ct) : RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS;
    auto range = RDG_NODE_ID_ITERATOR::nodes(index, m_constraint_graph, m_is_cc);
    int num_nodes = 0;
    for (auto it = range.first; it != range.second; ++it) ++num_nodes;
    // A different node count means the node set changed, and the ids in the kept arcs would name
    // other nodes.
    if (num_nodes != solver._node_num) return false;
    // The map is refilled for this object in the build's order; the solver itself gets no nodes.
    m_rdg_node_id_to_network_id_map.clear();
    init_network_nodes(solver, tag, true);
    bool accepted = true;
    if (scans_edge_store()) {
        // The scan finds the edges the update changes something for; the
        // rest pass through the update untouched, so it visits only those.
        // A change in place touches only the edge's own arc and marks: those
        // go in id order. The new arcs take their ids in the walk's order.
        // When a new arc will be rejected, everything goes in the walk's
        // order, so that the update stops where the walk would.
        using VISITS = std::vector<std::pair<const RBF_EDGE*, long>>;
        const size_t num_parts = num_scanned_edge_parts();
        std::vector<long>& capacities = m_walked_capacities;
        // Indexed by edge id rather than by walk position, with 0 for edges that are excluded or
        // not part of the transfer.
        capacities.assign(m_constraint_graph.get_num_edges(), 0L);
        std::vector<VISITS> in_place(num_parts), new_arcs(num_parts);
        // Bytes rather than a vector of bool, whose elements share words and could not be written
        // by several threads at once.
        std::vector<char> rejects(num_parts, 0);
        for_each_scanned_edge_part(num_parts, [&](size_t p, const auto& walk) {
            SETUP_PRICE_MEMO memo;
            walk([&](const RBF_EDGE& e) {
                const long capacity = include_edge(e, memo) ? compute_arc_capacity(e, memo) : 0L;
                capacities[e.get_id()] = capacity;
                // Sorts the edge into untouched, changed in place or new arc. The classification
                // reads the solver that the parts all share, so nothing may be applied to it
                // before the scan has ended.
                switch (kept_solver_update_of(solver, e, capacity)) {
                    case KEPT_UPDATE::NONE:
                        break;
                    case KEPT_UPDATE::IN_PLACE:
                        in_place[p].emplace_back(&e, capacity);
                        break;
                    case KEPT_UPDATE::NEW_ARC: {
                        // Edges with an invalid end are passed on with cost 0, because computing
                        // their cost would look up a lag for an invalid node; add_arcs_for_edge
                        // asserts on them later.
                        const bool ends =
                            e.get_src_node_id() != RDG_INVALID_NODE_ID && e.get_dst_node_id() != RDG_INVALID_NODE_ID;
                        const long cost = ends ? new_kept_arc_cost(e) : 0;
                        if (cost < -128 || cost > 127) rejects[p] = 1;
                        new_arcs[p].emplace_back(&e, capacity);
                        break;
                    }
                }
            });
        });
        // Records which graph state and which indexing the capacities belong to, so the check and
        // the accounting of this step can use them again.
        m_walked_capacities_edit = m_constraint_graph.edit_count();
        m_walked_capacities_by_id = true;
        // One cost out of range anywhere decides the order for all edges, so it has to be known
        // before the first change is applied.
        const bool rejected = std::find(rejects.begin(), rejects.end(), 1) != rejects.end();
        VISITS visits;
        const auto join = [&](std::vector<VISITS>& parts) {
            for (VISITS& part : parts) {
                visits.insert(visits.end(), part.begin(), part.end());
                // Swapping with an empty vector gives the part's memory back at once, which keeps
                // the joined list and the parts from both staying at full size.
                VISITS().swap(part);
            }
        };
        join(in_place);
        if (!rejected) {
            for (const auto& [e, capacity] : visits) add_arcs_for_edge(solver, *e, tag, true, &capacity);
            visits.clear();
        }
        join(new_arcs);
        // When a rejection is due the list still holds the in-place edges, so both kinds are
        // sorted together; otherwise just the new arcs are.
        order_as_walked(visits);
        for (const auto& [e, capacity] : visits)
            if (!add_arcs_for_edge(solver, *e, tag, true, &capacity)) return false;
        return true;
    }
    const size_t num_parts = is_early_before_placement() ? 0 : num_constraint_edge_parts();
    if (num_parts == 0) {
        // May come back empty, which means the capacities were not computed in parallel; the walk
        // then passes null and each edge is priced on its own.
        const std::vector<long>& capacities = walked_edge_capacities();
        size_t k = 0;
        for_each_constraint_edge([&](const RBF_EDGE& e) {
            const long* capacity = capacities.empty() ? nullptr : &capacities[k++];
            // After a rejection the walk runs on but changes nothing more.
            if (accepted) accepted = add_arcs_for_edge(solver, e, tag, true, capacity);
        });
        return accepted;
    }
    // The parts find the edges the update changes something for; the rest
    // pass through the update untouched, so it visits only those, in the
    // walk's order.
    std::vector<std::vector<std::pair<const RBF_EDGE*, long>>> visits(num_parts);
    walked_edge_capacities(num_parts, [&](size_t p, const RBF_EDGE& e, long capacity) {
        if (kept_solver_update_of(solver, e, capacity) != KEPT_UPDATE::NONE) visits[p].emplace_back(&e, capacity);
    });
    for (const auto& part : visits)
        for (const auto& [e, capacity] : part)
            if (!add_arcs_for_edge(solver, *e, tag, true, &capacity)) return false;
    return true;
}

// Whether to scan the edge store by id instead of walking the transfer's nodes. This pays off in
// an update, where most edges stay as they are. Components, the whole graph, early retiming and
// the verbosity whose log depends on edge order stay with the walk.
bool RTM_MIN_COST_FLOW_RETIMER::scans_edge_store() const
{
    if (!m_reuse_saved_solver || m_super_ct < 0 || m_is_cc || is_early_before_placement() || m_verbosity >= 3)
        return false;
    return num_scanned_edge_parts() >= 2 && num_threads() >= 2;
}

size_t RTM_MIN_COST_FLOW_RETIMER::num_scanned_edge_parts() const
{
    return (static_cast<size_t>(m_constraint_graph.get_num_edges()) + l_edge_part - 1) / l_edge_part;
}

// The place of each dual node on the transfer's list, UINT32_MAX for nodes outside it. Built on
// first use without a lock, so it has to be called once before worker threads read it, as
// for_each_scanned_edge_part does.
const std::vector<uint32_t>& RTM_MIN_COST_FLOW_RETIMER::walk_positions() const
{
    if (m_walk_positions.empty()) {
        const std::vector<uint32_t>& nodes =
            m_constraint_graph.get_rdg_nodes_for_super_ct(static_cast<uint32_t>(m_super_ct));
        m_walk_positions.assign(m_constraint_graph.dual_graph()->get_num_nodes(), UINT32_MAX);
        for (size_t pos = 0; pos < nodes.size(); ++pos) {
            RTM_ASSERT(nodes[pos] < m_walk_positions.size());
            m_walk_positions[nodes[pos]] = static_cast<uint32_t>(pos);
        }
    }
    return m_walk_positions;
}

// Visits the same edges as the transfer's walk, but in id order, part by part. Results that depend
// on the walk's order have to go through order_as_walked afterwards.
template <class FN>
void RTM_MIN_COST_FLOW_RETIMER::for_each_scanned_edge_part(size_t num_parts, FN fn) const
{
    // The transfer's walk yields, at each node of its list, the node's live
    // edges with both ends in the transfer: those whose source is on the
    // list.
    const std::vector<uint32_t>& positions = walk_positions();
    const int sct = m_super_ct;
    const uint32_t num_ids = m_constraint_graph.get_num_edges();
    l_for_each_part(num_parts, [&](size_t p) {
        // Both bounds are clamped to the number of ids, so the last part is shorter and does not
        // run past the store.
        const uint32_t first = static_cast<uint32_t>(std::min<size_t>(num_ids, p * l_edge_part));
        const uint32_t last = static_cast<uint32_t>(std::min<size_t>(num_ids, (p + 1) * l_edge_part));
        fn(p, [&](auto&& g) {
            CONSTRAINT_EDGE_ITERATOR it(m_constraint_graph, first, last);
            const CONSTRAINT_EDGE_ITERATOR end(m_constraint_graph, last, last);
            for (; it != end; ++it) {
                const RBF_EDGE& e = **it;
                const uint32_t src = e.get_src_node_id();
                // The transfer test alone is not enough: the walk finds an edge through its
                // source, so a source that is missing from the list rules the edge out.
                if (src < positions.size() && positions[src] != UINT32_MAX &&
                    m_constraint_graph.constraint_edge_part_of_super_ct(e, sct))
                    g(e);
            }
        });
    });
}

// Restores the walk's order for a few edges found by a scan, without walking the whole transfer:
// edges are grouped by source node and then just those nodes are walked again.
template <class T>
void RTM_MIN_COST_FLOW_RETIMER::order_as_walked(std::vector<std::pair<const RBF_EDGE*, T>>& edges) const
{
    if (edges.empty()) return;
    // By the source's place on the node list, then by the place in that
    // node's own walk.
    const std::vector<uint32_t>& positions = walk_positions();
    // The key packs the source's position into the upper 32 bits and the rank within the node into
    // the lower ones; the second member is the index into the input. Position 5 and rank 2 make 5
    // * 2^32 + 2, which sorts after all edges of position 4.
    std::vector<std::pair<uint64_t, size_t>> keys(edges.size());
    for (size_t k = 0; k < edges.size(); ++k)
        keys[k] = {static_cast<uint64_t>(positions[edges[k].first->get_src_node_id()]) << 32, k};
    std::sort(keys.begin(), keys.end());
    const std::vector<uint32_t>& nodes =
        m_constraint_graph.get_rdg_nodes_for_super_ct(static_cast<uint32_t>(m_super_ct));
    const int sct = m_super_ct;
    // Each pass handles one group of equal positions, for which the first sort has put the entries
    // side by side.
    for (size_t first = 0; first < keys.size();) {
        const uint64_t pos = keys[first].first >> 32;
        size_t last = first;
        while (last < keys.size() && keys[last].first >> 32 == pos) ++last;
        // The key slot of each edge of the group: a search for a few, a map
        // for many.
        std::unordered_map<const RBF_EDGE*, size_t> at;
        if (last - first > 8)
            for (size_t j = first; j < last; ++j) at.emplace(edges[keys[j].second].first, j);
        const auto slot_of = [&](const RBF_EDGE* e) -> size_t {
            if (last - first > 8) {
                const auto hit = at.find(e);
                return hit == at.end() ? SIZE_MAX : hit->second;
            }
            for (size_t j = first; j < last; ++j)
                if (edges[keys[j].second].first == e) return j;
            return SIZE_MAX;
        };
        CONSTRAINT_EDGE_ITERATOR it(sct, nodes, pos, pos + 1, false, m_constraint_graph, false);
        const CONSTRAINT_EDGE_ITERATOR end(sct, nodes, pos, pos + 1, true, m_constraint_graph, false);
        uint32_t rank = 0;
        size_t found = 0;
        // Ends as soon as the whole group is found, so a node with many edges is not walked
        // further than needed.
        for (; it != end && found < last - first; ++it, ++rank) {
            const size_t j = slot_of(*it);
            if (j == SIZE_MAX) continue;
            // Changes only the sort key. The lookup goes through the second member, which stays
            // put until the group is sorted below.
            keys[j].first = (pos << 32) | rank;
            ++found;
        }
        // An edge the node's walk does not yield would keep rank 0 and land in a wrong place, so
        // it is reported.
        if (found != last - first) MSG_INTERNAL_ERROR::report("found == last - first", "RTM", __FILE__, __LINE__);
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.begin() + static_cast<std::ptrdiff_t>(last));
        first = last;
    }
    std::vector<std::pair<const RBF_EDGE*, T>> ordered;
    ordered.reserve(edges.size());
    for (const auto& key : keys) ordered.push_back(edges[key.second]);
    edges.swap(ordered);
}

// Predicts what add_arcs_for_edge would do to the kept solver for this edge, without changing
// anything. NONE has to be exact, as such edges are not visited at all; the other answers may err
// towards a visit that changes nothing.
RTM_MIN_COST_FLOW_RETIMER::KEPT_UPDATE
RTM_MIN_COST_FLOW_RETIMER::kept_solver_update_of(const RTM_SMALL_NS_SOLVER& solver, const RBF_EDGE& edge,
                                                 long capacity) const
{
    const unsigned int id = edge.get_id();
    const bool used = m_flow_state.used_last_iteration(id);
    const std::vector<int>& arcs = m_flow_state.solver_arcs();
    if (capacity == 0) {
        if (!used) return KEPT_UPDATE::NONE;
        // The arc is lowered towards 0, never below its flow (flow + 1 on
        // the tree): an arc at that floor already, above 0, keeps its
        // capacity and its mark.
        const int arc = id < arcs.size() ? arcs[id] : -1;
        // An arc that is missing or not laid out yet has no state to look at, so the decision is
        // left to the update itself.
        if (!m_flow_state.has_solver() || arc < 0 || arc >= solver._arc_num ||
            static_cast<size_t>(arc) >= solver._arc_capacity.size())
            return KEPT_UPDATE::IN_PLACE;
        const int i = solver._internal_arc_of[arc];
        // A tree arc keeps one unit above its flow: with flow 3 the floor is 4, and an arc already
        // at capacity 4 cannot be lowered further. A floor of 0 still needs the visit, since the
        // arc then reaches 0 and its mark is taken off.
        const long floor =
            solver._state[i] == RTM_SMALL_NS_SOLVER::STATE_TREE ? long(solver._flow[i] + 1) : long(solver._flow[i]);
        const long old_capacity = solver._arc_capacity[arc];
        return floor > 0 && floor == old_capacity ? KEPT_UPDATE::NONE : KEPT_UPDATE::IN_PLACE;
    }
    const uint32_t src = edge.get_src_node_id();
    const uint32_t dst = edge.get_dst_node_id();
    // Bad ends and missing arcs are reported in the walk's order.
    if (src == RDG_INVALID_NODE_ID || dst == RDG_INVALID_NODE_ID) return KEPT_UPDATE::NEW_ARC;
    // Both ends share one lag, so the weight cannot change and no arc is ever made for the edge.
    if (src == dst) return KEPT_UPDATE::NONE;
    if (!used) return KEPT_UPDATE::NEW_ARC;
    const int arc = id < arcs.size() ? arcs[id] : -1;
    if (!m_flow_state.has_solver() || arc < 0 || static_cast<size_t>(arc) >= solver._arc_capacity.size())
        return KEPT_UPDATE::NEW_ARC;
    const long old_capacity = solver._arc_capacity[arc];
    // The most frequent answer in a late iteration: the price is as before and the edge costs no
    // visit.
    if (capacity == old_capacity) return KEPT_UPDATE::NONE;
    // A raise of an arc at its upper bound to a hard capacity adds an arc.
    const bool at_upper =
        arc < solver._arc_num && solver._state[solver._internal_arc_of[arc]] == RTM_SMALL_NS_SOLVER::STATE_UPPER;
    if (capacity > old_capacity && at_upper && capacity == get_arc_capacity_for_unrelaxed_constraint())
        return KEPT_UPDATE::NEW_ARC;
    return KEPT_UPDATE::IN_PLACE;
}

// Computes the capacities of the edges in walk order when a parallel walk is worthwhile. An empty
// result stands for a serial walk, not for a transfer without edges, and callers pass null for
// each edge then.
const std::vector<long>& RTM_MIN_COST_FLOW_RETIMER::walked_edge_capacities() const
{
    const size_t num_parts = num_constraint_edge_parts();
    m_walked_capacities.clear();
    if (num_parts != 0) walked_edge_capacities(num_parts, [](size_t, const RBF_EDGE&, long) {});
    return m_walked_capacities;
}

// Stores each capacity by walk position and shows it to fn at the same time, so that a caller can
// act on an edge without a second walk. fn runs on the workers.
template <class FN>
void RTM_MIN_COST_FLOW_RETIMER::walked_edge_capacities(size_t num_parts, FN fn) const
{
    // Each part writes its own range of the kept capacities.
    const bool all = static_cast<uint32_t>(m_super_ct) == RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS;
    m_walked_capacities.assign(all ? m_constraint_graph.get_num_edges() : m_constraint_edges.size(), 0L);
    std::vector<size_t> sizes(num_parts, 0);
    for_each_constraint_edge_part(num_parts, [&](size_t p, const auto& walk) {
        SETUP_PRICE_MEMO memo;
        // Part p starts at p * 8192 in the shared array, so the parts do not overlap and need no
        // lock.
        long* out = m_walked_capacities.data() + p * l_edge_part;
        size_t k = 0;
        walk([&](const RBF_EDGE& e) {
            const long capacity = include_edge(e, memo) ? compute_arc_capacity(e, memo) : 0L;
            out[k++] = capacity;
            fn(p, e, capacity);
        });
        sizes[p] = k;
    });
    // In all mode free records are not walked: the parts close up.
    size_t size = 0;
    for (size_t p = 0; p < num_parts; ++p) {
        const size_t first = p * l_edge_part;
        // Closes the gaps left by short parts. If the first part yields 8000 capacities, the
        // second moves from 8192 down to 8000. The target lies before the source, for which a
        // forward std::copy is allowed even if the ranges overlap.
        if (size != first)
            std::copy(m_walked_capacities.begin() + static_cast<std::ptrdiff_t>(first),
                      m_walked_capacities.begin() + static_cast<std::ptrdiff_t>(first + sizes[p]),
                      m_walked_capacities.begin() + static_cast<std::ptrdiff_t>(size));
        size += sizes[p];
    }
    m_walked_capacities.resize(size);
    m_walked_capacities_edit = m_constraint_graph.edit_count();
    m_walked_capacities_by_id = false;
}

// Hands out stored capacities only when they still apply: same graph edit, same indexing, matching
// size. Null tells the caller to price the edges itself, which gives the same values more slowly.
const long* RTM_MIN_COST_FLOW_RETIMER::kept_walked_capacities(bool by_id) const
{
    // Without costed failing constraints an edge's inclusion and capacity do
    // not read the solution: they hold until the graph changes.
    if (m_cost_failing_unrelaxed_constraints || m_walked_capacities.empty() ||
        m_walked_capacities_edit != m_constraint_graph.edit_count() || m_walked_capacities_by_id != by_id)
        return nullptr;
    if (by_id)
        return m_walked_capacities.size() == m_constraint_graph.get_num_edges() ? m_walked_capacities.data() : nullptr;
    const bool all = static_cast<uint32_t>(m_super_ct) == RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS;
    // Over the whole graph the array was closed up, so a part's start no longer equals p * 8192
    // and the positions cannot be used.
    if (all || m_walked_capacities.size() != m_constraint_edges.size()) return nullptr;
    return m_walked_capacities.data();
}

// Turns one constraint into arcs. In the dual of the flow, an arc of cost w costs its capacity for
// each unit by which w + lag(source) - lag(target) falls below 0, which is the price of a violated
// constraint. The result is false only when an update rejects the edge.
template <class HOLDER, bool INCREMENTAL>
bool RTM_MIN_COST_FLOW_RETIMER::add_arcs_for_edge(HOLDER& holder, const RBF_EDGE& edge,
                                                  RTM_INCREMENTAL_TAG<INCREMENTAL>, bool update,
                                                  const long* capacity)
{
    // Only the small network simplex is ever updated in place; the other
    // holders never record arcs or marks (they would overwrite the kept
    // solver's).
    constexpr bool small_ns = std::is_same<HOLDER, RTM_SMALL_NS_SOLVER>::value;
    RTM_ASSERT(!update || small_ns);
    // A given capacity replaces the inclusion test, where 0 means excluded.
    if (capacity != nullptr ? *capacity == 0 : !include_edge(edge)) {
        if constexpr (small_ns) {
            if (update && m_reuse_saved_solver) {
                // An edge that dropped out is lowered, not removed. Its mark goes only when the
                // capacity really reached 0; while flow holds it higher the arc still exists, and
                // the mark lets the next update try again.
                if (m_flow_state.used_last_iteration(edge.get_id()) &&
                    holder.decrease_capacity(kept_solver_arc(edge), 0) == 0)
                    m_flow_state.unset_used_last_iteration(edge.get_id());
            } else if (m_record_solver_arcs && !m_reuse_saved_solver) {
                // In a fresh build there is no arc to lower, but a mark from the solver being
                // replaced would claim one, so it is cleared.
                m_flow_state.unset_used_last_iteration(edge.get_id());
            }
        }
        return true;
    }
    const uint32_t src_dual_node_id = edge.get_src_node_id();
    const uint32_t dst_dual_node_id = edge.get_dst_node_id();
    RTM_ASSERT(src_dual_node_id != RDG_INVALID_NODE_ID);
    RTM_ASSERT(dst_dual_node_id != RDG_INVALID_NODE_ID);
    // Source and destination move together, so no retiming can change the weight.
    if (src_dual_node_id == dst_dual_node_id) return true;
    if constexpr (small_ns) {
        if (update) return update_arcs_for_edge(holder, edge, capacity);
    }
    const bool record = small_ns && records_solver_arcs();
    // Mark and arc id are written as a pair, the id a few lines below once the arc exists;
    // kept_solver_arc reports a mark without an id.
    if (record) m_flow_state.set_used_last_iteration(edge.get_id());
    const long arc_capacity = capacity != nullptr ? *capacity : compute_arc_capacity(edge);
    RTM_ASSERT(arc_capacity > 0);
    ++m_num_constraint_arcs;
    if (m_verbosity >= 3) RTM_DBG::msg("%s: Add arc for edge %s", m_name.c_str(), edge.dump().c_str());
    const int s = get_network_node_id_of_dual_node_id(src_dual_node_id);
    const int t = get_network_node_id_of_dual_node_id(dst_dual_node_id);
    const int weight = get_retimed_edge_weight(edge, false);
    if (arc_capacity == get_arc_capacity_for_unrelaxed_constraint() && weight < 0 &&
        m_cost_failing_unrelaxed_constraints)
        RTM_DBG::msg("ERROR: max capacity on failing constraint: %s", edge.dump().c_str());
    // The small solver keeps 8-bit costs: a cost beyond them names its edge.
    const auto add = [&](long cost, long capacity) {
        // Reported rather than cut to 8 bits, because a wrapped cost such as 130 read as -126
        // would turn a met constraint into a violated one.
        if (small_ns && (cost < -128 || cost > 127))
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Arc cost %ld does not fit 8 bits for edge %s",
                                            cost, edge.dump().c_str());
        return l_add_arc(holder, s, t, cost, capacity);
    };
    const int arc = add(weight, arc_capacity);
    if (record) m_flow_state.set_solver_arc(edge.get_id(), arc);

    if (m_minimize_architectural_violations) {
        const int r = get_architectural_relaxation_for_edge(edge);
        if (r != 0) {
            if (m_verbosity >= 3) RTM_DBG::msg("%s: Add arch arc for edge %s", m_name.c_str(), edge.dump().c_str());
            // The soft bound w >= r becomes a second arc with its cost shifted by r: weight 1 and
            // r = 2 give cost -1, so one unit of the architectural cost is charged until the
            // weight rises.
            add(static_cast<long>(weight) - r, m_architectural_cost);
        }
    }
    if (m_minimize_register_area && edge.get_int_type() == RBF_EDGE::ARCHITECTURAL) {
        const unsigned int dual_edge_id = edge.get_edge1();
        RTM_ASSERT(dual_edge_id != RDG_INVALID_EDGE_ID);
        const RDG_EDGE& slot = m_constraint_graph.dual_graph()->get_edge(dual_edge_id);
        const int capacity = slot.get_reg_capacity();
        if (is_early_before_placement() || (capacity > 0 && (m_cost_initial_register || slot.get_reg_count() == 0))) {
            if (m_verbosity >= 3) RTM_DBG::msg("%s: Add area arc for edge %s", m_name.c_str(), edge.dump().c_str());
            // Area is priced through the same edge: at weight 1 and capacity 3 the arc costs -2
            // and two units of area are charged, while at weight 3 the cost is 0 and nothing is.
            add(static_cast<long>(weight) - capacity, m_register_area_cost);
        }
    }
    return true;
}

// Charges each node for its distance from a lag of 0 in total, or from the current solution when
// cumulative is false. The host is the other end of these arcs, so its own lag has to be 0.
template <class HOLDER, bool INCREMENTAL>
void RTM_MIN_COST_FLOW_RETIMER::create_arcs_that_minimize_retiming(HOLDER& holder, bool cumulative,
                                                                   RTM_INCREMENTAL_TAG<INCREMENTAL>)
{
    if (m_verbosity >= 3) RTM_DBG::msg("%s: Add arcs that minimize number of register moves:", m_name.c_str());
    const unsigned int host_node_id = m_host_node_id;
    RTM_ASSERT(m_cumulative_retiming_solution.get_r(host_node_id) == 0);
    RTM_ASSERT(m_current_retiming_solution.get_r(host_node_id) == 0);
    const long move_cost = m_register_move_cost;
    const int host = get_network_node_id_of_dual_node_id(host_node_id);
    // Optional: nodes tied to the host by a DONT_TOUCH edge get no move arcs, which saves arcs.
    // Not applied in early retiming.
    const bool skip_dt = !m_flow_state.is_in_early_rtm() && l_no_move_constraint_for_dt();
    int num_skipped = 0;
    int num_added = 0;
    for_each_node([&](unsigned int n) {
        if (n == host_node_id) return;
        if (skip_dt) {
            const RBF_EDGE* dt =
                m_constraint_graph.find_edge(host_node_id, n, RBF_EDGE::DONT_TOUCH, 0, RBF_EDGE::ALL_CLOCK_TRANSFERS);
            if (dt != nullptr) {
                ++num_skipped;
                return;
            }
        }
        // The lag the node has now. Passing 0 makes the solver stay near the current solution,
        // which keeps its work small when the accumulated lags are large.
        const long c = cumulative ? static_cast<long>(m_current_retiming_solution.get_r(n)) +
                                        m_cumulative_retiming_solution.get_r(n)
                                  : 0;
        const int node = get_network_node_id_of_dual_node_id(n);
        if (m_arcs_as_supplies) {
            l_add_arc(holder, node, host, c, 2 * move_cost);
            l_add_supply(holder, node, 1);
            l_add_supply(holder, host, -1);
        } else {
            // Two opposite arcs make an absolute value. With c = 2 the costs are 2 and -2, and a
            // new lag of -2 makes both reduced costs 0, which brings the node's total back to 0;
            // each step away from there costs move_cost on one of the arcs.
            l_add_arc(holder, node, host, c, move_cost);
            l_add_arc(holder, host, node, -c, move_cost);
        }
        ++num_added;
    });
    RTM_DBG::msg("%s: Skipped %d move constraints", m_name.c_str(), num_skipped);
    if (m_verbosity >= 1)
        RTM_DBG::msg("%s: Added register-move cost arcs for %d out of %d nodes", m_name.c_str(), num_added,
                     static_cast<int>(m_constraint_graph.dual_graph()->get_num_nodes()));
}

template <class HOLDER, bool INCREMENTAL>
void RTM_MIN_COST_FLOW_RETIMER::create_arcs_that_maximize_retiming(HOLDER& holder, bool forward,
                                                                   RTM_INCREMENTAL_TAG<INCREMENTAL>)
{
    if (m_verbosity >= 3) RTM_DBG::msg("%s: Add arcs that maximize number of register moves:", m_name.c_str());
    RTM_ASSERT(m_cumulative_retiming_solution.get_r(m_host_node_id) == 0);
    RTM_ASSERT(m_current_retiming_solution.get_r(m_host_node_id) == 0);
    const int host = get_network_node_id_of_dual_node_id(m_host_node_id);
    const long target = CFG::RTM_GREEDY_TARGET_R.m_value;
    for_each_node([&](unsigned int n) {
        if (n == m_host_node_id) return;
        const long t_n =
            static_cast<long>(m_cumulative_retiming_solution.get_r(n)) + m_current_retiming_solution.get_r(n);
        const int node = get_network_node_id_of_dual_node_id(n);
        // A single arc per node charges in one direction only, unlike the pair in
        // create_arcs_that_minimize_retiming, so the solver is drawn towards long moves instead of
        // short ones.
        if (forward)
            l_add_arc(holder, node, host, -t_n - target, m_register_move_cost);
        else
            l_add_arc(holder, host, node, t_n - target, m_register_move_cost);
    });
}

// Maximum and mean of the absolute total lag over this retimer's nodes. init_flow_problem compares
// them with the limits that decide between cumulative and incremental move costs.
std::pair<int, double> RTM_MIN_COST_FLOW_RETIMER::compute_avg_max_abs_r() const
{
    int max = 0;
    float avg = 0.0f;
    float non_zero_avg = 0.0f;
    int sum = 0;
    if (m_super_ct == -1) {
        // The sum of both solutions is formed on a copy, as neither of them may change here.
        RTM_RETIMING_SOLUTION total = m_cumulative_retiming_solution;
        total.add(m_current_retiming_solution);
        get_stats(max, avg, non_zero_avg, sum, total);
    } else {
        // Only the retimer's own nodes are read: no copy of the whole sum.
        const std::vector<uint32_t>& nodes = m_is_cc ? m_constraint_graph.get_rdg_nodes_for_cc(m_super_ct)
                                                     : m_constraint_graph.get_rdg_nodes_for_super_ct(m_super_ct);
        m_cumulative_retiming_solution.get_stats_of_sum(m_current_retiming_solution, nodes, max, avg, non_zero_avg,
                                                        sum);
    }
    return {max, static_cast<double>(avg)};
}

// --- Early-retimer incentives -------------------------------------------------------------------

template <class FN>
void RTM_MIN_COST_FLOW_RETIMER::for_each_dual_edge(FN fn) const
{
    const RTM_DUAL_GRAPH* dual = m_constraint_graph.dual_graph();
    // Two iterators because a component walks its own node list, while a transfer or the whole
    // graph is addressed by its id.
    if (m_is_cc) {
        const std::vector<uint32_t>& nodes = m_constraint_graph.get_rdg_nodes_for_cc(m_super_ct);
        RDG_EDGE_ITERATOR it(m_super_ct, nodes, false, *dual, m_constraint_graph, true);
        const RDG_EDGE_ITERATOR end(m_super_ct, nodes, true, *dual, m_constraint_graph, true);
        for (; it != end; ++it) fn(*it);
    } else {
        auto range = SUPER_CT_RDG_EDGE_ITERATOR::edges(static_cast<uint32_t>(m_super_ct), *dual, m_constraint_graph);
        for (auto it = range.first; it != range.second; ++it) fn(*it);
    }
}

namespace {

// The incentives a holder cannot carry.
template <class HOLDER>
void l_check_dsp_holder()
{
    // A run-time report and not a compile-time one: init_flow_problem is instantiated for each
    // holder, and the incentive is refused only if it is switched on with the wrong one.
    if (!std::is_same<HOLDER, lemon::IncrementalCostScaling<long, long>>::value)
        MSG_INTERNAL_ERROR::report("We don't support network simplex/non-incremental cost-scaling when doing LUT depth "
                                   "minimization in the early retimer yet",
                                   "RTM", __FILE__, __LINE__);
}
template <class HOLDER>
void l_check_demux_holder()
{
    if (std::is_same<HOLDER, FLOW_PROBLEM>::value)
        MSG_INTERNAL_ERROR::report("We don't support this algorithm when doing LUT depth minimization in the early "
                                   "retimer yet",
                                   "RTM", __FILE__, __LINE__);
}
// Restricted to the small network simplex, the reverse of the DSP rule, so the two incentives
// cannot be on together in one build.
template <class HOLDER>
void l_check_carry_chain_holder()
{
    if (!std::is_same<HOLDER, RTM_SMALL_NS_SOLVER>::value)
        MSG_INTERNAL_ERROR::report("We don't support incremental/non-incremental cost-scaling when retiming for carry "
                                   "chain during the early retimer",
                                   "RTM", __FILE__, __LINE__);
}

}  // namespace

template <class HOLDER>
void RTM_MIN_COST_FLOW_RETIMER::add_slot_arc(HOLDER& holder, const RDG_EDGE& edge, long cost, long capacity)
{
    // A slot from a region to itself never gains a register.
    if (edge.is_self_loop()) return;
    l_add_arc(holder, get_network_node_id_of_dual_node_id(edge.get_src_node_id()),
              get_network_node_id_of_dual_node_id(edge.get_dst_node_id()), cost, capacity);
}

template <class HOLDER>
void RTM_MIN_COST_FLOW_RETIMER::create_arcs_that_incentivize_free_ffs(HOLDER& holder)
{
    RTM_DBG::msg("Adding free FF incentivization arcs");
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state.drix_slot_mgr();
    const long capacity = CFG::RTM_EARLY_RETIMER_FREE_FF_INCENTIVE_COST.m_value;
    for_each_dual_edge([&](const RDG_EDGE& e) {
        // Cost -1 asks for one more register on the slot: the capacity is charged until
        // lag(source) - lag(destination) reaches 1, and registers beyond the first bring no
        // further gain.
        if (slots.get_slot_from_slot_id(e.get_drix_slot_id()).get_type() == RTM_NODE_TYPE_FREE_FF)
            add_slot_arc(holder, e, -1, capacity);
    });
}

// Rewards registers in front of a DSP block until its pipeline has the wanted number of stages.
// Registers already inside the block and on the input slot are subtracted first, so a full
// pipeline earns nothing more.
template <class HOLDER>
void RTM_MIN_COST_FLOW_RETIMER::create_arcs_that_incentivize_dsp_iterms(HOLDER& holder)
{
    l_check_dsp_holder<HOLDER>();
    RTM_DBG::msg("Adding DSP iterms incentivization arcs");
    const RTM_DUAL_GRAPH* dual = m_constraint_graph.dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state.drix_slot_mgr();
    const long capacity = CFG::RTM_EARLY_RETIMER_DSP_PIPELINE_INCENTIVE_COST.m_value;
    int added = 0;
    for_each_dual_edge([&](const RDG_EDGE& e) {
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(e.get_drix_slot_id());
        if (slot.get_type() != RTM_NODE_TYPE_ITERM) return;
        const CDB_ATOM_NODE* mac = slot.get_atom_node(slots);
        if (mac == nullptr || !mac->is_mac()) return;
        int needed = CFG::RTM_EARLY_RETIMER_DSP_PIPELINE_STAGES.m_value;
        // The block's buried chain; at most one step per node, so a loop of
        // buried slots ends.
        unsigned int node = e.get_dst_node_id();
        for (unsigned int steps = 0; steps < dual->get_num_nodes(); ++steps) {
            const RDG_NODE& n = dual->get_node(node);
            // The chain is followed only while it is unambiguous: one outgoing edge, a buried slot
            // and the same block. A fork or another block ends it.
            if (n.num_out_edges() != 1) break;
            const RDG_EDGE& out = dual->get_edge(dual->get_combined_edge_from_offset(n.out_begin()));
            const RTM_DRIX_SLOT buried = slots.get_slot_from_slot_id(out.get_drix_slot_id());
            if (buried.get_type() != RTM_NODE_TYPE_BURIED || buried.get_atom_node(slots) != mac) break;
            if (out.get_reg_count() != 0 && out.get_reg_count() != 1)
                MSG_INTERNAL_ERROR::report("outgoing_edge.get_reg_count() > 0 == outgoing_edge.get_reg_count() == 1",
                                           "RTM", __FILE__, __LINE__);
            // With 3 stages wanted and one buried register found, 2 remain for the input side.
            needed -= out.get_reg_count();
            node = out.get_dst_node_id();
        }
        if (CFG::RTM_EARLY_RETIMER_VERBOSE.m_value)
            RTM_DBG::msg("MAC %s needs %d registers to hit the target pipeline", slot.get_string(slots).c_str(),
                         needed);
        // Registers on the input slot under the cumulative retiming, the state from which the
        // solver's lags count.
        const long registers = static_cast<long>(e.get_reg_count()) +
                               m_cumulative_retiming_solution.get_r(e.get_src_node_id()) -
                               m_cumulative_retiming_solution.get_r(e.get_dst_node_id());
        if (e.is_self_loop()) return;
        // With 2 needed and 0 present the cost is -2 and each of the next two registers saves one
        // capacity. A surplus makes the cost positive, so the arc charges nothing until the slot
        // falls below the need.
        add_slot_arc(holder, e, -(needed - registers), capacity);
        ++added;
    });
    RTM_DBG::msg("Added %d DSP iterm incentivization arcs", added);
}

// Puts a price on moving a register out of a flip-flop that has a synchronous clear or an enable,
// as selected by the two settings.
template <class HOLDER>
void RTM_MIN_COST_FLOW_RETIMER::create_arcs_that_penalize_demuxing(HOLDER& holder)
{
    l_check_demux_holder<HOLDER>();
    RTM_DBG::msg("Adding arcs to penalize demuxing");
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state.drix_slot_mgr();
    const bool sclr = CFG::RTM_EARLY_RETIMING_DEMUX_SCLR.m_value;
    const bool ena = CFG::RTM_EARLY_RETIMING_DEMUX_ENA.m_value;
    const long capacity = CFG::RTM_EARLY_RETIMER_DEMUX_COST.m_value;
    int added = 0;
    for_each_dual_edge([&](const RDG_EDGE& e) {
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(e.get_drix_slot_id());
        // A slot with a required minimum of registers cannot be emptied and needs no penalty.
        if (slot.get_type() != RTM_NODE_TYPE_FF || e.get_reg_min() != 0 || e.is_self_loop()) return;
        const CDB_ATOM_NODE* ff = slot.get_atom_node(slots);
        if (ff == nullptr) return;
        if (!((sclr && rtm_ff_has_synch_clear(ff)) || (ena && rtm_ff_has_enable(ff)))) return;
        // Cost 0 means that the present number of registers is free and each register lost costs
        // the capacity.
        add_slot_arc(holder, e, 0, capacity);
        ++added;
    });
    RTM_DBG::msg("Added %d arcs to penalize demuxing", added);
}

template <class HOLDER>
void RTM_MIN_COST_FLOW_RETIMER::create_arcs_that_incentivize_carry_chain_drixs(HOLDER& holder)
{
    l_check_carry_chain_holder<HOLDER>();
    RTM_DBG::msg("Adding carry chain drix slots incentivization arcs");
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state.drix_slot_mgr();
    const long capacity = CFG::RTM_CARRY_CHAIN_DRIX_ARC_CAPACITY.m_value;
    int added = 0;
    for_each_dual_edge([&](const RDG_EDGE& e) {
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(e.get_drix_slot_id());
        bool carry = false;
        // An input slot counts when it is the carry input of its atom; the two neighbours are then
        // asserted to be LUT cells joined by carry ports. A flip-flop slot counts by its own test.
        if (slot.get_type() == RTM_NODE_TYPE_ITERM) {
            if (!slot.is_rtm_invariant_iterm())
                MSG_INTERNAL_ERROR::report("is_rtm_invariant_iterm()", "RTM", __FILE__, __LINE__);
            const CDB_ATOM_NODE* iterm_atom = slot.get_atom_node(slots);
            const CDB_ATOM_ITERM* iterm = iterm_atom == nullptr ? nullptr : slot.get_iterm_safe(slots);
            carry = iterm != nullptr && iterm->get_port_type() == DB_IPORT_CARRY_IN;
            if (carry) {
                const CDB_ATOM_OTERM* prev_oterm = iterm->get_source();
                const CDB_ATOM_NODE* prev_atom = prev_oterm == nullptr ? nullptr : prev_oterm->get_my_node();
                RTM_DEV_ASSERT(prev_atom != nullptr && prev_atom->is_lutcell_comb() &&
                                   prev_oterm->get_port_type() == DB_OPORT_CARRY_OUT && iterm_atom->is_lutcell_comb() &&
                                   iterm->is_used_as(DB_IPORT_CARRY_IN),
                               "prev_atom->is_lutcell_comb() && prev_oterm->is_used_as(DB_OPORT_CARRY_OUT) && "
                               "iterm_atom->is_lutcell_comb() && iterm->is_used_as(DB_IPORT_CARRY_IN)");
            }
        } else if (slot.get_type() == RTM_NODE_TYPE_FF) {
            carry = rtm_is_carry_chain_drix(slot.get_atom_node(slots));
        }
        if (!carry || e.is_self_loop()) return;
        add_slot_arc(holder, e, -1, capacity);
        ++added;
    });
    RTM_DBG::msg("Added %d incentivization arcs for carry chain drix slots", added);
}

// Fills an empty holder: nodes first, then constraint arcs, then incentives, then register-move
// arcs. Arcs need their end nodes, and the order after that fixes the arc ids, on which the pivot
// sequence of a simplex solver may depend.
template <class HOLDER>
void RTM_MIN_COST_FLOW_RETIMER::init_flow_problem(HOLDER& holder)
{
    using TAG = RTM_INCREMENTAL_TAG<!std::is_same<HOLDER, FLOW_PROBLEM>::value>;
    const TAG tag;
    init_network_nodes(holder, tag);

    // Adds the same arcs in another order, to show how far results depend on it. The fixed seed
    // makes each run shuffle alike.
    if (l_shuffle_min_cost_arcs()) {
        std::vector<uint32_t> ids;
        for_each_constraint_edge([&](const RBF_EDGE& e) { ids.push_back(e.get_id()); });
        // Fisher-Yates over a fresh minimal-standard generator seeded 1.
        std::minstd_rand0 gen(1);
        for (size_t i = ids.size(); i > 1; --i) {
            const size_t j = static_cast<size_t>(gen() % i);
            std::swap(ids[i - 1], ids[j]);
        }
        for (const uint32_t id : ids) add_arcs_for_edge(holder, m_constraint_graph.get_edge(id), tag, false);
    } else {
        // Empty on a serial walk. Otherwise k runs along with the walk, which visits the edges in
        // the order the capacities were stored in.
        const std::vector<long>& capacities = walked_edge_capacities();
        size_t k = 0;
        for_each_constraint_edge([&](const RBF_EDGE& e) {
            add_arcs_for_edge(holder, e, tag, false, capacities.empty() ? nullptr : &capacities[k++]);
        });
    }

    if (!is_early_before_placement()) {
        // The greedy modes replace the register-move costs, so they return before those are added;
        // together they would pull each node both ways.
        if (CFG::RTM_GREEDY_FORWARD_RESOLUTION.m_value) return create_arcs_that_maximize_retiming(holder, true, tag);
        if (CFG::RTM_GREEDY_BACKWARD_RESOLUTION.m_value) return create_arcs_that_maximize_retiming(holder, false, tag);
    } else {
        if (CFG::RTM_GREEDY_FORWARD_EARLY_RETIME.m_value) return create_arcs_that_maximize_retiming(holder, true, tag);
        if (CFG::RTM_GREEDY_BACKWARD_EARLY_RETIME.m_value)
            return create_arcs_that_maximize_retiming(holder, false, tag);
        // The incentives, in this order, before the register-move arcs.
        if (CFG::RTM_EARLY_RETIMER_MINIMIZE_LUT_CHAINS.m_value) create_arcs_for_lut_chains(holder);
        if (CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_EARLY_RETIMER.m_value &&
            CFG::RTM_EARLY_RETIMER_FREE_FF_INCENTIVE_COST.m_value >= 1)
            create_arcs_that_incentivize_free_ffs(holder);
        if (CFG::RTM_EARLY_RETIMER_DSP_PIPELINE_STAGES.m_value > 0) create_arcs_that_incentivize_dsp_iterms(holder);
        if ((CFG::RTM_EARLY_RETIMING_DEMUX_SCLR.m_value || CFG::RTM_EARLY_RETIMING_DEMUX_ENA.m_value) &&
            CFG::RTM_EARLY_RETIMER_DEMUX_COST.m_value > 0)
            create_arcs_that_penalize_demuxing(holder);
        if (CFG::RTM_EARLY_RTM_ALLOW_CARRY_CHAIN_DRIX_POST_PLAN.m_value)
            create_arcs_that_incentivize_carry_chain_drixs(holder);
    }

    if (CFG::RTM_MINIMIZE_REGISTER_MOVES.m_value) {
        const std::pair<int, double> max_avg = compute_avg_max_abs_r();
        const double avg_limit = CFG::RTM_FLOW_RETIMER_ABS_R_LIMIT.m_value;
        const int max_limit = CFG::RTM_FLOW_RETIMER_ABS_R_LIMIT_MAX.m_value;
        // Cumulative costs need arcs with costs as large as the accumulated lags, and large values
        // slow the solver. With a limit of 10 for the maximum, a largest lag of 9 still passes and
        // 10 does not, while the average may equal its limit.
        const bool cumulative = avg_limit >= max_avg.second && max_limit > max_avg.first;
        if (!cumulative) {
            if (max_avg.second > avg_limit)
                RTM_DBG::msg("%s: Disabling minimization of cumulative register moves to limit run time. Average |r| = "
                             "%8.3f exceeds limit of %8.3f. Minimizing min-cost flow moves to ensure convergence.",
                             m_name.c_str(), max_avg.second, avg_limit);
            else
                RTM_DBG::msg("%s: Disabling minimization of cumulative register moves to limit run time. Max |r| = %d "
                             "exceeds limit of %d. Minimizing min-cost flow moves to ensure convergence.",
                             m_name.c_str(), max_avg.first, max_limit);
        } else if (m_verbosity >= 1) {
            RTM_DBG::msg("%s: Minimizing cumulative register moves. Average |r| = %8.3f is within limit of %8.3f, and "
                         "max |r| = %d is within limit of %d.",
                         m_name.c_str(), max_avg.second, avg_limit, max_avg.first, max_limit);
        }
        create_arcs_that_minimize_retiming(holder, cumulative, tag);
    }
}

template void RTM_MIN_COST_FLOW_RETIMER::init_flow_problem<FLOW_PROBLEM>(FLOW_PROBLEM&);
template void RTM_MIN_COST_FLOW_RETIMER::init_flow_problem<RTM_SMALL_NS_SOLVER>(RTM_SMALL_NS_SOLVER&);
template void RTM_MIN_COST_FLOW_RETIMER::init_flow_problem<lemon::IncrementalCostScaling<long, long>>(
    lemon::IncrementalCostScaling<long, long>&);

// --- Solve --------------------------------------------------------------------------------------

bool RTM_MIN_COST_FLOW_RETIMER::check_unrelaxed_constraints() const { return check_unrelaxed_constraints(nullptr); }

// Verifies the solution against the hard constraints. A violation is an error, except after the
// starting solution was discarded; then failing is expected now and then, and false sends the
// caller into its second attempt. sums, when given, is filled in the scan branch only, so callers
// pass it just when scans_edge_store holds.
bool RTM_MIN_COST_FLOW_RETIMER::check_unrelaxed_constraints(COST_SUMS* sums) const
{
    int count = 0;
    const auto report = [&](const RBF_EDGE& e, int w) {
        if (!m_bf_solution_discarded)
            MSG_INTERNAL_ERROR::report_varg(
                "RTM", __FILE__, __LINE__,
                "Found unrelaxed constraint edge with violation (retimed weight=%d) after running flow retimer:\n%s", w,
                e.dump().c_str());
        ++count;
        if (m_verbosity > 0)
            RTM_DBG::msg(
                "Found unrelaxed constraint edge with violation (retimed weight=%d) after running flow retimer:\n%s", w,
                e.dump().c_str());
    };
    // The retimed weight of a violated hard edge, or 0; an edge of weight
    // 0 or more is not priced. A known capacity (null: none) says whether
    // the edge is included.
    const auto violation = [&](const RBF_EDGE& e, SETUP_PRICE_MEMO& memo, const long* capacity) {
        if (e.get_int_type() == RBF_EDGE::DISABLED) return 0;
        // The weight is tested before the price because most edges are satisfied and pricing costs
        // more than reading two lags.
        const int w = get_retimed_edge_weight(e, false);
        if (w >= 0 || !(capacity != nullptr ? *capacity != 0 : include_edge(e, memo)) || e.has_relaxed_weight())
            return 0;
        // Soft setup edges may be violated at their price and are not hard constraints.
        if (m_minimize_setup_cost && is_relaxed_setup_edge(e)) return 0;
        return w;
    };
    // The violations are found in parts on the workers and reported in the
    // walk's order.
    if (scans_edge_store()) {
        const long* capacities = kept_walked_capacities(true);
        std::vector<std::vector<std::pair<const RBF_EDGE*, int>>> parts(num_scanned_edge_parts());
        // Each part starts from empty sums with the histogram shape of the member, which
        // COST_SUMS::merge needs to be equal.
        std::vector<COST_SUMS> sum_parts(sums == nullptr ? 0 : parts.size(), COST_SUMS(m_sums.all_hold));
        for_each_scanned_edge_part(parts.size(), [&](size_t p, const auto& walk) {
            SETUP_PRICE_MEMO memo;
            walk([&](const RBF_EDGE& e) {
                const long* capacity = capacities == nullptr ? nullptr : capacities + e.get_id();
                if (const int w = violation(e, memo, capacity); w < 0) parts[p].emplace_back(&e, w);
                if (sums != nullptr) accumulate_costs_of_edge(e, sum_parts[p], memo, capacity);
            });
        });
        // Sums are merged in part order. The counts do not depend on it, but a fixed order keeps
        // the whole result reproducible.
        for (const COST_SUMS& part : sum_parts) sums->merge(part);
        std::vector<std::pair<const RBF_EDGE*, int>> found;
        for (const auto& part : parts) found.insert(found.end(), part.begin(), part.end());
        // Found in id order, reported in walk order, so the messages match those of a serial run.
        order_as_walked(found);
        for (const auto& [e, w] : found) report(*e, w);
        if (count != 0) RTM_DBG::msg("%s: WARNING: Found %d unrelaxed constraint violations", m_name.c_str(), count);
        return count == 0;
    }
    const size_t num_parts = num_constraint_edge_parts();
    if (num_parts == 0) {
        for_each_constraint_edge([&](const RBF_EDGE& e) {
            if (const int w = violation(e, m_setup_price_memo, nullptr); w < 0) report(e, w);
        });
    } else {
        const long* capacities = kept_walked_capacities(false);
        std::vector<std::vector<std::pair<const RBF_EDGE*, int>>> parts(num_parts);
        for_each_constraint_edge_part(num_parts, [&](size_t p, const auto& walk) {
            SETUP_PRICE_MEMO memo;
            // Works because the kept list has no gaps: part p starts at entry p * 8192 and the
            // pointer advances once per edge, included or not.
            const long* capacity = capacities == nullptr ? nullptr : capacities + p * l_edge_part;
            walk([&](const RBF_EDGE& e) {
                if (const int w = violation(e, memo, capacity); w < 0) parts[p].emplace_back(&e, w);
                if (capacity != nullptr) ++capacity;
            });
        });
        for (const auto& part : parts)
            for (const auto& [e, w] : part) report(*e, w);
    }
    if (count != 0) RTM_DBG::msg("%s: WARNING: Found %d unrelaxed constraint violations", m_name.c_str(), count);
    return count == 0;
}

// --- Accounting ---------------------------------------------------------------------------------

RTM_MIN_COST_FLOW_RETIMER::HISTOGRAM::HISTOGRAM(int bin_size, int num_bins)
    : m_count(static_cast<size_t>(num_bins), 0),
      m_bin_size(bin_size),
      m_last_bin(num_bins - 1)
{}

void RTM_MIN_COST_FLOW_RETIMER::HISTOGRAM::add(int value)
{
    // With bins of 25 and 100 bins, 260 goes to bin 10, and 5000 would be bin 200 and goes to the
    // last one, 99, which collects the overflow. Negative values of a full bin or more trip the
    // assertion.
    const int bin = std::min(m_last_bin, value / m_bin_size);
    RTM_ASSERT(bin >= 0);
    RTM_ASSERT(static_cast<size_t>(bin) < m_count.size());
    ++m_count[bin];
}

void RTM_MIN_COST_FLOW_RETIMER::HISTOGRAM::merge(const HISTOGRAM& o)
{
    // Bins are added by index, so both histograms need the same number of them; the bin size is
    // not compared.
    RTM_ASSERT(o.m_count.size() == m_count.size());
    for (size_t b = 0; b < m_count.size(); ++b) m_count[b] += o.m_count[b];
}

void RTM_MIN_COST_FLOW_RETIMER::HISTOGRAM::clear() { m_count.assign(static_cast<size_t>(m_last_bin + 1), 0); }

std::string RTM_MIN_COST_FLOW_RETIMER::HISTOGRAM::get_string() const
{
    int last = 0;
    // Searches downwards for the last bin in use so that trailing empty bins are not printed. Bin
    // 0 is printed even when empty, and values 10 and 30 give 0:1 25:1.
    for (int b = m_last_bin; b > 0; --b)
        if (m_count[b] != 0) {
            last = b;
            break;
        }
    std::string text = "bin_start:count=";
    for (int b = 0; b <= last; ++b) {
        text += b == m_last_bin ? std::string(" ovf") : rtm_format(" %d", b * m_bin_size);
        text += rtm_format(":%d", m_count[b]);
    }
    return text;
}

// Adds the result of one part. Counts are added plainly and costs saturate, while the largest
// weight is a maximum, so merging parts gives what one pass over all their edges would give.
void RTM_MIN_COST_FLOW_RETIMER::COST_SUMS::merge(const COST_SUMS& o)
{
    num_total += o.num_total;
    num_strict_setup += o.num_strict_setup;
    num_relaxed_setup += o.num_relaxed_setup;
    num_hold += o.num_hold;
    strict_setup_violations += o.strict_setup_violations;
    strict_setup_violation_cost = l_saturating_add(strict_setup_violation_cost, o.strict_setup_violation_cost);
    relaxed_setup_violations += o.relaxed_setup_violations;
    relaxed_setup_violation_cost = l_saturating_add(relaxed_setup_violation_cost, o.relaxed_setup_violation_cost);
    included_hold_violations += o.included_hold_violations;
    included_hold_cost = l_saturating_add(included_hold_cost, o.included_hold_cost);
    all_hold_violations += o.all_hold_violations;
    all_hold_cost = l_saturating_add(all_hold_cost, o.all_hold_cost);
    arch_violations += o.arch_violations;
    arch_cost = l_saturating_add(arch_cost, o.arch_cost);
    non_hold_relaxed_violations += o.non_hold_relaxed_violations;
    unrelaxed_violations += o.unrelaxed_violations;
    max_abs_value = std::max(max_abs_value, o.max_abs_value);
    all_hold.merge(o.all_hold);
    violated_hold.merge(o.violated_hold);
}

// Recomputes all totals for the current solution. Uses the sums taken by the solve's check when
// there are any, because the solution has not changed since; they are moved out and cleared, so
// they serve once.
void RTM_MIN_COST_FLOW_RETIMER::accumulate_costs_and_num_violations()
{
    COST_SUMS sums(m_sums.all_hold);
    // A solve's check took the sums of its solution already.
    if (m_solved_sums != nullptr) {
        sums = std::move(*m_solved_sums);
        m_solved_sums.reset();
        return finish_cost_accounting(std::move(sums));
    }
    // Starts from the earlier maximum, so the largest weight seen by this object does not fall
    // between accountings.
    sums.max_abs_value = m_sums.max_abs_value;
    // Parts of a fixed size, merged in their order.
    if (scans_edge_store()) {
        const long* capacities = kept_walked_capacities(true);
        std::vector<COST_SUMS> parts(num_scanned_edge_parts(), COST_SUMS(m_sums.all_hold));
        for_each_scanned_edge_part(parts.size(), [&](size_t p, const auto& walk) {
            SETUP_PRICE_MEMO memo;
            walk([&](const RBF_EDGE& e) {
                accumulate_costs_of_edge(e, parts[p], memo, capacities == nullptr ? nullptr : capacities + e.get_id());
            });
        });
        // Saturating addition of costs that are not negative gives the same total in any grouping,
        // so the split into parts does not show in the result.
        for (const COST_SUMS& part : parts) sums.merge(part);
    } else if (const size_t num_parts = num_constraint_edge_parts(); num_parts == 0) {
        for_each_constraint_edge(
            [&](const RBF_EDGE& e) { accumulate_costs_of_edge(e, sums, m_setup_price_memo, nullptr); });
    } else {
        const long* capacities = kept_walked_capacities(false);
        std::vector<COST_SUMS> parts(num_parts, COST_SUMS(m_sums.all_hold));
        for_each_constraint_edge_part(num_parts, [&](size_t p, const auto& walk) {
            SETUP_PRICE_MEMO memo;
            const long* capacity = capacities == nullptr ? nullptr : capacities + p * l_edge_part;
            walk([&](const RBF_EDGE& e) {
                accumulate_costs_of_edge(e, parts[p], memo, capacity);
                if (capacity != nullptr) ++capacity;
            });
        });
        for (const COST_SUMS& part : parts) sums.merge(part);
    }
    finish_cost_accounting(std::move(sums));
}

// The part of the accounting that is not per edge. The total comes last because it reads the move
// and area costs set just above it.
void RTM_MIN_COST_FLOW_RETIMER::finish_cost_accounting(COST_SUMS&& sums)
{
    m_sums = std::move(sums);
    m_num_register_moves = get_num_register_moves();
    m_register_move_total_cost = l_saturating_mul(m_num_register_moves, m_register_move_cost);
    m_register_area = compute_total_register_area();
    m_register_area_total_cost = l_saturating_mul(m_register_area, m_register_area_cost);
    m_total_cost = compute_total_cost();
}

// Adds one edge to the sums. The first half treats only included edges, as the solver saw them;
// the last block counts each violated hold edge, included or not, for reports made while hold cost
// is not minimised.
void RTM_MIN_COST_FLOW_RETIMER::accumulate_costs_of_edge(const RBF_EDGE& e, COST_SUMS& s, SETUP_PRICE_MEMO& memo,
                                                         const long* known_capacity) const
{
    const int type = e.get_int_type();
    // An included edge's capacity is the known one when given.
    const bool included = known_capacity != nullptr ? *known_capacity != 0 : include_edge(e, memo);
    // Priced only when a violation needs it. For an excluded hold edge the known capacity is 0 and
    // says nothing about its price, so the price is computed.
    const auto capacity = [&] {
        return included && known_capacity != nullptr ? *known_capacity : compute_arc_capacity(e, memo);
    };
    if (included) {
        ++s.num_total;
        const int w = get_retimed_edge_weight(e, false);
        s.max_abs_value = std::max<int64_t>(s.max_abs_value, l_abs64(w));
        const bool relaxed_setup = m_minimize_setup_cost && is_relaxed_setup_edge(e);
        if (RBF_EDGE::is_setup(type)) {
            if (relaxed_setup) {
                ++s.num_relaxed_setup;
            } else {
                ++s.num_strict_setup;
                if (w < 0) {
                    ++s.strict_setup_violations;
                    // One fixed cost per violated edge, whatever the size of the violation,
                    // whereas the soft costs below multiply by the amount.
                    s.strict_setup_violation_cost = l_saturating_add(s.strict_setup_violation_cost, m_strict_setup_cost);
                }
            }
        } else if (RBF_EDGE::is_hold(type)) {
            ++s.num_hold;
            const int slack = e.get_hold_slack();
            // Slack that is not negative goes to bin 0, so the first histogram covers all included
            // hold edges and not just those with missing delay.
            const int v = slack < 0 ? -slack : 0;
            s.all_hold.add(v);
            if (w < 0) s.violated_hold.add(v);
        }
        if (type == RBF_EDGE::ARCHITECTURAL) {
            const int a = get_architectural_relaxation_for_edge(e);
            if (w < a) {
                // The distance to the soft bound: with a = 1 and w = -1 the violation is 2. At a =
                // 0 it is the plain violation of w >= 0, and architectural edges do not show up in
                // the unrelaxed count below.
                const int64_t d = static_cast<int64_t>(a) - w;
                s.arch_violations += d;
                s.arch_cost = l_saturating_add(s.arch_cost, l_saturating_mul(d, m_architectural_cost));
            }
        } else if (w < 0) {
            const int64_t amount = -static_cast<int64_t>(w);
            if (relaxed_setup) {
                const long c = capacity();
                // A price of 0 means that the edge does not matter to the solver, so its
                // violations are not counted either.
                if (c >= 1) {
                    s.relaxed_setup_violations += amount;
                    s.relaxed_setup_violation_cost =
                        l_saturating_add(s.relaxed_setup_violation_cost, l_saturating_mul(amount, c));
                }
            } else if (RBF_EDGE::is_hold(type)) {
                s.included_hold_violations += amount;
                s.included_hold_cost = l_saturating_add(s.included_hold_cost, l_saturating_mul(amount, capacity()));
            } else if (e.has_relaxed_weight()) {
                s.non_hold_relaxed_violations += amount;
            } else {
                s.unrelaxed_violations += amount;
            }
        }
    }
    if (RBF_EDGE::is_hold(type)) {
        const int w2 = get_retimed_edge_weight(e, false);
        if (w2 < 0) {
            const int64_t amount = -static_cast<int64_t>(w2);
            s.all_hold_violations += amount;
            s.all_hold_cost = l_saturating_add(s.all_hold_cost, l_saturating_mul(amount, capacity()));
        }
    }
}

int64_t RTM_MIN_COST_FLOW_RETIMER::compute_total_cost() const
{
    int64_t total = 0;
    // Picks the hold cost that fits the mode, so the two hold totals are not added up. Non-hold
    // relaxed and unrelaxed violations are reported as counts without a cost.
    for (const int64_t part : {m_register_area_total_cost, m_register_move_total_cost,
                               m_minimize_hold_cost ? m_sums.included_hold_cost : m_sums.all_hold_cost, m_sums.arch_cost,
                               m_sums.relaxed_setup_violation_cost, m_sums.strict_setup_violation_cost})
        total = l_saturating_add(total, part);
    return total;
}

// Moves are counted on the sum of both solutions, so a lag of +2 that this iteration takes back by
// -2 counts as 0, not as 4.
int64_t RTM_MIN_COST_FLOW_RETIMER::get_num_register_moves() const
{
    int64_t moves = 0;
    for_each_node([&](unsigned int dual_node_id) {
        RTM_ASSERT(dual_node_id != RDG_INVALID_NODE_ID);
        moves += l_abs64(static_cast<int64_t>(m_current_retiming_solution.get_r(dual_node_id)) +
                         m_cumulative_retiming_solution.get_r(dual_node_id));
    });
    return moves;
}

// Registers on costed slots of this retimer's part of the graph. The integer sum does not depend
// on order, which is why the parallel branch may visit the edges in any split.
int64_t RTM_MIN_COST_FLOW_RETIMER::compute_total_register_area() const
{
    const RTM_DUAL_GRAPH& dual = *m_constraint_graph.dual_graph();
    int64_t area = 0;
    const auto area_of = [&](const RDG_EDGE& edge) -> int64_t {
        const uint32_t src_dual_node_id = edge.get_src_node_id();
        const uint32_t dst_dual_node_id = edge.get_dst_node_id();
        RTM_ASSERT(src_dual_node_id != RDG_INVALID_NODE_ID);
        RTM_ASSERT(dst_dual_node_id != RDG_INVALID_NODE_ID);
        const int k = edge.get_reg_count();
        // The stored count is from before any retiming, so both solutions are applied. A negative
        // result would mean an illegal retiming and is asserted even for slots of weight 0.
        const int64_t current_reg_count = static_cast<int64_t>(k) +
                                          m_cumulative_retiming_solution.get_r(src_dual_node_id) +
                                          m_current_retiming_solution.get_r(src_dual_node_id) -
                                          m_cumulative_retiming_solution.get_r(dst_dual_node_id) -
                                          m_current_retiming_solution.get_r(dst_dual_node_id);
        RTM_ASSERT(current_reg_count >= 0);
        int weight = 0;
        // Only the initial count k decides the weight, not the present one: a slot that began with
        // a register stays free when it gains more.
        if (edge.get_reg_capacity() > 0) weight = m_cost_initial_register ? 1 : (k == 0 ? 1 : 0);
        return current_reg_count * weight;
    };
    const auto add = [&](const RDG_EDGE& edge) { area += area_of(edge); };
    // A transfer's edges in parts of its node list on the workers: the
    // walk of the transfer's edge iterator, node by node, and an integer sum.
    constexpr size_t nodes_per_part = 4096;
    const int sct = m_super_ct;
    // Null for a component and for the whole graph; num_parts is 0 then and the serial iterators
    // below are used.
    const std::vector<uint32_t>* sct_nodes =
        m_is_cc || sct == -1 ? nullptr : &m_constraint_graph.get_rdg_nodes_for_super_ct(static_cast<uint32_t>(sct));
    const size_t num_parts = sct_nodes == nullptr ? 0 : (sct_nodes->size() + nodes_per_part - 1) / nodes_per_part;
    if (num_parts >= 2 && num_threads() >= 2) {
        std::vector<int64_t> parts(num_parts, 0);
        l_for_each_part(num_parts, [&](size_t p) {
            const size_t last = std::min(sct_nodes->size(), (p + 1) * nodes_per_part);
            int64_t sum = 0;
            for (size_t pos = p * nodes_per_part; pos < last; ++pos) {
                const RDG_NODE& node = dual.get_node((*sct_nodes)[pos]);
                // Only outgoing edges are visited, so an edge is met at its source and counted
                // once.
                for (unsigned int off = node.out_begin(); off < node.out_end(); ++off) {
                    const RDG_EDGE& edge = dual.get_edge(dual.get_combined_edge_from_offset(off));
                    if (m_constraint_graph.rdg_edge_part_of_super_ct(edge, sct)) sum += area_of(edge);
                }
            }
            parts[p] = sum;
        });
        for (const int64_t part : parts) area += part;
        return area;
    }
    if (m_is_cc) {
        const std::vector<uint32_t>& nodes = m_constraint_graph.get_rdg_nodes_for_cc(m_super_ct);
        RDG_EDGE_ITERATOR it(m_super_ct, nodes, false, dual, m_constraint_graph, true);
        const RDG_EDGE_ITERATOR end(m_super_ct, nodes, true, dual, m_constraint_graph, true);
        for (; it != end; ++it) add(*it);
    } else {
        auto range = SUPER_CT_RDG_EDGE_ITERATOR::edges(static_cast<uint32_t>(m_super_ct), dual, m_constraint_graph);
        for (auto it = range.first; it != range.second; ++it) add(*it);
    }
    return area;
}

void RTM_MIN_COST_FLOW_RETIMER::get_stats(int& max, float& avg, float& non_zero_avg, int& total,
                                          const RTM_RETIMING_SOLUTION& solution) const
{
    if (m_super_ct == -1) return solution.get_stats(max, avg, non_zero_avg, total);
    if (!m_is_cc) RTM_ASSERT(static_cast<unsigned int>(m_super_ct) < m_constraint_graph.get_num_super_cts());
    const std::vector<uint32_t>& nodes = m_is_cc ? m_constraint_graph.get_rdg_nodes_for_cc(m_super_ct)
                                                 : m_constraint_graph.get_rdg_nodes_for_super_ct(m_super_ct);
    // A copy made only to change the element type to the one get_stats takes.
    const std::vector<unsigned int> list(nodes.begin(), nodes.end());
    solution.get_stats(list, max, avg, non_zero_avg, total);
}

RTM_MIN_COST_FLOW_RETIMER::COST_REPORT RTM_MIN_COST_FLOW_RETIMER::get_cost_report() const
{
    // Reads the values of the last accounting and computes nothing, so
    // accumulate_costs_and_num_violations has to run first for the solution in question.
    COST_REPORT r;
    r.m_num_total_constraints = m_sums.num_total;
    r.m_num_strict_setup_constraints = m_sums.num_strict_setup;
    r.m_num_relaxed_setup_constraints = m_sums.num_relaxed_setup;
    r.m_num_hold_constraints = m_sums.num_hold;
    r.m_strict_setup_violations = m_sums.strict_setup_violations;
    r.m_strict_setup_violation_cost = m_sums.strict_setup_violation_cost;
    r.m_relaxed_setup_violations = m_sums.relaxed_setup_violations;
    r.m_relaxed_setup_violation_cost = m_sums.relaxed_setup_violation_cost;
    r.m_included_hold_violations = m_sums.included_hold_violations;
    r.m_included_hold_cost = m_sums.included_hold_cost;
    r.m_all_hold_violations = m_sums.all_hold_violations;
    r.m_all_hold_cost = m_sums.all_hold_cost;
    r.m_arch_violations = m_sums.arch_violations;
    r.m_arch_cost = m_sums.arch_cost;
    r.m_non_hold_relaxed_violations = m_sums.non_hold_relaxed_violations;
    r.m_unrelaxed_violations = m_sums.unrelaxed_violations;
    r.m_num_register_moves = m_num_register_moves;
    r.m_register_move_total_cost = m_register_move_total_cost;
    r.m_register_area = m_register_area;
    r.m_register_area_total_cost = m_register_area_total_cost;
    r.m_total_cost = m_total_cost;
    return r;
}

void RTM_MIN_COST_FLOW_RETIMER::print_costs_and_num_violations(const std::string& label) const
{
    const char* n = m_name.c_str();
    RTM_DBG::msg("%s: Retiming Violations and Costs (%s):", n, label.c_str());
    if (m_minimize_hold_cost)
        RTM_DBG::msg("%s: Hold Violations (minimizing)     : %12ld   Hold          Cost: %12ld", n,
                     static_cast<long>(m_sums.included_hold_violations), static_cast<long>(m_sums.included_hold_cost));
    else
        RTM_DBG::msg("%s: Hold Violations (not minimizing) : %12ld   Hold          Cost: %12ld", n,
                     static_cast<long>(m_sums.all_hold_violations), static_cast<long>(m_sums.all_hold_cost));
    RTM_DBG::msg("%s: Arch Violations                  : %12ld   Arch          Cost: %12ld", n,
                 static_cast<long>(m_sums.arch_violations), static_cast<long>(m_sums.arch_cost));
    RTM_DBG::msg("%s: Num Register Moves               : %12ld   Register Move Cost: %12ld", n,
                 static_cast<long>(m_num_register_moves), static_cast<long>(m_register_move_total_cost));
    RTM_DBG::msg("%s: Relaxed Setup Violations         : %12ld   Relaxed Setup Cost: %12ld", n,
                 static_cast<long>(m_sums.relaxed_setup_violations), static_cast<long>(m_sums.relaxed_setup_violation_cost));
    RTM_DBG::msg("%s: Strict Setup Violations          : %12ld   Strict Setup Cost: %12ld", n,
                 static_cast<long>(m_sums.strict_setup_violations), static_cast<long>(m_sums.strict_setup_violation_cost));
    RTM_DBG::msg("%s: Register Area                    : %12ld   Register Area Cost: %12ld", n,
                 static_cast<long>(m_register_area), static_cast<long>(m_register_area_total_cost));
    RTM_DBG::msg("%s: Non-Hold Relaxed Violations      : %12ld", n, static_cast<long>(m_sums.non_hold_relaxed_violations));
    RTM_DBG::msg("%s: Unrelaxed Violations             : %12ld", n, static_cast<long>(m_sums.unrelaxed_violations));
    RTM_DBG::msg("%s: Total Cost                       : %12ld", n, static_cast<long>(m_total_cost));
    RTM_DBG::msg("%s: |hold slack| for all hold constraints: %s", n, m_sums.all_hold.get_string().c_str());
    RTM_DBG::msg("%s: |hold slack| for violated hold constraints: %s", n,
                 m_sums.violated_hold.get_string().c_str());
    int max = 0;
    float avg = 0.0f;
    float non_zero_avg = 0.0f;
    int total = 0;
    get_stats(max, avg, non_zero_avg, total, m_current_retiming_solution);
    RTM_DBG::msg("%s: incremental solution stats: max %d, avg %.3f, non-zero-avg %.3f, total %d", n, max, avg,
                 non_zero_avg, total);
    // The second set of statistics is for the sum of both solutions, formed on a copy.
    RTM_RETIMING_SOLUTION sum = m_cumulative_retiming_solution;
    sum.add(m_current_retiming_solution);
    get_stats(max, avg, non_zero_avg, total, sum);
    RTM_DBG::msg("%s: total solution stats:       max %d, avg %.3f, non-zero-avg %.3f, total %d", n, max, avg,
                 non_zero_avg, total);
}

void RTM_MIN_COST_FLOW_RETIMER::print_solution_independent_stats() const
{
    const char* n = m_name.c_str();
    RTM_DBG::msg("%s: Num Hold Constraints             : %12ld", n, static_cast<long>(m_sums.num_hold));
    RTM_DBG::msg("%s: Num Relaxed Setup Constraints    : %12ld", n, static_cast<long>(m_sums.num_relaxed_setup));
    RTM_DBG::msg("%s: Num Strict Setup Constraints     : %12ld", n, static_cast<long>(m_sums.num_strict_setup));
    RTM_DBG::msg("%s: Num Total Constraints            : %12ld", n, static_cast<long>(m_sums.num_total));
}

// Besides printing, this updates m_use_small_costs, on which the choice of solver depends, from
// the largest weight or lag. The totals are recomputed even when nothing is written.
bool RTM_MIN_COST_FLOW_RETIMER::compute_and_print_costs(const std::string& label)
{
    accumulate_costs_and_num_violations();
    if (RTM_DBG::writes()) {
        print_costs_and_num_violations(label);
        print_solution_independent_stats();
    }
    // Move arcs carry total lags as costs, so lags count towards the limit only while moves are
    // priced. Otherwise the value given at construction stays.
    if (CFG::RTM_MINIMIZE_REGISTER_MOVES.m_value) {
        m_sums.max_abs_value = max_abs_lag(m_sums.max_abs_value);
        // The small solver stores costs in 8 bits, -128 to 127. The limit of 126 keeps weights and
        // lags inside that range, and add_arcs_for_edge still checks each final cost.
        m_use_small_costs = m_sums.max_abs_value <= 126;
    }
    return m_use_small_costs;
}

int64_t RTM_MIN_COST_FLOW_RETIMER::max_abs_lag(int64_t max) const
{
    RTM_ASSERT(m_host_node_id != RDG_INVALID_NODE_ID);
    for_each_node([&](unsigned int n) {
        // The host gets no move arcs, so its lag does not enter a cost.
        if (n == m_host_node_id) return;
        max = std::max<int64_t>(max, l_abs64(static_cast<int64_t>(m_current_retiming_solution.get_r(n)) +
                                             m_cumulative_retiming_solution.get_r(n)));
    });
    return max;
}

// Comes to the decision of compute_and_print_costs without the rest of the accounting, for callers
// that need nothing but the choice of solver.
bool RTM_MIN_COST_FLOW_RETIMER::decide_small_costs()
{
    if (!CFG::RTM_MINIMIZE_REGISTER_MOVES.m_value) return m_use_small_costs;
    // An edge that cannot raise the maximum is not priced: the maximum is
    // that of the accounting pass, in parts as on one thread.
    const auto raise = [this](const RBF_EDGE& e, int64_t& max, SETUP_PRICE_MEMO& memo) {
        if (e.get_int_type() == RBF_EDGE::DISABLED) return;
        const int64_t w = l_abs64(get_retimed_edge_weight(e, false));
        // The cheap comparison comes first, so include_edge, which may compute a price, runs only
        // for an edge that would raise the maximum.
        if (w > max && include_edge(e, memo)) max = w;
    };
    int64_t max = m_sums.max_abs_value;
    const size_t num_parts = num_constraint_edge_parts();
    if (num_parts == 0) {
        for_each_constraint_edge([&](const RBF_EDGE& e) { raise(e, max, m_setup_price_memo); });
    } else {
        // Each part starts from the maximum known so far, so the shortcut works from its first
        // edge on.
        std::vector<int64_t> parts(num_parts, max);
        for_each_constraint_edge_part(num_parts, [&](size_t p, const auto& walk) {
            SETUP_PRICE_MEMO memo;
            walk([&](const RBF_EDGE& e) { raise(e, parts[p], memo); });
        });
        for (const int64_t part : parts) max = std::max(max, part);
    }
    m_sums.max_abs_value = max_abs_lag(max);
    m_use_small_costs = m_sums.max_abs_value <= 126;
    return m_use_small_costs;
}

void RTM_MIN_COST_FLOW_RETIMER::print_constraint_violation(const RBF_EDGE& e) const
{
    // Covers the hard constraints only: relaxed edges and soft setup edges are allowed to be
    // violated at a price.
    if (!include_edge(e) || e.has_relaxed_weight() || (m_minimize_setup_cost && is_relaxed_setup_edge(e))) return;
    const int w = get_retimed_edge_weight(e, false);
    if (w < 0) RTM_DBG::msg("%s: Violated constraint %s has retimed weight %d", m_name.c_str(), e.dump().c_str(), w);
}

void RTM_MIN_COST_FLOW_RETIMER::print_constraint_violations() const
{
    for_each_constraint_edge([&](const RBF_EDGE& e) { print_constraint_violation(e); });
}

std::string get_r_histogram(const RTM_RETIMING_SOLUTION& solution, int id, bool is_cc,
                            const RTM_CONSTRAINT_GRAPH& graph)
{
    // Counts only the nodes of the given transfer or component, in contrast to the one-argument
    // version, which counts all nodes. Lags 0, 0 and 2 print as 0:2 2:1.
    std::map<int, int> counts;
    auto range = RDG_NODE_ID_ITERATOR::nodes(static_cast<uint32_t>(id), graph, is_cc);
    for (auto it = range.first; it != range.second; ++it) ++counts[solution.get_r(*it)];
    std::string text = "Histogram: r:count =";
    for (const auto& c : counts) text += rtm_format(" %d:%d", c.first, c.second);
    return text;
}

// --- Setup price ----------------------------------------------------------------------------------

namespace {

// The bases b at which lround(b^exponent * scale) steps from k to k + 1,
// k = 0 .. scale - 1, ascending; empty for an exponent or scale below 1.
struct L_SETUP_COST_STEPS
{
    int exponent = 0;
    int scale = 0;
    std::vector<double> steps;

    void make(int e, int c)
    {
        exponent = e;
        scale = c;
        steps.clear();
        // An empty table tells compute_setup_cost to use the power directly. Scales above 4096 do
        // so too, which bounds the size of the table.
        if (e < 1 || c < 1 || c > 4096) return;
        // Solves b^e * c = k + 0.5 for b, the point where rounding goes from k to k + 1. For e = 2
        // and c = 10 the steps are sqrt(0.05) = 0.224, sqrt(0.15) = 0.387, sqrt(0.25) = 0.5 and so
        // on.
        for (int k = 0; k < c; ++k) steps.push_back(std::pow((k + 0.5) / c, 1.0 / e));
    }
};

// Bases within this relative distance of a step are priced by the power:
// beyond it b^exponent * scale is off the half-integer by far more than the
// power's rounding error, so that the step count is the rounded price.
constexpr double l_step_margin = 1e-9;

}  // namespace

// The price is (1 - s)^exponent * scale, rounded, where s is the excess of the slack ratio over
// the threshold, clamped to 0 to 1. With threshold 0, ratio 0.5, exponent 2 and scale 100 it is
// 25; at the threshold it is the full 100 and at an excess of 1 it is 0.
long RTM_MIN_COST_FLOW_RETIMER::compute_setup_cost(double slack_ratio, double threshold_ratio, int exponent, int scale)
{
    double s = slack_ratio - threshold_ratio;
    // Optionally measures the excess as a share of the room between the threshold and 1, so the
    // price reaches 0 at ratio 1 for any threshold below 1.
    if (RTM_CFG::RTM_MINIMIZE_SETUP_COST_USE_NORMALIZED_SR.m_value) s /= 1.0 - threshold_ratio;
    s = std::min(1.0, std::max(0.0, s));
    // The clamped ends need no power: pow(1, e) is 1 and pow(0, e) is 0 for
    // e > 0, exactly.
    if (s == 0.0) return std::lround(static_cast<double>(scale));
    if (s == 1.0 && exponent > 0) return std::lround(0.0 * scale);
    const double base = 1.0 - s;
    // One table per thread, because pricing runs on workers. It is rebuilt only when exponent or
    // scale differ from those it was made for.
    thread_local L_SETUP_COST_STEPS table;
    if (table.exponent != exponent || table.scale != scale) table.make(exponent, scale);
    if (!table.steps.empty()) {
        // 0 < base < 1: the price is the number of steps below it.
        const std::vector<double>& steps = table.steps;
        // Counting steps replaces the power. For exponent 2, scale 10 and base 0.6, the steps
        // 0.224, 0.387, 0.5 and 0.592 lie below, so the price is 4, the rounding of 3.6.
        const size_t k = static_cast<size_t>(std::lower_bound(steps.begin(), steps.end(), base) - steps.begin());
        // On a step itself the comparison hangs on the last bits: base 0.5 gives 2.5, which rounds
        // to 3, while the count may come out as 2. Such bases go on to the exact formula below, so
        // table and formula agree.
        const bool near_above = k < steps.size() && base >= steps[k] * (1.0 - l_step_margin);
        const bool near_below = k > 0 && base <= steps[k - 1] * (1.0 + l_step_margin);
        if (!near_above && !near_below) return static_cast<long>(k);
    }
    return std::lround(std::pow(base, exponent) * scale);
}

double RTM_MIN_COST_FLOW_RETIMER::compute_setup_slack_ratio_threshold(double threshold_ratio, int exponent, int scale)
{
    // The base at which the price falls to 0.5, below which it rounds to 0. For scale 50 and
    // exponent 2, d = sqrt(0.01) = 0.1, so with threshold 0 edges from a ratio of 0.9 upwards are
    // free.
    const double d = std::pow(0.5 / scale, 1.0 / exponent);
    const double boundary = RTM_CFG::RTM_MINIMIZE_SETUP_COST_USE_NORMALIZED_SR.m_value
                                ? threshold_ratio + (1.0 - threshold_ratio) * (1.0 - d)
                                : threshold_ratio + 1.0 - d;
    // Checks the result on both sides. In the same example 0.91 gives 0.0081 * 50 = 0.405 and
    // price 0, while 0.89 gives 0.0121 * 50 = 0.605 and price 1.
    const double above = boundary + 0.01;
    const long cost_above = compute_setup_cost(above, threshold_ratio, exponent, scale);
    RTM_DEV_ASSERT(cost_above == 0, "slack ratio threshold + espilon != 0: %f %f %d %d => %d", above, threshold_ratio,
                   exponent, scale, static_cast<int>(cost_above));
    const double below = boundary - 0.01;
    const long cost_below = compute_setup_cost(below, threshold_ratio, exponent, scale);
    RTM_DEV_ASSERT(cost_below > 0, "slack ratio threshold + espilon <= 0: %f %f %d %d => %d", below, threshold_ratio,
                   exponent, scale, static_cast<int>(cost_below));
    return boundary;
}

// --- One solve -------------------------------------------------------------------------------

bool RTM_MIN_COST_FLOW_RETIMER::handle_solver_result(int code, bool is_network_simplex)
{
    // The network-simplex codes; the cost-scaling solvers map theirs onto
    // the first three.
    switch (code) {
        case 0:
            MSG_INTERNAL_ERROR::report(
                "Min-cost flow problem is infeasible.  The flow-balance constraints cannot be satisfied.", "RTM",
                __FILE__, __LINE__);
        // Optimal is the one code that lets the caller read the potentials.
        case 1:
            return true;
        case 2:
            MSG_INTERNAL_ERROR::report(
                "Min-cost flow problem is unbounded.  There is an arc with negative cost and infinite capacity.", "RTM",
                __FILE__, __LINE__);
        // The solver gave up at its pivot limit. The fallback flag makes later solves choose cost
        // scaling, and the aborted flag ends this step without touching the solution.
        case 3:
            RTM_DBG::msg("Runtime of the solver was excessive, will use cost-scaling instead");
            m_flow_state.set_use_cost_scaling_fallback();
            m_solver_aborted = true;
            return false;
        // Potentials close to the limit of the small integer type would make the lags wrong, so
        // this is treated like a solve that took too long.
        case 4:
            RTM_DBG::msg("%s: Getting close to an overflow in the solver. Aborting the retimer", m_name.c_str());
            m_flow_state.set_use_cost_scaling_fallback();
            m_solver_aborted = true;
            return false;
        default:
            break;
    }
    (void)is_network_simplex;
    MSG_INTERNAL_ERROR::report("Unknown min-cost flow solver return code", "RTM", __FILE__, __LINE__);
}

// Judges a finished solve by its effort and switches later solves to cost scaling when it was too
// slow. The present result is still used.
void RTM_MIN_COST_FLOW_RETIMER::apply_fallback_rule(const RTM_LEMON_STATS& stats, bool incremental_capable,
                                                    bool is_64bit_ns)
{
    if (!CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK.m_value) return;
    const long p = stats.num_pivots;
    const double s = stats.arcs_searched_per_pivot;
    // A large network has to exceed all four limits at once, whereas a single extreme value is
    // enough in the next test.
    const bool big = stats.num_nodes > CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_NODE_LIMIT.m_value &&
                     stats.num_arcs > CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_ARC_LIMIT.m_value &&
                     p > CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_PIVOT_LIMIT.m_value &&
                     s > CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_SEARCH_LIMIT.m_value;
    const bool extreme = p > CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_PIVOT_LIMIT.m_value ||
                         s > CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_SEARCH_LIMIT.m_value;
    // A continued solve normally needs few pivots, so its own factor scales the limit below which
    // a solve counts as trivial.
    const long f =
        m_reuse_saved_solver && !is_64bit_ns ? CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_INCREMENTAL_FACTOR.m_value : 1;
    const bool trivial = p < f * CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_TRIVIAL_PIVOT_LIMIT.m_value ||
                         s < CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_TRIVIAL_SEARCH_LIMIT.m_value;
    // A regular solve of the small solver may be the first of a series that later goes on
    // incrementally. Its slowness alone does not switch the solver unless the setting allows it.
    const bool allowed = !incremental_capable || CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_ALLOW_IN_INCREMENTAL.m_value ||
                         m_reuse_saved_solver;
    if (!trivial && allowed && (big || extreme)) {
        RTM_DBG::msg("%s: Setting the fallback to cost scaling", m_name.c_str());
        m_flow_state.set_use_cost_scaling_fallback();
    }
}

// Turns node potentials into lags, adds them to the current solution and checks the result.
// m_mcf_solution holds the lags of this solve alone, and has to be zero outside this retimer's
// nodes before they are added.
template <class POTENTIAL>
bool RTM_MIN_COST_FLOW_RETIMER::read_back_and_check(POTENTIAL potential, bool incremental_capable, bool wide_potentials)
{
    // An SCT's retimer writes only its own nodes while the host's lag is 0;
    // otherwise the normalization shifts every entry.
    const bool sparse = m_super_ct >= 0 && !m_is_cc && m_host_node_id < m_mcf_solution.get_size();
    // Clears only this retimer's own nodes when the others are known to be 0 from the last time,
    // which matters when a small transfer lives in a large graph.
    if (sparse && m_mcf_zero_outside)
        for_each_node([&](unsigned int n) { m_mcf_solution.set_r(n, 0); });
    else
        m_mcf_solution.set_zero();
    m_mcf_zero_outside = true;
    const bool adjust = incremental_capable && m_reuse_saved_solver && !is_early_before_placement();
    for_each_node([&](unsigned int n) {
        const long node_potential = potential(get_network_node_id_of_dual_node_id(n));
        // Solvers with 64-bit potentials can hold values that do not fit the type of a lag, so the
        // range is checked before the cast below cuts them down.
        if (wide_potentials)
            RTM_ASSERT((node_potential > std::numeric_limits<RTM_RETIME_VAL>::min()) &&
                       (node_potential < std::numeric_limits<RTM_RETIME_VAL>::max()));
        long lag = node_potential;
        // Potentials of a kept solver are lags on top of the snapshot it was built on. Converting
        // to today's base: potential 1, snapshot 1 and cumulative 2 give 1 + 1 - 2 = 0, so the
        // node already stands where the solver wants it.
        if (adjust)
            lag += static_cast<long>(m_flow_state.flow_retimer_solution().get_r(n)) -
                   m_cumulative_retiming_solution.get_r(n);
        m_mcf_solution.set_r(n, static_cast<int>(lag));
    });
    if (m_verbosity > 2) m_mcf_solution.dump_compact("Unnormalized min-cost flow retiming");
    // With the host at 0 no shift is needed and adding this retimer's own nodes is enough.
    if (sparse && m_mcf_solution.get_r(m_host_node_id) == 0) {
        for_each_node([&](unsigned int n) {
            m_current_retiming_solution.set_r(n, m_current_retiming_solution.get_r(n) + m_mcf_solution.get_r(n));
        });
    } else {
        // Shifts the lags so that the host is at 0; differences between nodes, and with them all
        // weights, stay the same. The shift reaches nodes outside the transfer too, hence the flag
        // below, which forces a full reset next time.
        m_mcf_solution.normalize();
        m_current_retiming_solution.add(m_mcf_solution);
        m_mcf_zero_outside = false;
    }
    if (m_verbosity > 2) {
        m_mcf_solution.dump_compact("Normalized min-cost flow retiming");
        m_current_retiming_solution.dump_compact("Post-retime current retiming solution");
    }
    if (m_verbosity > 0) {
        int moves = 0;
        int net = 0;
        for_each_node([&](unsigned int n) {
            moves += std::abs(m_mcf_solution.get_r(n));
            net += std::abs(m_current_retiming_solution.get_r(n));
        });
        RTM_DBG::msg("%s: min-cost-flow register moves (curr iter): %d", m_name.c_str(), moves);
        RTM_DBG::msg("%s: net register moves (curr iter)          : %d", m_name.c_str(), net);
    }
    // The cost sums of the solution, when the step takes them, come with
    // the scan of the check.
    const bool sums_taken = CFG::RTM_FLOW_USE_HOLD_CAP.m_value || m_super_ct == -1 || m_verbosity > 1;
    if (!sums_taken || !scans_edge_store()) return check_unrelaxed_constraints(nullptr);
    m_solved_sums = std::make_unique<COST_SUMS>(m_sums.all_hold);
    m_solved_sums->max_abs_value = m_sums.max_abs_value;
    return check_unrelaxed_constraints(m_solved_sums.get());
}

namespace {

// The total cost of the small solver's flow, over its arcs by id.
long l_total_cost(const RTM_SMALL_NS_SOLVER& solver)
{
    long c = 0;
    // Costs are stored by arc id and flows by the place in the solver's layout, so each flow is
    // looked up through _internal_arc_of.
    for (int k = 0; k < solver._arc_num; ++k)
        c += static_cast<long>(solver._flow[solver._internal_arc_of[k]]) * static_cast<long>(solver._arc_cost[k]);
    return c;
}

template <class SOLVER>
std::unique_ptr<SOLVER> l_make_graph_solver(const FLOW_PROBLEM& problem, RTM_PERF& perf)
{
    // The two graph solvers have different constructors, and this lets
    // compute_retiming_using_min_cost_flow be written once.
    if constexpr (std::is_same<SOLVER, lemon::NetworkSimplex<lemon::SmartDigraph, long, long>>::value)
        return std::make_unique<SOLVER>(problem.get_network(), true, &perf);
    else
        return std::make_unique<SOLVER>(problem.get_network(), &perf);
}

}  // namespace

// Tests complementary slackness: an arc with negative reduced cost must be full, one with positive
// reduced cost empty, and one at 0 may carry anything within its capacity. Together with the flow
// balance this proves the flow to be optimal, and thus the potentials to be the best lags.
void check_optimality_conditions(const RTM_SMALL_NS_SOLVER& solver)
{
    // Arc k's flow, capacity and reduced cost.
    const auto arc = [&](int k) {
        const int i = solver._internal_arc_of[k];
        const long rc = static_cast<long>(solver._arc_cost[k]) + static_cast<long>(solver._pi[solver._arc_source[k]]) -
                        static_cast<long>(solver._pi[solver._arc_target[k]]);
        return std::make_tuple(static_cast<long>(solver._flow[i]), solver._arc_capacity[k], rc);
    };
    const auto check = [&](int first, int last) {
        for (int k = first; k < last; ++k) {
            const auto [flow, capacity, rc] = arc(k);
            if (rc < 0) RTM_ASSERT(flow == capacity);
            if (rc > 0) RTM_ASSERT(flow == 0);
            RTM_ASSERT(flow >= 0);
            RTM_ASSERT(flow <= capacity);
        }
    };
    // The arcs in parts on the workers; the first part that fails is walked
    // again here, so that the error is the serial walk's.
    constexpr int arcs_per_part = 65536;
    const size_t num_parts = static_cast<size_t>((solver._arc_num + arcs_per_part - 1) / arcs_per_part);
    if (num_parts < 2 || PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX) < 2) return check(0, solver._arc_num);
    // Bytes instead of bool bits, since neighbouring parts write their results at the same time.
    std::vector<char> holds(num_parts, 1);
    l_for_each_part(num_parts, [&](size_t p) {
        const int first = static_cast<int>(p) * arcs_per_part;
        const int last = std::min(solver._arc_num, first + arcs_per_part);
        for (int k = first; k < last; ++k) {
            const auto [flow, capacity, rc] = arc(k);
            if ((rc < 0 && flow != capacity) || (rc > 0 && flow != 0) || flow < 0 || flow > capacity) {
                holds[p] = 0;
                return;
            }
        }
    });
    for (size_t p = 0; p < num_parts; ++p) {
        const int first = static_cast<int>(p) * arcs_per_part;
        // The serial repeat asserts at the first bad arc, so the message does not depend on which
        // worker was quicker.
        if (holds[p] == 0) check(first, std::min(solver._arc_num, first + arcs_per_part));
    }
}

// Solves the graph form of the problem with a new solver and applies its potentials. Returns false
// only when the check found violated hard constraints, which the caller can answer with another
// attempt.
template <class SOLVER>
bool RTM_MIN_COST_FLOW_RETIMER::compute_retiming_using_min_cost_flow(const FLOW_PROBLEM& problem)
{
    constexpr bool is_ns = std::is_same<SOLVER, lemon::NetworkSimplex<lemon::SmartDigraph, long, long>>::value;
    uint64_t t = m_perf.get_value();
    // On the heap, and owned by this call: nothing of a graph solver is kept for the next
    // iteration.
    const std::unique_ptr<SOLVER> owned = l_make_graph_solver<SOLVER>(problem, m_perf);
    SOLVER& solver = *owned;
    m_pre_min_cost_flow_algorithm_time = m_perf.get_value() - t;
    t = m_perf.get_value();
    GEN_STOPWATCH watch(true, 0);
    // Hands costs, capacities and supplies to the solver, so it has to come after all arcs were
    // added and before the run.
    problem.initialize_min_cost_flow_algorithm(solver, m_super_ct);
    RTM_LEMON_STATS stats;
    int code = 0;
    if constexpr (is_ns) {
        RTM_DBG::msg("%s: Running network simplex in the flow retimer", m_name.c_str());
        solver._host_node = get_network_node_id_of_dual_node_id(m_host_node_id);
        int rule = CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_PIVOT_RULE.m_value;
        if (rule == 5) {
            // The graph-mode solver has no parallel list rule.
            RTM_DBG::msg("%s: Using the first eligible pivot rule on the 64-bit network simplex", m_name.c_str());
            rule = 0;
        }
        // A rule out of range and a failed init end as code 0, which handle_solver_result reports
        // as an infeasible problem.
        if (rule < 0 || rule > 5 || !solver.init())
            code = 0;
        else
            code =
                solver.start(static_cast<typename SOLVER::PivotRule>(rule), m_name, stats, !is_early_before_placement(),
                             CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_PIVOT_LIMIT.m_value, false);
    } else {
        RTM_DBG::msg("%s: Running cost-scaling in the flow retimer", m_name.c_str());
        code = solver.run(m_name, SOLVER::PARTIAL_AUGMENT, CFG::RTM_FLOW_RETIMER_SCALE_FACTOR.m_value);
        RTM_DBG::msg("%s: Total paths augmented: %lu", m_name.c_str(), static_cast<unsigned long>(solver._num_passes));
    }
    RTM_DBG::msg("%s: Solver took %.2f seconds", m_name.c_str(), watch.lap());
    if (is_ns) m_num_pivots += stats.num_pivots;
    // Placed before the result is handled, because that call may leave the function early.
    apply_fallback_rule(stats, false, is_ns);
    // An abort answers true: the step ends with the solution unchanged.
    if (!handle_solver_result(code, is_ns)) return true;
    if (m_verbosity > 0)
        RTM_DBG::msg("%s: Found min-cost flow with cost %ld", m_name.c_str(), solver.template totalCost<long>());
    m_run_min_cost_flow_algorithm_time = m_perf.get_value() - t;
    t = m_perf.get_value();
    // The potentials are read through the graph's node objects, so ids are translated back first.
    // The last argument asks for the range check that 64-bit potentials need.
    const bool ok = read_back_and_check(
        [&](int id) { return static_cast<long>(solver.potential(FLOW_PROBLEM::GRAPH::nodeFromId(id))); }, false, true);
    // Only after an accepted solution; a failed one is thrown away and solved anew.
    if (ok) problem.check_optimality_conditions(solver);
    m_post_min_cost_flow_algorithm_time = m_perf.get_value() - t;
    return ok;
}

// The same task on a solver that holds its own arcs. continuing starts from the basis of the last
// solve and is possible for the small network simplex only; the other solver type reports an
// error.
template <class SOLVER>
bool RTM_MIN_COST_FLOW_RETIMER::compute_retiming_using_min_cost_flow(SOLVER& solver, bool continuing)
{
    constexpr bool is_ns = std::is_same<SOLVER, RTM_SMALL_NS_SOLVER>::value;
    uint64_t t = m_perf.get_value();
    m_pre_min_cost_flow_algorithm_time = m_perf.get_value() - t;
    t = m_perf.get_value();
    GEN_STOPWATCH watch(true, 0);
    RTM_DBG::msg("%s: Computing retiming using min cost flow with a generic algorithm", m_name.c_str());
    RTM_LEMON_STATS stats;
    int code = 0;
    if constexpr (is_ns) {
        // Set before each run, because the id depends on whether this object uses the node map.
        solver._host_node = get_network_node_id_of_dual_node_id(m_host_node_id);
        int rule = CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_PIVOT_RULE.m_value;
        // Large networks switch to the parallel list rule whatever the setting says, apart from
        // early retiming and from solves meant for cost scaling.
        if (!is_early_before_placement() && !m_flow_state.use_cost_scaling() &&
            solver._arc_num > CFG::RTM_FLOW_RETIMER_PARALLEL_NETWORK_SIMPLEX_ARC_THRESHOLD.m_value)
            rule = 5;
        const bool use_limit = !is_early_before_placement();
        const int limit = CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_PIVOT_LIMIT.m_value;
        if (continuing) {
            RTM_DBG::msg("%s: Running continuing algorithm", m_name.c_str());
            RTM_DBG::msg("%s: Running a continuing network simplex in the flow retimer", m_name.c_str());
            // A continued run skips reset and init, which would throw away the flow and the tree
            // it wants to start from.
            code = solver.runContinuation(m_name, stats, m_perf, rule == 5, use_limit, limit);
        } else {
            RTM_DBG::msg("%s: Running regular algorithm", m_name.c_str());
            RTM_DBG::msg("%s: Running small network simplex in the flow retimer", m_name.c_str());
            // Every regular solve lays the arcs out first: a new solver's
            // arrays are unsized until then.
            solver.reset(rule == 5);
            if (rule < 0 || rule > 5 || !solver.init())
                code = 0;
            else
                code =
                    solver.start(static_cast<typename SOLVER::PivotRule>(rule), m_name, stats, use_limit, limit, false);
        }
        // Every solve lays the arcs out afresh: the layout need not live
        // until the next one.
        solver.release_layout();
    } else {
        if (continuing) {
            RTM_DBG::msg("%s: Running continuing algorithm", m_name.c_str());
            MSG_INTERNAL_ERROR::report("Unknown minimum-cost flow algorithm in RTM_MIN_COST_FLOW_RETIMER", "RTM",
                                       __FILE__, __LINE__);
        }
        RTM_DBG::msg("%s: Running regular algorithm", m_name.c_str());
        RTM_DBG::msg("%s: Running incremental cost-scaling in the flow retimer", m_name.c_str());
        const int r = solver.run(m_name, SOLVER::PARTIAL_AUGMENT, CFG::RTM_FLOW_RETIMER_SCALE_FACTOR.m_value,
                                 m_early_without_timing_analysis);
        RTM_DBG::msg("%s: Total paths augmented: %lu", m_name.c_str(), static_cast<unsigned long>(solver._num_passes));
        // Translates this solver's answers into the numbering of the network simplex, with
        // anything unknown treated as infeasible.
        code = r == SOLVER::OPTIMAL ? 1 : r == SOLVER::UNBOUNDED ? 2 : 0;
    }
    RTM_DBG::msg("%s: Solver took %.2f seconds", m_name.c_str(), watch.lap());
    if (is_ns) m_num_pivots += stats.num_pivots;
    if (!is_early_before_placement()) apply_fallback_rule(stats, true, false);
    if (!handle_solver_result(code, is_ns)) return true;
    if (m_verbosity > 0) {
        long cost = 0;
        if constexpr (is_ns)
            cost = l_total_cost(solver);
        else
            cost = solver.template totalCost<long>();
        RTM_DBG::msg("%s: Found min-cost flow with cost %ld", m_name.c_str(), cost);
    }
    m_run_min_cost_flow_algorithm_time = m_perf.get_value() - t;
    t = m_perf.get_value();
    bool ok = true;
    const auto potential = [&](int id) -> long {
        if constexpr (is_ns)
            return static_cast<long>(solver._pi[id]);
        else
            return static_cast<long>(solver.potential(id));
    };
    // In early retiming the outcome of the check does not count and ok stays true, so a violated
    // hard constraint does not lead to another attempt there.
    if (is_early_before_placement()) {
        read_back_and_check(potential, true, !is_ns);
    } else {
        ok = read_back_and_check(potential, true, !is_ns);
    }
    if constexpr (is_ns) {
        // The small solver's arrays are checked directly. Cost scaling has no such check in this
        // branch.
        if (ok) check_optimality_conditions(solver);
    }
    m_post_min_cost_flow_algorithm_time = m_perf.get_value() - t;
    return ok;
}

template bool
RTM_MIN_COST_FLOW_RETIMER::compute_retiming_using_min_cost_flow<lemon::NetworkSimplex<lemon::SmartDigraph, long, long>>(
    const FLOW_PROBLEM&);
template bool
RTM_MIN_COST_FLOW_RETIMER::compute_retiming_using_min_cost_flow<lemon::CostScaling<lemon::SmartDigraph, long, long>>(
    const FLOW_PROBLEM&);
template bool RTM_MIN_COST_FLOW_RETIMER::compute_retiming_using_min_cost_flow<RTM_SMALL_NS_SOLVER>(RTM_SMALL_NS_SOLVER&,
                                                                                                   bool);
template bool
RTM_MIN_COST_FLOW_RETIMER::compute_retiming_using_min_cost_flow<lemon::IncrementalCostScaling<long, long>>(
    lemon::IncrementalCostScaling<long, long>&, bool);

// --- Early-retimer LUT chains -----------------------------------------------------------------

namespace {

// The atom behind a dual-graph edge's slot, null when none.
const CDB_ATOM_NODE* l_slot_atom(const RTM_DRIX_SLOT& slot, const RTM_DRIX_SLOT_MGR& slots)
{
    return slot.get_atom_node(slots);
}

// One frame of the depth walk: the node, its next incoming edge and the
// edge whose source is being computed.
struct L_DEPTH_FRAME
{
    unsigned int m_node;
    unsigned int m_pos;
    int m_max;
    // Set when the frame has pushed the source of its present edge and must look at that edge
    // again; it keeps the edge from being logged twice.
    bool m_waiting;
};

}  // namespace

// The longest register-free delay ending at a node, with the nodes where such chains begin. A
// depth-first walk over incoming edges with its own stack, because chains can be longer than the
// call stack allows. depth is the memo, with -1 for unknown, and is shared between calls.
int compute_lut_depth(unsigned int node, std::vector<int>& depth,
                      std::vector<boost::container::flat_set<uint32_t>>& terminals, const RTM_DUAL_GRAPH* dual_graph,
                      const RTM_DRIX_SLOT_MGR& slots, const RTM_RETIMING_SOLUTION& solution, KTL_BOOL_VECTOR& visiting,
                      int trace_node, const std::string& name)
{
    RTM_ASSERT(dual_graph != nullptr);
    RTM_ASSERT(node < depth.size() && node < terminals.size() && node < visiting.size());
    const int lut_delay = CFG::RTM_EARLY_RETIMER_LUT_DELAY.m_value;
    const int dsp_delay = CFG::RTM_EARLY_RETIMER_DSP_DELAY.m_value;
    const int sclr_delay = CFG::RTM_EARLY_RETIMER_SCLR_DELAY.m_value;
    const int ena_delay = CFG::RTM_EARLY_RETIMER_ENA_DELAY.m_value;
    const bool verbose = CFG::RTM_EARLY_RETIMER_VERBOSE.m_value;
    const char* n = name.c_str();
    const bool traced = trace_node >= 0 && static_cast<unsigned int>(trace_node) == node;
    if (traced) RTM_DBG::msg("Calculating the depth of node %d", static_cast<int>(node));
    if (depth[node] != -1) return depth[node];
    // Marked but without a depth means that the node is still being computed further down, so the
    // path has closed a loop. The value -lut_delay makes the LUT that adds its delay come out at
    // 0, so the loop does not lengthen a chain.
    if (visiting[node]) {
        if (verbose) RTM_DBG::msg("%s: Found a loop with node %d. Use depth %d", n, static_cast<int>(node), -lut_delay);
        return -lut_delay;
    }

    // The value the recursion would return for src, or false when src must
    // be computed first.
    const auto known = [&](unsigned int src, int& d) {
        if (depth[src] != -1) {
            d = depth[src];
            return true;
        }
        if (visiting[src]) {
            if (verbose)
                RTM_DBG::msg("%s: Found a loop with node %d. Use depth %d", n, static_cast<int>(src), -lut_delay);
            d = -lut_delay;
            return true;
        }
        return false;
    };
    std::vector<L_DEPTH_FRAME> stack;
    // Opens a node: marks it, empties its terminals and starts at its first incoming edge with
    // depth 0.
    const auto enter = [&](unsigned int v) {
        visiting.set(v);
        terminals[v].clear();
        if (verbose) {
            RTM_DBG::msg("%s: -------------------", n);
            RTM_DBG::msg("%s: Node %d. Calculating depth", n, static_cast<int>(v));
        }
        stack.push_back(L_DEPTH_FRAME{v, dual_graph->get_node(v).in_begin(), 0, false});
    };
    enter(node);
    while (!stack.empty()) {
        // A reference into the stack vector. Pushing a frame can move the vector, so after enter
        // the loop breaks at once and does not touch f again.
        L_DEPTH_FRAME& f = stack.back();
        const RDG_NODE& rdg_node = dual_graph->get_node(f.m_node);
        bool descended = false;
        while (f.m_pos < rdg_node.in_end()) {
            const RDG_EDGE& e = dual_graph->get_edge(dual_graph->get_combined_edge_from_offset(f.m_pos));
            const unsigned int src = e.get_src_node_id();
            // An edge from the node to itself cannot start a chain.
            if (src == f.m_node) {
                ++f.m_pos;
                continue;
            }
            const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(e.get_drix_slot_id());
            const RTM_NODE_TYPE type = slot.get_type();
            const CDB_ATOM_NODE* atom = l_slot_atom(slot, slots);
            // Counts the registers under the given solution. With at least one on the edge the
            // path is cut and the depth before it no longer matters.
            const bool registered = e.get_reg_count() + solution.get_r(src) - solution.get_r(f.m_node) >= 1;
            const bool lut = atom != nullptr && atom->is_lutcell_comb();
            const bool ff = !lut && atom != nullptr && atom->is_ff();
            const bool mac = !lut && !ff && atom != nullptr && atom->is_mac() && dsp_delay >= 0;
            // For a MAC the source is computed even across a register, although its depth then
            // counts as 0; for LUTs and flip-flops a register ends the search.
            const bool need_src = (lut && !registered) || (ff && !registered) || mac;
            // Logged once per edge, before the source is computed.
            if (verbose && !f.m_waiting)
                RTM_DBG::msg("%s: * node %d, visiting incoming node %d, registered %s, slot %s", n,
                             static_cast<int>(f.m_node), static_cast<int>(src), registered ? "Y" : "N",
                             RTM_DRIX_SLOT::get_node_type_string(type));
            int src_depth = 0;
            if (need_src && !known(src, src_depth)) {
                // Computed first; this edge is taken again afterwards.
                f.m_waiting = true;
                // f must not be used after this push.
                enter(src);
                descended = true;
                break;
            }
            f.m_waiting = false;
            int d = 0;
            if (lut) {
                d = registered ? 0 : src_depth;
                // Only an input slot adds the cell's delay. Slots behind the cell pass the depth
                // on unchanged, so a cell is counted once along the path.
                if (type == RTM_NODE_TYPE_ITERM)
                    d += lut_delay;
                else if (type != RTM_NODE_TYPE_LATCH && type != RTM_NODE_TYPE_FREE_FF &&
                         type != RTM_NODE_TYPE_O_TERMINAL)
                    MSG_INTERNAL_ERROR::report_varg(
                        "RTM", __FILE__, __LINE__,
                        "Unexpected incoming slot type %s. Was expecting FREE_FF or O_TERMINAL or LATCH",
                        RTM_DRIX_SLOT::get_node_type_string(type));
            } else if (ff && !registered) {
                d = src_depth;
                if (type == RTM_NODE_TYPE_FF) {
                    const int c = sclr_delay > 0 && rtm_ff_has_synch_clear(atom) ? sclr_delay : 0;
                    const int en = ena_delay > 0 && rtm_ff_has_enable(atom) ? ena_delay : 0;
                    // Clear and enable work side by side at the same flip-flop, so the slower one
                    // counts and not their sum.
                    d += std::max(c, en);
                }
            } else if (mac) {
                d = registered ? 0 : src_depth;
                if (type == RTM_NODE_TYPE_ITERM) d += dsp_delay;
            }
            if (verbose)
                RTM_DBG::msg("%s: Incoming src %d -> node %d (registered %s, slot %s)", n, static_cast<int>(src),
                             static_cast<int>(f.m_node), registered ? "Y" : "N",
                             RTM_DRIX_SLOT::get_node_type_string(type));
            boost::container::flat_set<uint32_t>& terms = terminals[f.m_node];
            if (d > f.m_max) {
                if (verbose) RTM_DBG::msg("%s: -> Incoming depth %d > max_incoming_depth %d", n, d, f.m_max);
                // Longer than one LUT and without a register, the chain began further back and the
                // source's terminals are taken over. Otherwise it begins here. With a LUT delay of
                // 1, a node at depth 1 has itself as terminal, and the next node, at depth 2,
                // inherits it.
                if (!registered && d > lut_delay) {
                    terms = terminals[src];
                    if (verbose)
                        RTM_DBG::msg(
                            "%s: -> -> not registered and depth > LUT delay. Set %ld terminals of incoming_src", n,
                            static_cast<long>(terms.size()));
                } else {
                    terms.clear();
                    terms.insert(f.m_node);
                    if (verbose)
                        RTM_DBG::msg("%s: -> -> registered or depth <= LUT delay. Terminals = {%d}", n,
                                     static_cast<int>(f.m_node));
                }
                f.m_max = d;
            } else if (d == f.m_max) {
                if (verbose) RTM_DBG::msg("%s: -> Incoming depth %d == max_incoming_depth %d", n, d, f.m_max);
                if (!registered && lut_delay < f.m_max) {
                    terms.insert(terminals[src].begin(), terminals[src].end());
                    if (verbose)
                        RTM_DBG::msg("%s: -> -> not registered and depth > LUT delay. Add %ld terminals of "
                                     "incoming_src to get to %ld terminals",
                                     n, static_cast<long>(terminals[src].size()), static_cast<long>(terms.size()));
                } else {
                    terms.insert(f.m_node);
                    if (verbose)
                        RTM_DBG::msg("%s -> -> registered or depth <= LUT delay. Add current node %d to terminals "
                                     "(size %ld)",
                                     n, static_cast<int>(f.m_node), static_cast<long>(terms.size()));
                }
            }
            ++f.m_pos;
        }
        if (descended) continue;
        // The node is done; the visiting bit stays, the memo answers.
        depth[f.m_node] = f.m_max;
        if (verbose) {
            RTM_DBG::msg("%s: Node %d depth %d terminals (%ld):", n, static_cast<int>(f.m_node), f.m_max,
                         static_cast<long>(terminals[f.m_node].size()));
            for (const uint32_t t : terminals[f.m_node]) RTM_DBG::msg("%s: -> %d", n, static_cast<int>(t));
            RTM_DBG::msg("%s: ****", n);
        }
        stack.pop_back();
    }
    if (traced) {
        RTM_DBG::msg("The depth found is %d", depth[node]);
        RTM_DBG::msg("The following are the final depth and final terminals for node %d", static_cast<int>(node));
        std::string text;
        for (const uint32_t t : terminals[node]) text += std::to_string(t) + " ";
        RTM_DBG::msg("The terminals associated: %s", text.c_str());
    }
    return depth[node];
}

long RTM_MIN_COST_FLOW_RETIMER::get_arc_capacity_for_lut_chain(int depth)
{
    const int lut_delay = CFG::RTM_EARLY_RETIMER_LUT_DELAY.m_value;
    // Rounds up to whole LUT levels: depth 5 with a LUT delay of 2 is 3 levels. The price grows
    // with the cube, 27 times the factor here, so one long chain outweighs several short ones.
    const long units = lut_delay <= 1 ? depth : (static_cast<long>(depth) + lut_delay - 1) / lut_delay;
    const double cubed = static_cast<double>(units) * static_cast<double>(units) * static_cast<double>(units);
    return static_cast<long>(cubed) * static_cast<long>(CFG::RTM_EARLY_RETIMER_LUT_CHAIN_COST_FACTOR.m_value);
}

namespace {

// Which holders carry LUT-chain arcs.
template <class HOLDER>
void l_check_lut_chain_holder()
{
    // A run-time test, because this function is instantiated for each holder but is called only
    // when chains are minimised.
    if (std::is_same<HOLDER, FLOW_PROBLEM>::value)
        MSG_INTERNAL_ERROR::report("Tried reusing lut chains in a solver incompatible with early retiming.", "RTM",
                                   __FILE__, __LINE__);
}

}  // namespace

// Adds the chain arcs for the start of the early loop. From the second iteration on they come from
// the chains stored earlier; if none applies, the chains are searched for anew on the present
// solution.
template <class HOLDER>
void RTM_MIN_COST_FLOW_RETIMER::create_arcs_for_lut_chains(HOLDER& holder)
{
    l_check_lut_chain_holder<HOLDER>();
    int added = 0;
    if (m_iteration >= 2) {
        if (m_constraint_mutex == nullptr)
            MSG_INTERNAL_ERROR::report("m_constraint_mutex != nullptr", "RTM", __FILE__, __LINE__);
        // Only chains of earlier iterations, read under the mutex: the
        // network does not depend on what other retimers insert meanwhile.
        std::vector<std::pair<uint32_t, LUT_CHAIN_INFO>> stored;
        {
            // Held only for the copy. The arcs are built from the copy afterwards, so other
            // retimers do not wait for the network build.
            tbb::mutex::scoped_lock lock(*m_constraint_mutex);
            const std::vector<LUT_CHAIN_SET>& store = m_flow_state.rdg_node_paths();
            for_each_node([&](unsigned int n) {
                if (n >= store.size()) return;
                for (const LUT_CHAIN_INFO& c : store[n])
                    if (c.m_iteration < m_iteration) stored.emplace_back(n, c);
            });
        }
        for (const auto& entry : stored) {
            const uint32_t n = entry.first;
            const LUT_CHAIN_INFO& c = entry.second;
            // Both ends have to belong to this transfer, since a node outside it may have no id in
            // the network.
            if (!is_lut_chain_node_relevant(n) || !is_lut_chain_node_relevant(c.m_terminal)) continue;
            const long excess = static_cast<long>(c.m_excess) + m_cumulative_retiming_solution.get_r(c.m_terminal) -
                                m_cumulative_retiming_solution.get_r(n);
            // The chain no longer exceeds its target.
            if (excess <= 0) continue;
            // Remembered for early_retimer_loop, which then does not go on adding phases of its
            // own.
            m_previous_lut_constraints_added = true;
            l_add_arc(holder, get_network_node_id_of_dual_node_id(c.m_terminal), get_network_node_id_of_dual_node_id(n),
                      -1, get_arc_capacity_for_lut_chain(static_cast<int>(excess)));
            ++added;
        }
        RTM_DBG::msg("%s: Added %d constraints from the previous iteration", m_name.c_str(), added);
    }
    if (added == 0) {
        // Stays empty: with add_arcs set the arcs go straight into the network and no chain is
        // handed back.
        std::vector<NEW_LUT_CHAIN> none;
        create_arcs_that_minimize_lut_chains(holder, none, true, 0);
    }
}

bool RTM_MIN_COST_FLOW_RETIMER::is_lut_chain_node_relevant(unsigned int node) const
{
    if (m_super_ct < 0) return true;
    // A component's id is reduced to the id of its transfer, so 3007 asks for transfer 7. Ids
    // below 0 cover the whole graph, where each node is relevant.
    const int sct = m_is_cc ? m_super_ct % 1000 : m_super_ct;
    return m_constraint_graph.is_relevant_ct(node, static_cast<unsigned int>(sct));
}

// Finds the nodes where chains end, measures their depth and asks for a register between each
// chain's start and end. With add_arcs the arcs are added at once, for a network still being
// built; without it the chains not known before are returned and the loop adds them.
template <class HOLDER>
void RTM_MIN_COST_FLOW_RETIMER::create_arcs_that_minimize_lut_chains(HOLDER& holder,
                                                                     std::vector<NEW_LUT_CHAIN>& new_constraints,
                                                                     bool add_arcs, int phase)
{
    l_check_lut_chain_holder<HOLDER>();
    const RTM_DUAL_GRAPH* dual = m_constraint_graph.dual_graph();
    RTM_ASSERT(dual != nullptr && m_flow_state.drix_slot_mgr() != nullptr);
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state.drix_slot_mgr();
    const unsigned int num_nodes = dual->get_num_nodes();
    const int lut_delay = CFG::RTM_EARLY_RETIMER_LUT_DELAY.m_value;
    const int dsp_delay = CFG::RTM_EARLY_RETIMER_DSP_DELAY.m_value;
    const int sclr_delay = CFG::RTM_EARLY_RETIMER_SCLR_DELAY.m_value;
    const int ena_delay = CFG::RTM_EARLY_RETIMER_ENA_DELAY.m_value;
    const bool free_ffs = CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_EARLY_RETIMER.m_value;
    const char* name = m_name.c_str();
    // 1.
    std::vector<boost::container::flat_set<uint32_t>> terminals(num_nodes);
    // 3.
    RTM_RETIMING_SOLUTION seen = m_cumulative_retiming_solution;
    // In a later phase the solve has already moved registers, so its lags are included to see
    // which chains remain.
    if (!add_arcs) seen.add(m_current_retiming_solution);
    // 2.
    std::vector<unsigned int> ends;
    for_each_node([&](unsigned int n) {
        const RDG_NODE& node = dual->get_node(n);
        bool qualifies = false;
        // One incoming edge through a cell that has a delay is enough for the node to be able to
        // end a chain.
        for (unsigned int p = node.in_begin(); p < node.in_end() && !qualifies; ++p) {
            const RDG_EDGE& e = dual->get_edge(dual->get_combined_edge_from_offset(p));
            const CDB_ATOM_NODE* atom = slots.get_slot_from_slot_id(e.get_drix_slot_id()).get_atom_node(slots);
            if (atom == nullptr) continue;
            qualifies = atom->is_lutcell_comb() || (atom->is_mac() && dsp_delay >= 0) ||
                        (atom->is_ff() && ((sclr_delay > 0 && rtm_ff_has_synch_clear(atom)) ||
                                           (ena_delay > 0 && rtm_ff_has_enable(atom))));
        }
        if (!qualifies) return;
        for (unsigned int p = node.out_begin(); p < node.out_end(); ++p) {
            const RDG_EDGE& e = dual->get_edge(dual->get_combined_edge_from_offset(p));
            if (e.get_reg_count() + m_current_retiming_solution.get_r(n) -
                    m_current_retiming_solution.get_r(e.get_dst_node_id()) !=
                0)
                continue;
            const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(e.get_drix_slot_id());
            const CDB_ATOM_NODE* atom = slot.get_atom_node(slots);
            if (atom == nullptr) continue;
            const RTM_NODE_TYPE type = slot.get_type();
            // The slot lies on a cell that makes the chain longer. A register-free edge of this
            // kind means that the chain goes on to another node, which will report it instead.
            const bool continues =
                (atom->is_lutcell_comb() && !(free_ffs && type == RTM_NODE_TYPE_FREE_FF)) ||
                (atom->is_mac() && type == RTM_NODE_TYPE_ITERM && dsp_delay >= 0) ||
                (atom->is_ff() && type == RTM_NODE_TYPE_FF &&
                 ((sclr_delay >= 0 && rtm_ff_has_synch_clear(atom)) || (ena_delay >= 0 && rtm_ff_has_enable(atom))));
            if (continues) return;
        }
        ends.push_back(n);
    });
    // 4.
    m_lut_depth.assign(num_nodes, -1);
    KTL_BOOL_VECTOR visiting;
    visiting.resize(num_nodes, false);
    const int trace = CFG::RTM_EARLY_RETIMER_RDG_NODE_TO_DEBUG.m_value;
    // The memo and the marks are shared over all ends, so a node that feeds several chains is
    // computed once.
    for (const unsigned int end : ends)
        compute_lut_depth(end, m_lut_depth, terminals, dual, slots, seen, visiting, trace, m_name);
    // 5.
    int min_depth = INT_MAX;
    int max_depth = 0;
    long sum = 0;
    long count = 0;
    for_each_node([&](unsigned int n) {
        const int d = m_lut_depth[n];
        if (d <= 0) return;
        min_depth = std::min(min_depth, d);
        max_depth = std::max(max_depth, d);
        sum += d;
        ++count;
    });
    if (count == 0) min_depth = 0;
    // Depths are delays, and dividing by the LUT delay shows them as LUT levels. A delay of 0
    // leaves them as they are.
    const double unit = lut_delay == 0 ? 1.0 : static_cast<double>(lut_delay);
    const double average = count == 0 ? 0.0 : static_cast<double>(sum) / (static_cast<double>(count) * unit);
    RTM_DBG::msg("%s: Phase %d. Min depth: %.2f", name, phase, min_depth / unit);
    RTM_DBG::msg("%s: Phase %d. Max depth: %.2f", name, phase, max_depth / unit);
    RTM_DBG::msg("%s: Phase %d. Average depth: %.2f", name, phase, average);
    m_max_lut_depth = max_depth;
    m_average_lut_depth = average;
    // 6.
    int target = 0;
    const int per_lut_ps = CFG::RTM_EARLY_RETIMER_PER_LUT_DEPTH_DELAY_PS.m_value;
    if (per_lut_ps > 0 && m_super_ct >= 0) {
        const int sct = m_is_cc ? m_super_ct % 1000 : m_super_ct;
        RTM_ASSERT(static_cast<size_t>(sct) < m_thresholds.size());
        const int rel = m_thresholds[static_cast<size_t>(sct)].m_relationship;
        // The number of levels the clock relationship allows, rounded down: 1000 at 300 per level
        // gives 3. Without a setting or a transfer the target stays 0, and each chain longer than
        // one LUT counts.
        target = rel / per_lut_ps;
        RTM_DBG::msg("%s: Target lut depth = %d / %d = %d", name, rel, per_lut_ps, target);
    }
    // 7.
    int num_arcs = 0;
    int num_new = 0;
    std::vector<LUT_CHAIN_SET>& store = m_flow_state.rdg_node_paths();
    for (const unsigned int end : ends) {
        if (!is_lut_chain_node_relevant(end)) continue;
        const int d = m_lut_depth[end];
        // A chain of a single LUT cannot be shortened by a register, so the depth must exceed both
        // limits.
        if (!(d > lut_delay && d > target)) continue;
        const int excess = d - target;
        for (const uint32_t t : terminals[end]) {
            if (!is_lut_chain_node_relevant(t)) continue;
            if (add_arcs) {
                // Cost -1 from the chain's start to its end is met as soon as the path holds one
                // register more. The price depends on the excess, so the longest chains are broken
                // first.
                l_add_arc(holder, get_network_node_id_of_dual_node_id(t), get_network_node_id_of_dual_node_id(end), -1,
                          get_arc_capacity_for_lut_chain(excess));
                ++num_arcs;
            }
            if (m_constraint_mutex == nullptr)
                MSG_INTERNAL_ERROR::report("m_constraint_mutex != nullptr", "RTM", __FILE__, __LINE__);
            LUT_CHAIN_INFO info;
            info.m_terminal = t;
            info.m_excess = excess;
            info.m_iteration = m_iteration;
            bool inserted = false;
            {
                // The store is shared between retimers, so growing it and inserting happen under
                // one lock; a resize can move the sets another thread is reading.
                tbb::mutex::scoped_lock lock(*m_constraint_mutex);
                if (store.size() < num_nodes) store.resize(num_nodes);
                inserted = store[end].insert(info).second;
            }
            // insert tells whether the chain was new. Passing on only new ones lets the loop end,
            // as a chain already asked for does not return as fresh.
            if (!add_arcs && inserted) {
                new_constraints.emplace_back(end, info);
                ++num_new;
            }
        }
    }
    // 8.
    if (add_arcs) RTM_DBG::msg("%s: Phase %d. Added %d LUT minimization constraints", name, phase, num_arcs);
    RTM_DBG::msg("%s: Phase %d. New LUT minimization constraints: %d", name, phase, num_new);
}

namespace {

// A chain arc added between phases.
template <class HOLDER>
void l_add_phase_arc(HOLDER& holder, int s, int t, long cost, long capacity)
{
    if constexpr (std::is_same<HOLDER, RTM_SMALL_NS_SOLVER>::value) {
        // A solver that continues from its last solution takes new arcs as pending ones, which
        // keeps its flow and tree. Without saved state the next solve starts over and plain arcs
        // will do.
        if (CFG::RTM_EARLY_RETIMER_SAVE_STATE.m_value) {
            holder.add_additional_arc(s, t, cost, capacity);
            return;
        }
    }
    l_add_arc(holder, s, t, cost, capacity);
}

}  // namespace

// Alternates between solving and looking for chains the new solution still contains, and adds arcs
// for them until nothing new appears or progress stops. Returns false only when a solve fails its
// check; an aborted solver ends the loop with true.
template <class HOLDER>
bool RTM_MIN_COST_FLOW_RETIMER::early_retimer_loop(HOLDER& holder)
{
    l_check_lut_chain_holder<HOLDER>();
    const char* name = m_name.c_str();
    // 1.
    if (m_max_lut_depth == 0) return true;
    // Each phase solves on top of the last one: the costs are re-based on
    // its potentials.
    const bool incremental = CFG::RTM_EARLY_RETIMER_INCREMENTAL_SOLVING.m_value;
    // 2.
    int prev_max = m_max_lut_depth;
    // Progress is measured against the phase before, first by the deepest chain and then by the
    // average.
    double prev_avg = m_average_lut_depth;
    int no_gain = 0;
    int phase = 0;
    const float threshold = CFG::RTM_EARLY_RETIMER_DEPTH_IMPROVEMENT_THRESHOLD.m_value;
    // 3.
    for (;;) {
        // Without re-based costs each phase solves for the whole lag again, so the last phase's
        // result has to go first or it would be added twice. On re-based costs a phase finds only
        // the difference, and the results add up.
        if (phase == 0 || !incremental) m_current_retiming_solution.set_zero();
        // A warm start needs a solver with a finished solution: from the second phase on the one
        // just solved, in the first phase only a reused kept solver.
        const bool warm = !m_cost_failing_unrelaxed_constraints && CFG::RTM_EARLY_RETIMER_SAVE_STATE.m_value &&
                          (phase > 0 || m_reuse_saved_solver);
        const bool ok = compute_retiming_using_min_cost_flow(holder, warm);
        if (!ok) return false;
        if (m_solver_aborted) return true;
        // Moves the found potentials into the costs, so the next solve starts from lags of 0 on
        // top of this solution.
        if (incremental) holder.rebase_costs_on_potentials();
        m_lut_depth.assign(m_current_retiming_solution.get_size(), -1);
        ++phase;
        std::vector<NEW_LUT_CHAIN> fresh;
        create_arcs_that_minimize_lut_chains(holder, fresh, false, phase);
        // 5.
        bool stop = false;
        // The first two phases are not judged, so the network has time to take up the new arcs.
        if (!fresh.empty() && phase > 2 && threshold > 0.0f) {
            if (m_max_lut_depth == 0 || m_average_lut_depth == 0.0) {
                RTM_DBG::msg("%s: Phase %d. Max depth or average depth is 0. Stop", name, phase);
                stop = true;
            } else if (m_max_lut_depth < prev_max) {
                no_gain = 0;
            } else {
                // Relative gain of the average depth: from 4.0 to 3.9 it is 0.025. A smaller
                // maximum counts as progress by itself and resets the counter above.
                const double gain = (prev_avg - m_average_lut_depth) / prev_avg;
                if (gain < threshold) {
                    ++no_gain;
                    stop = no_gain >= CFG::RTM_EARLY_RETIMER_NO_IMPROVEMENT_MAX_ITERATION_COUNT.m_value;
                    RTM_DBG::msg("%s: Phase %d. Max depth didn't get better and average depth improved by %.4f < "
                                 "%.4f. This is the %d time. %s.",
                                 name, phase, gain, static_cast<double>(threshold), no_gain,
                                 stop ? "Stop" : "Try again");
                } else {
                    no_gain = 0;
                }
            }
        }
        // 6.
        if (static_cast<int64_t>(fresh.size()) < CFG::RTM_EARLY_RETIMER_EARLY_EXIT_CONSTRAINT_THRESHOLD.m_value &&
            static_cast<int64_t>(holder._node_num) > CFG::RTM_EARLY_RETIMER_EARLY_EXIT_NODE_THRESHOLD.m_value &&
            static_cast<int64_t>(holder._arc_num) > CFG::RTM_EARLY_RETIMER_EARLY_EXIT_ARC_THRESHOLD.m_value) {
            RTM_DBG::msg("%s: Phase %d. Early exit after collecting too few constraints in a large network", name,
                         phase);
            break;
        }
        if (stop) break;
        // 7.
        if (fresh.empty()) break;
        // The values of this phase become the yardstick for the next one.
        prev_max = m_max_lut_depth;
        prev_avg = m_average_lut_depth;
        for (const NEW_LUT_CHAIN& c : fresh) {
            const unsigned int n = c.first;
            const unsigned int t = c.second.m_terminal;
            // On a re-based network the potentials start from the current
            // solution: one more register is -1 there too.
            const long cost = incremental ? -1L
                                          : static_cast<long>(m_current_retiming_solution.get_r(n)) -
                                                m_current_retiming_solution.get_r(t) - 1;
            l_add_phase_arc(holder, get_network_node_id_of_dual_node_id(t), get_network_node_id_of_dual_node_id(n),
                            cost, get_arc_capacity_for_lut_chain(c.second.m_excess));
        }
        // 8.
        if (m_previous_lut_constraints_added) break;
    }
    // 4.
    RTM_DBG::msg("%s: Phase %d. Finished", name, phase);
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state.drix_slot_mgr();
    if (CFG::RTM_EARLY_RETIMER_VERBOSE.m_value) {
        const std::vector<LUT_CHAIN_SET>& store = m_flow_state.rdg_node_paths();
        for_each_node([&](unsigned int n) {
            if (n >= store.size()) return;
            for (const LUT_CHAIN_INFO& c : store[n])
                RTM_DBG::msg("%s: There is a path of length %d from %d to %d", name, c.m_excess,
                             static_cast<int>(c.m_terminal), static_cast<int>(n));
        });
        for_each_dual_edge([&](const RDG_EDGE& e) {
            RTM_DBG::msg("%s: Slot: %s, depth: %d", name,
                         slots.get_slot_from_slot_id(e.get_drix_slot_id()).get_string(slots).c_str(),
                         m_lut_depth[e.get_dst_node_id()]);
        });
    }
    // 5.
    int iterms = 0;
    int oterms = 0;
    for_each_dual_edge([&](const RDG_EDGE& e) {
        // Counts slots that gained a register through this solution; those without change and
        // those that lost one are passed over.
        if (m_current_retiming_solution.get_r(e.get_src_node_id()) -
                m_current_retiming_solution.get_r(e.get_dst_node_id()) <=
            0)
            return;
        const RTM_NODE_TYPE type = slots.get_slot_from_slot_id(e.get_drix_slot_id()).get_type();
        if (type == RTM_NODE_TYPE_ITERM) ++iterms;
        if (type == RTM_NODE_TYPE_FREE_FF) ++oterms;
    });
    RTM_DBG::msg("Additionally used %d iterm slots and %d oterm slots", iterms, oterms);
    return true;
}

template void RTM_MIN_COST_FLOW_RETIMER::create_arcs_that_minimize_lut_chains<RTM_SMALL_NS_SOLVER>(
    RTM_SMALL_NS_SOLVER&, std::vector<NEW_LUT_CHAIN>&, bool, int);
template void
RTM_MIN_COST_FLOW_RETIMER::create_arcs_that_minimize_lut_chains<lemon::IncrementalCostScaling<long, long>>(
    lemon::IncrementalCostScaling<long, long>&, std::vector<NEW_LUT_CHAIN>&, bool, int);
template bool RTM_MIN_COST_FLOW_RETIMER::early_retimer_loop<RTM_SMALL_NS_SOLVER>(RTM_SMALL_NS_SOLVER&);
template bool RTM_MIN_COST_FLOW_RETIMER::early_retimer_loop<lemon::IncrementalCostScaling<long, long>>(
    lemon::IncrementalCostScaling<long, long>&);

// --- Solving step ----------------------------------------------------------------------------

bool RTM_MIN_COST_FLOW_RETIMER::try_discarding_current_solution(RTM_RETIMING_SOLUTION& saved)
{
    int max = 0;
    float avg = 0.0f;
    float non_zero_avg = 0.0f;
    int bf = 0;
    int cum = 0;
    // Adds up the moves of the starting solution and of the earlier iterations; both are needed
    // for the ratios below and have to be read before the solution is set to zero.
    get_stats(max, avg, non_zero_avg, bf, m_current_retiming_solution);
    get_stats(max, avg, non_zero_avg, cum, m_cumulative_retiming_solution);
    // The caller keeps this copy: it is restored at the end when the solution is kept, and by the
    // retry when solving without it fails.
    saved = m_current_retiming_solution;
    m_current_retiming_solution.set_zero();
    // Run with the lags at 0, so the counts show how many strict setup violations the discarded
    // solution had been curing.
    accumulate_costs_and_num_violations();
    const long v = static_cast<long>(m_sums.strict_setup_violations);
    const long total = static_cast<long>(m_sums.num_total);
    const long m = static_cast<long>(m_constraint_graph.dual_graph()->get_num_nodes());
    const float big = std::numeric_limits<float>::max();
    // An empty denominator gives the largest float, which no threshold exceeds, so the comparison
    // then does not call for discarding.
    const float violation_per_bf = bf > 0 ? static_cast<float>(v) / static_cast<float>(bf) : big;
    const float violation_per_constraint = total > 0 ? static_cast<float>(v) / static_cast<float>(total) : big;
    float bf_move_ratio = 0.0f;
    float move_node_ratio = 0.0f;
    // A starting solution without moves leaves both ratios at 0. For 40 moves against 100 earlier
    // ones and 400 nodes they are 0.4 and 0.1.
    if (bf != 0) {
        bf_move_ratio = cum > 0 ? static_cast<float>(bf) / static_cast<float>(cum) : big;
        move_node_ratio = m > 0 ? static_cast<float>(bf) / static_cast<float>(m) : big;
    }
    const char* n = m_name.c_str();
    if (m_verbosity > 0) {
        RTM_DBG::msg("%s: bf moves              %d", n, bf);
        RTM_DBG::msg("%s: cumulative moves      %d", n, cum);
        RTM_DBG::msg("%s: bf move ratio         %f", n, bf_move_ratio);
        RTM_DBG::msg("%s: num nodes             %ld", n, m);
        RTM_DBG::msg("%s: move/node ratio       %f", n, move_node_ratio);
        RTM_DBG::msg("%s: violations            %ld", n, v);
        RTM_DBG::msg("%s: violation/bf_moves    %f", n, violation_per_bf);
        RTM_DBG::msg("%s: total constraints     %ld", n, total);
        RTM_DBG::msg("%s: violation/constraints %f", n, violation_per_constraint);
    }
    const bool verbose = m_verbosity > 0;
    bool discard = false;
    const int v_threshold = CFG::RTM_FLOW_RETIMER_NUM_VIOLATIONS_THRESHOLD.m_value;
    const float r2 = CFG::RTM_FLOW_RETIMER_VIOLATIONS_VS_BF_MOVES_RATIO_THRESHOLD.m_value;
    const float r3 = CFG::RTM_FLOW_RETIMER_BF_VS_CUMULATIVE_RATIO_THRESHOLD.m_value;
    const float r4 = CFG::RTM_FLOW_RETIMER_BF_VS_NUM_NODES_RATIO_THRESHOLD.m_value;
    const float r5 = CFG::RTM_FLOW_RETIMER_VIOLATIONS_VS_TOTAL_CONSTRAINT_RATIO_THRESHOLD.m_value;
    // The first case that matches decides. Few violations, or few per move, speak for discarding;
    // then a small solution, measured against earlier moves or the node count, is kept; after that
    // a small share of violated constraints still discards, and the rest keep.
    if (v < v_threshold) {
        discard = true;
        RTM_DBG::msg_if(verbose, "Case 1: %ld < %d", v, v_threshold);
    } else if (violation_per_bf < r2) {
        discard = true;
        RTM_DBG::msg_if(verbose, "Case 2: %f < %f", violation_per_bf, r2);
    } else if (bf_move_ratio < r3) {
        RTM_DBG::msg_if(verbose, "Case 3: %f < %f", bf_move_ratio, r3);
    } else if (move_node_ratio < r4) {
        RTM_DBG::msg_if(verbose, "Case 4: %f < %f", move_node_ratio, r4);
    } else if (violation_per_constraint < r5) {
        discard = true;
        RTM_DBG::msg_if(verbose, "Case 5: %f < %f", violation_per_constraint, r5);
    } else {
        RTM_DBG::msg_if(verbose, "Case 6: default");
    }
    if (discard) {
        RTM_DBG::msg_if(verbose, "Discarding BF solution for flow retimer");
        return true;
    }
    RTM_DBG::msg_if(verbose, "Using BF solution for flow retimer");
    m_current_retiming_solution.set(saved);
    return false;
}

// One complete step: optionally drops the starting solution, builds or updates the network,
// solves, checks and prices. True also covers an aborted solver, after which the step's time lines
// and closing statistics are missing from the log; false comes from a failed early loop.
bool RTM_MIN_COST_FLOW_RETIMER::retime_at_achievable_slack()
{
    const uint64_t step_start = m_perf.get_value();
    uint64_t t = m_perf.get_value();
    const bool verbose = m_super_ct == -1 || m_verbosity > 1;
    const char* n = m_name.c_str();
    const auto log_histograms = [&](const char* when) {
        RTM_RETIMING_SOLUTION total = m_cumulative_retiming_solution;
        total.add(m_current_retiming_solution);
        RTM_DBG::msg("%s: current %s flow retimer: %s", n, when,
                     get_r_histogram(m_current_retiming_solution, m_super_ct, m_is_cc, m_constraint_graph).c_str());
        RTM_DBG::msg("%s: total %s flow retimer: %s", n, when,
                     get_r_histogram(total, m_super_ct, m_is_cc, m_constraint_graph).c_str());
    };
    if (verbose) log_histograms("before");
    // Cleared first, because check_unrelaxed_constraints reads this flag to choose between an
    // error and a mere count.
    m_bf_solution_discarded = false;
    RTM_RETIMING_SOLUTION saved;
    if (m_discard_bf_solution) m_bf_solution_discarded = try_discarding_current_solution(saved);
    m_pre_init_flow_problem_time = m_perf.get_value() - t;
    m_init_flow_problem_time = m_solve_min_cost_flow_problem_time = m_min_cost_flow_problem_failure_handling_time = 0;

    // Runs once, or twice when the starting solution was discarded: the second round puts it back
    // and clears the flag, after which a failed check is an error instead of a reason to repeat.
    for (;;) {
        t = m_perf.get_value();
        // Sums of an earlier solve would be taken for the present solution by the accounting.
        m_solved_sums.reset();
        if (verbose) compute_and_print_costs("before flow retiming");
        size_t num_nodes = 0;
        for_each_node([&](unsigned int) { ++num_nodes; });
        const int nodes = static_cast<int>(num_nodes);
        // Sizes for reserving memory only; five arcs per node is an estimate for a transfer, whose
        // edges are not counted here.
        const int arcs = m_super_ct == -1 ? static_cast<int>(m_constraint_graph.get_num_edges()) : 5 * nodes;
        // The choice of solver: costed failing constraints go to cost scaling, incremental or not,
        // weights too large for 8 bits to the 64-bit network simplex, and the rest to the small
        // one, which alone can be kept between iterations.
        const bool incremental_cs =
            m_cost_failing_unrelaxed_constraints && CFG::RTM_FLOW_RETIMER_INCREMENTAL_COST_SCALING.m_value;
        const bool lut_chain_mode = is_early_before_placement() && CFG::RTM_EARLY_RETIMER_MINIMIZE_LUT_CHAINS.m_value &&
                                    !CFG::RTM_EARLY_RETIMER_USE_TIMING_ANALYSIS.m_value;
        // The graph problem only for the solvers that read it.
        const auto make_problem = [&] {
            return std::make_unique<FLOW_PROBLEM>(nodes, arcs, m_arcs_as_supplies, m_verbosity, m_name);
        };
        const auto inited = [&] {
            m_init_flow_problem_time += m_perf.get_value() - t;
            t = m_perf.get_value();
        };
        bool ok = true;
        if (incremental_cs) {
            lemon::IncrementalCostScaling<long, long> solver(&m_perf);
            init_flow_problem(solver);
            inited();
            if (lut_chain_mode) {
                // The loop builds on the solver several times, so it applies and checks its
                // solutions itself, and the common path only has to handle its failure.
                if (!early_retimer_loop(solver)) return false;
            } else {
                ok = compute_retiming_using_min_cost_flow(solver, false);
            }
        } else if (m_cost_failing_unrelaxed_constraints) {
            const auto problem = make_problem();
            init_flow_problem(*problem);
            inited();
            ok = compute_retiming_using_min_cost_flow<lemon::CostScaling<lemon::SmartDigraph, long, long>>(*problem);
        } else if (!m_use_small_costs) {
            RTM_DBG::msg("Using large costs");
            const auto problem = make_problem();
            init_flow_problem(*problem);
            inited();
            ok = compute_retiming_using_min_cost_flow<lemon::NetworkSimplex<lemon::SmartDigraph, long, long>>(*problem);
        } else {
            RTM_DBG::msg("Using small costs");
            // The kept solver, updated edge by edge; false when it rejected
            // an edge (the caller then builds afresh).
            const auto update_kept = [&]() -> RTM_SMALL_NS_SOLVER* {
                // The snapshot and the marks come from a completed retiming, so a kept solver
                // without one cannot be updated.
                if (!m_flow_state.flow_retiming_completed_once())
                    MSG_INTERNAL_ERROR::report("m_flow_state.flow_retiming_completed_once()", "RTM", __FILE__,
                                               __LINE__);
                RTM_DBG::msg("%s: Reusing the solver from previous iteration", n);
                RTM_SMALL_NS_SOLVER* kept = m_flow_state.solver();
                if (kept == nullptr) MSG_INTERNAL_ERROR::report("m_solver", "RTM", __FILE__, __LINE__);
                const bool accepted = update_saved_solver(*kept);
                if (!lut_chain_mode) {
                    RTM_DBG::msg("%s: Successful increases/unsuccessful increases = %d/%d", n, m_num_capacity_increases,
                                 m_num_failed_capacity_increases);
                    RTM_DBG::msg("%s: Successful decreases/unsuccessful decreases = %d/%d", n, m_num_capacity_decreases,
                                 m_num_partial_capacity_decreases);
                }
                if (accepted) return kept;
                RTM_DBG::msg("%s: Incremental solving failed", n);
                // From here on the object behaves like one without a kept solver: arcs are
                // recorded afresh, lags are read back without the snapshot, and the empty map lets
                // the build number the nodes again.
                m_reuse_saved_solver = false;
                m_rdg_node_id_to_network_id_map.clear();
                return nullptr;
            };
            if (lut_chain_mode) {
                // The kept path only for a transfer's own id with a solver
                // held (-1 is also the kept id while nothing is kept), and
                // only while the kept solver is to be reused: a regular solve
                // on it would drop the arcs the update adds.
                RTM_SMALL_NS_SOLVER* kept = nullptr;
                bool update_failed = false;
                const bool kept_id = m_super_ct != -1 && m_super_ct == m_flow_state.solver_sct();
                if (kept_id && m_flow_state.has_solver()) {
                    if (!m_flow_state.flow_retiming_completed_once())
                        MSG_INTERNAL_ERROR::report("m_flow_state.flow_retiming_completed_once()", "RTM", __FILE__,
                                                   __LINE__);
                    // When the solver is held but must not be reused, kept stays null and a new
                    // one is built.
                    if (m_reuse_saved_solver) {
                        kept = update_kept();
                        update_failed = kept == nullptr;
                    }
                }
                if (kept != nullptr) {
                    inited();
                    if (!early_retimer_loop(*kept)) return false;
                } else {
                    m_ns_solver.reset(new RTM_SMALL_NS_SOLVER(&m_perf));
                    // The build records the kept transfer's edges anew.
                    if (kept_id) m_flow_state.clear_used_last_iteration();
                    init_flow_problem(*m_ns_solver);
                    inited();
                    if (!early_retimer_loop(*m_ns_solver)) return false;
                    // The records now describe this solver: it replaces the
                    // kept one that rejected an edge.
                    if (update_failed && !m_solver_aborted)
                        m_flow_state.set_kept_solver(std::move(m_ns_solver), m_super_ct);
                }
            } else {
                RTM_DBG::msg("%s: Using the incremental network simplex", n);
                bool update_failed = false;
                RTM_SMALL_NS_SOLVER* kept = nullptr;
                // The update may clear the reuse flag, so update_failed remembers that a kept
                // solver existed and has to be replaced.
                if (m_reuse_saved_solver) {
                    kept = update_kept();
                    update_failed = kept == nullptr;
                }
                if (kept != nullptr) {
                    inited();
                    ok = compute_retiming_using_min_cost_flow(*kept, true);
                } else {
                    // A kept solver this build replaces is dead already: were
                    // the build to abort, only cost scaling would run on.
                    const bool replaces_kept =
                        m_super_ct != -1 && (update_failed || m_super_ct == m_flow_state.solver_sct());
                    if (replaces_kept && !is_early_before_placement()) m_flow_state.drop_kept_solver();
                    m_ns_solver.reset(new RTM_SMALL_NS_SOLVER(&m_perf));
                    // Snapshot and marks describe the network about to be built. The snapshot has
                    // to be the cumulative solution of this moment, because the arc costs are
                    // taken relative to it and later updates convert through it.
                    if (m_flow_state.flow_retiming_completed_once() && m_super_ct == m_flow_state.solver_sct()) {
                        m_flow_state.flow_retimer_solution() = m_cumulative_retiming_solution;
                        m_flow_state.clear_used_last_iteration();
                    }
                    init_flow_problem(*m_ns_solver);
                    inited();
                    ok = compute_retiming_using_min_cost_flow(*m_ns_solver, false);
                    // The kept solver is handed over only for an id other
                    // than -1: -1 is also the kept id while nothing is kept.
                    if (!m_solver_aborted && m_super_ct != -1 &&
                        (update_failed || m_super_ct == m_flow_state.solver_sct()))
                        m_flow_state.set_kept_solver(std::move(m_ns_solver), m_super_ct);
                }
            }
        }
        RTM_MEM::raise_peak(mem_info_get_process_current_virtual_used());
        // The solution has not been changed by the aborted solve, and the fallback flag set along
        // the way makes the next attempt use cost scaling.
        if (m_solver_aborted) return true;
        if (m_super_ct != -1 || m_verbosity > 1)
            RTM_DBG::msg("%s, Flow Problem Size: CG: nodes %lu, edges %lu, FP: nodes %d, arcs %d", n,
                         static_cast<unsigned long>(num_nodes), static_cast<unsigned long>(m_num_constraint_arcs),
                         nodes, arcs);
        m_solve_min_cost_flow_problem_time += m_perf.get_value() - t;
        t = m_perf.get_value();
        if (!ok) {
            // Only a discarded starting solution explains a failed check; in any other case it
            // would already have been reported there.
            if (!m_bf_solution_discarded)
                MSG_INTERNAL_ERROR::report("m_cost_failing_unrelaxed_constraints", "RTM", __FILE__, __LINE__);
            RTM_DBG::msg("%s: Failed first pass using costed hard constraints; need to try again", n);
            m_bf_solution_discarded = false;
            // Undoes the failed solve and the discarding in one go, as the saved copy was taken
            // before both.
            m_current_retiming_solution.set(saved);
            m_solved_sums.reset();
            // init_network_nodes asserts an empty map at the start of the next round.
            m_rdg_node_id_to_network_id_map.clear();
            m_min_cost_flow_problem_failure_handling_time += m_perf.get_value() - t;
            continue;
        }
        m_min_cost_flow_problem_failure_handling_time += m_perf.get_value() - t;
        break;
    }

    t = m_perf.get_value();
    if (verbose) log_histograms("after");
    // The hold cap setting needs the totals even when nothing is printed. If the check took them
    // along, this costs no further walk over the edges.
    if (CFG::RTM_FLOW_USE_HOLD_CAP.m_value || verbose) {
        accumulate_costs_and_num_violations();
        if (verbose) print_costs_and_num_violations("after flow retiming");
    }
    m_post_solve_stats_time = m_perf.get_value() - t;
    // Covers the whole step including a repeated round, so it can exceed the sum of the times kept
    // for the last solve alone.
    m_retime_at_achievable_slack_time = m_perf.get_value() - step_start;
    if (m_verbosity > 0) {
        const auto line = [&](const char* format, uint64_t v) {
            RTM_DBG::msg(format, n, static_cast<unsigned long>(v));
        };
        line("%s: m_pre_min_cost_flow_algorithm_time:              %12lu", m_pre_min_cost_flow_algorithm_time);
        line("%s: m_run_min_cost_flow_algorithm_time:              %12lu", m_run_min_cost_flow_algorithm_time);
        line("%s: m_post_min_cost_flow_algorithm_time:             %12lu", m_post_min_cost_flow_algorithm_time);
        line("%s: m_pre_init_flow_problem_time:                    %12lu", m_pre_init_flow_problem_time);
        line("%s: m_init_flow_problem_time:                        %12lu", m_init_flow_problem_time);
        line("%s: m_solve_min_cost_flow_problem_time:              %12lu", m_solve_min_cost_flow_problem_time);
        line("%s: m_min_cost_flow_problem_failure_handling_time:   %12lu",
             m_min_cost_flow_problem_failure_handling_time);
        line("%s: m_post_solve_stats_time:                         %12lu", m_post_solve_stats_time);
        line("%s: m_retime_at_achievable_slack_time:               %12lu", m_retime_at_achievable_slack_time);
    }
    return true;
}
