// The negative-cycle analyzer: explains an infeasible retiming.
//
// When the retiming constraints have no solution the Bellman-Ford solver
// hands over a negative cycle, a list of constraint-edge ids whose weights
// sum below zero. The analyzer turns it into netlist paths through the
// unified view (one merged path around the cycle, cut where its direction
// changes), marks their entries (critical, unusable, restricted, shared,
// short, long) and gives the cycle a critical-chain type, which the flow
// driver, the router request, the reports and the Skyhop loop read.
//
// Everything runs on the calling thread. The analyzer reads the run's
// structures through the run state and changes none of them; it keeps only
// the chain type of its last analysis between calls.
//
// The sources are split by topic: entries, texts and marks
// (rtm_nc_analyzer.cpp), the netlist searches (rtm_nc_analyzer_search.cpp),
// and path editing with the driver (rtm_nc_analyzer_paths.cpp).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"

class CDB_ATOM_NODE;
class RBF_EDGE;
class RTM_DONT_TOUCH;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_FLOW_STATE;

// The critical-chain type of an analysed cycle.
struct RTM_CHAIN
{
    enum TYPE : int
    {
        NONE_TYPE = 0,                 // nothing to explain: empty cycle or no paths
        LACK_REG_TYPE = 1,             // the paths do not close: the chain needs more registers
        SHORT_LONG_TYPE = 2,           // an entry lies on a short path: hold and setup conflict
        RETIMING_DEPENDENCY_TYPE = 3,  // the paths close through more than one path
        RTL_LOOP_TYPE = 4,             // a single path closes on itself
        PATH_LIMIT_TYPE = 5,           // no register location on the path could take another register
        UNANALYZED_TYPE = 6,           // a new analyzer's value; never a result
    };
    // The name the reports show: "None", "Insufficient Registers", "Short
    // Path/Long Path", "Retiming Dependency Loop", "RTL Loop", "Path Limit".
    // Any other value (UNANALYZED_TYPE included) has no name: the internal
    // error "type >= NONE_TYPE && type <= PATH_LIMIT_TYPE".
    static const char* get_type_string(TYPE type);
};

// One element of an explanation path: a netlist node, the constraints that
// bound the path there, and marks. A plain value.
class RTM_NC_PATH_ENTRY
{
public:
    // Slots of m_constraints.
    enum SLOT
    {
        NODE_SLOT = 0,   // a constraint on the node itself (the node kinds, exception, ...)
        BEGIN_SLOT = 1,  // a path-shaped constraint whose netlist path begins here
        END_SLOT = 2,    // a path-shaped constraint whose netlist path ends here
    };

    RTM_NC_PATH_ENTRY() = default;
    // A fresh entry: the node, no constraints, no marks.
    explicit RTM_NC_PATH_ENTRY(RNL_NODE_P node) : m_rnl_node(node) {}
    // The node, then, with a dual graph, `constraint` sorted into the slots
    // (initialize_constraints, which needs a constraint: "constraint");
    // without one all slots stay empty.
    RTM_NC_PATH_ENTRY(RNL_NODE_P node, const RTM_DUAL_GRAPH* dual_graph, const RTM_DRIX_SLOT_MGR& slot_mgr,
                      const RBF_EDGE* constraint);

    // Empties the slots, then puts the constraint where its kind and its
    // dual-graph edges' keepers say (the .cpp has the table). A dual-graph
    // edge id beyond the graph is the dual graph's "is_valid_edge_id(edge_id)".
    void initialize_constraints(const RTM_DUAL_GRAPH* dual_graph, const RTM_DRIX_SLOT_MGR& slot_mgr,
                                const RBF_EDGE* constraint);
    // Each slot becomes prioritize_constraints(own, other's): ties keep the
    // own constraint.
    void update_constraints(const RTM_NC_PATH_ENTRY& other);
    void copy_constraints_from(const RTM_NC_PATH_ENTRY& other);
    // Sets m_is_critical when the other's is set; never clears it.
    void update_criticality(const RTM_NC_PATH_ENTRY& other);

