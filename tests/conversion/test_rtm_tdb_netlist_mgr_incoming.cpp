// The incoming adjustment of a register placed in a routing element, on a
// post-fit run state of a small design whose timing netlist gets the
// register by hand: keeper -> q node -> one routing-element node with two
// loads. The delay model's pre-site tco delta of the element moves from the
// loads onto the keeper's output edge.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

constexpr int NO = MC_MICRO_DELAYS::INVALID_DELAY;

class RtmIncomingAdjustment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = ::testing::TempDir() + "rtm_incoming_" + std::to_string(::getpid()) + ".blif";
        m_session = rtm_test_blif_session(m_path, s_register_chain_blif);
        m_state = rtm_test_build_post_fit_state(*m_session);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        ASSERT_NE(m_state->delay_model(), nullptr);
        const DEV_DEVICE& dev = *m_session->design().device;
        for (int i = 0; i < dev.get_num_routing_elements() && m_wire == 0; ++i) {
            const unsigned int gid = static_cast<unsigned int>(i) | DEV_RE_GID_BIT;
            DEV_ROUTE_INFO ri;
            if (dev.get_route_info(gid, ri) && ri.element == DEV_RE_KIND_WIRE) m_wire = gid;
        }
        ASSERT_NE(m_wire, 0u);
        build();
    }
    void TearDown() override
    {
        m_state.reset();
        m_session.reset();
        msg_set_debug_channel("rtm", -1);
        std::remove(m_path.c_str());
    }

    TDB_NETLIST& tdb() { return *m_state->tdb_netlist_mgr()->tdb_netlist(); }
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t, int v)
    {
        TDB_EDGE* e = tdb().create_edge_internal(s, d, t);
        for (unsigned long c = 0; c < corners().get_num_corners(); ++c)
            e->set_4_delays(v, v, v + 1, v + 1, corners().get_corner(c));
        return e;
    }
    const RTM_CORNER_MGR& corners() { return *m_state->tdb_netlist_mgr()->get_corner_mgr(); }
    MC_MICRO_DELAYS load(const TDB_EDGE* e)
    {
        MC_MICRO_DELAYS v;
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(e, false, v, &corners(), &tdb());
        return v;
    }
    // The register placed at the wire: its data node d feeds the keeper k,
    // k drives its output node q, q the routing-element node r, and r two
    // loads.
    void build()
    {
        CDB_ATOM_NETLIST& atoms = *m_session->design().atoms;
        CDB_ATOM_NODE* reg = atoms.create_atom(CDB_ATOM_KIND_FF, "top|re_reg");
        reg->set_element_kind(CUT_REGISTER_KIND_DRIX);
        reg->set_location_index(static_cast<int>(m_wire));
        tdb().create_cell(reg->get_id(), reg);
        TDB_NODE* src = tdb().create_node("top|re_reg|src", 0, -1);
        TDB_NODE* d = tdb().create_node("top|re_reg|d", 0, reg->get_id());
        m_keeper = tdb().create_node("top|re_reg|k", TDB_NODE_FLAG_REG, reg->get_id());
        TDB_NODE* q = tdb().create_node("top|re_reg|q", 0, reg->get_id());
        tdb().set_node_oterm(q, atoms.add_oterm(reg, DB_OPORT_REG_OUT, 0, "q"));
        TDB_NODE* r = tdb().create_node("top|re_reg|r", 0, -1);
        tdb().register_node_with_re_gid(r, m_wire);
        edge(src, d, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, 10);
        edge(d, m_keeper, TDB_EDGE_FANIN_TYPE_SYNCH, 0);
        m_q_edge = edge(m_keeper, q, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, 100);
        edge(q, r, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, 0);
        m_load[0] = edge(r, tdb().create_node("top|load0", 0, -1), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, 200);
        m_load[1] = edge(r, tdb().create_node("top|load1", 0, -1), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, 300);
    }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    unsigned int m_wire = 0;
    TDB_NODE* m_keeper = nullptr;
    TDB_EDGE* m_q_edge = nullptr;
    std::array<TDB_EDGE*, 2> m_load{};
};

// Value i of corner c of a record.
int l_at(const MC_MICRO_DELAYS& v, unsigned long c, int i)
{
    const MICRO_DELAYS& m = v[c];
    return i == 0 ? m.min_rise : i == 1 ? m.min_fall : i == 2 ? m.max_rise : m.max_fall;
}

TEST_F(RtmIncomingAdjustment, TheSiteDeltaMovesFromTheLoadsOntoTheKeepersOutputEdge)
{
    const MC_MICRO_DELAYS delta = m_state->delay_model()->get_mc_pre_drix_tco_delta_gid(m_wire);
    // A load without a minimum rise in the first corner: that value stays
    // missing, and the other load's value still moves by the whole delta.
    m_load[0]->set_4_delays(201, NO, 201, 200, corners().get_corner(0));
    const MC_MICRO_DELAYS q_before = load(m_q_edge);
    const MC_MICRO_DELAYS load_before[2] = {load(m_load[0]), load(m_load[1])};

    m_state->tdb_netlist_mgr()->adjust_incoming_drix_delays(&tdb());

    const MC_MICRO_DELAYS q_after = load(m_q_edge);
    const MC_MICRO_DELAYS load_after[2] = {load(m_load[0]), load(m_load[1])};
    bool some_delta = false;
    for (unsigned long c = 0; c < corners().get_num_corners(); ++c) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("corner " + std::to_string(c) + " value " + std::to_string(i));
            const int d = l_at(delta, c, i);
            ASSERT_NE(d, NO);
            some_delta = some_delta || d != 0;
            EXPECT_EQ(l_at(q_after, c, i), l_at(q_before, c, i) + d);
            for (int k = 0; k < 2; ++k) {
                const int before = l_at(load_before[k], c, i);
                EXPECT_EQ(l_at(load_after[k], c, i), before == NO ? NO : before - d) << "load " << k;
            }
        }
    }
    EXPECT_TRUE(some_delta);
}

TEST_F(RtmIncomingAdjustment, AQNodeWithTwoLoadsKeepsItsDelaysWhenAssertionsAreSoft)
{
    if (!rtm_test_is_child("RTM_INCOMING_CHILD")) {
        rtm_test_run_in_child("RTM_INCOMING_CHILD", "rtm_force_disable_dev_assert=on\n");
        return;
    }
    ASSERT_TRUE(RTM_CFG::is_dev_ie_disabled());
    // A second routing-element node behind q.
    TDB_NODE* q = m_q_edge->get_dst_node(&tdb());
    edge(q, tdb().create_node("top|re_reg|r2", 0, -1), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, 0);
    const MC_MICRO_DELAYS q_before = load(m_q_edge);
    const MC_MICRO_DELAYS load_before = load(m_load[0]);
    m_state->tdb_netlist_mgr()->adjust_incoming_drix_delays(&tdb());
    EXPECT_TRUE(rtm_logged_containing("fanout not 1 (2) for |q node "));
    for (unsigned long c = 0; c < corners().get_num_corners(); ++c)
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(l_at(load(m_q_edge), c, i), l_at(q_before, c, i));
            EXPECT_EQ(l_at(load(m_load[0]), c, i), l_at(load_before, c, i));
        }
}

}  // namespace
