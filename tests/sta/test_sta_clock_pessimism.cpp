// Clock pessimism removal: a launch and a capture of one clock get the late
// minus early delay of their common clock path back, at each corner, in
// setup and in hold; project assignment 312 bounds what is left uncredited.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/hdb/hdb.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/sta/sta_paths.h"
#include "host/tdb/tdb_netlist.h"

namespace {

// q1 feeds q2 directly: the placer puts the two in one logic block, on one
// clock leaf.
const char* const l_pair_blif =
    ".model pair\n.inputs clk a\n.outputs y\n.latch a q1 re clk 0\n.latch q1 q2 re clk 0\n.names q2 y\n1 1\n.end\n";

struct L_PAIR
{
    std::unique_ptr<DESIGN> design;
    DESIGN_TIMING timing;
    int q1 = -1, q2 = -1;  // register nodes
    bool one_block = false;
};

L_PAIR l_pair(bool for_analysis = false)
{
    const std::string path = testing::TempDir() + "sta_ccpp_" + std::to_string(::getpid()) + ".blif";
    std::ofstream(path) << l_pair_blif;
    L_PAIR p;
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods["clk"] = 2000;
    p.design = blif_import(path, options, nullptr);
    int xy[2][2] = {{-1, -1}, {-2, -2}};
    int atom[2] = {-1, -1};
    for (const CDB_ATOM_NODE* a : p.design->atoms->nodes()) {
        const int k = a->get_string_hpath() == "q1" ? 0 : a->get_string_hpath() == "q2" ? 1 : -1;
        if (k < 0) continue;
        atom[k] = a->get_id();
        DEV_PLACE_INFO pi;
        if (p.design->device->get_place_info(static_cast<unsigned int>(a->get_location_index()), pi)) {
            xy[k][0] = pi.x;
            xy[k][1] = pi.y;
        }
    }
    p.one_block = xy[0][0] == xy[1][0] && xy[0][1] == xy[1][1];
    p.timing = for_analysis ? design_build_timing_for_analysis(*p.design) : design_build_timing(*p.design);
    if (!for_analysis) {
        p.q1 = p.timing.atom_registers[static_cast<size_t>(atom[0])].front();
        p.q2 = p.timing.atom_registers[static_cast<size_t>(atom[1])].front();
    }
    return p;
}

// Assignment 312 for the analyses of the scope; a negative value sets none.
class L_TOLERANCE
{
public:
    explicit L_TOLERANCE(int tolerance)
    {
        if (tolerance >= 0) m_options.set_int(static_cast<ACF_VARIABLE_TYPE_ENUM>(312), tolerance);
        sta_get_db_mgr()->set_option_interface(&m_options);
    }
    ~L_TOLERANCE() { sta_get_db_mgr()->set_option_interface(nullptr); }

private:
    HDB_OPTION_INTERFACE m_options;
};

// The worst path of the type into `end` at the corner.
STA_PATH l_path_to(const STA_TIMER_ENGINE& engine, int type, int end, const TDB_CORNER* corner)
{
    for (const STA_PATH& p : sta_worst_paths(engine, type, 1000, {corner}))
        if (p.end == end) return p;
    ADD_FAILURE() << "no path into node " << end;
    return STA_PATH();
}

// r holds itself through an inverter and feeds k: the placer puts the two in
// one logic block, under one tap-off.
const char* const l_loop_blif =
    ".model loopk\n.inputs clk\n.outputs y\n.latch d r re clk 0\n.names r d\n0 1\n"
    ".latch r k re clk 0\n.names k y\n1 1\n.end\n";

struct L_LOOP
{
    std::unique_ptr<DESIGN> design;
    DESIGN_TIMING timing;
    int r = -1, k = -1;  // register nodes
    bool one_block = false;
};

L_LOOP l_loop()
{
    const std::string path = testing::TempDir() + "sta_ccpp_loop_" + std::to_string(::getpid()) + ".blif";
    std::ofstream(path) << l_loop_blif;
    L_LOOP l;
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods["clk"] = 2000;
    l.design = blif_import(path, options, nullptr);
    int atom[2] = {-1, -1};
    std::vector<std::pair<int, int>> xy;
    for (const CDB_ATOM_NODE* a : l.design->atoms->nodes()) {
        const int i = a->get_string_hpath() == "r" ? 0 : a->get_string_hpath() == "k" ? 1 : -1;
        if (i < 0) continue;
        atom[i] = a->get_id();
        DEV_PLACE_INFO pi;
        if (l.design->device->get_place_info(static_cast<unsigned int>(a->get_location_index()), pi))
            xy.emplace_back(pi.x, pi.y);
    }
    l.one_block = xy.size() == 2 && xy[0] == xy[1];
    l.timing = design_build_timing(*l.design);
    l.r = l.timing.atom_registers[static_cast<size_t>(atom[0])].front();
    l.k = l.timing.atom_registers[static_cast<size_t>(atom[1])].front();
    return l;
}

// The clock pessimism credited to the worst setup path into `end` from
// `start` at every corner.
std::vector<int> l_credits(const STA_TIMER_ENGINE& engine, const TDB_NETLIST& nl, int start, int end)
{
    std::vector<int> out;
    for (int c = 0; c < nl.get_num_corners(); ++c) {
        const STA_PATH path = l_path_to(engine, STA_ANALYSIS_SETUP, end, nl.get_corner(c));
        EXPECT_EQ(path.start, start);
        out.push_back(path.clock_pessimism);
    }
    return out;
}

}  // namespace

