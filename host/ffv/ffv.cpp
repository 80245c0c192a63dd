#include "host/ffv/ffv.h"

#include "host/msg/msg.h"

namespace FITTER {
namespace FFV {

PLAN_EARLY_RETIME_STAGE* PLAN_EARLY_RETIME_STAGE::get_instance()
{
    static PLAN_EARLY_RETIME_STAGE s_stage;
    return &s_stage;
}

EARLY_RTM_FV_HINT_MANAGER* EARLY_RTM_FV_HINT_MANAGER::get_instance()
{
    static EARLY_RTM_FV_HINT_MANAGER s_manager;
    return &s_manager;
}

void EARLY_RTM_FV_HINT_MANAGER::post_early_rtm_collect_hints(
    const std::map<int, std::vector<FFV_OTERM_MAP_PAIR>>& groups)
{
    MSG_CHECK_IN(m_enabled, "FFV", __FILE__);
    m_collected.push_back(groups);
}

void EARLY_RTM_FV_HINT_MANAGER::update_golden_reg_iname(const HDB_INSTANCE_NAME* new_name,
                                                        const HDB_INSTANCE_NAME* old_name)
{
    MSG_CHECK_IN(m_enabled && new_name != nullptr && old_name != nullptr, "FFV", __FILE__);
    m_renames.push_back({new_name, old_name});
}

void EARLY_RTM_FV_HINT_MANAGER::reset()
{
    m_enabled = false;
    m_collected.clear();
    m_renames.clear();
}

}  // namespace FFV
}  // namespace FITTER
