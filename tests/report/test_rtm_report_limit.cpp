// The limit folder of an ordinary run and the stage records behind it: the
// summary rows and path objects from hand-made records, the report-timing
// script with awkward names, the small row builders, the step record of one
// call, and the whole road from the solver's negative cycle of a loop to the
// folder.
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/amm/amm.h"
#include "host/gen/gen_profile_bins.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/ver/ver.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/recommendations/rtm_recommendation.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_loop_design.h"
#include "tests/support/rtm_test_report.h"
#include "tests/support/rtm_test_scoped_setting.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_CONSTRAINT_GRAPH;
using S = RTM_REPORT_STRINGS;
using ROWS = std::vector<std::vector<std::string>>;
using STAGE = RTM_REPORT::SHC_STAGE_INFO;
using RECORD = RTM_REPORT::SHC_SUPERCT_INFO;

const char* const l_heuristic_counter = "Number of failing heuristic constraints that appear on final critical chains";

// r1 -> four LUTs -> r2 -> one LUT -> r1, with an input and an output
// elsewhere: only the loop limits the period.
const char* const l_loop_blif = R"(.model loop
.inputs a clk
.outputs y
.names r1 a n1
11 1
.names n1 n2
0 1
.names n2 n3
0 1
.names n3 n4
0 1
.latch n4 r2 re clk 0
.names r2 a m1
10 1
.latch m1 r1 re clk 0
.names r2 y
1 1
.end
)";

// A table of `rows` one-cell rows after a header (the caller owns it).
RDB_TCL_TABLE_OBJECT* l_table(const char* name, int rows)
{
    RDB_TCL_TABLE_OBJECT* table = rdb_create_rdb_tcl_table(name);
    table->add_string_row("Recommendation", RDB_ROW_END);
    for (int i = 0; i < rows; ++i) table->add_string_row("advice " + std::to_string(i), RDB_ROW_END);
    return table;
}

RDB_PATH_FOLDER_OBJECT* l_limit_folder(const RDB_FOLDER_OBJECT& folder)
{
    return dynamic_cast<RDB_PATH_FOLDER_OBJECT*>(folder.find_object(RDB_RTM_LIMIT_FOLDER_NAME));
}

std::vector<RDB_PATH_OBJECT*> l_path_objects(const RDB_PATH_FOLDER_OBJECT& folder)
{
    std::vector<RDB_PATH_OBJECT*> out;
    for (size_t i = 0; i < folder.get_object_count(); ++i)
        if (auto* path = dynamic_cast<RDB_PATH_OBJECT*>(folder.get_object(i))) out.push_back(path);
    return out;
}

class RtmReportLimit : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    // Transfers (source, destination, group): five super clock transfers,
    // the last holding two transfers.
    RtmReportLimit() : m_dm(rtm_test_domain_mgr({{0, 0, 0}, {1, 1, 1}, {0, 1, 2}, {1, 0, 3}, {-1, 0, 4}, {-1, 1, 4}}))
    {
        report().use_domain_mgr(&m_dm);
        report().finalize_clock_transfers();
    }
    ~RtmReportLimit() override { Tcl_DeleteInterp(m_tcl); }

    RTM_REPORT& report() { return *state().report(); }
    std::string name(int ct)
    {
        std::string out;
        report().get_user_string_for_clock_transfer_or_clock_group(ct, out);
        return out;
    }
    // A stage with one record per super clock transfer; slacks give the
    // report order 2, 0, 4, 1, 3.
    STAGE stage()
    {
        STAGE stage;
        const int slacks[] = {-300, -100, -500, 0, -200};
        stage.m_wc_slacks = RTM_SLACK_VEC(5, RTM_SLACK{0, 1000});
        for (int s = 0; s < 5; ++s) {
            stage.m_wc_slacks[s] = RTM_SLACK{slacks[s], 2000 + s};
            stage.m_supercts.push_back(std::make_unique<RECORD>());
        }
        return stage;
    }

    RTM_DOMAIN_MGR m_dm;
    RDB_FOLDER_OBJECT m_folder{"Retime Stage"};
    Tcl_Interp* m_tcl = Tcl_CreateInterp();
};

// ---------------------------------------------------------------------------
// The limit folder
// ---------------------------------------------------------------------------

TEST_F(RtmReportLimit, SummaryRowsFollowStatusAndChainType)
{
    state().rtm_stopped_early() = {0, 3, -1, -1, -1};
    STAGE s = stage();
    s.m_supercts[2]->m_chain_type_text = "Path Limit";
    s.m_supercts[3]->m_chain_type_text = "RTL Loop";
    s.m_supercts[4]->m_chain_type_text = "Retiming Dependency Loop";
    for (int i : {2, 3, 4}) s.m_supercts[i]->m_critical_chain_table = l_table("Critical Chain Details", 1);
    // Transfer 2's recommendations table holds only its header: destroyed.
    s.m_supercts[2]->m_cc_recommendations_table = l_table(RDB_RTM_RECOMMENDATIONS_TBL, 0);
    s.m_supercts[3]->m_cc_recommendations_table = l_table(RDB_RTM_RECOMMENDATIONS_TBL, 1);
    s.m_supercts[3]->m_locate_string = "{loc}";
    // A transfer that met timing keeps its tables in its record.
    s.m_supercts[0]->m_critical_chain_table = l_table("Critical Chain Details", 1);
    report().build_non_shc_negative_cycle_report(m_folder, s);

    RDB_PATH_FOLDER_OBJECT* limit = l_limit_folder(m_folder);
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(limit->get_path_summary_table(), nullptr);
    const ROWS rows = rtm_test_table_rows(*limit->get_path_summary_table());
    // One row per super clock transfer: of the pair (4, 5) only its
    // representative; in slack order.
    const int ct_of_sct[] = {0, 1, 2, 3, 4};
    const std::string meets = S::SKYHOP_MEETS_TIMING;
    const std::string excessive = S::SKYHOP_EXCESSIVE_HOLD;
    const ROWS expected = {
        {RDB_RTM_CLOCK_TRANSFER, RDB_RTM_LIMITING_REASON, RDB_RTM_RECOMMENDATION},
        {name(ct_of_sct[2]), "Path Limit", S::ARCH_LIMIT_NO_REG_RECOMMENDATION_STRING},
        {name(ct_of_sct[0]), meets, RDB_RTM_NONE},
        {name(ct_of_sct[4]), "Retiming Dependency Loop", S::SKYHOP_NOTE_STRING},
        {name(ct_of_sct[1]), excessive, S::SKYHOP_NOTE_STRING},
        {name(ct_of_sct[3]), "RTL Loop", S::RTL_LOOP_RECOMMENDATION_STRING},
    };
    EXPECT_EQ(rows, expected);

    const std::vector<RDB_PATH_OBJECT*> paths = l_path_objects(*limit);
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[0]->get_name(), "Critical Chain Summary for " + name(2));
    EXPECT_EQ(paths[1]->get_name(), name(0) + " (" + meets + ")");
    EXPECT_EQ(paths[1]->get_critical_chain_table(), nullptr);
    EXPECT_NE(s.m_supercts[0]->m_critical_chain_table, nullptr);
    // The path objects took the tables of the chain-limited transfers.
    EXPECT_NE(paths[0]->get_critical_chain_table(), nullptr);
    EXPECT_EQ(s.m_supercts[2]->m_critical_chain_table, nullptr);
    EXPECT_EQ(paths[0]->get_recommendations_table(), nullptr);
    EXPECT_EQ(s.m_supercts[2]->m_cc_recommendations_table, nullptr);
    EXPECT_NE(paths[4]->get_recommendations_table(), nullptr);
    EXPECT_EQ(paths[4]->get_gen_loc_path_str(), "{loc}");
    ASSERT_NE(limit->get_path_id_table(), nullptr);
    EXPECT_EQ(limit->get_path_id_table()->get_number_of_rows(), 6u);
}

