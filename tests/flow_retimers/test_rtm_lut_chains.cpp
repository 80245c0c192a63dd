// LUT-chain minimisation of the early retimer, through an early request on
// a small design: the depth analysis, the chain arcs and the flow state's
// store, the capacities, and the holders that carry no chain arcs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design_session.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/rtm_env/rtm_env.h"
#include "host/ztcl/ztcl.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow_retimers/rtm_min_cost_flow_retimer.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// Four LUTs in a row between two registers.
const char* const l_lut_chain_blif = R"(.model lut_chain
.inputs a clk
.outputs z
.latch a q1 re clk 0
.names q1 n1
0 1
.names n1 n2
0 1
.names n2 n3
0 1
.names n3 n4
0 1
.latch n4 q2 re clk 0
.names q2 z
1 1
.end
)";

class RtmLutChains : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testing::TempDir() + "rtm_lut_chains_" + std::to_string(::getpid());
        ::mkdir(m_dir.c_str(), 0777);
        ASSERT_EQ(::chdir(m_dir.c_str()), 0);
        msg_set_debug_channel("rtm", 2);
        m_session = rtm_test_blif_session(m_dir + "/design.blif", l_lut_chain_blif);
        KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("routed");
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        ztcl_set_interpreter(m_interp);
        msg_clear_records();
    }
    void TearDown() override
    {
        m_flow.reset();
        RTM_EARLY_RETIME::m_singleton = nullptr;
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
        m_session.reset();
        std::error_code ec;
        std::filesystem::current_path(testing::TempDir(), ec);
        std::filesystem::remove_all(m_dir, ec);
    }
    RTM_FLOW& flow()
    {
        if (m_flow == nullptr) m_flow.reset(static_cast<RTM_FLOW*>(rtm_utility_factory(&m_session->env())));
        return *m_flow;
    }
    bool request()
    {
        RTM_UTILITY::ITERM_SET dedicated, shared;
        RTM_UTILITY::ATOM_LIST modified;
        return flow().early_retime(dedicated, shared, modified);
    }
    // The one debug line that contains `text`, or "".
    static std::string line_with(const std::string& text)
    {
        for (const std::string& l : debug_line_texts())
            if (l.find(text) != std::string::npos) return l;
        return "";
    }

    std::string m_dir;
    std::unique_ptr<DESIGN_SESSION> m_session;
    Tcl_Interp* m_interp = nullptr;
    std::unique_ptr<RTM_FLOW> m_flow;
};

}  // namespace

TEST_F(RtmLutChains, TheFourLutChainGetsOneArcAndOneStoredConstraint)
{
    EXPECT_TRUE(request());
    // Depth 4 at the chain's end (target 0, LUT delay 1): one arc, stored.
    EXPECT_EQ(line_with("Phase 0. Max depth: "), "FLWRTM[0]: Phase 0. Max depth: 4.00");
    EXPECT_EQ(line_with("Phase 0. Added "), "FLWRTM[0]: Phase 0. Added 1 LUT minimization constraints");
    ASSERT_NE(flow().flow_state(), nullptr);
    const std::vector<LUT_CHAIN_SET>& store = flow().flow_state()->rdg_node_paths();
    int entries = 0;
    for (const LUT_CHAIN_SET& set : store) {
        for (const LUT_CHAIN_INFO& c : set) {
            EXPECT_EQ(c.m_excess, 4);
            ++entries;
        }
    }
    EXPECT_EQ(entries, 1);
    // The phase after the solve finds only the stored chain: the loop ends.
    EXPECT_TRUE(
        debug_logged_in_order({"FLWRTM[0]: Phase 1. New LUT minimization constraints: 0",
                               "FLWRTM[0]: Phase 1. Finished", "Additionally used 0 iterm slots and 0 oterm slots"}));
}

TEST_F(RtmLutChains, ChainCapacitiesGrowWithTheCubeOfTheExcess)
{
    struct CASE
    {
        int lut_delay;
        int depth;
        long capacity;
    };
    for (const CASE& c : {CASE{1, 1, 100}, CASE{1, 2, 800}, CASE{1, 3, 2700}, CASE{0, 2, 800}, CASE{2, 3, 800},
                          CASE{2, 4, 800}, CASE{3, 7, 2700}}) {
        SCOPED_OPTION delay(CFG::RTM_EARLY_RETIMER_LUT_DELAY, c.lut_delay);
        EXPECT_EQ(RTM_MIN_COST_FLOW_RETIMER::get_arc_capacity_for_lut_chain(c.depth), c.capacity)
            << c.lut_delay << " " << c.depth;
    }
    SCOPED_OPTION factor(CFG::RTM_EARLY_RETIMER_LUT_CHAIN_COST_FACTOR, 3);
    EXPECT_EQ(RTM_MIN_COST_FLOW_RETIMER::get_arc_capacity_for_lut_chain(2), 24);
}

