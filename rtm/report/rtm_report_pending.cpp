// Parts of the report built in other sources: each raises
// "not built yet: RTM_REPORT::NAME" until then.
#include <string>
#include <vector>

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

void RTM_REPORT::get_clock_to_max_latency_map(KTL_HASH_LITE<int, int>& /*clock_to_max_latency*/)
{
    l_not_built("get_clock_to_max_latency_map");
}

RDB_TCL_TABLE_OBJECT* RTM_REPORT::generate_ccycle_report() { l_not_built("generate_ccycle_report"); }

void RTM_REPORT::write_to_ccycle_db() { l_not_built("write_to_ccycle_db"); }

void RTM_REPORT::read_from_ccycle_db_for_debug() { l_not_built("read_from_ccycle_db_for_debug"); }

int RTM_REPORT::build_legacy_variable_latency_report(RDB_TCL_TABLE_OBJECT** /*tables*/, const char* /*title_suffix*/)
{
    l_not_built("build_legacy_variable_latency_report");
}

int RTM_REPORT::dump_vlat_node_info(const RDG_NODE& /*node*/, int /*lag*/,
                                    std::vector<std::pair<int, int>>* /*matrices*/)
{
    l_not_built("dump_vlat_node_info");
}

void RTM_REPORT::dump_legacy_variable_latency_report() { l_not_built("dump_legacy_variable_latency_report"); }
