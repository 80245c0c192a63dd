// The repopulation solver: gives every register marked for a routing-fabric
// location a node of its driver's routed tree, with the location's clock
// legality, after the pre-placement of carry-chain registers and assigned
// locations.
#pragma once

#include <tbb/cache_aligned_allocator.h>
#include <tbb/concurrent_vector.h>

#include <fstream>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "h/ktl_hash_lite_sys.h"
#include "h/ktl_hash_set_lite_sys.h"
#include "host/dygr/dygr.h"
#include "host/lchip/lchip.h"
#include "rtm/config/rtm_ksf.h"

class A2C_INTERFACE;
class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class CDB_RE_ROUTING;
class CDB_RE_ROUTING_MODIFIER;
class CMP_FACADE;
class DEV_DIE_INFO;
class RTM_NODE_CAPACITY;

// A periphery-to-core (respectively core-to-periphery) register: "P2C_DRIX"
// is "P2C" ("C2P"), unless the atom is unmodifiable and already placed at a
// routing-fabric location.
bool is_p2c_drix_repop_candidate(const CDB_ATOM_NODE* atom, A2C_INTERFACE* a2c);
bool is_c2p_drix_repop_candidate(const CDB_ATOM_NODE* atom, A2C_INTERFACE* a2c);
// Whether the atom's instance has the periphery-to-core (847) or
// core-to-periphery (849) depopulation assignment on.
bool has_p2c_depopulation_acf_on(const CDB_ATOM_NODE* atom);
bool has_c2p_depopulation_acf_on(const CDB_ATOM_NODE* atom);

// The routing gid of the top-level device port of an atom's term (the term
// must belong to the atom); 0xFFFFFFFF, with a debug line, unless the term
// maps to exactly one device port.
template <class TERM>
unsigned int get_top_level_port_gid(CDB_ATOM_NODE* src_atom, TERM* term);
template <>
unsigned int get_top_level_port_gid<CDB_ATOM_OTERM>(CDB_ATOM_NODE* src_atom, CDB_ATOM_OTERM* term);
template <>
unsigned int get_top_level_port_gid<CDB_ATOM_ITERM>(CDB_ATOM_NODE* src_atom, CDB_ATOM_ITERM* term);

class RTM_REPOP
{
public:
    using SOLUTION = tbb::concurrent_vector<std::pair<CDB_ATOM_NODE*, int>,
                                            tbb::cache_aligned_allocator<std::pair<CDB_ATOM_NODE*, int>>>;

    RTM_REPOP(CDB_ATOM_NETLIST* atom_netlist, CDB_CHIP_DB_ENTRY* chip, CMP_FACADE* facade, bool initial_placement);
    ~RTM_REPOP();
    RTM_REPOP(const RTM_REPOP&) = delete;
    RTM_REPOP& operator=(const RTM_REPOP&) = delete;

    // Routing-tree solve: true when every tree was solved; fills m_solution.
    bool solve();

    // Pre-placement.
    void unplace_any_preplaced_drix();
    void preprocess_acf_and_place_block_drix();
    bool place_carry_chain_drix(CDB_ATOM_NODE* reg, DEV_DIE_INFO* die);
    bool is_atom_place_drix_atom(const CDB_ATOM_NODE* atom) const;
    CDB_ATOM_NODE* trace_thru_internal_block_drix(CDB_ATOM_NODE* atom) const;

    // Clock acquisition at a location and its release.
    void acquire_clock_for_atom_at_gid(unsigned int gid, CDB_ATOM_NODE* reg, bool check_region);
    void unacquire_clock_at_gid(unsigned int gid);

    // The original drives a copy behind it and is bypassed; returns the copy.
    CDB_ATOM_NODE* duplicate_ff_and_mark_original_ff_bypassed(CDB_ATOM_NODE* orig_atom, AMM_ATOM_MOD_UTILITY* amu);

    // Location legality.
    bool is_gid_legal_drix_spot_check_basic(unsigned int gid, CDB_ATOM_NODE* reg, bool check_region);
    bool is_gid_legal_drix_spot_for_atom(unsigned int gid, CDB_ATOM_NODE* reg, bool check_region);
    bool is_gid_legal_drix_spot_check_scheduling(unsigned int gid) const;
    // False (with a debug line) for a location the register cannot take.
    bool add_location_restriction_for_atom(CDB_ATOM_NODE* reg, unsigned int gid, bool skip_quickmend);

