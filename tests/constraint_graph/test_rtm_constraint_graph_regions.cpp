// Retiming regions: the union-find pass per super clock transfer, the region
// search with d_hold constraints, the packing into partitions and the
// partition membership queries.
#include <gtest/gtest.h>

#include <climits>
#include <numeric>
#include <utility>
#include <vector>

#include "host/put/put.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
constexpr uint32_t l_key(uint32_t root, uint32_t sct) { return root * 1000 + sct; }

// The host node 0, nodes 1 .. n-1 and slot edges between them, the
// constraint graph over them, and SCTs filled from per-node transfer lists.
class RtmConstraintGraphRegions : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmConstraintGraphRegions() : RTM_TEST_CONSTRAINT_GRAPHS(16) {}

    // num_cts transfers, each its own SCT; node n gets cts[n] (all nodes get
    // transfer 0 when cts is empty).
    void finalize(unsigned int num_cts, std::vector<std::vector<unsigned int>> cts = {})
    {
        rtm_test_make_domain(m_domain, num_cts);
        if (cts.empty()) cts.assign(m_dual->get_num_nodes(), {0});
        add_cts(m_domain, cts);
    }
    RBF_EDGE* hold(uint32_t src, uint32_t dst, RBF_EDGE::EDGE_TYPE type)
    {
        RBF_EDGE* out = nullptr;
        m_graph->add_hold_constraint_edge(src, dst, 0, type, 0xFFFFFFFF, 0xFFFFFFFF, &out, 5, -1);
        return out;
    }
    void regions(unsigned int sct)
    {
        m_graph->reset_connected_component_maps();
        m_graph->identify_disjoint_retiming_regions_with_constraints(sct);
    }
};

}  // namespace

TEST(RtmRegionsMinimumPartitionSize, LargerOfOptionAndNodesPerThread)
{
    const struct
    {
        size_t nodes;
        unsigned int threads;
        int option;
        unsigned int expected;
    } cases[] = {
        {40000, 8, 1000, 5000}, {40000, 64, 1000, 1000}, {39999, 8, 0, 4999}, {7, 0, 0, 7}, {100, 3, -5, 33},
    };
    for (const auto& c : cases) {
        SCOPED_OPTION<RTM_CFG_INT, int> option(
            RTM_CFG::RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT_MIN_PARTITION_SIZE, c.option);
        EXPECT_EQ(RTM_CONSTRAINT_GRAPH::get_min_partition_size(c.nodes, c.threads), c.expected)
            << c.nodes << " / " << c.threads;
    }
    // The host's thread count follows the active claim.
    PUT_SCOPED_PARALLEL_CLAIM claim(8, 0, false);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX), 8);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(3), 3);
}

TEST_F(RtmConstraintGraphRegions, PassSplitsSctsWhoseRegionsAreSmallEnough)
{
    // SCT 0: nodes 1-2 and 3-4 joined by slots, 5-6 by a don't-touch slot,
    // 7 alone. SCT 1: the chain 8-9-10-11 holds 4 of its 5 nodes (> 70 %).
    // SCT 2 has two nodes, fewer than the minimum of 2 plus the host.
    build(14, {{1, 2}, {3, 4}, {5, 6}, {8, 9}, {9, 10}, {10, 11}, {12, 13}});
    finalize(3, {{}, {0}, {0}, {0}, {0}, {0}, {0}, {0}, {1}, {1}, {1}, {1}, {2}, {2}});
    m_dont_touch->add_architectural(2);
    SCOPED_OPTION<RTM_CFG_INT, int> min_size(
        RTM_CFG::RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT_MIN_PARTITION_SIZE, 4);
    SCOPED_OPTION<RTM_CFG_BOOL, bool> verbose(RTM_CFG::RTM_RDG_PARTITION_EXTRA_VERBOSE, true);
    PUT_SCOPED_PARALLEL_CLAIM claim(64, 0, false);

    m_graph->identify_disjoint_retiming_regions();
    EXPECT_TRUE(m_graph->is_super_ct_partitioned(0));
    EXPECT_FALSE(m_graph->is_super_ct_partitioned(1));
    EXPECT_FALSE(m_graph->is_super_ct_partitioned(2));
    EXPECT_TRUE(rtm_logged("    Merging 1 -- 2"));
    EXPECT_TRUE(rtm_logged("    Skipping-1 5 --> 6"));
    EXPECT_TRUE(rtm_logged("Partition of size 4 too large"));
    EXPECT_TRUE(rtm_logged("Node count (3) too small"));
    EXPECT_TRUE(rtm_logged("  0: Y"));
    EXPECT_TRUE(rtm_logged("  1: N"));
    EXPECT_EQ(m_graph->get_disjoint_sets(2), nullptr);

    const DISJOINT_SETS* sets = m_graph->get_disjoint_sets(0);
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sets->find(2), sets->find(1));
    EXPECT_NE(sets->find(6), sets->find(5));

    // Regions of SCT 0: the two joined pairs; singletons get no region key.
    regions(0);
    EXPECT_EQ(m_graph->get_rdg_node_cc(1), l_key(sets->find(1), 0));
    EXPECT_EQ(m_graph->get_rdg_node_cc(2), m_graph->get_rdg_node_cc(1));
    EXPECT_EQ(m_graph->get_rdg_node_cc(4), l_key(sets->find(3), 0));
    for (const uint32_t n : {0u, 5u, 6u, 7u})
        EXPECT_EQ(m_graph->get_rdg_node_cc(n), RTM_CONSTRAINT_GRAPH::CC_NONE) << n;
    EXPECT_EQ(m_graph->get_region_nodes(l_key(sets->find(1), 0)), (std::vector<uint32_t>{1, 2}));
}

