// Fmax records and summaries: the fmax texts of the host's minimum periods,
// the fmax record of the run, the panel parser, the before/after tables with
// their generic fillers, and the golden clock order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/sta/sta.h"
#include "host/sta/sta_fmax_report.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/report/rtm_report.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_report.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// Every entry is overwritten in the loop, so the MAX_SLACK fill reaches no test. The position in
// the list is the slack's group index, the third number of a transfer triple; an empty list gives
// a vector of size zero.
RTM_SLACK_VEC l_slacks(const std::vector<RTM_SLACK>& slacks)
{
    RTM_SLACK_VEC v(slacks.size(), RTM_SLACK::MAX_SLACK, true);
    for (size_t i = 0; i < slacks.size(); ++i) v[i] = slacks[i];
    return v;
}

// Each test gets a fresh flow run. Tests that need particular transfers replace the run's domain
// manager through use(), after which the table builders see only the hand-made clocks and groups.
class RtmReportFmax : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RTM_REPORT& report() { return *state().report(); }
    // A report over hand-made transfers, with the set declared final.
    void use(const RTM_DOMAIN_MGR& dm)
    {
        // The report is given the address, not a copy, so the caller's manager has to stay alive
        // while the report works with it. Finalizing comes second because it takes no argument and
        // works on the manager just set.
        report().use_domain_mgr(&dm);
        report().finalize_clock_transfers();
    }
    std::string clock(int id) { return RTM_DOMAIN_MGR::get_clock_name(id); }
};

}  // namespace

TEST(RtmFmaxText, PeriodsAndMarkers)
{
    struct CASE
    {
        int32_t period;
        const char* text;
    };
    for (const CASE& c :
         {CASE{2500, "400.00 MHz"}, CASE{0, "INF"}, CASE{0x7FFFFFFF, "INF"}, CASE{-1, "N/A"},
          CASE{static_cast<int32_t>(0x80000001), "N/A"}, CASE{-2500, "-400.00 MHz"}, CASE{3000, "333.33 MHz"}})
        EXPECT_EQ(rtm_fmax_text_from_period(c.period), c.text) << c.period;
}

// The summary is compared with values computed here straight from the timer engine, so both sides
// have to use the default corner and the same rounding.
TEST_F(RtmReportFmax, ClockFmaxAgreesWithTheHostAnalysisAndRestoresTheRunState)
{
    RTM_CORNER_MGR& corners = *state().corner_mgr();
    // Selecting the hold corner first gives the summary a run state to preserve: it computes its
    // result for the default corner and has to come back to this one.
    corners.change_corner(corners.get_hold_corner_index());
    TDB_CORNER* before = corners.get_current_corner();
    std::vector<CLOCK_FMAX_PAIR> pairs;
    report().get_clock_fmax_summary(nullptr, pairs);
    EXPECT_EQ(corners.get_current_corner(), before);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].m_clock_name, clock(0));
    EXPECT_EQ(pairs[1].m_clock_name, clock(1));

    // The host's own fmax text of the default corner, from a period rounded
    // to whole picoseconds.
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    // The lookup reads the current corner, so it has to stand between the push and the restore.
    // Moved outside the pair, it would look for the setup analysis of the hold corner selected
    // above.
    corners.push_default_corner();
    const int analysis = engine->find_analysis(STA_ANALYSIS_SETUP, sta_get_current_tdb_corner());
    corners.restore_corner();
    // A negative result means that no such analysis exists; the loop below uses the value as an
    // index, so the test has to stop here.
    ASSERT_GE(analysis, 0);
    const int network = DMGR_UTILITY::get_current_device()->get_clock_network_min_period();
    for (size_t c = 0; c < 2; ++c) {
        const STA_CLOCK_RESULT& r = engine->get_clock_results(analysis)[c];
        ASSERT_TRUE(r.has_self_transfer);
        const long long tmin = std::llround(r.min_period);
        EXPECT_EQ(pairs[c].m_fmax, STA_TIMER_ENGINE::format_fmax(static_cast<double>(tmin), true));
        // The restricted fmax comes from the longer of the clock's own period and the clock
        // network's limit. With a limit of 1000 ps, a clock of 800 ps is restricted to 1000 ps,
        // while one of 2500 ps keeps its own period.
        EXPECT_EQ(pairs[c].m_restricted_fmax,
                  STA_TIMER_ENGINE::format_fmax(static_cast<double>(std::max<long long>(tmin, network)), true));
    }
    // Appended, never cleared.
    report().get_clock_fmax_summary(nullptr, pairs);
    EXPECT_EQ(pairs.size(), 4u);
}

