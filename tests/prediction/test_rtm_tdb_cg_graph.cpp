// The timing-netlist constraint graph as a solver graph: the skip-edge
// manager, condensation and edits, generation, the pre-solve weights,
// negative cycles, dumps and the "racad_cg" section.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "rtm/prediction/rtm_tdb_cg_pre_solve.h"
#include "rtm/solver/rtm_bf_tdb_cg.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_TDB_CG_ADAPTER;
using EDGE = CG::EDGE_TDB_CG;
using FACTOR = CG::WEIGHT_PERIOD_ADJ_FACTOR;
using TA = RTM_RACAD_TIMING_ANALYSIS;
using PER_SCT = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_PER_SCT;
using ALL_SCT = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;

// Transfers 0, 1, 2 in SCTs 0, 1, 2.
const char* const l_domains = R"({"num_sct": 3, "ct_sct_list": [
    {"src_clk_id": 0, "dst_clk_id": 0, "ct": 0, "sct": 0},
    {"src_clk_id": 1, "dst_clk_id": 1, "ct": 1, "sct": 1},
    {"src_clk_id": 2, "dst_clk_id": 2, "ct": 2, "sct": 2}]})";

// Lets a test write an SCT list in braces. Empty braces give an empty list, which is a case of its
// own: a keeper with an empty list is skipped for a target.
CG::SCT_LIST l_list(std::initializer_list<short> scts)
{
    CG::SCT_LIST out;
    for (short s : scts) out.push_back(s);
    return out;
}

// A netlist the test builds, then finish(): the prediction in unit-test
// mode over it with three SCTs, one transfer per edge.
class RtmTdbCgGraph : public testing::Test
{
protected:
    // Sets up everything that does not depend on the edges. What is sized by the edge count waits
    // for finish(), so a test first creates its nodes and edges, then calls finish(), and only
    // then touches m_cg.
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES.m_value = false;
        // The corner has to exist before the first edge(), which stores its delays under corner 0.
        m_tdb.add_corner("slow");
        m_p.m_tdb_netlist = &m_tdb;
        ta().get_domain_mgr().load_data_from_json(json::Object::parse(l_domains));
        // A count of 0 makes generate_graph() leave that SCT out, so one register per SCT keeps
        // all three in by default.
        m_p.m_num_movable_registers_per_sct = {1, 1, 1};
        m_p.m_wc_slack_per_sct = RTM_SLACK_VEC(3, RTM_SLACK(0, 1000));
    }
    // EDGE reaches its graph through a static pointer, which would otherwise outlive the graph and
    // leak into the next test. The static call counters of the prediction are not reset here, so a
    // test that changes one sets it back to 0 itself.
    void TearDown() override
    {
        EDGE::s_tdb_cg = nullptr;
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
    }
    TA& ta() { return m_p.get_racad_timing_analysis(); }
    int node(const char* name, bool keeper) { return m_tdb.create_node(name, keeper ? TDB_NODE_FLAG_REG : 0)->get_id(); }
    // Creates a netlist edge and notes its transfer. m_cts is later read with the edge id as
    // index, so edges must come from this helper alone, in creation order, and before finish()
    // copies the table.
    int edge(int a, int b, int max, int min, short ct = 0)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(m_tdb.get_node(a), m_tdb.get_node(b),
                                                 m_tdb.get_node(b)->is_keeper() ? TDB_EDGE_FANIN_TYPE_SYNCH
                                                                                : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        // Both delay pairs get the same values. A long-path edge then weighs minus max, a
        // short-path edge between two keepers plus min: edge(k1, k2, 100, 40) gives -100 and 40.
        e->set_4_delays(max, min, max, min, m_tdb.get_corner(0));
        m_cts.push_back(ct);
        return e->get_id();
    }
    // Completes the fixture once the last edge exists: it hands the per-edge transfers to the
    // analysis, builds an empty graph over the prediction and makes it the one EDGE looks things
    // up in. A test that builds another graph must move that static pointer as well.
    void finish()
    {
        ta().edges_single_ct() = m_cts;
        ta().edges_has_multi_reqs_or_cts().resize(static_cast<unsigned int>(m_cts.size()), false);
        m_cg = std::make_unique<CG>(&m_p);
        EDGE::s_tdb_cg = m_cg.get();
        // Drops what setup logged, so that log checks see only the output of the test itself.
        msg_clear_records();
    }
    void set_list(int node_id, std::initializer_list<short> scts) { ta().node_id_to_sct_list_hash()[node_id] = l_list(scts); }
    // Sets the worst slack the pre-solve weights and cycle bounds read for a netlist edge. The
    // transfer is not taken from m_cts, so a caller has to pass it for an edge outside transfer 0.
    void set_slack(int edge_id, int slack, int relationship, short ct = 0)
    {
        ta().edge_id_to_wc_slack_data_hash()[edge_id] = TA::WC_SLACK_DATA(ct, RTM_SLACK(slack, relationship));
    }
    int n() const { return m_tdb.get_node_count(); }
    int host() const { return m_cg->get_host_node_id(); }
    // The edges as (src, dst, kind, weight), in order.
    std::vector<std::vector<int>> edges() const
    {
        std::vector<std::vector<int>> out;
        for (const EDGE& e : m_cg->m_edge_vec)
            out.push_back({e.get_src_node_id(), e.get_dst_node_id(), e.get_edge_type(), e.get_weight()});
        return out;
    }
    // Appends one timing edge of a netlist edge as generation does.
    void timing(int edge_id, bool is_short)
    {
        const short ct = m_cts[static_cast<size_t>(edge_id)];
        // The same number goes in twice, which fits l_domains, where transfer i belongs to SCT i.
        m_cg->create_tdb_cg_edge(m_tdb.get_edge(edge_id), ct, is_short, ct);
    }
    // Resizes v to the number of flags and gives each entry slack 0 on a relationship of 1000, so
    // that only the enabled flags differ between SCTs.
    void targets(RTM_SLACK_VEC& v, std::initializer_list<bool> enabled)
    {
        v = RTM_SLACK_VEC(enabled.size(), RTM_SLACK(0, 1000));
        size_t i = 0;
        for (bool e : enabled) v.set_ct_enabled(i++, e);
    }

    // The order of these members matters: they are destroyed in reverse, so the graph goes before
    // the prediction it points to, and the prediction before the netlist.
    TDB_NETLIST m_tdb;
    std::vector<short> m_cts;
    RTM_RACAD_RETIMING_PREDICTION m_p{nullptr, false, true};
    std::unique_ptr<CG> m_cg;
};

// ---------------------------------------------------------------------------
// Skip-edge manager
// ---------------------------------------------------------------------------

