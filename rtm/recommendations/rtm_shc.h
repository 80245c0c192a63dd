// The Skyhop exploration: a what-if loop that relaxes the limiting
// restriction of each critical chain, may pipeline critical timing paths,
// and retimes again step by step. One object lives for one call of the
// flow's Skyhop outer loop, on its stack; single-threaded.
//
// The members are split by topic: rtm_shc.cpp (object, warning channel,
// delay search), rtm_shc_loop.cpp (outer loop, relaxation step, stop
// report), rtm_shc_fixups.cpp (priorities and fixups), rtm_shc_relax.cpp
// (constraint relaxation at dual-graph edges, broadcast signals) and
// rtm_shc_pipeline.cpp (pipelining of critical timing paths).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ktl_hash_set_lite_sys.h"
#include "rtm/hold/rtm_nc_analyzer.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class RBF_EDGE;
class RDB_FOLDER_OBJECT;
class RDG_EDGE;
class RDG_NODE;
class RTM_DRIX_SLOT;
class RTM_FLOW;
class RTM_FLOW_STATE;
class RTM_KSF;
class RTM_SLACK_VEC;
class TDB_EDGE;
struct ATOM_LESS_BY_ID;
struct RTM_FMAX_INFO;
struct Tcl_Interp;

// An atom is a DSP block that is not sufficiently registered and the
// project settings let the exploration register it.
class RTM_FILTER_SHC_DSPS
{
public:
    explicit RTM_FILTER_SHC_DSPS(const RTM_KSF* ksf) : m_ksf(ksf) {}
    bool operator()(const CDB_ATOM_NODE* atom) const;

private:
    const RTM_KSF* m_ksf;
};

// The same for RAM blocks that are not registered.
class RTM_FILTER_SHC_RAMS
{
public:
    explicit RTM_FILTER_SHC_RAMS(const RTM_KSF* ksf) : m_ksf(ksf) {}
    bool operator()(const CDB_ATOM_NODE* atom) const;

private:
    const RTM_KSF* m_ksf;
};

class RTM_SHC
{
public:
    // The don't-touch reason types the exploration may not relax (bit n:
    // type n): every type 0 to 58 except 1, 2, 20, 41 and 54. The
    // don't-touch rules read it; it keeps its load value for the process.
    static uint64_t s_non_shc_dt_reasons;

    // Lower values are fixed first; NONE cannot be fixed.
    enum CONSTRAINT_PRIORITY : int
    {
        NONE = -1,
        DONT_TOUCH_ACLEAR = 0,
        DONT_TOUCH_USER = 1,
        SYNCHRONIZER_FW_ONLY_PRIO = 2,
        VLAT_LIMIT = 3,
        POWER_UP = 4,
        UNREGISTERED_DSP = 5,
        UNREGISTERED_RAM = 6,
        DONT_TOUCH_BURIED_SKYHOPABLE = 7,
        DONT_TOUCH_NON_SLOT_SKYHOPABLE = 8,
        DONT_TOUCH_BURIED_DUAL_CLOCK_RAM = 9,
        VLAT_RAM_LIMIT = 10,
        RAM_RW_LATENCY_LIMIT = 11,
        SP_BROADCAST_LIMIT = 12,
        SP_CAPACITY_LIMIT = 13,
        CRITICAL_TIMING_PATH = 14,
    };
    using PRIORITY_CANDIDATE = std::pair<int, RBF_EDGE*>;
    using ATOM_SET = std::set<const CDB_ATOM_NODE*, ATOM_LESS_BY_ID>;
    using CYCLE = std::vector<unsigned long>;
    using LIMITS = std::vector<std::vector<unsigned long>>;

    RTM_SHC(RTM_FLOW& flow, RTM_FLOW_STATE& flow_state, RTM_FMAX_INFO& fmax_info, Tcl_Interp* interp);
    ~RTM_SHC() = default;
    RTM_SHC(const RTM_SHC&) = delete;
    RTM_SHC& operator=(const RTM_SHC&) = delete;

