// The don't-touch walks over combinational cones keep their own stacks: a
// chain of 1e5 combinational timing nodes is walked on a thread with a small
// stack, as a worker's, and the walk returns.
#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "tests/support/rtm_test_graphs.h"

namespace {

class RtmDontTouchWalksDeep : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    RtmDontTouchWalksDeep() : RTM_TEST_HOST_NETLIST(false)
    {
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
    }
    ~RtmDontTouchWalksDeep() override { release_build_inputs(); }

    // Runs `f` on a thread with a 256 KiB stack.
    template <class F>
    static void on_small_stack(F f)
    {
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
        pthread_t thread;
        auto body = [](void* arg) -> void* {
            (*static_cast<F*>(arg))();
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, &attr, body, &f), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
    }
};

}  // namespace

TEST_F(RtmDontTouchWalksDeep, LongCombinationalChainToAnAsynchronousClear)
{
    constexpr int N = 100000;
    TDB_NODE* start = node("start");
    TDB_NODE* at = start;
    for (int i = 0; i < N; ++i) {
        TDB_NODE* next = node("c" + std::to_string(i));
        edge(at, next);
        at = next;
    }
    make_build_inputs(&m_view, &m_tdb, &m_atoms);
    // No register at the end: the whole chain is walked and nothing found.
    bool found = true;
    on_small_stack([&] { found = m_dt->drives_at_least_one_real_aclear(start); });
    EXPECT_FALSE(found);
    // A register's asynchronous clear at the end is found.
    FF reg = ff("reg");
    edge(at, reg.reg, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    on_small_stack([&] { found = m_dt->drives_at_least_one_real_aclear(start); });
    EXPECT_TRUE(found);
}
