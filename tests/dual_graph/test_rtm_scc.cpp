// Strongly connected components of the dual graph: groups, their ids and
// member order, the register-free-edges filter, and the depth of the search.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "tests/support/rtm_test_support.h"

namespace {
bool l_logged(const std::string& line)
{
    for (const std::string& l : rtm_channel_lines())
        if (l == line) return true;
    return false;
}

// A host netlist whose node ids serve as slot ids, and a graph builder:
// nodes are given by their edges as (source, destination, registers), node
// ids 1..n after the host.
class RtmScc : public ::testing::Test
{
protected:
    struct ARC
    {
        unsigned int src, dst;
        int regs;
    };

    explicit RtmScc(int num_netlist_nodes = 64) : m_view(&m_tdb, nullptr)
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        for (int i = 0; i < num_netlist_nodes; ++i) m_tdb.create_node("n" + std::to_string(i), 0);
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
    }

    // Outgoing lists follow the order of `arcs`.
    std::unique_ptr<RTM_DUAL_GRAPH> build(unsigned int num_nodes, const std::vector<ARC>& arcs)
    {
        auto g = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        g->create_host_node();
        std::vector<std::vector<unsigned int>> in(num_nodes + 1), out(num_nodes + 1);
        int slot = 0;
        for (const ARC& a : arcs) {
            PARAMS_FOR_EDGE_CREATION p{slot++, a.regs, 127, 0, true};
            const unsigned int e = g->create_edge(p);
            out[a.src].push_back(e);
            in[a.dst].push_back(e);
        }
        for (unsigned int n = 1; n <= num_nodes; ++n) g->create_node(in[n], out[n]);
        g->finalize_edges();
        return g;
    }

    static std::vector<std::vector<unsigned int>> groups(const RTM_SCC& scc)
    {
        std::vector<std::vector<unsigned int>> out;
        for (uint64_t i = 0; i < scc.get_num_groups(); ++i) out.push_back(scc.get_group_node_list(i));
        return out;
    }

    TDB_NETLIST m_tdb;
    RNL_NETLIST m_view;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
};

using GROUPS = std::vector<std::vector<unsigned int>>;

TEST_F(RtmScc, TwoNodeLoopAndTheRegisterFilter)
{
    // A = 1, B = 2; the second case holds a register on B -> A.
    struct CASE
    {
        int regs_b_to_a;
        bool register_free_only;
        GROUPS expected;
    };
    const CASE cases[] = {
        {0, true, {{2, 1}}},
        {1, true, {}},
        {1, false, {{2, 1}}},
    };
    for (const CASE& c : cases) {
        auto g = build(2, {{1, 2, 0}, {2, 1, c.regs_b_to_a}});
        RTM_SCC scc(g.get(), c.register_free_only);
        EXPECT_EQ(groups(scc), c.expected) << c.regs_b_to_a << c.register_free_only;
        const unsigned int group = c.expected.empty() ? RTM_INVALID_SCC_GROUP_ID : 0u;
        EXPECT_EQ(scc.node_id_to_group_id(1), group);
        EXPECT_EQ(scc.node_id_to_group_id(2), group);
        EXPECT_EQ(scc.node_id_to_group_id(0), RTM_INVALID_SCC_GROUP_ID);  // the host
        EXPECT_EQ(scc.node_id_to_group_id(99), RTM_INVALID_SCC_GROUP_ID);
    }
    EXPECT_TRUE(l_logged("===> Found a total of 2 node(s) in 1 connected component(s) (out of 4)"));
    EXPECT_TRUE(l_logged("===> Found a total of 0 node(s) in 0 connected component(s) (out of 4)"));
}

TEST_F(RtmScc, GroupsInCompletionOrderAndSelfLoopsAlone)
{
    // From 1 the search completes {5, 6} first, then {1, 2}; {3, 4} is
    // reached only from 3. Node 7 loops on itself.
    auto g = build(7, {{1, 5, 0}, {1, 2, 0}, {2, 1, 0}, {5, 6, 0}, {6, 5, 0}, {3, 4, 0}, {4, 3, 0}, {7, 7, 0}});
    RTM_SCC scc(g.get(), true);
    EXPECT_EQ(groups(scc), (GROUPS{{6, 5}, {2, 1}, {4, 3}}));
    const unsigned int expected[] = {RTM_INVALID_SCC_GROUP_ID, 1, 1, 2, 2, 0, 0, RTM_INVALID_SCC_GROUP_ID};
    for (unsigned int n = 0; n < 8; ++n) EXPECT_EQ(scc.node_id_to_group_id(n), expected[n]) << n;
    EXPECT_EQ(internal_error_text([&] { scc.get_group_node_list(3); }),
              "group_id >= 0 && group_id < m_group_id_to_node_list.size()");

    // Computing again gives the same; another graph replaces everything.
    scc.find_sccs();
    EXPECT_EQ(groups(scc), (GROUPS{{6, 5}, {2, 1}, {4, 3}}));
    // Six nodes with the host: the array has seven entries.
    auto acyclic = build(5, {{1, 2, 0}, {2, 3, 0}, {1, 3, 0}, {4, 5, 0}});
    msg_clear_records();
    scc.re_init(acyclic.get());
    EXPECT_EQ(scc.get_num_groups(), 0u);
    EXPECT_EQ(scc.node_id_to_group_id(1), RTM_INVALID_SCC_GROUP_ID);
    EXPECT_TRUE(l_logged("===> Found a total of 0 node(s) in 0 connected component(s) (out of 7)"));
}

TEST_F(RtmScc, VerboseLinesNeedTheOption)
{
    auto g = build(2, {{1, 2, 0}, {2, 1, 0}});
    RTM_SCC quiet(g.get(), true);
    EXPECT_FALSE(l_logged("Found new SCC: id 0, count 2"));

    RTM_CFG::RTM_SCC_VERBOSE.m_value = true;
    RTM_SCC loud(g.get(), true);
    RTM_CFG::RTM_SCC_VERBOSE.m_value = false;
    // The host takes search number 1, so A and B get 2 and 3.
    for (const char* line :
         {"   Node 1 lowp 2", "     Edge 0 dest_node 2; recursing", "     Edge 1 dest_node 1 value 2", "         2 < 3",
          "     1: got back 2", "Found new SCC: id 0, count 2", "      Cycle Member: 2 => 0",
          "      Cycle Member: 1 => 0", "    1 => 0", "    2 => 0"})
        EXPECT_TRUE(l_logged(line)) << line;
}

// A ring of a million regions: the search goes a million deep without the
// call stack.
class RtmSccDeep : public RtmScc
{
protected:
    static constexpr unsigned int N = 1000000;
    RtmSccDeep() : RtmScc(static_cast<int>(N)) {}
};

TEST_F(RtmSccDeep, MillionNodeRingIsOneGroup)
{
    std::vector<ARC> arcs;
    arcs.reserve(N);
    for (unsigned int i = 1; i <= N; ++i) arcs.push_back({i, i == N ? 1u : i + 1, 0});
    auto g = build(N, arcs);
    RTM_SCC scc(g.get(), true);
    ASSERT_EQ(scc.get_num_groups(), 1u);
    const std::vector<unsigned int>& list = scc.get_group_node_list(0);
    ASSERT_EQ(list.size(), static_cast<size_t>(N));
    EXPECT_EQ(list.front(), N);  // pushed last, left first
    EXPECT_EQ(list.back(), 1u);  // the root
    EXPECT_EQ(scc.node_id_to_group_id(N / 2), 0u);
}

}  // namespace