TEST_F(RtmReportLimit, SlackColumnsAndOptimizationsTable)
{
    SCOPED_OPTION show(CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT, true);
    state().rtm_stopped_early() = {1, 2, 0, 0, 0};
    STAGE s = stage();
    s.m_supercts[0]->m_num_recommendations = 1;
    s.m_supercts[0]->m_recommendation_rows = {"Fix it"};
    report().build_non_shc_negative_cycle_report(m_folder, s);
    RDB_PATH_FOLDER_OBJECT* limit = l_limit_folder(m_folder);
    ASSERT_NE(limit, nullptr);
    const ROWS rows = rtm_test_table_rows(*limit->get_path_summary_table());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{RDB_RTM_CLOCK_TRANSFER, RDB_RTM_LIMITING_REASON,
                                                 RDB_RTM_RECOMMENDATION, RDB_RTM_SLACK, RDB_RTM_RELATIONSHIP}));
    // Super clock transfer 2 (slack -0.5 ns) leads; statuses 1 and 2 give no advice.
    EXPECT_EQ(rows[1], (std::vector<std::string>{name(2), S::SKYHOP_MEETS_TIMING, RDB_RTM_NONE, "-0.500", "2.002"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{name(0), S::SKYHOP_MAX_ITERATION, RDB_RTM_NONE, "-0.300", "2.000"}));
    EXPECT_EQ(rows[4][1], S::SKYHOP_HOLD);
    EXPECT_EQ(rows[4][2], RDB_RTM_NONE);
    EXPECT_TRUE(limit->get_path_summary_table()->get_footer().empty());
    const std::vector<RDB_PATH_OBJECT*> paths = l_path_objects(*limit);
    ASSERT_EQ(paths.size(), 5u);
    ASSERT_NE(paths[1]->get_optimizations_analyzed_table(), nullptr);
    EXPECT_EQ(paths[0]->get_optimizations_analyzed_table(), nullptr);
}

// A transfer that the algorithm skipped for its low starting slack stops at
// its cap with status 2: its row and title state the skip with that slack
// and the threshold. Status 2 without a skip, and status 3 of a skipped
// transfer, keep their own texts.
TEST_F(RtmReportLimit, ASkippedTransferStatesItsSlackAgainstTheThreshold)
{
    state().rtm_stopped_early() = {2, 2, 3, -1, -1};
    state().skipped_bad_scts() = {true, false, true, false, false};
    state().skipped_bad_sct_threshold() = -40000;
    state().sct_slack_cap() = RTM_SLACK_VEC(5, RTM_SLACK{-40937, 2000});
    STAGE s = stage();
    report().build_non_shc_negative_cycle_report(m_folder, s);
    RDB_PATH_FOLDER_OBJECT* limit = l_limit_folder(m_folder);
    ASSERT_NE(limit, nullptr);
    const ROWS rows = rtm_test_table_rows(*limit->get_path_summary_table());
    const std::string skipped = "Skipped: starting slack -40.937 ns is at or below the bad-slack threshold of "
                                "-40.000 ns: No further analysis performed.";
    std::map<std::string, std::vector<std::string>> by_name;
    for (size_t r = 1; r < rows.size(); ++r) by_name[rows[r][0]] = {rows[r][1], rows[r][2]};
    EXPECT_EQ(by_name[name(0)], (std::vector<std::string>{skipped, RDB_RTM_NONE}));
    EXPECT_EQ(by_name[name(1)], (std::vector<std::string>{S::SKYHOP_HOLD, RDB_RTM_NONE}));
    EXPECT_EQ(by_name[name(2)], (std::vector<std::string>{S::SKYHOP_EXCESSIVE_HOLD, S::SKYHOP_NOTE_STRING}));
    std::vector<std::string> titles;
    for (const RDB_PATH_OBJECT* path : l_path_objects(*limit)) titles.push_back(path->get_name());
    EXPECT_NE(std::find(titles.begin(), titles.end(), name(0) + " (" + skipped + ")"), titles.end());
}

TEST_F(RtmReportLimit, BrokenStageRecords)
{
    STAGE s = stage();
    s.m_supercts.pop_back();
    EXPECT_EQ(rtm_internal_error([&] { report().build_non_shc_negative_cycle_report(m_folder, s); }),
              "stage_info.m_supercts.size() > super_ct_index");
    STAGE t = stage();
    t.m_supercts[4].reset();
    EXPECT_EQ(rtm_internal_error([&] { report().build_non_shc_negative_cycle_report(m_folder, t); }), "superct_info");
    SCOPED_OPTION show(CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT, true);
    STAGE u = stage();
    u.m_wc_slacks = RTM_SLACK_VEC(2, RTM_SLACK{0, 1000});
    EXPECT_EQ(rtm_internal_error([&] { report().build_non_shc_negative_cycle_report(m_folder, u); }),
              "stage_info.m_wc_slacks.size() > super_ct_index");
}

