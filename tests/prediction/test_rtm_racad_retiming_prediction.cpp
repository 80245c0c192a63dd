// The predictor object: construction, parameter sets and modes, the
// don't-touch reason chain, the host queries and the cached solution.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// Settings are read by the constructor (its option reload) or by a refresh.
void l_set(const std::string& key, const std::string& value)
{
    // Store first, refresh second: the refresh brings the stored text into the option objects. In
    // the other order an option would keep its earlier value until some later refresh or
    // constructor.
    cfg_set_value(key, value);
    RTM_CFG::refresh_all_cfgs();
}

// GoogleTest builds a new fixture for each test, so m_p is new as well, but the settings, the
// message channel and the two call counters outlive it and are reset by hand. m_p is constructed
// before SetUp and before the test body, so a setting made with l_set reaches its parameter fields
// only with the next setup_retiming_aware_timing_parameters call.
class RtmRacadPrediction : public testing::Test
{
protected:
    void SetUp() override
    {
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        msg_set_debug_channel("rtm", 2);
        // Lines left by an earlier test could otherwise satisfy the rtm_logged checks of this one.
        msg_clear_records();
        // Process-wide; a test starts as a fresh process would.
        PREDICTION::m_num_racad_calls = 0;
        // A router count left above zero would make router-only nodes don't-touch from the start
        // and would change which calls balance slacks.
        PREDICTION::m_num_calls_in_router = 0;
    }
    void TearDown() override
    {
        msg_set_debug_channel("rtm", -1);
        // Settings are process-wide, and the next test's m_p reads them in its constructor.
        cfg_clear_all();
    }

    // Unit-test mode: no host behind the object.
    PREDICTION m_p{nullptr, false, true};
};

// ---------------------------------------------------------------------------
// Construction and parameter sets
// ---------------------------------------------------------------------------

TEST_F(RtmRacadPrediction, ConstructionNeedsAFacadeOutsideUnitTestMode)
{
    // The facade may be null only in unit-test mode. internal_error_text returns the text of the
    // failed condition, so the comparison also shows which check stopped the call.
    EXPECT_EQ(internal_error_text([] { PREDICTION p(nullptr, false, false); }), "m_facade || m_unit_test_mode");
    // In unit-test mode the timing analysis answers from its own, empty
    // domain manager.
    EXPECT_EQ(m_p.get_racad_timing_analysis().get_common_timing_analysis(), nullptr);
    // The new object counts as refreshed, which holds back the host node queries and the cached
    // solution until the flag is cleared.
    EXPECT_EQ(m_p.get_racad_timing_analysis().get_domain_mgr().get_num_ct(), 0u);
    EXPECT_TRUE(m_p.m_tdc_is_refreshed);
    EXPECT_FALSE(m_p.dont_touch_mgr_available());
}

TEST_F(RtmRacadPrediction, PlacerAndRouterParameterSets)
{
    // The fields whose expected value is passed in for each set. The short-path switch and the
    // adjustment delta must be off and zero after either kind of set-up, so the lambda checks them
    // against constants.
    struct SET
    {
        float min_timing, scaling, sp_ratio;
        int relax_drix, epsilon;
    };
    const auto check = [&](const SET& want, const char* which) {
        EXPECT_FLOAT_EQ(m_p.m_min_timing_analysis_scaling_factor, want.min_timing) << which;
        EXPECT_FLOAT_EQ(m_p.m_clock_adjusted_skews_scaling_factor, want.scaling) << which;
        EXPECT_FLOAT_EQ(m_p.m_short_path_weight_relaxation_scaling_factor, want.sp_ratio) << which;
        EXPECT_EQ(m_p.m_relax_drix_short_path_weight, want.relax_drix) << which;
        EXPECT_EQ(m_p.m_abs_epsilon, want.epsilon) << which;
        EXPECT_FALSE(m_p.m_dont_model_short_path_edges) << which;
        EXPECT_EQ(m_p.m_short_path_adjustment_delta, 0) << which;
    };
    // The constructor took the placer set.
    check({0.85f, 0.75f, 2.0f, 0, 200}, "placer");
    EXPECT_EQ(PREDICTION::m_num_calls_in_router, 0);

    // Cleared by hand so that the router set-up has to write the flag itself; a true left by the
    // constructor would otherwise pass the check below.
    m_p.m_constraint_keepers_with_hold_failures = false;
    m_p.setup_retiming_aware_timing_parameters(true);
    // Against the placer set three values move: 0.85 to 0.6, 0.75 to 0.85 and 0 to 9999. The
    // short-path ratio of 2.0 and the epsilon of 200 are the same in both.
    check({0.6f, 0.85f, 2.0f, 9999, 200}, "router");
    EXPECT_EQ(PREDICTION::m_num_calls_in_router, 1);
    // Unit-test mode skips the device rule.
    EXPECT_TRUE(m_p.m_constraint_keepers_with_hold_failures);
    // The count goes up with each router set-up, even on the same object, while the placer set-up
    // further down leaves it at 2.
    m_p.setup_retiming_aware_timing_parameters(true);
    EXPECT_EQ(PREDICTION::m_num_calls_in_router, 2);

    // The router set-up has just turned this to true, so it is cleared again to show that a placer
    // set-up does not turn it on.
    m_p.m_constraint_keepers_with_hold_failures = false;
    m_p.setup_retiming_aware_timing_parameters(false);
    check({0.85f, 0.75f, 2.0f, 0, 200}, "placer again");
    EXPECT_FALSE(m_p.m_constraint_keepers_with_hold_failures) << "a placer set-up keeps it";
    EXPECT_EQ(PREDICTION::m_num_calls_in_router, 2);
}

