// The run state's restrictions on logic-block clock-enable and
// synchronous-clear register slots, on a design file whose flip-flops take
// their enables and clears through local input multiplexers into the
// block's register sites.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_format.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_lab_slots.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

class RtmFlowStateLabSlots : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string base = testing::TempDir() + "rtm_lab_slots_" + std::to_string(::getpid());
        m_path = base + ".design.json";
        rtm_test_write_lab_slots_design(base + ".blif", m_path);
        m_session = rtm_test_session(m_path);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }

    void TearDown() override
    {
        m_state.reset();
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", -1);
        m_session.reset();
        std::remove(m_path.c_str());
    }

    // Builds the post-fit run state as far as it goes (steps 59 and 60 run
    // only when their options are set).
    RTM_FLOW_STATE& build()
    {
        cfg_set_value("RTM_PRE_RESTRICT_DRIX_SLOTS", "off");
        m_state =
            std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
        const std::string error = internal_error_text([&] { m_state->initialize(&m_session->env(), false); });
        EXPECT_TRUE(error.empty() || error.rfind("not built yet: ", 0) == 0) << error;
        EXPECT_NE(m_state->constraint_graph(), nullptr);
        return *m_state;
    }

    // The dual-graph edge of the register site on a flip-flop's enable or
    // clear input; -1 when there is none.
    int site_edge(const char* ff_name) const
    {
        const RTM_DUAL_GRAPH& g = *m_state->dual_graph();
        const RTM_DRIX_SLOT_MGR& mgr = *m_state->drix_slot_mgr();
        const DEV_DEVICE& dev = *m_session->design().device;
        for (const RTM_TEST_LAB_FF& f : s_lab_slot_ffs) {
            if (std::string(f.name) != ff_name) continue;
            const unsigned int site =
                dev.find_lab_reg_site_on_port(RTM_TEST_LAB_X, RTM_TEST_LAB_Y,
                                              (f.port_type == DB_IPORT_ENA ? "ena" : "sclr") + std::to_string(f.index));
            for (unsigned int e = 0; e < g.get_num_edges(); ++e)
                if (mgr.get_slot_from_slot_id(g.get_edge(e).get_drix_slot_id()).get_global_id(mgr) == site)
                    return static_cast<int>(e);
        }
        return -1;
    }

    // Constraints of a kind: (source node, destination node, first edge,
    // second edge, weight).
    std::multiset<std::vector<long>> constraints(RBF_EDGE::EDGE_TYPE type) const
    {
        std::multiset<std::vector<long>> out;
        const RTM_CONSTRAINT_GRAPH& g = *m_state->constraint_graph();
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            const RBF_EDGE* e = g.get_edge_ptr(id);
            if (e != nullptr && e->get_type() == type)
                out.insert({static_cast<long>(e->get_src_node_id()), static_cast<long>(e->get_dst_node_id()),
                            static_cast<long>(e->get_edge1()), static_cast<long>(e->get_edge2()), e->get_weight()});
        }
        return out;
    }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

TEST_F(RtmFlowStateLabSlots, FixtureSitesAreTheBlocksRegisterSites)
{
    RTM_FLOW_STATE& s = build();
    const RTM_DRIX_SLOT_MGR& mgr = *s.drix_slot_mgr();
    const DEV_DEVICE& dev = *m_session->design().device;
    const DYGR_DIE_INFO& die = *dev.get_die_info()->get_dygr_die_info();
    for (const RTM_TEST_LAB_FF& f : s_lab_slot_ffs) {
        SCOPED_TRACE(f.name);
        const int e = site_edge(f.name);
        if (f.port_type < 0) {
            EXPECT_EQ(e, -1);
            continue;
        }
        ASSERT_GE(e, 0);
        const unsigned int gid =
            mgr.get_slot_from_slot_id(s.dual_graph()->get_edge(static_cast<unsigned int>(e)).get_drix_slot_id())
                .get_global_id(mgr);
        EXPECT_EQ(mgr.drix_util().get_lab_drix_type(gid),
                  f.port_type == DB_IPORT_ENA ? DRIX::LAB_DRIX_TYPE::CEN : DRIX::LAB_DRIX_TYPE::SCLR);
        DEV_LOCATION loc;
        ASSERT_TRUE(die.get_location(gid, loc));
        EXPECT_EQ(loc.get_component(13), RTM_TEST_LAB_X);
        EXPECT_EQ(loc.get_component(14), RTM_TEST_LAB_Y);
        EXPECT_EQ(loc.get_component(15), f.index);  // the flip-flop the site feeds
    }
    // Flip-flop and LUT sites are no logic-block register sites.
    EXPECT_EQ(mgr.drix_util().get_lab_drix_type(dev.get_ff_site(RTM_TEST_LAB_X, RTM_TEST_LAB_Y, 0)),
              DRIX::LAB_DRIX_TYPE::NONE);
}

