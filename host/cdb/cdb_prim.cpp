/*
 * Answers name and port-map queries for primitive types from constant tables, with no state that
 * changes between calls.
 */
#include "host/cdb/cdb_prim.h"

#include "host/cdb/cdb_atom.h"

namespace {
// By CDB_PRIM_TYPE; the logical names where the physical primitive differs.
const char* const s_physical_names[CDB_PRIM_MAX] = {
    "LABCELL", "DFF", "LATCH", "IO_IBUF", "IO_OBUF", "RAM_BLOCK", "MLAB_CELL", "MAC", "FP_MAC", "BLACKBOX",
};
// Indexed like the physical table, so both must keep the order of CDB_PRIM_TYPE; only entries 0, 5
// and 6 differ.
const char* const s_logical_names[CDB_PRIM_MAX] = {
    "LCELL_COMB", "DFF", "LATCH", "IO_IBUF", "IO_OBUF", "RAM", "LUTRAM", "MAC", "FP_MAC", "BLACKBOX",
};
}  // namespace

const char* WYS_INFO::get_string_name(short prim_type, int implementation)
{
    if (prim_type < 0 || prim_type >= CDB_PRIM_MAX) return "UNKNOWN";
    // An implementation other than 1 selects the logical names: type 6 gives "MLAB_CELL" for 1 and
    // "LUTRAM" for 0.
    return (implementation == 1 ? s_physical_names : s_logical_names)[prim_type];
}

const std::vector<WYS_PORT_MAP_ENTRY>& WYS_INFO::get_port_map(short prim_type, int /*implementation*/)
{
    // port_type holds values of both port enumerations, so is_input tells which one an entry
    // belongs to.
    static const std::vector<WYS_PORT_MAP_ENTRY> s_ff = {
        {DB_IPORT_D, 1, true},      {DB_IPORT_CLK, 1, true},    {DB_IPORT_ENA, 1, true},
        {DB_IPORT_CLR, 1, true},    {DB_IPORT_SCLR, 1, true},   {DB_IPORT_SCLR1, 1, true},
        {DB_IPORT_ASDATA, 1, true}, {DB_IPORT_SLOAD, 1, true},  {DB_OPORT_REG_OUT, 1, false},
    };
    static const std::vector<WYS_PORT_MAP_ENTRY> s_none;
    return prim_type == CDB_PRIM_FF ? s_ff : s_none;
}
