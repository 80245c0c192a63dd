// The retimer's timing analysis: the object that turns the host timing
// analysis into constraint-graph edges for one retiming run.
//
// This abstract base holds the per-run state every constraint generator
// shares (thresholds, heuristic step data, the node map of the analysis in
// progress, the clock-transfer view, the analysis flags and the constraint
// counter with its mutex), the plain host analysis run, the worst setup and
// hold path searches and the constraint history a path search records. The
// live analysis RTM_TIMING_ANALYSIS_ITERATOR derives from it and implements
// the pure virtual operations (analysis pass, hold constraints, worst-slack
// information, worst edges).
//
// Threads: the path searches, history operations and delay queries read the
// netlists, the slot model, the dual graph and the slack calculators and
// write only caller-owned vectors, so the constraint passes call them from
// parallel endpoint loops. m_num_timing_constraints is the one shared
// counter written there (under m_mutex while the flow state is
// multi-threaded). The analysis run and the threshold setters run on the
// calling thread only.
#pragma once

#include <pthread.h>

#include <string>
#include <utility>
#include <vector>

#include "host/tdb/tdb_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/netlist/rtm_slack.h"

class CDB_ATOM_NODE;
class NODE_TO_RDG_NODE_ID;
class RTM_COMMON_TIMING_ANALYSIS;
class RTM_CONSTRAINT_GRAPH;
class RTM_CORNER_MGR;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_EDGE;
struct RTM_HOLD_FAILURE_NODE;
class RTM_FLOW_STATE;
class RTM_NETLIST;
class RTM_NODE;
class RTM_SKIP;
class RTM_TDB_NETLIST_MGR;
class RTM_VARIABLE_LATENCY;
class TDC_ACCESSORIES_CALLBACK_INTERFACE;
// Relevant clock transfers / Static setup constraints
class STA_SLACK_CALCULATOR;
// Heuristic constraints
class CDB_ATOM_OTERM;
class RTM_CONSTRAINT_GRAPH;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;

class RTM_NEAREST_CLOCK_MAP;
class RTM_TIMING_ANALYSIS
{
public:
    // The direction of a path search from an endpoint.
    enum DIRECTION
    {
        DIRECTION_FORWARD = 0,   // through fanout edges; the far end is the destination
        DIRECTION_BACKWARD = 1,  // through synchronous fanin edges; the far end is the source
    };

    // The worst slack of a node over its slack records.
    struct WC_SLACK_INFO
    {
        int m_src_clock_id = -1;
        int m_dst_clock_id = -1;
        bool m_src_clock_inverted = false;
        bool m_dst_clock_inverted = false;
        // {slack, latch time minus launch time}.
        RTM_SLACK m_slack = RTM_SLACK(static_cast<int>(0x80000001u), static_cast<int>(0x80000001u));
    };

    // One node passed by a path search.
    template <class NODE>
    struct CONSTRAINT_HISTORY_INFO_TMPL
    {
        NODE m_node{};
        // Sum of the maximum edge delays from the path's start up to and
        // including the edge that reached the node, ps.
        int m_delay = 0;
        // Registers passed so far (the search records what its caller gives).
        int m_num_reg = 0;
        // Length of the Skyhop-relaxable atom list right after the node.
        unsigned int m_num_skyhopable_atoms = 0;

        bool operator==(const CONSTRAINT_HISTORY_INFO_TMPL& o) const
        {
            return m_node == o.m_node && m_delay == o.m_delay && m_num_reg == o.m_num_reg &&
                   m_num_skyhopable_atoms == o.m_num_skyhopable_atoms;
        }
        bool operator!=(const CONSTRAINT_HISTORY_INFO_TMPL& o) const { return !(*this == o); }
    };
    using TDB_HISTORY_INFO = CONSTRAINT_HISTORY_INFO_TMPL<const TDB_NODE*>;
    using RTM_HISTORY_INFO = CONSTRAINT_HISTORY_INFO_TMPL<const RTM_NODE*>;
    using RNL_HISTORY_INFO = CONSTRAINT_HISTORY_INFO_TMPL<RNL_NODE_P>;
    using TDB_HISTORY = std::vector<TDB_HISTORY_INFO>;
    using RTM_HISTORY = std::vector<RTM_HISTORY_INFO>;
    using RNL_HISTORY = std::vector<RNL_HISTORY_INFO>;

