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
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_run_state.h"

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

    // Builds the run state as far as the engine goes.
    RTM_FLOW_STATE& build()
    {
        DESIGN& d = m_session->design();
        m_state = std::make_unique<RTM_FLOW_STATE>(d.atoms.get(), &m_session->facade(), nullptr, nullptr);
        try {
            m_state->initialize(&m_session->env(), false);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(std::string(e.expression()), "not built yet: RTM_STATIC_HOLD");
        }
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
