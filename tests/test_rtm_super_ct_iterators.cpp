// Iterators over one super clock transfer or one retiming partition: the
// constraint edges, dual-graph edges and node ids they visit.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/rtm_cfg.h"
#include "rtm/rtm_constraint_graph.h"
#include "rtm/rtm_disjoint_sets.h"
#include "rtm/rtm_domain_mgr.h"
#include "rtm/rtm_dont_touch.h"
#include "rtm/rtm_drix_slot.h"
#include "rtm/rtm_dual_graph.h"
#include "rtm/rtm_rbf_edge_info.h"
#include "rtm/rtm_super_ct_iterators.h"
#include "tests/rtm_test_support.h"

namespace
{
// For iterators that yield edge pointers, hence the double dereference. The range ends by
// comparison with end, so a begin and end that never compare equal would run on.
template <class IT>
std::vector<uint32_t> l_edge_ids(IT it, IT end)
{
    std::vector<uint32_t> ids;
    for (; it != end; ++it)
        ids.push_back((*it)->get_id());
    return ids;
}

// The dual-graph iterators yield the edge itself instead of a pointer, so they need their own
// form.
template <class IT>
std::vector<uint32_t> l_rdg_edge_ids(IT it, IT end)
{
    std::vector<uint32_t> ids;
    for (; it != end; ++it)
        ids.push_back((*it).get_id());
    return ids;
}

// Takes the pair by value and advances its first member, leaving the caller's range as it was.
template <class PAIR>
std::vector<uint32_t> l_node_ids(PAIR p)
{
    std::vector<uint32_t> ids;
    for (; p.first != p.second; ++p.first)
        ids.push_back(*p.first);
    return ids;
}

std::vector<uint32_t> l_sorted(std::vector<uint32_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Host 0 and nodes 1 .. 7 with slot edges e0 1->2, e1 2->3, e2 3->6 and
// e3 4->5. SCT 0 holds only the host; SCT 1 nodes 1, 2, 4, 5, 7; SCT 2
// nodes 2 and 3 (node 2 is in both); node 6 is in none.
class RtmSuperCtIterators : public ::testing::Test
{
protected:
    RtmSuperCtIterators() : m_device(4, 3, 12), m_view(&m_tdb, nullptr)
    {
        // The current device and timing netlist are process-wide. They are set before the managers
        // and graphs are built, and the destructor clears them again.
        DMGR_UTILITY::set_current_device(&m_device);
        m_tdb.add_corner("slow");
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        for (int i = 0; i < 8; ++i)
            m_tdb.create_node("n" + std::to_string(i), 0);
        m_slots = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        m_dont_touch = std::make_unique<RTM_DONT_TOUCH_MGR>(nullptr, nullptr, nullptr, *m_slots, nullptr, false,
                                                            false, false);

        // The position in this list becomes the edge id, as the loop below creates the edges in
        // this order and files each index under its two end nodes. Node 2, for example, gets e0 as
        // input and e1 as output.
        const std::vector<std::pair<unsigned int, unsigned int>> edges = {{1, 2}, {2, 3}, {3, 6}, {4, 5}};
        m_dual = std::make_unique<RTM_DUAL_GRAPH>(*m_slots);
        m_dual->create_host_node();
        std::vector<std::vector<unsigned int>> in(8), out(8);
        for (unsigned int e = 0; e < edges.size(); ++e) {
            PARAMS_FOR_EDGE_CREATION p;
            p.m_drix_slot_id = static_cast<int>(e);
            p.m_capacity = 1;
            p.m_is_valid = true;
            m_dual->create_edge(p);
            out[edges[e].first].push_back(e);
            in[edges[e].second].push_back(e);
        }
        // The host was created first and has id 0, so starting at 1 makes the node id equal to n.
        // Node 7 gets two empty lists and exists without an edge.
        for (unsigned int n = 1; n < 8; ++n)
            m_dual->create_node(in[n], out[n]);
        m_dual->finalize_edges();
        m_graph = std::make_unique<RTM_CONSTRAINT_GRAPH>(m_dual.get(), m_dont_touch.get(), &m_info, nullptr,
                                                         *m_slots, nullptr);

        // Three different clock pairs get the indexes 0, 1 and 2. The disjoint sets below are
        // never joined, so each transfer forms its own super transfer and the two numberings
        // coincide.
        bool found = false;
        for (int i = 0; i < 3; ++i)
            m_domain.find_or_create_ct_index(i, i, found);
        m_domain.finalize_super_ct_sets(DISJOINT_SETS(3u));
        // Indexed by node: node 2 lists transfers 1 and 2. Nodes 0 and 6 list none and are not
        // registered, but the host still turns up in the SCT node lists that
        // finalize_rdg_node_super_ct_maps makes.
        const std::vector<std::vector<unsigned int>> cts = {{}, {1}, {1, 2}, {2}, {1}, {1}, {}, {1}};
        for (unsigned int n = 0; n < cts.size(); ++n) {
            KTL_BOOL_VECTOR v;
            v.resize(3, false);
            for (const unsigned int ct : cts[n])
                v.set(ct);
            if (v.any())
                m_graph->add_relevant_cts(n, v);
        }
        m_graph->finalize_rdg_node_super_ct_maps(m_domain);
    }
    ~RtmSuperCtIterators() override
    {
        // The constraint graph holds a pointer to the dual graph, so it goes first. Both are
        // destroyed while the current netlist and device are still set.
        m_graph.reset();
        m_dual.reset();
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
    }

    // Adds an edge that stems from no timing path and returns its id through the out pointer, so
    // that a test can look for this very edge in a walk.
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
        // The yardstick for the iterators: it goes through all edge ids instead of starting from
        // the nodes. An id may have no live edge, which is why null is skipped.
        const std::vector<uint32_t>& nodes = m_graph->get_rdg_nodes_for_super_ct(sct);
        std::vector<uint32_t> ids;
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) {
            const RBF_EDGE* e = m_graph->get_edge_ptr(id);
            if (e == nullptr || e->is_disabled())
                continue;
            if (std::find(nodes.begin(), nodes.end(), e->get_src_node_id()) != nodes.end() &&
                m_graph->constraint_edge_part_of_super_ct(*e, sct))
                ids.push_back(id);
        }
        return ids;
    }