    RNL_NODE_P get_rnl_node() const { return m_rnl_node; }
    bool is_on_bwd_path() const { return m_is_on_bwd_path; }
    // The node slot holds an exception constraint.
    bool is_exception_entry() const;

    // --- Texts ---------------------------------------------------------------------------
    // The entry's row: the don't-touch text for a !touch node constraint,
    // "%-8s rdg_node=%d" for the other node kinds, otherwise the standard row
    // "%-4s %-5s %-9s %-9s TDB %-8d %-3s %-10s %-3s %-3s %s", which needs a
    // node ("m_rnl_node").
    std::string get_string(const RTM_DUAL_GRAPH* dual_graph, const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                           const RTM_DRIX_SLOT_MGR& slot_mgr) const;
    // Logs the row.
    void print(const RTM_DUAL_GRAPH* dual_graph, const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
               const RTM_DRIX_SLOT_MGR& slot_mgr) const;
    // The text of a !touch constraint from dual-graph node src to dst: which
    // side the host is on, the sorted reason names of the node's slots and of
    // its own record, then the records' texts.
    std::string dont_touch_string(unsigned int dst, unsigned int src, const RTM_DUAL_GRAPH* dual_graph,
                                  const RTM_DONT_TOUCH_MGR* dont_touch_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr) const;
    // The reason names, and the record texts, of the slots of the dual-graph
    // edges at offsets [first, last) of the graph's combined edge list.
    void dont_touch_edges_reason_strings(unsigned int first, unsigned int last, std::set<std::string>& reasons,
                                         const RTM_DUAL_GRAPH* dual_graph, const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                                         const RTM_DRIX_SLOT_MGR& slot_mgr) const;
    std::string dont_touch_edges_string(unsigned int first, unsigned int last, const RTM_DUAL_GRAPH* dual_graph,
                                        const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                                        const RTM_DRIX_SLOT_MGR& slot_mgr) const;
    // The names of one record's reasons; reasons 18 and 20 get "-RAM" on a
    // RAM or LUT-RAM atom and "-DSP" on a DSP block.
    void dont_touch_reason_strings(const CDB_ATOM_NODE* atom, const RTM_DONT_TOUCH& record,
                                   std::set<std::string>& reasons, const RTM_DUAL_GRAPH* dual_graph,
                                   const RTM_DONT_TOUCH_MGR* dont_touch_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr) const;

    // Key policy: the node id when the entry has a node, else the node-slot
    // constraint's source ^ destination (0 without one). Equal when the node
    // handles are; two node-less entries are equal when both node slots are
    // empty, or both hold constraints with the same ends.
    struct KTL_OPS
    {
        static unsigned int hash(const RTM_NC_PATH_ENTRY& key) noexcept;
        static bool equal(const RTM_NC_PATH_ENTRY& a, const RTM_NC_PATH_ENTRY& b) noexcept;
    };

    const RBF_EDGE* m_constraints[3] = {nullptr, nullptr, nullptr};
    RNL_NODE_P m_rnl_node;
    bool m_is_bwd = false;          // "BWD": reached moving backward; inverted by every reversal
    bool m_is_long = false;         // "LONG"
    bool m_is_short = false;        // "SHORT"
    bool m_is_unusable = false;     // a register site inside a short stretch of weight <= 0
    bool m_is_restricted = false;   // where a restrict constraint of weight <= 0 ends
    bool m_is_on_bwd_path = false;  // the same on every entry of one path
    bool m_is_critical = false;     // inside a negative-weight setup stretch
    bool m_is_extension = false;    // "EXT": added beyond the ends the search gave
    bool m_is_shared = false;       // shared with a neighbouring path that runs the other way
};

// A hold-limited stretch of an explanation path and the constraint (arch,
// s_hold, d_hold or restrict) that limits it.
struct RTM_NC_SHORT_PATH
{
    const RBF_EDGE* m_constraint = nullptr;
    std::vector<RTM_NC_PATH_ENTRY> m_path;
};

using RTM_NC_PATH = std::vector<RTM_NC_PATH_ENTRY>;
using RTM_NC_PATHS = std::vector<RTM_NC_PATH>;
using RTM_NC_CYCLE = std::vector<unsigned long>;