TEST_F(RtmConstraintGraphRegions, DynamicHoldEdgesJoinRegions)
{
    build(8, {{1, 2}, {3, 4}, {5, 6}});
    finalize(1);
    SCOPED_OPTION<RTM_CFG_INT, int> min_size(
        RTM_CFG::RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT_MIN_PARTITION_SIZE, 0);
    PUT_SCOPED_PARALLEL_CLAIM claim(64, 0, false);
    m_graph->identify_disjoint_retiming_regions();
    ASSERT_TRUE(m_graph->is_super_ct_partitioned(0));

    regions(0);
    EXPECT_NE(m_graph->get_rdg_node_cc(2), m_graph->get_rdg_node_cc(3));
    EXPECT_EQ(m_graph->get_region_roots(0).size(), 3u);

    // A d_hold edge joins two regions; one touching node 0, a static hold
    // edge and a disabled d_hold edge do not.
    hold(2, 3, RBF_EDGE::DYNAMIC_HOLD);
    hold(0, 5, RBF_EDGE::DYNAMIC_HOLD);
    hold(6, 7, RBF_EDGE::STATIC_HOLD);
    m_graph->disable_constraint(hold(4, 5, RBF_EDGE::DYNAMIC_HOLD));
    regions(0);
    const uint32_t joined = m_graph->get_rdg_node_cc(1);
    for (const uint32_t n : {2u, 3u, 4u}) EXPECT_EQ(m_graph->get_rdg_node_cc(n), joined) << n;
    EXPECT_NE(m_graph->get_rdg_node_cc(5), joined);
    EXPECT_EQ(m_graph->get_rdg_node_cc(7), RTM_CONSTRAINT_GRAPH::CC_NONE);
    EXPECT_EQ(m_graph->get_region_roots(0).size(), 2u);
    EXPECT_TRUE(rtm_logged("Done identifying disjoint retiming regions with constraints for sct 0"));
}

TEST_F(RtmConstraintGraphRegions, NodesMissingFromTheUnionFindAreSingletons)
{
    // The pass never examined SCT 0 (too small), so its union-find is empty:
    // only the d_hold edge forms a region.
    build(6, {{1, 2}});
    finalize(1);
    hold(3, 4, RBF_EDGE::DYNAMIC_HOLD);
    m_graph->identify_disjoint_retiming_regions();
    ASSERT_FALSE(m_graph->is_super_ct_partitioned(0));
    regions(0);
    for (const uint32_t n : {1u, 2u, 5u}) EXPECT_EQ(m_graph->get_rdg_node_cc(n), RTM_CONSTRAINT_GRAPH::CC_NONE) << n;
    EXPECT_NE(m_graph->get_rdg_node_cc(3), RTM_CONSTRAINT_GRAPH::CC_NONE);
    EXPECT_EQ(m_graph->get_rdg_node_cc(4), m_graph->get_rdg_node_cc(3));

    // A union-find without some of the SCT's nodes.
    m_graph->reset_connected_component_maps();
    DISJOINT_SETS partial(std::vector<unsigned>{1, 2});
    partial.make_union(1, 2);
    m_graph->initialize_component_maps(0, partial);
    EXPECT_EQ(m_graph->get_rdg_node_cc(2), l_key(1, 0));
    EXPECT_EQ(m_graph->get_rdg_node_cc(3), RTM_CONSTRAINT_GRAPH::CC_NONE);
}

