// Solution resolution: turns a retiming solution into register queues per
// register slot.
//
// A round (initialize_for_new_round, apply, finalize_for_new_round) starts
// from the registers every dual-graph edge holds under the cumulative
// solution and moves them, one register at a time, across the nodes whose
// lag the round's increment asks to change. A depth-first walk over the
// strongly connected groups first makes neighbouring groups supply the
// registers a move needs. Registers that merge must share clock source and
// clock polarity and, in rounds that compute them, find consistent power-up
// values; when they do not, the round adds constraints to the constraint
// graph and answers retry (or retry from scratch). A round never edits a
// netlist.
//
// The nearest-register search (find_next_register) walks from a netlist
// node, depth first through kept edges (fanouts before fanins), to the first
// register driven by a global clock. The skip rules' component check uses it
// with `any_keeper` set and no resolution.
//
// Threads: everything runs on the caller's thread except the reset of the
// edge states when a round opens, a parallel loop joined before it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "host/cdb/cdb_atom.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "ktl_ops.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_initial_condition.h"

class RTM_DRIX_SLOT;
class RTM_DRIX_SLOT_MGR;
class RTM_FLOW_STATE;
struct RTM_DRIX_CONVERT_INFO;
class RTM_SCC;
class RTM_SKIP;

// Outcome of a check, a move or a round; merged by taking the larger.
enum RTM_RESOLUTION_RESULT_TYPE : int32_t
{
    RTM_RESOLUTION_SUCCESS = 0,
    RTM_RESOLUTION_RETRY = 1,               // constraints were added: solve again
    RTM_RESOLUTION_RETRY_FROM_SCRATCH = 2,  // rebuild the netlists and start over
};

// What the conversion records of one slot call for. ADD_INFO_* apply to a
// slot the atom manager does not record yet; BYPASS_FF_AS_NON_REG to
// ENABLE_RE_AS_REG to one it records ("in map").
enum REG_INFO_INSTRUCTION : int
{
    ADD_INFO_AS_NON_REG = 0,
    ADD_INFO_AS_REG = 1,
    BYPASS_FF_AS_NON_REG = 2,
    RESTORE_RE_AS_NON_REG = 3,
    RESTORE_FF_AS_REG = 4,
    ENABLE_RE_AS_REG = 5,
    RESOLUTION_FAILED = 6,
    NOOP = 7,
    NUM_REG_INFO_INSTRUCTIONS = 8,
};
// Printed names, indexed by instruction.
extern const char* const REG_INFO_INSTRUCTION_STR[NUM_REG_INFO_INSTRUCTIONS];

// The result of a round's walk.
struct RTM_RESOLUTION_RESULT_INFO
{
    // The frames' planned counts in the last pass: 0 exactly when a
    // completed round moved no register.
    uint64_t moved = 0;
    RTM_RESOLUTION_RESULT_TYPE status = RTM_RESOLUTION_SUCCESS;
};

// One register in an edge's queue.
struct QUEUE_POWERS_UP_INFO
{
    // Edge of the round-start register this one descends from (-1: none).
    unsigned int m_origin_edge = static_cast<unsigned int>(-1);
    // Edge of the round-start register whose name this one keeps (-1: none).
    unsigned int m_name_edge = static_cast<unsigned int>(-1);
    // Dual-graph node crossed by the creating move (-1 for a round-start
    // register), and that node's remaining lag before the move.
    unsigned int m_node = static_cast<unsigned int>(-1);
    int m_move_r_val = 0;
    bool m_power_up = false;  // true: High
    bool m_dont_care = false;
    int m_depth = 0;  // moves made by the chain of predecessors
};

// The registers on one dual-graph edge (register slot) during a round.
struct RES_EDGE_STATE
{
    static constexpr size_t MAX_QUEUE = 1000000;

    bool m_reg = false;           // the edge held a register at round start
    bool m_bypassed = false;      // a round-start register was taken off
    bool m_forward_order = true;  // the front is the destination end
    bool m_touched = false;       // popped or pushed in this round
    // Moves take from the front and add at the back.
    boost::circular_buffer_space_optimized<QUEUE_POWERS_UP_INFO> m_q{
        boost::circular_buffer_space_optimized<QUEUE_POWERS_UP_INFO>::capacity_type(MAX_QUEUE, 0)};

