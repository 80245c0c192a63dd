// Iterators over one super clock transfer or one retiming partition: the
// constraint edges, dual-graph edges and node ids they visit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "host/put/put.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_super_ct_iterators.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Walks the edges and nodes of a super clock transfer, a partition or the whole graph and compares
// the visited ids with lists worked out from the node lists and the membership test. The tests
// share the fixture's eight-node graph and add BASIC edges to it for the case at hand. A range is
// a begin and end pair, and the helpers turn it into a vector of ids so that order and duplicates
// can be compared. Most ranges are made after the edits; two tests hold one across an edit to
// check what it still yields. Partitions exist once the regions have been identified and balanced,
// so that step comes before the partition walks.
template <class IT>
std::vector<uint32_t> l_edge_ids(IT it, IT end)
{
    std::vector<uint32_t> ids;
    for (; it != end; ++it) ids.push_back((*it)->get_id());
    return ids;
}

// These iterators yield the edge itself where the constraint iterators yield a pointer to it,
// hence the separate collector.
template <class IT>
std::vector<uint32_t> l_rdg_edge_ids(IT it, IT end)
{
    std::vector<uint32_t> ids;
    for (; it != end; ++it) ids.push_back((*it).get_id());
    return ids;
}

// The pair is taken by value, so advancing its first iterator leaves the caller's range as it was.
template <class PAIR>
std::vector<uint32_t> l_node_ids(PAIR p)
{
    std::vector<uint32_t> ids;
    for (; p.first != p.second; ++p.first) ids.push_back(*p.first);
    return ids;
}

// Sorting drops the order but keeps duplicates, so an edge visited twice still fails a comparison.
std::vector<uint32_t> l_sorted(std::vector<uint32_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Host 0 and nodes 1 .. 7 with slot edges e0 1->2, e1 2->3, e2 3->6 and
// e3 4->5. SCT 0 holds only the host; SCT 1 nodes 1, 2, 4, 5, 7; SCT 2
// nodes 2 and 3 (node 2 is in both); node 6 is in none.
class RtmSuperCtIterators : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmSuperCtIterators() : RTM_TEST_CONSTRAINT_GRAPHS(8)
    {
        build(8, {{1, 2}, {2, 3}, {3, 6}, {4, 5}});
        rtm_test_make_domain(m_domain, 3);
        // Entry i lists the SCTs of node i. The host and node 6 both have an empty list, yet the
        // host ends up in SCT 0 and node 6 in none.
        add_cts(m_domain, {{}, {1}, {1, 2}, {2}, {1}, {1}, {}, {1}});
    }

    // Returns the id of the new edge, by which the tests recognise it in a walk or look it up
    // again.
    uint32_t basic(uint32_t src, uint32_t dst, int weight)
    {
        RBF_EDGE* out = nullptr;
        m_graph->add_non_timing_constraint_edge(src, dst, weight, RBF_EDGE::BASIC, 0xFFFFFFFF, 0xFFFFFFFF, &out, {});
        return out->get_id();
    }
    // The live, non-disabled edges whose source is in the SCT's list and
    // whose ends both belong to the SCT.
    std::vector<uint32_t> members_of(int sct) const
    {
        const std::vector<uint32_t>& nodes = m_graph->get_rdg_nodes_for_super_ct(sct);
        std::vector<uint32_t> ids;
        // Scans the whole id range instead of following the per-node edge lists, so the result
        // does not depend on the order or the indexes that the iterators use. An id without a live
        // edge gives null and is passed over.
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) {
            const RBF_EDGE* e = m_graph->get_edge_ptr(id);
            if (e == nullptr || e->is_disabled()) continue;
            if (std::find(nodes.begin(), nodes.end(), e->get_src_node_id()) != nodes.end() &&
                m_graph->constraint_edge_part_of_super_ct(*e, sct))
                ids.push_back(id);
        }
        return ids;
    }
};

}  // namespace

