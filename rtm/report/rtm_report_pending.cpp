// Teardown steps of the report that are not part of the engine yet: each
// raises "not built yet: RTM_REPORT::NAME".
#include <string>

#include "host/msg/msg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

namespace {

[[noreturn]] void l_not_built(const char* name)
{
    const std::string text = std::string("not built yet: RTM_REPORT::") + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

}  // namespace

void RTM_REPORT::update_critical_chain_nodes(RDB_FOLDER_OBJECT* /*folder*/, RTM_ATOM_MGR* /*atom_mgr*/)
{
    l_not_built("update_critical_chain_nodes");
}
