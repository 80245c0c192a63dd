// Relevant clock transfers of the dual-graph nodes: the base pass over the
// netlist nodes (with and without the node map), the extension across
// extended cut nodes and the consistency check against the super clock
// transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_timing_graphs.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_timing_stubs.h"

namespace {

using CFG = RTM_CFG;
using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;

// A clock-transfer view whose per-edge transfer lists come from a table.
class L_VIEW : public RTM_TEST_NULL_CT_VIEW
{
public:
    using RTM_TEST_NULL_CT_VIEW::get_ct_id_list;
    void get_ct_id_list(const TDB_EDGE* edge, CT_LIST& ct_list) const override
    {
        ct_list.clear();
        const auto it = m_cts.find(edge);
        if (it != m_cts.end())
            for (const unsigned int ct : it->second) ct_list.push_back(ct);
    }

    std::map<const TDB_EDGE*, std::vector<unsigned int>> m_cts;
};

using L_ANALYSIS = RTM_TEST_NULL_ANALYSIS;

// Input pin p -> flip-flop a -> LUT l -> flip-flop b -> output pin o, plus a
// LUT x off b's output (x.out drives nothing). Dual graph: 4 -> [p] 1 -> [a]
// 2 -> [b] 3 -> [o] 4 (the outer region of the pins) and the host node 0,
// one slot edge per keeper site, x in node 3.
// Clock transfers 0 .. 3, each clock to itself; 0 and 1 form one super clock
// transfer, 2 and 3 one each.
class RtmRelevantCts : public ::testing::Test, protected RTM_TEST_TIMING_GRAPHS
{
protected:
    RtmRelevantCts()
    {
        m_timed_edges = true;
        m_p = pin("p", true);
        m_a = ff("a");
        m_l = lut("l");
        m_b = ff("b");
        m_x = lut("x");
        m_o = pin("o", false);
        m_p_a = edge(m_p, m_a.d);
        edge(m_a.q, m_l.in);
        m_l_b = edge(m_l.out, m_b.d);
        m_b_o = edge(m_b.q, m_o);
        m_b_x = edge(m_b.q, m_x.in);
        for (int id = 0; id < m_tdb.get_edge_count(); ++id) {
            TDB_EDGE* e = m_tdb.get_edge(id);
            if (e == nullptr) continue;
            const TDB_NODE* s = e->get_src_node(&m_tdb);
            const TDB_NODE* d = e->get_dst_node(&m_tdb);
            if (s == m_a.clk && d == m_a.reg) m_a_clk = e;
            if (s == m_a.reg && d == m_a.q) m_a_out = e;
            if (s == m_l.in && d == m_l.out) m_l_inner = e;
            if (s == m_x.in && d == m_x.out) m_x_inner = e;
        }
        make_timing_inputs();
        rtm_test_make_domain(m_domain, 4, {{0, 1}});
        m_view_ta.m_rtm_domain_mgr = m_domain;
    }
    ~RtmRelevantCts() override { m_ta.reset(); }

    std::vector<const TDB_NODE*> keepers() const { return {m_p, m_a.reg, m_b.reg, m_o}; }

