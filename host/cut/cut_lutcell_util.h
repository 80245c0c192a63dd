// Host logic-cell utilities.
#pragma once

class CDB_ATOM_NODE;

struct CUT_LUTCELL_UTIL
{
    // A combinational logic cell whose carry input is driven or whose carry
    // output feeds a sink: the cell is a link of a carry chain.
    static bool atom_is_lutcell_in_carry_chain(const CDB_ATOM_NODE* atom);
};
