// The run state's hold-fix cost of a hold constraint: the estimator's cost
// at the constraint's destination slot, 1.0 without an estimator.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/gen/gen_profile_bins.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_hold_fix_cost_est.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Each test starts from a fresh design session read from a small register chain. Options are set
// first, then build() makes the run state, which decides during initialisation whether there is an
// estimator.
class RtmHoldFixCost : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side from sharing one file.
        m_path = testing::TempDir() + "rtm_hold_fix_cost_" + std::to_string(::getpid()) + ".blif";
        m_session = rtm_test_blif_session(m_path, s_register_chain_blif);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }

    void TearDown() override
    {
        // The state holds raw pointers into the session's design and facade, so it must go before
        // the session does.
        m_state.reset();
        cfg_clear_all();
        // Clearing the stored values is followed by a refresh so that the RTM_CFG options do not
        // carry a test's settings into the next one.
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", -1);
        m_session.reset();
        std::remove(m_path.c_str());
    }

    RTM_FLOW_STATE& build(bool early = false)
    {
        // Replaces any earlier state, so a reference returned by a previous build() is no longer
        // valid.
        m_state =
            std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
        // An early run happens after routing, with the early-retiming data.
        if (early) KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("routed");
        const RTM_EARLY_RETIME::ITERM_SET no_iterms;
        RTM_EARLY_RETIME early_data(no_iterms, no_iterms);
        // The singleton points at a local object, so it is set only around initialize() and
        // cleared before this function returns; otherwise it would dangle.
        if (early) RTM_EARLY_RETIME::m_singleton = &early_data;
        const std::string error = internal_error_text([&] { m_state->initialize(&m_session->env(), early); });
        RTM_EARLY_RETIME::m_singleton = nullptr;
        // Initialisation may end at a part that is "not built yet"; rfind at position 0 tests for
        // that prefix. Any other error text fails the test, but the state is returned either way.
        EXPECT_TRUE(error.empty() || error.rfind("not built yet: ", 0) == 0) << error;
        return *m_state;
    }

    // A hold constraint whose destination slot is dual-graph edge `edge2`.
    static RBF_EDGE hold_edge(uint32_t edge2)
    {
        RBF_EDGE e;
        // `edge2` goes in unchecked, which lets tests build constraints whose destination edge is
        // missing or outside the graph.
        e.set_record(1, 2, 0, RBF_EDGE::STATIC_HOLD, RBF_EDGE::INVALID_ID, edge2, 0);
        return e;
    }

    // The dual-graph edge of the first slot of a type.
    unsigned int first_edge_of_type(RTM_NODE_TYPE type) const
    {
        // Needs a state from build(). The search goes from edge to slot id to slot type and stops
        // at the lowest matching edge id.
        const RTM_DUAL_GRAPH& g = *m_state->dual_graph();
        const RTM_DRIX_SLOT_MGR& mgr = *m_state->drix_slot_mgr();
        for (unsigned int e = 0; e < g.get_num_edges(); ++e)
            if (mgr.get_slot_from_slot_id(g.get_edge(e).get_drix_slot_id()).get_type() == type) return e;
        // This failure does not stop the test: the caller carries on with edge 0, but the test is
        // already marked as failed.
        ADD_FAILURE() << "no slot of type " << static_cast<int>(type);
        return 0;
    }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    // Declared after the session, so even without TearDown it is destroyed first.
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

TEST_F(RtmHoldFixCost, TheEstimatorCostsOneEverywhere)
{
    const CDB_CHIP_DB_ENTRY* chip_db =
        m_session->facade().get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry();
    // Built directly from the chip database and the device, without a run state.
    const RTM_HOLD_FIX_COST_EST est(*chip_db, *m_session->design().device);
    // The ids include 0, values with high bits set and the largest 32-bit value; none of them may
    // change the cost.
    for (unsigned int gid : {0u, 1u, 0x80000001u, 0x20000000u, 0xFFFFFFFEu, 0xFFFFFFFFu})
        EXPECT_EQ(est.get_cost_est(gid), 1.0f) << gid;
}

