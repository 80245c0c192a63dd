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
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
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
        cfg_clear_all();
        m_session.reset();
    }

    // A post-fit run state of the example, built without the step, so that
    // the test runs it.
    RTM_FLOW_STATE& build(const std::string& example)
    {
        cfg_set_value("RTM_PRE_RESTRICT_DRIX_SLOTS", "off");
        m_session = rtm_test_example_session(example);
        m_state = rtm_test_build_post_fit_state(*m_session);
        cfg_set_value("RTM_PRE_RESTRICT_DRIX_SLOTS", "on");
        return *m_state;
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

TEST_F(RtmPreRestrict, Explore)
{
    for (const char* clock_map : {"on", "off"}) {
        cfg_set_value("RTM_ENABLE_CLOCK_MAP", clock_map);
        RTM_FLOW_STATE& s = build("s27");
        msg_clear_records();
        s.pre_restrict_drix_slots();
        const std::vector<int> slots = l_restricted_slots(s);
        std::printf("clock map %s: %zu restricted of %u edges\n", clock_map, slots.size(),
                    s.dual_graph()->get_num_edges());
        for (int id : slots)
            std::printf("  %s\n", s.drix_slot_mgr()->get_slot_from_slot_id(id).get_string(*s.drix_slot_mgr()).c_str());
        for (const std::string& l : rtm_channel_lines())
            if (l.find("Restricted") != std::string::npos) std::printf("%s\n", l.c_str());
        TearDown();
    }
}

// Two clocks, each with its own register chain: every node of the dual
// graph belongs to the transfers of one clock only.
const char* const s_two_clocks_blif = R"(.model two_clocks
.inputs a b clk1 clk2
.outputs y z
.latch a p1 re clk1 0
.names p1 pn
0 1
.latch pn p2 re clk1 0
.names p2 y
1 1
.latch b q1 re clk2 0
.names q1 qn
0 1
.latch qn q2 re clk2 0
.names q2 z
1 1
.end
)";

class RtmStraddlers : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = testing::TempDir() + "rtm_straddlers_" + std::to_string(::getpid()) + ".blif";
        m_session = rtm_test_blif_session(m_path, s_two_clocks_blif);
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

    // A node of each clock's chain (the first non-host nodes whose transfers
    // do not overlap).
    std::pair<uint32_t, uint32_t> nodes_of_two_clocks() const
    {
        const RTM_CONSTRAINT_GRAPH& g = *m_state->constraint_graph();
        const uint32_t host = m_state->dual_graph()->get_host_node_id();
        for (uint32_t a = 0; a < m_state->dual_graph()->get_num_nodes(); ++a)
            for (uint32_t b = a + 1; b < m_state->dual_graph()->get_num_nodes(); ++b) {
                if (a == host || b == host) continue;
                const KTL_BOOL_VECTOR sa = g.get_super_cts_for_rdg_node(a);
                const KTL_BOOL_VECTOR sb = g.get_super_cts_for_rdg_node(b);
                if (sa.any() && sb.any() && !(sa & sb).any()) return {a, b};
            }
        ADD_FAILURE() << "no two nodes of different transfers";
        return {0, 0};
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

TEST_F(RtmStraddlers, AGraphWithoutStraddlersChangesNothing)
{
    const uint32_t edges = m_state->constraint_graph()->get_num_edges();
    RTM_FLOW::check_straddlers(*m_state);
    EXPECT_EQ(m_state->constraint_graph()->get_num_edges(), edges);
    EXPECT_FALSE(rtm_logged_containing("straddler"));
}

TEST_F(RtmStraddlers, BothEndsOfAStraddlingEdgeAreFrozen)
{
    cfg_set_value("RTM_FLOW_VERBOSE", "on");
    const auto [a, b] = nodes_of_two_clocks();
    RTM_CONSTRAINT_GRAPH& g = *m_state->constraint_graph();
    RBF_EDGE* straddler = nullptr;
    ASSERT_TRUE(g.add_non_timing_constraint_edge(a, b, 0, RBF_EDGE::ARCHITECTURAL, RBF_EDGE::INVALID_ID,
                                                 RBF_EDGE::INVALID_ID, &straddler, {}));
    EXPECT_FALSE(is_unmovable(a) || is_unmovable(b));

    RTM_FLOW::check_straddlers(*m_state);
    EXPECT_TRUE(is_unmovable(a) && is_unmovable(b));
    EXPECT_TRUE(spans_several_transfers(a) && spans_several_transfers(b));
    EXPECT_TRUE(rtm_logged_containing("Straddling edge: "));
    EXPECT_TRUE(rtm_logged("Warning: Found 1 constrainted that straddler SCTs"));
}

}  // namespace
