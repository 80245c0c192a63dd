// The run state: the composition root of one retiming run.
//
// The flow object creates one RTM_FLOW_STATE on its first retiming request,
// builds it once with initialize() and keeps it for every later request
// until the flow object goes. The state owns every structure of the run,
// holds the run's mode flags and the bookkeeping that the iterative
// algorithm and the flow retimers keep between iterations, and is passed to
// the components, which reach each other through its accessors.
//
// The build runs the run's fixed construction order. Components of that
// order that are not part of the engine yet are left out: up to and
// including the choice of the startup timing netlist their steps are skipped
// (each leaves a "not built yet: NAME (skipped)" line in the debug log), so
// that the set-up can be driven that far; the first one needed after it, and
// any optional step whose option asks for a missing component, ends the
// build with the internal error "not built yet: NAME".
//
// Host's calling thread only; parallel passes of the components read the
// state without locks and write only their own entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/sta/sta_analysis_mode.h"
#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/restrictions/rtm_bport.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/flow/rtm_unload.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/flow_retimers/rtm_lut_chain_info.h"

class AMM_ATOM_MOD_MANAGER;
class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_NETLIST;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class CMP_FACADE;
class DYGR_DIE_INFO;
class RTM_ENV;
class RBF_EDGE_INFO_MGR;
class RTM_CONSTRAINT_GRAPH;
class RTM_DONT_TOUCH_MGR;
class RTM_DUAL_GRAPH;
class RTM_DYNAMIC_HOLD;
class RTM_NC_ANALYZER;
class RTM_STATIC_HOLD;
class RTM_HOLD_FIX_COST_EST;
class NODE_TO_RDG_NODE_ID;
class RTM_RAM_RW_LATENCY_INFO;
class RTM_RESOLUTION;
class RTM_ATOM_MGR;
class RTM_SCC;
class RTM_VLAT_INFO;
class RTM_PERF;
class RTM_REPORT;
class RTM_RETIMING_SOLUTION;
class RTM_SKIP;
class RTM_SYNCHRONIZER;
class RTM_TIMING_ANALYSIS_ITERATOR;
class RTM_VARIABLE_LATENCY;
struct Tcl_Interp;

// The power-up value of a register slot.
struct RTM_POWER_UP
{
    bool m_dont_care = false;
    bool m_powers_up_high = false;
};

// The lags around a register slot and the atom output term that owns it:
// what the atom-netlist writer reads per slot.
struct RTM_RETIME_OFFSETS
{
    int32_t m_src_r = 0;
    int32_t m_dst_r = 0;
    const CDB_ATOM_OTERM* m_oterm = nullptr;
};

// One clock's fmax as the run's report gives it: the clock name, the fmax
// of its minimum period and that of its restricted minimum period. Each
// fmax text is "INF" (any period), "N/A" (no period) or "%.2f MHz".
struct CLOCK_FMAX_PAIR
{
    std::string m_clock_name;
    std::string m_fmax;
    std::string m_restricted_fmax;
};

class RBF_EDGE;
class RTM_SMALL_NS_SOLVER;
// Destroys a kept small-cost network-simplex solver (defined with the
// min-cost-flow retimer, which makes them).
struct RTM_SMALL_NS_SOLVER_DELETER
{
    void operator()(RTM_SMALL_NS_SOLVER* solver) const;
};

class RTM_CLOCK_LEGALITY_CHECK;
class RTM_NEAREST_CLOCK_MAP;
class RTM_FLOW_STATE
{
public:
    // Stores the host handles (not owned) and records the device family of
    // the current device: exactly one of family 28 (is_vk) and family 48
    // (is_ht) must hold, else the internal error "m_is_vk != m_is_ht". No
    // current device is the internal error "device".
    RTM_FLOW_STATE(CDB_ATOM_NETLIST* atom_netlist, CMP_FACADE* facade, Tcl_Interp* interp, RTM_PERF* perf);
    RTM_FLOW_STATE();
    // Releases the run's structures: the constraint graph first, then the
    // atom-modification utility when the state made it, then the host
    // handles are dropped without being released, then every other member
    // in reverse declaration order.
    ~RTM_FLOW_STATE();
    RTM_FLOW_STATE(const RTM_FLOW_STATE&) = delete;
    RTM_FLOW_STATE& operator=(const RTM_FLOW_STATE&) = delete;

