// The serial dual-graph builder on bundled example designs: the build
// closes (every edge has both ends), its regions are closed under the edges
// it crosses, and two builds give the same graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "host/design/design_session.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/config/rtm_stats.h"
#include "tests/support/rtm_test_graphs.h"

namespace {
using NODE_SET = KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>;

// What a build produced, in id order: the graph as data and the don't-touch
// node ids.
struct SIGNATURE
{
    RTM_TEST_GRAPH_DATA graph;
    std::vector<unsigned int> dont_touch_nodes;

    bool operator==(const SIGNATURE& o) const { return graph == o.graph && dont_touch_nodes == o.dont_touch_nodes; }
};

// One serial build over the design's host timing netlist, with every object
// it reads; checks the regions on the way.
SIGNATURE l_build(DESIGN_SESSION& session)
{
    RTM_TEST_DESIGN_INPUTS in(session);
    const TDB_NETLIST* tdb = in.m_tdb;
    const RNL_NETLIST& view = in.m_view;
    const RTM_DRIX_SLOT_MGR& mgr = *in.m_mgr;
    const RTM_DUAL_GRAPH& rdg = *in.m_rdg;
    const NODE_TO_RDG_NODE_ID& node_map = in.m_node_map;
    RTM_STATS::reset_stats();
    {
        RTM_DUAL_GRAPH_BUILDER builder(in.m_rdg.get(), *in.m_skip, *in.m_dt, in.m_ksf, *in.m_cap, *in.m_mgr, false,
                                       false, nullptr, *in.m_vlat, *in.m_sync, &in.m_node_map, nullptr, false);
        NODE_SET dt_node_set;
        builder.build_dual_graph(false, &dt_node_set, false);
        EXPECT_EQ(RTM_STATS::INT_STATS[6].load(), static_cast<int64_t>(rdg.get_num_nodes()));
        EXPECT_EQ(RTM_STATS::INT_STATS[5].load(), static_cast<int64_t>(rdg.get_num_edges()));
        EXPECT_GT(rdg.get_num_nodes(), 1u);

        // Every edge the search crosses joins two nodes of one region.
        for (int id = 0; id < tdb->get_edge_count(); ++id) {
            const TDB_EDGE* e = tdb->get_edge(id);
            if (e == nullptr) continue;
            const RNL_NODE_P src = RNL_EDGE_P(e).get_src_node(&view);
            const RNL_NODE_P dst = RNL_EDGE_P(e).get_dst_node(&view);
            if (!src || !dst || mgr.is_node_keeper_site(src) || mgr.is_node_keeper_site(dst)) continue;
            if (builder.non_retimable_edge_flags()[id] != 0 || builder.dual_graph_skip_flags()[id] != 0) continue;
            const unsigned int a = node_map.get_id(src);
            const unsigned int b = node_map.get_id(dst);
            if (a == RDG_INVALID_NODE_ID || b == RDG_INVALID_NODE_ID) continue;
            EXPECT_EQ(a, b) << "edge " << id;
        }
    }
    SIGNATURE sig{RTM_TEST_GRAPH_DATA(rdg, node_map), {}};
    in.m_dt->get_dont_touch_rdg_node_ids(sig.dont_touch_nodes);
    return sig;
}

class RtmDualGraphBuilderIscas : public ::testing::TestWithParam<const char*>
{};
}  // namespace

TEST_P(RtmDualGraphBuilderIscas, SerialBuildClosesAndRepeats)
{
    const std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session(GetParam());
    const SIGNATURE first = l_build(*session);
    const SIGNATURE second = l_build(*session);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.graph.edges.size(), second.graph.edges.size());
}

INSTANTIATE_TEST_SUITE_P(Examples, RtmDualGraphBuilderIscas,
                         ::testing::Values("s27", "s298", "s1196", "s5378", "s9234"));

