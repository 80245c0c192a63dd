// The check of an empty chain explanation, whose INI key is read once per
// process: this program sets the key before the first report is built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/rdb/rdb.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/report/rtm_report.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

class RtmReportEmptyNcCheck : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    // The key is set before the flow run clears the settings at its end.
    static void SetUpTestSuite() { cfg_set_value("rtm_skip_empty_nc_check", "off"); }

    std::string build(std::string& name)
    {
        return rtm_internal_error([&] {
            RDB_TCL_TABLE_OBJECT* table = nullptr;
            RDB_TCL_TABLE_OBJECT* recommendations = nullptr;
            std::string loc;
            std::vector<std::string> names;
            state().report()->build_negative_cycle_info_for_clock_transfer({}, false, table, recommendations, name, loc,
                                                                           names, false, false);
        });
    }
};

}  // namespace

TEST_F(RtmReportEmptyNcCheck, AnEmptyExplanationIsAnInternalErrorUnlessADebugOptionHolds)
{
    cfg_set_value("rtm_skip_empty_nc_check", "off");
    std::string name;
    EXPECT_EQ(build(name),
              "(nc_type != RTM_CHAIN::NONE_TYPE) || RTM_CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS || "
              "RTM_CFG::RTM_GREEDY_FORWARD_RESOLUTION || RTM_CFG::RTM_GREEDY_BACKWARD_RESOLUTION || "
              "(RTM_CFG::RTM_STOP_AFTER_ITERATION >= 0 || RTM_CFG::RTM_STOP_AFTER_ITERATION_REBUILD >= 0)");
    {
        SCOPED_OPTION greedy(CFG::RTM_GREEDY_FORWARD_RESOLUTION, true);
        EXPECT_EQ(build(name), "<no internal error>");
        EXPECT_EQ(name, "None");
    }
    {
        SCOPED_OPTION stop(CFG::RTM_STOP_AFTER_ITERATION_REBUILD, 0);
        name.clear();
        EXPECT_EQ(build(name), "<no internal error>");
        EXPECT_EQ(name, "None");
    }
    // Read once: setting the key back changes nothing.
    cfg_set_value("rtm_skip_empty_nc_check", "on");
    EXPECT_NE(build(name), "");
}