// Each incentive on the two holders of an early retiming: the 8-bit
// network simplex (the default) and, without it, incremental cost scaling.
// The design has no DSP, carry chain or flip-flop control, so the counts
// are 0; a holder that cannot carry an incentive stops the request.
TEST_F(RtmLutChains, IncentivesRunOnTheHoldersThatCarryThem)
{
    const std::string dsp_error = "We don't support network simplex/non-incremental cost-scaling when doing LUT depth "
                                  "minimization in the early retimer yet";
    const std::string carry_error =
        "We don't support incremental/non-incremental cost-scaling when retiming for carry chain during the early "
        "retimer";
    struct CASE
    {
        std::vector<std::pair<const char*, const char*>> options;
        std::string line;
        std::string ns_error;
        std::string cs_error;
    };
    const std::vector<CASE> cases = {
        {{{"RTM_USE_FREE_FF_AFTER_LUT_IN_EARLY_RETIMER", "on"}, {"RTM_EARLY_RETIMER_FREE_FF_INCENTIVE_COST", "1"}},
         "Adding free FF incentivization arcs",
         "",
         ""},
        {{{"RTM_EARLY_RETIMER_DSP_PIPELINE_STAGES", "2"}}, "Added 0 DSP iterm incentivization arcs", dsp_error, ""},
        {{{"RTM_EARLY_RETIMING_DEMUX_SCLR", "on"}, {"RTM_EARLY_RETIMER_DEMUX_COST", "1"}},
         "Added 0 arcs to penalize demuxing",
         "",
         ""},
        {{{"RTM_EARLY_RTM_ALLOW_CARRY_CHAIN_DRIX_POST_PLAN", "on"}},
         "Added 0 incentivization arcs for carry chain drix slots",
         "",
         carry_error},
    };
    for (const CASE& c : cases) {
        for (const bool ns : {true, false}) {
            SCOPED_TRACE(c.line + (ns ? " network simplex" : " cost scaling"));
            cfg_clear_all();
            for (const auto& o : c.options) cfg_set_value(o.first, o.second);
            cfg_set_value("RTM_EARLY_RETIMER_NETWORK_SIMPLEX", ns ? "on" : "off");
            RTM_CFG::refresh_all_cfgs();
            m_flow.reset();
            msg_clear_records();
            const std::string& error = ns ? c.ns_error : c.cs_error;
            EXPECT_EQ(request(), error.empty());
            std::string posted;
            for (const MSG_POSTED& m : msg_posted_messages())
                if (m.type == MSG_POST_TYPE_ERROR) posted += m.text;
            if (error.empty()) {
                EXPECT_EQ(posted, "");
                EXPECT_TRUE(debug_logged_containing(c.line));
                EXPECT_TRUE(
                    debug_logged_containing(ns ? "Running small network simplex" : "Running incremental cost-scaling"));
            } else {
                EXPECT_NE(posted.find(error), std::string::npos) << posted;
            }
        }
    }
}

// Re-based phases on both holders: every phase after the first solves on
// top of the last, and the request completes with the same chain stored.
TEST_F(RtmLutChains, IncrementalSolvingReBasesEachPhase)
{
    for (const bool ns : {true, false}) {
        SCOPED_TRACE(ns ? "network simplex" : "cost scaling");
        cfg_clear_all();
        cfg_set_value("RTM_EARLY_RETIMER_INCREMENTAL_SOLVING", "on");
        cfg_set_value("RTM_EARLY_RETIMER_NETWORK_SIMPLEX", ns ? "on" : "off");
        RTM_CFG::refresh_all_cfgs();
        m_flow.reset();
        msg_clear_records();
        EXPECT_TRUE(request());
        for (const MSG_POSTED& m : msg_posted_messages()) EXPECT_NE(m.type, MSG_POST_TYPE_ERROR) << m.text;
        EXPECT_TRUE(debug_logged_in_order({"FLWRTM[0]: Phase 0. Max depth: 4.00",
                                           "FLWRTM[0]: Phase 1. New LUT minimization constraints: 0",
                                           "FLWRTM[0]: Phase 1. Finished"}));
    }
}

TEST_F(RtmLutChains, VerboseDepthLinesFollowTheWalk)
{
    cfg_set_value("RTM_EARLY_RETIMER_VERBOSE", "on");
    RTM_CFG::refresh_all_cfgs();
    EXPECT_TRUE(request());
    // Each edge is logged before its source is computed, and each node's
    // depth after its sources'.
    EXPECT_TRUE(debug_logged_in_order(
        {"visiting incoming node", "Incoming src", " depth 4 terminals (1):", "Phase 0. Max depth: 4.00"}));
}
