// The binary searches over slack targets: all super clock transfers at once
// (binary_solve, handle_negative_cycle) and one search per SCT with its
// merge (RTM_SERIAL_SOLVER_SINGLE_CT, RTM_PER_SCT_BINARY_SOLVER_WRAPPER).
//
// The graphs gate infeasibility by thresholds: a setup edge of slack S stays
// in a solve (and closes a negative cycle) only for targets above S, so the
// best target of its SCT is S.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
using CG = RTM_CONSTRAINT_GRAPH;
using SOLVER = RTM_MBFCT_SOLVER<CG>;
using DEFAULT = SOLVER::SKIP_EDGE_DEFAULT;
using NO_CACHE = SOLVER::SKIP_EDGE_PER_SCT_RETIMER_NO_CACHE;
using CACHED = SOLVER::SKIP_EDGE_PER_SCT_RETIMER_CACHED;
using SINGLE = RTM_SERIAL_SOLVER_SINGLE_CT<CG>;
using WRAPPER = RTM_PER_SCT_BINARY_SOLVER_WRAPPER;

// Slacks made by l_s and vec share this relationship unless a test passes another, so m_slack
// values can be compared directly as plain integers.
constexpr int REL = 1000;
RTM_SLACK l_s(int slack, int rel = REL) { return RTM_SLACK{slack, rel}; }

// A constraint graph over the host (node 0) and n plain nodes; SCT i is
// clock transfer i.
class RtmBfSearch : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    // The base starts with zero nodes. The usable graph comes from make, so a test has to call
    // make before it adds an edge or reads m_dual.
    RtmBfSearch() : RTM_TEST_CONSTRAINT_GRAPHS(0) {}

    // n nodes; node_scts[k] lists the SCTs of node k (the host is in all).
    void make(unsigned int n, unsigned int num_scts, const std::vector<std::vector<unsigned int>>& node_scts)
    {
        // One node more than asked for, because node 0 is the host. The plain nodes are therefore
        // 1 to n, and node_scts needs n + 1 lists.
        build(n + 1);
        rtm_test_make_domain(m_domain, num_scts);
        add_cts(m_domain, node_scts);
    }
    // Adds an edge that carries no slack and no SCT, so no target can take it out of a solve. The
    // returned id lets a test name the edge in a cycle.
    uint64_t edge(uint32_t u, uint32_t v, int w)
    {
        RBF_EDGE* e = nullptr;
        m_graph->add_non_timing_constraint_edge(u, v, w, RBF_EDGE::BASIC, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID,
                                                &e, {});
        return e->get_id();
    }
    // Adds an edge that belongs to one SCT and takes part only while that SCT's target is above
    // slack. With slack 600, a target of 601 keeps it and a target of 600 drops it.
    uint64_t setup(uint32_t u, uint32_t v, int w, int slack, int sct)
    {
        RBF_EDGE* e = nullptr;
        m_graph->add_setup_constraint_edge(u, v, w, RBF_EDGE::SETUP, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &e,
                                           l_s(slack), sct, {});
        return e->get_id();
    }
    // A loop u -> v (setup, -1) -> u (basic, 0): infeasible above slack.
    uint64_t gate(uint32_t u, uint32_t v, int slack, int sct)
    {
        // The return edge closes the loop with total weight 0 - 1 = -1. It is a basic edge and
        // stays at every target, so the setup edge alone decides whether the loop exists. The id
        // returned is the setup edge's.
        edge(v, u, 0);
        return setup(u, v, -1, slack, sct);
    }
    RTM_SLACK_VEC vec(std::vector<int> slacks) const
    {
        // Fills each entry through l_s first so that it has the relationship REL; the loop then
        // overwrites only the slack.
        RTM_SLACK_VEC v(slacks.size(), l_s(0));
        for (size_t i = 0; i < slacks.size(); ++i) v[i].m_slack = slacks[i];
        return v;
    }
    // Matches a fragment anywhere in a line. The tests use the number of matches as a count, for
    // instance of solves through "BF Solver: SCT=", so records left from earlier work in the same
    // test count too.
    std::vector<std::string> lines_with(const std::string& text)
    {
        std::vector<std::string> out;
        for (const std::string& l : rtm_channel_lines())
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }
    // Needs the whole line to be equal, unlike lines_with, so a change in the wording or the
    // numbers of a message makes the check fail.
    bool logged(const std::string& line)
    {
        for (const std::string& l : rtm_channel_lines())
            if (l == line) return true;
        return false;
    }
    // Every edge kept at the thresholds holds under r (policy numbering).
    template <class POLICY>
    ::testing::AssertionResult certificate(const RTM_RETIMING_SOLUTION& r, const RTM_SLACK_VEC& t, short sct)
    {
        // Checks a solution independently of the solver that produced it: the edges are walked
        // again and the policy's own skip_edge decides which of them the targets t keep.
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) {
            const RBF_EDGE* e = m_graph->get_edge_ptr(id);
            if (e == nullptr || POLICY::skip_edge(*m_graph, *e, t, sct, id)) continue;
            // A solution is indexed by the policy's node numbers, which need not be the graph's,
            // so both ends are translated before their lags are read.
            const int ru = r.get_r(POLICY::get_local_bf_node_id(*m_graph, sct, e->get_src_node_id()));
            const int rv = r.get_r(POLICY::get_local_bf_node_id(*m_graph, sct, e->get_dst_node_id()));
            // The rule for an edge u -> v is w + r(u) - r(v) >= 0. With w = -1, r(u) = 1 and r(v)
            // = 0 the sum is 0 and the edge holds; with r(u) = 0 it is -1 and the edge is
            // reported.
            if (e->get_weight() + ru - rv < 0) return ::testing::AssertionFailure() << "edge " << id;
        }
        return ::testing::AssertionSuccess();
    }
    // State of one search over all SCTs. cur and tmp point into the object itself, so a copy would
    // still refer to the solutions of the source; the tests create these objects in place.
    struct ALL_SCT
    {
        RTM_RETIMING_SOLUTION a, b;
        RTM_RETIMING_SOLUTION* cur = &a;
        RTM_RETIMING_SOLUTION* tmp = &b;
        CG::NEW_NEG_CYCLES cycles;
        bool no_solution = false;
        bool found = false;
    };
    void binary_solve(ALL_SCT& run, RTM_SLACK_VEC& low, RTM_SLACK_VEC& high, const RTM_SLACK_VEC& eps)
    {
        const unsigned int n = m_dual->get_num_nodes();
        // Both buffers need one lag per node of the dual graph. The search gets the addresses of
        // cur and tmp and can exchange them, so results are read through cur and not from a.
        run.a = RTM_RETIMING_SOLUTION(n, 0);
        run.b = RTM_RETIMING_SOLUTION(n, 0);
        // low and high are updated in place: after the call they hold the final bounds, and the
        // tests judge the search by them.
        run.found = RTM_BF_SOLVER<CG>::binary_solve<DEFAULT>(*m_graph, m_domain, &run.cur, &run.tmp, low, high, eps,
                                                             run.cycles, run.no_solution);
    }
    WRAPPER::RESULT<CG> per_sct(const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high, const RTM_SLACK_VEC& eps,
                                const WRAPPER::CONFLICT_CALLBACK& cb, bool parallel)
    {
        // Prints the same as default-constructed settings, so runs through this helper can be
        // compared with runs that pass the defaults.
        const BINARY_SEARCH_SETTINGS settings{19, 20, 19, 0};
        // The result is a tuple that the tests read by position: element 0 is the merged solution
        // and element 1 the target reached for each SCT.
        return WRAPPER::run_per_sct_retimer<NO_CACHE>(low, high, eps, settings, *m_graph, nullptr,
                                                      m_dual->get_num_nodes(), 0, cb, m_bin, parallel);
    }
    // The search of one SCT with the last iteration record.
    bool single(SINGLE& s, int low, int high, int eps, const BINARY_SEARCH_SETTINGS& settings = {})
    {
        return s.run<NO_CACHE>(l_s(low), l_s(high), l_s(eps), settings, nullptr, m_bin, 0);
    }
    // Looks at the last iteration of the last recorded search. At least one iteration must have
    // been recorded, since back() on an empty vector is undefined.
    RTM_BF_SOLVER_ITER_STATS::EXIT_STATUS last_exit() const { return m_bin.entries.back().entries.back().exit_status; }

    // Collects a record for each search of a test, so after two searches back() describes the
    // second. gtest builds a new fixture for each test, which starts this empty.
    RTM_RACAD_BIN_STATS m_bin;
};

