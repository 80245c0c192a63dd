// The timing analyzer's set-up pass over a timing netlist, run when it sets
// up its timing structures and reads the constraints: point-to-point delay
// constraints get edges of their own, and combinational loops are marked.
#pragma once

#include <vector>

class TDB_NETLIST;

// A point-to-point delay constraint between two timing nodes.
struct STA_TPD_CONSTRAINT
{
    int from_node = -1;
    int to_node = -1;
};

// 1. For each constraint whose two nodes are live and not joined by an edge
//    yet, adds an edge flagged "added_tpd" (a synchronous input when the
//    destination is a register or latch, else combinational), with delays 0
//    in every corner.
// 2. Re-marks the combinational loops (sta_mark_combinational_loops).
// Returns the ids of the added edges, in constraint order.
std::vector<int> sta_setup_timing_netlist(TDB_NETLIST* netlist, const std::vector<STA_TPD_CONSTRAINT>& tpd);

// Marks the strongly connected components of the combinational graph (edges
// that do not end at a keeper, those cut for timing included: a cut opens a
// loop for the analysis only): a node of a component of two or more nodes
// (or with a self-loop) and every edge inside it get "scc", an edge into one
// "scc_entry", an edge out of one "scc_exit". Marks of earlier passes are
// cleared first.
void sta_mark_combinational_loops(TDB_NETLIST* netlist);
