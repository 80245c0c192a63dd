// The nearest-clock map: which clock leaf of the device clocks a register
// placed in a given slot.
//
// So far only the class-level clock-source tracing is here: walks from a
// register's clock edge back to the atom output that is its logical clock
// source. A node is crossed backwards only when it has exactly one fan-in
// edge; a node whose atom terminal is an output terminal ends every walk.
// The tracing keeps no state and reads host data only, so it may run from
// parallel loops.
#pragma once

class CDB_ATOM_OTERM;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;

namespace DRIX
{
class UTIL;
}

class RTM_NEAREST_CLOCK_MAP
{
public:
    // The single fan-in edge of a node, null when it has none or several or
    // when the edge no longer resolves. While the INI key
    // "rtm_workaround_carry_drix_multiple_clock_fanin" (default on) is set,
    // a carry-chain register site (input term of port type 7 whose atom's
    // location has logic-block register type 2) answers its first fan-in.
    static const TDB_EDGE* get_first_fanin_edge_if_has_exactly_one_fanin(const TDB_NODE* node,
                                                                         const DRIX::UTIL& util);
    // Walks back from a clock node to the first node with an output term
    // and answers that term; null when the walk stops before one.
    static const CDB_ATOM_OTERM* get_clock_oterm_from_clk_node(const TDB_NODE* node, const DRIX::UTIL& util);
    // The clock edge of a keeper. With the INI key "workaround_case_339560"
    // (default on) several clock edges are accepted when they all trace to
    // one clock source; otherwise exactly one is required.
    static const TDB_EDGE* get_clock_edge_from_keeper(const TDB_NODE* keeper, const TDB_NETLIST* netlist,
                                                      const DRIX::UTIL& util);
    // The clock source output term of a keeper (through its clock edge), in
    // the keeper's own netlist; null when the walk finds none.
    static const CDB_ATOM_OTERM* get_clock_oterm_from_keeper_node(const TDB_NODE* keeper, const DRIX::UTIL& util);
};