    // Reverses the order of the entries; the flags are left alone.
    void reverse()
    {
        boost::circular_buffer_space_optimized<QUEUE_POWERS_UP_INFO> q(m_q.capacity());
        for (auto it = m_q.rbegin(); it != m_q.rend(); ++it) q.push_back(*it);
        m_q.swap(q);
    }
    // Adds at the back. A full queue would drop its oldest register: that is
    // the internal error "m_q.size() < MAX_QUEUE".
    void push(const QUEUE_POWERS_UP_INFO& reg);
};

// The emit (consuming) edges of a node for a lag, as offsets into the dual
// graph's combined edge list: incoming for a lag >= 0, outgoing otherwise.
// The producing edges are the others.
inline unsigned int begin_emit_edges(const RDG_NODE& node, int r_val)
{
    return r_val >= 0 ? node.in_begin() : node.out_begin();
}
inline unsigned int end_emit_edges(const RDG_NODE& node, int r_val)
{
    return r_val >= 0 ? node.in_end() : node.out_end();
}
inline unsigned int begin_produce_edges(const RDG_NODE& node, int r_val)
{
    return r_val >= 0 ? node.out_begin() : node.in_begin();
}
inline unsigned int end_produce_edges(const RDG_NODE& node, int r_val)
{
    return r_val >= 0 ? node.out_end() : node.in_end();
}

// One frame of the walk: a group (or a node without group), its lag when the
// frame was pushed, the registers to move across it, and the position of the
// emit edge being examined. Frames are not copied: `node_list` may point at
// the frame's own list.
struct STACK_ELEMENT
{
    // Positions the frame on the first emit edge of the first node that has
    // one (`node_it` at the list end when none has). A group id outside the
    // components is the internal error
    // "group_id >= 0 && group_id < m_group_id_to_node_list.size()".
    STACK_ELEMENT(unsigned int node_id, unsigned int group_id, int r_val, RTM_DUAL_GRAPH* graph, RTM_SCC* scc);
    STACK_ELEMENT(const STACK_ELEMENT&) = delete;
    STACK_ELEMENT& operator=(const STACK_ELEMENT&) = delete;

    // The next emit edge, past the last one of a node the first of the next
    // node that has any. Internal errors "node_it != node_list->end()" and
    // "edge_it != end_emit_edges(node, r_val)".
    void advance();
    bool has_edge() const { return r_val != 0 && node_it != node_list->end(); }
    unsigned int node_id() const { return *node_it; }
    unsigned int edge_id() const { return graph->get_combined_edge_from_offset(edge_it); }
    unsigned int first_node_id() const { return node_list->front(); }

    unsigned int m_group_id;
    std::vector<unsigned int> m_own_list;
    const std::vector<unsigned int>* node_list;
    std::vector<unsigned int>::const_iterator node_it;
    unsigned int edge_it = 0;  // offset into the combined edge list
    int r_val;
    uint64_t m_count;
    RTM_DUAL_GRAPH* graph;

private:
    // From node_it on, the first node with an emit edge.
    void seek_node();
};

class RTM_RESOLUTION;

// Compares each register against the first one seen (the reference) for one
// emitting-register check. The caller sets m_node and the three lags for
// every node it examines, so that a mismatch is charged to that node.
class RTM_RESOLUTION_CLOCK_COMPATIBILITY_CHECK
{
public:
    explicit RTM_RESOLUTION_CLOCK_COMPATIBILITY_CHECK(RTM_FLOW_STATE* flow_state) : m_flow_state(flow_state) {}

    // 0 for a match (or the first register with a clock source, which
    // becomes the reference); 2 when the node moves back what earlier rounds
    // moved and a rebuild may avoid the merge; else 1 after adding a bound
    // on the examined node to the constraint graph.
    RTM_RESOLUTION_RESULT_TYPE do_check(uint32_t rdg_edge_id, const TDB_NODE* keeper, const CDB_ATOM_OTERM* clock_oterm,
                                        CDB_UNATENESS_ENUM unateness);

    const CDB_ATOM_OTERM* m_clock_oterm = nullptr;
    uint8_t m_unateness = 3;  // 3: no reference yet
    uint32_t m_rdg_edge_id = static_cast<uint32_t>(-1);
    const TDB_NODE* m_keeper = nullptr;
    uint32_t m_node = static_cast<uint32_t>(-1);
    int32_t m_r_val = -1;       // remaining lag
    int32_t m_init_r_val = -1;  // lag of the round's increment
    int32_t m_prev_r_val = -1;  // lag of the cumulative solution
    RTM_FLOW_STATE* m_flow_state;
};

