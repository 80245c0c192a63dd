// The scans of the constraint graph behind the algorithm's legality checks,
// the setup-pessimism correction and the lag extremes, on hand-made graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/put/put.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// Nodes 1 .. 4 in two super clock transfers (1, 2 in 0; 3, 4 in 1) joined by
// two slot edges, 1 -> 2 of capacity 4 and 3 -> 4 of capacity 1, each with
// its base constraints; a run state holds the graphs.
class RtmFlowScans : public testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmFlowScans() : RTM_TEST_CONSTRAINT_GRAPHS(8) {}
    // Five nodes because id 0 is the host node, which leaves 1 to 4 for the ends of the two slots.
    void SetUp() override { make(5, {{1, 2, 0, 4}, {3, 4, 0, 1}}); }
    // A test may call this again after SetUp to swap in graphs of another size. The graphs are
    // built in the fixture's members and then moved into a new run state, so afterwards they are
    // reached through m_state or graph(), no longer through m_dual and m_graph.
    void make(unsigned int num_nodes, const std::vector<RTM_TEST_EDGE>& edges)
    {
        build(num_nodes, edges);
        rtm_test_make_domain(m_domain, 2);
        std::vector<std::vector<unsigned int>> cts(num_nodes);
        // Every id from 3 up falls in transfer 1, however many nodes there are; node 0 keeps an
        // empty list.
        for (unsigned int n = 1; n < num_nodes; ++n) cts[n] = {n <= 2 ? 0u : 1u};
        add_cts(m_domain, cts);
        m_state = std::make_unique<RTM_FLOW_STATE>();
        m_state->adopt_graphs(std::move(m_dual), std::move(m_graph));
        m_state->make_cumulative_solution();
        // Drops what the building logged, so that later log checks see the lines of the scan under
        // test.
        msg_clear_records();
    }
    void TearDown() override { m_state.reset(); }

    RTM_CONSTRAINT_GRAPH& graph() { return *m_state->constraint_graph(); }
    // Hold kinds and non-timing kinds enter the graph through different calls, chosen by type. A
    // setup edge also needs a slack and a transfer and goes through setup() instead. A null edge
    // fails the test without ending it.
    RBF_EDGE* edge(uint32_t u, uint32_t v, int w, RBF_EDGE::EDGE_TYPE type, uint32_t slot = RBF_EDGE::INVALID_ID)
    {
        RBF_EDGE* e = nullptr;
        if (RBF_EDGE::is_hold(type))
            graph().add_hold_constraint_edge(u, v, w, type, slot, RBF_EDGE::INVALID_ID, &e, 0, 0);
        else
            graph().add_non_timing_constraint_edge(u, v, w, type, slot, RBF_EDGE::INVALID_ID, &e, {});
        EXPECT_NE(e, nullptr);
        return e;
    }
    RBF_EDGE* setup(uint32_t u, uint32_t v, int w, RTM_SLACK slack, int sct)
    {
        RBF_EDGE* e = nullptr;
        graph().add_setup_constraint_edge(u, v, w, RBF_EDGE::SETUP, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &e,
                                          slack, sct, {});
        EXPECT_NE(e, nullptr);
        return e;
    }
    std::pair<int, int> violations(const RTM_RETIMING_SOLUTION* solution = nullptr)
    {
        // The counts start at -1, which no count can be, so a scan that leaves one untouched
        // cannot pass for a result of 0.
        int hold = -1;
        int arch = -1;
        RTM_FLOW::count_constraint_violations(*m_state, hold, arch, solution, false);
        return {hold, arch};
    }

    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

