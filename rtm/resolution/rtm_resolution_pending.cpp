// Resolution services that are not built yet.
#include <string>

#include "host/msg/msg.h"
#include "rtm/resolution/rtm_resolution.h"

namespace {

[[noreturn]] void l_not_built(const std::string& name)
{
    const std::string text = "not built yet: " + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

}  // namespace

RTM_RESOLUTION_RESULT_TYPE RTM_RESOLUTION::are_emitting_registers_compatible(const RDG_NODE&)
{
    l_not_built("RTM_RESOLUTION::are_emitting_registers_compatible");
}

int RTM_RESOLUTION::check_for_incompatible_regs_in_slot()
{
    l_not_built("RTM_RESOLUTION::check_for_incompatible_regs_in_slot");
}

const CDB_ATOM_OTERM* RTM_RESOLUTION::get_clock_oterm_from_keeper_node(const TDB_NODE*)
{
    l_not_built("RTM_RESOLUTION::get_clock_oterm_from_keeper_node");
}

bool RTM_RESOLUTION::is_power_up_dont_care_move(const RDG_NODE&) const
{
    l_not_built("RTM_RESOLUTION::is_power_up_dont_care_move");
}

bool RTM_RESOLUTION::look_for_ram_with_mif(uint32_t, RTM_POWER_UP_OTERM_MAP&)
{
    l_not_built("RTM_RESOLUTION::look_for_ram_with_mif");
}

RTM_RESOLUTION_RESULT_TYPE RTM_RESOLUTION::add_power_up_failure_constraints(const RDG_NODE&, int, const POWER_UP_KEY&)
{
    l_not_built("RTM_RESOLUTION::add_power_up_failure_constraints");
}