TEST_F(RtmTdbCgGraph, SkipDataPerSctAndForAllScts)
{
    // The expectations use plain ids, so they count on node ids being handed out from 0 in
    // creation order. Only node 5 is a keeper.
    std::vector<int> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(node(("n" + std::to_string(i)).c_str(), i == 5));
    const int e37 = edge(3, 7, 10, 5, 0);
    finish();
    set_list(5, {0, 1, 2});
    timing(e37, false);  // 3 -> 7, SCT 0
    // A list edge belongs to every SCT of its list and has no netlist edge behind it, hence the
    // edge id -1.
    m_cg->create_tdb_cg_edge(5, host(), l_list({0, 1, 2}), 0, -1, CG::EDGE_TDB_CG_DONT_TOUCH);  // SCT list
    m_cg->sort_and_rebuild_adj_list();
    CG::SKIP_EDGE_MGR& mgr = m_cg->m_skip_edge_mgr;

    // SCTs 0 and 2 enabled, 1 disabled.
    RTM_SLACK_VEC t;
    targets(t, {true, false, true});
    ASSERT_TRUE(mgr.load(*m_cg, t));
    // SCT 0: nodes 3, 5, 7 and the host, numbered in node order.
    EXPECT_EQ(mgr.m_sct_local_to_global[0], (std::vector<int32_t>{3, 5, 7, host()}));
    // The inverse of the local-to-global table: global node 7 is third in SCT 0 and so has local
    // id 2. A node without an edge in the SCT, such as 1, gets -1.
    EXPECT_EQ(mgr.m_sct_global_to_local[0][7], 2);
    EXPECT_EQ(mgr.m_sct_global_to_local[0][3], 0);
    EXPECT_EQ(mgr.m_sct_global_to_local[0][static_cast<size_t>(host())], 3);
    EXPECT_EQ(mgr.m_sct_global_to_local[0][1], -1);
    EXPECT_TRUE(mgr.m_sct_edge_enabled[1].empty()) << "a disabled SCT has no data";
    // SCT 2: the list edge only, both subgraphs hold it.
    EXPECT_EQ(mgr.m_sct_local_to_global[2], (std::vector<int32_t>{5, host()}));
    // The rows start with the SCT, and the rest fits timing edges, list edges and their sum: 1 + 1
    // = 2 for SCT 0 and 0 + 1 = 1 for SCT 2.
    EXPECT_TRUE(rtm_logged("0\t1\t1\t2"));
    EXPECT_TRUE(rtm_logged("2\t0\t1\t1"));

    // One set of data shared by the enabled SCTs: an edge is skipped only if none of them carries
    // it. SCT 0 carries both edges here, so nothing is skipped.
    mgr.all_sct_load(*m_cg, t);
    EXPECT_EQ(mgr.m_all_sct_edge_skipped.count(), 0u);
    EXPECT_EQ(mgr.m_all_sct_local_to_global, (std::vector<int32_t>{3, 5, 7, host()}));

    // No SCT enabled: every edge skipped, the host alone.
    targets(t, {false, false, false});
    mgr.all_sct_load(*m_cg, t);
    EXPECT_TRUE(rtm_logged("Skipping 2/2 edges on 0/3 SCTs, Enabled 1/" + std::to_string(2 * n() + 1) + " nodes"));
    EXPECT_EQ(mgr.m_all_sct_local_to_global, (std::vector<int32_t>{host()}));
    // Only SCT 1: the SCT-0 edge is skipped, the list edge never is.
    targets(t, {false, true, false});
    mgr.all_sct_load(*m_cg, t);
    EXPECT_EQ(mgr.m_all_sct_edge_skipped.count(), 1u);
    ASSERT_TRUE(mgr.load(*m_cg, t));
    EXPECT_EQ(mgr.m_sct_local_to_global[1], (std::vector<int32_t>{5, host()}));
    mgr.reset();
    EXPECT_TRUE(mgr.m_sct_edge_enabled.empty());
    EXPECT_FALSE(mgr.m_all_sct_local_to_global.empty()) << "reset keeps the all-SCT data";

    // An enabled SCT without edges: the host alone.
    set_list(5, {0});
    // The edge was created with the list {0, 1, 2}, yet changing the analysis entry of node 5 to
    // {0} is enough to take it out of SCT 1. load() goes by the node's current list, not by the
    // one given at creation.
    targets(t, {true, true, false});
    ASSERT_TRUE(mgr.load(*m_cg, t));
    EXPECT_EQ(mgr.m_sct_local_to_global[1], (std::vector<int32_t>{host()}));
}

// Covers the two filters generation applies when it is asked for certain SCTs only: one for
// netlist edges, one for keepers. A null target list means no filter in both.
TEST_F(RtmTdbCgGraph, TargetListSkipsOfGeneration)
{
    const int k = node("k", true), c = node("c", false), k2 = node("k2", true);
    const int e0 = edge(k, c, 10, 5, 0), e1 = edge(c, k2, 10, 5, 1);
    finish();
    // finish() gave e1 the single transfer 1. Overwriting the entry afterwards turns it into an
    // edge with several transfers.
    ta().edges_single_ct()[static_cast<size_t>(e1)] = TA::NON_SINGLE_CLOCK_CT;
    bool single = true;
    // The flag is an output that is not written without a target list, so the caller's starting
    // value has to be valid.
    EXPECT_FALSE(m_cg->should_skip_edge_for_target_sct_list(e0, nullptr, single));
    EXPECT_TRUE(single) << "left as it was";
    const CG::SCT_LIST only0 = l_list({0}), only1 = l_list({1});
    EXPECT_FALSE(m_cg->should_skip_edge_for_target_sct_list(e0, &only0, single));
    EXPECT_TRUE(single);
    EXPECT_TRUE(m_cg->should_skip_edge_for_target_sct_list(e0, &only1, single));
    // e1 is skipped even though its original transfer 1 is the target: once marked as having
    // several transfers it matches no single one, and the flag reports why.
    EXPECT_TRUE(m_cg->should_skip_edge_for_target_sct_list(e1, &only1, single));
    EXPECT_FALSE(single) << "several transfers";

    // The graph was never generated, so the flags need their size by hand before the calls below
    // that pass true read them.
    m_cg->m_is_sct_skipped.resize(3, false);
    set_list(k, {});
    EXPECT_TRUE(m_cg->should_skip_keeper_node_for_target_sct_list(k, &only0, false)) << "empty list";
    set_list(k, {1});
    EXPECT_TRUE(m_cg->should_skip_keeper_node_for_target_sct_list(k, &only0, false));
    EXPECT_FALSE(m_cg->should_skip_keeper_node_for_target_sct_list(k, &only1, false));
    set_list(k2, {0, 1});
    EXPECT_FALSE(m_cg->should_skip_keeper_node_for_target_sct_list(k2, &only1, false));
    // With true as the last argument, a keeper that also lies in an SCT already in the graph is
    // skipped. k2 has {0, 1} and SCT 0 is not marked as skipped, so the target {1} does not bring
    // it in again.
    EXPECT_TRUE(m_cg->should_skip_keeper_node_for_target_sct_list(k2, &only1, true)) << "SCT 0 is in the graph";
    // Marking SCT 0 as skipped takes it out of the graph, and k2 counts as new for SCT 1.
    m_cg->m_is_sct_skipped.set(0, true);
    EXPECT_FALSE(m_cg->should_skip_keeper_node_for_target_sct_list(k2, &only1, true));
    EXPECT_FALSE(m_cg->should_skip_keeper_node_for_target_sct_list(k2, nullptr, true));
}

// ---------------------------------------------------------------------------
// Condensation, flip and router-only edges
// ---------------------------------------------------------------------------

