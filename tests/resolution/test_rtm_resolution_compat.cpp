// Register compatibility during resolution: the emitting-register check, the
// comparison with its restart test and bounds, the slot scan after a round
// and the per-round clock-source cache.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/resolution/rtm_test_resolution_checks.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_group_design.h"

using CFG = RTM_CFG;

namespace {

// Node n takes p (clk1) directly and q and u (clk2) over wires; it feeds r1
// (clk1) directly and r2 (clk2) over a wire.
constexpr const char* s_fan_blif = R"(.model fan
.inputs a b c clk1 clk2
.outputs y
.latch a p re clk1 0
.latch b q re clk2 0
.latch c u re clk2 0
.names p q u n
111 1
.latch n r1 re clk1 0
.latch n r2 re clk2 0
.names r1 r2 y
11 1
.end
)";

class RtmResolutionCompat : public ::testing::Test
{
protected:
    RtmResolutionCompat() : m_round("fan", s_fan_blif)
    {
        RTM_TEST_RESOLUTION_RUN& run = m_round.run();
        m_p = run.edge_of_keeper("p");
        m_q = run.edge_of_keeper("q");
        m_u = run.edge_of_keeper("u");
        m_r1 = run.edge_of_keeper("r1");
        m_r2 = run.edge_of_keeper("r2");
        m_node = run.graph().get_edge(m_p).get_dst_node_id();
        m_in = run.node_edges(m_node, true);
        m_out = run.node_edges(m_node, false);
        m_q_node = run.graph().get_edge(m_q).get_dst_node_id();
        for (unsigned int e : m_in)
            if (run.graph().get_edge(e).get_src_node_id() == m_q_node) m_q_wire = e;
    }

    const RDG_NODE& node() { return m_round.run().graph().get_node(m_node); }
    RTM_RESOLUTION_RESULT_TYPE check() { return m_round.res().are_emitting_registers_compatible(node()); }
    std::set<std::string> bounds() { return m_round.bounds(RBF_EDGE::BOUNDED); }
    std::string bound(const char* op, int v)
    {
        return "r(" + std::to_string(m_node) + ") " + op + " " + std::to_string(v);
    }

    // Every emit edge of n, either way, leads with a register; the first
    // one on each side is clk1, the others clk2.
    void mixed_fronts()
    {
        for (size_t i = 0; i < m_in.size(); ++i) m_round.front(m_in[i], i == 0 ? m_p : m_q);
        for (size_t i = 0; i < m_out.size(); ++i) m_round.front(m_out[i], i == 0 ? m_r1 : m_r2);
    }

    RTM_TEST_OPEN_ROUND m_round;
    unsigned int m_p, m_q, m_u, m_r1, m_r2, m_node;
    // The node between q's slot and n, and its wire into n.
    unsigned int m_q_node, m_q_wire = RDG_INVALID_EDGE_ID;
    std::vector<unsigned int> m_in, m_out;
};

TEST_F(RtmResolutionCompat, DesignShape)
{
    // The cases below rely on n having two emit edges on each side, the
    // clk1 register first.
    ASSERT_EQ(m_in.size(), 3u);
    ASSERT_EQ(m_out.size(), 2u);
    EXPECT_EQ(m_in[0], m_p);
    EXPECT_EQ(m_out[0], m_r1);
    EXPECT_NE(m_q_wire, RDG_INVALID_EDGE_ID);
    EXPECT_EQ(m_round.run().node_edges(m_q_node, true), std::vector<unsigned int>{m_q});
    for (unsigned int e : {m_p, m_q, m_r1}) EXPECT_GT(m_round.run().graph().get_edge(e).get_reg_min(), 0) << e;
}

