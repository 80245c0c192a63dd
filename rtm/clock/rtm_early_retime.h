// Early-retiming support: the facts that only exist while an early-retiming
// request runs. One object per request, reached through m_singleton (null
// outside early retiming).
//
// The object holds the host's dedicated and shared input terms, the
// flip-flops that must keep a register, and, after placement, the average
// clock interconnect delay of each global clock per corner, the
// register-capable routing elements per device location and the
// routing-register location of each register slot.
//
// Threads: filled on the request's calling thread. The membership queries
// only read and may run in parallel loops; nothing writes the sets while a
// retiming runs.
#pragma once

#include <utility>
#include <vector>

#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class RTM_CORNER_MGR;
class RTM_DRIX_SLOT;
class RTM_DRIX_SLOT_MGR;
class RTM_NODE_CAPACITY;
class TDB_CORNER;
class TDB_NETLIST;

class RTM_EARLY_RETIME
{
public:
    using ITERM_SET = KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>;

    // Picoseconds, in the order of the host's four-delay edge operations.
    struct CLOCK_DELAY
    {
        int m_max_rise = 0;
        int m_min_rise = 0;
        int m_max_fall = 0;
        int m_min_fall = 0;

        bool operator==(const CLOCK_DELAY& o) const
        {
            return m_max_rise == o.m_max_rise && m_min_rise == o.m_min_rise && m_max_fall == o.m_max_fall &&
                   m_min_fall == o.m_min_fall;
        }
    };
    using CLOCK_KEY = std::pair<const CDB_ATOM_OTERM*, const TDB_CORNER*>;
    using XY = std::pair<int, int>;

    // Copies the host's sets of dedicated and shared input terms; every
    // other member starts empty.
    RTM_EARLY_RETIME(const ITERM_SET& dedicated_iterms, const ITERM_SET& shared_iterms);
    RTM_EARLY_RETIME(const RTM_EARLY_RETIME&) = delete;
    RTM_EARLY_RETIME& operator=(const RTM_EARLY_RETIME&) = delete;

    bool is_iterm_dedicated(const CDB_ATOM_ITERM* iterm) const;
    const ITERM_SET& get_dedicated_iterms() const { return m_dedicated_iterms; }
    bool is_iterm_shared(const CDB_ATOM_ITERM* iterm) const;
    // The flip-flop must keep a register during early retiming.
    bool is_atom_min_reg_for_early_retime(const CDB_ATOM_NODE* atom) const;

    // --- Minimum-register flip-flops ---------------------------------------------
    // Adds every flip-flop of the netlist's own atoms (in list order) that
    // must keep a register; after placement (RTM_EARLY_RETIMING_POST_PLACEMENT)
    // the post-placement rule must hold too. Nothing is removed.
    void load_min_reg_ff(const CDB_ATOM_NETLIST* atom_netlist);
    // The placement-independent rule; `ff` must be a flip-flop.
    bool should_ff_be_min_reg(const CDB_ATOM_NODE* ff) const;
    // The post-placement rule: marked and locked routing registers, and
    // otherwise the INI key "rtm_ppr_min_reg_non_drix" (read once per
    // process).
    bool should_ff_be_min_reg_post_placement(const CDB_ATOM_NODE* ff) const;

    // --- Routing-register locations of slots (post-placement only) -----------------
    // Indexes the device's register-capable routing elements of kinds 281
    // and 282 whose route index is a multiple of 8, by location, in the
    // order of the route info's routing-register walk.
    void load_drix_gid_cache();
    // Gives every RE and ITERM slot of the slot manager's view a routing-
    // register gid; the first registration of a slot id wins. The timing
    // netlist and the capacity take no part in the result.
    void register_tdb_nodes_with_drix_gids(TDB_NETLIST* tdb_netlist, const RTM_NODE_CAPACITY& capacity,
                                           const RTM_DRIX_SLOT_MGR& slot_mgr);
    // The gid registered for the slot; DEV_ILLEGAL_GLOBAL_ID when none or
    // before placement.
    unsigned int get_drix_gid_for_slot(const RTM_DRIX_SLOT& slot) const;

    // --- Average clock interconnect delays (post-placement only) -------------------
    // Caches every global clock source that clocks a flip-flop of the
    // netlist's own atoms, for every corner of the manager.
    void cache_avg_clock_delays(const RTM_CORNER_MGR* rtm_corner_mgr, const CDB_ATOM_NETLIST* atom_netlist,
                                const TDB_NETLIST* tdb_netlist);
    // The average over at most 10000 loads with a positive interconnect
    // delay, per corner; a cached (source, corner) keeps its record.
    void cache_avg_delay_for_clock(const CDB_ATOM_OTERM* clk_oterm, const RTM_CORNER_MGR* rtm_corner_mgr,
                                   const TDB_NETLIST* tdb_netlist);
    // The cached record; an uncached key is an internal error.
    void get_avg_clk_ic_delay(const CDB_ATOM_OTERM* clk_oterm, CLOCK_DELAY& out, const TDB_CORNER* corner) const;

    // --- Inspection ----------------------------------------------------------------
    unsigned int get_num_min_reg_ffs() const { return m_min_reg_ffs.size(); }
    unsigned int get_num_avg_clock_delays() const { return m_clk_oterm_to_ic_delay_hash.size(); }
    // The cached gids of a location, empty when none.
    std::vector<unsigned int> get_cached_drix_gids(int x, int y) const;
    unsigned int get_num_cached_locations() const { return m_xy_to_drix_gids.size(); }
    unsigned int get_num_registered_slots() const { return m_slot_id_to_drix_gid.size(); }

    // The current object while an early-retiming request runs, else null.
    static RTM_EARLY_RETIME* m_singleton;

private:
    void l_register(int slot_id, unsigned int gid);

    ITERM_SET m_dedicated_iterms;
    ITERM_SET m_shared_iterms;
    KTL_HASH_SET_LITE<const CDB_ATOM_NODE*> m_min_reg_ffs;
    KTL_HASH_LITE<CLOCK_KEY, CLOCK_DELAY> m_clk_oterm_to_ic_delay_hash;
    KTL_HASH_LITE<XY, std::vector<unsigned int>> m_xy_to_drix_gids;
    KTL_HASH_LITE<int, unsigned int> m_slot_id_to_drix_gid;
};
