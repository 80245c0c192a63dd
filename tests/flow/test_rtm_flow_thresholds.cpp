// Constraint thresholds, heuristic granularity, the relaxed-setup set, the
// per-transfer stop status and the hold cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// The size comes from the list, so an empty list gives an empty vector. The MAX_SLACK fill is only
// a starting value, since the loop overwrites each entry.
RTM_SLACK_VEC l_vec(const std::vector<RTM_SLACK>& slacks)
{
    RTM_SLACK_VEC v(slacks.size(), RTM_SLACK::MAX_SLACK);
    for (size_t i = 0; i < slacks.size(); ++i) v[i] = slacks[i];
    return v;
}

TEST(RtmFlowGranularity, FinerOfRatioGranularityAndWindowStep)
{
    // Raised before the loop and put back to -1 after it, because the warning check in each case
    // reads logged records.
    msg_set_debug_channel("rtm", 2);
    struct CASE
    {
        int high;
        int low;
        int steps;
        int expected;
    };
    // Granularity 0.05 at r = 1000: g = 50; the required period scales it
    // (g2 = 75 at -500), the window step is (high - low) / steps.
    for (const CASE& c : {CASE{100, -300, 4, 50}, CASE{-500, -560, 4, 15}, CASE{-500, -560, 1, 60},
                          CASE{-500, -560, 0, 60}, CASE{-500, -560, -3, 60}}) {
        // Records from the previous case would otherwise satisfy or spoil this case's warning
        // check.
        msg_clear_records();
        // The low bound is the first argument and the high bound the second, the reverse of their
        // order in CASE.
        const RTM_SLACK_VEC g = RTM_FLOW::compute_heuristic_granularity(
            l_vec({RTM_SLACK(c.low, 1000)}), l_vec({RTM_SLACK(c.high, 1000)}), 0.05f, c.steps);
        ASSERT_EQ(g.size(), 1u);
        // The smaller value wins: 400 / 4 = 100 loses to 50, while 60 / 4 = 15 beats 75. A step
        // count of 0 or -3 gives the same 60 as a count of 1, so it never divides by zero or turns
        // the step negative.
        EXPECT_EQ(g[0].m_slack, c.expected) << c.high << " " << c.low << " " << c.steps;
        EXPECT_EQ(g[0].m_relationship, 1000);
        // The warning must appear for 0 and -3 and must be absent for 1 and 4, so both directions
        // are checked.
        EXPECT_EQ(rtm_logged_containing("Warning: RTM_HEURISTIC_HIGH_LOW_DELTA_STEPS is"), c.steps < 1) << c.steps;
    }
    msg_set_debug_channel("rtm", -1);
}