// The restart test and the bound, per (cumulative, incremental, remaining)
// lags of the node whose registers do not match.
TEST_F(RtmResolutionCompat, MismatchRestartsOrBoundsTheNode)
{
    struct CASE
    {
        int cumulative, incremental, remaining;
        bool restarts;
        RTM_RESOLUTION_RESULT_TYPE answer;
        const char* op;  // null: no bound
        int bound;
    };
    const CASE cases[] = {
        {3, -2, -1, true, RTM_RESOLUTION_RETRY_FROM_SCRATCH, nullptr, 0},
        {3, -2, -1, false, RTM_RESOLUTION_RETRY, ">=", -1},
        {0, -2, -2, true, RTM_RESOLUTION_RETRY, ">=", 0},
        {-1, 2, 1, true, RTM_RESOLUTION_RETRY, "<=", 1},
        // Moved 2 of 3 back: still short of where the node started.
        {-3, 4, 2, true, RTM_RESOLUTION_RETRY_FROM_SCRATCH, nullptr, 0},
        // A 32-bit product of these lags wraps to 0.
        {65536, -65536, -65535, true, RTM_RESOLUTION_RETRY_FROM_SCRATCH, nullptr, 0},
        {-65536, 65536, 65535, true, RTM_RESOLUTION_RETRY_FROM_SCRATCH, nullptr, 0},
    };
    mixed_fronts();
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.cumulative) + "," + std::to_string(c.incremental) + "," +
                     std::to_string(c.remaining) + (c.restarts ? "" : " without restarts"));
        SCOPED_OPTION<decltype(CFG::RTM_ALLOW_RESOLUTION_RESTART_FROM_SCRATCH)> restart(
            CFG::RTM_ALLOW_RESOLUTION_RESTART_FROM_SCRATCH, c.restarts);
        m_round.lags(m_node, c.cumulative, c.incremental, c.remaining);
        const std::set<std::string> before = bounds();
        EXPECT_EQ(check(), c.answer);
        const std::set<std::string> added = m_round.added_bounds(RBF_EDGE::BOUNDED, before);
        if (c.op == nullptr)
            EXPECT_TRUE(added.empty());
        else
            EXPECT_EQ(added, std::set<std::string>{bound(c.op, c.bound)});
    }
}

TEST_F(RtmResolutionCompat, MessagesNameWhatDiffersAndTheBoundIsLoggedOnce)
{
    SCOPED_OPTION<decltype(CFG::RTM_RESOLUTION_VERBOSE)> verbose(CFG::RTM_RESOLUTION_VERBOSE, true);
    mixed_fronts();
    m_round.lags(m_node, -1, 2, 1);
    EXPECT_EQ(check(), RTM_RESOLUTION_RETRY);
    EXPECT_EQ(check(), RTM_RESOLUTION_RETRY);
    EXPECT_TRUE(rtm_logged("Compatibility failure, checking r_vals: prev -1 init 2 curr 1"));
    EXPECT_EQ(m_round.count_logged("don't have the same clock so we can't merge"), 2);
    const std::string added = "regs are incompatible: added a constraint to enforce " + bound("<=", 1);
    EXPECT_EQ(m_round.count_logged(added), 1);
    EXPECT_FALSE(rtm_logged_containing("Need to restart from scratch"));

    msg_clear_records();
    m_round.lags(m_node, 3, -2, -1);
    EXPECT_EQ(check(), RTM_RESOLUTION_RETRY_FROM_SCRATCH);
    EXPECT_TRUE(rtm_logged("Need to restart from scratch (reg incompatibility)"));
    EXPECT_FALSE(rtm_logged_containing("regs are incompatible"));

    // Without the option nothing is written.
    SCOPED_OPTION<decltype(CFG::RTM_RESOLUTION_VERBOSE)> quiet(CFG::RTM_RESOLUTION_VERBOSE, false);
    msg_clear_records();
    m_round.lags(m_node, 0, 3, 3);
    EXPECT_EQ(check(), RTM_RESOLUTION_RETRY);
    EXPECT_TRUE(rtm_channel_lines().empty());
}

