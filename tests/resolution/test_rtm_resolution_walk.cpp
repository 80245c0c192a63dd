// The resolution walk: passes, recursion into neighbouring groups, the
// checkpoint stop, the round's outcome and what it leaves in the queues.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_group_design.h"
#include "tests/support/rtm_test_resolution_round.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// A ring of three registers: q3 -> (AND with a) -> q1 -> (NOT) -> q2 ->
// (buffer) -> q3, and z after q3. Every slot holds one register and may
// lose it.
const char* const s_ring_blif = R"(.model ring
.inputs a
.outputs z
.names a q3 n1
11 1
.latch n1 q1 0
.names q1 n2
0 1
.latch n2 q2 0
.names q2 n3
1 1
.latch n3 q3 0
.names q3 z
1 1
.end
)";

// The ring's regions: n1 after q1, n2 after q2, n4 after q3 (with z).
struct RING : RTM_TEST_RESOLUTION_ROUND
{
    RING() : RTM_TEST_RESOLUTION_ROUND("ring", s_ring_blif)
    {
        q1 = edge("q1");
        q2 = edge("q2");
        q3 = edge("q3");
        n1 = dst(q1);
        n2 = dst(q2);
        n4 = dst(q3);
    }
    unsigned int q1, q2, q3, n1, n2, n4;
};

class ResolutionWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    static std::string pass_line(int pass, int moved, int remaining, int counter)
    {
        return "Resolution Iteration " + std::to_string(pass) + " moved " + std::to_string(moved) + " register(s), " +
               std::to_string(remaining) + " are remaining. Resolution counter = " + std::to_string(counter);
    }
};

TEST_F(ResolutionWalk, ZeroIncrementMakesOnePassThatMovesNothing)
{
    RING ring;
    ring.open();
    const RTM_RESOLUTION_RESULT_INFO info = ring.m_res->apply();
    EXPECT_EQ(info.moved, 0u);
    EXPECT_EQ(info.status, RTM_RESOLUTION_SUCCESS);
    EXPECT_TRUE(debug_logged_in_order({"Resolution begin", "Resolution node walking begins", pass_line(1, 0, 0, 0),
                                       "First phase of resolution: success."}));
    EXPECT_FALSE(rtm_logged_containing("Resolution Iteration 2"));
    ring.expect_counts_of_increment();
}

