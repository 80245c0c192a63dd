// Constrained repopulation: routing registers take their user-assigned
// locations, or, without any assignment, the nearest legal routing element
// above them on the stitched routing network; and the per-register bypass,
// initial-state and pulse-width assignments copied onto the flip-flops.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "h/ktl_hash_lite_sys.h"
#include "host/cdb/cdb_stitched_network.h"
#include "host/dygr/dygr.h"
#include "host/lchip/lchip.h"
#include "rtm/config/rtm_ksf.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class CMP_FACADE;

class RTM_CONSTRAINED_REPOP
{
public:
    // (register, stitched-network node) in the order found.
    using PLACEMENTS = std::vector<std::pair<CDB_ATOM_NODE*, int>>;

    RTM_CONSTRAINED_REPOP(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist);
    ~RTM_CONSTRAINED_REPOP();
    RTM_CONSTRAINED_REPOP(const RTM_CONSTRAINED_REPOP&) = delete;
    RTM_CONSTRAINED_REPOP& operator=(const RTM_CONSTRAINED_REPOP&) = delete;

    // Places every routing register; false when a location assignment is
    // refused or a tree cannot be solved (the request fails).
    bool repopulate();
    bool set_drix_location_constraints();
    // False (with message 18752) when the assignment cannot be honoured.
    bool place_carry_chain_drix(CDB_ATOM_NODE* reg);
    // True when no routing register lacks a location; a mix of placed and
    // unplaced ones is logged and sets `mixed`.
    bool all_drix_placed(bool* mixed = nullptr) const;
    bool solve_single_tree(CDB_ATOM_OTERM* driver_oterm, PLACEMENTS& placements);
    bool is_gid_legal_drix_spot_for_atom(unsigned int gid, CDB_ATOM_NODE* reg);
    void acquire_clock_for_atom_at_gid(unsigned int gid, CDB_ATOM_NODE* reg);
    void place_atoms(const PLACEMENTS& placements);

    // Per-register assignments copied onto the flip-flops.
    // Assignment 1229 to setting 5 of each flip-flop that carries it.
    static void set_bypass_registers(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist);
    // Assignment 1231 to the power-up value.
    static void set_initial_state(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist);
    // Assignment 1162 (410, 411, 412, 414) to setting 72 (0 to 3); another
    // value is logged and leaves the flip-flop's setting as it is.
    static void set_pulse_width(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist);

private:
    // A sink of a tree and the routing registers between it and the driver,
    // nearest the sink first; kept in discovery order.
    struct SINK
    {
        CDB_ATOM_ITERM* iterm;
        std::vector<CDB_ATOM_NODE*> chain;
    };
    using NODE_MAP = KTL_HASH_LITE<int, std::vector<CDB_ATOM_NODE*>>;

    void setup_single_tree_solve_solution(CDB_ATOM_OTERM* driver_oterm, std::vector<SINK>& sinks);
    void append_non_drix_iterms_downstream(CDB_ATOM_OTERM* oterm, std::vector<CDB_ATOM_ITERM*>& iterms) const;
    bool backwards_traversal_assignments(const std::vector<SINK>& sinks, NODE_MAP& nodes);
    bool backwards_traversal_assignment_recurse(int& position, CDB_ATOM_NODE* reg, NODE_MAP& nodes);
    // The stitched network of the routing as it is now.
    void build_stitched_network();

    CDB_ATOM_NETLIST* m_atom_netlist;
    CMP_FACADE* m_facade;
    RTM_KSF m_ksf;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    std::unique_ptr<KTK_NETLIST_TO_STITCHED_NETWORK_UTIL> m_stitched_util;
    const DYGR_DIE_INFO* m_die_info = nullptr;
    const KTK_NETLIST_TO_STITCHED_NETWORK_UTIL::NETWORK* m_network = nullptr;
    std::unique_ptr<DRIX::UTIL> m_drix_util;
    bool m_verbose = false;
    std::unique_ptr<LCHIP_DRIX_MANAGER> m_lchip_mgr;
};
