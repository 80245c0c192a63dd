// Register depopulation: which logic-block flip-flops may leave their logic
// block for a routing-fabric register location (a Drix location), with one
// readable restriction text for every register that may not, and the
// marking of the chosen ones under a chain-length limit.
//
// RTM_DEPOPULATION is the context of one host request: the flow object
// builds it on its stack, runs one step and destroys it. Construction builds
// a small retiming set-up of its own over the host timing netlist (project
// settings in depopulation mode, register slots, skip rules, don't-touch
// rules, one timing analysis, synchronizers, variable-latency cuts and the
// dual graph). RTM_DEPOPULATION_ATOMS and RTM_UNDEPOP set and clear the mark
// (element kind 401) directly.
//
// Everything runs on the host's calling thread; the parallel sections of
// the neighbours built at construction are joined before it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CMP_FACADE;
class RDB_TABLE_OBJECT;
class RNL_NETLIST;
class RNL_NODE_P;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_KSF;
class RTM_NODE_CAPACITY;
class RTM_SKIP;
class RTM_SYNCHRONIZER;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;
class TDC_ATOM_NETLIST_TAINT_MANAGER;

// Marks given flip-flops for Drix locations.
class RTM_DEPOPULATION_ATOMS
{
public:
    explicit RTM_DEPOPULATION_ATOMS(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr) : m_tdc_taint_mgr(taint_mgr) {}

    // Marks every atom of the list not marked yet and tells the taint
    // manager. True when every newly marked atom is a simple flip-flop; with
    // `forced`, each one that is not is named by message 18752 (and still
    // marked) and the result is logged.
    bool depopulate_atoms(const std::vector<CDB_ATOM_NODE*>& atoms, bool forced);

private:
    TDC_ATOM_NETLIST_TAINT_MANAGER* m_tdc_taint_mgr;
};

// Clears every Drix mark that is not locked.
class RTM_UNDEPOP
{
public:
    RTM_UNDEPOP(CDB_ATOM_NETLIST* atom_netlist, CMP_FACADE* facade, TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr)
        : m_atom_netlist(atom_netlist), m_facade(facade), m_tdc_taint_mgr(taint_mgr)
    {
    }

    // A marked register whose metadata "RETIMER_NO_TOUCH" is "LOCKED" keeps
    // its mark; every other goes back to its logic block.
    void undepopulate_atom_netlist();

private:
    CDB_ATOM_NETLIST* m_atom_netlist;
    CMP_FACADE* m_facade;
    TDC_ATOM_NETLIST_TAINT_MANAGER* m_tdc_taint_mgr;
};

class RTM_DEPOPULATION
{
public:
    // The restriction texts, numbered as the summary counts them.
    enum RESTRICTION
    {
        RESTRICTION_USER_PRESERVE = 1,
        RESTRICTION_VIRTUAL_IO = 2,
        RESTRICTION_ASYNCHRONOUS_SIGNAL = 3,
        RESTRICTION_DRIVES_IO_CLOCK_OR_MULTI_CLOCK = 4,
        RESTRICTION_READ_ONLY_OR_PARTITION_BOUNDARY = 5,
        RESTRICTION_LATCH = 6,
        RESTRICTION_SYNCHRONIZER = 7,
        RESTRICTION_USER_TIMING_CONSTRAINT = 8,
        RESTRICTION_LOCAL_OR_INVERTED_CLOCK = 9,
        RESTRICTION_UNCONSTRAINED_PATH = 10,
        RESTRICTION_UNCLASSIFIED_TIMING = 11,
        RESTRICTION_MUST_USE_LAB_FF = 12,
        RESTRICTION_ACF = 13,
        RESTRICTION_CONSTANT_SOURCE = 14,
        RESTRICTION_SYNCHRONOUS_CLEAR_OR_LOAD = 15,
        RESTRICTION_CLOCK_ENABLE = 16,
        RESTRICTION_POWER_UP = 17,
        RESTRICTION_LOCATION = 18,
        RESTRICTION_SELF_LOOP = 19,
        RESTRICTION_BLE_DEDICATED_CONNECTION = 20,
        RESTRICTION_FANOUT_TOPOLOGY = 21,
        RESTRICTION_NON_DATA_INPUT_OF_LAB_FF = 22,
        RESTRICTION_NEEDS_K_AWARE = 23,
        RESTRICTION_MULTIPLE_FANOUTS = 24,
        RESTRICTION_NOT_LUT_DRIVER = 25,
        RESTRICTION_NOT_LAB_FF_DRIVER = 26,
        RESTRICTION_NOT_LUT_OR_LAB_FF_DRIVER = 27,
        RESTRICTION_LUT_NON_DATA_INPUT = 28,
        RESTRICTION_LAB_FF_LOAD_CLOCK = 29,
        RESTRICTION_LUT_FF_LOAD_CLOCK = 30,
        RESTRICTION_FLOATING_REGION = 31,
        RESTRICTION_FIXED_REGION = 32,
        RESTRICTION_MULTI_CLOCK_LUT = 33,
        RESTRICTION_COMPILER_OPTIMIZATIONS = 34,
    };
    static constexpr int NUM_RESTRICTIONS = 34;
    static const std::string& get_restriction_text(RESTRICTION restriction);
    // The text of a slot's raw don't-touch reason set (bit n: reason type
    // n): the first class with a reason in the set.
    static RESTRICTION get_dont_touch_restriction(uint64_t reasons);