// The comparison itself: the reference, the "unateness" word, registers
// without clock source.
TEST_F(RtmResolutionCompat, ComparisonAgainstTheReference)
{
    SCOPED_OPTION<decltype(CFG::RTM_RESOLUTION_VERBOSE)> verbose(CFG::RTM_RESOLUTION_VERBOSE, true);
    RTM_RESOLUTION& res = m_round.res();
    const TDB_NODE* p = rtm_test_timing_node(res.get_keeper_node_from_rdg_edge_id(m_p));
    const TDB_NODE* r1 = rtm_test_timing_node(res.get_keeper_node_from_rdg_edge_id(m_r1));
    const TDB_NODE* q = rtm_test_timing_node(res.get_keeper_node_from_rdg_edge_id(m_q));
    const CDB_ATOM_OTERM* clk1 = res.get_clock_oterm_from_keeper_node(p);
    const CDB_ATOM_OTERM* clk2 = res.get_clock_oterm_from_keeper_node(q);
    ASSERT_NE(clk1, nullptr);
    ASSERT_NE(clk1, clk2);
    EXPECT_EQ(res.get_clock_oterm_from_keeper_node(r1), clk1);

    RTM_RESOLUTION_CLOCK_COMPATIBILITY_CHECK check(&m_round.run().state());
    check.m_node = m_node;
    check.m_r_val = check.m_init_r_val = 1;
    check.m_prev_r_val = 0;
    // No clock source never becomes the reference.
    EXPECT_EQ(check.do_check(m_q, q, nullptr, CDB_UNATENESS_POS), RTM_RESOLUTION_SUCCESS);
    EXPECT_EQ(check.m_clock_oterm, nullptr);
    EXPECT_EQ(check.do_check(m_p, p, clk1, CDB_UNATENESS_POS), RTM_RESOLUTION_SUCCESS);
    EXPECT_EQ(check.m_rdg_edge_id, m_p);
    EXPECT_EQ(check.do_check(m_r1, r1, clk1, CDB_UNATENESS_POS), RTM_RESOLUTION_SUCCESS);
    EXPECT_EQ(check.do_check(m_r1, r1, clk1, CDB_UNATENESS_NEG), RTM_RESOLUTION_RETRY);
    EXPECT_TRUE(rtm_logged_containing("don't have the same unateness so we can't merge"));
    EXPECT_FALSE(rtm_logged_containing("don't have the same clock"));
    // Once a reference exists, no clock source is a clock mismatch.
    EXPECT_EQ(check.do_check(m_q, q, nullptr, CDB_UNATENESS_POS), RTM_RESOLUTION_RETRY);
    EXPECT_TRUE(rtm_logged_containing("don't have the same clock so we can't merge"));

    // A mismatch charged to a node that does not move this way is broken.
    check.m_r_val = 0;
    EXPECT_EQ(rtm_internal_error([&] { check.do_check(m_q, q, clk2, CDB_UNATENESS_POS); }),
              "m_r_val != 0 && m_init_r_val != 0");
    check.m_r_val = -1;
    EXPECT_EQ(rtm_internal_error([&] { check.do_check(m_q, q, clk2, CDB_UNATENESS_POS); }),
              "(m_r_val > 0) == (m_init_r_val > 0)");
}

TEST_F(RtmResolutionCompat, WhatTheEmitSideLooksAt)
{
    m_round.lags(m_node, 0, 2, 2);
    for (unsigned int e : m_in) m_round.front(e, e == m_q_wire ? m_q : m_p);
    EXPECT_EQ(check(), RTM_RESOLUTION_RETRY);
    // A register without origin is not compared.
    m_round.front(m_q_wire, static_cast<unsigned int>(-1));
    EXPECT_EQ(check(), RTM_RESOLUTION_SUCCESS);
    // Every emit queue must hold a register; a node that stays put emits
    // nothing.
    m_round.state(m_q_wire).m_q.clear();
    EXPECT_EQ(rtm_internal_error([&] { check(); }), "state.m_q.size() > 0");
    m_round.lags(m_node, 0, 2, 0);
    EXPECT_EQ(check(), RTM_RESOLUTION_SUCCESS);
}