// ---------------------------------------------------------------------------
// Settings and target refinement
// ---------------------------------------------------------------------------

TEST(RtmBfSearchSettings, StringifyPrintsTheIncrementBeforeTheLargestPivot)
{
    EXPECT_EQ((BINARY_SEARCH_SETTINGS{19, 20, 19, 0}).stringify(), "P=19 D=20 I=0 M=19");
    EXPECT_EQ(BINARY_SEARCH_SETTINGS().stringify(), "P=19 D=20 I=0 M=19");
    // Four different values show which field goes where: the third initializer, 950, prints as M
    // and the fourth, 100, as I. In the cases above P and M are both 19 and could be swapped
    // unnoticed.
    EXPECT_EQ((BINARY_SEARCH_SETTINGS{600, 1000, 950, 100}).stringify(), "P=600 D=1000 I=100 M=950");
}

TEST(RtmBfSearchSettings, RefineKeepsTargetsAnEpsilonFromTheBounds)
{
    struct CASE
    {
        int target, low, high;
        // Whether a solve has already succeeded. It matters only when the range is narrower than
        // two epsilons: for 0 to 15 it changes the result from 15 - 10 = 5 to 15 / 2 = 7.
        bool found;
        int expected;
    };
    const std::vector<CASE> cases = {
        {95, 0, 100, false, 90},                        // high - epsilon
        {5, 0, 100, false, 10},                         // low + epsilon
        {50, 0, 100, false, 50}, {5, 0, 15, false, 5},  // within two epsilons, nothing found yet: high - epsilon
        {5, 0, 15, true, 7},                            // after a success: the midpoint, rounded toward zero
        {3, 0, 8, false, 0},                            // high - epsilon below low: low
        {-3, -15, 0, true, -7},                         // toward zero for negative sums
    };
    // Epsilon is 10 in every case, so the special handling of narrow ranges starts below a width
    // of 20. The ranges of width 15 and 8 get it, the ones of width 100 do not.
    for (const CASE& c : cases) {
        RTM_SLACK t = l_s(c.target);
        refine_next_iteration_target(t, l_s(c.low), l_s(c.high), l_s(10), c.found);
        EXPECT_EQ(t.m_slack, c.expected) << c.target << " in [" << c.low << ", " << c.high << "]";
        EXPECT_EQ(t.m_relationship, REL);
    }
    RTM_SLACK t = l_s(200);
    EXPECT_EQ(internal_error_text([&] { refine_next_iteration_target(t, l_s(0), l_s(100), l_s(10), false); }),
              "target <= high");
    // With low 300 above high 100 no target could satisfy both bounds, and the inverted range is
    // what has to be reported, not the target.
    EXPECT_EQ(internal_error_text([&] { refine_next_iteration_target(t, l_s(300), l_s(100), l_s(10), false); }),
              "low <= high");
}

