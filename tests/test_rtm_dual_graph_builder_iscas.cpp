// The serial dual-graph builder on bundled example designs: the build
// closes (every edge has both ends), its regions are closed under the edges
// it crosses, and two builds give the same graph.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/rtm_dont_touch.h"
#include "rtm/rtm_drix_slot.h"
#include "rtm/rtm_dual_graph.h"
#include "rtm/rtm_dual_graph_builder.h"
#include "rtm/rtm_dygr.h"
#include "rtm/rtm_ksf.h"
#include "rtm/rtm_node_capacity.h"
#include "rtm/rtm_rnl_netlist.h"
#include "rtm/rtm_skip.h"
#include "rtm/rtm_stats.h"
#include "rtm/rtm_synchronizer.h"
#include "rtm/rtm_variable_latency.h"

namespace
{
using NODE_SET = KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>;

// What a build produced, in id order: per node its edge lists and flags,
// per edge its slot and numbers, the node map and the don't-touch node ids.
struct SIGNATURE
{
    // In-edge ids, out-edge ids and variable-latency flags, in the order l_build emplaces them.
    std::vector<std::tuple<std::vector<unsigned int>, std::vector<unsigned int>, unsigned int>> nodes;
    // Slot id, source node, destination node, then register count, capacity and minimum. The last
    // three are all int, so swapping two of them in l_build would still compile.
    std::vector<std::tuple<int, unsigned int, unsigned int, int, int, int>> edges;
    // Indexed by timing-node id; a node outside the regions holds RDG_INVALID_NODE_ID.
    std::vector<unsigned int> node_map;
    std::vector<unsigned int> dont_touch_nodes;

    // The vectors compare position by position, so two graphs of the same shape but with different
    // numbering count as different.
    bool operator==(const SIGNATURE& o) const
    {
        return nodes == o.nodes && edges == o.edges && node_map == o.node_map &&
               dont_touch_nodes == o.dont_touch_nodes;
    }
};

// One serial build over the design's host timing netlist, with every object
// it reads; checks the regions on the way.
SIGNATURE l_build(DESIGN_SESSION& session)
{
    TDB_NETLIST* tdb = session.timing().netlist.get();
    CDB_ATOM_NETLIST* atoms = session.design().atoms.get();
    RNL_NETLIST view(tdb, nullptr);
    RTM_DYGR dygr(false, atoms, nullptr);
    const std::unique_ptr<RTM_NODE_CAPACITY> cap = RTM_NODE_CAPACITY::create(false, &dygr, nullptr, atoms);
    RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, &dygr, nullptr);
    mgr.initialize_rtm_drix_slot_info(tdb, *cap, atoms);
    RTM_KSF ksf(nullptr, true);
    RTM_SKIP skip(&ksf, mgr, false, false);
    RTM_VARIABLE_LATENCY vlat(skip, mgr, nullptr);
    // skip and vlat refer to each other: vlat takes skip in its constructor, so skip can get its
    // pointer to vlat only in this second step.
    skip.initialize_with_netlist(&vlat);
    const RTM_SYNCHRONIZER sync(mgr);
    RTM_DONT_TOUCH_MGR dt(&skip, &ksf, nullptr, mgr, atoms, false, false, false);
    RTM_DUAL_GRAPH rdg(mgr);
    NODE_TO_RDG_NODE_ID node_map(static_cast<unsigned int>(tdb->get_node_count()), &view);
    // The statistics are static and outlive a build; without the reset the exact counts checked
    // below would depend on what ran earlier.
    RTM_STATS::reset_stats();