    DEV_DEVICE m_device;
    TDB_NETLIST m_tdb;
    RNL_NETLIST m_view;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_slots;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_dont_touch;
    RBF_EDGE_INFO_MGR m_info;
    RTM_DOMAIN_MGR m_domain;
    std::unique_ptr<RTM_DUAL_GRAPH> m_dual;
    std::unique_ptr<RTM_CONSTRAINT_GRAPH> m_graph;
};

} // namespace

TEST_F(RtmSuperCtIterators, ConstraintEdgesOfAnSct)
{
    // Node 2 is in SCTs 1 and 2 but node 1 only in SCT 1, so 1->2 belongs to SCT 1 alone. 1->3
    // spans two SCTs and belongs to neither. The host fits any SCT, so 0->3 belongs to SCT 2 and
    // 5->0 to SCT 1.
    const uint32_t to_multi = basic(1, 2, 7);
    const uint32_t to_other_sct = basic(1, 3, 7);
    const uint32_t from_host = basic(0, 3, 7);
    const uint32_t to_host = basic(5, 0, 7);
    const uint32_t disabled = basic(4, 5, 7);
    m_graph->disable_constraint(m_graph->get_edge_ptr(disabled));

    std::map<int, std::vector<uint32_t>> seen;
    for (const int sct : {0, 1, 2}) {
        const auto range = CONSTRAINT_EDGE_ITERATOR::edges(sct, *m_graph, false);
        seen[sct] = l_edge_ids(range.first, range.second);
        // Each member once, at its source, sources in node-list order.
        EXPECT_EQ(l_sorted(seen[sct]), members_of(sct)) << sct;
        const std::vector<uint32_t>& nodes = m_graph->get_rdg_nodes_for_super_ct(sct);
        // Position of the previous edge's source in the node list. With the list 0, 1, 2, 4, 5, 7
        // an edge from node 5 (position 4) may not be followed by one from node 1 (position 1).
        // Equal positions are fine, because a node can be the source of several edges.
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
    for (const int sct : {0, 1, 2})
        EXPECT_FALSE(has(sct, disabled)) << sct;
    // SCT 0 holds only the host, whose edges lead out of it.
    EXPECT_TRUE(seen[0].empty());
    // With no member to stop at, the begin iterator already stands at the end when it is created.
    const auto range0 = CONSTRAINT_EDGE_ITERATOR::edges(0, *m_graph, false);
    EXPECT_TRUE(range0.first == range0.second);

    // An empty node list is valid too: begin equals end, and dereferencing gives null instead of
    // an internal error.
    const std::vector<uint32_t> none;
    SUPER_CT_CONSTRAINT_EDGE_ITERATOR empty_begin(1, none, false, *m_graph), empty_end(1, none, true, *m_graph);
    EXPECT_TRUE(empty_begin == empty_end);
    EXPECT_EQ(*empty_begin, nullptr);
}

TEST_F(RtmSuperCtIterators, AllModeStopsAtTheCountOfItsCreation)
{
    const uint32_t disabled = basic(4, 5, 7);
    m_graph->disable_constraint(m_graph->get_edge_ptr(disabled));
    // Made before the next edge is added. The range keeps the edge count of this moment, so the
    // new edge stays outside it, while a range created afterwards includes it.
    const auto before = CONSTRAINT_EDGE_ITERATOR::edges(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS, *m_graph, false);
    const uint32_t added = basic(1, 2, 9);

    std::vector<uint32_t> expected;
    // Ids are handed out in ascending order, so every edge older than the added one has a smaller
    // id. The disabled edge keeps its id but is skipped.
    for (uint32_t id = 0; id < added; ++id)
        if (id != disabled)
            expected.push_back(id);
    EXPECT_EQ(l_edge_ids(before.first, before.second), expected);
    const auto after = CONSTRAINT_EDGE_ITERATOR::edges(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS, *m_graph, false);
    expected.push_back(added);
    EXPECT_EQ(l_edge_ids(after.first, after.second), expected);

    // An all-mode iterator never equals a list-mode one, not even at the end.
    const auto list = CONSTRAINT_EDGE_ITERATOR::edges(0, *m_graph, false);
    EXPECT_FALSE(after.first == list.first);
    EXPECT_FALSE(after.second == list.second);
    EXPECT_TRUE(list.first == list.second);
    // An id of -1 selects all components, and that mode does not go together with a node list.
    EXPECT_EQ(internal_error_text([&] { CONSTRAINT_EDGE_ITERATOR(-1, m_graph->get_rdg_nodes_for_super_ct(1), false,
                                                                 *m_graph, false); }),
              "!all_components()");
}

TEST_F(RtmSuperCtIterators, PartitionsAndDualGraphEdges)
{
    const uint32_t extra = basic(1, 2, 7);
    basic(1, 3, 7);
    basic(0, 3, 7);

    // Regions of SCT 1: {1, 2} and {4, 5}, one partition each.
    {
        // With the minimum at 0 the two regions of two nodes each stay partitions of their own.
        // The old value is put back below, as the option is process-wide.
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
    // A partition id combines a node of the region with the SCT: node 1 in SCT 1 gives 1001, node
    // 4 in SCT 1 gives 4001.
    const uint32_t p12 = 1 * 1000 + 1;
    const uint32_t p45 = 4 * 1000 + 1;
    ASSERT_EQ(m_graph->get_partitions_for_super_ct(1), (std::vector<uint32_t>{p12, p45}));

    // The constraint edges of p12: both ends in its one region or at the host.
    const auto part = CONSTRAINT_EDGE_ITERATOR::edges(p12, *m_graph, true);
    // The graph made this edge and the next one itself for dual edge e0. Together with the one
    // added above they are the whole partition: 1->3 and 0->3 end at node 3, which lies outside.
    const RBF_EDGE* basic12 = m_graph->find_edge(1, 2, RBF_EDGE::BASIC, 0, -1);
    const RBF_EDGE* arch21 = m_graph->find_edge_by_type(2, 1, RBF_EDGE::ARCHITECTURAL, -1);
    ASSERT_NE(basic12, nullptr);
    ASSERT_NE(arch21, nullptr);
    EXPECT_EQ(l_sorted(l_edge_ids(part.first, part.second)),
              l_sorted({basic12->get_id(), arch21->get_id(), extra}));

    // Dual-graph edges.
    const auto sct1 = SUPER_CT_RDG_EDGE_ITERATOR::edges(1, *m_dual, *m_graph);
    EXPECT_EQ(l_rdg_edge_ids(sct1.first, sct1.second), (std::vector<uint32_t>{0, 3}));
    // Both ends must be in the SCT. e1 runs 2->3 and fits SCT 2 only. e2 ends at node 6, which is
    // in no SCT, so it shows up just in the walk over all of them.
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
    EXPECT_EQ(l_node_ids(SUPER_CT_RDG_NODE_ID_ITERATOR::nodes(1, *m_graph)),
              (std::vector<uint32_t>{0, 1, 2, 4, 5, 7}));
    EXPECT_EQ(l_node_ids(RDG_NODE_ID_ITERATOR::nodes(2, *m_graph, false)), (std::vector<uint32_t>{0, 2, 3}));
    // A partition lists the host last, whereas an SCT's own list has it first.
    EXPECT_EQ(l_node_ids(RDG_NODE_ID_ITERATOR::nodes(p45, *m_graph, true)), (std::vector<uint32_t>{4, 5, 0}));
    EXPECT_EQ(l_node_ids(RDG_NODE_ID_ITERATOR::nodes(RTM_CONSTRAINT_GRAPH::ALL_SUPER_CTS, *m_graph, false)),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Dereferencing this iterator at its end is an internal error, unlike the constraint-edge
    // iterator, which gives null there.
    const auto end = RDG_NODE_ID_ITERATOR::nodes(2, *m_graph, false).second;
    EXPECT_EQ(internal_error_text([&] { *end; }), "m_pos < m_end");
}
