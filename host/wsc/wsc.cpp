#include "host/wsc/wsc.h"

#include "host/cdb/cdb_atom.h"

std::string WSC_NAME_GETTER::get_atom_name(const CDB_ATOM_NODE* atom) const
{
    if (atom == nullptr) return std::string();
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath(0) : atom->get_string_hpath();
}
