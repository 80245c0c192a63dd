// Constrained repopulation: the per-register bypass, initial-state and
// pulse-width assignments copied onto the flip-flops.
#pragma once

class CDB_ATOM_NETLIST;
class CMP_FACADE;

class RTM_CONSTRAINED_REPOP
{
public:
    // Assignment 1229 to setting 5 of each flip-flop that carries it.
    static void set_bypass_registers(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist);
    // Assignment 1231 to the power-up value.
    static void set_initial_state(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist);
    // Assignment 1162 (410, 411, 412, 414) to setting 72 (0 to 3); another
    // value is logged and leaves the flip-flop's setting as it is.
    static void set_pulse_width(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist);
};