    // --- Loop (rtm_shc_loop.cpp) -------------------------------------------------------------
    // The base retiming, then relaxation steps and retimings until nothing
    // more can be relaxed or an iteration limit is hit. False when the base
    // retiming or a later retiming fails fatally, or when the stop-after
    // iteration ended the loop early.
    bool run_outer_loop();
    // One relaxation step over all super clock transfers; true when it
    // changed nothing. `limits` gets one entry per transfer: its first
    // unfixable cycle, or empty.
    bool break_cycles(RTM_SLACK_VEC& targets, uint64_t delta, LIMITS& limits, bool& keep_iterating,
                      bool& pipeline_added, std::vector<bool>& fixed_transfers);
    // The table "Why did Skyhop stop?" with the reason and the warnings.
    void report_limiting_reason_for_sh_of_all_timing_constraints(RDB_FOLDER_OBJECT& folder, bool done, int iteration);
    // The reason and warning lines of that table.
    std::vector<std::string> limiting_reason_lines(bool done, int iteration) const;

    // Frequency and slack conversions of the loop. 2^64 - 1 for a slack
    // not below its relationship, 0 for a relationship of 0 or less.
    static uint64_t frequency_of(int slack, int relationship);
    // The slack meeting `hz` at the relationship; 0x80000001 (invalid) for
    // a frequency of 0 or a relationship of 0 or less.
    static int slack_of(uint64_t hz, int relationship);
    // a + b, saturated at 2^64 - 1.
    static uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

    // --- Priorities and fixups (rtm_shc_fixups.cpp) --------------------------------------------
    static const char* constraint_priority_string(int priority);
    int get_constraint_priority(RBF_EDGE* edge, RTM_CHAIN::TYPE chain);
    // The candidate of lowest value, the earliest in cycle order among
    // equals; (NONE, null) when nothing on the cycle is fixable.
    PRIORITY_CANDIDATE find_edge_to_fixup(const CYCLE& cycle, RTM_CHAIN::TYPE chain);
    void fixup_dt_constraints(RBF_EDGE* edge);
    void fixup_synchronizer_fw_only_constraints(RBF_EDGE* edge);
    void fixup_vlat_constraints(RBF_EDGE* edge);
    void fixup_power_up_constraints(RBF_EDGE* edge);
    void fixup_unregistered_atom_constraints(RBF_EDGE* edge, bool dsp);
    void fixup_ram_rw_latency_limit(RBF_EDGE* edge);
    void fixup_short_path_capacity(RTM_CHAIN::TYPE chain, CYCLE cycle);
    // The variable-latency node of a vlat edge and the direction (0 forward
    // from the host, 1 backward into it).
    void find_node_and_vlat_dir(const RBF_EDGE* edge, int& direction, unsigned int& node) const;
    bool is_high_fanout_oterm(const CDB_ATOM_OTERM* oterm) const;
    void get_skyhopable_atoms_from_timing_constraint(RBF_EDGE* edge, ATOM_SET& atoms) const;
    bool update_arch_constraints_at_edge(RDG_EDGE& edge);

    // --- Relaxation at dual-graph edges (rtm_shc_relax.cpp) ------------------------------------
    // Raises the basic constraints between the edge's two nodes to its
    // register count; the number raised.
    int relax_basic_constraints_at_edge(RDG_EDGE& edge);
    // One more register for every setup constraint of `superct` whose path
    // crosses the edge (each at most once per call); the number relaxed.
    int relax_timing_constraints_at_edge(const RDG_EDGE& edge, int superct, int original_reg_count, int slack_delta);
    // Level i holds the nodes reached from `start` over exactly i
    // registers (after the cumulative retiming), for i below `max_level`.
    void find_rdg_nodes_by_level(const RDG_NODE& start, std::vector<KTL_HASH_SET_LITE<unsigned>>& nodes_by_level,
                                 bool forward, int max_level);
    // The nodes reached from `node` over register-free edges, and the edges
    // with registers where the search stops; unbounded in depth.
    void find_rdg_nodes(const RDG_NODE& node, KTL_HASH_SET_LITE<unsigned>& visited,
                        KTL_HASH_SET_LITE<unsigned>& terminal_edges, bool forward, const std::string& indent);
    CDB_ATOM_OTERM* get_broadcast_oterm_from_sp_constraint(RBF_EDGE* edge);
    bool is_sp_constraint_caused_by_broadcast(RBF_EDGE* edge)
    {
        return get_broadcast_oterm_from_sp_constraint(edge) != nullptr;
    }
    void fixup_broadcast_signal(RBF_EDGE* edge);
    bool try_relax_broadcast_hold_constraint(RBF_EDGE& edge, const KTL_HASH_SET_LITE<int>& slots);
    bool try_relax_broadcast_arch_constraint(RBF_EDGE& edge, const KTL_HASH_SET_LITE<int>& leaf_slots);
    CDB_ATOM_OTERM* trace_slot_back_to_driving_oterm(const RTM_DRIX_SLOT& slot);
    void get_slots_fed_by_oterm(CDB_ATOM_OTERM* oterm, std::vector<int>& slots, std::vector<int>& leaf_slots);
    // Depth-first over fan-outs with an explicit stack; whether every
    // fan-out path of `node` reaches a register slot.
    bool get_slots_fed_by_oterm_helper(RNL_NODE_P node, KTL_HASH_SET_LITE<int>& visited, std::vector<int>& slots,
                                       std::vector<int>& leaf_slots, std::string indent);

