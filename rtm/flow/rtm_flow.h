// The engine's face to the host: the flow object.
//
// The host creates one RTM_FLOW through the exported factory
// `rtm_utility_factory`, calls the RTM_UTILITY operations on it one at a time
// and deletes it. Each operation runs a retiming request (building the run
// state on the first one and reusing it afterwards), runs one step of
// register depopulation or repopulation, or forwards to the retiming-aware
// timing predictor.
//
// Every operation is an entry point: an internal error or a standard
// exception raised inside it is posted through the message service, the
// shared flags it may have left set are reset, and the operation returns its
// failure value (false, an empty list, nothing).
//
// The flow object also keeps the bookkeeping that the iterative algorithm
// and its outer loops carry across iterations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/rtm_utility/rtm_utility.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/flow/rtm_export.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/report/rtm_report.h"

class AMM_ATOM_MOD_UTILITY;
class NVD_RTM_DATABASE;
class CDB_ATOM_NODE;
class CDB_ATOM_NETLIST;
class CMP_FACADE;
class RTM_ENV;
class RTM_RACAD_RETIMING_PREDICTION;
class RTM_CONSTRAINED_REPOP;
class RTM_NC_ANALYZER;
struct RTM_NC_SHORT_PATH;
struct RTM_RESOLUTION_RESULT_INFO;
class RBF_EDGE;
struct Tcl_Interp;

class RTM_FLOW : public RTM_UTILITY
{
public:
    enum MEMORY_TYPES_FOR_UNLOAD
    {
        MEMORY_TYPE_PTI = 0,  // device timing models of the delay annotator
        MEMORY_TYPE_KDL = 1,  // route data of the route-graph emulator
    };

    struct MEM_LOAD_STATUS
    {
        int32_t m_kind;
        bool m_loaded;
    };

    // Takes the facade, the atom netlist and the atom-modification utility
    // from the run context and reloads the options for the compile stage.
    // No interpreter, facade or atom netlist is the internal error "m_interp",
    // "m_facade" or "m_atom_netlist", checked in that order before anything
    // is read.
    RTM_FLOW(Tcl_Interp* interp, RTM_ENV* env);
    // Releases the run state, then everything else.
    ~RTM_FLOW() override;
    RTM_FLOW(const RTM_FLOW&) = delete;
    RTM_FLOW& operator=(const RTM_FLOW&) = delete;

