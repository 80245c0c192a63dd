// The hold-failure notebook: appending, the gated dump, clearing, and the
// merge of its local statistics into the run statistics.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/hold/rtm_dynamic_hold.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_hold_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using VERBOSE = SCOPED_OPTION<decltype(CFG::RTM_DYNAMIC_HOLD_VERBOSE)>;

// Each case gets a run state of its own on the register chain. Expected rows are built from live
// nodes through label(), so no case depends on the ids that a build hands out.
class RtmDynamicHold : public testing::Test
{
protected:
    void SetUp() override
    {
        m_run = std::make_unique<RTM_TEST_HOLD_RUN>("chain", s_register_chain_blif);
        // dumped() and rtm_logged() read what the engine writes to this channel, so it is opened
        // here; TearDown puts it back to -1.
        msg_set_debug_channel("rtm", 2);
    }
    void TearDown() override
    {
        // The run goes first, so it does not outlive the options it was built under.
        m_run.reset();
        cfg_clear_all();
        msg_set_debug_channel("rtm", -1);
    }
    RNL_NODE_P node(const char* name) { return m_run->node_named(name); }
    // The form in which the dump names a node: id 12 of q1 reads "12:q1".
    std::string label(const char* name) { return std::to_string(node(name).get_id()) + ":" + name; }
    // The dump's lines, in order.
    std::vector<std::string> dumped()
    {
        // Keeps the heading and the slack rows and drops other lines of the channel, so a case can
        // compare the dump as a whole. rfind(..., 0) == 0 is a test for the prefix.
        std::vector<std::string> out;
        for (const std::string& l : rtm_channel_lines())
            if (l == "Hold failures:" || l.rfind("    slack ", 0) == 0) out.push_back(l);
        return out;
    }

    std::unique_ptr<RTM_TEST_HOLD_RUN> m_run;
};

TEST_F(RtmDynamicHold, DumpSortsBySlackAndNamesNodesAtDumpTime)
{
    RTM_DYNAMIC_HOLD hold(m_run->slots());
    const VERBOSE verbose(CFG::RTM_DYNAMIC_HOLD_VERBOSE, true);
    // Nothing noted: nothing logged.
    msg_clear_records();
    hold.dump_hold_failures();
    EXPECT_TRUE(dumped().empty());

    // Added as 5, -20, 0, 0 and expected as -20, 0, 0, 5, so the order of the rows cannot come
    // from the order of the calls.
    hold.add_hold_failure(5, node("q1"), node("q2"));
    hold.add_hold_failure(-20, node("q2"), node("q3"));
    hold.add_hold_failure(0, node("q3"), node("q1"));
    // The same pair again is a failure of its own; equal slacks by ids.
    hold.add_hold_failure(0, node("q2"), node("q3"));
    EXPECT_EQ(hold.hold_failures().size(), 4u);
    msg_clear_records();
    hold.dump_hold_failures();
    std::string zero_a = "    slack 0 : " + label("q2") + " => " + label("q3");
    std::string zero_b = "    slack 0 : " + label("q3") + " => " + label("q1");
    // Equal slacks go by the source's id first. The two zero rows start at q2 and q3, so comparing
    // these two ids settles which is printed first.
    if (node("q3").get_id() < node("q2").get_id()) std::swap(zero_a, zero_b);
    const std::vector<std::string> expected = {
        "Hold failures:", "    slack -20 : " + label("q2") + " => " + label("q3"), zero_a,
        zero_b,           "    slack 5 : " + label("q1") + " => " + label("q2"),
    };
    EXPECT_EQ(dumped(), expected);

    // With the option off the dump logs nothing.
    const VERBOSE quiet(CFG::RTM_DYNAMIC_HOLD_VERBOSE, false);
    // Without this the rows of the dump above would still be among the records and the check for
    // an empty dump would fail.
    msg_clear_records();
    hold.dump_hold_failures();
    EXPECT_TRUE(dumped().empty());
}

TEST_F(RtmDynamicHold, AbsentNodesAreInternalErrors)
{
    RTM_DYNAMIC_HOLD hold(m_run->slots());
    // The error text is the name of the refused argument, which tells the two ends apart. A
    // refused call must append nothing, as the last check shows.
    EXPECT_EQ(internal_error_text([&] { hold.add_hold_failure(1, RNL_NODE_P(), node("q1")); }), "rnl_src_node");
    EXPECT_EQ(internal_error_text([&] { hold.add_hold_failure(1, node("q1"), RNL_NODE_P()); }), "rnl_dst_node");
    // The retiming null handle is absent as well.
    EXPECT_EQ(internal_error_text([&] { hold.add_hold_failure(1, node("q1"), RNL_NODE_P::from_word(1)); }),
              "rnl_dst_node");
    EXPECT_TRUE(hold.hold_failures().empty());
}

TEST_F(RtmDynamicHold, ClearingForAnAnalysisKeepsTheDisabledSlots)
{
    RTM_DYNAMIC_HOLD hold(m_run->slots());
    hold.add_hold_failure(1, node("q1"), node("q2"));
    // The one entry that has to outlive the clearing; the failures, the counter at 3 and the type
    // "short" have to go.
    hold.disabled_slots().insert(12);
    hold.local_int_stats()[3] = 7;
    hold.local_hold_path_failure_types().insert("short", 2);
    msg_clear_records();
    hold.clear_for_new_timing_analysis();
    EXPECT_TRUE(rtm_logged("clear_for_new_timing_analysis"));
    EXPECT_TRUE(hold.hold_failures().empty());
    EXPECT_EQ(hold.local_int_stats()[3], 0u);
    EXPECT_TRUE(hold.local_hold_path_failure_types().empty());
    EXPECT_TRUE(hold.disabled_slots().exists(12));
}

TEST_F(RtmDynamicHold, GlobalStatsGainTheLocalCountsOnce)
{
    RTM_DYNAMIC_HOLD hold(m_run->slots());
    // The statistics are static and shared by the whole process. The type name must therefore be
    // new to them, and the counter is compared with its value from before the merge, not with a
    // fixed number.
    const std::string fresh =
        "rtm-test-failure-type-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    ASSERT_FALSE(RTM_STATS::s_hold_path_failure_types.exists(fresh));
    const int64_t before = RTM_STATS::INT_STATS[RTM_STATS::NUM_INT_STATS - 1].load();
    hold.local_int_stats()[RTM_STATS::NUM_INT_STATS - 1] = 4;
    hold.local_hold_path_failure_types().insert(fresh, 3);
    hold.update_global_stats();
    EXPECT_EQ(RTM_STATS::s_hold_path_failure_types.at(fresh), 3u);
    EXPECT_EQ(RTM_STATS::INT_STATS[RTM_STATS::NUM_INT_STATS - 1].load(), before + 4);
    // The local copies are cleared: a second merge adds nothing.
    hold.update_global_stats();
    EXPECT_EQ(RTM_STATS::s_hold_path_failure_types.at(fresh), 3u);
    EXPECT_EQ(RTM_STATS::INT_STATS[RTM_STATS::NUM_INT_STATS - 1].load(), before + 4);
    // An existing type adds up.
    hold.local_hold_path_failure_types().insert(fresh, 2);
    hold.update_global_stats();
    // 3 from the first merge and 2 from this one.
    EXPECT_EQ(RTM_STATS::s_hold_path_failure_types.at(fresh), 5u);
}

}  // namespace
