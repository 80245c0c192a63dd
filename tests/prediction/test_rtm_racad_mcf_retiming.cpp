// The min-cost-flow continuous retiming: the status of each SCT, the choice
// among the kept solutions, and the whole loop on a design, which leaves
// exactly the chosen solution on the clock edges.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "tests/support/rtm_test_racad.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;
using DELAYS = RTM_TEST_FOUR_DELAYS;

// Slacks at a 1 ns relationship; INT_MIN marks a disabled SCT.
RTM_SLACK_VEC l_slacks(const std::vector<int>& slacks)
{
    // The fill value only sizes the vector; the loop overwrites each entry, so what sets entries
    // apart is the number given and the enabled flag.
    RTM_SLACK_VEC v(slacks.size(), RTM_SLACK(0, 1000));
    for (size_t i = 0; i < slacks.size(); ++i) {
        // INT_MIN is swapped for 0 before it becomes a slack, so a disabled entry holds an
        // ordinary number and the flag on the next line alone tells that it is off.
        v[i] = RTM_SLACK(slacks[i] == std::numeric_limits<int>::min() ? 0 : slacks[i], 1000);
        v.set_ct_enabled(i, slacks[i] != std::numeric_limits<int>::min());
    }
    return v;
}
// Written as a slack in the tables below, it turns that SCT off through l_slacks().
constexpr int l_off = std::numeric_limits<int>::min();

TEST(RtmRacadMcfRetiming, StatusIsScoredUpTo99ps)
{
    // 99 gives 1 (scored), 100 gives 2 (not scored), a disabled SCT gives 0 and -500 gives 1, so
    // the border lies between 99 and 100.
    EXPECT_EQ(PREDICTION::mcf_adjustment_status(l_slacks({99, 100, l_off, -500})), (std::vector<int>{1, 2, 0, 1}));
}

