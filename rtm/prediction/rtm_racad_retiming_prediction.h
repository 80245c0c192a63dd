// The retiming-aware timing predictor: the object that carries one
// compile's prediction from one host call to the next.
//
// The flow object creates it on the host's set-up call, keeps it between the
// placer's and the router's calls and deletes it on the clean-up call; the
// post-fit beneficial-skew command makes its own, in post-fit mode, for one
// run. Between calls it keeps the restriction stores, the constraint graph,
// the timing analysis and the cached clock solution, and answers the host's
// questions about single timing nodes, clock transfers and that solution.
//
// The stores the restriction passes fill start empty and are read here
// through the don't-touch reason chain and the constraint-graph skip rules.
//
// Threads: used from the host's calling thread only. The const queries
// (reason chain, skip rules) are read-only and may be called from the
// prediction's own parallel loops while no pass writes the stores. The two
// static counters change on the calling thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/rtm_utility/rtm_utility.h"
#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/prediction/rtm_racad_timing_analysis.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CMP_FACADE;
class RNL_NETLIST;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_KSF;
class RTM_NODE_CAPACITY;
class RTM_SCC;
class RTM_SKIP;
class RTM_SYNCHRONIZER;
class RTM_VARIABLE_LATENCY;
class RDG_NODE;
class RTM_RETIMING_SOLUTION;
struct BINARY_SEARCH_SETTINGS;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;
struct Tcl_Interp;

// Why a timing node is don't-touch in the prediction; 12 means it is not.
enum RACAD_DONT_TOUCH_TYPES : int
{
    DETERMINED_BY_DONT_TOUCH_MGR = 0,
    DETERMINED_BY_DUAL_GRAPH = 1,
    RACAD_EXTRA_DONT_TOUCH = 2,
    RACAD_ROUTER_EXTRA_DONT_TOUCH = 3,
    RACAD_DONT_TOUCH_DRIX_REG = 4,
    RACAD_IMPLIED_DONT_TOUCH_DUE_TO_OTHER_DONT_TOUCH = 5,
    RACAD_IMPORTED_DONT_TOUCH_FROM_API = 6,
    RACAD_DONT_TOUCH_REG_IN_LOOP = 7,
    RACAD_DONT_TOUCH_ON_CONSTRAINTED_IO_PIN = 8,
    RACAD_DONT_TOUCH_ON_SYNCHRONIZER = 9,
    RACAD_DONT_TOUCH_ON_FF_WITH_INITIAL_CONDITION = 10,
    RACAD_DONT_TOUCH_ON_FF_NEXT_TO_PARTITION_DT_LUT = 11,
    RACAD_NOT_DONT_TOUCH = 12,
};

// A keeper whose atom is marked for a routing-fabric register location.
enum RACAD_DRIX_REG_TYPES : int
{
    RACAD_SIMPLE_DEPOP_DRIX_REG = 0,  // may move to a routing-fabric register
    RACAD_A2C_LOCKED_DRIX_REG = 1,    // locked by its A2C assignment: don't-touch
};

enum RACAD_IMPLIED_RESTRICTIONS : int
{
    IMPLIED_FORWARD_ONLY = 0,
    IMPLIED_BACKWARD_ONLY = 1,
    IMPLIED_DONT_TOUCH = 2,
};

// The text of each reason 0 to 11.
extern const char* const racad_dont_touch_string[12];

namespace RTM_RACAD_MISC {
// Classifies the timing nodes of every DSP block into periphery nodes (on
// the paths between the block's boundary and its first register level) and
// internal nodes, which the constraint graph leaves out; lists the
// first-level registers (rtm_racad_restrictions_dsp.cpp).
//
// Threads: the run's loops run on TBB workers and are joined before it
// returns; the result is read-only afterwards.
struct DSP_COMPRESSOR
{
    // One byte per timing-node id; 1 marks an internal DSP node.
    std::vector<uint8_t> m_internal_dsp_nodes;
    // Ascending timing-node ids.
    std::vector<int> m_first_level_dsp_regs;
    // Set by the caller before each run; not owned.
    const TDB_NETLIST* m_tdb_netlist = nullptr;
    bool m_loaded = false;