    // One candidate of the heap: the register, how many candidates lie
    // directly upstream of it, and whether it is forced.
    struct PRIORITY_ENTRY
    {
        CDB_ATOM_NODE* m_atom;
        int32_t m_depth;
        bool m_forced;
    };
    // The heap order: true when `a` comes out after `b` (forced first, then
    // the smaller depth, then the smaller atom id).
    static bool is_lower_priority(const PRIORITY_ENTRY& a, const PRIORITY_ENTRY& b);

    // Candidates by ascending atom id, so that every walk over them is the
    // same from run to run.
    struct L_BY_ATOM_ID
    {
        bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
    };
    using CANDIDATE_SET = std::set<CDB_ATOM_NODE*, L_BY_ATOM_ID>;
    using RESTRICTION_MAP = KTL_HASH_LITE<int, std::string>;

    // Builds the context (the taint manager may be null: the restriction
    // report marks nothing).
    RTM_DEPOPULATION(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist, AMM_ATOM_MOD_UTILITY* amu,
                     TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr);
    ~RTM_DEPOPULATION();
    RTM_DEPOPULATION(const RTM_DEPOPULATION&) = delete;
    RTM_DEPOPULATION& operator=(const RTM_DEPOPULATION&) = delete;

    // --- Host steps (rtm_depopulation_steps.cpp) ----------------------------------------
    // Decides and marks the registers; false when a forced register is no
    // candidate.
    bool depopulate_atom_netlist();
    // The registers the depopulation would choose, appended to the vector;
    // nothing is marked. False when a forced register is no candidate.
    bool create_candidate_list(std::vector<CDB_ATOM_NODE*>* candidate_depop_ff);
    // The restriction summary into the host table; always true.
    bool generate_tesso_reg_restriction_report(RDB_TABLE_OBJECT* table);

    // --- Candidate rules (rtm_depopulation_rules.cpp) -----------------------------------
    // Forced into a Drix location: assignment 1208 = 429 on the output
    // term's instance (or, with RTM_DEPOPULATION_FORCE_DEPOP_POWER_UP_ONE, a
    // register powering up high).
    bool atom_must_be_drix(CDB_ATOM_NODE* atom);
    // The don't-touch pass: a restriction for every logic-block register
    // whose slot has don't-touch or a minimum register count.
    void collect_dont_touch_rules_on_atoms();
    // Stores (replaces) the atom's text; always true.
    bool register_atom_restriction_info(int atom_id, std::string& reason);
    // Fills the candidate set; false when a forced register is no candidate.
    bool collect_drix_candidates(bool report_only, bool acf_controlled);
    bool is_atom_drix_candidate(CDB_ATOM_NODE* atom, bool must_be_drix, std::string& reason, bool report_only,
                                bool acf_controlled);
    bool is_simple_moveable_register(CDB_ATOM_NODE* atom, bool must_be_drix, std::string& reason);
    // None of the edges from the register's output up to the next atom
    // inputs is skipped by the retimer.
    bool is_ff_ok_for_skipped_nodes(CDB_ATOM_NODE* atom);
    void append_iterm_dst_edges_from_driver_tdb_node(std::vector<TDB_EDGE*>& edges, TDB_NODE* node, int level);