TEST_F(RtmFlowScans, OnlyNegativeBasicAndArchitectureEdgesAreUnsatisfied)
{
    EXPECT_TRUE(RTM_FLOW::are_architectural_constraints_satisfied(*m_state));
    EXPECT_TRUE(rtm_logged("RTM_FLOW: Total of 0 unsatisfied architecture or basic constraints"));
    // Other kinds at -1 do not count.
    setup(1, 2, -1, RTM_SLACK(-100, 1000), 0);
    edge(3, 4, -1, RBF_EDGE::DYNAMIC_HOLD);
    edge(2, 1, -1, RBF_EDGE::DONT_TOUCH);
    EXPECT_TRUE(RTM_FLOW::are_architectural_constraints_satisfied(*m_state));
    // Same nodes and weight as the DONT_TOUCH edge that just passed: the type alone makes it
    // count.
    edge(2, 1, -1, RBF_EDGE::ARCHITECTURAL, 0);
    EXPECT_FALSE(RTM_FLOW::are_architectural_constraints_satisfied(*m_state));
    EXPECT_TRUE(rtm_logged("RTM_FLOW: Total of 1 unsatisfied architecture or basic constraints"));
    // A weight of -2 raises the total by one, not two: edges are counted, not missing registers.
    edge(4, 3, -2, RBF_EDGE::BASIC, 1);
    EXPECT_FALSE(RTM_FLOW::are_architectural_constraints_satisfied(*m_state));
    EXPECT_TRUE(rtm_logged("RTM_FLOW: Total of 2 unsatisfied architecture or basic constraints"));
}

TEST_F(RtmFlowScans, ArchitectureExcessIsCountedOnlyAboveOneRegisterPerNode)
{
    // Weight 0 on the slot of capacity 4 (edge 0) and of capacity 1 (edge 1).
    edge(2, 1, 0, RBF_EDGE::ARCHITECTURAL, 0);
    edge(4, 3, 0, RBF_EDGE::ARCHITECTURAL, 1);
    struct CASE
    {
        int base;
        int arch;
    };
    // Base 3 allows min(capacity - 1, 2) more: 2 on the first slot, none on
    // the second.
    for (const CASE& c : {CASE{1, 0}, CASE{0, 0}, CASE{2, 1}, CASE{3, 2}, CASE{9, 3}}) {
        // An edge adds max(0, min(capacity - 1, base - 1) - weight). At base 9 the first slot
        // gives min(3, 8) = 3 and the second min(0, 8) = 0; at base 2 they give 1 and 0; bases 1
        // and 0 add nothing.
        SCOPED_OPTION base(CFG::RTM_BASE_NUM_REG_PER_NODE, c.base);
        EXPECT_EQ(violations(), std::make_pair(0, c.arch)) << c.base;
    }
}

TEST_F(RtmFlowScans, HoldViolationsCountNegativeHoldEdgesUnderTheSolution)
{
    edge(1, 2, -1, RBF_EDGE::STATIC_HOLD);
    edge(3, 4, -1, RBF_EDGE::DYNAMIC_HOLD);
    RBF_EDGE* tight = edge(2, 1, 0, RBF_EDGE::DYNAMIC_HOLD);
    // A relaxed weight counts unrelaxed; disabled edges do not count.
    RBF_EDGE* relaxed = edge(4, 3, -1, RBF_EDGE::DYNAMIC_HOLD);
    relaxed->relax_weight();
    graph().disable_constraint(edge(1, 3, -5, RBF_EDGE::DYNAMIC_HOLD));
    // The three are 1 -> 2, 3 -> 4 and the relaxed 4 -> 3; a hold edge at exactly 0 is no
    // violation.
    EXPECT_EQ(violations(), std::make_pair(3, 0));

    // r[src] - r[dst] is added to every weight.
    struct CASE
    {
        unsigned int node;
        int r;
        int hold;
    };
    // Node 2 at -1 fixes 1 -> 2 and breaks 2 -> 1; node 3 at 1 fixes 3 -> 4
    // and breaks 4 -> 3 further.
    for (const CASE& c : {CASE{2, -1, 3}, CASE{3, 1, 2}, CASE{2, 1, 3}}) {
        RTM_RETIMING_SOLUTION solution(m_state->dual_graph());
        solution.set_r(c.node, c.r);
        // The third case by hand: 1 -> 2 becomes -1 + 0 - 1 = -2 and 2 -> 1 becomes 0 + 1 - 0 = 1,
        // while 3 -> 4 and 4 -> 3 stay at -1, so three are negative. An edge at -2 still counts
        // once.
        EXPECT_EQ(violations(&solution), std::make_pair(c.hold, 0)) << c.node << " " << c.r;
    }
    // The solution is applied while counting; the stored weight must stay as it was.
    EXPECT_EQ(tight->get_weight(), 0);
}