    // --- Pipelining of critical timing paths (rtm_shc_pipeline.cpp) ----------------------------
    bool is_fixable_critical_timing_path(RBF_EDGE* edge, RTM_CHAIN::TYPE chain_type);
    void fixup_critical_timing_path(RBF_EDGE* fixup_edge, RTM_CHAIN::TYPE chain_type, CYCLE cycle,
                                    const RTM_NC_PATHS& paths);
    void fixup_critical_timing_path_using_delays(RBF_EDGE* fixup_edge, RTM_CHAIN::TYPE chain_type, CYCLE cycle,
                                                 const RTM_NC_PATHS& paths);
    void get_available_slots_to_add_pipeline_reg(const RTM_NC_PATH& path, std::vector<int>& available_slots);
    void add_pipeline_register_at_edge(const RTM_DRIX_SLOT& slot, unsigned int template_reg, int superct);
    template <class FILTER>
    bool is_timing_constraint_involving_unregistered_atoms(RBF_EDGE* edge, const FILTER& filter);

    // --- Long-path warning channel ---------------------------------------------------------
    // Each line is kept for the stop report and logged as
    // "CRITICAL LONG PATH BREAKER: <line>".
    void lp_warning_msg(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void lp_warning_msg_v(const char* format, va_list args);
    // The edge's dump, then one line per path entry with its node name.
    void lp_warning_dump_rbf_edge(const RBF_EDGE* edge, const std::vector<RTM_NC_PATH_ENTRY>& path);
    const std::vector<std::string>& lp_warnings() const { return m_lp_warnings; }

    // The host timing edge with the largest positive delay between two
    // consecutive non-register entries of the path that lies inside a
    // dual-graph node, and that node; none (null, 0xFFFFFFFF) when there is
    // no such edge. Equal delays keep the earlier pair. A hop of the
    // retiming netlist that the host timing netlist has no edge or nodes for
    // is skipped: it carries no host delay. At least two entries
    // ("path.size() >= 2").
    void get_edge_to_reduce_delays(const std::vector<RTM_NC_PATH_ENTRY>& path, TDB_EDGE*& edge,
                                   unsigned int& rdg_node) const;

    // The reasons this run never relaxes: the class mask, with reason 19
    // (dual-clock RAM) taken out when RTM_ENABLE_SH_OF_DUAL_CLOCK_RAMS was on
    // at construction. Kept per object, so a later run with the option off
    // keeps reason 19.
    uint64_t non_shc_dt_reasons() const { return m_non_shc_dt_reasons; }

private:
    // Registers on a dual-graph edge after the cumulative retiming.
    int regs_after_retiming(const RDG_EDGE& edge) const;
    // The slot id of a keeper site (its anchor's id).
    int slot_id_of_keeper(RNL_NODE_P keeper) const;
    std::string keeper_name(unsigned int rdg_edge_id) const;
    std::string node_name(RNL_NODE_P node) const;
    // The edits of the broadcast relaxers once the constraint is known to
    // match: the kind set to disabled (and, for arch, the parallel edges'
    // capacity raised), with their Skyhop-verbose lines.
    void disable_broadcast_hold_constraint(RBF_EDGE& edge);
    void disable_broadcast_arch_constraint(RBF_EDGE& edge);

    RTM_FLOW& m_flow;
    RTM_FLOW_STATE& m_flow_state;
    RTM_FMAX_INFO& m_fmax_info;
    Tcl_Interp* m_interp;
    std::vector<std::string> m_lp_warnings;
    uint64_t m_non_shc_dt_reasons;
};