TEST_F(RtmTdbCgGraph, ShortChainBecomesOneEdgeBetweenItsKeepers)
{
    const int k1 = node("k1", true), c1 = node("c1", false), c2 = node("c2", false), k2 = node("k2", true);
    const int e0 = edge(k1, c1, 100, 40), e1 = edge(c1, c2, 200, 80), e2 = edge(c2, k2, 300, 120);
    finish();
    // Short-path edges run against the netlist, from destination to source, so the chain is k2 ->
    // c2 -> c1 -> k1.
    for (int e : {e0, e1, e2}) timing(e, true);
    m_cg->sort_and_rebuild_adj_list();
    // Condensation works on the sorted adjacency and changes the edges, which is why it has a
    // rebuild on both sides here.
    m_cg->condense_adj_list(CG::ALL_CLOCK_TRANSFERS);
    m_cg->sort_and_rebuild_adj_list();
    // Unlike in the long-path chain further down, the edges at the keepers merge too. The expected
    // sum takes 0 for e2, whose min delay is 120, then 80 for e1 and 40 for e0.
    ASSERT_EQ(edges(), (std::vector<std::vector<int>>{{k2, k1, CG::EDGE_TDB_CG_TIMING_SHORT_PATH, 0 + 80 + 40}}));
    const EDGE& e = m_cg->m_edge_vec[0];
    EXPECT_EQ(e.get_edge_id(), e2);
    const CG::COMPRESSED_LIST& list = e.get_compressed_edge_list();
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{e1, e0}));
    // The side records shrink along with the edges, three to one. The single compressed list holds
    // the two absorbed ids; the surviving edge's own id is not in it.
    EXPECT_EQ(m_cg->m_edges_secondary.size(), 1u);
    EXPECT_EQ(m_cg->m_compressed_edges.size(), 1u);
    EXPECT_TRUE(rtm_logged("Edges count: orig=3 new=1 (merged=3 removed=2 partial_merged=0)"));
}

// An out-edge can go only when every in-edge of its node has absorbed it. The three cases show
// full absorption, absorption by one in-edge of two, and a node where no merge may happen.
TEST_F(RtmTdbCgGraph, CondensationOfFanInsAndItsLimits)
{
    // Three copies of a -> m, b -> m, m -> d (combinational nodes), one per
    // case.
    struct CASE
    {
        const char* what;
        short second_ct;   // transfer of b -> m
        bool restriction;  // don't-touch edges on m
        bool out_edge_stays;
        int ea, em, m, d;
    };
    // A merge needs both edges in the same SCT, so in the second case a -> m takes m -> d while b
    // -> m cannot, and m -> d has to stay for it.
    std::vector<CASE> cases = {
        {"both in-edges absorb the out-edge", 0, false, false},
        {"in-edges of two SCTs: partial", 1, false, true},
        {"a restriction edge blocks the node", 0, true, true},
    };
    for (CASE& c : cases) {
        const int a = node("a", false), b = node("b", false);
        c.m = node("m", false);
        c.d = node("d", false);
        c.ea = edge(a, c.m, 10, 1, 0);
        edge(b, c.m, 20, 2, c.second_ct);
        c.em = edge(c.m, c.d, 30, 3, 0);
    }
    finish();
    for (int e = 0; e < m_tdb.get_edge_count(); ++e) timing(e, false);
    for (const CASE& c : cases) {
        if (!c.restriction) continue;
        // The restriction edges carry the id of m -> d. This is why the check below passes over
        // edges that are not timing edges before it compares ids.
        m_cg->create_tdb_cg_edge_internal(c.m, host(), 0, 0, c.em, CG::EDGE_TDB_CG_DONT_TOUCH);
        m_cg->create_tdb_cg_edge_internal(host(), c.m, 0, 0, c.em, CG::EDGE_TDB_CG_DONT_TOUCH);
    }
    m_cg->sort_and_rebuild_adj_list();
    m_cg->condense_adj_list(CG::ALL_CLOCK_TRANSFERS);
    m_cg->sort_and_rebuild_adj_list();
    // Edges left per case: a -> d and b -> d; then a -> d, b -> m and m -> d; then the three
    // untouched timing edges plus the two restriction edges.
    EXPECT_EQ(m_cg->get_num_edges(), 2u + 3u + 5u);
    EXPECT_EQ(m_cg->m_edges_secondary.size(), m_cg->get_num_edges());
    EXPECT_TRUE(rtm_logged_containing("partial_merged=1)"));
    for (const CASE& c : cases) {
        bool stays = false;
        for (const EDGE& e : m_cg->m_edge_vec) {
            if (!e.is_timing_edge()) continue;
            stays |= e.get_edge_id() == c.em;
            // The edge from a reaches d unless m is blocked.
            if (e.get_edge_id() == c.ea) EXPECT_EQ(e.get_dst_node_id(), c.restriction ? c.m : c.d) << c.what;
        }
        EXPECT_EQ(stays, c.out_edge_stays) << c.what;
    }
}

// A merge takes the out-edge as it stands, already extended when it came
// earlier in the pass; a node blocked later in the pass no longer stops
// what went through it. Per case b -> c -> d and a -> b (SCT 0), f -> c
// (SCT 1), all combinational: the order of b and f decides whether c is
// still open when b -> c arrives.
TEST_F(RtmTdbCgGraph, CondensationFollowsEdgeOrderWithinAPass)
{
    struct CASE
    {
        // The order in which b and f are created is all that differs between the cases; the edges
        // are the same.
        const char* what;
        bool f_first;
        bool a_reaches_d;
        int a, b, c, d, f;
    };
    std::vector<CASE> cases = {
        {"b -> c extends before f blocks c", false, true},
        {"f blocks c first", true, false},
    };
    // Both cases live in one netlist and reuse the node names, so the checks go by node id.
    for (CASE& c : cases) {
        // Sources sort by id: the first-created node's out-edge comes first.
        if (c.f_first) c.f = node("f", false);
        c.b = node("b", false);
        c.c = node("c", false);
        if (!c.f_first) c.f = node("f", false);
        c.a = node("a", false);
        c.d = node("d", false);
        // The delays are powers of ten, so a weight tells which edges went into it: -111 is a ->
        // b, b -> c and c -> d, while -11 lacks c -> d.
        edge(c.a, c.b, 1, 1);
        edge(c.b, c.c, 10, 1);
        edge(c.c, c.d, 100, 1);
        edge(c.f, c.c, 1000, 1, 1);
    }
    finish();
    for (int e = 0; e < m_tdb.get_edge_count(); ++e) timing(e, false);
    m_cg->sort_and_rebuild_adj_list();
    m_cg->condense_adj_list(CG::ALL_CLOCK_TRANSFERS);
    m_cg->sort_and_rebuild_adj_list();
    // The first case merges twice (b -> c takes c -> d, a -> b takes the result), the second once
    // (a -> b takes b -> c). The second pass finds nothing more and ends the loop.
    EXPECT_TRUE(rtm_logged("Relaxed 3 edges in 2 iteration(s)."));
    // The two removed edges are the out-edges of b, one per case. The partial one is c -> d of the
    // first case: b -> c took it, but f -> c in SCT 1 still needs it. That leaves 8 - 2 = 6.
    EXPECT_TRUE(rtm_logged("Edges count: orig=8 new=6 (merged=3 removed=2 partial_merged=1)"));
    EXPECT_EQ(m_cg->m_edges_secondary.size(), m_cg->get_num_edges());
    for (const CASE& c : cases) {
        // Long-path weights are minus the delays.
        std::vector<std::vector<int>> expected = {{c.f, c.c, 0, -1000}, {c.c, c.d, 0, -100}};
        expected.push_back(c.a_reaches_d ? std::vector<int>{c.a, c.d, 0, -111} : std::vector<int>{c.a, c.c, 0, -11});
        std::sort(expected.begin(), expected.end());
        std::vector<std::vector<int>> got;
        // b is in the filter although no expected edge starts there: a leftover out-edge of b
        // would show up and fail the comparison.
        for (const std::vector<int>& e : edges())
            if (e[0] == c.a || e[0] == c.b || e[0] == c.c || e[0] == c.f) got.push_back(e);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << c.what;
    }
}

