// The min-cost-flow retimer's object, network formulation and accounting,
// on hand-made constraint graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <lemon/lgf_reader.h>

#include "host/cfg/cfg.h"
#include "host/put/put.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow_retimers/rtm_flow_problem.h"
#include "rtm/flow_retimers/rtm_min_cost_flow_retimer.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using RETIMER = RTM_MIN_COST_FLOW_RETIMER;

// An arc of a built FLOW_PROBLEM as data.
struct ARC
{
    // Node ids of the built network. They equal the constraint graph's ids when the retimer uses
    // no node map, which is why the expected lists can name nodes 0 to 4 directly.
    int src;
    int dst;
    long cost;
    // LONG_MAX marks an arc without a limit, the form a hard constraint takes; a finite value is
    // the price per unit of violating it.
    long capacity;
    bool operator==(const ARC& o) const
    {
        // All four fields take part, so comparing two vectors of arcs also checks their order and
        // not just their contents.
        return src == o.src && dst == o.dst && cost == o.cost && capacity == o.capacity;
    }
};
std::ostream& operator<<(std::ostream& os, const ARC& a)
{
    return os << "{" << a.src << "->" << a.dst << " c=" << a.cost << " u=" << a.capacity << "}";
}

std::vector<ARC> l_arcs(const FLOW_PROBLEM& p)
{
    std::vector<ARC> out;
    const FLOW_PROBLEM::GRAPH& g = p.get_network();
    // Counting ids upwards gives the arcs in the order they were added, whereas LEMON's own arc
    // iterators run the other way. For a network without arcs maxArcId() is -1 and the loop body
    // never runs.
    for (int id = 0; id <= g.maxArcId(); ++id) {
        const FLOW_PROBLEM::ARC a = FLOW_PROBLEM::GRAPH::arcFromId(id);
        out.push_back({g.id(g.source(a)), g.id(g.target(a)), p.get_cost(a), p.get_capacity(a)});
    }
    return out;
}

// A free-standing constraint record (not in any graph), for the pricing
// rules that look only at the record and the solutions.
RBF_EDGE l_edge(RBF_EDGE::EDGE_TYPE type, int weight, uint32_t src = 1, uint32_t dst = 2, int sct = 0,
                uint32_t slot1 = RBF_EDGE::INVALID_ID, uint32_t slot2 = RBF_EDGE::INVALID_ID)
{
    RBF_EDGE e;
    // set_record takes the ends and the weight before the type, and the transfer last, unlike this
    // helper's own parameters. Several of these are plain integers, so a swapped pair would still
    // compile.
    e.set_record(src, dst, weight, type, slot1, slot2, sct);
    return e;
}

// Host 0 and nodes 1 .. 4; slots e0 1->2 (capacity 1), e1 2->3 (capacity 4,
// 2 registers), e2 3->4 (capacity 4, no register). One clock transfer whose
// target is slack 0 over relationship 1000. All nodes in transfer 0.
class RtmMinCostFlowRetimer : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmMinCostFlowRetimer() : RTM_TEST_CONSTRAINT_GRAPHS(8)
    {
        // A slot is given as source, sink, registers held, capacity: {2, 3, 2, 4} runs from node 2
        // to node 3 and holds 2 registers out of 4.
        build(5, {{1, 2, 0, 1}, {2, 3, 2, 4}, {3, 4, 0, 4}});
        rtm_test_make_domain(m_domain, 1);
        // One list of transfers per node, indexed by node id. The host's list is empty, yet the
        // host still counts as a member of a transfer's node set.
        add_cts(m_domain, {{}, {0}, {0}, {0}, {0}});
        drop_slot_constraints();
        // The solutions are made from the dual graph, so they can be created only after build(). A
        // test that builds again has to remake both, as several below do.
        m_current = RTM_RETIMING_SOLUTION(m_dual.get());
        m_cumulative = RTM_RETIMING_SOLUTION(m_dual.get());
        // One target per transfer. With slack 0 as the target, a setup edge of slack -5 is hard,
        // while one of slack 0 or more already meets it.
        m_thresholds = RTM_SLACK_VEC(1, RTM_SLACK(0, 1000));
        m_state = std::make_unique<RTM_FLOW_STATE>();
    }

    // The graph's own constraints of the slots; the tests state their own.
    void drop_slot_constraints()
    {
        // Edges are disabled in place, so ids stay as they are while the loop runs. An id may have
        // no edge behind it, hence the null test.
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id)
            if (RBF_EDGE* e = m_graph->get_edge_ptr(id)) m_graph->disable_constraint(e);
    }
    // n nodes with the fixture's slots but none of their constraints, all
    // but the host (and, with a stride, every stride-th from node 7) in
    // transfer 0; zero lags.
    void build_one_transfer(unsigned int n, unsigned int stride)
    {
        build(n, {{1, 2, 0, 1}, {2, 3, 2, 4}, {3, 4, 0, 4}});
        drop_slot_constraints();
        std::vector<std::vector<unsigned int>> cts(n, std::vector<unsigned int>{0});
        // The host belongs to no transfer list, the same layout as the constructor's.
        cts[0].clear();
        // A stride of 97 takes nodes 7, 104, 201 and so on out of the transfer. A stride of 0 must
        // end the loop at once, since v would never advance.
        for (unsigned int v = 7; stride != 0 && v < n; v += stride) cts[v].clear();
        add_cts(m_domain, cts);
        m_current = RTM_RETIMING_SOLUTION(m_dual.get());
        m_cumulative = RTM_RETIMING_SOLUTION(m_dual.get());
    }

    // n nodes, about 24000 constraint edges of every priced kind for n =
    // 240 (setup around its target, hard and relaxed hold, relaxed and hard
    // basic edges), with lags that violate many: several parts of a pass.
    void build_priced_set(unsigned int n)
    {
        build_one_transfer(n, 0);
        for (unsigned int v = 5; v < n; ++v) {
            // The lags run from -2 to 2: node 5 gets 35 % 5 - 2 = -2 and node 6 gets 42 % 5 - 2 =
            // 0. An edge's retimed weight is weight + r(src) - r(dst), so these shift it by at
            // most 4 either way.
            m_current.set_r(v, static_cast<int>(v * 7 % 5) - 2);
            m_cumulative.set_r(v, static_cast<int>(v * 3 % 3) - 1);
        }
        unsigned int k = 0;
        // Both loops start at node 5, which keeps the added edges off nodes 1 to 4 and their
        // slots. The counter k also advances for a skipped self pair, so an edge's kind follows
        // from its position in the walk.
        for (uint32_t src = 5; src < n; ++src)
            for (uint32_t dst = 5 + src % 3; dst < n; dst += 2, ++k) {
                if (src == dst) continue;
                // Weight and kind both come from k % 5, so each kind has one weight: setup -2,
                // hard hold -1, relaxed hold 0, relaxed basic 1 and hard basic 2 + 2 = 4.
                const int weight = static_cast<int>(k % 5) - 2;
                switch (k % 5) {
                    case 0:
                        // Slacks run from -200 to 195 around the target of 0. k = 0 gives -200, a
                        // hard edge; k = 200 gives 0, which meets the target and takes part only
                        // when setup is priced.
                        add_setup(src, dst, weight, static_cast<int>(k % 400) - 200);
                        break;
                    case 1:
                        // Slacks reach almost -3000, so the edges spread over many steps of the
                        // hold price and many histogram bins.
                        add_hold(src, dst, weight, -static_cast<int>(k % 3000));
                        break;
                    case 2:
                        add_hold(src, dst, weight, -static_cast<int>(k % 700))->relax_weight();
                        break;
                    case 3:
                        // At weight 1 the lags can bring the retimed weight down to -3. Being
                        // relaxed, such an edge is priced and not reported as an error.
                        add(src, dst, weight)->relax_weight();
                        break;
                    default:
                        // Weight 4 outlasts the largest lag difference of 4, so these hard edges
                        // are never violated; the hard violations in this set come from setup and
                        // hold edges.
                        add(src, dst, weight + 2);
                        break;
                }
            }
    }

    std::unique_ptr<RETIMER> make(int id = -1, bool min_area = false, bool min_hold = true, bool min_setup = false,
                                  bool cost_failing = false, int iteration = 1, bool is_cc = false)
    {
        // The retimer works on the fixture's own solutions and graph: tests change lags or edges
        // after this call and expect the same object to see it. Options and the early flag have to
        // be set beforehand where a test depends on them.
        return std::make_unique<RETIMER>(m_current, m_cumulative, m_thresholds, m_relaxed, *m_graph, m_domain, min_area,
                                         min_hold, min_setup, id, m_perf, *m_state, cost_failing, true, is_cc,
                                         iteration, false, nullptr);
    }

    RBF_EDGE* add(uint32_t src, uint32_t dst, int weight, RBF_EDGE::EDGE_TYPE type = RBF_EDGE::BASIC,
                  uint32_t slot = RBF_EDGE::INVALID_ID)
    {
        RBF_EDGE* out = nullptr;
        // The one slot argument fills both slot places of the edge. The edge comes back through
        // the out parameter, so the caller can relax or disable it in place.
        m_graph->add_non_timing_constraint_edge(src, dst, weight, type, slot, slot, &out, {});
        return out;
    }
    // A setup edge of slack over relationship 1000.
    RBF_EDGE* add_setup(uint32_t src, uint32_t dst, int weight, int slack)
    {
        RBF_EDGE* out = nullptr;
        // The edge is stored as SETUP whatever its slack. Whether it is hard, priced or left out
        // is decided later by the retimer, from the slack ratio and the transfer's target.
        m_graph->add_setup_constraint_edge(src, dst, weight, RBF_EDGE::SETUP, RBF_EDGE::INVALID_ID,
                                           RBF_EDGE::INVALID_ID, &out, RTM_SLACK(slack, 1000), 0, {});
        return out;
    }
    RBF_EDGE* add_hold(uint32_t src, uint32_t dst, int weight, int slack)
    {
        RBF_EDGE* out = nullptr;
        // Hold slack is a plain number without a relationship, because hold prices depend on its
        // size and not on a ratio.
        m_graph->add_hold_constraint_edge(src, dst, weight, RBF_EDGE::STATIC_HOLD, RBF_EDGE::INVALID_ID,
                                          RBF_EDGE::INVALID_ID, &out, slack, 0);
        return out;
    }

    std::vector<ARC> network(RETIMER& r)
    {
        // The problem has to be told whether it carries supplies, in agreement with the retimer:
        // one built without them raises an internal error on add_supply. The network is only built
        // here, not solved.
        FLOW_PROBLEM p(8, 16, r.arcs_as_supplies(), 0, r.get_name());
        r.init_flow_problem(p);
        return l_arcs(p);
    }

    // Lags of the current solve. They turn a constraint's weight into its retimed weight, weight +
    // r(src) - r(dst).
    RTM_RETIMING_SOLUTION m_current;
    // Lags carried over from before the current solve. They matter to the cost of register moves
    // and to the register count of a slot.
    RTM_RETIMING_SOLUTION m_cumulative;
    RTM_SLACK_VEC m_thresholds;
    KTL_BOOL_VECTOR m_relaxed;
    RTM_PERF m_perf;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

}  // namespace

