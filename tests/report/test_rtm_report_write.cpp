// The final write of the retiming report: the panels it adds, the order of
// the leading tables, the text copy, the timing-model row of a Skyhop
// summary and the reload request to the host GUI.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/gen/gen_path.h"
#include "host/gen/gen_project.h"
#include "host/hdb/hdb.h"
#include "host/kcu/kcu.h"
#include "host/khd/khd.h"
#include "host/mem/mem.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/report/rtm_report.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_report.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using NAMES = std::vector<std::string>;

// Names come back in folder order, so comparing the result with a list checks the sequence of
// panels as well as which panels exist.
NAMES l_names(const RDB_FOLDER_OBJECT& folder)
{
    NAMES out;
    for (size_t i = 0; i < folder.get_object_count(); ++i) out.push_back(folder.get_object(i)->get_name());
    return out;
}

// Gives a table whose first row is the header "Item", "Value". The argument list of add_string_row
// must end with RDB_ROW_END. The callers append the table to a folder and may keep the pointer to
// add rows or read it back later.
RDB_TABLE_OBJECT* l_table(const std::string& name)
{
    RDB_TABLE_OBJECT* table = rdb_create_rdb_tcl_table(name.c_str());
    table->add_string_row("Item", "Value", RDB_ROW_END);
    return table;
}

// Settings of both file categories: "Plain Setting" (6) belongs to the
// plain settings panel, "Skyhop Setting" (7) to the Skyhop one.
const ACF_VARIABLE_TYPE_ENUM l_plain_setting{9101};
const ACF_VARIABLE_TYPE_ENUM l_skyhop_setting{9102};

// The settings, directories, snapshot name and GUI modes used here live in host objects outside
// the fixture. SetUp puts them in a known state and TearDown has to undo whatever a test changed,
// or the next test starts from it.
class RtmReportWrite : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    void SetUp() override
    {
        KHD_ROOT::get()->get_model_service()->reset();
        gen_set_db_dir_path_string(dir());
        m_out_dir = dir() + "/out";
        std::filesystem::create_directories(m_out_dir);
        gen_set_project_output_directory(m_out_dir);
        // Read before a test body picks its own snapshot; TearDown puts this name back.
        m_old_snapshot = KHD_ROOT::get()->get_design("")->get_current_target_snapshot_name();
        // Cleared before registering, because the tests compare the settings tables row by row and
        // a setting left from elsewhere would add a row.
        kcu_clear_settings();
        kcu_register_setting(l_plain_setting, "Plain Setting", 6);
        kcu_register_setting(l_skyhop_setting, "Skyhop Setting", 7);
        // The two values show how settings are printed: the bool true appears as "On", the string
        // "text" appears unchanged.
        session().facade().get_option_interface()->set_bool(l_plain_setting, true);
        session().facade().get_option_interface()->set_string(l_skyhop_setting, "text");
    }
    void TearDown() override
    {
        kcu_clear_settings();
        // The Skyhop and early flags choose panels and file names, so both go back to false even
        // for tests that did not set them.
        state().ksf()->m_is_skyhop_flow = false;
        state().set_early_rtm(false);
        set_snapshot(m_old_snapshot);
        ztcl_set_ipc_sh_mode(false);
        gen_set_is_telvora_exe(false);
        gen_set_project_output_directory("");
        gen_set_db_dir_path_string("");
        KHD_ROOT::get()->get_model_service()->reset();
    }

    RTM_REPORT& report() { return *state().report(); }
    std::string revision() { return session().facade().get_revision_name(); }
    RDB_REPORT* host_report(RDB_REPORT_TYPE type) { return RDB_REPORT::get_report(revision(), type); }
    RDB_FOLDER_OBJECT& main_folder() { return *host_report(RDB_REPORT_TYPE_COMPILE)->get_main_folder(); }
    // Looks the folder up again on each call and dereferences the result, so "Retime Stage" must
    // already be in the compile report's main folder when a test calls this.
    RDB_FOLDER_OBJECT& rtm_folder()
    {
        return *dynamic_cast<RDB_FOLDER_OBJECT*>(main_folder().find_object("Retime Stage"));
    }
    static void set_snapshot(const std::string& name)
    {
        KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(name);
    }
    // The files of the run's directory, by path relative to it.
    NAMES files() const
    {
        NAMES out;
        // Directory iteration has no defined order. The expectations in these tests name one file
        // at most, so the order does not matter; a test expecting two would have to sort first.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir()))
            if (entry.is_regular_file() && entry.path().extension() == ".rpt")
                out.push_back(std::filesystem::relative(entry.path(), dir()).string());
        return out;
    }

    std::string m_out_dir;
    std::string m_old_snapshot;
};

}  // namespace

// ---------------------------------------------------------------------------
// The folder before writing
// ---------------------------------------------------------------------------

TEST_F(RtmReportWrite, TheWriteCompletesTheFolderAndPutsTheLeadingTablesFirst)
{
    // With early retiming off, the snapshot "retimed" gives no text copy, which the check on
    // files() below relies on.
    set_snapshot("retimed");
    // The three tables go in as Other, slack, Fmax, the reverse of the expected order. A write
    // that merely added its own panels would leave them that way and fail.
    rtm_folder().append(l_table("Other"));
    rtm_folder().append(l_table(RDB_RTM_CLOCK_WORST_CASE_SLACK_SUMMARY_TBL));
    rtm_folder().append(l_table(RDB_RTM_CLOCK_FMAX_SUMMARY_TBL));
    // Taken after the folder is prepared, so the difference checked at the end covers just the
    // write itself.
    const int writes = host_report(RDB_REPORT_TYPE_COMPILE)->get_write_count();
    report().write_report();

    const std::string ini_usage = std::string(RDB_RTM) + " " + RDB_INI_USAGE_TABLE_NAME;
    // Settings and the reset sequence are added in front, Fmax and then slack are pulled ahead of
    // "Other", and the ini usage table is added at the end.
    EXPECT_EQ(l_names(rtm_folder()),
              (NAMES{RDB_RTM_SETTINGS_TBL_STR, RDB_FINAL_RESET_SEQUENCE, RDB_RTM_CLOCK_FMAX_SUMMARY_TBL,
                     RDB_RTM_CLOCK_WORST_CASE_SLACK_SUMMARY_TBL, "Other", ini_usage}));
    const auto* settings = dynamic_cast<const RDB_TABLE_OBJECT*>(rtm_folder().find_object(RDB_RTM_SETTINGS_TBL_STR));
    ASSERT_NE(settings, nullptr);
    // The Skyhop setting is registered too, but its category 7 keeps it out of this panel.
    EXPECT_EQ(rtm_test_table_rows(*settings), (std::vector<NAMES>{{"Option", "Setting"}, {"Plain Setting", "On"}}));
    EXPECT_EQ(settings->get_footer(), "");
    // No text copy outside the finalize stage; the accessor and the reload
    // both write the compile's report back.
    EXPECT_EQ(files(), NAMES{});
    EXPECT_GE(host_report(RDB_REPORT_TYPE_COMPILE)->get_write_count(), writes + 2);
}

TEST_F(RtmReportWrite, ASkyhopCompileLeadsWithItsSummaryAndSettings)
{
    state().ksf()->m_is_skyhop_flow = true;
    // A local folder is enough here, since the update works on the folder it is given and not on
    // the one in the host report.
    RDB_FOLDER_OBJECT folder(RDB_RTM_SKYHOP_FOLDER_NAME);
    folder.append(l_table("Other"));
    folder.append(l_table(RDB_RTM_CLOCK_FMAX_SUMMARY_TBL));
    folder.append(l_table("Summary"));
    report().update_rtm_folder_before_writing_report(folder);

    // Compared with the plain flow, "Summary" comes before the settings, the settings table has
    // the shorter name RDB_SETTINGS, and there is no reset sequence table.
    EXPECT_EQ(l_names(folder), (NAMES{"Summary", RDB_SETTINGS, RDB_RTM_CLOCK_FMAX_SUMMARY_TBL, "Other",
                                      std::string(RDB_RTM) + " " + RDB_INI_USAGE_TABLE_NAME}));
    const auto* settings = dynamic_cast<const RDB_TABLE_OBJECT*>(folder.find_object(RDB_SETTINGS));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(rtm_test_table_rows(*settings), (std::vector<NAMES>{{"Option", "Setting"}, {"Skyhop Setting", "text"}}));
    // The footer is what the Skyhop settings panel has beyond the plain one, whose footer is
    // checked to be empty in the test above.
    EXPECT_EQ(settings->get_footer(), RTM_REPORT_STRINGS::SKYHOP_ENABLE_INSTRUCTIONS);
}