TEST_F(RtmFlowStateLabSlots, TheBuildTiesClockEnableSlotsWhenAsked)
{
    cfg_set_value("RTM_TIE_CLOCK_ENABLE_DRIXS_IN_BLE", "on");
    build();
    EXPECT_TRUE(rtm_logged("Tied 2 lab drix clock enable slot pairs"));
}

TEST_F(RtmFlowStateLabSlots, ClockEnableSlotsOfOneGroupAreTiedToTheFirst)
{
    RTM_FLOW_STATE& s = build();
    EXPECT_FALSE(rtm_logged_containing("lab drix clock enable slot pairs"));
    const std::multiset<std::vector<long>> before = constraints(RBF_EDGE::TIED);
    s.tie_clock_enable_drixs();
    // Indexes 0, 2 and 3 share a group; index 4 is the next group's only one.
    EXPECT_TRUE(rtm_logged("Tied 2 lab drix clock enable slot pairs"));
    const std::multiset<std::vector<long>> after = constraints(RBF_EDGE::TIED);
    std::multiset<std::vector<long>> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
    // q1 and q2 are tied to q0 (never to each other): for each pair, both
    // directions between the two slots' source regions and between their
    // destination regions, where those differ, recording the later slot's
    // edge and then the first one's.
    const RTM_DUAL_GRAPH& g = *s.dual_graph();
    const RDG_EDGE& first = g.get_edge(static_cast<unsigned int>(site_edge("q0")));
    std::multiset<std::vector<long>> expected;
    for (const char* other : {"q1", "q2"}) {
        const RDG_EDGE& e = g.get_edge(static_cast<unsigned int>(site_edge(other)));
        const std::pair<long, long> ends[2] = {{e.get_src_node_id(), first.get_src_node_id()},
                                               {e.get_dst_node_id(), first.get_dst_node_id()}};
        for (const auto& uv : ends) {
            if (uv.first == uv.second) continue;
            expected.insert({uv.first, uv.second, static_cast<long>(e.get_id()), static_cast<long>(first.get_id()), 0});
            expected.insert({uv.second, uv.first, static_cast<long>(first.get_id()), static_cast<long>(e.get_id()), 0});
        }
    }
    EXPECT_EQ(added, expected);
    // q1 shares q0's multiplexer region, q2 does not: three ties in all.
    EXPECT_EQ(added.size(), 6u);
}

TEST_F(RtmFlowStateLabSlots, ClockEnableSlotsWithDifferentRegisterCountsEndTheRun)
{
    // Again with a register placed in the enable site of flip-flop 1: its
    // group also holds q0's, q1's and q2's empty sites.
    TearDown();
    const std::string base = testing::TempDir() + "rtm_lab_slots_reg_" + std::to_string(::getpid());
    m_path = base + ".design.json";
    rtm_test_write_lab_slots_design(base + ".blif", m_path, true);
    m_session = rtm_test_session(m_path);
    msg_set_debug_channel("rtm", 2);
    RTM_FLOW_STATE& s = build();
    const RTM_DUAL_GRAPH& g = *s.dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *s.drix_slot_mgr();
    const DEV_DEVICE& dev = *m_session->design().device;
    const unsigned int site = dev.find_lab_reg_site_on_port(RTM_TEST_LAB_X, RTM_TEST_LAB_Y, "ena1");
    // The clock-enable slots of the group in edge order, with their counts.
    std::vector<const RDG_EDGE*> group;
    for (unsigned int e = 0; e < g.get_num_edges(); ++e) {
        const unsigned int gid = mgr.get_slot_from_slot_id(g.get_edge(e).get_drix_slot_id()).get_global_id(mgr);
        if (mgr.drix_util().get_lab_drix_type(gid) == DRIX::LAB_DRIX_TYPE::CEN &&
            gid != dev.find_lab_reg_site_on_port(RTM_TEST_LAB_X, RTM_TEST_LAB_Y, "ena4"))
            group.push_back(&g.get_edge(e));
    }
    const auto placed = std::find_if(group.begin(), group.end(), [&](const RDG_EDGE* e) {
        return mgr.get_slot_from_slot_id(e->get_drix_slot_id()).get_global_id(mgr) == site;
    });
    ASSERT_NE(placed, group.end());
    ASSERT_EQ((*placed)->get_reg_count(), 1);
    ASSERT_GE(group.size(), 2u);
    // The first slot of the group whose count differs from the group's first.
    const RDG_EDGE* first = group.front();
    const RDG_EDGE* other = *std::find_if(
        group.begin(), group.end(), [&](const RDG_EDGE* e) { return e->get_reg_count() != first->get_reg_count(); });
    const std::string text = rtm_format(
        "Cannot tie the following slots together becaused of mismatched register count (%d and %d resp.):\n%s\n%s",
        first->get_reg_count(), other->get_reg_count(),
        mgr.get_slot_from_slot_id(first->get_drix_slot_id()).get_detailed_string(mgr).c_str(),
        mgr.get_slot_from_slot_id(other->get_drix_slot_id()).get_detailed_string(mgr).c_str());
    EXPECT_EQ(internal_error_text([&] { s.tie_clock_enable_drixs(); }), text);
}