// --- Object and settings ------------------------------------------------------------------

TEST_F(RtmMinCostFlowRetimer, NamesFollowTheId)
{
    EXPECT_EQ(make(-1)->get_name(), "FLWRTM");
    EXPECT_EQ(make(3)->get_name(), "FLWRTM[3]");
    // With the last argument set, the name shows a second number next to the id; without it the
    // brackets hold the id alone.
    EXPECT_EQ(make(1003, false, true, false, false, 1, true)->get_name(), "FLWRTM[1003, 3]");
}

TEST_F(RtmMinCostFlowRetimer, SettingsFollowTheOptionsAndFlags)
{
    {
        // The relaxation is one less than this option, so 3 gives the 2 expected below and 0 would
        // give an invalid -1.
        SCOPED_OPTION<decltype(CFG::RTM_BASE_NUM_REG_PER_NODE)> regs(CFG::RTM_BASE_NUM_REG_PER_NODE, 3);
        SCOPED_OPTION<decltype(CFG::RTM_MINIMIZE_REGISTER_MOVES)> moves(CFG::RTM_MINIMIZE_REGISTER_MOVES, false);
        // Area minimisation is requested here and not in the second half, which is why the area
        // cost is 16 here and 0 there.
        const std::unique_ptr<RETIMER> r = make(-1, true);
        EXPECT_EQ(r->drix_architectural_relaxation(), 2);
        EXPECT_EQ(r->register_move_cost(), 0);
        EXPECT_EQ(r->register_area_cost(), 16);
    }
    // With architectural violations not minimised, both the relaxation and the architectural cost
    // drop to 0.
    SCOPED_OPTION<decltype(CFG::RTM_MINIMIZE_ARCHITECTURAL_VIOLATIONS)> arch(CFG::RTM_MINIMIZE_ARCHITECTURAL_VIOLATIONS,
                                                                             false);
    const std::unique_ptr<RETIMER> r = make(-1, false);
    EXPECT_EQ(r->drix_architectural_relaxation(), 0);
    EXPECT_EQ(r->register_move_cost(), 1);
    EXPECT_EQ(r->register_area_cost(), 0);
    EXPECT_EQ(r->architectural_cost(), 0);
    EXPECT_EQ(r->hold_cost(), 64);
    // The prices are steps apart so that one kind outweighs another: 1048576 is 2^20 and the
    // non-timing price 16777216 is 2^24, sixteen times as much.
    EXPECT_EQ(r->strict_setup_cost(), 1048576);
    EXPECT_EQ(r->nontiming_cost(), 16777216);
}

TEST_F(RtmMinCostFlowRetimer, BadSettingsAreInternalErrors)
{
    {
        SCOPED_OPTION<decltype(CFG::RTM_BASE_NUM_REG_PER_NODE)> regs(CFG::RTM_BASE_NUM_REG_PER_NODE, 0);
        // 0 registers per node gives a relaxation of 0 - 1 = -1, which the constructor refuses.
        EXPECT_EQ(rtm_internal_error([&] { make(); }), "m_drix_architectural_relaxation >= 0");
    }
    {
        SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_UNIT_WIRE_DELAY)> uwd(CFG::RTM_FLOW_RETIMER_UNIT_WIRE_DELAY, 0);
        EXPECT_EQ(rtm_internal_error([&] { make(); }), "m_unit_wire_delay > 0");
    }
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_SOLVER)> solver(CFG::RTM_FLOW_RETIMER_SOLVER, 2);
    // The solver number is checked when the choice is asked for, not when the option is set, so no
    // retimer is needed to provoke the error.
    EXPECT_EQ(rtm_internal_error([&] { m_state->use_cost_scaling(); }),
              "RTM_CFG::RTM_FLOW_RETIMER_SOLVER < static_cast<int>(MCF_SOLVER::NUM_SOLVERS)");
}

TEST_F(RtmMinCostFlowRetimer, CostScalingChoice)
{
    struct CASE
    {
        int solver;
        bool early;
        bool early_ns;
        bool early_timing;
        bool expected;
    };
    for (const CASE& c :
         {CASE{0, false, true, false, true}, CASE{1, false, true, false, false}, CASE{1, true, true, false, false},
          CASE{1, true, false, false, true}, CASE{1, true, false, true, false}}) {
        // Solver 0 means cost scaling. Solver 1 means network simplex, except in an early retiming
        // with both early options off, the one row of solver 1 that expects true.
        SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_SOLVER)> s(CFG::RTM_FLOW_RETIMER_SOLVER, c.solver);
        SCOPED_OPTION<decltype(CFG::RTM_EARLY_RETIMER_NETWORK_SIMPLEX)> ns(CFG::RTM_EARLY_RETIMER_NETWORK_SIMPLEX,
                                                                           c.early_ns);
        SCOPED_OPTION<decltype(CFG::RTM_EARLY_RETIMER_USE_TIMING_ANALYSIS)> ta(
            CFG::RTM_EARLY_RETIMER_USE_TIMING_ANALYSIS, c.early_timing);
        m_state->set_early_rtm(c.early);
        EXPECT_EQ(m_state->use_cost_scaling(), c.expected) << c.solver << c.early << c.early_ns << c.early_timing;
    }
    // Once set, the fallback holds for the rest of the run.
    m_state->set_early_rtm(false);
    // The scoped options of the loop are restored by now and the run is not early. Asking twice
    // shows that reading the choice does not use up the fallback.
    m_state->set_use_cost_scaling_fallback();
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(m_state->use_cost_scaling());
}

TEST_F(RtmMinCostFlowRetimer, NoKeptSolverMeansNoRecordingOrReuse)
{
    // Without a kept solver nothing is recorded or reused, also for the id
    // -1 that matches the unset kept id, and in an early retiming.
    for (const bool early : {false, true}) {
        m_state->set_early_rtm(early);
        m_state->set_flow_retiming_completed_once(true);
        for (const int id : {-1, 0}) {
            // The kept id is made equal to the retimer's id and a completed retiming is recorded,
            // so the missing solver is what must keep both answers false.
            m_state->set_solver_sct(id);
            for (const int iteration : {2, 3}) {
                const std::unique_ptr<RETIMER> r = make(id, false, true, false, false, iteration);
                EXPECT_FALSE(r->record_solver_arcs()) << early << id << iteration;
                EXPECT_FALSE(r->reuse_saved_solver()) << early << id << iteration;
            }
        }
    }
}

TEST_F(RtmMinCostFlowRetimer, ArcsAsSuppliesOnlyWhenCostingFailuresAfterPlacement)
{
    EXPECT_FALSE(make(-1, false, true, false, false)->arcs_as_supplies());
    EXPECT_TRUE(make(-1, false, true, false, true)->arcs_as_supplies());
    m_state->set_early_rtm(true);
    EXPECT_FALSE(make(-1, false, true, false, true)->arcs_as_supplies());
    // This option lets an early retiming use supplies again, though only a new retimer is asked
    // here.
    SCOPED_OPTION<decltype(CFG::RTM_EARLY_RETIMING_POST_PLACEMENT)> post(CFG::RTM_EARLY_RETIMING_POST_PLACEMENT, true);
    EXPECT_TRUE(make(-1, false, true, false, true)->arcs_as_supplies());
}

// --- Prices ----------------------------------------------------------------------------------

TEST_F(RtmMinCostFlowRetimer, HoldPrices)
{
    const std::unique_ptr<RETIMER> r = make();
    struct CASE
    {
        int slack;
        long price;
    };
    for (const CASE& c : {CASE{5, 64}, CASE{-1, 64}, CASE{-200, 64}, CASE{-201, 192}, CASE{-400, 192}, CASE{-401, 384},
                          CASE{-600, 384}, CASE{-1000, 960}}) {
        RBF_EDGE e = l_edge(RBF_EDGE::STATIC_HOLD, 0);
        e.set_hold_slack(c.slack);
        // Without this the edge would be hard and its capacity LONG_MAX, whatever its slack.
        e.relax_weight();
        // The price is 64 * k(k + 1) / 2, where k is the number of started steps of 200 in the
        // negative slack, and at least 1. Slack -401 starts a third step: 3 * 4 / 2 = 6 and 64 * 6
        // = 384. Slack 5 still costs one step, 64.
        EXPECT_EQ(r->compute_arc_capacity(e), c.price) << c.slack;
    }
    // A hold edge whose two ends are one slot, with the self-hold scale 4.
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_SELF_HOLD_COST_SCALE_FACTOR)> scale(
        CFG::RTM_FLOW_RETIMER_SELF_HOLD_COST_SCALE_FACTOR, 4);
    // Both slot ids are 1, which makes this a self hold. Slack -10 is one step, price 64, and the
    // scale of 4 divides it to 16.
    RBF_EDGE self = l_edge(RBF_EDGE::DYNAMIC_HOLD, 0, 1, 2, 0, 1, 1);
    self.set_hold_slack(-10);
    self.relax_weight();
    EXPECT_EQ(r->compute_arc_capacity(self), 16);
}

TEST_F(RtmMinCostFlowRetimer, VeryNegativeHoldSlackStaysIn64Bits)
{
    // k = 100000: k(k+1)/2 does not fit 32 bits; the price is still the
    // product, to single precision.
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_UNIT_WIRE_DELAY)> uwd(CFG::RTM_FLOW_RETIMER_UNIT_WIRE_DELAY, 1);
    // The unit wire delay is set to 1 before the retimer is made, so a slack of -100000 gives
    // exactly k = 100000.
    const std::unique_ptr<RETIMER> r = make();
    RBF_EDGE e = l_edge(RBF_EDGE::STATIC_HOLD, 0);
    e.set_hold_slack(-100000);
    e.relax_weight();
    // k(k + 1) / 2 is 5000050000, above the 4294967295 that 32 bits can hold. Times 64 it is about
    // 3.2e11, where neighbouring floats lie 32768 apart, so a tolerance of 1e6 leaves room for
    // rounding.
    EXPECT_NEAR(static_cast<double>(r->compute_arc_capacity(e)), 64.0 * (100000.0 * 100001.0 / 2), 1e6);
}

TEST_F(RtmMinCostFlowRetimer, RelaxedAndHardPrices)
{
    // The two retimers differ only in whether failures are costed. Without that a violated hard
    // edge stays unlimited; with it the edge gets a large finite price, so a network that could
    // not be satisfied still has a solution.
    const std::unique_ptr<RETIMER> ns = make(-1, false, true, false, false);
    const std::unique_ptr<RETIMER> cs = make(-1, false, true, false, true);
    struct CASE
    {
        RBF_EDGE::EDGE_TYPE type;
        int weight;
        bool relaxed;
        long ns_price;
        long cs_price;
    };
    for (const CASE& c :
         {CASE{RBF_EDGE::BASIC, 0, true, 16, 16}, CASE{RBF_EDGE::ARCHITECTURAL, 0, true, 64, 64},
          CASE{RBF_EDGE::TIED, 0, true, 64, 64}, CASE{RBF_EDGE::BASIC, 0, false, LONG_MAX, LONG_MAX},
          CASE{RBF_EDGE::TIED, -1, false, LONG_MAX, 16777216}, CASE{RBF_EDGE::SETUP, -1, false, LONG_MAX, 1048576},
          CASE{RBF_EDGE::HEURISTIC_SETUP, -1, false, LONG_MAX, 1048576}}) {
        RBF_EDGE e = l_edge(c.type, c.weight);
        // The slack of -5 is below the target of 0, so the setup edges are hard. Left above the
        // target they would be priced by their ratio instead.
        if (RBF_EDGE::is_setup(c.type)) e.set_slack(RTM_SLACK(-5, 1000));
        if (c.relaxed) e.relax_weight();
        // All lags are zero, so the weight is the retimed weight: the rows with -1 are violated
        // and the rows with 0 are just met.
        EXPECT_EQ(ns->compute_arc_capacity(e), c.ns_price) << RBF_EDGE::get_type_name(c.type) << c.weight;
        EXPECT_EQ(cs->compute_arc_capacity(e), c.cs_price) << RBF_EDGE::get_type_name(c.type) << c.weight;
    }
}

TEST_F(RtmMinCostFlowRetimer, SetupEdgesAgainstTheirTarget)
{
    // The target is the ratio 100 / 1000 = 0.1 for both transfers. Transfer 1 is then disabled,
    // which changes how its met edges are treated but not its target.
    m_thresholds = RTM_SLACK_VEC(2, RTM_SLACK(100, 1000));
    m_thresholds.set_ct_enabled(1, false);
    // The flag that differs is the last one, setup pricing. It decides whether an edge that
    // already meets its target enters the network at a price or is left out.
    const std::unique_ptr<RETIMER> plain = make(-1, false, true, false);
    const std::unique_ptr<RETIMER> priced = make(-1, false, true, true);
    struct CASE
    {
        int sct;
        int slack;
        int relationship;
        bool plain_included;
        bool priced_included;
        long priced_capacity;
    };
    // At exactly the target ratio (200 / 2000 = 100 / 1000) an edge meets
    // it; an edge relationship of 0 compares as 1 but prices at the lowest
    // ratio (the full price); a disabled transfer's edge that meets its
    // target stays out, one below it is hard.
    for (const CASE& c : {CASE{0, 200, 2000, false, true, 16}, CASE{0, 199, 2000, true, true, LONG_MAX},
                          CASE{0, 1000, 1000, false, false, 0}, CASE{1, 200, 2000, false, false, LONG_MAX},
                          CASE{1, 0, 2000, true, true, LONG_MAX}, CASE{0, -5, 0, true, true, LONG_MAX},
                          CASE{0, 1000, 0, false, true, 16}}) {
        // Weight 3 with zero lags is no violation, so the expected capacities follow from slack
        // and target alone.
        RBF_EDGE e = l_edge(RBF_EDGE::SETUP, 3, 1, 2, c.sct);
        e.set_slack(RTM_SLACK(c.slack, c.relationship));
        EXPECT_EQ(plain->include_edge(e), c.plain_included) << c.sct << " " << c.slack << "/" << c.relationship;
        EXPECT_EQ(priced->include_edge(e), c.priced_included) << c.sct << " " << c.slack << "/" << c.relationship;
        // The capacity is asked for even where include_edge says no, so the two methods answer
        // independently. Slack 199 over 2000 is 0.0995, below 0.1 and hard; 1000 over 1000 is far
        // above the target, and its price has fallen to 0.
        EXPECT_EQ(priced->compute_arc_capacity(e), c.priced_capacity) << c.slack << "/" << c.relationship;
    }
}

TEST_F(RtmMinCostFlowRetimer, EdgeSelection)
{
    const std::unique_ptr<RETIMER> r = make(-1, false, false);
    RBF_EDGE disabled = l_edge(RBF_EDGE::BASIC, 0);
    disabled.set_type(RBF_EDGE::DISABLED);
    EXPECT_FALSE(r->include_edge(disabled));
    RBF_EDGE hold = l_edge(RBF_EDGE::STATIC_HOLD, 0);
    hold.set_hold_slack(-5);
    // Not minimising hold drops relaxed hold edges only. The hard one is still a constraint the
    // solution must keep, so it stays in.
    EXPECT_TRUE(r->include_edge(hold));
    hold.relax_weight();
    EXPECT_FALSE(r->include_edge(hold));
    EXPECT_TRUE(make(-1, false, true)->include_edge(hold));
    // An early retiming before placement without timing analysis drops
    // every setup edge.
    RBF_EDGE setup = l_edge(RBF_EDGE::SETUP, 0);
    setup.set_slack(RTM_SLACK(-5, 1000));
    EXPECT_TRUE(r->include_edge(setup));
    m_state->set_early_rtm(true);
    // A new retimer is made after the flag changes, while the edge is the same one that was
    // accepted just above.
    EXPECT_FALSE(make()->include_edge(setup));
}

// --- Networks --------------------------------------------------------------------------------

TEST_F(RtmMinCostFlowRetimer, NetworkOfConstraintAndMoveArcs)
{
    add(1, 2, 3);
    add(2, 2, 1);  // a self edge adds nothing
    RBF_EDGE* relaxed = add(2, 3, 1);
    relaxed->relax_weight();
    // m_cumulative stays at zero in this test, so the move costs of 1 and 2 expected below come
    // from these current lags.
    m_current.set_r(1, 1);
    m_current.set_r(2, 2);
    const std::unique_ptr<RETIMER> r = make();
    const std::vector<ARC> arcs = network(*r);
    // Retimed weights: 3 + 1 - 2 = 2 and 1 + 2 - 0 = 3; then move arcs per
    // non-host node with the cumulative lag as cost.
    const std::vector<ARC> expected = {{1, 2, 2, LONG_MAX}, {2, 3, 3, 16}, {1, 0, 1, 1}, {0, 1, -1, 1}, {2, 0, 2, 1},
                                       {0, 2, -2, 1},       {3, 0, 0, 1},  {0, 3, 0, 1}, {4, 0, 0, 1},  {0, 4, 0, 1}};
    EXPECT_EQ(arcs, expected);
    // The count covers neither the eight move arcs nor the dropped self edge.
    EXPECT_EQ(r->get_num_constraint_arcs(), 2);
}

TEST_F(RtmMinCostFlowRetimer, MoveArcsAsSupplies)
{
    const std::unique_ptr<RETIMER> r = make(-1, false, true, false, true);
    FLOW_PROBLEM p(8, 16, true, 0, r->get_name());
    r->init_flow_problem(p);
    // A region without constraint edges still gets its move arcs.
    const std::vector<ARC> expected = {{1, 0, 0, 2}, {2, 0, 0, 2}, {3, 0, 0, 2}, {4, 0, 0, 2}};
    // The arc from the host back to a node is replaced by its reverse: sending its one unit in
    // advance leaves the node a supply of 1 and adds 1 to the capacity of the opposite arc, making
    // 2.
    EXPECT_EQ(l_arcs(p), expected);
    // The host takes up the single units of the four nodes, so the supplies sum to 4 * 1 - 4 = 0,
    // as a flow needs to exist.
    EXPECT_EQ(p.get_supply(FLOW_PROBLEM::GRAPH::nodeFromId(0)), -4);
    EXPECT_EQ(p.get_supply(FLOW_PROBLEM::GRAPH::nodeFromId(3)), 1);
}

TEST_F(RtmMinCostFlowRetimer, CumulativeMovesWithinTheLimits)
{
    struct CASE
    {
        std::vector<int> r;
        bool cumulative;
    };
    // Average |r| over the five entries (host included) against 4.0, and
    // the maximum against 8.
    for (const CASE& c :
         {CASE{{7, 7, 0, 0}, true}, CASE{{8, 0, 0, 0}, false}, CASE{{6, 6, 6, 2}, true}, CASE{{6, 6, 6, 3}, false}}) {
        // Entry 0 of a row belongs to node 1; the host keeps lag 0 but counts in the average. {6,
        // 6, 6, 2} gives 20 / 5 = 4.0, still allowed, and {6, 6, 6, 3} gives 4.2. {8, 0, 0, 0}
        // averages 1.6 but fails on its maximum.
        for (unsigned int n = 1; n <= 4; ++n) m_cumulative.set_r(n, c.r[n - 1]);
        const std::unique_ptr<RETIMER> r = make();
        const std::vector<ARC> arcs = network(*r);
        // There are no constraint edges, so the network is two move arcs for each of the four
        // nodes. The assertion guards the indexing below.
        ASSERT_EQ(arcs.size(), 8u);
        // Beyond the limits the arcs remain and only their cost becomes 0.
        EXPECT_EQ(arcs[0].cost, c.cumulative ? c.r[0] : 0) << c.r[0] << " " << c.r[3];
        EXPECT_EQ(arcs[1].cost, c.cumulative ? -c.r[0] : 0) << c.r[0] << " " << c.r[3];
    }
}

TEST_F(RtmMinCostFlowRetimer, GreedyForwardReplacesMoveArcs)
{
    SCOPED_OPTION<decltype(CFG::RTM_GREEDY_FORWARD_RESOLUTION)> greedy(CFG::RTM_GREEDY_FORWARD_RESOLUTION, true);
    m_cumulative.set_r(1, 2);
    const std::unique_ptr<RETIMER> r = make();
    // Each node has a single arc to the host, of cost -5 less its lag: node 1 with lag 2 gets -5 -
    // 2 = -7. The opposite arcs are absent.
    const std::vector<ARC> expected = {{1, 0, -7, 1}, {2, 0, -5, 1}, {3, 0, -5, 1}, {4, 0, -5, 1}};
    EXPECT_EQ(network(*r), expected);
}

