#include "host/cga/cga.h"

#include "host/cdb/cdb_atom.h"

unsigned int CGA_INTERFACE::cga_family_interface_drl_data_init_counter = 0;

unsigned char CGA_INTERFACE::get_bool(const CDB_ATOM_NODE* atom, int setting) const
{
    if (atom == nullptr) return 0;
    bool value = false;
    if (atom->find_setting(setting, value)) return value ? 1 : 0;
    if (setting == CGA_SETTING_POWER_UP_DONT_CARE) return atom->powers_up() == CDB_POWER_UP_DONT_CARE ? 1 : 0;
    return 0;
}

void CGA_INTERFACE::set_bool(CDB_ATOM_NODE* atom, int setting, bool value) const
{
    if (atom != nullptr) atom->set_setting(setting, value);
}

const CGA_INTERFACE* cga_current_interface()
{
    static const CGA_INTERFACE s_interface;
    return &s_interface;
}
