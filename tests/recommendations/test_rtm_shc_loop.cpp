// The Skyhop loop on small generated designs at the "skyhop" stage: the
// base step, the restriction lifted on the limiting loop, and the report of
// the accepted steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/khd/khd.h"
#include "host/rtm_utility/rtm_utility.h"
#include "host/ztcl/ztcl.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_render.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/report/rtm_report.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_loop_design.h"
#include "tests/support/rtm_test_scoped_setting.h"
#include "tests/support/rtm_test_support.h"

namespace {

void l_skyhop_stage(DESIGN_SESSION&) { KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("skyhop"); }

BLIF_IMPORT_OPTIONS l_tight_spread_clock()
{
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods["clk"] = 1500;
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    return options;
}

const std::string& l_loop_blif()
{
    static const std::string blif = rtm_test_spread_loop_blif("r1", "r2", 10, 7);
    return blif;
}

// The unbalanced loop twice: r1, r2 on clk and p1, p2 on clk_b, whose nets
// are renamed; both copies read input a.
const std::string& l_two_clock_loops_blif()
{
    static const std::string blif = [] {
        const std::string second = std::regex_replace(rtm_test_spread_loop_blif("p1", "p2", 10, 7),
                                                      std::regex("\\b([nkmf][0-9]+|y|z|clk)\\b"), "$1_b");
        auto body = [](const std::string& text) {
            const size_t from = text.find(".names");
            return text.substr(from, text.rfind(".end") - from);
        };
        return ".model loops\n.inputs a clk clk_b\n.outputs y z y_b z_b\n" + body(l_loop_blif()) + body(second) +
               ".end\n";
    }();
    return blif;
}

// The fmax of the "Base Performance" row (MHz), -1 for none.
double l_base_fmax(const std::string& report)
{
    const size_t row = report.find("; Base Performance ");
    if (row == std::string::npos) return -1.0;
    // Step ; kind ; fmax ; ...
    size_t at = row;
    for (int cell = 0; cell < 3 && at != std::string::npos; ++cell) at = report.find(';', at + 1);
    return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + 1);
}