TEST_F(RtmMinCostFlowRetimer, ArchitecturalAndAreaArcs)
{
    // Move arcs are switched off so that the expected lists hold nothing but constraint,
    // architectural and area arcs.
    SCOPED_OPTION<decltype(CFG::RTM_MINIMIZE_REGISTER_MOVES)> moves(CFG::RTM_MINIMIZE_REGISTER_MOVES, false);
    SCOPED_OPTION<decltype(CFG::RTM_BASE_NUM_REG_PER_NODE)> regs(CFG::RTM_BASE_NUM_REG_PER_NODE, 3);
    add(1, 2, 0, RBF_EDGE::ARCHITECTURAL, 0);  // capacity 1: no arch arc
    add(2, 3, 2, RBF_EDGE::ARCHITECTURAL, 1);  // capacity 4, holds 2
    add(3, 4, 5, RBF_EDGE::ARCHITECTURAL, 2);  // capacity 4, empty
    {
        const std::unique_ptr<RETIMER> r = make(-1, true);
        // The relaxation is the smaller of capacity - 1 and 3 - 1 = 2, so it is 0 on the first
        // slot and 2 on the others. An architectural arc costs the weight less the relaxation, 5 -
        // 2 = 3 on the last slot; an area arc costs the weight less the capacity, 5 - 4 = 1.
        const std::vector<ARC> expected = {{1, 2, 0, LONG_MAX}, {1, 2, -1, 16}, {2, 3, 2, LONG_MAX},
                                           {2, 3, 0, 128},      {2, 3, -2, 16}, {3, 4, 5, LONG_MAX},
                                           {3, 4, 3, 128},      {3, 4, 1, 16}};
        EXPECT_EQ(network(*r), expected);
    }
    // Without costing initial registers the occupied slot has no area arc
    // after placement, but has one in an early retiming.
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_COST_INITIAL_REGISTERS)> initial(
        CFG::RTM_FLOW_RETIMER_COST_INITIAL_REGISTERS, false);
    SCOPED_OPTION<decltype(CFG::RTM_GREEDY_FORWARD_EARLY_RETIME)> greedy(CFG::RTM_GREEDY_FORWARD_EARLY_RETIME, true);
    const auto has_area_arc_on_slot_1 = [&] {
        const std::unique_ptr<RETIMER> r = make(-1, true);
        // The area arc is known by its capacity of 16, since the hard and architectural arcs on
        // the same two nodes have LONG_MAX and 128.
        for (const ARC& a : network(*r))
            if (a.src == 2 && a.dst == 3 && a.capacity == 16) return true;
        return false;
    };
    EXPECT_FALSE(has_area_arc_on_slot_1());
    m_state->set_early_rtm(true);
    EXPECT_TRUE(has_area_arc_on_slot_1());
}

TEST_F(RtmMinCostFlowRetimer, NodeMapDecision)
{
    // 30 nodes, transfer 0 holds the host and 2 others (10 %), transfer 1
    // the host and 3 others (13 %).
    std::vector<std::vector<unsigned int>> cts(30);
    cts[5] = {0};
    cts[9] = {0};
    cts[2] = {1};
    cts[4] = {1};
    cts[6] = {1};
    build(30);
    RTM_DOMAIN_MGR domain;
    rtm_test_make_domain(domain, 2);
    add_cts(domain, cts);
    // The graph now has 30 nodes, so the solutions are remade, and the thresholds get one entry
    // for each of the two transfers.
    m_current = RTM_RETIMING_SOLUTION(m_dual.get());
    m_cumulative = RTM_RETIMING_SOLUTION(m_dual.get());
    m_thresholds = RTM_SLACK_VEC(2, RTM_SLACK(0, 1000));
    SCOPED_OPTION<decltype(CFG::RTM_MINIMIZE_REGISTER_MOVES)> moves(CFG::RTM_MINIMIZE_REGISTER_MOVES, false);

    const std::unique_ptr<RETIMER> small = make(0);
    FLOW_PROBLEM compact(0, 0, false, 0, small->get_name());
    small->init_flow_problem(compact);
    EXPECT_TRUE(small->uses_node_map());
    // A small share of the nodes gets a compact network: 3 of 30 is mapped, while 4 of 30 already
    // uses the whole graph.
    EXPECT_EQ(compact.get_num_nodes_added(), 3);
    // Network id k is the k-th node of the transfer's list.
    const std::vector<uint32_t>& nodes = m_graph->get_rdg_nodes_for_super_ct(0);
    for (int k = 0; k < 3; ++k) {
        // The two lookups must be inverses of each other, since the arcs are built with one and
        // network results are read back with the other.
        EXPECT_EQ(small->get_dual_node_id_of_network_node_id(k), nodes[k]);
        EXPECT_EQ(small->get_network_node_id_of_dual_node_id(nodes[k]), k);
    }
    // Node 2 belongs to transfer 1 alone, so it has no network id here. The lookup raises an error
    // and does not return an id that would point at another node.
    EXPECT_EQ(rtm_internal_error([&] { small->get_network_node_id_of_dual_node_id(2); }),
              "it != m_rdg_node_id_to_network_id_map.end()");

    const std::unique_ptr<RETIMER> large = make(1);
    FLOW_PROBLEM full(0, 0, false, 0, large->get_name());
    large->init_flow_problem(full);
    EXPECT_FALSE(large->uses_node_map());
    EXPECT_EQ(full.get_num_nodes_added(), 30);
    for (unsigned int d : {0u, 4u, 29u}) {
        // Without a map both lookups are the identity, even for node 29, which is in neither
        // transfer's list.
        EXPECT_EQ(large->get_network_node_id_of_dual_node_id(d), static_cast<int>(d));
        EXPECT_EQ(large->get_dual_node_id_of_network_node_id(static_cast<int>(d)), d);
    }
}

TEST_F(RtmMinCostFlowRetimer, ShuffledEdgesGiveTheSameArcsInAFixedOrder)
{
    SCOPED_OPTION<decltype(CFG::RTM_MINIMIZE_REGISTER_MOVES)> moves(CFG::RTM_MINIMIZE_REGISTER_MOVES, false);
    std::vector<ARC> in_edge_order;
    for (int i = 0; i < 8; ++i) {
        // The edges go round the ring 1, 2, 3, 4 twice. Edges 0 and 4 share their ends and differ
        // in weight, so both must survive as separate arcs.
        const uint32_t src = 1 + i % 4, dst = 1 + (i + 1) % 4;
        add(src, dst, i);
        in_edge_order.push_back({static_cast<int>(src), static_cast<int>(dst), i, LONG_MAX});
    }
    cfg_set_value("rtm_shuffle_min_cost_arcs", "on");
    const std::vector<ARC> first = network(*make());
    // A second retimer must shuffle in the same way, or results would differ from run to run.
    EXPECT_EQ(network(*make()), first);
    EXPECT_NE(first, in_edge_order);
    std::vector<ARC> sorted = first;
    // The lags are zero, so an arc's cost is its edge's number. Sorting by cost restores the
    // insertion order and shows that no arc was lost or changed.
    std::sort(sorted.begin(), sorted.end(), [](const ARC& x, const ARC& y) { return x.cost < y.cost; });
    EXPECT_EQ(sorted, in_edge_order);
    // This option is set directly and not through a scoped object, so it has to be reset here or
    // it would carry over into later tests.
    cfg_unset_value("rtm_shuffle_min_cost_arcs");
}

// --- Flow problem ----------------------------------------------------------------------------

TEST(RtmFlowProblem, LargestCostAndDumpReadBack)
{
    FLOW_PROBLEM p(3, 3, true, 0, "P");
    const FLOW_PROBLEM::NODE a = p.add_node(), b = p.add_node(), c = p.add_node();
    p.add_arc(a, b, 3, 7);
    p.add_arc(b, c, 4, LONG_MAX);
    p.add_arc(c, a, -5, 1);
    // The largest magnitude comes from the negative cost -5, not from the largest cost 4.
    EXPECT_EQ(p.get_max_abs_cost(), 5);
    EXPECT_EQ(p.get_supply(b), 0);

    const std::string file = testing::TempDir() + "flow_problem.networkdmp";
    ASSERT_TRUE(p.dump(file));
    lemon::SmartDigraph g;
    // The reader is told to skip the file's node section, so the nodes must exist beforehand and
    // carry labels to which the arcs can refer.
    for (int i = 0; i < 3; ++i) g.addNode();
    lemon::SmartDigraph::ArcMap<long> costs(g), capacities(g);
    lemon::SmartDigraph::NodeMap<int> labels(g);
    // The labels are the node ids, which the dump must use as well for the arcs to find their
    // ends.
    for (lemon::SmartDigraph::NodeIt n(g); n != lemon::INVALID; ++n) labels[n] = g.id(n);
    std::ifstream in(file);
    lemon::DigraphReader<lemon::SmartDigraph>(g, in)
        .useNodes(labels)
        .skipNodes()
        .arcMap("costs", costs)
        .arcMap("capacities", capacities)
        .run();
    // The highest id 2 means three arcs. The loop below would index past the end if fewer were
    // read.
    ASSERT_EQ(g.maxArcId(), 2);
    for (int id = 0; id <= 2; ++id) {
        const lemon::SmartDigraph::Arc x = lemon::SmartDigraph::arcFromId(id);
        // Arcs are compared by id, so the dump has to list them in the order they were added. The
        // LONG_MAX capacity checks that the largest value survives being written as text.
        EXPECT_EQ(g.id(g.source(x)), p.get_network().id(p.get_network().source(x)));
        EXPECT_EQ(g.id(g.target(x)), p.get_network().id(p.get_network().target(x)));
        EXPECT_EQ(costs[x], p.get_cost(x));
        EXPECT_EQ(capacities[x], p.get_capacity(x));
    }
    std::remove(file.c_str());

    // Old records are cleared first so that the match below can come only from this failed dump,
    // and the debug channel is turned on for its message.
    msg_clear_records();
    msg_set_debug_channel("rtm", 2);
    EXPECT_FALSE(p.dump("/nonexistent-dir/x.networkdmp"));
    EXPECT_TRUE(rtm_logged("Open failed: /nonexistent-dir/x.networkdmp"));
    msg_set_debug_channel("rtm", -1);
    // A problem without supplies takes none.
    FLOW_PROBLEM q(1, 0, false, 0, "Q");
    const FLOW_PROBLEM::NODE n = q.add_node();
    EXPECT_EQ(rtm_internal_error([&] { q.add_supply(n, 1); }), "has_supplies()");
}

// --- Accounting --------------------------------------------------------------------------------

TEST(RtmFlowRetimerHistogram, Text)
{
    RETIMER::HISTOGRAM h(25, 100);
    // Bin 0 is printed even when nothing was added, so an empty histogram still gives a readable
    // line.
    EXPECT_EQ(h.get_string(), "bin_start:count= 0:0");
    for (int v : {0, 1, 24, 10, 12}) h.add(v);
    h.add(50);
    h.add(74);
    // A value goes to bin value / 25: 50 and 74 both give 2, the bin that starts at 50. The empty
    // bin between two filled ones is printed, the ones after the last are not.
    EXPECT_EQ(h.get_string(), "bin_start:count= 0:5 25:0 50:2");
    h.add(2475);
    h.add(100000);
    // 2475 / 25 = 99 is the last bin and 100000 / 25 = 4000 lies past it, so both are counted
    // there. The text shows that bin as overflow.
    EXPECT_EQ(h.counts()[99], 2);
    EXPECT_NE(h.get_string().find(" ovf:2"), std::string::npos);
    // -25 / 25 = -1 would index before the first bin.
    EXPECT_EQ(rtm_internal_error([&] { h.add(-25); }), "bin >= 0");
    h.clear();
    EXPECT_EQ(h.get_string(), "bin_start:count= 0:0");
}

TEST_F(RtmMinCostFlowRetimer, EmptySetCostsNothing)
{
    // Only the host is left: no nodes to move, no slots and no constraints.
    build(1);
    m_current = RTM_RETIMING_SOLUTION(m_dual.get());
    m_cumulative = RTM_RETIMING_SOLUTION(m_dual.get());
    const std::unique_ptr<RETIMER> r = make();
    r->accumulate_costs_and_num_violations();
    EXPECT_EQ(r->get_total_cost(), 0);
    EXPECT_EQ(r->get_cost_report().m_num_total_constraints, 0);
    EXPECT_EQ(r->all_hold_histogram().get_string(), "bin_start:count= 0:0");
}

TEST_F(RtmMinCostFlowRetimer, PerEdgeContributions)
{
    SCOPED_OPTION<decltype(CFG::RTM_BASE_NUM_REG_PER_NODE)> regs(CFG::RTM_BASE_NUM_REG_PER_NODE, 3);
    RBF_EDGE* setup = nullptr;
    // The weight is -3, yet the edge counts as one strict violation at one price of 1048576: these
    // figures count violated setup edges, not the missing registers.
    m_graph->add_setup_constraint_edge(1, 2, -3, RBF_EDGE::SETUP, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &setup,
                                       RTM_SLACK(-50, 1000), 0, {});
    ASSERT_NE(setup, nullptr);
    add(2, 3, 0, RBF_EDGE::ARCHITECTURAL, 1);  // relaxation min(4 - 1, 2) = 2
    add_hold(3, 4, -2, -30);
    RBF_EDGE* relaxed_hold = add_hold(4, 3, -1, -300);
    relaxed_hold->relax_weight();

    // Hold not minimised: the relaxed hold edge is excluded but counts in
    // the all-hold figures.
    const std::unique_ptr<RETIMER> r = make(-1, false, false);
    r->accumulate_costs_and_num_violations();
    // Three of the four edges are included: the setup edge, the architectural edge and the hard
    // hold edge.
    const RETIMER::COST_REPORT c = r->get_cost_report();
    EXPECT_EQ(c.m_num_total_constraints, 3);
    EXPECT_EQ(c.m_num_strict_setup_constraints, 1);
    EXPECT_EQ(c.m_strict_setup_violations, 1);
    EXPECT_EQ(c.m_strict_setup_violation_cost, 1048576);
    EXPECT_EQ(c.m_unrelaxed_violations, 3);
    EXPECT_EQ(c.m_arch_violations, 2);
    // The weight of 0 falls short of the relaxation by 2, and each missing register costs 128.
    EXPECT_EQ(c.m_arch_cost, 256);
    EXPECT_EQ(c.m_num_hold_constraints, 1);
    // A hard hold edge violated by 2 saturates its cost.
    EXPECT_EQ(c.m_included_hold_violations, 2);
    // The price of a hard hold edge is LONG_MAX, so multiplying it by a violation of 2 would
    // overflow. The sum stays at the maximum, also when the setup cost is added to the total.
    EXPECT_EQ(c.m_included_hold_cost, INT64_MAX);
    EXPECT_EQ(c.m_all_hold_violations, 2 + 1);
    EXPECT_EQ(c.m_all_hold_cost, INT64_MAX);
    EXPECT_EQ(c.m_total_cost, INT64_MAX);
    EXPECT_EQ(r->all_hold_histogram().get_string(), "bin_start:count= 0:0 25:1");

    // Minimising hold: the relaxed edge is included at its price 192.
    const std::unique_ptr<RETIMER> h = make(-1, false, true);
    h->accumulate_costs_and_num_violations();
    // The relaxed edge adds its violation of 1. Its own price for slack -300 is two steps, 64 * 3,
    // but the cost is already at the maximum and must not wrap.
    EXPECT_EQ(h->get_hold_violations(), 2 + 1);
    EXPECT_EQ(h->get_cost_report().m_included_hold_cost, INT64_MAX);
}

