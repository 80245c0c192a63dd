// Routing-element expansion of the host timing netlist: every routed input
// term's interconnect edge becomes a chain of routing-element nodes, one per
// register-capable routing element of its route, each registered with its
// gid; logic-block register sites get their gids. Static operations only.
#pragma once

#include <string>

#include "h/ktl_hash_set_lite_sys.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CMP_FACADE;
class TDB_NETLIST;
class TDB_NODE;

class RTM_TDB_DRIX_UTILS
{
public:
    // Expands every routed input term of the netlist. global_net_drivers may
    // be null (no global-net filter); dedicated_iterms is read in early
    // retiming only.
    static void update_netlist_with_res(TDB_NETLIST* netlist, CMP_FACADE* facade, bool is_in_early_rtm,
                                        const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>* global_net_drivers,
                                        const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>& dedicated_iterms);
    // The atom's buried node named `name`, found in its timing cell or
    // created; removed from the cell when remove_from_cell. No gid is
    // registered.
    static TDB_NODE* create_non_reg_buried_node(CDB_ATOM_NODE* atom, const std::string& name, TDB_NETLIST* netlist,
                                                bool remove_from_cell);
    // The same for a register node.
    static TDB_NODE* create_reg_node(CDB_ATOM_NODE* atom, const std::string& name, TDB_NETLIST* netlist,
                                     bool remove_from_cell);
    // The unit delays of early retiming.
    static void set_early_retiming_delays(TDB_NETLIST* netlist);
};

// The empty set of dedicated input terms, for expansions without
// early-retiming data.
extern const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> dedicated_iterms_empty_set;