TEST_F(RtmFlowScans, ViolationCountsOnWorkersAreThoseOfOneWalk)
{
    // About 60000 hold edges of weights -2 .. 1 among 260 nodes, and
    // architectural edges on both slots among the first and the last ids,
    // under lags that break and fix many: several id ranges.
    const unsigned int n = 260;
    make(n, {{1, 2, 0, 4}, {3, 4, 0, 1}});
    SCOPED_OPTION base(CFG::RTM_BASE_NUM_REG_PER_NODE, 3);
    RTM_RETIMING_SOLUTION solution(m_state->dual_graph());
    // Lags run from -2 to 2; nodes 1 to 4 get 0, 2, -1 and 1. The remainder is cast to int before
    // the subtraction, which would wrap around in unsigned arithmetic.
    for (unsigned int v = 1; v < n; ++v) solution.set_r(v, static_cast<int>(v * 7 % 5) - 2);
    const auto retimed = [&](uint32_t u, uint32_t v, int w) { return w + solution.get_r(u) - solution.get_r(v); };
    int hold = 0;
    int arch = 0;
    // Slot 0 allows min(4 - 1, 2) registers more, slot 1 none.
    const auto arch_edges = [&](int weight) {
        edge(2, 1, weight, RBF_EDGE::ARCHITECTURAL, 0);
        // With weight -1 the edge is retimed to -1 + 2 - 0 = 1 and lacks 2 - 1 = 1 register; with
        // weight 0 it reaches 2 and lacks none.
        arch += std::max(0, 2 - retimed(2, 1, weight));
        edge(4, 3, weight, RBF_EDGE::ARCHITECTURAL, 1);
        arch += std::max(0, -retimed(4, 3, weight));
    };
    arch_edges(-1);
    unsigned int k = 0;
    for (uint32_t u = 1; u < n; ++u)
        for (uint32_t v = 1 + u % 2; v < n; ++v, ++k) {
            if (u == v) continue;
            const int w = static_cast<int>(k % 4) - 2;
            // The weight repeats every 4 values of k and the kind every 3, so both hold kinds meet
            // all four weights.
            edge(u, v, w, k % 3 == 0 ? RBF_EDGE::STATIC_HOLD : RBF_EDGE::DYNAMIC_HOLD);
            if (retimed(u, v, w) < 0) ++hold;
        }
    arch_edges(0);
    ASSERT_GT(graph().get_num_edges(), 50000u);
    EXPECT_GT(hold, 10000);
    EXPECT_GT(arch, 0);
    for (const int threads : {1, 4}) {
        // The claim lasts for one pass of the loop. The expected counts were summed above without
        // the scan, so both thread counts are held to the same independent figures.
        const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        EXPECT_EQ(violations(&solution), std::make_pair(hold, arch)) << threads;
    }
}