// ---------------------------------------------------------------------------
// All-SCT search
// ---------------------------------------------------------------------------

TEST_F(RtmBfSearch, AllSctSearchFindsEachSctsBestTarget)
{
    // SCT 0 feasible up to 600, SCT 1 up to 250.
    make(4, 2, {{0, 1}, {0}, {0}, {1}, {1}});
    gate(1, 2, 600, 0);
    gate(3, 4, 250, 1);
    RTM_SLACK_VEC low = vec({0, 0}), high = vec({1000, 1000});
    const RTM_SLACK_VEC eps = vec({2, 2});
    ALL_SCT run;
    binary_solve(run, low, high, eps);
    ASSERT_TRUE(run.found);
    EXPECT_FALSE(run.no_solution);
    // The upper limit comes from the gate: at 601 the loop would be negative. The lower limit
    // comes from epsilon: high cannot end below the feasible 600, and a gap of at most 2 leaves
    // low at 598 or more.
    EXPECT_LE(low[0].m_slack, 600);
    EXPECT_GE(low[0].m_slack, 598);
    EXPECT_LE(low[1].m_slack, 250);
    EXPECT_GE(low[1].m_slack, 248);
    EXPECT_LE(high[0].m_slack - low[0].m_slack, 2);
    // The SCT argument -1 stands for a solve over all SCTs, where each edge is judged by the
    // target of its own SCT.
    EXPECT_TRUE(certificate<DEFAULT>(*run.cur, low, -1));
    EXPECT_EQ(run.cur->get_r(0), 0);
}

TEST_F(RtmBfSearch, EqualBoundsConvergeInTheFirstIteration)
{
    make(2, 1, {{0}, {0}, {0}});
    gate(1, 2, 600, 0);
    // Low and high are both 300 and epsilon is 0, so the range is already closed. One solve is
    // still needed, because only it can show that 300 is feasible and yield the lags.
    RTM_SLACK_VEC low = vec({300}), high = vec({300});
    ALL_SCT run;
    binary_solve(run, low, high, vec({0}));
    EXPECT_TRUE(run.found);
    EXPECT_TRUE(logged("BINARY_SOLVER: Converged in iteration 1!!"));
    EXPECT_EQ(lines_with("BF Solver: SCT=").size(), 1u);
    EXPECT_EQ(low[0].m_slack, 300);
}

TEST_F(RtmBfSearch, DisabledEntriesAreNotSearched)
{
    // The "(ignored for search)" note checked below is looked for with verbose solver output
    // switched on; the option is restored at the end of the scope.
    SCOPED_OPTION verbose(RTM_CFG::RTM_SOLVER_VERBOSE, true);
    make(4, 2, {{0, 1}, {0}, {0}, {1}, {1}});
    gate(1, 2, 600, 0);
    gate(3, 4, -5000, 1);  // never feasible at any target; ignored when disabled
    RTM_SLACK_VEC low = vec({0, 0}), high = vec({1000, 1000});
    RTM_SLACK_VEC eps = vec({2, 2});
    // The entry is switched off in the bounds and in epsilon alike, so the three vectors agree on
    // which SCTs take part.
    for (RTM_SLACK_VEC* v : {&low, &high, &eps}) v->set_ct_enabled(1, false);
    ALL_SCT run;
    binary_solve(run, low, high, eps);
    // Would fail if SCT 1 took part: its gate at -5000 lies under the low bound 0, so its loop
    // stays negative across the whole range.
    ASSERT_TRUE(run.found);
    EXPECT_EQ(low[1], RTM_SLACK::ILLEGAL_SLACK);
    EXPECT_FALSE(lines_with("(ignored for search)").empty());
    EXPECT_GE(low[0].m_slack, 598);
}

TEST_F(RtmBfSearch, NegativeEpsilonCountsAsZero)
{
    make(2, 1, {{0}, {0}, {0}});
    gate(1, 2, 600, 0);
    RTM_SLACK_VEC low = vec({0}), high = vec({1000});
    ALL_SCT run;
    // A gap between high and low cannot shrink to -5, so the value has to be treated as 0. The
    // bounds must then meet exactly at the gate, which is why both are expected to be 600 and not
    // merely close to it.
    binary_solve(run, low, high, vec({-5}));
    ASSERT_TRUE(run.found);
    EXPECT_EQ(low[0].m_slack, 600);
    EXPECT_EQ(high[0].m_slack, 600);
    EXPECT_FALSE(lines_with("BINARY_SOLVER: Converged in iteration").empty());
}

TEST_F(RtmBfSearch, SearchesThatCannotConvergeStop)
{
    // Every target is feasible. A pivot of 1/1000 creeps towards high; a
    // pivot of 0 never leaves low.
    make(2, 1, {{0}, {0}, {0}});
    edge(1, 2, 0);
    struct CASE
    {
        BINARY_SEARCH_SETTINGS settings;
        const char* line;
        size_t solves;
    };
    const std::vector<CASE> cases = {
        {{1, 1000, 1, 0}, "Binary solve stopped after 64 iterations", 64},
        {{0, 20, 0, 0}, "BINARY_SOLVER: Bounds not changing in iteration 1. Exiting...", 1},
    };
    for (const CASE& c : cases) {
        // Drops the lines of the previous case; otherwise its solves would be added to the count
        // expected for this one.
        msg_clear_records();
        RTM_SLACK_VEC low = vec({0}), high = vec({1000000});
        RTM_RETIMING_SOLUTION a(m_dual->get_num_nodes(), 0), b(m_dual->get_num_nodes(), 0);
        RTM_RETIMING_SOLUTION *cur = &a, *tmp = &b;
        CG::NEW_NEG_CYCLES cycles;
        bool no_solution = false;
        RTM_BF_SOLVER<CG> solver(m_graph.get(), m_domain);
        // Returns true even though the bounds never met: a target was solved, and stopping early
        // does not discard that solution. The settings are passed by pointer to override the
        // defaults.
        EXPECT_TRUE(solver.binary_solve<DEFAULT>(&cur, &tmp, low, high, vec({0}), cycles, no_solution, &c.settings));
        EXPECT_TRUE(logged(c.line)) << c.line;
        EXPECT_EQ(lines_with("BF Solver: SCT=").size(), c.solves);
        EXPECT_FALSE(no_solution);
    }
}