TEST_F(RtmReportLimit, ReportTimingScriptQuotesEveryName)
{
    SCOPED_OPTION script(CFG::RTM_REPORT_GENERATE_REPORT_TIMING_TCL, true);
    state().rtm_stopped_early() = {-1, -1, 0, -1, -1};
    STAGE s = stage();
    const std::vector<std::string> names = {"a}b", "c\\d\"e [exit 1] $x", "{f", "plain|q"};
    s.m_supercts[0]->m_report_timing_registers = names;
    s.m_supercts[1]->m_report_timing_registers = {"lonely"};
    report().build_non_shc_negative_cycle_report(m_folder, s);

    const std::string text = read_text_file("retime_cc_report_timing.tcl");
    EXPECT_EQ(text.rfind("set project [file rootname [glob *.kpf]]\nproject_open $project\n"
                         "create_timing_netlist -snapshot retimed\nread_sdc\nupdate_timing_netlist\n",
                         0),
              0u);
    EXPECT_NE(text.find("# clk: " + name(0) + "\n"), std::string::npos);
    EXPECT_NE(text.find("# clk: " + name(1) + "\n"), std::string::npos);
    EXPECT_EQ(text.find("# clk: " + name(2) + "\n"), std::string::npos);
    EXPECT_EQ(text.find("lonely"), std::string::npos);

    // Sourced by a real interpreter with the timing commands recorded, the
    // script hands every name back unchanged.
    std::ofstream("top.kpf") << "";
    const char* const stubs =
        "proc project_open {p} {}; proc create_timing_netlist {args} {}; proc read_sdc {} {};"
        "proc update_timing_netlist {} {}; set ::calls {}; proc report_timing {args} {lappend ::calls $args}";
    ASSERT_EQ(Tcl_Eval(m_tcl, stubs), TCL_OK);
    ASSERT_EQ(Tcl_EvalFile(m_tcl, "retime_cc_report_timing.tcl"), TCL_OK) << Tcl_GetStringResult(m_tcl);
    Tcl_Obj* calls = Tcl_GetVar2Ex(m_tcl, "calls", nullptr, TCL_GLOBAL_ONLY);
    ASSERT_NE(calls, nullptr);
    int n = 0;
    Tcl_Obj** items = nullptr;
    ASSERT_EQ(Tcl_ListObjGetElements(m_tcl, calls, &n, &items), TCL_OK);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < n; ++i) {
        int m = 0;
        Tcl_Obj** words = nullptr;
        ASSERT_EQ(Tcl_ListObjGetElements(m_tcl, items[i], &m, &words), TCL_OK);
        ASSERT_EQ(m, 11);
        EXPECT_EQ(std::string(Tcl_GetString(words[6])), "top.retime.sta.tao");
        EXPECT_EQ(std::string(Tcl_GetString(words[7])), "-from");
        EXPECT_EQ(Tcl_GetString(words[8]), names[i]);
        EXPECT_EQ(std::string(Tcl_GetString(words[9])), "-to");
        EXPECT_EQ(Tcl_GetString(words[10]), names[i + 1]);
    }
}

// ---------------------------------------------------------------------------
// Row builders and small tables
// ---------------------------------------------------------------------------

TEST_F(RtmReportLimit, RowBuildersAndSmallTables)
{
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("t"));
    RDB_TCL_TABLE_OBJECT* raw = table.get();
    // Distinct non-empty names in node order.
    static std::vector<std::string> s_names;
    s_names = {"b", "", "a", "b", "c"};
    std::vector<RNL_NODE_P> nodes(s_names.size());
    static size_t s_next;
    s_next = 0;
    report().report_node_vec_generic(nodes, raw, [](RNL_NODE_P) { return s_names[s_next++]; });
    report().add_cc_recommendations_table_report_link_row(raw, "", "Section");
    report().add_cc_recommendations_table_report_link_row(raw, "Label", "");
    report().add_cc_recommendations_table_report_link_row(raw, "Label", "Section");
    EXPECT_EQ(rtm_test_table_rows(*table), (ROWS{{"  b"}, {"  a"}, {"  c"}, {"Label"}}));
    EXPECT_NE(dynamic_cast<RDB_TABLE_TCL_CMD_ELEMENT*>(table->get_cell(3, 0)), nullptr);

    // A dual-graph node without a don't-touch record has no row.
    std::string label = "x";
    EXPECT_EQ(report().build_dont_touch_row_for_node(label, 0), nullptr);

    // The Skyhop stop reasons need their option.
    EXPECT_EQ(
        rtm_internal_error([&] { report().report_limiting_reason_for_sh_of_all_timing_constraints(m_folder, {"r"}); }),
        "RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS");
    SCOPED_OPTION all(CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS, true);
    report().report_limiting_reason_for_sh_of_all_timing_constraints(m_folder, {"first", "second"});
    auto* why = dynamic_cast<RDB_TABLE_OBJECT*>(m_folder.find_object("Why did Skyhop stop?"));
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(rtm_test_table_rows(*why), (ROWS{{"first"}, {"second"}}));

    // Clearing recommendations empties every record's rows, empty slots too.
    STAGE s = stage();
    s.m_supercts[1]->m_recommendation_rows = {"r"};
    s.m_supercts[2].reset();
    s.clear_recommendations();
    EXPECT_TRUE(s.m_supercts[1]->m_recommendation_rows.empty());
}

