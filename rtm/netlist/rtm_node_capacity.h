// Register-capacity policies: how many registers a location may hold after
// retiming. The slot model asks the run's policy for every candidate slot
// (an atom input term, a routing-fabric register location, a LUT output
// with a free flip-flop behind it, a placeholder slot, an ordinary register
// site), and the counts become the capacities of the dual-graph edges.
//
// Which policy applies depends on the flow: placed designs use the device's
// routing-fabric register locations (RTM_NODE_CAPACITY_TORVEX10); early
// retiming uses the input terms of atoms (RTM_NODE_CAPACITY_EARLY_RTM);
// depopulation and retiming-aware prediction have no routing elements and
// give an input term one register or none (RTM_NODE_CAPACITY_NO_RES).
//
// Also here: RTM_LUTCELL_OTERM_TO_FREE_FF, the per-run map from LUT outputs
// to the unused flip-flop placed directly behind them.
//
// The policies and the map are immutable after construction; their queries
// read only their members, host data and load-time settings, and run from
// the slot model's parallel initialisation.
#pragma once

#include <memory>

#include "host/dygr/dygr.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"

class A2C_INTERFACE;
class AMM_ATOM_MOD_MANAGER;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class RTM_DYGR;

// ---------------------------------------------------------------------------
// Free flip-flops behind LUT outputs
// ---------------------------------------------------------------------------

// Which LUT outputs (output port types 8 and 9) have an unused flip-flop
// directly behind them, by that flip-flop's placement gid. Empty unless the
// mode-selected option RTM_USE_FREE_FF_AFTER_LUT is on for the run.
class RTM_LUTCELL_OTERM_TO_FREE_FF
{
public:
    using LOCATION_MAP = KTL_HASH_LITE<unsigned int, const CDB_ATOM_NODE*>;

    // Builds the map for every LUT output of the netlist. Runs on the
    // calling thread; may delete a LUT's "LUT_MODE" metadata (the optional
    // six-input override).
    RTM_LUTCELL_OTERM_TO_FREE_FF(const CDB_ATOM_NETLIST* atom_netlist, const DYGR_DIE_INFO* die_info);

    // The free flip-flop's gid, or -1 (0xFFFFFFFF) when the output has none.
    unsigned int get_free_ff_gid_connected_to_oterm(const CDB_ATOM_OTERM* oterm) const;
    // A LUT atom and an output of port type 8 or 9.
    static bool is_candidate_free_ff_after_lut_slot(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm);

    // The rule for one output; a gid or -1. `ff_locations` maps the location
    // gid of every logic-block flip-flop to its atom.
    unsigned int determine_free_ff_connected_to_oterm(const CDB_ATOM_OTERM* oterm, const LOCATION_MAP& ff_locations,
                                                      const DYGR_PLACE_INFO* place_info, A2C_INTERFACE* a2c,
                                                      AMM_ATOM_MOD_MANAGER* amm) const;

    unsigned int size() const { return m_oterm_to_free_ff.size(); }

private:
    KTL_HASH_LITE<const CDB_ATOM_OTERM*, unsigned int> m_oterm_to_free_ff;
    bool m_is_family_28 = false;
    bool m_is_ht = false;
};

// ---------------------------------------------------------------------------
// Capacity policies
// ---------------------------------------------------------------------------

class RTM_NODE_CAPACITY
{
public:
    virtual ~RTM_NODE_CAPACITY() = default;

    // Registers an atom input term may hold.
    virtual unsigned int get_iterm_register_capacity(const CDB_ATOM_ITERM* iterm) const = 0;
    // Registers a routing-element location may hold.
    virtual unsigned int get_re_register_capacity(unsigned int gid) const = 0;
    // Registers the output of a LUT may hold (its free flip-flop).
    virtual unsigned int get_lutcell_oterm_register_capacity(const CDB_ATOM_OTERM* oterm) const = 0;
    // Registers a placeholder register slot may hold.
    virtual unsigned int get_drix_placeholder_reg_capacity() const = 0;
    // Registers an ordinary register site may hold.
    virtual unsigned int get_non_drix_register_capacity() const = 0;

    // The policy of a run: the early-retiming policy when `early`, else the
    // placed-design policy. The wrapper and the map may be null.
    static std::unique_ptr<RTM_NODE_CAPACITY> create(bool early, const RTM_DYGR* dygr,
                                                     const RTM_LUTCELL_OTERM_TO_FREE_FF* free_ffs,
                                                     const CDB_ATOM_NETLIST* atom_netlist);
};

// Placed designs: routing-fabric register locations take the base count
// (RTM_BASE_NUM_REG_PER_NODE), ordinary registers and free flip-flops the
// non-routing base count (RTM_NON_DRIX_BASE_NUM_REG_PER_NODE); both are read
// when the policy is built. Input terms and placeholders take none.
class RTM_NODE_CAPACITY_TORVEX10 : public RTM_NODE_CAPACITY
{
public:
    // Without a wrapper the current device's die information must exist.
    RTM_NODE_CAPACITY_TORVEX10(const RTM_DYGR* dygr, const RTM_LUTCELL_OTERM_TO_FREE_FF* free_ffs);