// The spread loop (or, when asked, two of them on two clocks) with power-up
// values that may be ignored and, when asked, an asynchronous clear from
// input a on r1 and r2, retimed at the "skyhop" stage through the engine's
// entry point as the host calls it.
class RtmShcLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testing::TempDir() + "rtm_shc_loop_" + std::to_string(::getpid());
        std::filesystem::create_directories(m_dir);
        m_old_dir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        cfg_set_value("RTM_INITIAL_CONDITION_DONT_CARE", "on");
        RTM_CFG::RTM_WRITE_LOG_FILE.m_value = true;
        cfg_set_value("RTM_MAX_VLAT_ENTER", "9");
        cfg_set_value("RTM_MAX_VLAT_LEAVE", "9");
        cfg_set_value("RTM_SKYHOP_VERBOSE", "on");
        msg_set_debug_channel("rtm", 2);
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        ztcl_set_interpreter(m_interp);
    }
    void TearDown() override
    {
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        m_session.reset();
        std::error_code ec;
        std::filesystem::current_path(m_old_dir, ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    // The request's result; `report` gets the text of the retiming report.
    bool retime(bool aclear, std::string& report)
    {
        std::function<void(DESIGN&)> adjust;
        if (aclear)
            adjust = [](DESIGN& d) {
                EXPECT_TRUE(rtm_test_add_asynch_clear(*d.atoms, "r1", "a"));
                EXPECT_TRUE(rtm_test_add_asynch_clear(*d.atoms, "r2", "a"));
            };
        m_session.reset();
        BLIF_IMPORT_OPTIONS options = l_tight_spread_clock();
        if (m_two_clocks) options.clock_periods["clk_b"] = options.clock_periods["clk"];
        m_session = rtm_test_blif_session(m_dir + "/loop.blif",
                                          (m_two_clocks ? l_two_clock_loops_blif() : l_loop_blif()).c_str(), options,
                                          adjust);
        l_skyhop_stage(*m_session);
        m_session->facade().get_drix_settings().m_depopulation = m_depopulation;
        msg_clear_records();
        std::unique_ptr<RTM_UTILITY> engine(rtm_utility_factory(&m_session->env()));
        if (engine == nullptr) return false;
        const bool ok = engine->retime();
        report.clear();
        for (const RDB_REPORT_TYPE type : {RDB_REPORT_TYPE_COMPILE, RDB_REPORT_TYPE_RTM}) {
            const RDB_REPORT* rdb = RDB_REPORT::get_report(m_session->facade().get_revision_name(), type);
            if (rdb != nullptr && rdb->get_main_folder_r() != nullptr)
                report += rdb_render_text(*rdb->get_main_folder_r());
        }
        return ok;
    }

    bool m_two_clocks = false;
    bool m_depopulation = false;
    std::string m_dir;
    std::filesystem::path m_old_dir;
    Tcl_Interp* m_interp = nullptr;
    std::unique_ptr<DESIGN_SESSION> m_session;
};

// Both registers of the unbalanced loop have an asynchronous clear: the
// limiting cycle holds their don't-touch constraints, the first fixup lifts
// the clear (priority 0) in the whole design, and no don't-touch constraint
// is put back. The next limit is the loop itself.
TEST_F(RtmShcLoopTest, AnAsynchronousClearOnTheLimitingLoopIsTheFirstRestrictionLifted)
{
    std::string report;
    EXPECT_TRUE(retime(true, report)) << report;
    EXPECT_TRUE(debug_logged_in_order(
        {"Skyhop: Base retiming", "Negative cycle:", "Found edge to fix up [DONT_TOUCH_ACLEAR]",
         "Skyhop: Removing DT constraints ASYNCH_CLEAR for edge", "DT before update; put back 0 after"}));
    const size_t table = report.find("; Skyhop Step Summary for ");
    ASSERT_NE(table, std::string::npos) << report;
    EXPECT_NE(report.find("; Base Performance ", table), std::string::npos);
    EXPECT_NE(report.find("; Skyhop Limit     ; Performance Limit RTL Loop", table), std::string::npos) << report;
    // The clears are what held the base back: without them the base
    // retiming balances the loop.
    const double held = l_base_fmax(report);
    std::string plain;
    EXPECT_TRUE(retime(false, plain));
    EXPECT_GT(l_base_fmax(plain), held);
}

TEST_F(RtmShcLoopTest, StopAfterIterationZeroReportsOnlyTheBaseStep)
{
    cfg_set_value("RTM_STOP_MOST_OUTER_LOOP_AFTER_ITERATION", "0");
    cfg_set_value("RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS", "on");
    std::string report;
    EXPECT_TRUE(retime(false, report)) << report;
    EXPECT_TRUE(debug_logged_containing("Skyhop: Base retiming"));
    EXPECT_FALSE(debug_logged_containing("Skyhop: Performing retiming 1"));
    EXPECT_EQ(report.find("; Intermediate Step "), std::string::npos) << report;
    EXPECT_NE(report.find("Skyhop stopped artificially breaking critical chains on iteration 0"), std::string::npos)
        << report;
}

// The balanced loop leaves nothing to lift: the first step without change
// backs off to the measured slacks with a tenth of the step (25 MHz becomes
// 2.5 MHz) and retimes nothing; the second one ends the loop with its final
// step, the limit row.
TEST_F(RtmShcLoopTest, TwoStepsWithoutChangeBackOffOnceThenEndTheLoop)
{
    std::string report;
    EXPECT_TRUE(retime(false, report)) << report;
    EXPECT_TRUE(debug_logged_in_order(
        {"Skyhop: Performing retiming 1 ", "Skyhop: Broke cycles 0 times; did NOTHING", "and changing delta to 2500000",
         "Skyhop: Performing retiming 2 ", "Skyhop: Broke cycles 0 times; did NOTHING"}));
    // The second step starts from the measured slacks.
    const std::vector<std::string> lines = debug_line_texts();
    const auto second = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Skyhop: Performing retiming 2 ", 0) == 0;
    });
    ASSERT_GE(lines.end() - second, 3);
    EXPECT_EQ(second[1].rfind("Skyhop: Measured slacks ", 0), 0u) << second[1];
    EXPECT_EQ(second[2], "Skyhop: Target slacks " + second[1].substr(std::string("Skyhop: Measured slacks ").size()));
    EXPECT_FALSE(debug_logged_containing("Skyhop: Performing retiming 3 "));
    EXPECT_FALSE(debug_logged_containing("Skyhop iter 1 retiming fmax"));
    EXPECT_FALSE(debug_logged_containing("Skyhop iter 2 retiming fmax"));
    const size_t table = report.find("; Skyhop Step Summary for ");
    ASSERT_NE(table, std::string::npos) << report;
    const size_t end = report.find("\n> ", table);
    const std::string rows = report.substr(table, end - table);
    EXPECT_NE(rows.find("; Base Performance "), std::string::npos) << rows;
    EXPECT_EQ(rows.find("; Intermediate Step "), std::string::npos) << rows;
    EXPECT_NE(rows.find("; Skyhop Limit "), std::string::npos) << rows;
}