TEST_F(RtmReportFmax, HostMinimumPeriodsAndTheClockNetworkLimit)
{
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    std::vector<CLOCK_TMIN_INFO> plain;
    sta_get_clock_tmin_info(plain, false, true);
    ASSERT_EQ(plain.size(), 2u);
    // A limit 100 ps above clock 0's own period is sure to bind for that clock: a period of 2500
    // would give a limit of 2600, with the restricted value at 2600 and the plain one still at
    // 2500. Clock 1 may lie on either side, so it is not checked.
    device->set_clock_network_min_period(plain[0].m_tmin + 100);
    std::vector<CLOCK_TMIN_INFO> limited;
    sta_get_clock_tmin_info(limited, false, true);
    // Zero brings back the device's default limit, read back as 1000 below, and does not mean "no
    // limit". No ASSERT stands between the two setter calls, so a failing check cannot leave the
    // changed limit on the device.
    device->set_clock_network_min_period(0);
    EXPECT_EQ(limited[0].m_tmin, plain[0].m_tmin);
    EXPECT_EQ(limited[0].m_restricted_tmin, plain[0].m_tmin + 100);
    EXPECT_EQ(limited[0].m_clock_id, 0);
    EXPECT_EQ(device->get_clock_network_min_period(), 1000);
}

TEST_F(RtmReportFmax, UpdateFmaxInfoAppendsPairsAndReplacesSlacks)
{
    RTM_FMAX_INFO info;
    // Three made-up slacks, there to be overwritten: if the update appended to them or kept them,
    // the final comparison with the analysis would fail.
    info.m_wc_slack_vec = l_slacks({RTM_SLACK(1, 2), RTM_SLACK(3, 4), RTM_SLACK(5, 6)});
    info.update_fmax_info(nullptr, state());
    info.update_fmax_info(nullptr, state());
    // Two clocks times two calls make four pairs. Index 2 is the first pair of the second call,
    // hence the same clock as index 0.
    ASSERT_EQ(info.m_fmax_pairs.size(), 4u);
    EXPECT_EQ(info.m_fmax_pairs[2].m_clock_name, info.m_fmax_pairs[0].m_clock_name);
    RTM_SLACK_VEC wc;
    state().timing_analysis()->m_common_timing_analysis->get_original_wc_slack_vec(wc);
    EXPECT_EQ(info.m_wc_slack_vec.get_string(), wc.get_string());
}

TEST_F(RtmReportFmax, PrintFmaxSummary)
{
    rtm_print_fmax_summary(&state());
    std::vector<CLOCK_FMAX_PAIR> pairs;
    report().get_clock_fmax_summary(nullptr, pairs);
    // The expected lines are built from the summary itself, so this test checks the layout and
    // order of the log and leaves the values to the tests above.
    std::vector<std::string> lines = {"Fmax Summary:"};
    for (const CLOCK_FMAX_PAIR& p : pairs)
        lines.push_back("    FMAX: " + p.m_clock_name + " " + p.m_fmax + " " + p.m_restricted_fmax);
    EXPECT_TRUE(debug_logged_in_order(lines));
}

TEST_F(RtmReportFmax, GoldenClockOrder)
{
    // A transfer is source, destination, slack group, with -1 for a missing source. In the second
    // case only the destination, clock 1, enters the order; the -1 must not appear as a clock.
    struct CASE
    {
        const char* what;
        std::vector<std::vector<int>> transfers;
        std::vector<int> order;
    };
    // Clocks A = 0, B = 1, C = 2.
    for (const CASE& c : {CASE{"A->B (s0), C->C (s1), B->A (s0)", {{0, 1, 0}, {2, 2, 1}, {1, 0, 0}}, {0, 1, 2}},
                          CASE{"no source clock", {{-1, 1, 0}}, {1}}, CASE{"no transfers", {}, {}}}) {
        const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr(c.transfers);
        // Each case has its own report, declared after its manager and so destroyed before it. The
        // fixture's report would be left pointing at a manager that ends with the loop pass.
        RTM_REPORT r(&state(), false, true);
        r.use_domain_mgr(&dm);
        r.finalize_clock_transfers();
        std::vector<int> order;
        r.calculate_golden_clock_order(order);
        EXPECT_EQ(order, c.order) << c.what;
    }
}

