// Static setup estimate: the estimates and constraints of a two-register
// chain, the launch checks, the edge filter's stops, don't-touch slots and
// the edge delay rule.
#include <gtest/gtest.h>

#include <climits>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_timing_graphs.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_timing_stubs.h"

namespace {

using CFG = RTM_CFG;
using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;

// The clock-transfer view: only its domain manager is read.
using L_VIEW = RTM_TEST_NULL_CT_VIEW;

// Register delays from tables (0 when not listed); the clock's output term
// is the clock pin's.
class L_ANALYSIS : public RTM_TEST_NULL_ANALYSIS
{
public:
    explicit L_ANALYSIS(RTM_FLOW_STATE& state) : RTM_TEST_NULL_ANALYSIS(state, nullptr) {}

    std::map<const TDB_NODE*, int> m_tco, m_tsu;
    const CDB_ATOM_OTERM* m_clock_oterm = nullptr;

protected:
    int get_drix_tco_or_tsu(RNL_NODE_P node, bool tco, unsigned long) const override
    {
        const std::map<const TDB_NODE*, int>& m = tco ? m_tco : m_tsu;
        const auto it = m.find(node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node());
        return it == m.end() ? 0 : it->second;
    }
    int get_clock_map_delay(const CDB_ATOM_OTERM*, const RTM_DRIX_SLOT&, TDB_MAXMIN, TDB_CORNER*) const override
    {
        return static_cast<int>(0x80000001u);
    }
    const CDB_ATOM_OTERM* get_first_clock_oterm_of_clock(int) const override { return m_clock_oterm; }
};

// clk pin -> a, b, c (clock delays 40, 60, 10); a -> l1 -> b -> l2 -> c ->
// output pin o. Edge delays: a.q -> l1 100, l1 200, l1 -> b.d 50; b.q -> l2
// 100, l2 300, l2 -> c.d 100. tco 30 and tsu 20 everywhere. Clock period
// 1000. Dual graph: 1 -> [a] 2 -> [b] 3 -> [c] 4, all regions of clock
// transfer 0 (clk to clk). Estimates (guard band 100): a to b 720, b to c
// 500, a to c (through b) 170.
class RtmStaticSetup : public ::testing::Test, protected RTM_TEST_TIMING_GRAPHS
{
protected:
    RtmStaticSetup()
    {
        m_timed_edges = true;
        m_clk = pin("clk", true);
        m_a = ff("a");
        m_l1 = lut("l1");
        m_b = ff("b");
        m_l2 = lut("l2");
        m_c = ff("c");
        m_o = pin("o", false);
        set_delays(edge(m_clk, m_a.clk), 40);
        set_delays(edge(m_clk, m_b.clk), 60);
        set_delays(edge(m_clk, m_c.clk), 10);
        set_delays(edge(m_a.q, m_l1.in), 100);
        set_delays(inner(m_l1.in, m_l1.out), 200);
        set_delays(edge(m_l1.out, m_b.d), 50);
        set_delays(edge(m_b.q, m_l2.in), 100);
        set_delays(inner(m_l2.in, m_l2.out), 300);
        set_delays(edge(m_l2.out, m_c.d), 100);
        edge(m_c.q, m_o);

        STA_CONSTRAINTS constraints;
        constraints.clocks.push_back(STA_CLOCK{"clk", m_clk->get_id(), 1000, 0, 500, 0});
        m_constraints = constraints;

        make_timing_inputs();
        rtm_test_make_domain(m_domain, 1);
        m_view_ta.m_rtm_domain_mgr = m_domain;
    }
    ~RtmStaticSetup() override
    {
        m_ta.reset();
        release_timing_graphs();
        m_corners.reset();
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
        m_engine.reset();
    }

    void set_delays(TDB_EDGE* e, int delay)
    {
        e->set_4_delays(delay, delay, delay, delay, m_tdb.get_current_internal_corner());
    }
    // The edge between two nodes made by the fixture's helpers.
    TDB_EDGE* inner(const TDB_NODE* s, const TDB_NODE* d)
    {
        for (int id = 0; id < m_tdb.get_edge_count(); ++id) {
            TDB_EDGE* e = m_tdb.get_edge(id);
            if (e != nullptr && e->get_src_node(&m_tdb) == s && e->get_dst_node(&m_tdb) == d) return e;
        }
        ADD_FAILURE() << "no edge";
        return nullptr;
    }
    // The build inputs over a retiming netlist of the host netlist.
    void make_rtm_view_inputs()
    {
        release_build_inputs();
        m_corners = std::make_unique<RTM_CORNER_MGR>(nullptr, true, nullptr);
        MC_MICRO_DELAYS::s_num_corners = m_corners->get_num_corners();
        make_rtm_netlist(m_corners.get());
        make_timing_inputs();
    }

