// The endpoint collection under concurrency. With any number of pool
// workers, over every node or over the incremental node set, the parallel
// collection's buckets hold the keys and members of the serial one, each node
// at most once per bucket. And the work of its loop bodies (one node's
// records sorted into a thread's own map on the shared calculator), with the
// per-node and per-edge queries the constraint passes' workers make, run on
// several plain threads at once.
//
// The thread-pool library is not instrumented for the race detector, which
// then sees its threads' memory handoffs but not their ordering; under the
// race detector the pool runs one worker and plain threads do the
// concurrent work.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <thread>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_one_worker.h"

// The thread-pool library's own internals are uninstrumented: the race
// detector sees its threads' memory handoffs but not their ordering.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {

using TA = RTM_TIMING_ANALYSIS_ITERATOR;

#if defined(__SANITIZE_THREAD__)
const std::vector<int> s_worker_counts = {1};
#else
const std::vector<int> s_worker_counts = {1, 2, 8};
#endif
using BUCKETS = std::map<TA::SCT_REQ, std::set<int>>;

class RtmTimingAnalysisIteratorStress : public testing::Test
{
protected:
    void SetUp() override
    {
        m_session = rtm_test_on_one_worker([] {
            std::unique_ptr<DESIGN> design =
                design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif", {}, nullptr);
            DESIGN_TIMING timing = design_build_timing(*design);
            return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        });
        m_state =
            std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
        tbb::task_arena one_worker(1);
        one_worker.execute([&] { (void)internal_error_text([&] { m_state->initialize(&m_session->env(), false); }); });
        ASSERT_NE(m_state->tdb_netlist(), nullptr);
        m_ta = std::make_unique<TA>(*m_state, nullptr);
        ASSERT_TRUE(RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(nullptr, true, true, nullptr));
        RTM_COMMON_TIMING_ANALYSIS_ITERATOR* view = m_ta->common_timing_analysis();
        view->initialize_tdb_netlist(m_state->tdb_netlist());
        ASSERT_TRUE(view->initialize_slack_calculator(true, true));
        view->compute_wc_slack_per_ct();
        view->identify_super_cts(view->get_domain_mgr());
        one_worker.execute([&] { m_ta->perform_timing_analysis(nullptr, true, true, true, false); });
    }

    void TearDown() override
    {
        m_ta.reset();
        m_state.reset();
        cfg_clear_all();
        m_session.reset();
    }

    BUCKETS collect(bool parallel, bool setup, bool* duplicates)
    {
        m_ta->sct_req_nodes().clear(false, false);
        if (parallel)
            m_ta->collect_sct_req_nodes_prl(setup, false);
        else
            m_ta->collect_sct_req_nodes(setup, false);
        BUCKETS out;
        const TA::SCT_REQ_NODES& nodes = m_ta->sct_req_nodes();
        for (auto it = nodes.begin(); it != nodes.end(); ++it) {
            std::set<int>& ids = out[it->first];
            for (const TDB_NODE* n : it->second)
                if (!ids.insert(n->get_id()).second) *duplicates = true;
        }
        m_ta->sct_req_nodes().clear(false, false);
        return out;
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<TA> m_ta;
};

TEST_F(RtmTimingAnalysisIteratorStress, ParallelBucketsEqualSerialForAnyThreadCount)
{
    const TDB_NETLIST* tdb = m_state->tdb_netlist();
    ASSERT_GT(tdb->get_node_count(), 8192);  // several chunks of the loops
    std::vector<int> every_id;
    for (int id = 0; id < tdb->get_node_count() + 50; ++id) every_id.push_back(id);

    for (const bool incremental : {false, true}) {
        // The incremental source visits the set (here every id, and some past
        // the end); the full source every node.
        m_ta->m_did_full = !incremental;
        m_ta->m_raised_threshold = false;
        m_ta->m_incremental_nodes = std::set<int>(every_id.begin(), every_id.end());
        for (const bool setup : {true, false}) {
            bool duplicates = false;
            const BUCKETS serial = collect(false, setup, &duplicates);
            ASSERT_FALSE(serial.empty());
            EXPECT_FALSE(duplicates);
            for (const int threads : s_worker_counts) {
                tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
                for (int round = 0; round < 3; ++round) {
                    duplicates = false;
                    EXPECT_EQ(collect(true, setup, &duplicates), serial)
                        << "incremental " << incremental << " setup " << setup << " threads " << threads;
                    EXPECT_FALSE(duplicates);
                }
            }
        }
    }
}

TEST_F(RtmTimingAnalysisIteratorStress, LoopBodiesAndQueriesOnPlainThreadsShareOnlyReadOnlyState)
{
    const TDB_NETLIST* tdb = m_state->tdb_netlist();
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* view = m_ta->common_timing_analysis();
    const STA_SLACK_CALCULATOR& calculator = *view->get_setup_slack_calc();
    bool duplicates = false;
    m_ta->m_did_full = true;
    const BUCKETS serial = collect(false, true, &duplicates);
    ASSERT_FALSE(serial.empty());

    constexpr int s_threads = 4;
    std::vector<TA::SCT_REQ_NODES> maps(s_threads);
    std::vector<int> queries(s_threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < s_threads; ++t) {
        threads.emplace_back([&, t] {
            TA::COLLECT_SCT_REQ_NODES_CALLBACK callback(view, &view->get_domain_mgr(), &maps[static_cast<size_t>(t)]);
            for (int id = t; id < tdb->get_node_count(); id += s_threads) {
                const TDB_NODE* node = tdb->get_node(id);
                if (node == nullptr || !rtm_is_timing_node(node)) continue;
                m_ta->process_node_for_sct_req(node, calculator, callback);
                RTM_TIMING_ANALYSIS::WC_SLACK_INFO info;
                if (m_ta->get_wc_slack_info(node, -1, -1, true, info)) ++queries[static_cast<size_t>(t)];
                const TA::SCT_REQ key = serial.begin()->first;
                for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
                    if (m_ta->get_edge_wc_slack_in_sct_req(*it, key.first, key.second, true).m_slack !=
                        RTM_SLACK::MAX_SLACK.m_slack)
                        ++queries[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& t : threads) t.join();

    BUCKETS merged;
    for (const TA::SCT_REQ_NODES& map : maps)
        for (auto it = map.begin(); it != map.end(); ++it)
            for (const TDB_NODE* n : it->second)
                if (!merged[it->first].insert(n->get_id()).second) duplicates = true;
    EXPECT_EQ(merged, serial);
    EXPECT_FALSE(duplicates);
    int total = 0;
    for (int q : queries) total += q;
    EXPECT_GT(total, 0);
}

}  // namespace
