// Steps of the atom-netlist application that are not part of the engine yet.
#include <string>

#include "host/msg/msg.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

[[noreturn]] void l_not_built(const char* name)
{
    const std::string text = std::string("not built yet: RTM_ATOM_MGR::") + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

}  // namespace

void RTM_ATOM_MGR::make_all_drix_reg() { l_not_built("make_all_drix_reg"); }

void RTM_ATOM_MGR::make_all_non_drix_bypassed() { l_not_built("make_all_non_drix_bypassed"); }

void RTM_ATOM_MGR::print_onespin_tcl() { l_not_built("print_onespin_tcl"); }

void RTM_ATOM_MGR::print_unmoved_reg_map() { l_not_built("print_unmoved_reg_map"); }

void RTM_ATOM_MGR::print_mapping_group(const std::vector<RTM_OTERM_MAP_PAIR>& /*pairs*/, int /*r*/)
{
    l_not_built("print_mapping_group");
}