    bool loaded() const { return m_loaded; }
    // An id beyond the marks is std::out_of_range.
    bool is_internal_dsp_node(int node_id) const { return m_internal_dsp_nodes.at(static_cast<size_t>(node_id)) != 0; }
    void find_dsp_nodes_and_edges();
};
}  // namespace RTM_RACAD_MISC

class RTM_RACAD_RETIMING_PREDICTION
{
public:
    using CLOCK_EDGE_ADJUSTMENTS = KTL_HASH_LITE<TDB_EDGE*, int>;

    // The values a min-cost-flow run changes, kept for the restore.
    struct MCF_PARAMS_TO_RESTORE
    {
        int m_abs_epsilon;
        float m_clock_adjusted_skews_scaling_factor;
    };

    // The owned components, all null until the restriction processing
    // builds them.
    struct OBJECT_PTRS
    {
        RTM_DUAL_GRAPH* m_dual_graph = nullptr;
        RTM_SCC* m_dual_graph_scc = nullptr;
        RTM_DONT_TOUCH_MGR* m_dont_touch_mgr = nullptr;
        RTM_SYNCHRONIZER* m_synch_mgr = nullptr;
        RTM_DRIX_SLOT_MGR* m_drix_slot_mgr = nullptr;
        RTM_KSF* m_ksf = nullptr;
        RTM_SKIP* m_skip = nullptr;
        RNL_NETLIST* m_rnl_netlist = nullptr;
        RTM_VARIABLE_LATENCY* m_variable_latency = nullptr;
        RTM_NODE_CAPACITY* m_node_capacity = nullptr;
    };

    // --- Object, parameters and modes (rtm_racad_retiming_prediction.cpp) ----------------------
    // No facade outside unit-test mode is the internal error
    // "m_facade || m_unit_test_mode". Reloads the options for run mode 2 and
    // takes the placer parameter set.
    RTM_RACAD_RETIMING_PREDICTION(CMP_FACADE* facade, bool is_post_fit_mode, bool unit_test_mode);
    // Does not take adjustments off the timing netlist.
    ~RTM_RACAD_RETIMING_PREDICTION();
    RTM_RACAD_RETIMING_PREDICTION(const RTM_RACAD_RETIMING_PREDICTION&) = delete;
    RTM_RACAD_RETIMING_PREDICTION& operator=(const RTM_RACAD_RETIMING_PREDICTION&) = delete;

    // The router (true) or placer parameter set; undoes the host modes. A
    // ratio at or below 0 is an internal error.
    void setup_retiming_aware_timing_parameters(bool router_call);
    // The caller hands the record back to restore_mcf_racad_parameters,
    // which frees it.
    MCF_PARAMS_TO_RESTORE* setup_mcf_racad_parameters();
    void restore_mcf_racad_parameters(MCF_PARAMS_TO_RESTORE* saved);
    void set_retiming_aware_timing_in_bsyn_mode();
    void set_retiming_aware_timing_in_slack_map_mode();
    void set_slack_balancing_on();
    void setup_for_post_fit_run(Tcl_Interp* interp, CDB_ATOM_NETLIST* atom_netlist);
    // The factor of a stored solution re-applied at the last re-application
    // corner.
    float obtain_delay_corner_scaling_factor();
    void write_tdb_netlist();
    void free_dual_graph_and_scc();

    // Accessors: a missing component is an internal error.
    const RTM_DUAL_GRAPH& get_dual_graph() const;
    const RTM_SCC& get_dual_graph_scc() const;
    const RTM_SYNCHRONIZER& get_synch_mgr() const;
    const RTM_DRIX_SLOT_MGR& get_drix_slot_mgr() const;
    RTM_DONT_TOUCH_MGR* get_dont_touch_mgr() const;
    bool dont_touch_mgr_available() const { return m_object_ptrs.m_dont_touch_mgr != nullptr; }
    bool is_atom_a_depop_drix_reg(CDB_ATOM_NODE* atom);
    const RTM_RACAD_TIMING_ANALYSIS& get_racad_timing_analysis() const { return *m_racad_timing_analysis; }
    RTM_RACAD_TIMING_ANALYSIS& get_racad_timing_analysis() { return *m_racad_timing_analysis; }

