// Routing-element expansion of the retiming netlist: the twin of the
// timing-netlist expansion that builds retiming-only chains of
// routing-element nodes and hop edges in place of each interconnect edge's
// mirror. Static operations only.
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
    // Expands the retiming netlist that mirrors tdb_netlist. global_net_drivers
    // may be null (no global-net filter); dedicated_iterms is not read.
    static void update_netlist_with_res(RTM_NETLIST* rtm_netlist, TDB_NETLIST* tdb_netlist, CMP_FACADE* facade,
                                        bool is_in_early_rtm,
                                        const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>* global_net_drivers,
                                        const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& dedicated_iterms);
};

// The empty set of dedicated input terms, for expansions without
// early-retiming data.
extern const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> rtm_netlist_drix_utils_dedicated_iterms_empty_set;
