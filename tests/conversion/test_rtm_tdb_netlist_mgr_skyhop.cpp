// The timing-netlist manager's rebuild guard in a Skyhop compile, on the run
// state of a bundled example.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/design/design_session.h"
#include "host/khd/khd.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Pipeline registers the exploration added live only in the converted
// netlist: once one is recorded, a rebuild from scratch is refused.
TEST(RtmTdbNetlistMgrSkyhop, RebuildFromScratchIsRefusedOnceALongPathWasBroken)
{
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session("s27");
    KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("skyhop");
    std::unique_ptr<RTM_FLOW_STATE> state = rtm_test_build_post_fit_state(*session);
    ASSERT_TRUE(state->is_skyhop_flow());
    ASSERT_NE(state->constraint_graph(), nullptr);
    RTM_TDB_NETLIST_MGR& mgr = *state->tdb_netlist_mgr();
    const auto prepare = [&] { return internal_error_text([&] { mgr.pre_initial_netlist_work(); }); };

    SCOPED_OPTION<RTM_CFG_BOOL> all(RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS, true);
    state->set_force_full_timing_analysis(false);
    EXPECT_EQ(prepare(), "");
    EXPECT_TRUE(state->is_force_full_timing_analysis());

    RBF_EDGE& edge = state->constraint_graph()->get_edge(0);
    state->constraint_graph()->get_broken_long_path_info().add_path(
        RTM_BROKEN_LONG_PATH(&edge, {}, RTM_CHAIN::LACK_REG_TYPE, {}, {}, {0}));
    EXPECT_EQ(prepare(), "Cannot do a rebuild from scratch once SH has broken long paths");
    EXPECT_EQ(internal_error_text([&] { mgr.rebuild_tdb_netlist(true, false); }),
              "Cannot do a rebuild from scratch once SH has broken long paths");
    {
        // Without the option nothing is pipelined, so nothing is checked.
        SCOPED_OPTION<RTM_CFG_BOOL> off(RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS, false);
        EXPECT_EQ(prepare(), "");
    }
}

}  // namespace
