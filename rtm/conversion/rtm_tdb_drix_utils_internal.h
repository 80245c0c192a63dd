// Pieces of the timing-netlist expansion that the retiming twin and the
// tests share.
#pragma once

#include "h/ktl_hash_set_lite_sys.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DYGR_DIE_INFO;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;
namespace DRIX {
class UTIL;
}

// Whether a logic-block register site found by name is left out of the
// expansion by the load-time disable settings: carry-chain sites (all, or
// those whose carry output reaches another clock sector), synchronous-clear
// and clock-enable sites, and those of LUT-RAM atoms.
bool l_is_disabled_lab_drix_node(unsigned int gid, TDB_NETLIST* netlist, TDB_NODE* node, CDB_ATOM_NODE* atom,
                                 const DRIX::UTIL& util, DYGR_DIE_INFO* routing_info);

// The number of design partitions whose atom netlist is read-only.
unsigned long l_count_read_only_partitions();
// Drivers whose flattened source differs from the partition-local one on some
// input term of the root partition (the atom netlist registered for the
// partition "|", else the current design's).
void l_fill_cross_partition_drivers(KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>& out);
// From the source s of a non-interconnect edge into n, walks back through the
// timing cell of atom_id (one step per node of the cell, each node of the
// atom, standing for no output term, with exactly one fan-in of its kind) to
// the interconnect edge that enters it; on success e, n and s become that
// edge, its destination and its source. False, with nothing changed, when
// the walk leaves the atom, branches, meets an added edge or runs out of steps.
bool l_find_ic_edge_in_cell(TDB_NETLIST* netlist, int atom_id, TDB_NODE*& n, TDB_NODE*& s, TDB_EDGE*& e);

// Whether an input term is reached by global routing: every routing kind
// but 0, 1, 3 and 4.
bool rtm_tdb_is_global_routing(const CDB_ATOM_ITERM* iterm);