TEST_F(RtmRacadPrediction, SpecialPostPlaceRouterModeScalesByExactlyOne)
{
    // The mode beats the router's own scaling option: with 0.4 set, the factor still becomes 1.
    // The check uses plain equality because the factor must be exactly one, not merely close to
    // it.
    l_set("RTM_RACAD_SPECIAL_POST_PLACE_RETIME_ROUTER_MODE", "on");
    l_set("RTM_RACAD_ROUTER_SCALING_FACTOR", "0.4");
    m_p.setup_retiming_aware_timing_parameters(true);
    EXPECT_EQ(m_p.m_clock_adjusted_skews_scaling_factor, 1.0f);
}

TEST_F(RtmRacadPrediction, RatioAtOrBelowZeroStopsTheNextSetUpWithTheFirstFailingCheck)
{
    // Settings that are applied together, the kind of set-up, and the condition that must fail.
    // The condition names the field, not the option, since the placer and the router fill the same
    // field from different options. The cases with two bad ratios fix an order: min timing is
    // checked before scaling in a placer set-up, and the short-path ratio before scaling in a
    // router one.
    struct CASE
    {
        std::vector<std::pair<const char*, const char*>> settings;
        bool router;
        const char* error;
    };
    const std::vector<CASE> cases = {
        {{{"RTM_RACAD_SHORT_PATH_ADJ_RATIO", "0"}}, false, "m_short_path_weight_relaxation_scaling_factor > 0.0f"},
        {{{"RTM_RACAD_MIN_TIMING_RATIO", "-1"}}, false, "m_min_timing_analysis_scaling_factor > 0.0f"},
        {{{"RTM_RACAD_SCALING_FACTOR", "0"}}, false, "m_clock_adjusted_skews_scaling_factor > 0.0f"},
        {{{"RTM_RACAD_SCALING_FACTOR", "0"}, {"RTM_RACAD_MIN_TIMING_RATIO", "0"}},
         false,
         "m_min_timing_analysis_scaling_factor > 0.0f"},
        {{{"RTM_RACAD_ROUTER_SHORT_PATH_ADJ_RATIO", "-0.5"}, {"RTM_RACAD_ROUTER_SCALING_FACTOR", "0"}},
         true,
         "m_short_path_weight_relaxation_scaling_factor > 0.0f"},
        // The router's own option is what counts in a router set-up.
        {{{"RTM_RACAD_MIN_TIMING_RATIO", "0"}, {"RTM_RACAD_ROUTER_SCALING_FACTOR", "0"}},
         true,
         "m_clock_adjusted_skews_scaling_factor > 0.0f"},
    };
    for (const CASE& c : cases) {
        // The cases share m_p but must not share settings; a bad ratio left by an earlier case
        // could fail first and hide the one under test.
        cfg_clear_all();
        for (const auto& s : c.settings) cfg_set_value(s.first, s.second);
        // One refresh after the whole list, so that a case with two bad ratios presents both to
        // the same set-up.
        RTM_CFG::refresh_all_cfgs();
        EXPECT_EQ(internal_error_text([&] { m_p.setup_retiming_aware_timing_parameters(c.router); }), c.error)
            << c.settings.front().first;
    }
}

TEST_F(RtmRacadPrediction, HostModesHoldUntilTheNextParameterSetUp)
{
    m_p.set_retiming_aware_timing_in_bsyn_mode();
    // F with a factor of 1: bsyn mode keeps the short-path edges in the model, while slack-map
    // mode below drops them and logs T.
    EXPECT_TRUE(rtm_logged("set RACAD in bsyn mode: dont_model_sp=F clk_soln_scaling=1"));
    EXPECT_TRUE(m_p.m_is_bsyn_or_slack_map_mode);
    EXPECT_EQ(m_p.m_clock_adjusted_skews_scaling_factor, 1.0f);
    // An ordinary set-up ends the mode: the flag is cleared and the scaling factor returns from 1
    // to the placer's 0.75.
    m_p.setup_retiming_aware_timing_parameters(false);
    EXPECT_FALSE(m_p.m_is_bsyn_or_slack_map_mode);
    EXPECT_FLOAT_EQ(m_p.m_clock_adjusted_skews_scaling_factor, 0.75f);

    m_p.set_retiming_aware_timing_in_slack_map_mode();
    EXPECT_TRUE(rtm_logged("set RACAD in slack_map mode: dont_model_sp=T clk_soln_scaling=1"));
    EXPECT_TRUE(m_p.m_dont_model_short_path_edges);
    // Balancing is not part of slack-map mode and needs the separate call that follows.
    EXPECT_FALSE(m_p.m_balance_slacks);
    m_p.set_slack_balancing_on();
    EXPECT_TRUE(rtm_logged("set slack balancing to on for this run"));
    EXPECT_TRUE(m_p.m_balance_slacks);
    EXPECT_TRUE(m_p.m_is_bsyn_or_slack_map_mode) << "balancing leaves the mode alone";
}

