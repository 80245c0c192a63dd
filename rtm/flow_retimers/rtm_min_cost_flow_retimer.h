// The min-cost-flow retimer: refines one iteration's retiming (normally the
// Bellman-Ford binary search's) over all super clock transfers, one super
// clock transfer or one retiming region.
//
// The lags of the dual-graph nodes are the node potentials of a
// min-cost-flow network whose arcs are the constraint edges: an arc's cost
// is the constraint weight retimed by the current solution, its capacity
// the price per unit of violation (9223372036854775807 for a hard
// constraint). One solve keeps every hard constraint and minimises register
// moves, register area, hold, relaxed-setup and architectural costs; the
// potentials are read back as a change on top of the current solution.
//
// One object lives for one solving step on one thread. It writes only its
// own copy of the iteration's solution and the flow-state entries of its own
// constraint edges; the flow state's fallback flag and the memory peak are
// shared atomics.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow_retimers/rtm_flow_problem.h"
#include "rtm/flow_retimers/rtm_lut_chain_info.h"
#include "rtm/lemon/network_simplex.h"
#include "rtm/netlist/rtm_slack.h"

#include <oneapi/tbb/mutex.h>

class RBF_EDGE;
class RDG_EDGE;
class RTM_CONSTRAINT_GRAPH;
class RTM_DOMAIN_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_PERF;

using RTM_RETIME_VAL = int32_t;

// The solver families of RTM_FLOW_RETIMER_SOLVER.
enum class MCF_SOLVER : int
{
    COST_SCALING = 0,
    NETWORK_SIMPLEX = 1,
    NUM_SOLVERS = 2,
};

class RTM_MIN_COST_FLOW_RETIMER
{
public:
    // Lag histogram of absolute hold slacks: `num_bins` bins of `bin_size`,
    // the last one also counting everything above.
    class HISTOGRAM
    {
    public:
        HISTOGRAM(int bin_size, int num_bins);
        // A negative value is "bin >= 0".
        void add(int value);
        void clear();
        // "bin_start:count=" then " start:count" per bin up to the highest
        // non-empty one (at least bin 0); the last bin prints "ovf".
        std::string get_string() const;
        const std::vector<int>& counts() const { return m_count; }
        // Adds another histogram's counts (same bins).
        void merge(const HISTOGRAM& o);

    private:
        std::vector<int> m_count;
        int m_bin_size;
        int m_last_bin;
    };

    // `id` is a super clock transfer, a retiming region (component * 1000 +
    // super clock transfer, with `is_cc`) or -1 for all. Reads the cost
    // settings from the options (RTM_BASE_NUM_REG_PER_NODE below 1 is
    // "m_drix_architectural_relaxation >= 0", a unit wire delay below 1
    // "m_unit_wire_delay > 0", a dual graph without host node
    // "m_host_node_id != RDG_INVALID_NODE_ID"), dumps them at verbosity 2 and
    // more, and decides whether this step records or reuses the flow
    // state's kept solver.
    RTM_MIN_COST_FLOW_RETIMER(RTM_RETIMING_SOLUTION& current_solution, const RTM_RETIMING_SOLUTION& cumulative_solution,
                              const RTM_SLACK_VEC& thresholds, const KTL_BOOL_VECTOR& relaxed_setup_costing,
                              RTM_CONSTRAINT_GRAPH& constraint_graph, const RTM_DOMAIN_MGR& domain_mgr,
                              bool minimize_register_area, bool minimize_hold_cost, bool minimize_setup_cost, int id,
                              RTM_PERF& perf, RTM_FLOW_STATE& flow_state, bool cost_failing_unrelaxed_constraints,
                              bool use_small_costs, bool is_cc, int iteration, bool early_without_timing_analysis,
                              tbb::mutex* constraint_mutex);
    virtual ~RTM_MIN_COST_FLOW_RETIMER();
    RTM_MIN_COST_FLOW_RETIMER(const RTM_MIN_COST_FLOW_RETIMER&) = delete;
    RTM_MIN_COST_FLOW_RETIMER& operator=(const RTM_MIN_COST_FLOW_RETIMER&) = delete;

    // --- Solving step -------------------------------------------------------------
    // One solving step: the discard decision, the network build, one solve
    // and the read-back into the current solution.
    bool retime_at_achievable_slack();

