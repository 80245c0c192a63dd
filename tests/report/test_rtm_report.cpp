// The report object: its folders and reports in the host report database,
// the clock-transfer guard, footers and link cells, the folder handle, and
// the add-pipelining table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/dtrait/dtrait.h"
#include "host/mem/mem.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/report/rtm_report.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_report.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// Collects the names of the direct children in folder order and does not descend into nested
// folders. Comparing two results therefore checks both which objects exist and their order.
std::vector<std::string> l_names(const RDB_FOLDER_OBJECT& folder)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < folder.get_object_count(); ++i) out.push_back(folder.get_object(i)->get_name());
    return out;
}

// Fixture that inherits a flow run and reaches its state and session through it. Host reports are
// looked up by revision name and report type on each call instead of being cached, so a helper
// sees a report that a test has just freed or had recreated.
class RtmReport : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RTM_REPORT& report() { return *state().report(); }
    std::string revision() { return session().facade().get_revision_name(); }
    RDB_REPORT* host_report(RDB_REPORT_TYPE type) { return RDB_REPORT::get_report(revision(), type); }
    // Dereferences the compile report unchecked, so it may only be called while that report
    // exists. Tests here free the RTM and TAW reports but leave the compile report in place.
    RDB_FOLDER_OBJECT& main_folder() { return *host_report(RDB_REPORT_TYPE_COMPILE)->get_main_folder(); }
    RDB_FOLDER_OBJECT* rtm_folder()
    {
        // The cast yields null both when no object has this name and when the object found is not
        // a folder, so a null result alone does not show that the name is free.
        return dynamic_cast<RDB_FOLDER_OBJECT*>(main_folder().find_object("Retime Stage"));
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Folders and reports
// ---------------------------------------------------------------------------

TEST_F(RtmReport, TheBuildMakesTheRetimingFolderAndItsOwnTypeFourReport)
{
    // A fatal assertion, because the next line dereferences the pointer.
    ASSERT_NE(rtm_folder(), nullptr);
    EXPECT_TRUE(rtm_folder()->is_initialized());
    // The build initialises the report more than once; the type-4 report it
    // made stays its own.
    EXPECT_TRUE(report().owns_taw_report());
    RDB_REPORT* taw = host_report(RDB_REPORT_TYPE_TAW);
    ASSERT_NE(taw, nullptr);
    ASSERT_NE(taw->get_main_folder(), nullptr);
    EXPECT_EQ(taw->get_main_folder()->get_name(), rdb_report_type_to_string(RDB_REPORT_TYPE_TAW));
    EXPECT_EQ(l_names(*taw->get_main_folder()), std::vector<std::string>{RDB_LEGAL_STR});
    // Only a lower bound is checked, since the number of writes depends on how often the build
    // initialises the report.
    EXPECT_GE(taw->get_write_count(), 1);
}

TEST_F(RtmReport, ALaterInitializeClearsTheFolderInPlace)
{
    // This sibling comes after the retiming folder. If initialize() removed the folder and
    // appended a new one, the order of names would change and the comparison with the saved list
    // would fail.
    main_folder().append(new RDB_FOLDER_OBJECT("after"));
    const std::vector<std::string> before = l_names(main_folder());
    RDB_FOLDER_OBJECT* folder = rtm_folder();
    // Gives the folder some content, so that the later count of 0 shows a real clearing and not a
    // folder that was empty all along.
    folder->append(rdb_create_rdb_tcl_table("old table"));
    report().initialize();
    // The same pointer must come back, so pointers to the folder taken before a later initialize()
    // remain usable. Its former children do not survive.
    EXPECT_EQ(rtm_folder(), folder);
    EXPECT_EQ(folder->get_object_count(), 0u);
    EXPECT_EQ(l_names(main_folder()), before);
}

TEST_F(RtmReport, CleanAllReportsClearsTheRtmAndTheOwnTypeFourReport)
{
    // The two reports start from different conditions. The RTM report is freed, so cleaning has to
    // create it and its main folder; the TAW report exists and gets an extra table, so cleaning
    // has to empty it.
    RDB_REPORT::free_report(revision(), RDB_REPORT_TYPE_RTM);
    host_report(RDB_REPORT_TYPE_TAW)->get_main_folder()->append(rdb_create_rdb_tcl_table("t"));
    // Drops the messages logged while the fixture was built, so the two debug checks at the end
    // can only be met by clean_all_reports().
    msg_clear_records();
    report().clean_all_reports();
    RDB_REPORT* rtm = host_report(RDB_REPORT_TYPE_RTM);
    ASSERT_NE(rtm, nullptr);
    EXPECT_EQ(l_names(*rtm->get_main_folder()), std::vector<std::string>{RDB_LEGAL_STR});
    // The table "t" is gone, yet the folder is not empty: a cleaned report still ends up with its
    // one legal entry.
    EXPECT_EQ(l_names(*host_report(RDB_REPORT_TYPE_TAW)->get_main_folder()), std::vector<std::string>{RDB_LEGAL_STR});
    EXPECT_TRUE(debug_logged_containing("RTM_REPORT creating new RDB_RTM_REPORT"));
    EXPECT_TRUE(debug_logged_containing("RTM_REPORT creating new main folder for RDB_RTM_REPORT"));
}

TEST_F(RtmReport, AForeignTypeFourReportIsNeverClearedOrFreed)
{
    // A fresh report over a type-4 report that exists already.
    RDB_REPORT* taw = host_report(RDB_REPORT_TYPE_TAW);
    taw->get_main_folder()->append(rdb_create_rdb_tcl_table("host table"));
    const size_t objects = taw->get_main_folder()->get_object_count();
    {
        // The inner scope makes the destructor run before the checks below, so they cover
        // destruction as well as the two explicit calls. Ownership is false here because the
        // fixture's report had already made the type-4 report.
        RTM_REPORT other(&state(), false, false);
        EXPECT_FALSE(other.owns_taw_report());
        other.clean_all_reports();
        other.sanitize_reports();
    }
    // The pointer is compared first and fatally: had the report been freed, reading its folder on
    // the next line would touch deleted memory.
    ASSERT_EQ(host_report(RDB_REPORT_TYPE_TAW), taw);
    EXPECT_EQ(taw->get_main_folder()->get_object_count(), objects);
}

TEST(RtmReportLifetime, DestroyingTheRunStateFreesItsOwnTypeFourReport)
{
    // No fixture is used, because the test must destroy the run state itself and then look at what
    // is left. The session is declared before the state and so outlives it, and the revision name
    // is copied for use after the reset.
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session("s27");
    const std::string revision = session->facade().get_revision_name();
    std::unique_ptr<RTM_FLOW_STATE> state = rtm_test_build_post_fit_state(*session);
    // Makes sure there is a report to delete; otherwise the null check after the reset would prove
    // nothing.
    ASSERT_NE(RDB_REPORT::get_report(revision, RDB_REPORT_TYPE_TAW), nullptr);
    // Set before the reset because the deletion message checked below is logged while the state is
    // being destroyed.
    msg_set_debug_channel("rtm", 2);
    state.reset();
    EXPECT_EQ(RDB_REPORT::get_report(revision, RDB_REPORT_TYPE_TAW), nullptr);
    EXPECT_TRUE(debug_logged_containing("RTM_REPORT deleting RDB_TAW_REPORT (not needed)"));
    // The retiming folder belongs to the host and stays.
    EXPECT_NE(RDB_REPORT::get_report(revision, RDB_REPORT_TYPE_COMPILE)->get_main_folder()->find_object("Retime Stage"),
              nullptr);
}

TEST_F(RtmReport, AnEarlyRunCreatesNeitherFolderNorReport)
{
    RDB_REPORT::free_report(revision(), RDB_REPORT_TYPE_TAW);
    // remove() hands back ownership, and reset() destroys the folder at once. With the folder and
    // the TAW report both gone, a null result after initialize() shows that the early run did not
    // create them.
    main_folder().remove(rtm_folder()).reset();
    state().set_early_rtm(true);
    RTM_REPORT early(&state(), true, false);
    early.initialize();
    EXPECT_EQ(rtm_folder(), nullptr);
    EXPECT_EQ(host_report(RDB_REPORT_TYPE_TAW), nullptr);
    // The flag lives in the fixture's run state, not in the local report, so it is put back before
    // that state is torn down.
    state().set_early_rtm(false);
}

// ---------------------------------------------------------------------------
// Clock transfers
// ---------------------------------------------------------------------------

TEST_F(RtmReport, ClockTransfersAreDeclaredFinalOnce)
{
    RTM_DOMAIN_MGR dm;
    bool found = false;
    dm.find_or_create_ct_index(0, 0, found);
    // The report keeps referring to this manager instead of copying its count: the transfer added
    // further down is noticed by the later check. The manager must stay alive for as long as the
    // report consults it.
    report().use_domain_mgr(&dm);
    std::vector<int> order;
    EXPECT_EQ(rtm_internal_error([&] { report().calculate_golden_clock_order(order); }),
              "Tried to perform an RTM_REPORT operation that depends on cts, but set of cts will only be final at "
              "the end of the flow.");
    // Finalizing records the current number of transfers, here 1 for the pair (0, 0). It is a
    // one-way step, so a second call fails on its own precondition.
    report().finalize_clock_transfers();
    EXPECT_EQ(rtm_internal_error([&] { report().finalize_clock_transfers(); }), "m_cts_are_finalized == false");
    // Adding (1, 1) raises the count to 2 while the recorded count stays 1, and the guard compares
    // the two. A transfer must therefore not be added after finalizing.
    dm.find_or_create_ct_index(1, 1, found);
    EXPECT_EQ(rtm_internal_error([&] { report().assert_cts_are_finalized(); }),
              "Hey! You said cts were final, but then you changed them - no fair! Expecting this many cts: 1. "
              "Actually got this many: 2");
}

TEST(RtmReportGuard, WithDeveloperAssertionsOffTheHardCheckStillEndsTheRun)
{
    // Set before the flow run is constructed, so the run and its report are built with the option
    // already in force.
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    RTM_TEST_FLOW_RUN run;
    RTM_REPORT& report = *run.state().report();
    RTM_DOMAIN_MGR dm;
    bool found = false;
    dm.find_or_create_ct_index(0, 0, found);
    report.use_domain_mgr(&dm);
    // The error now carries only the bare condition. The long explanation goes to the debug log,
    // which is why the next check looks for it there.
    EXPECT_EQ(rtm_internal_error([&] { report.assert_cts_are_finalized(); }), "m_cts_are_finalized");
    EXPECT_TRUE(debug_logged_containing("Tried to perform an RTM_REPORT operation that depends on cts"));
    report.finalize_clock_transfers();
    dm.find_or_create_ct_index(1, 1, found);
    EXPECT_EQ(rtm_internal_error([&] { report.assert_cts_are_finalized(); }),
              "m_finalized_ct_count == domain_mgr.get_num_ct()");
    EXPECT_TRUE(debug_logged_containing("Hey! You said cts were final"));
}

// ---------------------------------------------------------------------------
// Footers, link cells and the folder handle
// ---------------------------------------------------------------------------

TEST_F(RtmReport, FootersAndLinkCells)
{
    // The table is not attached to a folder, so the test owns and frees it. The same holds for the
    // link cell below.
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("t"));
    report().append_footer(table.get(), "a");
    EXPECT_EQ(table->get_footer(), "a");
    // The newline goes between footers and not after each one: the first call gives "a", the
    // second "a\nb".
    report().append_footer(table.get(), "b");
    EXPECT_EQ(table->get_footer(), "a\nb");

    std::unique_ptr<RDB_TABLE_TCL_CMD_ELEMENT> link(report().create_open_report_section_tcl_link("See it", "A||B"));
    EXPECT_EQ(link->get_text(), "See it");
    EXPECT_EQ(link->get_command(), "rpwq_open_report_section \"A||B\"");
}