TEST_F(RtmConstraintGraphRegions, PackingBalancesRegionsBySize)
{
    // Region sizes in discovery order and the minimum partition size; the
    // expected partitions as lists of region indexes, smallest first.
    const struct
    {
        std::vector<unsigned int> sizes;
        int min_size;
        std::vector<std::vector<unsigned int>> partitions;
    } cases[] = {
        {{100, 30, 10, 20}, 25, {{2, 3, 1}, {0}}},
        {{5, 100, 5}, 200, {{0, 2, 1}}},
        {{4, 4, 4}, 0, {{0}, {1}, {2}}},
        {{2, 2, 4}, 0, {{0, 1}, {2}}},
        {{7}, 0, {{0}}},
    };
    for (const auto& c : cases) {
        const unsigned int total = std::accumulate(c.sizes.begin(), c.sizes.end(), 0u);
        build(total + 1);
        m_domain = RTM_DOMAIN_MGR();
        finalize(1);
        SCOPED_OPTION<RTM_CFG_INT, int> min_size(
            RTM_CFG::RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT_MIN_PARTITION_SIZE, c.min_size);
        PUT_SCOPED_PARALLEL_CLAIM claim(64, 0, false);

        // Region r holds consecutive node ids; its first node is its root.
        DISJOINT_SETS sets(m_graph->get_rdg_nodes_for_super_ct(0));
        std::vector<std::vector<uint32_t>> region_nodes;
        uint32_t next = 1;
        for (const unsigned int size : c.sizes) {
            region_nodes.emplace_back();
            for (unsigned int k = 0; k < size; ++k, ++next) {
                region_nodes.back().push_back(next);
                sets.make_union(region_nodes.back().front(), next);
            }
        }
        m_graph->reset_connected_component_maps();
        m_graph->initialize_component_maps(0, sets);
        m_graph->balance_retiming_regions(0);

        std::vector<std::vector<uint32_t>> expected;
        for (const auto& p : c.partitions) {
            expected.emplace_back();
            for (const unsigned int r : p)
                expected.back().insert(expected.back().end(), region_nodes[r].begin(), region_nodes[r].end());
            expected.back().push_back(0);
        }
        std::vector<std::vector<uint32_t>> actual;
        for (const uint32_t pid : m_graph->get_partitions_for_super_ct(0)) {
            EXPECT_EQ(RTM_CONSTRAINT_GRAPH::get_sct_from_pid(pid), 0u);
            actual.push_back(m_graph->get_rdg_nodes_for_cc(pid));
        }
        EXPECT_EQ(actual, expected) << "first region size " << c.sizes.front();
        for (const auto& p : c.partitions)
            for (const unsigned int r : p)
                EXPECT_EQ(m_graph->get_partition_of_region(l_key(region_nodes[r].front(), 0)),
                          l_key(region_nodes[p.front()].front(), 0));
    }
}

