// The plain host analysis run: result, callback restoration, debug dump and
// the opt-in post-compute hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "host/cfg/cfg.h"
#include "host/design/design_session.h"
#include "host/sta/sta.h"
#include "host/sta/sta_tdc.h"
#include "host/sta/tdc_accessories.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Counts the analyses it sees; does nothing else.
class L_COUNTING_CALLBACK : public TDC_ACCESSORIES_CALLBACK_INTERFACE
{
public:
    // The overrides left empty satisfy the callback interface but leave no trace, so a test can
    // only tell from m_before and m_last_success whether the host called this object.
    void clear_tdb_netlist_cached_data() override {}
    void before_tdc_timing_analysis(TDB_NETLIST*) override { ++m_before; }
    void after_tdc_timing_analysis(bool success) override { m_last_success = success; }
    void after_tdc_domain_analysis() override {}
    void dump_tdb_netlist_to_file(TDB_NETLIST*, const char*, bool) override {}
    void after_tdc_edge_processing_during_sub_domain_analysis(int, TDB_EDGE*, int, int) override {}
    void record_domain_statistics(const std::string&) override {}
    void after_tdc_sub_domain_analysis(int, int, e_tdc_accessories_domain_type, bool, bool, int, int, int, int, int,
                                       int, int) override
    {}
    int get_tdc_open_subdomain_data_idx(int) override { return 0; }

    // Grows by one per analysis start, while m_last_success keeps only the latest outcome, so a
    // failing run after a good one turns it back to false.
    int m_before = 0;
    bool m_last_success = false;
};

class RtmTimingAnalysis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::unique_ptr<DESIGN> design =
            design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif", {}, nullptr);
        // The timing is built from the design before the next line moves both into the session;
        // after that move the local pointer is null.
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        // The accessories come from a global getter and outlive a single test. Without this reset,
        // scripts recorded earlier would break the checks for no script and then exactly one.
        tdc_get_accessories()->clear_recorded_calls();
        msg_set_debug_channel("rtm", 2);
    }
    void TearDown() override
    {
        // The callback pointer is global to the host, and the first test leaves it on a local
        // object that is gone by now, so it is dropped before anything else is torn down.
        sta_set_tdc_callback_pointer(nullptr);
        cfg_set_value("rtm_run_post_compute_slack_script", "off");
        m_session.reset();
    }

    // A plain pointer into the session, which keeps ownership; it is valid until TearDown resets
    // the session.
    TDB_NETLIST* netlist() { return m_session->timing().netlist.get(); }
    std::unique_ptr<DESIGN_SESSION> m_session;
};

TEST_F(RtmTimingAnalysis, RunsTheHostAnalysisAndRestoresTheCallback)
{
    // Two separate counters show which callback was active: during the first run given must see
    // one analysis and previous none, although previous was installed before the call.
    L_COUNTING_CALLBACK previous, given;
    sta_set_tdc_callback_pointer(&previous);

    EXPECT_TRUE(RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(&given, true, false, netlist()));
    EXPECT_EQ(given.m_before, 1);
    EXPECT_TRUE(given.m_last_success);
    EXPECT_EQ(previous.m_before, 0);
    EXPECT_EQ(sta_get_tdc_callback_pointer(), &previous);
    const STA_TDC_RUN_RECORD& run = sta_tdc_last_run();
    EXPECT_TRUE(run.setup);
    EXPECT_FALSE(run.hold);
    EXPECT_EQ(run.filter, nullptr);
    // Pins the option flags passed to the host: 0 and 2 set, 1 and 3 clear.
    EXPECT_TRUE(run.flags[0] && !run.flags[1] && run.flags[2] && !run.flags[3]);

    // A failed analysis is reported to the caller; the callback still comes
    // back and the failure is logged.
    m_session->timing().engine->set_fail_next("broken constraints");
    EXPECT_FALSE(RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(&given, true, true, nullptr));
    // The first run left this member true, so false here can only come from a notification during
    // the failing run. That also shows that given was installed for that run.
    EXPECT_FALSE(given.m_last_success);
    EXPECT_EQ(sta_get_tdc_callback_pointer(), &previous);
    bool logged = false;
    for (const std::string& line : rtm_channel_lines())
        logged |= line.find("RTM_TDC_ANALYSIS::perform_timing_analysis() was not successful!!!") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(RtmTimingAnalysis, PostComputeScriptIsHandedOverOnlyWhenEnabled)
{
    ASSERT_TRUE(RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(nullptr, true, false, nullptr));
    EXPECT_TRUE(tdc_get_accessories()->get_post_compute_slack_scripts().empty());

    cfg_set_value("rtm_run_post_compute_slack_script", "on");
    ASSERT_TRUE(RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(nullptr, true, false, nullptr));
    // ASSERT rather than EXPECT, because the next line indexes entry 0. The first run of this test
    // had the option off and must not have added a script, hence one entry and not two.
    ASSERT_EQ(tdc_get_accessories()->get_post_compute_slack_scripts().size(), 1u);
    EXPECT_EQ(tdc_get_accessories()->get_post_compute_slack_scripts()[0], "rtm_post_compute_slack_script.tcl");
}

TEST_F(RtmTimingAnalysis, NodeIdDebugDumpsAreNumbered)
{
    RTM_CFG::RTM_TDB_NODE_ID_DEBUG.m_value = true;
    // The entry x is no node id. Each dump is expected to hold two nodes, so x must add none to
    // those of 0 and 1.
    cfg_set_value("tdb_dump_select_node_ids", "0,1,x");
    ASSERT_TRUE(RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(nullptr, true, false, netlist()));
    // This pass gets no netlist and must neither write a dump nor use up a number: the passes
    // before and after it produce dumps 0 and 1, and dump 2 must not exist.
    ASSERT_TRUE(RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(nullptr, true, false, nullptr));
    ASSERT_TRUE(RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(nullptr, true, false, netlist()));
    RTM_CFG::RTM_TDB_NODE_ID_DEBUG.m_value = false;

    for (const char* name : {"rtm_tdb_netlist_scc_dump_0", "rtm_tdb_netlist_scc_dump_1"}) {
        std::ifstream in(name);
        ASSERT_TRUE(in.good()) << name;
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first.rfind("node 0 ", 0), 0u) << first;
        // The first line was already taken from the stream for the check above, so it is counted
        // here and the loop adds the rest. A call of rfind with position 0 is a prefix test.
        int nodes = first.rfind("node ", 0) == 0 ? 1 : 0;
        for (std::string line; std::getline(in, line);) nodes += line.rfind("node ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(nodes, 2);
        // The dumps land in the working directory; removing them keeps a later run from reading an
        // old file as its own.
        std::remove(name);
    }
    EXPECT_FALSE(std::ifstream("rtm_tdb_netlist_scc_dump_2").good());
}

}  // namespace
