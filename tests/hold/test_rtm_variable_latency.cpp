// Variable-latency cut analysis on hand-built host netlists: the plain mode,
// dead ends, the extended cuts, the chain walk and its budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "host/hdb/hdb.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using VLAT = RTM_VARIABLE_LATENCY;
// Both edge builders below use this one fan-in type, so a timed and an open edge differ only in
// the slack, delays and flags written afterwards.
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
// Converted to int this is -2147483647, one above the smallest int. The chain-walk table puts it
// on an edge as a delay and expects the walk to stop in front of that edge.
constexpr int ILLEGAL = static_cast<int>(0x80000001u);

// Hash-set iteration order is not something a test can rely on, so the ids are sorted before they
// are compared with a vector.
std::vector<int> l_sorted(const KTL_HASH_SET_LITE<int>& set)
{
    std::vector<int> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Sorted the same way as l_sorted(), so callers may list the expected nodes in any order. A node
// listed twice stays twice and would not match a set.
std::vector<int> l_ids(std::vector<const TDB_NODE*> nodes)
{
    std::vector<int> out;
    for (const TDB_NODE* n : nodes) out.push_back(n->get_id());
    std::sort(out.begin(), out.end());
    return out;
}

// The statistics are static and keep counting across tests in the process, so tests take a copy
// before analyse() and look at the difference. Position 0 of the result is INT_STATS[25]; a
// difference of {0, 1, 0, 0, 0} therefore means that only INT_STATS[26] rose, by one.
std::vector<int64_t> l_cut_counters()
{
    std::vector<int64_t> out;
    for (int i = 25; i <= 29; ++i) out.push_back(RTM_STATS::INT_STATS[i].load());
    return out;
}

// The loop runs over the length of a, so b must have at least as many entries; both come from
// l_cut_counters() and have five.
std::vector<int64_t> l_minus(std::vector<int64_t> a, const std::vector<int64_t>& b)
{
    for (size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
    return a;
}

// A host netlist built by hand; edges made with open() have no timing (they
// form the variable-latency regions), edges made with timed() have.
class VLAT_NET : public RTM_TEST_HOST_NETLIST
{
public:
    // The capacity model is made once and reused by each analyse(). Clearing the message records
    // here keeps lines of earlier tests out of the log checks.
    VLAT_NET()
    {
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        msg_clear_records();
    }
    // The destructor body runs before members and the base netlist are destroyed, so the analysis
    // goes while the netlist it was built over still exists.
    ~VLAT_NET() { release(); }

    // Writing a slack, here 0, is what separates this edge from one made with open(), whose slack
    // stays as the netlist created it.
    TDB_EDGE* timed(TDB_NODE* s, TDB_NODE* d)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(s, d, COMB);
        e->set_wc_slack(0);
        return e;
    }
    // All four delays get the same value at corner 0, so a test that sums delays along a chain
    // does not depend on which of the four is read.
    TDB_EDGE* open(TDB_NODE* s, TDB_NODE* d, int delay = 0, unsigned int flags = 0)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(s, d, COMB);
        e->set_4_delays(delay, delay, delay, delay, m_tdb.get_corner(0));
        e->add_flags(flags);
        return e;
    }
    // A flip-flop whose own edges are timed.
    FF timed_ff(const std::string& name)
    {
        // The switch belongs to the netlist helper and is put back at once; a later plain ff()
        // must again give a flip-flop with untimed inner edges, which some tests mix with timed
        // ones.
        m_timed_edges = true;
        FF f = ff(name);
        m_timed_edges = false;
        return f;
    }
    TDB_NODE* comb(const std::string& name) { return node(name); }

    // The analysis over the netlist as it is now (the previous one goes).
    VLAT& analyse()
    {
        // The old analysis and skip object were built on the old slot manager, so they must go
        // before m_mgr is replaced. It also means a reference returned by an earlier analyse() is
        // dead from here on.
        release();
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        // The slot information has to be filled in before the skip object and the analysis are
        // built on this manager.
        m_mgr->initialize_rtm_drix_slot_info(&m_tdb, *m_cap, &m_atoms);
        m_skip = std::make_unique<RTM_SKIP>(nullptr, *m_mgr, false, false);
        // The constructor runs the whole analysis: tests read the cut sets right after this call
        // without starting anything else.
        m_vlat = std::make_unique<VLAT>(*m_skip, *m_mgr, nullptr);
        return *m_vlat;
    }
    // Objects go in the reverse order of their construction, each before the one it was built on.
    // Calling this twice, or before the first analyse(), does nothing, since resetting an empty
    // pointer is harmless.
    void release()
    {
        m_vlat.reset();
        m_skip.reset();
        m_mgr.reset();
    }

    // This one survives release(); the three below are replaced by each analyse(). Declaration
    // order follows construction order, so default destruction also runs from the analysis back to
    // the capacity model.
    std::unique_ptr<RTM_NODE_CAPACITY> m_cap;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
    std::unique_ptr<RTM_SKIP> m_skip;
    std::unique_ptr<VLAT> m_vlat;
};

// Inheriting from the netlist lets a TEST_F body call open(), timed() and analyse() directly on a
// single netlist. Table-driven tests use plain TEST and build a fresh VLAT_NET per row instead, so
// rows share no nodes.
class RtmVariableLatency : public ::testing::Test, protected VLAT_NET
{};

}  // namespace

// ---------------------------------------------------------------------------
// Plain mode
// ---------------------------------------------------------------------------