// Lags of the ring's regions, in id order of the walk: n1 first.
TEST_F(ResolutionWalk, PassesRecurseOnlyWhereAnEdgeLacksRegisters)
{
    struct CASE
    {
        const char* what;
        int r1, r2, r4;
        std::vector<std::string> pass_lines;  // (pass, moved, remaining)
        bool recursion;
    };
    const CASE cases[] = {
        {"enough on every emit edge", 1, 0, 0, {pass_line(1, 1, 0, 0)}, false},
        {"n1 takes two from q1: n4 supplies one", 2, 0, 1, {pass_line(1, 3, 0, 0)}, true},
        // n1 -> n4 -> n2 -> n1 (claimed: lag 0). n2 may move only what q2
        // holds (1 of 2); its other register goes in the second pass.
        {"claimed group ends the recursion", 2, 2, 2, {pass_line(1, 5, 1, 0), pass_line(2, 1, 0, 0)}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        msg_clear_records();
        RING ring;
        SCOPED_OPTION verbose(CFG::RTM_RESOLUTION_VERBOSE, true);
        ring.lag(ring.n1, c.r1);
        ring.lag(ring.n2, c.r2);
        ring.lag(ring.n4, c.r4);
        ring.open(true);
        const RTM_RESOLUTION_RESULT_INFO info = ring.m_res->apply();
        EXPECT_EQ(info.status, RTM_RESOLUTION_SUCCESS);
        EXPECT_TRUE(debug_logged_in_order(c.pass_lines));
        EXPECT_FALSE(rtm_logged_containing("Resolution Iteration " + std::to_string(c.pass_lines.size() + 1)));
        EXPECT_EQ(rtm_logged_containing("Need to recurse on remote_node"), c.recursion);
        if (c.r4 != 0) {
            EXPECT_TRUE(rtm_logged("Need to recurse on remote_node " + std::to_string(ring.n4) +
                                   " (r=" + std::to_string(c.r4) + ")"));
        }
        if (c.r2 != 0) {
            EXPECT_TRUE(rtm_logged("Constraining registers to move from 2 to 1 for edge " + std::to_string(ring.q2)));
        }
        ring.expect_counts_of_increment();
    }
}

// The edges a node takes from but whose other end is the node itself, or
// its group.
TEST_F(ResolutionWalk, EdgesInsideTheGroupNeverRecurse)
{
    const std::string closed_group = rtm_test_group_blif();
    struct CASE
    {
        const char* design;
        const char* blif;    // nullptr: the example of that name
        const char* keeper;  // a slot inside the group, holding a register
        const char* skip_line;
    };
    const CASE cases[] = {
        {"s27", nullptr, "G5", "Skipping self-edge"},
        {"closed_group", closed_group.c_str(), "q", "Skipping group self-edge"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.design);
        msg_clear_records();
        RTM_TEST_RESOLUTION_ROUND round(c.design, c.blif, 1000, false,
                                        c.blif != nullptr ? BLIF_PLACEMENT_FILE_ORDER : BLIF_PLACEMENT_WIRELENGTH);
        SCOPED_OPTION verbose(CFG::RTM_RESOLUTION_VERBOSE, true);
        // The whole group moves two registers forward: more than the one in
        // the slot.
        const unsigned int node = round.dst(round.edge(c.keeper));
        std::vector<unsigned int> group = round.m_res->get_scc_node_list(round.m_run.graph().get_node(node));
        for (unsigned int n : group) round.lag(n, 2);
        round.open(true);
        const RTM_RESOLUTION_RESULT_INFO info = round.m_res->apply();
        EXPECT_EQ(info.moved, 2u);
        EXPECT_TRUE(rtm_logged_containing(c.skip_line));
        EXPECT_FALSE(rtm_logged_containing("Need to recurse on remote_node"));
        EXPECT_EQ(round.q(round.edge(c.keeper)), 1u);
        round.expect_counts_of_increment();
    }
}

TEST_F(ResolutionWalk, BrokenWalksAreInternalErrors)
{
    struct CASE
    {
        const char* what;
        std::function<void(RING&)> setup;  // on the open round
        std::function<std::string(RING&)> text;
    };
    const CASE cases[] = {
        {"no pass can move: the ring's queues are empty",
         [](RING& r) {
             for (unsigned int n : {r.n1, r.n2, r.n4}) r.lag(n, 1);
             for (unsigned int e : {r.q1, r.q2, r.q3}) r.state(e).m_q.clear();
         },
         [](RING&) { return std::string("remaining == 0"); }},
        {"the region before q1 does not move", [](RING& r) { r.lag(r.n1, 2); },
         [](RING& r) { return "node_id " + std::to_string(r.n1) + " remote_node_id " + std::to_string(r.n4); }},
        {"backward against forward",
         [](RING& r) {
             r.lag(r.n1, -2);
             r.lag(r.n2, 1);
         },
         [](RING& r) { return "node_id " + std::to_string(r.n1) + " remote_node_id " + std::to_string(r.n2); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        RING ring;
        ring.open();
        c.setup(ring);
        EXPECT_EQ(rtm_internal_error([&] { ring.m_res->apply(); }), c.text(ring));
    }

    // A group whose nodes carry different lags: the first two-node group of
    // s5378.
    RTM_TEST_RESOLUTION_ROUND round("s5378");
    const RTM_SCC& scc = round.m_run.scc();
    std::vector<unsigned int> group;
    for (uint64_t g = 0; g < scc.get_num_groups() && group.empty(); ++g)
        if (scc.get_group_node_list(g).size() == 2) group = scc.get_group_node_list(g);
    ASSERT_EQ(group.size(), 2u);
    round.lag(group.back(), 1);
    round.open();
    EXPECT_EQ(rtm_internal_error([&] { round.m_res->apply(); }), "r_val == first_r_val");
}

// s27's region with three self-loops moves two registers in one frame; the
// stop after the first move leaves the second lag unapplied.
TEST_F(ResolutionWalk, CheckpointStopEndsTheRoundAtOnce)
{
    RTM_TEST_RESOLUTION_ROUND round("s27", nullptr, 1);
    const unsigned int node = round.dst(round.edge("G5"));
    round.lag(node, 2);
    round.open(false, true);
    const RTM_RESOLUTION_RESULT_INFO info = round.m_res->apply();
    EXPECT_EQ(info.status, RTM_RESOLUTION_SUCCESS);
    // The frame's count, not the one move made.
    EXPECT_EQ(info.moved, 2u);
    EXPECT_EQ(round.m_res->checkpoint_count(), 1);
    EXPECT_EQ(round.m_res->remaining().get_r(node), 1);
    EXPECT_TRUE(rtm_logged("atom debug checkpoint #1"));
    EXPECT_TRUE(rtm_logged(pass_line(1, 2, 0, 1)));
    EXPECT_FALSE(rtm_logged_containing("Resolution Iteration 2"));
    EXPECT_TRUE(round.m_res->is_stopped_for_checkpoint());
}

// With both options on, the part of the increment applied before the stop
// becomes the run's debug cumulative solution.
TEST_F(ResolutionWalk, DebugCumulativeSolutionFollowsTheAppliedIncrement)
{
    struct CASE
    {
        bool fv, checkpoints, made;
        const char* error;  // "" for none
        int expected;       // the node's lag in the debug solution; -1: not made
    };
    const CASE cases[] = {
        {true, true, true, "", 1},
        {true, true, false, "m_debug_cumulative_solution", -1},
        {true, false, false, "", -1},
        {false, true, false, "", -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.fv) + std::to_string(c.checkpoints) + std::to_string(c.made));
        RTM_TEST_RESOLUTION_ROUND round("s27", nullptr, 1);
        SCOPED_OPTION fv(CFG::RTM_ENABLE_ONESPIN_FV, c.fv);
        SCOPED_OPTION checkpoints(CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS, c.checkpoints);
        if (c.made) round.m_run.state().make_debug_cumulative_solution();
        const unsigned int node = round.dst(round.edge("G5"));
        round.lag(node, 2);
        round.open(false, true);
        EXPECT_EQ(internal_error_text([&] { round.m_res->apply(); }), c.error);
        const RTM_RETIMING_SOLUTION* debug = round.m_run.state().debug_cumulative_solution();
        if (c.expected < 0) {
            EXPECT_EQ(debug, nullptr);
        } else {
            ASSERT_NE(debug, nullptr);
            EXPECT_EQ(debug->get_r(node), c.expected);
        }
    }
}

TEST_F(ResolutionWalk, ForcedRestartOnlyAfterTheFirstSolution)
{
    for (const bool zero_cumulative : {true, false}) {
        SCOPED_TRACE(zero_cumulative);
        msg_clear_records();
        RTM_TEST_RESOLUTION_ROUND round("s27");
        SCOPED_OPTION force(CFG::RTM_FORCE_RESOLUTION_RESTART_FROM_SCRATCH, true);
        if (!zero_cumulative) round.m_cumulative.set_r(round.dst(round.edge("G5")), 1);
        round.open();
        const RTM_RESOLUTION_RESULT_INFO info = round.m_res->apply();
        EXPECT_EQ(info.status, zero_cumulative ? RTM_RESOLUTION_SUCCESS : RTM_RESOLUTION_RETRY_FROM_SCRATCH);
        EXPECT_EQ(rtm_logged("FORCING RESOLUTION FROM SCRATCH"), !zero_cumulative);
        EXPECT_TRUE(rtm_logged("First phase of resolution: success."));
        if (!zero_cumulative) {
            EXPECT_TRUE(
                debug_logged_in_order({"First phase of resolution: success.", "FORCING RESOLUTION FROM SCRATCH"}));
        }
    }
}

// In early retiming a successful walk ends with the slot scan, unless the
// INI key turns it off. A slot given a register of another clock makes the
// scan answer retry.
TEST_F(ResolutionWalk, EarlyRetimingScansSlotsForIncompatibleRegisters)
{
    const char* const two_clocks = s_rtm_test_two_clocks_and_blif;
    struct CASE
    {
        const char* ini;  // nullptr: not set
        RTM_RESOLUTION_RESULT_TYPE expected;
    };
    const CASE cases[] = {{nullptr, RTM_RESOLUTION_RETRY}, {"off", RTM_RESOLUTION_SUCCESS}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.ini == nullptr ? "default" : c.ini);
        if (c.ini != nullptr) cfg_set_value("rtm_early_extra_check_clock_compatibility", c.ini);
        RTM_TEST_RESOLUTION_ROUND round("two_clocks", two_clocks);
        round.open();
        round.m_run.state().set_early_rtm(true);
        // The region before p (an input) moves p's registers on by one.
        const unsigned int p = round.edge("p");
        round.lag(round.src(p), 1);
        QUEUE_POWERS_UP_INFO other = round.state(p).m_q.front();
        other.m_origin_edge = round.edge("q");
        round.state(p).push(other);
        const RTM_RESOLUTION_RESULT_TYPE status = round.m_res->apply().status;
        round.m_run.state().set_early_rtm(false);
        cfg_unset_value("rtm_early_extra_check_clock_compatibility");
        EXPECT_EQ(status, c.expected);
    }
}

// A lag vector from the solver as the round's increment: the constraint
// graph's own edges plus a forward bound at the region after G14, on s298;
// G14's register then fans out over many slots. Gives the number of
// regions with a lag.
int l_solve_s298_with_bound(RTM_TEST_RESOLUTION_ROUND& round)
{
    using SOLVER = RTM_MBFCT_SOLVER<RTM_CONSTRAINT_GRAPH>;
    RTM_CONSTRAINT_GRAPH& cg = *round.m_run.state().constraint_graph();
    cg.add_reg_compatibility_constraint(round.dst(round.edge("G14")), false, 1, 0, 0);
    SOLVER solver;
    RTM_CONSTRAINT_GRAPH::NEW_NEG_CYCLES cycles;
    const RTM_SLACK_VEC thresholds(1, RTM_SLACK{0, 1000});
    EXPECT_TRUE(solver.solve<SOLVER::SKIP_EDGE_DEFAULT>(round.m_incremental, cycles, thresholds, cg, -1, nullptr,
                                                        nullptr, nullptr, 1, 100));
    int moving = 0;
    for (int r : round.m_incremental.get_r_vector()) moving += r != 0;
    return moving;
}

// The round leaves every slot with the count of the solver's vector.
TEST_F(ResolutionWalk, SolverLagVectorEndsWithItsCountsInEverySlot)
{
    RTM_TEST_RESOLUTION_ROUND round("s298");
    EXPECT_GT(l_solve_s298_with_bound(round), 2);

    round.open();
    const RTM_RESOLUTION_RESULT_INFO info = round.m_res->apply();
    EXPECT_EQ(info.status, RTM_RESOLUTION_SUCCESS);
    EXPECT_GT(info.moved, 0u);
    EXPECT_TRUE(round.m_res->remaining().is_zero());
    round.expect_counts_of_increment();
}

// A pass goes by the nodes without remaining lag unless the sanity checks
// (or the verbose log) ask for every node: both walks leave the same queues
// with the same registers, moved and remaining, on the ring with lags of
// both signs (and a claimed group) and on the solver's vector for s298.
TEST_F(ResolutionWalk, NodesWithoutLagPassedByLeaveTheRoundOfAFullWalk)
{
    auto image = [](RTM_TEST_RESOLUTION_ROUND& round, bool visit_all) {
        const SCOPED_OPTION sanity(CFG::RTM_SANITY_CHECKS, visit_all);
        round.open();
        const RTM_RESOLUTION_RESULT_INFO info = round.m_res->apply();
        std::vector<std::string> lines{std::to_string(info.status) + " moved " + std::to_string(info.moved)};
        for (const RES_EDGE_STATE& state : round.m_res->edge_states()) {
            std::string line = std::to_string(state.m_reg) + std::to_string(state.m_bypassed) +
                               std::to_string(state.m_forward_order) + std::to_string(state.m_touched);
            for (const QUEUE_POWERS_UP_INFO& reg : state.m_q)
                line += " " + std::to_string(reg.m_origin_edge) + "/" + std::to_string(reg.m_name_edge) + "/" +
                        std::to_string(static_cast<int>(reg.m_node)) + "/" + std::to_string(reg.m_move_r_val) + "/" +
                        std::to_string(reg.m_depth);
            lines.push_back(line);
        }
        for (int r : round.m_res->remaining().get_r_vector()) lines.push_back(std::to_string(r));
        return lines;
    };
    std::vector<std::string> walks[2];
    const int ring_lags[][3] = {{2, 2, 2}, {-1, 0, 0}, {-1, -1, 0}, {-2, -1, 0}};
    for (const auto& lags : ring_lags) {
        SCOPED_TRACE(std::to_string(lags[0]) + " " + std::to_string(lags[1]) + " " + std::to_string(lags[2]));
        for (int k = 0; k < 2; ++k) {
            RING ring;
            ring.lag(ring.n1, lags[0]);
            ring.lag(ring.n2, lags[1]);
            ring.lag(ring.n4, lags[2]);
            walks[k] = image(ring, k == 1);
        }
        EXPECT_EQ(walks[0], walks[1]);
    }
    for (int k = 0; k < 2; ++k) {
        RTM_TEST_RESOLUTION_ROUND round("s298");
        // Most regions keep no lag: those are the ones passed by.
        const int moving = l_solve_s298_with_bound(round);
        EXPECT_GT(moving, 2);
        EXPECT_LT(static_cast<unsigned int>(moving), round.m_run.graph().get_num_nodes() / 2);
        walks[k] = image(round, k == 1);
    }
    EXPECT_EQ(walks[0], walks[1]);
}

}  // namespace