// The higher-priority constraint of two (the first one on ties): a present
// one over none; a negative-weight setup or h_setup; a !touch; then by kind
// in the order vlat, backward, forward, bounded, synch_fw_only, power_up,
// latency, arch, d_hold, s_hold, setup, h_setup, basic, ram_latency, tied;
// otherwise the first.
const RBF_EDGE* prioritize_constraints(const RBF_EDGE* a, const RBF_EDGE* b);
// Every maximal run of critical entries as (first, last) indices, in order.
std::vector<std::pair<uint32_t, uint32_t>> l_find_critical_sections(const RTM_NC_PATH& path);
// Reverses the order and inverts m_is_bwd of every entry.
void l_reverse_path(RTM_NC_PATH& path);
// Logs the short-path records with their nodes' names ("nullptr" for none).
void print_short_paths(const std::vector<RTM_NC_SHORT_PATH>& records, const RNL_NETLIST* view);
// Appends the hold-limited stretches of short backward paths.
void find_short_paths(const RTM_NC_PATHS& paths, std::vector<RTM_NC_SHORT_PATH>& out);

class RTM_NC_ANALYZER
{
public:
    // The record of one node in a level search (find_path).
    struct FIND_PATH_DATA
    {
        bool m_visited = false;
        RNL_NODE_P m_next_node;  // the node reached from, towards the search's start
    };
    // The record of one (node, moving forward) key in a fill search.
    struct BIDIR_DATA
    {
        bool m_visited = false;
        bool m_forward = false;  // reached by a step moving forward
        RNL_NODE_P m_prev_node;
        bool m_prev_forward = false;  // (m_prev_node, m_prev_forward) is the predecessor key
        // The search's own bookkeeping: the key was taken from a work list
        // once, and it was expanded. A key taken again changes nothing
        // unless it may be expanded now and was not before.
        bool m_listed = false;
        bool m_expanded = false;
        int8_t m_is_join_point = -1;  // the node's join-point test once made; -1 before
    };
    using FIND_PATH_MAP = KTL_HASH_LITE<RNL_NODE_P, FIND_PATH_DATA>;
    using BIDIR_KEY = std::pair<RNL_NODE_P, bool>;
    using BIDIR_MAP = KTL_HASH_LITE<BIDIR_KEY, BIDIR_DATA>;
    // Retiming-netlist edge id -> worst-case slack, for one constraint.
    using SLACK_CACHE = KTL_HASH_LITE<int, int>;

    explicit RTM_NC_ANALYZER(RTM_FLOW_STATE* flow_state);
    ~RTM_NC_ANALYZER() = default;
    RTM_NC_ANALYZER(const RTM_NC_ANALYZER&) = delete;
    RTM_NC_ANALYZER& operator=(const RTM_NC_ANALYZER&) = delete;

    // The chain type of the last analysis (UNANALYZED_TYPE before the first).
    RTM_CHAIN::TYPE get_chain_type() const { return m_chain_type; }

    // --- Entry points ----------------------------------------------------------------
    // Builds the explanation inside the profile bin "NC Analyzer" (closed on
    // every way out), logs it, then "*** Negative Cycle Analysis Complete
    // ***"; keeps no paths.
    RTM_CHAIN::TYPE analyze(const RTM_NC_CYCLE& cycle);
    // The timing-netlist constraint graph's form: does nothing, NONE_TYPE.
    RTM_CHAIN::TYPE analyze(const std::vector<RTM_TDB_CG_ADAPTER::EDGE_TDB_CG*>& cycle);
    // Logs the cycle summary, then builds the explanation into `paths`.
    RTM_CHAIN::TYPE get_summary_info(const RTM_NC_CYCLE& cycle, RTM_NC_PATHS& paths);
    // Builds the explanation, appends its short paths and logs them.
    RTM_CHAIN::TYPE get_short_path_info(const RTM_NC_CYCLE& cycle, RTM_NC_PATHS& paths,
                                        std::vector<RTM_NC_SHORT_PATH>& short_paths);
    // The driver: replaces `paths` by the explanation, stores and returns the
    // chain type. A cycle id without a live constraint edge is an internal
    // error naming the id.
    RTM_CHAIN::TYPE get_path_for_negative_cycle(const RTM_NC_CYCLE& cycle, RTM_NC_PATHS& paths);
    // The position the driver starts at (the lowest position of the first
    // rule that applies; the .cpp lists them).
    int compute_starting_edge(const RTM_NC_CYCLE& cycle) const;
    // Extends the ends of the paths that do not close the chain to the
    // nearest registers (`start_edge` is not used).
    void find_appropriate_endpoints(RTM_NC_PATHS& paths, const RBF_EDGE* start_edge);