TEST_F(RtmFlowScans, StrictCheckSkipsSetupEdgesThatAreNotCritical)
{
    // One threshold per transfer. A setup edge is checked when its slack is below the threshold:
    // -50 is above -100 and is skipped, -150 is below it and fails on its weight of -1.
    const RTM_SLACK_VEC thresholds(2, RTM_SLACK(-100, 1000));
    RBF_EDGE* not_critical = setup(1, 2, -1, RTM_SLACK(-50, 1000), 0);
    EXPECT_EQ(internal_error_text([&] { RTM_FLOW::check_strict_violations(*m_state, thresholds, nullptr); }), "");
    RBF_EDGE* critical = setup(3, 4, -1, RTM_SLACK(-150, 1000), 1);
    EXPECT_EQ(internal_error_text([&] { RTM_FLOW::check_strict_violations(*m_state, thresholds, nullptr); }),
              "!failed");
    EXPECT_TRUE(rtm_logged("WARNING: failed constraint: new weight: -1; " + critical->dump(&m_info)));
    EXPECT_FALSE(rtm_logged_containing(not_critical->dump(&m_info)));

    // The solution lifts the critical edge; a relaxed edge is never checked.
    RTM_RETIMING_SOLUTION solution(m_state->dual_graph());
    // Retimes 3 -> 4 to -1 + 1 - 0 = 0.
    solution.set_r(3, 1);
    EXPECT_EQ(internal_error_text([&] { RTM_FLOW::check_strict_violations(*m_state, thresholds, &solution); }), "");
    edge(2, 1, -3, RBF_EDGE::BASIC)->relax_weight();
    EXPECT_EQ(internal_error_text([&] { RTM_FLOW::check_strict_violations(*m_state, thresholds, &solution); }), "");
    // Every failure is logged before the error.
    edge(2, 1, -2, RBF_EDGE::BASIC);
    // The weight -1 failure was already logged above, so without this the last check could be met
    // by the old line.
    msg_clear_records();
    EXPECT_EQ(internal_error_text([&] { RTM_FLOW::check_strict_violations(*m_state, thresholds, nullptr); }),
              "!failed");
    EXPECT_TRUE(rtm_logged_containing("WARNING: failed constraint: new weight: -2; "));
    EXPECT_TRUE(rtm_logged_containing("WARNING: failed constraint: new weight: -1; "));
}

TEST_F(RtmFlowScans, PessimisticSetupEdgesTakeTheCurrentSlackOnce)
{
    RTM_SLACK_VEC current(2, RTM_SLACK(-300, 1000));
    // Larger than the relationship an edge can give back: the corrected edge of transfer 1 ends at
    // 16777215, which is 2^24 - 1.
    current[1] = RTM_SLACK(-300, 20000000);
    RBF_EDGE* pessimistic = setup(1, 2, -1, RTM_SLACK(-500, 1000), 0);
    // Slacks are compared relative to their relationships: -600 / 2000 is -0.3, the same as the
    // current -300 / 1000, so this edge is borderline although its raw slack is lower.
    RBF_EDGE* borderline = setup(2, 1, -1, RTM_SLACK(-600, 2000), 0);
    RBF_EDGE* wide = setup(3, 4, -1, RTM_SLACK(-500, 1000), 1);
    // Not looked at: a weight of 0 or more, every clock transfer.
    RBF_EDGE* satisfied = setup(4, 3, 0, RTM_SLACK(-900, 1000), 1);
    RBF_EDGE* all = setup(1, 3, -1, RTM_SLACK(-900, 1000), -1);
    // Taken before the scan, because the log shows the edge with the slack it had before the
    // correction.
    const std::string pessimistic_text = pessimistic->dump(&m_info);
    const std::string borderline_text = borderline->dump(&m_info);

    KTL_HASH_SET_LITE<int> corrected;
    KTL_BOOL_VECTOR flags;
    flags.resize(2, false);
    RTM_FLOW::detect_pessimism(*m_state, corrected, current, flags);
    EXPECT_TRUE(flags[0]);
    EXPECT_TRUE(flags[1]);
    EXPECT_EQ(pessimistic->get_raw_slack(), -300);
    EXPECT_EQ(pessimistic->get_relationship(), 1000u);
    EXPECT_EQ(pessimistic->get_type(), RBF_EDGE::SETUP);
    EXPECT_EQ(wide->get_raw_slack(), -300);
    EXPECT_EQ(wide->get_relationship(), 16777215u);
    EXPECT_EQ(borderline->get_raw_slack(), -600);
    EXPECT_EQ(satisfied->get_raw_slack(), -900);
    EXPECT_EQ(all->get_raw_slack(), -900);
    EXPECT_TRUE(rtm_logged("PESSIMISM: Failing edge " + pessimistic_text));
    EXPECT_TRUE(rtm_logged("BORDERLINE: Failing edge " + borderline_text));
    // The set holds the pessimistic and the wide edge. The borderline one is logged but left out,
    // so a later call can still correct it.
    EXPECT_EQ(corrected.size(), 2u);

    // A corrected edge is only a repeat later, even when the transfer
    // improves; the borderline edge is now pessimistic.
    msg_clear_records();
    current[0] = RTM_SLACK(-100, 1000);
    // Cleared so that the flags tell about the second call: the borderline edge sets flag 0, and
    // the repeat in transfer 1 sets nothing.
    flags.assign(0, 1, false);
    const std::string second_text = borderline->dump(&m_info);
    RTM_FLOW::detect_pessimism(*m_state, corrected, current, flags);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);
    EXPECT_EQ(pessimistic->get_raw_slack(), -300);
    // At -0.3 the edge is now worse than the current -100 / 1000 = -0.1 and takes over that slack.
    EXPECT_EQ(borderline->get_raw_slack(), -100);
    EXPECT_TRUE(rtm_logged("PESSIMISM: Keeping repeat edge " + pessimistic->dump(&m_info)));
    EXPECT_TRUE(rtm_logged("PESSIMISM: Keeping repeat edge " + wide->dump(&m_info)));
    EXPECT_TRUE(rtm_logged("PESSIMISM: Failing edge " + second_text));
    EXPECT_EQ(corrected.size(), 3u);
}

