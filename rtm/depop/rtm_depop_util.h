// Atom queries shared by register depopulation and repopulation: the ports
// of a flip-flop and what drives its data input.
#pragma once

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// Every function requires a flip-flop (internal error "ff_atom &&
// ff_atom->is_ff()" otherwise); a missing port or source answers null.
class RTM_DEPOP_UTIL
{
public:
    // The register output (port 10, index 0).
    static CDB_ATOM_OTERM* get_oterm_of_register(const CDB_ATOM_NODE* ff_atom);
    // The data input (port 20, index 0).
    static CDB_ATOM_ITERM* get_din_iterm_of_register(const CDB_ATOM_NODE* ff_atom);
    // The clock input (port 7, index 0).
    static CDB_ATOM_ITERM* get_iterm_clk_of_register(const CDB_ATOM_NODE* ff_atom);
    // The output term driving the data input, traced through hierarchy
    // ports.
    static CDB_ATOM_OTERM* get_driver_oterm_of_register(const CDB_ATOM_NODE* ff_atom);
    // The atom owning that output term.
    static CDB_ATOM_NODE* get_driver_atom_of_register(const CDB_ATOM_NODE* ff_atom);
};