    // Runs the host analysis, builds the dual graph (capacity per keeper,
    // default 1), the relevant transfers (per region, default {0}) and the
    // analysis.
    void build(const std::map<const TDB_NODE*, int>& capacity = {},
               const std::map<unsigned int, std::vector<unsigned int>>& cts = {})
    {
        m_engine = std::make_unique<STA_TIMER_ENGINE>(&m_tdb, m_constraints);
        ASSERT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP));
        sta_get_db_mgr()->set_current(&m_tdb, m_engine.get());
        if (m_corners == nullptr) m_corners = std::make_unique<RTM_CORNER_MGR>(nullptr, true, nullptr);
        if (m_rtm != nullptr) m_rtm->update_rtm_edge_wc_slacks_from_tdb();

        const TDB_NODE* keepers[3] = {m_a.reg, m_b.reg, m_c.reg};
        std::vector<RTM_TEST_EDGE> edges;
        for (unsigned int i = 0; i < 3; ++i) {
            const auto it = capacity.find(keepers[i]);
            edges.push_back(keeper_edge(keepers[i], i + 1, i + 2, it == capacity.end() ? 1 : it->second));
        }
        make_graphs(5, edges);
        for (unsigned int n = 1; n <= 4; ++n) {
            const auto it = cts.find(n);
            const std::vector<unsigned int> list = it == cts.end() ? std::vector<unsigned int>{0} : it->second;
            KTL_BOOL_VECTOR v;
            v.resize(m_domain.get_num_ct(), false);
            for (const unsigned int ct : list) v.set(ct);
            m_graph->add_relevant_cts(n, v);
        }

        m_ta = std::make_unique<L_ANALYSIS>(*m_state);
        RTM_TIMING_ANALYSIS::COMPONENTS c = components();
        c.m_corner_mgr = m_corners.get();
        m_ta->bind_components(c);
        m_ta->m_common_timing_analysis = &m_view_ta;
        m_ta->m_clock_oterm = m_clk->get_oterm();
        for (const TDB_NODE* k : keepers) {
            m_ta->m_tco[k] = 30;
            m_ta->m_tsu[k] = 20;
        }
    }
    // (src, dst, weight, slack, relationship) of every h_setup edge.
    using ROW = std::tuple<unsigned int, unsigned int, int, int, int>;
    std::vector<ROW> h_setup_edges() const
    {
        std::vector<ROW> out;
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) {
            const RBF_EDGE& e = m_graph->get_edge(id);
            if (e.get_type() != RBF_EDGE::HEURISTIC_SETUP) continue;
            const RTM_SLACK s = e.get_slack();
            out.emplace_back(e.get_src_node_id(), e.get_dst_node_id(), e.get_weight(), s.m_slack, s.m_relationship);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    void run(int threshold_slack)
    {
        m_ta->add_static_setup_constraints(RTM_SLACK_VEC(1, RTM_SLACK(threshold_slack, 1000), true));
    }

    TDB_NODE* m_clk = nullptr;
    FF m_a;
    LUT m_l1;
    FF m_b;
    LUT m_l2;
    FF m_c;
    TDB_NODE* m_o = nullptr;
    STA_CONSTRAINTS m_constraints;
    std::unique_ptr<STA_TIMER_ENGINE> m_engine;
    std::unique_ptr<RTM_CORNER_MGR> m_corners;
    L_VIEW m_view_ta;
    std::unique_ptr<L_ANALYSIS> m_ta;
};

// a -> b is a self loop of region 2 (weight -1), b -> c one of region 3, a
// -> c runs through b (weight 0). An estimate equal to the threshold adds
// nothing; one picosecond below adds the edge. The guard band makes every
// estimate more optimistic by its value.
TEST_F(RtmStaticSetup, ChainEstimates)
{
    struct CASE
    {
        int threshold;
        int guard;
        std::vector<ROW> edges;
    };
    const std::vector<CASE> cases = {
        {170, 100, {}},
        {171, 100, {ROW(2, 3, 0, 170, 1000)}},
        {501, 100, {ROW(2, 3, 0, 170, 1000), ROW(3, 3, -1, 500, 1000)}},
        {721, 100, {ROW(2, 2, -1, 720, 1000), ROW(2, 3, 0, 170, 1000), ROW(3, 3, -1, 500, 1000)}},
        {171, 0, {ROW(2, 3, 0, 70, 1000)}},
    };
    for (const CASE& c : cases) {
        SCOPED_OPTION<decltype(CFG::RTM_STATIC_SETUP_HEURISTIC_GUARDBAND)> guard(
            CFG::RTM_STATIC_SETUP_HEURISTIC_GUARDBAND, c.guard);
        release_build_inputs();
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
        build();
        run(c.threshold);
        EXPECT_EQ(h_setup_edges(), c.edges) << c.threshold << " " << c.guard;
    }
}

