// The extended variable-latency cuts do not depend on the thread schedule:
// one worker and many give the same sets, in the same iteration order, and
// the same counters, on every bundled example. Not a ThreadSanitizer test:
// the passes hand data to pool threads that already exist, an ordering the
// detector cannot see through the uninstrumented thread pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "rtm/config/rtm_stats.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"

// The thread-pool library's own internals are uninstrumented: the race
// detector sees its threads' memory handoffs but not their ordering.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {

struct RESULT
{
    std::vector<std::vector<int>> sets;  // in iteration order
    std::vector<int64_t> counters;       // 25 to 29, this run's share

    bool operator==(const RESULT& o) const { return sets == o.sets && counters == o.counters; }
};

RESULT l_run(RTM_TEST_DESIGN_INPUTS& inputs, int threads)
{
    RESULT r;
    std::vector<int64_t> before;
    for (int i = 25; i <= 29; ++i) before.push_back(RTM_STATS::INT_STATS[i].load());
    std::unique_ptr<RTM_VARIABLE_LATENCY> vlat;
    tbb::task_arena(threads).execute(
        [&] { vlat = std::make_unique<RTM_VARIABLE_LATENCY>(*inputs.m_skip, *inputs.m_mgr, nullptr); });
    for (const KTL_HASH_SET_LITE<int>* set : {&vlat->m_input_extended_cut_nodes, &vlat->m_output_extended_cut_nodes,
                                              &vlat->m_traversed_nodes, &vlat->m_extended_cut_edges})
        r.sets.emplace_back(set->begin(), set->end());
    for (int i = 25; i <= 29; ++i)
        r.counters.push_back(RTM_STATS::INT_STATS[i].load() - before[static_cast<size_t>(i - 25)]);
    return r;
}

TEST(RtmVariableLatencyThreads, OneWorkerAndManyGiveTheSameCuts)
{
    for (const char* name : {"s27", "s298", "s1196", "s5378", "s9234"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session(name);
        std::unique_ptr<RTM_TEST_DESIGN_INPUTS> inputs;
        tbb::task_arena(1).execute([&] { inputs = std::make_unique<RTM_TEST_DESIGN_INPUTS>(*session); });
        const RESULT serial = l_run(*inputs, 1);
        // The unconstrained I/O paths form regions on every example.
        EXPECT_GT(serial.sets[0].size() + serial.sets[1].size(), 0u);
        EXPECT_GT(
            serial.counters[0] + serial.counters[1] + serial.counters[2] + serial.counters[3] + serial.counters[4], 0);
        for (int round = 0; round < 3; ++round) EXPECT_TRUE(l_run(*inputs, 8) == serial) << round;
        tbb::task_arena(1).execute([&] { inputs.reset(); });
    }
}

}  // namespace