class RTM_RESOLUTION
{
public:
    // (origin edge, node, lag before the move): the move that produced a
    // register; the key of power-up failure constraints.
    using POWER_UP_KEY = std::tuple<unsigned int, unsigned int, int>;

    // Sizes the remaining lags and the check bits to the dual graph (every
    // bit set); a graph without host node is the internal error
    // "m_host_node_id != RDG_INVALID_NODE_ID". Without `init_cond_alg` the
    // power-up evaluator is the engine's own; tests pass another.
    RTM_RESOLUTION(RTM_FLOW_STATE* flow_state, int checkpoint_stop_count,
                   std::unique_ptr<RTM_INIT_COND_ALG> init_cond_alg = nullptr);
    ~RTM_RESOLUTION();
    RTM_RESOLUTION(const RTM_RESOLUTION&) = delete;
    RTM_RESOLUTION& operator=(const RTM_RESOLUTION&) = delete;

    // --- Rounds (rtm_resolution_round.cpp) ---------------------------------------
    // Closes any open round, then fills one queue per edge with the
    // registers it holds under `cumulative`. Both solutions stay the
    // caller's and must outlive the round.
    void initialize_for_new_round(const RTM_RETIMING_SOLUTION* incremental, const RTM_RETIMING_SOLUTION* cumulative,
                                  bool compute_initial_conditions, bool enable_checkpoints);
    // Releases the round's queues and empties its caches.
    void finalize_for_new_round();
    bool is_stopped_for_checkpoint() const;
    // Resolution verbose: RTM_RESOLUTION_VERBOSE in a round that computes
    // initial conditions.
    bool needs_verbose_ic_debug() const;
    bool needs_extra_verbose_ic_debug() const;
    // 4 x depth blanks with RTM_RESOLUTION_EXTRA_VERBOSE, else empty.
    std::string& get_indent_stl_string(int depth);
    static RTM_RESOLUTION_RESULT_TYPE merge_result_type(RTM_RESOLUTION_RESULT_TYPE a, RTM_RESOLUTION_RESULT_TYPE b);
    static const char* result_type_string(RTM_RESOLUTION_RESULT_TYPE type);

    // --- Walk (rtm_resolution_walk.cpp) ------------------------------------------
    // Passes over every node in id order until no lag remains.
    RTM_RESOLUTION_RESULT_INFO apply();
    RTM_RESOLUTION_RESULT_INFO apply_resolution_to_node(const RDG_NODE& node);
    // Claims the node's group for the pass; the lag to apply, 0 when
    // already claimed or nothing to move.
    int process_group(unsigned int node_id, unsigned int& group_id, unsigned long depth);
    RTM_RESOLUTION_RESULT_TYPE move_registers_across_node(const RDG_NODE& node, unsigned long count,
                                                          unsigned long depth);
    // {node} for a node without group, else a copy of the group's list.
    std::vector<unsigned int> get_scc_node_list(const RDG_NODE& node) const;
    bool all_nodes_are_re(const RDG_NODE& node) const;
    bool is_skyhoping_through_buried(const RDG_NODE& node) const;
    bool move_registers_through_re(const RDG_NODE& node) const;

    // --- Single moves (rtm_resolution_move.cpp) ----------------------------------
    // Moves one register across the node's whole group.
    RTM_RESOLUTION_RESULT_TYPE move_single_register_across_node(const RDG_NODE& node, unsigned long depth);
    CDB_UNATENESS_ENUM get_total_unateness(unsigned int edge_id);
    void unateness_sanity_check(unsigned int node_id, unsigned int edge_id, unsigned int chosen_origin_edge,
                                RES_EDGE_STATE& state);
    // "POS", "NEG", "NON", any other value "INVALID".
    static const char* unateness_string(int unateness);

    // --- Register compatibility (rtm_resolution_compat.cpp) ----------------------
    RTM_RESOLUTION_RESULT_TYPE are_emitting_registers_compatible(const RDG_NODE& node);
    // 1 when constraints were added for incompatible registers sharing a
    // slot, else 0.
    int check_for_incompatible_regs_in_slot();
    // Cached while a round is open.
    const CDB_ATOM_OTERM* get_clock_oterm_from_keeper_node(const TDB_NODE* keeper);

