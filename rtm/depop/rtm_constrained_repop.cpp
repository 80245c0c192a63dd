#include "rtm/depop/rtm_constrained_repop.h"

#include "host/cdb/cdb_atom.h"
#include "host/cga/cga.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_profile_bin.h"

RTM_FILE_INIT();

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM l_bypass{1229};
constexpr ACF_VARIABLE_TYPE_ENUM l_initial_state{1231};
constexpr ACF_VARIABLE_TYPE_ENUM l_pulse_width{1162};
constexpr int l_setting_bypass = 5;
constexpr int l_setting_pulse_width = 72;

}  // namespace

void RTM_CONSTRAINED_REPOP::set_bypass_registers(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist)
{
    RTM_PROFILE_BIN bin("RTM Applying ACF Register Bypass Constraints");
    const CGA_INTERFACE* cga_interface = cga_current_interface();
    RTM_ASSERT(cga_interface);
    const RTM_KSF ksf(facade, false);
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!atom->is_ff()) continue;
        bool value = false;
        if (!ksf.get_node_bool_option(atom->get_instance_name(), l_bypass, value)) continue;
        cga_interface->set_bool(atom, l_setting_bypass, value);
    }
}

void RTM_CONSTRAINED_REPOP::set_initial_state(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist)
{
    RTM_PROFILE_BIN bin("RTM Applying ACF Register Initial State Constraints");
    const RTM_KSF ksf(facade, false);
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!atom->is_ff()) continue;
        bool value = false;
        if (!ksf.get_node_bool_option(atom->get_instance_name(), l_initial_state, value)) continue;
        atom->set_powers_up(value);
    }
}

void RTM_CONSTRAINED_REPOP::set_pulse_width(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist)
{
    RTM_PROFILE_BIN bin("RTM Applying ACF Register Pulse Width Constraints");
    const CGA_INTERFACE* cga_interface = cga_current_interface();
    RTM_ASSERT(cga_interface);
    const RTM_KSF ksf(facade, false);
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!atom->is_ff()) continue;
        ACF_ENUM_VALUE_ENUM value{};
        if (!ksf.get_node_enum_option(atom->get_instance_name(), l_pulse_width, value)) continue;
        int setting = -1;
        switch (static_cast<int>(value)) {
            case 410:
                setting = 0;
                break;
            case 411:
                setting = 1;
                break;
            case 412:
                setting = 2;
                break;
            case 414:
                setting = 3;
                break;
            default:
                // Unsupported: this flip-flop keeps its setting.
                RTM_DBG::msg("Illegal pulse width constraint found: %d", static_cast<int>(value));
                continue;
        }
        cga_interface->set_int(atom, l_setting_pulse_width, setting);
    }
}