// A chain in edge order doubles what each edge covers per pass; the passes
// after the first visit only the edges still able to merge.
TEST_F(RtmTdbCgGraph, LongChainCondensesOverSeveralPasses)
{
    std::vector<int> nodes;
    for (int i = 0; i <= 8; ++i) nodes.push_back(node(("c" + std::to_string(i)).c_str(), i == 0 || i == 8));
    std::vector<int> chain;
    // Each edge has its own power of two as delay, so the sum of a merged edge shows that every
    // link is in it exactly once.
    for (size_t i = 0; i + 1 < nodes.size(); ++i) chain.push_back(edge(nodes[i], nodes[i + 1], 1 << i, 0));
    finish();
    for (int e : chain) timing(e, false);
    m_cg->sort_and_rebuild_adj_list();
    m_cg->condense_adj_list(CG::ALL_CLOCK_TRANSFERS);
    m_cg->sort_and_rebuild_adj_list();
    // The keeper ends carry half a period each and stay apart; c1 .. c7
    // become one edge.
    EXPECT_EQ(edges(), (std::vector<std::vector<int>>{{nodes[0], nodes[1], 0, -1},
                                                       {nodes[1], nodes[7], 0, -(2 + 4 + 8 + 16 + 32 + 64)},
                                                       {nodes[7], nodes[8], 0, -128}}));
    // The six inner edges merge 5, 4 and 2 times: after the first pass c1 reaches c3, after the
    // second c5, after the third c7. The fourth pass merges nothing and stops the loop, giving 11
    // in 4.
    EXPECT_TRUE(rtm_logged("Relaxed 11 edges in 4 iteration(s)."));
    EXPECT_TRUE(rtm_logged_containing("(merged=11 removed=5 partial_merged=0)"));
    // Position 1 relies on the sort by source: the edge from c1 follows the one from c0. The list
    // starts at chain[2], since chain[1] is the id the merged edge kept.
    const CG::COMPRESSED_LIST& list = m_cg->get_edge(1).get_compressed_edge_list();
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()),
              (std::vector<int>{chain[2], chain[3], chain[4], chain[5], chain[6]}));
}

// Follows one graph through condensing while empty, flipping twice, adding and removing
// router-only edges, and condensing again with orphaned side records left over. The steps build on
// each other, so their order cannot be changed freely.
TEST_F(RtmTdbCgGraph, EmptyGraphFlipAndRouterOnlyEdges)
{
    const int k1 = node("k1", true), k2 = node("k2", true), k3 = node("k3", true);
    const int e0 = edge(k1, k2, 100, 40), e1 = edge(k2, k3, 50, 20);
    // This chain enters the graph only near the end, but it has to be created now, because
    // finish() fixes the per-edge tables.
    const int c1 = node("c1", false), c2 = node("c2", false), c3 = node("c3", false);
    const int e12 = edge(c1, c2, 10, 5), e23 = edge(c2, c3, 10, 5);
    finish();
    m_cg->condense_adj_list(CG::ALL_CLOCK_TRANSFERS);
    EXPECT_TRUE(rtm_logged("Relaxed 0 edges in 1 iteration(s)."));

    // Both a long and a short edge per netlist edge, so there are edges in each direction between
    // the keepers for the flips to turn round.
    for (int e : {e0, e1}) {
        timing(e, false);
        timing(e, true);
    }
    m_cg->sort_and_rebuild_adj_list();
    const std::vector<std::vector<int>> before = edges();
    // With this off, a flip keeps the order it leaves. The first flip has to sort; the second
    // finds the earlier order and only swaps back, hence one hit and one sort.
    CFG::RTM_RACAD_TDB_CG_DONT_CACHE_FILP.m_value = false;
    GEN_PROFILE_BINS::clear_records();
    m_cg->flip();
    EXPECT_TRUE(m_cg->m_is_flipped);
    m_cg->flip();
    EXPECT_FALSE(m_cg->m_is_flipped);
    EXPECT_EQ(edges(), before);
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("flip - cache hit").opened, 1);
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("sort primary").opened, 1) << "the hit does not sort";

    // Nothing matches, but the call still rebuilds the index, as the second sort shows.
    EXPECT_EQ(m_cg->remove_router_extra_dont_touch_edges(), 0u);
    EXPECT_EQ(m_cg->m_adj_list.size(), static_cast<size_t>(m_cg->get_node_count()) + 1);
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("sort primary").opened, 2) << "re-indexed";

    // Router-only edges come and go; their side records stay behind.
    set_list(k2, {0});
    // The setup for adding router-only edges: k2 has an SCT list, is in the router-only set, and
    // the router call counter is not 0.
    m_p.m_extra_dont_touch_regs_for_router_only.insert(k2);
    RTM_RACAD_RETIMING_PREDICTION::m_num_calls_in_router = 1;
    KTL_HASH_SET_LITE<int> dt;
    dt.insert(k2);
    // One register yields two edges, and they carry no netlist timing of their own.
    EXPECT_EQ(m_cg->add_router_extra_dont_touch_edges(dt), 2u);
    EXPECT_EQ(m_cg->get_num_edges(), before.size() + 2);
    EXPECT_EQ(m_cg->remove_router_extra_dont_touch_edges(), 2u);
    EXPECT_EQ(edges(), before);
    // Removal takes the two edges out of the edge vector only. Their side records remain and are
    // counted, so the edge and record counts differ until something compacts them.
    EXPECT_EQ(m_cg->m_num_orphan_secondaries, 2u);
    // A later build appends a mergeable chain and condenses: compaction
    // needs one side record per edge, so the orphans go first.
    timing(e12, false);
    timing(e23, false);
    m_cg->sort_and_rebuild_adj_list();
    m_cg->condense_adj_list(CG::ALL_CLOCK_TRANSFERS);
    m_cg->sort_and_rebuild_adj_list();
    // The two chain edges become one, c1 -> c3, and add a single edge to the earlier ones.
    EXPECT_EQ(m_cg->get_num_edges(), before.size() + 1);
    EXPECT_EQ(m_cg->m_edges_secondary.size(), m_cg->get_num_edges());
    EXPECT_EQ(m_cg->m_num_orphan_secondaries, 0u);
    bool chain = false;
    for (const EDGE& e : m_cg->m_edge_vec) chain |= e.get_src_node_id() == c1 && e.get_dst_node_id() == c3;
    EXPECT_TRUE(chain);
    // TearDown does not reset this static counter, so a later test would otherwise start as if
    // inside a router call.
    RTM_RACAD_RETIMING_PREDICTION::m_num_calls_in_router = 0;
    KTL_HASH_SET_LITE<int> free_node;
    free_node.insert(k3);
    // k3 is in none of the don't-touch sets filled above, so asking for router edges on it is an
    // internal error instead of being ignored.
    EXPECT_EQ(internal_error_text([&] { m_cg->add_router_extra_dont_touch_edges(free_node); }), "is_dt");
}