// Backwards across q's node, the register leaving on the wire is clk1 while
// q (clk2) stays behind on its minimum-register edge.
TEST_F(RtmResolutionCompat, ReceivingSideChecksMinimumRegisterEdges)
{
    const RDG_NODE& q_node = m_round.run().graph().get_node(m_q_node);
    RTM_RESOLUTION& res = m_round.res();
    m_round.front(m_q_wire, m_p);
    m_round.lags(m_q_node, 0, -1, -1);
    EXPECT_EQ(res.are_emitting_registers_compatible(q_node), RTM_RESOLUTION_RETRY);
    {
        SCOPED_OPTION<decltype(CFG::RTM_CHECK_MIN_REG_CLOCK_COMPATIBILITY)> off(
            CFG::RTM_CHECK_MIN_REG_CLOCK_COMPATIBILITY, false);
        EXPECT_EQ(res.are_emitting_registers_compatible(q_node), RTM_RESOLUTION_SUCCESS);
    }
    // No reference on the emit side: nothing to compare against.
    m_round.front(m_q_wire, static_cast<unsigned int>(-1));
    EXPECT_EQ(res.are_emitting_registers_compatible(q_node), RTM_RESOLUTION_SUCCESS);
}

TEST_F(RtmResolutionCompat, ClockSourcesAreCachedOnlyInARound)
{
    RTM_RESOLUTION& res = m_round.res();
    const TDB_NODE* p = rtm_test_timing_node(res.get_keeper_node_from_rdg_edge_id(m_p));
    const CDB_ATOM_OTERM* clk1 = res.get_clock_oterm_from_keeper_node(p);
    ASSERT_TRUE(res.keeper_clock_oterm().exists(p->get_id()));
    EXPECT_EQ(res.keeper_clock_oterm().find(p->get_id())->second, clk1);
    res.finalize_for_new_round();
    EXPECT_EQ(res.keeper_clock_oterm().size(), 0u);
    EXPECT_EQ(res.get_clock_oterm_from_keeper_node(p), clk1);
    EXPECT_EQ(res.keeper_clock_oterm().size(), 0u);
}

// In a group, one node moves forward; its emit edges from outside the group
// carry registers of clk (r's), those from inside clk2 ones. p (clk2) stays
// on a minimum-register edge into another group node, which does not move
// in this round.
TEST(RtmResolutionCompatGroup, GroupNodesThatStayPutAreOnlyCheckedOnTheReceivingSide)
{
    const std::string blif = rtm_test_group_blif(true);
    RTM_TEST_OPEN_ROUND round("fed_group", blif.c_str(), BLIF_PLACEMENT_FILE_ORDER);
    RTM_TEST_RESOLUTION_RUN& run = round.run();
    const RTM_DUAL_GRAPH& graph = run.graph();
    const unsigned int p = run.edge_of_keeper("p");
    const unsigned int r = run.edge_of_keeper("r");
    ASSERT_GT(graph.get_edge(p).get_reg_min(), 0);
    const unsigned int staying = graph.get_edge(p).get_dst_node_id();
    const unsigned int group = run.scc().node_id_to_group_id(staying);
    ASSERT_NE(group, RTM_INVALID_SCC_GROUP_ID);
    const auto inside = [&](RDG_NODE_ID n) {
        return n != RDG_INVALID_NODE_ID && run.scc().node_id_to_group_id(n) == group;
    };

    // A moving node with emit edges from inside and from outside the group.
    unsigned int moving = RDG_INVALID_NODE_ID;
    for (unsigned int n : run.scc().get_group_node_list(group)) {
        bool in = false, out = false;
        for (unsigned int e : run.node_edges(n, true)) (inside(graph.get_edge(e).get_src_node_id()) ? in : out) = true;
        if (n != staying && in && out) moving = n;
    }
    ASSERT_NE(moving, RDG_INVALID_NODE_ID);
    for (unsigned int e : run.node_edges(moving, true))
        round.front(e, inside(graph.get_edge(e).get_src_node_id()) ? p : r);
    for (unsigned int e : run.node_edges(staying, false)) round.front(e, p);
    round.lags(moving, 0, 1, 1);
    // Charged to the staying node, p asks for a restart.
    round.lags(staying, 3, -2, 0);

    const RDG_NODE& node = graph.get_node(moving);
    EXPECT_EQ(round.res().are_emitting_registers_compatible(node), RTM_RESOLUTION_RETRY_FROM_SCRATCH);
    SCOPED_OPTION<decltype(CFG::RTM_CHECK_MIN_REG_CLOCK_COMPATIBILITY)> off(CFG::RTM_CHECK_MIN_REG_CLOCK_COMPATIBILITY,
                                                                            false);
    EXPECT_EQ(round.res().are_emitting_registers_compatible(node), RTM_RESOLUTION_SUCCESS);
}