    // --- Results the flow driver reads back ---------------------------------------
    const std::string& get_name() const { return m_name; }
    int get_super_ct() const { return m_super_ct; }
    bool solver_aborted() const { return m_solver_aborted; }
    int get_num_pivots() const { return m_num_pivots; }
    bool use_small_costs() const { return m_use_small_costs; }
    bool record_solver_arcs() const { return m_record_solver_arcs; }
    bool reuse_saved_solver() const { return m_reuse_saved_solver; }
    bool arcs_as_supplies() const { return m_arcs_as_supplies; }
    // Hands the small solver of the last fresh small-cost solve over (null
    // when there is none).
    std::unique_ptr<RTM_SMALL_NS_SOLVER, RTM_SMALL_NS_SOLVER_DELETER> release_ns_solver();
    int64_t get_total_cost() const { return m_total_cost; }
    int64_t get_hold_violations() const { return m_sums.included_hold_violations; }
    int64_t get_max_abs_value() const { return m_sums.max_abs_value; }
    int64_t get_num_constraint_arcs() const { return m_num_constraint_arcs; }
    // The four counters of an incremental update: raised in place, could
    // not be raised (at upper bound), lowered exactly, lowered partly.
    int get_num_capacity_increases() const { return m_num_capacity_increases; }
    int get_num_failed_capacity_increases() const { return m_num_failed_capacity_increases; }
    int get_num_capacity_decreases() const { return m_num_capacity_decreases; }
    int get_num_partial_capacity_decreases() const { return m_num_partial_capacity_decreases; }

    // --- Settings -------------------------------------------------------------------
    int drix_architectural_relaxation() const { return m_drix_architectural_relaxation; }
    bool minimize_architectural_violations() const { return m_minimize_architectural_violations; }
    int register_move_cost() const { return m_register_move_cost; }
    int register_area_cost() const { return m_register_area_cost; }
    bool cost_initial_register() const { return m_cost_initial_register; }
    int hold_cost() const { return m_hold_cost; }
    int architectural_cost() const { return m_architectural_cost; }
    int setup_cost() const { return m_setup_cost; }
    int setup_cost_exp() const { return m_setup_cost_exp; }
    int strict_setup_cost() const { return m_strict_setup_cost; }
    int nontiming_cost() const { return m_nontiming_cost; }
    int unit_wire_delay() const { return m_unit_wire_delay; }

    // --- Network node ids -----------------------------------------------------------
    // Whether network ids go through the map: always per region, never for
    // all transfers, else when the transfer holds at most 10 % of the
    // dual-graph nodes.
    void set_rdg_node_id_to_network_node_id_map();
    bool uses_node_map() const { return m_use_node_map; }
    int get_network_node_id_of_dual_node_id(unsigned int dual_node_id) const;
    unsigned int get_dual_node_id_of_network_node_id(int network_id) const;

    // --- Formulation ----------------------------------------------------------------
    bool include_edge(const RBF_EDGE& edge) const;
    long compute_arc_capacity(const RBF_EDGE& edge) const;
    static long get_arc_capacity_for_unrelaxed_constraint() { return LONG_MAX; }
    // false: unrelaxed weight + r_cur(src) - r_cur(dst); true: unrelaxed
    // weight + r_cum(dst) - r_cum(src).
    int get_retimed_edge_weight(const RBF_EDGE& edge, bool undo_cumulative) const;
    bool is_relaxed_setup_edge(const RBF_EDGE& edge) const;
    bool constraint_is_relaxed(const RBF_EDGE& edge) const;
    int get_architectural_relaxation_for_edge(const RBF_EDGE& edge) const;
    int get_register_area(const RDG_EDGE& edge) const;
    // Whether the edge meets the target of its clock transfer.
    bool meets_target(const RBF_EDGE& edge) const;