TEST_F(RtmReportLimit, CycleRowsStartAtTheStartSegmentModuloTheirCount)
{
    struct CASE
    {
        size_t segments, start;
        ROWS rows;
    };
    const std::vector<std::string> sep(4, "--");
    auto row = [](const std::string& t) { return std::vector<std::string>{t, t, t, t}; };
    for (const CASE& c : {CASE{3, 4, {row("s1"), sep, row("s2a"), row("s2b"), sep, row("s0")}}, CASE{1, 7, {row("s0")}},
                          CASE{0, 2, {}}}) {
        std::vector<RTM_REPORT::PATH_SEG> segs(c.segments);
        for (size_t i = 0; i < c.segments; ++i) {
            const std::vector<std::string> names =
                i == 2 ? std::vector<std::string>{"s2a", "s2b"} : std::vector<std::string>{"s" + std::to_string(i)};
            for (const std::string& n : names)
                segs[i].push_back({new RDB_TABLE_STRING_ELEMENT(n), new RDB_TABLE_STRING_ELEMENT(n),
                                   new RDB_TABLE_STRING_ELEMENT(n), new RDB_TABLE_STRING_ELEMENT(n)});
        }
        std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("t"));
        table->add_string_row("a", "b", "c", "d", RDB_ROW_END);
        report().add_cycle_path_table_rows(table.get(), segs, "--", c.start);
        ROWS rows = rtm_test_table_rows(*table);
        rows.erase(rows.begin());
        EXPECT_EQ(rows, c.rows) << c.segments << " segments from " << c.start;
    }
}

TEST_F(RtmReportLimit, HeuristicCounterCountsOneFailingEdgePerCycle)
{
    CG& cg = *state().constraint_graph();
    ASSERT_GE(cg.get_num_nodes(), 4u);
    auto add = [&](uint32_t src, uint32_t dst, RBF_EDGE::EDGE_TYPE type, int weight) {
        RBF_EDGE* e = nullptr;
        cg.add_setup_constraint_edge(src, dst, weight, type, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &e,
                                     RTM_SLACK{weight, 1000}, 0, {});
        EXPECT_NE(e, nullptr);
        return e != nullptr ? static_cast<unsigned long>(e->get_id()) : 0ul;
    };
    const unsigned long setup = add(0, 1, RBF_EDGE::SETUP, -5);
    const unsigned long good = add(1, 2, RBF_EDGE::HEURISTIC_SETUP, 3);
    const unsigned long bad1 = add(2, 3, RBF_EDGE::HEURISTIC_SETUP, -1);
    const unsigned long bad2 = add(3, 0, RBF_EDGE::HEURISTIC_SETUP, -2);
    struct CASE
    {
        std::vector<unsigned long> ids;
        int64_t added;
    };
    for (const CASE& c : {CASE{{setup, good}, 0}, CASE{{setup, bad1, good, bad2}, 1}, CASE{{}, 0}}) {
        const int64_t before = rtm_int_stat(l_heuristic_counter);
        std::vector<unsigned long> ids = c.ids;
        report().update_negative_cycle_stats(ids);
        EXPECT_EQ(rtm_int_stat(l_heuristic_counter) - before, c.added);
    }
}

// ---------------------------------------------------------------------------
// The step record
// ---------------------------------------------------------------------------

TEST_F(RtmReportLimit, StepRecordFlagsAndBrokenInput)
{
    report().use_domain_mgr(nullptr);
    const unsigned int n = report().domain_mgr().get_num_superct();
    ASSERT_GT(n, 0u);
    std::vector<std::vector<unsigned long>> cycles(n);
    const RTM_SLACK_VEC none;
    struct CASE
    {
        bool shc, first, last;
        size_t num_cycles;
        const char* error;
    };
    for (const CASE& c :
         {CASE{false, true, false, n, "!is_first_shc_step"}, CASE{false, false, true, n, "!is_last_shc_step"},
          CASE{false, false, false, n - 1, "negative_cycles.size() >= num_super_cts"},
          CASE{true, false, false, n, "slack_changes.size() >= num_super_cts"}}) {
        std::vector<std::vector<unsigned long>> given(c.num_cycles);
        STAGE s;
        EXPECT_EQ(rtm_internal_error(
                      [&] { report().get_info_for_step(given, nullptr, none, c.shc, c.first, c.last, false, s); }),
                  c.error);
    }
    // An id that names no constraint edge.
    std::vector<std::vector<unsigned long>> stale(n);
    stale[0] = {state().constraint_graph()->get_num_edges() + 7ul};
    state().rtm_stopped_early().assign(n, -1);
    STAGE s;
    EXPECT_EQ(
        rtm_internal_error([&] { report().get_info_for_step(stale, nullptr, none, false, false, false, false, s); }),
        "edge != nullptr");
    EXPECT_EQ(rtm_internal_error([&] { report().add_skyhop_step(cycles, nullptr, none, false); }),
              "!m_shc_stage_infos.empty()");

    // Stopped early in an ordinary run: an empty record and a debug line.
    state().rtm_stopped_early().assign(n, 0);
    STAGE early;
    report().get_info_for_step(cycles, nullptr, none, false, false, false, false, early);
    ASSERT_EQ(early.m_supercts.size(), n);
    ASSERT_NE(early.m_supercts[0], nullptr);
    EXPECT_TRUE(early.m_supercts[0]->m_chain_type_text.empty());
    EXPECT_EQ(early.m_supercts[0]->m_critical_chain_table, nullptr);
    EXPECT_EQ(early.m_supercts[0]->m_num_recommendations, 0);
    EXPECT_TRUE(debug_logged_containing("Skipping collecting info reporting for sct 0 because of early exit"));
    EXPECT_EQ(early.m_wc_slacks.size(), n);
    EXPECT_FALSE(early.m_fmax_info.m_fmax_pairs.empty());
}