// A stop after a positive iteration below the maximum ends the loop at the
// loop head with done false, before any final step: the result is false.
TEST_F(RtmShcLoopTest, StopAfterTheFirstIterationEndsWithoutALimitRowAndWithFalse)
{
    cfg_set_value("RTM_MIN_REG_FOR_ALL_VLAT_OR_DEADEND_EDGES", "off");
    cfg_set_value("RTM_STOP_MOST_OUTER_LOOP_AFTER_ITERATION", "1");
    std::string report;
    EXPECT_FALSE(retime(true, report)) << report;
    EXPECT_TRUE(debug_logged_in_order({"Skyhop: Performing retiming 1 ", "Skyhop retiming succeeded"}));
    EXPECT_FALSE(debug_logged_containing("Skyhop: Performing retiming 2 "));
    const size_t table = report.find("; Skyhop Step Summary for ");
    ASSERT_NE(table, std::string::npos) << report;
    const std::string rows = report.substr(table, report.find("\n> ", table) - table);
    EXPECT_NE(rows.find("; Intermediate Step 1 ("), std::string::npos) << rows;
    EXPECT_EQ(rows.find("; Skyhop Limit "), std::string::npos) << rows;
}

// A frequency step or fine-tune scale below 1 is logged and replaced (the
// default step, a scale of 1), so the back-off keeps a usable step.
TEST_F(RtmShcLoopTest, BadStepSettingsAreReplaced)
{
    cfg_set_value("RTM_SKYHOP_DELTA_IN_HZ", "0");
    cfg_set_value("RTM_SKYHOP_FINE_TUNE_SCALE", "-3");
    std::string report;
    EXPECT_TRUE(retime(false, report)) << report;
    EXPECT_TRUE(debug_logged_in_order({"Warning: Skyhop frequency step 0 Hz is below 1; taking 25000000",
                                       "Warning: Skyhop fine-tune scale -3 is below 1; taking 1",
                                       "and changing delta to 25000000"}));
}

// Without the minimum register count on variable-latency edges the cleared
// registers can move once the clear is lifted, and a step is accepted. Its
// rows name both what the step lifted (the clear on r1, which moved off its
// slot) and what the move asks for on the clear's own path.
TEST_F(RtmShcLoopTest, TheAcceptedStepAfterLiftingTheClearNamesTheClearedRegister)
{
    cfg_set_value("RTM_MIN_REG_FOR_ALL_VLAT_OR_DEADEND_EDGES", "off");
    std::string report;
    EXPECT_TRUE(retime(true, report)) << report;
    EXPECT_TRUE(
        debug_logged_in_order({"Skyhop: Removing DT constraints ASYNCH_CLEAR for edge", "Skyhop retiming succeeded"}));
    const size_t step = report.find("; Intermediate Step 1 (");
    ASSERT_NE(step, std::string::npos) << report;
    // The step's kind is its first recommendation.
    const std::string row = report.substr(step, report.find('\n', step) - step);
    EXPECT_NE(row.find(" ; Removed asynchronous clears on 1 Register ; "), std::string::npos) << row;
    const size_t rows = report.find("> Optimizations Analyzed at Intermediate Step 1 (");
    ASSERT_NE(rows, std::string::npos) << report;
    const size_t clear = report.find(";     Removed asynchronous clears on r1 ", rows);
    const size_t stage = report.find("Added up to 1 pipeline stage", rows);
    EXPECT_NE(clear, std::string::npos) << report;
    EXPECT_NE(stage, std::string::npos) << report;
    EXPECT_LT(clear, stage);
}

