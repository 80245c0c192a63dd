// Boundary-port atoms: the atoms of the host atom netlist that receive a
// signal through a port of a hierarchy level, or whose output leaves their
// level through one.
//
// Filled once in the constructor and read-only afterwards, so on_bport may
// run in parallel loops without a lock.
#pragma once

#include "ktl_hash_set_lite_sys.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

class RTM_BPORT
{
public:
    // One pass over every atom (hierarchy entered). The netlist must exist.
    explicit RTM_BPORT(const CDB_ATOM_NETLIST* atom_netlist);

    // The atom's id is in either set.
    bool on_bport(const CDB_ATOM_NODE* atom) const;

    const KTL_HASH_SET_LITE<int>& input_boundary_atoms() const { return m_input_bport_atoms; }
    const KTL_HASH_SET_LITE<int>& output_boundary_atoms() const { return m_output_bport_atoms; }

private:
    // Atoms with an input whose signal enters through a hierarchical port.
    KTL_HASH_SET_LITE<int> m_input_bport_atoms;
    // Atoms with an output whose signal leaves through a hierarchical port.
    KTL_HASH_SET_LITE<int> m_output_bport_atoms;
};
