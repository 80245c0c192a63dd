// The Skyhop step report on hand-made stage records: summary tables per
// reported transfer, the rows and path objects of base, intermediate and
// limit steps, the per-clock summaries over the steps, and the report order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/hdb/hdb.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/report/rtm_report.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_report.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using ROWS = std::vector<std::vector<std::string>>;
using SUPERCT = RTM_REPORT::SHC_SUPERCT_INFO;
using STAGE = RTM_REPORT::SHC_STAGE_INFO;

// With both flags at their defaults the record is of the retiming kind. The pipelining and
// optimization flags decide which entries of the stage index record a step updates.
std::unique_ptr<SUPERCT> l_record(int recommendations, bool pipelining = false, bool optimization = false,
                                  std::vector<std::string> rows = {})
{
    auto r = std::make_unique<SUPERCT>();
    r->m_num_recommendations = recommendations;
    r->m_has_pipelining = pipelining;
    r->m_has_optimization = optimization;
    r->m_recommendation_rows = std::move(rows);
    return r;
}

// Position i is the super clock transfer. The vector starts filled with MAX_SLACK and is then
// overwritten entry by entry.
RTM_SLACK_VEC l_slacks(const std::vector<RTM_SLACK>& slacks)
{
    RTM_SLACK_VEC v(slacks.size(), RTM_SLACK::MAX_SLACK, true);
    for (size_t i = 0; i < slacks.size(); ++i) v[i] = slacks[i];
    return v;
}

// A test first calls use(), then init_skyhop_report() for the base record, then add_step() for
// each step. It ends with finalize_skyhop_report(), or with init_skyhop_table() and one
// generate_report_for_skyhop_step() call per step when single rows are of interest.
class RtmReportSkyhop : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RTM_REPORT& report() { return *state().report(); }
    // A report over hand-made transfers, the threshold 0 and no stop status.
    void use(const RTM_DOMAIN_MGR& dm)
    {
        // The option is off just while set_abs_slack_target() runs, so the state takes up no
        // absolute target. Switching it on again afterwards does not change that, and the
        // threshold stays 0.
        CFG::RTM_USE_ABS_SLACK_TARGET_IN_POST_FIT_RETIMER.m_value = false;
        state().set_abs_slack_target();
        CFG::RTM_USE_ABS_SLACK_TARGET_IN_POST_FIT_RETIMER.m_value = true;
        // One entry of -1 per super clock transfer, because the limit rows look up their stop
        // status by that index.
        state().rtm_stopped_early() = std::vector<int>(dm.get_num_superct(), -1);
        // The report is given the address of dm, so the caller's object must live as long as the
        // report uses it. The transfers are finalized after the switch so that they match the new
        // manager.
        report().use_domain_mgr(&dm);
        report().finalize_clock_transfers();
    }
    std::string clock(int id) { return RTM_DOMAIN_MGR::get_clock_name(id); }
    std::string ct_name(int ct)
    {
        std::string name;
        report().get_user_string_for_clock_transfer_or_clock_group(ct, name);
        return name;
    }
    // Appends one step: a cumulative and a difference record per super
    // clock transfer (null entries stay null), the step's slacks and fmax.
    void add_step(std::vector<std::unique_ptr<SUPERCT>> cumulative, std::vector<std::unique_ptr<SUPERCT>> difference,
                  const std::vector<RTM_SLACK>& slacks, const std::vector<CLOCK_FMAX_PAIR>& fmax, bool last = false)
    {
        // The two stages are appended together, so one index addresses both views of a step. The
        // base record already takes index 0 in each list, so the first call here makes step 1.
        STAGE a;
        a.m_supercts = std::move(cumulative);
        a.m_wc_slacks = l_slacks(slacks);
        a.m_is_last_shc_step = last;
        a.m_fmax_info.m_fmax_pairs = fmax;
        a.m_fmax_info.m_wc_slack_vec = l_slacks(slacks);
        // The difference stage gets rows and slacks but no fmax pairs and no last-step mark; those
        // are set on the cumulative stage alone.
        STAGE b;
        b.m_supercts = std::move(difference);
        b.m_wc_slacks = l_slacks(slacks);
        report().shc_stage_infos().push_back(std::move(a));
        report().shc_stage_diff_infos().push_back(std::move(b));
    }
    // A vector of unique_ptr cannot be filled from a braced list, since that would copy the
    // pointers, so the single record is moved in.
    static std::vector<std::unique_ptr<SUPERCT>> one(std::unique_ptr<SUPERCT> r)
    {
        std::vector<std::unique_ptr<SUPERCT>> v;
        v.push_back(std::move(r));
        return v;
    }
    // The folder also holds plain tables, such as the fmax summary, so the type is tested. Null
    // means that no path folder was added.
    static const RDB_PATH_FOLDER_OBJECT* path_folder(const RDB_FOLDER_OBJECT& folder)
    {
        for (size_t i = 0; i < folder.get_object_count(); ++i)
            if (auto* p = dynamic_cast<const RDB_PATH_FOLDER_OBJECT*>(folder.get_object(i))) return p;
        return nullptr;
    }
    // Keeps the order of the folder, which is the order in which the steps were reported.
    static std::vector<const RDB_PATH_OBJECT*> paths(const RDB_PATH_FOLDER_OBJECT& folder)
    {
        std::vector<const RDB_PATH_OBJECT*> out;
        for (size_t i = 0; i < folder.get_object_count(); ++i)
            if (auto* p = dynamic_cast<const RDB_PATH_OBJECT*>(folder.get_object(i))) out.push_back(p);
        return out;
    }
};

TEST_F(RtmReportSkyhop, SummaryTablesOnlyForRepresentativesWithSameClockFmaxColumns)
{
    // Transfers 0->0 and 1->1 share a super clock transfer; 0->1 is alone.
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}, {1, 1, 0}, {0, 1, 1}});
    use(dm);
    RTM_FMAX_INFO base;
    // The base record comes first and the tables second; both must exist before a step is
    // reported.
    report().init_skyhop_report(base);
    report().init_skyhop_table();
    const std::vector<RDB_TCL_TABLE_OBJECT*>& tables = report().shc_summary_tables();
    ASSERT_EQ(tables.size(), 3u);
    ASSERT_NE(tables[0], nullptr);
    // The list has one place per transfer, not per super clock transfer. Transfer 1 shares its
    // group with transfer 0, which stands for both, so its place stays null, as does its path
    // folder.
    EXPECT_EQ(tables[1], nullptr);
    ASSERT_NE(tables[2], nullptr);
    EXPECT_EQ(tables[0]->get_name(), std::string(RDB_RTM_SHC_SUMMARY_TBL) + " for " + ct_name(0));
    EXPECT_EQ(report().ct_path_folders()[0]->get_name(), std::string(RDB_RTM_SHC_FOLDER_NAME) + " for " + ct_name(0));
    EXPECT_EQ(report().ct_path_folders()[0]->get_path_summary_table(), tables[0]);
    EXPECT_EQ(report().ct_path_folders()[1], nullptr);
    // The group contains two same-clock transfers, so the header has one fmax column for each
    // clock. A group with a single such transfer has one column named "Estimated Fmax" instead.
    EXPECT_EQ(rtm_test_table_rows(*tables[0]), (ROWS{{RDB_RTM_STEP_COL, RDB_RTM_SKYHOP_COL, clock(0) + " Fmax",
                                                      clock(1) + " Fmax", RDB_RTM_SLACK, RDB_RTM_RELATIONSHIP}}));
    // A transfer across two clocks has no fmax column.
    EXPECT_EQ(rtm_test_table_rows(*tables[2]),
              (ROWS{{RDB_RTM_STEP_COL, RDB_RTM_SKYHOP_COL, RDB_RTM_SLACK, RDB_RTM_RELATIONSHIP}}));
    // Entry 0 is the base step and the other four hold the last step of each stage, with -1 for a
    // stage not reached yet.
    for (const std::vector<int>& record : report().shc_stage_index_records())
        EXPECT_EQ(record, (std::vector<int>{0, -1, -1, -1, -1}));

    // A second start is refused; the base record heads both lists once.
    EXPECT_EQ(rtm_internal_error([&] { report().init_skyhop_report(base); }), "m_shc_stage_infos.empty()");
    EXPECT_EQ(report().shc_stage_infos().size(), 1u);
    EXPECT_EQ(report().shc_stage_diff_infos().size(), 1u);
    EXPECT_TRUE(report().shc_stage_diff_infos()[0].m_is_base_stage);
}

TEST_F(RtmReportSkyhop, SingleTransferTableWithDetailsHasEstimatedFmaxAndLimitingReason)
{
    // The option adds one column at the end, the limiting reason; the other five are those of a
    // table without details.
    SCOPED_OPTION details(CFG::RTM_REPORT_SHOW_SH_STEP_CRITICAL_CHAIN_DETAILS, true);
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}});
    use(dm);
    RTM_FMAX_INFO base;
    report().init_skyhop_report(base);
    report().init_skyhop_table();
    EXPECT_EQ(rtm_test_table_rows(*report().shc_summary_tables()[0]),
              (ROWS{{RDB_RTM_STEP_COL, RDB_RTM_SKYHOP_COL, "Estimated Fmax", RDB_RTM_SLACK, RDB_RTM_RELATIONSHIP,
                     RDB_RTM_LIMITING_REASON}}));
}

// Base, intermediate and limit steps of one transfer, through the whole
// report.
TEST_F(RtmReportSkyhop, BaseIntermediateAndLimitRowsThroughTheWholeReport)
{
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}});
    use(dm);
    const std::string f1 = "100.00 MHz", f2 = "120.00 MHz";
    RTM_FMAX_INFO base;
    base.m_fmax_pairs = {{clock(0), "90.00 MHz", "80.00 MHz"}};
    // The base slack lies well below the threshold but shows up in no row below: the first
    // reported row is step 1 with slack 100.
    base.m_wc_slack_vec = l_slacks({RTM_SLACK(-300, 1000)});
    report().init_skyhop_report(base);
    add_step(one(l_record(0)), one(l_record(0)), {RTM_SLACK(100, 1000)}, {{clock(0), f1, "95.00 MHz"}});
    // The record has pipelining and two texts. In the summary the clock domain, the bracketed
    // remark and the indented detail line fall away, which leaves "Add 1 pipeline stage".
    add_step(one(l_record(2, true, false, {"Add 1 pipeline stage for Clock Domain clk (see below)", " detail line"})),
             one(l_record(2)), {RTM_SLACK(-20, 1000)}, {{clock(0), f2, "110.00 MHz"}});
    // No recommendations together with the last-step mark makes this the limit row. The chain type
    // text makes it chain-limited, which is what lets the path object take the table and the
    // locate string.
    std::unique_ptr<SUPERCT> limit = l_record(0);
    limit->m_chain_type_text = "RTL Loop";
    limit->m_critical_chain_table = rdb_create_rdb_tcl_table("Critical Chain Details");
    limit->m_critical_chain_table->add_string_row("Path Info", RDB_ROW_END);
    limit->m_critical_chain_table->add_string_row("r1", RDB_ROW_END);
    limit->m_locate_string = "loc";
    add_step(one(std::move(limit)), one(l_record(0)), {RTM_SLACK(-50, 1000)}, {{clock(0), "130.00 MHz", "x"}}, true);

    RDB_FOLDER_OBJECT folder("Skyhop");
    // init_skyhop_table() is not called in this test; finalizing the report is enough to obtain
    // the summary table and the rows.
    report().finalize_skyhop_report(folder);

    const RDB_PATH_FOLDER_OBJECT* pf = path_folder(folder);
    ASSERT_NE(pf, nullptr);
    const RDB_TABLE_OBJECT* summary = pf->get_path_summary_table();
    ASSERT_NE(summary, nullptr);
    // The step label is the stage index less one: this step sits at index 2 and reads 1.
    const std::string intermediate = std::string(RDB_RTM_STEP_INTERMEDIATE) + "1 (" + remove_fmax_sig_dig(f2) + ")";
    // Slack and relationship are shown divided by 1000 with three decimals: 100 becomes "0.100",
    // -20 becomes "-0.020" and 1000 becomes "1.000". The limit row carries a reason but no
    // figures.
    EXPECT_EQ(rtm_test_table_rows(*summary),
              (ROWS{{RDB_RTM_STEP_COL, RDB_RTM_SKYHOP_COL, "Estimated Fmax", RDB_RTM_SLACK, RDB_RTM_RELATIONSHIP},
                    {RDB_RTM_STEP_BASE, RDB_RTM_NONE, remove_fmax_sig_dig(f1), "0.100", "1.000"},
                    {intermediate, "Add 1 pipeline stage", remove_fmax_sig_dig(f2), "-0.020", "1.000"},
                    {RDB_RTM_STEP_SKYHOP_LIMIT, std::string(RDB_RTM_PERFORMANCE_LIMIT) + " RTL Loop", RDB_NONE,
                     RDB_NONE, RDB_NONE}}));
    // Slack at or above the threshold 0 is coloured 16; a negative slack
    // colours the folder.
    EXPECT_EQ(summary->get_cell(1, 3)->get_foreground(), 16);
    EXPECT_NE(summary->get_cell(2, 3)->get_foreground(), 16);
    EXPECT_EQ(pf->get_color(), 1);
    // These are stage indices, so the base record at 0 does not appear although a row is labelled
    // base.
    EXPECT_EQ(report().shc_reported_steps()[0], (std::vector<int>{1, 2, 3}));

    const std::vector<const RDB_PATH_OBJECT*> objects = paths(*pf);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]->get_name(), RDB_RTM_CRITICAL_CHAIN_BASE);
    EXPECT_EQ(objects[1]->get_name(),
              std::string(RDB_RTM_OPTIMIZATIONS_ANALYZED_INTERMEDIATE) + " 1 (" + remove_fmax_sig_dig(f2) + ")");
    EXPECT_EQ(objects[2]->get_name(), RDB_RTM_CRITICAL_CHAIN_AT_SKYHOP_LIMIT);
    // The base row links to the base retiming report.
    const RDB_TABLE_OBJECT* link = objects[0]->get_recommendations_table();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(link->get_row_count(), 2u);
    EXPECT_NE(link->get_cell_text(1, 0).find(RDB_RTM_LIMIT_FOLDER_NAME), std::string::npos);
    EXPECT_EQ(objects[0]->get_optimizations_analyzed_table(), nullptr);
    // Step 1 is the first intermediate row: the cumulative table alone.
    ASSERT_EQ(objects[1]->get_optimizations_analyzed_table_count(), 1u);
    // Three rows are the title and the two texts; unlike the summary, the table keeps the indented
    // detail line.
    EXPECT_EQ(objects[1]->get_optimizations_analyzed_table()->get_row_count(), 3u);
    EXPECT_EQ(objects[1]->get_critical_chain_table(), nullptr);
    // The chain-limited limit row takes the chain table and the locate
    // string; its record no longer holds the table.
    ASSERT_NE(objects[2]->get_critical_chain_table(), nullptr);
    EXPECT_EQ(objects[2]->get_critical_chain_table()->get_row_count(), 2u);
    EXPECT_EQ(objects[2]->get_gen_loc_path_str(), "loc");
    // Ownership moved to the path object, so the record must not hold or free the table any more.
    EXPECT_EQ(report().shc_stage_infos()[3].m_supercts[0]->m_critical_chain_table, nullptr);
    // Texts are emptied after the step is reported.
    EXPECT_TRUE(report().shc_stage_infos()[2].m_supercts[0]->m_recommendation_rows.empty());

    // Entry 1: last step without recommendations (3); the pipelining step
    // set 3 and 4, the limit step with retiming kind set 2 to 4 again.
    EXPECT_EQ(report().shc_stage_index_records()[0], (std::vector<int>{0, 3, 3, 3, 3}));
    // The per-clock summaries come first and read the recorded steps.
    ASSERT_GE(folder.get_object_count(), 3u);
    const auto* fmax = dynamic_cast<const RDB_TABLE_OBJECT*>(folder.get_object(0));
    ASSERT_NE(fmax, nullptr);
    EXPECT_EQ(fmax->get_name(), RDB_RTM_CLOCK_FMAX_SUMMARY_TBL);
    // Entries 1 to 4 of the index record all point at step 3, so the four fmax cells repeat its
    // 130.00 MHz. The last cell is the third field of the same clock pair.
    EXPECT_EQ(rtm_test_table_rows(*fmax)[1],
              (std::vector<std::string>{clock(0), remove_fmax_sig_dig("130.00 MHz"), remove_fmax_sig_dig("130.00 MHz"),
                                        remove_fmax_sig_dig("130.00 MHz"), remove_fmax_sig_dig("130.00 MHz"),
                                        remove_fmax_sig_dig("x")}));
    EXPECT_NE(pf->get_path_id_table(), nullptr);
}

TEST_F(RtmReportSkyhop, FirstRowWithRecommendationsIsIntermediateStepZero)
{
    // With this option a later intermediate row shows the difference table alone, where one object
    // could otherwise have more than one table.
    SCOPED_OPTION diff_only(CFG::RTM_REPORT_SHOW_SH_RECOMMENDATIONS_DIFF_ONLY, true);
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}});
    use(dm);
    // The pipelining emulation assignment is on: step 0 says so.
    const ACF_VARIABLE_TYPE_ENUM emulate{1221};
    hdb_set_variable_type_text(emulate, "EMULATE_PIPELINING");
    session().facade().get_option_interface()->set_bool(emulate, true);
    RTM_FMAX_INFO base;
    report().init_skyhop_report(base);
    report().init_skyhop_table();
    add_step(one(l_record(1, false, true, {"Remove the preserve (user)"})), one(l_record(1, false, false, {"a"})),
             {RTM_SLACK(-10, 1000)}, {});
    add_step(one(l_record(2, false, true, {"x"})), one(l_record(1, false, false, {"Retime across DSP (new)"})),
             {RTM_SLACK(-5, 1000)}, {});
    // Passed in empty and kept between the calls, so that a step can tell whether the base row of
    // its transfer has been written.
    std::vector<bool> base_written;
    report().generate_report_for_skyhop_step(report().shc_stage_infos()[1], report().shc_stage_diff_infos()[1],
                                             base_written, 1);
    report().generate_report_for_skyhop_step(report().shc_stage_infos()[2], report().shc_stage_diff_infos()[2],
                                             base_written, 2);
    // The first step already has recommendations, so it becomes an intermediate row and no base
    // row is written for the transfer.
    EXPECT_FALSE(base_written[0]);
    const RDB_TABLE_OBJECT& summary = *report().shc_summary_tables()[0];
    // No fmax pair for the clock: the fmax text is the placeholder.
    EXPECT_EQ(summary.get_cell_text(1, 0),
              std::string(RDB_RTM_STEP_INTERMEDIATE) + "0 (" + remove_fmax_sig_dig(RDB_NONE) + ")");
    // The bracketed remark "(user)" is cut from the summary text.
    EXPECT_EQ(summary.get_cell_text(1, 1), "Remove the preserve");
    // Step 1 has an earlier intermediate row: the difference view.
    EXPECT_EQ(summary.get_cell_text(2, 1), "Retime across DSP");
    const std::vector<const RDB_PATH_OBJECT*> objects = paths(*report().ct_path_folders()[0]);
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_EQ(objects[1]->get_optimizations_analyzed_table_count(), 1u);
    // The number in the title follows the step label, so stage index 2 gives "1)".
    EXPECT_EQ(objects[1]->get_optimizations_analyzed_table()->get_name(),
              std::string(RDB_RTM_OPTIMIZATIONS_DIFF_TBL) + "1)");
    // The emulation note belongs to step 0 alone, so the footer here is empty although the
    // assignment is still on.
    EXPECT_EQ(objects[1]->get_optimizations_analyzed_table()->get_footer(), "");
    ASSERT_EQ(objects[0]->get_optimizations_analyzed_table_count(), 1u);
    EXPECT_EQ(objects[0]->get_optimizations_analyzed_table()->get_footer(),
              "Note: Reported Skyhop optimizations are the result of setting EMULATE_PIPELINING.");
    // Optimization steps set entry 4 only.
    EXPECT_EQ(report().shc_stage_index_records()[0], (std::vector<int>{0, -1, -1, -1, 2}));

    // A non-retiming step without recommendations breaks the record's
    // invariant.
    add_step(one(l_record(0, true)), one(l_record(0)), {RTM_SLACK(0, 1000)}, {});
    EXPECT_EQ(rtm_internal_error([&] {
                  report().generate_report_for_skyhop_step(report().shc_stage_infos()[3],
                                                           report().shc_stage_diff_infos()[3], base_written, 3);
              }),
              "superct_info->recommendation_count > 0");
}