    // Builds the run's structures in their fixed order (see the file
    // comment). Early retiming must not run in the retimer compile stage and
    // post-fit retiming must ("m_is_in_tesso_retimer != m_is_in_early_rtm").
    // Nothing is rolled back on failure.
    void initialize(RTM_ENV* env, bool is_early_rtm);
    // Only the members the timing-netlist manager works with, for its own
    // tests and benches: the capacity policy, the memory relief, the
    // corners, the retiming netlist (RTM_NETLIST_ENABLE), the view, the slot
    // manager and the manager on the host's current netlist. No device
    // graph, settings, delay model, clock map or startup netlist.
    void initialize_netlist_parts(bool is_early_rtm);

    // --- Flags and settings of the run -------------------------------------------
    bool is_in_early_rtm() const { return m_is_in_early_rtm; }
    bool is_in_tesso_retimer() const { return m_is_in_tesso_retimer; }
    bool is_skyhop_flow() const { return m_is_skyhop_flow; }
    bool is_force_ea_flow() const { return m_force_ea_flow; }
    bool is_vk() const { return m_is_vk; }
    bool is_ht() const { return m_is_ht; }
    bool is_force_full_timing_analysis() const { return m_force_full_timing_analysis; }
    void set_force_full_timing_analysis(bool on) { m_force_full_timing_analysis = on; }
    bool use_abs_slack_target() const { return m_use_abs_slack_target; }
    int abs_slack_target() const { return m_abs_slack_target; }
    bool is_flow_retimer_enabled() const { return m_use_flow_retimer; }
    bool minimize_register_area() const { return m_minimize_register_area; }
    bool flow_retiming_completed_once() const { return m_flow_retiming_completed_once; }

    // The target flag false and the value 0x7FFFFFFF, then the early or the
    // post-fit option pair of the run.
    void set_abs_slack_target();
    // Both flags false, then the early or the post-fit option pair.
    void set_flow_retimer_options();
    // On: puts the host timing engine into incremental mode (already on is
    // the internal error "!m_inc_mode_object"); off: leaves it (already off
    // is "m_inc_mode_object").
    void set_sta_incremental_mode(bool on);
    bool is_sta_incremental_mode() const { return m_inc_mode_object != nullptr; }

