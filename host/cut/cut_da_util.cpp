/*
 * Looks up the retimer's don't-touch trait for atoms in the global trait table, creating its
 * definition when absent.
 */
#include "host/cut/cut_da_util.h"

#include "host/cdb/cdb_atom.h"

DTRAIT::DETAIL::DEFINITION CUT_DA_UTIL::get_rtm_dont_touch_trait_def()
{
    const DCL_TRAIT_NAME name("rtm_dont_touch", "rtm", 7);
    return DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get().find_or_create_definition_impl(
        KTL::CTTI::type_id<CDB_ATOM_NODE>(), name, 0, DTRAIT::TYPE_INT);
}
