// Single register moves: what the queues hold afterwards, orientation,
// origin, name and depth of the new registers, when power-up values are
// evaluated, the failures that become constraints, and checkpoints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_resolution_round.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
// All bits set is how an edge id says "none" here. The cast gives it the unsigned type of the
// queue fields, so that comparing against m_origin_edge or m_name_edge mixes no signs.
constexpr unsigned int l_none = static_cast<unsigned int>(-1);

// qa and qb feed an AND region whose output drives q1, q2 and q3.
const char* const s_fan_blif = R"(.model fan
.inputs a b
.outputs x y z
.latch a qa 0
.latch b qb 0
.names qa qb n
11 1
.latch n q1 0
.latch n q2 0
.latch n q3 0
.names q1 x
1 1
.names q2 y
0 1
.names q3 z
1 1
.end
)";

// Gives each empty input of the two-clock AND region a register that
// descends from q (which reaches the region through a routing slot of its
// own region), so that clk1 and clk2 registers meet.
void l_feed_from_q(RTM_TEST_RESOLUTION_ROUND& round, unsigned int node)
{
    // Call it after open() and before queue sizes are read, since it pushes into the round's edge
    // states. Inputs that already hold a register keep it. Only the empty ones get the q register,
    // and that mix is what brings two clocks together.
    QUEUE_POWERS_UP_INFO reg;
    reg.m_origin_edge = round.edge("q");
    reg.m_name_edge = reg.m_origin_edge;
    for (unsigned int e : round.m_run.node_edges(node, true))
        if (round.q(e) == 0) round.state(e).push(reg);
}

// Round on s_fan_blif with its edges looked up by register name. The base is built first, so
// edge() and dst() already work in the constructor body. node is the AND region that both qa and
// qb enter, and outs are the three edges leaving it.
struct FAN : RTM_TEST_RESOLUTION_ROUND
{
    FAN() : RTM_TEST_RESOLUTION_ROUND("fan", s_fan_blif)
    {
        qa = edge("qa");
        qb = edge("qb");
        outs = {edge("q1"), edge("q2"), edge("q3")};
        node = dst(qa);
    }
    unsigned int qa, qb, node;
    std::vector<unsigned int> outs;
};

class ResolutionMove : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Several tests search the recorded messages, so each one starts with the channel on and
        // the records empty. Otherwise a line logged by an earlier test could satisfy rtm_logged.
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
};

TEST_F(ResolutionMove, ForwardMoveTakesFromEveryInputAndFeedsEveryOutput)
{
    struct CASE
    {
        const char* what;
        bool qa_has_origin;
        int qa_depth;
    };
    // Origin and depth are settled separately. In the first case both inputs have depth 0, so the
    // new registers come from qa with depth 0 + 1 = 1. In the second qa has no origin, so qb
    // supplies it, yet qa's depth still counts: 5 + 1 = 6, although qb's register has depth 0.
    const CASE cases[] = {{"qa first", true, 0}, {"qa without origin, deeper", false, 5}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        FAN fan;
        fan.open();
        fan.lag(fan.node, 1);
        // This reference points into qa's queue, and the move takes that register out. Use it only
        // before fan.move().
        QUEUE_POWERS_UP_INFO& front = fan.state(fan.qa).m_q.front();
        if (!c.qa_has_origin) front.m_origin_edge = l_none;
        front.m_depth = c.qa_depth;

        EXPECT_EQ(fan.move(fan.node), RTM_RESOLUTION_SUCCESS);
        EXPECT_EQ(fan.m_res->remaining().get_r(fan.node), 0);
        for (unsigned int e : {fan.qa, fan.qb}) {
            EXPECT_EQ(fan.q(e), 0u);
            EXPECT_TRUE(fan.state(e).m_bypassed);
        }
        const unsigned int origin = c.qa_has_origin ? fan.qa : fan.qb;
        for (unsigned int e : fan.outs) {
            // One register was there when the round opened and one arrived. A forward move
            // appends, so back() is the new register and front() the old one. The size is asserted
            // first because back() needs a queue that is not empty.
            ASSERT_EQ(fan.q(e), 2u);
            const QUEUE_POWERS_UP_INFO& reg = fan.state(e).m_q.back();
            EXPECT_EQ(reg.m_origin_edge, origin);
            EXPECT_EQ(reg.m_name_edge, l_none);  // not a routing-element region
            EXPECT_EQ(reg.m_node, fan.node);
            // The node and the lag of the move are stored in the register. Together with the
            // origin they tell which move produced it; a register from the start of the round has
            // no node and lag 0.
            EXPECT_EQ(reg.m_move_r_val, 1);
            EXPECT_EQ(reg.m_depth, c.qa_depth + 1);
            EXPECT_TRUE(fan.state(e).m_forward_order);
            EXPECT_FALSE(fan.state(e).m_bypassed);
        }
        EXPECT_TRUE(fan.m_res->check_node()[fan.node]);
    }
}