    // Builds the whole network into a fresh holder.
    template <class HOLDER>
    void init_flow_problem(HOLDER& holder);
    // capacity, when given, is the edge's arc capacity worked out before
    // (0: the edge is left out).
    template <class HOLDER, bool INCREMENTAL>
    bool add_arcs_for_edge(HOLDER& holder, const RBF_EDGE& edge, RTM_INCREMENTAL_TAG<INCREMENTAL> tag, bool update,
                           const long* capacity = nullptr);
    // Each walked constraint edge's arc capacity, 0 for one left out, in
    // the walk's order, worked out in parts on the workers; empty when the
    // walk stays on the calling thread. The capacities stay with the retimer
    // (kept_walked_capacities()).
    const std::vector<long>& walked_edge_capacities() const;
    // The same walk calling fn(p, edge, capacity) on the workers for each
    // edge of part p as it is priced.
    template <class FN>
    void walked_edge_capacities(size_t num_parts, FN fn) const;
    // The capacities of the last walk while they still hold (the graph as
    // it was, no costed failing constraints): by edge id after a scan of the
    // edge store, else indexed like a transfer's or region's kept edge list;
    // null when they do not hold or are kept the other way.
    const long* kept_walked_capacities(bool by_id) const;
    // Whether the passes over the edges of an update of the kept solver
    // scan the edge store by id in parts on the workers instead of walking
    // the transfer's nodes: a transfer's reused solver after placement,
    // edges for two parts or more, several threads, no price lines.
    bool scans_edge_store() const;
    size_t num_scanned_edge_parts() const;
    // fn(p, walk) for each part p of l_edge_part edge ids on the workers;
    // walk(g) calls g on each edge of the part that the transfer's walk
    // yields, in id order.
    template <class FN>
    void for_each_scanned_edge_part(size_t num_parts, FN fn) const;
    // Each node's place on the transfer's node list (UINT32_MAX: not on
    // it), made on first use.
    const std::vector<uint32_t>& walk_positions() const;
    // Puts scanned edges of the transfer into the order of its walk.
    template <class T>
    void order_as_walked(std::vector<std::pair<const RBF_EDGE*, T>>& edges) const;
    template <class HOLDER, bool INCREMENTAL>
    void create_arcs_that_minimize_retiming(HOLDER& holder, bool cumulative, RTM_INCREMENTAL_TAG<INCREMENTAL> tag);
    template <class HOLDER, bool INCREMENTAL>
    void create_arcs_that_maximize_retiming(HOLDER& holder, bool forward, RTM_INCREMENTAL_TAG<INCREMENTAL> tag);

    // --- Early-retimer LUT chains ---------------------------------------------------
    // A new LUT-chain constraint: its end node and the chain.
    using NEW_LUT_CHAIN = std::pair<uint32_t, LUT_CHAIN_INFO>;
    // The chain arcs of the network build: from iteration 2 on the chains
    // stored by earlier iterations, else (or when none applies) the chains
    // of a first depth analysis.
    template <class HOLDER>
    void create_arcs_for_lut_chains(HOLDER& holder);
    // One depth analysis over the node set: every chain deeper than the
    // LUT delay and the target is stored in the flow state; with `add_arcs`
    // it gets an arc, else a chain new to the store is appended to
    // `new_constraints`.
    template <class HOLDER>
    void create_arcs_that_minimize_lut_chains(HOLDER& holder, std::vector<NEW_LUT_CHAIN>& new_constraints,
                                              bool add_arcs, int phase);
    // Solves again and again, each phase adding the chains still too deep,
    // until the depth stops improving; false when a solve failed.
    template <class HOLDER>
    bool early_retimer_loop(HOLDER& holder);
    // Incentive arcs over the dual-graph edges of the retimer's set: -1
    // (charged unless the slot gains a register) at free flip-flops, at
    // carry inputs and carry-chain registers; at a DSP input the registers
    // its pipeline still lacks; 0 at a flip-flop whose clear or enable a
    // move would duplicate. A holder that cannot carry one is an internal
    // error.
    template <class HOLDER>
    void create_arcs_that_incentivize_free_ffs(HOLDER& holder);
    template <class HOLDER>
    void create_arcs_that_incentivize_dsp_iterms(HOLDER& holder);
    template <class HOLDER>
    void create_arcs_that_penalize_demuxing(HOLDER& holder);
    template <class HOLDER>
    void create_arcs_that_incentivize_carry_chain_drixs(HOLDER& holder);
    // units^3 x RTM_EARLY_RETIMER_LUT_CHAIN_COST_FACTOR, units = the depth in
    // LUT delays rounded up.
    static long get_arc_capacity_for_lut_chain(int depth);
    int max_lut_depth() const { return m_max_lut_depth; }
    double average_lut_depth() const { return m_average_lut_depth; }
    const std::vector<int>& lut_depths() const { return m_lut_depth; }
    bool previous_lut_constraints_added() const { return m_previous_lut_constraints_added; }