    // --- Components ---------------------------------------------------------------
    RTM_ENV* env() const { return m_env; }
    Tcl_Interp* interp() const { return m_interp; }
    CMP_FACADE* facade() const { return m_facade; }
    CDB_ATOM_NETLIST* atom_netlist() const { return m_atom_netlist; }
    RTM_PERF* perf() const { return m_perf; }
    CDB_CHIP_DB_ENTRY* chip_db() const { return m_chip_db; }
    DYGR_DIE_INFO* dygr_die_info() const { return m_dygr_die_info; }
    RTM_KSF* ksf() const { return m_ksf.get(); }
    // The run's report; none is "m_report != nullptr".
    RTM_REPORT* report() const;
    bool report_available() const { return m_report != nullptr; }
    RTM_DYGR* rtm_dygr() const { return m_dygr.get(); }
    RTM_UNLOAD* rtm_unload() const { return m_unload.get(); }
    RTM_CORNER_MGR* corner_mgr() const { return m_corner_mgr.get(); }
    const RTM_DELAY_MODEL* delay_model() const { return m_delay_model.get(); }
    // The nearest-clock map of a post-fit run; null in early retiming.
    RTM_NEAREST_CLOCK_MAP* clock_map() const { return m_clock_map.get(); }
    // The clock-count legality check of a post-fit run; null in early
    // retiming and until the build makes it.
    RTM_CLOCK_LEGALITY_CHECK* clock_legality_check() const { return m_clock_legality_check.get(); }
    RTM_TDB_NETLIST_MGR* tdb_netlist_mgr() const { return m_tdb_netlist_mgr.get(); }
    // The host timing netlist of the run (null before the manager exists).
    TDB_NETLIST* tdb_netlist() const;
    RTM_NETLIST* rtm_netlist() const { return m_rtm_netlist.get(); }
    RNL_NETLIST* rnl_netlist() const { return m_rnl_netlist.get(); }
    RTM_DRIX_SLOT_MGR* drix_slot_mgr() const { return m_drix_slot_mgr.get(); }
    RTM_BPORT* bport() const { return m_bport.get(); }
    RBF_EDGE_INFO_MGR* rbf_edge_info_mgr() const { return m_rbf_edge_info_mgr.get(); }
    RTM_SYNCHRONIZER* synchronizer() const { return m_synchronizer.get(); }
    RTM_SKIP* skip() const { return m_skip.get(); }
    RTM_DONT_TOUCH_MGR* dont_touch_mgr() const { return m_dont_touch_mgr.get(); }
    // The dual graph, its components and the constraint graph; null until
    // the build makes them.
    RTM_DUAL_GRAPH* dual_graph() const { return m_dual_graph.get(); }
    RTM_SCC* scc() const { return m_scc.get(); }
    RTM_CONSTRAINT_GRAPH* constraint_graph() const { return m_constraint_graph.get(); }
    bool vlat_info_available() const { return m_vlat_info != nullptr; }
    // None is "vlat_info_available()".
    RTM_VLAT_INFO* vlat_info() const;
    // The netlist-node to dual-graph-node map; the build discards it unless
    // a later step reads it.
    bool node_to_rdg_node_id_available() const { return m_node_to_rdg_node_id != nullptr; }
    // None is "node_to_rdg_node_id_available()".
    NODE_TO_RDG_NODE_ID* node_to_rdg_node_id() const;
    // The run's timing analysis; null until the build makes it.
    RTM_TIMING_ANALYSIS_ITERATOR* timing_analysis() const { return m_timing_analysis.get(); }
    // The dynamic hold analysis of a post-fit run; null in early retiming.
    RTM_DYNAMIC_HOLD* dynamic_hold() const { return m_dynamic_hold.get(); }
    // The run's negative-cycle analyzer; none is "m_nc_analyzer != nullptr".
    RTM_NC_ANALYZER* nc_analyzer() const;
    // The run's solution resolution; made once the run's constraints are
    // in place.
    bool resolution_available() const { return m_resolution != nullptr; }
    // None is "resolution_available()".
    RTM_RESOLUTION* resolution() const;
    bool atom_mgr_available() const { return m_atom_mgr != nullptr; }
    // None is "atom_mgr_available()".
    RTM_ATOM_MGR* atom_mgr() const;
    // The static hold analysis; absent with RTM_HOLD_DISABLE_STATIC_CONSTRAINTS
    // on, or in early retiming without
    // RTM_EARLY_RETIMING_POST_PLACEMENT_DO_STATIC_HOLD.
    bool static_hold_available() const { return m_static_hold != nullptr; }
    // None is "static_hold_available()".
    RTM_STATIC_HOLD* static_hold() const;
    // The hold-fix cost estimator of a post-fit run with
    // RTM_HOLD_FIX_COST_EST_DISABLE off; null otherwise.
    const RTM_HOLD_FIX_COST_EST* hold_fix_cost_est() const { return m_hold_fix_cost_est.get(); }
    // The RAM read/write latency pairs; null unless the build collects them.
    RTM_RAM_RW_LATENCY_INFO* ram_rw_latency_info() const { return m_ram_rw_latency_info.get(); }
    // The sum of every accepted retiming step; null until the build makes it.
    RTM_RETIMING_SOLUTION* cumulative_solution() const { return m_cumulative_solution.get(); }
    // Whether the run's analyses cover hold together with setup (fixed by
    // the build's first analysis).
    bool is_simultaneous_setup_hold() const { return m_simultaneous_setup_hold; }
    // Null unless the run uses free flip-flops after LUT outputs.
    RTM_LUTCELL_OTERM_TO_FREE_FF* free_ff_map() const { return m_free_ff_map.get(); }
    bool node_capacity_available() const { return m_node_capacity != nullptr; }
    // None is "node_capacity_available()".
    RTM_NODE_CAPACITY* node_capacity() const;
    // The run context's or the state's own utility; none is "m_amu".
    AMM_ATOM_MOD_UTILITY* amm_atom_mod_utility() const;
    KTL_HASH_LITE<int, RTM_POWER_UP>* power_up_map() const { return m_power_up_map.get(); }
    // Forgets the power-up map; setup_powers_up_map makes a new one.
    void drop_power_up_map() { m_power_up_map.reset(); }
    KTL_HASH_SET_LITE<unsigned int>* trivial_power_up_rdg_nodes() const { return m_trivial_power_up_rdg_nodes.get(); }
    // A new, empty trivial power-up node set (the run's initialization).
    void reset_trivial_power_up_rdg_nodes();
    // The run's add-pipelining groups; null until setup_add_pipelining_groups
    // ran (runs without RTM_SUPPORT_ADD_PIPELINING have none).
    ADD_PIPELINING_MGR* add_pipelining_mgr() const { return m_add_pipelining_mgr.get(); }