TEST_F(RtmReportWrite, TheResetSequenceTableOnlyWhereConfigured)
{
    struct CASE
    {
        const char* what;
        bool ccycle_report, skyhop, checkpoints, early;
        bool has_table;
    };
    // The first row is the one that gets the table. Each later row changes a single input of it,
    // so a failure points at one condition: option off, Skyhop, checkpoints or early retiming.
    const CASE cases[] = {
        {"plain post-fit", true, false, false, false, true}, {"report option off", false, false, false, false, false},
        {"Skyhop compile", true, true, false, false, false}, {"checkpoints", true, false, true, false, false},
        {"early retiming", true, false, false, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_OPTION report_option(CFG::RTM_ENABLE_CCYCLE_REPORT, c.ccycle_report);
        SCOPED_OPTION checkpoints(CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS, c.checkpoints);
        // Verbose reporting stays on in all rows, so the absence of the dump lines can be put down
        // to the missing table and not to the log level.
        SCOPED_OPTION verbose(CFG::RTM_REPORT_VERBOSE, true);
        state().ksf()->m_is_skyhop_flow = c.skyhop;
        state().set_early_rtm(c.early);
        // Without this the dump lines of the first row would still be found in the rows that
        // expect none.
        msg_clear_records();
        RDB_FOLDER_OBJECT folder("f");
        report().update_rtm_folder_before_writing_report(folder);
        const RDB_OBJECT* table = folder.find_object(RDB_FINAL_RESET_SEQUENCE);
        EXPECT_EQ(table != nullptr, c.has_table) << c.what;
        // The persisted counts are dumped around the table, only with it.
        EXPECT_EQ(
            debug_logged_in_order({"Dumping generic_rtm db before writing", "Dumping generic_rtm db after writing"}),
            c.has_table)
            << c.what;
        if (table != nullptr) {
            // Index 1 because the settings table takes index 0.
            EXPECT_EQ(folder.get_object(1), table) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------
// The text copy
// ---------------------------------------------------------------------------

TEST_F(RtmReportWrite, TheTextCopyByStage)
{
    struct CASE
    {
        bool early;
        const char* snapshot;
        const char* extension;  // null: no file
        const char* title;
    };
    // The early flag leads to the early report with the snapshot "placed". With the flag off,
    // "final" gives the strict report, while "retimed" and "skyhop" give no file.
    const CASE cases[] = {
        {true, "placed", ".early_rtm.rpt", "Early Retime Report for "},
        {false, "final", ".strict_retime.rpt", "Strict Retime Report for "},
        {false, "retimed", nullptr, nullptr},
        {false, "skyhop", nullptr, nullptr},
    };
    for (const CASE& c : cases) {
        // Emptied for each row because files() searches the whole run directory, and the report of
        // an earlier row would be counted again.
        std::filesystem::remove_all(m_out_dir);
        std::filesystem::create_directories(m_out_dir);
        state().set_early_rtm(c.early);
        set_snapshot(c.snapshot);
        RDB_FOLDER_OBJECT folder("Retime Stage");
        RDB_TABLE_OBJECT* table = l_table("Copied Table");
        table->add_string_row("Registers", "12", RDB_ROW_END);
        folder.append(table);
        report().write_ascii_report_from_rtm_folder(folder);
        if (c.extension == nullptr) {
            EXPECT_EQ(files(), NAMES{}) << c.snapshot;
            // Rows without a file have a null title too, so they must leave before the title is
            // joined to the revision name below.
            continue;
        }
        const std::string name = revision() + c.extension;
        EXPECT_EQ(files(), NAMES{"out/" + name}) << c.snapshot;
        const std::string text = read_text_file(m_out_dir + "/" + name);
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // the prefix: title, revision name, then one blank line.
        EXPECT_EQ(text.rfind(c.title + revision() + "\n\n", 0), 0u) << text;
        EXPECT_NE(text.find("; Copied Table ;"), std::string::npos) << text;
        // Columns are padded to their widest cell. "Value" has five characters, so "12" gets three
        // spaces of padding and one more before the separator, four in all.
        EXPECT_NE(text.find("; Registers ; 12    ;"), std::string::npos) << text;
    }
}

TEST_F(RtmReportWrite, ARevisionNameThatIsNoFileNameWritesNoCopy)
{
    // Early retiming would produce a copy for a valid name, so the missing file is due to the name
    // and not to the stage.
    state().set_early_rtm(true);
    const std::string original = revision();
    RDB_FOLDER_OBJECT folder("Retime Stage");
    folder.append(l_table("T"));
    // Covers both kinds of slash, the two dot names and the empty name. The backslash is refused
    // too, although it is an ordinary file name character on some platforms.
    for (const char* name : {"../escape", "sub/top", "a\\b", ".", "..", ""}) {
        session().facade().set_revision_name(name);
        msg_clear_records();
        report().write_ascii_report_from_rtm_folder(folder);
        EXPECT_TRUE(debug_logged_containing(std::string("Not writing the text report: revision name '") + name +
                                            "' is not a file name"))
            << name;
    }
    // Put back because reports are looked up under the revision name, as host_report() does.
    session().facade().set_revision_name(original);
    EXPECT_EQ(files(), NAMES{});
    // From the output directory "out", the name "../escape" would land one level up, in the run
    // directory itself, which is the path tested here.
    EXPECT_FALSE(std::filesystem::exists(dir() + "/escape.early_rtm.rpt"));
}

TEST_F(RtmReportWrite, ACopyThatCannotBeWrittenIsLogged)
{
    state().set_early_rtm(true);
    // This directory is not created, and the write is expected to fail and not create it. The path
    // ends in a slash while SetUp sets one without; the expected message shows that no second
    // slash is added.
    const std::string missing = m_out_dir + "/missing/";
    gen_set_project_output_directory(missing);
    RDB_FOLDER_OBJECT folder("Retime Stage");
    folder.append(l_table("T"));
    report().write_ascii_report_from_rtm_folder(folder);
    EXPECT_TRUE(debug_logged_containing("Open failed: " + missing + revision() + ".early_rtm.rpt"));
    EXPECT_EQ(files(), NAMES{});
}

// ---------------------------------------------------------------------------
// Skyhop summary
// ---------------------------------------------------------------------------

TEST_F(RtmReportWrite, TheTimingModelRowNamesTheSetupModels)
{
    ASSERT_NE(state().corner_mgr(), nullptr);
    const std::vector<TDB_TIMING_MODEL>& models = state().corner_mgr()->get_setup_models();
    ASSERT_FALSE(models.empty());
    // The expected text is the descriptions joined by ", ". Two models A and B would turn the
    // row's "Final" into "Final (A, B)".
    std::string described;
    for (const TDB_TIMING_MODEL& model : models)
        described += (described.empty() ? "" : ", ") + model.get_descriptive_string();

    // A Skyhop write: the stage summary goes into the compile's summary
    // first, then its timing-model row is completed.
    set_snapshot("skyhop");
    state().ksf()->m_is_skyhop_flow = true;
    // Both this folder and the summary are kept by pointer, because the checks after the write
    // look at the same objects.
    auto* skyhop_folder = new RDB_FOLDER_OBJECT(RDB_RTM_SKYHOP_FOLDER_NAME);
    main_folder().append(skyhop_folder);
    RDB_TABLE_OBJECT* summary = l_table("Summary");
    summary->add_string_row(RDB_TIMING_MODELS, "Final", RDB_ROW_END);
    summary->add_string_row("Fmax", "400.00 MHz", RDB_ROW_END);
    skyhop_folder->append(summary);
    report().write_report();

    // Reading through the old pointer shows that the row was changed in place, and that the "Fmax"
    // row next to it was left as it was.
    EXPECT_EQ(rtm_test_table_rows(*summary),
              (std::vector<NAMES>{
                  {"Item", "Value"}, {RDB_TIMING_MODELS, "Final (" + described + ")"}, {"Fmax", "400.00 MHz"}}));
    EXPECT_TRUE(debug_logged_containing("Found the Skyhop Retime Stage||Summary panel. I am modifying it."));
    const auto* compile_summary = dynamic_cast<const RDB_TABLE_OBJECT*>(main_folder().find_object("Summary"));
    ASSERT_NE(compile_summary, nullptr);
    const std::vector<NAMES> carried = rtm_test_table_rows(*compile_summary);
    // The compile's summary has the bare "Final". Were the two steps swapped, the copied row would
    // already carry the model descriptions.
    EXPECT_NE(std::find(carried.begin(), carried.end(), NAMES{RDB_TIMING_MODELS, "Final"}), carried.end());
    EXPECT_NE(std::find(carried.begin(), carried.end(), NAMES{"Fmax", "400.00 MHz"}), carried.end());
    EXPECT_EQ(l_names(*skyhop_folder).front(), "Summary");

    // A folder without the summary is left alone.
    RDB_FOLDER_OBJECT other("Retime Stage");
    other.append(l_table("Summary"));
    // The write above logged the very message whose absence is checked next.
    msg_clear_records();
    report().update_summary_table_timing_model(other);
    EXPECT_FALSE(debug_logged_containing("I am modifying it"));
}

TEST_F(RtmReportWrite, ATimingModelRowNeedsTheCornerManager)
{
    // This state has the session facade and null for the rest, so it has no corner manager to
    // offer.
    RTM_FLOW_STATE bare(nullptr, &session().facade(), nullptr, nullptr);
    RTM_REPORT bare_report(&bare, false, true);
    RDB_FOLDER_OBJECT folder(RDB_RTM_SKYHOP_FOLDER_NAME);
    RDB_TABLE_OBJECT* summary = l_table("Summary");
    folder.append(summary);
    // Without the timing-model row the corner manager is not needed.
    bare_report.update_summary_table_timing_model(folder);
    summary->add_string_row(RDB_TIMING_MODELS, "Final", RDB_ROW_END);
    // The same folder passes above and fails now; the added row is the sole difference. The corner
    // manager is therefore checked after the row is found.
    EXPECT_EQ(rtm_internal_error([&] { bare_report.update_summary_table_timing_model(folder); }),
              "rtm_corner_mgr != NULL");
}

// ---------------------------------------------------------------------------
// Reload
// ---------------------------------------------------------------------------

TEST_F(RtmReportWrite, TheReloadRequestOnlyInTheInterProcessMode)
{
    struct CASE
    {
        bool gui_exe, ipc;
        const char* panel;  // null: reload_rtm_report
        const char* printed;
    };
    // What is printed depends on the inter-process mode alone, not on the executable. An empty
    // panel name asks for the folder, the same request as reload_rtm_report() sends.
    const CASE cases[] = {
        {false, false, "Summary", ""},
        {true, false, "Summary", ""},
        {false, true, "Summary", "itc_open_report_section {Retime Stage||Summary}\n"},
        {true, true, "", "itc_open_report_section {Retime Stage}\n"},
        {false, true, nullptr, "itc_open_report_section {Retime Stage}\n"},
    };
    for (const CASE& c : cases) {
        gen_set_is_telvora_exe(c.gui_exe);
        ztcl_set_ipc_sh_mode(c.ipc);
        mem_clear_local_debug_lines();
        // Counted anew for each row, as earlier rows may have written the report: one more write
        // is expected outside the GUI executable, none inside it.
        const int writes = host_report(RDB_REPORT_TYPE_COMPILE)->get_write_count();
        testing::internal::CaptureStdout();
        if (c.panel != nullptr)
            report().reload_rtm_report_panel(c.panel);
        else
            report().reload_rtm_report();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, c.printed);
        // The GUI executable writes its reports itself.
        EXPECT_EQ(host_report(RDB_REPORT_TYPE_COMPILE)->get_write_count(), writes + (c.gui_exe ? 0 : 1));
        std::vector<std::pair<std::string, std::string>> sent;
        // The debug record holds the printed command without its closing newline, after the
        // "SEND_TO_GUI: " prefix. Without the inter-process mode no record is expected at all.
        if (c.ipc) sent.push_back({"RTM", "SEND_TO_GUI: " + printed.substr(0, printed.size() - 1)});
        EXPECT_EQ(mem_local_debug_lines(), sent);
    }
}