    // --- Host queries and the cached solution (rtm_racad_host_queries.cpp) ---------------------
    // Ids of the netlist the last prediction processed; asking while the
    // netlist is refreshed is the internal error "!m_tdc_is_refreshed".
    bool tdb_node_is_dont_touch(int node_id);
    bool tdb_node_is_in_vlat(int node_id);
    bool tdb_node_is_out_vlat(int node_id);
    bool is_clock_transfer_disabled_in_racad(int src_clock, int dst_clock) const;
    // Always empty: no operation keeps these slacks (m_store_wc_slacks is
    // never set).
    void get_pre_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& out);
    void get_post_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& out);
    void import_additional_dont_touches(const std::vector<int>& node_ids);

    bool have_valid_cached_previous_clock_solution();
    int get_previous_adjusted_skew_for_tdc_clock_edge(const TDB_EDGE* clock_edge);
    void erase_previous_retiming_aware_timing_prediction_solution();

    // The don't-touch reason chain, first match wins; `reason` may be null.
    bool is_tdb_node_dont_touch(int node_id, RACAD_DONT_TOUCH_TYPES* reason) const;
    bool is_tdb_node_extra_dont_touch(int node_id, RACAD_DONT_TOUCH_TYPES* reason) const;
    // False, keeping the first reason, when the node is marked already.
    bool mark_tdb_node_as_extra_racad_dont_touch(int node_id, RACAD_DONT_TOUCH_TYPES reason);
    bool is_tdb_node_implied_forward_only(int node_id) const;
    bool is_tdb_node_implied_backward_only(int node_id) const;
    bool is_tdb_node_vlat_dont_touch(int node_id) const;
    bool is_tdb_node_simple_depop_drix_reg(int node_id) const;

    // Constraint-graph skip rules.
    bool should_racad_constraint_graph_skip_superct(short sct, bool ignore_slack_target) const;
    bool should_skip_tdb_node_for_racad_cg(int node_id) const;
    bool should_skip_edge_for_racad_cg(const TDB_EDGE* edge, bool ignore_slack_target) const;
    bool should_skip_tdb_keeper_node_for_racad_cg(int node_id) const;
    // The clock transfer and SCT of a timing edge; false when it has no
    // transfer (rtm_tdb_cg_generate.cpp).
    bool get_edge_sct_ct(int edge_id, short& ct, short& sct) const;

    // Per-call configuration.
    bool run_balancing_in_this_call();
    bool run_generate_dt_data_only_in_this_call();

    // The adjusted worst slack per SCT with the three exclusion rules
    // applied, in this order.
    RTM_SLACK_VEC get_worst_case_slack_per_super_ct();
    void disable_max_slack_supercts(RTM_SLACK_VEC& slacks) const;
    void disable_supercts_with_no_movable_registers(RTM_SLACK_VEC& slacks) const;
    void disable_supercts_with_slack_above_max_target(RTM_SLACK_VEC& slacks) const;

    // Deletes the constraint graph (none: nothing).
    void delete_racad_constraint_graph();

    // --- Restriction processing (rtm_racad_restrictions.cpp) ----------------------------------
    // Forward: fanout side of a node; backward: its synchronous data fanins.
    enum DIRECTION : int
    {
        FORWARD = 0,
        BACKWARD = 1,
    };

    // Decides whether the restriction data is rebuilt in this call, rebuilds
    // it in the fixed pass order and frees the build objects. Laps go to the
    // call's lap timer, which must be running. True when it regenerated.
    bool process_tdb_netlist_for_restrictions(RTM_RACAD_CALL_STATS& call);
    void prepare_dual_graph_building_from_tdb_netlist();
    void build_dual_graph_and_scc();
    void clean_up_after_tdb_netlist_processing();
    // Builds the constraint graph, or updates the kept one (flipping it back
    // first when `flip_back`).
    void generate_or_update_racad_constraint_graph(bool regenerate, bool flip_back);
    // "rtm_bskew_tdb_netlist_run%d".
    void dump_tdb_netlist();

    // --- Don't-touch rules (rtm_racad_restrictions_dont_touch.cpp) -----------------------------
    void reset_restrictions();
    void identify_depop_drix_tdb_nodes();
    void identify_non_depop_registers_as_dont_touch();
    void identify_general_dont_touch_keepers();
    void identify_racad_general_extra_dont_touch_rules();
    void identify_registers_with_initial_condition();
    void add_first_level_dsp_regs_as_dt();
    void count_movable_registers();
    // Adds to the set; it is not emptied first.
    void populate_dont_touch_atom_id_set(KTL_HASH_SET_LITE<unsigned int>* dt_atom_id_set);
    // The worst finite stored slack on one side; 0x7FFFFFFF when none.
    int get_wc_slack_from_tdb_node(const TDB_NODE* node, DIRECTION dir) const;

    // --- Hold violations (rtm_racad_restrictions_hold.cpp) ------------------------------------
    void identify_registers_with_hold_violations();
    bool is_tdb_node_only_drive_to_depop_reg(const TDB_NODE* node) const;
    bool recursive_search_for_non_depop_reg_fanin_hold_failure(const TDB_NODE* node, int depth) const;

    // --- Implied restrictions (rtm_racad_restrictions_implied.cpp) ----------------------------
    void identify_racad_implied_restrictions();
    void identify_synchronizer_implied_restrictions();
    void identify_user_implied_restrictions();
    int recursive_search_for_lut_out_for_implied_restrictions(const TDB_NODE* node, DIRECTION dir);
    int recursive_search_for_dt_implied_restriction(const TDB_NODE* node, DIRECTION dir, int max_depth, int depth);
    // A node the implied searches may pass through or mark.
    bool is_crossable_for_implied_restrictions(const TDB_NODE* node) const;

    // --- Variable-latency registers (rtm_racad_restrictions_vlat.cpp) -------------------------
    void identify_vlat_registers();
    void obtain_vlat_tdb_reg_from_rdg_node(const RDG_NODE& node, bool is_in);
    int get_vlat_max_move_in_limit(const TDB_NODE* node, bool is_in) const;
    // "rtm_racad_dont_touch_tdb_nodes_call%d.txt".
    void dump_racad_vlat_dont_touch_info() const;

    // --- Loops, skippable clouds, partitions (rtm_racad_restrictions_loops.cpp) ---------------
    void identify_partition_extra_restrictions();
    void identify_registers_in_loops();
    void identify_skippable_nodes();

    // --- Minimum registers (rtm_racad_restrictions_min_reg.cpp) -------------------------------
    void identify_min_registers_next_to_dont_touch_registers();
    void recursive_search_for_min_registers(unsigned int rdg_node, int depth, DIRECTION direction,
                                            KTL_HASH_SET_LITE<int>& visited);

    // --- Binary-search solve (rtm_racad_bf_solve.cpp) ------------------------------------------
    // {success, final targets, solution over the graph's nodes}
    using ALL_SCT_RESULT = std::tuple<bool, RTM_SLACK_VEC, std::unique_ptr<RTM_RETIMING_SOLUTION>>;
    // {success, solution over the graph's nodes}
    using SOLVE_RESULT = std::pair<bool, std::unique_ptr<const RTM_RETIMING_SOLUTION>>;

    // Min-cost-flow mode: the slack-allocation copy in the router's first
    // call, or RTM_RACAD_RUN_MCF_RACAD_SOLVER in any router call.
    bool is_mcf_mode_call() const;
    // The all-SCT search's upper bounds: the slack target, capped at the
    // fmax cap on the capped family, never below low.
    RTM_SLACK_VEC calculate_high_slack(const RTM_SLACK_VEC& low) const;
    // The binary search's pivot settings, from the options.
    static BINARY_SEARCH_SETTINGS binary_search_settings();
    // The all-SCT search; searches once more without the SCTs that ended
    // below low.
    ALL_SCT_RESULT run_all_sct_solver_with_check(RTM_SLACK_VEC& low, const BINARY_SEARCH_SETTINGS& settings,
                                                 RTM_TDB_CG_ADAPTER::NEW_NEG_CYCLES& neg_cycles);
    // Solves the kept graph from m_wc_slack_per_sct; `targets` gets the final
    // targets. The call record needs its three bins and a running lap timer.
    SOLVE_RESULT compute_solution_using_bf_binary_solve(RTM_SLACK_VEC& targets, RTM_RACAD_CALL_STATS& call);
    // Averages `solution` with a solve on the reversed graph, which stays
    // reversed.
    void flip_solve(RTM_SLACK_VEC& targets, RTM_RETIMING_SOLUTION& solution, RTM_RACAD_CALL_STATS& call);
    // The per-SCT merge's keeper test for a graph node id.
    bool is_keeper_graph_node(unsigned long id) const;

    // --- Lags to clock-edge delays (rtm_racad_clock_skews.cpp) --------------------------------
    // Adds -lag (scaled unless balancing runs) to the clock edges of every
    // timing node with a lag, recording each amount in the current map as it
    // goes. Returns the number of clock edges adjusted.
    int adjust_clock_skews_based_on_solution(const RTM_RETIMING_SOLUTION& solution, const RTM_SLACK_VEC& targets,
                                             const KTL_BOOL_VECTOR& connected);
    int apply_clock_skew_on_reg_node(TDB_NODE* node, int skew, CLOCK_EDGE_ADJUSTMENTS& adjustments);
    // Maximum and minimum delay, rise and fall, at every corner.
    static void apply_clock_skew_adjustment_on_clock_edge(TDB_EDGE* edge, int skew);
    // The total adjustment of the node's first clock edge (current map when
    // null).
    int get_tdb_node_adjusted_clock_skew(const TDB_NODE* node, const CLOCK_EDGE_ADJUSTMENTS* map = nullptr) const;
    static float calculate_attenuated_skew(int skew);
    void restore_original_clock_skew(bool use_previous, bool use_unbalanced);
    void remove_retiming_aware_timing_prediction_clock_delays(bool use_previous, bool use_unbalanced);
    // The worst slack on one side; returns its clock transfer, the transfer
    // count for none.
    short get_worst_case_slack(RTM_SLACK& out, const TDB_NODE* node, DIRECTION dir) const;
    bool remove_clock_skews_on_supercts(const KTL_BOOL_VECTOR& sct_mask);
    // The current adjustments by edge id; only with
    // RTM_RACAD_DUMP_CLOCK_SKEWS_AT_FINAL_TARGET.
    void dump_clock_skews_to_file(const std::string& path) const;

    // --- Slack balancing (rtm_racad_balance.cpp) ------------------------------------------------
    // Moves each register's clock edge toward equal worst fanin and fanout
    // slack, re-timing after every iteration; from and into the current
    // adjustments, or (use_prev) from the previous into the unbalanced ones.
    // Every move goes on the netlist and into that map at once. Returns the
    // number of iterations run.
    int adjust_clock_skews_to_balance_slacks(const RTM_SLACK_VEC& targets, bool use_prev);
    // The short-path limit of one register for a move toward `dir`'s side;
    // true when it set sp_limit.
    bool need_heuristic_sp_limit_for_balancing(int& sp_limit, TDB_NODE* node, DIRECTION dir);

    // --- Min-cost-flow continuous retiming (rtm_racad_mcf_retiming.cpp) -------------------------
    using OWNED_SOLUTION = std::unique_ptr<const RTM_RETIMING_SOLUTION>;
    // From the Bellman-Ford solution: the min-cost-flow solve, the weight
    // adjustments and the choice of the best kept solution, which ends on
    // the netlist.
    void run_continuous_retiming_using_min_cost_flow(RTM_SLACK_VEC& targets, RTM_RACAD_CALL_STATS& call,
                                                     OWNED_SOLUTION solution);
    bool run_adj_bf_mcf_flow(RTM_SLACK_VEC& targets, RTM_RACAD_CALL_STATS& call, OWNED_SOLUTION* solution);
    void adjust_racad_cg_weights(RTM_SLACK_VEC& targets);
    // One min-cost-flow solve, applied as clock skews on success; on failure
    // the solution is empty and the netlist unchanged.
    bool compute_solution_using_mcf(RTM_SLACK_VEC& targets, OWNED_SOLUTION* solution);
    // The loop's status per SCT: 0 disabled, 1 achieved at or below 99 ps,
    // 2 above.
    static std::vector<int> mcf_adjustment_status(const RTM_SLACK_VEC& achieved);
    // Marks SCTs that fell to 99 ps or below; false when an SCT changed
    // between disabled and enabled.
    static bool update_mcf_adjustment_status(std::vector<int>& status, const RTM_SLACK_VEC& achieved);
    // The history entry to apply: the best sum of min(slack, 100) over the
    // status-1 SCTs, in history order (logged).
    static size_t choose_mcf_adjustment(const std::vector<RTM_SLACK_VEC>& achieved_history,
                                        const std::vector<int>& status);
    bool skip_adjustment(TDB_NODE* node);
    void get_source_nodes_and_slacks(int start_node, std::pair<int, RTM_SLACK>& worst,
                                     std::pair<int, RTM_SLACK>& worst_dont_touch);

    // --- Slack statistics (rtm_racad_slack_stats.cpp) -------------------------------------------
    // A slack histogram of the connection edges in the debug log, overall
    // and per (SCT, requirement); silent unless RTM_RACAD_DUMP_SLACK_HISTORGRAM.
    void print_slack_stats(const char* title);

    // --- Per-call flow (rtm_racad_flow.cpp) -----------------------------------------------------
    // The host entry: the don't-touch-only call or a full prediction.
    void run_retiming_aware_timing_prediction();
    // Restrictions, timing, continuous retiming, optional balancing; leaves
    // the new adjustments applied and cached. The previous ones must be off.
    void perform_retiming_prediction();
    // Restrictions only; applies nothing. Adds the atom ids of the don't-touch
    // timing nodes to the set when one is given.
    void generate_dont_touch_data_only(KTL_HASH_SET_LITE<unsigned int>* dt_atom_id_set);
    // Brings the constraint graph up to date, solves it and applies the lags;
    // `targets` enters as the stored worst slacks and leaves as the final
    // targets.
    void run_continuous_retiming(bool regenerate_graph, bool add_router_extra_dont_touch_edges,
                                 bool remove_router_extra_dont_touch_edges, RTM_SLACK_VEC& targets,
                                 RTM_RACAD_CALL_STATS& call);
    RTM_SLACK_VEC get_worst_case_slack_for_all_movable_registers_per_super_ct();
    // Puts the cached solution back on the netlist at `corner` (scaled, and
    // attenuated on short paths); true when it applied one.
    bool reuse_previous_retiming_aware_timing_prediction_clock_delays(e_tdc_accessories_delay_corners corner,
                                                                      bool is_short_path, bool report_fmax);

    // --- Snapshot and unit-test mode (rtm_racad_snapshot.cpp) -----------------------------------
    // "racad_snapshot_iter%d.json" when RTM_RACAD_DUMP_ITERATON_SNAPSHOT
    // selects this call, else "debug_dump.json" when forced. True when it was
    // selected or forced, whether or not the file could be written.
    bool snapshot_to_json_file(bool force) const;
    // Checks the whole file before anything changes: a bad one throws
    // json::Exception naming the file and the key.
    bool load_snapshot_from_json(std::string file_name);
    // Solves the loaded graph and compares the final targets with the
    // minimum targets; unit-test mode only.
    bool utest_compute_clock_skews_from_constraint_graph();

    // The last host analysis of this call failed: nothing is predicted.
    bool m_timing_analysis_failed = false;

    // --- Counters, process-wide and never reset ------------------------------------------------------
    static int m_num_racad_calls;
    static int m_num_calls_in_router;

    // --- State, in declared order --------------------------------------------------------------------
    // Public so that the restriction passes and their tests reach the stores.
    bool m_is_post_fit_mode;
    bool m_tdc_is_refreshed = true;
    CMP_FACADE* m_facade;
    TDB_NETLIST* m_tdb_netlist = nullptr;
    std::unique_ptr<RTM_RACAD_TIMING_ANALYSIS> m_racad_timing_analysis;
    RTM_SLACK_VEC m_wc_slack_per_sct;
    CLOCK_EDGE_ADJUSTMENTS m_clock_edge_adjustments;
    CLOCK_EDGE_ADJUSTMENTS m_prev_clock_edge_adjustments;
    CLOCK_EDGE_ADJUSTMENTS m_unbalanced_clock_edge_adjustments;
    bool m_has_prev_clock_solution = false;
    int m_max_abs_adjusted_clock_skew = 0;
    bool m_adjusted_skew_is_applied = false;
    OBJECT_PTRS m_object_ptrs;
    std::unique_ptr<RTM_TDB_CG_ADAPTER> m_racad_constraint_graph;
    RTM_RACAD_MISC::DSP_COMPRESSOR m_dsp_compressor;
    std::vector<int> m_num_movable_registers_per_sct;
    KTL_BOOL_VECTOR m_is_tdb_node_dont_touch;
    std::vector<std::vector<TDB_NODE*>> m_scc_loops;
    KTL_HASH_SET_LITE<int> m_downstream_min_reg_from_dont_touch;
    KTL_HASH_SET_LITE<int> m_upstream_min_reg_from_dont_touch;
    KTL_HASH_LITE<int, RACAD_DRIX_REG_TYPES> m_depop_drix_tdb_nodes;
    KTL_HASH_LITE<int, RACAD_DONT_TOUCH_TYPES> m_extra_racad_dont_touch_tdb_nodes;
    KTL_HASH_SET_LITE<int> m_extra_dont_touch_regs_for_router_only;
    KTL_HASH_LITE<int, RACAD_IMPLIED_RESTRICTIONS> m_implied_restrictions_tdb_nodes;
    KTL_HASH_LITE<int, int> m_in_vlat_registers;
    KTL_HASH_LITE<int, int> m_out_vlat_registers;
    KTL_HASH_SET_LITE<int> m_registers_with_initial_condition;
    KTL_HASH_SET_LITE<int> m_skippable_tdb_nodes;
    KTL_HASH_SET_LITE<int> m_bad_lutram_clock_edges;
    // 3 until the first re-application: outside the three corners.
    e_tdc_accessories_delay_corners m_reapply_clock_skews_at_delay_corner =
        static_cast<e_tdc_accessories_delay_corners>(3);
    bool m_reapply_clock_skews_in_short_path = false;
    int m_short_path_adjustment_delta = 0;
    float m_short_path_weight_relaxation_scaling_factor = 0.0f;
    float m_min_timing_analysis_scaling_factor = 0.0f;
    float m_clock_adjusted_skews_scaling_factor = 0.0f;
    bool m_constraint_keepers_with_hold_failures = true;
    bool m_dont_model_short_path_edges = false;
    bool m_balance_slacks = false;
    int m_abs_epsilon = 0;
    int m_relax_drix_short_path_weight = 0;
    KTL_HASH_SET_LITE<int> m_imported_dont_touch_tdb_nodes;
    bool m_store_wc_slacks = false;
    std::vector<int> m_pre_racad_wc_slacks;
    std::vector<int> m_post_racad_wc_slacks;
    bool m_is_bsyn_or_slack_map_mode = false;
    bool m_unit_test_mode;
    bool m_run_mcf_for_slack_allocation = false;

private:
    // The host node queries' two preconditions.
    void l_check_host_node_query(int node_id) const;
};