    // --- Bookkeeping kept between iterations and requests -------------------------
    std::vector<int>& rtm_stopped_early() { return m_rtm_stopped_early; }
    RTM_SLACK_VEC& sct_slack_cap() { return m_sct_slack_cap; }
    // The super clock transfers that the last run of the retiming algorithm
    // skipped because their starting slack was at or below the bad-slack
    // threshold, which is kept beside them; one flag per transfer, or empty.
    std::vector<bool>& skipped_bad_scts() { return m_skipped_bad_scts; }
    int& skipped_bad_sct_threshold() { return m_skipped_bad_sct_threshold; }
    std::vector<int>& num_hold_violations_per_sct() { return m_num_hold_violations_per_sct; }
    // The LUT-chain store: per dual-graph node the chains that end there,
    // sized by the first insertion (empty while no chain is stored). Read
    // and written under the early retimer's constraint mutex.
    std::vector<LUT_CHAIN_SET>& rdg_node_paths() { return m_rdg_node_paths; }
    // The cost-scaling fallback: only ever set, by any retimer thread, and
    // kept for the rest of the run.
    bool use_cost_scaling_fallback() const { return m_use_cost_scaling_fallback.load(std::memory_order_acquire); }
    void set_use_cost_scaling_fallback() { m_use_cost_scaling_fallback.store(true, std::memory_order_release); }
    // Whether the min-cost-flow retimers solve by cost scaling: the solver
    // option is 0 (above 1 is the internal error
    // "RTM_CFG::RTM_FLOW_RETIMER_SOLVER < static_cast<int>(MCF_SOLVER::NUM_SOLVERS)"),
    // the fallback is set, or an early retiming without timing analysis
    // that does not use network simplex.
    bool use_cost_scaling() const;
    // The kept small-cost solver and the id of the retimer that built it.
    // set_kept_solver publishes the solver before the id, so a reader that
    // sees its own id through solver_sct() also sees that id's solver.
    int solver_sct() const { return m_solver_sct.load(std::memory_order_acquire); }
    RTM_SMALL_NS_SOLVER* solver() const { return m_solver.get(); }
    bool has_solver() const { return m_solver != nullptr; }
    void set_kept_solver(std::unique_ptr<RTM_SMALL_NS_SOLVER, RTM_SMALL_NS_SOLVER_DELETER> solver, int sct);
    // Frees the kept solver before a build that replaces it; the id stays.
    void drop_kept_solver() { m_solver.reset(); }
    // Frees the kept solver with its arc table and used-last-iteration bits
    // once no solve follows (the end of a post-fit request); the ids and
    // flags stay.
    void release_kept_solver();
    void set_solver_sct(int sct) { m_solver_sct.store(sct, std::memory_order_release); }
    // The cumulative solution at the time the kept solver was built.
    RTM_RETIMING_SOLUTION& flow_retimer_solution() { return m_flow_retimer_solution; }
    const RTM_RETIMING_SOLUTION& flow_retimer_solution() const { return m_flow_retimer_solution; }
    void set_flow_retiming_completed_once(bool on) { m_flow_retiming_completed_once = on; }
    void set_early_rtm(bool on) { m_is_in_early_rtm = on; }
    // The estimated cost of fixing hold at the destination slot of a hold
    // constraint (its second dual-graph edge): 1.0 without an estimator. A
    // constraint without that edge, or whose slot has no location gid, is a
    // developer assertion; with assertions off it logs the warning and
    // answers 1.0.
    float get_hold_fix_cost_est(const RBF_EDGE& edge) const;
    // Clears every used-last-iteration bit (the size stays).
    void clear_used_last_iteration();
    // Stores the solver arc of an index, growing the table (new entries -1).
    void set_solver_arc(size_t index, int arc);
    const std::vector<int>& solver_arcs() const { return m_solver_arcs; }
    // The used-last-iteration bit of a constraint edge; ids beyond the bits
    // read as clear, and setting one grows the bits.
    void set_used_last_iteration(unsigned int edge_id);
    void unset_used_last_iteration(unsigned int edge_id);
    bool used_last_iteration(unsigned int edge_id) const;
    size_t num_used_last_iteration_bits() const { return m_used_last_iteration.size(); }