// With depopulation on and RTM_DEPOPULATE_ERROR_ON_RETIME_FAILURE, a
// retiming whose solve finds nothing before hold legality is established is a
// fatal repopulation failure. The base retiming balances the loop on clk_b;
// the first step lifts the clears on clk, whose registers still cannot move
// (their minimum register count), so the step's retiming finds nothing. The
// loop ends there with false, and the report is finished without further
// steps.
TEST_F(RtmShcLoopTest, AFatalRetimingInsideTheLoopEndsItWithFalse)
{
    cfg_set_value("RTM_DEPOPULATE_ERROR_ON_RETIME_FAILURE", "on");
    m_two_clocks = true;
    m_depopulation = true;
    std::string report;
    EXPECT_FALSE(retime(true, report)) << report;
    EXPECT_TRUE(debug_logged_in_order(
        {"Skyhop: Base retiming", "Skyhop: Performing retiming 1", "Skyhop: Removing DT constraints ASYNCH_CLEAR",
         "Not hold legal and depop enabled, so likely a depop problem", "Skyhop: Hit fatal error doing retiming 1"}));
    EXPECT_FALSE(debug_logged_containing("Skyhop: Hit fatal error doing base retiming"));
    EXPECT_FALSE(debug_logged_containing("Skyhop: Performing retiming 2"));
    EXPECT_EQ(msg_posted_internal_error_count(), 0);
    for (const MSG_POSTED& m : msg_posted_messages()) EXPECT_NE(m.id, 17959u) << m.text;
    // Both transfers keep their base row; no step and no limit row follow.
    for (const std::string clock : {"clk", "clk_b"}) {
        const size_t table = report.find("; Skyhop Step Summary for Clock Domain " + clock + " ;");
        ASSERT_NE(table, std::string::npos) << clock << report;
        const size_t end = report.find("> Critical Chain at Base Performance", table);
        ASSERT_NE(end, std::string::npos) << report;
        const std::string rows = report.substr(table, end - table);
        EXPECT_NE(rows.find("; Base Performance "), std::string::npos) << rows;
        EXPECT_EQ(rows.find("; Intermediate Step "), std::string::npos) << rows;
        EXPECT_EQ(rows.find("; Skyhop Limit "), std::string::npos) << rows;
    }
}

// The same failure in the base retiming: with the clears in place the one
// loop's base retiming finds nothing. The loop returns false before its base
// step, so no step is reported.
TEST_F(RtmShcLoopTest, AFatalBaseRetimingEndsTheLoopBeforeAnyStep)
{
    cfg_set_value("RTM_DEPOPULATE_ERROR_ON_RETIME_FAILURE", "on");
    m_depopulation = true;
    std::string report;
    EXPECT_FALSE(retime(true, report)) << report;
    EXPECT_TRUE(debug_logged_in_order({"Skyhop: Base retiming",
                                       "Not hold legal and depop enabled, so likely a depop problem",
                                       "Skyhop: Hit fatal error doing base retiming"}));
    EXPECT_FALSE(debug_logged_containing("Skyhop base retiming fmax"));
    EXPECT_EQ(report.find("; Skyhop Step Summary for "), std::string::npos) << report;
    EXPECT_EQ(msg_posted_internal_error_count(), 0);
}

}  // namespace
