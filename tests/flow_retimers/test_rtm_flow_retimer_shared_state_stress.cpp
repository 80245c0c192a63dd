// The values that concurrent retimers share without a lock: the memory
// peak (an atomic maximum) and the cost-scaling fallback (set only).
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow/rtm_unload.h"
#include "tests/support/rtm_test_graphs.h"

// Each test lets four threads work on one shared value and joins them all before checking it, so
// the final values do not depend on scheduling.
TEST(RtmFlowRetimerSharedState, PeakIsTheMaximumOfAllRaises)
{
    RTM_MEM::m_curr_peak = 10;
    std::vector<std::thread> threads;
    for (uint64_t t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (uint64_t i = 0; i < 20000; ++i) RTM_MEM::raise_peak(i * 4 + t);
        });
    for (std::thread& th : threads) th.join();
    // The largest raise comes from i = 19999 in thread t = 3, which is 79999; a lost update could
    // leave a smaller value.
    EXPECT_EQ(RTM_MEM::m_curr_peak.load(), 19999u * 4 + 3);
    RTM_MEM::raise_peak(5);
    EXPECT_EQ(RTM_MEM::m_curr_peak.load(), 19999u * 4 + 3);
}

TEST(RtmFlowRetimerSharedState, FallbackSetByAnyThreadStaysSet)
{
    RTM_TEST_HOST_NETLIST host(false);
    RTM_FLOW_STATE state;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&state, t] {
            for (int i = 0; i < 1000; ++i) {
                // Each thread sets the flag at a slightly different iteration, 500 to 503, so sets
                // can overlap the other threads' reads.
                if (i == 500 + t) state.set_use_cost_scaling_fallback();
                (void)state.use_cost_scaling_fallback();
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_TRUE(state.use_cost_scaling_fallback());
    EXPECT_TRUE(state.use_cost_scaling());
}