TEST_F(RtmReport, GenericFooterByCompileKind)
{
    const std::string fmax_line = RTM_REPORT_STRINGS::SKYHOP_TESSO_FMAX_DESCRIPTION;
    // Each call uses a new table, because footers accumulate and an earlier result would otherwise
    // leak into the next comparison.
    auto footer = [&](bool note) {
        std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("t"));
        report().insert_generic_table_footer(note, table.get());
        return table->get_footer();
    };
    // Asking for the note has no effect by itself: with Skyhop and the slack option both off, the
    // footer stays empty.
    EXPECT_EQ(footer(true), "");
    {
        // The option is restored at the end of this block, so the Skyhop cases below run without
        // it. The Fmax line still appears there, as the second of the six.
        SCOPED_OPTION show(CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT, true);
        EXPECT_EQ(footer(true), fmax_line);
    }
    state().ksf()->m_is_skyhop_flow = true;
    const std::string six = std::string(RTM_REPORT_STRINGS::SKYHOP_COMPILATION_DESCRIPTION) + "\n" + fmax_line + "\n" +
                            RTM_REPORT_STRINGS::SKYHOP_RELATIONSHIP_DESCRIPTION + "\n" +
                            RTM_REPORT_STRINGS::SKYHOP_TESSO_RETIMING_DESCRIPTION + "\n" +
                            RTM_REPORT_STRINGS::SKYHOP_TESSO_PIPELINING_DESCRIPTION + "\n" +
                            RTM_REPORT_STRINGS::SKYHOP_TESSO_OPTIMIZATION_DESCRIPTION;
    EXPECT_EQ(footer(false), six);
    // In a Skyhop flow the note becomes a seventh line after the six descriptions, and only when
    // the caller asks for it.
    EXPECT_EQ(footer(true), six + "\nNote: Some entries in this table are empty because Skyhop was enabled and Skyhop "
                                  "optimizations were already analyzed.");
    state().ksf()->m_is_skyhop_flow = false;
}

TEST_F(RtmReport, AccessorFindsOnlyAFolder)
{
    {
        // Each accessor gets its own block, because its destructor writes the compile report. The
        // handle must be finished before the folder is changed or the writes are counted.
        RTM_REPORT_ACCESSOR accessor(revision(), false);
        EXPECT_EQ(accessor.get_rtm_folder(), rtm_folder());
    }
    main_folder().remove(rtm_folder()).reset();
    {
        RTM_REPORT_ACCESSOR accessor(revision(), false);
        // Asking whether the folder exists is harmless, while fetching a missing one ends in an
        // internal error. Callers that can run without the folder have to ask first.
        EXPECT_FALSE(accessor.has_rtm_folder());
        EXPECT_EQ(rtm_internal_error([&] { accessor.get_rtm_folder(); }), "Cannot find folder Retime Stage");
    }
    // A table now carries the folder's name. The lookup by name succeeds but the type check fails,
    // which gives a different error from the one for a missing object.
    main_folder().append(rdb_create_rdb_tcl_table("Retime Stage"));
    // Taken before the handle is made, so the final comparison counts exactly one write, even
    // though fetching the folder failed in between.
    const int writes = host_report(RDB_REPORT_TYPE_COMPILE)->get_write_count();
    {
        RTM_REPORT_ACCESSOR accessor(revision(), false);
        EXPECT_EQ(rtm_internal_error([&] { accessor.get_rtm_folder(); }), "folder_object");
    }
    // Every handle writes the compile's report back when it ends.
    EXPECT_EQ(host_report(RDB_REPORT_TYPE_COMPILE)->get_write_count(), writes + 1);
}

TEST(RtmReportMemDebug, LinesGoToTheMemoryTrackersChannel)
{
    // The comparison below expects the complete list of lines, so any left by earlier tests must
    // go first.
    mem_clear_local_debug_lines();
    rtm_mem_msg_debug("SEND_TO_GUI: %s", "x");
    EXPECT_EQ(mem_local_debug_lines(), (std::vector<std::pair<std::string, std::string>>{{"RTM", "SEND_TO_GUI: x"}}));
}

TEST(RtmReportStrings, FiftyDistinctTexts)
{
    const std::vector<const char*> links = {
        RTM_REPORT_STRINGS::DOMAIN_BOUNDARY_LINK,      RTM_REPORT_STRINGS::LOOPS_LINK,
        RTM_REPORT_STRINGS::SHORT_PATH_LONG_PATH_LINK, RTM_REPORT_STRINGS::INSUFFICIENT_REGISTERS_LINK,
        RTM_REPORT_STRINGS::TESSO_PIPELINING_LINK,     RTM_REPORT_STRINGS::INITIAL_POWERUP_CONDITIONS_LINK,
        RTM_REPORT_STRINGS::SYNTHESIS_ATTRIBUTES_LINK, RTM_REPORT_STRINGS::RESET_STRATEGIES_LINK};
    for (const char* link : links) {
        const std::string text = link;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the result is 0 or npos.
        EXPECT_EQ(text.rfind("   Refer to <a href=\"", 0), 0u) << text;
        EXPECT_NE(text.find("</a> in the <i>Zentu Draveline Architecture High-Performance Design Handbook</i> for "
                            "more information."),
                  std::string::npos)
            << text;
    }
    EXPECT_NE(std::string(RTM_REPORT_STRINGS::LOOPS_LINK).find("\">Loops</a>"), std::string::npos);
    EXPECT_STREQ(RTM_REPORT_STRINGS::SUPERCT_TEXT_TEMPLATE, "<SUPERCT_TEXT_TEMPLATE>");
    EXPECT_STRNE(RTM_REPORT_STRINGS::TBL_INTERNAL_NEGATIVE_CYCLE_NAME,
                 RTM_REPORT_STRINGS::TBL_INTERNAL_STATISTICS_NAME);
    EXPECT_EQ(rtm_assignment_types, (std::vector<uint8_t>{6, 24}));
    EXPECT_EQ(rtm_skyhop_assignment_types, (std::vector<uint8_t>{7, 24}));
    EXPECT_EQ(rtm_report_types, (std::vector<uint8_t>{0, 3}));
}