    // --- Texts -------------------------------------------------------------------------
    void print_nc(const RTM_NC_CYCLE& cycle) const;
    void print_detail(const RTM_NC_CYCLE& cycle, const RTM_NC_PATHS& paths) const;
    void print_lack_reg(const RTM_NC_CYCLE& cycle) const;
    void print_short_long(const RTM_NC_CYCLE& cycle) const;
    void print_architecture_limit(const RTM_NC_CYCLE& cycle) const;
    void print_loop(const RTM_NC_CYCLE& cycle) const;
    void print_path(const RTM_NC_PATH& path) const;
    void print_path(const RTM_NC_PATHS& paths) const;
    void print_negative_cycle(const RTM_NC_CYCLE& cycle);

    // --- Netlist path of one constraint ---------------------------------------------
    // Fills `path` with the netlist path of a setup, h_setup, arch, s_hold,
    // d_hold, ram_latency or restrict constraint and records the constraint
    // in its end slots. A failed search leaves the ends; a constraint without
    // a second dual-graph edge is not searched and gives the one-entry path
    // of its first keeper.
    void find_path_for_edge(const RBF_EDGE* rbf_edge, RTM_NC_PATH& path, bool stop_at_slots);
    // The level search from `to` backwards to `from`, one register level per
    // step; on success `path` runs from `from` to `to`.
    bool find_path(RNL_NODE_P from, RNL_NODE_P to, RTM_NC_PATH& path, SLACK_CACHE& slack_cache, int level_limit,
                   bool stop_at_slots, bool setup);
    // Expands `current` depth-first through combinational logic, most
    // critical fanin first; keepers met go to `next_level`.
    bool find_path_helper(FIND_PATH_MAP& data, RNL_NODE_P target, RNL_NODE_P current, RTM_NC_PATH& next_level,
                          SLACK_CACHE& slack_cache, bool stop_at_slots, bool setup);
    int get_wc_slack(const TDB_EDGE* edge, bool setup, SLACK_CACHE& slack_cache) const;
    int get_wc_slack(const RTM_EDGE* edge, bool setup, SLACK_CACHE& slack_cache) const;
    int get_wc_slack(RNL_EDGE_P edge, bool setup, SLACK_CACHE& slack_cache) const;
    bool should_skip_edge(RNL_EDGE_P edge) const;
    // A register site or a timing node.
    bool is_valid_join_point(RNL_NODE_P node) const;

    // --- Path editing --------------------------------------------------------------------
    int simple_merge_paths(RTM_NC_PATH& dst, const RTM_NC_PATH& src) const;
    void trim_path_forward(RTM_NC_PATH& path) const;
    void trim_path_backward(RTM_NC_PATH& path) const;
    void loop_reduce(RTM_NC_PATH& path) const;
    void loop_prune(RTM_NC_PATHS& paths) const;
    void split_single_path_into_connected_paths(const RTM_NC_PATH& path, RTM_NC_PATHS& paths) const;
    void get_path_for_negative_cycle_finalize_helper(RTM_NC_PATH& tmp_path, bool reversed) const;
    void try_merge_first_and_last_paths(RTM_NC_PATHS& paths) const;
    void simplify_exception_paths(RTM_NC_PATHS& paths) const;

