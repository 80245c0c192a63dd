// Netlist-to-dual-graph mapping: the region of a node or edge, the slot a
// search finds first, and the nodes of a region.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;

// A ring k1 -> {c, d, l1} -> k2 -> u -> k1 of two regions: R1 after k1's
// slot (holding c, d and the loop l1 <-> l2) and R2 after k2's slot. d
// reaches k2 only over a cut edge; z is fed over a cut edge only; m1 <-> m2
// is a loop with no slot at all.
class RtmDualGraphMapping : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    RtmDualGraphMapping() : RTM_TEST_HOST_NETLIST(false)
    {
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);

        k1 = re_site("k1");
        k2 = re_site("k2");
        c = node("c");
        d = node("d");
        u = node("u");
        l1 = node("l1");
        l2 = node("l2");
        z = node("z");
        m1 = node("m1");
        m2 = node("m2");
        k1_c = edge(k1, c);
        c_k2 = edge(c, k2);
        edge(k1, d);
        edge(d, k2, TDB_EDGE_FLAG_CUT);
        edge(k2, u);
        edge(u, k1);
        edge(k1, l1);
        edge(l1, l2);
        edge(l2, l1);
        edge(l2, k2);
        edge(c, z, TDB_EDGE_FLAG_CUT);
        edge(m1, m2);
        edge(m2, m1);
    }
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* t, unsigned int flags = 0)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(s, t, COMB);
        e->set_wc_slack(0);
        e->add_flags(flags);
        return e;
    }
    unsigned int slot_edge(const TDB_NODE* keeper)
    {
        return m_graph->create_edge(rtm_test_slot_params(m_mgr->get_id_from_keeper_site(RNL_NODE_P(keeper))));
    }
    // The slot manager, skip rules and the graph host, R1, R2.
    void build()
    {
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        m_mgr->initialize_rtm_drix_slot_info(&m_tdb, *m_cap, &m_atoms);
        m_graph = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        m_graph->create_host_node();
        e1 = slot_edge(k1);
        e2 = slot_edge(k2);
        m_graph->create_node({e1}, {e2});
        m_graph->create_node({e2}, {e1});
        m_skip = std::make_unique<RTM_SKIP>(nullptr, *m_mgr, false, false);
        m_skip->set_rtm_dual_graph(m_graph.get());
    }
    RDG_NODE_ID region_of(const TDB_NODE* n, const RDG_EDGE** found = nullptr)
    {
        return m_graph->get_rdg_node_id_from_node(RNL_NODE_P(n), m_skip.get(), found);
    }
    std::vector<std::string> names(const std::vector<RNL_NODE_P>& nodes) const
    {
        std::vector<std::string> out;
        for (RNL_NODE_P n : nodes) out.push_back(n.get_string_name(&m_view));
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<RTM_NODE_CAPACITY_TORVEX10> m_cap;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
    std::unique_ptr<RTM_DUAL_GRAPH> m_graph;
    std::unique_ptr<RTM_SKIP> m_skip;
    TDB_NODE *k1, *k2, *c, *d, *u, *l1, *l2, *z, *m1, *m2;
    TDB_EDGE *k1_c, *c_k2;
    unsigned int e1 = 0, e2 = 0;
};

TEST_F(RtmDualGraphMapping, RegionOfANode)
{
    build();
    // The slot downstream wins; without one the slot upstream answers.
    const RDG_EDGE* found = nullptr;
    EXPECT_EQ(region_of(c, &found), 1u);
    EXPECT_EQ(found, &m_graph->get_edge(e2));
    EXPECT_EQ(region_of(d, &found), 1u);
    EXPECT_EQ(found, &m_graph->get_edge(e1));
    EXPECT_EQ(region_of(u, &found), 2u);
    EXPECT_EQ(found, &m_graph->get_edge(e1));
    // Loops end; a node behind skipped edges only, or in a loop without
    // slot, lies in no region.
    EXPECT_EQ(region_of(l1), 1u);
    found = &m_graph->get_edge(e1);
    EXPECT_EQ(region_of(z, &found), RDG_INVALID_NODE_ID);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(region_of(m1), RDG_INVALID_NODE_ID);
    EXPECT_EQ(m_graph->find_rdg_edge_from_node(RNL_NODE_P(m1), false, m_skip.get()), nullptr);

    EXPECT_EQ(internal_error_text([&] { region_of(k1); }), "!m_drix_slot_mgr.is_node_keeper_site(rnl_node)");
    EXPECT_EQ(internal_error_text([&] { region_of(nullptr); }), "rnl_node != nullptr");
}

TEST_F(RtmDualGraphMapping, RegionOfAnEdge)
{
    build();
    // An edge into a keeper lies in the region that feeds the keeper's slot.
    EXPECT_EQ(m_graph->get_rdg_node_id_from_edge(RNL_EDGE_P(c_k2), m_skip.get()), 1u);
    EXPECT_EQ(m_graph->get_rdg_node_id_from_edge(RNL_EDGE_P(k1_c), m_skip.get()), 1u);
    EXPECT_EQ(internal_error_text([&] { m_graph->get_rdg_node_id_from_edge(RNL_EDGE_P(), m_skip.get()); }),
              "rnl_edge != nullptr");
}