TEST_F(RtmReportLimit, SkyhopStepsGatherWhatTheirKindAsksFor)
{
    report().use_domain_mgr(nullptr);
    const unsigned int n = report().domain_mgr().get_num_superct();
    ASSERT_GT(n, 0u);
    std::vector<std::vector<unsigned long>> cycles(n);
    // What the step's slot 0 holds: nothing, a record without tables, or a
    // record with them; the chain type is named in every record.
    enum EXPECT
    {
        EMPTY,
        NO_TABLES,
        TABLES
    };
    struct CASE
    {
        bool first, last;
        int change, status;
        EXPECT expect;
    };
    for (const CASE& c :
         {CASE{false, false, 10, -1, EMPTY}, CASE{false, false, 11, -1, NO_TABLES}, CASE{false, false, 11, 0, EMPTY},
          CASE{true, false, 0, 0, NO_TABLES}, CASE{false, true, 0, 0, TABLES}}) {
        state().rtm_stopped_early().assign(n, c.status);
        const RTM_SLACK_VEC changes(n, RTM_SLACK{c.change, 1000});
        STAGE s;
        report().get_info_for_step(cycles, nullptr, changes, true, c.first, c.last, false, s);
        EXPECT_TRUE(s.m_is_shc_step);
        EXPECT_EQ(s.m_is_first_shc_step, c.first);
        EXPECT_EQ(s.m_is_last_shc_step, c.last);
        ASSERT_EQ(s.m_supercts.size(), n);
        const RECORD* record = s.m_supercts[0].get();
        EXPECT_EQ(record == nullptr, c.expect == EMPTY) << c.change << " " << c.status;
        if (record == nullptr) continue;
        EXPECT_EQ(record->m_chain_type_text, "None");
        EXPECT_EQ(record->m_critical_chain_table != nullptr, c.expect == TABLES);
        EXPECT_EQ(record->m_internal_nc_table != nullptr, c.expect == TABLES);
    }

    // Steps go to both lists; only the one right after the base record is
    // the first. (The base record and the leaf maps as a Skyhop report's
    // start leaves them.)
    state().rtm_stopped_early().assign(n, -1);
    report().init_leaf_maps();
    STAGE base, base_diff;
    base.m_is_base_stage = base_diff.m_is_base_stage = true;
    report().shc_stage_infos().push_back(std::move(base));
    report().shc_stage_diff_infos().push_back(std::move(base_diff));
    const long opened = GEN_PROFILE_BINS::get_record("rtm_add_shc_step").opened;
    for (const bool last : {false, true}) report().add_skyhop_step(cycles, nullptr, RTM_SLACK_VEC(), last);
    ASSERT_EQ(report().shc_stage_infos().size(), 3u);
    ASSERT_EQ(report().shc_stage_diff_infos().size(), 3u);
    EXPECT_TRUE(report().shc_stage_infos()[1].m_is_first_shc_step);
    EXPECT_TRUE(report().shc_stage_diff_infos()[1].m_is_first_shc_step);
    EXPECT_FALSE(report().shc_stage_infos()[2].m_is_first_shc_step);
    EXPECT_TRUE(report().shc_stage_infos()[2].m_is_last_shc_step);
    EXPECT_NE(report().shc_stage_infos()[2].m_supercts[0]->m_critical_chain_table, nullptr);
    const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record("rtm_add_shc_step");
    EXPECT_EQ(bin.opened - opened, 2);
    EXPECT_EQ(bin.closed, bin.opened);
}

TEST_F(RtmReportLimit, ExportFileIsWrittenByEveryStepWhileAskedFor)
{
    // No super clock transfer: a record without slots, and the export
    // file all the same.
    const RTM_DOMAIN_MGR none;
    report().use_domain_mgr(&none);
    std::vector<std::vector<unsigned long>> cycles;
    STAGE s;
    report().get_info_for_step(cycles, nullptr, RTM_SLACK_VEC(), false, false, false, false, s);
    EXPECT_TRUE(s.m_supercts.empty());
    EXPECT_FALSE(s.m_fmax_info.m_fmax_pairs.empty());
    EXPECT_TRUE(read_text_file("rtm_recommendations.txt").empty());

    SCOPED_OPTION dump(CFG::RTM_DUMP_NURK_REPORT, true);
    STAGE t;
    report().get_info_for_step(cycles, nullptr, RTM_SLACK_VEC(), false, false, false, false, t);
    EXPECT_EQ(read_text_file("rtm_recommendations.txt"),
              "# The following Skyhop recommendations are generated from\n# " + ver_get_full_version(true) + "\n");
}

// ---------------------------------------------------------------------------
// The loop design, end to end
// ---------------------------------------------------------------------------

// The register numbers the locate string gives its named nodes, taken apart
// by Tcl (a node's fields: ..., register number at 4, name at 10).
std::map<std::string, std::string> l_locate_register_numbers(const std::string& locate)
{
    std::map<std::string, std::string> numbers;
    std::vector<Tcl_Obj*> pending{Tcl_NewStringObj(locate.c_str(), -1)};
    for (Tcl_IncrRefCount(pending[0]); !pending.empty();) {
        Tcl_Obj* list = pending.back();
        pending.pop_back();
        int n = 0;
        Tcl_Obj** words = nullptr;
        if (Tcl_ListObjGetElements(nullptr, list, &n, &words) == TCL_OK && n > 0 &&
            !(n == 1 && std::string(Tcl_GetString(words[0])) == Tcl_GetString(list))) {
            if (n >= 13 && std::string(Tcl_GetString(words[0])) == "node") {
                const std::string number = Tcl_GetString(words[4]);
                if (number != "-1") numbers[Tcl_GetString(words[10])] = "#" + number;
            } else {
                for (int i = 0; i < n; ++i) {
                    Tcl_IncrRefCount(words[i]);
                    pending.push_back(words[i]);
                }
            }
        }
        Tcl_DecrRefCount(list);
    }
    return numbers;
}

// The loop design with the two registers named as given.
struct LOOP_NAMES
{
    const char* r1;
    const char* r2;
};

std::string l_loop_blif_named(const LOOP_NAMES& names)
{
    std::string text = l_loop_blif;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"r1", names.r1}, {"r2", names.r2}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// A 1.5 ns clock: the loop's paths miss it. Blocks without input mux
// sites: a loop packed into one block then has no register site inside, and
// the spread loop's only sites are those of the routes between its blocks.
BLIF_IMPORT_OPTIONS l_tight_clock()
{
    BLIF_IMPORT_OPTIONS options = rtm_test_no_input_mux_sites();
    options.clock_periods["clk"] = 1500;
    return options;
}

class RtmReportLimitLoop : public testing::TestWithParam<LOOP_NAMES>, protected RTM_TEST_FLOW_RUN
{
protected:
    RtmReportLimitLoop() : RTM_TEST_FLOW_RUN(l_loop_blif_named(GetParam()).c_str(), l_tight_clock()) {}
    ~RtmReportLimitLoop() override { Tcl_DeleteInterp(m_tcl); }
    RTM_REPORT& report() { return *state().report(); }

    Tcl_Interp* m_tcl = Tcl_CreateInterp();
    SCOPED_OPTION<RTM_CFG_BOOL> m_flow_retimer{CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER, false};
    SCOPED_OPTION<RTM_CFG_BOOL> m_setup_cost{CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false};
};