    // --- RTM_UTILITY ------------------------------------------------------------
    bool early_retime(const ITERM_SET& dedicated_iterms, const ITERM_SET& shared_iterms,
                      ATOM_LIST& modified_atoms) override;
    bool retime() override;
    bool retime_for_router(std::vector<PER_DOMAIN_INFO>& per_domain_info) override;
    int depopulate_atom_netlist(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr) override;
    int create_candidate_list(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr, ATOM_LIST& candidates) override;
    int generate_tesso_reg_restriction_report(RDB_TABLE_OBJECT* table) override;
    void undepopulate_atom_netlist(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr) override;
    int depopulate_atoms(const ATOM_LIST& atoms, TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr) override;
    ATOM_LIST enforce_single_fanout_drix_topology() override;
    int repopulate_atom_netlist(ATOM_LIST& atoms) override;
    bool repopulate_carry_chain_drix_with_no_routing() override;
    bool repopulate_lutram_drix_with_no_routing() override;
    ATOM_LIST repopulate_drix_latches_with_no_routing() override;
    bool repopulate_p2c_c2p_drix_with_no_routing() override;
    bool dedicated_repopulate_atoms(const ATOM_LIST& first_atoms, const ATOM_COUNT_MAP& first_map,
                                    const ATOM_LIST& second_atoms, const ATOM_COUNT_MAP& second_map) override;
    ATOM_LIST dedicated_repopulate_pib_eram_c2p_core_atoms(const ATOM_LIST& atoms,
                                                           CDB_RE_ROUTING_MODIFIER* modifier) override;
    void apply_user_constraint_overrides() override;
    void setup_retiming_aware_timing_ptr() override;
    void cleanup_retiming_aware_timing_ptr() override;
    void setup_retiming_aware_timing_parameters(bool on) override;
    void set_retiming_aware_timing_in_bsyn_mode() override;
    void set_retiming_aware_timing_in_slack_map_mode() override;
    void set_slack_balancing_on() override;
    void import_additional_dont_touches(const std::vector<int>& node_ids) override;
    void get_pre_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& slacks) override;
    void get_post_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& slacks) override;
    void run_retiming_aware_timing_prediction() override;
    void set_early_retiming_delays(TDB_NETLIST* netlist) override;
    bool have_valid_cached_previous_clock_solution() override;
    int get_previous_adjusted_skew_for_tdc_clock_edge(const TDB_EDGE* edge) override;
    void reuse_previous_retiming_aware_timing_prediction_clock_delays(e_tdc_accessories_delay_corners corner,
                                                                      bool is_short_path, bool report_fmax) override;
    void remove_retiming_aware_timing_prediction_clock_delays(bool setup, bool hold) override;
    void erase_previous_retiming_aware_timing_prediction_solution() override;
    void generate_dont_touch_data_only(KTL_HASH_SET_LITE<unsigned int>* dt_atom_ids) override;
    void delete_racad_constraint_graph() override;
    bool tdb_node_is_dont_touch(int node_id) override;
    bool tdb_node_is_in_vlat(int node_id) override;
    bool tdb_node_is_out_vlat(int node_id) override;
    bool is_clock_transfer_disabled_in_racad(int src_clock, int dst_clock) const override;
    void get_post_fit_retimer_timing_models(std::vector<TDB_TIMING_MODEL>& models) override;

    // --- Run set-up ----------------------------------------------------------------
    // Logs the changed options, overrides assignment 312 when
    // RTM_TDC_CCPP_TRADEOFF_TOLERANCE asks for it, builds the run state on the
    // first request and takes the run's cost settings.
    void pre_retiming_setup_operations(bool is_early);
    // Writes the tolerance into project assignment 312; true exactly when an
    // existing assignment was replaced (its value is then in `previous`). A
    // negative tolerance touches nothing.
    bool hack_ccpp_ksf_setting(int tolerance, int& previous);
    void initialize_flow_state(bool is_early);
    void initialize_flow_settings();
    // Freezes both ends of every constraint edge whose end nodes share no
    // super clock transfer (the host node aside): each becomes unmovable and
    // is recorded as spanning several transfers.
    void check_straddlers();
    static void check_straddlers(RTM_FLOW_STATE& state);

    // --- Requests, outer loops and teardown -------------------------------------
    bool retime_circuit(void* router_list);
    bool run_outer_loop_around_retiming_algorithm(void* router_list);
    bool run_rtm_flow_outer_loop_none();
    bool run_rtm_flow_outer_loop_skyhop();
    void post_retiming_reporting(const char* title);
    void post_retiming_reporting_common();
    void post_retiming_teardown_operations(bool success);
    // The teardown's report step: critical-chain names, the add-pipelining
    // table and the write, when the request writes a report.
    void write_report_at_teardown();
    // Adds this stage's pipeline stages to the "auto_pipeline" trait of every
    // add-pipelining group's registers.
    void write_add_pipelining_info_to_atom_trait();
    // Hands the register-property database to the project database, which
    // then owns it.
    void serialize_nvd_rtm_database(NVD_RTM_DATABASE* db);
    // Marks every atom with a non-zero retiming value as tool-generated.
    void set_cmp_generated_flag();
    // Writes the saved value back into assignment 312 when the set-up
    // replaced it (teardown step 5, and the way out of a failed request).
    void restore_ccpp_setting();
    bool is_out_of_date(CMP_FACADE* facade) const;
    void reset_flow_state();

    // --- Memory-load policy ------------------------------------------------------
    void reset_mem_load_status();
    // The collection threshold of the timing constraints: a copy of `base`
    // unless setup-cost minimisation is on; then every entry whose slack is
    // not above the absolute target (when one is used) moves to the slack at
    // which the flow retimer's setup price becomes 0.
    static RTM_SLACK_VEC adjust_timing_constraint_threshold(const RTM_SLACK_VEC& base, int abs_target,
                                                            bool use_abs_target);
    static const char* get_mem_types_for_unload_string(MEMORY_TYPES_FOR_UNLOAD kind);
    void dump_mem_load_status() const;
    // Unloads host data, kind after kind, while the recorded memory peak is
    // above RTM_DYNAMIC_MEMORY_UNLOAD_THRESHOLD_GB.
    void unload_mem_if_needed();
    std::vector<MEM_LOAD_STATUS>& mem_load_status() { return m_mem_load_status; }

    // --- The algorithm's checks ---------------------------------------------------
    // Hands the flow object a run state built outside its requests (replacing
    // any): the checks below run on partial run states this way.
    void adopt_flow_state(std::unique_ptr<RTM_FLOW_STATE> state);

    // Thresholds, slack caps and stop status (rtm_flow_thresholds.cpp).
    // The timing analysis' setup threshold: adjust_timing_constraint_threshold
    // of `high` with the run's absolute target.
    void set_timing_constraint_threshold(const RTM_SLACK_VEC& high);
    // The heuristic path steps (-1 unless minimum granularity is on for
    // every call) and, with them, the granularity vector.
    void set_timing_constraint_heuristic_granularity(const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high);
    // Per entry the finer of the slack-ratio granularity at the required
    // period and a `delta_steps`-th of high - low; a step count below 1 is
    // taken as 1 (with a warning).
    static RTM_SLACK_VEC compute_heuristic_granularity(const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high,
                                                       float sr_granularity, int delta_steps);
    // One bit per entry: the transfers whose setup is costed relaxed.
    KTL_BOOL_VECTOR get_super_ct_for_relaxed_setup_costing(const RTM_SLACK_VEC& slacks) const;
    // Refreshes the run state's stop status from the current worst-case
    // slacks (update_stop_status).
    void update_rtm_stopped_early_vector(bool use_flags, std::vector<bool> flags);
    // Sizes `status` to `wc`; flagged transfers get 1; with a target, 0 for
    // transfers within 2 ps of it, else 2 for those within 2 ps of their cap.
    static void update_stop_status(std::vector<int>& status, const RTM_SLACK_VEC& wc, const RTM_SLACK_VEC& cap,
                                   bool use_target, int target, bool use_flags, const std::vector<bool>& flags);
    // Lowers the fmax bound of every transfer with more than RTM_FLOW_HOLD_CAP
    // hold violations by RTM_FLOW_HOLD_CUTOFF_PERCENTAGE, records it as its
    // cap with status 3 and switches post-fit setup-cost minimisation off.
    void check_hold_cap();

    // Legality (rtm_flow_checks.cpp).
    void first_time_clear_legality_flags();
    void clear_legality_flags();
    bool is_netlist_fully_legal() const;
    void dump_netlist_legality_status() const;
    // Depop legality always; the other three flags once the limit is reached.
    void check_legality();
    bool are_architectural_constraints_satisfied();
    static bool are_architectural_constraints_satisfied(const RTM_FLOW_STATE& state);
    void done_legalizing();
    void count_constraint_violations(int& hold_violations, int& arch_excess, const RTM_RETIMING_SOLUTION* solution,
                                     bool verbose);
    static void count_constraint_violations(const RTM_FLOW_STATE& state, int& hold_violations, int& arch_excess,
                                            const RTM_RETIMING_SOLUTION* solution, bool verbose);
    void print_summary_of_constraint_violations(const char* label);
    // Every failing constraint is logged, then any failure is the internal
    // error "!failed".
    void check_strict_violations(const RTM_SLACK_VEC& thresholds, const RTM_RETIMING_SOLUTION* solution);
    static void check_strict_violations(const RTM_FLOW_STATE& state, const RTM_SLACK_VEC& thresholds,
                                        const RTM_RETIMING_SOLUTION* solution);
    // Ids without a live node are passed over.
    void sanity_check_keepers_and_slots();
    static void sanity_check_keepers_and_slots(const RTM_FLOW_STATE& state);
    void collect_r_max_stats();
    static void collect_r_max_stats(const RTM_FLOW_STATE& state);

    // Cost and hold collection (rtm_flow_cost.cpp).
    void check_cost();
    bool is_hold_cost_okay(bool verbose) const;
    bool is_setup_cost_okay(bool verbose) const;
    bool is_netlist_cost_okay(bool verbose) const;
    void dump_netlist_cost_status() const;
    // At most once per iteration.
    void collect_hold_constraints();
    bool need_hold_constraints() const { return m_retiming_limit_reached; }
    void turn_on_incremental_sta();
    void turn_off_incremental_sta();

    // Pessimism and the sanity solve (rtm_flow_pessimism.cpp).
    // Setup edges whose slack is worse than their transfer's current worst
    // slack take that slack (once per edge in the flow object's life); their
    // transfers' bits are set in `flags`.
    void detect_pessimism(const RTM_SLACK_VEC& current, KTL_BOOL_VECTOR& flags);
    static void detect_pessimism(RTM_FLOW_STATE& state, KTL_HASH_SET_LITE<int>& corrected, const RTM_SLACK_VEC& current,
                                 KTL_BOOL_VECTOR& flags);
    // Reopens the high bound of every transfer that had a corrected edge.
    void handle_pessimism(const RTM_SLACK_VEC& current, RTM_SLACK_VEC& low, RTM_SLACK_VEC& high);
    // Whether the constraint graph is feasible without timing targets.
    bool run_single_solve_with_infinite_slack();

    // Limit search (rtm_flow_limit.cpp): per super clock transfer, in order,
    // the first negative cycle of a solve at a slack 2 x base_delta, 4 x
    // base_delta, ... ps above the transfer's worst-case slack, giving up
    // after the step passes RTM_MAX_DELTA_FOR_FINDING_NEG_CYCLE; empty when
    // none was found or the transfer is stopped (status 2 or 3). Every cycle
    // found (at most max_cycles per transfer) goes to the negative-cycle
    // analyzer. A base or count below 1 is taken as 1.
    std::vector<std::vector<unsigned long>> determine_limit_per_super_ct(int base_delta, int max_cycles);
    static std::vector<std::vector<unsigned long>> determine_limit_per_super_ct(RTM_FLOW_STATE& state, int base_delta,
                                                                                int max_cycles);

    // --- The iterative algorithm --------------------------------------------------
    // Iterates solve, resolution, conversion and re-analysis until every
    // super clock transfer is at its bound and the netlist is legal and
    // cost-acceptable (rtm_flow_algorithm.cpp). `cap`, when not empty, caps
    // the high bounds. False only after a fatal error of an iteration.
    bool run_retiming_algorithm(const RTM_SLACK_VEC& cap, bool keep_going_first, bool skyhop_base);

    // One iteration (rtm_flow_iteration.cpp). Solves until resolution
    // accepts m_incremental_solution; false when no solution was found
    // (`fatal` after a repopulation failure). The passes are capped by the
    // INI key "rtm_max_resolution_passes" (default 1000).
    bool single_retime_plus_resolution_loop(RTM_SLACK_VEC& low, RTM_SLACK_VEC& high, RTM_SLACK_VEC& epsilon,
                                            RTM_RESOLUTION_RESULT_INFO& result_info, bool& fatal, bool& non_fatal);
    // The solve of one pass: true when `solution` holds a non-zero solution
    // for the window.
    bool run_single_iteration_of_retiming_algorithm(RTM_SLACK_VEC& low, RTM_SLACK_VEC& high, RTM_SLACK_VEC& epsilon,
                                                    RTM_RETIMING_SOLUTION& solution,
                                                    std::vector<std::vector<unsigned long>>& negative_cycles,
                                                    bool& no_valid_solution);
    // The flow-retimer refinement of a solve.
    bool run_flow_retimer(RTM_RETIMING_SOLUTION& solution, const RTM_SLACK_VEC& low);
    void run_max_flow_retimer(RTM_RETIMING_SOLUTION& solution, const RTM_SLACK_VEC& low);

    // Resolution services (rtm_flow_resolution.cpp).
    // One resolution pass of m_incremental_solution: true when accepted; a
    // retry from scratch rebuilds the netlists and folds the cumulative
    // solution into m_incremental_solution.
    bool perform_intermediate_resolution(RTM_RESOLUTION_RESULT_INFO& result_info);
    // Resolves and applies `solution` and adds it to the cumulative solution.
    RTM_RESOLUTION_RESULT_INFO call_one_iteration_resolution(const RTM_RETIMING_SOLUTION& solution, bool fill_atom_info,
                                                             bool with_initial_condition, bool checkpoints);
    // Takes `solution` back out of the netlists; `solution` is unchanged on
    // return.
    void undo_solution(RTM_RETIMING_SOLUTION& solution);
    // Undoes every move and re-applies the cumulative solution with power-up
    // values; `work` is scratch.
    void apply_final_resolution(RTM_RESOLUTION_RESULT_INFO& result_info, RTM_RETIMING_SOLUTION& work);
    void apply_final_resolution_and_check_timing(RTM_RESOLUTION_RESULT_INFO& result_info);
    void apply_current_solution_from_scratch(bool force_base_rebuild);
    // The analysis after a rebuild or a re-application: no constraints,
    // incremental unless a full one is forced.
    void perform_post_rebuild_timing_analysis();

    // Outer loops in place of the plain one.
    // The router's loop (rtm_flow_k_aware.cpp): `output` is the router's
    // std::vector<PER_DOMAIN_INFO>, emptied, then filled with one status per
    // super clock transfer. True.
    bool run_rtm_flow_outer_loop_inc_k_aware(void* output);
    // The limiting chain of every transfer as its router status; false (no
    // further pass wanted).
    bool run_routing_analysis(std::vector<PER_DOMAIN_INFO>& info);
    // A chain type's router status; an RTL loop is a dependency loop, and
    // a value outside 0 to 5 is the internal error "Unkonwn nc_type: %d".
    static PER_DOMAIN_INFO::STATUS get_router_status(int chain_type);
    // Applies the raw solution file "solution" (rtm_flow_replay.cpp). True.
    bool run_load_solution_resolution();
    // Moves every movable node as far as it goes in one direction
    // (rtm_flow_greedy.cpp); false when the greedy constraints admit no
    // solution, and nothing is applied then.
    bool run_min_flow_greedy_resolution(bool forward);
    // Retimes, then retimes again without dynamic hold constraints and with
    // raised targets (rtm_flow_hold_loops.cpp). True.
    bool run_rtm_flow_hold_pessimism_investigation();
    // The raised target of one transfer's worst-case slack; an unbounded
    // slack stays.
    static RTM_SLACK get_hold_pessimism_target(const RTM_SLACK& wc, unsigned long sct);
    // Retimes until no transfer's critical chain is limited by a hold or
    // arch constraint on a short path (rtm_flow_hold_loops.cpp): each such
    // constraint is neutralised, a hold constraint's slot relaxed to a hold
    // requirement of -100 ps, an arch constraint's edges given one register
    // more (at most 127). True.
    bool run_rtm_flow_dynamic_hold_path_classification();
    // Handles the first constraint of the short paths that gives a result;
    // true when one did.
    bool classify_short_paths_of_super_ct(const std::vector<RTM_NC_SHORT_PATH>& short_paths);
    // The outer and inner passes of the classification.
    void classification_passes(RTM_NC_ANALYZER& analyzer, int max_outer, int max_inner);
    // False when the constraint has no second (first) dual-graph edge.
    bool relax_hold_constraint_slot(const RBF_EDGE* constraint);
    bool relax_arch_constraint_edges(const RBF_EDGE* constraint);
    // Resolves and applies `solution` with atom information; any failure is
    // the internal error "Final cumulative resolution failed!".
    void resolve_and_apply_final_solution(const RTM_RETIMING_SOLUTION& solution);

    // Retiming values and register maps (rtm_flow_stats.cpp).
    bool find_r_value_helper(const CDB_ATOM_NODE* atom, int& r, unsigned long long* bypassed) const;
    void print_r_value_statistics();
    void dump_excess_reg_usage();
    static void dump_excess_reg_usage(const RTM_FLOW_STATE& state);
    void build_reg_maps();
    static void build_reg_maps(RTM_FLOW_STATE& state);

    // The algorithm's state as the checks read and write it.
    bool is_depop_legal() const { return m_depop_legal; }
    bool is_hold_legal() const { return m_hold_legal; }
    bool is_clock_count_legal() const { return m_clock_count_legal; }
    bool is_initial_condition_legal() const { return m_initial_condition_legal; }
    bool need_post_legalization_check() const { return m_need_post_legalization_check; }
    bool is_retiming_limit_reached() const { return m_retiming_limit_reached; }
    void set_retiming_limit_reached(bool on) { m_retiming_limit_reached = on; }
    void set_legality_flags(bool depop, bool hold, bool clock_count, bool initial_condition)
    {
        m_depop_legal = depop;
        m_hold_legal = hold;
        m_clock_count_legal = clock_count;
        m_initial_condition_legal = initial_condition;
    }
    void set_cost_minimized(bool setup, bool hold)
    {
        m_setup_cost_minimized = setup;
        m_hold_cost_minimized = hold;
    }
    void set_cost_minimization_enabled(bool setup, bool hold)
    {
        m_minimize_setup_cost_enabled = setup;
        m_minimize_hold_cost_enabled = hold;
    }
    int64_t num_hold_violations() const { return m_num_hold_violations; }
    void set_num_hold_violations(int64_t n) { m_num_hold_violations = n; }
    uint32_t num_new_hold_constraints() const { return m_num_new_hold_constraints; }
    void set_num_new_hold_constraints(uint32_t n) { m_num_new_hold_constraints = n; }
    bool hold_collected_this_iteration() const { return m_hold_collected_this_iteration; }
    void set_hold_collected_this_iteration(bool on) { m_hold_collected_this_iteration = on; }
    int global_iteration() const { return m_global_iteration; }
    void set_global_iteration(int n) { m_global_iteration = n; }
    RTM_SLACK_VEC& low_slack() { return m_low_slack; }
    RTM_SLACK_VEC& high_slack() { return m_high_slack; }
    const RTM_SLACK_VEC& wc_slack() const { return m_wc_slack; }
    const RTM_SLACK_VEC& original_wc_slack() const { return m_original_wc_slack; }
    int iteration() const { return m_iteration; }
    RTM_RETIMING_SOLUTION& incremental_solution() { return m_incremental_solution; }
    bool is_atom_info_current() const { return m_atom_info_current; }
    const KTL_HASH_SET_LITE<int>& pessimistic_edge_ids() const { return m_pessimistic_edge_ids; }

    // --- State ---------------------------------------------------------------------
    RTM_FLOW_STATE* flow_state() const { return m_flow_state.get(); }
    CMP_FACADE* facade() const { return m_facade; }
    CDB_ATOM_NETLIST* atom_netlist() const { return m_atom_netlist; }
    AMM_ATOM_MOD_UTILITY* amm_atom_mod_utility() const { return m_amm_atom_mod_utility; }
    RTM_ENV* env() const { return m_env; }
    Tcl_Interp* interp() const { return m_interp; }
    RTM_PERF& perf() { return m_perf; }
    bool is_ccpp_setting_replaced() const { return m_ccpp_setting_replaced; }
    int ccpp_saved_value() const { return m_ccpp_saved_value; }
    bool write_report() const { return m_write_report; }
    const RTM_FMAX_INFO& fmax_info() const { return m_fmax_info; }
    RTM_FMAX_INFO& fmax_info() { return m_fmax_info; }
    bool minimize_setup_cost_enabled() const { return m_minimize_setup_cost_enabled; }
    bool minimize_hold_cost_enabled() const { return m_minimize_hold_cost_enabled; }
    bool setup_cost_minimized() const { return m_setup_cost_minimized; }
    bool hold_cost_minimized() const { return m_hold_cost_minimized; }
    bool extended_heuristic_constraints() const { return m_extended_heuristic_constraints; }
    int heuristic_path_steps() const { return m_heuristic_path_steps; }

    // The solution-file switches, read when the library is loaded.
    static bool s_rtm_read_solution_from_file;
    static bool s_rtm_write_solution_to_file;