    // (max |r|, average |r|) of cumulative + current over the node set.
    std::pair<int, double> compute_avg_max_abs_r() const;
    // The host's maximum thread count.
    int num_threads() const;

    // --- Solve ----------------------------------------------------------------------
    // One solve of a filled flow problem with the 64-bit network simplex or
    // cost scaling (SOLVER), or of a filled incremental solver (the 8-bit
    // network simplex or incremental cost scaling), then the read-back into
    // the current solution. True when optimal and no counted hard
    // constraint is violated; a pivot limit sets the abort flag and answers
    // true with the solution unchanged.
    template <class SOLVER>
    bool compute_retiming_using_min_cost_flow(const FLOW_PROBLEM& problem);
    template <class SOLVER>
    bool compute_retiming_using_min_cost_flow(SOLVER& solver, bool continuing);
    // The discard decision: true when the current solution was set to zero
    // (its old value is in saved).
    bool try_discarding_current_solution(RTM_RETIMING_SOLUTION& saved);
    // Whether no counted hard constraint is violated (see the .cpp).
    bool check_unrelaxed_constraints() const;
    const RTM_RETIMING_SOLUTION& get_mcf_solution() const { return m_mcf_solution; }

    // --- Accounting -----------------------------------------------------------------
    // Over the set's edges; on several threads for a large set (the sums
    // are of non-negative terms, saturating, and the counts integers: the
    // same in any order).
    void accumulate_costs_and_num_violations();
    void print_costs_and_num_violations(const std::string& label) const;
    void print_solution_independent_stats() const;
    // A pass, the report and the counts; then (with register moves
    // minimised) whether 8-bit costs still suffice. Returns use_small_costs().
    bool compute_and_print_costs(const std::string& label);
    // The decision of compute_and_print_costs() alone: the largest absolute
    // retimed weight of the included edges and lag, without the sums, the
    // report or the log. Returns use_small_costs().
    bool decide_small_costs();
    int64_t compute_total_cost() const;
    int64_t get_num_register_moves() const;
    int64_t compute_total_register_area() const;
    void get_stats(int& max, float& avg, float& non_zero_avg, int& total, const RTM_RETIMING_SOLUTION& solution) const;
    void print_constraint_violation(const RBF_EDGE& edge) const;
    void print_constraint_violations() const;

