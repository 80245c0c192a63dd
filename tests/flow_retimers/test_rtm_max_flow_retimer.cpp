// The max-flow retimer: its settings, the network of one direction, and the
// passes on small hand-made graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/flow_retimers/rtm_max_flow_network.h"
#include "rtm/flow_retimers/rtm_max_flow_retimer.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// An arc of a built network; -1 stands for the source, 0 is the host
// (the target).
struct ARC
{
    int tail;
    int head;
    long capacity;
    bool operator==(const ARC& o) const { return tail == o.tail && head == o.head && capacity == o.capacity; }
};
// Makes gtest print readable arcs when two lists differ.
std::ostream& operator<<(std::ostream& os, const ARC& a)
{
    return os << "{" << a.tail << "->" << a.head << " " << a.capacity << "}";
}

// Host 0 and a ring of nodes 1, 2, 3 with slots e0 1->2 (1 register), e1
// 2->3 and e2 3->1 (empty), capacity 4 each. The graph's own slot
// constraints stay.
class RtmMaxFlowRetimer : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmMaxFlowRetimer() : RTM_TEST_CONSTRAINT_GRAPHS(8)
    {
        build(4, {{1, 2, 1, 4}, {2, 3, 0, 4}, {3, 1, 0, 4}});
        rtm_test_make_domain(m_domain, 1);
        add_cts(m_domain, {{}, {0}, {0}, {0}});
        m_num_slot_constraints = m_graph->get_num_edges();
        // The retimer works on these two objects rather than on private copies: tests read the
        // result from m_current and change either one to set up a state.
        m_current = RTM_RETIMING_SOLUTION(m_dual.get());
        m_cumulative = RTM_RETIMING_SOLUTION(m_dual.get());
        // Slacks compare as ratios of the first number to the second, so this target is 0 and an
        // edge at -10/1000 lies below it.
        m_targets = RTM_SLACK_VEC(1, RTM_SLACK(0, 1000));
    }

    // Builds a retimer on the fixture's current state. Options must be set before this call,
    // because the constructor reads the costs and checks them.
    std::unique_ptr<RTM_MAX_FLOW_RETIMER> make(bool min_area = false)
    {
        auto r = std::make_unique<RTM_MAX_FLOW_RETIMER>(m_current, m_cumulative, *m_graph, m_domain, min_area);
        r->set_targets(m_targets);
        return r;
    }
    // The arcs of the network of one direction that the given edges add,
    // with moves and area off.
    std::vector<ARC> arcs_of(const std::vector<RBF_EDGE>& edges, bool forward)
    {
        const std::unique_ptr<RTM_MAX_FLOW_RETIMER> r = make();
        r->set_forward(forward);
        RTM_MAX_FLOW_NETWORK net(4, 8);
        // Four dual-graph nodes and the source, which gets id 4.
        for (int i = 0; i < 5; ++i) net.add_node();
        net.set_flow_target(0);
        net.set_flow_source(4);
        for (const RBF_EDGE& e : edges) r->add_arcs_for_edge(net, e);
        const lemon::ListDigraph& g = net.graph();
        std::vector<ARC> out;
        for (lemon::ListDigraph::ArcIt a(g); a != lemon::INVALID; ++a) {
            const int t = g.id(g.source(a)), h = g.id(g.target(a));
            // The source becomes -1 to match ARC. Arcs are listed in the graph's iteration order,
            // and the vector comparison depends on that order.
            out.push_back({t == 4 ? -1 : t, h == 4 ? -1 : h, net.get_capacity(a)});
        }
        return out;
    }

    // Puts a hold edge into the graph itself, so it takes part in whole passes, unlike the loose
    // edges from l_edge.
    RBF_EDGE* add_hold(uint32_t src, uint32_t dst, int weight, bool relaxed)
    {
        RBF_EDGE* out = nullptr;
        m_graph->add_hold_constraint_edge(src, dst, weight, RBF_EDGE::STATIC_HOLD, RBF_EDGE::INVALID_ID,
                                          RBF_EDGE::INVALID_ID, &out, -50, 0);
        if (relaxed) out->relax_weight();
        return out;
    }

    uint32_t m_num_slot_constraints = 0;
    RTM_RETIMING_SOLUTION m_current;
    RTM_RETIMING_SOLUTION m_cumulative;
    RTM_SLACK_VEC m_targets;
};

