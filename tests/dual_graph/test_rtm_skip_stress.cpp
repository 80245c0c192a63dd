// The not-in-dual-graph cache shared by parallel queries: every thread sees
// the answers a single thread computes, and the cache ends up holding them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <thread>

#include <tbb/global_control.h>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_variable_latency.h"

// The thread-pool library's own internals (the slot manager classifies in
// parallel) are uninstrumented: the race detector sees its threads' memory
// handoffs but not their ordering.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {

TEST(RtmSkipStress, ParallelNotInDualGraphQueries)
{
    constexpr int N = 3000;
    DEV_DEVICE device(4, 3, 12);
    DMGR_UTILITY::set_current_device(&device);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    TDB_NETLIST tdb;
    tdb.add_corner("slow");
    sta_get_db_mgr()->set_current(&tdb, nullptr);
    CDB_ATOM_NETLIST atoms;
    // A chain of routing-element register sites with a plain node between
    // each pair.
    std::vector<TDB_NODE*> keepers;
    TDB_NODE* prev = nullptr;
    for (int i = 0; i < N; ++i) {
        TDB_NODE* k = tdb.create_node("k" + std::to_string(i), 0);
        tdb.register_node_with_re_gid(k, device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, true));
        TDB_NODE* c = tdb.create_node("c" + std::to_string(i), 0);
        if (prev != nullptr) tdb.create_edge_internal(prev, k, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        tdb.create_edge_internal(k, c, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        keepers.push_back(k);
        prev = c;
    }
    RNL_NETLIST view(&tdb, nullptr);
    RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, nullptr, nullptr);
    {
#if defined(__SANITIZE_THREAD__)
        // The race detector cannot see the pool's joins: classify on one
        // thread; the queries below bring their own threads.
        tbb::global_control one_worker(tbb::global_control::max_allowed_parallelism, 1);
#endif
        mgr.initialize_rtm_drix_slot_info(&tdb, cap, &atoms);
    }
    // Every second keeper has a slot edge, whose regions alternate between
    // lacking slots on the far side and feeding themselves.
    RTM_DUAL_GRAPH graph(mgr);
    graph.create_host_node();
    std::vector<unsigned int> edges;
    for (int i = 0; i < N; i += 2) {
        PARAMS_FOR_EDGE_CREATION p;
        p.m_drix_slot_id = mgr.get_id_from_keeper_site(RNL_NODE_P(keepers[static_cast<size_t>(i)]));
        p.m_capacity = 1;
        p.m_is_valid = true;
        edges.push_back(graph.create_edge(p));
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        if (i % 2 == 0) {
            graph.create_node({}, {edges[i]});
            graph.create_node({edges[i]}, {});
        } else {
            graph.create_node({edges[i]}, {edges[i]});
        }
    }

    std::vector<std::unique_ptr<RTM_VARIABLE_LATENCY>> analyses;
    auto make_skip = [&] {
        auto skip = std::make_unique<RTM_SKIP>(nullptr, mgr, false, false);
        {
#if defined(__SANITIZE_THREAD__)
            // The analysis runs its own parallel passes: on one thread here,
            // as the slot classification above.
            tbb::global_control one_worker(tbb::global_control::max_allowed_parallelism, 1);
#endif
            analyses.push_back(std::make_unique<RTM_VARIABLE_LATENCY>(*skip, mgr, nullptr));
        }
        skip->initialize_with_netlist(analyses.back().get());
        skip->set_rtm_dual_graph(&graph);
        return skip;
    };
    const int num_nodes = tdb.get_node_count();
    const std::unique_ptr<RTM_SKIP> serial = make_skip();
    std::vector<char> expected(static_cast<size_t>(num_nodes) * 3);
    for (int id = 0; id < num_nodes; ++id)
        for (int d = 0; d < 3; ++d)
            expected[static_cast<size_t>(id) * 3 + static_cast<size_t>(d)] = serial->should_skip_node_not_in_dual_graph(
                RNL_NODE_P(tdb.get_node(id)), static_cast<RTM_SKIP::DIRECTION>(d));

    const std::unique_ptr<RTM_SKIP> shared = make_skip();
    // Every thread asks every question, each from its own starting point:
    // first answers race each other, later ones read the cache.
    constexpr int THREADS = 8;
    const int num_questions = num_nodes * 3;
    std::vector<int> mismatches(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < num_questions; ++k) {
                const int slot = (k + t * num_questions / THREADS) % num_questions;
                const auto dir = static_cast<RTM_SKIP::DIRECTION>(slot % 3);
                const bool got = shared->should_skip_node_not_in_dual_graph(RNL_NODE_P(tdb.get_node(slot / 3)), dir);
                if (got != (expected[static_cast<size_t>(slot)] != 0)) ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << t;
    for (int d = 0; d < 3; ++d) {
        const auto& cache = shared->get_not_in_dual_graph_cache(static_cast<RTM_SKIP::DIRECTION>(d));
        for (int id = 0; id < num_nodes; ++id)
            ASSERT_EQ(cache.m_bytes[static_cast<size_t>(id)].load(),
                      2u | static_cast<unsigned int>(expected[static_cast<size_t>(id) * 3 + static_cast<size_t>(d)]))
                << id << " " << d;
    }
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace
