// Global nets: the atom output terms that drive a net on global routing
// (optionally widened to every output term on a combinational path through
// such a net), and the don't-touch rule that marks the netlist nodes that
// drive or load one.
//
// The set is filled once by cache_global_net_drivers on the calling thread
// and only read afterwards: the queries and the rule may run on any number
// of threads while nobody refills it.
#pragma once

#include "ktl_hash_set_lite_sys.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class RTM_DONT_TOUCH;

class RTM_DT_GLOBAL_NET_HELPER
{
public:
    using OTERM_SET = KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>;

    // Fills the set from the current design's atom netlist.
    RTM_DT_GLOBAL_NET_HELPER();
    // Fills the set from the given atom netlist (null: the set stays empty).
    explicit RTM_DT_GLOBAL_NET_HELPER(const CDB_ATOM_NETLIST* atom_netlist);
    RTM_DT_GLOBAL_NET_HELPER(const RTM_DT_GLOBAL_NET_HELPER&) = delete;
    RTM_DT_GLOBAL_NET_HELPER& operator=(const RTM_DT_GLOBAL_NET_HELPER&) = delete;

    // Empties the set and fills it again from the current design; the INI
    // key "rtm_expand_global_nets_to_keepers" is read on every call.
    void cache_global_net_drivers();
    // The same over the given atom netlist (null: the set stays empty).
    void cache_global_net_drivers(const CDB_ATOM_NETLIST* atom_netlist);

    // An atom with a clock input term. A null atom is an internal error.
    bool is_keeper(const CDB_ATOM_NODE* atom) const;
    bool oterm_is_global_net_driver(const CDB_ATOM_OTERM* oterm) const;
    // A non-clock input term fed (through hierarchy) by a driver of the set.
    bool iterm_is_global_net_sink(const CDB_ATOM_ITERM* iterm) const;

    // Adds reason 50 when the node's input term is a global-net sink and 49
    // when its output term is a global-net driver; nothing with
    // RTM_IGNORE_DT_FOR_GLOBAL_NETS on.
    void determine_dont_touch_global_nets(RNL_NODE_P node, RTM_DONT_TOUCH& dt, const RNL_NETLIST* rnl_netlist) const;

    const OTERM_SET& get_global_net_drivers() const { return m_global_net_drivers; }

    // The global-routing kind of an input term: every value but 0, 1, 3 and 4.
    static bool is_global_kind(unsigned int kind) { return !(kind == 0 || kind == 1 || kind == 3 || kind == 4); }

private:
    OTERM_SET m_global_net_drivers;
};