    // Skyhop-relaxable atoms met on a path, first-seen order, no duplicates.
    using ATOM_LIST = std::vector<const CDB_ATOM_NODE*>;
    // A worst-edge answer: the edge (null when none) and its slack
    // (RTM_SLACK::MAX_SLACK with no edge).
    using EDGE_SLACK = std::pair<const TDB_EDGE*, RTM_SLACK>;
    using EDGE_SLACK_LIST = std::vector<EDGE_SLACK>;

    // Takes the run state and the variable-latency analysis (may be null);
    // a mutex that cannot be made is the internal error
    // "mutex: pthread_mutex_init failed".
    RTM_TIMING_ANALYSIS(RTM_FLOW_STATE& flow_state, RTM_VARIABLE_LATENCY* vlat);
    RTM_TIMING_ANALYSIS(const RTM_TIMING_ANALYSIS&) = delete;
    RTM_TIMING_ANALYSIS& operator=(const RTM_TIMING_ANALYSIS&) = delete;

    // --- Virtual interface (slot order) ---------------------------------------------------
    virtual ~RTM_TIMING_ANALYSIS();
    // One analysis pass: `node_to_rdg_node_id` is given for the first
    // analysis of a run; `analysis_only` suppresses constraint generation.
    virtual void perform_timing_analysis(const NODE_TO_RDG_NODE_ID* node_to_rdg_node_id, bool analysis_only, bool setup,
                                         bool hold, bool incremental) = 0;
    // Replaces m_high_threshold by a copy of the argument (an empty vector
    // empties it).
    virtual void set_high_threshold(const RTM_SLACK_VEC& high_threshold);
    virtual void add_hold_constraints(bool full) = 0;
    // The node's worst slack over its setup (or hold) records whose clocks
    // are not excluded (-1: none excluded); true only when all those records
    // have one clock pair, the same inversions and the same window.
    virtual bool get_wc_slack_info(const TDB_NODE* node, int excluded_src_clock, int excluded_dst_clock, bool setup,
                                   WC_SLACK_INFO& info) const = 0;
    // Among the node's fanout edges (direction 0) or synchronous fanin edges
    // (direction 1) whose skip state equals `skipped` and whose slack in the
    // (super clock transfer, requirement) bucket is below MAX_SLACK: the
    // smallest slack in RTM_SLACK order, equal slacks to the lower edge id.
    virtual EDGE_SLACK get_worst_edge(const TDB_NODE* node, int direction, bool skipped, unsigned int sct,
                                      int requirement, bool setup) const = 0;
    // The same candidates sorted by slack, equal slacks by edge id.
    virtual EDGE_SLACK_LIST get_all_edges(const TDB_NODE* node, int direction, bool skipped, unsigned int sct,
                                          int requirement, bool setup) const = 0;

    // --- Host analysis run ---------------------------------------------------------------------
    // Hold is analysed and constrained together with setup
    // (RTM_UNION_SETUP_HOLD).
    static bool is_simultaneous_setup_hold_enabled();

    // Runs the host analysis for setup and/or hold with `callbacks`
    // installed (null: none); the callback installed before the call is
    // restored on every way out. `netlist`, when given, is the netlist the
    // node-id debug dump writes. Returns whether the analysis succeeded, so
    // that callers never build constraints from stale slacks.
    //
    // The post-compute Tcl hook "rtm_post_compute_slack_script.tcl" is handed
    // to the host only when the INI key "rtm_run_post_compute_slack_script"
    // is on (default off): the host would run that file from the working
    // directory.
    static bool perform_vanilla_timing_analysis(TDC_ACCESSORIES_CALLBACK_INTERFACE* callbacks, bool setup, bool hold,
                                                TDB_NETLIST* netlist);

    // --- Skyhop-relaxable atoms and the constraint history ----------------------------------
    // Appends the node's atom when it is a DSP block without sufficient
    // registers or an unregistered RAM, unless it is listed already.
    // Instances: (const TDB_NODE*, TDB_NETLIST), (const RTM_NODE*,
    // RTM_NETLIST: through the timing node when backed by one, else the
    // node's own atom) and (RNL_NODE_P, RNL_NETLIST).
    template <class NODE, class NETLIST>
    static void add_skyhopable_atom_from_node(NODE node, const NETLIST* netlist, ATOM_LIST& atoms);

