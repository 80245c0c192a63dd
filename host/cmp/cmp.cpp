/*
 * Looks up the device family and the routing at each call, so the answers follow a later change of
 * the current device or the atom netlist.
 */
#include "host/cmp/cmp.h"

CMP_FACADE::CMP_FACADE() : m_cmp_entry(std::make_unique<CDB_CMP_ENTRY>()), m_revision_name("top") {}

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"

int CMP_FACADE::get_base_family_enum() const
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    return device == nullptr ? -1 : device->get_family_enum();
}

const CDB_RE_ROUTING* CDB_CHIP_DB_ENTRY::get_routing() const
{
    return m_atom_netlist == nullptr ? nullptr : &m_atom_netlist->get_routing();
}
