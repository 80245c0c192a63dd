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
    // The cell's 6-input LUT mask from its cover rows: bit 63 - idx6 holds
    // the function's value for inputs in0..in5 (idx6 = in0 + 2 in1 + ... +
    // 32 in5). Inputs beyond the cover's width are ignored, so the value
    // repeats across them. 0 for an atom that is not a LUT cell.
    static unsigned long long get_lutmask(const CDB_ATOM_NODE* atom);
    // The adder mask of an arithmetic cell (the atom's set value); format 5
    // of CDB_LUTMASK. `physical` selects the physical form, the only one the
    // stand-in has.
    static unsigned long long get_adder_lutmask(const CDB_ATOM_NODE* atom, bool physical);
};

// A LUT mask in one of the host's formats. Format 5: a 64-bit word of four
// 16-bit 4-LUT fields, field k at bits 16k to 16k + 15.
class CDB_LUTMASK
{
public:
    CDB_LUTMASK() = default;
    void set_value(int format, unsigned long long value);
    int get_format() const { return m_format; }
    unsigned long long get_value() const { return m_value; }
    // The chosen 4-LUT fields of a format-5 mask, packed from bit 0 in field
    // order (format 5 again); internal error for another format.
    CDB_LUTMASK get_sub_lutmask_from_4luts(bool lut0, bool lut1, bool lut2, bool lut3) const;

private:
    int m_format = 0;
    unsigned long long m_value = 0;
};