// The algorithm runs to its end, the limit search takes the solver's
// negative cycle of the loop's transfer, and the report explains it in the
// limit folder. All five LUTs share one logic block, whose local routing
// has no register sites: the two paths between r1 and r2 each lie inside
// one combinational region, so the limiting cycle is a single setup
// constraint and the chain a path limit.
TEST_P(RtmReportLimitLoop, TheSolversCycleIsExplainedInTheLimitFolder)
{
    const std::string r1 = GetParam().r1;
    const std::string r2 = GetParam().r2;
    SCOPED_OPTION script(CFG::RTM_REPORT_GENERATE_REPORT_TIMING_TCL, true);
    ASSERT_TRUE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    std::vector<std::vector<unsigned long>> limits = RTM_FLOW::determine_limit_per_super_ct(
        state(), CFG::RTM_SHOW_LIMIT_PER_CT_DELAY_STEPS.m_value, CFG::RTM_SHOW_LIMIT_PER_CT_NUM_CYCLES.m_value);
    ASSERT_EQ(limits.size(), 1u);
    ASSERT_FALSE(limits[0].empty());
    RDB_FOLDER_OBJECT folder("Retime Stage");
    report().finalize_clock_transfers();
    report().report_negative_cycles_non_shc(folder, limits, m_tcl);

    RDB_PATH_FOLDER_OBJECT* limit = l_limit_folder(folder);
    ASSERT_NE(limit, nullptr);
    const ROWS summary = rtm_test_table_rows(*limit->get_path_summary_table());
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[1],
              (std::vector<std::string>{"Clock Domain clk", "Path Limit", S::ARCH_LIMIT_NO_REG_RECOMMENDATION_STRING}));
    const std::vector<RDB_PATH_OBJECT*> paths = l_path_objects(*limit);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->get_name(), "Critical Chain Summary for Clock Domain clk");

    // The chain: r1 first (the critical segment), then r2, both numbered.
    ASSERT_NE(paths[0]->get_critical_chain_table(), nullptr);
    const ROWS chain = rtm_test_table_rows(*paths[0]->get_critical_chain_table());
    std::vector<std::vector<std::string>> registers;
    for (size_t r = 1; r < chain.size(); ++r)
        if (!chain[r][2].empty()) registers.push_back({chain[r][1], chain[r][2], chain[r][3]});
    EXPECT_EQ(registers, (ROWS{{RDB_RTM_BLE_REGISTER, "#1", r1}, {RDB_RTM_BLE_REGISTER, "#2", r2}}));
    EXPECT_EQ(chain[1][0], "Long Path (Critical)");

    ASSERT_NE(paths[0]->get_recommendations_table(), nullptr);
    EXPECT_EQ(rtm_test_table_rows(*paths[0]->get_recommendations_table()),
              (ROWS{{"Recommendation"},
                    {"The critical chain is limited by: Path Limit"},
                    {""},
                    {S::ARCH_LIMIT_NO_REG_RECOMMENDATION_STRING}}));
    ASSERT_NE(paths[0]->get_internal_negative_cycle_table(), nullptr);
    const ROWS internal = rtm_test_table_rows(*paths[0]->get_internal_negative_cycle_table());
    ASSERT_EQ(internal.size(), 2u);
    EXPECT_EQ(internal[1][1], r1);
    EXPECT_EQ(internal[1][3], r2);

    // The locate string names both registers with the table's numbers.
    EXPECT_EQ(l_locate_register_numbers(paths[0]->get_gen_loc_path_str()),
              (std::map<std::string, std::string>{{r1, "#1"}, {r2, "#2"}}));

    // The report-timing script, sourced, asks for the path from r1 to r2.
    std::ofstream("loop.kpf") << "";
    ASSERT_EQ(Tcl_Eval(m_tcl, "proc project_open {p} {}; proc create_timing_netlist {args} {}; proc read_sdc {} {};"
                              "proc update_timing_netlist {} {}; set ::calls {};"
                              "proc report_timing {args} {lappend ::calls $args}"),
              TCL_OK);
    ASSERT_EQ(Tcl_EvalFile(m_tcl, "retime_cc_report_timing.tcl"), TCL_OK) << Tcl_GetStringResult(m_tcl);
    ASSERT_EQ(Tcl_Eval(m_tcl, "lindex $::calls 0 8"), TCL_OK);
    EXPECT_EQ(Tcl_GetStringResult(m_tcl), r1);
    ASSERT_EQ(Tcl_Eval(m_tcl, "lindex $::calls 0 10"), TCL_OK);
    EXPECT_EQ(Tcl_GetStringResult(m_tcl), r2);
}

class RtmReportLimitLoopSkipped : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RtmReportLimitLoopSkipped() : RTM_TEST_FLOW_RUN(l_loop_blif, l_tight_clock()) {}
    ~RtmReportLimitLoopSkipped() override { Tcl_DeleteInterp(m_tcl); }

    Tcl_Interp* m_tcl = Tcl_CreateInterp();
    SCOPED_OPTION<RTM_CFG_INT> m_threshold{CFG::RTM_SKIP_BAD_SCT_THRESHOLD, -100};
    SCOPED_OPTION<RTM_CFG_BOOL> m_flow_retimer{CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER, false};
    SCOPED_OPTION<RTM_CFG_BOOL> m_setup_cost{CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false};
};

// The loop misses its clock by more than the bad-slack threshold: the
// algorithm skips its transfer, nothing moves, and the limit folder says so
// with the starting slack, not that hold stopped it.
TEST_F(RtmReportLimitLoopSkipped, TheLimitRowStatesTheSkip)
{
    RTM_SLACK_VEC start;
    state().timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(start);
    ASSERT_EQ(start.size(), 1u);
    ASSERT_LE(start[0].m_slack, -100);
    ASSERT_TRUE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    ASSERT_EQ(state().rtm_stopped_early(), std::vector<int>{2});
    std::vector<std::vector<unsigned long>> limits = RTM_FLOW::determine_limit_per_super_ct(
        state(), CFG::RTM_SHOW_LIMIT_PER_CT_DELAY_STEPS.m_value, CFG::RTM_SHOW_LIMIT_PER_CT_NUM_CYCLES.m_value);
    RDB_FOLDER_OBJECT folder("Retime Stage");
    state().report()->finalize_clock_transfers();
    state().report()->report_negative_cycles_non_shc(folder, limits, m_tcl);

    RDB_PATH_FOLDER_OBJECT* limit = l_limit_folder(folder);
    ASSERT_NE(limit, nullptr);
    char slack[32];
    std::snprintf(slack, sizeof slack, "%.3lf", start[0].m_slack / 1000.0);
    const std::string reason =
        std::string("Skipped: starting slack ") + slack +
        " ns is at or below the bad-slack threshold of -0.100 ns: No further analysis performed.";
    EXPECT_EQ(rtm_test_table_rows(*limit->get_path_summary_table()),
              (ROWS{{RDB_RTM_CLOCK_TRANSFER, RDB_RTM_LIMITING_REASON, RDB_RTM_RECOMMENDATION},
                    {"Clock Domain clk", reason, RDB_RTM_NONE}}));
    const std::vector<RDB_PATH_OBJECT*> paths = l_path_objects(*limit);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->get_name(), "Clock Domain clk (" + reason + ")");
}

