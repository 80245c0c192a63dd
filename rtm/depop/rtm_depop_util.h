// Atom queries shared by register depopulation and repopulation.
#pragma once

class CDB_ATOM_NODE;

class RTM_DEPOP_UTIL
{
public:
    // The atom driving the flip-flop's data input, traced through hierarchy
    // ports; null when the input term or its driver is missing. The atom
    // must be a flip-flop.
    static CDB_ATOM_NODE* get_driver_atom_of_register(const CDB_ATOM_NODE* ff_atom);
};