// Two registers on one clock leaf: with the credit their skew (capture clock
// less launch clock less the credit) is 0 at every corner, in setup and in
// hold; with a tolerance above the leaf's pessimism there is no credit and
// the skew is the leaf's late minus early delay. A tolerance in between
// leaves at most that much uncredited. The credit moves every slack of the
// pair by exactly that much.
TEST(StaClockPessimism, ARegisterPairOnOneLeafHasNoSkewWithTheCredit)
{
    L_PAIR p = l_pair();
    ASSERT_TRUE(p.one_block);
    STA_TIMER_ENGINE& engine = *p.timing.engine;
    const TDB_NETLIST& nl = *p.timing.netlist;
    struct CASE
    {
        int tolerance;  // -1: no assignment
        bool credited;  // fully; else by at most the tolerance less
    };
    const CASE cases[] = {{-1, true}, {0, true}, {1000000, false}, {5, false}};
    std::vector<std::vector<int>> slacks;  // per case: setup and hold slack per corner
    for (const CASE& c : cases) {
        SCOPED_TRACE("tolerance " + std::to_string(c.tolerance));
        L_TOLERANCE tolerance(c.tolerance);
        ASSERT_TRUE(engine.perform_analysis(3));
        slacks.emplace_back();
        for (int k = 0; k < nl.get_num_corners(); ++k) {
            const TDB_CORNER* corner = nl.get_corner(k);
            SCOPED_TRACE(corner->get_name());
            const std::vector<STA_REG_CLOCK> c1 = engine.get_register_clocks(p.q1, corner);
            const std::vector<STA_REG_CLOCK> c2 = engine.get_register_clocks(p.q2, corner);
            ASSERT_EQ(c1.size(), 1u);
            ASSERT_EQ(c2.size(), 1u);
            // One leaf: the same clock arrivals, with some pessimism.
            EXPECT_EQ(c1[0].late, c2[0].late);
            EXPECT_EQ(c1[0].early, c2[0].early);
            const int spread = c2[0].late - c2[0].early;
            EXPECT_GT(spread, 0);
            for (const int type : {STA_ANALYSIS_SETUP, STA_ANALYSIS_HOLD}) {
                const STA_PATH path = l_path_to(engine, type, p.q2, corner);
                ASSERT_EQ(path.start, p.q1);
                if (c.credited) {
                    EXPECT_EQ(path.clock_pessimism, spread);
                } else {
                    EXPECT_LE(path.clock_pessimism, spread);
                    EXPECT_GE(path.clock_pessimism, spread - c.tolerance);
                }
                EXPECT_EQ(path.clock_pessimism, engine.get_clock_pessimism(p.q1, p.q2, path.sub_domain, corner));
                const int skew = type == STA_ANALYSIS_HOLD
                                     ? path.capture_clock_delay - path.launch_clock_delay - path.clock_pessimism
                                     : path.launch_clock_delay - path.capture_clock_delay - path.clock_pessimism;
                EXPECT_EQ(skew, spread - path.clock_pessimism);
                if (c.tolerance == 1000000) {
                    EXPECT_EQ(skew, spread);
                }
                slacks.back().push_back(path.slack);
                // The slack the analysis recorded at the endpoint is the path's.
                const int a = engine.find_analysis(type, corner);
                int recorded = TDB_UNCONSTRAINED_SLACK;
                engine.for_each_node_record(a, p.q2, [&](const STA_SUB_DOMAIN&, int slack, int, int) {
                    recorded = std::min(recorded, slack);
                });
                EXPECT_EQ(recorded, path.slack);
            }
        }
    }
    // Each slack of the credited runs is the uncredited one plus the spread.
    for (int k = 0, i = 0; k < nl.get_num_corners(); ++k) {
        const STA_REG_CLOCK rc = engine.get_register_clocks(p.q2, nl.get_corner(k))[0];
        for (int t = 0; t < 2; ++t, ++i) {
            EXPECT_EQ(slacks[0][static_cast<size_t>(i)], slacks[2][static_cast<size_t>(i)] + rc.late - rc.early);
            EXPECT_EQ(slacks[0][static_cast<size_t>(i)], slacks[1][static_cast<size_t>(i)]);
        }
    }
}