    // Placements without routing: carry-chain, LUTRAM, latch and
    // periphery/core registers.
    bool repopulate_carry_chain_drix_with_no_routing();
    bool place_all_lutram_drix_with_no_routing();
    std::vector<CDB_ATOM_NODE*> place_all_drix_latches_on_leims_with_no_routing();
    bool place_all_p2c_c2p_drix_with_no_routing();
    void place_single_drix_to_LEIM_without_routing(CDB_ATOM_NODE* reg, CDB_ATOM_ITERM* iterm);
    // The routing-register location fewest hops upstream of a device port
    // (ties: the first reached in fan-in order); 0xFFFFFFFF when none.
    unsigned int find_a_driving_drix_gid_of_top_level_port(unsigned int port_gid) const;

    // Nearest-location search from each candidate's device port (periphery
    // output downstream for p2c, periphery input upstream otherwise); a
    // candidate whose nearest locations all fail is relaxed where allowed.
    bool dedicated_repopulate_atoms(const std::vector<CDB_ATOM_NODE*>& candidates,
                                    const std::unordered_map<CDB_ATOM_NODE*, unsigned int>& port_map, bool p2c);
    // Interface-bus and embedded-memory core registers: a locked, bypassed
    // duplicate at the first routing-register location above the periphery
    // input, the routed tree split there; returns the duplicates.
    std::vector<CDB_ATOM_NODE*> dedicated_repopulate_pib_eram_c2p_core_atoms(
        const std::vector<CDB_ATOM_NODE*>& registers, CDB_RE_ROUTING_MODIFIER& modifier);

    // Location restrictions of periphery and core registers from the routed
    // trees.
    bool dedicated_repopulate_atoms(const std::vector<CDB_ATOM_NODE*>& candidates, bool p2c);

    // Whether a user location assignment could not be honoured during the
    // pre-placement (the solve then fails).
    bool has_refused_assignment() const { return m_refused_assignment; }

    // The permitted locations of a register, null when it has none.
    const std::vector<unsigned int>* get_location_restrictions(const CDB_ATOM_NODE* reg) const;

    // Read by the repopulation step and by tests.
    SOLUTION m_solution;
    bool m_clock_legality = true;
    LCHIP_DRIX_MANAGER m_lchip_mgr;
    unsigned int m_num_lchip_failures = 0;
    bool m_use_router_assignments = false;

private:
    // One sink of a tree and the marked registers between it and the
    // driver, nearest the sink first; kept in discovery order.
    struct SINK
    {
        CDB_ATOM_ITERM* iterm;
        std::vector<CDB_ATOM_NODE*> chain;
    };
    using NODE_MAP = KTL_HASH_LITE<int, std::vector<CDB_ATOM_NODE*>>;

    bool solve_single_tree(CDB_ATOM_OTERM* root_oterm);
    void setup_single_tree_solve_solution(CDB_ATOM_OTERM* root_oterm, std::vector<SINK>& sinks);
    void append_non_drix_iterms_downstream(CDB_ATOM_OTERM* oterm, std::vector<CDB_ATOM_ITERM*>& iterms) const;
    bool backwards_traversal_assignments(const std::vector<SINK>& sinks, NODE_MAP& nodes);
    bool backwards_traversal_assignment_recurse(int& node, CDB_ATOM_NODE* reg, NODE_MAP& nodes);
    bool forward_traversal_resolution(int root, NODE_MAP& nodes);
    bool resolve_drix_list(std::vector<CDB_ATOM_NODE*>& here, const std::vector<CDB_ATOM_NODE*>& upstream,
                           unsigned int gid);
    void dump_resolve_solution(unsigned int gid, const std::vector<CDB_ATOM_NODE*>& regs, bool ok);
    bool backwards_traversal_check(const std::vector<SINK>& sinks, const NODE_MAP& nodes) const;
    bool backwards_traversal_check_single_iterm(const CDB_ATOM_ITERM* sink, const std::vector<CDB_ATOM_NODE*>& required,
                                                const NODE_MAP& nodes) const;
    // The node a sink's walk starts from: its own, or, when its source is a
    // marked register at a logic-block register location, that register's
    // data input's node.
    int sink_start_node(const CDB_ATOM_ITERM* sink, bool& through_lab) const;
    bool is_routing_gid(int value) const { return value < -1; }

    CDB_ATOM_NETLIST* m_atom_netlist;
    CDB_CHIP_DB_ENTRY* m_chip;
    CMP_FACADE* m_facade;
    DYGR_DIE_INFO* m_die_info = nullptr;
    RTM_KSF m_ksf;
    std::unique_ptr<RTM_NODE_CAPACITY> m_node_capacity;
    DRIX::UTIL m_drix_util_sys;
    const CDB_RE_ROUTING* m_routing = nullptr;
    std::unique_ptr<std::ofstream> m_solution_echo;
    KTL_HASH_LITE<const CDB_ATOM_NODE*, std::vector<unsigned int>> m_location_restrictions;
    KTL_HASH_SET_LITE<const CDB_ATOM_NODE*> m_place_drix_atoms;
    bool m_refused_assignment = false;
};