    // The dual graph (slot edges in keepers() order; those in `no_edge` get
    // none), the node map and the analysis.
    void build(const std::vector<const TDB_NODE*>& no_edge = {})
    {
        const std::vector<const TDB_NODE*> k = keepers();
        const unsigned int ends[4][2] = {{4, 1}, {1, 2}, {2, 3}, {3, 4}};
        std::vector<RTM_TEST_EDGE> edges;
        for (unsigned int i = 0; i < k.size(); ++i)
            if (std::find(no_edge.begin(), no_edge.end(), k[i]) == no_edge.end())
                edges.push_back(keeper_edge(k[i], ends[i][0], ends[i][1]));
        make_graphs(5, edges);
        for (const TDB_NODE* n : {m_a.d, m_a.clk}) m_node_map.set_id(n->get_id(), 1);
        for (const TDB_NODE* n : {m_a.q, m_l.in, m_l.out, m_b.d, m_b.clk}) m_node_map.set_id(n->get_id(), 2);
        for (const TDB_NODE* n : {m_b.q, m_x.in, m_x.out}) m_node_map.set_id(n->get_id(), 3);
        m_ta = std::make_unique<L_ANALYSIS>(*m_state, m_vlat.get());
        m_ta->bind_components(components());
        m_ta->m_common_timing_analysis = &m_view_ta;
    }
    // The first analysis' pass (with the node map).
    void run_first()
    {
        m_ta->m_node_to_rdg_node_id = &m_node_map;
        m_ta->m_first_timing_analysis = true;
        m_ta->compute_relevant_cts();
        m_ta->m_node_to_rdg_node_id = nullptr;
        m_ta->m_first_timing_analysis = false;
    }
    // The set bits of a dual-graph node's stored set.
    std::vector<unsigned int> cts(unsigned int n) const
    {
        std::vector<unsigned int> out;
        const KTL_BOOL_VECTOR& v = m_graph->get_relevant_cts(n);
        for (unsigned int i = 0; i < v.size(); ++i)
            if (v[i]) out.push_back(i);
        return out;
    }
    using V = std::vector<unsigned int>;

