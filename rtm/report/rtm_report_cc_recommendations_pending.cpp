// The recommendations table of a critical chain, not part of the engine yet.
#include "host/msg/msg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

void RTM_REPORT::build_cc_recommendations_table(RDB_TCL_TABLE_OBJECT*& /*table*/,
                                                const RTM_CRITICAL_CHAIN_INFO& /*info*/,
                                                bool /*has_user_preserve*/) const
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_REPORT::build_cc_recommendations_table", "RTM", __FILE__, __LINE__);
}