// The build for analysis alone keeps the clock trees' hops: it credits the
// same pessimism, so both builds give the same figures.
TEST(StaClockPessimism, TheAnalysisOnlyBuildCreditsTheSame)
{
    L_PAIR full = l_pair();
    L_PAIR lean = l_pair(true);
    ASSERT_TRUE(full.timing.engine->perform_analysis(3));
    ASSERT_TRUE(lean.timing.engine->perform_analysis(3));
    ASSERT_EQ(full.timing.engine->get_num_analyses(), lean.timing.engine->get_num_analyses());
    for (int a = 0; a < full.timing.engine->get_num_analyses(); ++a)
        for (size_t c = 0; c < full.timing.engine->get_clock_results(a).size(); ++c) {
            const STA_CLOCK_RESULT& x = full.timing.engine->get_clock_results(a)[c];
            const STA_CLOCK_RESULT& y = lean.timing.engine->get_clock_results(a)[c];
            EXPECT_EQ(x.setup_wns, y.setup_wns) << a;
            EXPECT_EQ(x.hold_wns, y.hold_wns) << a;
            EXPECT_EQ(x.fmax_text, y.fmax_text) << a;
        }
}

// A register converted to combinational form keeps its node and clock edge
// but takes no data and drives nothing: it starts and ends no path, so it
// shares no clock point. r's path to itself, credited the tap-off it shared
// with k, is credited nothing once k is no register of any path, as when k
// is not there.
TEST(StaClockPessimism, ARegisterThatTakesNoDataSharesNoClockPoint)
{
    L_LOOP l = l_loop();
    ASSERT_TRUE(l.one_block);
    TDB_NETLIST& nl = *l.timing.netlist;
    STA_TIMER_ENGINE& engine = *l.timing.engine;
    ASSERT_TRUE(engine.perform_analysis(3));
    for (const int credit : l_credits(engine, nl, l.r, l.r)) EXPECT_GT(credit, 0);

    TDB_NODE* k = nl.get_node(l.k);
    TDB_NODE* comb = nl.create_node("k.comb", 0);
    std::vector<TDB_EDGE*> in, out;
    for (TDB_EDGE_ITER it = k->begin_fanin(); it.m_edge_id != -1; ++it)
        if ((*it)->get_fanin_type() == TDB_EDGE_FANIN_TYPE_SYNCH) in.push_back(*it);
    for (TDB_EDGE_ITER it = k->begin_fanout(); it.m_edge_id != -1; ++it) out.push_back(*it);
    ASSERT_FALSE(in.empty());
    ASSERT_FALSE(out.empty());
    for (TDB_EDGE* e : in) nl.swap_dst_node(e, comb, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    for (TDB_EDGE* e : out) nl.swap_src_node(e, comb);
    ASSERT_TRUE(engine.perform_analysis(3));
    for (int c = 0; c < nl.get_num_corners(); ++c) ASSERT_EQ(engine.get_register_clocks(l.k, nl.get_corner(c)).size(), 1u);
    for (const int credit : l_credits(engine, nl, l.r, l.r)) EXPECT_EQ(credit, 0);
}

// A new register whose clock edge borrows k's leaf hop and delays (as a
// register placed where no sink of the clock was routed gets its nearest
// leaf's) times with those delays, but shares none of k's route: the path
// from r to it is credited nothing, while r to k keeps the tap-off's credit.
TEST(StaClockPessimism, ABorrowedClockLeafGivesItsDelaysButNoSharedPoint)
{
    L_LOOP l = l_loop();
    ASSERT_TRUE(l.one_block);
    TDB_NETLIST& nl = *l.timing.netlist;
    STA_TIMER_ENGINE& engine = *l.timing.engine;
    const TDB_NODE* k = nl.get_node(l.k);
    const TDB_EDGE* k_clock = nullptr;
    for (TDB_EDGE_ITER it = k->begin_fanin(); it.m_edge_id != -1; ++it)
        if ((*it)->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) k_clock = *it;
    ASSERT_NE(k_clock, nullptr);
    const TDB_NODE* k_pin = k_clock->get_src_node();
    ASSERT_NE(k_pin->begin_fanin().m_edge_id, -1);
    const TDB_EDGE* routed = *k_pin->begin_fanin();
    const int leaf = nl.get_re_hop_for_ic_edge(routed);
    ASSERT_NE(leaf, KGL::INVALID_ID);

    TDB_NODE* n = nl.create_node("n", TDB_NODE_FLAG_REG);
    TDB_NODE* pin = nl.create_node("n.clk", 0);
    TDB_EDGE* borrowed = nl.create_edge_internal(routed->get_src_node(), pin, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    TDB_EDGE* clock = nl.create_edge_internal(pin, n, TDB_EDGE_FANIN_TYPE_CLOCK);
    TDB_EDGE* data = nl.create_edge_internal(nl.get_node(l.r), n, TDB_EDGE_FANIN_TYPE_SYNCH);
    borrowed->set_unateness(routed->get_unateness());
    clock->set_unateness(k_clock->get_unateness());
    for (int c = 0; c < nl.get_num_corners(); ++c) {
        const TDB_CORNER* corner = nl.get_corner(c);
        int d[4];
        routed->get_4_delays(d[0], d[1], d[2], d[3], corner);
        borrowed->set_4_delays(d[0], d[1], d[2], d[3], corner);
        clock->set_4_delays(0, 0, 0, 0, corner);
        data->set_4_delays(100, 100, 100, 100, corner);
    }
    nl.override_re_hop_for_ic_edge(borrowed, leaf);
    ASSERT_TRUE(engine.perform_analysis(3));
    for (int c = 0; c < nl.get_num_corners(); ++c) {
        const std::vector<STA_REG_CLOCK> kc = engine.get_register_clocks(l.k, nl.get_corner(c));
        const std::vector<STA_REG_CLOCK> nc = engine.get_register_clocks(n->get_id(), nl.get_corner(c));
        ASSERT_EQ(kc.size(), 1u);
        ASSERT_EQ(nc.size(), 1u);
        EXPECT_EQ(nc[0].late, kc[0].late);
        EXPECT_EQ(nc[0].early, kc[0].early);
    }
    for (const int credit : l_credits(engine, nl, l.r, n->get_id())) EXPECT_EQ(credit, 0);
    for (const int credit : l_credits(engine, nl, l.r, l.k)) EXPECT_GT(credit, 0);
}

// A delay edit keeps the analysed graph. When k's routed clock connection no
// longer times as its hops do at a corner, the hops are no shared route
// there: the kept engine credits every corner as a fresh one does, and the
// edited corner differently from before.
TEST(StaClockPessimism, AKeptGraphCreditsADelayEditAsAFreshOne)
{
    L_LOOP l = l_loop();
    ASSERT_TRUE(l.one_block);
    TDB_NETLIST& nl = *l.timing.netlist;
    STA_TIMER_ENGINE& engine = *l.timing.engine;
    ASSERT_TRUE(engine.perform_analysis(3));
    const std::vector<int> before = l_credits(engine, nl, l.r, l.r);

    const TDB_NODE* k = nl.get_node(l.k);
    const TDB_EDGE* k_clock = nullptr;
    for (TDB_EDGE_ITER it = k->begin_fanin(); it.m_edge_id != -1; ++it)
        if ((*it)->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) k_clock = *it;
    ASSERT_NE(k_clock, nullptr);
    ASSERT_NE(k_clock->get_src_node()->begin_fanin().m_edge_id, -1);
    TDB_EDGE* routed = *k_clock->get_src_node()->begin_fanin();
    ASSERT_NE(nl.get_re_hop_for_ic_edge(routed), KGL::INVALID_ID);
    const int edited = nl.get_num_corners() - 1;
    int d[4];
    routed->get_4_delays(d[0], d[1], d[2], d[3], nl.get_corner(edited));
    routed->set_4_delays(d[0] + 7, d[1] + 7, d[2] + 7, d[3] + 7, nl.get_corner(edited));

    ASSERT_TRUE(engine.perform_analysis(3));
    const std::vector<int> kept = l_credits(engine, nl, l.r, l.r);
    STA_TIMER_ENGINE fresh(&nl, engine.get_constraints());
    ASSERT_TRUE(fresh.perform_analysis(3));
    EXPECT_EQ(kept, l_credits(fresh, nl, l.r, l.r));
    for (int c = 0; c < edited; ++c) EXPECT_EQ(kept[static_cast<size_t>(c)], before[static_cast<size_t>(c)]);
    EXPECT_NE(kept[static_cast<size_t>(edited)], before[static_cast<size_t>(edited)]);
}

// The corners' clock arrivals and credits are worked out side by side: one
// thread and several give the same paths at every corner, on a fresh graph
// and on a kept one after a clock delay edit.
TEST(StaClockPessimism, TheCornersCreditTheSameOnOneThreadAndOnSeveral)
{
    if (PUT_PROCESSOR_MANAGER::get_max_threads(0) < 2) GTEST_SKIP() << "one thread only";
    // A chain of 60 registers with a logic loop: the placer spreads them over
    // blocks, so that pairs share clock points at several depths.
    std::string blif = ".model chain\n.inputs clk a\n.outputs y\n.names a q59 q0d\n11 1\n00 1\n.latch q0d q0 re clk 0\n";
    for (int i = 1; i < 60; ++i)
        blif += ".latch q" + std::to_string(i - 1) + " q" + std::to_string(i) + " re clk 0\n";
    blif += ".names q59 y\n1 1\n.end\n";
    const std::string path = testing::TempDir() + "sta_ccpp_chain_" + std::to_string(::getpid()) + ".blif";
    std::ofstream(path) << blif;
    const auto run = [&path] {
        BLIF_IMPORT_OPTIONS options;
        options.clock_periods["clk"] = 2000;
        std::unique_ptr<DESIGN> design = blif_import(path, options, nullptr);
        DESIGN_TIMING timing = design_build_timing(*design);
        TDB_NETLIST& nl = *timing.netlist;
        STA_TIMER_ENGINE& engine = *timing.engine;
        std::vector<int> out;
        const auto record = [&] {
            for (int c = 0; c < nl.get_num_corners(); ++c)
                for (int type : {STA_ANALYSIS_SETUP, STA_ANALYSIS_HOLD})
                    for (const STA_PATH& p : sta_worst_paths(engine, type, 200, {nl.get_corner(c)}))
                        out.insert(out.end(), {c, type, p.start, p.end, p.launch_clock_delay, p.capture_clock_delay,
                                               p.clock_pessimism, p.slack});
        };
        EXPECT_TRUE(engine.perform_analysis(3));
        record();
        // A later clock arc of some register, slower at the last corner.
        TDB_EDGE* clock_edge = nullptr;
        for (int id = nl.get_edge_count(); id-- > 0 && clock_edge == nullptr;)
            if (TDB_EDGE* e = nl.get_edge(id); e != nullptr && e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK)
                clock_edge = e;
        EXPECT_NE(clock_edge, nullptr);
        if (clock_edge == nullptr) return out;
        const TDB_CORNER* last = nl.get_corner(nl.get_num_corners() - 1);
        int d[4];
        clock_edge->get_4_delays(d[0], d[1], d[2], d[3], last);
        clock_edge->set_4_delays(d[0] + 40, d[1] + 40, d[2] + 40, d[3] + 40, last);
        EXPECT_TRUE(engine.perform_analysis(3));
        record();
        return out;
    };
    const std::vector<int> several = run();
    std::vector<int> one;
    {
        const PUT_SCOPED_PARALLEL_CLAIM one_thread(1, 0, false);
        one = run();
    }
    EXPECT_EQ(several, one);
    EXPECT_GT(several.size(), static_cast<size_t>(500));
    // Some of those paths are credited.
    bool credited = false;
    for (size_t i = 6; i < several.size(); i += 8) credited = credited || several[i] != 0;
    EXPECT_TRUE(credited);
}