// ---------------------------------------------------------------------------
// Step records
// ---------------------------------------------------------------------------

TEST(RtmReportRecords, ATransferRecordOwnsItsTablesUntilTheyAreAttached)
{
    // Declared outside the block so that it outlives the stage records and can be inspected after
    // they are destroyed.
    RDB_PATH_OBJECT path("path");
    {
        RTM_REPORT::SHC_STAGE_INFO stage;
        stage.m_supercts.resize(2);
        // Slot 0 stays null, so code that walks this vector must allow for empty slots. The record
        // lives on the heap, so the reference taken next stays valid when the vector is moved.
        stage.m_supercts[1] = std::make_unique<RTM_REPORT::SHC_SUPERCT_INFO>();
        RTM_REPORT::SHC_SUPERCT_INFO& info = *stage.m_supercts[1];
        EXPECT_EQ(info.m_num_recommendations, 0);
        EXPECT_FALSE(info.m_has_pipelining || info.m_has_optimization || info.m_might_need_more_latency);
        EXPECT_EQ(info.m_critical_chain_table, nullptr);
        info.m_critical_chain_table = rdb_create_rdb_tcl_table("chain");
        info.m_internal_nc_table = rdb_create_rdb_tcl_table("never attached");
        // Attaching hands the table over.
        path.set_critical_chain_table(info.m_critical_chain_table);
        // The record deletes whatever tables its pointers still hold. Without this reset, the
        // record and the path object would both delete the same table.
        info.m_critical_chain_table = nullptr;
        // A move carries the remaining table along.
        RTM_REPORT::SHC_STAGE_INFO moved = std::move(stage);
        ASSERT_NE(moved.m_supercts[1], nullptr);
        EXPECT_NE(moved.m_supercts[1]->m_internal_nc_table, nullptr);
    }
    // The unattached table went with its record (a leak checker sees it);
    // the attached one is the path object's.
    ASSERT_NE(path.get_critical_chain_table(), nullptr);
    EXPECT_EQ(path.get_critical_chain_table()->get_name(), "chain");
}

