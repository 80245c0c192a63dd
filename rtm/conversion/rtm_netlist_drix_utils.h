// Routing-element expansion of the retiming netlist.
//
// Every routed connection that passes the partition and net filters gets, in
// the retiming netlist only, a chain of retiming-only RE nodes (one per
// register-capable routing element of its route, registered by gid) linked
// by hop edges; the host interconnect edge stays and only its retiming mirror
// is replaced. Logic-block register sites are registered with their gids,
// register outputs that are not attached to their site get an RE node, and
// the scc and cut marks of each replaced edge are copied onto its chain. The
// only host edits are the buried nodes of second-signal register outputs.
//
// Calling thread only; neither netlist may be used elsewhere meanwhile.
#pragma once

#include "h/ktl_hash_set_lite_sys.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CMP_FACADE;
class RTM_NETLIST;
class TDB_NETLIST;

class RTM_NETLIST_DRIX_UTILS
{
public:
    RTM_NETLIST_DRIX_UTILS() = delete;

    // Expands `rtm_netlist`, which mirrors `tdb_netlist`, and marks it
    // expanded (also when nothing was expanded). `global_net_drivers` may be
    // null (no global-net filter); `dedicated_iterms` is not used here.
    static void update_netlist_with_res(RTM_NETLIST* rtm_netlist, TDB_NETLIST* tdb_netlist, CMP_FACADE* facade,
                                        bool is_in_early_rtm,
                                        const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>* global_net_drivers,
                                        const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& dedicated_iterms);
};

// The dedicated-term set passed when there is no early-retiming data.
extern const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> rtm_netlist_drix_utils_dedicated_iterms_empty_set;