    struct COST_REPORT
    {
        int64_t m_num_total_constraints = 0;
        int64_t m_num_strict_setup_constraints = 0;
        int64_t m_num_relaxed_setup_constraints = 0;
        int64_t m_num_hold_constraints = 0;
        int64_t m_strict_setup_violations = 0;
        int64_t m_strict_setup_violation_cost = 0;
        int64_t m_relaxed_setup_violations = 0;
        int64_t m_relaxed_setup_violation_cost = 0;
        int64_t m_included_hold_violations = 0;
        int64_t m_included_hold_cost = 0;
        int64_t m_all_hold_violations = 0;
        int64_t m_all_hold_cost = 0;
        int64_t m_arch_violations = 0;
        int64_t m_arch_cost = 0;
        int64_t m_non_hold_relaxed_violations = 0;
        int64_t m_unrelaxed_violations = 0;
        int64_t m_num_register_moves = 0;
        int64_t m_register_move_total_cost = 0;
        int64_t m_register_area = 0;
        int64_t m_register_area_total_cost = 0;
        int64_t m_total_cost = 0;
    };
    // The members of the last accounting pass.
    COST_REPORT get_cost_report() const;
    const HISTOGRAM& all_hold_histogram() const { return m_sums.all_hold; }
    const HISTOGRAM& violated_hold_histogram() const { return m_sums.violated_hold; }

private:
    // The edges and nodes of the retimer's set.
    template <class FN>
    void for_each_constraint_edge(FN fn) const;
    // The kept edge list of a transfer or partition, walked again after an
    // edit of the graph.
    void renew_constraint_edges() const;
    // The walk of the constraint edges in parts of a fixed size: the number
    // of parts, 0 when the walk stays on the calling thread (one part, one
    // thread, or the price debug lines on).
    size_t num_constraint_edge_parts() const;
    // fn(p, walk) for each part p on the workers; walk(g) calls g on each
    // edge of the part in the walk's order.
    template <class FN>
    void for_each_constraint_edge_part(size_t num_parts, FN fn) const;
    template <class FN>
    void for_each_node(FN fn) const;
    template <class FN>
    void for_each_dual_edge(FN fn) const;
    // An arc from the slot's source to its destination region.
    template <class HOLDER>
    void add_slot_arc(HOLDER& holder, const RDG_EDGE& edge, long cost, long capacity);
    bool is_early_before_placement() const;
    // Whether a build or update of the small solver writes the edges' arc
    // ids and used marks into the flow state.
    bool records_solver_arcs() const;
    // The kept solver's arc of an edge ("solver_arc != -1", "m_solver").
    int kept_solver_arc(const RBF_EDGE& edge) const;
    // The update of one included edge in the kept solver: its capacity
    // raised or lowered in place, or a new additional arc; false when the
    // new arc's cost does not fit 8 bits.
    bool update_arcs_for_edge(RTM_SMALL_NS_SOLVER& solver, const RBF_EDGE& edge, const long* capacity = nullptr);
    // Maps the kept solver's nodes and offers it every constraint edge;
    // false at the first edge it rejects.
    bool update_saved_solver(RTM_SMALL_NS_SOLVER& solver);
    // What the update of the kept solver with an edge of this capacity (0:
    // left out) does, read without changing anything: nothing (left out
    // without an arc or with its arc at its flow already, a self loop, or
    // its arc's capacity kept); a change of
    // the edge's own arc and marks in place; a new arc (or a bad end or a
    // missing arc to report).
    enum class KEPT_UPDATE
    {
        NONE,
        IN_PLACE,
        NEW_ARC,
    };
    KEPT_UPDATE kept_solver_update_of(const RTM_SMALL_NS_SOLVER& solver, const RBF_EDGE& edge, long capacity) const;
    // The cost of a new arc of the kept solver, relative to the cumulative
    // solution it was built on.
    long new_kept_arc_cost(const RBF_EDGE& edge) const;
    // Whether the retimer's super clock transfer reaches the node (always
    // for all transfers).
    bool is_lut_chain_node_relevant(unsigned int node) const;
    long compute_hold_price(const RBF_EDGE& edge) const;
    long compute_setup_price(const RBF_EDGE& edge) const;
    // The result code of a solve: false to stop (abort or overflow), true
    // to read back; infeasible, unbounded and unknown codes are internal
    // errors.
    bool handle_solver_result(int code, bool is_network_simplex);
    void apply_fallback_rule(const RTM_LEMON_STATS& stats, bool incremental_capable, bool is_64bit_ns);
    // Reads potential(network node) back into the current solution and
    // checks it.
    template <class POTENTIAL>
    bool read_back_and_check(POTENTIAL potential, bool incremental_capable, bool wide_potentials);
    // The node-map decision and the network nodes of one holder.
    // With `existing_nodes` the holder's nodes 0.. are mapped, not added.
    template <class HOLDER, bool INCREMENTAL>
    void init_network_nodes(HOLDER& holder, RTM_INCREMENTAL_TAG<INCREMENTAL> tag, bool existing_nodes = false);

    // Arguments.
    RTM_RETIMING_SOLUTION& m_current_retiming_solution;
    const RTM_RETIMING_SOLUTION& m_cumulative_retiming_solution;
    RTM_SLACK_VEC m_thresholds;
    KTL_BOOL_VECTOR m_relaxed_setup_costing;
    RTM_CONSTRAINT_GRAPH& m_constraint_graph;
    const RTM_DOMAIN_MGR& m_domain_mgr;
    bool m_minimize_register_area;
    bool m_minimize_hold_cost;
    bool m_minimize_setup_cost;
    int m_super_ct;
    RTM_PERF& m_perf;
    RTM_FLOW_STATE& m_flow_state;
    bool m_cost_failing_unrelaxed_constraints;
    bool m_use_small_costs;
    bool m_is_cc;
    int m_iteration;
    bool m_early_without_timing_analysis;
    tbb::mutex* m_constraint_mutex;