    // Clears `to` and copies every entry, each node as a retiming handle.
    static void copy_history(RNL_HISTORY& to, const RTM_HISTORY& from);
    static void copy_history(RNL_HISTORY& to, const TDB_HISTORY& from);
    // Logs the title, then "    %lu: %s %d %d %d" per entry. Instances:
    // (RTM_NODE, RTM_NETLIST), (TDB_NODE, TDB_NETLIST), (RNL_NODE_P,
    // RNL_NETLIST).
    template <class NODE, class NETLIST>
    static void dump_constraint_history_vec(const std::vector<CONSTRAINT_HISTORY_INFO_TMPL<NODE>>& history,
                                            const NETLIST* netlist, const char* title);
    // Whether the searches of one setup path over the two netlists passed the
    // same nodes with the same numbers; needs RTM_NETLIST_TEST_COMPARE and
    // RTM_NETLIST_EXPAND_TDB_RES. Mismatches are logged with both histories.
    static bool compare_constraint_history_vec(const TDB_HISTORY& tdb_history, const RTM_HISTORY& rtm_history,
                                               const TDB_NETLIST* tdb_netlist, const RTM_NETLIST* rtm_netlist,
                                               const RNL_NETLIST* rnl_netlist);
    // Entry-by-entry equality of two retiming-netlist histories (logged when
    // they differ).
    static bool compare_constraint_history_vec(const RTM_HISTORY& history_1, const RTM_HISTORY& history_2,
                                               const RTM_NETLIST* rtm_netlist);

    // --- Worst setup and hold path search (rtm_timing_analysis_paths.cpp) --------------------
    // The last timing edge of the worst setup path that starts with
    // `first_edge` (its far end a timing node), null at a dead end. `node` is
    // not read. One history entry per node passed before the end.
    const TDB_EDGE* get_worst_setup_path_with_tdb_netlist(const TDB_NODE* node, int direction, int sct, int requirement,
                                                          const TDB_EDGE* first_edge, TDB_HISTORY& history, int num_reg,
                                                          ATOM_LIST& atoms) const;
    // The same walk on the retiming netlist, routed connections expanded
    // into their routing-element chains: the last retiming edge of the path,
    // or null.
    const RTM_EDGE* get_worst_setup_path_with_rtm_netlist(const TDB_NODE* node, int direction, int sct, int requirement,
                                                          const TDB_EDGE* first_edge, RTM_HISTORY& history, int num_reg,
                                                          ATOM_LIST& atoms) const;
    // The first node on the chain of worst edges from `node` (included) that
    // has a retiming-netlist counterpart; null when the chain ends first.
    const TDB_NODE* get_next_non_re_worst_endpoint(const TDB_NODE* node, int direction, int sct, int requirement,
                                                   bool setup, const RTM_NETLIST* rtm_netlist) const;
    // The retiming edges leading from `current` to `other` in the search
    // direction, ordered from `current` to `other`; empty when the chain
    // crosses a forbidden edge with RTM_NETLIST_EXPAND_TDB_RES off.
    static std::vector<const RTM_EDGE*> get_rtm_re_edges(const RTM_NODE* current, const RTM_NODE* other, int direction,
                                                         const RTM_NETLIST* rtm_netlist);
    // At most one self setup constraint for an endpoint whose worst skipped
    // edge stays inside its own register slot.
    void add_self_timing_constraints(const TDB_NODE* node, int direction, unsigned int sct, int requirement);
    // The timing node ending the worst hold path that starts with
    // `first_edge`, null at a dead end. The four outputs are cleared first.
    const TDB_NODE* get_worst_hold_path(const TDB_NODE* node, int direction, int sct, int requirement,
                                        const TDB_EDGE* first_edge, int slack_limit, const TDB_NODE*& bypassed_ff,
                                        const TDB_NODE*& bypassed_free_ff, const TDB_NODE*& multi_reg_node,
                                        bool& more_ffs) const;
    // Records what a non-timing node on a hold path is.
    void check_for_bypassed_ff(const TDB_NODE* node, const TDB_NODE*& bypassed_ff, const TDB_NODE*& bypassed_free_ff,
                               const TDB_NODE*& multi_reg_node, bool& more_ffs) const;
    // True when one slot is to be killed instead of constraining the hold
    // path; both slot arguments then hold the victim slot.
    bool check_kill_slot(const TDB_NODE* src_node, RTM_DRIX_SLOT& src_slot, const TDB_NODE* dst_node,
                         RTM_DRIX_SLOT& dst_slot, bool more_ffs) const;
    // The clock delay of a register node; 0x80000001 for any other node.
    // A null corner is the node's netlist's current corner.
    int get_clock_delay(const TDB_NODE* node, TDB_MAXMIN maxmin, TDB_CORNER* corner) const;
    // The clock-to-data delay of the register passage of the two edges at
    // the setup corner; 0 when no saved register delay exists.
    int get_tdq_delay(const TDB_EDGE* first, const TDB_EDGE* second) const;
    // Swaps the edges when the direction is not 0.
    int get_tdq_delay(const TDB_EDGE* first, const TDB_EDGE* second, int direction) const;
    // The cross-clock restrictions of the clock-transfer view with the run's
    // constraint graph and m_node_to_rdg_node_id.
    void add_cross_clock_constraints_and_dont_touches();
    // The edge budget of the all-paths heuristic at `depth`: keeps the first
    // candidates of the slack-sorted list, drops the rest.
    static void limit_all_paths_edges(EDGE_SLACK_LIST& edges, const TDB_NETLIST* tdb_netlist, int depth);

