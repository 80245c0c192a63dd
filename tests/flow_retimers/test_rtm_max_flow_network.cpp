// The max-flow retimer's network: maximum flow, initial cut value and the
// retiming step read from the minimum cut.
#include <gtest/gtest.h>

#include <vector>

#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/flow_retimers/rtm_max_flow_network.h"
#include "tests/support/rtm_test_support.h"

namespace {

// One network in plain numbers. An arc from the source is cut when its head stays put, an arc to
// the target when its tail moves, so a cut's value is the cost of moving the nodes on its source
// side.
struct PLAN
{
    struct ARC
    {
        int tail;
        int head;
        long capacity;
    };
    int num_nodes;  // dual-graph nodes 0 .. n-1; the source is node n
    int target;
    std::vector<ARC> arcs;  // tail -1: from the source; head -1: to the target
};

struct RESULT
{
    // Sum of the capacities leaving the source, the cut in which no node moves. A smaller max_flow
    // means some step is cheaper: 5 against 2 in the third case of CutsAndSteps.
    long initial_cut;
    long max_flow;
    int changed;
    std::vector<int> r;
};

// Builds the network in the order it requires: nodes, both ends, arcs, algorithm, run, and only
// then the step read from the cut.
RESULT l_solve(const PLAN& plan, int delta)
{
    RTM_MAX_FLOW_NETWORK net(plan.num_nodes, static_cast<int>(plan.arcs.size()));
    // The bound is inclusive because the source is an extra node after the dual-graph nodes.
    for (int i = 0; i <= plan.num_nodes; ++i) net.add_node();
    net.set_flow_target(plan.target);
    net.set_flow_source(plan.num_nodes);
    for (const PLAN::ARC& a : plan.arcs) {
        if (a.tail < 0)
            net.add_arc_from_source(a.head, a.capacity);
        else if (a.head < 0)
            net.add_arc_to_target(a.tail, a.capacity);
        else
            net.add_arc(a.tail, a.head, a.capacity);
    }
    net.create_max_flow_algorithm();
    RESULT res;
    res.initial_cut = net.get_initial_cut_value();
    res.max_flow = net.run_max_flow_algorithm();
    // The solution has an entry for the source too, so the comparison of r also shows that the
    // source's entry stays 0.
    RTM_RETIMING_SOLUTION s(static_cast<unsigned int>(plan.num_nodes + 1), 0);
    // A non-zero start shows that the step adds delta to the old value: with delta -1, r[1] goes
    // from 10 to 9.
    s.set_r(1, 10);
    res.changed = net.update_retiming_solution_using_min_cut(s, delta);
    res.r = s.get_r_vector();
    return res;
}

}  // namespace

// In the cheaper-cut case, 2 units flow from the source through 1 and 2 to the target. The source
// arc keeps 3 spare units and 1->2 keeps 7, so nodes 1 and 2 are reached and move; 3->2 carries no
// flow, so node 3 is not reached.
TEST(RtmMaxFlowNetwork, CutsAndSteps)
{
    struct CASE
    {
        const char* what;
        PLAN plan;
        int delta;
        RESULT expected;
    };
    // Nodes 0 .. 3, target 0, source 4; r[1] starts at 10.
    const std::vector<CASE> cases = {
        {"no source arc", {4, 0, {{1, 2, 5}}}, 1, {0, 0, 0, {0, 10, 0, 0, 0}}},
        {"saturated source", {4, 0, {{-1, 1, 3}, {1, -1, 5}}}, 1, {3, 3, 0, {0, 10, 0, 0, 0}}},
        {"cheaper cut moves the reached nodes",
         {4, 0, {{-1, 1, 5}, {1, 2, 9}, {2, -1, 2}, {3, 2, 1}}},
         -1,
         {5, 2, 2, {0, 9, -1, 0, 0}}},
        {"arcs from the target and source to target are dropped",
         {4, 0, {{-1, 0, 7}, {0, 1, 9}, {-1, 2, 4}, {2, -1, 1}}},
         1,
         {4, 1, 1, {0, 10, 1, 0, 0}}},
        {"a path back to the source leaves it alone",
         {4, 0, {{-1, 1, 4}, {1, 4, 3}, {1, 2, 1}, {2, -1, 1}}},
         1,
         {4, 1, 1, {0, 11, 0, 0, 0}}},
        {"residual backwards along a flow",
         {4, 0, {{-1, 3, 4}, {3, -1, 1}, {2, 3, 1}, {2, -1, 9}}},
         1,
         {4, 1, 1, {0, 10, 0, 1, 0}}},
    };
    for (const CASE& c : cases) {
        const RESULT got = l_solve(c.plan, c.delta);
        EXPECT_EQ(got.initial_cut, c.expected.initial_cut) << c.what;
        EXPECT_EQ(got.max_flow, c.expected.max_flow) << c.what;
        EXPECT_EQ(got.changed, c.expected.changed) << c.what;
        EXPECT_EQ(got.r, c.expected.r) << c.what;
    }
}

TEST(RtmMaxFlowNetwork, DroppedArcsAreNotStored)
{
    RTM_MAX_FLOW_NETWORK net(2, 4);
    for (int i = 0; i < 3; ++i) net.add_node();
    net.set_flow_target(0);
    net.set_flow_source(2);
    // Source to target, target to itself and target to node 1 are all dropped, so the first does
    // not count in the initial cut either.
    net.add_arc_from_source(0, 5);
    net.add_arc_to_target(0, 5);
    net.add_arc(0, 1, 5);
    EXPECT_EQ(net.num_arcs(), 0);
    EXPECT_EQ(net.get_initial_cut_value(), 0);
}

TEST(RtmMaxFlowNetwork, OrderErrors)
{
    RTM_MAX_FLOW_NETWORK net(2, 0);
    for (int i = 0; i < 3; ++i) net.add_node();
    // A failed check leaves the network usable, so the same object goes on through the remaining
    // steps.
    EXPECT_EQ(rtm_internal_error([&] { net.run_max_flow_algorithm(); }), "m_max_flow_algorithm.get() != nullptr");
    EXPECT_EQ(rtm_internal_error([&] { net.create_max_flow_algorithm(); }),
              "m_flow_source != FLOW_NODE(lemon::INVALID)");
    // With the source set, the same call gets one check further and stops at the missing target.
    net.set_flow_source(2);
    EXPECT_EQ(rtm_internal_error([&] { net.create_max_flow_algorithm(); }),
              "m_flow_target != FLOW_NODE(lemon::INVALID)");
    net.set_flow_target(0);
    // Each end can be set only once, even after both are known.
    EXPECT_EQ(rtm_internal_error([&] { net.set_flow_source(1); }), "m_flow_source == FLOW_NODE(lemon::INVALID)");
    EXPECT_EQ(rtm_internal_error([&] { net.set_flow_target(1); }), "m_flow_target == FLOW_NODE(lemon::INVALID)");
}
