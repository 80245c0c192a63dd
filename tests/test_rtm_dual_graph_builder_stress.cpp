// Thread-safety of the parallel dual-graph builder: concurrent commits of
// the same regions, and whole parallel builds (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <memory>
#include <string>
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
#include "rtm/rtm_synchronizer.h"
#include "rtm/rtm_variable_latency.h"

namespace {

using PRL = RTM_PRL_DUAL_GRAPH_BUILDER;

// Region r has emitters {3r, 3r + 1}, accepter {3r + 2} and node 3r + 1 (ids
// of one region never appear in another). Every thread offers every region,
// from its own start order, while the others read the claimed bits.
TEST(RtmDualGraphBuilderStress, ConcurrentCommitsAcceptEachRegionOnce)
{
    // Ids run from 0 to 599, region 199 holding 597, 598 and 599, which is why the pool is reset
    // to 3 * kRegions.
    constexpr int kRegions = 200;
    constexpr int kThreads = 8;
    PRL::EA_SET_COMMIT_POOL pool;
    pool.reset(3 * kRegions);
    // One element per pair of thread and region, so tasks write without a lock and never share an
    // element. A region that a thread skips keeps its 0.
    std::vector<int> accepted(kThreads * kRegions, 0);
    tbb::parallel_for(0, kThreads, [&](int t) {
        for (int i = 0; i < kRegions; ++i) {
            // 7 and 200 share no factor, so i * 7 reaches each region once per thread. The t * 13
            // term moves the start: thread 0 begins at region 0, thread 1 at 13, thread 2 at 26.
            const int r = (i * 7 + t * 13) % kRegions;
            // Emitter 3r is in every set offered for region r, so a set bit means the region is
            // taken. A clear bit may already be out of date, which leaves the decision to
            // try_commit_thread_safe.
            if (pool.is_emitter_claimed(3 * r)) continue;  // unlocked read while others commit
            PRL::EA_SET set;
            // Even threads insert 3r before 3r + 1, odd threads the other way round, so the
            // winning set's insertion order depends on the winner.
            set.m_emitters.insert(3 * r + (t & 1));
            set.m_emitters.insert(3 * r + 1 - (t & 1));
            set.m_accepters.insert(3 * r + 2);
            set.m_nodes.insert(3 * r + 1);
            accepted[t * kRegions + r] = pool.try_commit_thread_safe(std::move(set), true) ? 1 : 0;
        }
    });
    EXPECT_EQ(pool.get_committed_count(), static_cast<unsigned long long>(kRegions));
    for (int r = 0; r < kRegions; ++r) {
        int n = 0;
        for (int t = 0; t < kThreads; ++t)
            n += accepted[t * kRegions + r];
        EXPECT_EQ(n, 1) << "region " << r;
        EXPECT_TRUE(pool.is_emitter_claimed(3 * r));
        EXPECT_TRUE(pool.is_accepter_claimed(3 * r + 2));
        // Id 3r is claimed as an emitter above, so this shows that the two kinds of claim are kept
        // apart.
        EXPECT_FALSE(pool.is_accepter_claimed(3 * r));
    }
    std::vector<PRL::EA_COMMIT_SET> out;
    // Commits arrive in any order, yet out[r] must be region r with its lowest emitter first,
    // whichever thread won.
    pool.indexify_ea_sets(out);
    ASSERT_EQ(out.size(), static_cast<size_t>(kRegions));
    for (int r = 0; r < kRegions; ++r)
        EXPECT_EQ(out[r].m_emitters[0], 3 * r);
}

// The edge list of every node, in id order.
std::vector<std::vector<unsigned int>> l_build(DESIGN_SESSION& session)
{
    // The objects made below are local to the call, so two builds have only the session's netlists
    // in common.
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
    // RTM_SKIP and RTM_VARIABLE_LATENCY need each other: vlat is constructed on skip, then handed
    // back to it here.
    skip.initialize_with_netlist(&vlat);
    const RTM_SYNCHRONIZER sync(mgr);
    RTM_DONT_TOUCH_MGR dt(&skip, &ksf, nullptr, mgr, atoms, false, false, false);
    RTM_DUAL_GRAPH rdg(mgr);
    NODE_TO_RDG_NODE_ID node_map(static_cast<unsigned int>(tdb->get_node_count()), &view);
    KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> dt_node_set;
    {
        RTM_DUAL_GRAPH_BUILDER builder(&rdg, skip, dt, ksf, *cap, mgr, false, false, nullptr, vlat, sync, &node_map,
                                       nullptr, false);
        builder.build_dual_graph(false, &dt_node_set, true);
    }
    std::vector<std::vector<unsigned int>> lists;
    for (unsigned int n = 0; n < rdg.get_num_nodes(); ++n) {
        const RDG_NODE& node = rdg.get_node(n);
        std::vector<unsigned int> l;
        for (unsigned int o = node.in_begin(); o < node.in_end(); ++o)
            l.push_back(rdg.get_combined_edge_from_offset(o));
        // Separates fan-in from fan-out. Without it a node with edge 5 coming in and one with edge
        // 5 going out would give the same list.
        l.push_back(RDG_INVALID_EDGE_ID);
        for (unsigned int o = node.out_begin(); o < node.out_end(); ++o)
            l.push_back(rdg.get_combined_edge_from_offset(o));
        lists.push_back(l);
    }
    skip.set_netlist_invalid();
    return lists;
}

TEST(RtmDualGraphBuilderStress, ParallelBuildsAgree)
{
    std::unique_ptr<DESIGN> design =
        design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s1196.blif", {}, nullptr);
    // The timing is built from *design, so this must come before the move into the session.
    DESIGN_TIMING timing = design_build_timing(*design);
    DESIGN_SESSION session(std::move(design), std::move(timing));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 4);
    const std::vector<std::vector<unsigned int>> first = l_build(session);
    // Keeps two empty graphs from counting as agreement.
    EXPECT_GT(first.size(), 1u);
    EXPECT_EQ(l_build(session), first);
}

}  // namespace