// A capture point whose setup time is a marker gets no estimate and no edge;
// the walk goes on past it (a to c through b still counts). A huge tco
// saturates the estimate instead of wrapping it into a large positive slack.
TEST_F(RtmStaticSetup, CapturePointsWithoutSetupTimeGetNoEdge)
{
    for (int marker : {static_cast<int>(0x80000001u), 0x7FFFFFFF}) {
        release_build_inputs();
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
        build();
        m_ta->m_tsu[m_b.reg] = marker;
        run(721);
        EXPECT_EQ(h_setup_edges(), std::vector<ROW>({ROW(2, 3, 0, 170, 1000), ROW(3, 3, -1, 500, 1000)})) << marker;
    }
    release_build_inputs();
    make_build_inputs(&m_view, &m_tdb, &m_atoms);
    build();
    m_ta->m_tco[m_a.reg] = 0x7FFFFFF0;
    run(721);
    for (const ROW& r : h_setup_edges()) {
        if (std::get<0>(r) == 2u) {
            EXPECT_LT(std::get<3>(r), INT_MIN + 1000000);
        }
    }
    EXPECT_EQ(h_setup_edges().size(), 3u);
}

// A second path b.q -> 200,000 plain nodes -> c.d with no delay: the walk
// follows it to the end and its estimates, better than those through l2,
// add nothing.
TEST_F(RtmStaticSetup, LongPathIsWalkedToTheEnd)
{
    TDB_NODE* prev = m_b.q;
    for (int i = 0; i < 200000; ++i) {
        TDB_NODE* n = node("n" + std::to_string(i));
        set_delays(edge(prev, n), 0);
        prev = n;
    }
    set_delays(edge(prev, m_c.d), 0);
    release_build_inputs();
    make_build_inputs(&m_view, &m_tdb, &m_atoms);
    build();
    run(501);
    EXPECT_EQ(h_setup_edges(), std::vector<ROW>({ROW(2, 3, 0, 170, 1000), ROW(3, 3, -1, 500, 1000)}));
}

// Over a retiming-netlist view the walk, the delays, the filter (through
// the host edges) and the estimates are the same.
TEST_F(RtmStaticSetup, RetimingNetlistView)
{
    make_rtm_view_inputs();
    build();
    run(721);
    EXPECT_EQ(h_setup_edges(),
              std::vector<ROW>({ROW(2, 2, -1, 720, 1000), ROW(2, 3, 0, 170, 1000), ROW(3, 3, -1, 500, 1000)}));
}

// Launch checks: a launches nothing when its slot has no capacity, when the
// region it drives has two transfers or a cross-clock one, or when it
// carries a timing assignment; b's launch is unaffected.
TEST_F(RtmStaticSetup, LaunchChecks)
{
    bool found = false;
    m_domain.find_or_create_ct_index(0, 1, found);
    m_domain.finalize_super_ct_sets(DISJOINT_SETS(2));
    m_view_ta.m_rtm_domain_mgr = m_domain;
    const std::vector<ROW> b_only = {ROW(3, 3, -1, 500, 1000)};
    struct CASE
    {
        const char* what;
        std::map<const TDB_NODE*, int> capacity;
        std::map<unsigned int, std::vector<unsigned int>> cts;
        bool assignment;
    };
    const std::vector<CASE> cases = {
        {"no capacity", {{m_a.reg, 0}}, {}, false},
        {"two transfers", {}, {{2, {0, 1}}}, false},
        {"cross clock", {}, {{2, {1}}}, false},
        {"assignment", {}, {}, true},
    };
    for (const CASE& c : cases) {
        release_build_inputs();
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
        if (c.assignment) m_a.reg->add_flags(TDB_NODE_FLAG_TIMING_ASSIGNMENT);
        build(c.capacity, c.cts);
        run(1000);
        m_a.reg->clear_flags(TDB_NODE_FLAG_TIMING_ASSIGNMENT);
        EXPECT_EQ(h_setup_edges(), b_only) << c.what;
    }
}

// A capture slot that is don't-touch is estimated but not walked through; a
// timing assignment on a node of the path ends the branch before it.
TEST_F(RtmStaticSetup, CaptureStops)
{
    build();
    m_dt->add_cross_clk_transfer_reg(slot(m_b.reg), 0, true);
    run(1000);
    EXPECT_EQ(h_setup_edges(), std::vector<ROW>({ROW(2, 2, -1, 720, 1000), ROW(3, 3, -1, 500, 1000)}));

    release_build_inputs();
    make_build_inputs(&m_view, &m_tdb, &m_atoms);
    m_l2.in->add_flags(TDB_NODE_FLAG_TIMING_ASSIGNMENT);
    build();
    run(1000);
    m_l2.in->clear_flags(TDB_NODE_FLAG_TIMING_ASSIGNMENT);
    EXPECT_EQ(h_setup_edges(), std::vector<ROW>({ROW(2, 2, -1, 720, 1000)}));
}

// A capture node inside an exception's sub-domain (a multicycle from b to
// c) is skipped, and b, inside it too, launches nothing; an edge with a slack
// record of another clock (c also clocked by clk2) stops the branch.
TEST_F(RtmStaticSetup, SubDomainsAndOtherClocks)
{
    STA_EXCEPTION mc;
    mc.kind = STA_EXCEPTION_MULTICYCLE;
    mc.from_nodes = {m_b.reg->get_id()};
    mc.to_nodes = {m_c.reg->get_id()};
    mc.setup_multiplier = 2;
    mc.hold_multiplier = 1;
    m_constraints.exceptions = {mc};
    build();
    run(1000);
    EXPECT_EQ(h_setup_edges(), std::vector<ROW>());

    release_build_inputs();
    m_constraints.exceptions.clear();
    TDB_NODE* clk2 = pin("clk2", true);
    set_delays(edge(clk2, m_c.clk), 5);
    m_constraints.clocks.push_back(STA_CLOCK{"clk2", clk2->get_id(), 1000, 0, 500, 0});
    make_build_inputs(&m_view, &m_tdb, &m_atoms);
    // c launches nothing (no relevant transfer after it).
    build({}, {{4, {}}});
    run(1000);
    EXPECT_EQ(h_setup_edges(), std::vector<ROW>({ROW(2, 2, -1, 720, 1000)}));
}

// The delay of one edge: the smaller of the legal maximum rise and fall
// delays, 0 when neither is legal; edges into a register and the edge out of
// the launching register count 0.
TEST_F(RtmStaticSetup, EdgeDelay)
{
    build();
    TDB_EDGE* e = inner(m_l1.in, m_l1.out);
    const int missing = static_cast<int>(0x80000001u);
    const int unconstrained = 0x7FFFFFFF;
    const std::vector<std::tuple<int, int, int>> cases = {
        {300, 200, 200}, {missing, 250, 250}, {250, missing, 250}, {missing, unconstrained, 0}, {missing, missing, 0}};
    for (const auto& c : cases) {
        e->set_4_delays(std::get<0>(c), 1, std::get<1>(c), 1, m_tdb.get_current_internal_corner());
        EXPECT_EQ(m_ta->get_edge_delay_for_static_setup(RNL_EDGE_P(e), false, false), std::get<2>(c));
    }
    EXPECT_EQ(m_ta->get_edge_delay_for_static_setup(RNL_EDGE_P(inner(m_l1.out, m_b.d)), false, false), 50);
    EXPECT_EQ(m_ta->get_edge_delay_for_static_setup(RNL_EDGE_P(inner(m_b.d, m_b.reg)), false, false), 0);
    EXPECT_EQ(m_ta->get_edge_delay_for_static_setup(RNL_EDGE_P(inner(m_a.reg, m_a.q)), true, false), 0);
}

// The clock of a keeper: a keeper without slot edge is logged whatever the
// verbose flag; a clock without output term too.
TEST_F(RtmStaticSetup, ClockOfKeeper)
{
    build();
    int clock_id = -1;
    EXPECT_EQ(m_ta->get_clock_oterm_for_static_setup(RNL_NODE_P(m_a.reg), false, clock_id, false), m_clk->get_oterm());
    EXPECT_EQ(clock_id, 0);
    EXPECT_EQ(m_ta->get_clock_oterm_for_static_setup(RNL_NODE_P(m_o), false, clock_id, false), nullptr);
    m_ta->m_clock_oterm = nullptr;
    EXPECT_EQ(m_ta->get_clock_oterm_for_static_setup(RNL_NODE_P(m_a.reg), false, clock_id, false), nullptr);
    bool no_edge = false;
    bool no_oterm = false;
    for (const std::string& l : rtm_channel_lines()) {
        no_edge = no_edge || l.find("get_clock_oterm: No rdge edge for node " + std::to_string(m_o->get_id())) == 0;
        no_oterm = no_oterm || l.find("No clock oterms for clock id 0 for rnl node ") == 0;
    }
    EXPECT_TRUE(no_edge);
    EXPECT_TRUE(no_oterm);
}

}  // namespace