TEST_F(RtmBfSearch, EverySctOfAManySctSearchGetsItsFailure)
{
    // A failed solve reports one cycle and so lowers one SCT's high bound:
    // 80 SCTs, each gated at 500, need 80 failures before the first success.
    const unsigned int num_scts = 80;
    std::vector<std::vector<unsigned int>> node_scts(1);
    for (unsigned int s = 0; s < num_scts; ++s) {
        node_scts[0].push_back(s);
        node_scts.push_back({s});
        node_scts.push_back({s});
    }
    make(2 * num_scts, num_scts, node_scts);
    // SCT s owns nodes 2s + 1 and 2s + 2, so SCT 3 has nodes 7 and 8. The loops share no edge, and
    // a cycle found in one says nothing about the others.
    for (unsigned int s = 0; s < num_scts; ++s) gate(2 * s + 1, 2 * s + 2, 500, static_cast<int>(s));
    RTM_SLACK_VEC low = vec(std::vector<int>(num_scts, 0)), high = vec(std::vector<int>(num_scts, 1000));
    ALL_SCT run;
    binary_solve(run, low, high, vec(std::vector<int>(num_scts, 2)));
    ASSERT_TRUE(run.found);
    EXPECT_FALSE(run.no_solution);
    for (unsigned int s = 0; s < num_scts; ++s) {
        EXPECT_LE(low[s].m_slack, 500) << s;
        EXPECT_GE(low[s].m_slack, 498) << s;
    }
    EXPECT_TRUE(certificate<DEFAULT>(*run.cur, low, -1));
}

TEST_F(RtmBfSearch, CycleWithoutSctEndsTheSearch)
{
    const std::string dir = ::testing::TempDir();
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    // The solve runs in the test's temporary directory. The checks up to the closing chdir are
    // EXPECTs on purpose: an ASSERT that failed there would return early and leave the whole
    // process in this directory.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    make(2, 1, {{0}, {0}, {0}});
    // Both edges of this loop are basic and sum to -1, so no target can open it. There is no SCT
    // whose bound could be lowered, and the search has to give up after one solve.
    edge(1, 2, -1);
    edge(2, 1, 0);
    RTM_SLACK_VEC low = vec({0}), high = vec({1000});
    ALL_SCT run;
    binary_solve(run, low, high, vec({2}));
    EXPECT_TRUE(run.no_solution);
    EXPECT_FALSE(run.found);
    EXPECT_TRUE(logged("Solver is illegal for this negative cycle!"));
    EXPECT_EQ(lines_with("BF Solver: SCT=").size(), 1u);
    ASSERT_EQ(chdir(old), 0);
}

TEST_F(RtmBfSearch, CycleOfSeveralSctsReSolvesUpToTheFirstInfeasibleOne)
{
    // Nodes 1, 2, 3 are in SCTs 2 and 5. The loop 1 -> 2 (SCT 2, slack 300)
    // -> 3 (SCT 5, slack 500) -> 1 (+1) is negative only with both kept. SCT 2
    // also has a loop of its own through node 4 (slack 100).
    make(4, 6, {{}, {2, 5}, {2, 5}, {2, 5}, {2}});
    const uint64_t a = setup(1, 2, -1, 300, 2);
    const uint64_t b = setup(2, 3, -1, 500, 5);
    const uint64_t c = edge(3, 1, 1);
    const uint64_t own = gate(1, 4, 100, 2);
    // The edges are listed against their direction: 3 -> 1, then 2 -> 3, then 1 -> 2.
    const CG::NEW_NEG_CYCLE joint{c, b, a};
    // The targets at which the joint cycle is taken to have been found. 800 is above both 300 and
    // 500, so both setup edges are kept and the loop sums to -1 - 1 + 1 = -1.
    const RTM_SLACK_VEC mid = vec({0, 0, 800, 0, 0, 800});
    RTM_SLACK_VEC low = vec({0, 0, 0, 0, 0, 0}), high = vec({1000, 1000, 1000, 1000, 1000, 1000});
    RTM_RETIMING_SOLUTION r(m_dual->get_num_nodes(), 0);
    CG::NEW_NEG_CYCLES handled;
    SOLVER solver;
    msg_clear_records();
    EXPECT_TRUE((handle_negative_cycle<CG, DEFAULT>(joint, handled, solver, r, *m_graph, low, mid, high, nullptr)));
    // SCT 2's own cycle set its bound; SCT 5 was never solved.
    EXPECT_EQ(high[2].m_slack, 100);
    EXPECT_EQ(high[5].m_slack, 1000);
    EXPECT_EQ(lines_with("BF Solver: SCT=2,").size(), 1u);
    EXPECT_TRUE(lines_with("BF Solver: SCT=5,").empty());
    ASSERT_EQ(handled.size(), 1u);
    // The recorded cycle is the one found by solving SCT 2 alone, through node 4, and not the
    // joint cycle that was passed in.
    EXPECT_NE(std::find(handled[0].begin(), handled[0].end(), own), handled[0].end());
}