// Makes a loose edge that is not in the graph. Setup and hold edges get a negative slack, which
// puts the setup ones below the target ratio of 0; an edge at the target would add no arcs.
RBF_EDGE l_edge(RBF_EDGE::EDGE_TYPE type, int weight, uint32_t src, uint32_t dst, bool relaxed = false)
{
    RBF_EDGE e;
    e.set_record(src, dst, weight, type, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, 0);
    if (RBF_EDGE::is_setup(type)) e.set_slack(RTM_SLACK(-10, 1000));
    if (RBF_EDGE::is_hold(type)) e.set_hold_slack(-10);
    if (relaxed) e.relax_weight();
    return e;
}

}  // namespace

TEST_F(RtmMaxFlowRetimer, CostOrderIsCheckedBeforeAnything)
{
    {
        // A hold cost of 1 does not exceed the cost of a move, so repairing a hold violation would
        // gain nothing.
        SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_HOLD_COST)> hold(CFG::RTM_FLOW_RETIMER_HOLD_COST, 1);
        EXPECT_EQ(rtm_internal_error([&] { make(); }), "m_relaxed_hold_cost > m_register_move_cost");
        // With move minimisation off the same hold cost is accepted. Both options last until the
        // end of this block, so the cases below start from the defaults.
        SCOPED_OPTION<decltype(CFG::RTM_MINIMIZE_REGISTER_MOVES)> moves(CFG::RTM_MINIMIZE_REGISTER_MOVES, false);
        EXPECT_EQ(rtm_internal_error([&] { make(); }), "<no internal error>");
    }
    struct CASE
    {
        int timing;
        int nontiming;
        const char* text;
    };
    // Each case sits just past its limit. Timing 64 and non-timing 128 equal the relaxed hold and
    // architectural costs, which must be strictly lower; non-timing may equal timing, so it takes
    // 1048575 against 1048576 to fail.
    for (const CASE& c : {CASE{64, 16777216, "m_unrelaxed_timing_cost > m_relaxed_hold_cost"},
                          CASE{1048576, 128, "m_unrelaxed_nontiming_cost > m_relaxed_architectural_cost"},
                          CASE{1048576, 1048575, "m_unrelaxed_nontiming_cost >= m_unrelaxed_timing_cost"}}) {
        SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_TIMING_COST)> t(CFG::RTM_FLOW_RETIMER_TIMING_COST, c.timing);
        SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_NONTIMING_COST)> n(CFG::RTM_FLOW_RETIMER_NONTIMING_COST,
                                                                        c.nontiming);
        EXPECT_EQ(rtm_internal_error([&] { make(true); }), c.text);
    }
    // The relaxation is one less than the registers per node, so 0 registers make it negative.
    SCOPED_OPTION<decltype(CFG::RTM_BASE_NUM_REG_PER_NODE)> regs(CFG::RTM_BASE_NUM_REG_PER_NODE, 0);
    EXPECT_EQ(rtm_internal_error([&] { make(); }), "m_drix_architectural_relaxation >= 0");
}