TEST_F(RtmFlowStateLabSlots, MultiplexerFedSlotsGainNoRegisters)
{
    struct CASE
    {
        bool ce;
        bool sclr;
        std::vector<const char*> restricted;  // besides the first of q0 and q1 when ce is on
        int clken_count;
        int sclr_count;
    };
    const CASE cases[] = {
        {true, false, {"q2", "q3"}, 3, 0},
        {false, true, {"q4"}, 0, 1},
        {true, true, {"q2", "q3", "q4"}, 3, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string("ce ") + (c.ce ? "on" : "off") + ", sclr " + (c.sclr ? "on" : "off"));
        TearDown();
        SetUp();
        RTM_FLOW_STATE& s = build();
        cfg_set_value("RTM_CE_LEIM_IS_NOT_DRIX", c.ce ? "on" : "off");
        cfg_set_value("RTM_SCLR_LEIM_IS_NOT_DRIX", c.sclr ? "on" : "off");
        RTM_CFG::refresh_all_cfgs();
        msg_clear_records();
        const std::multiset<std::vector<long>> before = constraints(RBF_EDGE::RESTRICT_SLOT_USE);
        s.disable_ce_sclr_leims();
        EXPECT_TRUE(debug_logged_in_order({"Disabled " + std::to_string(c.clken_count) + " clken leims",
                                           "Disabled " + std::to_string(c.sclr_count) + " sclr leims"}));
        const std::multiset<std::vector<long>> after = constraints(RBF_EDGE::RESTRICT_SLOT_USE);
        std::multiset<std::vector<long>> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(added, added.end()));
        std::set<long> restricted_edges;
        for (const std::vector<long>& r : added) {
            EXPECT_EQ(r[2], r[3]);  // from a slot to itself
            EXPECT_EQ(r[4], 0);
            restricted_edges.insert(r[2]);
        }
        std::set<long> expected;
        for (const char* ff : c.restricted) expected.insert(site_edge(ff));
        // q0 and q1 share a multiplexer: only the one first in edge order.
        if (c.ce) expected.insert(std::min(site_edge("q0"), site_edge("q1")));
        EXPECT_EQ(restricted_edges, expected);
    }
}

TEST_F(RtmFlowStateLabSlots, OtherFamilyRefusesBoth)
{
    cfg_set_value("RTM_TIE_CLOCK_ENABLE_DRIXS_IN_BLE", "on");
    cfg_set_value("RTM_CE_LEIM_IS_NOT_DRIX", "on");
    DEV_DEVICE& dev = *m_session->design().device;
    dev.get_basic_info()->set_family_enum(48);
    RTM_FLOW_STATE state(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
    EXPECT_EQ(internal_error_text([&] { state.tie_clock_enable_drixs(); }), "is_vk()");
    EXPECT_EQ(internal_error_text([&] { state.disable_ce_sclr_leims(); }), "is_vk()");
    dev.get_basic_info()->set_family_enum(DEV_FAMILY_28);
}

}  // namespace
