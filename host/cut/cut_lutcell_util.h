// Host logic-cell utilities.
#pragma once

class CDB_ATOM_NODE;

struct CUT_LUTCELL_UTIL
{
    // A combinational logic cell whose carry input is driven or whose carry
    // output feeds a sink: the cell is a link of a carry chain.
    static bool atom_is_lutcell_in_carry_chain(const CDB_ATOM_NODE* atom);
    // A logic cell in arithmetic mode (its parameter "operation_mode" is
    // "arithmetic").
    static bool atom_is_arithmetic_mode_lutcell(const CDB_ATOM_NODE* atom);
    // The number of connected LUT data inputs (port types 12 to 19).
    static int get_num_lut_inputs(const CDB_ATOM_NODE* atom);
};