    // --- Fill paths and extension ------------------------------------------------------
    // The path from `src` to `dst` with the fewest levels, starting backward
    // when `backward`; a bidirectional search may turn at join points.
    // False, with `path` empty, when `dst` cannot be reached.
    bool find_fill_path(RNL_NODE_P src, bool backward, RNL_NODE_P dst, RTM_NC_PATH& path, bool bidirectional);
    // Expands one key into `next_level`; returns the number of keys it
    // marked visited.
    int find_fill_path_visit_helper(RNL_NODE_P node, bool from_forward, bool forward, BIDIR_MAP& records,
                                    std::vector<BIDIR_KEY>& next_level);
    bool find_bidir_path(RNL_NODE_P src, bool backward, RNL_NODE_P dst, RTM_NC_PATH& path);
    bool find_unidir_path(RNL_NODE_P src, bool backward, RNL_NODE_P dst, RTM_NC_PATH& path);
    // Joins the end of `path` to the beginning of `tmp_path` (the netlist
    // path of the constraint at position i of the cycle) by a fill path;
    // both may be the same vector.
    void create_and_merge_fill_path(const RTM_NC_CYCLE& cycle, RTM_NC_PATH& path, RTM_NC_PATH& tmp_path, bool backward,
                                    int i);
    // The path from `start` to the nearest register in the direction, into
    // the empty `ext`; `path` is not used.
    void extend_helper(const RTM_NC_PATH& path, RTM_NC_PATH& ext, RNL_NODE_P start, bool forward) const;
    void extend_path_forward(RTM_NC_PATH& path) const;
    void extend_path_backward(RTM_NC_PATH& path) const;

    // --- Marks and classification ---------------------------------------------------
    void mark_critical_nodes(RTM_NC_PATH& path) const;
    void find_unusable_nodes(const RTM_NC_PATH& path, KTL_HASH_SET_LITE<int>& ids) const;
    void find_restricted_nodes(const RTM_NC_PATH& path, KTL_HASH_SET_LITE<int>& ids) const;
    void mark_unusable_nodes(RTM_NC_PATHS& paths, const KTL_HASH_SET_LITE<int>& ids) const;
    void mark_restricted_nodes(RTM_NC_PATHS& paths, const KTL_HASH_SET_LITE<int>& ids) const;
    void mark_shared_nodes(RTM_NC_PATHS& paths) const;
    void mark_nodes_as_short_or_long(RTM_NC_PATHS& paths) const;
    RTM_CHAIN::TYPE analyze_type_from_paths(const RTM_NC_CYCLE& cycle, const RTM_NC_PATHS& paths) const;
    bool is_path_limit_nc(const RTM_NC_CYCLE& cycle, const RTM_NC_PATH& path) const;
    void mark_simple_short_path_as_arch_limit(RTM_NC_PATHS& paths);
    bool is_retiming_dependency(const RTM_NC_PATH& path) const;

private:
    // The run's structures; each missing one is an internal error.
    const RTM_DUAL_GRAPH* l_dual_graph() const;
    const RTM_DRIX_SLOT_MGR& l_slot_mgr() const;
    const RNL_NETLIST* l_view() const;
    const RTM_DONT_TOUCH_MGR* l_dont_touch_mgr() const;
    // The live constraint edge of a cycle id; none is an internal error
    // naming the id.
    const RBF_EDGE* l_edge(unsigned long id) const;
    // The keeper of a dual-graph edge (absent for RDG_INVALID_EDGE_ID).
    RNL_NODE_P l_keeper(unsigned int rdg_edge_id) const;
    bool l_is_register_site(RNL_NODE_P node) const;
    std::string l_name(RNL_NODE_P node) const;
    // Merging entry `from` into `into`: slot priorities and criticality.
    static void l_merge_entry(RTM_NC_PATH_ENTRY& into, const RTM_NC_PATH_ENTRY& from);
    void l_handle_path_constraint(const RTM_NC_CYCLE& cycle, const RBF_EDGE* e, int c, RTM_NC_PATH& merged,
                                  bool& backward_fill);

    RTM_FLOW_STATE* m_flow_state;
    RTM_CHAIN::TYPE m_chain_type = RTM_CHAIN::UNANALYZED_TYPE;
};
