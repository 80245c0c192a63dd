/*
 * Keeps per-atom settings with the atom itself: booleans go to the atom's own settings, integers
 * to its text parameters. The interface object holds no atom data, so one const instance serves
 * every caller.
 */
#include "host/cga/cga.h"

#include <string>

#include "host/cdb/cdb_atom.h"

unsigned int CGA_INTERFACE::cga_family_interface_drl_data_init_counter = 0;

unsigned char CGA_INTERFACE::get_bool(const CDB_ATOM_NODE* atom, int setting) const
{
    if (atom == nullptr) return 0;
    bool value = false;
    // A stored value wins even when it is false: the power-up fallback below is reached only while
    // the setting was never set.
    if (atom->find_setting(setting, value)) return value ? 1 : 0;
    if (setting == CGA_SETTING_POWER_UP_DONT_CARE) return atom->powers_up() == CDB_POWER_UP_DONT_CARE ? 1 : 0;
    return 0;
}

void CGA_INTERFACE::set_bool(CDB_ATOM_NODE* atom, int setting, bool value) const
{
    if (atom != nullptr) atom->set_setting(setting, value);
}

namespace {
// Setting 240 gives "cga_setting_240"; get_int and set_int must build the same key.
std::string l_int_setting_key(int setting) { return "cga_setting_" + std::to_string(setting); }
}  // namespace

bool CGA_INTERFACE::get_int(const CDB_ATOM_NODE* atom, int setting, int& value) const
{
    if (atom == nullptr) return false;
    const auto& params = atom->get_params();
    const auto it = params.find(l_int_setting_key(setting));
    if (it == params.end()) return false;
    value = std::stoi(it->second);
    return true;
}

void CGA_INTERFACE::set_int(CDB_ATOM_NODE* atom, int setting, int value) const
{
    if (atom != nullptr) atom->set_param(l_int_setting_key(setting), std::to_string(value));
}

const CGA_INTERFACE* cga_current_interface()
{
    static const CGA_INTERFACE s_interface;
    return &s_interface;
}