TEST_F(RtmRacadPrediction, MinCostFlowParametersAreRestoredButTheShortPathSwitchStays)
{
    // The caller holds the saved values and must hand the same pointer back. Epsilon goes 200, 10,
    // 200 and the scaling factor 0.75, 0.95, 0.75.
    PREDICTION::MCF_PARAMS_TO_RESTORE* saved = m_p.setup_mcf_racad_parameters();
    EXPECT_EQ(m_p.m_abs_epsilon, 10);
    EXPECT_FLOAT_EQ(m_p.m_clock_adjusted_skews_scaling_factor, 0.95f);
    EXPECT_TRUE(m_p.m_dont_model_short_path_edges);
    m_p.restore_mcf_racad_parameters(saved);
    EXPECT_EQ(m_p.m_abs_epsilon, 200);
    EXPECT_FLOAT_EQ(m_p.m_clock_adjusted_skews_scaling_factor, 0.75f);
    // The switch is not among the restored values, so code that runs after the restore still works
    // without short-path edges.
    EXPECT_TRUE(m_p.m_dont_model_short_path_edges);
}

TEST_F(RtmRacadPrediction, DelayCornerScalingFactor)
{
    struct CASE
    {
        int corner;
        float factor;
        const char* line;  // null: no line
    };
    // Corners 0 and 2 both give a factor of 1, but only corner 2 logs it. A factor of 1 therefore
    // does not imply silence, which is why the expected line is a column of its own.
    const std::vector<CASE> cases = {
        {0, 1.0f, nullptr},
        {1, 0.67f, "\tat fast timing corner -- scaled clock skew by 0.67"},
        {2, 1.0f, "\tat slow-cold timing corner -- scaled clock skew by 1"},
    };
    for (const CASE& c : cases) {
        // The checks compare the whole channel, so the line of the previous corner has to go
        // first.
        msg_clear_records();
        m_p.m_reapply_clock_skews_at_delay_corner = static_cast<e_tdc_accessories_delay_corners>(c.corner);
        EXPECT_FLOAT_EQ(m_p.obtain_delay_corner_scaling_factor(), c.factor) << c.corner;
        if (c.line != nullptr)
            EXPECT_EQ(rtm_channel_lines(), std::vector<std::string>{c.line});
        else
            EXPECT_TRUE(rtm_channel_lines().empty());
    }
    // A value past the three known corners stops with an error instead of falling back to a factor
    // of 1.
    m_p.m_reapply_clock_skews_at_delay_corner = static_cast<e_tdc_accessories_delay_corners>(3);
    EXPECT_EQ(internal_error_text([&] { m_p.obtain_delay_corner_scaling_factor(); }),
              "Unknown TDC_ACCESSORIES_DELAY_CORNER");
}

TEST_F(RtmRacadPrediction, AccessorsOfMissingComponentsNameThem)
{
    // The unit-test object has none of these components, so each accessor must stop rather than
    // hand out a reference to nothing. The don't-touch manager is tested through
    // dont_touch_mgr_available(), hence the different form of its text.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { m_p.get_dual_graph(); }, "m_object_ptrs.m_dual_graph != nullptr"},
        {[&] { m_p.get_dual_graph_scc(); }, "m_object_ptrs.m_dual_graph_scc != nullptr"},
        {[&] { m_p.get_synch_mgr(); }, "m_object_ptrs.m_synch_mgr != nullptr"},
        {[&] { m_p.get_drix_slot_mgr(); }, "m_object_ptrs.m_drix_slot_mgr != nullptr"},
        {[&] { m_p.get_dont_touch_mgr(); }, "dont_touch_mgr_available()"},
    };
    for (const auto& c : cases) EXPECT_EQ(internal_error_text(c.first), c.second);
}

// ---------------------------------------------------------------------------
// Post-fit set-up and the host's family rule (a design behind the object)
// ---------------------------------------------------------------------------

class RtmRacadPredictionOnDesign : public RtmRacadPrediction, protected RTM_TEST_OPEN_EXAMPLE
{
protected:
    // The base set-up goes first, then the design, then the interpreter. m_p is still the
    // unit-test object without a facade here; a test that needs the host builds its own predictor
    // from m_facade.
    void SetUp() override
    {
        RtmRacadPrediction::SetUp();
        open_example("s27");
        // Tcl expects this call before an interpreter is created.
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
    }
    // Undoes SetUp in reverse order. Predictors that a test built on m_facade are locals of the
    // test body and are gone by the time the design closes.
    void TearDown() override
    {
        Tcl_DeleteInterp(m_interp);
        close_example();
        RtmRacadPrediction::TearDown();
    }
    Tcl_Interp* m_interp = nullptr;
};