    // --- Relevant clock transfers and static setup (rtm_timing_analysis_relevant_cts.cpp,
    //     rtm_timing_analysis_static_setup.cpp) --------------------------------------------------
    // (members of those areas are inserted here)
    // Relevant clock transfers
    // Adds the relevant clock transfers of every netlist node to the
    // dual-graph nodes it belongs to (both ends of a keeper site's slot
    // edge); in the first analysis (RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS)
    // extends them across extended cut nodes; then rebuilds the graph's
    // node-to-super-clock-transfer maps.
    void compute_relevant_cts();
    // Sizes `cts` to the clock-transfer count (bits kept below it) and sets
    // the transfers of the node's kept fanout and synchronous fanin edges.
    void compute_relevant_cts(RNL_NODE_P node, KTL_BOOL_VECTOR& cts);
    // First analysis only: gives the dual-graph nodes beside the extended
    // cut nodes the clock transfers found beyond them.
    void set_relevant_cts_for_extended_cut_nodes();
    // The depth-first walk of the extension from one extended cut node, each
    // node entered once; `cts` and `found_dont_touch` are shared by the whole
    // walk. `visited` (one bit per node id) is clear on entry and on return.
    void set_relevant_cts_for_extended_cut_nodes_walk(RNL_NODE_P start, DIRECTION dir, KTL_BOOL_VECTOR& cts,
                                                      bool& found_dont_touch, KTL_BOOL_VECTOR& visited);
    // Logs every relevant transfer of a dual-graph node outside the super
    // clock transfer of its lowest one; then "!sanity_check_failed" unless
    // developer assertions are disabled.
    void check_relevant_cts_against_super_cts();
    // Static setup constraints
    // Node stack of the static setup walk: (node, delay of the edge into it).
    using STATIC_SETUP_STACK = std::vector<std::pair<RNL_NODE_P, int>>;
    // The static setup estimate: h_setup edges for the same-clock
    // launch-capture pairs whose estimated slack is below the threshold of
    // their super clock transfer.
    void add_static_setup_constraints(const RTM_SLACK_VEC& threshold);
    // Checks one launching keeper and walks its fanout edges.
    void apply_static_setup_constraints_from_node(RNL_NODE_P keeper, const RTM_SLACK_VEC& threshold,
                                                  KTL_BOOL_VECTOR& on_path, STATIC_SETUP_STACK& stack,
                                                  const STA_SLACK_CALCULATOR& calc, bool verbose);
    // Follows one edge: estimates (and constrains) at a keeper site, walks
    // on past it through at most one register.
    void check_edge_for_static_setup(RNL_EDGE_P edge, RNL_NODE_P keeper, const CDB_ATOM_OTERM* clock_oterm,
                                     int src_clock_delay, int clock_id, int tco, int delay, int num_reg,
                                     const RTM_SLACK_VEC& threshold, std::vector<const CDB_ATOM_NODE*> atoms,
                                     const STA_SLACK_CALCULATOR& calc, KTL_BOOL_VECTOR& on_path,
                                     STATIC_SETUP_STACK& stack, unsigned long depth, bool verbose);
    // The delay of one edge for the estimate, ps.
    int get_edge_delay_for_static_setup(RNL_EDGE_P edge, bool leaves_launching_keeper, bool verbose);
    // The first clock output term of the keeper's only relevant clock (a
    // same-clock transfer on the chosen side of its slot), null otherwise;
    // sets clock_id.
    const CDB_ATOM_OTERM* get_clock_oterm_for_static_setup(RNL_NODE_P keeper, bool use_source_side, int& clock_id,
                                                           bool verbose);
    // True when the walk may not follow the edge: skip rules, unconstrained,
    // or slack records of another clock or window, with an exception, or
    // without a timed record of the clock.
    bool should_skip_edge_for_static_setup(RNL_EDGE_P edge, int clock_id, int requirement,
                                           const STA_SLACK_CALCULATOR& calc, bool verbose);

protected:
    // Static setup constraints
    // The first clock output term the nearest-clock map records for a clock
    // (null when none).
    virtual const CDB_ATOM_OTERM* get_first_clock_oterm_of_clock(int clock_id) const;

public:
    // --- Heuristic constraints and all-paths heuristic (rtm_timing_analysis_heuristics.cpp,
    //     rtm_timing_analysis_all_paths.cpp) --------------------------------------------------------
    // (members of those areas are inserted here)
    // Heuristic constraints
    // The plain walk: heuristic setup edges (kind h_setup) between the start
    // node's slot and the slots of the keeper sites of `history`, taken from
    // the far end back down to `history_lower_bound`; each carries the
    // estimated slack of the partial path cut there, and the walk ends at
    // the first cut whose slack is not below `heuristic_threshold`. `kind`
    // names the caller in the debug lines ("simple", "internal",
    // "all_paths"). `extra_guardband` adds RTM_EXTRA_HEURISTIC_CONSTRAINTS_
    // GUARDBAND also between two register ends; `mark_extended` filters the
    // cuts against the base slack and marks those behind the far register.
    void add_heuristic_timing_constraint_from_and_to(
        RNL_NODE_P rnl_original_node, RNL_NODE_P rnl_other_node, const CDB_ATOM_OTERM* clock_source, const char* kind,
        const RNL_HISTORY& history, size_t history_lower_bound, const RTM_SLACK& base_slack, int starting_delay,
        int direction, int super_ct_id, int requirement, const RTM_SLACK& setup_threshold,
        const RTM_SLACK& heuristic_threshold, const ATOM_LIST& skyhop_atoms, bool extra_guardband, bool mark_extended);
    // The plain walk repeated from every keeper site of the path (up to the
    // first entry behind a register) as the start of a shorter path to the
    // same far node. Needs RTM_HEURISTIC_CONSTRAINTS and
    // RTM_INTERNAL_HEURISTIC_CONSTRAINTS outside early retiming.
    void add_internal_heuristic_timing_constraint_from_and_to(RNL_NODE_P rnl_original_node, RNL_NODE_P rnl_other_node,
                                                              const CDB_ATOM_OTERM* clock_source, RTM_SLACK base_slack,
                                                              int starting_delay, const RNL_HISTORY& history,
                                                              size_t history_lower_bound, int direction,
                                                              int super_ct_id, int requirement,
                                                              RTM_SLACK setup_threshold, RTM_SLACK heuristic_threshold,
                                                              ATOM_LIST skyhop_atoms, bool mark_extended);
    // Continues the worst path through the register at its far end (reached
    // through `last_edge`) to the next worst endpoint: appends the entries
    // behind it to `history` (delays offset to run on, register count 1) and
    // their Skyhop atoms to `skyhop_atoms`. Adds nothing when the far slot
    // cannot be passed, at a dead end or when the extension search fails.
    void add_extended_heuristic_timing_constraint_from_and_to(RNL_NODE_P rnl_original_node, RNL_NODE_P rnl_other_node,
                                                              RNL_EDGE_P last_edge, const CDB_ATOM_OTERM* clock_source,
                                                              RNL_HISTORY& history, int direction, int super_ct_id,
                                                              int requirement, ATOM_LIST& skyhop_atoms);
    // All-paths heuristic (rtm_timing_analysis_all_paths.cpp)
    // Bounded depth-first search over the near-critical paths from the start
    // node (candidates of get_all_edges, cut by limit_all_paths_edges; each
    // timing node reached at most once); every complete path other than the
    // worst one goes to the plain walk (kind "all_paths") from the point it
    // left the previous path, and to the internal walk with
    // RTM_INTERNAL_HEURISTIC_CONSTRAINTS. Needs RTM_NETLIST_EXPAND_TDB_RES off
    // and a retiming netlist. Iterative (explicit stack).
    void add_all_paths_heuristic(const TDB_NODE* tdb_original_node, const TDB_NODE* tdb_other_node,
                                 const CDB_ATOM_OTERM* clock_source, const RNL_HISTORY& base_history,
                                 const RTM_SLACK& base_slack, int starting_delay, int direction, int super_ct_id,
                                 int requirement, const RTM_SLACK& setup_threshold,
                                 const RTM_SLACK& heuristic_threshold);

protected:
    // Services of the nearest-clock map and of the register-slot delays
    // (0x80000001: no delay known), virtual so that walk tests can fix them.
    virtual int get_clock_map_delay(const CDB_ATOM_OTERM* clock_source, const RTM_DRIX_SLOT& slot, TDB_MAXMIN maxmin,
                                    TDB_CORNER* corner) const;
    virtual int get_sector_clock_re_gid_from_slot(const CDB_ATOM_OTERM* clock_source, const RTM_DRIX_SLOT& slot) const;
    virtual int get_spine_tap_re(const CDB_ATOM_OTERM* clock_source, const RTM_DRIX_SLOT& slot) const;
    virtual int get_drix_tco_or_tsu(RNL_NODE_P node, bool tco, unsigned long corner_index) const;
    // The check of every complete all-paths history:
    // verify_constraint_history_vec.
    virtual void verify_all_paths_history(const RTM_HISTORY& history, int direction,
                                          const RTM_NETLIST* rtm_netlist) const;

public:
    // --- Setup and hold constraints (rtm_timing_analysis_constraints.cpp) --------------------------
    // Setup constraint generation
    // The setup constraints of one endpoint of the (sct, requirement)
    // bucket, searching forward (direction 0, the node launches) or backward
    // (1, the node captures): its self constraints; when its worst edge is
    // below `setup_threshold` (or m_extended_heuristics is on), one setup
    // edge to the register slot at the other end of the worst path, with the
    // Skyhop-relaxable atoms met, and the heuristic edges along the path.
    // Runs on the workers of the setup pass; it writes only through the
    // constraint graph's batch queue.
    void add_timing_constraint_from_and_to(const TDB_NODE* node, int direction, int sct, int requirement,
                                           RTM_SLACK setup_threshold, RTM_SLACK heuristic_threshold);
    // Recomputes the delays and register counts along a retiming-netlist
    // history of two or more entries; a missing step edge or a mismatch is
    // an internal error (the history is dumped under "verify history:").
    void verify_constraint_history_vec(const RTM_HISTORY& history, int direction, const RTM_NETLIST* rtm_netlist) const;
    // Hold constraint generation
    // The hold constraint of one endpoint of the (sct, requirement) bucket:
    // when its worst hold edge is below RTM_HOLD_SLACK_THRESHOLD, one dynamic
    // hold edge over the short path to the register at the other end (at
    // most one register may remain on the stretch), or, when the path runs
    // through a bypassed or multi-register element and check_kill_slot says
    // so, one that keeps the victim slot empty. Each constraint added is
    // noted in `failures` when given (workers note into their own lists; the
    // calling thread hands them to the dynamic-hold record).
    void add_hold_constraints_from_or_to(const TDB_NODE* node, int direction, unsigned int sct, int requirement,
                                         std::vector<RTM_HOLD_FAILURE_NODE>* failures = nullptr);