    // True while a parallel pass whose workers change shared structures
    // runs; the constraint graph then queues edge insertions.
    static bool is_multi_threaded() { return m_is_multi_threaded; }
    static void set_multi_threaded(bool on) { m_is_multi_threaded = on; }

    // --- Preparation services ------------------------------------------------------
    // The upper slack bound per super clock transfer at the start of the
    // algorithm: the logical maximum; with the absolute slack target, the
    // target; and, with the fmax cap, the target lowered for failing
    // transfers whose target frequency exceeds the cap.
    RTM_SLACK_VEC compute_initial_high_slack(const RTM_SLACK_VEC& wc) const;
    // Compares the per-clock fmax before and after register slots are
    // modelled: equal sizes and clock names (internal errors
    // "non_drix_fmax_info.size() == drix_fmax_info.size()" and
    // "non_drix_fmax_info[i].m_clock_name == drix_fmax_info[i].m_clock_name"),
    // and no relative change beyond RTM_BASE_FMAX_SANITY_CHECK_PERCENT (five
    // times that above 1000 MHz), else the internal error "Large delta
    // between non-drix fmax and drix/pre-retiming fmax: ...". Entries without
    // a finite fmax on either side ("INF", "N/A") and bases of 0 or less are
    // passed over with a debug line.
    static void check_fmax_delta(const std::vector<CLOCK_FMAX_PAIR>& non_drix_fmax_info,
                                 const std::vector<CLOCK_FMAX_PAIR>& drix_fmax_info);

    // Replaces the add-pipelining group table by the groups of the atom
    // netlist's registers; `amm` must be in query mode 1 unless
    // RTM_ADD_PIPELINING_FIXED_DEPTH is on (rtm_add_pipelining.cpp).
    void setup_add_pipelining_groups(AMM_ATOM_MOD_MANAGER* amm);

    // Clears the RE-node flag of every dual-graph node that touches logic,
    // a RAM, a DSP or a flip-flop with secondary signals, so that only pure
    // routing regions between simple registers keep it. Needs the host
    // timing netlist ("tdb_netlist() != nullptr"), the dual graph and the map
    // ("node_to_rdg_node_id != nullptr").
    void find_re_rdg_nodes(const NODE_TO_RDG_NODE_ID* node_to_rdg_node_id);

    // Logic-block clock-enable and synchronous-clear slots (family 28 only,
    // internal error "is_vk()" otherwise). Tying: the clock-enable slots of
    // one location group (x, y, index / 4) gain and lose registers together,
    // each tied to the group's first in edge order; differing register
    // counts end the run. Restricting: for each local input multiplexer
    // whose region alone feeds clock-enable (RTM_CE_LEIM_IS_NOT_DRIX) or
    // synchronous-clear (RTM_SCLR_LEIM_IS_NOT_DRIX) slots, the first such
    // slot in edge order may gain no register. Both insert directly.
    void tie_clock_enable_drixs();
    void disable_ce_sclr_leims();

    // Replaces the power-up map: per flip-flop or pre-placed register slot
    // of the dual graph {don't care, powers up High}; sets the statistic of
    // flip-flops whose power-up is not declared don't care.
    void setup_powers_up_map();

    // Writes `file_name`: the slot records of the keeper and anchor nodes of
    // the unified netlist with their atoms, then the atoms the
    // atom-modification manager forbids to retime, with its reasons. A file
    // that cannot be opened loses the writes.
    void dump_node_and_atom_info_echo_file(std::string file_name, TDB_NETLIST* tdb_netlist,
                                           AMM_ATOM_MOD_MANAGER* amm) const;

    // Restricts every routing-element and input-term slot that no clock can
    // reach (its keeper no register or latch) to hold no register: a
    // restriction from the slot to itself with maximum 0.
    void pre_restrict_drix_slots();