TEST_F(RtmBfSearch, CycleNeedingSeveralSctsLowersEveryBoundAboveIt)
{
    // The same loop as in the test above but without node 4, so neither SCT has a negative cycle
    // of its own and only the two together are infeasible.
    make(3, 6, {{}, {2, 5}, {2, 5}, {2, 5}});
    const uint64_t a = setup(1, 2, -1, 300, 2);
    const uint64_t b = setup(2, 3, -1, 500, 5);
    const uint64_t c = edge(3, 1, 1);
    const CG::NEW_NEG_CYCLE joint{c, b, a};
    const RTM_SLACK_VEC mid = vec({0, 0, 800, 0, 0, 800});
    // The low bound of SCT 5 starts at 700, above the 500 it will be cut to, to show that low
    // follows when high drops beneath it.
    RTM_SLACK_VEC low = vec({0, 0, 0, 0, 0, 700});
    RTM_SLACK_VEC high = vec({1000, 1000, 1000, 1000, 1000, 1000});
    high[5] = RTM_SLACK{4000, 2000};  // restated at its own relationship
    RTM_RETIMING_SOLUTION r(m_dual->get_num_nodes(), 0);
    CG::NEW_NEG_CYCLES handled;
    SOLVER solver;
    EXPECT_TRUE((handle_negative_cycle<CG, DEFAULT>(joint, handled, solver, r, *m_graph, low, mid, high, nullptr)));
    // 500 is the larger of the two edge slacks. At 500 the edge of SCT 5 is no longer kept, since
    // it needs a target above its slack, and the loop is open.
    EXPECT_EQ(high[2], l_s(500));
    EXPECT_EQ(high[5].m_relationship, 2000);
    // The bound 500 at relationship 1000 becomes 500 * 2000 / 1000 = 1000 at relationship 2000.
    // The former 4000 was worth 2000 at relationship 1000, so it was above the bound and had to
    // come down.
    EXPECT_EQ(high[5].m_slack, 1000);
    EXPECT_EQ(low[5].m_slack, 500);
    EXPECT_EQ(low[2].m_slack, 0);
    EXPECT_EQ(high[0].m_slack, 1000);
    EXPECT_EQ(handled.size(), 1u);

    // Nothing above the bound: nothing recorded.
    CG::NEW_NEG_CYCLES again;
    // The first call left both high bounds at the cycle's limit, so this one has nothing to lower.
    // It still returns true, and the empty list is what tells the two calls apart.
    EXPECT_TRUE((handle_negative_cycle<CG, DEFAULT>(joint, again, solver, r, *m_graph, low, mid, high, nullptr)));
    EXPECT_TRUE(again.empty());
}

// ---------------------------------------------------------------------------
// Split at the host
// ---------------------------------------------------------------------------

// Chains that only the host joins, one SCT each, their nodes spread over
// the id range as a design's are: a loop through the host (host -> a -> b
// -> host) and one inside the chain (b -> d -> b) gated by the chain's
// SCT, entries into the host that lower its label from a root or from the
// wave, and one shared part that joins chain 0 with three others (with
// chain 1 under SCT `chains`).
// The first root lowers the host's label, so that its scan meets the
// other chains untouched.
class RtmBfSplit : public RtmBfSearch
{
protected:
    static constexpr unsigned int ROLES = 4;

    // Numbers nodes by role first and chain second. With 24 chains, chain 0 has nodes 1, 25, 49
    // and 73, so neighbouring ids belong to different chains.
    uint32_t id(unsigned int chain, unsigned int role) const { return 1 + role * m_chains + chain; }
    void make_chains(unsigned int chains, unsigned int seed)
    {
        // Has to be set before the first use of id, which multiplies by it.
        m_chains = chains;
        std::mt19937 random(seed);
        // Both ends are included. The graph depends on the order of these draws, so adding or
        // moving a pick changes every later weight and slack for the same seed.
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        std::vector<std::vector<unsigned int>> node_scts(1 + ROLES * chains);
        for (unsigned int s = 0; s <= chains; ++s) node_scts[0].push_back(s);
        for (unsigned int c = 0; c < chains; ++c)
            for (unsigned int role = 0; role < ROLES; ++role) node_scts[id(c, role)] = {c};
        // The setup edge between the two e nodes belongs to the extra SCT, so both its ends have
        // to be members of that SCT as well.
        node_scts[id(0, 3)].push_back(chains);
        node_scts[id(1, 3)].push_back(chains);
        make(ROLES * chains, chains + 1, node_scts);
        for (unsigned int c = 0; c < chains; ++c) {
            const int sct = static_cast<int>(c);
            const uint32_t a = id(c, 0), b = id(c, 1), d = id(c, 2), e = id(c, 3);
            // Chain 0 always gets weight 1 because a later edge leads from its a back to the host
            // with -1. The two sum to 0; with weight 0 here they would form a negative loop of
            // basic edges that no target could open.
            edge(0, a, c == 0 ? 1 : pick(0, 1));
            setup(a, b, -1, pick(0, 1000), sct);
            edge(b, a, 0);
            edge(b, 0, pick(-1, 1));
            gate(b, d, pick(0, 1000), sct);
            edge(d, e, pick(-1, 0));
            edge(e, 0, pick(-1, 2));
            // Weight 1 balances the lowest value of the edge e -> host, -1, so this loop is never
            // negative by itself. About one chain in four gets the edge.
            if (pick(0, 3) == 0) edge(0, e, 1);
        }
        edge(id(0, 0), 0, -1);
        // The shared part: chain 0's e and chain 1's e, both ways; it also
        // takes two chains further on, so that the first root touches
        // chains whose waves meet the others' in the FIFO order.
        setup(id(0, 3), id(1, 3), -1, pick(0, 1000), static_cast<int>(chains));
        // Together with the setup edge of weight -1 this makes a loop that is negative only while
        // the target of the extra SCT is above the drawn slack.
        edge(id(1, 3), id(0, 3), 0);
        for (const unsigned int c : {chains / 2, chains - 1}) {
            edge(id(c, 3), id(0, 3), 0);
            edge(id(0, 3), id(c, 3), 0);
        }
    }
    // Mostly 0 (every gate open), a few anywhere.
    RTM_SLACK_VEC random_targets(std::mt19937& random) const
    {
        // One entry per chain and one more for the SCT of the shared part.
        std::vector<int> slacks(m_chains + 1);
        // About one entry in ten gets a random target. A target of 0 keeps no setup edge, as the
        // drawn slacks start at 0, so most chains are harmless in a solve and a few may close a
        // cycle.
        for (int& s : slacks)
            s = std::uniform_int_distribution<int>(0, 9)(random) != 0
                    ? 0
                    : std::uniform_int_distribution<int>(0, 1000)(random);
        return vec(slacks);
    }
    // Relaxations the logged solves counted.
    uint64_t logged_relaxations()
    {
        uint64_t total = 0;
        for (const std::string& l : lines_with("BF Solver: SCT=-1")) {
            const size_t at = l.find("Relaxed=");
            // "Relaxed=" is eight characters long, so the substring starts at the number; stoull
            // stops at the first character that is not a digit.
            if (at != std::string::npos) total += std::stoull(l.substr(at + 8));
        }
        return total;
    }

    unsigned int m_chains = 0;
};

TEST_F(RtmBfSplit, SolvesFindTheWholeGraphsCycleAndLags)
{
    // One solver of each kind over a run of targets, so that the split one
    // keeps chain outcomes across threshold changes.
    for (unsigned int seed = 1; seed <= 6; ++seed) {
        make_chains(24, seed);
        std::mt19937 random(seed * 7919);
        // Created once per seed and used for all 60 solves, so that anything the split solver
        // keeps from one set of targets is put to the test by the next. A new seed means a new
        // graph and needs new solvers.
        SOLVER split, whole;
        whole.set_split_at_host(false);
        const unsigned int n = m_dual->get_num_nodes();
        RTM_RETIMING_SOLUTION rs(n, 0), rw(n, 0);
        size_t failures = 0;
        for (int k = 0; k < 60; ++k) {
            const RTM_SLACK_VEC t = random_targets(random);
            CG::NEW_NEG_CYCLES cs, cw;
            const bool ok_split = split.solve<DEFAULT>(rs, cs, t, *m_graph, -1, nullptr, nullptr, nullptr, 1, 100);
            const bool ok_whole = whole.solve<DEFAULT>(rw, cw, t, *m_graph, -1, nullptr, nullptr, nullptr, 1, 100);
            ASSERT_EQ(ok_split, ok_whole) << "seed " << seed << " solve " << k;
            // Failing together is not enough: the split solver has to report the same cycle, edge
            // for edge, because the search lowers its bounds from that cycle.
            ASSERT_EQ(cs, cw) << "seed " << seed << " solve " << k;
            // Lags are compared only after a success.
            if (ok_whole) EXPECT_EQ(rs.get_r_vector(), rw.get_r_vector()) << "seed " << seed << " solve " << k;
            failures += ok_whole ? 0 : 1;
        }
        // Guards the test itself: with nearly all solves succeeding, or all of them failing, one
        // side of the comparison would hardly be exercised.
        EXPECT_GT(failures, 10u) << seed;
        EXPECT_LT(failures, 60u) << seed;
    }
}

TEST_F(RtmBfSplit, AllSctSearchGivesTheWholeGraphsResultsPerSct)
{
    for (unsigned int seed = 1; seed <= 4; ++seed) {
        make_chains(30, seed);
        const unsigned int n = m_dual->get_num_nodes();
        // The runs are built in place in the array, which keeps cur and tmp pointing at each run's
        // own solutions.
        struct RUN : ALL_SCT
        {
            RTM_SLACK_VEC low, high;
            uint64_t relaxations = 0;
        };
        RUN runs[2];
        for (int split = 0; split < 2; ++split) {
            RUN& run = runs[split];
            run.low = vec(std::vector<int>(m_chains + 1, 0));
            run.high = vec(std::vector<int>(m_chains + 1, 1000));
            run.a = RTM_RETIMING_SOLUTION(n, 0);
            run.b = RTM_RETIMING_SOLUTION(n, 0);
            // The relaxations are summed from the log, so the lines of the first run have to go
            // before the second starts.
            msg_clear_records();
            RTM_BF_SOLVER<CG> solver(m_graph.get(), m_domain);
            solver.set_split_at_host(split == 1);
            run.found = solver.binary_solve<DEFAULT>(&run.cur, &run.tmp, run.low, run.high,
                                                     vec(std::vector<int>(m_chains + 1, 2)), run.cycles,
                                                     run.no_solution, nullptr);
            run.relaxations = logged_relaxations();
        }
        const RUN &whole = runs[0], &split = runs[1];
        EXPECT_EQ(split.found, whole.found) << seed;
        EXPECT_EQ(split.no_solution, whole.no_solution) << seed;
        EXPECT_EQ(split.cycles, whole.cycles) << seed;
        for (unsigned int s = 0; s <= m_chains; ++s) {
            EXPECT_EQ(split.low[s], whole.low[s]) << "seed " << seed << " SCT " << s;
            EXPECT_EQ(split.high[s], whole.high[s]) << "seed " << seed << " SCT " << s;
        }
        EXPECT_EQ(split.cur->get_r_vector(), whole.cur->get_r_vector()) << seed;
        // The split solves skip the chains' waves.
        EXPECT_LT(split.relaxations, whole.relaxations) << seed;
    }
}