// The serial flow records a region's don't-touch atoms in the visited map's
// iteration order (the first atom of a record stays) and maps every visited
// node to its region. Replays the rounds with one map reused through
// clear(true, true), as the flow is described, and compares: with
// RTM_NO_RETIME_ACROSS_LOGIC most region nodes carry a don't-touch atom, and
// the map keeps the bucket count of the largest region, so a walk in any
// other order picks other atoms.
TEST(RtmDualGraphBuilderIscasOrder, DontTouchAtomsFollowVisitedOrder)
{
    const std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session("s9234");
    const bool saved = RTM_CFG::RTM_NO_RETIME_ACROSS_LOGIC.m_value;
    RTM_CFG::RTM_NO_RETIME_ACROSS_LOGIC.m_value = true;

    RTM_TEST_DESIGN_INPUTS in(*session);
    const RNL_NETLIST& view = in.m_view;
    const RTM_DRIX_SLOT_MGR& mgr = *in.m_mgr;
    const RTM_DONT_TOUCH_MGR& dt = *in.m_dt;
    const unsigned int num_nodes = static_cast<unsigned int>(in.m_tdb->get_node_count());
    RTM_DUAL_GRAPH_BUILDER builder(in.m_rdg.get(), *in.m_skip, *in.m_dt, in.m_ksf, *in.m_cap, *in.m_mgr, false, false,
                                   nullptr, *in.m_vlat, *in.m_sync, &in.m_node_map, nullptr, false);
    NODE_SET dt_nodes;
    builder.build_dual_graph(false, &dt_nodes, false);

    // The rounds again, on the built builder (its flags stay filled).
    std::vector<bool> emitted(num_nodes), accepted(num_nodes);
    std::vector<unsigned int> expected_map(num_nodes, RDG_INVALID_NODE_ID);
    RTM_DUAL_GRAPH_BUILDER::VISITED_MAP visited;
    std::vector<int> emitters, accepters;
    std::array<bool, 4ul> kinds{};
    unsigned int id = 0, ordered_checks = 0, max_buckets = 0;
    for (unsigned int u = 0; u < num_nodes; ++u) {
        const RNL_NODE_P node = view.find_node(static_cast<int>(u));
        if (!node || !mgr.is_node_keeper_site(node) || builder.useless_node_flags()[u] != 0) continue;
        for (const auto mode : {RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, RTM_DUAL_GRAPH_COMMON::BACKWARD_TRAVERSAL}) {
            if (mode == RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL ? emitted[u] : accepted[u]) continue;
            ++id;
            emitters.clear();
            accepters.clear();
            visited.clear(true, true);
            bool hit_scc = false;
            builder.find_one_emitter_accepter_set(node, emitters, accepters, mode, visited, kinds, hit_scc);
            for (const int e : emitters) emitted[static_cast<unsigned int>(e)] = true;
            for (const int a : accepters) accepted[static_cast<unsigned int>(a)] = true;
            max_buckets = std::max(max_buckets, visited.bucket_count());

            std::vector<const CDB_ATOM_NODE*> dt_atoms;
            for (const auto& entry : visited) {
                expected_map[static_cast<unsigned int>(entry.first)] = id;
                if (dt_nodes.exists(entry.first))
                    dt_atoms.push_back(view.get_atom_from_node(view.find_node(entry.first)));
            }
            const RTM_DONT_TOUCH* record = dt.get_dont_touch(id);
            const bool from_region =
                record != nullptr && (record->m_types.test(RTM_DONT_TOUCH::DT_NON_SLOT_BURIED) ||
                                      record->m_types.test(RTM_DONT_TOUCH::DT_NON_SLOT_SKYHOPABLE));
            if (!from_region || record->m_types.test(RTM_DONT_TOUCH::DT_FAILED_EA) ||
                record->m_types.test(RTM_DONT_TOUCH::DT_NON_SLOT_SCC) ||
                record->m_types.test(RTM_DONT_TOUCH::DT_CONSTANT))
                continue;
            ASSERT_FALSE(dt_atoms.empty()) << "region " << id;
            EXPECT_EQ(record->get_atom(), dt_atoms.front()) << "region " << id;
            const auto other = [&](const CDB_ATOM_NODE* a) { return a != dt_atoms.front(); };
            if (std::any_of(dt_atoms.begin(), dt_atoms.end(), other)) ++ordered_checks;
        }
    }
    EXPECT_EQ(id + 1, in.m_rdg->get_num_nodes());
    for (unsigned int i = 0; i < num_nodes; ++i)
        EXPECT_EQ(in.m_node_map.get_id(static_cast<int>(i)), expected_map[i]) << i;
    // The replay met regions where the order decides, after the map grew.
    EXPECT_GT(ordered_checks, 10u);
    EXPECT_GT(max_buckets, 61u);
    RTM_CFG::RTM_NO_RETIME_ACROSS_LOGIC.m_value = saved;
}