    // --- Members in declaration order ------------------------------------------------------------
    // Analyses performed in this run (the live class counts them).
    unsigned int m_num_timing_analyses = 0;
    // Per super clock transfer, the slack at or above which an endpoint
    // needs no setup constraint; empty until the first set_high_threshold.
    RTM_SLACK_VEC m_high_threshold;
    // Extended heuristic constraints are wanted (set by the flow driver).
    bool m_extended_heuristics = false;
    // Per super clock transfer, the smallest heuristic step.
    RTM_SLACK_VEC m_min_heuristic_step;
    // The flow driver's heuristic granularity; -1 = none.
    int m_heuristic_granularity = -1;
    // The node map of the analysis in progress; null otherwise.
    const NODE_TO_RDG_NODE_ID* m_node_to_rdg_node_id = nullptr;
    // True while the analysis in progress was given a node map.
    bool m_first_timing_analysis = false;
    // Per super clock transfer, timing-constraint edges added or updated in
    // the current constraint pass.
    std::vector<unsigned int> m_num_constraints_per_sct;
    // The clock-transfer view; set by the live class's constructor.
    RTM_COMMON_TIMING_ANALYSIS* m_common_timing_analysis = nullptr;
    // The analysis in progress generates no constraints.
    bool m_analysis_only = false;
    bool m_include_setup_analysis = true;
    bool m_include_hold_analysis = false;
    // Setup constraints requested in the current constraint pass.
    unsigned int m_num_timing_constraints = 0;
    // Guards m_num_timing_constraints while the flow state is multi-threaded.
    pthread_mutex_t m_mutex;
    RTM_FLOW_STATE& m_flow_state;
    // The run's variable-latency analysis (may be null).
    RTM_VARIABLE_LATENCY* m_vlat;

