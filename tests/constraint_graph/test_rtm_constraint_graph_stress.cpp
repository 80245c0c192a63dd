// Batch insertion from many threads at once: every queued constraint
// arrives, and the replayed graph is the same whatever the interleaving.
// Producers are plain threads and each batch stays below the size at which
// the sort goes parallel, so that only the graph's own synchronisation is
// under test.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"

namespace {

constexpr unsigned int NUM_THREADS = 8;
constexpr unsigned int PER_THREAD = 60;
constexpr uint32_t NUM_NODES = 13;

// Runs body(i) for i in [0, NUM_THREADS * PER_THREAD), split over the threads.
template <class BODY>
void l_produce(BODY body)
{
    RTM_FLOW_STATE::set_multi_threaded(true);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < NUM_THREADS; ++t)
        threads.emplace_back([t, &body] {
            for (unsigned int k = 0; k < PER_THREAD; ++k) body(t * PER_THREAD + k);
        });
    for (std::thread& th : threads) th.join();
    RTM_FLOW_STATE::set_multi_threaded(false);
}

std::vector<std::string> l_round()
{
    RBF_EDGE_INFO_MGR info;
    RTM_CONSTRAINT_GRAPH g(&info);
    g.set_num_nodes(NUM_NODES);
    const unsigned int num_items = NUM_THREADS * PER_THREAD;

    // Non-timing constraints with many duplicates up to their slots.
    g.start_batch_constraint_update();
    l_produce([&](unsigned int i) {
        const uint32_t src = i % NUM_NODES;
        const uint32_t dst = (i / NUM_NODES + src + 1) % NUM_NODES;
        g.add_non_timing_constraint_wrapper(src, dst, static_cast<int>(i % 3), RBF_EDGE::LATENCY, i, 0xFFFFFFFF,
                                            nullptr, {});
    });
    EXPECT_EQ(g.num_queued_constraints(), num_items);
    unsigned int added = 0;
    g.end_batch_constraint_update_for_non_timing(added);

    // Setup constraints of competing slacks.
    g.start_batch_constraint_update();
    l_produce([&](unsigned int i) {
        RBF_EDGE e;
        e.set_src_node_id(i % NUM_NODES);
        e.set_dst_node_id((i * 5 + 7) % NUM_NODES);
        e.set_type(i % 2 == 0 ? RBF_EDGE::SETUP : RBF_EDGE::HEURISTIC_SETUP);
        e.set_weight(-1);
        e.set_super_ct(static_cast<int>(i % 4));
        e.set_slack(RTM_SLACK(-static_cast<int>(i % 50), 1000));
        e.set_edge1(i);
        g.queue_constraint(e, RTM_CONSTRAINT_GRAPH::ATOM_VECTOR(), 2);
    });
    EXPECT_EQ(g.num_queued_constraints(), num_items);
    std::vector<unsigned int> counts(4, 0);
    g.end_batch_constraint_update_for_timing(counts);

    // A discarded batch drops every thread's records (a leak shows under
    // the address sanitizer).
    g.start_batch_constraint_update();
    l_produce([&](unsigned int i) {
        RBF_EDGE e;
        e.set_src_node_id(i % NUM_NODES);
        e.set_dst_node_id((i + 1) % NUM_NODES);
        e.set_type(RBF_EDGE::SETUP);
        e.set_weight(-1);
        g.queue_constraint(e, RTM_CONSTRAINT_GRAPH::ATOM_VECTOR(), 2);
    });
    EXPECT_EQ(g.num_queued_constraints(), num_items);
    g.discard_batch_constraint_update();
    EXPECT_EQ(g.num_queued_constraints(), 0u);

    std::vector<std::string> out;
    out.push_back(std::to_string(added));
    for (unsigned int c : counts) out.push_back(std::to_string(c));
    for (uint32_t id = 0; id < g.get_num_edges(); ++id) out.push_back(g.get_edge(id).dump(&info));
    return out;
}

}  // namespace

TEST(RtmConstraintGraphStress, ConcurrentBatchInsertion)
{
    const std::vector<std::string> first = l_round();
    EXPECT_GT(first.size(), 100u);
    for (int round = 0; round < 20; ++round) ASSERT_EQ(l_round(), first) << round;
}