// --- Slot scan -------------------------------------------------------------------

class RtmResolutionSlotScan : public RtmResolutionCompat
{
protected:
    int scan() { return m_round.res().check_for_incompatible_regs_in_slot(); }
    std::string bound_on(unsigned int node_id, const char* op)
    {
        return "r(" + std::to_string(node_id) + ") " + op + " 0";
    }
};

// r1's slot holds its own register and one from q.
TEST_F(RtmResolutionSlotScan, TheNodeThatFilledTheSlotIsBounded)
{
    SCOPED_OPTION<decltype(CFG::RTM_RESOLUTION_VERBOSE)> verbose(CFG::RTM_RESOLUTION_VERBOSE, true);
    const RDG_EDGE& slot = m_round.run().graph().get_edge(m_r1);
    const unsigned int src = slot.get_src_node_id(), dst = slot.get_dst_node_id();
    m_round.push(m_r1, m_q);
    struct CASE
    {
        int src_lag, dst_lag;
        std::string bound;
    };
    const CASE cases[] = {
        {2, -1, bound_on(src, "<=")},
        {-1, 3, bound_on(src, ">=")},
        {0, -1, bound_on(dst, ">=")},
        {0, 1, bound_on(dst, "<=")},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.bound);
        m_round.lags(src, 0, c.src_lag, c.src_lag);
        m_round.lags(dst, 0, c.dst_lag, c.dst_lag);
        const std::set<std::string> before = bounds();
        msg_clear_records();
        EXPECT_EQ(scan(), 1);
        EXPECT_EQ(m_round.added_bounds(RBF_EDGE::BOUNDED, before), std::set<std::string>{c.bound});
        EXPECT_TRUE(rtm_logged("Register clocks are incompatible: added a constraint to enforce " + c.bound));
        EXPECT_TRUE(rtm_logged_containing("don't have the same clock so we can't merge (clk1|o != clk2|o)"));
        // Again: the bound exists, the answer stays.
        msg_clear_records();
        EXPECT_EQ(scan(), 1);
        EXPECT_FALSE(rtm_logged_containing("Register clocks are incompatible"));
    }
    m_round.lags(src, 0, 0, 0);
    m_round.lags(dst, 0, 0, 0);
    EXPECT_EQ(rtm_internal_error([&] { scan(); }),
              "could not find any constraint to add for multiple incompatible registers in slot");
}

TEST_F(RtmResolutionSlotScan, QueuesOfOneAndCompatibleQueuesAddNothing)
{
    // Every queue holds one register, one of them from a slot that is no
    // register at all.
    m_round.front(m_in[2], m_in[2]);
    const std::set<std::string> before = bounds();
    EXPECT_EQ(scan(), 0);
    // Same clock, and a register without origin.
    m_round.push(m_r1, m_p);
    m_round.push(m_r1, static_cast<unsigned int>(-1));
    EXPECT_EQ(scan(), 0);
    EXPECT_EQ(bounds(), before);
}

TEST_F(RtmResolutionSlotScan, RegisterWithoutHostRegisterOrClockIsADeveloperAssertion)
{
    ASSERT_FALSE(RTM_CFG::is_dev_ie_disabled());
    m_round.push(m_r1, m_in[2]);
    EXPECT_EQ(rtm_internal_error([&] { scan(); }),
              "tdb node for " + m_round.run().keeper_name(m_in[2]) + " not register");

    RES_EDGE_STATE& r1 = m_round.state(m_r1);
    r1.m_q.pop_back();
    m_round.push(m_r1, m_q);
    const TDB_NODE* q = rtm_test_timing_node(m_round.res().get_keeper_node_from_rdg_edge_id(m_q));
    rtm_test_drop_clock_oterm(q);
    std::string name;
    q->get_string_name(name);
    EXPECT_EQ(rtm_internal_error([&] { scan(); }), "No clock oterm for " + name);
}

}  // namespace
