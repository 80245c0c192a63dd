#include "host/cmp/cmp.h"

CMP_FACADE::CMP_FACADE() : m_cmp_entry(std::make_unique<CDB_CMP_ENTRY>()), m_revision_name("top") {}

#include "host/cdb/cdb_atom.h"

const CDB_RE_ROUTING* CDB_CHIP_DB_ENTRY::get_routing() const
{
    return m_atom_netlist == nullptr ? nullptr : &m_atom_netlist->get_routing();
}