    // --- Structures the checks of the algorithm read ------------------------------
    // The cumulative solution of the atom-debug checkpoints; null unless made.
    const RTM_RETIMING_SOLUTION* debug_cumulative_solution() const { return m_debug_cumulative_solution.get(); }
    // The same, for the resolution to update; none is
    // "m_debug_cumulative_solution".
    RTM_RETIMING_SOLUTION& debug_cumulative_solution_for_update();
    // An all-zero debug cumulative solution over the dual graph.
    void make_debug_cumulative_solution();
    // The retime offsets per slot id; null until made.
    KTL_HASH_LITE<int, RTM_RETIME_OFFSETS>* offset_map() const { return m_offset_map.get(); }
    // The retime offsets of a slot; internal errors "m_offset_map" without
    // a map and "m_offset_map->exists(slot_id)" for a slot it does not hold.
    const RTM_RETIME_OFFSETS& get_retime_offset(int slot_id) const;
    // The cumulative solution over the dual graph, all zero (there must be
    // a dual graph with its host node).
    void make_cumulative_solution();
    // An empty offset map.
    void make_offset_map();
    // Takes a dual graph and its constraint graph built elsewhere (replacing
    // the state's; the constraint graph is released first), for analyses
    // of hand-made graphs.
    void adopt_graphs(std::unique_ptr<RTM_DUAL_GRAPH> dual_graph,
                      std::unique_ptr<RTM_CONSTRAINT_GRAPH> constraint_graph);

    // The per-clock fmax before register slots are modelled: a setup-only
    // analysis of the host's netlist, then the report's fmax summary into
    // `list`, logged as "Pre-drix fmax report:" and "%s %s" per clock.
    void get_base_non_drix_fmax(std::vector<CLOCK_FMAX_PAIR>& list);
    // The report's fmax summary of the current timing, logged as
    // "Post-drix (pre-retiming) fmax report:", compared with `list`
    // (check_fmax_delta).
    void check_base_non_drix_vs_drix_fmax(std::vector<CLOCK_FMAX_PAIR>& list);

    // For a run context without an atom-modification utility: readies the
    // host's atom modification and takes a utility of the state's own.
    void setup_amm_atom_mod_manager();
    // Under INI "rtm_force_partition_writable": clears the read-only status
    // of the top partition "|" when its atom netlist is not modifiable.
    void force_top_partition_writable();

private:
    // Steps of initialize().
    void release_previous_build();
    void initialize_device_handles();
    // Chooses the startup timing netlist; false when the build stops after
    // the first netlist build.
    bool initialize_startup_netlist();

