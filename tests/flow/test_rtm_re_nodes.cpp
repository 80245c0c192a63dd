// RE-node marking: which dual-graph nodes are pure routing regions between
// simple registers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_lab_slots.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

class RtmReNodes : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = testing::TempDir() + "rtm_re_nodes_" + std::to_string(::getpid()) + ".blif";
        m_session = rtm_test_blif_session(m_path, s_register_chain_blif);
    }

    void TearDown() override
    {
        m_state.reset();
        cfg_clear_all();
        m_session.reset();
        std::remove(m_path.c_str());
    }

    // Builds the run state.
    RTM_FLOW_STATE& build()
    {
        DESIGN& d = m_session->design();
        m_state = std::make_unique<RTM_FLOW_STATE>(d.atoms.get(), &m_session->facade(), nullptr, nullptr);
        EXPECT_EQ(internal_error_text([&] { m_state->initialize(&m_session->env(), false); }), "");
        return *m_state;
    }

    const CDB_ATOM_NODE* atom(const std::string& name) const { return rtm_test_atom(*m_session, name); }

    // The dual-graph node that holds the atom's first data input.
    const RDG_NODE& node_at_input_of(const std::string& name) const
    {
        const TDB_NETLIST* netlist = m_state->tdb_netlist();
        const TDB_NODE* tdb_node = nullptr;
        for (const auto& iterm : atom(name)->iterms())
            if ((tdb_node = netlist->get_tdb_node_from_iterm(iterm.get())) != nullptr) break;
        EXPECT_NE(tdb_node, nullptr) << name;
        int id = tdb_node->get_id();
        if (m_state->rtm_netlist() != nullptr) id = m_state->rtm_netlist()->rtm_node_from_tdb_node(tdb_node)->get_id();
        const RDG_NODE_ID rdg = m_state->node_to_rdg_node_id()->get_id(id);
        EXPECT_NE(rdg, RDG_INVALID_NODE_ID) << name;
        return m_state->dual_graph()->get_node(rdg);
    }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

TEST_F(RtmReNodes, OnlyRegionsWithoutLogicKeepTheFlag)
{
    build();
    EXPECT_TRUE(node_at_input_of("q2").is_re_node());  // between two simple registers
    EXPECT_FALSE(node_at_input_of("n").is_re_node());  // the LUT's region
    EXPECT_FALSE(node_at_input_of("z").is_re_node());
}

TEST_F(RtmReNodes, WithoutNamePreservingEveryNodeKeepsItsFlag)
{
    cfg_set_value("RTM_ENABLE_NAME_PRESERVING", "off");
    build();
    EXPECT_TRUE(node_at_input_of("n").is_re_node());
}

}  // namespace

namespace {

// Flip-flops with enables and clears: the design-file fixture of
// tests/support/rtm_test_lab_slots.h.
class RtmReNodesSecondarySignals : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string base = testing::TempDir() + "rtm_re_nodes_lab_" + std::to_string(::getpid());
        m_path = base + ".design.json";
        rtm_test_write_lab_slots_design(base + ".blif", m_path);
        m_session = rtm_test_session(m_path);
        m_state =
            std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
        try {
            m_state->initialize(&m_session->env(), false);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(std::string(e.expression()).rfind("not built yet: ", 0), 0u) << e.expression();
        }
    }

    void TearDown() override
    {
        m_state.reset();
        cfg_clear_all();
        m_session.reset();
        std::remove(m_path.c_str());
    }

    // The dual-graph edge of the first slot with this text.
    const RDG_EDGE& edge_of(const std::string& slot_text) const
    {
        const RTM_DUAL_GRAPH& g = *m_state->dual_graph();
        const RTM_DRIX_SLOT_MGR& mgr = *m_state->drix_slot_mgr();
        for (unsigned int e = 0; e < g.get_num_edges(); ++e)
            if (mgr.get_slot_from_slot_id(g.get_edge(e).get_drix_slot_id()).get_detailed_string(mgr).find(slot_text) !=
                std::string::npos)
                return g.get_edge(e);
        ADD_FAILURE() << "no slot " << slot_text;
        return g.get_edge(0);
    }
    bool is_re(RDG_NODE_ID node) const { return m_state->dual_graph()->get_node(node).is_re_node(); }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

TEST_F(RtmReNodesSecondarySignals, EnableAndClearInputsKeepTheFlagTheRegistersClearBothSides)
{
    // The regions behind the multiplexers hold only enable and clear inputs.
    EXPECT_TRUE(is_re(edge_of("q0~ena0").get_src_node_id()));
    EXPECT_TRUE(is_re(edge_of("q2~ena3").get_src_node_id()));
    EXPECT_TRUE(is_re(edge_of("q4~sclr5").get_src_node_id()));
    // A flip-flop with a synchronous clear, or an enable, is no simple
    // flip-flop: the regions on both sides of its slot lose the flag.
    for (const char* ff : {"q4:REG_OUT", "q0:REG_OUT"}) {
        SCOPED_TRACE(ff);
        EXPECT_FALSE(is_re(edge_of(ff).get_src_node_id()));
        EXPECT_FALSE(is_re(edge_of(ff).get_dst_node_id()));
    }
    // A simple flip-flop's input region keeps it (qe's; q5 drives nothing,
    // so its slot is cut with the unconstrained regions).
    EXPECT_TRUE(is_re(edge_of("qe:REG_OUT").get_src_node_id()));
}

}  // namespace