// ---------------------------------------------------------------------------
// Generation
// ---------------------------------------------------------------------------

TEST_F(RtmTdbCgGraph, GenerationOfTimingAndRestrictionEdges)
{
    // k -> c -> k2, c -> k3 with transfers 0 (into c), 1 and 0; c is
    // don't-touch.
    const int k = node("k", true), c = node("c", false), k2 = node("k2", true), k3 = node("k3", true);
    const int ekc = edge(k, c, 100, 40, 0), eck2 = edge(c, k2, 200, 80, 1);
    // No variable keeps this id. It is eck2 + 1, which is how the edge is named further down.
    edge(c, k3, 300, 120, 0);
    finish();
    for (int id : {k, c, k2, k3}) set_list(id, {0, 1});
    m_p.m_extra_racad_dont_touch_tdb_nodes[c] = RACAD_EXTRA_DONT_TOUCH;
    // A null list generates for all SCTs that have movable registers. The calls below need a fresh
    // graph each time, as generation adds to the graph it is called on.
    m_cg->generate_graph(nullptr);
    // The DT edges of c carry the first created fanout edge's transfer.
    const int first = (*m_tdb.get_node(c)->begin_fanout())->get_id();
    int dt = 0;
    for (const EDGE& e : m_cg->m_edge_vec) {
        if (e.get_edge_type() != CG::EDGE_TDB_CG_DONT_TOUCH_RACAD_EXTRA) continue;
        ++dt;
        EXPECT_EQ(e.get_super_ct(), m_cts[static_cast<size_t>(first)]);
        EXPECT_EQ(e.get_edge_id(), first);
        EXPECT_EQ(e.get_adjustment_weight_period_factor(), FACTOR::HALF);
    }
    EXPECT_EQ(dt, 2);
    // k: one fanout; c: one synch fanin (its fanouts are two); k2, k3: one
    // synch fanin each.
    EXPECT_TRUE(rtm_logged_containing("(of which 4 have 1 dst edge)"));
    // The timing graph has 2n + 1 nodes for n netlist nodes, and the adjacency list one entry
    // more: 10 for the four nodes here.
    EXPECT_EQ(m_cg->m_adj_list.size(), static_cast<size_t>(2 * n() + 2));
    (void)ekc;

    // Without a created fanout edge: every SCT of its list, factor ZERO.
    m_cg = std::make_unique<CG>(&m_p);
    // EDGE must follow the new graph before generation, since the old one was just destroyed by
    // the assignment.
    EDGE::s_tdb_cg = m_cg.get();
    // Marking both fanout edges of c this way keeps generation from creating them. c then has no
    // fanout edge whose transfer its don't-touch edges could borrow.
    m_p.m_bad_lutram_clock_edges.insert(eck2);
    m_p.m_bad_lutram_clock_edges.insert(eck2 + 1);
    m_cg->generate_graph(nullptr);
    dt = 0;
    for (const EDGE& e : m_cg->m_edge_vec) {
        if (e.get_edge_type() != CG::EDGE_TDB_CG_DONT_TOUCH_RACAD_EXTRA) continue;
        ++dt;
        EXPECT_EQ(e.get_super_ct(), CG::ALL_CLOCK_TRANSFERS);
        EXPECT_EQ(e.get_adjustment_weight_period_factor(), FACTOR::ZERO);
    }
    EXPECT_EQ(dt, 2);

    // Registers with an initial condition.
    for (const std::pair<int, int>& limit : std::vector<std::pair<int, int>>{{-1, 1}, {0, 0}}) {
        CFG::RTM_RACAD_RESTRICT_REGS_WITH_IC.m_value = true;
        // Each pair is the move limit and the expected number of forward-only edges: -1 gives one
        // edge out of k2, 0 gives none.
        CFG::RTM_RACAD_REGS_WITH_IC_MOVE_LIMIT.m_value = limit.first;
        m_p.m_registers_with_initial_condition.insert(k2);
        m_cg = std::make_unique<CG>(&m_p);
        EDGE::s_tdb_cg = m_cg.get();
        m_cg->generate_graph(nullptr);
        int fw = 0;
        for (const EDGE& e : m_cg->m_edge_vec)
            if (e.get_edge_type() == CG::EDGE_TDB_CG_FW_ONLY) {
                ++fw;
                EXPECT_EQ(e.get_weight(), 0);
                EXPECT_EQ(e.get_src_node_id(), k2);
            }
        EXPECT_EQ(fw, limit.second) << limit.first;
    }

    // SCT 0 is in the graph already. A target list may name only SCTs that are still marked as
    // skipped; otherwise their edges would be added twice, so generation refuses.
    CG::SCT_LIST again = l_list({0});
    EXPECT_EQ(internal_error_text([&] { m_cg->generate_graph(&again); }), "is_sct_skipped(sct)");
    msg_clear_records();
    // A factor of 1 with both margins 0 changes nothing, and the call returns without logging.
    m_cg->adjust_short_path_weight(1.0f, 0, 0);
    EXPECT_TRUE(rtm_channel_lines().empty());
}

// Checks that an SCT left out at first can be generated later into the same graph, and that
// repeated weight adjustment does not pile up on an edge whose netlist edge has gone.
TEST_F(RtmTdbCgGraph, SkippedSctsAreAddedLaterAndStaleShortEdgesAreAdjustedOnce)
{
    const int k1 = node("k1", true), k2 = node("k2", true), k3 = node("k3", true);
    const int e0 = edge(k1, k2, 100, 40, 0), e1 = edge(k2, k3, 100, 60, 1);
    finish();
    for (int id : {k1, k2, k3}) set_list(id, {0, 1});
    // e1 belongs to SCT 1 alone, so with no movable register there neither its long nor its short
    // edge is generated.
    m_p.m_num_movable_registers_per_sct = {1, 0, 1};  // SCT 1 skipped
    m_cg->generate_graph(nullptr);
    EXPECT_TRUE(rtm_logged("1 SCTs are skipped for graph generation: 1,"));
    EXPECT_EQ(m_cg->get_num_edges(), 2u) << "long and short of e0";
    // Raising the count does not add the SCT by itself; only a generation call that lists it does.
    m_p.m_num_movable_registers_per_sct = {1, 1, 1};
    set_slack(e0, 0, 1000, 0);
    // The refresh of the host edges needs the host analysis: stub it by
    // calling the build directly.
    CG::SCT_LIST list = l_list({1});
    m_cg->generate_graph(&list);
    EXPECT_EQ(m_cg->get_num_edges(), 4u);
    EXPECT_FALSE(m_cg->is_sct_skipped(1));

    // The short edge of e1 loses its timing edge: the update keeps its
    // unadjusted weight, so each call adjusts it once.
    m_cg->adjust_short_path_weight(2.0f, 0, 0);
    ta().edges_single_ct()[static_cast<size_t>(e1)] = 1;
    // The graph edges keep the id e1 although the netlist edge is gone, so the delay update can no
    // longer read their delays from the netlist.
    m_tdb.delete_edge(m_tdb.get_edge(e1));
    // The update has to put back the unadjusted 60 before each adjustment: 60 * 2 = 120 in every
    // round. If it kept the adjusted value, the second round would give 240.
    for (int call = 0; call < 3; ++call) {
        m_cg->update_delays_and_ct();
        m_cg->adjust_short_path_weight(2.0f, 0, 0);
        for (const EDGE& e : m_cg->m_edge_vec)
            if (e.get_edge_id() == e1 && e.get_edge_type() == CG::EDGE_TDB_CG_TIMING_SHORT_PATH)
                EXPECT_EQ(e.get_weight(), 120) << call;
    }
}