// ---------------------------------------------------------------------------
// Per-SCT search
// ---------------------------------------------------------------------------

TEST_F(RtmBfSearch, SingleIterationModeSolvesOnce)
{
    make(2, 1, {{0}, {0}, {0}});
    gate(1, 2, 600, 0);
    SINGLE ok(*m_graph, 0, 1, 3, 0);
    EXPECT_TRUE(single(ok, 400, 400, 2));
    EXPECT_EQ(last_exit(), RTM_BF_SOLVER_ITER_STATS::CONVERGE);
    EXPECT_EQ(ok.get_solution_slack(), l_s(400));
    // With equal bounds there is no range to narrow. The target 400 appears as the solution slack
    // only, and the final low stays at its minimum value.
    EXPECT_EQ(ok.get_final_low_slack(), RTM_SLACK::MIN_SLACK);
    EXPECT_EQ(m_bin.entries.back().entries.size(), 1u);

    SINGLE fail(*m_graph, 0, 1, 3, 0);
    EXPECT_FALSE(single(fail, 700, 700, 2));
    // The exit status is the same as for the successful run above: it says that the search ended,
    // not that a solution exists. success() tells the two apart.
    EXPECT_EQ(last_exit(), RTM_BF_SOLVER_ITER_STATS::CONVERGE);
    EXPECT_FALSE(fail.success());
}

TEST_F(RtmBfSearch, SingleSctSearchConvergesOnTheBestTarget)
{
    make(2, 1, {{0}, {0}, {0}});
    gate(1, 2, 600, 0);
    SINGLE s(*m_graph, 0, 1, 3, 0);
    ASSERT_TRUE(single(s, 0, 1000, 2));
    EXPECT_EQ(last_exit(), RTM_BF_SOLVER_ITER_STATS::CONVERGE);
    EXPECT_LE(s.get_solution_slack().m_slack, 600);
    EXPECT_GE(s.get_solution_slack().m_slack, 598);
    EXPECT_LE(s.get_worst_fail_slack().m_slack - s.get_solution_slack().m_slack, 2);
    // A vector with a single entry is enough, since only SCT 0 is checked and its target sits at
    // index 0.
    const RTM_SLACK_VEC t(1, s.get_solution_slack());
    EXPECT_TRUE(certificate<NO_CACHE>(*s.get_solution(), t, 0));
    const auto& info = m_bin.entries.back().info;
    EXPECT_EQ(info.final_target, s.get_solution_slack().m_slack);
    EXPECT_EQ(info.init_high, 1000);
    EXPECT_GT(info.end_time, 0.0);
}

TEST_F(RtmBfSearch, FirstFailureBelowTheLowBoundEndsTheSearch)
{
    make(2, 1, {{0}, {0}, {0}});
    gate(1, 2, 600, 0);
    SINGLE s(*m_graph, 0, 1, 3, 0);
    // Every target from 700 to 1000 is above the gate, so the first solve fails. Its cycle has
    // slack 600, which becomes the high bound and falls below low, leaving nothing to search.
    EXPECT_FALSE(single(s, 700, 1000, 2));
    EXPECT_EQ(last_exit(), RTM_BF_SOLVER_ITER_STATS::FAIL_CONVERGE);
    EXPECT_TRUE(logged("SCT0 Failed on low target! Low=700 High=600. Exiting..."));
}

TEST_F(RtmBfSearch, AThousandIterationsAreAnInternalError)
{
    // Every target succeeds and each one moves low up by only one.
    make(2, 1, {{0}, {0}, {0}});
    edge(1, 2, 0);
    SINGLE s(*m_graph, 0, 1, 3, 0);
    // A millionth of a range of 100000 is less than one unit, so the step comes from the rule that
    // keeps a target at least epsilon, here 1, above low. Reaching 100000 that way would take far
    // too many iterations.
    const BINARY_SEARCH_SETTINGS creep{1, 1000000, 1, 0};
    EXPECT_EQ(internal_error_text([&] { single(s, 0, 100000, 1, creep); }),
              "Looks like an infinite loop in RTM Binary Solve - You don't need 1000 iterations to converge");
    // The error is raised on reaching iteration 1000, before that iteration is recorded.
    EXPECT_EQ(m_bin.entries.back().entries.size(), 999u);
}

TEST_F(RtmBfSearch, WrapperWithoutSctsReturnsAZeroSolution)
{
    make(3, 1, {{0}, {0}, {0}, {0}});
    const RTM_SLACK_VEC none;
    auto result = per_sct(
        none, none, none, [](unsigned long) { return true; }, true);
    // Four zeros: the host and three plain nodes. Even without any search the caller gets a
    // solution of full size.
    EXPECT_EQ(std::get<0>(result)->get_r_vector(), std::vector<int>(4, 0));
    EXPECT_EQ(std::get<1>(result).size(), 0u);
    EXPECT_EQ(std::get<2>(result).size(), 0u);
    EXPECT_EQ(std::get<3>(result).size(), 0u);
    EXPECT_EQ(std::get<4>(result), 0u);
    EXPECT_TRUE(std::get<5>(result));
    EXPECT_FALSE(std::get<6>(result));
    EXPECT_TRUE(std::get<7>(result).empty());
    EXPECT_TRUE(logged("Per-SCT BF Solver saw 0 SCTs, attempted on 0 SCTs, succeeded on 0 SCTs"));
}

TEST_F(RtmBfSearch, WrapperSkipsDisabledSctsAndZeroesNegativeEpsilon)
{
    make(4, 3, {{0, 1, 2}, {0}, {0}, {1}, {1}});
    gate(1, 2, 600, 0);
    gate(3, 4, 250, 1);
    RTM_SLACK_VEC low = vec({0, 0, 0}), high = vec({1000, 1000, 1000});
    low[2].m_slack = 2000;  // low above high: not searched
    // All epsilons are negative here, so they count as 0 and the expected targets are exactly the
    // gates, 600 and 250.
    auto result = per_sct(
        low, high, vec({-5, -5, -5}), [](unsigned long) { return true; }, false);
    EXPECT_EQ(std::get<4>(result), 2u);
    EXPECT_TRUE(std::get<5>(result));
    EXPECT_EQ(m_bin.info.num_sct_enabled, 2u);
    EXPECT_EQ(std::get<1>(result)[0].m_slack, 600);
    EXPECT_EQ(std::get<1>(result)[1].m_slack, 250);
    EXPECT_FALSE(std::get<1>(result).is_ct_enabled(2));
    EXPECT_EQ(std::get<1>(result)[2], RTM_SLACK::ILLEGAL_SLACK);
    EXPECT_EQ(lines_with("Epsilon=0,").size(), 2u);

    // One negative and one positive entry: used as given.
    msg_clear_records();
    // Brings SCT 2 back into the search with a positive epsilon. The mix matters: because not
    // every epsilon is negative, SCT 0 keeps its -5, as the log line shows.
    low[2].m_slack = 0;
    per_sct(
        low, high, vec({-5, 3, 3}), [](unsigned long) { return true; }, false);
    EXPECT_EQ(lines_with("Epsilon=-5,").size(), 1u);
}

TEST_F(RtmBfSearch, ConflictsBetweenSctsFollowTheCallback)
{
    // Node 1 is in both SCTs; SCT 0 pushes r(1) to 1, SCT 1 to -2.
    make(1, 2, {{0, 1}, {0, 1}});
    // Slack -5000 lies under every target tried, so both setup edges are always kept. This one
    // asks for -1 + r(1) - r(0) >= 0, so r(1) >= 1 with the host at 0; the next one asks for r(1)
    // <= -2. Each SCT is feasible alone, and the clash appears only when the solutions are merged.
    setup(1, 0, -1, -5000, 0);
    setup(0, 1, -2, -5000, 1);
    const RTM_SLACK_VEC low = vec({0, 0}), high = vec({100, 100}), eps = vec({2, 2});
    // A callback that returns true insists that there is no conflict at the node, so the merge
    // ends in an internal error.
    EXPECT_EQ(internal_error_text([&] {
                  per_sct(
                      low, high, eps, [](unsigned long) { return true; }, true);
              }),
              "!assert_no_conflict_on_index(global_node)");
    auto result = per_sct(
        low, high, eps, [](unsigned long) { return false; }, true);
    // With the callback returning false the clash is accepted, and the lag of SCT 1 is the one
    // that remains in the merged solution.
    EXPECT_EQ(std::get<0>(result)->get_r(1), -2);
    EXPECT_EQ(std::get<4>(result), 2u);
}

TEST_F(RtmBfSearch, CachedAndUncachedSearchesAgree)
{
    make(6, 3, {{0, 1, 2}, {0}, {0}, {1}, {1}, {2}, {0, 2}});
    gate(1, 2, 600, 0);
    gate(3, 4, 250, 1);
    // A negative gate, so the best target of SCT 2 is below zero; the low bounds of -1000 leave
    // room to reach it.
    gate(5, 6, -40, 2);
    // Node 6 belongs to SCTs 0 and 2, so two searches assign it a lag and the merge has to
    // reconcile them.
    edge(6, 1, 3);
    const RTM_SLACK_VEC low = vec({-1000, -1000, -1000}), high = vec({1000, 1000, 1000}), eps = vec({1, 1, 1});
    auto plain = per_sct(
        low, high, eps, [](unsigned long) { return true; }, false);
    // Comes after the last edge has been added and before the first use of the cached policy; an
    // edge added later would not be in the cache.
    m_graph->build_skip_edge_cache();
    RTM_RACAD_BIN_STATS bin;
    // Differs from the plain run in two ways, the cached policy and the parallel flag, so the
    // comparison also covers serial against parallel execution.
    auto cached = WRAPPER::run_per_sct_retimer<CACHED>(
        low, high, eps, BINARY_SEARCH_SETTINGS{}, *m_graph, nullptr, m_dual->get_num_nodes(), 0,
        [](unsigned long) { return true; }, bin, true);
    EXPECT_EQ(*std::get<0>(plain), *std::get<0>(cached));
    EXPECT_EQ(std::get<1>(plain).m_slacks.size(), 3u);
    for (size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(std::get<1>(plain)[s].m_slack, std::get<1>(cached)[s].m_slack);
        EXPECT_EQ(std::get<3>(plain)[s].m_slack, std::get<3>(cached)[s].m_slack);
    }
    EXPECT_LE(std::get<1>(plain)[2].m_slack, -40);
    EXPECT_GE(std::get<1>(plain)[2].m_slack, -41);
}

}  // namespace