TEST_F(RtmMinCostFlowRetimer, ALargeSetCountsTheSameOnOneThreadAndOnMany)
{
    const unsigned int n = 240;
    build_priced_set(n);
    // The set has to be large enough for a pass to be split; on a small one the comparison of
    // thread counts would show nothing.
    ASSERT_GT(m_graph->get_num_edges(), 20000u);
    struct COUNTS
    {
        std::vector<int64_t> report;
        std::string all_hold;
        std::string violated_hold;
        bool operator==(const COUNTS& o) const
        {
            return report == o.report && all_hold == o.all_hold && violated_hold == o.violated_hold;
        }
    };
    const auto counts = [&](int id, bool min_hold, int threads) {
        // The claim fixes the number of threads for as long as this object lives, so it has to
        // come before the passes it governs.
        const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        const std::unique_ptr<RETIMER> r = make(id, true, min_hold, true);
        r->accumulate_costs_and_num_violations();
        const RETIMER::COST_REPORT c = r->get_cost_report();
        // The order matters to the checks below, which read entry 0 as the total, entry 6 as the
        // relaxed setup violations and entry 8 as the included hold violations.
        return COUNTS{{c.m_num_total_constraints, c.m_num_strict_setup_constraints, c.m_num_relaxed_setup_constraints,
                       c.m_num_hold_constraints, c.m_strict_setup_violations, c.m_strict_setup_violation_cost,
                       c.m_relaxed_setup_violations, c.m_relaxed_setup_violation_cost, c.m_included_hold_violations,
                       c.m_included_hold_cost, c.m_all_hold_violations, c.m_all_hold_cost, c.m_arch_violations,
                       c.m_arch_cost, c.m_non_hold_relaxed_violations, c.m_unrelaxed_violations, c.m_total_cost,
                       r->get_max_abs_value()},
                      r->all_hold_histogram().get_string(), r->violated_hold_histogram().get_string()};
    };
    // Id -1 walks the constraints of the whole graph and id 0 those of one transfer.
    for (const int id : {-1, 0})
        for (const bool min_hold : {false, true}) {
            const COUNTS one = counts(id, min_hold, 1);
            EXPECT_GT(one.report[0], 15000) << id;
            EXPECT_GT(one.report[6], 0) << "relaxed setup violations priced";
            // This holds without hold minimisation too, because the hard hold edges have weight -1
            // and remain included.
            EXPECT_GT(one.report[8], 0) << "hold violations";
            EXPECT_TRUE(counts(id, min_hold, 4) == one) << id << " " << min_hold;
        }
    // The check of the hard edges stops at the first violated one in the
    // walk's order, on one thread as on many.
    const auto first_violation = [&](int id, int threads) {
        const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        const std::unique_ptr<RETIMER> r = make(id, true, true, true);
        // The error text is returned whole, so comparing it between runs also compares the figures
        // it reports about the edge found.
        return rtm_internal_error([&] { r->check_unrelaxed_constraints(); });
    };
    for (const int id : {-1, 0}) {
        const std::string one = first_violation(id, 1);
        EXPECT_NE(one.find("Found unrelaxed constraint edge with violation"), std::string::npos) << one;
        EXPECT_EQ(first_violation(id, 4), one) << id;
    }
}

TEST_F(RtmMinCostFlowRetimer, ATransferOfManyNodesLaysItsArcsOutTheSameOnOneThreadAndOnMany)
{
    // 10000 nodes in transfer 0, whose list the walk splits into parts, and
    // edges of every priced kind from each node to a few far away, some
    // disabled and some out of the transfer: the arcs, in order, are those
    // of the serial walk.
    const unsigned int n = 10000;
    build_one_transfer(n, 97);
    unsigned int k = 0;
    for (uint32_t src = 5; src < n; ++src)
        for (const uint32_t step : {1u, 4099u, 8191u}) {
            // The targets wrap round within 5 to n - 1: from node 9999 a step of 1 gives 5 + 9995
            // % 9995 = 5.
            const uint32_t dst = 5 + (src - 5 + step) % (n - 5);
            if (dst == src) continue;
            // The weight repeats every 5 edges and the kind every 4, so over 20 edges each kind
            // meets each weight from -2 to 2.
            const int weight = static_cast<int>(++k % 5) - 2;
            switch (k % 4) {
                case 0: add_setup(src, dst, weight, static_cast<int>(k % 400) - 300); break;
                case 1: add_hold(src, dst, weight, -static_cast<int>(k % 3000)); break;
                case 2: add(src, dst, weight)->relax_weight(); break;
                default:
                    // The edge is added in the initialiser and so exists whatever the condition
                    // says; the condition decides only whether it is disabled afterwards.
                    if (RBF_EDGE* e = add(src, dst, weight + 2); k % 11 == 0) m_graph->disable_constraint(e);
                    break;
            }
        }
    const auto arcs = [&](int threads) {
        const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        const std::unique_ptr<RETIMER> r = make(0, true, true, true);
        return network(*r);
    };
    const std::vector<ARC> one = arcs(1);
    EXPECT_GT(one.size(), 20000u);
    // The vectors are compared in order, so parts of the walk finished by different threads must
    // still be joined in list order.
    EXPECT_EQ(arcs(4), one);
}

TEST_F(RtmMinCostFlowRetimer, RegisterAreaAndMoves)
{
    // Node 3 moves one register from e1 (2 of 4) onto e2 (0 of 4).
    m_current.set_r(3, 1);
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_COST_INITIAL_REGISTERS)> initial(
        CFG::RTM_FLOW_RETIMER_COST_INITIAL_REGISTERS, false);
    const std::unique_ptr<RETIMER> r = make(-1, true);
    // Without costing initial registers only e2, which held none, counts.
    EXPECT_EQ(r->compute_total_register_area(), 1);
    EXPECT_EQ(r->get_num_register_moves(), 1);
    r->accumulate_costs_and_num_violations();
    // One register at the area cost of 16 and one move at cost 1 make 17; the fixture has no
    // enabled constraints to add to it.
    EXPECT_EQ(r->get_total_cost(), 1 * 16 + 1 * 1);
    // A cumulative lag that takes a register e0 does not have.
    m_cumulative.set_r(1, -1);
    // e0 would hold 0 - 1 - 0 = -1 registers. A negative count means the lags do not fit the
    // graph, so it is an error and not counted as zero.
    EXPECT_EQ(rtm_internal_error([&] { r->compute_total_register_area(); }), "current_reg_count >= 0");
}

TEST_F(RtmMinCostFlowRetimer, SmallCostsSwitchOffAt127)
{
    m_cumulative.set_r(1, 126);
    const std::unique_ptr<RETIMER> r = make();
    EXPECT_TRUE(r->compute_and_print_costs("before flow retiming"));
    m_cumulative.set_r(1, 127);
    // One more than the accepted 126 turns small costs off.
    EXPECT_FALSE(r->compute_and_print_costs("before flow retiming"));
    m_cumulative.set_r(1, 0);
    EXPECT_FALSE(r->compute_and_print_costs("after flow retiming"));
    // The lag is back at 0, yet the maximum stays at 127 and the answer stays false, so a later
    // pass of the same object does not turn small costs on again.
    EXPECT_EQ(r->get_max_abs_value(), 127);
}