TEST_F(RtmSuperCtIterators, ConstraintEdgesOfAnSct)
{
    // One edge for each kind of membership. Node 2 is in both SCTs but node 1 is not in SCT 2, so
    // 1->2 belongs to SCT 1 alone. 1->3 has no SCT that holds both ends. The host counts as an end
    // of either SCT, which puts 0->3 into SCT 2 and 5->0 into SCT 1.
    const uint32_t to_multi = basic(1, 2, 7);
    const uint32_t to_other_sct = basic(1, 3, 7);
    const uint32_t from_host = basic(0, 3, 7);
    const uint32_t to_host = basic(5, 0, 7);
    // Both ends are in SCT 1, so being disabled is the one thing that keeps this edge out of the
    // walk.
    const uint32_t disabled = basic(4, 5, 7);
    m_graph->disable_constraint(m_graph->get_edge_ptr(disabled));

    std::map<int, std::vector<uint32_t>> seen;
    for (const int sct : {0, 1, 2}) {
        // The last argument tells how the number is read: false for an SCT, true for a partition.
        const auto range = CONSTRAINT_EDGE_ITERATOR::edges(sct, *m_graph, false);
        seen[sct] = l_edge_ids(range.first, range.second);
        // Each member once, at its source, sources in node-list order.
        EXPECT_EQ(l_sorted(seen[sct]), members_of(sct)) << sct;
        const std::vector<uint32_t>& nodes = m_graph->get_rdg_nodes_for_super_ct(sct);
        // Position of the previous edge's source in the node list. It may stay the same, because a
        // node can have several edges, but it must not go back.
        size_t last = 0;
        for (const uint32_t id : seen[sct]) {
            const size_t pos = static_cast<size_t>(
                std::find(nodes.begin(), nodes.end(), m_graph->get_edge(id).get_src_node_id()) - nodes.begin());
            EXPECT_GE(pos, last) << sct;
            last = pos;
        }
        // The same walk through the class the region search uses.
        SUPER_CT_CONSTRAINT_EDGE_ITERATOR it(sct, nodes, false, *m_graph), end(sct, nodes, true, *m_graph);
        EXPECT_EQ(l_edge_ids(it, end), seen[sct]) << sct;
    }
    const auto has = [&](int sct, uint32_t id) {
        return std::find(seen[sct].begin(), seen[sct].end(), id) != seen[sct].end();
    };
    EXPECT_TRUE(has(1, to_multi));
    EXPECT_FALSE(has(2, to_multi));
    EXPECT_FALSE(has(1, to_other_sct));
    EXPECT_FALSE(has(2, to_other_sct));
    EXPECT_TRUE(has(2, from_host));
    EXPECT_FALSE(has(1, from_host));
    EXPECT_TRUE(has(1, to_host));
    for (const int sct : {0, 1, 2}) EXPECT_FALSE(has(sct, disabled)) << sct;
    // SCT 0 holds only the host, whose edges lead out of it.
    EXPECT_TRUE(seen[0].empty());
    const auto range0 = CONSTRAINT_EDGE_ITERATOR::edges(0, *m_graph, false);
    EXPECT_TRUE(range0.first == range0.second);

    // The walk follows the list it is given and not the id: SCT 1 has edges, but with no nodes
    // begin equals end. Reading such an iterator gives null.
    const std::vector<uint32_t> none;
    SUPER_CT_CONSTRAINT_EDGE_ITERATOR empty_begin(1, none, false, *m_graph), empty_end(1, none, true, *m_graph);
    EXPECT_TRUE(empty_begin == empty_end);
    EXPECT_EQ(*empty_begin, nullptr);
}

// The host's edges come from a per-SCT snapshot of its list: the walk must
// still be the source-index walk, filtered, in both list forms and after
// each kind of edit.
TEST_F(RtmSuperCtIterators, WalksOverConsecutiveNodeRangesJoinToTheWholeWalk)
{
    basic(1, 2, 7);
    basic(1, 3, 7);
    basic(0, 3, 7);
    basic(0, 2, 7);
    basic(5, 0, 7);
    basic(7, 1, 7);
    // A disabled edge inside SCT 1 must stay out of every piece as well as out of the whole walk.
    m_graph->disable_constraint(m_graph->get_edge_ptr(basic(4, 5, 7)));
    for (const int sct : {0, 1, 2}) {
        const std::vector<uint32_t>& nodes = m_graph->get_rdg_nodes_for_super_ct(sct);
        const auto range = CONSTRAINT_EDGE_ITERATOR::edges(sct, *m_graph, false);
        const std::vector<uint32_t> whole = l_edge_ids(range.first, range.second);
        // Every way to cut the list in two or three, empty ranges included.
        for (size_t a = 0; a <= nodes.size(); ++a)
            for (size_t b = a; b <= nodes.size(); ++b) {
                // The three pieces are the half-open position ranges [0, a), [a, b) and [b, size).
                // For a list of three nodes, a = 1 and b = 2 give one node each, while a = b = 0
                // leaves the first two empty.
                std::vector<uint32_t> joined;
                for (const auto& [first, last] : {std::pair(size_t{0}, a), std::pair(a, b), std::pair(b, nodes.size())}) {
                    const CONSTRAINT_EDGE_ITERATOR it(sct, nodes, first, last, false, *m_graph, false);
                    // The end iterator needs the same first and last as its begin; the flag after
                    // them is what makes it the end.
                    const CONSTRAINT_EDGE_ITERATOR end(sct, nodes, first, last, true, *m_graph, false);
                    const std::vector<uint32_t> part = l_edge_ids(it, end);
                    joined.insert(joined.end(), part.begin(), part.end());
                }
                // Compared without sorting: the pieces must neither lose nor repeat an edge at a
                // cut, and must also keep the order of the whole walk.
                EXPECT_EQ(joined, whole) << "sct " << sct << " cuts " << a << " " << b;
            }
    }
}

