// Run preparation: slots that no clock reaches, and constraint edges that
// straddle super clock transfers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Slot ids of the restrictions a pre-restriction added: edges from a slot to
// itself of kind "restrict" with weight 0.
std::vector<int> l_restricted_slots(const RTM_FLOW_STATE& state)
{
    std::vector<int> slots;
    const RTM_CONSTRAINT_GRAPH& graph = *state.constraint_graph();
    const RTM_DUAL_GRAPH& dual = *state.dual_graph();
    for (uint32_t id = 0; id < graph.get_num_edges(); ++id) {
        const RBF_EDGE* e = graph.get_edge_ptr(id);
        if (e == nullptr || e->get_type() != RBF_EDGE::RESTRICT_SLOT_USE) continue;
        EXPECT_EQ(e->get_edge1(), e->get_edge2());
        EXPECT_EQ(e->get_weight(), 0);
        slots.push_back(dual.get_edge(e->get_edge1()).get_drix_slot_id());
    }
    std::sort(slots.begin(), slots.end());
    return slots;
}

std::string l_count_line(size_t n)
{
    return "Restricted " + std::to_string(n) + " slots since they did not have access to any clocks";
}

class RtmPreRestrict : public testing::Test
{
protected:
    void TearDown() override
    {
        m_state.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        m_session.reset();
    }

    // A post-fit run state built without the step, so that the test runs it.
    RTM_FLOW_STATE& build()
    {
        cfg_set_value("RTM_PRE_RESTRICT_DRIX_SLOTS", "off");
        m_session = rtm_test_example_session(m_example);
        m_state = rtm_test_build_post_fit_state(*m_session);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        return *m_state;
    }

    // The routing-element and input-term slots whose edge ends have no
    // relevant clock transfer: the only ones no clock can reach here.
    std::vector<int> unclocked_slots() const
    {
        std::vector<int> slots;
        const RTM_DUAL_GRAPH& dual = *m_state->dual_graph();
        const RTM_CONSTRAINT_GRAPH& g = *m_state->constraint_graph();
        for (unsigned int e = 0; e < dual.get_num_edges(); ++e) {
            const RDG_EDGE& edge = dual.get_edge(e);
            const RTM_DRIX_SLOT slot = m_state->drix_slot_mgr()->get_slot_from_slot_id(edge.get_drix_slot_id());
            if (slot.get_type() != RTM_NODE_TYPE_RE && slot.get_type() != RTM_NODE_TYPE_ITERM) continue;
            if (!g.get_relevant_cts(edge.get_src_node_id()).any() && !g.get_relevant_cts(edge.get_dst_node_id()).any())
                slots.push_back(slot.get_id());
        }
        std::sort(slots.begin(), slots.end());
        return slots;
    }

    // Runs the step and checks what it restricted against the slots no
    // clock reaches, and its count line. On the stand-in every slot left in
    // the dual graph has a relevant transfer whose clock reaches it (the
    // variable-latency cuts take the unclocked port regions out), so a
    // restriction here would be a wrong one.
    void expect_unclocked_slots_restricted()
    {
        RTM_FLOW_STATE& s = build();
        ASSERT_GT(s.dual_graph()->get_num_edges(), 100u);
        const std::vector<int> expected = unclocked_slots();
        s.pre_restrict_drix_slots();
        EXPECT_EQ(l_restricted_slots(s), expected);
        EXPECT_TRUE(rtm_logged(l_count_line(expected.size())));
        EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
        EXPECT_FALSE(s.constraint_graph()->is_batch_mode());
    }

    const char* m_example = "s298";
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

// The INI key is read once per process: each mode has a test of its own.
TEST_F(RtmPreRestrict, InParallelOnlySlotsWithoutClockAccessAreRestricted) { expect_unclocked_slots_restricted(); }

// s9234's registers leave sector rows without any: the routing sites there
// still reach the clock, whose row clocks span the registers' whole region.
TEST_F(RtmPreRestrict, SitesInSectorRowsWithoutRegistersReachTheClock)
{
    m_example = "s9234";
    expect_unclocked_slots_restricted();
}

TEST_F(RtmPreRestrict, SeriallyOnlySlotsWithoutClockAccessAreRestricted)
{
    cfg_set_value("rtm_parallel_pre_restrict_drix_slots", "off");
    expect_unclocked_slots_restricted();
}

// Without the clock map no clock names a clock-source term, so only slots
// without any relevant transfer are restricted, as with the map.
TEST_F(RtmPreRestrict, WithoutAClockMapOnlySlotsWithoutTransfersAreRestricted)
{
    cfg_set_value("RTM_ENABLE_CLOCK_MAP", "off");
    expect_unclocked_slots_restricted();
}

class RtmStraddlers : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = testing::TempDir() + "rtm_straddlers_" + std::to_string(::getpid()) + ".blif";
        m_session = rtm_test_blif_session(m_path, s_rtm_test_two_clocks_blif);
        m_state = rtm_test_build_post_fit_state(*m_session);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    void TearDown() override
    {
        m_state.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        m_session.reset();
        std::remove(m_path.c_str());
    }

    // The live edges whose end nodes share no super clock transfer, the host
    // node aside, in id order.
    std::vector<const RBF_EDGE*> straddling_edges() const
    {
        std::vector<const RBF_EDGE*> edges;
        const RTM_CONSTRAINT_GRAPH& g = *m_state->constraint_graph();
        const uint32_t host = m_state->dual_graph()->get_host_node_id();
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            const RBF_EDGE* e = g.get_edge_ptr(id);
            if (e == nullptr || e->is_disabled()) continue;
            if (e->get_src_node_id() == host || e->get_dst_node_id() == host) continue;
            if (!(g.get_super_cts_for_rdg_node(e->get_src_node_id()) &
                  g.get_super_cts_for_rdg_node(e->get_dst_node_id()))
                     .any())
                edges.push_back(e);
        }
        return edges;
    }

    // Whether the node is tied to the host both ways with weight 0.
    bool is_unmovable(uint32_t node) const
    {
        const RTM_CONSTRAINT_GRAPH& g = *m_state->constraint_graph();
        const uint32_t host = m_state->dual_graph()->get_host_node_id();
        bool to_host = false, from_host = false;
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            const RBF_EDGE* e = g.get_edge_ptr(id);
            if (e == nullptr || e->get_type() != RBF_EDGE::DONT_TOUCH || e->get_weight() != 0) continue;
            to_host |= e->get_src_node_id() == node && e->get_dst_node_id() == host;
            from_host |= e->get_src_node_id() == host && e->get_dst_node_id() == node;
        }
        return to_host && from_host;
    }

    bool spans_several_transfers(uint32_t node) const
    {
        const RTM_DONT_TOUCH* dt = m_state->dont_touch_mgr()->get_dont_touch(node);
        return dt != nullptr && dt->m_types.test(RTM_DONT_TOUCH::DT_MULTIPLE_SCTS);
    }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

// The variable-latency cuts leave only the two clocks' chains: an edge
// added between them straddles, and only its ends are frozen.
TEST_F(RtmStraddlers, BothEndsOfAStraddlingEdgeAreFrozen)
{
    RTM_CFG::RTM_FLOW_VERBOSE.m_value = true;
    ASSERT_TRUE(straddling_edges().empty());
    const RTM_CONSTRAINT_GRAPH& cg = *m_state->constraint_graph();
    const uint32_t host = m_state->dual_graph()->get_host_node_id();
    uint32_t a = host, b = host;
    for (uint32_t n = 0; n < m_state->dual_graph()->get_num_nodes(); ++n) {
        if (n == host || !cg.get_super_cts_for_rdg_node(n).any()) continue;
        if (a == host)
            a = n;
        else if (!(cg.get_super_cts_for_rdg_node(a) & cg.get_super_cts_for_rdg_node(n)).any())
            b = n;
    }
    ASSERT_NE(b, host) << "no nodes of two transfers";
    RTM_CONSTRAINT_GRAPH& g = *m_state->constraint_graph();
    RBF_EDGE* edge = nullptr;
    ASSERT_TRUE(g.add_non_timing_constraint_edge(a, b, 0, RBF_EDGE::ARCHITECTURAL, RBF_EDGE::INVALID_ID,
                                                 RBF_EDGE::INVALID_ID, &edge, {}));
    ASSERT_EQ(straddling_edges().size(), 1u);
    EXPECT_FALSE(is_unmovable(a) || is_unmovable(b));

    RTM_FLOW::check_straddlers(*m_state);
    EXPECT_TRUE(is_unmovable(a) && spans_several_transfers(a));
    EXPECT_TRUE(is_unmovable(b) && spans_several_transfers(b));
    size_t lines = 0;
    for (const std::string& l : rtm_channel_lines()) lines += l.rfind("Straddling edge: ", 0) == 0;
    EXPECT_EQ(lines, 1u);
    EXPECT_TRUE(rtm_logged("Warning: Found 1 constrainted that straddler SCTs"));
}

// The two chains alone straddle nothing; nothing changes.
TEST_F(RtmStraddlers, AGraphWithoutStraddlersChangesNothing)
{
    RTM_CONSTRAINT_GRAPH& g = *m_state->constraint_graph();
    ASSERT_TRUE(straddling_edges().empty());
    const uint32_t edges = g.get_num_edges();
    RTM_FLOW::check_straddlers(*m_state);
    EXPECT_EQ(g.get_num_edges(), edges);
    EXPECT_FALSE(rtm_logged_containing("straddler"));
}

}  // namespace
