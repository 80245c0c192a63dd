#include "rtm/depop/rtm_depop_util.h"

#include "host/cdb/cdb_atom.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

CDB_ATOM_NODE* RTM_DEPOP_UTIL::get_driver_atom_of_register(const CDB_ATOM_NODE* ff_atom)
{
    RTM_ASSERT(ff_atom && ff_atom->is_ff());
    const CDB_ATOM_ITERM* data_in = ff_atom->get_input_term_by_type(DB_IPORT_D, 0);
    if (data_in == nullptr) return nullptr;
    const CDB_ATOM_OTERM* source = data_in->get_source(CDB_TRAVERSE::FLATTEN);
    return source == nullptr ? nullptr : source->get_my_node();
}
