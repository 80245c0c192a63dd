// Host services around the report: output directory, process and shell
// facts, settings and INI-usage panels, summary update, memory debug lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_rpt_utility.h"
#include "host/gen/gen_project.h"
#include "host/kcu/kcu.h"
#include "host/mem/mem.h"
#include "host/rdb/rdb.h"
#include "host/ztcl/ztcl.h"

namespace {

// Flattens a table into the texts of its cells, row by row, so that a test can compare header, row
// order and cell texts with one literal.
std::vector<std::vector<std::string>> l_rows(const RDB_TABLE_OBJECT& table)
{
    std::vector<std::vector<std::string>> rows;
    for (const RDB_TABLE_OBJECT::ROW& row : table) {
        rows.emplace_back();
        for (const auto& cell : row) rows.back().push_back(cell->get_text());
    }
    return rows;
}

}  // namespace

TEST(HostReportServices, ProcessFactsAndOutputDirectory)
{
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Until a directory is set, the answer is the working directory of the process. A slash is put
    // at the end in both cases: "/some/where" comes back as "/some/where/".
    EXPECT_EQ(gen_get_project_output_directory(), std::string(cwd) + "/");
    gen_set_project_output_directory("/some/where");
    EXPECT_EQ(gen_get_project_output_directory(), "/some/where/");
    gen_set_project_output_directory("");
    EXPECT_EQ(gen_get_project_output_directory(), std::string(cwd) + "/");

    // Both flags are process state and are expected to start as false, so these checks need that
    // nothing earlier in the process has set them.
    EXPECT_FALSE(gen_get_is_telvora_exe());
    gen_set_is_telvora_exe(true);
    EXPECT_TRUE(gen_get_is_telvora_exe());
    EXPECT_FALSE(ztcl_is_ipc_sh_mode());
    ztcl_set_ipc_sh_mode(true);
    EXPECT_TRUE(ztcl_is_ipc_sh_mode());
}

TEST(HostReportServices, SettingsPanelListsTheAssignmentsOfTheCategories)
{
    CMP_FACADE facade;
    const ACF_VARIABLE_TYPE_ENUM a{9001}, b{9002}, c{9003}, unset{9004};
    // The registered settings outlive a test, so they are cleared here and again at the end;
    // leftovers would show up as extra rows.
    kcu_clear_settings();
    kcu_register_setting(b, "Setting B", 24);
    kcu_register_setting(a, "Setting A", 6);
    kcu_register_setting(c, "Setting C", 7);
    kcu_register_setting(unset, "Not Assigned", 6);
    kcu_register_setting(b, "Setting B2", 24);  // renamed, keeps its place
    // One value of each type shows how it is printed: true becomes "On", -3 becomes "-3", and a
    // string is shown unchanged.
    facade.get_option_interface()->set_bool(a, true);
    facade.get_option_interface()->set_int(b, -3);
    facade.get_option_interface()->set_string(c, "text");

    // The caller owns the returned panel. Categories 6 and 24 pick B and A; C has category 7, and
    // the fourth setting has category 6 but no assignment, so neither is listed. B comes before A
    // because it was registered first, although 6 stands before 24 in the list and A has the lower
    // id.
    std::unique_ptr<RDB_TABLE_OBJECT> panel(
        kcu_create_compiler_settings_panel(&facade, "Retime Settings", {6, 24}, {0, 3}));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_name(), "Retime Settings");
    EXPECT_EQ(l_rows(*panel), (std::vector<std::vector<std::string>>{
                                  {"Option", "Setting"}, {"Setting B2", "-3"}, {"Setting A", "On"}}));
    panel.reset(kcu_create_compiler_settings_panel(&facade, "Settings", {7}, {0, 3}));
    EXPECT_EQ(l_rows(*panel), (std::vector<std::vector<std::string>>{{"Option", "Setting"}, {"Setting C", "text"}}));
    EXPECT_EQ(kcu_create_compiler_settings_panel(nullptr, "x", {6}, {0}), nullptr);
    kcu_clear_settings();
}

TEST(HostReportServices, IniUsageListsTheSettingsRead)
{
    cfg_clear_read_settings();
    cfg_set_value("RTM_SOME_OPTION", "on");
    // This one has a value but is not read below, so the panel must leave it out.
    cfg_set_value("RTM_NEVER_READ", "1");
    EXPECT_TRUE(cfg_is_on("rtm_some_option", false));
    EXPECT_TRUE(cfg_is_on("RTM_SOME_OPTION", false));  // one entry, the name as first read
    // Reading a setting without a value returns the default, 5, and still records the read: the
    // panel shows it as "(not set)".
    EXPECT_EQ(cfg_get_int_value("RTM_UNSET_NUMBER", 5), 5);
    std::unique_ptr<RDB_TABLE_OBJECT> panel(kcu_collect_ini_usage(KCU_FRAMEWORK::get_kcu_instance()));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(l_rows(*panel), (std::vector<std::vector<std::string>>{
                                  {"Setting", "Value"}, {"rtm_some_option", "on"}, {"RTM_UNSET_NUMBER", "(not set)"}}));
    EXPECT_EQ(kcu_collect_ini_usage(nullptr), nullptr);
    // Values and the record of reads are cleared by separate calls; a test that leaves either
    // behind can change what a later one sees.
    cfg_clear_all();
    cfg_clear_read_settings();
}

TEST(HostReportServices, UpdateSummariesCarriesTheStageSummary)
{
    CMP_FACADE facade;
    RDB_FOLDER_OBJECT main_folder("Compilation");
    RDB_TABLE_OBJECT* summary = rdb_create_rdb_tcl_table("Summary");
    summary->add_string_row("Item", "Value", RDB_ROW_END);
    summary->add_string_row("Revision Name", "top", RDB_ROW_END);
    summary->add_string_row("Fmax", "old", RDB_ROW_END);
    main_folder.append(summary);
    RDB_FOLDER_OBJECT stage("Retime Stage");
    RDB_TABLE_OBJECT* stage_summary = rdb_create_rdb_tcl_table("Summary");
    // The stage summary has a third column that the main one lacks; the update must drop it to
    // keep the main table at two cells a row.
    stage_summary->add_string_row("Item", "Value", "Note", RDB_ROW_END);
    stage_summary->add_string_row("Fmax", "400.00 MHz", "x", RDB_ROW_END);
    stage_summary->add_string_row("Registers Retimed", "12", "y", RDB_ROW_END);
    stage.append(stage_summary);

    const CUT_RPT_UTILITY utility(&facade);
    // The two calls differ in the third argument alone: 5 is refused, 6 carries the summary over.
    EXPECT_FALSE(utility.update_summaries(&main_folder, &stage, 5, 1, 0));
    EXPECT_TRUE(utility.update_summaries(&main_folder, &stage, 6, 1, 0));
    // Rows are matched by their first cell, and the table is changed in place: Fmax gets its new
    // value where it stands, the revision row is untouched, and the unknown register row is added
    // at the end.
    EXPECT_EQ(l_rows(*summary),
              (std::vector<std::vector<std::string>>{
                  {"Item", "Value"}, {"Revision Name", "top"}, {"Fmax", "400.00 MHz"}, {"Registers Retimed", "12"}}));

    // Without a summary in the main folder, one is made.
    RDB_FOLDER_OBJECT empty_main("Compilation");
    EXPECT_TRUE(utility.update_summaries(&empty_main, &stage, 6, 1, 0));
    ASSERT_NE(empty_main.find_object("Summary"), nullptr);
    // Three rows: the header and the two rows of the stage.
    EXPECT_EQ(dynamic_cast<RDB_TABLE_OBJECT*>(empty_main.find_object("Summary"))->get_number_of_rows(), 3u);
    RDB_FOLDER_OBJECT no_summary("Retime Stage");
    EXPECT_FALSE(utility.update_summaries(&main_folder, &no_summary, 6, 1, 0));
    EXPECT_FALSE(CUT_RPT_UTILITY(nullptr).update_summaries(&main_folder, &stage, 6, 1, 0));
}

TEST(HostReportServices, MemoryTrackerKeepsItsDebugLines)
{
    mem_clear_local_debug_lines();
    // Lines are kept after formatting, as pairs of tag and finished text, in the order of the
    // calls.
    mem_local_debug("RTM", "SEND_TO_GUI: %s", "itc_open_report_section {a||Summary}");
    mem_local_debug("RTM", "%d", 7);
    EXPECT_EQ(mem_local_debug_lines(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"RTM", "SEND_TO_GUI: itc_open_report_section {a||Summary}"}, {"RTM", "7"}}));
    mem_clear_local_debug_lines();
    EXPECT_TRUE(mem_local_debug_lines().empty());
}
