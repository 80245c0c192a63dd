// The report steps of a request: the set-up's report steps (clearing the
// reports, the fmax record before retiming, the iteration counter, the
// before-retiming summary) and the post-retiming reporting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/khd/khd.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/report/rtm_report.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

void l_set_stage(const char* snapshot) { KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(snapshot); }

class RtmFlowReporting : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    std::string revision() { return session().facade().get_revision_name(); }
    RDB_FOLDER_OBJECT& rtm_folder()
    {
        RDB_FOLDER_OBJECT* main = RDB_REPORT::get_report(revision(), RDB_REPORT_TYPE_COMPILE)->get_main_folder();
        return *dynamic_cast<RDB_FOLDER_OBJECT*>(main->find_object("Retime Stage"));
    }
    std::vector<std::string> rtm_folder_names()
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < rtm_folder().get_object_count(); ++i)
            out.push_back(rtm_folder().get_object(i)->get_name());
        return out;
    }
};

}  // namespace

TEST_F(RtmFlowReporting, SetUpClearsTheReportsAndLogsTheSummaryBeforeRetiming)
{
    cfg_set_value("report_fmax_per_phase", "on");
    l_set_stage("retimed");
    RDB_REPORT::free_report(revision(), RDB_REPORT_TYPE_RTM);
    RTM_STATS::INT_STATS[0].store(5);
    flow().pre_retiming_setup_operations(false);
    EXPECT_NE(RDB_REPORT::get_report(revision(), RDB_REPORT_TYPE_RTM), nullptr);
    EXPECT_EQ(RTM_STATS::INT_STATS[0].load(), 0);
    // No report option asks for the fmax record.
    EXPECT_TRUE(flow().fmax_info().m_fmax_pairs.empty());
    EXPECT_TRUE(debug_logged_containing("++++++ Start Fmax Summary: Retimer (Before)  ++++++"));

    SCOPED_OPTION show(CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT, true);
    l_set_stage("skyhop");
    msg_clear_records();
    flow().pre_retiming_setup_operations(false);
    EXPECT_EQ(flow().fmax_info().m_fmax_pairs.size(), 2u);
    // Outside the fitter's retime stage no summary is logged.
    EXPECT_FALSE(debug_logged_containing("Start Fmax Summary"));
}

TEST_F(RtmFlowReporting, ReportingBuildsTheLimitFolderFromTheLimitSearch)
{
    // The limit search runs, the transfers are final, and the limit report
    // gives each super clock transfer a summary row and a path object.
    SCOPED_OPTION no_excess(CFG::RTM_BASE_NUM_REG_PER_NODE, 0);
    state().rtm_stopped_early().assign(2, -1);
    flow().post_retiming_reporting("Retiming Results");
    EXPECT_TRUE(debug_logged_in_order(
        {"Test solving super clock transfer 0 with target", "Giving up trying to find negative cycle for super-ct 1"}));
    EXPECT_TRUE(state().report()->cts_are_finalized());
    EXPECT_EQ(rtm_folder_names(),
              (std::vector<std::string>{RDB_RTM_LIMIT_FOLDER_NAME, RTM_REPORT_STRINGS::TBL_INTERNAL_STATISTICS_NAME}));
    auto* limit = dynamic_cast<RDB_PATH_FOLDER_OBJECT*>(rtm_folder().get_object(0));
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(limit->get_path_summary_table(), nullptr);
    EXPECT_EQ(limit->get_path_summary_table()->get_number_of_rows(), 3u);
    ASSERT_NE(limit->get_path_id_table(), nullptr);
    EXPECT_EQ(limit->get_path_id_table()->get_number_of_rows(), 3u);
    // Without it, the variable-latency tables and the over-capacity dump
    // come before the statistics table.
    SCOPED_OPTION no_limit(CFG::RTM_SHOW_LIMIT_PER_CT, false);
    SCOPED_OPTION vlat(CFG::RTM_VARIABLE_LATENCY_VERBOSE, true);
    msg_clear_records();
    flow().post_retiming_reporting("Retiming Results");
    EXPECT_FALSE(debug_logged_containing("Test solving super clock transfer"));
    EXPECT_TRUE(debug_logged_containing("rtm_report writing to disk and printing stats report took"));
}

TEST_F(RtmFlowReporting, ReportingAddsTheBeforeAfterAndStatisticsTables)
{
    SCOPED_OPTION no_limit(CFG::RTM_SHOW_LIMIT_PER_CT, false);
    SCOPED_OPTION no_excess(CFG::RTM_BASE_NUM_REG_PER_NODE, 0);
    SCOPED_OPTION show(CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT, true);
    flow().pre_retiming_setup_operations(false);
    RTM_STATS::FLOAT_STATS[1] = 0.0f;
    EXPECT_FALSE(flow().write_report());
    flow().post_retiming_reporting("Retiming Results");
    EXPECT_EQ(rtm_folder_names(),
              (std::vector<std::string>{RDB_RTM_CLOCK_FMAX_SUMMARY_TBL, RDB_RTM_CLOCK_WORST_CASE_SLACK_SUMMARY_TBL,
                                        RTM_REPORT_STRINGS::TBL_INTERNAL_STATISTICS_NAME}));
    EXPECT_TRUE(flow().write_report());
    EXPECT_GE(RTM_STATS::FLOAT_STATS[1], 0.0f);
    EXPECT_TRUE(debug_logged_containing("rtm_report writing to disk and printing stats report took"));
    // The transfer set is final now.
    EXPECT_TRUE(state().report()->cts_are_finalized());
}

// An early run reports its statistics in the debug log; only when it
// writes its report (after placement, or when asked to) does it fill the
// retiming folder, and then only with the statistics table.
TEST_F(RtmFlowReporting, AnEarlyRunReportsInTheFolderOnlyWhenItWritesItsReport)
{
    struct CASE
    {
        bool post_placement, write_report;
    };
    for (const CASE c : {CASE{false, false}, CASE{true, false}, CASE{false, true}}) {
        SCOPED_TRACE(std::to_string(c.post_placement) + std::to_string(c.write_report));
        SCOPED_OPTION post_placement(CFG::RTM_EARLY_RETIMING_POST_PLACEMENT, c.post_placement);
        SCOPED_OPTION write_report(CFG::RTM_EARLY_RETIMER_WRITE_REPORT, c.write_report);
        state().set_early_rtm(true);
        flow().post_retiming_reporting("Retiming Results");
        state().set_early_rtm(false);
        const bool writes = c.post_placement || c.write_report;
        EXPECT_EQ(flow().write_report(), writes);
        EXPECT_EQ(rtm_folder_names(), writes ? std::vector<std::string>{RTM_REPORT_STRINGS::TBL_INTERNAL_STATISTICS_NAME}
                                             : std::vector<std::string>{});
        EXPECT_FALSE(debug_logged_containing("Test solving super clock transfer"));
    }
}