TEST_F(RtmSuperCtIterators, HostEdgesInSourceIndexOrderThroughEdits)
{
    // The reference order: nodes as the SCT lists them, and for each node its edges as the source
    // index gives them, filtered by membership.
    const auto expected = [&](int sct) {
        std::vector<uint32_t> ids;
        for (const uint32_t n : m_graph->get_rdg_nodes_for_super_ct(sct))
            for (auto it = m_graph->begin_src_edges(n); it != m_graph->end_src_edges(n); ++it)
                if (m_graph->constraint_edge_part_of_super_ct(**it, sct)) ids.push_back((*it)->get_id());
        return ids;
    };
    const auto check = [&](const char* step) {
        for (const int sct : {0, 1, 2}) {
            const auto range = CONSTRAINT_EDGE_ITERATOR::edges(sct, *m_graph, false);
            EXPECT_EQ(l_edge_ids(range.first, range.second), expected(sct)) << step << " sct " << sct;
            // Ties the reference walk itself to the scan over all edge ids, so that a gap in the
            // source index cannot go unnoticed in both walks.
            EXPECT_EQ(l_sorted(expected(sct)), members_of(sct)) << step << " sct " << sct;
        }
    };
    // The ends are deliberately out of order, so that sorting by node id would not reproduce the
    // order of insertion. They include node 6, which is in no SCT, and the host itself.
    for (const uint32_t n : {7u, 2u, 3u, 6u, 1u, 0u}) basic(0, n, 1);
    check("plain");
    // Past the threshold the host's list is hashed by the other end.
    std::vector<uint32_t> host_edges;
    // Six weights times eight ends add 48 edges to the host's list.
    for (int w = 2; w < 8; ++w)
        for (uint32_t n = 0; n < 8; ++n) host_edges.push_back(basic(0, n, w));
    check("hashed");
    // Taken before the edits below and walked after them.
    const auto held = CONSTRAINT_EDGE_ITERATOR::edges(1, *m_graph, false);
    // Index 9 is the second edge of the second round, 0->1 with weight 3. It lies in SCT 1, so the
    // range held above covered it when it was made.
    m_graph->disable_constraint(m_graph->get_edge_ptr(host_edges[9]));
    basic(0, 5, 9);
    check("after a disable and an insertion");
    // An iterator made before the edits keeps its snapshot alive and yields
    // no disabled edge.
    const std::vector<uint32_t> now = expected(1);
    // The check goes one way: what the held range yields must still be current, but it need not
    // contain the 0->5 edge that was added after it was made.
    for (auto it = held.first; it != held.second; ++it)
        EXPECT_NE(std::find(now.begin(), now.end(), (*it)->get_id()), now.end()) << (*it)->get_id();
}

TEST_F(RtmSuperCtIterators, AllModeStopsAtTheCountOfItsCreation)
{
    const uint32_t disabled = basic(4, 5, 7);
    m_graph->disable_constraint(m_graph->get_edge_ptr(disabled));
    const auto before = CONSTRAINT_EDGE_ITERATOR::edges(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS, *m_graph, false);
    // The new edge takes the next id, just past the range made above, which must therefore end
    // before it.
    const uint32_t added = basic(1, 2, 9);

    std::vector<uint32_t> expected;
    for (uint32_t id = 0; id < added; ++id)
        if (id != disabled) expected.push_back(id);
    EXPECT_EQ(l_edge_ids(before.first, before.second), expected);
    const auto after = CONSTRAINT_EDGE_ITERATOR::edges(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS, *m_graph, false);
    expected.push_back(added);
    EXPECT_EQ(l_edge_ids(after.first, after.second), expected);

    // An all-mode iterator never equals a list-mode one, not even at the end.
    const auto list = CONSTRAINT_EDGE_ITERATOR::edges(0, *m_graph, false);
    EXPECT_FALSE(after.first == list.first);
    EXPECT_FALSE(after.second == list.second);
    EXPECT_TRUE(list.first == list.second);
    // The id -1 stands for all components, which are walked by edge id, so giving it together with
    // a node list is refused.
    EXPECT_EQ(internal_error_text([&] {
                  CONSTRAINT_EDGE_ITERATOR(-1, m_graph->get_rdg_nodes_for_super_ct(1), false, *m_graph, false);
              }),
              "!all_components()");
}