TEST_F(RtmRacadPredictionOnDesign, PostFitSetUpChecksItsInputsInOrder)
{
    // Each step supplies one more input and so reaches the next check: the mode, the interpreter,
    // the facade, the netlist and last the host's answer. A call with two inputs missing shows
    // which is tested first.
    CDB_ATOM_NETLIST* atoms = m_design->atoms.get();
    EXPECT_EQ(internal_error_text([&] { m_p.setup_for_post_fit_run(m_interp, atoms); }), "m_is_post_fit_mode");
    PREDICTION no_facade(nullptr, true, true);
    // Both the interpreter and the facade are missing here, and the interpreter is the one
    // reported.
    EXPECT_EQ(internal_error_text([&] { no_facade.setup_for_post_fit_run(nullptr, atoms); }), "interp");
    EXPECT_EQ(internal_error_text([&] { no_facade.setup_for_post_fit_run(m_interp, atoms); }), "m_facade");
    PREDICTION post_fit(m_facade, true, false);
    EXPECT_EQ(internal_error_text([&] { post_fit.setup_for_post_fit_run(m_interp, nullptr); }), "atom_netlist");
    // Earlier records would spoil the count of exactly one call below.
    tdc_get_accessories()->clear_recorded_calls();
    tdc_get_accessories()->set_prepare_atom_modification_result(false);
    // The host refuses the preparation, and that becomes the error. The recorded call shows that
    // the netlist and the flag had already been passed on by then.
    EXPECT_EQ(internal_error_text([&] { post_fit.setup_for_post_fit_run(m_interp, atoms); }), "success");
    ASSERT_EQ(tdc_get_accessories()->get_prepare_atom_modification_calls().size(), 1u);
    const TDC_ACCESSORIES::SETUP_CALL& call = tdc_get_accessories()->get_prepare_atom_modification_calls().front();
    EXPECT_EQ(call.atoms, atoms);
    EXPECT_TRUE(call.flag);
    tdc_get_accessories()->set_prepare_atom_modification_result(true);
    // An empty text means no error: the same object can be set up again after the refused attempt.
    EXPECT_EQ(internal_error_text([&] { post_fit.setup_for_post_fit_run(m_interp, atoms); }), "");
    EXPECT_TRUE(rtm_logged("Setup amm mod manager post-fit beneficial skew"));
}

TEST_F(RtmRacadPredictionOnDesign, RouterLeavesHoldFailuresUnconstrainedOnTheStandInFamily)
{
    // With a facade and unit-test mode off the device rule applies, so the router set-up leaves
    // the flag false; in unit-test mode the same call sets it to true.
    PREDICTION p(m_facade, false, false);
    p.setup_retiming_aware_timing_parameters(true);
    EXPECT_FALSE(p.m_constraint_keepers_with_hold_failures);
    p.setup_retiming_aware_timing_parameters(false);
    EXPECT_FALSE(p.m_constraint_keepers_with_hold_failures);
    // An explicit setting wins over the rule for the device family.
    cfg_set_value("RTM_RACAD_CONSTRAINT_KEEPERS_WITH_HOLD_FAILURES_FOR_ROUTER", "on");
    p.setup_retiming_aware_timing_parameters(true);
    EXPECT_TRUE(p.m_constraint_keepers_with_hold_failures);
}

// ---------------------------------------------------------------------------
// Don't-touch reason chain
// ---------------------------------------------------------------------------