    // Members in declaration order. The owned components of the run that
    // are not part of the engine yet have no member so far.
    // First, so that it is destroyed last.
    std::unique_ptr<RTM_NEAREST_CLOCK_MAP> m_clock_map;
    // Its destructor reads no other member.
    std::unique_ptr<RTM_CLOCK_LEGALITY_CHECK> m_clock_legality_check;
    std::unique_ptr<RTM_KSF> m_ksf;
    std::unique_ptr<RTM_NODE_CAPACITY> m_node_capacity;
    std::unique_ptr<RTM_TDB_NETLIST_MGR> m_tdb_netlist_mgr;
    std::unique_ptr<RTM_NETLIST> m_rtm_netlist;
    std::unique_ptr<RNL_NETLIST> m_rnl_netlist;
    std::unique_ptr<RTM_CORNER_MGR> m_corner_mgr;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_drix_slot_mgr;
    RTM_ENV* m_env = nullptr;
    Tcl_Interp* m_interp;
    CMP_FACADE* m_facade;
    CDB_ATOM_NETLIST* m_atom_netlist;
    RTM_PERF* m_perf;
    std::unique_ptr<KTL_HASH_LITE<int, RTM_POWER_UP>> m_power_up_map;
    std::unique_ptr<KTL_HASH_SET_LITE<unsigned int>> m_trivial_power_up_rdg_nodes;
    std::unique_ptr<RTM_UNLOAD> m_unload;
    // Frees this run's own host reports (sanitize_reports) before the
    // facade is dropped.
    std::unique_ptr<RTM_REPORT> m_report;
    std::unique_ptr<RTM_DYGR> m_dygr;
    std::unique_ptr<RTM_BPORT> m_bport;
    // After the corner manager and the device-graph wrapper, so that it is
    // destroyed before both.
    std::unique_ptr<RTM_DELAY_MODEL> m_delay_model;
    std::unique_ptr<RTM_LUTCELL_OTERM_TO_FREE_FF> m_free_ff_map;
    std::unique_ptr<ADD_PIPELINING_MGR> m_add_pipelining_mgr;
    std::unique_ptr<RBF_EDGE_INFO_MGR> m_rbf_edge_info_mgr;
    std::unique_ptr<RTM_SYNCHRONIZER> m_synchronizer;
    std::unique_ptr<RTM_SKIP> m_skip;
    // The build's variable-latency analysis; the skip rules use it until
    // the build lets go of it.
    std::unique_ptr<RTM_VARIABLE_LATENCY> m_build_variable_latency;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_dont_touch_mgr;
    std::unique_ptr<RTM_RETIMING_SOLUTION> m_cumulative_solution;
    std::unique_ptr<RTM_RETIMING_SOLUTION> m_debug_cumulative_solution;
    std::unique_ptr<KTL_HASH_LITE<int, RTM_RETIME_OFFSETS>> m_offset_map;
    // Made after the rules above and destroyed before them; the destructor
    // releases the constraint graph first.
    std::unique_ptr<RTM_VLAT_INFO> m_vlat_info;
    std::unique_ptr<NODE_TO_RDG_NODE_ID> m_node_to_rdg_node_id;
    std::unique_ptr<RTM_DUAL_GRAPH> m_dual_graph;
    std::unique_ptr<RTM_RAM_RW_LATENCY_INFO> m_ram_rw_latency_info;
    std::unique_ptr<RTM_SCC> m_scc;
    std::unique_ptr<RTM_CONSTRAINT_GRAPH> m_constraint_graph;
    std::unique_ptr<RTM_DYNAMIC_HOLD> m_dynamic_hold;
    std::unique_ptr<RTM_NC_ANALYZER> m_nc_analyzer;
    std::unique_ptr<RTM_STATIC_HOLD> m_static_hold;
    std::unique_ptr<RTM_HOLD_FIX_COST_EST> m_hold_fix_cost_est;
    std::unique_ptr<RTM_TIMING_ANALYSIS_ITERATOR> m_timing_analysis;
    // Reads the graphs, the slots and the timing analysis above: destroyed
    // before them.
    std::unique_ptr<RTM_RESOLUTION> m_resolution;
    // Reads the slots, the graphs and the run flags: destroyed first.
    std::unique_ptr<RTM_ATOM_MGR> m_atom_mgr;
    DYGR_DIE_INFO* m_dygr_die_info = nullptr;
    bool m_is_in_early_rtm = false;
    bool m_is_in_tesso_retimer = false;
    bool m_is_skyhop_flow = false;
    bool m_force_ea_flow = false;
    bool m_force_full_timing_analysis = true;
    bool m_simultaneous_setup_hold = false;
    std::unique_ptr<STA_TIMER_ENGINE_INCREMENTAL_MODE> m_inc_mode_object;
    CDB_CHIP_DB_ENTRY* m_chip_db = nullptr;
    AMM_ATOM_MOD_UTILITY* m_amu = nullptr;
    int m_abs_slack_target = 0x7FFFFFFF;
    bool m_owns_amu = false;
    bool m_use_flow_retimer = false;
    bool m_minimize_register_area = false;
    bool m_use_abs_slack_target = false;
    bool m_is_vk = false;
    bool m_is_ht = false;
    std::vector<int> m_rtm_stopped_early;
    std::atomic<bool> m_use_cost_scaling_fallback{false};
    RTM_SLACK_VEC m_sct_slack_cap;
    std::vector<bool> m_skipped_bad_scts;
    int m_skipped_bad_sct_threshold = 0;
    std::vector<LUT_CHAIN_SET> m_rdg_node_paths;
    std::vector<int> m_num_hold_violations_per_sct;
    std::unique_ptr<RTM_SMALL_NS_SOLVER, RTM_SMALL_NS_SOLVER_DELETER> m_solver;
    std::atomic<int> m_solver_sct{-1};
    RTM_RETIMING_SOLUTION m_flow_retimer_solution;
    KTL_BOOL_VECTOR m_used_last_iteration;
    bool m_flow_retiming_completed_once = false;
    std::vector<int> m_solver_arcs;

    static bool m_is_multi_threaded;
};
