// Thread-safety of the parallel dual-graph builder: concurrent commits of
// the same regions, and concurrent searches and commits over a real design
// (run under ThreadSanitizer).
//
// Plain threads do the concurrent work: the thread-pool library is not
// instrumented for the race detector, so its own loops run on one thread.
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/design/design_session.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_one_worker.h"

// The thread-pool library's own internals are uninstrumented: the race
// detector sees its threads' memory handoffs but not their ordering.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {

using PRL = RTM_PRL_DUAL_GRAPH_BUILDER;

// Region r has emitters {3r, 3r + 1}, accepter {3r + 2} and node 3r + 1 (ids
// of one region never appear in another). Every thread offers every region,
// from its own start order, while the others read the claimed bits.
TEST(RtmDualGraphBuilderStress, ConcurrentCommitsAcceptEachRegionOnce)
{
    constexpr int kRegions = 200;
    constexpr int kThreads = 8;
    PRL::EA_SET_COMMIT_POOL pool;
    pool.reset(3 * kRegions);
    std::vector<int> accepted(kThreads * kRegions, 0);
    auto offer = [&](int t) {
        for (int i = 0; i < kRegions; ++i) {
            const int r = (i * 7 + t * 13) % kRegions;
            if (pool.is_emitter_claimed(3 * r)) continue;  // unlocked read while others commit
            PRL::EA_SET set;
            set.m_emitters.insert(3 * r + (t & 1));
            set.m_emitters.insert(3 * r + 1 - (t & 1));
            set.m_accepters.insert(3 * r + 2);
            set.m_nodes.insert(3 * r + 1);
            accepted[t * kRegions + r] = pool.try_commit_thread_safe(std::move(set), true) ? 1 : 0;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(offer, t);
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(pool.get_committed_count(), static_cast<unsigned long long>(kRegions));
    for (int r = 0; r < kRegions; ++r) {
        int n = 0;
        for (int t = 0; t < kThreads; ++t) n += accepted[t * kRegions + r];
        EXPECT_EQ(n, 1) << "region " << r;
        EXPECT_TRUE(pool.is_emitter_claimed(3 * r));
        EXPECT_TRUE(pool.is_accepter_claimed(3 * r + 2));
        EXPECT_FALSE(pool.is_accepter_claimed(3 * r));
    }
    std::vector<PRL::EA_COMMIT_SET> out;
    pool.indexify_ea_sets(out);
    ASSERT_EQ(out.size(), static_cast<size_t>(kRegions));
    for (int r = 0; r < kRegions; ++r) EXPECT_EQ(out[r].m_emitters[0], 3 * r);
}

// Searches and commits from every slot of s1196 on plain threads, each
// thread in its own start order, against one pool: the committed sets are
// those of a one-thread run.
TEST(RtmDualGraphBuilderStress, ConcurrentSearchesCommitTheSameSets)
{
    const std::unique_ptr<DESIGN_SESSION> session =
        rtm_test_on_one_worker([] { return rtm_test_example_session("s1196"); });
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    RTM_TEST_DESIGN_INPUTS in(*session);
    const TDB_NETLIST* tdb = in.m_tdb;
    const RNL_NETLIST& view = in.m_view;
    const RTM_DRIX_SLOT_MGR& mgr = *in.m_mgr;
    KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> dt_node_set;
    RTM_DUAL_GRAPH_BUILDER builder(in.m_rdg.get(), *in.m_skip, *in.m_dt, in.m_ksf, *in.m_cap, *in.m_mgr, false, false,
                                   nullptr, *in.m_vlat, *in.m_sync, &in.m_node_map, nullptr, false);
    PRL prl(builder, dt_node_set);

    // The reference: the builder's own loops (which also fill the flags).
    const int num_nodes = tdb->get_node_count();
    prl.pool().reset(num_nodes);
    prl.prl_find_all_accepter_emitter_accepter_sets();
    std::vector<PRL::EA_COMMIT_SET> reference;
    prl.pool().indexify_ea_sets(reference);
    ASSERT_GT(reference.size(), 10u);

    prl.pool().reset(num_nodes);
    const std::vector<unsigned char>& useless = builder.useless_node_flags();
    constexpr int kThreads = 4;
    auto run = [&](int t) {
        for (int i = 0; i < num_nodes; ++i) {
            const int id = (i + t * num_nodes / kThreads) % num_nodes;
            const RNL_NODE_P node = view.find_node(id);
            if (!node || useless[static_cast<size_t>(id)] != 0 || !mgr.is_node_keeper_site(node)) continue;
            for (const auto mode :
                 {RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, RTM_DUAL_GRAPH_COMMON::BACKWARD_TRAVERSAL}) {
                PRL::EA_SET set;
                if (prl.thread_safe_find_single_ea_set(&set, node, mode))
                    (void)prl.pool().try_commit_thread_safe(std::move(set), true);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(run, t);
    for (std::thread& th : threads) th.join();
    std::vector<PRL::EA_COMMIT_SET> concurrent;
    prl.pool().indexify_ea_sets(concurrent);
    ASSERT_EQ(concurrent.size(), reference.size());
    for (size_t k = 0; k < reference.size(); ++k) {
        auto ids = [](const PRL::ID_VEC& v) { return std::vector<int>(v.begin(), v.end()); };
        EXPECT_EQ(ids(concurrent[k].m_emitters), ids(reference[k].m_emitters)) << k;
        EXPECT_EQ(ids(concurrent[k].m_accepters), ids(reference[k].m_accepters)) << k;
        EXPECT_EQ(ids(concurrent[k].m_nodes), ids(reference[k].m_nodes)) << k;
        EXPECT_EQ(concurrent[k].m_failed, reference[k].m_failed) << k;
        EXPECT_EQ(concurrent[k].m_scc, reference[k].m_scc) << k;
    }
}

}  // namespace