TEST(RtmFlowStopStatus, TargetCapAndFlags)
{
    const RTM_SLACK cap150(150, 1000);
    // ILLEGAL_SLACK marks a transfer without a cap, here the first and the last.
    const RTM_SLACK_VEC caps = l_vec({RTM_SLACK::ILLEGAL_SLACK, cap150, cap150, RTM_SLACK::ILLEGAL_SLACK});
    struct CASE
    {
        const char* what;
        bool use_target;
        bool use_flags;
        std::vector<int> expected;
    };
    // wc: 198 (within 2 ps of the target 200), 150 (at its cap), 147 (3 ps
    // below its cap), 0 (no cap).
    const RTM_SLACK_VEC wc =
        l_vec({RTM_SLACK(198, 1000), RTM_SLACK(150, 1000), RTM_SLACK(147, 1000), RTM_SLACK(0, 1000)});
    // Transfer 0 is flagged and also near the target, so the first case shows that the target (0)
    // wins over the flag (1).
    const std::vector<bool> flags = {true, false, false, true};
    // Status 0 means target met, 2 at the cap and 1 flagged; 7 stands for an entry left alone.
    // Transfer 1 sits at its cap in all four cases but gets 2 only when the target is in use.
    // Transfer 2 misses its cap by 3 ps and has no flag, so it never changes.
    for (const CASE& c :
         {CASE{"target and flags", true, true, {0, 2, 7, 1}}, CASE{"target only", true, false, {0, 2, 7, 7}},
          CASE{"no target: flags only", false, true, {1, 7, 7, 1}},
          CASE{"no target, no flags", false, false, {7, 7, 7, 7}}}) {
        // One entry fewer than there are transfers, so the call has to grow the vector. The value
        // 7 is none of the statuses expected from the call, which makes an untouched entry
        // recognisable.
        std::vector<int> status = {7, 7, 7};
        RTM_FLOW::update_stop_status(status, wc, caps, c.use_target, 200, c.use_flags, flags);
        std::vector<int> expected = c.expected;
        // The fourth entry is new: -1 unless set.
        if (expected[3] == 7) expected[3] = -1;
        EXPECT_EQ(status, expected) << c.what;
    }
    // Surplus entries are dropped; an empty cap vector records no cap.
    std::vector<int> status = {3, 3, 3, 3, 3, 3};
    // Six entries shrink to the four of `wc`. Transfer 1 would get 2 with a cap of 150, but keeps
    // 3 here. The empty flag vector goes with flags switched off.
    RTM_FLOW::update_stop_status(status, wc, RTM_SLACK_VEC(), true, 200, false, {});
    EXPECT_EQ(status, (std::vector<int>{0, 3, 3, 3}));
}

// The tests reach the flow, its run state and the timing analysis through the base class. They set
// options and inputs, call one flow method, then read the result from the state or the analysis.
class RtmFlowThresholds : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    // Returns a reference to the state's own object, so values planted by a test are the ones the
    // flow sees. The pointer is not checked, so the timing analysis must exist already.
    RTM_TIMING_ANALYSIS_ITERATOR& analysis() { return *state().timing_analysis(); }
};

TEST_F(RtmFlowThresholds, SetupThresholdIsTheHighBoundUnlessSetupCostIsMinimised)
{
    const RTM_SLACK_VEC high = l_vec({RTM_SLACK(-100, 1000), RTM_SLACK(300, 2000)});
    {
        // The inner block ends this override before the next one on the same option begins.
        SCOPED_OPTION off(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false);
        flow().set_timing_constraint_threshold(high);
        EXPECT_EQ(analysis().m_high_threshold.get_string(), high.get_string());
    }
    SCOPED_OPTION on(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, true);
    flow().set_timing_constraint_threshold(high);
    // Computed with the state's own target settings, so the comparison shows that the flow passes
    // those on. The two checks after it pin down the effect on single entries.
    const RTM_SLACK_VEC expected =
        RTM_FLOW::adjust_timing_constraint_threshold(high, state().abs_slack_target(), state().use_abs_slack_target());
    EXPECT_EQ(analysis().m_high_threshold.get_string(), expected.get_string());
    // 300 is above the post-fit target 200 and keeps its value.
    EXPECT_EQ(analysis().m_high_threshold[1].m_slack, 300);
    // -100 is below the target, so the adjustment must move it; without this check, an adjustment
    // that did nothing would pass.
    EXPECT_NE(analysis().m_high_threshold[0].m_slack, -100);
}

