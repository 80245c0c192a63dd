// Atom-netlist edits of repopulation: the repopulation step and the
// application of its solution (locations, duplicates, rewiring), the
// single-fanout pass and the sanity check of marked registers.
#pragma once

#include <memory>
#include <vector>

#include "h/ktl_hash_lite_sys.h"
#include "rtm/depop/rtm_repop.h"

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;
class CMP_FACADE;
class DYGR_DIE_INFO;
class RTM_CONSTRAINED_REPOP;

class RTM_DEPOP_ATOM_MOD
{
public:
    // Routing-tree node id to the input term that the nearest register
    // placed above that node must drive.
    using DRIVER_MAP = KTL_HASH_LITE<int, CDB_ATOM_ITERM*>;

    RTM_DEPOP_ATOM_MOD(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist, RTM_CONSTRAINED_REPOP* constrained);
    ~RTM_DEPOP_ATOM_MOD();
    RTM_DEPOP_ATOM_MOD(const RTM_DEPOP_ATOM_MOD&) = delete;
    RTM_DEPOP_ATOM_MOD& operator=(const RTM_DEPOP_ATOM_MOD&) = delete;

    // The repopulation step; `created` receives the duplicates.
    bool repopulate(std::vector<CDB_ATOM_NODE*>& created);
    // Applies a solution; returns the number of duplicates made.
    unsigned int apply_repopulation_solution(const RTM_REPOP::SOLUTION& solution, RTM_REPOP& repop,
                                             const CDB_RE_ROUTING& routing, std::vector<CDB_ATOM_NODE*>& created);
    // Makes the nearest decision point above node `re_id` the term's source.
    void set_new_driver_for_iterm(CDB_ATOM_ITERM* iterm, int re_id, const DRIVER_MAP& map,
                                  const CDB_RE_ROUTING& routing);
    // Places one (atom, node) pair as the application does; returns the
    // duplicate made, or null.
    CDB_ATOM_NODE* set_atom_location_and_duplicate_if_needed(CDB_ATOM_NODE* atom, int node, DYGR_DIE_INFO* die,
                                                             const CDB_RE_ROUTING& routing);

    // Splits every marked register with several fan-outs; returns the
    // duplicates in creation order.
    std::vector<CDB_ATOM_NODE*> enforce_single_fanout_drix_topology();
    // Moves the first fan-out of the term onto a new duplicate of its atom.
    CDB_ATOM_NODE* duplicate_for_one_of_the_multifanouts_of_oterm(CDB_ATOM_OTERM* oterm_to_reduce);
    static CDB_ATOM_NODE* duplicate_for_one_of_the_multifanouts_of_oterm(CDB_ATOM_OTERM* oterm_to_reduce,
                                                                         AMM_ATOM_MOD_UTILITY* amu);
    // Checks every marked register; `after_repopulation` also requires a
    // location.
    void sanity_check_drix_on_netlist(bool after_repopulation);

private:
    CDB_ATOM_NETLIST* m_atom_netlist;
    CMP_FACADE* m_facade;
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
    RTM_CONSTRAINED_REPOP* m_constrained_repop;
};