TEST_F(RtmFlowScans, LagExtremesOfTheCumulativeSolution)
{
    RTM_RETIMING_SOLUTION& solution = *m_state->cumulative_solution();
    struct CASE
    {
        std::vector<int> r;
        int max_r;
        int min_r;
    };
    for (const CASE& c : {CASE{{0, -2, 0, 3, 0}, 3, -2}, CASE{{0, 1, 2, 1, 1}, 2, 0}, CASE{{0, -1, -4, 0, 0}, 0, -4}}) {
        // Sets every node, so no lag of the previous case is left. In the second case nodes 1 to 4
        // are all at 1 or more and the minimum is still 0, the lag of node 0.
        for (unsigned int n = 0; n < c.r.size(); ++n) solution.set_r(n, c.r[n]);
        msg_clear_records();
        RTM_FLOW::collect_r_max_stats(*m_state);
        EXPECT_TRUE(
            rtm_logged("Maximum r is " + std::to_string(c.max_r) + ". Minimum r is " + std::to_string(c.min_r)));
        EXPECT_EQ(rtm_int_stat("Maximum number of forward register moves over a dual graph node"), c.max_r);
        // Backward moves are reported as a positive number: a minimum of -4 gives 4.
        EXPECT_EQ(rtm_int_stat("Maximum number of backward register moves over a dual graph node"), -c.min_r);
    }
    // The checkpoints' solution is read with checkpoints on; this state has none.
    SCOPED_OPTION checkpoints(CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS, true);
    EXPECT_EQ(internal_error_text([&] { RTM_FLOW::collect_r_max_stats(*m_state); }), "m_debug_cumulative_solution");
}

TEST_F(RtmFlowScans, ADualGraphOfTheHostNodeAloneHasNoLags)
{
    // Replaces the graphs of SetUp by node 0 alone, so there is no other lag to take an extreme
    // from and both must come out as 0.
    make(1, {});
    RTM_FLOW::collect_r_max_stats(*m_state);
    EXPECT_TRUE(rtm_logged("Maximum r is 0. Minimum r is 0"));
    EXPECT_EQ(rtm_int_stat("Maximum number of forward register moves over a dual graph node"), 0);
    EXPECT_EQ(rtm_int_stat("Maximum number of backward register moves over a dual graph node"), 0);
}

}  // namespace