TEST_F(RtmFlowThresholds, GranularityReachesTheAnalysisOnlyInMinimumGranularityMode)
{
    // The windows to the high bounds are 400 and 60 wide, the same pairs as in the first two cases
    // of the static granularity test.
    const RTM_SLACK_VEC low = l_vec({RTM_SLACK(-300, 1000), RTM_SLACK(-560, 1000)});
    const RTM_SLACK_VEC high = l_vec({RTM_SLACK(100, 1000), RTM_SLACK(-500, 1000)});
    // A marker value that the computation does not give for these bounds, so a write to the vector
    // shows up.
    const RTM_SLACK_VEC untouched = l_vec({RTM_SLACK(9, 9)});
    struct CASE
    {
        bool min_granularity;
        bool only_first_call;
        bool applied;
    };
    // Only the last case applies the granularity. The second shows that the first-call-only option
    // keeps it from this call even though the mode is on.
    for (const CASE& c : {CASE{false, false, false}, CASE{true, true, false}, CASE{true, false, true}}) {
        SCOPED_OPTION mode(CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY, c.min_granularity);
        SCOPED_OPTION first(CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY_ONLY_FIRST_CALL, c.only_first_call);
        // Planted so that the -1 expected below proves an active reset and not a leftover default.
        analysis().m_heuristic_granularity = 77;
        analysis().m_min_heuristic_step = untouched;
        flow().set_timing_constraint_heuristic_granularity(low, high);
        if (!c.applied) {
            // When not applied, the step count is reset to -1 but the minimum step vector keeps
            // its old content, so that vector alone does not tell whether the mode is on.
            EXPECT_EQ(analysis().m_heuristic_granularity, -1);
            EXPECT_EQ(analysis().m_min_heuristic_step.get_string(), untouched.get_string());
            continue;
        }
        EXPECT_EQ(analysis().m_heuristic_granularity, flow().heuristic_path_steps());
        ASSERT_EQ(analysis().m_min_heuristic_step.size(), 2u);
        // For transfer 0 the window step 400 / 4 = 100 is coarser than 50; for transfer 1, 60 / 4
        // = 15 is the finer value.
        EXPECT_EQ(analysis().m_min_heuristic_step[0].m_slack, 50);
        EXPECT_EQ(analysis().m_min_heuristic_step[1].m_slack, 15);
    }
}

TEST_F(RtmFlowThresholds, RelaxedSetupSet)
{
    const RTM_SLACK_VEC slacks = l_vec({RTM_SLACK(300, 1000), RTM_SLACK(100, 1000)});
    struct CASE
    {
        bool setup_cost;
        bool use_target;
        std::vector<bool> expected;
    };
    // Without setup costing no transfer is relaxed, and with costing but no target all are. With a
    // target of 200 only those below it are: 300 is not, 100 is.
    for (const CASE& c :
         {CASE{false, true, {false, false}}, CASE{true, false, {true, true}}, CASE{true, true, {false, true}}}) {
        SCOPED_OPTION cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, c.setup_cost);
        SCOPED_OPTION target(CFG::RTM_USE_ABS_SLACK_TARGET_IN_POST_FIT_RETIMER, c.use_target);
        SCOPED_OPTION value(CFG::RTM_POST_FIT_RETIMER_ABS_SLACK_TARGET, 200);
        // The state keeps its own copy of the target, so it has to be set again after the options
        // change and before the flow is asked.
        state().set_abs_slack_target();
        const KTL_BOOL_VECTOR relaxed = flow().get_super_ct_for_relaxed_setup_costing(slacks);
        ASSERT_EQ(relaxed.size(), 2u);
        EXPECT_EQ((std::vector<bool>{relaxed[0], relaxed[1]}), c.expected) << c.setup_cost << " " << c.use_target;
    }
}

TEST_F(RtmFlowThresholds, StopStatusFollowsTheCurrentAnalysis)
{
    RTM_SLACK_VEC wc;
    analysis().m_common_timing_analysis->get_adjusted_wc_slack_vec(wc);
    ASSERT_EQ(wc.size(), 2u);
    // Three entries for two transfers, so the update must also drop one. The 5 is a marker for an
    // entry left as it was.
    state().rtm_stopped_early() = {5, 5, 5};
    flow().update_rtm_stopped_early_vector(true, {false, true});
    // The small design meets the target on both transfers.
    std::vector<int> expected(2, 0);
    // Covers a slack below the target by more than the 2 ps tolerance: transfer 0 has no flag and
    // would keep 5, transfer 1 is flagged and would get 1.
    for (size_t i = 0; i < 2; ++i)
        if (wc[i].m_slack < state().abs_slack_target() - 2) expected[i] = i == 1 ? 1 : 5;
    EXPECT_EQ(state().rtm_stopped_early(), expected);
}