TEST_F(RtmRacadPrediction, ReasonChainFirstMatchWins)
{
    // The node that the cases fill in and ask about.
    static constexpr int n = 7;
    struct CASE
    {
        const char* what;
        std::function<void(PREDICTION&)> fill;
        bool dont_touch;
        RACAD_DONT_TOUCH_TYPES reason;
    };
    // Cases that enter the node in two places prove an order between two links of the chain; the
    // others show what a single entry yields.
    const std::vector<CASE> cases = {
        {"nothing", [](PREDICTION&) {}, false, RACAD_NOT_DONT_TOUCH},
        {"manager bit before an extra entry",
         [](PREDICTION& p) {
             // The bit set has to be long enough for index 7 before the bit is set.
             p.m_is_tdb_node_dont_touch.resize(10, false);
             p.m_is_tdb_node_dont_touch.set(n, true);
             p.mark_tdb_node_as_extra_racad_dont_touch(n, RACAD_DONT_TOUCH_ON_SYNCHRONIZER);
         },
         true, DETERMINED_BY_DONT_TOUCH_MGR},
        {"locked depopulated register",
         [](PREDICTION& p) { p.m_depop_drix_tdb_nodes[n] = RACAD_A2C_LOCKED_DRIX_REG; }, true,
         RACAD_DONT_TOUCH_DRIX_REG},
        {"simple depopulated register, imported",
         [](PREDICTION& p) {
             // Reported as imported, not as a depopulated register. With
             // RTM_RACAD_IGNORE_DRIX_DONT_TOUCH on, the same two entries leave the node free; see
             // OptionsChangeTheChain.
             p.m_depop_drix_tdb_nodes[n] = RACAD_SIMPLE_DEPOP_DRIX_REG;
             p.import_additional_dont_touches({n});
         },
         true, RACAD_IMPORTED_DONT_TOUCH_FROM_API},
        {"extra entry before the min-register searches",
         [](PREDICTION& p) {
             // The reason stored with the extra entry must come back, not the general
             // RACAD_EXTRA_DONT_TOUCH that a search hit gives in the next case.
             p.mark_tdb_node_as_extra_racad_dont_touch(n, RACAD_DONT_TOUCH_REG_IN_LOOP);
             p.m_upstream_min_reg_from_dont_touch.insert(n);
         },
         true, RACAD_DONT_TOUCH_REG_IN_LOOP},
        {"downstream min register", [](PREDICTION& p) { p.m_downstream_min_reg_from_dont_touch.insert(n); }, true,
         RACAD_EXTRA_DONT_TOUCH},
        {"implied don't-touch", [](PREDICTION& p) { p.m_implied_restrictions_tdb_nodes[n] = IMPLIED_DONT_TOUCH; },
         true, RACAD_IMPLIED_DONT_TOUCH_DUE_TO_OTHER_DONT_TOUCH},
        {"implied forward-only is movable",
         [](PREDICTION& p) { p.m_implied_restrictions_tdb_nodes[n] = IMPLIED_FORWARD_ONLY; }, false,
         RACAD_NOT_DONT_TOUCH},
        {"initial condition", [](PREDICTION& p) { p.m_registers_with_initial_condition.insert(n); }, true,
         RACAD_DONT_TOUCH_ON_FF_WITH_INITIAL_CONDITION},
        {"router only, no router call yet", [](PREDICTION& p) { p.m_extra_dont_touch_regs_for_router_only.insert(n); },
         false, RACAD_NOT_DONT_TOUCH},
    };
    for (const CASE& c : cases) {
        // A new object for each case, because entries add up: a manager bit left by one case would
        // win in later ones.
        PREDICTION p(nullptr, false, true);
        c.fill(p);
        // Preset to something other than RACAD_NOT_DONT_TOUCH, so the call has to write the reason
        // even when it answers false.
        RACAD_DONT_TOUCH_TYPES reason = RACAD_DONT_TOUCH_REG_IN_LOOP;
        EXPECT_EQ(p.is_tdb_node_dont_touch(n, &reason), c.dont_touch) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        // The reason pointer may be null, and the answer must not depend on it.
        EXPECT_EQ(p.is_tdb_node_dont_touch(n, nullptr), c.dont_touch) << c.what;
    }
}

TEST_F(RtmRacadPrediction, OptionsChangeTheChain)
{
    // One node for each link of the chain that an option can change. The entries are made before
    // the options are set, so the options must act when a node is queried, not when it is entered.
    m_p.m_depop_drix_tdb_nodes[1] = RACAD_SIMPLE_DEPOP_DRIX_REG;
    m_p.m_depop_drix_tdb_nodes[2] = RACAD_A2C_LOCKED_DRIX_REG;
    m_p.import_additional_dont_touches({1, 2});
    m_p.m_registers_with_initial_condition.insert(3);
    m_p.m_implied_restrictions_tdb_nodes[4] = IMPLIED_BACKWARD_ONLY;
    m_p.m_upstream_min_reg_from_dont_touch.insert(5);
    RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;

    l_set("RTM_RACAD_IGNORE_DRIX_DONT_TOUCH", "on");
    // A limit of -1 frees node 3; under the default limit the same entry is a don't-touch.
    l_set("RTM_RACAD_REGS_WITH_IC_MOVE_LIMIT", "-1");
    l_set("RTM_RACAD_MARK_ALL_IMPLIED_RESTRICTIONS_AS_DONT_TOUCH", "on");
    l_set("RTM_RACAD_IDENTIFY_ADVANCE_EXTRA_REG_RESTRICTIONS", "on");
    EXPECT_FALSE(m_p.is_tdb_node_dont_touch(1, &reason)) << "free although imported";
    EXPECT_TRUE(m_p.is_tdb_node_dont_touch(2, &reason));
    // The ignore option frees simple depopulated registers only. Node 2 is locked, so it stays
    // don't-touch, and that reason comes before its import.
    EXPECT_EQ(reason, RACAD_DONT_TOUCH_DRIX_REG);
    EXPECT_FALSE(m_p.is_tdb_node_dont_touch(3, nullptr));
    // Node 4 is only restricted to one direction; the option turns that into a full don't-touch,
    // while the direction queries below still tell which way it was.
    EXPECT_TRUE(m_p.is_tdb_node_dont_touch(4, &reason));
    EXPECT_EQ(reason, RACAD_IMPLIED_DONT_TOUCH_DUE_TO_OTHER_DONT_TOUCH);
    // Under these options a hit of the min-register search no longer locks the node.
    EXPECT_FALSE(m_p.is_tdb_node_dont_touch(5, nullptr));
    EXPECT_TRUE(m_p.is_tdb_node_implied_backward_only(4));
    EXPECT_FALSE(m_p.is_tdb_node_implied_forward_only(4));
}