TEST_F(RtmConstraintGraphRegions, PartitionMembership)
{
    // SCT 0: regions {1, 2} and {3, 4}, packed into one partition; region
    // {5, 6} of SCT 1. Node 2 is in both SCTs; in SCT 1 it forms {2, 7}.
    build(8, {{1, 2}, {3, 4}, {5, 6}, {2, 7}});
    finalize(2, {{}, {0}, {0, 1}, {0}, {0}, {1}, {1}, {1}});
    SCOPED_OPTION<RTM_CFG_INT, int> min_size(
        RTM_CFG::RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT_MIN_PARTITION_SIZE, 100);
    PUT_SCOPED_PARALLEL_CLAIM claim(64, 0, false);
    m_graph->reset_connected_component_maps();
    for (const unsigned int sct : {0u, 1u}) {
        DISJOINT_SETS sets(m_graph->get_rdg_nodes_for_super_ct(sct));
        for (const auto& e :
             {std::make_pair(1u, 2u), std::make_pair(3u, 4u), std::make_pair(5u, 6u), std::make_pair(2u, 7u)})
            if (sets.contains(e.first) && sets.contains(e.second)) sets.make_union(e.first, e.second);
        m_graph->initialize_component_maps(sct, sets);
        m_graph->balance_retiming_regions(sct);
    }
    ASSERT_EQ(m_graph->get_partitions_for_super_ct(0).size(), 1u);
    const uint32_t p0 = m_graph->get_partitions_for_super_ct(0).front();
    ASSERT_EQ(m_graph->get_partitions_for_super_ct(1).size(), 1u);
    const uint32_t p1 = m_graph->get_partitions_for_super_ct(1).front();
    EXPECT_EQ(p0, l_key(1, 0));
    EXPECT_EQ(p1, l_key(5, 1));

    // Node 2 lies in a region of each SCT.
    EXPECT_EQ(m_graph->get_rdg_node_cc(2), RTM_CONSTRAINT_GRAPH::CC_MULTI);
    EXPECT_EQ(*m_graph->get_rdg_node_multi_cc(2), (std::vector<uint32_t>{l_key(1, 0), l_key(2, 1)}));
    EXPECT_TRUE(m_graph->rdg_node_part_of_cc(2, p0));
    EXPECT_TRUE(m_graph->rdg_node_part_of_cc(2, p1));
    EXPECT_FALSE(m_graph->rdg_node_part_of_cc(1, p1));
    for (const uint32_t pid : {p0, p1}) EXPECT_TRUE(m_graph->rdg_node_part_of_cc(0, pid));

    const struct
    {
        uint32_t src, dst, pid;
        bool expected;
    } edges[] = {
        {1, 2, p0, true},   // one region
        {2, 1, p0, true},   // multi end, single end
        {0, 3, p0, true},   // from the host
        {4, 0, p0, true},   // to the host
        {2, 3, p0, false},  // two regions of one partition
        {2, 7, p1, true},   // multi end in the SCT 1 region
        {2, 7, p0, false},  // 7 is not in p0
        {5, 2, p1, false},  // two regions of p1
        {1, 5, p0, false},
    };
    for (const auto& e : edges)
        EXPECT_EQ(m_graph->edge_part_of_cc(e.src, e.dst, e.pid), e.expected) << e.src << " -> " << e.dst;

    EXPECT_EQ(internal_error_text([&] { m_graph->rdg_node_part_of_cc(8, p0); }),
              "rdg_node_id < m_rdg_node_to_cc.size()");
    EXPECT_EQ(internal_error_text([&] { m_graph->edge_part_of_cc(1, 8, p0); }), "dst < m_rdg_node_to_cc.size()");
    EXPECT_EQ(internal_error_text([&] { m_graph->get_rdg_nodes_for_cc(p0 + 1); }), "res != m_pid_to_rdg_nodes.end()");

    // After a reset only the host belongs to a partition.
    m_graph->reset_connected_component_maps();
    for (uint32_t n = 1; n < 8; ++n) {
        EXPECT_EQ(m_graph->get_rdg_node_cc(n), RTM_CONSTRAINT_GRAPH::CC_NONE);
        EXPECT_FALSE(m_graph->rdg_node_part_of_cc(n, p0));
    }
    EXPECT_TRUE(m_graph->rdg_node_part_of_cc(0, p0));
    EXPECT_TRUE(m_graph->get_partitions_for_super_ct(0).empty());
}

TEST_F(RtmConstraintGraphRegions, AllNodesRegionKeysDoNotWrap)
{
    build(6);
    finalize(1);
    hold(2, 3, RBF_EDGE::DYNAMIC_HOLD);
    regions(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS);
    const uint32_t key = m_graph->get_rdg_node_cc(2);
    EXPECT_EQ(key, l_key(2, RTM_CONSTRAINT_GRAPH::PID_ALL_SCTS));
    EXPECT_EQ(RTM_CONSTRAINT_GRAPH::get_sct_from_pid(key), RTM_CONSTRAINT_GRAPH::PID_ALL_SCTS);
    m_graph->balance_retiming_regions(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS);
    EXPECT_EQ(m_graph->get_partitions_for_super_ct(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS), std::vector<uint32_t>{key});
    EXPECT_EQ(m_graph->get_rdg_nodes_for_cc(key), (std::vector<uint32_t>{2, 3, 0}));

    // Real SCTs stay below the all-nodes part of the key.
    EXPECT_EQ(internal_error_text([&] { m_graph->initialize_component_maps(999, DISJOINT_SETS(0u)); }),
              "sct < PID_ALL_SCTS || sct == ALL_SUPER_CTS");
}