private:
    bool run_retime();
    bool run_retime_for_router(std::vector<PER_DOMAIN_INFO>& per_domain_info);
    bool run_early_retime(const ITERM_SET& dedicated_iterms, const ITERM_SET& shared_iterms, ATOM_LIST& modified_atoms);
    // Selects the depopulation log; false, after the critical warning, when
    // the compile is not timing driven or has no timing netlist.
    bool can_run_depopulation_step() const;
    // The facade's chip database entry (internal errors along the chain).
    void check_chip_db() const;
    // The forwarding frame: requires the predictor and selects its log.
    void require_racad(bool select_log) const;
    // Converts the slots resolution recorded as pending in both netlists.
    void convert_pending_slots();

    // Members in declaration order. Members of types that are not part of
    // the engine yet have no place here so far.
    int m_iteration = 0;
    int m_global_iteration = 0;
    bool m_depop_legal = false;
    bool m_hold_legal = false;
    bool m_clock_count_legal = false;
    bool m_initial_condition_legal = false;
    bool m_minimize_setup_cost_enabled = false;
    bool m_setup_cost_minimized = false;
    bool m_minimize_hold_cost_enabled = false;
    bool m_hold_cost_minimized = false;
    int64_t m_num_hold_violations = 0;
    uint32_t m_num_new_hold_constraints = 0;
    bool m_hold_collected_this_iteration = false;
    bool m_need_post_legalization_check = false;
    bool m_extended_heuristic_constraints = false;
    int m_heuristic_path_steps = 0;
    bool m_retiming_limit_reached = false;
    bool m_write_report = false;
    RTM_SLACK_VEC m_original_wc_slack;
    RTM_SLACK_VEC m_low_slack;
    RTM_SLACK_VEC m_high_slack;
    RTM_SLACK_VEC m_skyhop_base_high_slack;
    RTM_SLACK_VEC m_wc_slack;
    RTM_RETIMING_SOLUTION m_incremental_solution;
    // The atom manager's decisions describe the cumulative solution: set by
    // a pass that fills them, cleared by any later pass that moves registers
    // and by an undo.
    bool m_atom_info_current = false;
    KTL_HASH_SET_LITE<int> m_pessimistic_edge_ids;
    bool m_ccpp_setting_replaced = false;
    int m_ccpp_saved_value = -1;
    std::unique_ptr<RTM_FLOW_STATE> m_flow_state;
    // The fmax texts and worst-case slacks before retiming (set-up step 8).
    RTM_FMAX_INFO m_fmax_info;
    CMP_FACADE* m_facade = nullptr;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    AMM_ATOM_MOD_UTILITY* m_amm_atom_mod_utility = nullptr;
    RTM_ENV* m_env;
    Tcl_Interp* m_interp;
    // Made at construction with RTM_USE_CONSTRAINED_REPOP on, else at the
    // first repopulation request that needs it.
    std::unique_ptr<RTM_CONSTRAINED_REPOP> m_constrained_repop;
    // From the host's set-up call to its clean-up call.
    RTM_RACAD_RETIMING_PREDICTION* m_rtm_racad = nullptr;
    RTM_PERF m_perf;
    std::vector<std::string> m_profile_bin_names;
    std::vector<MEM_LOAD_STATUS> m_mem_load_status;
};

// The factory: selects the debug log "rtm_utility.log" and returns a new
// flow object over the host's interpreter and `env`; the caller owns it.
// Null when the flow object could not be built (the reason was posted).
extern "C" RTM_EXPORT RTM_UTILITY* rtm_utility_factory(RTM_ENV* env);