TEST_F(RtmSuperCtIterators, PartitionsAndDualGraphEdges)
{
    // This edge stays inside the region {1, 2}. The next two do not: 1->3 leaves SCT 1, and 0->3
    // belongs to SCT 2.
    const uint32_t extra = basic(1, 2, 7);
    basic(1, 3, 7);
    basic(0, 3, 7);

    // Regions of SCT 1: {1, 2} and {4, 5}, one partition each.
    {
        // The minimum size is set to 0 so that regions of two nodes each get a partition of their
        // own. The option is shared by other code in the process, so its old value is put back.
        // The block also ends the parallel claim before the checks.
        RTM_CFG_INT& option = RTM_CFG::RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT_MIN_PARTITION_SIZE;
        const int old_min = option.m_value;
        option.m_value = 0;
        PUT_SCOPED_PARALLEL_CLAIM claim(64, 0, false);
        m_graph->identify_disjoint_retiming_regions();
        m_graph->reset_connected_component_maps();
        m_graph->identify_disjoint_retiming_regions_with_constraints(1);
        m_graph->balance_retiming_regions(1);
        option.m_value = old_min;
    }
    // The expected ids are 1001 for {1, 2} and 4001 for {4, 5}. Node 7 is in SCT 1 too but has no
    // partition in this list.
    const uint32_t p12 = 1 * 1000 + 1;
    const uint32_t p45 = 4 * 1000 + 1;
    ASSERT_EQ(m_graph->get_partitions_for_super_ct(1), (std::vector<uint32_t>{p12, p45}));

    // The constraint edges of p12: both ends in its one region or at the host.
    const auto part = CONSTRAINT_EDGE_ITERATOR::edges(p12, *m_graph, true);
    // Slot edge e0 stands in the constraint graph as a BASIC edge 1->2 and an ARCHITECTURAL edge
    // 2->1. Both are looked up because their ids were given out during the build.
    const RBF_EDGE* basic12 = m_graph->find_edge(1, 2, RBF_EDGE::BASIC, 0, -1);
    const RBF_EDGE* arch21 = m_graph->find_edge_by_type(2, 1, RBF_EDGE::ARCHITECTURAL, -1);
    ASSERT_NE(basic12, nullptr);
    ASSERT_NE(arch21, nullptr);
    EXPECT_EQ(l_sorted(l_edge_ids(part.first, part.second)), l_sorted({basic12->get_id(), arch21->get_id(), extra}));

    // Dual-graph edges.
    const auto sct1 = SUPER_CT_RDG_EDGE_ITERATOR::edges(1, *m_dual, *m_graph);
    // Both ends must be in the SCT: e0 and e3 are in SCT 1, and e1 is in SCT 2. e2 leads to node
    // 6, so it turns up in the walk over all edges but in neither SCT.
    EXPECT_EQ(l_rdg_edge_ids(sct1.first, sct1.second), (std::vector<uint32_t>{0, 3}));
    const auto sct2 = SUPER_CT_RDG_EDGE_ITERATOR::edges(2, *m_dual, *m_graph);
    EXPECT_EQ(l_rdg_edge_ids(sct2.first, sct2.second), std::vector<uint32_t>{1});
    const auto all = SUPER_CT_RDG_EDGE_ITERATOR::edges(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS, *m_dual, *m_graph);
    EXPECT_EQ(l_rdg_edge_ids(all.first, all.second), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(all.second == sct1.second);
    const std::vector<uint32_t>& p12_nodes = m_graph->get_rdg_nodes_for_cc(p12);
    RDG_EDGE_ITERATOR region_begin(static_cast<int>(p12), p12_nodes, false, *m_dual, *m_graph, true);
    RDG_EDGE_ITERATOR region_end(static_cast<int>(p12), p12_nodes, true, *m_dual, *m_graph, true);
    EXPECT_EQ(l_rdg_edge_ids(region_begin, region_end), std::vector<uint32_t>{0});

    // Node ids.
    EXPECT_EQ(l_node_ids(SUPER_CT_RDG_NODE_ID_ITERATOR::nodes(1, *m_graph)), (std::vector<uint32_t>{0, 1, 2, 4, 5, 7}));
    EXPECT_EQ(l_node_ids(RDG_NODE_ID_ITERATOR::nodes(2, *m_graph, false)), (std::vector<uint32_t>{0, 2, 3}));
    // The order is that of the node list: the host comes first for an SCT and last for this
    // partition.
    EXPECT_EQ(l_node_ids(RDG_NODE_ID_ITERATOR::nodes(p45, *m_graph, true)), (std::vector<uint32_t>{4, 5, 0}));
    EXPECT_EQ(l_node_ids(RDG_NODE_ID_ITERATOR::nodes(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS, *m_graph, false)),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const auto end = RDG_NODE_ID_ITERATOR::nodes(2, *m_graph, false).second;
    // The end of a node range must not be read; doing so raises an error instead of returning an
    // id.
    EXPECT_EQ(internal_error_text([&] { *end; }), "m_pos < m_end");
}