// The option is left at its default here. The function returns without adding even an empty table,
// so callers cannot count on finding objects in the folder.
TEST_F(RtmReportFmax, NoBeforeAfterTablesUnlessSlacksAreShown)
{
    RDB_FOLDER_OBJECT folder("f");
    RTM_FMAX_INFO before, after;
    report().report_before_after_fmax(folder, before, after, nullptr);
    EXPECT_EQ(folder.get_object_count(), 0u);
}

TEST_F(RtmReportFmax, BeforeAfterTablesShowStageOne)
{
    SCOPED_OPTION show(CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT, true);
    // Clock 0: transfers 0->0 (s0) and 0->1 (s2); clock 1: 1->1 (s1) and 0->1.
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}, {1, 1, 1}, {0, 1, 2}});
    use(dm);
    RTM_FMAX_INFO before, after;
    // The values of "before" differ from those of "after" throughout, so a table filled from the
    // wrong record shows up in the comparison.
    before.m_fmax_pairs = {{clock(0), "100.00 MHz", "90.00 MHz"}, {clock(1), "200.00 MHz", "190.00 MHz"}};
    before.m_wc_slack_vec = l_slacks({RTM_SLACK(0, 1000), RTM_SLACK(0, 1000), RTM_SLACK(0, 1000)});
    // The pairs stand in the reverse of the row order: rows have to find their fmax by clock name,
    // not by position.
    after.m_fmax_pairs = {{clock(1), "250.00 MHz", "240.00 MHz"}, {clock(0), "INF", "N/A"}};
    // s0 and s2 have the same slack-to-relationship ratio: the first wins.
    after.m_wc_slack_vec = l_slacks({RTM_SLACK(-100, 1000), RTM_SLACK(50, 2000), RTM_SLACK(-200, 2000)});
    RDB_FOLDER_OBJECT folder("f");
    report().report_before_after_fmax(folder, before, after, " (x)");
    // The fmax table is added first and the slack table second; the casts below depend on both
    // being there.
    ASSERT_EQ(folder.get_object_count(), 2u);
    const RDB_TABLE_OBJECT& fmax = *dynamic_cast<RDB_TABLE_OBJECT*>(folder.get_object(0));
    const RDB_TABLE_OBJECT& slack = *dynamic_cast<RDB_TABLE_OBJECT*>(folder.get_object(1));
    EXPECT_EQ(fmax.get_name(), std::string(RDB_RTM_CLOCK_FMAX_SUMMARY_TBL) + " (x)");
    EXPECT_EQ(slack.get_name(), std::string(RDB_RTM_CLOCK_WORST_CASE_SLACK_SUMMARY_TBL) + " (x)");
    const std::string na = "N/A*";
    EXPECT_EQ(rtm_test_table_rows(fmax),
              (std::vector<std::vector<std::string>>{
                  {RDB_RTM_CLOCK_NAME, RDB_RTM_FMAX, RDB_RTM_ACHIEVED_TESSO_RETIMING, RDB_RTM_ACHIEVED_TESSO_PIPELINING,
                   RDB_RTM_ACHIEVED_TESSO_OPTIMIZATION, RDB_RTM_FMAX_RESTRICTED},
                  {clock(0), "INF", na, na, na, "N/A"},
                  {clock(1), remove_fmax_sig_dig("250.00 MHz"), na, na, na, remove_fmax_sig_dig("240.00 MHz")}}));
    // A clock's row takes the lowest slack-to-relationship ratio among the groups it is source or
    // destination of. Clock 0 has -100/1000 and -200/2000, both -0.1, and shows the first although
    // the second slack is lower. Clock 1 has 50/2000 = 0.025 and -200/2000 = -0.1, and shows the
    // latter.
    EXPECT_EQ(rtm_test_table_rows(slack), (std::vector<std::vector<std::string>>{
                                              {RDB_RTM_CLOCK_NAME, RDB_RTM_SLACK, RDB_RTM_ACHIEVED_TESSO_RETIMING,
                                               RDB_RTM_ACHIEVED_TESSO_PIPELINING, RDB_RTM_ACHIEVED_TESSO_OPTIMIZATION},
                                              {clock(0), "-0.100 (1.000 Relationship)", na, na, na},
                                              {clock(1), "-0.200 (2.000 Relationship)", na, na, na}}));
    EXPECT_EQ(fmax.get_footer(), RTM_REPORT_STRINGS::SKYHOP_TESSO_FMAX_DESCRIPTION);
}