    // --- Run components -------------------------------------------------------------------------
    // The components the searches and constraint adders read. Each accessor
    // answers the bound component when one is bound, else the flow state's.
    // The live analysis binds none; a creator without a complete run state
    // (an analysis over hand-made structures) binds what it has.
    struct COMPONENTS
    {
        TDB_NETLIST* m_tdb_netlist = nullptr;
        RTM_NETLIST* m_rtm_netlist = nullptr;
        RNL_NETLIST* m_rnl_netlist = nullptr;
        RTM_CORNER_MGR* m_corner_mgr = nullptr;
        RTM_TDB_NETLIST_MGR* m_tdb_netlist_mgr = nullptr;
        RTM_DRIX_SLOT_MGR* m_drix_slot_mgr = nullptr;
        RTM_DUAL_GRAPH* m_dual_graph = nullptr;
        RTM_CONSTRAINT_GRAPH* m_constraint_graph = nullptr;
        RTM_SKIP* m_skip = nullptr;
        RTM_DONT_TOUCH_MGR* m_dont_touch_mgr = nullptr;
        RTM_NEAREST_CLOCK_MAP* m_clock_map = nullptr;
    };
    void bind_components(const COMPONENTS& components) { m_bound = components; }
    TDB_NETLIST* tdb_netlist() const;
    // Null when the run has no retiming netlist.
    RTM_NETLIST* rtm_netlist() const;
    RNL_NETLIST* rnl_netlist() const;
    RTM_CORNER_MGR* corner_mgr() const;
    RTM_TDB_NETLIST_MGR* tdb_netlist_mgr() const;
    RTM_DRIX_SLOT_MGR* drix_slot_mgr() const;
    RTM_DUAL_GRAPH* dual_graph() const;
    RTM_CONSTRAINT_GRAPH* constraint_graph() const;
    RTM_SKIP* skip() const;
    RTM_DONT_TOUCH_MGR* dont_touch_mgr() const;
    // The corner manager's setup corner and its index; null and 0 without a
    // corner manager.
    TDB_CORNER* setup_corner() const;
    unsigned long setup_corner_index() const;
    // The nearest-clock map; the internal error "clock_map" when the run
    // has none.
    RTM_NEAREST_CLOCK_MAP* clock_map() const;
    // The unified-view handle of a timing node: its retiming node in a
    // retiming-based view (a null handle when it has none), else itself.
    RNL_NODE_P view_node(const TDB_NODE* node) const;
    // The register capacity of the dual-graph edge of the node's slot; 0
    // when the node is no keeper site or its slot has no dual-graph edge.
    int node_capacity(RNL_NODE_P node) const;
    // The node ids of a view run from 0 to this count: the retiming
    // netlist's when the view has one, else the host timing netlist's (0
    // without either).
    static int view_node_count(const RNL_NETLIST* view);

protected:
    // Adds one to m_num_timing_constraints, under m_mutex while the flow
    // state is multi-threaded.
    void increment_num_timing_constraints();

private:
    COMPONENTS m_bound;
};