TEST_F(RtmRacadPrediction, RouterOnlyNodesBecomeDontTouchAtTheFirstRouterSetUp)
{
    m_p.m_extra_dont_touch_regs_for_router_only.insert(8);
    EXPECT_FALSE(m_p.is_tdb_node_dont_touch(8, nullptr));
    // Raises the static router count to 1, which is what brings the router-only set into the
    // chain.
    m_p.setup_retiming_aware_timing_parameters(true);
    RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
    EXPECT_TRUE(m_p.is_tdb_node_dont_touch(8, &reason));
    EXPECT_EQ(reason, RACAD_ROUTER_EXTRA_DONT_TOUCH);
    // Every later call counts as a router call.
    m_p.setup_retiming_aware_timing_parameters(false);
    EXPECT_TRUE(m_p.is_tdb_node_dont_touch(8, nullptr));
}

TEST_F(RtmRacadPrediction, MarkingTwiceKeepsTheFirstReason)
{
    // The result tells whether the node is newly marked; the second call returns false and leaves
    // the stored reason alone.
    EXPECT_TRUE(m_p.mark_tdb_node_as_extra_racad_dont_touch(6, RACAD_DONT_TOUCH_ON_SYNCHRONIZER));
    EXPECT_FALSE(m_p.mark_tdb_node_as_extra_racad_dont_touch(6, RACAD_DONT_TOUCH_REG_IN_LOOP));
    RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
    EXPECT_TRUE(m_p.is_tdb_node_extra_dont_touch(6, &reason));
    EXPECT_EQ(reason, RACAD_DONT_TOUCH_ON_SYNCHRONIZER);
    // The table is indexed by the enum value, so both must keep the same order. A name added or
    // dropped between entries 0 and 11 would show up at entry 11.
    EXPECT_STREQ(racad_dont_touch_string[reason], "RACAD_DONT_TOUCH_ON_SYNCHRONIZER");
    EXPECT_STREQ(racad_dont_touch_string[0], "DETERMINED_BY_DONT_TOUCH_MGR");
    EXPECT_STREQ(racad_dont_touch_string[11], "RACAD_DONT_TOUCH_ON_FF_NEXT_TO_PARTITION_DT_LUT");
}

TEST_F(RtmRacadPrediction, VariableLatencyDontTouchIsALimitOfZero)
{
    // Node 1 has a limit of 3 one way and 0 the other, and the single zero is enough to lock it.
    // Node 2, with a limit of 2, can still move, and node 9 has no entry and so no limit.
    m_p.m_in_vlat_registers[1] = 3;
    m_p.m_out_vlat_registers[1] = 0;
    m_p.m_in_vlat_registers[2] = 2;
    EXPECT_TRUE(m_p.is_tdb_node_vlat_dont_touch(1));
    EXPECT_FALSE(m_p.is_tdb_node_vlat_dont_touch(2));
    EXPECT_FALSE(m_p.is_tdb_node_vlat_dont_touch(9));
}

// ---------------------------------------------------------------------------
// Host queries and the cached solution
// ---------------------------------------------------------------------------

TEST_F(RtmRacadPrediction, HostNodeQueriesWaitForAPredictionAfterARefresh)
{
    // While the object counts as refreshed, all three queries stop with an error instead of
    // answering from old data.
    for (const auto& query : std::vector<std::function<bool()>>{[&] { return m_p.tdb_node_is_dont_touch(0); },
                                                                [&] { return m_p.tdb_node_is_in_vlat(0); },
                                                                [&] { return m_p.tdb_node_is_out_vlat(0); }})
        EXPECT_EQ(internal_error_text(query), "!m_tdc_is_refreshed");
    // Cleared by hand, as if a prediction had finished.
    m_p.m_tdc_is_refreshed = false;
    m_p.m_in_vlat_registers[0] = 1;
    EXPECT_TRUE(m_p.tdb_node_is_in_vlat(0));
    EXPECT_FALSE(m_p.tdb_node_is_out_vlat(0));
}

