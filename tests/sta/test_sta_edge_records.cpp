// Edge records of the analysis: each edge of a node keeps its own record,
// parallel edges included, for few and for many fan-outs, in the first run
// and in the runs after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sta/sta.h"

namespace {

// Builds a small netlist with two pairs of parallel edges and checks that each edge reports the
// slack of its own delay. The helper makes a fresh calculator for each query, narrowed to one
// analysis type and one corner. The test works out the expected slacks while it creates the edges,
// then runs the engine and compares them with both the calculator's answer and the worst slack
// stored on the edge.
int l_edge_slack(const STA_TIMER_ENGINE& engine, const TDB_EDGE* edge, int type, const TDB_CORNER* corner)
{
    auto calc = engine.create_slack_calculator();
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failure here is recorded
    // and the query still runs.
    EXPECT_TRUE(calc->set_analysis_types(static_cast<unsigned>(type), std::vector<const TDB_CORNER*>{corner}));
    return calc->get_slack_for_edge(edge);
}

}  // namespace

TEST(StaEdgeRecords, ParallelEdgesAndManyFanoutsKeepTheirOwnRecords)
{
    // clk -> a, r0 .. r(n-1) (clock fan-ins, 0 ps); a -100-> x and a -300->
    // x; x -10i-> ri, and x -15-> r0 again; period p.
    const int p = 1000;
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    for (int n : {3, 12}) {
        SCOPED_TRACE(n);
        TDB_NETLIST nl;
        TDB_CORNER* slow = nl.add_corner("slow");
        TDB_NODE* clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
        TDB_NODE* a = nl.create_node("a", TDB_NODE_FLAG_REG);
        TDB_EDGE* clock_edge = nl.create_edge_internal(clk, a, TDB_EDGE_FANIN_TYPE_CLOCK);
        clock_edge->set_4_delays(0, 0, 0, 0, slow);
        TDB_NODE* x = nl.create_node("x", 0);
        auto edge = [&](TDB_NODE* u, TDB_NODE* v, TDB_EDGE_FANIN_TYPE t, int d) {
            TDB_EDGE* e = nl.create_edge_internal(u, v, t);
            e->set_4_delays(d, d, d, d, slow);
            return e;
        };
        TDB_EDGE* a1 = edge(a, x, C, 100);
        struct EXPECTED
        {
            TDB_EDGE* edge;
            int setup, hold;
        };
        std::vector<EXPECTED> expected;
        std::vector<TDB_NODE*> r;
        int required_x = p;  // setup, at x
        for (int i = 0; i < n; ++i) {
            r.push_back(nl.create_node("r" + std::to_string(i), TDB_NODE_FLAG_REG));
            nl.create_edge_internal(clk, r.back(), TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(0, 0, 0, 0, slow);
            // Setup counts the late path over the 300 edge, hold the early one over the 100 edge:
            // for i = 2 that is 1000 - 300 - 20 = 680 and 100 + 20 = 120.
            expected.push_back({edge(x, r.back(), TDB_EDGE_FANIN_TYPE_SYNCH, 10 * i), p - 300 - 10 * i, 100 + 10 * i});
            required_x = std::min(required_x, p - 10 * i);
        }
        expected.push_back({edge(x, r[0], TDB_EDGE_FANIN_TYPE_SYNCH, 15), p - 300 - 15, 115});
        required_x = std::min(required_x, p - 15);
        TDB_EDGE* a3 = edge(a, x, C, 300);
        // These need the least required time over all fan-outs of x, so they come last. For n = 3
        // it is min(1000, 990, 980, 985) = 980, giving 880 and 680; for n = 12 it is 890, giving
        // 790 and 590. For hold, the 0 ps edge to r0 leaves just the edge's own delay.
        expected.push_back({a1, required_x - 100, 100});
        expected.push_back({a3, required_x - 300, 300});
        STA_CONSTRAINTS sc;
        sc.clocks = {STA_CLOCK{"clk", clk->get_id(), p, 0, p / 2, 0}};
        STA_TIMER_ENGINE engine(&nl, sc);
        // The second run reuses the engine with nothing changed, so it must give the same slacks.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
            for (const EXPECTED& ex : expected) {
                EXPECT_EQ(l_edge_slack(engine, ex.edge, STA_ANALYSIS_SETUP, slow), ex.setup);
                EXPECT_EQ(l_edge_slack(engine, ex.edge, STA_ANALYSIS_HOLD, slow), ex.hold);
                // The stored worst slack follows setup alone: the first edge to r0 has a hold
                // slack of 100, yet 700 is expected.
                EXPECT_EQ(ex.edge->get_wc_slack(), ex.setup);
            }
            EXPECT_EQ(l_edge_slack(engine, clock_edge, STA_ANALYSIS_SETUP, slow), TDB_UNCONSTRAINED_SLACK);
            EXPECT_EQ(clock_edge->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);
        }
    }
}