// ---------------------------------------------------------------------------
// Add-pipelining table
// ---------------------------------------------------------------------------

namespace {

// Adds four registers and a fresh set of pipelining groups to the report fixture. Tests name
// registers by their index in m_ffs, fill groups through add(), and compare the table that build()
// produces. Trait values live in a global table and must be undone after each test.
class RtmReportAddPipelining : public RtmReport
{
protected:
    void SetUp() override
    {
        // The option is on only while the groups are set up and is restored when SetUp returns.
        // The tests themselves run without it.
        SCOPED_OPTION fixed(CFG::RTM_ADD_PIPELINING_FIXED_DEPTH, true);
        state().setup_add_pipelining_groups(nullptr);
        for (CDB_ATOM_NODE* atom : session().design().atoms->nodes())
            if (atom->is_ff()) m_ffs.push_back(atom);
        // Sorting with the manager's own comparator makes the indices independent of the order in
        // which the design lists its atoms, and lets expected rows be written by index, path(0)
        // before path(1).
        std::sort(m_ffs.begin(), m_ffs.end(), ADD_PIPELINING_MGR::MY_ATOM_COMP());
        // The tests use indices 0 to 3 unchecked. A fatal failure here keeps the test body from
        // running.
        ASSERT_EQ(m_ffs.size(), 4u);
    }
    void TearDown() override
    {
        // The trait table is global and outlives the fixture. A value or default left behind would
        // change the base depth in a later test, such as the one that relies on there being no
        // default.
        DTRAIT::TRAIT_TABLE& traits = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
        const DTRAIT::DETAIL::DEFINITION trait = rtm_get_auto_pipeline_trait_definition();
        for (CDB_ATOM_NODE* atom : m_ffs) traits.reset_value(trait, atom);
        traits.clear_default_value(trait);
    }
    ADD_PIPELINING_MGR& groups() { return *state().add_pipelining_mgr(); }
    void add(const std::string& group, size_t ff, int limit, int added)
    {
        int old = 0;
        // The call creates the group entry if needed, so the lookup on the next line finds it.
        // That line then writes the added depth directly, standing in for the result of a
        // pipelining run.
        groups().add_member(group, m_ffs[ff], limit, old);
        groups().find(group)->second[m_ffs[ff]] = added;
    }
    // The table the report adds to a fresh folder; null when none.
    std::unique_ptr<RDB_FOLDER_OBJECT> build()
    {
        // The folder is returned in either case. When the report adds no table it is simply empty,
        // so callers test the object count and not the pointer.
        auto folder = std::make_unique<RDB_FOLDER_OBJECT>("f");
        report().create_add_pipelining_table(*folder);
        return folder;
    }
    const RDB_TABLE_OBJECT& table(const RDB_FOLDER_OBJECT& folder)
    {
        // A non-fatal check, because gtest's fatal assertions need a function returning void. The
        // returned reference belongs to the folder, which must stay alive while the table is read.
        EXPECT_EQ(folder.get_object_count(), 1u);
        return *dynamic_cast<const RDB_TABLE_OBJECT*>(folder.get_object(0));
    }
    std::string path(size_t ff) { return m_ffs[ff]->get_string_hpath(); }

    std::vector<CDB_ATOM_NODE*> m_ffs;
};

}  // namespace