TEST(RtmRacadMcfRetiming, AnSctThatChangesBetweenEnabledAndDisabledIsAnInconsistency)
{
    struct CASE
    {
        const char* name;
        std::vector<int> achieved;
        bool consistent;
        // Left empty where the update reports an inconsistency, because the status is not compared
        // then.
        std::vector<int> status_after;
    };
    // Each row starts from status {2, 1, 0}, which fits slacks of 100 or more, below 100, and
    // disabled. A change from 2 to 1 is allowed and stays: in the third row the second SCT reaches
    // 400 but keeps status 1. A change to or from 0 makes the update return false.
    const std::vector<CASE> cases = {
        {"unchanged", {300, 50, l_off}, true, {2, 1, 0}},
        {"falls to 99: scored from now on", {99, 50, l_off}, true, {1, 1, 0}},
        {"rises again: still scored", {300, 400, l_off}, true, {2, 1, 0}},
        {"newly disabled", {l_off, 50, l_off}, false, {}},
        {"newly enabled", {300, 50, 10}, false, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The update writes into the vector, so each case needs its own starting status.
        std::vector<int> status{2, 1, 0};
        EXPECT_EQ(PREDICTION::update_mcf_adjustment_status(status, l_slacks(c.achieved)), c.consistent);
        if (c.consistent) {
            EXPECT_EQ(status, c.status_after);
        }
    }
}

TEST(RtmRacadMcfRetiming, ChoiceScoresTheScoredSctsCappedAt100)
{
    struct CASE
    {
        const char* name;
        std::vector<int> status;
        std::vector<std::vector<int>> history;
        bool exit_on_ta;
        // Index into history of the solution that must be picked.
        size_t chosen;
    };
    // With the exit flag on and one scored SCT, a later entry must gain more than 10: from -50,
    // -40 loses and -39 wins. Two scored SCTs drop that margin, so the sums -50 and -40 already
    // pick the second. The cap makes 100 and 250 a tie, which the earlier entry wins. In the
    // unscored row, counting the fall from 900 to 100 would wrongly favour the first entry.
    const std::vector<CASE> cases = {
        {"first of equal scores", {1}, {{-50}, {-50}}, false, 0},
        {"better by 1", {1}, {{-50}, {-49}}, false, 1},
        {"one scored SCT with an exit rule: +10 is not enough", {1}, {{-50}, {-40}}, true, 0},
        {"one scored SCT with an exit rule: +11 is", {1}, {{-50}, {-39}}, true, 1},
        {"two scored SCTs: no margin", {1, 1}, {{-50, 0}, {-40, 0}}, true, 1},
        {"slack above 100 counts as 100", {1}, {{100}, {250}}, false, 0},
        {"unscored SCTs do not count", {1, 2}, {{-50, 900}, {-49, 100}}, false, 1},
        {"no scored SCT: the first entry", {2, 0}, {{500, 0}, {900, 0}}, false, 0},
        {"no status: the first entry", {}, {{-50}, {0}}, false, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is a global setting, so it is written for each case, including the ones that
        // want it off.
        CFG::RTM_MCF_EXIT_ON_TA.m_value = c.exit_on_ta;
        std::vector<RTM_SLACK_VEC> history;
        for (const std::vector<int>& h : c.history) history.push_back(l_slacks(h));
        EXPECT_EQ(PREDICTION::choose_mcf_adjustment(history, c.status), c.chosen);
    }
    // Later tests in this process read the same global, so the last case's value must not stay
    // behind.
    CFG::RTM_MCF_EXIT_ON_TA.m_value = false;
}

// s5378 at a clock it fails, in a router call with the min-cost-flow
// solver: the Bellman-Ford solution on the clock edges, as the driver puts
// it there before the loop.
class RtmRacadMcfLoop : public testing::Test
{
protected:
    // The steps build on each other: settings first, then the session, the prediction, the
    // restrictions, the slacks, the graph and at last the Bellman-Ford solve. A failed ASSERT ends
    // the set-up and the test body is then skipped, though TearDown still runs.
    void SetUp() override
    {
        rtm_test_racad_fresh_start();
        cfg_set_value("RTM_RACAD_RESTRICT_REGS_WITH_IC", "off");
        cfg_set_value("RTM_RACAD_RUN_MCF_RACAD_SOLVER", "on");
        m_session = rtm_test_example_session_at("s5378", {{"clk", 2000}});
        m_tdb = sta_get_db_mgr()->get_tdb_netlist();
        // Taken before the prediction exists, so this is the baseline that a full removal must
        // bring back.
        m_original = clock_delays();
        m_p = std::make_unique<PREDICTION>(&m_session->facade(), false, false);
        // Both call counters are static and would otherwise carry over from an earlier test, so
        // each test states which call it is.
        PREDICTION::m_num_calls_in_router = 1;
        PREDICTION::m_num_racad_calls = 1;
        // The restriction step gets statistics of its own, which keeps them apart from the m_call
        // object handed to the solves.
        RTM_RACAD_CALL_STATS setup;
        setup.info.lap_timer.start();
        ASSERT_TRUE(m_p->process_tdb_netlist_for_restrictions(setup));
        ASSERT_TRUE(m_p->is_mcf_mode_call());
        // The slacks per edge are computed before the graph is generated from the timing analysis.
        m_p->get_racad_timing_analysis().compute_wc_slack_per_edge();
        m_p->generate_or_update_racad_constraint_graph(true, false);
        m_call = std::make_unique<RTM_RACAD_CALL_STATS>();
        m_call->add_n_new_entries(3);
        m_call->info.lap_timer.start();
        PREDICTION::SOLVE_RESULT r = m_p->compute_solution_using_bf_binary_solve(m_targets, *m_call);
        ASSERT_TRUE(r.first);
        ASSERT_FALSE(m_p->m_racad_constraint_graph->m_is_flipped) << "no flip solve in min-cost-flow mode";
        // The fixture takes ownership here; each test later moves the solution into the loop,
        // after which m_bf is empty.
        m_bf = std::move(r.second);
        // From here on the clock edges carry the Bellman-Ford skews, the state the loop expects to
        // find and has to take off before its own solve.
        m_p->adjust_clock_skews_based_on_solution(*m_bf, m_targets, m_p->m_racad_constraint_graph->m_is_node_connected);
    }
    void TearDown() override
    {
        // Google Test calls TearDown even when SetUp stopped early, so the prediction may not
        // exist yet.
        if (m_p != nullptr) m_p->delete_racad_constraint_graph();
        // The prediction was built on the address of the session's facade, so it goes before the
        // session does.
        m_p.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        m_session.reset();
    }
    DELAYS clock_delays() const { return rtm_test_clock_edge_delays(m_tdb); }
    // The original delays plus what the current map says was added.
    DELAYS expected_clock_delays() const { return rtm_test_expected_clock_edge_delays(m_tdb, *m_p, m_original); }
    // Counts whole-line matches, so a line that differs in its use_previous letter is not counted.
    int count_logged(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : rtm_channel_lines()) n += l == line ? 1 : 0;
        return n;
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<PREDICTION> m_p;
    std::unique_ptr<RTM_RACAD_CALL_STATS> m_call;
    TDB_NETLIST* m_tdb = nullptr;
    DELAYS m_original;
    RTM_SLACK_VEC m_targets;
    PREDICTION::OWNED_SOLUTION m_bf;
};

TEST_F(RtmRacadMcfLoop, WithoutAdjustmentsTheFirstSolutionIsAppliedAgainAfterTheRemoval)
{
    // With no adjustments allowed, the loop has just the first min-cost-flow solution to choose
    // from.
    CFG::RTM_RACAD_NUMBER_OF_ADJUSTMENTS.m_value = 0;
    const DELAYS bf_delays = clock_delays();
    // Makes sure the Bellman-Ford skews really moved some clock edge; otherwise the delay checks
    // below would pass without proving a removal.
    ASSERT_NE(bf_delays, m_original);
    // Left by an earlier short-path re-application: a fresh solution clears
    // it with the corner.
    m_p->m_reapply_clock_skews_in_short_path = true;
    // SetUp has already run a solve and applied skews, so its records are dropped to keep the
    // counts below to the loop alone.
    msg_clear_records();
    m_p->run_continuous_retiming_using_min_cost_flow(m_targets, *m_call, std::move(m_bf));
    EXPECT_TRUE(rtm_logged("Min cost flow problem is feasible, and can find an optimal solution."));
    EXPECT_FALSE(rtm_logged_containing("Starting MCF RACAD adjustment"));
    // The solution found before adjustment #0 is reported under the index -1.
    EXPECT_TRUE(rtm_logged("Use the racad adjustment solution #-1"));
    // Bellman-Ford's taken off for the solve, the solve's for the choice.
    EXPECT_EQ(count_logged("remove_retiming_aware_timing_prediction_clock_delays (use_previous: F)"), 2);
    EXPECT_TRUE(m_p->m_adjusted_skew_is_applied);
    // Equality holds only if one solution is on the edges. A leftover from Bellman-Ford, or the
    // same skews added twice, would shift some delay away from the original plus the map.
    EXPECT_EQ(clock_delays(), expected_clock_delays());
    EXPECT_FALSE(m_p->m_racad_constraint_graph->m_is_flipped);
    EXPECT_FALSE(m_p->m_reapply_clock_skews_in_short_path);
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EQ(clock_delays(), m_original);
    // A removal with nothing applied is no error.
    EXPECT_EQ(rtm_internal_error([&] { m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false); }),
              "<no internal error>");
}

TEST_F(RtmRacadMcfLoop, AdjustmentsEndOnTheBestKeptSolutionAndTheGraphKeepsItsOrientation)
{
    // Up to three rounds of tightened weights and new solves may follow the first solution.
    CFG::RTM_RACAD_NUMBER_OF_ADJUSTMENTS.m_value = 3;
    // The loop turns a reversed graph back for the solves and reverses it
    // again afterwards.
    m_p->m_racad_constraint_graph->flip();
    msg_clear_records();
    m_p->run_continuous_retiming_using_min_cost_flow(m_targets, *m_call, std::move(m_bf));
    EXPECT_TRUE(m_p->m_racad_constraint_graph->m_is_flipped);
    // Undoes the flip this test made itself, once the loop has been seen to return the graph
    // reversed as it got it.
    m_p->m_racad_constraint_graph->flip();
    EXPECT_TRUE(rtm_logged("Starting MCF RACAD adjustment #0"));
    EXPECT_TRUE(rtm_logged_containing("Num edge weights adjusted: "));
    // The index is left open because the best round depends on the slacks the design reaches; the
    // delay comparison below checks the outcome instead.
    EXPECT_TRUE(rtm_logged_containing("Use the racad adjustment solution #"));
    EXPECT_EQ(clock_delays(), expected_clock_delays());
    // An illegal slack may remain for a disabled SCT, but each enabled one must come out with a
    // usable target.
    for (size_t i = 0; i < m_targets.size(); ++i) {
        if (m_targets.is_ct_enabled(i)) {
            EXPECT_NE(m_targets[i], RTM_SLACK::ILLEGAL_SLACK) << i;
        }
    }
    // Taking off the chosen solution must give the exact starting delays, which shows that no
    // earlier round left a remainder.
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EQ(clock_delays(), m_original);
}

}  // namespace