    // Settings.
    int m_drix_architectural_relaxation;
    bool m_minimize_architectural_violations;
    int m_register_move_cost;
    int m_register_area_cost;
    bool m_cost_initial_register;
    int m_hold_cost;
    int m_architectural_cost;
    int m_setup_cost;
    int m_setup_cost_exp;
    int m_strict_setup_cost;
    int m_nontiming_cost;
    int m_unit_wire_delay;
    int m_verbosity;
    bool m_discard_bf_solution;

    std::string m_name;
    unsigned int m_host_node_id;
    RTM_RETIMING_SOLUTION m_mcf_solution;
    // Whether m_mcf_solution is zero outside this retimer's node list (an
    // SCT's list holds each node once).
    bool m_mcf_zero_outside = true;
    KTL_HASH_LITE<unsigned int, int> m_rdg_node_id_to_network_id_map;
    bool m_use_node_map = false;
    static constexpr unsigned int s_node_map_percentage = 10;
    bool m_arcs_as_supplies;
    bool m_bf_solution_discarded = false;
    bool m_record_solver_arcs = false;
    bool m_reuse_saved_solver = false;
    std::vector<int> m_lut_depth;
    int m_max_lut_depth = -1;
    double m_average_lut_depth = 0.0;
    bool m_previous_lut_constraints_added = false;
    bool m_solver_aborted = false;
    std::unique_ptr<RTM_SMALL_NS_SOLVER, RTM_SMALL_NS_SOLVER_DELETER> m_ns_solver;
    // The last setup price with what it was computed from: the passes ask
    // whether to include an edge and then for its capacity, and each asks
    // for a power.
    struct SETUP_PRICE_MEMO
    {
        uint32_t edge = 0xFFFFFFFFu;
        int32_t slack = 0;
        uint32_t relationship = 0;
        int32_t target_slack = 0;
        int32_t target_relationship = 0;
        long price = 0;
    };
    mutable SETUP_PRICE_MEMO m_setup_price_memo;
    long compute_setup_price(const RBF_EDGE& edge, SETUP_PRICE_MEMO& memo) const;
    long compute_arc_capacity(const RBF_EDGE& edge, SETUP_PRICE_MEMO& memo) const;
    // max raised by the largest absolute lag (cumulative plus current) of the
    // set's nodes but the host.
    int64_t max_abs_lag(int64_t max) const;
    bool include_edge(const RBF_EDGE& edge, SETUP_PRICE_MEMO& memo) const;
    // The edge-by-edge part of the cost report.
    struct COST_SUMS
    {
        // Histograms empty, with the bins of `bins`.
        explicit COST_SUMS(const HISTOGRAM& bins) : all_hold(bins), violated_hold(bins)
        {
            all_hold.clear();
            violated_hold.clear();
        }
        // Adds the sums of another part of the set.
        void merge(const COST_SUMS& o);

        int64_t num_total = 0;
        int64_t num_strict_setup = 0;
        int64_t num_relaxed_setup = 0;
        int64_t num_hold = 0;
        int64_t strict_setup_violations = 0;
        int64_t strict_setup_violation_cost = 0;
        int64_t relaxed_setup_violations = 0;
        int64_t relaxed_setup_violation_cost = 0;
        int64_t included_hold_violations = 0;
        int64_t included_hold_cost = 0;
        int64_t all_hold_violations = 0;
        int64_t all_hold_cost = 0;
        int64_t arch_violations = 0;
        int64_t arch_cost = 0;
        int64_t non_hold_relaxed_violations = 0;
        int64_t unrelaxed_violations = 0;
        int64_t max_abs_value = 0;
        HISTOGRAM all_hold;
        HISTOGRAM violated_hold;
    };
    // known_capacity, when given, is the edge's walked capacity (0: left
    // out).
    void accumulate_costs_of_edge(const RBF_EDGE& edge, COST_SUMS& sums, SETUP_PRICE_MEMO& memo,
                                  const long* known_capacity) const;
    // The check, adding the cost sums of the edges it scans to sums when
    // given (only a scan of the edge store adds them).
    bool check_unrelaxed_constraints(COST_SUMS* sums) const;
    // The accounting after the edge sums: the members, the solution's sums.
    void finish_cost_accounting(COST_SUMS&& sums);
    // The sums the check of a solve's read-back took with its scan; the
    // next accounting takes them instead of a pass of its own. Dropped when
    // the solution is set again.
    std::unique_ptr<COST_SUMS> m_solved_sums;
    // The set's constraint edges in the iterator's order, walked once per
    // state of the graph (its edit count): a solve passes over them several
    // times while the graph stays as it is.
    mutable std::vector<const RBF_EDGE*> m_constraint_edges;
    mutable uint64_t m_constraint_edges_edit = 0;
    mutable bool m_constraint_edges_walked = false;
    // The capacities of the last walk and the graph's edit count then.
    mutable std::vector<long> m_walked_capacities;
    mutable uint64_t m_walked_capacities_edit = 0;
    mutable bool m_walked_capacities_by_id = false;
    mutable std::vector<uint32_t> m_walk_positions;
    int m_num_pivots = 0;
    int64_t m_num_constraint_arcs = 0;
    int m_num_capacity_increases = 0;
    int m_num_failed_capacity_increases = 0;
    int m_num_capacity_decreases = 0;
    int m_num_partial_capacity_decreases = 0;

