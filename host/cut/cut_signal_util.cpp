/*
 * Compares the drivers of two input terms; two undriven inputs count as different, not equal.
 */
#include "host/cut/cut_signal_util.h"

#include "host/cdb/cdb_atom.h"

int cut_get_signal_difference(const CDB_ATOM_ITERM* first, const CDB_ATOM_ITERM* second)
{
    if (first == nullptr || second == nullptr) return 1;
    const CDB_ATOM_OTERM* a = first->get_source(CDB_TRAVERSE::FLATTEN);
    const CDB_ATOM_OTERM* b = second->get_source(CDB_TRAVERSE::FLATTEN);
    if (a == nullptr || b == nullptr) return 1;
    // Parsed as (same driver and same inversion) ? 0 : 1.
    return a == b && first->is_inverted() == second->is_inverted() ? 0 : 1;
}