TEST_F(RtmReportFmax, StageZeroOnlyWithTheWithoutDravelineColumn)
{
    SCOPED_OPTION show(CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT, true);
    // This second option adds a column for the "before" record ahead of the "after" column, so a
    // row has one cell more than in the previous test.
    SCOPED_OPTION without(CFG::RTM_REPORT_WITHOUT_DRAVELINE_FMAX, true);
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}});
    use(dm);
    RTM_FMAX_INFO before, after;
    before.m_fmax_pairs = {{clock(0), "100.00 MHz", "90.00 MHz"}};
    before.m_wc_slack_vec = l_slacks({RTM_SLACK(10, 1000)});
    after.m_wc_slack_vec = l_slacks({RTM_SLACK(20, 1000)});
    RDB_FOLDER_OBJECT folder("f");
    report().report_before_after_fmax(folder, before, after, nullptr);
    const RDB_TABLE_OBJECT& fmax = *dynamic_cast<RDB_TABLE_OBJECT*>(folder.get_object(0));
    const RDB_TABLE_OBJECT& slack = *dynamic_cast<RDB_TABLE_OBJECT*>(folder.get_object(1));
    // "after" names no clock: its cell is missing, and the footer says so
    // only in a Skyhop compile.
    const std::string na = "N/A*";
    // The restricted cell shows 90.00 MHz from "before", the one record here that has a pair for
    // the clock.
    EXPECT_EQ(rtm_test_table_rows(fmax)[1],
              (std::vector<std::string>{clock(0), remove_fmax_sig_dig("100.00 MHz"), RDB_NONE, na, na, na,
                                        remove_fmax_sig_dig("90.00 MHz")}));
    EXPECT_EQ(rtm_test_table_rows(slack)[1], (std::vector<std::string>{clock(0), "0.010 (1.000 Relationship)",
                                                                       "0.020 (1.000 Relationship)", na, na, na}));
    // A null suffix leaves the bare table name.
    EXPECT_EQ(fmax.get_name(), RDB_RTM_CLOCK_FMAX_SUMMARY_TBL);
}

TEST_F(RtmReportFmax, FillerChecks)
{
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}});
    use(dm);
    std::vector<RTM_REPORT::SHC_STAGE_INFO> stages(1);
    EXPECT_EQ(rtm_internal_error([&] { report().fill_generic_fmax_table(nullptr, stages, 2, nullptr); }),
              "new_fmax_table");
    // The same arguments fail on the lookup index once a table is passed, as below, so the null
    // check has to come before any stage is looked up.
    EXPECT_EQ(rtm_internal_error([&] { report().fill_generic_slack_table(nullptr, stages, 2, nullptr); }),
              "new_slack_table");
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("t"));
    table->add_string_row("a", "b", "c", "d", "e", RDB_ROW_END);
    // There is one stage record and no list of record indices, so the filler derives the index
    // itself and reaches one that is not below 1. The check stops it before it reads past the
    // vector.
    EXPECT_EQ(rtm_internal_error([&] { report().fill_generic_slack_table(table.get(), stages, 2, nullptr); }),
              "lookup_index < stage_info_vec.size()");
    // Records with every entry -1: missing cells.
    std::vector<std::vector<int>> records = {{-1, -1, -1, -1, -1}};
    // A new table, so that row 1 is the first row under the header. An index of -1 skips the
    // lookup and its range check and writes RDB_NONE, which is why a single stage is enough for
    // all the columns.
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> none(rdb_create_rdb_tcl_table("t"));
    none->add_string_row("a", "b", "c", "d", "e", RDB_ROW_END);
    report().fill_generic_slack_table(none.get(), stages, 5, &records);
    EXPECT_EQ(rtm_test_table_rows(*none)[1],
              (std::vector<std::string>{clock(0), RDB_NONE, RDB_NONE, RDB_NONE, RDB_NONE}));
}

