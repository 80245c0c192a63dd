// The instruction counter: its attribute record, the once-per-process
// warning where the kernel offers no counter, and counting where it does.
// These machines refuse perf_event_open; the tests check whichever case the
// machine is in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_perf.h"

namespace {

const char* const s_warning = "WARNING: No perf_event support on this node";

int l_warning_count()
{
    int n = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.text == s_warning) ++n;
    return n;
}

// Enough user-space work to move an instruction counter.
volatile unsigned s_sink = 0;
void l_work()
{
    for (unsigned i = 0; i < 200000; ++i) s_sink = s_sink * 31u + i;
}

class RtmPerf : public ::testing::Test
{
protected:
    void SetUp() override { msg_set_debug_channel("rtm", 2); }
};

}  // namespace

TEST_F(RtmPerf, AttributesCountUserInstructionsFromTheOpen)
{
    RTM_PERF perf;
    const perf_event_attr& attr = perf.get_attributes();
    EXPECT_EQ(attr.type, 0u);
    EXPECT_EQ(attr.size, 112u);  // fixed, not this header's sizeof
    EXPECT_EQ(attr.config, 1u);
    // The flag word follows type, size, config, sample period, sample type
    // and read format; its low byte holds inherit and the three excludes.
    unsigned char flags;
    std::memcpy(&flags, reinterpret_cast<const unsigned char*>(&attr) + 40, 1);
    EXPECT_EQ(flags, 0xE2);
    EXPECT_EQ(attr.disabled, 0u);
    EXPECT_EQ(attr.sample_period, 0u);
    EXPECT_EQ(attr.read_format, 0u);
}

TEST_F(RtmPerf, TwoCountersWarnAtMostOnceAndReadZeroWithoutSupport)
{
    RTM_PERF a;
    RTM_PERF b;
    l_work();
    const bool supported = a.get_fd() >= 0;
    EXPECT_EQ(b.get_fd() >= 0, supported);
    EXPECT_EQ(l_warning_count(), supported ? 0 : 1);
    EXPECT_EQ(RTM_PERF::m_warned.load(), !supported);
    if (supported) {
        EXPECT_GT(a.get_value(), 0u);
        EXPECT_GT(b.get_value(), 0u);
    } else {
        // Every operation is a no-op.
        a.disable();
        a.reset();
        a.enable();
        EXPECT_EQ(a.get_value(), 0u);
        EXPECT_EQ(b.get_value(), 0u);
    }
}

TEST_F(RtmPerf, CountersBuiltOnManyThreadsWarnOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> fds(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&fds, t] {
            RTM_PERF perf;
            fds[t] = perf.get_fd();
        });
    for (std::thread& t : threads) t.join();
    bool any_failed = false;
    for (int fd : fds) any_failed = any_failed || fd < 0;
    EXPECT_EQ(l_warning_count(), any_failed ? 1 : 0);
}

TEST_F(RtmPerf, DisableFreezesTheCountAndEnableContinues)
{
    RTM_PERF perf;
    if (perf.get_fd() < 0) GTEST_SKIP() << "no perf_event support on this machine";
    l_work();
    perf.disable();
    const uint64_t frozen = perf.get_value();
    EXPECT_GT(frozen, 0u);
    l_work();
    EXPECT_EQ(perf.get_value(), frozen);
    perf.enable();
    l_work();
    EXPECT_GT(perf.get_value(), frozen);
    perf.reset();
    EXPECT_LT(perf.get_value(), frozen);
}

TEST_F(RtmPerf, InitPerfEventLeavesTheObjectsDescriptor)
{
    RTM_PERF perf;
    const int own = perf.get_fd();
    const int other = perf.init_perf_event();
    EXPECT_EQ(perf.get_fd(), own);
    EXPECT_EQ(other >= 0, own >= 0);
    if (other >= 0) {
        EXPECT_NE(other, own);
        close(other);
    }
}

TEST(RtmPerfFormat, GigaInstructions)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(1500000000ull) / 1000000000.0);
    EXPECT_STREQ(text, "1.50");
}