TEST_F(RtmMinCostFlowRetimer, TheSmallCostDecisionAloneIsThatOfTheFullPass)
{
    // The priced set, and edges that only some retimers include carrying
    // the largest weights: setup edges that meet their target (in only when
    // setup is priced) and relaxed hold edges (in only when hold is
    // minimised). The decision and its maximum, on one thread and on many,
    // are those of the full pass.
    const unsigned int n = 240;
    build_priced_set(n);
    for (uint32_t src = 5; src + 1 < n; src += 7) {
        // Slack 50 is above the target of 0, so these edges take part only when setup is priced.
        // Their weights of 140 to 144 then exceed the limit.
        add_setup(src, src + 1, 140 + static_cast<int>(src % 5), 50);
        // Relaxed hold edges with weights of -130 to -132 do the same for hold, and from the
        // negative side, so the magnitude has to be compared.
        add_hold(src + 1, src, -130 - static_cast<int>(src % 3), -10)->relax_weight();
    }
    struct CASE
    {
        int id;
        bool min_hold;
        bool min_setup;
        int lag;
    };
    int small = 0;
    int large = 0;
    for (const CASE& c :
         {CASE{-1, false, false, 0}, CASE{0, false, false, 0}, CASE{-1, false, false, -127}, CASE{0, false, false, 126},
          CASE{-1, true, false, 0}, CASE{0, true, false, 0}, CASE{-1, false, true, 0}, CASE{0, false, true, 0}}) {
        m_cumulative.set_r(9, c.lag);
        const std::unique_ptr<RETIMER> full = make(c.id, true, c.min_hold, c.min_setup);
        // The full pass serves as the reference. The quick decision is made by a fresh retimer
        // below, so that it cannot reuse this one's maximum.
        const bool expected = full->compute_and_print_costs("before flow retiming");
        (expected ? small : large) += 1;
        for (const int threads : {1, 4}) {
            const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
            const std::unique_ptr<RETIMER> r = make(c.id, true, c.min_hold, c.min_setup);
            EXPECT_EQ(r->decide_small_costs(), expected) << c.id << " " << c.min_hold << c.min_setup << " " << c.lag;
            EXPECT_EQ(r->get_max_abs_value(), full->get_max_abs_value()) << c.id << " " << threads;
        }
    }
    // Both answers have to occur among the cases; otherwise a decision that always gave the same
    // one would pass.
    EXPECT_GT(small, 0);
    EXPECT_GT(large, 0);
}

TEST_F(RtmMinCostFlowRetimer, LagHistogram)
{
    m_current.set_r(2, -1);
    m_current.set_r(3, 2);
    // The host counts too: it and nodes 1 and 4 make up the three zeros. The lag 1, which no node
    // has, is not listed, unlike an empty bin of the cost histograms.
    EXPECT_EQ(get_r_histogram(m_current, -1, false, *m_graph), "Histogram: r:count = -1:1 0:3 2:1");
    EXPECT_EQ(get_r_histogram(m_current, 0, false, *m_graph), "Histogram: r:count = -1:1 0:3 2:1");
}

TEST_F(RtmMinCostFlowRetimer, UnrelaxedViolationsAfterASolve)
{
    add(1, 2, 0);
    RBF_EDGE* relaxed = add(2, 3, 0);
    relaxed->relax_weight();
    // The hard edge from 1 to 2 becomes 0 + 0 - 1 = -1.
    m_current.set_r(2, 1);
    m_current.set_r(3, 5);  // the relaxed edge is violated, which is allowed
    const std::unique_ptr<RETIMER> r = make();
    // rfind with position 0 returns 0 only if the text begins with the phrase, so whatever follows
    // it in the message is left open.
    EXPECT_EQ(rtm_internal_error([&] {
                  r->check_unrelaxed_constraints();
              }).rfind("Found unrelaxed constraint edge with violation (retimed weight=-1)", 0),
              0u);
    // The same retimer is asked again and must see the corrected lag: 0 + 0 - 0 = 0 is no
    // violation. The relaxed edge stays violated without causing an error.
    m_current.set_r(2, 0);
    EXPECT_TRUE(r->check_unrelaxed_constraints());
}

TEST_F(RtmMinCostFlowRetimer, ATransfersPassesFollowEditsOfTheGraph)
{
    SCOPED_OPTION<decltype(CFG::RTM_MINIMIZE_REGISTER_MOVES)> moves(CFG::RTM_MINIMIZE_REGISTER_MOVES, false);
    add(1, 2, 0);
    // The retimer is kept through all the edits below, so anything it remembers about its
    // transfer's edges has to be renewed when the graph changes.
    const std::unique_ptr<RETIMER> r = make(0);
    const auto counts = [&] {
        r->accumulate_costs_and_num_violations();
        const RETIMER::COST_REPORT c = r->get_cost_report();
        return std::make_pair(c.m_num_total_constraints, c.m_unrelaxed_violations);
    };
    EXPECT_EQ(counts(), std::make_pair(int64_t{1}, int64_t{0}));
    // A second pass without edits gives the same figures, so the counters start afresh and do not
    // add up.
    EXPECT_EQ(counts(), std::make_pair(int64_t{1}, int64_t{0}));
    // Edges added and disabled after a pass are seen by the next one.
    RBF_EDGE* violated = add(2, 3, -1);
    add(3, 4, 2);
    EXPECT_EQ(counts(), std::make_pair(int64_t{3}, int64_t{1}));
    EXPECT_EQ(rtm_internal_error([&] { r->check_unrelaxed_constraints(); })
                  .rfind("Found unrelaxed constraint edge with violation (retimed weight=-1)", 0),
              0u);
    m_graph->disable_constraint(violated);
    EXPECT_EQ(counts(), std::make_pair(int64_t{2}, int64_t{0}));
    EXPECT_TRUE(r->check_unrelaxed_constraints());
    // In the order a retimer made now walks them.
    add(4, 1, 1);
    // Arcs are compared in order, so the kept retimer must place the new edge where a new one
    // would, and not merely include it.
    EXPECT_EQ(network(*r), network(*make(0)));
}

// --- Flow-state services -------------------------------------------------------------------

TEST_F(RtmMinCostFlowRetimer, FlowStateBookkeeping)
{
    m_state->set_solver_arc(3, 7);
    // Setting entry 3 makes the table grow to four entries, and those never set read -1.
    EXPECT_EQ(m_state->solver_arcs(), (std::vector<int>{-1, -1, -1, 7}));
    EXPECT_FALSE(m_state->used_last_iteration(100));
    // Asking for a bit beyond the end answers false and does not make the set grow.
    EXPECT_EQ(m_state->num_used_last_iteration_bits(), 0u);
    m_state->set_used_last_iteration(5);
    m_state->set_used_last_iteration(2);
    m_state->unset_used_last_iteration(2);
    EXPECT_TRUE(m_state->used_last_iteration(5));
    EXPECT_FALSE(m_state->used_last_iteration(2));
    m_state->clear_used_last_iteration();
    EXPECT_FALSE(m_state->used_last_iteration(5));
    // Clearing resets the bits but keeps the length of 6 that setting bit 5 gave.
    EXPECT_EQ(m_state->num_used_last_iteration_bits(), 6u);
    EXPECT_FALSE(m_state->has_solver());
    EXPECT_EQ(m_state->solver_sct(), -1);
    EXPECT_EQ(m_state->get_hold_fix_cost_est(l_edge(RBF_EDGE::STATIC_HOLD, 0)), 1.0f);
}

TEST(RtmLutChainStore, OrderedByTerminalThenExcessKeepingTheFirstIteration)
{
    LUT_CHAIN_SET s;
    EXPECT_TRUE(s.insert({4, 2, 1}).second);
    EXPECT_TRUE(s.insert({3, 5, 1}).second);
    EXPECT_TRUE(s.insert({4, 1, 2}).second);
    // Terminal 4 with excess 2 is already present. The iteration is not part of the comparison, so
    // the entry is refused and the stored one keeps iteration 1.
    EXPECT_FALSE(s.insert({4, 2, 3}).second);
    std::vector<std::vector<int>> seen;
    for (const LUT_CHAIN_INFO& c : s) seen.push_back({static_cast<int>(c.m_terminal), c.m_excess, c.m_iteration});
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{3, 5, 1}, {4, 1, 2}, {4, 2, 1}}));
}