TEST_F(RtmFlowThresholds, HoldCapLowersTheFmaxBoundOfTransfersWithTooManyViolations)
{
    SCOPED_OPTION setup_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, true);
    // The two counts lie on either side of the limit: 25000 is still accepted, 25001 triggers the
    // cap.
    state().num_hold_violations_per_sct() = {25000, 25001};
    // Starting from empty vectors shows that the check sizes both the caps and the stop statuses
    // itself, filling the uncapped transfer with ILLEGAL_SLACK and -1.
    state().sct_slack_cap() = RTM_SLACK_VEC();
    state().rtm_stopped_early().clear();
    flow().set_num_hold_violations(123);
    flow().high_slack() = l_vec({RTM_SLACK(0, 1000), RTM_SLACK(0, 1000)});
    flow().check_hold_cap();

    // 1000 MHz lowered by 5 %: 950 MHz at r = 1000 is -52.6 ps.
    EXPECT_EQ(flow().high_slack()[0].m_slack, 0);
    // A frequency of 950 MHz is a period of 1052.6 ps, and 1000 - 1052.6 rounds to -53. The
    // relationship stays at 1000, so only the slack carries the lower bound.
    EXPECT_EQ(flow().high_slack()[1].m_slack, -53);
    EXPECT_EQ(flow().high_slack()[1].m_relationship, 1000);
    ASSERT_EQ(state().sct_slack_cap().size(), 2u);
    EXPECT_TRUE(state().sct_slack_cap()[0] == RTM_SLACK::ILLEGAL_SLACK);
    EXPECT_EQ(state().sct_slack_cap()[1].m_slack, -53);
    // Status 3 marks a transfer stopped by the hold cap; -1 means nothing was recorded.
    EXPECT_EQ(state().rtm_stopped_early(), (std::vector<int>{-1, 3}));
    // The check switches setup cost minimisation off as a side effect, so code that runs after it
    // sees a changed option.
    EXPECT_FALSE(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER.m_value);
    // The line names the flow's total, not the transfer's count.
    EXPECT_TRUE(rtm_logged("Found 123 hold violations in sct 1, lowering the slack upper bound to 950.000000 from "
                           "1000.000000"));
}

TEST_F(RtmFlowThresholds, HoldCapOfAHundredPercentOrMoreLeavesAnIllegalBound)
{
    SCOPED_OPTION setup_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, true);
    // A cut of 100 % takes 1000 MHz to 0, and larger cuts take it below 0, so there is no period
    // to turn into a slack.
    for (int percent : {100, 150, 1000}) {
        SCOPED_OPTION cut(CFG::RTM_FLOW_HOLD_CUTOFF_PERCENTAGE, percent);
        state().num_hold_violations_per_sct() = {30000, 0};
        // Set again in each round, because the call overwrites the bound it lowers.
        flow().high_slack() = l_vec({RTM_SLACK(0, 1000), RTM_SLACK(0, 1000)});
        flow().check_hold_cap();
        EXPECT_EQ(flow().high_slack()[0].m_slack, -2147483647) << percent;
        // Transfer 1 has no violations, so its bound must survive whatever the cutoff does to
        // transfer 0.
        EXPECT_EQ(flow().high_slack()[1].m_slack, 0) << percent;
        EXPECT_EQ(state().rtm_stopped_early()[0], 3);
    }
    // An unbounded bound is capped from the largest frequency.
    state().num_hold_violations_per_sct() = {30000, 0};
    // The cutoff override ended with the loop body, so the default percentage applies again. The
    // result must be a finite bound, not MAX_SLACK.
    flow().high_slack() = l_vec({RTM_SLACK::MAX_SLACK, RTM_SLACK(0, 1000)});
    flow().check_hold_cap();
    EXPECT_EQ(flow().high_slack()[0].m_slack, 1);
}

}  // namespace