// A forward step adds 1 to a node's r, which takes a register from its incoming edges and gives
// one to its outgoing edges. On a satisfied 1->2 of weight 0, node 2 may therefore not move
// forward without node 1, which gives the arc 2->1; a backward step mirrors this.
TEST_F(RtmMaxFlowRetimer, ArcsOfOneEdge)
{
    struct CASE
    {
        const char* what;
        RBF_EDGE edge;
        std::vector<ARC> forward;
        std::vector<ARC> backward;
    };
    // With weight 1 a single step cannot break the edge, so no arc is needed. At -1 a forward move
    // of node 1 saves one step of violation and a move of node 2 adds one, hence one arc from the
    // source and one to the target. If the gaining end is the host, its source arc is dropped,
    // since the host never moves.
    const std::vector<CASE> cases = {
        {"satisfied setup edge", l_edge(RBF_EDGE::SETUP, 0, 1, 2), {{2, 1, 1048576}}, {{1, 2, 1048576}}},
        {"slack above zero", l_edge(RBF_EDGE::BASIC, 1, 1, 2), {}, {}},
        {"violated relaxed hold",
         l_edge(RBF_EDGE::STATIC_HOLD, -1, 1, 2, true),
         {{-1, 1, 64}, {2, 0, 64}},
         {{-1, 2, 64}, {1, 0, 64}}},
        {"violated relaxed setup costs nothing", l_edge(RBF_EDGE::SETUP, -1, 1, 2, true), {}, {}},
        {"gain end at the host keeps the target arc",
         l_edge(RBF_EDGE::BASIC, -1, 0, 2),
         {{2, 0, 16777216}},
         {{-1, 2, 16777216}}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(arcs_of({c.edge}, true), c.forward) << c.what;
        EXPECT_EQ(arcs_of({c.edge}, false), c.backward) << c.what;
    }
    // A setup edge at exactly the target ratio takes no part.
    RBF_EDGE at_target = l_edge(RBF_EDGE::SETUP, 0, 1, 2);
    // 0/500 and 0/1000 are the same ratio, although the second numbers differ.
    at_target.set_slack(RTM_SLACK(0, 500));
    EXPECT_FALSE(make()->include_edge(at_target));
    EXPECT_TRUE(arcs_of({at_target}, true).empty());
}

TEST_F(RtmMaxFlowRetimer, MoveArcsGoToTheTargetAtZero)
{
    // Node 2 has already moved one step backward in total, so a forward step brings it back to 0
    // and saves one move.
    m_cumulative.set_r(2, -1);
    const std::unique_ptr<RTM_MAX_FLOW_RETIMER> r = make();
    for (const bool forward : {true, false}) {
        r->set_forward(forward);
        RTM_MAX_FLOW_NETWORK net(4, 8);
        for (int i = 0; i < 5; ++i) net.add_node();
        net.set_flow_target(0);
        net.set_flow_source(4);
        // A move costs the change in the distance of r from 0: for node 2, forward goes from 1 to
        // 0 and gives a source arc of 1, while backward goes from 1 to 2 and gives a target arc.
        r->create_arcs_that_minimize_retiming(net);
        // Nodes 1 and 3 (r 0) go to the target both ways; node 2 (r -1)
        // gains by a forward step only.
        EXPECT_EQ(net.get_initial_cut_value(), forward ? 1 : 0) << forward;
        // One arc for each node except the host, whichever way it points.
        EXPECT_EQ(net.num_arcs(), 3) << forward;
    }
}

TEST_F(RtmMaxFlowRetimer, NothingToGainMakesOneEmptyStepPerPass)
{
    // Clears lines logged earlier, which could otherwise satisfy the checks below.
    msg_clear_records();
    const std::unique_ptr<RTM_MAX_FLOW_RETIMER> r = make();
    r->retime_at_achievable_slack(m_targets);
    EXPECT_TRUE(rtm_logged("FLWRTM: Forward retiming iteration 0: delta cost=   0 cumulative delta cost=   0"));
    EXPECT_TRUE(rtm_logged("FLWRTM: Backward retiming iteration 0: delta cost=   0 cumulative delta cost=   0"));
    EXPECT_FALSE(rtm_logged_containing("Retiming Violations and Costs"));
    EXPECT_FALSE(rtm_logged_containing("Histogram"));
    EXPECT_TRUE(rtm_logged("FLWRTM: Cumulative retiming cost change: 0"));
}

TEST_F(RtmMaxFlowRetimer, AccountingOfViolations)
{
    // Must precede make(), which derives the relaxation from it: 2 - 1 = 1.
    SCOPED_OPTION<decltype(CFG::RTM_BASE_NUM_REG_PER_NODE)> regs(CFG::RTM_BASE_NUM_REG_PER_NODE, 2);
    const std::unique_ptr<RTM_MAX_FLOW_RETIMER> r = make();
    struct CASE
    {
        RBF_EDGE edge;
        std::vector<long> totals;  // arch, arch cost, hold, hold cost, relaxed, timing, non-timing
    };
    RBF_EDGE arch = l_edge(RBF_EDGE::ARCHITECTURAL, 0, 0, 1);
    arch.set_edge1(0);  // capacity 4: relaxation min(3, 1) = 1
    // Violations are counted in steps, not edges: weight -3 adds 3. A relaxed hold edge at -2
    // costs 2 * 64 = 128, and a relaxed setup edge is counted without a cost. The architectural
    // edge has weight 0, but its relaxation of 1 leaves it one step short, so it adds 1 and 128.
    for (const CASE& c : {CASE{l_edge(RBF_EDGE::BASIC, -3, 1, 2), {0, 0, 0, 0, 0, 0, 3}},
                          CASE{l_edge(RBF_EDGE::SETUP, -3, 1, 2), {0, 0, 0, 0, 0, 3, 0}},
                          CASE{l_edge(RBF_EDGE::SETUP, -2, 1, 2, true), {0, 0, 0, 0, 2, 0, 0}},
                          CASE{l_edge(RBF_EDGE::DYNAMIC_HOLD, -2, 1, 2, true), {0, 0, 2, 128, 0, 0, 0}},
                          CASE{arch, {1, 128, 0, 0, 0, 0, 0}}}) {
        std::vector<long> t(7, 0);
        r->accumulate_costs_and_num_violations_of_edge(t[0], t[1], t[2], t[3], t[4], t[5], t[6], c.edge);
        EXPECT_EQ(t, c.totals) << c.edge.dump();
    }
}

TEST_F(RtmMaxFlowRetimer, PassesFixARelaxedHoldViolationAsWellAsBruteForce)
{
    // A relaxed hold edge 2 -> 3 violated by one step: moving node 2 forward
    // (the register of e0 onto e1) costs one move and saves 64.
    add_hold(2, 3, -1, true);
    const std::unique_ptr<RTM_MAX_FLOW_RETIMER> r = make();
    r->set_targets(m_targets);
    const long before = r->print_costs_and_num_violations("start");
    r->retime_at_achievable_slack(m_targets);
    const long after = r->print_costs_and_num_violations("end");
    // The hold violation of 64 disappears and one move of cost 1 is added: 1 - 64 = -63.
    EXPECT_EQ(after - before, -63);
    // With r[2] = 1, e0 goes from 1 register to 0, e1 from 0 to 1, and the hold edge from -1 to 0.
    EXPECT_EQ(m_current.get_r_vector(), (std::vector<int>{0, 0, 1, 0}));

    // No lags in -2..2 keeping every hard constraint do better.
    const RTM_RETIMING_SOLUTION found = m_current;
    long best = LONG_MAX;
    // The host stays at 0 as the reference for the other lags, which leaves 5 * 5 * 5 = 125
    // combinations.
    for (int r1 = -2; r1 <= 2; ++r1)
        for (int r2 = -2; r2 <= 2; ++r2)
            for (int r3 = -2; r3 <= 2; ++r3) {
                m_current.set_r(1, r1);
                m_current.set_r(2, r2);
                m_current.set_r(3, r3);
                // Both checks read the lags just written to m_current. An internal error from
                // either one rules the combination out before it is costed.
                if (rtm_internal_error([&] { r->check_unrelaxed_constraints(); }) != "<no internal error>") continue;
                if (rtm_internal_error([&] { r->compute_total_register_area(); }) != "<no internal error>") continue;
                best = std::min(best, r->print_costs_and_num_violations("brute force"));
            }
    // The lags found lie inside the searched range, so equality means that no permitted
    // combination is cheaper.
    EXPECT_EQ(best, after);
    m_current = found;
}

// The lags are 0, 0, -1 and 2. Values come out in ascending order, the host's entry is counted
// among the zeros, and lag 1, which no node has, is left out.
TEST_F(RtmMaxFlowRetimer, LagHistogram)
{
    RTM_RETIMING_SOLUTION s(4, 0);
    s.set_r(2, -1);
    s.set_r(3, 2);
    EXPECT_EQ(get_r_histogram(s), "Histogram: r:count = -1:1 0:2 2:1");
}
