// The flow object: factory and constructor, the entry-point frame, the
// retiming request as far as the engine reaches, assignment 312, the
// depopulation and prediction operations, timing models and the memory-load
// policy.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dygr/dygr_kdl.h"
#include "host/gen/gen_profile_bins.h"
#include "host/khd/khd.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "host/pti/pti_delay_annotator.h"
#include "host/rtm_env/rtm_env.h"
#include "host/sta/sta.h"
#include "host/sta/sta_analysis_mode.h"
#include "host/sta/tdc_accessories.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_unload.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

constexpr ACF_VARIABLE_TYPE_ENUM l_ccpp{312};
// The suffix makes the constant 64 bits wide, so products such as 70 * l_gib, about 75 billion
// bytes, do not overflow.
constexpr unsigned long long l_gib = 1ull << 30;

// Returns the ids in posting order and filters nothing. Since internal errors are posted with id
// 0, a comparison with the full list also proves that none was posted in between.
std::vector<unsigned int> l_posted_ids()
{
    std::vector<unsigned int> ids;
    for (const MSG_POSTED& m : msg_posted_messages()) ids.push_back(m.id);
    return ids;
}

// The text after the "Internal Error: ..." header of every posted internal
// error.
std::vector<std::string> l_internal_errors()
{
    std::vector<std::string> texts;
    for (const MSG_POSTED& m : msg_posted_messages()) {
        if (m.type != MSG_POST_TYPE_ERROR || m.id != 0) continue;
        // The first newline ends the header, so a text of header, newline and "m_interp" yields
        // "m_interp". A text without a newline is kept whole rather than dropped, and later
        // newlines stay in the text.
        const size_t newline = m.text.find('\n');
        texts.push_back(newline == std::string::npos ? m.text : m.text.substr(newline + 1));
    }
    return texts;
}

// A routed design installed into the host services as the retimer stage of
// a compile finds them; debug logs go to a directory of the test's own.
class RtmFlow : public testing::Test, protected RTM_TEST_OPEN_EXAMPLE
{
protected:
    void SetUp() override
    {
        m_dir = testing::TempDir() + "rtm_flow_" + std::to_string(::getpid());
        ::mkdir(m_dir.c_str(), 0777);
        // Log files are opened by relative names, so the process has to be in the test's directory
        // before the engine opens its first log.
        ASSERT_EQ(::chdir(m_dir.c_str()), 0);
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        msg_set_debug_channel("rtm", 2);

        open_example("s27");

        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        ztcl_set_interpreter(m_interp);
        // Opening the example may post messages of its own. They are dropped here so that the full
        // lists compared in the tests hold what the test itself caused.
        msg_clear_records();
    }

    void TearDown() override
    {
        // The flow object refers to the interpreter, the facade and the atom netlist, as
        // FactoryOpensItsLogAndBuildsTheEngine shows, so it has to go before any of them is
        // destroyed below.
        m_flow.reset();
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        mem_info_clear_test_usage();
        close_example();
        // The calls taking an error code do not throw, so a directory that cannot be left or
        // removed does not end the teardown with an exception.
        std::error_code ec;
        std::filesystem::current_path(testing::TempDir(), ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    static void set_stage(const char* snapshot)
    {
        // The options are chosen by this name when a flow object is constructed, so a test that
        // needs another stage sets it before its first call of flow().
        KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(snapshot);
    }

    // Builds the engine on the first call and returns the same one afterwards. The moment of that
    // call matters: settings, stage and memory figures given earlier are there when the
    // constructor runs, while later setting changes need RTM_CFG::refresh_all_cfgs() to reach the
    // options.
    RTM_FLOW& flow()
    {
        if (m_flow == nullptr) {
            RTM_UTILITY* engine = rtm_utility_factory(m_env);
            EXPECT_NE(engine, nullptr) << (l_internal_errors().empty() ? "" : l_internal_errors().front());
            m_flow.reset(static_cast<RTM_FLOW*>(engine));
        }
        return *m_flow;
    }

    // Looks the assignment up afresh at each call, so a test sees the state of the project and not
    // a remembered one. The result is null as long as the project has no such assignment.
    const HDB_DERIVED_OPTION<int>* ccpp() const
    {
        return HDB_DERIVED_OPTION<int>::get_single_option(m_facade->get_option_interface(), l_ccpp, true);
    }

    std::string m_dir;
    Tcl_Interp* m_interp = nullptr;
    std::unique_ptr<RTM_FLOW> m_flow;
};

// ---------------------------------------------------------------------------
// Factory and constructor
// ---------------------------------------------------------------------------

TEST_F(RtmFlow, FactoryOpensItsLogAndBuildsTheEngine)
{
    RTM_FLOW& f = flow();
    EXPECT_EQ(RTM_DBG::s_file_name, "rtm_utility.log");
    EXPECT_EQ(f.facade(), m_facade);
    EXPECT_EQ(f.atom_netlist(), m_design->atoms.get());
    EXPECT_EQ(f.amm_atom_mod_utility(), m_amu);
    EXPECT_EQ(f.interp(), m_interp);
    EXPECT_EQ(f.flow_state(), nullptr);
    EXPECT_GT(RTM_MEM::m_curr_peak, 0u);  // recorded at construction
}

TEST_F(RtmFlow, MissingHandlesAreNamedInterpreterFirst)
{
    struct CASE
    {
        bool interp;
        bool facade;
        bool atoms;
        const char* error;
    };
    // The last case leaves out all three handles and still expects "m_interp", which fixes the
    // order of the checks. The other three miss one handle each.
    const std::vector<CASE> cases = {{false, true, true, "m_interp"},
                                     {true, false, true, "m_facade"},
                                     {true, true, false, "m_atom_netlist"},
                                     {false, false, false, "m_interp"}};
    for (const CASE& c : cases) {
        RTM_ENV env;
        env.set_facade(c.facade ? m_facade : nullptr);
        env.set_atom_netlist(c.atoms ? m_design->atoms.get() : nullptr);
        // The constructor called directly throws the internal error. The factory below turns the
        // same failure into a null pointer and a posted message, so both ways out are tested for
        // each case.
        EXPECT_EQ(internal_error_text([&] { RTM_FLOW f(c.interp ? m_interp : nullptr, &env); }), c.error);

        // Through the factory: no engine, and the reason posted.
        ztcl_set_interpreter(c.interp ? m_interp : nullptr);
        msg_clear_records();
        EXPECT_EQ(rtm_utility_factory(&env), nullptr);
        EXPECT_EQ(l_internal_errors(), std::vector<std::string>{c.error});
        ztcl_set_interpreter(m_interp);
    }
}

TEST_F(RtmFlow, OptionsAreReloadedForTheCompileStage)
{
    struct CASE
    {
        const char* snapshot;
        RTM_CFG::CFG_MODE mode;
    };
    for (const CASE& c : {CASE{"retimed", CFG::CFG_MODE_POST_FIT_RTM}, CASE{"final", CFG::CFG_MODE_POST_FIT_RTM},
                          CASE{"skyhop", CFG::CFG_MODE_RACAD}, CASE{"routed", CFG::CFG_MODE_RACAD}}) {
        set_stage(c.snapshot);
        // The mode is static and survives the previous flow object. Neighbouring cases expect the
        // same mode, so without this reset "final" would pass on the value that "retimed" left
        // behind.
        CFG::s_mode = CFG::CFG_MODE_NONE;
        RTM_FLOW f(m_interp, m_env);
        EXPECT_EQ(CFG::s_mode, c.mode) << c.snapshot;
    }
}

// ---------------------------------------------------------------------------
// The retiming request
// ---------------------------------------------------------------------------

TEST_F(RtmFlow, RetimeOfADesignWithoutGainCompletes)
{
    // No stopping option is set here, so the request goes through set-up, algorithm, reporting and
    // teardown.
    EXPECT_TRUE(flow().retime());
    EXPECT_EQ(RTM_DBG::s_file_name, "rtm_debug.log");
    // s27 gains nothing from retiming: the algorithm says so, the reporting
    // builds the limit report and the teardown completes.
    EXPECT_EQ(l_posted_ids(), (std::vector<unsigned int>{17966, 18914, 17968}));
    EXPECT_EQ(l_internal_errors(), std::vector<std::string>{});
    // The run state stays for the next request, without the kept solver and
    // its records; no shared flag stays set.
    ASSERT_NE(flow().flow_state(), nullptr);
    // The solver and its arcs belong to a single request and are gone after the teardown, although
    // the run state that held them is kept.
    EXPECT_FALSE(flow().flow_state()->has_solver());
    EXPECT_TRUE(flow().flow_state()->solver_arcs().empty());
    EXPECT_EQ(flow().flow_state()->num_used_last_iteration_bits(), 0u);
    EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
    EXPECT_FALSE(sta_is_in_incremental_mode());
    for (const char* bin : {"retime", "pre_retiming_setup_operations", "RTM_FLOW_STATE::initialize"}) {
        const GEN_PROFILE_BIN_RECORD r = GEN_PROFILE_BINS::get_record(bin);
        // Equal counts show that each of these bins was closed as often as it was opened, so no
        // measurement is left running after the request.
        EXPECT_EQ(r.opened, r.closed) << bin;
        EXPECT_EQ(r.tag, "RTM") << bin;
    }
}

TEST_F(RtmFlow, StopAfterFirstBuildReturnsTrueAndTheStateServesLaterRequests)
{
    cfg_set_value("RTM_STOP_AFTER_FIRST_BUILD_WITH_RES", "on");
    EXPECT_TRUE(flow().retime());
    // The second request finds the run state of the first. Each posts the start message 17966 and
    // returns true before 17968, which closes the list in RetimeOfADesignWithoutGainCompletes.
    EXPECT_TRUE(flow().retime());
    // Started twice, never completed; the run state was built once.
    EXPECT_EQ(l_posted_ids(), (std::vector<unsigned int>{17966, 17966}));
    EXPECT_NE(flow().flow_state(), nullptr);
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("RTM_FLOW_STATE::initialize").opened, 1);
    EXPECT_TRUE(debug_logged_containing("INIs set:"));
}

TEST_F(RtmFlow, SkyhopStagePostsItsOwnStartMessage)
{
    // The stage has to be set before flow() builds the engine. The request then posts 18747 in
    // place of 17966 and writes to a log of its own.
    set_stage("skyhop");
    cfg_set_value("RTM_STOP_AFTER_FIRST_BUILD_WITH_RES", "on");
    EXPECT_TRUE(flow().retime());
    EXPECT_EQ(RTM_DBG::s_file_name, "shc_debug.log");
    EXPECT_EQ(l_posted_ids(), std::vector<unsigned int>{18747});
}

TEST_F(RtmFlow, CostSettingsAreTakenAtSetUp)
{
    cfg_set_value("RTM_STOP_AFTER_FIRST_BUILD_WITH_RES", "on");
    // Set before the first flow(), so the options already hold these values when the request
    // copies them into the flow object.
    cfg_set_value("RTM_HEURISTIC_PATH_STEPS", "7");
    cfg_set_value("RTM_RELAX_HOLD_CONSTRAINTS", "on");
    EXPECT_TRUE(flow().retime());
    EXPECT_EQ(flow().heuristic_path_steps(), 7);
    EXPECT_TRUE(flow().minimize_hold_cost_enabled());
    EXPECT_TRUE(flow().minimize_setup_cost_enabled());  // post-fit default

    cfg_set_value("RTM_DELAY_MINIMIZE_HOLD_COST_UNTIL_FMAX_REACHED", "on");
    cfg_set_value("RTM_DELAY_MINIMIZE_SETUP_COST_UNTIL_FMAX_REACHED", "on");
    // A reused run state reloads no options: refresh them as "rtm_cfg" does.
    RTM_CFG::refresh_all_cfgs();
    EXPECT_TRUE(flow().retime());
    // RTM_RELAX_HOLD_CONSTRAINTS is still on from the first half, so it is the newly refreshed
    // options that switch the hold cost off. The set-up of a request takes the values again even
    // when the run state is reused.
    EXPECT_FALSE(flow().minimize_hold_cost_enabled());
    EXPECT_FALSE(flow().minimize_setup_cost_enabled());
    EXPECT_TRUE(debug_logged_containing("Delay minimizing setup until fmax reached"));
}

TEST_F(RtmFlow, OtherRequestsStopWhereTheirSubsystemsAreMissing)
{
    // The router request runs its loop and its whole teardown, the
    // register-property fill included.
    std::vector<RTM_UTILITY::PER_DOMAIN_INFO> domains(2);
    EXPECT_TRUE(flow().retime_for_router(domains));
    EXPECT_EQ(RTM_DBG::s_file_name, "rtm_for_router_debug.log");
    EXPECT_TRUE(debug_logged_containing("Incremental K-Aware outer loop iteration = 1"));

    RTM_UTILITY::ITERM_SET dedicated, shared;
    RTM_UTILITY::ATOM_LIST modified;
    // The router request runs its loop and completes; an early request
    // reuses the run state and completes too.
    EXPECT_TRUE(flow().early_retime(dedicated, shared, modified));
    EXPECT_EQ(RTM_DBG::s_file_name, "rtm_early_debug.log");
    EXPECT_EQ(l_internal_errors(), std::vector<std::string>{});
    // The state built by the router request and reused by the early one still matches the host's
    // facade and timing netlist, so it counts as current.
    EXPECT_FALSE(flow().is_out_of_date(m_facade));  // the built run state stays
    EXPECT_EQ(internal_error_text([&] { flow().reset_flow_state(); }),
              "RTM_FLOW::reset_flow_state feature not supported yet.");
}

TEST_F(RtmFlow, OutOfDateWhenTheHostMovedOn)
{
    cfg_set_value("RTM_STOP_AFTER_FIRST_BUILD_WITH_RES", "on");
    ASSERT_TRUE(flow().retime());
    EXPECT_FALSE(flow().is_out_of_date(m_facade));
    // A different facade object is enough to make the state out of date; it does not have to hold
    // anything.
    CMP_FACADE other;
    EXPECT_TRUE(flow().is_out_of_date(&other));
    // The timing is rebuilt from the same unchanged design, so what counts is which objects are
    // current and not whether their contents differ.
    DESIGN_TIMING rebuilt = design_build_timing(*m_design);
    sta_get_db_mgr()->set_current(rebuilt.netlist.get(), rebuilt.engine.get());
    EXPECT_TRUE(flow().is_out_of_date(m_facade));
    // The rebuilt timing is local to this test and is destroyed at its end, before TearDown. The
    // manager gets the example's own netlist and engine back so that it does not keep pointers to
    // destroyed objects.
    sta_get_db_mgr()->set_current(m_timing->netlist.get(), m_timing->engine.get());
}

// ---------------------------------------------------------------------------
// Assignment 312
// ---------------------------------------------------------------------------

TEST_F(RtmFlow, NegativeToleranceNeitherReadsNorWritesTheAssignment)
{
    cfg_set_value("RTM_STOP_AFTER_FIRST_BUILD_WITH_RES", "on");
    ASSERT_TRUE(flow().retime());
    // The tolerance keeps its default here. The request then creates no assignment, and the flow
    // object keeps its unset state of "not replaced" with a saved value of -1.
    EXPECT_EQ(ccpp(), nullptr);
    EXPECT_FALSE(flow().is_ccpp_setting_replaced());
    EXPECT_EQ(flow().ccpp_saved_value(), -1);
}

TEST_F(RtmFlow, ExistingAssignmentIsReplacedThenRestored)
{
    m_facade->get_option_interface()->set_int(l_ccpp, 3);
    cfg_set_value("RTM_STOP_AFTER_FIRST_BUILD_WITH_RES", "on");
    cfg_set_value("RTM_TDC_CCPP_TRADEOFF_TOLERANCE", "5");
    ASSERT_TRUE(flow().retime());
    ASSERT_NE(ccpp(), nullptr);
    // The request replaces 3 by the tolerance 5 and keeps 3 as the saved value. A request that
    // stops early and returns true leaves the replacement in place, and the explicit restore below
    // brings the 3 back.
    EXPECT_EQ(ccpp()->get_value(), 5);
    EXPECT_TRUE(flow().is_ccpp_setting_replaced());
    EXPECT_EQ(flow().ccpp_saved_value(), 3);
    flow().restore_ccpp_setting();
    EXPECT_EQ(ccpp()->get_value(), 3);
}

TEST_F(RtmFlow, FailedRequestRestoresTheReplacedAssignment)
{
    m_facade->get_option_interface()->set_int(l_ccpp, 3);
    cfg_set_value("RTM_TDC_CCPP_TRADEOFF_TOLERANCE", "5");
    // The developer aid ends a request without moves on an internal error.
    cfg_set_value("rtm_ie_if_no_moves", "on");
    // The test makes no restore call of its own. The value 3 found afterwards was put back by the
    // failing request itself.
    EXPECT_FALSE(flow().retime());
    ASSERT_NE(ccpp(), nullptr);
    EXPECT_EQ(ccpp()->get_value(), 3);
}

TEST_F(RtmFlow, NewAssignmentIsCreatedAndStays)
{
    // The value 42 is a marker: with no earlier assignment the function returns false and leaves
    // the variable alone. The second call finds the 0 written by the first, returns true and hands
    // that 0 back.
    int previous = 42;
    EXPECT_FALSE(flow().hack_ccpp_ksf_setting(0, previous));
    EXPECT_EQ(previous, 42);
    ASSERT_NE(ccpp(), nullptr);
    EXPECT_EQ(ccpp()->get_value(), 0);
    EXPECT_TRUE(flow().hack_ccpp_ksf_setting(8, previous));
    EXPECT_EQ(previous, 0);

    // Without the assignment instance there is nothing to write to, and the call ends in an
    // internal error instead of returning false.
    m_facade->remove_assignment_instance();
    EXPECT_EQ(internal_error_text([&] { flow().hack_ccpp_ksf_setting(1, previous); }), "cap_inst != nullptr");
}

// ---------------------------------------------------------------------------
// Depopulation, repopulation and prediction
// ---------------------------------------------------------------------------

TEST_F(RtmFlow, DepopulationNeedsTimingDrivenCompile)
{
    tdc_get_accessories()->set_timing_driven_compile(false);
    RTM_UTILITY::ATOM_LIST candidates;
    // The compile mode is checked before the argument: a null taint manager gives 1 and no error
    // here, but 0 and "m_tdc_taint_mgr" further down, where timing-driven compile is on.
    EXPECT_EQ(flow().depopulate_atom_netlist(nullptr), 1);
    EXPECT_EQ(flow().create_candidate_list(nullptr, candidates), 1);
    EXPECT_EQ(RTM_DBG::s_file_name, "depop_debug.log");
    EXPECT_TRUE(
        debug_logged_containing("Critical Warning:  Depopulation is not supported if timing driven compile is off!"));
    EXPECT_TRUE(l_internal_errors().empty());

    tdc_get_accessories()->set_timing_driven_compile(true);
    EXPECT_EQ(flow().depopulate_atom_netlist(tdc_get_atom_netlist_taint_manager()), 1);
    EXPECT_TRUE(l_internal_errors().empty());
    // Marking needs the host's taint manager.
    EXPECT_EQ(flow().depopulate_atom_netlist(nullptr), 0);
    EXPECT_EQ(l_internal_errors(), std::vector<std::string>{"m_tdc_taint_mgr"});
}

TEST_F(RtmFlow, RepopulationChecksItsPreconditionsFirst)
{
    const RTM_UTILITY::ATOM_LIST none;
    const RTM_UTILITY::ATOM_COUNT_MAP no_counts;
    // Empty lists are a success with nothing to do, and no error is posted.
    EXPECT_TRUE(flow().dedicated_repopulate_atoms(none, no_counts, none, no_counts));
    EXPECT_TRUE(l_internal_errors().empty());

    cfg_set_value("RTM_DEPOPULATE_MARK_NETLIST", "off");
    // The calls above have already built the engine, so the changed setting has to be loaded into
    // the options by hand.
    RTM_CFG::refresh_all_cfgs();
    EXPECT_TRUE(flow().enforce_single_fanout_drix_topology().empty());
    // Removed only after the first check has been tested, so the posted list holds the two reasons
    // in the order of the two calls.
    m_facade->remove_cmp_action_point_instance();
    EXPECT_FALSE(flow().repopulate_carry_chain_drix_with_no_routing());
    EXPECT_EQ(l_internal_errors(), (std::vector<std::string>{"RTM_CFG::RTM_DEPOPULATE_MARK_NETLIST",
                                                             "cmp_action_point_instance != nullptr"}));
}

TEST_F(RtmFlow, PredictionOperationsNeedThePredictor)
{
    // The router's first call without its min-cost-flow refinement.
    cfg_set_value("RTM_RACAD_RUN_MCF_RACAD_FOR_SLACK_ALLOCATION", "off");
    // No predictor exists yet. Both operations post an internal error and return instead of
    // throwing, and the query answers false, hence two identical texts in the list.
    flow().set_slack_balancing_on();
    EXPECT_FALSE(flow().tdb_node_is_dont_touch(3));
    EXPECT_EQ(l_internal_errors(), (std::vector<std::string>{"m_rtm_racad != nullptr", "m_rtm_racad != nullptr"}));

    msg_clear_records();
    // Creates the predictor that the following operations need. From here to the check for an
    // empty error list, the same kind of calls has to pass without an error.
    flow().setup_retiming_aware_timing_ptr();
    EXPECT_EQ(RTM_DBG::s_file_name, "rtm_racad_debug.log");
    EXPECT_TRUE(debug_logged_containing("setup/refresh retiming aware timing ptr"));
    // The operations of the predictor object and its cached solution answer.
    flow().setup_retiming_aware_timing_parameters(true);
    flow().set_retiming_aware_timing_in_bsyn_mode();
    flow().set_retiming_aware_timing_in_slack_map_mode();
    flow().set_slack_balancing_on();
    EXPECT_TRUE(debug_logged_containing("set slack balancing to on for this run"));
    // Duplicates are merged: the three entries 4, 4, 9 count as 2 in the log.
    flow().import_additional_dont_touches({4, 4, 9});
    EXPECT_TRUE(debug_logged_containing("Import 2 additional don't touches"));
    // The vector starts with a value to show that the call empties it when there is no prediction
    // to report, rather than leaving old slacks behind.
    std::vector<int> slacks = {1};
    flow().get_pre_racad_worst_case_slacks_per_super_clock_transfer(slacks);
    EXPECT_TRUE(slacks.empty());
    // Without a cached solution the queries still answer: the skew of an edge is 0, and the clock
    // transfer counts as disabled.
    EXPECT_FALSE(flow().have_valid_cached_previous_clock_solution());
    const TDB_EDGE* edge = m_timing->netlist->get_edge(0);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(flow().get_previous_adjusted_skew_for_tdc_clock_edge(edge), 0);
    EXPECT_TRUE(flow().is_clock_transfer_disabled_in_racad(0, 0));
    flow().erase_previous_retiming_aware_timing_prediction_solution();
    flow().delete_racad_constraint_graph();
    EXPECT_TRUE(l_internal_errors().empty()) << l_internal_errors().front();

    // Before any prediction there is nothing to take off.
    RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls = 0;
    flow().remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_TRUE(debug_logged_containing("RACAD is not called once; skip"));

    // A second set-up is the host's refresh: node queries wait for the next
    // prediction. A prediction leaves its adjustments on until they are
    // taken off; the cached ones go on again at another corner.
    flow().setup_retiming_aware_timing_ptr();
    EXPECT_FALSE(flow().tdb_node_is_dont_touch(0));
    // The router's parameters again: balancing back to its default (off).
    flow().setup_retiming_aware_timing_parameters(true);
    flow().run_retiming_aware_timing_prediction();
    EXPECT_TRUE(debug_logged_containing("DRIX racad retiming prediction: Done! call=1"));
    // A null set is accepted: the data is generated without collecting atoms. The later call
    // passes a set to be filled.
    flow().generate_dont_touch_data_only(nullptr);
    flow().remove_retiming_aware_timing_prediction_clock_delays(false, false);
    KTL_HASH_SET_LITE<unsigned int> dt_atoms;
    flow().generate_dont_touch_data_only(&dt_atoms);
    // The adjustments were taken off just before, so the cached solution can go on again for the
    // fast corner. The removal that follows takes them off once more.
    flow().reuse_previous_retiming_aware_timing_prediction_clock_delays(TDC_ACCESSORIES_DELAY_CORNERS_FAST, true,
                                                                        false);
    flow().remove_retiming_aware_timing_prediction_clock_delays(true, false);
    EXPECT_EQ(l_internal_errors(), (std::vector<std::string>{"!m_tdc_is_refreshed", "!m_adjusted_skew_is_applied"}));
    // Both counters are static, so they are put back by hand; destroying the predictor or the flow
    // object is not relied on for that.
    RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls = 0;
    RTM_RACAD_RETIMING_PREDICTION::m_num_calls_in_router = 0;

    // Clean-up forgets the predictor, also after failed calls; the early
    // delays only select their log.
    msg_clear_records();
    flow().cleanup_retiming_aware_timing_ptr();
    // The second clean-up finds no predictor and must still pass without an error. Operations that
    // need one fail again afterwards, as they did at the start of the test.
    flow().cleanup_retiming_aware_timing_ptr();
    flow().set_early_retiming_delays(m_timing->netlist.get());
    EXPECT_EQ(RTM_DBG::s_file_name, "rtm_early_debug.log");
    EXPECT_TRUE(l_internal_errors().empty());
    flow().set_slack_balancing_on();
    EXPECT_EQ(l_internal_errors(), std::vector<std::string>{"m_rtm_racad != nullptr"});
}

TEST_F(RtmFlow, TimingModelsListSetupFirstAndNoModelTwice)
{
    // The output starts with a model that belongs to no corner. The size of 1 checked below shows
    // that the function replaces the contents instead of adding to them.
    std::vector<TDB_TIMING_MODEL> models = {TDB_TIMING_MODEL(9, "stale")};
    m_facade->get_option_interface()->set_bool(ACF_VARIABLE_TYPE_ENUM(812), false);
    flow().get_post_fit_retimer_timing_models(models);
    EXPECT_EQ(RTM_DBG::s_file_name, "rtm_timing_models.log");
    // Single-corner project: the hold model is the setup model.
    ASSERT_EQ(models.size(), 1u);

    m_facade->get_option_interface()->set_bool(ACF_VARIABLE_TYPE_ENUM(812), true);
    flow().get_post_fit_retimer_timing_models(models);
    std::vector<TDB_TIMING_MODEL> setup, hold;
    // The expected lists come straight from the corner manager, read with the same project options
    // as the call under test.
    RTM_KSF ksf(m_facade, false);
    RTM_CORNER_MGR::get_setup_and_hold_models(setup, hold, m_facade, &ksf);
    // Multi-corner: the setup models, then the hold models they lack.
    ASSERT_GE(models.size(), setup.size());
    // The setup models must come first and in their own order, so the front of the result is
    // compared as a whole. The size check before it keeps the end iterator inside the vector.
    EXPECT_EQ(std::vector<TDB_TIMING_MODEL>(models.begin(), models.begin() + setup.size()), setup);
    for (const TDB_TIMING_MODEL& h : hold)
        EXPECT_EQ(std::count(models.begin(), models.end(), h), 1) << h.get_debug_string();
    // For example, two setup models and one further hold model would give three entries. A hold
    // model that equals a setup model adds nothing.
    EXPECT_EQ(models.size(), setup.size() + 1) << "one hold model of its own";
}

// ---------------------------------------------------------------------------
// Memory-load policy
// ---------------------------------------------------------------------------

class RtmFlowMemory : public RtmFlow
{
protected:
    void SetUp() override
    {
        RtmFlow::SetUp();
        cfg_set_value("RTM_DYNAMIC_MEMORY_UNLOAD", "on");
        // The first figure is the current usage, 55 GiB, to which the recorded peak falls back
        // when nothing can be unloaded. The figures are set before flow() because the constructor
        // records the peak.
        mem_info_set_test_usage(55 * l_gib, 70 * l_gib);
        // Each owner holds 3 GiB. This is the amount that one unload is credited with in the tests
        // below.
        mem_info_set_owner_bytes("PTI", 3 * l_gib);
        mem_info_set_owner_bytes("KDL", 3 * l_gib);
        flow();
        // Messages from building the engine are dropped, so the log checks see the unloading
        // alone.
        msg_clear_records();
    }