TEST_F(RtmVariableLatency, PlainModeRecordsTheKeepersWithAllFanoutsOrAllInputsSkipped)
{
    // With extended cuts off the analysis fills only m_cut_nodes; the four extended-cut sets must
    // stay empty, which the end of the test checks.
    SCOPED_OPTION<decltype(CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS), bool> plain(
        CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS, false);
    TDB_NODE* src = comb("src");
    TDB_NODE* dst = comb("dst");
    // Keepers (routing-element register sites) around two timed neighbours.
    TDB_NODE* no_fanouts = re_site("no_fanouts");
    // The input is kept but there is no output edge at all. An empty side counts as wholly
    // skipped, so this keeper is expected in the cut set; no_inputs is the mirrored case.
    timed(src, no_fanouts);
    TDB_NODE* no_inputs = re_site("no_inputs");
    timed(no_inputs, dst);
    TDB_NODE* inputs_skipped = re_site("inputs_skipped");
    open(src, inputs_skipped);
    timed(inputs_skipped, dst);
    TDB_NODE* fanouts_skipped = re_site("fanouts_skipped");
    timed(src, fanouts_skipped);
    open(fanouts_skipped, dst);
    // One kept edge each way is enough, whatever the other edges are.
    TDB_NODE* kept = re_site("kept");
    open(src, kept);
    timed(src, kept);
    timed(kept, dst);
    open(kept, dst);
    TDB_EDGE* open_edge = open(src, dst);

    VLAT& v = analyse();
    // m_cut_nodes holds the slot manager's keeper ids, not netlist node ids. The expected nodes
    // are translated through m_mgr, which exists only once analyse() has run.
    std::vector<int> expected;
    for (const TDB_NODE* n : {no_fanouts, no_inputs, inputs_skipped, fanouts_skipped})
        expected.push_back(m_mgr->get_id_from_keeper_site(RNL_NODE_P(n)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(l_sorted(v.m_cut_nodes), expected);

    // The extended-cut queries answer false whatever the netlist.
    for (const TDB_NODE* n : {src, dst, no_fanouts, inputs_skipped, kept}) {
        EXPECT_FALSE(v.is_input_vlat_extended_cut(RNL_NODE_P(n)));
        EXPECT_FALSE(v.is_output_vlat_extended_cut(n));
    }
    EXPECT_FALSE(v.is_vlat_extended_cut_edge(RNL_EDGE_P(open_edge)));
    // The sizes are unsigned, so a zero sum proves that each of the four sets is empty.
    EXPECT_EQ(v.m_input_extended_cut_nodes.size() + v.m_output_extended_cut_nodes.size() + v.m_traversed_nodes.size() +
                  v.m_extended_cut_edges.size(),
              0u);
    // The total line is part of the extended mode's logging; the empty netlist test shows that
    // mode writing it even when there is nothing to count.
    EXPECT_FALSE(rtm_logged_containing("vlat total:"));
}

TEST_F(RtmVariableLatency, NodeClassificationReadsEveryEdgeOfBothSides)
{
    TDB_NODE* a = comb("a");
    TDB_NODE* b = comb("b");
    TDB_NODE* n = comb("n");
    TDB_NODE* lone = comb("lone");
    TDB_NODE* cut_only = comb("cut_only");
    // Two parallel edges from a to n, one kept and one variable latency, must set both input flags
    // of n. Looking at the first edge alone would miss one of them.
    timed(a, n);
    open(a, n);
    open(n, b);
    open(a, cut_only, 0, TDB_EDGE_FLAG_CUT);
    VLAT& v = analyse();
    struct CASE
    {
        // The flags are in the order in which is_node_vlat() returns them. For a, which has no
        // inputs, both input flags are false, while its timed and open edges to n set both output
        // flags.
        const TDB_NODE* node;
        bool non_skip_in, non_skip_out, vlat_in, vlat_out;
    };
    // A cut edge is skipped but not variable latency.
    const CASE cases[] = {{n, true, false, true, true},
                          {lone, false, false, false, false},
                          {cut_only, false, false, false, false},
                          {a, false, true, false, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.node->get_name());
        // Starting from true means an expected false also proves that the call wrote the flag,
        // rather than leaving it as it was.
        bool f[4] = {true, true, true, true};
        v.is_node_vlat(RNL_NODE_P(c.node), f[0], f[1], f[2], f[3]);
        EXPECT_EQ(std::vector<bool>(f, f + 4),
                  (std::vector<bool>{c.non_skip_in, c.non_skip_out, c.vlat_in, c.vlat_out}));
    }
    // Absent handles and null records answer false.
    EXPECT_FALSE(v.is_input_vlat_extended_cut(RNL_NODE_P::from_word(1)));
    // The casts pick an overload: a bare nullptr would fit both the host-node and the
    // retiming-node version.
    EXPECT_FALSE(v.is_output_vlat_extended_cut(static_cast<const TDB_NODE*>(nullptr)));
    EXPECT_FALSE(v.is_input_vlat_extended_cut(static_cast<const RTM_NODE*>(nullptr)));
}

TEST_F(RtmVariableLatency, UncalledSearchesTerminateOnLoops)
{
    // in -> x <-> y -> reg, every edge kept; a clock pin behind variable-
    // latency edges of a loop.
    FF f = timed_ff("f");
    TDB_NODE* in = comb("in");
    TDB_NODE* x = comb("x");
    TDB_NODE* y = comb("y");
    timed(in, x);
    timed(x, y);
    timed(y, x);
    timed(y, f.d);
    TDB_NODE* lone = comb("lone");
    timed(x, lone);
    timed(lone, x);
    VLAT& v = analyse();
    // The walk goes in, x, y, f.d and answers with the register node behind the data pin. The
    // loops x <-> y and x <-> lone must not hold it up.
    EXPECT_EQ(v.find_register_to_copy(RNL_NODE_P(in), VLAT::DIR_FORWARD), RNL_NODE_P(f.reg));
    // A start node that already is a register is its own answer.
    EXPECT_EQ(v.find_register_to_copy(RNL_NODE_P(f.reg), VLAT::DIR_BACKWARD), RNL_NODE_P(f.reg));
    // Backward from lone lie only x, y and in. None is a register, so the search has to exhaust
    // the loops and return an absent handle.
    EXPECT_FALSE(v.find_register_to_copy(RNL_NODE_P(lone), VLAT::DIR_BACKWARD).is_present());

    // These nodes and edges are added after analyse(), and v is not rebuilt. The searches below
    // follow the netlist as it stands at the time of the call.
    TDB_NODE* p = comb("p");
    TDB_NODE* q = comb("q");
    open(p, q);
    open(q, p);
    // No clock is defined yet, and p and q feed only each other, so the walk must end by noticing
    // nodes it has already seen.
    EXPECT_FALSE(v.find_if_driven_by_clock(RNL_NODE_P(q)).is_present());
    EXPECT_FALSE(v.find_if_driven_by_clock(RNL_NODE_P(f.reg)).is_present());

    // A clock source behind variable-latency inputs, past a loop.
    TDB_NODE* ck = pin("ck", true);
    TDB_NODE* u = comb("u");
    TDB_NODE* w = comb("w");
    open(u, w);
    open(w, u);
    open(ck, u);
    STA_CONSTRAINTS k;
    k.clocks.push_back(STA_CLOCK{"ck", ck->get_id(), 1000, 0, 500, 0});
    STA_TIMER_ENGINE engine(&m_tdb, k);
    // The engine carrying the clock definition is made current for this netlist before the next
    // searches, which have to recognise ck as a clock source.
    sta_get_db_mgr()->set_current(&m_tdb, &engine);
    // From w the walk steps back to u, whose inputs are w again and ck; it has to pass over the
    // first and accept the second.
    EXPECT_EQ(v.find_if_driven_by_clock(RNL_NODE_P(w)), RNL_NODE_P(ck));
    EXPECT_EQ(v.find_if_driven_by_clock(RNL_NODE_P(ck)), RNL_NODE_P(ck));
    // The engine is a local object, so the global manager must let go of its address before the
    // test ends.
    sta_get_db_mgr()->set_current(&m_tdb, nullptr);
}

// ---------------------------------------------------------------------------
// Dead ends
// ---------------------------------------------------------------------------

// a.q feeds b through a timed edge and a region through edge e; the region
// ends as each case says.
TEST(RtmVariableLatencyCases, RegionsThatReachNoTimingNodeAreDeadEnds)
{
    enum SHAPE
    {
        ENDS,
        REACHES_PIN,
        PIN_BEHIND_CUT,
        PIN_BEHIND_SCC,
        LOOP,
        NON_RETIMABLE_THEN_ENDS,
    };
    // deadend is the expected verdict on edge e; non_retimable is whether the search reports
    // having met an atom that cannot be retimed. The two are separate outputs and can both be
    // true.
    struct CASE
    {
        const char* what;
        SHAPE shape;
        bool allow_non_retimable;
        bool deadend;
        bool non_retimable;
    };
    // The last two rows share one netlist and differ only in the option. The non-retimable atom is
    // reported both times, but only with the option on does the region behind it still count as a
    // dead end.
    const CASE cases[] = {
        {"ends", ENDS, false, true, false},
        // The pin's own atom is not retimable.
        {"reaches a pin", REACHES_PIN, false, false, true},
        // A cut or loop edge still carries the signal to the pin.
        {"pin behind a cut edge", PIN_BEHIND_CUT, false, false, true},
        {"pin behind an scc edge", PIN_BEHIND_SCC, false, false, true},
        {"loop without exit", LOOP, false, true, false},
        {"non-retimable atom", NON_RETIMABLE_THEN_ENDS, false, false, true},
        {"non-retimable atom allowed", NON_RETIMABLE_THEN_ENDS, true, true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        VLAT_NET net;
        SCOPED_OPTION<decltype(CFG::RTM_ALLOW_DEADEND_THROUGH_NON_RETIMABLE_NODES), bool> allow(
            CFG::RTM_ALLOW_DEADEND_THROUGH_NON_RETIMABLE_NODES, c.allow_non_retimable);
        VLAT_NET::FF a = net.timed_ff("a");
        VLAT_NET::FF b = net.timed_ff("b");
        // This kept fanout makes a.q a boundary node, with one timed edge and one edge into the
        // region.
        net.timed(a.q, b.d);
        // An atom of output kind is placed at x itself, so the walk meets a non-retimable atom in
        // the middle of the region, with y still behind it.
        TDB_NODE* x = c.shape == NON_RETIMABLE_THEN_ENDS
                          ? net.cell_node(net.m_atoms.create_atom(CDB_ATOM_KIND_OUTPUT, "io"), "x", 0)
                          : net.comb("x");
        TDB_EDGE* e = net.open(a.q, x);
        TDB_NODE* y = net.comb("y");
        net.open(x, y);
        // The pin is created for each shape, but without an edge to it the region still ends at y.
        TDB_NODE* po = net.pin("po", false);
        if (c.shape == REACHES_PIN) net.open(y, po);
        if (c.shape == PIN_BEHIND_CUT) net.open(y, po, 0, TDB_EDGE_FLAG_CUT);
        if (c.shape == PIN_BEHIND_SCC) net.open(y, po, 0, TDB_EDGE_FLAG_SCC);
        if (c.shape == LOOP) net.open(y, x);

        VLAT& v = net.analyse();
        KTL_HASH_SET_LITE<int> deadends;
        bool all = false, non_retimable = false;
        v.find_deadend_edges(RNL_NODE_P(a.q), VLAT::DIR_FORWARD, deadends, all, non_retimable, nullptr);
        EXPECT_EQ(deadends.exists(e->get_id()), c.deadend);
        // The size check shows that only the boundary edge e is recorded, not x -> y further
        // inside the region.
        EXPECT_EQ(deadends.size(), c.deadend ? 1u : 0u);
        // The flag speaks of the variable-latency edges alone: e is the only one leaving a.q, so
        // one dead end makes it true although the timed edge to b.d is live.
        EXPECT_EQ(all, c.deadend);
        EXPECT_EQ(non_retimable, c.non_retimable);
        // The pass records the same edges.
        EXPECT_EQ(l_sorted(v.m_extended_cut_edges), c.deadend ? std::vector<int>{e->get_id()} : std::vector<int>{});
    }
}

TEST_F(RtmVariableLatency, AllDeadEndBoundaryIsLeftUnmarkedAndItsRegionCutInside)
{
    // The per-node dead-end message and the ordered lists checked below are expected with verbose
    // output on.
    SCOPED_OPTION<decltype(CFG::RTM_VARIABLE_LATENCY_VERBOSE), bool> verbose(CFG::RTM_VARIABLE_LATENCY_VERBOSE, true);
    FF a = timed_ff("a");
    FF b = timed_ff("b");
    timed(a.q, b.d);
    TDB_NODE* x = comb("x");
    TDB_NODE* y = comb("y");
    TDB_EDGE* e = open(a.q, x);
    open(x, y);
    const std::vector<int64_t> before = l_cut_counters();
    VLAT& v = analyse();
    EXPECT_EQ(l_sorted(v.m_extended_cut_edges), std::vector<int>{e->get_id()});
    EXPECT_TRUE(rtm_logged("All vlats for " + std::to_string(a.q->get_id()) + ":a|q were deadends"));
    EXPECT_FALSE(v.is_output_vlat_extended_cut(a.q));
    // With its only region edge cut as a dead end, a.q is neither a cut node nor a node passed
    // over on the way to one.
    EXPECT_FALSE(v.m_traversed_nodes.exists(a.q->get_id()));
    // Inside the region: x has only variable-latency edges, y only inputs.
    EXPECT_EQ(l_sorted(v.m_input_extended_cut_nodes), l_ids({x, y}));
    EXPECT_EQ(l_sorted(v.m_output_extended_cut_nodes), l_ids({x}));
    // Neither the dead-end edge nor the cuts placed inside the region raise these counters; the
    // tests below see them move for cuts chosen from boundary nodes.
    EXPECT_EQ(l_minus(l_cut_counters(), before), (std::vector<int64_t>{0, 0, 0, 0, 0}));
    // The totals follow from the sets above: one edge (a.q -> x), two input cuts (x and y), one
    // output cut (x).
    EXPECT_TRUE(rtm_logged("vlat total: tdb_nodes=" + std::to_string(m_tdb.get_node_count()) +
                           ", vlat_edges=1, in=2, out=1, traversed=0"));
    EXPECT_TRUE(debug_logged_in_order(
        {"vlat_extended_cut: VLAT_IN:", "vlat_extended_cut: VLAT_OUT:", "vlat_extended_cut: skipped edges:", "a|q => x",
         "vlat_extended_cut: traversed nodes:"}));
}

// ---------------------------------------------------------------------------
// Extended cuts
// ---------------------------------------------------------------------------

// pin pi -> x -> n -> b.d: n is a boundary node whose input side reaches the
// pin; with defaults no slot is wanted behind an input, so n is its own cut.
TEST(RtmVariableLatencyCases, BoundaryWithoutInputSlotsIsItsOwnCut)
{
    for (const bool with_fanout : {false, true}) {
        SCOPED_TRACE(with_fanout ? "with a variable-latency fanout" : "inputs only");
        VLAT_NET net;
        VLAT_NET::FF b = net.timed_ff("b");
        TDB_NODE* pi = net.pin("pi", true);
        TDB_NODE* x = net.comb("x");
        TDB_NODE* n = net.comb("n");
        net.open(pi, x);
        net.open(x, n);
        net.timed(n, b.d);
        TDB_NODE* po = net.pin("po", false);
        if (with_fanout) net.open(n, po);

        const std::vector<int64_t> before = l_cut_counters();
        VLAT& v = net.analyse();
        EXPECT_TRUE(v.is_input_vlat_extended_cut(n));
        // The extra fanout gives n a variable-latency output next to its timed one, so n is then
        // cut on the output side as well.
        EXPECT_EQ(v.is_output_vlat_extended_cut(n), with_fanout);
        // The first counter rises by one in both variants: n is counted once as its own cut, even
        // when it is marked on two sides.
        EXPECT_EQ(l_minus(l_cut_counters(), before), (std::vector<int64_t>{1, 0, 0, 0, 0}));
        // Wholly inside the region: x on both sides, the pins on their one
        // side each.
        std::vector<const TDB_NODE*> in = {n, x};
        std::vector<const TDB_NODE*> out = {x, pi};
        // With the extra edge both lists grow to three nodes: n, x, po for inputs and x, pi, n for
        // outputs. Without it po has no edges and belongs to neither.
        if (with_fanout) {
            in.push_back(po);
            out.push_back(n);
        }
        EXPECT_EQ(l_sorted(v.m_input_extended_cut_nodes), l_ids(in));
        EXPECT_EQ(l_sorted(v.m_output_extended_cut_nodes), l_ids(out));
        EXPECT_EQ(v.m_traversed_nodes.size(), 0u);
        EXPECT_EQ(v.m_extended_cut_edges.size(), 0u);
    }
}

// a.q -> r1 -> m, m with two fanouts: the forward chain stops at m and the
// cut moves to the register site r1.
TEST_F(RtmVariableLatency, ForwardChainMovesTheCutToTheFarthestSlot)
{
    FF a = timed_ff("a");
    TDB_NODE* r1 = re_site("r1");
    TDB_NODE* m = comb("m");
    open(a.q, r1);
    open(r1, m);
    open(m, pin("po1", false));
    open(m, pin("po2", false));
    const std::vector<int64_t> before = l_cut_counters();
    VLAT& v = analyse();
    EXPECT_TRUE(v.is_output_vlat_extended_cut(r1));
    EXPECT_FALSE(v.is_output_vlat_extended_cut(a.q));
    EXPECT_FALSE(v.is_input_vlat_extended_cut(a.q));
    // r1 is both cut and traversed here, because the walk ended at the branching node m and not at
    // r1 by reaching the wanted slot count. Compare the one-slot test below, where the cut slot is
    // not traversed.
    EXPECT_EQ(l_sorted(v.m_traversed_nodes), l_ids({a.q, r1}));
    EXPECT_EQ(l_minus(l_cut_counters(), before), (std::vector<int64_t>{0, 1, 0, 0, 0}));
    // m was not passed over: the second pass cuts it on both sides.
    EXPECT_TRUE(v.is_input_vlat_extended_cut(m));
    EXPECT_TRUE(v.is_output_vlat_extended_cut(m));
}

// The same chain on a view of the retiming netlist: the cuts name the
// retiming nodes.
TEST_F(RtmVariableLatency, RetimingViewGivesTheSameCuts)
{
    FF a = timed_ff("a");
    TDB_NODE* r1 = re_site("r1");
    TDB_NODE* m = comb("m");
    open(a.q, r1);
    open(r1, m);
    open(m, pin("po1", false));
    open(m, pin("po2", false));
    RTM_CORNER_MGR corners(nullptr, true, nullptr);
    MC_MICRO_DELAYS::s_num_corners = corners.get_num_corners();
    RTM_NETLIST rtm(&corners, nullptr);
    rtm.initialize(&m_tdb);
    rtm.register_tdb_node_with_re_gid(r1, m_tdb.get_re_gid_for_node(r1));
    rtm.set_res_expanded(true);
    // The fixture's own manager and skip object work on the host view, so this test builds a
    // second set over the retiming view. Only the capacity model, the atoms and the host netlist
    // are shared.
    RNL_NETLIST view(&m_tdb, &rtm);
    RTM_DRIX_SLOT_MGR mgr(&view, false, &rtm, nullptr, nullptr, nullptr);
    mgr.initialize_rtm_drix_slot_info(&m_tdb, *m_cap, &m_atoms);
    RTM_SKIP skip(nullptr, mgr, false, false);
    const std::vector<int64_t> before = l_cut_counters();
    VLAT v(skip, mgr, &corners);
    // On this view the sets hold ids of retiming nodes, so l_ids(), which reads host ids, cannot
    // be used. Each host node is mapped to its retiming node first.
    auto ids = [&](std::vector<const TDB_NODE*> nodes) {
        std::vector<int> out;
        for (const TDB_NODE* n : nodes) out.push_back(rtm.rtm_node_from_tdb_node(n)->get_id());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_TRUE(v.m_output_extended_cut_nodes.exists(ids({r1}).front()));
    EXPECT_FALSE(
        v.is_output_vlat_extended_cut(RNL_NODE_P(static_cast<const RTM_NODE*>(rtm.rtm_node_from_tdb_node(a.q)))));
    EXPECT_EQ(l_sorted(v.m_traversed_nodes), ids({a.q, r1}));
    // The same counter rises by the same amount as on the host view of this chain.
    EXPECT_EQ(l_minus(l_cut_counters(), before), (std::vector<int64_t>{0, 1, 0, 0, 0}));
    // A host node on this view is the view's type error.
    EXPECT_NE(rtm_internal_error([&] { v.is_input_vlat_extended_cut(static_cast<const TDB_NODE*>(r1)); }),
              "<no internal error>");
}

// Two boundary nodes whose chains meet at one slot mark it once.
TEST_F(RtmVariableLatency, ChainsMeetingAtOneSlotMarkItOnce)
{
    SCOPED_OPTION<decltype(CFG::RTM_IGNORE_NO_DRIX_IN_SYNCHRONIZER_REGION_FOR_EXTENDED_VLAT), bool> ignore(
        CFG::RTM_IGNORE_NO_DRIX_IN_SYNCHRONIZER_REGION_FOR_EXTENDED_VLAT, true);
    // With one slot wanted, each chain is complete at the first slot it meets. Forward from a.q
    // and backward from b.d, that is r both times.
    SCOPED_OPTION<decltype(CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_NUM_SLOTS), int> one(
        CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_NUM_SLOTS, 1);
    // a.q -> r -> b.d, both ends timed keepers.
    FF a = timed_ff("a");
    FF b = timed_ff("b");
    TDB_NODE* r = re_site("r");
    open(a.q, r);
    open(r, b.d);
    const std::vector<int64_t> before = l_cut_counters();
    VLAT& v = analyse();
    EXPECT_EQ(l_sorted(v.m_input_extended_cut_nodes), l_ids({r}));
    EXPECT_EQ(l_sorted(v.m_output_extended_cut_nodes), l_ids({r}));
    // The slot completing the count is cut, not traversed.
    EXPECT_EQ(l_sorted(v.m_traversed_nodes), l_ids({a.q, b.d}));
    // The second counter rises once for each of the two boundary nodes, a.q and b.d, although r
    // appears just once in each set.
    EXPECT_EQ(l_minus(l_cut_counters(), before), (std::vector<int64_t>{0, 2, 0, 0, 0}));
}

// r1 -> r2 -> r3 -> m: edges after the first cost d1 and d2; m has two
// fanouts.
TEST(RtmVariableLatencyCases, ChainWalkKeepsToTheSlotCountAndTheDelayBudget)
{
    // slot and traversed are indexes into r1 to r3, while found is the count the walk reports. A
    // walk that completes the wanted count leaves its last slot out of the traversed list, so
    // traversed is then one less than found.
    struct CASE
    {
        const char* what;
        int d1, d2;
        unsigned int wanted;
        int slot;  // 0: none, else r<slot>
        unsigned int found;
        int traversed;  // r1 .. r<traversed>
    };
    // The first two rows fix the limit: 400 + 350 = 750 still reaches r3, 751 stops at r2. In the
    // overflow row 400 + 2147483647 does not fit an int; a wrapped negative sum would look cheap
    // and let the walk go on, so stopping at r2 shows the sum is handled. The illegal delay stops
    // it at r1 at once.
    const CASE cases[] = {
        {"budget met exactly", 400, 350, 5, 3, 3, 3}, {"one over the budget", 400, 351, 5, 2, 2, 2},
        {"illegal delay", ILLEGAL, 0, 5, 1, 1, 1},    {"sum past the int range", 400, 0x7FFFFFFF, 5, 2, 2, 2},
        {"count met at r2", 0, 0, 2, 2, 2, 1},        {"count met at r1", 0, 0, 1, 1, 1, 0},
        {"nothing wanted", 0, 0, 0, 0, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        VLAT_NET net;
        VLAT_NET::FF a = net.timed_ff("a");
        // a.q fills index 0 so that r[i] is the site named r followed by i, and the table's
        // numbers can be used directly.
        TDB_NODE* r[4] = {a.q, net.re_site("r1"), net.re_site("r2"), net.re_site("r3")};
        TDB_NODE* m = net.comb("m");
        // This edge alone costs more than the 750 the walk accepts. The walk starts at r1, so the
        // delay into its start must not be charged.
        net.open(a.q, r[1], 999);
        net.open(r[1], r[2], c.d1);
        net.open(r[2], r[3], c.d2);
        net.open(r[3], m);
        net.open(m, net.pin("po1", false));
        net.open(m, net.pin("po2", false));
        VLAT& v = net.analyse();
        unsigned int found = 0;
        std::vector<RNL_NODE_P> traversed;
        // The search is called directly, with the table's count, so the result does not depend on
        // the configured number of slots. found and traversed are filled in by the call.
        const RNL_NODE_P slot = v.find_slot(RNL_NODE_P(r[1]), VLAT::DIR_FORWARD, c.wanted, found, 0, traversed);
        EXPECT_EQ(slot, c.slot == 0 ? RNL_NODE_P() : RNL_NODE_P(r[c.slot]));
        EXPECT_EQ(found, c.found);
        // This list is compared unsorted: the traversed nodes must come back in walk order,
        // starting with r1.
        std::vector<RNL_NODE_P> expected;
        for (int i = 1; i <= c.traversed; ++i) expected.push_back(RNL_NODE_P(r[i]));
        EXPECT_EQ(traversed, expected);
    }
}

// a.q -> r1 -> f.d -> f.reg: the flip-flop's register site ends the chain,
// and the earlier slot r1 is returned.
TEST_F(RtmVariableLatency, FlipFlopKeeperEndsTheChainKeepingTheEarlierSlot)
{
    SCOPED_OPTION<decltype(CFG::RTM_VARIABLE_LATENCY_VERBOSE), bool> verbose(CFG::RTM_VARIABLE_LATENCY_VERBOSE, true);
    FF a = timed_ff("a");
    TDB_NODE* r1 = re_site("r1");
    FF f = ff("f");
    open(a.q, r1);
    open(r1, f.d);
    // ff() made this inner edge, so its delays are set here to zero to keep the delay budget from
    // ending the walk before the register.
    m_tdb.find_edge(f.d, f.reg)->set_4_delays(0, 0, 0, 0, m_tdb.get_corner(0));
    VLAT& v = analyse();
    // The rest of the test means something only if the manager sees f.reg as a flip-flop keeper,
    // so a different type stops it here.
    ASSERT_EQ(m_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(f.reg)), RTM_NODE_TYPE_FF);
    unsigned int found = 0;
    std::vector<RNL_NODE_P> traversed;
    // Five slots are wanted and only one is found, so the count does not end the walk; meeting the
    // flip-flop does, and the slot found before it is kept.
    EXPECT_EQ(v.find_slot(RNL_NODE_P(r1), VLAT::DIR_FORWARD, 5, found, 0, traversed), RNL_NODE_P(r1));
    EXPECT_EQ(found, 1u);
    // The data pin f.d was passed over, but the register that ended the chain is not in the list.
    EXPECT_EQ(traversed, (std::vector<RNL_NODE_P>{RNL_NODE_P(r1), RNL_NODE_P(f.d)}));
    EXPECT_TRUE(rtm_logged_containing("find_slot: hit unsupported drix type (FF) for fixup on node"));
}

// ---------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------

TEST_F(RtmVariableLatency, EmptyNetlistLogsAZeroTotal)
{
    VLAT& v = analyse();
    EXPECT_EQ(v.m_input_extended_cut_nodes.size() + v.m_output_extended_cut_nodes.size() + v.m_traversed_nodes.size() +
                  v.m_extended_cut_edges.size() + v.m_cut_nodes.size(),
              0u);
    // The total line is written even when there is nothing to analyse.
    EXPECT_TRUE(rtm_logged("vlat total: tdb_nodes=0, vlat_edges=0, in=0, out=0, traversed=0"));
}

TEST_F(RtmVariableLatency, InternalErrorOnAWorkerLeavesTheProcessReadyForAnotherRun)
{
    FF a = timed_ff("a");
    // Sixty-four separate two-edge regions behind one node give the analysis many nodes to spread
    // over its workers.
    for (int i = 0; i < 64; ++i) {
        TDB_NODE* x = comb("x" + std::to_string(i));
        open(a.q, x);
        open(x, pin("po" + std::to_string(i), false));
    }
    {
        // Switching this option off makes the analysis raise an internal error whose text is the
        // option's name. The inner block ends the override, so the second run below sees the
        // former value.
        SCOPED_OPTION<decltype(CFG::RTM_PIPELINE_FP_IN_SHC), bool> off(CFG::RTM_PIPELINE_FP_IN_SHC, false);
        EXPECT_EQ(rtm_internal_error([&] { analyse(); }), "RTM_CFG::RTM_PIPELINE_FP_IN_SHC");
    }
    // analyse() begins with release(), so whatever the failed run left behind is dropped before
    // the new objects are built.
    VLAT& v = analyse();
    // 64 nodes x and 64 pins each have a variable-latency input, which makes 128. a.q has such
    // edges only on its output side, hence the separate check.
    EXPECT_EQ(v.m_input_extended_cut_nodes.size(), 128u);
    EXPECT_TRUE(v.is_output_vlat_extended_cut(a.q));
}

// A post-fit run state on every bundled example: the unconstrained I/O paths
// are variable-latency regions, and the run's total line reports their cuts.
TEST(RtmVariableLatencyRunState, EveryBundledExampleHasCuts)
{
    for (const char* name : {"s27", "s298", "s1196", "s5378", "s9234"}) {
        SCOPED_TRACE(name);
        msg_set_debug_channel("rtm", 2);
        // Cleared for each example, so the count of total lines below covers this example's run
        // alone.
        msg_clear_records();
        std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session(name);
        std::unique_ptr<RTM_FLOW_STATE> state = rtm_test_build_post_fit_state(*session);
        unsigned long long nodes = 0, edges = 0, in = 0, out = 0, traversed = 0;
        int lines = 0;
        // sscanf returns 5 only when the wording matches and all the numbers are read, so other
        // lines on the channel are skipped without a separate filter.
        for (const std::string& l : rtm_channel_lines())
            if (std::sscanf(l.c_str(), "vlat total: tdb_nodes=%llu, vlat_edges=%llu, in=%llu, out=%llu, traversed=%llu",
                            &nodes, &edges, &in, &out, &traversed) == 5)
                ++lines;
        // Building one post-fit state must run the analysis once; a second run would add a line
        // and overwrite the numbers.
        EXPECT_EQ(lines, 1);
        EXPECT_GT(nodes, 0u);
        EXPECT_GT(in, 0u);
        EXPECT_GT(out, 0u);
        EXPECT_GT(traversed, 0u);
        // The state was built from the session, so it is destroyed first.
        state.reset();
        session.reset();
        msg_set_debug_channel("rtm", -1);
    }
}

// Keys of keepers without original-register records: the keeper site's own
// name and clocks.
TEST_F(RtmVariableLatency, KeeperKeysWithoutRecordsReadTheKeeperSite)
{
    TDB_NODE* pi = pin("pi", true);
    TDB_NODE* r = re_site("r");
    TDB_NODE* x = comb("x");
    open(pi, r);
    open(r, x);
    // The returned analysis is not used; the call is needed because it creates m_mgr, which maps
    // keeper sites to ids.
    analyse();
    const RTM_KEEPER_KEY pin_key(RNL_NODE_P(pi), *m_mgr);
    // A key built from a node equals one built from that node's slot id, so the two constructors
    // can be mixed.
    EXPECT_EQ(pin_key, RTM_KEEPER_KEY(m_mgr->get_id_from_keeper_site(RNL_NODE_P(pi))));
    EXPECT_EQ(pin_key.get_keeper_site(*m_mgr), RNL_NODE_P(pi));
    // A pin keeper has no clocks.
    EXPECT_TRUE(pin_key.get_clocks(nullptr, *m_mgr).empty());
    const RTM_KEEPER_KEY re_key(RNL_NODE_P(r), *m_mgr);
    EXPECT_EQ(re_key.get_string(nullptr, *m_mgr), "r");
    // Only keeper sites have keys: an ordinary node raises an error that names it, and an absent
    // handle fails an earlier check with its own text.
    EXPECT_EQ(rtm_internal_error([&] { RTM_KEEPER_KEY key(RNL_NODE_P(x), *m_mgr); }), "x is not keeper site");
    EXPECT_EQ(rtm_internal_error([&] { RTM_KEEPER_KEY key(RNL_NODE_P::from_word(1), *m_mgr); }), "rnl_node != nullptr");
}

// ---------------------------------------------------------------------------
// Latency-insensitive false paths
// ---------------------------------------------------------------------------

// c -> a on one clock; a.q -> x fans out to b and e under false paths from a.
// The region behind a reaches b and e; it counts as a dead end only when both
// false paths are latency insensitive and false-path support is on.
TEST(RtmVariableLatencyCases, LatencyInsensitiveFalsePathsMakeDeadEnds)
{
    struct CASE
    {
        const char* what;
        bool support;
        bool to_b_insensitive, to_e_insensitive;
        bool by_clock;
        bool deadend;
    };
    // Both destinations must be insensitive, because the region is shared: in the fourth row b
    // would allow the cut, but e is reached through the same x and forbids it. In the first row
    // both are insensitive and the missing support alone decides.
    const CASE cases[] = {
        {"support off", false, true, true, false, false},
        {"both insensitive", true, true, true, false, true},
        {"both insensitive, named by clock", true, true, true, true, true},
        {"one destination sensitive", true, true, false, false, false},
        {"none insensitive", true, false, false, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_OPTION<decltype(CFG::RTM_SUPPORT_LATENCY_INSENSITIVE_FALSE_PATH), bool> support(
            CFG::RTM_SUPPORT_LATENCY_INSENSITIVE_FALSE_PATH, c.support);
        VLAT_NET net;
        TDB_NODE* ck = net.pin("ck", true);
        // Index 0 is c, 1 is a, 2 is b and 3 is e. Plain ff() is used, with no slack set by hand,
        // because in this test the timing engine has to work the slacks out.
        VLAT_NET::FF f[4] = {net.ff("c"), net.ff("a"), net.ff("b"), net.ff("e")};
        for (VLAT_NET::FF& g : f) net.open(ck, g.clk);
        TDB_NODE* x = net.comb("x");
        net.open(f[0].q, f[1].d);
        TDB_EDGE* e = net.open(f[1].q, x);
        net.open(x, f[2].d);
        net.open(x, f[3].d);
        // The loop also covers the edges inside the flip-flops, which ff() created. An id can have
        // no edge, hence the null test.
        for (int id = 0; id < net.m_tdb.get_edge_count(); ++id)
            if (TDB_EDGE* edge = net.m_tdb.get_edge(id)) edge->set_4_delays(10, 10, 10, 10, net.m_tdb.get_corner(0));

        STA_CONSTRAINTS k;
        k.clocks.push_back(STA_CLOCK{"clk", ck->get_id(), 1000, 0, 500, 0});
        // The numbers are indexes into f, so 2 is b and 3 is e; each destination gets its own
        // false path and its own insensitivity flag.
        for (int to : {2, 3}) {
            STA_EXCEPTION fp;
            fp.kind = STA_EXCEPTION_FALSE_PATH;
            // Clock 0 is the only one in k. Naming it also covers paths that start at c, but c ->
            // a stays timed because the exceptions end only at b and e.
            if (c.by_clock)
                fp.from_clocks = {0};
            else
                fp.from_nodes = {f[1].reg->get_id()};
            fp.to_nodes = {f[to].reg->get_id()};
            fp.latency_insensitive = to == 2 ? c.to_b_insensitive : c.to_e_insensitive;
            k.exceptions.push_back(fp);
        }
        STA_TIMER_ENGINE engine(&net.m_tdb, k);
        sta_get_db_mgr()->set_current(&net.m_tdb, &engine);
        // The slacks checked below, and the boundary at a that depends on them, exist only after
        // this call.
        ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        // a's data input is timed, its register output is not.
        ASSERT_NE(net.m_tdb.find_edge(f[1].d, f[1].reg)->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);
        // Each path through e ends at b or e and is false, so the edge is left unconstrained even
        // though a clock launches it.
        ASSERT_EQ(e->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);

        VLAT& v = net.analyse();
        const std::unique_ptr<STA_SLACK_CALCULATOR> calc = engine.create_slack_calculator();
        ASSERT_TRUE(calc->set_analysis_types(1, std::vector<const TDB_CORNER*>{net.m_tdb.get_corner(0)}));
        KTL_HASH_SET_LITE<int> deadends;
        bool all = false, non_retimable = false;
        // The search starts at a's register node, so the edge it judges is the one from the
        // register to its output, not the edge e from that output to x.
        const TDB_EDGE* reg_to_q = net.m_tdb.find_edge(f[1].reg, f[1].q);
        v.find_deadend_edges(RNL_NODE_P(f[1].reg), VLAT::DIR_FORWARD, deadends, all, non_retimable, calc.get());
        EXPECT_EQ(deadends.exists(reg_to_q->get_id()), c.deadend);
        EXPECT_EQ(all, c.deadend);
        // The pass reads the same slacks.
        EXPECT_EQ(v.is_vlat_extended_cut_edge(RNL_EDGE_P(reg_to_q)), c.deadend);
        // The analysis goes first, then the global pointer to the engine, and only then the local
        // engine and netlist at the end of the loop body.
        net.release();
        sta_get_db_mgr()->set_current(&net.m_tdb, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Variable-latency information and limits
// ---------------------------------------------------------------------------

// pa -> x -> y, y <-> z, y -> pb, z -> pb, z -> pc: the cut edge x -> y
// reaches pa backward and pb, pc forward, each once although pb has two
// paths and the region a loop.
TEST_F(RtmVariableLatency, KeeperTraversalReachesEachTimingNodeOnce)
{
    TDB_NODE* pa = pin("pa", true);
    TDB_NODE* x = comb("x");
    TDB_NODE* y = comb("y");
    TDB_NODE* z = comb("z");
    TDB_NODE* pb = pin("pb", false);
    TDB_NODE* pc = pin("pc", false);
    open(pa, x);
    // Both directions start from this edge. Backward from x there is only pa; forward, y leads to
    // pb and z, and z leads back to y, again to pb, and to pc.
    TDB_EDGE* cut = open(x, y);
    open(y, z);
    open(z, y);
    open(y, pb);
    open(z, pb);
    open(z, pc);
    std::vector<std::unique_ptr<HDB_INSTANCE_NAME>> names;
    // The atoms are given plain pointers, while names owns the objects. Holding each through a
    // unique_ptr keeps its address fixed when the vector grows.
    for (TDB_NODE* p : {pa, pb, pc}) {
        names.push_back(std::make_unique<HDB_INSTANCE_NAME>(p->get_name()));
        tdb_get_atom_from_node(&m_tdb, p)->set_instance_name(names.back().get());
    }
    analyse();
    RTM_KSF ksf(nullptr, true);
    RTM_VLAT_INFO info(&ksf, nullptr, *m_mgr, &m_view);
    // 7 is just the number this test files the record under; the lookup below has to use the same
    // number and the same type.
    info.find_reachable_keepers(RNL_EDGE_P(cut), 7, IN_VLAT);
    const RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& record = info.get_rtm_vlat_info_node(7)->get_info(IN_VLAT);
    // Keys are compared by slot id and sorted, because the order of the ids need not follow the
    // order in which pins were made. Duplicates are kept, so pb recorded twice would fail the
    // test.
    auto slots = [&](const std::vector<RTM_KEEPER_KEY>& keys) {
        std::vector<int> out;
        for (const RTM_KEEPER_KEY& k : keys) out.push_back(k.get_slot_id());
        std::sort(out.begin(), out.end());
        return out;
    };
    auto slot = [&](const TDB_NODE* n) { return m_mgr->get_id_from_keeper_site(RNL_NODE_P(n)); };
    EXPECT_EQ(slots(record.m_from_keepers), std::vector<int>{slot(pa)});
    std::vector<int> to = {slot(pb), slot(pc)};
    std::sort(to.begin(), to.end());
    EXPECT_EQ(slots(record.m_to_keepers), to);
}

// Per-keeper add-pipelining assignments on the to-keepers of an input
// region: the first keeper's value, then any smaller legal one.
TEST(RtmVariableLatencyCases, PerKeeperLimitsTakeTheSmallestLegalValue)
{
    // This marks a pin that gets no assignment at all. It differs from -1 in the table, which is
    // really assigned and must be rejected as a value.
    constexpr int UNASSIGNED = -100;
    struct CASE
    {
        std::vector<int> values;
        int default_limit;
        int expected;
    };
    // For {5, 2} the later, smaller value wins and the default 9 plays no part. For {-1, 4} and
    // {3, -1} the -1 is passed over, whether it comes first or last. For {3, UNASSIGNED} with
    // default 0 the unassigned pin counts with the default, so 0 beats 3. With nothing assigned
    // the default 6 is returned.
    const CASE cases[] = {
        {{5, 2}, 9, 2}, {{-1, 4}, 9, 4}, {{3, -1}, 9, 3}, {{3, UNASSIGNED}, 0, 0}, {{UNASSIGNED, UNASSIGNED}, 6, 6},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        VLAT_NET net;
        std::vector<std::unique_ptr<HDB_INSTANCE_NAME>> names;
        std::vector<TDB_NODE*> pins;
        for (size_t i = 0; i < c.values.size(); ++i) {
            TDB_NODE* p = net.pin("p" + std::to_string(i), false);
            names.push_back(std::make_unique<HDB_INSTANCE_NAME>("p" + std::to_string(i)));
            // An unassigned pin still gets an instance name, only without the option, so the
            // lookup meets a keeper that has no value of its own.
            if (c.values[i] != UNASSIGNED)
                names.back()->get_option_interface()->set_int(ACF_VARIABLE_TYPE_ENUM{1222}, c.values[i]);
            tdb_get_atom_from_node(&net.m_tdb, p)->set_instance_name(names.back().get());
            pins.push_back(p);
        }
        net.analyse();
        RTM_KSF ksf(nullptr, true);
        RTM_VLAT_INFO info(&ksf, nullptr, *net.m_mgr, &net.m_view);
        std::vector<RTM_KEEPER_KEY> keys;
        for (const TDB_NODE* p : pins) keys.emplace_back(RNL_NODE_P(p), *net.m_mgr);
        // The table's order stands for keeper order only if the keys made from the pins come out
        // sorted, so this is checked before they are stored.
        ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        // The from-keeper list is empty: the limit asked for below has to come from the to-keepers
        // alone.
        info.add_rtm_vlat_info_node(3, {}, keys, IN_VLAT);
        EXPECT_EQ(info.get_configured_vlat_limit(3, c.default_limit, IN_VLAT, VLAT_FORWARD), c.expected);
        // Only the forward limit of an input region is configurable.
        EXPECT_EQ(info.get_configured_vlat_limit(3, c.default_limit, IN_VLAT, VLAT_BACKWARD), c.default_limit);
    }
}