TEST_F(RtmHoldFixCost, WithoutAnEstimatorEveryConstraintCostsOne)
{
    // Post-fit with the default (estimator disabled), and early runs.
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "early" : "post-fit");
        // The option would allow the estimator, so a null pointer in the early round is due to the
        // early run alone.
        if (early) cfg_set_value("RTM_HOLD_FIX_COST_EST_DISABLE", "off");
        RTM_FLOW_STATE& s = build(early);
        EXPECT_EQ(s.hold_fix_cost_est(), nullptr);
        // The profile bin was never opened, so the construction step was not even entered.
        EXPECT_EQ(GEN_PROFILE_BINS::get_record("RTM_HOLD_FIX_COST_EST").opened, 0);
        // With an estimator, 0xFFFFFFFF would raise an error. Here it costs 1.0 like the others,
        // because the answer comes before any lookup of the edge.
        for (uint32_t edge2 : {0u, 0xFFFFFFFFu, 123456u}) EXPECT_EQ(s.get_hold_fix_cost_est(hold_edge(edge2)), 1.0f);
        // Gives the next round a new session and default options. The pair is closed by SetUp() so
        // that the framework's own TearDown() finds a complete fixture at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(RtmHoldFixCost, TheEstimatorAnswersForTheDestinationSlot)
{
    // Has to come before build(), since the estimator is made during initialisation.
    cfg_set_value("RTM_HOLD_FIX_COST_EST_DISABLE", "off");
    RTM_FLOW_STATE& s = build();
    ASSERT_NE(s.hold_fix_cost_est(), nullptr);
    const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record("RTM_HOLD_FIX_COST_EST");
    EXPECT_EQ(bin.opened, 1);
    // One opening and one closing show that construction ran once and left the bin balanced.
    EXPECT_EQ(bin.closed, 1);
    EXPECT_EQ(s.get_hold_fix_cost_est(hold_edge(first_edge_of_type(RTM_NODE_TYPE_RE))), 1.0f);
    EXPECT_EQ(s.get_hold_fix_cost_est(hold_edge(first_edge_of_type(RTM_NODE_TYPE_FF))), 1.0f);
    // An edge id the dual graph does not have.
    EXPECT_EQ(internal_error_text([&] { s.get_hold_fix_cost_est(hold_edge(s.dual_graph()->get_num_edges())); }),
              "is_valid_edge_id(edge_id)");
    // Without a destination slot, or a slot without a location: developer
    // assertions, fatal by default.
    const RBF_EDGE no_dst = hold_edge(0xFFFFFFFFu);
    EXPECT_EQ(internal_error_text([&] { s.get_hold_fix_cost_est(no_dst); }),
              "No destination location for hold constraint: " + no_dst.dump());
    const unsigned int ff_edge = first_edge_of_type(RTM_NODE_TYPE_FF);
    const RTM_DRIX_SLOT ff_slot =
        s.drix_slot_mgr()->get_slot_from_slot_id(s.dual_graph()->get_edge(ff_edge).get_drix_slot_id());
    CDB_ATOM_NODE* ff_atom = ff_slot.get_atom_node(*s.drix_slot_mgr());
    ASSERT_NE(ff_atom, nullptr);
    // Kept so that the atom can be put back after the check; the atom belongs to the session's
    // design, not to the state.
    const int location = ff_atom->get_location_index();
    // Changed after build(), yet the next query must see it: the location is read at query time
    // and not stored beforehand.
    ff_atom->set_location_index(-1);
    EXPECT_EQ(internal_error_text([&] { s.get_hold_fix_cost_est(hold_edge(ff_edge)); }),
              "No gid for constraint destination: " + ff_slot.get_detailed_string(*s.drix_slot_mgr()));
    ff_atom->set_location_index(location);
}

// Developer assertions are decided once per process: this test turns them
// off before anything asks.
TEST_F(RtmHoldFixCost, WithDeveloperAssertionsOffTheWarningIsLoggedAndTheCostIsOne)
{
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    cfg_set_value("RTM_HOLD_FIX_COST_EST_DISABLE", "off");
    RTM_FLOW_STATE& s = build();
    // If something in this process had already asked, the option would come too late; stopping
    // here avoids fatal assertions further down.
    ASSERT_TRUE(RTM_CFG::is_dev_ie_disabled());
    // Drops what build() logged, so the matches below can only come from the queries.
    msg_clear_records();
    const RBF_EDGE no_dst = hold_edge(0xFFFFFFFFu);
    EXPECT_EQ(s.get_hold_fix_cost_est(no_dst), 1.0f);
    EXPECT_TRUE(debug_logged_containing("Internal Warning: Sub-system: RTM, File: "));
    EXPECT_TRUE(debug_logged_containing("No destination location for hold constraint: " + no_dst.dump()));
    const unsigned int ff_edge = first_edge_of_type(RTM_NODE_TYPE_FF);
    CDB_ATOM_NODE* ff_atom = s.drix_slot_mgr()
                                 ->get_slot_from_slot_id(s.dual_graph()->get_edge(ff_edge).get_drix_slot_id())
                                 .get_atom_node(*s.drix_slot_mgr());
    // Not restored, because the session and its atoms are dropped after this test.
    ff_atom->set_location_index(-1);
    EXPECT_EQ(s.get_hold_fix_cost_est(hold_edge(ff_edge)), 1.0f);
    EXPECT_TRUE(debug_logged_containing("No gid for constraint destination: "));
}

}  // namespace