TEST_F(RtmReportFmax, ParseFmaxPanel)
{
    const std::string revision = session().facade().get_revision_name();
    // The stale entry shows that the output is cleared even when no panel is found, unlike
    // get_clock_fmax_summary(), which appends.
    std::vector<CLOCK_FMAX_PAIR> pairs = {{"stale", "", ""}};
    // Neither report type 4 nor 3 holds the panel.
    RDB_REPORT::free_report(revision, RDB_REPORT_TYPE_STA);
    EXPECT_FALSE(report().parse_fmax_panel("Fmax", pairs, false));
    EXPECT_TRUE(pairs.empty());

    RDB_REPORT* sta = new RDB_REPORT();
    RDB_REPORT::add_report(revision, RDB_REPORT_TYPE_STA, sta);
    sta->add_main_folder(new RDB_FOLDER_OBJECT("sta"));
    RDB_FOLDER_OBJECT* panels = new RDB_FOLDER_OBJECT("panels");
    sta->get_main_folder()->append(panels);
    RDB_TCL_TABLE_OBJECT* panel = rdb_create_rdb_tcl_table("Fmax");
    // The clock name stands last on purpose of the check: columns are matched by their header
    // titles. Read by position, the clock's name would come out as "300.0 MHz".
    panel->add_string_row("Fmax", "Restricted Fmax", "Clock Name", RDB_ROW_END);
    panel->add_string_row("300.0 MHz", "250.0 MHz", "zclk", RDB_ROW_END);
    panel->add_string_row("100.0 MHz", "90.0 MHz", "aclk", RDB_ROW_END);
    panels->append(panel);
    sta->get_main_folder()->append(new RDB_FOLDER_OBJECT("Not a table"));

    // True means that the named object was found, not that it gave any pairs: a folder under that
    // name yields true and an empty list.
    EXPECT_TRUE(report().parse_fmax_panel("Not a table", pairs, true));
    EXPECT_TRUE(pairs.empty());
    // "||" separates the levels of the panel's path. The rows were added with zclk first, and the
    // pairs come back ordered by clock name.
    EXPECT_TRUE(report().parse_fmax_panel("panels||Fmax", pairs, false));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].m_clock_name, "aclk");
    EXPECT_EQ(pairs[0].m_fmax, "100.0 MHz");
    EXPECT_EQ(pairs[0].m_restricted_fmax, "90.0 MHz");
    EXPECT_EQ(pairs[1].m_clock_name, "zclk");
    EXPECT_TRUE(debug_logged_containing("Found fmax panel panels||Fmax for parsing"));
    // The remove flag takes the panel out of its folder.
    EXPECT_TRUE(report().parse_fmax_panel("panels||Fmax", pairs, true));
    EXPECT_EQ(panels->get_object_count(), 0u);
    EXPECT_FALSE(report().parse_fmax_panel("panels||Fmax", pairs, false));
}

TEST(RtmReportSanityChecks, TheBuildLogsThePreAndPostDrixFmax)
{
    // Both settings have to be in place before the state is built, since the build itself writes
    // the two reports. That is why this test creates its own session instead of using the fixture.
    cfg_set_value("RTM_SANITY_CHECKS", "on");
    msg_set_debug_channel("rtm", 2);
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session("s27");
    std::unique_ptr<RTM_FLOW_STATE> state = rtm_test_build_post_fit_state(*session);
    EXPECT_TRUE(debug_logged_in_order({"Pre-drix fmax report:", "Post-drix (pre-retiming) fmax report:"}));
    // The state is released while the settings it was built under still hold; clearing them
    // afterwards keeps the key from reaching later tests in the process.
    state.reset();
    cfg_clear_all();
}