    SIGNATURE sig;
    {
        // The inner scope ends the builder before the graph is read into the signature. The region
        // check stays inside it because the edge flags are reached through the builder.
        RTM_DUAL_GRAPH_BUILDER builder(&rdg, skip, dt, ksf, *cap, mgr, false, false, nullptr, vlat, sync, &node_map,
                                       nullptr, false);
        NODE_SET dt_node_set;
        // The last argument selects the flow: false is the serial one.
        builder.build_dual_graph(false, &dt_node_set, false);

        EXPECT_EQ(RTM_STATS::INT_STATS[6].load(), static_cast<int64_t>(rdg.get_num_nodes()));
        EXPECT_EQ(RTM_STATS::INT_STATS[5].load(), static_cast<int64_t>(rdg.get_num_edges()));
        // One node would be the host node alone, so this asks for at least one real region.
        EXPECT_GT(rdg.get_num_nodes(), 1u);

        // Every edge the search crosses joins two nodes of one region.
        for (int id = 0; id < tdb->get_edge_count(); ++id) {
            const TDB_EDGE* e = tdb->get_edge(id);
            if (e == nullptr) continue;
            const RNL_NODE_P src = RNL_EDGE_P(e).get_src_node(&view);
            const RNL_NODE_P dst = RNL_EDGE_P(e).get_dst_node(&view);
            // Keeper sites bound the regions, so the two ends of an edge that touches one may
            // rightly lie in different regions.
            if (!src || !dst || mgr.is_node_keeper_site(src) || mgr.is_node_keeper_site(dst)) continue;
            // Both flag arrays are indexed by timing-edge id; a nonzero entry excludes the edge
            // from the same-region rule.
            if (builder.non_retimable_edge_flags()[id] != 0 || builder.dual_graph_skip_flags()[id] != 0) continue;
            const unsigned int a = node_map.get_id(src);
            const unsigned int b = node_map.get_id(dst);
            if (a == RDG_INVALID_NODE_ID || b == RDG_INVALID_NODE_ID) continue;
            EXPECT_EQ(a, b) << "edge " << id;
        }
    }
    for (unsigned int n = 0; n < rdg.get_num_nodes(); ++n) {
        const RDG_NODE& node = rdg.get_node(n);
        std::vector<unsigned int> in, out;
        // Offsets form a half-open range into a combined edge list; the edge id behind the offset
        // is stored, not the offset itself.
        for (unsigned int o = node.in_begin(); o < node.in_end(); ++o) in.push_back(rdg.get_combined_edge_from_offset(o));
        for (unsigned int o = node.out_begin(); o < node.out_end(); ++o)
            out.push_back(rdg.get_combined_edge_from_offset(o));
        sig.nodes.emplace_back(in, out, node.get_vlat_flags());
    }
    for (unsigned int e = 0; e < rdg.get_num_edges(); ++e) {
        const RDG_EDGE& edge = rdg.get_edge(e);
        sig.edges.emplace_back(edge.get_drix_slot_id(), edge.get_src_node_id(), edge.get_dst_node_id(),
                               edge.get_reg_count(), edge.get_reg_capacity(), edge.get_reg_min());
    }
    for (unsigned int i = 0; i < node_map.size(); ++i) sig.node_map.push_back(node_map.get_id(static_cast<int>(i)));
    dt.get_dont_touch_rdg_node_ids(sig.dont_touch_nodes);
    // Called while vlat still exists: locals are destroyed in reverse order, so vlat goes before
    // skip, which holds a pointer to it.
    skip.set_netlist_invalid();
    return sig;
}

// The parameter is the base name of an example file, without directory or extension.
class RtmDualGraphBuilderIscas : public ::testing::TestWithParam<const char*>
{
};
}  // namespace

TEST_P(RtmDualGraphBuilderIscas, SerialBuildClosesAndRepeats)
{
    std::unique_ptr<DESIGN> design =
        design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + GetParam() + ".blif", {}, nullptr);
    DESIGN_TIMING timing = design_build_timing(*design);
    // The timing is built from *design first, because both objects are moved into the session here
    // and design is null afterwards.
    DESIGN_SESSION session(std::move(design), std::move(timing));
    const SIGNATURE first = l_build(session);
    // Everything l_build creates is local to it, so the two runs share just the session and
    // process-wide state. A difference points to leftovers there or to an unstable order in the
    // build.
    const SIGNATURE second = l_build(session);
    EXPECT_TRUE(first == second);
    // Already implied by the equality above; on a failure it adds the two edge counts to the
    // output.
    EXPECT_EQ(first.edges.size(), second.edges.size());
}

INSTANTIATE_TEST_SUITE_P(Examples, RtmDualGraphBuilderIscas, ::testing::Values("s27", "s298", "s1196", "s5378", "s9234"));