// With the chain details every step shows its chain; the limit row then
// lists the first cells of the last earlier chain as its optimizations.
TEST_F(RtmReportSkyhop, LimitRowCopiesTheLastEarlierChainWithDetails)
{
    SCOPED_OPTION details(CFG::RTM_REPORT_SHOW_SH_STEP_CRITICAL_CHAIN_DETAILS, true);
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}});
    use(dm);
    RTM_FMAX_INFO base;
    report().init_skyhop_report(base);
    report().init_skyhop_table();
    // Adds a two-column chain table to a record. The second cell of each row is a filler that must
    // not appear in the copy made for the limit row.
    auto with_chain = [](std::unique_ptr<SUPERCT> r, const char* name, const std::vector<std::string>& first) {
        r->m_critical_chain_table = rdb_create_rdb_tcl_table(name);
        for (const std::string& cell : first) r->m_critical_chain_table->add_string_row(cell, "x", RDB_ROW_END);
        r->m_chain_type_text = "Path Limit";
        return r;
    };
    // Step 1 has a recommendation and becomes intermediate step 0. Step 2 has none and is marked
    // last, so it becomes the limit row and has one earlier chain to copy from.
    add_step(one(with_chain(l_record(1, true, false, {"a"}), "Chain 1", {"Path Info", "r1", "r2"})), one(l_record(1)),
             {RTM_SLACK(-10, 1000)}, {});
    add_step(one(with_chain(l_record(0), "Chain 2", {"Path Info", "q"})), one(l_record(0)), {RTM_SLACK(-10, 1000)}, {},
             true);
    std::vector<bool> written;
    // Steps are reported in ascending order, since the limit row draws on the chain of a step
    // reported before it.
    for (int i = 1; i <= 2; ++i)
        report().generate_report_for_skyhop_step(report().shc_stage_infos()[static_cast<size_t>(i)],
                                                 report().shc_stage_diff_infos()[static_cast<size_t>(i)], written, i);
    const std::vector<const RDB_PATH_OBJECT*> objects = paths(*report().ct_path_folders()[0]);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->get_name(),
              "Critical Chain and Recommendations to Achieve Skyhop Step 0 (" + remove_fmax_sig_dig(RDB_NONE) + ")");
    ASSERT_NE(objects[0]->get_critical_chain_table(), nullptr);
    ASSERT_NE(objects[1]->get_critical_chain_table(), nullptr);
    EXPECT_EQ(objects[1]->get_critical_chain_table()->get_name(), "Chain 2");
    ASSERT_EQ(objects[1]->get_optimizations_analyzed_table_count(), 1u);
    const RDB_TABLE_OBJECT& copied = *objects[1]->get_optimizations_analyzed_table();
    EXPECT_EQ(copied.get_name(), "Chain 1");
    // Three rows of one cell: the copy keeps the name and the first column of "Chain 1" and drops
    // the second.
    EXPECT_EQ(rtm_test_table_rows(copied), (ROWS{{"Path Info"}, {"r1"}, {"r2"}}));
    // The limiting-reason column; with details the limit row's kind is empty.
    const RDB_TABLE_OBJECT& summary = *report().shc_summary_tables()[0];
    EXPECT_EQ(summary.get_cell_text(2, 1), "");
    EXPECT_EQ(summary.get_cell_text(2, 5), "Path Limit");
}

TEST_F(RtmReportSkyhop, LimitRowsByStopStatusAndThreshold)
{
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}});
    use(dm);
    SCOPED_OPTION use_target(CFG::RTM_USE_ABS_SLACK_TARGET_IN_POST_FIT_RETIMER, true);
    SCOPED_OPTION target(CFG::RTM_POST_FIT_RETIMER_ABS_SLACK_TARGET, 200);
    // The target is taken up when this runs, so it follows the two option settings. It also
    // replaces the threshold of 0 that use() had set.
    state().set_abs_slack_target();
    ASSERT_TRUE(state().use_abs_slack_target());
    struct CASE
    {
        int stop;
        int slack;
        const char* kind;
        bool coloured;
    };
    // The last field follows from the slack against the target of 200: 250 and exactly 200 are
    // coloured, 100 and -1 are not. The stop status does not affect the colour.
    const CASE cases[] = {
        {0, 250, RTM_REPORT_STRINGS::SKYHOP_MEETS_TIMING, true},
        {1, 100, RTM_REPORT_STRINGS::SKYHOP_MAX_ITERATION, false},
        {2, 200, RTM_REPORT_STRINGS::SKYHOP_HOLD, true},
        {3, -1, RTM_REPORT_STRINGS::SKYHOP_EXCESSIVE_HOLD, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.stop);
        state().rtm_stopped_early() = {c.stop};
        // Each case needs its own report, because a second init_skyhop_report() on the same one is
        // refused.
        RTM_REPORT fresh(&state(), false, true);
        fresh.use_domain_mgr(&dm);
        fresh.finalize_clock_transfers();
        RTM_FMAX_INFO base;
        fresh.init_skyhop_report(base);
        fresh.init_skyhop_table();
        std::unique_ptr<SUPERCT> r = l_record(0);
        // The record has a chain table but no chain type text, so the checks below can tell a
        // table left in place from one that was never there.
        r->m_critical_chain_table = rdb_create_rdb_tcl_table("c");
        STAGE a;
        a.m_supercts.push_back(std::move(r));
        a.m_wc_slacks = l_slacks({RTM_SLACK(c.slack, 1000)});
        a.m_is_last_shc_step = true;
        STAGE b;
        b.m_supercts.push_back(l_record(0));
        std::vector<bool> written;
        // Step 0 with no recommendations is a base row whatever the flag:
        // put a base row first.
        STAGE base_a, base_b;
        base_a.m_supercts.push_back(l_record(0));
        // The base slack of 1000 is above the target, so only the limit row can set the folder
        // colour.
        base_a.m_wc_slacks = l_slacks({RTM_SLACK(1000, 1000)});
        base_b.m_supercts.push_back(l_record(0));
        fresh.generate_report_for_skyhop_step(base_a, base_b, written, 1);
        fresh.generate_report_for_skyhop_step(a, b, written, 2);
        const RDB_TABLE_OBJECT& summary = *fresh.shc_summary_tables()[0];
        // Header, base row and limit row; the checks that follow read row 2.
        ASSERT_EQ(summary.get_row_count(), 3u);
        EXPECT_EQ(summary.get_cell_text(2, 1), c.kind);
        EXPECT_EQ(summary.get_cell_text(2, 3), RDB_NONE);
        EXPECT_EQ(summary.get_cell(2, 3)->get_foreground() == 16, c.coloured);
        const std::vector<const RDB_PATH_OBJECT*> objects = paths(*fresh.ct_path_folders()[0]);
        ASSERT_EQ(objects.size(), 2u);
        // Not chain-limited: the record keeps its chain table.
        EXPECT_EQ(objects[1]->get_critical_chain_table(), nullptr);
        EXPECT_NE(a.m_supercts[0]->m_critical_chain_table, nullptr);
        // The note of the stop status heads the footer of the cumulative
        // table.
        ASSERT_EQ(objects[1]->get_optimizations_analyzed_table_count(), 1u);
        EXPECT_EQ(objects[1]->get_optimizations_analyzed_table()->get_footer(), c.kind);
        // Folder colour and cell colour are complements here: the folder is marked when the slack
        // falls below 200, the cell when it does not.
        EXPECT_EQ(fresh.ct_path_folders()[0]->get_color() == 1, c.slack < 200);
    }
}

TEST_F(RtmReportSkyhop, KindSummaryOfRecommendationTexts)
{
    struct CASE
    {
        std::vector<std::string> texts;
        std::string summary;
    };
    // Each text gives at most one line, and the lines are joined by a newline. A text that starts
    // with a space continues the one before and is skipped. The rest is cut at a bracket, a clock
    // domain, group or transfer phrase, or the name after a block type: "Move (x) for Transfer
    // from a to b" leaves "Move".
    const CASE cases[] = {
        {{"Add registers for Clock Domain clk (remark)"}, "Add registers"},
        {{"Retime for Related Clock Group #1", "  continuation", "Move (x) for Transfer from a to b"}, "Retime\nMove"},
        {{"Retime forward across RAM Block ram1 for Clock Domain c"}, "Retime forward across RAM Block"},
        {{"Pipelining backward across DSP Block d (why)"}, "Pipelining backward across DSP Block"},
        // A phrase at the start stays.
        {{"(all) registers", "for Clock Domain x"}, "(all) registers\nfor Clock Domain x"},
        {{" only a continuation"}, ""},
        {{}, ""},
    };
    for (const CASE& c : cases) EXPECT_EQ(RTM_REPORT::summarize_recommendation_texts(c.texts), c.summary);
}

TEST_F(RtmReportSkyhop, BaseRecordAloneWritesOnlyTheSummariesWithMissingStageNote)
{
    // Two transfers over two clocks, each in a super clock transfer of its own, so both clocks
    // should get a row in the fmax summary.
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}, {1, 1, 1}});
    use(dm);
    RTM_FMAX_INFO base;
    report().init_skyhop_report(base);
    RDB_FOLDER_OBJECT folder("Skyhop");
    report().finalize_skyhop_report(folder);
    // No step rows: no path folder, and the pointers are cleared.
    ASSERT_EQ(folder.get_object_count(), 2u);
    EXPECT_EQ(path_folder(folder), nullptr);
    for (RDB_PATH_FOLDER_OBJECT* p : report().ct_path_folders()) EXPECT_EQ(p, nullptr);
    const auto* fmax = dynamic_cast<const RDB_TABLE_OBJECT*>(folder.get_object(0));
    ASSERT_NE(fmax, nullptr);
    // The base design names no clock: every stage cell is missing.
    const ROWS rows = rtm_test_table_rows(*fmax);
    // A header and one row for each of the two clocks.
    ASSERT_EQ(rows.size(), 3u);
    for (size_t r = 1; r < rows.size(); ++r)
        for (size_t j = 1; j < rows[r].size(); ++j) EXPECT_EQ(rows[r][j], RDB_NONE);
    // The expected footer is produced on a scratch table by the same function with its flag set,
    // so the wording is not repeated here.
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> with_note(rdb_create_rdb_tcl_table("n"));
    report().insert_generic_table_footer(true, with_note.get());
    EXPECT_EQ(fmax->get_footer(), with_note->get_footer());
}