    // --- Topology, k-aware and quality tests (rtm_depopulation_topology.cpp) -----------
    bool is_ff_topology_ok_for_drix_impl(CDB_ATOM_NODE* driver, CDB_ATOM_NODE* ff, bool must_be_drix,
                                         std::string& reason);
    // The term exists and has exactly one fanout.
    bool is_oterm_valid_as_depopulation_marker(CDB_ATOM_OTERM* oterm) const;
    bool does_ff_atom_require_k_aware(CDB_ATOM_NODE* ff, bool& drives_non_data_input);
    bool is_ff_ok_to_depop_for_qor(CDB_ATOM_NODE* atom);

    // --- Queue, chain limit and summary (rtm_depopulation_queue.cpp) --------------------
    void create_priority_queue_from_candidates();
    // Accepted registers are appended in heap order; all leave with kind 392.
    void apply_chain_length_limit_from_prio_queue(std::vector<CDB_ATOM_NODE*>* candidates);
    // Marks the accepted registers; answers how many.
    int mark_registers_as_drix();
    // The number of registers on the longest path of marked registers from
    // `start` (itself included), added to `count`.
    void count_max_drix_chain_length_forward_recusive(CDB_ATOM_NODE* atom, CDB_ATOM_NODE* start, int& count);
    // The chain rule of both loops: forced registers, the APL exemption,
    // then the marked registers upstream and downstream against the limit.
    bool is_accepted_by_chain_rule(CDB_ATOM_NODE* atom, bool forced);
    void create_summary_of_depopulation_restrictions(RDB_TABLE_OBJECT* table);

    // --- Construction parts -----------------------------------------------------------------
    void build_dual_graph_and_dont_touch_data();
    void free_dual_graph_and_dont_touch_data();

    // --- State (read by tests) ---------------------------------------------------------------
    const RESTRICTION_MAP& restrictions() const { return m_atom_id_to_depopulation_restriction_string; }
    const CANDIDATE_SET& candidates() const { return m_candidates; }
    const std::vector<PRIORITY_ENTRY>& priority_queue() const { return m_candidate_drix_priority_queue; }
    const KTL_BOOL_VECTOR& dont_touch_atoms() const { return m_dont_touch_atoms; }
    const RTM_DUAL_GRAPH* dual_graph() const { return m_dual_graph; }
    const RTM_DRIX_SLOT_MGR* drix_slot_mgr() const { return m_drix_slot_mgr; }
    bool depop_mode() const { return m_depop_mode; }

private:
    // Construction after the debug log is selected.
    void construct();
    // Frees the don't-touch atom set and empties the candidate set.
    void release_step_data();

    RESTRICTION_MAP m_atom_id_to_depopulation_restriction_string;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    CMP_FACADE* m_facade = nullptr;
    AMM_ATOM_MOD_UTILITY* m_amu = nullptr;  // kept, not used by the steps
    RTM_KSF* m_ksf = nullptr;
    TDC_ATOM_NETLIST_TAINT_MANAGER* m_tdc_taint_mgr = nullptr;
    bool m_depop_mode = false;
    RTM_DUAL_GRAPH* m_dual_graph = nullptr;
    TDB_NETLIST* m_tdb_netlist = nullptr;
    RTM_SKIP* m_skip = nullptr;
    RTM_DONT_TOUCH_MGR* m_dont_touch_mgr = nullptr;
    RTM_NODE_CAPACITY* m_node_capacity = nullptr;
    RTM_SYNCHRONIZER* m_synchronizer = nullptr;
    RTM_DRIX_SLOT_MGR* m_drix_slot_mgr = nullptr;
    RNL_NETLIST* m_rnl_netlist = nullptr;
    CANDIDATE_SET m_candidates;
    std::vector<PRIORITY_ENTRY> m_candidate_drix_priority_queue;
    KTL_BOOL_VECTOR m_dont_touch_atoms;
};