    unsigned int get_iterm_register_capacity(const CDB_ATOM_ITERM*) const override { return 0; }
    unsigned int get_re_register_capacity(unsigned int gid) const override;
    unsigned int get_lutcell_oterm_register_capacity(const CDB_ATOM_OTERM* oterm) const override;
    unsigned int get_drix_placeholder_reg_capacity() const override { return 0; }
    unsigned int get_non_drix_register_capacity() const override { return m_non_drix_base_num_reg_per_node; }

private:
    unsigned int m_base_num_reg_per_node;
    unsigned int m_non_drix_base_num_reg_per_node;
    const RTM_DYGR* m_dygr;
    const DYGR_DIE_INFO* m_dygr_die_info = nullptr;
    std::unique_ptr<DRIX::UTIL> m_drix_util;
    const RTM_LUTCELL_OTERM_TO_FREE_FF* m_lutcell_oterm_to_free_ff;
};

// No routing elements (depopulation, and retiming-aware prediction with the
// flag set): an input term holds one register when the input-term test
// passes; asking for a routing element is an internal error.
class RTM_NODE_CAPACITY_NO_RES : public RTM_NODE_CAPACITY
{
public:
    explicit RTM_NODE_CAPACITY_NO_RES(bool is_racad) : m_is_racad(is_racad) {}

    unsigned int get_iterm_register_capacity(const CDB_ATOM_ITERM* iterm) const override;
    unsigned int get_re_register_capacity(unsigned int gid) const override;
    unsigned int get_lutcell_oterm_register_capacity(const CDB_ATOM_OTERM*) const override { return 0; }
    unsigned int get_drix_placeholder_reg_capacity() const override { return 0; }
    unsigned int get_non_drix_register_capacity() const override { return 1; }

private:
    bool m_is_racad;
};

// Early retiming: the input terms of atoms are the candidate locations.
// Before placement each passing input holds the base count
// ("rtm_early_rtm_base_capacity", default 10); after placement
// (RTM_EARLY_RETIMING_POST_PLACEMENT) at most one, and none for inputs the
// early-retiming support lists as dedicated or shared. Carry chains may hold
// a register only where a chain passes from one group of 20 LUTs to the
// next; those carry inputs are found once at construction.
class RTM_NODE_CAPACITY_EARLY_RTM : public RTM_NODE_CAPACITY
{
public:
    explicit RTM_NODE_CAPACITY_EARLY_RTM(const CDB_ATOM_NETLIST* atom_netlist);

    unsigned int get_iterm_register_capacity(const CDB_ATOM_ITERM* iterm) const override;
    unsigned int get_re_register_capacity(unsigned int) const override { return m_re_num_reg_per_node; }
    unsigned int get_lutcell_oterm_register_capacity(const CDB_ATOM_OTERM* oterm) const override;
    unsigned int get_drix_placeholder_reg_capacity() const override { return 1; }
    unsigned int get_non_drix_register_capacity() const override { return 1; }

    // The carry rule for an input of port type 2 (false for any other).
    bool is_iterm_viable_carry_chain_drix_slot(const CDB_ATOM_ITERM* iterm) const;
    // The post-placement rule as a test.
    bool is_iterm_potentially_dedicated_or_shared(const CDB_ATOM_ITERM* iterm) const;

    void store_viable_drix_slots_in_carry_chain(const CDB_ATOM_NETLIST* atom_netlist);
    void store_viable_drix_slots_for_this_chain(const CDB_ATOM_NODE* head);

    const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& get_viable_carry_chain_iterms() const
    {
        return m_viable_carry_chain_iterms;
    }
    unsigned int get_base_num_reg_per_node() const { return m_base_num_reg_per_node; }
    unsigned int get_dsp_ram_num_reg_per_node() const { return m_dsp_ram_num_reg_per_node; }

private:
    // The carry rule for LUT inputs of port type 2, 3 and 273 (final).
    unsigned int l_carry_capacity(const CDB_ATOM_ITERM* iterm) const;
    // The driver's placement element has the same X and a Y one apart.
    bool l_driver_is_vertically_adjacent(const CDB_ATOM_ITERM* iterm) const;
    // Dedicated at an equal location, or shared.
    bool l_is_dedicated_or_shared(const CDB_ATOM_ITERM* iterm) const;

    unsigned int m_base_num_reg_per_node;
    unsigned int m_re_num_reg_per_node;
    unsigned int m_dsp_ram_num_reg_per_node;
    const DYGR_DIE_INFO* m_dygr_die_info;
    bool m_is_pre_placement;
    bool m_is_post_placement;
    KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> m_viable_carry_chain_iterms;
};
