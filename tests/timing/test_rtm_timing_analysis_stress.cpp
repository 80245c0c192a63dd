// The timing analysis's constraint counter under the parallel endpoint
// loops of a constraint pass. The workers are plain threads, so that only
// the analysis's own synchronisation is under test.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "rtm/flow/rtm_flow_state.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_timing_stubs.h"

namespace {

class L_ANALYSIS : public RTM_TEST_NULL_ANALYSIS
{
public:
    using RTM_TEST_NULL_ANALYSIS::RTM_TEST_NULL_ANALYSIS;
    using RTM_TIMING_ANALYSIS::increment_num_timing_constraints;
};

TEST(RtmTimingAnalysisStress, ConstraintCounterIsExactUnderParallelIncrements)
{
    RTM_TEST_HOST_NETLIST host(false);
    RTM_FLOW_STATE state;
    L_ANALYSIS analysis(state, nullptr);
    RTM_FLOW_STATE::set_multi_threaded(true);
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&analysis] {
            for (int k = 0; k < 2500; ++k) analysis.increment_num_timing_constraints();
        });
    for (std::thread& w : workers) w.join();
    RTM_FLOW_STATE::set_multi_threaded(false);
    analysis.increment_num_timing_constraints();
    EXPECT_EQ(analysis.m_num_timing_constraints, 20001u);
}

}  // namespace