    // Copies the flags in list order, PTI first and KDL second. It is a snapshot, so it has to be
    // called again after each unload.
    std::vector<bool> loaded()
    {
        std::vector<bool> flags;
        for (const RTM_FLOW::MEM_LOAD_STATUS& e : flow().mem_load_status()) flags.push_back(e.m_loaded);
        return flags;
    }
};

TEST_F(RtmFlowMemory, NothingHappensUpToTheThreshold)
{
    EXPECT_EQ(flow().mem_load_status().size(), 2u);
    // Five bytes above 60 GiB do not trigger an unload, while the 61 GiB of the next test do, so
    // the limit is not applied to the exact byte.
    RTM_MEM::m_curr_peak = 60 * l_gib + 5;
    flow().unload_mem_if_needed();
    EXPECT_EQ(loaded(), (std::vector<bool>{true, true}));
    EXPECT_EQ(RTM_MEM::m_curr_peak, 60 * l_gib + 5);
    EXPECT_FALSE(debug_logged_containing("Peak over memory limit"));
}

TEST_F(RtmFlowMemory, UnloadsKindsInOrderUntilEnoughIsFree)
{
    // 61 GiB against the limit of 60 makes a target of 1 GiB. PTI gives back 3, which is enough,
    // so KDL is not touched and the recorded peak drops to 61 - 3 = 58 GiB.
    RTM_MEM::m_curr_peak = 61 * l_gib;
    flow().unload_mem_if_needed();
    EXPECT_TRUE(
        debug_logged_containing("Peak over memory limit: 61.00 >= 60.00 (GB); trying to free 1.00 GB of memory"));
    EXPECT_TRUE(debug_logged_containing("Unloaded PTI"));
    EXPECT_TRUE(debug_logged_containing("Freed sufficient memory: 3.00 (target 1.00) (GB)"));
    // The first kind freed enough: the second stays for a later check.
    EXPECT_EQ(loaded(), (std::vector<bool>{false, true}));
    EXPECT_EQ(PTI_DELAY_ANNOTATOR::get_unload_all_count(), 1);
    EXPECT_EQ(DYGR_KDL::EMULATOR::get_allow_unload_count(), 0);
    EXPECT_EQ(RTM_MEM::m_curr_peak, 58 * l_gib);

    // The target is now 65 - 60 = 5 GiB, and PTI is already marked as unloaded. KDL alone gives 3,
    // so the log says that everything is unloaded but not enough was freed.
    RTM_MEM::m_curr_peak = 65 * l_gib;
    flow().unload_mem_if_needed();
    EXPECT_TRUE(debug_logged_containing("Everything unloaded but didn't free enough: 3.00 of 5.00 (GB)"));
    EXPECT_EQ(loaded(), (std::vector<bool>{false, false}));
    EXPECT_EQ(DYGR_KDL::EMULATOR::get_allow_unload_count(), 1);

    // Nothing left: said so, and the recorded peak starts again from now.
    msg_clear_records();
    RTM_MEM::m_curr_peak = 90 * l_gib;
    flow().unload_mem_if_needed();
    EXPECT_TRUE(debug_logged_containing("Didn't find anything to unload"));
    EXPECT_EQ(RTM_MEM::m_curr_peak, 55 * l_gib);
    // The count is still 1 after three checks over the limit: a kind marked as unloaded is not
    // unloaded again.
    EXPECT_EQ(PTI_DELAY_ANNOTATOR::get_unload_all_count(), 1);
}

TEST_F(RtmFlowMemory, StatusTextsAndUnknownKinds)
{
    EXPECT_STREQ(RTM_FLOW::get_mem_types_for_unload_string(RTM_FLOW::MEMORY_TYPE_PTI), "PTI");
    EXPECT_STREQ(RTM_FLOW::get_mem_types_for_unload_string(RTM_FLOW::MEMORY_TYPE_KDL), "KDL");
    EXPECT_EQ(
        internal_error_text([] { RTM_FLOW::get_mem_types_for_unload_string(RTM_FLOW::MEMORY_TYPES_FOR_UNLOAD(5)); }),
        "Unknown memory unload type 5");

    // The unknown kind goes to the front because the walk stops as soon as enough is free. Behind
    // PTI and KDL it might not be reached.
    flow().mem_load_status().insert(flow().mem_load_status().begin(), RTM_FLOW::MEM_LOAD_STATUS{7, true});
    RTM_MEM::m_curr_peak = 70 * l_gib;
    EXPECT_EQ(internal_error_text([&] { flow().unload_mem_if_needed(); }), "Unknown memory type 7");
}

TEST_F(RtmFlow, UnknownMemoryKindIsPassedOverWithDeveloperAssertionsOff)
{
    // Set before flow() builds the engine, as this switch is read once per process. With it on,
    // the internal error of the previous test becomes a logged warning and the walk goes on.
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    mem_info_set_test_usage(70 * l_gib, 70 * l_gib);
    // The whole list is replaced by one unknown entry. It is passed over with its flag still true,
    // so the walk ends with nothing to unload.
    flow().mem_load_status() = {{7, true}};
    RTM_MEM::m_curr_peak = 70 * l_gib;
    flow().unload_mem_if_needed();
    ASSERT_EQ(flow().mem_load_status().size(), 1u);
    EXPECT_TRUE(flow().mem_load_status()[0].m_loaded);
    EXPECT_TRUE(debug_logged_containing("Internal Warning: Sub-system: RTM"));
    EXPECT_TRUE(debug_logged_containing("Didn't find anything to unload"));
}

}  // namespace