    // --- Power-up values (rtm_resolution_power_up.cpp) ---------------------------
    bool is_power_up_dont_care_move(const RDG_NODE& node) const;
    // False: a backward move through this edge's initialised RAM must be
    // refused.
    bool look_for_ram_with_mif(uint32_t rdg_edge_id, RTM_POWER_UP_OTERM_MAP& polarity_map);
    bool update_oterm_polarity_map(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port,
                                   RTM_POWER_UP_OTERM_MAP& polarity_map);
    RTM_RESOLUTION_RESULT_TYPE add_power_up_failure_constraints(const RDG_NODE& node, int r_val,
                                                                const POWER_UP_KEY& key);

    // --- Services (rtm_resolution_services.cpp) ----------------------------------
    // The keeper site of the edge's slot; cached while a round is open.
    RNL_NODE_P get_keeper_node_from_rdg_edge_id(unsigned int rdg_edge_id);
    // The same with the keeper site already found (keeper_site_of_edge).
    RNL_NODE_P record_keeper_node_of_rdg_edge(unsigned int rdg_edge_id, RNL_NODE_P keeper_rnl_node);
    // The node of a keeper id the open round recorded; an internal error
    // when it is no longer a node of the view.
    RNL_NODE_P recorded_keeper_node(int keeper_id) const;
    // The keeper site of the edge's slot, read only.
    RNL_NODE_P keeper_site_of_edge(unsigned int rdg_edge_id) const;
    // One line of the edge's queue; nothing for an empty queue with
    // `skip_empty`.
    void dump_edge_state(uint32_t rdg_edge_id, bool skip_empty);
    void verify_node_drix_slot_mapping() const;
    // The histogram of the queued registers' retiming depths (depth 0 not
    // counted) to the debug log; the average becomes float statistic 2.
    void dump_max_depth();

    // --- Slot conversion records (rtm_resolution_convert.cpp) --------------------
    // Fills `info` for one register of the slot: its clock source, the
    // clock routing hop, the clock inversion and delays, and the power-up
    // and name it takes. `src_edge` is the edge whose register supplies the
    // clock (-1: search from the slot's keeper). False when no usable clock
    // is found; the slot's current registers are then forbidden.
    bool derive_reg_info_helper(const RTM_DRIX_SLOT& slot, unsigned int src_edge, unsigned int name_edge, bool power_up,
                                bool dont_care, RTM_DRIX_CONVERT_INFO* info, bool capture_clock_iterm);
    // The instruction for the edge's slot from its queue; the front
    // register is derived into `info` where one is needed.
    REG_INFO_INSTRUCTION derive_reg_info(unsigned int rdg_edge_id, bool in_map, RTM_DRIX_CONVERT_INFO* info,
                                         bool atom_phase);
    // The same with the edge's slot already found.
    REG_INFO_INSTRUCTION derive_reg_info(unsigned int rdg_edge_id, const RTM_DRIX_SLOT& slot, bool in_map,
                                         RTM_DRIX_CONVERT_INFO* info, bool atom_phase);
    // Whether the edge's slot changes in this round.
    bool needs_a2t_changes(unsigned int rdg_edge_id);
    // Appends a record per changed slot to the timing-netlist manager's
    // pending list: 1 on success; 0 after emptying the list when any slot
    // could not be clocked.
    int fill_in_a2t_convert_info();
    // Hands the atom manager the decision for every changed slot.
    void fill_in_atom_convert_info();
    // Records the second and later registers of the edge's queue with the
    // atom manager (the front one is dropped from the queue).
    void process_edge_queue_extra(unsigned int rdg_edge_id, const RTM_DRIX_SLOT& slot);
    // Appends the record of one new register in an empty slot to the
    // pending list, clocked like the register of `src_edge`; no per-round
    // cache is used.
    void add_new_reg(const RTM_DRIX_SLOT& slot, unsigned int src_edge);