    // Cost report (accounting): the edge-by-edge sums, then the solution's.
    COST_SUMS m_sums;
    int64_t m_num_register_moves = 0;
    int64_t m_register_move_total_cost = 0;
    int64_t m_register_area = 0;
    int64_t m_register_area_total_cost = 0;
    int64_t m_total_cost = 0;
    int m_histogram_bin_size = 25;
    int m_histogram_num_bins = 100;

    // Instruction counts of the step's phases.
    uint64_t m_pre_min_cost_flow_algorithm_time = 0;
    uint64_t m_run_min_cost_flow_algorithm_time = 0;
    uint64_t m_post_min_cost_flow_algorithm_time = 0;
    uint64_t m_pre_init_flow_problem_time = 0;
    uint64_t m_init_flow_problem_time = 0;
    uint64_t m_solve_min_cost_flow_problem_time = 0;
    uint64_t m_min_cost_flow_problem_failure_handling_time = 0;
    uint64_t m_post_solve_stats_time = 0;
    uint64_t m_retime_at_achievable_slack_time = 0;

public:
    // The setup price of a relaxed setup constraint whose slack ratio is
    // `slack_ratio` against a target ratio `threshold_ratio`: with s the
    // distance above the target (normalised by 1 - threshold_ratio under
    // RTM_MINIMIZE_SETUP_COST_USE_NORMALIZED_SR), clamped to [0, 1],
    // (1 - s)^exponent * scale rounded half away from zero.
    static long compute_setup_cost(double slack_ratio, double threshold_ratio, int exponent, int scale);
    // The slack ratio from which compute_setup_cost is 0; checks itself
    // 0.01 either side with developer assertions.
    static double compute_setup_slack_ratio_threshold(double threshold_ratio, int exponent, int scale);
};

// The LUT depth of dual-graph node `node` under `solution`: in LUT delays
// from the nearest register or start, memoised in `depth` (-1: not yet);
// `terminals` receives, per node, where its deepest unregistered chains
// start. A combinational loop's closing edge counts -LUT delay. `visiting`
// holds one bit per dual-graph node. The walk keeps its own stack. With
// `trace_node` >= 0 that node's computation is logged.
int compute_lut_depth(unsigned int node, std::vector<int>& depth,
                      std::vector<boost::container::flat_set<uint32_t>>& terminals, const RTM_DUAL_GRAPH* dual_graph,
                      const RTM_DRIX_SLOT_MGR& slots, const RTM_RETIMING_SOLUTION& solution, KTL_BOOL_VECTOR& visiting,
                      int trace_node, const std::string& name);

// Complementary slackness of a solved small solver over its arcs: reduced
// cost < 0 needs flow = capacity ("flow == capacity"), > 0 flow 0
// ("flow == 0"), and 0 <= flow <= capacity ("flow >= 0", "flow <= capacity").
void check_optimality_conditions(const RTM_SMALL_NS_SOLVER& solver);

// "Histogram: r:count =" then " r:count" per distinct lag, ascending, over
// the node set of `id` (-1 all nodes; with `is_cc` a region).
std::string get_r_histogram(const RTM_RETIMING_SOLUTION& solution, int id, bool is_cc,
                            const RTM_CONSTRAINT_GRAPH& graph);