// ---------------------------------------------------------------------------
// Pre-solve weights
// ---------------------------------------------------------------------------

TEST_F(RtmTdbCgGraph, PreSolveWeights)
{
    const int k1 = node("k1", true), c = node("c", false), k2 = node("k2", true);
    const int full = edge(k1, k2, 800, 10, 0), half = edge(k1, c, 800, 10, 0), other = edge(c, k2, 7, 1, 2);
    finish();
    set_list(k1, {0, 2});
    timing(full, false);   // FULL, -800
    timing(half, false);   // HALF, -800
    timing(other, false);  // HALF, SCT 2, -7
    m_cg->create_tdb_cg_edge(k1, host(), l_list({0, 2}), 5, -1, CG::EDGE_TDB_CG_BW_ONLY);
    m_cg->sort_and_rebuild_adj_list();
    set_slack(full, 0, 1000);
    set_slack(half, 0, 1000);
    set_slack(other, 0, 1000, 2);
    // Sorting moves edges, so weights are found by edge id and kind. The kind is needed because id
    // -1 is shared by list edges.
    const auto weight_of = [&](const std::vector<int>& w, int edge_id, int kind) {
        for (size_t i = 0; i < m_cg->get_num_edges(); ++i)
            if (m_cg->get_edge(i).get_edge_id() == edge_id && m_cg->get_edge(i).get_edge_type() == kind) return w[i];
        return -1;
    };
    std::vector<int> w;
    RTM_SLACK_VEC t(3, RTM_SLACK(0, 1000));
    t.set_ct_enabled(1, false);
    m_cg->build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, t, -1);
    // The weight is base + ratio * relationship * factor, with ratio = (target relationship -
    // target slack) / target relationship. At ratio 1, FULL gives -800 + 1000 = 200 and HALF gives
    // -800 + 500 = -300.
    EXPECT_EQ(weight_of(w, full, 0), 200);
    EXPECT_EQ(weight_of(w, half, 0), -300);
    EXPECT_EQ(weight_of(w, -1, CG::EDGE_TDB_CG_BW_ONLY), 5) << "an SCT-list edge keeps its base weight";

    struct CASE
    {
        RTM_SLACK target;
        int relationship;
        int expected_half;  // weight of `half` with base -800
    };
    // A target of 250 on 1000 gives ratio 0.75, and 0.75 * 1000 / 2 = 375. For the second case the
    // plain formula would give 1.5 * 30000 / 2 = 22500, but the expected addition is 15000: a
    // limit applies to large values.
    const std::vector<CASE> cases = {
        {RTM_SLACK(250, 1000), 1000, -800 + 375},
        {RTM_SLACK(-500, 1000), 30000, -800 + 15000},
    };
    for (const CASE& c : cases) {
        t[0] = c.target;
        set_slack(half, 0, c.relationship);
        m_cg->build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, t, -1);
        EXPECT_EQ(weight_of(w, half, 0), c.expected_half) << c.relationship;
    }
    // x = -7 on HALF: -3. A disabled SCT's edge: 0.
    t[2] = RTM_SLACK(2000, 1000);  // ratio -1
    // Ratio (1000 - 2000) / 1000 = -1 times 7 is -7, and half of it is cut towards zero to -3, not
    // rounded down to -4.
    set_slack(other, 0, 7, 2);
    m_cg->build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, t, -1);
    EXPECT_EQ(weight_of(w, other, 0), -7 - 3);
    // A disabled SCT's edge gets 0, not its base weight of -7, so it cannot add to a negative
    // cycle.
    t.set_ct_enabled(2, false);
    m_cg->build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, t, -1);
    EXPECT_EQ(weight_of(w, other, 0), 0);

    // Single SCT through the per-SCT skip data.
    t = RTM_SLACK_VEC(3, RTM_SLACK(0, 1000));
    set_slack(half, 0, 1000);
    // The per-SCT variant reads its edge filter from the skip-edge manager, so load() must run for
    // the same targets first.
    m_cg->m_skip_edge_mgr.load(*m_cg, t);
    m_cg->build_recalculated_edge_weight_vector_pre_solve<PER_SCT>(w, t, 2);
    EXPECT_EQ(weight_of(w, full, 0), 0) << "not in SCT 2";
    EXPECT_EQ(weight_of(w, -1, CG::EDGE_TDB_CG_BW_ONLY), 5);

    // The two nines show that the checks run before the output is touched: after both errors the
    // vector has its old size and content.
    w.assign(2, 9);
    t.set_ct_enabled(1, false);
    EXPECT_EQ(internal_error_text([&] { m_cg->build_recalculated_edge_weight_vector_pre_solve<PER_SCT>(w, t, 1); }),
              "slack_target_vec.is_ct_enabled(ct) == true");
    EXPECT_EQ(internal_error_text([&] { m_cg->build_recalculated_edge_weight_vector_pre_solve<PER_SCT>(w, t, -2); }),
              "ct >= 0 && ct < slack_target_vec.size()");
    EXPECT_EQ(w, (std::vector<int>{9, 9})) << "nothing written";
    // The static pointer is moved to a graph local to this test; TearDown clears it afterwards. An
    // edgeless graph empties the output vector instead of leaving the nines in it.
    CG empty(&m_p);
    EDGE::s_tdb_cg = &empty;
    empty.build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, t, -1);
    EXPECT_TRUE(w.empty());
}

// The pre-solve reads its worst slacks from a copy in side-record order:
// a changed analysis table and side records moved by condensation must
// both show in the next weights.
TEST_F(RtmTdbCgGraph, PreSolveSlackCopyFollowsTheAnalysisAndTheSideRecords)
{
    const int a = node("a", false), b = node("b", false), c = node("c", false);
    const int k1 = node("k1", true), x = node("x", false), y = node("y", false), k2 = node("k2", true);
    const int ab = edge(a, b, 10, 1), bc = edge(b, c, 20, 1), kx = edge(k1, x, 100, 1), yk = edge(y, k2, 200, 1);
    finish();
    for (int e : {ab, bc, kx, yk}) timing(e, false);  // side records 0 .. 3
    m_cg->sort_and_rebuild_adj_list();
    // ab and bc get a relationship unlike the others on purpose. If y -> k2 read the record of bc
    // by mistake, it would add 2500 in place of 1500.
    set_slack(ab, 0, 5000);
    set_slack(bc, 0, 5000);
    set_slack(kx, 0, 1000);
    set_slack(yk, 0, 3000);
    const RTM_SLACK_VEC t(3, RTM_SLACK(0, 1000));  // ratio 1: HALF adds half the requirement
    // Rebuilds all weights on each call and returns those of kx and yk in that fixed order,
    // whatever their positions in the graph.
    const auto weights = [&] {
        std::vector<int> w;
        m_cg->build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, t, -1);
        std::vector<int> out;
        for (int id : {kx, yk})
            for (size_t i = 0; i < m_cg->get_num_edges(); ++i)
                if (m_cg->get_edge(i).get_edge_id() == id) out.push_back(w[i]);
        return out;
    };
    EXPECT_EQ(weights(), (std::vector<int>{-100 + 500, -200 + 1500}));
    // Only the analysis table changes, not the graph, so a copy refreshed only on graph edits
    // would still give -100 + 500.
    set_slack(kx, 0, 2000);
    EXPECT_EQ(weights(), (std::vector<int>{-100 + 1000, -200 + 1500})) << "the new analysis table";
    // a -> b absorbs b -> c; the side record of y -> k2 moves into the
    // freed slot 1, that of b -> c.
    m_cg->condense_adj_list(CG::ALL_CLOCK_TRANSFERS);
    m_cg->sort_and_rebuild_adj_list();
    // a -> c, k1 -> x and y -> k2 remain. The last two end at a keeper and do not share a node, so
    // only the combinational pair can merge.
    ASSERT_EQ(m_cg->get_num_edges(), 3u);
    EXPECT_EQ(weights(), (std::vector<int>{-100 + 1000, -200 + 1500})) << "the moved side record";
}