// q1 -> q2 of the chain is routing only: a region of routing elements.
TEST_F(ResolutionMove, NamePreservationAcrossRoutingKeepsNameAndDepth)
{
    for (const bool preserve : {true, false}) {
        SCOPED_TRACE(preserve);
        RTM_TEST_RESOLUTION_ROUND chain("chain", s_register_chain_blif);
        SCOPED_OPTION name(CFG::RTM_ENABLE_NAME_PRESERVING, preserve);
        const unsigned int q1 = chain.edge("q1");
        const unsigned int q2 = chain.edge("q2");
        const unsigned int node = chain.dst(q1);
        // The test means nothing without this. In a region that is not made of routing elements
        // the name is dropped, as the fan test shows.
        ASSERT_TRUE(chain.m_run.graph().get_node(node).is_re_node());
        chain.open();
        chain.lag(node, 1);
        chain.state(q1).m_q.front().m_depth = 3;
        EXPECT_EQ(chain.move(node), RTM_RESOLUTION_SUCCESS);
        const QUEUE_POWERS_UP_INFO& reg = chain.state(q2).m_q.back();
        // The origin survives either way; only name and depth depend on the option. Starting from
        // depth 3, a preserved register keeps q1 as its name and stays at 3, while an unpreserved
        // one loses the name and becomes 3 + 1 = 4.
        EXPECT_EQ(reg.m_origin_edge, q1);
        EXPECT_EQ(reg.m_name_edge, preserve ? q1 : l_none);
        EXPECT_EQ(reg.m_depth, preserve ? 3 : 4);
    }
}

// s27's one region has three self-loops G5, G6, G7 of one register each.
TEST_F(ResolutionMove, SelfEdgesGiveOneAndReceiveOneUnlessEmpty)
{
    RTM_TEST_RESOLUTION_ROUND round("s27");
    const unsigned int g5 = round.edge("G5"), g6 = round.edge("G6"), g7 = round.edge("G7");
    const unsigned int node = round.dst(g5);
    ASSERT_EQ(round.src(g5), node);
    round.open();
    round.lag(node, 1);
    // Emptied after open(), which fills the queues, so that the node has one self-loop with
    // nothing to give. The move must still succeed, and G7 must neither receive a register nor be
    // marked as bypassed.
    round.state(g7).m_q.clear();
    EXPECT_EQ(round.move(node), RTM_RESOLUTION_SUCCESS);
    for (unsigned int e : {g5, g6}) {
        // The size alone proves nothing, as 1 - 1 + 1 is 1 again. The node stored in the register
        // shows that the old one left and a new one took its place.
        ASSERT_EQ(round.q(e), 1u);
        EXPECT_EQ(round.state(e).m_q.front().m_node, node);  // the new register
    }
    EXPECT_EQ(round.q(g7), 0u);
    EXPECT_FALSE(round.state(g7).m_bypassed);
}

