// The slot scan with developer assertions turned off: a register it cannot
// compare is reported on the debug log and skipped. Developer assertions are
// decided once per process, hence a test program of its own.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "rtm/config/rtm_cfg.h"
#include "tests/resolution/rtm_test_resolution_checks.h"
#include "tests/support/rtm_test_graphs.h"

namespace {

// r1 (clk1) behind n; q (clk2) and u (clk3) reach n over wires.
constexpr const char* s_three_clocks_blif = R"(.model three_clocks
.inputs a b c clk1 clk2 clk3
.outputs y
.latch a p re clk1 0
.latch b q re clk2 0
.latch c u re clk3 0
.names p q u n
111 1
.latch n r1 re clk1 0
.names r1 y
1 1
.end
)";

TEST(RtmResolutionSlotScanWarnings, UncomparableRegistersAreSkipped)
{
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    RTM_TEST_OPEN_ROUND round("three_clocks", s_three_clocks_blif);
    ASSERT_TRUE(RTM_CFG::is_dev_ie_disabled());
    RTM_TEST_RESOLUTION_RUN& run = round.run();
    const unsigned int r1 = run.edge_of_keeper("r1"), q = run.edge_of_keeper("q"), u = run.edge_of_keeper("u");
    const unsigned int n = run.graph().get_edge(r1).get_src_node_id();
    unsigned int wire = RDG_INVALID_EDGE_ID;
    for (unsigned int e : run.node_edges(n, true))
        if (!run.graph().get_edge(e).get_reg_count()) wire = e;
    ASSERT_NE(wire, RDG_INVALID_EDGE_ID);

    const TDB_NODE* q_reg = rtm_test_timing_node(round.res().get_keeper_node_from_rdg_edge_id(q));
    rtm_test_drop_clock_oterm(q_reg);
    std::string q_name;
    q_reg->get_string_name(q_name);

    // Behind r1's own register: one from a slot that is no register, one
    // without clock source, then one of another clock.
    round.push(r1, wire);
    round.push(r1, q);
    const std::set<std::string> before = round.bounds(RBF_EDGE::BOUNDED);
    round.lags(n, 0, 1, 1);
    msg_clear_records();
    EXPECT_EQ(round.res().check_for_incompatible_regs_in_slot(), 0);
    EXPECT_EQ(RTM_TEST_OPEN_ROUND::count_logged("Internal Warning: Sub-system: RTM, File: "), 2);
    EXPECT_TRUE(rtm_logged_containing("\ntdb node for " + run.keeper_name(wire) + " not register"));
    EXPECT_TRUE(rtm_logged_containing("\nNo clock oterm for " + q_name));

    round.push(r1, u);
    EXPECT_EQ(round.res().check_for_incompatible_regs_in_slot(), 1);
    EXPECT_EQ(round.added_bounds(RBF_EDGE::BOUNDED, before),
              std::set<std::string>{"r(" + std::to_string(n) + ") <= 0"});
}

}  // namespace