// ---------------------------------------------------------------------------
// Negative cycles and dumps
// ---------------------------------------------------------------------------

class RtmTdbCgNegativeCycle : public RtmTdbCgGraph
{
protected:
    // k1 -> k2 (SCT 2, FULL), k2 -> c (SCT 0, HALF), c -> k1 (SCT 1, HALF),
    // and the same ring through the host with list edges.
    void build()
    {
        m_k1 = node("k1", true);
        m_k2 = node("k2", true);
        m_c = node("c", false);
        // The three transfers differ, so the SCT reported for a cycle also tells which edge
        // decided it.
        m_e[0] = edge(m_k1, m_k2, 10, 1, 2);
        m_e[1] = edge(m_k2, m_c, 10, 1, 0);
        m_e[2] = edge(m_c, m_k1, 10, 1, 1);
        finish();
        for (int e : m_e) timing(e, false);
        set_list(m_k1, {0});
        m_cg->create_tdb_cg_edge(host(), m_k1, l_list({0}), 0, -1, CG::EDGE_TDB_CG_BW_ONLY);
        m_cg->sort_and_rebuild_adj_list();
    }
    // The position of the edge of a timing edge, or of the list edge (-1).
    unsigned long pos(int edge_id) const
    {
        // Positions are valid only until the next sort or flip, so tests call this again after
        // either. An id identifies one edge because build() creates long edges only and a single
        // list edge.
        for (size_t i = 0; i < m_cg->get_num_edges(); ++i)
            if (m_cg->get_edge(i).get_edge_id() == edge_id) return i;
        return ~0ul;
    }
    int m_k1 = 0, m_k2 = 0, m_c = 0;
    int m_e[3] = {};
};

// The bound tells how far the target slack has to move for a cycle to stop being negative. Only
// edges whose weight depends on the target can decide it; ZERO edges and list edges cannot.
TEST_F(RtmTdbCgNegativeCycle, SlackBoundOfACycle)
{
    build();
    // As the solver lists them: backwards, the first edge's destination the
    // last edge's source.
    const CG::NEW_NEG_CYCLE ring = {pos(m_e[2]), pos(m_e[1]), pos(m_e[0])};
    std::vector<int> w(m_cg->get_num_edges(), 0);
    RTM_SLACK_VEC t(3, RTM_SLACK(0, 1000));
    t[2] = RTM_SLACK(100, 2000);
    // Only the SCT-2 edge is adjustable here: k2 -> c and c -> k1 are made
    // ZERO by hand.
    m_cg->m_edges_secondary[m_cg->get_edge(pos(m_e[1])).get_secondary_idx()].m_period_factor = FACTOR::ZERO;
    m_cg->m_edges_secondary[m_cg->get_edge(pos(m_e[2])).get_secondary_idx()].m_period_factor = FACTOR::ZERO;
    // The two ZERO edges get smaller relationships than this one, 500 and 400. SCT 2 is still
    // chosen, so they are left out before the smallest is looked for.
    set_slack(m_e[0], 0, 1000, 2);
    set_slack(m_e[1], 0, 500, 0);
    set_slack(m_e[2], 0, 400, 1);
    w[pos(m_e[0])] = -40;
    int ct = -1;
    RTM_SLACK got = m_cg->get_max_slack_of_negative_cycle(ring, t, &w, &ct);
    // Two keepers share -40: trunc(-20 * 2000 / 1000 - 1) = -41.
    EXPECT_EQ(ct, 2);
    // Target slack 100 plus -41 is 59, reported on the target's relationship of 2000, not on the
    // edge's 1000.
    EXPECT_EQ(got.m_slack, 59);
    EXPECT_EQ(got.m_relationship, 2000);
    w[pos(m_e[0])] = -3;  // -3 / 2 is -1
    got = m_cg->get_max_slack_of_negative_cycle(ring, t, &w, nullptr);
    EXPECT_EQ(got.m_slack, 100 + static_cast<int>(-1.0 * 2000 / 1000 - 1.0));

    // Collects the SCTs of adjustable edges only: SCT 2, shown leftmost of three. SCTs 0 and 1 are
    // missing because their edges are ZERO.
    KTL_BOOL_VECTOR scts;
    m_cg->find_super_cts_from_negative_cycle(ring, scts);
    EXPECT_EQ(scts.to_string(), "100");

    // Two adjustable edges: the smaller relationship wins.
    m_cg->m_edges_secondary[m_cg->get_edge(pos(m_e[1])).get_secondary_idx()].m_period_factor = FACTOR::HALF;
    set_slack(m_e[0], 0, 800, 2);
    set_slack(m_e[1], 0, 600, 0);
    // 600 in SCT 0 beats 800 in SCT 2, although the latter belongs to the FULL edge and has the
    // only nonzero weight.
    m_cg->get_max_slack_of_negative_cycle(ring, t, &w, &ct);
    EXPECT_EQ(ct, 0);

    // With the other weights at 0, the ring now sums to 50. That is not a negative cycle, and the
    // bound has no meaning for it.
    w[pos(m_e[0])] = 50;
    EXPECT_EQ(internal_error_text([&] { m_cg->get_max_slack_of_negative_cycle(ring, t, &w, nullptr); }),
              "cumulative_weight <= 0");
    EXPECT_EQ(internal_error_text([&] { m_cg->get_max_slack_of_negative_cycle(ring, t, nullptr, nullptr); }),
              "edge_weights != nullptr");
    // Only list edges: no SCT at all.
    const CG::NEW_NEG_CYCLE listed = {pos(-1)};
    m_cg->m_edge_vec[pos(-1)] = EDGE(m_k1, m_k1, -1, m_cg->get_edge(pos(-1)).get_secondary_idx());
    EXPECT_EQ(internal_error_text([&] { m_cg->get_max_slack_of_negative_cycle(listed, t, &w, nullptr); }),
              "local_ct_index >= 0");
    // scts still held SCT 2 from above; coming back empty shows that the call clears its output
    // first.
    m_cg->find_super_cts_from_negative_cycle(listed, scts);
    EXPECT_FALSE(scts.any());
}