// ALLOW_REGISTER_RETIMING off on r2: the host's retimer flag on its atom
// (cleared again by the fixture, as the manager outlives the session).
const CDB_ATOM_NODE* s_retiming_off_atom = nullptr;

void l_set_retiming_off(const CDB_ATOM_NODE* atom, bool off)
{
    AMM_ATOM_MOD_MANAGER* amm = AMM_ATOM_MOD_MANAGER::get(false);
    if (amm != nullptr) amm->set_atom_modification_flags(atom, AMM_MOD_KIND_RETIME, "DRIX", off ? 1ull << 38 : 0);
}

void l_r2_retiming_off(DESIGN_SESSION& session)
{
    if (AMM_ATOM_MOD_MANAGER::get(false) == nullptr)
        AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, session.design().atoms.get());
    s_retiming_off_atom = rtm_test_atom(session, "r2");
    l_set_retiming_off(s_retiming_off_atom, true);
}

class RtmReportLimitLoopRetimingOff : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RtmReportLimitLoopRetimingOff() : RTM_TEST_FLOW_RUN(l_loop_blif, l_tight_clock(), l_r2_retiming_off) {}
    ~RtmReportLimitLoopRetimingOff() override
    {
        l_set_retiming_off(s_retiming_off_atom, false);
        Tcl_DeleteInterp(m_tcl);
    }
    RTM_REPORT& report() { return *state().report(); }

    Tcl_Interp* m_tcl = Tcl_CreateInterp();
    SCOPED_OPTION<RTM_CFG_BOOL> m_flow_retimer{CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER, false};
    SCOPED_OPTION<RTM_CFG_BOOL> m_setup_cost{CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false};
};

// r2 cannot be retimed, and the limit is still the path from r1 to r2,
// which holds no register location: a path-limit chain, whose
// recommendations table has no joint-point restriction sections.
TEST_F(RtmReportLimitLoopRetimingOff, APathLimitChainHasNoRestrictionSection)
{
    const RTM_DRIX_SLOT_MGR& slot_mgr = *state().drix_slot_mgr();
    RTM_DONT_TOUCH record;
    const RNL_NETLIST* view = state().rnl_netlist();
    int r2_slot = -1;
    for (int id = 0; id < view->get_rtm_netlist()->get_num_nodes(); ++id) {
        const RNL_NODE_P n = view->find_node(id);
        if (n && n.get_string_name(view) == "r2") r2_slot = slot_mgr.get_id_from_keeper_site(n);
    }
    ASSERT_GE(r2_slot, 0);
    ASSERT_TRUE(state().dont_touch_mgr()->find_dont_touch(r2_slot, record));
    EXPECT_TRUE(record.m_types.test(17));

    ASSERT_TRUE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    std::vector<std::vector<unsigned long>> limits = RTM_FLOW::determine_limit_per_super_ct(
        state(), CFG::RTM_SHOW_LIMIT_PER_CT_DELAY_STEPS.m_value, CFG::RTM_SHOW_LIMIT_PER_CT_NUM_CYCLES.m_value);
    RDB_FOLDER_OBJECT folder("Retime Stage");
    report().finalize_clock_transfers();
    report().report_negative_cycles_non_shc(folder, limits, m_tcl);
    RDB_PATH_FOLDER_OBJECT* limit = l_limit_folder(folder);
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(rtm_test_table_rows(*limit->get_path_summary_table())[1][1], "Path Limit");
    const std::vector<RDB_PATH_OBJECT*> paths = l_path_objects(*limit);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_NE(paths[0]->get_recommendations_table(), nullptr);
    const ROWS advice = rtm_test_table_rows(*paths[0]->get_recommendations_table());
    ASSERT_GE(advice.size(), 2u);
    EXPECT_EQ(advice[1][0], "The critical chain is limited by: Path Limit");
    for (const auto& row : advice) EXPECT_EQ(row[0].rfind("Retiming Restrictions at Register", 0), std::string::npos);
}

// The spread loop design (see its header) with the two registers named as
// given.
std::string l_spread_loop_blif(const LOOP_NAMES& names) { return rtm_test_spread_loop_blif(names.r1, names.r2); }

BLIF_IMPORT_OPTIONS l_spread_clock()
{
    BLIF_IMPORT_OPTIONS options = l_tight_clock();
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    return options;
}

// Power-up values may be ignored: the setting the run state's build reads.
class L_DONT_CARE_POWER_UP : private RTM_TEST_SCOPED_SETTING
{
public:
    L_DONT_CARE_POWER_UP() : RTM_TEST_SCOPED_SETTING("RTM_INITIAL_CONDITION_DONT_CARE", "on") {}
};

// The spread loop through the real algorithm and the limit search, its limit
// folder built into `folder`.
class L_SPREAD_LOOP_RUN : private L_DONT_CARE_POWER_UP, protected RTM_TEST_FLOW_RUN
{
protected:
    L_SPREAD_LOOP_RUN(const LOOP_NAMES& names, void (*prepare)(DESIGN_SESSION&))
        : RTM_TEST_FLOW_RUN(l_spread_loop_blif(names).c_str(), l_spread_clock(), prepare)
    {}
    ~L_SPREAD_LOOP_RUN() { Tcl_DeleteInterp(m_tcl); }

