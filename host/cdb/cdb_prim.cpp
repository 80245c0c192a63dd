#include "host/cdb/cdb_prim.h"

#include "host/cdb/cdb_atom.h"

namespace {
// By CDB_PRIM_TYPE; the logical names where the physical primitive differs.
const char* const s_physical_names[CDB_PRIM_MAX] = {
    "LABCELL", "DFF", "LATCH", "IO_IBUF", "IO_OBUF", "RAM_BLOCK", "MLAB_CELL", "MAC", "FP_MAC", "BLACKBOX",
};
const char* const s_logical_names[CDB_PRIM_MAX] = {
    "LCELL_COMB", "DFF", "LATCH", "IO_IBUF", "IO_OBUF", "RAM", "LUTRAM", "MAC", "FP_MAC", "BLACKBOX",
};
}  // namespace

const char* WYS_INFO::get_string_name(short prim_type, int implementation)
{
    if (prim_type < 0 || prim_type >= CDB_PRIM_MAX) return "UNKNOWN";
    return (implementation == 1 ? s_physical_names : s_logical_names)[prim_type];
}