TEST_F(RtmRacadPrediction, ClockPairThatNeverOccursIsDisabled)
{
    // The domain manager is still empty, and a pair it does not know counts as disabled.
    EXPECT_TRUE(m_p.is_clock_transfer_disabled_in_racad(0, 0));
    m_p.get_racad_timing_analysis().get_domain_mgr().load_data_from_json(json::Object::parse(
        R"({"num_sct": 2, "ct_sct_list": [{"src_clk_id": 0, "dst_clk_id": 0, "ct": 0, "sct": 0},
                                          {"src_clk_id": 0, "dst_clk_id": 1, "ct": 1, "sct": 1}]})"));
    // One slack per SCT of the domains just loaded, with SCT 1 switched off. Pair 0 to 0 falls in
    // SCT 0 and is enabled, 0 to 1 falls in SCT 1 and is disabled, and 1 to 0 has no transfer at
    // all, so the direction matters.
    m_p.m_wc_slack_per_sct = RTM_SLACK_VEC(2, RTM_SLACK(-100, 1000));
    m_p.m_wc_slack_per_sct.set_ct_enabled(1, false);
    EXPECT_FALSE(m_p.is_clock_transfer_disabled_in_racad(0, 0));
    EXPECT_TRUE(m_p.is_clock_transfer_disabled_in_racad(0, 1));
    EXPECT_TRUE(m_p.is_clock_transfer_disabled_in_racad(1, 0));
}

TEST_F(RtmRacadPrediction, CachedSolutionBeforeAndAfterAPrediction)
{
    // A cached solution counts as valid when no refresh is pending, at least one call has been
    // counted, and there is either a stored solution or the don't-touch-only option. The test
    // changes these one after another.
    l_set("RTM_RACAD_GENERATE_DT_DATA_ONLY", "on");
    m_p.m_tdc_is_refreshed = false;
    EXPECT_FALSE(m_p.have_valid_cached_previous_clock_solution()) << "no prediction yet";

    // As a completed prediction leaves it.
    PREDICTION::m_num_racad_calls = 1;
    EXPECT_TRUE(m_p.have_valid_cached_previous_clock_solution()) << "a don't-touch-only call's empty solution";
    l_set("RTM_RACAD_GENERATE_DT_DATA_ONLY", "off");
    EXPECT_FALSE(m_p.have_valid_cached_previous_clock_solution());
    // Only the addresses serve as keys, so empty edges on the stack will do. An edge without an
    // entry reads as a skew of 0, while a null edge is an error.
    TDB_EDGE adjusted;
    TDB_EDGE other;
    m_p.m_prev_clock_edge_adjustments[&adjusted] = -120;
    m_p.m_has_prev_clock_solution = true;
    EXPECT_TRUE(m_p.have_valid_cached_previous_clock_solution());
    EXPECT_EQ(m_p.get_previous_adjusted_skew_for_tdc_clock_edge(&adjusted), -120);
    EXPECT_EQ(m_p.get_previous_adjusted_skew_for_tdc_clock_edge(&other), 0);
    EXPECT_EQ(internal_error_text([&] { m_p.get_previous_adjusted_skew_for_tdc_clock_edge(nullptr); }),
              "edge != nullptr");

    // A refresh hides the solution without clearing it.
    m_p.m_tdc_is_refreshed = true;
    EXPECT_FALSE(m_p.have_valid_cached_previous_clock_solution());
    m_p.m_tdc_is_refreshed = false;

    l_set("RTM_RACAD_BALANCE_INIT_WITH_PREV_CLK_SOLN", "on");
    // With the reuse option on, the erase call leaves the previous solution in place and only logs
    // that.
    m_p.erase_previous_retiming_aware_timing_prediction_solution();
    EXPECT_TRUE(rtm_logged("Don't erase previous solution as it can be reused"));
    EXPECT_TRUE(m_p.have_valid_cached_previous_clock_solution());

    l_set("RTM_RACAD_BALANCE_INIT_WITH_PREV_CLK_SOLN", "off");
    // An entry among the current adjustments, which are kept apart from the previous ones that the
    // erase empties.
    m_p.m_clock_edge_adjustments[&other] = 5;
    m_p.erase_previous_retiming_aware_timing_prediction_solution();
    EXPECT_FALSE(m_p.have_valid_cached_previous_clock_solution());
    EXPECT_EQ(m_p.get_previous_adjusted_skew_for_tdc_clock_edge(&adjusted), 0);
    EXPECT_EQ(m_p.m_clock_edge_adjustments.size(), 1u) << "the current adjustments stay";
}

TEST_F(RtmRacadPrediction, WorstSlackExclusionRules)
{
    // SCT 0 unconstrained, 1 without movable registers, 2 at the target, 3
    // open.
    m_p.m_num_movable_registers_per_sct = {4, 0, 4, 4, 0};
    const auto make = [] {
        RTM_SLACK_VEC v(4, RTM_SLACK(-100, 1000));
        v[0] = RTM_SLACK::MAX_SLACK;
        // A slack of 500 on a requirement of 1000 is the boundary case: reaching the target is
        // enough to be disabled.
        v[2] = RTM_SLACK(500, 1000);
        return v;
    };
    const auto enabled = [](const RTM_SLACK_VEC& v) {
        std::vector<bool> out;
        for (size_t i = 0; i < v.size(); ++i) out.push_back(v.is_ct_enabled(i));
        return out;
    };
    RTM_SLACK_VEC v = make();
    m_p.disable_max_slack_supercts(v);
    m_p.disable_supercts_with_no_movable_registers(v);
    m_p.disable_supercts_with_slack_above_max_target(v);
    EXPECT_EQ(enabled(v), (std::vector<bool>{false, false, false, true}));

    // The option silences the first two rules, so SCT 1 comes back. The target rule still runs and
    // takes out SCTs 0 and 2.
    l_set("RTM_RACAD_NO_DISABLE_SUPERCTS", "on");
    // Built anew, since v still carries the switches of the first round.
    v = make();
    m_p.disable_max_slack_supercts(v);
    m_p.disable_supercts_with_no_movable_registers(v);
    m_p.disable_supercts_with_slack_above_max_target(v);
    // MAX_SLACK is above the target too.
    EXPECT_EQ(enabled(v), (std::vector<bool>{false, true, false, true}));
}