TEST_F(RtmTdbCgNegativeCycle, ListingsAndDumps)
{
    build();
    // An empty cycle is listed, not rejected: no worst edge, so position -1, SCT -1 and the
    // largest slack.
    m_cg->dump_negative_cycle({}, nullptr);
    EXPECT_TRUE(rtm_logged("Negative cycle of length 0"));
    EXPECT_TRUE(rtm_logged("Total Weight = 0"));
    EXPECT_TRUE(rtm_logged("wc_slack at -1: " + RTM_SLACK::MAX_SLACK.get_string() + " (isct = -1)"));

    // The smallest slack lies on the first edge of the ring, so the listing must name position 0
    // and SCT 2.
    set_slack(m_e[0], -5, 1000, 2);
    set_slack(m_e[1], 100, 1000, 0);
    set_slack(m_e[2], 100, 1000, 1);
    const CG::NEW_NEG_CYCLE ring = {pos(m_e[0]), pos(m_e[1]), pos(m_e[2])};
    msg_clear_records();
    m_cg->dump_negative_cycle(ring, nullptr);
    const std::vector<std::string> before = rtm_channel_lines();
    EXPECT_TRUE(rtm_logged_containing("TIMING-LONG-LONG from " + std::to_string(m_k1) + " (k1) [KEEPER] to " +
                                      std::to_string(m_k2) + " (k2) [KEEPER], weight -10 (orig: -10), superct 2"));
    EXPECT_TRUE(rtm_logged("wc_slack at 0: " + RTM_SLACK(-5, 1000).get_string() + " (isct = 2)"));
    m_cg->flip();
    msg_clear_records();
    // Positions changed with the flip: list the same edges again.
    m_cg->dump_negative_cycle({pos(m_e[0]), pos(m_e[1]), pos(m_e[2])}, nullptr);
    EXPECT_EQ(rtm_channel_lines(), before) << "listings show edges unflipped";

    // The graph is still flipped here, yet the dump shows k1 --> k2, the direction of the netlist
    // edge. The period factor 2 is FULL.
    std::ostringstream one;
    m_cg->get_edge(pos(m_e[0])).dump(one, &m_tdb, true);
    EXPECT_EQ(one.str(), "<TIMING-LONG (0)>  " + std::to_string(m_k1) + " [KEEPER] --> " + std::to_string(m_k2) +
                             " [KEEPER]  tdb_edge_id: " + std::to_string(m_e[0]) +
                             ", is_sp_simple_pipeline_edge: F, super_ct: 2, weight: -10, period_factor: 2, "
                             "compressed edges {}, sct_list {unset}");

    // The dump gets a name without a directory and writes to the current one, so the test moves to
    // where it will look for the file.
    const std::string dir = testing::TempDir();
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    CFG::RTM_RACAD_DUMP_GRAPHS.m_value = true;
    CFG::RTM_RACAD_VERBOSE_CALL.m_value = 3;
    for (int call : {3, 4}) {
        RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls = call;
        const std::string file = dir + "/rtm_racad_cg_update_run" + std::to_string(call) + ".rcgdmp";
        // A file left by an earlier run would make the check for call 4 fail, as that call must
        // write nothing. Only the run number equal to the configured 3 is dumped.
        std::remove(file.c_str());
        m_cg->dump_graph_if_needed("rtm_racad_cg_update", -1);
        std::ifstream in(file);
        EXPECT_EQ(in.good(), call == 3) << call;
        if (call != 3) continue;
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first, "HOST_NODE: " + std::to_string(host()));
    }
    // This static counter is not covered by TearDown either.
    RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls = 0;
}

// ---------------------------------------------------------------------------
// The "racad_cg" section
// ---------------------------------------------------------------------------

TEST_F(RtmTdbCgNegativeCycle, SnapshotRoundTripAndBadSections)
{
    build();
    // A merged edge, for a compressed list.
    m_cg->m_edge_vec[pos(m_e[1])].merge_with_edge(m_cg->get_edge(pos(m_e[2])), true);
    m_cg->sort_and_rebuild_adj_list();
    // The section is written from a flipped graph, while loading is expected to give an unflipped
    // one. Writing therefore has to undo the flip in what it stores.
    m_cg->flip();
    const json::Object written = m_cg->to_json();
    // Merging by hand does not remove the absorbed edge, so three timing edges and the list edge
    // remain.
    EXPECT_EQ(written["num_cg_edges"].get<double>(), 4.0);
    const json::Object& first = written["edges_info"][0];
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.front(), "edge_type");
    for (const json::Object& e : written["edges_info"]) {
        // Edge types from 3 up are the ones with an SCT list; timing edges are written without the
        // key.
        EXPECT_EQ(e.contains("sct_list"), e["edge_type"].get<double>() >= 3);
        if (e.contains("compressed_edges")) EXPECT_EQ(e["compressed_edges"].size(), 1u);
    }

    // Back to the unflipped order, so that both graphs can be compared position by position.
    m_cg->flip();
    std::vector<std::vector<int>> unflipped = edges();
    CG again(&m_p);
    EDGE::s_tdb_cg = &again;
    again.load_data_from_json(written);
    EXPECT_FALSE(again.m_is_flipped);
    EXPECT_EQ(again.m_is_node_connected, m_cg->m_is_node_connected);
    ASSERT_EQ(again.get_num_edges(), unflipped.size());
    for (size_t i = 0; i < unflipped.size(); ++i) {
        const EDGE& a = again.get_edge(i);
        EXPECT_EQ(std::vector<int>({a.get_src_node_id(), a.get_dst_node_id(), a.get_edge_type(), a.get_weight()}),
                  unflipped[i]);
        // Super-transfer and compressed-list lookups go through the static pointer, so it has to
        // name the graph that owns the edge. It is switched for the reads from the first graph and
        // switched back for the second.
        EDGE::s_tdb_cg = m_cg.get();
        const short sct = m_cg->get_edge(i).get_super_ct();
        const bool has_list = m_cg->get_edge(i).has_compressed_edge_list();
        EDGE::s_tdb_cg = &again;
        EXPECT_EQ(a.get_super_ct(), sct);
        EXPECT_EQ(a.has_compressed_edge_list(), has_list);
    }

    // Bad sections: a json::Exception naming the key, nothing changed.
    struct CASE
    {
        const char* key;
        json::Object value;
    };
    // Each value lies outside its range: SCTs end at 2, period factors at 2, node ids run from 0
    // to 2n, and 99 is beyond the three netlist edges.
    const std::vector<CASE> cases = {
        {"sct", 3}, {"edge_type", 11}, {"period_factor", 3}, {"src_id", -1}, {"dst_id", 2 * n() + 1}, {"edge_id", 99},
    };
    for (const CASE& c : cases) {
        // Starts from the good section each time, so only one key is wrong. The bad entry is the
        // second edge, which means that a valid one comes before it.
        json::Object bad = written;
        bad["edges_info"][1][c.key] = c.value;
        try {
            again.load_data_from_json(bad);
            ADD_FAILURE() << c.key << ": loaded";
        } catch (const json::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
        // The graph from the good load is still there: a section has to be checked in full before
        // it replaces anything.
        EXPECT_EQ(again.get_num_edges(), unflipped.size()) << c.key;
    }
    // A missing key is rejected in the same way as a bad value, not filled with a default.
    json::Object missing = written;
    missing["edges_info"][0].erase("weight");
    EXPECT_THROW(again.load_data_from_json(missing), json::Exception);

    // A graph without edges still writes both keys, with an empty array and a count of 0.
    CG none(&m_p);
    EDGE::s_tdb_cg = &none;
    const json::Object empty = none.to_json();
    EXPECT_TRUE(empty["edges_info"].empty());
    EXPECT_EQ(empty["num_cg_edges"].get<double>(), 0.0);
}

}  // namespace