    RDB_PATH_FOLDER_OBJECT* run_to_limit_folder()
    {
        if (!flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false)) return nullptr;
        std::vector<std::vector<unsigned long>> limits = RTM_FLOW::determine_limit_per_super_ct(
            state(), CFG::RTM_SHOW_LIMIT_PER_CT_DELAY_STEPS.m_value, CFG::RTM_SHOW_LIMIT_PER_CT_NUM_CYCLES.m_value);
        if (limits.size() != 1u || limits[0].empty()) return nullptr;
        state().report()->finalize_clock_transfers();
        state().report()->report_negative_cycles_non_shc(m_folder, limits, m_tcl);
        return l_limit_folder(m_folder);
    }

    Tcl_Interp* m_tcl = Tcl_CreateInterp();
    RDB_FOLDER_OBJECT m_folder{"Retime Stage"};
    SCOPED_OPTION<RTM_CFG_BOOL> m_flow_retimer{CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER, false};
    SCOPED_OPTION<RTM_CFG_BOOL> m_setup_cost{CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false};
};

class RtmReportLimitSpreadLoop : public testing::TestWithParam<LOOP_NAMES>, protected L_SPREAD_LOOP_RUN
{
protected:
    RtmReportLimitSpreadLoop() : L_SPREAD_LOOP_RUN(GetParam(), nullptr) {}
};

// With register sites around the loop, the solver's cycle runs the whole
// loop and the analyzer explains it as one closed path: an RTL loop through
// r1 and r2, the segment of the critical entry first.
TEST_P(RtmReportLimitSpreadLoop, TheSolversCycleIsAnRtlLoopThroughBothRegisters)
{
    const std::string r1 = GetParam().r1;
    const std::string r2 = GetParam().r2;
    RDB_PATH_FOLDER_OBJECT* limit = run_to_limit_folder();
    ASSERT_NE(limit, nullptr);
    const ROWS summary = rtm_test_table_rows(*limit->get_path_summary_table());
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[1],
              (std::vector<std::string>{"Clock Domain clk", "RTL Loop", S::RTL_LOOP_RECOMMENDATION_STRING}));
    const std::vector<RDB_PATH_OBJECT*> paths = l_path_objects(*limit);
    ASSERT_EQ(paths.size(), 1u);

    ASSERT_NE(paths[0]->get_critical_chain_table(), nullptr);
    const ROWS chain = rtm_test_table_rows(*paths[0]->get_critical_chain_table());
    ASSERT_GE(chain.size(), 2u);
    ROWS registers;
    for (size_t r = 1; r < chain.size(); ++r)
        if (!chain[r][2].empty()) registers.push_back({chain[r][0], chain[r][1], chain[r][2], chain[r][3]});
    // The loop closes on r1, which keeps its number; the register sites of
    // the wires between the loop's blocks reach clk, so the closing segment
    // is a long path of its own.
    EXPECT_EQ(registers, (ROWS{{"Long Path (Critical)", RDB_RTM_BLE_REGISTER, "#1", r1},
                               {"Long Path (Critical)", RDB_RTM_BLE_REGISTER, "#2", r2},
                               {"Long Path", RDB_RTM_BLE_REGISTER, "#1", r1}}));

    ASSERT_NE(paths[0]->get_recommendations_table(), nullptr);
    EXPECT_EQ(rtm_test_table_rows(*paths[0]->get_recommendations_table()),
              (ROWS{{"Recommendation"},
                    {"The critical chain is limited by: RTL Loop"},
                    {""},
                    {S::RTL_LOOP_RECOMMENDATION_STRING},
                    {S::LOOPS_LINK}}));
    EXPECT_EQ(l_locate_register_numbers(paths[0]->get_gen_loc_path_str()),
              (std::map<std::string, std::string>{{r1, "#1"}, {r2, "#2"}}));
}

INSTANTIATE_TEST_SUITE_P(Names, RtmReportLimitSpreadLoop,
                         testing::Values(LOOP_NAMES{"r1", "r2"}, LOOP_NAMES{"r}\\1{", "r\"2[$x];y"}));

class RtmReportLimitSpreadLoopRetimingOff : public testing::Test, protected L_SPREAD_LOOP_RUN
{
protected:
    RtmReportLimitSpreadLoopRetimingOff() : L_SPREAD_LOOP_RUN(LOOP_NAMES{"r1", "r2"}, l_r2_retiming_off) {}
    ~RtmReportLimitSpreadLoopRetimingOff() override { l_set_retiming_off(s_retiming_off_atom, false); }
};

// r2 cannot be retimed: the loop's joint point at r2 gets a restriction
// section naming it, with the reason text of the retiming-off kind.
TEST_F(RtmReportLimitSpreadLoopRetimingOff, TheJointPointAtR2ShowsItsRestriction)
{
    RDB_PATH_FOLDER_OBJECT* limit = run_to_limit_folder();
    ASSERT_NE(limit, nullptr);
    const std::vector<RDB_PATH_OBJECT*> paths = l_path_objects(*limit);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_NE(paths[0]->get_recommendations_table(), nullptr);
    std::string r2_number;
    for (const auto& row : rtm_test_table_rows(*paths[0]->get_critical_chain_table()))
        if (row[3] == "r2") r2_number = row[2];
    ASSERT_FALSE(r2_number.empty());
    const ROWS advice = rtm_test_table_rows(*paths[0]->get_recommendations_table());
    ASSERT_GE(advice.size(), 2u);
    EXPECT_EQ(advice[1][0], "The critical chain is limited by: RTL Loop");
    const ROWS section{{"Retiming Restrictions at Register " + r2_number + ":"},
                       {" r2"},
                       {std::string("  ") + RTM_RECOMMENDATION::REASON_STR[RTM_RECOMMENDATION::RETIMING_OFF]}};
    EXPECT_NE(std::search(advice.begin(), advice.end(), section.begin(), section.end()), advice.end());
    EXPECT_EQ(std::count_if(advice.begin(), advice.end(),
                            [](const auto& row) { return row[0].rfind("Retiming Restrictions at Register", 0) == 0; }),
              1);
}

// Plain names, and names full of Tcl specials.
INSTANTIATE_TEST_SUITE_P(Names, RtmReportLimitLoop,
                         testing::Values(LOOP_NAMES{"r1", "r2"}, LOOP_NAMES{"r}\\1{", "r\"2[$x];y"}));

}  // namespace