TEST_F(RtmReportAddPipelining, OneRowPerGroupWithoutTheRegisterOption)
{
    DTRAIT::TRAIT_TABLE& traits = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
    const DTRAIT::DETAIL::DEFINITION trait = rtm_get_auto_pipeline_trait_definition();
    // Only the first register gets a trait value. The limit cell of g1 is this base plus the
    // group's limit: 2 + 1 = 3.
    traits.set_value(trait, m_ffs[0], 2);
    for (size_t ff = 0; ff < 3; ++ff) add("g1", ff, 1, static_cast<int>(ff) + 1);
    add("g2", 3, 0, 0);
    add("empty", 3, 5, 0);
    // Adding a member and then clearing the map leaves a group that exists but has no registers,
    // the case the report has to skip.
    groups().find("empty")->second.clear();
    const std::unique_ptr<RDB_FOLDER_OBJECT> folder = build();
    const std::string reason =
        " ( missing preserve, or \"Netlist Optimizations\" not turned off, or register is using secondary signal )";
    // g1: base 2 from the first register's trait; g2 has no trait value and
    // no default: 0 and 0, with the reason. The empty group is skipped.
    EXPECT_EQ(rtm_test_table_rows(table(*folder)),
              (std::vector<std::vector<std::string>>{
                  {"Groups", "Maximum Additional Pipelining Limit", "Additional Pipelining Added"},
                  {"g1", "3", "3"},
                  {"g2", "0" + reason, "0"}}));
    EXPECT_EQ(table(*folder).get_name(), "Additional Pipelining Stage Information");
}

TEST_F(RtmReportAddPipelining, RowsPerRegisterWithTheOption)
{
    SCOPED_OPTION per_register(CFG::RTM_ADD_PIPELINING_TABLE_PRINT_REGISTER, true);
    DTRAIT::TRAIT_TABLE& traits = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
    // No register has a value of its own, so the default 1 is the base for all four. Group a shows
    // a limit of 1 + 2 = 3 and depths 1 + 1 = 2 and 1 + 2 = 3; group b shows 1 + 3 = 4, then 1 + 0
    // = 1 and 1 + 3 = 4.
    traits.set_default_value(rtm_get_auto_pipeline_trait_definition(), 1);
    add("a", 0, 2, 1);
    add("a", 1, 2, 2);
    add("b", 2, 3, 0);
    add("b", 3, 3, 3);
    const std::unique_ptr<RDB_FOLDER_OBJECT> folder = build();
    // The group name and limit appear only on a group's first row. An empty row separates two
    // groups, and none follows the last.
    EXPECT_EQ(rtm_test_table_rows(table(*folder)),
              (std::vector<std::vector<std::string>>{
                  {"Groups", "Maximum Additional Pipelining Limit", "Registers", "Additional Pipelining Added"},
                  {"a", "3", path(0), "2"},
                  {"", "", path(1), "3"},
                  {"", "", "", ""},
                  {"b", "4", path(2), "1"},
                  {"", "", path(3), "4"}}));
}

TEST_F(RtmReportAddPipelining, HeaderOnlyOrNoTable)
{
    // Groups without registers: the header only.
    int old = 0;
    groups().add_member("g", m_ffs[0], 1, old);
    groups().find("g")->second.clear();
    // The temporary folder lives until the end of this full expression, so the reference into it
    // is still valid when the rows are counted.
    EXPECT_EQ(table(*build()).get_number_of_rows(), 1u);
    // No group at all, or an early run: no table.
    {
        SCOPED_OPTION fixed(CFG::RTM_ADD_PIPELINING_FIXED_DEPTH, true);
        // Setting up again discards the group "g" left from the first case, so there is no group
        // at all.
        state().setup_add_pipelining_groups(nullptr);
    }
    EXPECT_EQ(build()->get_object_count(), 0u);
    // A group with a register is present again, so the missing table below can only be due to the
    // early-run flag.
    add("g", 0, 1, 1);
    state().set_early_rtm(true);
    EXPECT_EQ(build()->get_object_count(), 0u);
    state().set_early_rtm(false);
}
