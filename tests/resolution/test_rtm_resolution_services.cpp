// The services a resolution round calls (keeper of a slot, edge-state line,
// node-to-slot check) and the run state's resolution accessors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/msg/msg.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_resolution_run.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Checks resolution services against a run state built from a register chain. Tests that need a
// resolution make it from the shared run, and the lookup and edge-state tests open a round on it
// with zero solutions. Expected values come straight from the run's graph and slots, so they do
// not depend on the service under test. Output is checked through the debug log, which the fixture
// turns on for each test, and broken preconditions through the text of the internal error.
class RtmResolutionServices : public ::testing::Test
{
protected:
    RtmResolutionServices() : m_run("register_chain", s_register_chain_blif) { msg_set_debug_channel("rtm", 2); }
    ~RtmResolutionServices() override { msg_set_debug_channel("rtm", -1); }

    // A dual-graph edge whose slot holds no register at round start.
    unsigned int empty_edge()
    {
        // The lowest matching edge id wins, so repeated calls agree as long as the graph's
        // register counts stay the same.
        for (unsigned int e = 0; e < m_run.graph().get_num_edges(); ++e)
            if (m_run.graph().get_edge(e).get_reg_count() == 0) return e;
        // ADD_FAILURE does not end the test: the caller goes on with edge 0, which does hold a
        // register in that case.
        ADD_FAILURE() << "every slot holds a register";
        return 0;
    }
    std::string prefix(unsigned int e)
    {
        // Edge 3 with keeper node 17 gives "  3(17): ". Asking the graph edge instead of the
        // resolution leaves the resolution's keeper record untouched.
        const RNL_NODE_P keeper = m_run.graph().get_edge(e).get_keeper_node(m_run.slots());
        return "  " + std::to_string(e) + "(" + std::to_string(keeper.get_id()) + "): ";
    }

    RTM_TEST_RESOLUTION_RUN m_run;
};

TEST_F(RtmResolutionServices, KeeperLookupIsRecordedOnlyInARound)
{
    const std::unique_ptr<RTM_RESOLUTION> resolution = m_run.make_resolution();
    const unsigned int e = 0;
    const RNL_NODE_P keeper = m_run.graph().get_edge(e).get_keeper_node(m_run.slots());
    EXPECT_EQ(resolution->get_keeper_node_from_rdg_edge_id(e), keeper);
    // Before a round is open the lookup answers but leaves no entry.
    EXPECT_EQ(resolution->edge_keeper().size(), 0u);

    const RTM_RETIMING_SOLUTION zero = m_run.zero_solution();
    resolution->initialize_for_new_round(&zero, &zero, false, false);
    const unsigned int empty = empty_edge();
    // The entry must be absent here, or the check after the lookup would not show that the lookup
    // made it.
    ASSERT_FALSE(resolution->edge_keeper().exists(empty));
    const RNL_NODE_P empty_keeper = resolution->get_keeper_node_from_rdg_edge_id(empty);
    ASSERT_TRUE(resolution->edge_keeper().exists(empty));
    // The record holds the keeper's node id, not the node itself.
    EXPECT_EQ(resolution->edge_keeper().at(empty), empty_keeper.get_id());
    // A second lookup answers the same keeper.
    EXPECT_EQ(resolution->get_keeper_node_from_rdg_edge_id(empty), empty_keeper);
    resolution->finalize_for_new_round();
    EXPECT_EQ(resolution->edge_keeper().size(), 0u);
}

TEST_F(RtmResolutionServices, EdgeStateLine)
{
    const std::unique_ptr<RTM_RESOLUTION> resolution = m_run.make_resolution();
    const RTM_RETIMING_SOLUTION zero = m_run.zero_solution();
    resolution->initialize_for_new_round(&zero, &zero, false, false);
    const unsigned int e = empty_edge();
    const std::string keeper_name = m_run.keeper_name(e);
    const std::string empty_line = prefix(e) + "reg=N byp=N Q=[]       (" + keeper_name + ")";

    resolution->dump_edge_state(e, true);
    // This must come before the dump with false: that one logs a line with the same prefix, which
    // would then be found here.
    EXPECT_FALSE(rtm_logged_containing(prefix(e)));
    resolution->dump_edge_state(e, false);
    EXPECT_TRUE(rtm_logged(empty_line));

    // Registers without origin, front to back, one blank between them.
    RES_EDGE_STATE& state = resolution->edge_states()[e];
    // The origin edge stays at its default, printed as 4294967295, the largest 32-bit unsigned
    // value.
    QUEUE_POWERS_UP_INFO high;
    high.m_power_up = true;
    high.m_dont_care = true;
    state.push(high);
    state.push(QUEUE_POWERS_UP_INFO());
    state.m_bypassed = true;
    resolution->dump_edge_state(e, true);
    // The same flag that suppressed the empty edge now lets the line through. reg stays N although
    // two registers are queued, so that field does not follow the queue.
    EXPECT_TRUE(rtm_logged(prefix(e) +
                           "reg=N byp=Y Q=[4294967295->High, Dont Care (-1) 4294967295->Low, Care (-1)]       (" +
                           keeper_name + ")"));
    // Ids run from 0 to the edge count minus one, so the count itself is the first id out of
    // range.
    EXPECT_EQ(internal_error_text([&] { resolution->dump_edge_state(m_run.graph().get_num_edges(), false); }),
              "rdg_edge_id < m_edge_state.size()");
}

TEST_F(RtmResolutionServices, NodeToSlotCheck)
{
    const std::unique_ptr<RTM_RESOLUTION> resolution = m_run.make_resolution();
    // Passing on the untouched run shows that the error below comes from the added gid.
    resolution->verify_node_drix_slot_mapping();

    // A routing-element gid on the anchor of a flip-flop slot.
    const RTM_DRIX_SLOT_MGR& slots = m_run.slots();
    for (unsigned int e = 0; e < m_run.graph().get_num_edges(); ++e) {
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(m_run.graph().get_edge(e).get_drix_slot_id());
        if (slot.get_type() != RTM_NODE_TYPE_FF) continue;
        const RNL_NODE_P anchor = m_run.rnl()->find_node(slot.get_id());
        // The slot type makes the left side of the checked equality false and the gid makes the
        // right side true, so the two disagree.
        m_run.state().rtm_netlist()->register_rtm_node_with_re_gid(anchor.get_rtm_node(), 0x12345);
        EXPECT_EQ(internal_error_text([&] { resolution->verify_node_drix_slot_mapping(); }),
                  "(drix_slot.get_type() == RTM_NODE_TYPE_RE) == (rnl_netlist->get_re_gid_for_node(anchor_node) != "
                  "DEV_ILLEGAL_GLOBAL_ID)");
        return;
    }
    // Without this, a design with no flip-flop slot would pass with the mismatch never tried.
    ADD_FAILURE() << "no flip-flop slot";
}

TEST_F(RtmResolutionServices, RunStateAccessorsWhileAbsent)
{
    // A run state that was not built has neither.
    const RTM_FLOW_STATE state;
    EXPECT_FALSE(state.resolution_available());
    EXPECT_EQ(internal_error_text([&] { state.resolution(); }), "resolution_available()");
    // The reading accessor answers null when there is no solution, while the one for update raises
    // an internal error.
    EXPECT_EQ(state.debug_cumulative_solution(), nullptr);
    EXPECT_EQ(internal_error_text([&] { const_cast<RTM_FLOW_STATE&>(state).debug_cumulative_solution_for_update(); }),
              "m_debug_cumulative_solution");
}

}  // namespace