// A keeper whose slot has no edge ends its path; the search goes on with the
// next fanout. (With the extended cuts on, the edge into such a keeper is
// skipped outright.)
TEST_F(RtmDualGraphMapping, KeeperWithoutSlotEdgeEndsItsPath)
{
    TDB_NODE* k5 = re_site("k5");
    edge(c, k5);  // the newest fanout: searched first
    build();
    for (bool cuts : {true, false}) {
        RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value = cuts;
        const RDG_EDGE* found = nullptr;
        EXPECT_EQ(region_of(c, &found), 1u);
        EXPECT_EQ(found, &m_graph->get_edge(e2));
    }
    RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value = true;
}

TEST_F(RtmDualGraphMapping, NodesOfARegion)
{
    build();
    std::vector<RNL_NODE_P> nodes{RNL_NODE_P(z)};
    m_graph->get_nodes_from_rdg_node_id(1, nodes, m_skip.get());
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.front(), RNL_NODE_P(z)) << "appended after the entries already there";
    nodes.erase(nodes.begin());
    EXPECT_EQ(names(nodes), (std::vector<std::string>{"c", "d", "k1", "l1", "l2"}));
    nodes.clear();
    m_graph->get_nodes_from_rdg_node_id(2, nodes, m_skip.get());
    EXPECT_EQ(names(nodes), (std::vector<std::string>{"k2", "u"}));
    nodes.clear();
    m_graph->get_nodes_from_rdg_node_id(m_graph->get_host_node_id(), nodes, m_skip.get());
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(
        internal_error_text([&] { m_graph->get_nodes_from_rdg_node_id(RDG_INVALID_NODE_ID, nodes, m_skip.get()); }),
        "rdg_node_id != RDG_INVALID_NODE_ID");
}

// A region whose only boundary is its outgoing slot is listed backward from
// that slot's keeper. With the extended cuts on, the edges into that keeper
// lie outside the dual graph (its region has no incoming slot), so only the
// keeper itself is listed.
TEST_F(RtmDualGraphMapping, RegionWithoutIncomingSlotIsListedBackward)
{
    TDB_NODE* k3 = re_site("k3");
    TDB_NODE* s = node("s");
    edge(s, k3);
    build();
    const unsigned int e3 = slot_edge(k3);
    m_graph->create_node({}, {e3});
    m_graph->create_node({e3}, {});
    std::vector<RNL_NODE_P> nodes;
    m_graph->get_nodes_from_rdg_node_id(3, nodes, m_skip.get());
    EXPECT_EQ(names(nodes), (std::vector<std::string>{"k3"}));
    RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value = false;
    nodes.clear();
    m_graph->get_nodes_from_rdg_node_id(3, nodes, m_skip.get());
    EXPECT_EQ(names(nodes), (std::vector<std::string>{"k3", "s"}));
    RTM_CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value = true;
}

// The search keeps its own stack: a chain far longer than the call stack
// could hold is searched to its end.
TEST(RtmDualGraphMappingDeep, MillionNodeChain)
{
    constexpr int N = 1000000;
    DEV_DEVICE device(4, 3, 12);
    DMGR_UTILITY::set_current_device(&device);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    TDB_NETLIST tdb;
    tdb.add_corner("slow");
    CDB_ATOM_NETLIST atoms;
    RTM_NETLIST rtm(nullptr, nullptr);
    {
        const unsigned int gid = device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, true);
        RTM_NODE* keeper = rtm.create_node(nullptr, nullptr, gid);
        RTM_NODE* prev = rtm.create_node(nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID);
        rtm.create_edge(prev, keeper, -1);
        for (int i = 1; i < N; ++i) {
            RTM_NODE* next = rtm.create_node(nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID);
            rtm.create_edge(next, prev, -1);
            prev = next;
        }
    }
    RNL_NETLIST view(&tdb, &rtm);
    RTM_DRIX_SLOT_MGR mgr(&view, false, &rtm, nullptr, nullptr, nullptr);
    mgr.initialize_rtm_drix_slot_info(&tdb, cap, &atoms);
    const RNL_NODE_P keeper = view.find_node(0);
    ASSERT_TRUE(mgr.is_node_keeper_site(keeper));
    RTM_DUAL_GRAPH graph(mgr);
    graph.create_host_node();
    PARAMS_FOR_EDGE_CREATION p;
    p.m_drix_slot_id = mgr.get_id_from_keeper_site(keeper);
    p.m_capacity = 1;
    p.m_is_valid = true;
    const unsigned int e = graph.create_edge(p);
    graph.create_node({e}, {e});
    RTM_SKIP skip(nullptr, mgr, false, false);
    skip.set_rtm_dual_graph(&graph);

    // The far end of the chain feeds the keeper; its region comes from the
    // slot found a million nodes downstream of it.
    const RNL_NODE_P far_end = view.find_node(N);
    const RDG_EDGE* found = nullptr;
    EXPECT_EQ(graph.get_rdg_node_id_from_node(far_end, &skip, &found), 1u);
    EXPECT_EQ(found, &graph.get_edge(e));
    EXPECT_EQ(graph.find_rdg_edge_from_node(far_end, false, &skip), nullptr);
    DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace
