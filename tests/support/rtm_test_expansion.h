// The routing-element expansion of a loaded design's host timing netlist, as
// a run's startup does it: every routed data connection becomes its chain of
// RE nodes, global nets left out.
#pragma once

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "rtm/restrictions/rtm_global_nets.h"

// Expands `netlist` of `atoms`; the design's device must be current and the
// atoms must have their instance names (a design session assigns them).
inline void rtm_test_expand_routes(TDB_NETLIST* netlist, const CDB_ATOM_NETLIST* atoms, CMP_FACADE* facade)
{
    const RTM_DT_GLOBAL_NET_HELPER global_nets(atoms);
    RTM_TDB_DRIX_UTILS::update_netlist_with_res(netlist, facade, false, &global_nets.get_global_net_drivers(),
                                                dedicated_iterms_empty_set);
}

// The same with a default compiler facade.
inline void rtm_test_expand_routes(TDB_NETLIST* netlist, const CDB_ATOM_NETLIST* atoms)
{
    CMP_FACADE facade;
    rtm_test_expand_routes(netlist, atoms, &facade);
}