    // --- Nearest register (rtm_resolution.cpp) -----------------------------------
    // The nearest accepted register from `start`, or the empty handle. A
    // keeper is accepted when its host node is a register with a clock edge
    // (or, with `any_keeper`, any keeper) whose clock source is on a global
    // clock network, or has no clock-network description and is a
    // routing-element slot; a register whose clock is not global ends its
    // branch. With `any_keeper`, a pin or latch without clock edge is
    // accepted as it is, and a register without one is walked through like
    // any other node. Nodes with the flag 0x200000 are never entered. A
    // resolution adds the relevant-clock-transfer filter: a register whose
    // region shares no relevant clock transfer with the start's is passed
    // over.
    static RNL_NODE_P find_next_register(RNL_NODE_P start, const RNL_NETLIST* netlist, RTM_SKIP* skip,
                                         const RTM_DRIX_SLOT_MGR& slots, bool any_keeper, RTM_RESOLUTION* resolution);
    // The search from one node with its visited set. Depth first with an
    // explicit stack: no chain is long enough to exhaust the call stack.
    static RNL_NODE_P find_next_register_recurse(RNL_NODE_P node, const RNL_NETLIST* netlist, RTM_SKIP* skip,
                                                 const RTM_DRIX_SLOT_MGR& slots, bool any_keeper,
                                                 const KTL_BOOL_VECTOR* start_cts,
                                                 KTL_HASH_LITE<int, bool, KTL_OPS<int, void>>& visited,
                                                 RTM_RESOLUTION* resolution);

    // --- State -------------------------------------------------------------------
    RTM_FLOW_STATE* flow_state() const { return m_flow_state; }
    RTM_INIT_COND_ALG& init_cond_alg() { return *m_init_cond_alg; }
    bool in_round() const { return m_in_round; }
    bool compute_initial_conditions() const { return m_compute_initial_conditions; }
    bool checkpoints_enabled() const { return m_checkpoints_enabled; }
    int checkpoint_count() const { return m_checkpoint_count; }
    int checkpoint_stop_count() const { return m_checkpoint_stop_count; }
    std::vector<RES_EDGE_STATE>& edge_states() { return m_edge_state; }
    const std::vector<RES_EDGE_STATE>& edge_states() const { return m_edge_state; }
    const RTM_RETIMING_SOLUTION& remaining() const { return m_remaining; }
    RTM_RETIMING_SOLUTION& remaining() { return m_remaining; }
    const RTM_RETIMING_SOLUTION* incremental_solution() const { return m_incremental_solution; }
    const RTM_RETIMING_SOLUTION* cumulative_solution() const { return m_cumulative_solution; }
    const KTL_BOOL_VECTOR& check_node() const { return m_check_node; }
    const KTL_BOOL_VECTOR& visited() const { return m_visited; }
    const KTL_HASH_SET_LITE<unsigned int>& care_edges() const { return m_care_edges; }
    const KTL_HASH_SET_LITE<unsigned int>& group_self_edges() const { return m_group_self_edges; }
    const KTL_HASH_LITE<unsigned int, CDB_UNATENESS_ENUM>& edge_unateness() const { return m_edge_unateness; }
    const KTL_HASH_LITE<int, const CDB_ATOM_OTERM*>& keeper_clock_oterm() const { return m_keeper_clock_oterm; }
    const KTL_HASH_LITE<unsigned int, int>& edge_keeper() const { return m_edge_keeper; }

private:
    // The three per-round caches, empty and at their initial bucket count.
    void reset_round_caches();

    RTM_RETIMING_SOLUTION m_remaining;
    const RTM_RETIMING_SOLUTION* m_incremental_solution = nullptr;
    const RTM_RETIMING_SOLUTION* m_cumulative_solution = nullptr;
    KTL_BOOL_VECTOR m_check_node;
    std::vector<RES_EDGE_STATE> m_edge_state;
    KTL_BOOL_VECTOR m_visited;
    std::unique_ptr<RTM_INIT_COND_ALG> m_init_cond_alg;
    bool m_compute_initial_conditions = false;
    KTL_HASH_SET_LITE<unsigned int> m_group_self_edges;
    KTL_HASH_SET_LITE<unsigned int> m_care_edges;
    bool m_checkpoints_enabled = false;
    int32_t m_checkpoint_stop_count;
    int32_t m_checkpoint_count = 0;
    KTL_HASH_LITE<unsigned int, CDB_UNATENESS_ENUM> m_edge_unateness;
    KTL_HASH_LITE<int, const CDB_ATOM_OTERM*> m_keeper_clock_oterm;
    KTL_HASH_LITE<unsigned int, int> m_edge_keeper;
    bool m_in_round = false;
    std::string m_indent;
    RTM_FLOW_STATE* m_flow_state;
};