TEST_F(ResolutionMove, ReverseFlipsTheQueueAndLeavesTheFlags)
{
    RES_EDGE_STATE state;
    // Set away from its starting value, so that a reverse() that rebuilt the whole state instead
    // of just the queue would be noticed.
    state.m_touched = true;
    for (int d : {1, 2, 3}) {
        QUEUE_POWERS_UP_INFO reg;
        reg.m_depth = d;
        state.push(reg);
    }
    state.reverse();
    std::vector<int> depths;
    for (const QUEUE_POWERS_UP_INFO& reg : state.m_q) depths.push_back(reg.m_depth);
    EXPECT_EQ(depths, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(state.m_touched);
    // The flag still says forward although the registers are now the other way round. reverse()
    // does not keep the two in step, so its caller has to update m_forward_order.
    EXPECT_TRUE(state.m_forward_order);
    // Flipping must leave the queue with its full limit. A queue rebuilt to fit its three
    // registers would have a smaller capacity and fail here.
    EXPECT_EQ(state.m_q.capacity().capacity(), RES_EDGE_STATE::MAX_QUEUE);
}

// A backward move across the region between q2 and q3 of the chain pushes
// onto q2, which holds registers marked by depth.
TEST_F(ResolutionMove, BackwardPushReversesATouchedForwardQueue)
{
    struct CASE
    {
        const char* what;
        bool touched;
        std::vector<int> before;  // depths, front first
        std::vector<int> after;   // 9: the pushed register
    };
    // With two registers of depth 1 and 2 on a touched queue, the flip gives 2, 1 and the push
    // then appends 9. A single register looks the same flipped or not. On an untouched queue the
    // order stays 1, 2, 9, but the flag still changes to backward.
    const CASE cases[] = {
        {"touched, two registers", true, {1, 2}, {2, 1, 9}},
        {"touched, one register", true, {1}, {1, 9}},
        {"first operation of the round", false, {1, 2}, {1, 2, 9}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        RTM_TEST_RESOLUTION_ROUND chain("chain", s_register_chain_blif);
        const unsigned int q2 = chain.edge("q2");
        const unsigned int q3 = chain.edge("q3");
        const unsigned int node = chain.dst(q2);
        ASSERT_EQ(chain.src(q3), node);
        chain.open();
        chain.lag(node, -1);
        RES_EDGE_STATE& state = chain.state(q2);
        // Copied from a real register before the queue is cleared, so that the markers keep a
        // valid origin and differ in depth alone.
        QUEUE_POWERS_UP_INFO reg = state.m_q.front();
        state.m_q.clear();
        for (int d : c.before) {
            reg.m_depth = d;
            state.push(reg);
        }
        state.m_touched = c.touched;
        // The backward move consumes this register of q3, so the one pushed onto q2 has depth 8 +
        // 1 = 9, a value no marker uses.
        chain.state(q3).m_q.front().m_depth = 8;

        EXPECT_EQ(chain.move(node), RTM_RESOLUTION_SUCCESS);
        std::vector<int> depths;
        for (const QUEUE_POWERS_UP_INFO& r : state.m_q) depths.push_back(r.m_depth);
        EXPECT_EQ(depths, c.after);
        EXPECT_FALSE(state.m_forward_order);
        EXPECT_TRUE(state.m_touched);
    }
}

// Moves in rounds that compute power-up values, where nothing is evaluated.
TEST_F(ResolutionMove, IncompatibleOrVariableLatencyMovesAreNotEvaluated)
{
    struct CASE
    {
        const char* design;
        const char* blif;
        const char* keeper;  // the region after this slot moves forward
        RTM_RESOLUTION_RESULT_TYPE expected;
        int incompatible;  // counter 12 grows by
    };
    const CASE cases[] = {
        {"two_clocks", s_rtm_test_two_clocks_and_blif, "p", RTM_RESOLUTION_RETRY, 1},
        {"s27", nullptr, "G5", RTM_RESOLUTION_SUCCESS, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.design);
        RTM_TEST_RESOLUTION_ROUND round(c.design, c.blif);
        const unsigned int node = round.dst(round.edge(c.keeper));
        round.open(true);
        round.lag(node, 1);
        // A null blif stands for s27, so only the two-clock design is fed. This has to precede the
        // size snapshots below, or the extra registers would be counted as an effect of the move.
        if (c.blif != nullptr) l_feed_from_q(round, node);
        const std::vector<unsigned int> ins = round.m_run.node_edges(node, true);
        const std::vector<unsigned int> outs = round.m_run.node_edges(node, false);
        std::vector<size_t> in_sizes, out_sizes;
        for (unsigned int e : ins) in_sizes.push_back(round.q(e));
        for (unsigned int e : outs) out_sizes.push_back(round.q(e));
        // The counters carry on from whatever ran before, so only the difference across the move
        // is compared.
        const int64_t before = rtm_test_counter(12);

        EXPECT_EQ(round.move(node), c.expected);
        EXPECT_EQ(rtm_test_counter(12) - before, c.incompatible);
        EXPECT_EQ(round.m_alg->m_evaluations, 0);
        EXPECT_EQ(round.m_alg->m_inserts, 0);
        // Applied in full all the same; a self-loop gives one and takes one.
        for (size_t i = 0; i < ins.size(); ++i) {
            if (round.src(ins[i]) != node) {
                EXPECT_EQ(round.q(ins[i]), in_sizes[i] - 1) << ins[i];
            }
        }
        for (size_t i = 0; i < outs.size(); ++i) {
            if (round.dst(outs[i]) != node) {
                EXPECT_EQ(round.q(outs[i]), out_sizes[i] + 1) << outs[i];
            }
        }
    }
}

// Failed power-ups become constraints and retry; counter 10 and the
// reason's counter grow.
TEST_F(ResolutionMove, PowerUpFailuresRetryAndCountTheirReason)
{
    struct CASE
    {
        const char* what;
        bool conflict, no_slot_oterm, no_power_up_in_re;
        const char* keeper;  // the region after this slot moves forward
        // Any value from 0 up means the move fails. 0 is a failure that raises only counter 10, 11
        // and 14 name the additional counter that must grow, and -1 marks the case that succeeds.
        int reason;          // 0: none
    };
    const CASE cases[] = {
        {"consistent", false, false, false, "qa", -1},
        {"conflicting values for one output term", true, false, false, "qa", 11},
        {"produced slot without output term", false, true, false, "qa", 14},
        {"register into a routing element", false, false, true, "q1", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        FAN fan;
        SCOPED_OPTION no_power_up(CFG::RTM_DRIX_NO_POWER_UP, c.no_power_up_in_re);
        fan.m_alg->m_conflict = c.conflict;
        fan.m_alg->m_no_slot_oterm = c.no_slot_oterm;
        const unsigned int from = fan.edge(c.keeper);
        const unsigned int node = fan.dst(from);
        fan.open(true);
        fan.lag(node, 1);
        int64_t before[15];
        for (int i : {10, 11, 14}) before[i] = rtm_test_counter(i);

        const RTM_RESOLUTION_RESULT_TYPE result = fan.move(node);
        const bool fails = c.reason >= 0;
        EXPECT_EQ(result, fails ? RTM_RESOLUTION_RETRY : RTM_RESOLUTION_SUCCESS);
        EXPECT_EQ(rtm_test_counter(10) - before[10], fails ? 1 : 0);
        for (int i : {11, 14}) EXPECT_EQ(rtm_test_counter(i) - before[i], c.reason == i ? 1 : 0) << i;
        EXPECT_EQ(fan.m_alg->m_evaluations, fails ? 0 : 1);

        // The consumed care registers support the failed move's key.
        const RTM_RESOLUTION::POWER_UP_KEY key(from, node, 1);
        const auto& support = fan.m_run.state().constraint_graph()->power_up_support_map();
        EXPECT_EQ(support.exists(key), fails);
        if (fails) {
            std::set<RTM_RESOLUTION::POWER_UP_KEY> expected;
            // Registers from the start of the round have no node and lag 0, hence the key {e,
            // none, 0}. For the AND region the support is {qa, none, 0} and {qb, none, 0}; for the
            // region after q1 it is the q1 entry alone.
            for (unsigned int e : fan.m_run.node_edges(node, true)) expected.insert({e, l_none, 0});
            EXPECT_EQ(support.at(key), expected);
        }
    }
}

TEST_F(ResolutionMove, WithoutRegisterOfKnownOriginTheGroupIsNoLongerChecked)
{
    FAN fan;
    SCOPED_OPTION verbose(CFG::RTM_RESOLUTION_VERBOSE, true);
    fan.open(true);
    fan.lag(fan.node, 1);
    // Both have to lose their origin. With just one cleared, the move would fall back on the
    // other, as in the second case of the forward test.
    for (unsigned int e : {fan.qa, fan.qb}) fan.state(e).m_q.front().m_origin_edge = l_none;
    EXPECT_EQ(fan.move(fan.node), RTM_RESOLUTION_SUCCESS);
    EXPECT_FALSE(fan.m_res->check_node()[fan.node]);
    EXPECT_TRUE(rtm_logged("Using -1 as register to move, power-up care is CARE"));
    // Each output gets a nameless copy of its own last register.
    for (unsigned int e : fan.outs) {
        ASSERT_EQ(fan.q(e), 2u);
        // In the ordinary forward move all outputs share one origin taken from the inputs. Here
        // each output refers to its own edge instead.
        EXPECT_EQ(fan.state(e).m_q.back().m_origin_edge, e);
        EXPECT_EQ(fan.state(e).m_q.back().m_name_edge, l_none);
        EXPECT_EQ(fan.state(e).m_q.back().m_depth, 1);
    }
}

TEST_F(ResolutionMove, CheckpointsCountAcrossRoundsAndForbidFailures)
{
    RTM_TEST_RESOLUTION_ROUND chain("chain", s_register_chain_blif);
    const unsigned int node = chain.dst(chain.edge("q1"));
    for (int round = 1; round <= 2; ++round) {
        chain.open(false, true);
        // The lag has to be set again in each round, because closing the previous one empties the
        // remaining lags. The checkpoint count belongs to the resolution object and survives, so
        // the second pass sees 2.
        chain.lag(node, 1);
        EXPECT_EQ(chain.move(node), RTM_RESOLUTION_SUCCESS);
        EXPECT_EQ(chain.m_res->checkpoint_count(), round);
        EXPECT_TRUE(rtm_logged("atom debug checkpoint #" + std::to_string(round)));
        chain.m_res->finalize_for_new_round();
    }

    RTM_TEST_RESOLUTION_ROUND mixed("two_clocks", s_rtm_test_two_clocks_and_blif);
    const unsigned int and_node = mixed.dst(mixed.edge("p"));
    mixed.open(false, true);
    mixed.lag(and_node, 1);
    // The same clash only asks for a retry in an ordinary round. In a checkpoint round no failure
    // is acceptable, so it ends in an internal error.
    l_feed_from_q(mixed, and_node);
    EXPECT_EQ(rtm_internal_error([&] { mixed.move(and_node); }), "Unexpected failure during a final resolution move!");
}

TEST_F(ResolutionMove, UnatenessStrings)
{
    // Values on both sides of the range 0 to 2 must give INVALID rather than index past the names.
    const std::pair<int, const char*> cases[] = {{0, "POS"}, {1, "NEG"}, {2, "NON"}, {3, "INVALID"}, {-1, "INVALID"}};
    for (const auto& c : cases) EXPECT_STREQ(RTM_RESOLUTION::unateness_string(c.first), c.second);
}

}  // namespace