TEST_F(RtmReportSkyhop, ReportOrderBySlackOrByClockName)
{
    // Transfers: 1->1 (s0), 0->0 (s1), 0->1 (s2), 1->0 (s3).
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{1, 1, 0}, {0, 0, 1}, {0, 1, 2}, {1, 0, 3}});
    use(dm);
    STAGE stage;
    // The entries belong to super clock transfers s0, s1 and s2. Transfer 1 uses s1 with -7 and
    // comes first; transfers 0 and 2 tie at 5 and keep their index order.
    stage.m_wc_slacks = l_slacks({RTM_SLACK(5, 1000), RTM_SLACK(-7, 1000), RTM_SLACK(5, 1000)});
    // s3 has no entry: unbounded, last.
    EXPECT_EQ(report().get_sorted_cts(stage), (std::vector<int>{1, 0, 2, 3}));
    SCOPED_OPTION by_name(CFG::RTM_REPORT_SORT_BY_CLOCK_NAME, true);
    // The expected order is computed from the clock names, launch clock first, so the test does
    // not depend on how they are spelled. The stable sort keeps equal keys in index order.
    std::vector<int> expected{0, 1, 2, 3};
    auto key = [&](int t) {
        const std::pair<int, int> clocks = dm.get_clk_pair(static_cast<unsigned int>(t));
        return clock(clocks.first) + " " + clock(clocks.second);
    };
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return key(a) < key(b); });
    EXPECT_EQ(report().get_sorted_cts(stage), expected);
    // The four transfers have indices 0 to 3, so 4 is the first one out of range and must be
    // refused.
    EXPECT_EQ(rtm_internal_error([&] { dm.get_clk_pair(4); }), "ct_index < m_reverse_ct_mapper.size()");
}

}  // namespace