TEST_F(RtmRacadPrediction, SkipRulesPerSuperClockTransfer)
{
    // SCT 0 has nothing to move, SCT 1 passes both rules, and SCT 2 has a slack of 800 on 1000,
    // above the target.
    m_p.m_num_movable_registers_per_sct = {0, 3, 3};
    m_p.m_wc_slack_per_sct = RTM_SLACK_VEC(3, RTM_SLACK(-50, 1000));
    m_p.m_wc_slack_per_sct[2] = RTM_SLACK(800, 1000);
    // The second argument lifts the slack rule only: SCT 2 is kept when it is true, but SCT 0 is
    // skipped all the same.
    EXPECT_TRUE(m_p.should_racad_constraint_graph_skip_superct(0, true));
    EXPECT_FALSE(m_p.should_racad_constraint_graph_skip_superct(1, false));
    EXPECT_TRUE(m_p.should_racad_constraint_graph_skip_superct(2, false));
    EXPECT_FALSE(m_p.should_racad_constraint_graph_skip_superct(2, true));
    l_set("RTM_RACAD_CG_SKIP_ABOVE_MAX_SLACK_TARGET_SCTS", "off");
    l_set("RTM_RACAD_CG_SKIP_NON_MOVABLE_SCTS", "off");
    EXPECT_FALSE(m_p.should_racad_constraint_graph_skip_superct(0, false));
    EXPECT_FALSE(m_p.should_racad_constraint_graph_skip_superct(2, false));

    m_p.m_skippable_tdb_nodes.insert(4);
    EXPECT_TRUE(m_p.should_skip_tdb_node_for_racad_cg(4));
    EXPECT_FALSE(m_p.should_skip_tdb_node_for_racad_cg(5));
    // The compressor is a second source of skipped nodes. Its table is indexed by node id, so node
    // 5 is now skipped, and node 9, past the six entries, throws.
    m_p.m_dsp_compressor.m_loaded = true;
    m_p.m_dsp_compressor.m_internal_dsp_nodes = {0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(m_p.should_skip_tdb_node_for_racad_cg(5));
    EXPECT_THROW(m_p.should_skip_tdb_node_for_racad_cg(9), std::out_of_range);
}

TEST_F(RtmRacadPrediction, PerCallConfiguration)
{
    struct CASE
    {
        bool placer_only, router_only;
        bool in_placer, in_router;
    };
    // An option restricts balancing only when it is on alone. With both off or both on, balancing
    // runs in the placer and in the router.
    const std::vector<CASE> cases = {
        {false, false, true, true},
        {true, false, true, false},
        {true, true, true, true},
        {false, true, false, true},
    };
    m_p.set_slack_balancing_on();
    for (const CASE& c : cases) {
        l_set("RTM_RACAD_BALANCE_ONLY_IN_PLACER", c.placer_only ? "on" : "off");
        l_set("RTM_RACAD_BALANCE_ONLY_IN_ROUTER", c.router_only ? "on" : "off");
        // The static count tells the caller apart: 0 means the placer, anything above it the
        // router.
        PREDICTION::m_num_calls_in_router = 0;
        EXPECT_EQ(m_p.run_balancing_in_this_call(), c.in_placer) << c.placer_only << c.router_only;
        PREDICTION::m_num_calls_in_router = 1;
        EXPECT_EQ(m_p.run_balancing_in_this_call(), c.in_router) << c.placer_only << c.router_only;
    }
    // Without the balancing switch the two options have no say.
    m_p.m_balance_slacks = false;
    EXPECT_FALSE(m_p.run_balancing_in_this_call());

    PREDICTION::m_num_calls_in_router = 0;
    EXPECT_FALSE(m_p.run_generate_dt_data_only_in_this_call());
    l_set("RTM_RACAD_GENERATE_DT_DATA_IN_ROUTER_ONLY", "on");
    EXPECT_FALSE(m_p.run_generate_dt_data_only_in_this_call());
    PREDICTION::m_num_calls_in_router = 1;
    EXPECT_TRUE(m_p.run_generate_dt_data_only_in_this_call());
    // Bsyn mode overrules the option even though the router count is 1.
    m_p.set_retiming_aware_timing_in_bsyn_mode();
    EXPECT_FALSE(m_p.run_generate_dt_data_only_in_this_call());
}

}  // namespace
