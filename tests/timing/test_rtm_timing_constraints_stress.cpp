// The parallel setup pass: one worker and many workers build the same
// constraint graph. The buckets of the bundled designs hold few nodes, so
// the per-node step is also driven here with a grain of 1, in the pass's
// batch protocol, to put many workers on one batch.
#include <gtest/gtest.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_slack.h"
#include "tests/support/rtm_test_constraint_run.h"
#include "tests/support/rtm_test_graphs.h"

namespace {

using CFG = RTM_CFG;
using ROWS = std::vector<RTM_TEST_CONSTRAINT_RUN::EDGE_ROW>;

// The setup pass under a MAX_SLACK threshold with at most `workers` workers;
// with `fine_grain` the buckets are walked here with grain 1 instead.
ROWS l_setup_graph(size_t workers, bool fine_grain)
{
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, workers);
    RTM_TEST_CONSTRAINT_RUN r("s9234", true);
    // The heuristic edges need the nearest clock map, which the engine does
    // not have yet.
    SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_CONSTRAINTS)> no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
    RTM_TIMING_ANALYSIS_ITERATOR& a = r.analysis();
    const unsigned int num_scts = a.m_common_timing_analysis->get_domain_mgr().get_num_superct();
    a.set_high_threshold(RTM_SLACK_VEC(num_scts, RTM_SLACK::MAX_SLACK));
    if (!fine_grain) {
        a.add_timing_constraints();
        EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
        return r.edge_rows();
    }

    a.collect_sct_req_nodes_prl(true, false);
    std::vector<RTM_TIMING_ANALYSIS_ITERATOR::SCT_REQ> keys;
    for (auto it = a.m_sct_req_nodes.begin(); it != a.m_sct_req_nodes.end(); ++it) keys.push_back(it->first);
    std::sort(keys.begin(), keys.end());
    RTM_CONSTRAINT_GRAPH& g = r.graph();
    std::vector<unsigned int> counts(num_scts, 0);
    for (const auto& key : keys) {
        const RTM_TIMING_ANALYSIS_ITERATOR::TDB_NODE_LIST& nodes = a.m_sct_req_nodes.at(key);
        g.start_batch_constraint_update();
        RTM_FLOW_STATE::set_multi_threaded(true);
        tbb::parallel_for(tbb::blocked_range<size_t>(0, nodes.size(), 1), [&](const tbb::blocked_range<size_t>& range) {
            for (size_t i = range.begin(); i != range.end(); ++i)
                for (int direction : {0, 1})
                    a.add_timing_constraint_from_and_to(nodes[i], direction, static_cast<int>(key.first), key.second,
                                                        RTM_SLACK::MAX_SLACK, RTM_SLACK::MAX_SLACK);
        });
        RTM_FLOW_STATE::set_multi_threaded(false);
        g.end_batch_constraint_update_for_timing(counts);
    }
    a.m_sct_req_nodes.clear(false, false);
    return r.edge_rows();
}

TEST(RtmTimingConstraintsStress, OneAndManyWorkersBuildTheSameSetupGraph)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread-pool library is not instrumented for the race detector";
#endif
    const ROWS one = l_setup_graph(1, false);
    cfg_clear_all();
    EXPECT_GT(one.size(), 0u);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(l_setup_graph(8, false) == one) << round;
        cfg_clear_all();
        EXPECT_TRUE(l_setup_graph(8, true) == one) << round;
        cfg_clear_all();
    }
}

}  // namespace