    TDB_NODE* m_p = nullptr;
    FF m_a;
    LUT m_l;
    FF m_b;
    LUT m_x;
    TDB_NODE* m_o = nullptr;
    TDB_EDGE* m_p_a = nullptr;
    TDB_EDGE* m_l_b = nullptr;
    TDB_EDGE* m_b_o = nullptr;
    TDB_EDGE* m_b_x = nullptr;
    TDB_EDGE* m_a_clk = nullptr;
    TDB_EDGE* m_a_out = nullptr;
    TDB_EDGE* m_l_inner = nullptr;
    TDB_EDGE* m_x_inner = nullptr;
    L_VIEW m_view_ta;
    std::unique_ptr<L_ANALYSIS> m_ta;
};

// (src, dst, kind) of every constraint edge of a kind.
std::vector<std::vector<unsigned int>> l_edges_of_kind(const RTM_CONSTRAINT_GRAPH& graph, int kind)
{
    std::vector<std::vector<unsigned int>> out;
    for (uint32_t id = 0; id < graph.get_num_edges(); ++id) {
        const RBF_EDGE& e = graph.get_edge(id);
        if (static_cast<int>(e.get_type()) == kind) out.push_back({e.get_src_node_id(), e.get_dst_node_id()});
    }
    return out;
}

TEST_F(RtmRelevantCts, FixtureKeeperSites)
{
    for (const TDB_NODE* k : keepers()) EXPECT_TRUE(m_mgr->is_node_keeper_site(RNL_NODE_P(k))) << k->get_id();
    for (const TDB_NODE* n : {m_a.d, m_a.clk, m_a.q, m_l.in, m_l.out, m_b.d, m_b.q, m_x.in, m_x.out})
        EXPECT_FALSE(m_mgr->is_node_keeper_site(RNL_NODE_P(n))) << n->get_id();
}

// Keeper sites add their set to both ends of their slot edge, other nodes to
// their mapped dual-graph node; skipped edges (the clock edge of a) add
// nothing; a keeper without slot edge adds nothing (o: node 4 gets b's
// transfer 3 only through o's slot, and the edge into o then lies outside
// the dual graph).
TEST_F(RtmRelevantCts, BasePassWithNodeMap)
{
    m_view_ta.m_cts = {{m_a_out, {0}}, {m_l_inner, {1}}, {m_a_clk, {2}}, {m_x_inner, {3}}, {m_b_o, {3}}};
    build();
    run_first();
    EXPECT_EQ(cts(4), V({3}));
    EXPECT_EQ(cts(1), V({0}));
    EXPECT_EQ(cts(2), V({0, 1}));
    EXPECT_EQ(cts(3), V({3}));
    // The node-to-super-clock-transfer maps follow the new sets.
    EXPECT_TRUE(m_graph->rdg_node_part_of_super_ct(2, 0));
    EXPECT_FALSE(m_graph->rdg_node_part_of_super_ct(2, 1));
}

TEST_F(RtmRelevantCts, KeeperWithoutSlotEdgeAddsNothing)
{
    m_view_ta.m_cts = {{m_b_o, {3}}};
    build({m_o});
    run_first();
    EXPECT_EQ(cts(4), V());
    EXPECT_EQ(cts(3), V());
}

// Without the node map (a later analysis) a node is placed through the
// nearest slot edge; a set computed later is merged into the stored one.
TEST_F(RtmRelevantCts, LaterPassPlacesThroughDualGraph)
{
    m_view_ta.m_cts = {{m_l_inner, {1}}};
    build();
    run_first();
    EXPECT_EQ(cts(2), V({1}));
    m_view_ta.m_cts = {{m_l_inner, {0}}};
    m_ta->compute_relevant_cts();
    EXPECT_EQ(cts(2), V({0, 1}));
    EXPECT_EQ(cts(3), V());
}

// A node's own set: fanout and synchronous fanin transfers; bits already
// set below the transfer count stay, those beyond it are dropped.
TEST_F(RtmRelevantCts, NodeSetSizedToTransferCount)
{
    m_view_ta.m_cts = {{m_a_out, {0}}, {m_l_inner, {1}}};
    build();
    KTL_BOOL_VECTOR v;
    v.resize(6, false);
    v.set(2);
    v.set(5);
    m_ta->compute_relevant_cts(RNL_NODE_P(m_a.q), v);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_TRUE(v[0] && !v[1] && v[2] && !v[3]);
}

// Extended cut nodes: the output-side keeper b takes the transfers of the
// region before it into the empty region after it; the input-side pin p is
// walked through the empty region 1 up to a, whose far side has transfers:
// a's near region and p's region (node 4) both receive them.
TEST_F(RtmRelevantCts, ExtendedCutNodes)
{
    m_view_ta.m_cts = {{m_l_inner, {1}}};
    build();
    m_vlat->m_output_extended_cut_nodes.insert(m_b.reg->get_id());
    m_vlat->m_input_extended_cut_nodes.insert(m_p->get_id());
    run_first();
    EXPECT_EQ(cts(3), V({1}));
    EXPECT_EQ(cts(1), V({1}));
    EXPECT_EQ(cts(4), V({1}));
    EXPECT_FALSE(m_dt->is_dont_touch(3u));
}

TEST_F(RtmRelevantCts, ExtensionOffOrSideAlreadyKnown)
{
    {
        SCOPED_OPTION<decltype(CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS)> off(
            CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS, false);
        m_view_ta.m_cts = {{m_l_inner, {1}}};
        build();
        m_vlat->m_output_extended_cut_nodes.insert(m_b.reg->get_id());
        run_first();
        EXPECT_EQ(cts(3), V());
    }
    // Region 3 already has transfer 3 from x: b is left alone.
    m_view_ta.m_cts = {{m_l_inner, {1}}, {m_x_inner, {3}}};
    run_first();
    EXPECT_EQ(cts(3), V({3}));
    // Only the first analysis extends.
    EXPECT_EQ(internal_error_text([&] { m_ta->set_relevant_cts_for_extended_cut_nodes(); }), "m_first_timing_analysis");
}

// Forward from b through region 3 (b.q, x and `body` beyond x.out, all
// without transfers of their own) to transfers on edges: b's source side,
// region 2, receives their union.
class RtmRelevantCtsLong : public RtmRelevantCts
{
protected:
    // A ladder of `diamonds` diamonds (s -> u, v -> next s) off x.out, or a
    // plain chain when `diamonds` is 0 and `chain` > 0. Transfer 2 sits on
    // an edge in the middle, 3 on the last edge.
    std::vector<unsigned int> run(int diamonds, int chain)
    {
        std::vector<TDB_NODE*> body;
        TDB_NODE* s = m_x.out;
        TDB_EDGE* middle = nullptr;
        TDB_EDGE* last = nullptr;
        const int steps = diamonds > 0 ? diamonds : chain;
        for (int i = 0; i < steps; ++i) {
            TDB_NODE* next = node("s" + std::to_string(i));
            body.push_back(next);
            if (diamonds > 0) {
                TDB_NODE* u = node("u" + std::to_string(i));
                TDB_NODE* v = node("v" + std::to_string(i));
                body.push_back(u);
                body.push_back(v);
                edge(s, u);
                edge(s, v);
                TDB_EDGE* e = edge(u, next);
                edge(v, next);
                if (i == steps / 2) middle = e;
                last = e;
            } else {
                TDB_EDGE* e = edge(s, next);
                if (i == steps / 2) middle = e;
                last = e;
            }
            s = next;
        }
        make_timing_inputs();
        m_view_ta.m_cts = {{middle, {2}}, {last, {3}}};
        build();
        for (const TDB_NODE* n : body) m_node_map.set_id(n->get_id(), 3);
        m_vlat->m_input_extended_cut_nodes.insert(m_b.reg->get_id());
        run_first();
        return cts(2);
    }
};

// 2^200 paths; each node is walked once.
TEST_F(RtmRelevantCtsLong, ReconvergentLadderGivesTheUnion) { EXPECT_EQ(run(200, 0), V({2, 3})); }

TEST_F(RtmRelevantCtsLong, MillionNodeChainDoesNotOverflowTheStack) { EXPECT_EQ(run(0, 1000000), V({2, 3})); }

// Transfers collected from a region with an unremovable don't-touch make
// every target filled afterwards internal don't-touch and frozen.
TEST_F(RtmRelevantCts, DontTouchSpreadsToTargets)
{
    m_view_ta.m_cts = {{m_l_inner, {1}}};
    build();
    m_dt->add_constant(2);
    m_vlat->m_output_extended_cut_nodes.insert(m_b.reg->get_id());
    run_first();
    EXPECT_EQ(cts(3), V({1}));
    EXPECT_TRUE(m_dt->is_dont_touch(3u));
    const std::vector<std::vector<unsigned int>> frozen = l_edges_of_kind(*m_graph, RBF_EDGE::DONT_TOUCH);
    EXPECT_NE(std::find(frozen.begin(), frozen.end(), std::vector<unsigned int>({3, 0})), frozen.end());
    EXPECT_NE(std::find(frozen.begin(), frozen.end(), std::vector<unsigned int>({0, 3})), frozen.end());
}

// The check logs every transfer outside the super clock transfer of a
// node's lowest one and fails once; don't-touch nodes are not checked; with
// developer assertions disabled it only logs.
TEST_F(RtmRelevantCts, CheckAgainstSuperCts)
{
    m_view_ta.m_cts = {{m_a_out, {0}}, {m_l_inner, {1}}, {m_x_inner, {1, 2, 3}}};
    build();
    run_first();
    EXPECT_EQ(cts(2), V({0, 1}));
    EXPECT_EQ(cts(3), V({1, 2, 3}));
    msg_clear_records();
    EXPECT_EQ(internal_error_text([&] { m_ta->check_relevant_cts_against_super_cts(); }), "!sanity_check_failed");
    std::vector<std::string> lines;
    for (const std::string& l : rtm_channel_lines())
        if (l.find("relevant_vs_super_cts violation") != std::string::npos) lines.push_back(l);
    EXPECT_EQ(lines, std::vector<std::string>(
                         {"relevant_vs_super_cts violation: 3 1 2 N  ", "relevant_vs_super_cts violation: 3 1 3 N  "}));
    m_dt->add_constant(3);
    EXPECT_EQ(internal_error_text([&] { m_ta->check_relevant_cts_against_super_cts(); }), "");
}

}  // namespace
